#pragma once
// Form2: the multi-face window of the preferences (Configurations, Font
// Setting), the package header pages and the Batch Files tool. This class
// loads and activates the window, switches faces and carries the two
// preference faces; the other faces' controls are created here by name for
// their own issues to lay out. The rules live in src/preferences.

#include "header/HeaderDialogSteps.h"
#include "preferences/Configurations.h"
#include "preferences/FontColours.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class TabStrip;

namespace dialogs { struct RowList; }
namespace header { class HeaderEditor; }
class Form1;

namespace session { struct SessionState; }
namespace shell { struct MainSettings; }
namespace mainwindow { struct MainState; }

// What the window reads and changes in the main window. Unset members
// fall back to Form1's own values.
struct Form2Host {
    shell::MainSettings *settings = nullptr;
    mainwindow::MainState *state = nullptr;
    session::SessionState *session = nullptr;
    QTreeWidget *tree = nullptr;       // Form1.TreeView1
    QPlainTextEdit *text = nullptr;    // Form1.Text1
};

// Hooks later work fills; each does nothing visible while unset.
struct Form2Hooks {
    std::function<bool()> form3Visible;  // the entry editor is shown
    std::function<void()> closeForm3;    // closes it (its entry is lost)
    std::function<bool()> queryUnload;   // false refuses the close
    std::function<void()> Unload;        // the header editor's unload work
    preferences::AssociateRoutines associate = preferences::AssociateRoutines::system();
    std::function<void()> createShortcut; // default: Module1::CreateDesktopShortcut
    std::function<QString()> shortcutPath; // default: Module1::GetDesktopShortcutPath
    // The header faces' calls into the main window (defaults: Form1's own
    // when it is loaded, else nothing).
    std::function<void()> saveUndo;
    // The undo snapshot of a regeneration, after its compile (default
    // Form1's SaveUndo with the state before).
    std::function<void(const session::SessionState &before)> saveUndoAfter;
    std::function<void()> compile;        // the compile entry with the session script
    std::function<bool()> busy;           // IsBuilding or IsCompiling
    std::function<void()> showMainWindow; // when it is hidden
    std::function<void(const QString &name)> enableMenu; // "mnExplor", "mnCL"
    std::function<void()> closeSession;
    // The "Input" dialog on a per-language list (default: Form12, modal).
    std::function<void(int mode, const QString &caption, dialogs::RowList &rows)> inputDialog;
};

class Form2 : public QWidget
{
    Q_OBJECT
public:
    // The window, created and loaded on first access; closing destroys it.
    static Form2 &instance();
    static bool isLoaded();
    // Destroys the window without the close checks (tests, shutdown).
    static void unload();

    static inline Form2Host host;
    static inline Form2Hooks hooks;

    // The Form2Page / Form2StartTab values of the openers.
    static inline int Form2Page = 0;
    static inline int Form2StartTab = 0;
    static inline int SavedExtractableFlag = 0;
    // Set when the older-format reader failed; loading clears it.
    static inline bool SisOpenFailed = false;

    // Shows one face (by frame name) and hides the others and XTab1.
    void showFace(QFrame *face);
    // The openers of the two preference faces (the main window's menus).
    void openConfigurations();
    void openFontSetting();
    // Form1.SetUpForm2 with page 0.
    void SetUpForm2Page0();
    // Form1.SetUpForm2: page 0 the preferences' controls, 1 to 4 the header
    // faces (Package Info, Package Name, Prerequisites, Vendor and Logo).
    void SetUpForm2(int pageId);
    // Form1.SetupVendorLogoPage.
    void SetupVendorLogoPage();
    // What the header menus' openers do: the page and start tab, the
    // preparation, then the dialog shown modeless.
    void OpenHeaderPage(int pageId);
    // The session the header pages show gives way to another (opened, new or
    // closed): on a header face the window is hidden and its pages are
    // dropped, so its next opening shows only the next session's values.
    void DropHeaderPages();
    // Closes the dialog as its close box does, but its header regeneration
    // takes no undo snapshot: the caller (a platform switch) took one.
    void closeWithoutUndo();
    // The header pages shown follow the session they edit. Edits the pages
    // hold go into the session before a command writes or replaces it (the
    // main window's pending input), or into the script of a change the main
    // window is about to compile; after every compile not the pages' own,
    // the pages show the session as it is.
    bool placeHeaderEdits();
    // The one place the header pages are let go of or their window turned
    // to another face (dropped, reloaded, Configurations, Font Setting):
    // what they hold goes into the session first, through the main window's
    // holders (text typed in the PKG view before it). Edits still unplaced
    // after that are reported to the lost-input check as `what`. False: the
    // user cancelled at the typed text's question; the pages stay.
    bool placeBeforeLettingGo(const QString &what);
    void sessionCompiling(QString &script);
    void sessionCompiled();

