#pragma once
// Pictomill's main window (Form1): the thumbnail list, the information
// panel with its preview, the edit frame, the menus and the status bar. It
// renders the core's bitmap set and routes events to the core's jobs.

#include "converter/PictomillJobs.h"

#include <QMainWindow>

#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTimer;

namespace pictomill {

class Form1 : public QMainWindow {
    Q_OBJECT
public:
    explicit Form1(WorkPlace work, QWidget *parent = nullptr);
    // Where the help file is looked for when it is not beside the program
    // ("" by default: beside the program only).
    static inline QString HelpFolder;
    ~Form1() override;

    // The Load handler: resources, settings, then the paths of the command
    // line (each argument one path).
    void Form_Load(const QStringList &arguments);

    // The one end of the program: Exit, the window's close and SIGTERM or
    // SIGHUP all come here. A running job is stopped and waited for (its
    // bmconv run has ended), the work files and folder are removed, the
    // help window closes and the program's main loop, when one runs, ends.
    void CloseApp();
    // SIGTERM or SIGHUP: recorded first, so that the boxes on the way out
    // answer by themselves and the job is asked to stop; inside a box's
    // loop every loop unwinds first and FinishEnd ends the program.
    void EndSession();
    // At the main level, once the loops have unwound: the end asked for.
    void FinishEnd();

    // The commands, as the menus run them.
    void OpenFile(const QString &path);
    void ImportFile(const QStringList &paths);
    void mnOpen_Click();
    void mnImport_Click();
    void mnSave_Click();
    void ExportBitmap(bool bitmaps);
    void mnClose_Click();
    void mnAbout_Click();
    void mnSystemSetup_Click();
    // The panel follows the list's highlight; none highlighted empties it.
    void followSelection();
    void ListView1_ItemClick(int i); // i from 1
    void Check1_Click(bool checked);
    void Command1_Click();
    void Command2_Click();
    // The File menu's enabling, as when it opens.
    void mnFile_Click();
    // Handles a drop of a text/uri-list.
    void dropUriList(const QByteArray &uriList);

    // True while a job runs.
    bool busy() const;
    // True while a conversion runs: nothing may drop it or start another
    // job over its set until it ends.
    bool writing() const;
    const BitmapSet &bitmapSet() const { return m_set; }
    const WorkPlace &workPlace() const { return m_work; }
    QString statusText() const;

    // Controls, named as the window's parts are known.
    QListWidget *ListView1 = nullptr;
    QGroupBox *Frame2 = nullptr;
    QLabel *Labels[8] = {};
    QLineEdit *Text[9] = {}; // Text[1] to Text[8]
    QLabel *Image2 = nullptr;
    QCheckBox *Check1 = nullptr;
    QLabel *Label12 = nullptr;
    QFrame *Frame1 = nullptr;
    QRadioButton *Option1 = nullptr; // "%"
    QRadioButton *Option2 = nullptr; // "Pixel"
    QLabel *Label9 = nullptr, *Label10 = nullptr, *Label11 = nullptr, *Label13 = nullptr;
    QLineEdit *Text11 = nullptr, *Text12 = nullptr, *Text13 = nullptr;
    QComboBox *Combo1 = nullptr;
    QPushButton *Command1 = nullptr;
    QPushButton *Command2 = nullptr;
    QLabel *StatusPanel = nullptr;
    QProgressBar *Progress = nullptr;
    QAction *mnOpen = nullptr, *mnImport = nullptr, *mnExport = nullptr, *mnExportThumb = nullptr,
            *mnSave = nullptr, *mnClose = nullptr, *mnExit = nullptr, *mnSystemSetup = nullptr, *mnAbout = nullptr;
    QMenu *mnFile = nullptr, *mnExp = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void buildMenus();
    void Timer_Timer();
    void stopJob();
    void setStatus(const QString &text);
    void setBusyPointer(bool busy);
    void Preview(const QString &picturePath);
    void showBitmap(int i);
    void renderList();
    void emptyTextBoxes();
    void setEditControlsEnabled(bool enabled);
    void followOpen();
    void endOpen();
    void endImport();
    void endWrite();
    void followWrite();
    void endEdit();
    void Form_Unload();

    WorkPlace m_work;
    BitmapSet m_set;
    BatchToolLauncher m_launcher;
    std::unique_ptr<OpenJob> m_open;
    std::unique_ptr<WriteJob> m_write;
    std::unique_ptr<ImportJob> m_import;
    std::unique_ptr<EditJob> m_edit;
    QString m_shownThumb;
    int m_shownBitmap = 0; // the bitmap (from 1) whose values the boxes show; 0: none
    QTimer *m_timer = nullptr;
    int m_endJob = 0;      // the job the end stops and waits for
    bool m_ending = false; // EndSession ran
    bool m_ended = false;  // CloseApp ran
    bool m_unloaded = false;
    bool m_openShown = false; // the window let go of the set the open replaces
};

} // namespace pictomill
