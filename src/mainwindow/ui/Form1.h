#pragma once
// Form1: Corvane's main window. It owns the live session and the window's
// own state, renders them (entry tree, PKG text, captions, tabs, status
// bar) and routes menu, toolbar, mouse, key and timer events to commands
// registered by name. The rules live in the core (src/mainwindow,
// src/shell, src/session); this class carries them out on its controls.

#include "mainwindow/CommandReceiver.h"
#include "mainwindow/MainLayout.h"
#include "mainwindow/MainState.h"
#include "mainwindow/FileInfo.h"
#include "mainwindow/MenuEnabling.h"
#include "mainwindow/PreviewMode.h"
#include "mainwindow/SidePanels.h"
#include "mainwindow/SisxWindowWrites.h"
#include "mainwindow/ViewSwitch.h"
#include "mainwindow/ui/OnDemand.h"
#include "pkg/compiler/ScriptCompiler.h"
#include "session/OpenByType.h"
#include "session/PendingInput.h"
#include "session/RecentFiles.h"
#include "session/SessionState.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QVector>

#include <atomic>
#include <functional>
#include <optional>

class QAction;
class QFrame;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QMimeData;
class QPlainTextEdit;
class QStatusBar;
class QTimer;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class TabStrip;

class Form1 : public QMainWindow, public session::OpenHost
{
    Q_OBJECT
public:
    // The main window, loaded (hidden) on first use.
    static Form1 &instance();
    static bool isLoaded();
    // Destroys the main window without any shutdown work (tests).
    static void unload();

    // How the program ends (after the shutdown); tests replace it.
    static inline std::function<void()> endProgram;
    // An end from outside (SIGTERM, SIGHUP, an end of the desktop session
    // that lets nobody ask): the normal close's storing steps, no questions
    // asked, then the end. Nothing when a close is already under way.
    static void EndSession();
    // The end asked for inside a box's loop, once every loop has unwound:
    // the program entry calls it after the main loop has ended.
    static void FinishEnd();
    // Routes those ends to EndSession; the program entry calls it once.
    static void InstallSessionEnd();
    // The session manager's end of the desktop session (a logout). When it
    // lets the program ask, the questions of Exit come first, and a Cancel
    // there asks it to cancel the logout; otherwise EndSession.
    struct SessionEndRequest {
        std::function<bool()> allowsInteraction;
        std::function<void()> release; // the questions are over
        std::function<void()> cancel;  // the logout is to be cancelled
    };
    static void CommitSessionData(const SessionEndRequest &request);

