#pragma once
// Form3: the entry editor, a modeless fixed dialog in which one entry of
// the session is composed on the page of its kind and placed relative to
// the main window's selected entry. The rules live in src/entryeditor; the
// window keeps the controls, runs the named handlers and asks its host
// (the main window) for the session.

#include "dialogs/InputRows.h"
#include "entryeditor/CapabilitiesPage.h"
#include "entryeditor/CopyPage.h"
#include "entryeditor/EmbeddedSisPage.h"
#include "entryeditor/EntryEditorHost.h"
#include "entryeditor/OptionList.h"
#include "entryeditor/Placement.h"
#include "entryeditor/ShowTextPage.h"
#include "entryeditor/conditions/ConditionPage.h"

#include <QDialog>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

class Form3 : public QDialog
{
    Q_OBJECT
public:
    // The window, created hidden on first use with the host's platform of
    // that moment.
    static Form3 &instance();
    static Form3 *loaded();
    // Destroys the window as Close does (its unload step runs).
    static void Unload();

    // The main window's side; must be set before the first use.
    static inline entryeditor::EntryEditorHost *host = nullptr;

    // What other parts of the editor fill in. Unset: nothing happens (the
    // condition page then places nothing).
    struct PageBuilders {
        // The condition line, each item followed by a blank and CR LF; ""
        // (after its own refusal) when there is nothing to place.
        std::function<QString()> SaveConditionBlockData;
        // The option-list refreshers: the selected option's labels into
        // ListView5, and the edited labels back into OptionListText.
        std::function<void()> UpdateListview4;
        std::function<void()> UpdateListview5;
    };
    static inline PageBuilders pages;

    // The "Input" dialog with its caption (tests answer it).
    using InputDialog = std::function<void(const QString &caption, QString &text, const dialogs::RowInput &input)>;
    static void showInputDialogDefault(const QString &caption, QString &text, const dialogs::RowInput &input);
    static inline InputDialog showInputDialog = &Form3::showInputDialogDefault;

    // ---- window ----
    QTabWidget *XTab1 = nullptr;
    QFrame *Picture10 = nullptr;
    QTreeWidget *TreeView1 = nullptr;
    QGroupBox *Frame1 = nullptr; // "Entry Placement"
    QPushButton *Command8 = nullptr;
    QPushButton *Command10 = nullptr;
    QPushButton *Command11 = nullptr;
    QPushButton *Command12 = nullptr;
    QPushButton *Command9 = nullptr;
    QPushButton *Command13 = nullptr;
    QVector<QFrame *> Picture4; // pages 0 to 8
    QFrame *Frame14 = nullptr;
    QLabel *Picture6 = nullptr;
    QTimer *Timer1 = nullptr;
    entryeditor::OptionListText OptionListText;
    // The EditedTargetPath that the last activation put into the target
    // box. An activation brings the box in line only when the path changed
    // since (or none was put yet): what the user typed or picked stays. The
    // copy page's preparation forgets it, so each new or edited entry shows
    // its own target once.
    std::optional<QString> shownTargetPath;
    // The target as the user last typed it, and the edited entry's target
    // as loaded: the user's own, placed as it stands or refused. A folder
    // the editor itself put into the box (a row's, a route's) is completed
    // from the source when placed. The copy page's preparation forgets both.
    std::optional<QString> typedTarget;
    std::optional<QString> loadedTarget;
    // Brings the Target Type row and the target box in line with
    // EditedTargetPath (the activation's step; the loaders run it at once,
    // so an editor already open shows the edited entry's row without
    // waiting for a click).
    void showEditedTarget();

