#pragma once
// SIS Explorer window (Form8): opens one SIS file, shows it as a tree,
// keeps the output folder and extracts the package. The extraction runs on
// a worker thread; its questions and messages are answered here on the UI
// thread, and a bar at the window's foot shows the run.

#include "explorer/ExplorerRules.h"
#include "explorer/Extraction.h"
#include "explorer/OpenSis.h"
#include "explorer/SisxExtraction.h"

#include <QWidget>

#include <functional>
#include <optional>

class QGroupBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QProgressBar;
class QLabel;

// What the explorer asks of the main window and the other windows. Every
// hook does nothing visible until its window is hooked up.
struct ExplorerHooks {
    std::function<bool()> mainWindowVisible = [] { return false; };
    std::function<void()> showMainWindow = [] {};
    // Closes the main window's session when it has no unsaved changes.
    std::function<void()> closeSavedSession = [] {};
    std::function<void()> enableBatchMenu = [] {};
    std::function<void()> hideMainEntryTree = [] {};
    // The read-only text viewer (Form10): caption and text.
    std::function<void(const QString &, const QString &)> showTextViewer = [](const QString &, const QString &) {};
    // Preferences' default extraction folder ("/" at the end).
    std::function<QString()> defaultExtractionFolder;
    // The signature listing of a package opened in the main window
    // (Form1.GetSignature), started once the open is adopted.
    std::function<void(const QString &)> listSignatures = [](const QString &) {};
    // The main window's progress box (Form1.Picture3), drawn while the
    // explorer is hidden.
    std::function<void(const explorer::ProgressDrawing &)> drawMainProgress = [](const explorer::ProgressDrawing &) {};
    // An old-format package the user let the explorer rename from ".sisx"
    // (its new path): the next new session is named after it.
    std::function<void(const QString &)> packageRenamed = [](const QString &) {};
};

class Form8 : public QWidget
{
    Q_OBJECT
public:
    explicit Form8(QWidget *parent = nullptr);
    ~Form8() override;

    static ExplorerHooks &hooks();

    QWidget *Picture3 = nullptr;
    QGroupBox *Frame4 = nullptr;
    QTreeWidget *TreeView1 = nullptr;
    QGroupBox *Frame3 = nullptr;
    QLineEdit *Text1 = nullptr;
    QPushButton *Command4 = nullptr;
    QPushButton *Command1 = nullptr;
    QPushButton *Command2 = nullptr;
    QPushButton *Command6 = nullptr;
    QPushButton *Command7 = nullptr;
    QWidget *Frame1 = nullptr;          // beneath the panel: never seen
    QProgressBar *progressBar = nullptr; // the run's bar at the foot
    QLabel *progressText = nullptr;

    QString PendingExplorerFile;
    // The file shown and its tables (ListView1..ListView6 as typed rows).
    explorer::OpenSisResult opened;
    // The files of a Symbian 9 package as the tree lists them (never shown).
    explorer::ExplorerFileList ListView7;
    explorer::ExtractionState state;

    // The folder the box falls back to: Preferences' default extraction folder.
    QString defaultFolder() const;
    // Opens and shows a file (explore mode); empties PendingExplorerFile.
    void RenderExplorerTree(const QString &path);
    // Reads the shown package again, without a word, when the output folder
    // has changed since it was read: the tree's sources and the PKG script
    // then name the folder the files are extracted to. A file changed since
    // it was opened is not read again: what changed is returned ("" else).
    QString followOutputFolder();

    // The folder browser of the output folder, also the Symbian 9
    // extraction's (Form13.GetExtractpath): a chosen folder ("/" added) is
    // written to general\extpath and returned; a root or a cancel changes
    // nothing.
    static std::optional<QString> GetExtractpath();

    void Command1_Click();
    void Command2_Click();
    void Command4_Click();
    void Command6_Click();
    void Command7_Click();
    void Text1_LostFocus();

    // Starts an extraction of package on the worker thread (the run keeps
    // its own copy of the rows and the byte source); false while one runs.
    bool startRun(const explorer::OpenedPackage &package, qint64 extractableFiles,
                  const explorer::ExtractOneRequest &request);
    // The same for a Symbian 9 package (Form13.ExtractOne).
    bool startSisxRun(const explorer::SisxPackage &package, qint64 extractableFiles,
                      const explorer::ExtractOneRequest &request);

    // True while an extraction runs on the worker.
    bool running() const { return m_running; }
    // The last run went through every file: it was not stopped and did not
    // end without a folder or on a folder it could not make.
    bool lastRunWhole() const { return m_lastRunWhole; }
    // Waits for a running extraction to end (tests, shutdown).
    void waitForRun();

signals:
    void runFinished();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class Runner;
    void Form_Load();
    void Form_Activate();
    // TreeView1 afresh from nodes (the key kept as each item's data), expanded.
    void showTree(const std::vector<explorer::TreeNode> &nodes);
    void setRunning(bool on);
    bool startRunner(Runner *runner, qint64 extractableFiles);
    explorer::ExtractSettings runSettings() const;
    void showProgress(int percent);
    void renderPackage(const QString &path, explorer::ExtractionHost &host);
    // After "Path not found or invalid!" of a run.
    void failurePath();

    explorer::OpenSisRequest m_readRequest; // the read of the package shown

    bool m_running = false;
    bool m_lastRunWhole = false;
    // The run goes over every file: only such a run draws its progress.
    bool m_allFilesRun = false;
    Runner *m_runner = nullptr;
};