    // Hooks that later work fills; each does nothing visible while unset.
    struct Hooks {
        std::function<void()> DownloadUpdate;     // Timer8: the update check
        std::function<void()> ChangeFont;         // fonts of the windows
        std::function<void(bool)> Form2OkEnabled; // Timer7: the preferences' OK follows mnCG
        std::function<void()> UpdateInfo;         // header editor's info panel
        std::function<void()> CreateShortcut;     // desktop shortcut at set-up
        std::function<bool()> closeGuard;         // false keeps the window open (the close prompts)
        // The window sets these two to its own EnableMenu and DisableMenu
        // (for callers that reach the window through the hooks).
        std::function<void()> EnableMenu;
        std::function<void()> DisableMenu;
        // The palette's editor window when it is visible (true: the entry
        // editor; false: the header editor); default: found by class.
        std::function<QWidget *(bool)> paletteEditor;
        // Set by the window to its own FileInfo (the tree events call it here).
        std::function<void(int)> FileInfo;
        std::function<void()> PlatformRefresh;    // after an open
        std::function<void()> OtherWindowsBusy;   // busy captions of the other windows
        std::function<bool()> saveSession;        // Save Session; true when saved
        std::function<std::optional<int>(int)> askPlatform;
        std::function<bool(const QString &, bool, session::SessionState &)> openSisPackage;
        // Open Session's dialog; nullopt when cancelled (unset: cancelled).
        std::function<std::optional<QString>()> chooseFile;
        // The popup of the tree at a global position (default: QMenu::exec).
        std::function<void(QMenu *, const QPoint &)> showPopup;
        // The start of an entry drag (default: a QDrag with the drag icon).
        std::function<void()> startDrag;
        // Starts a program (the converter for .mbm files).
        std::function<bool(const QString &, const QStringList &)> startProgram;
        // The command line of the start-up open (default: the program's own).
        std::function<QString()> commandLine;
        // Makes the SIS Explorer window (default: a stand-in).
        std::function<QWidget *()> makeExplorer;
        // Opens the Batch Files tool and returns its window, or nullptr when
        // it refused (default: a stand-in).
        std::function<QWidget *()> loadBatchForm;
        // Sets the explorer up before it is shown (extract controls, a first
        // showing's fresh lists); unset, it is shown as it is.
        std::function<void(QWidget *)> prepareExplorer;
        // The PKG statement for one file (Session commands); unset, a paste of
        // search results adds nothing.
        std::function<QString(const QString &)> AddFileEntry;
        // The selected-file test (FindFileRowForNode) on a node's text: the
        // package's file row (from 1) or 0; unset, the selected-file
        // commands keep their state.
        std::function<int(const QString &)> FindFileRowForNode;
        // Around every compile of Render: before it, a window holding edits
        // of the session may add them to the script to compile; after it,
        // the windows showing the session show it as compiled.
        std::function<void(QString &script)> sessionCompiling;
        std::function<void()> sessionCompiled;
        // Whether a build's signing is still to end (its Certificate Query
        // up, its key or signature being made): the build is not over, so
        // a hand-over waits for it.
        std::function<bool()> signingPending;
    };
    static inline Hooks hooks;

    // The entry editor's page preparations and statement loaders under
    // their own names, filled when the editor is installed; unset, each
    // does nothing.
    struct EntryPageCalls {
        std::function<void()> InitCopyFilePage, InitEmbeddedSISPage, InitShowTextPage, InitOptionListPage;
        std::function<void()> SetupCopyFilePage, SetupEmbeddedSISPage, SetupShowTextPage, SetupRemoveFilePage,
            SetupOptionListPage, SetupCommentPage, SetupCapabilitiesPage, SetupConditionBlockPage;
    };
    static inline EntryPageCalls entryPages;
    void InitCopyFilePage() { callEntryPage(entryPages.InitCopyFilePage); }
    void InitEmbeddedSISPage() { callEntryPage(entryPages.InitEmbeddedSISPage); }
    void InitShowTextPage() { callEntryPage(entryPages.InitShowTextPage); }
    void InitOptionListPage() { callEntryPage(entryPages.InitOptionListPage); }
    void SetupCopyFilePage() { callEntryPage(entryPages.SetupCopyFilePage); }
    void SetupEmbeddedSISPage() { callEntryPage(entryPages.SetupEmbeddedSISPage); }
    void SetupShowTextPage() { callEntryPage(entryPages.SetupShowTextPage); }
    void SetupRemoveFilePage() { callEntryPage(entryPages.SetupRemoveFilePage); }
    void SetupOptionListPage() { callEntryPage(entryPages.SetupOptionListPage); }
    void SetupCommentPage() { callEntryPage(entryPages.SetupCommentPage); }
    void SetupCapabilitiesPage() { callEntryPage(entryPages.SetupCapabilitiesPage); }
    void SetupConditionBlockPage() { callEntryPage(entryPages.SetupConditionBlockPage); }
    static void callEntryPage(const std::function<void()> &call)
    {
        if (call)
            call();
    }