    // ---- page 1: copy, run or open a file ----
    QGroupBox *Frame2 = nullptr;
    QLineEdit *Text1 = nullptr;
    QPushButton *Command4 = nullptr;
    QGroupBox *Frame3 = nullptr;
    QLineEdit *Text2 = nullptr;
    QGroupBox *Frame4 = nullptr;
    QComboBox *Combo1 = nullptr;
    QGroupBox *Frame5 = nullptr;
    QComboBox *Combo3 = nullptr;
    QCheckBox *Check3 = nullptr;
    QRadioButton *Option1 = nullptr;
    QGroupBox *Frame10 = nullptr;
    QLineEdit *Text3 = nullptr;
    QRadioButton *Option15 = nullptr;
    QRadioButton *Option16 = nullptr;
    QFrame *Picture9 = nullptr;
    QRadioButton *Option2 = nullptr;
    QRadioButton *Option3 = nullptr;
    QRadioButton *Option4 = nullptr;
    QRadioButton *Option5 = nullptr;
    QRadioButton *Option6 = nullptr;
    QRadioButton *Option11 = nullptr;
    QCheckBox *Check1 = nullptr;
    QTreeWidget *ListView1 = nullptr;
    QFrame *Picture2 = nullptr;

    // ---- page 6: the condition page (its state and rules: conditionPage) ----
    QGroupBox *Frame24 = nullptr; // "Condition"
    QComboBox *Combo6 = nullptr;
    QFrame *Picture5 = nullptr; // page cover
    QLabel *Label26 = nullptr;
    QGroupBox *Frame37 = nullptr; // "Statement"
    QGroupBox *Frame25 = nullptr; // "Attribute"
    QComboBox *Combo2 = nullptr;
    QPushButton *Command7 = nullptr; // "..."
    QGroupBox *Frame33 = nullptr; // "Op#"
    QLineEdit *Text14 = nullptr;
    QGroupBox *Frame34 = nullptr; // "Assignment"
    QComboBox *Combo4 = nullptr;
    QGroupBox *Frame35 = nullptr; // "Value"
    QLineEdit *Text4 = nullptr;
    QFrame *Frame6 = nullptr; // row-47 group
    QGroupBox *Frame29 = nullptr; // "App UID"
    QLineEdit *Text16 = nullptr;
    QGroupBox *Frame26 = nullptr; // "Capability" / "Property"
    QLineEdit *Text17 = nullptr;
    QGroupBox *Frame27 = nullptr; // "Assignment"
    QComboBox *Combo7 = nullptr;
    QGroupBox *Frame28 = nullptr; // "Value"
    QLineEdit *Text18 = nullptr;
    QFrame *Frame9 = nullptr; // row-48 group
    QGroupBox *Frame30 = nullptr; // "Capability" / "Property"
    QLineEdit *Text20 = nullptr;
    QGroupBox *Frame31 = nullptr; // "Assignment"
    QComboBox *Combo8 = nullptr;
    QGroupBox *Frame32 = nullptr; // "Value"
    QLineEdit *Text19 = nullptr;
    QPushButton *Command15 = nullptr;
    QFrame *Picture7 = nullptr; // statement cover
    QGroupBox *Frame36 = nullptr; // "Operator"
    QComboBox *Combo5 = nullptr;
    QPushButton *Command14 = nullptr;
    QFrame *Picture8 = nullptr; // operator cover
    QGroupBox *Frame38 = nullptr;
    QTreeWidget *ListView7 = nullptr;
    QGroupBox *Frame39 = nullptr;
    QPushButton *Command18 = nullptr;
    QPushButton *Command17 = nullptr;
    QPushButton *Command16 = nullptr;
    std::unique_ptr<entryeditor::conditions::ConditionPage> conditionPage;

    // Runs a page handler on the page's state: the controls are read into
    // it, the handler runs, the controls show the result.
    void onConditionPage(const std::function<void(entryeditor::conditions::ConditionPage &)> &handler);
    QString SaveConditionBlockData();

    // ---- page 2: embedded SIS ----
    QGroupBox *Frame13 = nullptr;
    QLineEdit *Text6 = nullptr;
    QPushButton *Command1 = nullptr;
    QGroupBox *Frame16 = nullptr;
    QLineEdit *Text7 = nullptr;
    QCheckBox *Check4 = nullptr;
    QTreeWidget *ListView2 = nullptr;
    QFrame *Picture1 = nullptr;

