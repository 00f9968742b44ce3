#pragma once
// Batch Files face of Form2: a list of SIS files filled by Import, drops
// and the command line, extracted ("Extract All") or exported as PKG
// scripts ("Export All") row by row on a worker thread, each row showing
// its status. A second click on the running command's button ("Stop")
// stops the run before its next row (an extraction also before its next
// block). The runs themselves are explorer::ExtractAll / ExportAll.

#include "explorer/BatchFiles.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>

class Form2;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTimer;
class QTreeWidget;
class QWidget;

// What the face asks of others; unset members do nothing visible.
struct BatchFilesHooks {
    // The program's arguments as paths (default: the command line's).
    std::function<QStringList()> commandLine;
};

class BatchFilesFace : public QObject
{
    Q_OBJECT
public:
    // The face of the loaded Form2, built into its frame on first use.
    static BatchFilesFace &of(Form2 &form);
    // The face when Form2 is loaded and carries it, else nullptr.
    static BatchFilesFace *find();
    static inline BatchFilesHooks hooks;

    ~BatchFilesFace() override;

    Form2 &form;
    QTreeWidget *ListView6 = nullptr;
    QGroupBox *TargetFolderFrame = nullptr; // "Target Folder", around Form2.Text10
    QCheckBox *Check15 = nullptr;
    QPushButton *Command51 = nullptr; // Import
    QPushButton *Command54 = nullptr; // Clear List
    QPushButton *Command53 = nullptr; // Export All / Stop
    QPushButton *Command52 = nullptr; // Extract All / Stop
    QPushButton *TargetFolderBrowse = nullptr; // "...", beside the read-only Target Folder
    QTimer *Timer2 = nullptr;

    // Form1.LoadBatchForm's arrangement of the window on this face.
    void arrange(bool mainWindowVisible);

    void Command51_Click();
    void Command52_Click();
    void Command53_Click();
    void Command54_Click();
    void Command21_Click();
    void ListView6_KeyUp(int key);
    // A drop of files on the list.
    void ListView6_OLEDragDrop(const QStringList &paths);
    void Timer2_Timer();

    // Adds paths as Form1.OpenMultiFiles does; true when any was given.
    bool OpenMultiFiles(const QStringList &paths);
    // Brings a row into view as a run starts on it.
    void showRow(int row);
    QStringList paths() const;
    QStringList statuses() const;

    bool running() const { return m_run != nullptr; }
    // Stops a running batch as closing the window does: before its next
    // block, asking and telling nothing more.
    void stopRun();
    // Runs not yet ended, those of closed windows included.
    static int runsAlive();
    // Waits for a running batch to end (tests).
    void waitForRun();

signals:
    void runFinished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

public:
    // One run on its worker thread.
    class Run;

private:
    explicit BatchFilesFace(Form2 &form);
    // The list's area, kept so the filter tells its events apart without
    // calling into a list that is being destroyed with the window.
    QPointer<QWidget> m_listArea;
    friend class Run;
    enum class Kind { Extract, Export };
    void start(Kind kind);
    void ended(Kind kind);
    void buttonsBack(Kind kind);
    void resetStatuses();
    void setStatus(int row, const QString &status, int colour);
    void addRow(const QString &path);

    Run *m_run = nullptr; // cleared as the run ends
    bool m_replaceYesToAll = false;
};

// Form1.LoadBatchForm: refuses while a session file is open, else shows
// Form2 on the Batch Files face and returns it.
QWidget *LoadBatchForm();

// Hooks the face into the main window (InstallExplorerHooks calls it).
void InstallBatchFiles();