    // ---- commands by name ----
    // A handler runs on a click, a toolbar key or a direct call, whatever
    // the item's enabled state. An unregistered name does nothing. Every
    // command runs through runChange unless it is one of those that leave
    // the session alone, so a command registered later is gated too.
    void registerCommand(const QString &name, std::function<void()> handler);
    bool runCommand(const QString &name);
    // The names of the registered commands (the command table).
    QStringList commandNames() const { return m_commands.keys(); }
    // Commands that neither change, write nor replace the session (help,
    // the text view's own editing, windows that only show): they run
    // without placing what the windows hold.
    static bool leavesSessionAlone(const QString &name);
    // The one gate of every change of the session: what the windows hold
    // (the PKG view's typed text, the header window's edits) is placed
    // first, then `change` runs. False: the user cancelled at a question
    // and `change` did not run. Within a change already gated, `change`
    // runs at once. The editors' Place and Apply, the drops, the platform
    // and mode switches come through here as the commands do.
    bool runChange(const std::function<void()> &change);
    QAction *action(const QString &name) const { return m_actions.value(name); }
    QMenu *menu(const QString &name) const { return m_menus.value(name); }
    QAction *toolbarButton(const QString &key) const;
    // Buttons by position 1 to 11 (2 and 7 are separators).
    QAction *toolbarButtonAt(int position) const;

    // ---- availability of the commands ----
    // Idle state of the current mode, and the busy state; both from the
    // flags as they are now.
    void EnableMenu();
    void DisableMenu();
    mainwindow::CommandInputs commandInputs() const;
    // Sets what the state touches on the menu items and toolbar buttons.
    void applyCommandState(const mainwindow::CommandState &commands);
    // What the items and buttons show now (tests apply rules over it); a
    // hidden item reports itself disabled, as its action does.
    mainwindow::CommandLooks commandLooks() const;
    // "Expand All": every node expanded, the selection scrolled into view.
    void mnExpand_Click();

    // ---- state ----
    session::SessionState session;
    mainwindow::MainState state;
    session::RecentFiles recent;
    cv::compiler::ScriptCompiler compiler;
    mainwindow::CommandReceiver receiver;
    std::atomic<bool> cancelToken{false};
    // The compiles of opens, resets and new sessions run through the window
    // and report as Render does; the compile of a closing session's empty
    // text drops nothing and so tells nothing (reportCompiles false).
    session::SessionEnvironment environment(bool reportCompiles = true) const;