    // ---- page 3: show text ----
    QGroupBox *Frame11 = nullptr;
    QLineEdit *Text5 = nullptr;
    QPushButton *Command2 = nullptr;
    QCheckBox *Check6 = nullptr;
    QRadioButton *Option7 = nullptr;  // "Text Skip"
    QRadioButton *Option8 = nullptr;  // "Text Abort"
    QRadioButton *Option10 = nullptr; // "Text Continue"
    QRadioButton *Option9 = nullptr;  // "Text Exit"
    QLabel *Label29 = nullptr;
    QLabel *Label30 = nullptr;
    QLabel *Label31 = nullptr;
    QLabel *Label32 = nullptr;
    QCheckBox *Check5 = nullptr;
    QTreeWidget *ListView3 = nullptr;
    QFrame *Picture3 = nullptr;

    // ---- page 4: remove file ----
    QGroupBox *Frame12 = nullptr;
    QLineEdit *Text8 = nullptr;

    // ---- page 5: option list ----
    QTreeWidget *ListView4 = nullptr;
    QTreeWidget *ListView5 = nullptr;
    QPushButton *Command3 = nullptr;
    QPushButton *Command20 = nullptr;
    QPushButton *Command19 = nullptr;
    QLabel *Label12 = nullptr;

    // ---- page 7: comment; page 9: manual script ----
    QGroupBox *Frame17 = nullptr;
    QPlainTextEdit *Text10 = nullptr;
    QGroupBox *Frame18 = nullptr;
    QPlainTextEdit *Text13 = nullptr;

    // ---- page 8: capabilities or properties ----
    QTreeWidget *ListView6 = nullptr;
    QGroupBox *Frame19 = nullptr;
    QLineEdit *Text11 = nullptr;
    QGroupBox *Frame20 = nullptr;
    QLineEdit *Text12 = nullptr;
    QPushButton *Command5 = nullptr;
    QPushButton *Command6 = nullptr;

    // ---- operations ----
    void ChangeTab(int n);
    // Every kind-list node in `fore` on the window's own background, then
    // tab n's node (n + 1 of the list) in the given colours (COLORREF).
    void highlightKind(int n, qint64 nodeFore, qint64 fore, qint64 back);
    int visiblePage() const; // 0 to 8, -1 when none
    void Placement(entryeditor::PlacementMode button);
    QString SaveCopyFileData();
    entryeditor::CopyPageValue copyPageValue() const;
    // Busy panel of a running compile.
    void showCompileBusy(bool busy);

    // The pages' builders: the statement (also left in EditedStatement), or
    // "" after showing the refusal.
    QString SaveEmbeddedSISData();
    QString SaveShowTextData();
    QString SaveRemoveFileData();
    QString SaveCommentData();
    QString SaveCapabilitiesData();
    // The option-list refreshers (filled in through pages).
    void UpdateListview4();
    void UpdateListview5();

    // The pages as values: what the loaders set and the builders read.
    // Setting a page runs the handlers of the check boxes it changes.
    entryeditor::EmbeddedSisPageValue embeddedSisPageValue() const;
    void setEmbeddedSisPage(const entryeditor::EmbeddedSisPageValue &v);
    entryeditor::ShowTextPageValue showTextPageValue() const;
    void setShowTextPage(const entryeditor::ShowTextPageValue &v);
    entryeditor::OptionListPage optionListPage() const;
    void setOptionListPage(const entryeditor::OptionListPage &p);
    QVector<entryeditor::KeyValueRow> keyValueRows() const;
    void setKeyValueRows(const QVector<entryeditor::KeyValueRow> &rows);