    // ---- faces ----
    QFrame *Frame1 = nullptr;   // Package Info
    QFrame *Frame3 = nullptr;   // Package Name
    QFrame *Frame5 = nullptr;   // Prerequisites
    QFrame *Frame24 = nullptr;  // Vendor and Logo
    QFrame *Frame6 = nullptr;   // Configurations
    QFrame *Frame19 = nullptr;  // Font Setting
    QFrame *Frame23 = nullptr;  // Batch Files
    TabStrip *XTab1 = nullptr;

    // Controls of the other faces filled by loading and activation.
    QComboBox *Combo3 = nullptr;
    QGroupBox *Frame58 = nullptr;
    QLineEdit *Text29 = nullptr;
    QLineEdit *Text30 = nullptr;
    QLineEdit *Text31 = nullptr;
    QLineEdit *Text10 = nullptr;
    QPushButton *Command21 = nullptr;

    // ---- Configurations ----
    TabStrip *XTab2 = nullptr;
    QFrame *Picture700 = nullptr;
    QFrame *Picture701 = nullptr;
    QFrame *Picture702 = nullptr;
    QPushButton *Command19 = nullptr;
    QPushButton *Command20 = nullptr;
    QCheckBox *Check6 = nullptr, *Check7 = nullptr, *Check8 = nullptr, *Check10 = nullptr, *Check11 = nullptr,
              *Check12 = nullptr, *Check13 = nullptr, *Check16 = nullptr, *Check4 = nullptr, *Check9 = nullptr,
              *Check17 = nullptr;
    QTreeWidget *ListView5 = nullptr;
    QLineEdit *Text25 = nullptr;
    QPushButton *Command25 = nullptr;
    QLineEdit *Text23 = nullptr;
    QLineEdit *Text28 = nullptr;
    QPushButton *Command26 = nullptr;
    QLineEdit *Text24 = nullptr;
    QComboBox *Combo5 = nullptr;
    QPushButton *Command18 = nullptr;
    QComboBox *Combo6 = nullptr;
    QPushButton *Command12 = nullptr;
    QRadioButton *Option3 = nullptr, *Option4 = nullptr, *Option1 = nullptr, *Option2 = nullptr;
    QComboBox *Combo4 = nullptr;
    QLabel *Label4 = nullptr;
    QFrame *Frame28 = nullptr;
    QFrame *Frame30 = nullptr;
    QTreeWidget *ListView8 = nullptr;
    QLineEdit *Text11 = nullptr;
    QPushButton *Command15 = nullptr;
    QPushButton *Command14 = nullptr;
    int ShownConfigurationsTab = 0;

    // ---- header faces ----
    // Package Info (Frame1)
    QLineEdit *Text4 = nullptr, *Text5 = nullptr, *Text1 = nullptr, *Text2 = nullptr, *Text3 = nullptr;
    QLineEdit *Text6 = nullptr, *Text7 = nullptr, *Text8 = nullptr, *Text9 = nullptr;
    QPushButton *Command4 = nullptr, *Command2 = nullptr, *Command3 = nullptr;
    QComboBox *Combo1 = nullptr, *Combo2 = nullptr, *Combo8 = nullptr;
    QCheckBox *Check1 = nullptr, *Check2 = nullptr, *Check5 = nullptr, *Check14 = nullptr, *Check3 = nullptr;
    QLabel *Label12 = nullptr;
    // Package Name (Frame3)
    QTreeWidget *ListView1 = nullptr, *ListView2 = nullptr;
    QPushButton *Command1 = nullptr, *Command9 = nullptr, *Command7 = nullptr, *Command8 = nullptr,
                *Command6 = nullptr;
    // Prerequisites (Frame5)
    QTreeWidget *ListView3 = nullptr, *ListView4 = nullptr;
    QLineEdit *Text12 = nullptr, *Text13 = nullptr, *Text14 = nullptr, *Text15 = nullptr;
    QPushButton *Command10 = nullptr, *Command11 = nullptr, *Command5 = nullptr;
    QTimer *Timer1 = nullptr; // the 200 ms compile wait
    // Vendor and Logo (Frame24)
    QLineEdit *Text35 = nullptr, *Text33 = nullptr, *Text32 = nullptr, *Text34 = nullptr;
    QTreeWidget *ListView7 = nullptr;
    QPushButton *Command59 = nullptr;
    // The busy panel of the Prerequisites compile.
    QFrame *Frame14 = nullptr;
    QLabel *Label29 = nullptr;