    // ---- controls ----
    QToolBar *tbToolBar = nullptr;
    QFrame *Line1 = nullptr;
    QFrame *Line2 = nullptr;
    QFrame *Picture2 = nullptr;
    QLabel *Picture4 = nullptr;  // view caption
    QFrame *Picture5 = nullptr;
    QLabel *Picture6 = nullptr;  // platform caption
    QFrame *Picture10 = nullptr;
    QLabel *Picture11 = nullptr; // mode caption
    TabStrip *XTab1 = nullptr;
    QFrame *Frame1 = nullptr;
    QTreeWidget *TreeView1 = nullptr;
    QPlainTextEdit *Text1 = nullptr;
    QPlainTextEdit *Text2 = nullptr;
    TabStrip *XTab2 = nullptr;
    QFrame *Picture9 = nullptr;
    QTreeWidget *TreeView2 = nullptr;
    QTreeWidget *TreeView3 = nullptr;
    QLabel *Picture13 = nullptr;
    // The side strip's other pages are there from the start; what they
    // hold is made when first reached or shown (see OnDemand.h).
    template <class T>
    using OnDemand = ::OnDemand<Form1, T>;
    QFrame *Picture16 = nullptr;
    OnDemand<QTreeWidget> TreeView7{this, &Form1::makePackageListPage};
    OnDemand<QLabel> Label1{this, &Form1::makePackageListPage};
    QFrame *Picture12 = nullptr;
    OnDemand<QPlainTextEdit> Text14{this, &Form1::makeSignaturePage};
    QFrame *Picture1 = nullptr;
    OnDemand<QTreeWidget> TreeView4{this, &Form1::makeCapabilityPage};
    OnDemand<QTreeWidget> TreeView5{this, &Form1::makeCapabilityPage};
    OnDemand<QTreeWidget> TreeView6{this, &Form1::makeCapabilityPage};
    QFrame *pc = nullptr;
    // The file-information panel's frames and boxes.
    OnDemand<QGroupBox> Frame17{this, &Form1::buildInfoPanel}, Frame18{this, &Form1::buildInfoPanel},
        Frame19{this, &Form1::buildInfoPanel}, Frame20{this, &Form1::buildInfoPanel},
        Frame12{this, &Form1::buildInfoPanel}, Frame14{this, &Form1::buildInfoPanel},
        Frame15{this, &Form1::buildInfoPanel}, Frame13{this, &Form1::buildInfoPanel},
        Frame11{this, &Form1::buildInfoPanel};
    OnDemand<QLineEdit> Text10{this, &Form1::buildInfoPanel}, Text11{this, &Form1::buildInfoPanel},
        Text12{this, &Form1::buildInfoPanel}, Text13{this, &Form1::buildInfoPanel},
        Text6{this, &Form1::buildInfoPanel}, Text8{this, &Form1::buildInfoPanel}, Text9{this, &Form1::buildInfoPanel},
        Text7{this, &Form1::buildInfoPanel};
    OnDemand<QFrame> Picture7{this, &Form1::buildInfoPanel};
    // Hash boxes 1 to 24 (index 0 is box 1).
    OnDemandList<Form1, QLineEdit> Text5{this, &Form1::buildInfoPanel};
    QFrame *Picture3 = nullptr;
    QStatusBar *StatusBar1 = nullptr;
    QGroupBox *Frame5 = nullptr;  // "Command"
    QLineEdit *Text3 = nullptr;   // the command box
    QAction *mnAbout = nullptr;
    QAction *mnAbout2 = nullptr;
    QStringList List2;            // the clipboard list
    QStringList List3;            // folders while files are collected

    QTimer *Timer1 = nullptr;
    QTimer *Timer2 = nullptr;
    QTimer *Timer3 = nullptr;
    QTimer *Timer4 = nullptr;
    QTimer *Timer5 = nullptr;
    QTimer *Timer6 = nullptr;
    QTimer *Timer7 = nullptr;
    QTimer *Timer8 = nullptr;
    QTimer *Timer9 = nullptr;
    QTimer *Timer10 = nullptr;
    QTimer *Timer11 = nullptr;
    QTimer *Timer12 = nullptr;
    QTimer *Timer13 = nullptr;

    // Status panels 1 to 6.
    QString panelText(int panel) const;
    bool panelHasPicture(int panel) const;
    void setPanel(int panel, const QString &text);
    void setPanelPicture(int panel, const QPixmap &picture);
    // Panel 1's text of the build that runs ("Build sis file...",
    // "Signing..."): shown now, and again whenever other work in the window
    // ends before the build (a compile, a tab shown), instead of "Ready".
    void setBuildPanel(const QString &text);

    // ---- the compile ----
    enum class RenderStatus { Done, Cancelled, Busy };
    RenderStatus Render(const QString &script);
    // One compile on the worker thread, waited for in a local event loop
    // (also the compile of opens and resets).
    cv::compiler::CompileResult runCompile(cv::compiler::CompileInput in);
    // A message box: what could not be done, "not enough memory".
    void sayNotEnoughMemory(const QString &what);
    // runCompile with the compile's messages: the filter warning before it
    // and every "Render Module Error" text after it, once per compile.
    cv::compiler::CompileResult reportedCompile(const cv::compiler::CompileInput &in);
    bool isCompiling() const { return m_compiling; }
    // Status panel 5: the report of the compile that made the session, empty
    // when the session has no entry.
    void showCompileReport();
    // The tree item of node n (1-based), null when none.
    QTreeWidgetItem *treeItem(int node) const;
    int nodeIndexOf(QTreeWidgetItem *item) const;