    // ---- handlers ----
    void Form_Activate();
    void Timer1_Timer();
    void Command9_Click();
    void Command13_Click();
    void TreeView1_NodeClick(QTreeWidgetItem *item);
    void TreeView1_DblClick();
    void Combo1_Click();
    void Check1_Click();
    void Check3_Click();
    void Option1_Click();
    void Option2_Click();
    void Combo3_Click();
    void Command4_Click();
    void ListView1_ItemClick();
    void Text1_Edited();
    void Combo6_Click();
    // page 2
    void Check4_Click();
    void Command1_Click();
    void ListView2_Click();
    void ListView2_DblClick();
    void Text7_Change();
    void Text7_LostFocus();
    // page 3
    void Check5_Click();
    void Check6_Click();
    void Command2_Click();
    void ListView3_Click();
    void ListView3_DblClick();
    void Label29_Click();
    void Label30_Click();
    void Label31_Click();
    void Label32_Click();
    // page 5
    void Command3_Click();
    void Command20_Click();
    void Command19_Click();
    void ListView4_ItemClick();
    void ListView4_DblClick();
    void ListView5_DblClick();
    // page 8
    void Text11_Change();
    void Text12_Change();
    void Command5_Click();
    void Command6_Click();
    void ListView6_DblClick();

    // Setters as code sets controls: the value changes with signals
    // blocked, then the control's handler runs; an unchanged value runs
    // nothing.
    void setCheck1(bool on);
    void setCheck3(bool on);
    void setCheck4(bool on);
    void setCheck5(bool on);
    void setCheck6(bool on);
    void setOption1(bool on);
    void setOption2(bool on);
    void selectCombo1(int row);
    void selectCombo3(int row);
    void selectCombo6(int row);

    // COLORREF (red in the low byte) of an OLE colour: a plain colour
    // passes, a system colour (0x80000000 | index) comes from the palette,
    // anything else gives -1.
    static qint64 TranslateColor(qint64 colour);
    // Paints a tree's background in an OLE colour; -1 restores the default.
    static void ChangeBackgroundColor(QTreeWidget *tree, qint64 colour);
    // The window's own background colour as a COLORREF.
    qint64 windowColour() const;

protected:
    bool event(QEvent *e) override;
    // Enter places nothing (only a button with the focus is pressed, as a
    // click would); Escape closes the window as "Close" does.
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    explicit Form3(QWidget *owner);
    ~Form3() override;
    void Form_Load();
    void Form_Unload();
    void buildLeftColumn();
    void buildCopyPage(QFrame *page);
    void buildConditionPage(QFrame *page);
    // A "Source File" frame holding a path box and its "..." picker button.
    void buildSourceFrame(QWidget *page, QGroupBox *&frame, const QString &frameName, QLineEdit *&box,
                          const QString &boxName, QPushButton *&button, const QString &buttonName);
    void buildEmbeddedSisPage(QFrame *page);
    void buildShowTextPage(QFrame *page);
    void buildTextPages();
    void buildOptionListPage(QFrame *page);
    void buildCapabilitiesPage(QFrame *page);
    void setChecked(QAbstractButton *box, bool on, void (Form3::*handler)());
    void selectRow(QComboBox *combo, int row, void (Form3::*handler)());
    // A box's filter run on every change, its own writes included.
    void filterBox(QLineEdit *box, QString (*filter)(const QString &));
    void showBuildRefusal(const entryeditor::PageBuild &b);
    QString placed(const entryeditor::PageBuild &b);
    void editOptionLabel();
    void OpenHelp(int topic);
    // Clicks on the "?" labels and double clicks off the rows of the lists.
    bool pageEvent(QObject *watched, QEvent *e);
    void pullConditionPage();
    void pushConditionPage();
    void templateFill();
    void appendSourceName();
    // The target box holds what the chosen Target Type row last gave it
    // (its folder, and the source's name): not typed, nor a drive chosen.
    bool targetFromRow() const;
    void setNodeColours(QTreeWidgetItem *item, qint64 fore, qint64 back);
    QString composeVisiblePage();
    int tw(double twips) const;
    QRect twr(double l, double t, double w, double h) const;

    int m_platform = 0; // the platform at creation
    std::optional<QString> m_rowTarget; // what the row last put into Text2
    bool targetIsUsers() const;
    bool m_unloading = false;
    bool m_filtering = false;
};
