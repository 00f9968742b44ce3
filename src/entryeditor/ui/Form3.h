#pragma once
// Form3: the entry editor, a modeless fixed dialog in which one entry of
// the session is composed on the page of its kind and placed relative to
// the main window's selected entry. The rules live in src/entryeditor; the
// window keeps the controls, runs the named handlers and asks its host
// (the main window) for the session.

#include "entryeditor/CopyPage.h"
#include "entryeditor/EntryEditorHost.h"
#include "entryeditor/Placement.h"

#include <QDialog>
#include <QVector>

#include <functional>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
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

    // Builders of the pages built elsewhere; each gives "" (and shows its
    // own refusal) when it has nothing to place. Unset: nothing to place.
    struct PageBuilders {
        std::function<QString()> SaveEmbeddedSISData;
        std::function<QString()> SaveShowTextData;
        std::function<QString()> SaveRemoveFileData;
        std::function<QString()> SaveCommentData;
        std::function<QString()> SaveCapabilitiesData;
        // The condition line, each item followed by a blank and CR LF.
        std::function<QString()> SaveConditionBlockData;
        std::function<int()> optionRowCount;  // ListView4's rows
        std::function<QString()> manualScript; // Text13
        // Activation step of the option-list page (row selection, labels).
        std::function<void()> optionListActivated;
    };
    static inline PageBuilders pages;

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
    QString OptionListText;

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

    // ---- page 6: the condition page's controls ----
    QComboBox *Combo6 = nullptr;
    QComboBox *Combo2 = nullptr;
    QComboBox *Combo4 = nullptr;
    QComboBox *Combo5 = nullptr;
    QComboBox *Combo7 = nullptr;
    QComboBox *Combo8 = nullptr;
    QLineEdit *Text4 = nullptr;
    QLineEdit *Text14 = nullptr;
    QLineEdit *Text16 = nullptr;
    QLineEdit *Text17 = nullptr;
    QLineEdit *Text18 = nullptr;
    QLineEdit *Text19 = nullptr;
    QLineEdit *Text20 = nullptr;
    QTreeWidget *ListView7 = nullptr;
    QPushButton *Command14 = nullptr;
    QPushButton *Command15 = nullptr;
    QPushButton *Command16 = nullptr;
    QPushButton *Command17 = nullptr;
    QPushButton *Command18 = nullptr;
    QFrame *Picture5 = nullptr;
    QFrame *Picture7 = nullptr;
    QFrame *Picture8 = nullptr;
    QLabel *Label26 = nullptr;
    QGroupBox *Frame6 = nullptr;
    QGroupBox *Frame9 = nullptr;

    // ---- operations ----
    void ChangeTab(int n);
    int visiblePage() const; // 0 to 8, -1 when none
    void Placement(entryeditor::PlacementMode button);
    QString SaveCopyFileData();
    entryeditor::CopyPageValue copyPageValue() const;
    // Busy panel of a running compile.
    void showCompileBusy(bool busy);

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
    void Text2_LostFocus();
    void Command4_Click();
    void ListView1_ItemClick();
    void Combo6_Click();

    // Setters as code sets controls: the value changes with signals
    // blocked, then the control's handler runs; an unchanged value runs
    // nothing.
    void setCheck1(bool on);
    void setCheck3(bool on);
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
    void templateFill();
    void appendSourceName();
    void setNodeColours(QTreeWidgetItem *item, qint64 fore, qint64 back);
    QString composeVisiblePage();
    int tw(double twips) const;
    QRect twr(double l, double t, double w, double h) const;

    int m_platform = 0; // the platform at creation
    bool m_unloading = false;
};