    // ---- views ----
    void Switch();
    void MarkTextLine();
    // A command about to add to, write or replace the session while the
    // PKG text view shows typed, uncompiled text first makes that text the
    // session (an undo snapshot, then the compile), so the command does not
    // build on the old script nor drop the text. When the compile would
    // leave typed lines out, the switch's recompile question asks first
    // (Yes, No, Cancel). False: Cancel, the text stays and the command stops.
    // The text view's holder of pendingInput.
    bool CompileTypedText();
    // The text view's text value (CR LF breaks) and setting it. Setting it
    // is the one place the view's text is overwritten: text typed there and
    // not yet compiled is the user's, so it is reported to the lost-input
    // check unless `letTypedTextGo` says the user chose to drop it (No to
    // the recompile question). Render places typed text before it gets here.
    QString textValue() const;
    void setTextValue(const QString &value, bool letTypedTextGo = false);
    // The view holds text typed since the session's script was last written
    // into it (Edit Mode), which the session does not have yet.
    bool typedTextPending() const;
    void tbToolBar_ButtonClick(const QString &key);
    void Picture4_Click();
    void Picture6_Click();
    void Timer6_Timer();

    // ---- tree events ----
    void TreeView1_KeyDown(int key);
    void TreeView1_KeyUp();
    void TreeView1_MouseDown(Qt::MouseButton button, const QPoint &pos);
    void TreeView1_MouseMove(Qt::MouseButtons buttons, const QPoint &pos);
    void TreeView1_MouseUp(Qt::MouseButton button, const QPoint &pos);
    void TreeView1_NodeClick(QTreeWidgetItem *item);

    // ---- window ----
    void Form1Init();
    void AdjustForm();
    void Form_Activate();
    // keyCode: the character code of the key (keys::characterCode), -1 for none.
    bool Form_KeyPress(int keyCode);
    void Frame1_Click();
    void ClearTab();
    // ---- package tabs and side strip ----
    void ChangeTab();
    void XTab1_TabChange();
    void XTab2_TabChange();
    void XTab2_MouseDown();
    void XTab2_MouseMove();
    void TreeView7_MouseDown(const QPoint &pos);
    void TreeView7_MouseUp(Qt::MouseButton button);
    void TreeView2_DblClick();
    void TreeView3_DblClick();
    void TreeView2_OLEDragDrop(const QMimeData *data, const QPoint &pos);
    // ---- file-information panel and capability trees ----
    // The tables of the last package read (the SIS open fills them).
    mainwindow::PackageTables packageTables;
    void FileInfo(int node);
    void clearInfo();
    // After the tree is rebuilt: the panel follows the selected row.
    void refreshFileInfo();
    void CapabilityTrees();
    // The pictures of the menu items and toolbar buttons.
    void MenuIcons();
    QTreeWidget *capabilityTreeView(int tree) const;
    // ---- the SISX reader's writes ----
    // A fresh recorder for an open-mode read; what it records reaches the
    // window only when the open is adopted (sessionOpened for a SIS file).
    sisx::SisxMainWindowSink *SisxMainWindowSink();
    // The package tabs' scripts and names of the open being read, applied
    // with the writes above.
    void setOpenedPackageTabs(const QStringList &scripts, const QStringList &names, int sisxPackageCount);
    // A tree of one group: the root (green) and its children (blue) as
    // (key, text), backgrounds in `back`, expanded, the last row in view.
    static void fillGroupTree(QTreeWidget *tree, const QVector<QPair<QString, QString>> &nodes, const QColor &back);
    // Both palettes for the session's platform (also after a platform change).
    void fillPalettes();
    // Nodes of a tree by position (1-based, in node order), and back.
    static QList<QTreeWidgetItem *> treeNodes(const QTreeWidget *tree);
    static QTreeWidgetItem *treeNode(const QTreeWidget *tree, int position);
    static int treeNodePosition(const QTreeWidget *tree, const QTreeWidgetItem *item);
    // The texts of a node's ancestors and its own, joined by "\".
    static QString fullPath(const QTreeWidgetItem *item);
    void CloseSession();
    // The undo snapshot before a change; with `before`, after a change made
    // from that state.
    void SaveUndo(const session::SessionState *before = nullptr);
    // The session tab's colours follow whether letting the session go would
    // ask to save it (session::savePromptDue): marked changed (red) exactly
    // then. Every command and the 100 ms poll pass here, so a change made
    // anywhere shows.
    void showSessionMark();
    // A change the user made to the session: unsaved from now on, and shown.
    void markSessionChanged();
    void OpenFromCommand();
    // nullopt: no path (a drop without a file list; Open Session's dialog gives it).
    session::OpenOutcome openPath(session::OpenEntry entry, const std::optional<QString> &path);
    void UpdateMRUList();
    void CloseApp();
    void CloseHelp();
    void Form_Unload();