    // The header pages' models; made by the first header preparation.
    std::unique_ptr<header::HeaderEditor> editor;
    header::HeaderFaces faces;
    bool m_undoTaken = false; // closeWithoutUndo() runs

    void XTab1_Switch();
    void switchHeaderTab();
    void Timer1_Timer();
    // The close request; false refuses the close.
    bool QueryUnload();
    void Form_Unload();
    // The header faces' controls redrawn from the models, signals blocked.
    void ShowHeaderPages();

    // ---- Font Setting ----
    QTreeWidget *TreeView1 = nullptr;
    QPushButton *Command22 = nullptr;
    QTreeWidgetItem *node(int index) const;
    void RefreshFontTree();

    // ---- handlers ----
    void Form_Activate();
    void Command19_Click();
    void Command20_Click();
    void Command25_Click();
    // The extraction folder chosen in a folder dialog, stored as the
    // setting both Configurations and Batch Files show; none when cancelled.
    static std::optional<QString> pickExtractionFolder();
    void Command26_Click();
    void Command18_Click();
    void Command12_Click();
    void Command15_Click();
    void Command14_Click();
    void XTab2_Switch();
    void TreeView1_DblClick();
    void TreeView1_MouseMove();
    void Command22_Click();

    // The face's values as OK reads them.
    preferences::ConfigurationsFace faceValues() const;

protected:
    bool event(QEvent *e) override;
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    // The close's own steps (false: the window stays).
    bool closeHeaderWindow(QCloseEvent *e);

private:
    Form2();
    ~Form2() override;
    void Form_Load();
    void buildFaces();
    void buildConfigurations();
    void buildFontSetting();
    void buildFontTree();
    void buildHeaderFaces();
    void buildPackageInfo();
    void buildPackageName();
    void buildPrerequisites();
    void buildVendorLogo();
    void connectHeaderFaces();
    header::HeaderEditor &headerEditor();
    bool headerPagesShown() const;
    // The header pages loaded from the session (Combo8, the pages' models).
    void loadHeaderPages();
    void followSession();
    void releasePendingInput();
    header::HeaderDialogCalls headerCalls();
    void readFaces();
    void applyFaces();
    void editRows(int mode, QTreeWidget *list, const QString &header);
    void headerCompile();
    bool headerBusy() const;
    void fillExtensionRows(const QList<preferences::ExtensionRow> &rows);
    void setNameOption(bool user);
    void setExtensionOption(bool user);
    void showConfigurationsTab(int tab);
    void applyFilter(QLineEdit *box, const std::function<QString(const QString &)> &filter);
    int px(double twips) const;
    shell::MainSettings &settings() const;
    mainwindow::MainState &state() const;
    session::SessionState &session() const;
    QTreeWidget *mainTree() const;
    QPlainTextEdit *mainText() const;
    preferences::CurrentFonts currentFonts() const;

    QList<QTreeWidgetItem *> m_nodes;
    bool m_activating = false;
    bool m_startTabPending = true; // loaded or shown, not yet activated since
    bool m_closing = false;
    bool m_ownCompile = false; // the pages' own compile runs
    std::unique_ptr<header::HeaderDialogSteps> m_steps;
};

// Connects the preferences window to the main window's hooks (Timer7's
// enabling of OK).
void InstallPreferencesHooks();

// Extras > "Configurations" and "Font Setting...": the window on that face.
void mnCG_Click();
void mnFontSetting_Click();
// Registers both on the main window.
void RegisterPreferencesCommands(Form1 &form);