    void Timer1_Timer();
    void Timer3_Timer();
    void Timer4_Timer();
    void Timer7_Timer();
    void Timer8_Timer();
    void Timer9_Timer();
    void Timer12_Timer();
    void mnAbout_Click();
    void mnCancelCompile_Click();

    // The window's size and position in twips.
    shell::WindowPlacement placementTwips() const;
    void applyPlacement(const shell::WindowPlacement &p);
    mainwindow::LayoutFrame layoutFrame() const;
    mainwindow::MainLayout layout;
    double dpi() const;

    // Whether a modal dialog of ours is shown.
    bool modalShown() const;

    // ---- Preview & Extract Mode and Edit Mode ----
    void mnMode_Click();
    void mnPreview_Click();
    void mnEditMode_Click();
    void Picture11_Click();
    void Picture11_MouseMove();
    // Every 200 ms: banner, hash frames, side panel, selected-file commands.
    void Timer10_Timer();
    // The Tools menu as it drops down.
    void mnTool_Click();
    // The selected-file test for node k of the entry tree (0 when no hook).
    std::function<int(int)> fileRowForNode() const;
    // A visible top-level window of a class (and not of a caption), if any.
    static QWidget *visibleWindowOf(const char *className, const QString &notCaption = QString());

    // The SIS Explorer and the Batch Files window opened alone.
    static void LoadExplorerForm();
    static void LoadBatchForm();
    static QWidget *ExplorerWindow();
    // The one SIS Explorer window, loaded hidden when not loaded yet (the
    // main window's extraction runs through it).
    static QWidget *LoadedExplorerWindow();
    static QWidget *BatchFilesWindow();

    // Windows holding input the session lacks register here; the commands
    // that write or replace the session place it first (false: cancelled).
    session::PendingInput pendingInput;

    // The package files (Extract All and its builds, an export, a build's
    // builds of edited tabs) are written: IsWritingPackageFiles goes, the
    // menus come back, and a close of the window asked for meanwhile (it
    // waits for them) goes on.
    void endWritingPackageFiles();
    // A build runs: from its start to the end of its signing (its
    // Certificate Query shown included). One at a time: while it runs the
    // commands that wait for the package files stay off, on every tab.
    bool isBuildRunning() const;

    // OpenHost
    bool isSisExplorerVisible() const override;
    bool isBatchFilesVisible() const override;
    bool isBusy() const override;
    bool saveSession() override;
    bool placePendingInput(session::PendingInput::Use use) override;
    std::optional<QString> chooseFile() override;
    std::optional<int> askPlatform(int currentPlatform) override;
    bool openSisPackage(const QString &path, bool explorerMode, session::SessionState &candidate) override;
    void recentFilesChanged(const QStringList &items) override;
    void applyResetEffects(const session::ResetList &list) override;
    void sessionOpened(session::FileType type, bool dragPause) override;
    void openBitmap(const QString &path) override;
    void openFailed(const QString &message) override { m_openFailure = message; }
    // What the last open said of its failure ("" when it said nothing).
    QString lastOpenFailure() const { return m_openFailure; }
    // The open under way is one the user did not start here (a file
    // handed over): its failures name the file.
    bool namesFileInOpenFailures() const { return m_openNamesFile; }
    // The file an open under way reads ("" when none): its questions name it.
    QString fileBeingOpened() const { return m_openRunning ? m_openPath : QString(); }

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    Form1();
    ~Form1() override;
    void Form_Load();
    void buildMenus();
    void buildToolbar();
    void buildControls();
    void buildStatusBar();
    void buildTimers();
    void applyLayout();
    void drawCaptions();
    void showView(bool text);
    // What the text view holds against the session's script.
    mainwindow::TreeReturn typedTextReturn(const QString &typed) const;
    // The undo snapshot and compile of the text view's typed text (false:
    // the compile did not run or was cancelled).
    bool takeTypedText(const QString &typed);
    // What Render compiles the script with.
    cv::compiler::CompileInput compileInput(const QString &script) const;
    void setEditShortcutsActive(bool active);
    // Before a key reaches the shortcuts: the menus holding the items that
    // key is the shortcut of set their items as when they drop down, so a
    // shortcut follows its command's state now, not at the last opening.
    void refreshShortcutMenus(const QKeyEvent *key);
    void mirrorTree();
    // Makes the tree's rows for the session's entries (top-level rows into roots).
    void fillTree(QList<QTreeWidgetItem *> &roots);
    void wirePanels();
    void wireModes();
    void applyModeChange(const mainwindow::ModeChange &c);
    // The makers of the side strip's pages (each runs once).
    void buildInfoPanel();
    void makeCapabilityPage();
    void makePackageListPage();
    void makeSignaturePage();
    // Makes what a page holds before the page shows.
    void makePage(QWidget *page);
    void placePageControls();
    void applySisxWrites();
    QList<QLineEdit *> infoBoxes() const;
    void paletteDoubleClick(QTreeWidget *tree, const QVector<mainwindow::PaletteRow> &rows, QWidget *editor);
    // The commands of the no-session state (and the session's buttons off).
    void noSessionCommands(bool disableSessionButtons);
    // The side panel with its one "Quick Menu" tab and the palettes page.
    void quickMenuPanel();
    void compileStarted();
    void compileEnded();
    // "Ready" in the status bar, unless package files are being written
    // (their progress stays in view) or a build runs (its text comes back).
    void showReady();
    void showFilterWarning(const cv::compiler::SessionFilters &filters, int targetPlatform);
    void showCompileErrors(const QStringList &errors);

    mainwindow::SisxWindowWrites m_sisxWrites;
    QHash<QString, std::function<void()>> m_commands;
    QHash<QString, QAction *> m_actions;
    QHash<QString, QMenu *> m_menus;
    QHash<QAction *, QKeySequence> m_editShortcuts;
    QHash<QAction *, QMenu *> m_topMenuOf; // every item and the top menu it is in
    QVector<QAction *> m_toolbarButtons;
    QVector<QLabel *> m_panelText;
    QString m_buildPanel;
    QVector<QLabel *> m_panelPicture;
    QVector<QTreeWidgetItem *> m_treeItems;
    QWidget *m_client = nullptr;
    bool m_built = false;
    bool m_compiling = false;
    QString m_viewScript; // what setTextValue last wrote into the text view
    bool m_closePending = false;
    bool m_openRunning = false;
    bool m_openNamesFile = false;
    QString m_openPath; // the file of the open under way
    QString m_openFailure; // the last failure the open under way said
    bool m_closing = false;
    bool m_ended = false; // CloseApp has run
    int m_modalDepth = 0;
    int m_changeDepth = 0; // runChange calls under way
    std::optional<bool> m_tabMarked; // what the session tab shows now
    bool m_dragStarted = false;
    bool m_showBehindConverter = false; // the command line's bitmap went to the converter
    shell::WindowPlacement m_placement; // last placement set or saved, in twips
    shell::SettingReader m_setUpReader;  // during the load only
};
