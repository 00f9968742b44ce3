// Form3: the entry editor window.
#include "entryeditor/ui/Form3.h"
#include "entryeditor/ui/Form3Parts.h"

#include "entryeditor/EntryKinds.h"
#include "entryeditor/TargetTemplates.h"
#include "entryeditor/conditions/ConditionRows.h"
#include "help/ui/HelpViewer.h"
#include "mainwindow/MainLayout.h"
#include "mainwindow/ui/BackgroundColor.h"
#include "platform/UserInteraction.h"
#include "shell/Module1.h"
#include "shell/ui/Form4.h"
#include "shell/ui/WindowIcons.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

using namespace entryeditor;
using namespace form3parts;
namespace cond = entryeditor::conditions;

namespace {

// Colours are numbers with red in the low byte, then green, then blue. 33023 is 0x0080FF: red 255,
// green 128, blue 0, an orange; 255 alone is pure red.
constexpr qint64 kNodeFore = 33023;
constexpr qint64 kChosenBack = 16777215;
constexpr qint64 kChosenFore = 255;
constexpr qint64 kActiveBack = 6903118;
constexpr qint64 kActiveFore = 16777215;

// The one open editor window. A guarded pointer turns null by itself when Qt destroys the window
// along with its owner, so instance() then builds a new one instead of returning a dead object.
QPointer<Form3> g_form;

QColor fromColorRef(qint64 c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// The inverse of fromColorRef for opaque colours; alpha is dropped.
qint64 toColorRef(const QColor &c)
{
    return qint64(c.red()) | (qint64(c.green()) << 8) | (qint64(c.blue()) << 16);
}

// The hourglass over the editor for as long as a placement runs.
struct WaitCursor {
    // Override cursors stack in Qt, so this push needs the destructor's pop; tying both to a scope
    // restores the pointer on every way out of it.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// The order of the calls matters. Adding rows to an empty combo box makes Qt select the first, so
// the index goes back to -1 afterwards; that clears the edit text, so the design text is set last.
// NoInsert keeps Enter from adding typed text as a new row, which would upset the row numbers.
QComboBox *designCombo(QWidget *parent, const QString &name, const QStringList &rows, const QString &text)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(name);
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    c->addItems(rows);
    c->setCurrentIndex(-1);
    c->setEditText(text);
    return c;
}

} // namespace

// ---------------------------------------------------------------- lifecycle

Form3 &Form3::instance()
{
    // Builds the window on first use and again after an unload. The owner is looked up by class
    // name among the top-level widgets; when there is none, the window is created without a
    // parent.
    if (!g_form) {
        QWidget *owner = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->inherits("Form1")) {
                owner = w;
                break;
            }
        g_form = new Form3(owner);
        // The system font (the last step of the window's load) reaches the
        // window through the main window, which finds it by name once it
        // exists.
        if (host)
            host->ChangeFont();
    }
    return *g_form;
}

// Gives the open window or null and creates nothing, so callers can ask after the editor without
// opening it.
Form3 *Form3::loaded() { return g_form.data(); }

// Takes the Close button's path, so both ways of closing share one teardown; does nothing when no
// window is open.
void Form3::Unload()
{
    if (g_form)
        g_form->Command13_Click();
}

// Deletion on close is off because Command13_Click deletes the window itself. Form_Load runs in
// here, before instance() has stored the pointer, so nothing called from it can reach this window
// through loaded(), and a call to instance() would start a second one.
Form3::Form3(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("Form3"));
    setModal(false);
    setAttribute(Qt::WA_DeleteOnClose, false);
    Form_Load();
}

Form3::~Form3() = default;

// Converts by the vertical DPI for widths and heights alike, and assumes 96 when the window has no
// screen.
int Form3::tw(double twips) const
{
    const double dpi = screen() ? screen()->logicalDotsPerInchY() : 96;
    return mainwindow::twipsToPixels(twips, dpi);
}

QRect Form3::twr(double l, double t, double w, double h) const { return QRect(tw(l), tw(t), tw(w), tw(h)); }

void Form3::Form_Load()
{
    // The platform at load time, used for the condition page and the tree's node texts and keys.
    // Later handlers ask platformOf() again, since the session may have changed by then.
    m_platform = platformOf();
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSizeF(8.25);
    setFont(f);
    setFixedSize(tw(9945 - mainwindow::kBorderAllowanceTwips), tw(6855 - mainwindow::kTitleAllowanceTwips));

    XTab1 = new QTabWidget(this);
    XTab1->setObjectName(QStringLiteral("XTab1"));
    XTab1->addTab(new QWidget, QStringLiteral("Entry"));
    XTab1->setGeometry(twr(30, 60, 2280, 6330));

    // Page k belongs to kind k + 1, an offset ChangeTab and composeVisiblePage both count on. The
    // pages start hidden, so visiblePage() answers -1 until one is shown.
    for (int k = 0; k < KindCount; ++k) {
        auto *page = new QFrame(this);
        page->setObjectName(QStringLiteral("Picture4_%1").arg(k));
        page->setProperty("index", k);
        page->setGeometry(twr(2380, 30, 7575, k == 0 ? 6735 : 6375));
        page->hide();
        Picture4.append(page);
    }
    buildLeftColumn();
    buildCopyPage(Picture4[0]);
    // Must exist before the condition page's widgets: eventFilter reads it without a null test as
    // soon as ListView7 exists.
    conditionPage = std::make_unique<cond::ConditionPage>(m_platform);
    buildEmbeddedSisPage(Picture4[1]);
    buildShowTextPage(Picture4[2]);
    buildOptionListPage(Picture4[4]);
    buildConditionPage(Picture4[5]);
    buildCapabilitiesPage(Picture4[7]);
    buildTextPages();

    Frame14 = new QFrame(this);
    Frame14->setObjectName(QStringLiteral("Frame14"));
    Frame14->setGeometry(twr(2300, 30, 7575, 6375));
    Frame14->setAutoFillBackground(true);
    Picture6 = new QLabel(Frame14);
    Picture6->setObjectName(QStringLiteral("Picture6"));
    Picture6->setGeometry(twr(1800, 2800, 4000, 400));
    Frame14->hide();

    // 1. left column; 2. icons
    Picture10->move(tw(60), tw(480));
    Module1::SetWindowIcons(this, QStringLiteral("CV"), true);
    // 3. copy page's open options
    Option15->setChecked(true);
    Option16->setChecked(false);
    // 4. condition page: input frames hidden, covers shown (its state as
    // created)
    pushConditionPage();
    // 5.
    OptionListText.clear();
    // 6. and 7. the kind tree
    auto *root = new QTreeWidgetItem(TreeView1, QStringList{QStringLiteral("Entry")});
    root->setData(0, Qt::UserRole, QStringLiteral("entry"));
    // Nodes are added in kind order, so a node's child index is its kind less 1; ChangeTab,
    // highlightKind and TreeView1_NodeClick find nodes and kinds by that.
    for (int k = 1; k <= KindCount; ++k) {
        auto *node = new QTreeWidgetItem(root, QStringList{kindNodeText(k, m_platform)});
        node->setData(0, Qt::UserRole, kindNodeKey(k, m_platform));
    }
    root->setExpanded(true);
    const qint64 back = windowColour();
    setNodeColours(root, kNodeFore, back);
    for (int i = 0; i < root->childCount(); ++i)
        setNodeColours(root->child(i), kNodeFore, back);
    // 8. condition rows are filled by buildConditionPage for m_platform.
    // 9. the system font: instance() applies it once the window exists.

    // No button is the window's default: Enter in a field must not press
    // "Place Current", which replaces the entry selected in the main window.
    for (QPushButton *b : findChildren<QPushButton *>()) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, &Form3::Timer1_Timer);
    // Started last, because the tick works on the condition page and the four placement buttons
    // built above.
    Timer1->start();
}

void Form3::buildLeftColumn()
{
    Picture10 = named<QFrame>(this, QStringLiteral("Picture10"));
    Picture10->setGeometry(twr(60, 480, 2220, 5880));
    TreeView1 = named<QTreeWidget>(Picture10, QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setIndentation(tw(180));
    TreeView1->setGeometry(twr(30, 30, 2160, 2700));
    connect(TreeView1, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) { TreeView1_NodeClick(item); });
    connect(TreeView1, &QTreeWidget::itemDoubleClicked, this, [this] { TreeView1_DblClick(); });

    Frame1 = named<QGroupBox>(Picture10, QStringLiteral("Frame1"), QStringLiteral("Entry Placement"));
    Frame1->setGeometry(twr(30, 2820, 2160, 1980));
    struct Button { QPushButton **slot; const char *name; const char *caption; PlacementMode mode; };
    // The slot is the address of the member pointer, so the loop below can create the button and
    // store it in its member in one pass.
    const Button buttons[] = {
        {&Command8, "Command8", "Place Current", PlacementMode::Replace},
        {&Command10, "Command10", "Place Before ", PlacementMode::Before},
        {&Command11, "Command11", "Place After", PlacementMode::After},
        {&Command12, "Command12", "Place New", PlacementMode::Append},
    };
    // In twips, the tops come out at 300, 705, 1110 and 1515; the last button ends at 1875, inside
    // the frame's height of 1980.
    int top = 300;
    for (const Button &b : buttons) {
        *b.slot = named<QPushButton>(Frame1, QString::fromLatin1(b.name), QString::fromLatin1(b.caption));
        (*b.slot)->setGeometry(twr(120, top, 1920, 360));
        // Copied out of the table so the lambda holds the value itself; the table is a local and
        // is gone when the button is clicked.
        const PlacementMode mode = b.mode;
        connect(*b.slot, &QPushButton::clicked, this, [this, mode] { Placement(mode); });
        top += 405;
    }
    Command9 = named<QPushButton>(Picture10, QStringLiteral("Command9"), QStringLiteral("Help"));
    Command9->setGeometry(twr(30, 4920, 2160, 360));
    connect(Command9, &QPushButton::clicked, this, &Form3::Command9_Click);
    // F1 wherever the focus is in the window (the condition page included)
    // opens the shown page's help, as the Help button does.
    help::ui::addHelpKey(this, [this] { Command9_Click(); });
    Command13 = named<QPushButton>(Picture10, QStringLiteral("Command13"), QStringLiteral("Close"));
    Command13->setGeometry(twr(30, 5340, 2160, 360));
    connect(Command13, &QPushButton::clicked, this, &Form3::Command13_Click);
}

void Form3::buildCopyPage(QFrame *page)
{
    buildSourceFrame(page, Frame2, QStringLiteral("Frame2"), Text1, QStringLiteral("Text1"), Command4,
                     QStringLiteral("Command4"));
    Text1->setToolTip(QStringLiteral("Specify the source file for default language"));
    Command4->setToolTip(QStringLiteral("Double click here to specify source file"));
    connect(Command4, &QPushButton::clicked, this, &Form3::Command4_Click);

    Frame3 = named<QGroupBox>(page, QStringLiteral("Frame3"), QStringLiteral("Target File"));
    Frame3->setGeometry(twr(60, 780, 7260, 720));
    Text2 = named<QLineEdit>(Frame3, QStringLiteral("Text2"));
    Text2->setGeometry(twr(120, 300, 7020, 330));
    Text2->setToolTip(QStringLiteral("Specify the target file on the phone"));
    Text2->installEventFilter(this);
    // textEdited reports the user's typing but not setText, so targets filled in from a row are
    // not remembered as typed. targetIsUsers() depends on this difference.
    connect(Text2, &QLineEdit::textEdited, this, [this](const QString &text) { typedTarget = text; });

    Frame4 = named<QGroupBox>(page, QStringLiteral("Frame4"), QStringLiteral("Target Type"));
    Frame4->setGeometry(twr(60, 1560, 5100, 720));
    Combo1 = designCombo(Frame4, QStringLiteral("Combo1"), {}, QStringLiteral("Undefined"));
    Combo1->setGeometry(twr(120, 300, 4860, 330));
    // activated reports a choice made by the user, the row already chosen included, and stays
    // silent when code sets the index. Code therefore goes through selectCombo1, which calls the
    // handler itself.
    connect(Combo1, &QComboBox::activated, this, [this] { Combo1_Click(); });

    Frame5 = named<QGroupBox>(page, QStringLiteral("Frame5"), QStringLiteral("Target Drive"));
    Frame5->setGeometry(twr(5220, 1560, 2100, 720));
    // A list to choose from, not a box to type in: an editable box takes
    // its text as a choice when Enter is pressed or the focus leaves, which
    // would put "!" over the drive of a typed target.
    Combo3 = named<QComboBox>(Frame5, QStringLiteral("Combo3"));
    Combo3->setPlaceholderText(QStringLiteral("!"));
    // With no row chosen the box shows the "!" placeholder.
    Combo3->setCurrentIndex(-1);
    Combo3->setGeometry(twr(120, 300, 1860, 330));
    connect(Combo3, &QComboBox::activated, this, [this] { Combo3_Click(); });

    Check3 = named<QCheckBox>(page, QStringLiteral("Check3"), QStringLiteral("File Option"));
    Check3->setGeometry(twr(60, 2370, 2400, 285));
    // clicked does not fire when code calls setChecked, so the handler runs once per change: from
    // here for the user, from setCheck3 for code.
    connect(Check3, &QCheckBox::clicked, this, &Form3::Check3_Click);

    // The open choice and its options.
    auto *openBox = named<QFrame>(page, QStringLiteral("Picture11"));
    openBox->setGeometry(twr(60, 2700, 3000, 330));
    Option1 = named<QRadioButton>(openBox, QStringLiteral("Option1"), QStringLiteral("Open File"));
    // Option1 and Option2 sit in different frames, where Qt would not make them exclude each
    // other; Option1_Click and Option2_Click do it by hand.
    Option1->setAutoExclusive(false);
    Option1->setGeometry(twr(0, 30, 3000, 285));
    connect(Option1, &QRadioButton::clicked, this, [this] {
        // Without auto-exclusion a click on the chosen button would clear it. Setting it again
        // keeps the choice, so one of the two stays chosen once the user has picked.
        Option1->setChecked(true);
        Option1_Click();
    });
    Frame10 = named<QGroupBox>(page, QStringLiteral("Frame10"), QStringLiteral("MIME Type"));
    Frame10->setGeometry(twr(300, 3060, 2760, 690));
    Text3 = named<QLineEdit>(Frame10, QStringLiteral("Text3"), QStringLiteral("text/plain"));
    Text3->setGeometry(twr(120, 290, 2520, 330));
    Text3->setToolTip(QStringLiteral("MIME type of target file"));
    // A frame of its own makes Option15 and Option16 one exclusive group, since Qt groups radio
    // buttons by parent.
    auto *openGroup = named<QFrame>(page, QStringLiteral("Picture12"));
    openGroup->setGeometry(twr(60, 3780, 3150, 660));
    Option15 = named<QRadioButton>(openGroup, QStringLiteral("Option15"),
                                   QStringLiteral("Wait until closed before continuing"));
    Option15->setGeometry(twr(0, 30, 3150, 285));
    Option16 = named<QRadioButton>(openGroup, QStringLiteral("Option16"),
                                   QStringLiteral("Close when installation complete"));
    Option16->setGeometry(twr(0, 345, 3150, 285));

    // The run choice and its options in Picture9.
    Picture9 = named<QFrame>(page, QStringLiteral("Picture9"));
    Picture9->setGeometry(twr(3240, 2700, 4080, 1920));
    // Option2 gets a separate frame so that it does not join the exclusive group of the five run
    // options, which are direct children of Picture9.
    auto *runBox = named<QFrame>(Picture9, QStringLiteral("Picture13"));
    runBox->setGeometry(twr(0, 0, 4080, 330));
    Option2 = named<QRadioButton>(runBox, QStringLiteral("Option2"), QStringLiteral("Run File"));
    Option2->setAutoExclusive(false);
    Option2->setGeometry(twr(0, 30, 3000, 285));
    connect(Option2, &QRadioButton::clicked, this, [this] {
        Option2->setChecked(true);
        Option2_Click();
    });
    struct Run { QRadioButton **slot; const char *name; const char *caption; };
    const Run runs[] = {
        {&Option3, "Option3", "Run file during install/upgrade"},
        {&Option4, "Option4", "Run file during remove"},
        {&Option5, "Option5", "Run file during install and  remove"},
        {&Option6, "Option6", "Run and close file when installation complete"},
        {&Option11, "Option11", "Run file and wait until closed before proceed"},
    };
    // The tops run 345, 660, 975, 1290 and 1605 twips; the last option ends at 1890, within the
    // 1920 of Picture9.
    int top = 345;
    for (const Run &r : runs) {
        *r.slot = named<QRadioButton>(Picture9, QString::fromLatin1(r.name), QString::fromLatin1(r.caption));
        (*r.slot)->setGeometry(twr(0, top, 4080, 285));
        top += 315;
    }

    Check1 = named<QCheckBox>(page, QStringLiteral("Check1"), QStringLiteral("Language Dependent"));
    Check1->setGeometry(twr(60, 4620, 2800, 285));
    connect(Check1, &QCheckBox::clicked, this, &Form3::Check1_Click);
    ListView1 = named<QTreeWidget>(page, QStringLiteral("ListView1"));
    ListView1->setGeometry(twr(60, 4950, 7260, 1380));
    ListView1->setHeaderLabels({QStringLiteral("Source file"), QStringLiteral("Language")});
    ListView1->setRootIsDecorated(false);
    ListView1->header()->resizeSection(0, tw(5000));
    ListView1->setToolTip(QStringLiteral("Double click here to specify source file"));
    connect(ListView1, &QTreeWidget::itemClicked, this, [this] { ListView1_ItemClick(); });
    // Typing alone is reported here. The setText in ListView1_ItemClick does not come back as an
    // edit, so showing a row's file does not write to a row.
    connect(Text1, &QLineEdit::textEdited, this, [this] { Text1_Edited(); });
    connect(ListView1, &QTreeWidget::itemDoubleClicked, this, [this] { Command4_Click(); });
    // A cover with the list's own geometry, raised above it; Check1_Click hides it for the
    // language form and shows it again for the single file.
    Picture2 = named<QFrame>(page, QStringLiteral("Picture2"));
    Picture2->setGeometry(ListView1->geometry());
    Picture2->setAutoFillBackground(true);
    Picture2->setFrameShape(QFrame::StyledPanel);
    Picture2->raise();
}

void Form3::closeEvent(QCloseEvent *e)
{
    // The close box unloads the window like "Close".
    e->accept();
    // Put off until control is back in the event loop, so the teardown does not run inside the
    // close event. With m_unloading set the teardown has already begun and nothing more is
    // scheduled.
    if (!m_unloading)
        QTimer::singleShot(0, this, [] { Form3::Unload(); });
}

void Form3::Form_Unload()
{
    // Leaves no half-edited statement behind in the host and closes its text viewer; without a
    // host there is nothing to clear.
    if (host) {
        host->setEditedStatement(QString());
        host->closeTextViewer();
    }
}

void Form3::Command13_Click()
{
    // The teardown runs once per window: a second request, such as the one closeEvent has queued,
    // ends here.
    if (m_unloading)
        return;
    m_unloading = true;
    Timer1->stop();
    Form_Unload();
    hide();
    // Cleared at once, so instance() can build a fresh window while this one still waits for its
    // deletion.
    g_form = nullptr;
    // Deferred because this often runs from a signal of the Close button, a child of the window;
    // deleting at once would destroy the sender during its own signal.
    deleteLater();
}

// ---------------------------------------------------------------- kinds

void Form3::setNodeColours(QTreeWidgetItem *item, qint64 fore, qint64 back)
{
    item->setForeground(0, fromColorRef(fore));
    item->setBackground(0, fromColorRef(back));
    // The raw numbers are kept beside the brushes under the two roles after the node's key, so the
    // colours can be read back without converting.
    item->setData(0, Qt::UserRole + 1, fore);
    item->setData(0, Qt::UserRole + 2, back);
}

qint64 Form3::windowColour() const { return toColorRef(palette().color(QPalette::Window)); }

void Form3::ChangeTab(int n)
{
    // n is a kind counted from 1. A value outside 1 to KindCount leaves the title alone, hides
    // every page and paints all nodes plain. The title set here is more than decoration:
    // Command9_Click and Form_Activate work out the current kind from it.
    const int platform = platformOf();
    QTreeWidgetItem *root = TreeView1->topLevelItem(0);
    if (n >= 1 && n <= KindCount) {
        setWindowTitle(kindCaption(n, platform));
        if (n == CapabilitiesKind)
            root->child(CapabilitiesKind - 1)->setText(0, kindNodeText(n, platform));
    }
    // From here on n is a page index: kind 6 becomes 5 and shows Picture4[5].
    n = n - 1;
    for (int k = 0; k < Picture4.size(); ++k) {
        if (k == n) {
            Picture4[k]->move(tw(2380), tw(30));
            Picture4[k]->show();
        } else {
            Picture4[k]->hide();
        }
    }
    const qint64 back = windowColour();
    // All nodes are reset before the chosen one is painted, so the previous choice does not have
    // to be remembered.
    setNodeColours(root, kNodeFore, back);
    for (int i = 0; i < root->childCount(); ++i)
        setNodeColours(root->child(i), kNodeFore, back);
    if (n >= 0 && n < root->childCount())
        setNodeColours(root->child(n), kChosenFore, kChosenBack);
}

// Paints the tree as ChangeTab does but in the caller's colours, and leaves pages and title alone.
// An n outside the kinds, such as 0, leaves no node highlighted.
void Form3::highlightKind(int n, qint64 nodeFore, qint64 fore, qint64 back)
{
    QTreeWidgetItem *root = TreeView1->topLevelItem(0);
    const qint64 window = windowColour();
    setNodeColours(root, nodeFore, window);
    for (int i = 0; i < root->childCount(); ++i)
        setNodeColours(root->child(i), nodeFore, window);
    if (n >= 1 && n <= root->childCount())
        setNodeColours(root->child(n - 1), fore, back);
}

int Form3::visiblePage() const
{
    // isHidden() asks whether the page itself was hidden. isVisible() would be false for each page
    // while the window is not on screen, so the current page could not be found then.
    for (int k = 0; k < Picture4.size(); ++k)
        if (!Picture4[k]->isHidden())
            return k;
    return -1;
}

void Form3::TreeView1_NodeClick(QTreeWidgetItem *item)
{
    // The root has no parent and stands for no page, so a click on it changes nothing.
    if (!item || !item->parent())
        return;
    ChangeTab(item->parent()->indexOfChild(item) + 1);
}

void Form3::TreeView1_DblClick()
{
    QTreeWidgetItem *root = TreeView1->topLevelItem(0);
    if (root && root->childCount()) {
        // Form_Activate calls this too, so the tree is opened and scrolled to its last kind on
        // each activation as well as on a double click.
        root->setExpanded(true);
        TreeView1->scrollToItem(root->child(root->childCount() - 1));
    }
}

void Form3::Command9_Click()
{
    const int topic = helpTopicOfCaption(windowTitle());
    // A topic of 0 means the title names no page with help, and nothing opens.
    if (topic && host)
        host->OpenHelp(topic);
}

// ---------------------------------------------------------------- colours

qint64 Form3::TranslateColor(qint64 colour)
{
    // Takes a plain colour number as it is, turns a system colour index into the palette's colour,
    // and answers -1 for anything else.
    if (colour >= 0 && colour <= 0xFFFFFF)
        return colour;
    // 0x80000005 is system index 5, the palette's Base. The mask also drops the bits above 32, so
    // -2147483643, the signed 32-bit form of the same number, gives index 5 too.
    if ((colour & 0xFFFFFF00) == 0x80000000) {
        // The system colour indices that have a palette role.
        static const QHash<int, QPalette::ColorRole> roles = {
            {5, QPalette::Base},        {6, QPalette::WindowText}, {8, QPalette::Text},
            {13, QPalette::Highlight},  {14, QPalette::HighlightedText}, {15, QPalette::Button},
            {18, QPalette::ButtonText}, {24, QPalette::ToolTipBase}, {23, QPalette::ToolTipText},
            {4, QPalette::Window},      {17, QPalette::PlaceholderText},
        };
        const auto it = roles.constFind(int(colour & 0xFF));
        if (it == roles.constEnd())
            return -1;
        return toColorRef(QApplication::palette().color(*it));
    }
    return -1;
}

void Form3::ChangeBackgroundColor(QTreeWidget *tree, qint64 colour)
{
    if (!tree)
        return;
    // A colour that cannot be translated falls back to the palette's Base rather than leaving the
    // tree as it was.
    const qint64 c = TranslateColor(colour);
    ::ChangeBackgroundColor(tree, c < 0 ? QApplication::palette().color(QPalette::Base) : fromColorRef(c));
}

// ---------------------------------------------------------------- activation

bool Form3::event(QEvent *e)
{
    // Comes each time the window becomes active again, not just the first time, so everything in
    // Form_Activate must bear being repeated.
    if (e->type() == QEvent::WindowActivate)
        Form_Activate();
    return QDialog::event(e);
}

void Form3::keyPressEvent(QKeyEvent *e)
{
    // The keypad's Enter arrives with KeypadModifier set, so it is let through as unmodified;
    // Enter with Ctrl, Alt or Shift goes on to QDialog.
    const bool plain = !e->modifiers() || (e->modifiers() == Qt::KeypadModifier && e->key() == Qt::Key_Enter);
    if (plain && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
        if (auto *button = qobject_cast<QPushButton *>(focusWidget()); button && button->isEnabled())
            button->click();
        // Accepted even when no button has the focus, so QDialog does not get to look for a
        // default button.
        e->accept();
        return;
    }
    if (plain && e->key() == Qt::Key_Escape) {
        e->accept();
        // Escape unloads through the Close button's handler instead of QDialog's own reject.
        Command13_Click();
        return;
    }
    QDialog::keyPressEvent(e);
}

void Form3::Form_Activate()
{
    // Asked afresh, because the session's platform may have changed since the window was loaded or
    // last active.
    const int platform = platformOf();
    // 1., 2., 5., 12., 15. and 16.: the condition page's covers, locks, word
    // and attribute rows.
    // The "type" column holds data only: a stretched last column would
    // show it again.
    ListView7->header()->setStretchLastSection(false);
    ListView7->header()->setMinimumSectionSize(0);
    ListView7->setColumnWidth(1, 0);
    onConditionPage([platform](cond::ConditionPage &p) { p.Form_Activate(platform); });
    // 3. Symbian 9 keeps language form and options apart.
    if (platform == 1 && Check1->isChecked())
        setCheck3(false);
    // With both boxes checked the test above has just cleared Check3, so this one finds nothing to
    // do: the language form wins over the file options.
    if (platform == 1 && Check3->isChecked())
        setCheck1(false);
    // 4.
    QTreeWidgetItem *root = TreeView1->topLevelItem(0);
    root->child(CapabilitiesKind - 1)->setText(0, kindNodeText(CapabilitiesKind, platform));
    // 6. and 7.
    ChangeBackgroundColor(TreeView1, windowColour());
    TreeView1_DblClick();
    // 8.
    const int kind = kindFromCaption(windowTitle());
    // Comes after ChangeBackgroundColor has treated the whole tree, so the current kind's colours
    // stay on top. A kind of 0, a title that names no kind, marks no node.
    if (kind)
        setNodeColours(root->child(kind - 1), kActiveFore, kActiveBack);
    // 9. and 10.
    showEditedTarget();
    // 11.
    Frame14->hide();
    Frame14->move(tw(2300), tw(30));
    // 13. The user's option list survives every re-activation.
    if (Module1::EditedStatementKind.compare(QStringLiteral("Option List:"), Qt::CaseInsensitive) == 0
        && OptionListText.isEmpty()) {
        OptionListText = host ? host->EditedStatement() : QString();
        // Both lists are given a current row first, and UpdateListview4 runs just when each has at
        // least one.
        if (ListView4->topLevelItemCount() > 0)
            ListView4->setCurrentItem(ListView4->topLevelItem(0));
        if (ListView5->topLevelItemCount() > 0)
            ListView5->setCurrentItem(ListView5->topLevelItem(0));
        if (ListView4->topLevelItemCount() > 0 && ListView5->topLevelItemCount() > 0)
            UpdateListview4();
    }
    // 14.
    if (platform == 1 && windowTitle().compare(QStringLiteral("Entry - Capabilities"), Qt::CaseInsensitive) == 0)
        setWindowTitle(QStringLiteral("Entry - Properties"));
    // 17.
    if (Form4 *splash = Form4::loaded())
        splash->hide();
}

void Form3::showEditedTarget()
{
    // Once for each target the session commands set: coming back from the
    // main window or a file dialog keeps the page as the user left it.
    const QString path = Module1::EditedTargetPath;
    if (shownTargetPath == path)
        return;
    // Recorded before the test for an empty path. After target A and then a new entry with no
    // target, editing A again therefore differs from the recorded value and is shown again.
    shownTargetPath = path;
    // A new entry names no target: its page keeps the row the preparation
    // chose and that row's folder, a target with a drive.
    if (path.isEmpty())
        return;
    const TargetTypeDetection d = detectTargetType(path, platformOf(), host ? host->AppUid() : QString());
    if (d.outcome == TargetTypeDetection::Outcome::Row) {
        // This runs Combo1_Click, which writes the row's template into Text2. The edited path is
        // set at the end for that reason; set earlier, it would be overwritten.
        selectCombo1(d.row);
    } else if (d.outcome == TargetTypeDetection::Outcome::Others) {
        // Clearing the index empties the edit text, so the text follows it. Setting the index from
        // code does not run Combo1_Click, so no template is filled in.
        Combo1->setCurrentIndex(-1);
        Combo1->setEditText(OthersText);
    }
    Text2->setText(path);
}

void Form3::Combo6_Click()
{
    onConditionPage([](cond::ConditionPage &p) { p.Combo6_Click(); });
}

// ---------------------------------------------------------------- upkeep

void Form3::Timer1_Timer()
{
    onConditionPage([](cond::ConditionPage &p) { p.Timer1_Timer(); });
    // No placement starts while a compile runs.
    const bool idle = !(host && host->IsCompiling());
    // Up to 100 ms may pass between the start of a compile and this change, which is why Placement
    // asks the host again.
    for (QPushButton *b : {Command8, Command10, Command11, Command12})
        b->setEnabled(idle);
}

// ---------------------------------------------------------------- copy page

void Form3::setCheck1(bool on) { setChecked(Check1, on, &Form3::Check1_Click); }
void Form3::setCheck3(bool on) { setChecked(Check3, on, &Form3::Check3_Click); }
void Form3::setCheck4(bool on) { setChecked(Check4, on, &Form3::Check4_Click); }
void Form3::setCheck5(bool on) { setChecked(Check5, on, &Form3::Check5_Click); }
void Form3::setCheck6(bool on) { setChecked(Check6, on, &Form3::Check6_Click); }
void Form3::setOption1(bool on) { setChecked(Option1, on, &Form3::Option1_Click); }
void Form3::setOption2(bool on) { setChecked(Option2, on, &Form3::Option2_Click); }
void Form3::selectCombo1(int row) { selectRow(Combo1, row, &Form3::Combo1_Click); }
void Form3::selectCombo3(int row) { selectRow(Combo3, row, &Form3::Combo3_Click); }
void Form3::selectCombo6(int row) { selectRow(Combo6, row, &Form3::Combo6_Click); }

// Sets a button from code and runs its handler, as a click would. The early return for an
// unchanged state also ends the mutual calls: Check1_Click clears Check3, whose handler then finds
// it off and does not call back.
void Form3::setChecked(QAbstractButton *box, bool on, void (Form3::*handler)())
{
    if (box->isChecked() == on)
        return;
    {
        // Signals stay blocked for the change alone, so a slot connected to the button cannot run
        // the same step a second time; the handler itself runs with signals on.
        const QSignalBlocker block(box);
        box->setChecked(on);
    }
    (this->*handler)();
}

// The counterpart of setChecked for combo boxes. Asking for the row already chosen does nothing
// here, whereas the user choosing it again does run the handler and refills the target.
void Form3::selectRow(QComboBox *combo, int row, void (Form3::*handler)())
{
    if (combo->currentIndex() == row)
        return;
    {
        const QSignalBlocker block(combo);
        combo->setCurrentIndex(row);
    }
    (this->*handler)();
}

void Form3::templateFill()
{
    const int platform = platformOf();
    const QString base = OutputBaseName(host ? host->OutputSisPath() : QString());
    const QString uid = UidFolder(host ? host->AppUid() : QString());
    // When the chosen row has no template, Text2 keeps what it holds.
    if (const auto t = targetTemplate(platform, Combo1->currentIndex(), base, uid))
        Text2->setText(*t);
}

void Form3::appendSourceName()
{
    // Appends without looking at what is there, so the callers run templateFill first; two calls
    // in a row would put the name in twice.
    Text2->setText(Text2->text() + fileNameOnDisk(Text1->text()));
}

bool Form3::targetIsUsers() const
{
    // Ownership is decided by comparing texts, not by a flag: as soon as code puts another text in
    // the box it stops being the user's, with nothing to reset. A target not yet typed or loaded
    // matches nothing, an empty box included.
    const QString t = Text2->text();
    return (typedTarget && t == *typedTarget) || (loadedTarget && t == *loadedTarget);
}

bool Form3::targetFromRow() const
{
    // True while a row is chosen and the box still holds exactly what the row gave; one typed
    // character ends it.
    return Combo1->currentIndex() >= 0 && m_rowTarget && Text2->text() == *m_rowTarget;
}

void Form3::Combo1_Click()
{
    templateFill();
    // In the language form just the row's own template is kept, as there is no single source to
    // name the target after.
    if (!Text1->text().isEmpty() && !Check1->isChecked())
        appendSourceName();
    // Taken after the name is appended, since targetFromRow() compares the whole text.
    m_rowTarget = Text2->text();
    // The handler also runs from code while the window is not shown; the focus is moved just for a
    // window on screen.
    if (isVisible())
        Text2->setFocus();
}

void Form3::Check1_Click()
{
    // On platform 1 the language form and the file options exclude each other; Check3_Click holds
    // the other half of the rule.
    if (Check1->isChecked() && platformOf() == 1)
        setCheck3(false);
    if (Check1->isChecked()) {
        // The target box keeps what it holds, a file name typed or
        // completed there included: every language's file takes that one
        // name (it went back to the row's bare folder).
        ListView1->setEnabled(true);
        Picture2->hide();
    } else {
        // Back to one file: a target the row gave follows its source; a
        // typed one stays.
        if (targetFromRow()) {
            // The template is written again from scratch, which drops a name appended before, so
            // the source's name ends up there once.
            templateFill();
            if (!Text1->text().isEmpty())
                appendSourceName();
            m_rowTarget = Text2->text();
        }
        ListView1->setEnabled(false);
        Picture2->show();
        Picture2->raise();
    }
}

void Form3::Check3_Click()
{
    const bool on = Check3->isChecked();
    if (on) {
        // Option2 and the run options live inside Picture9, and Qt keeps a child disabled while
        // its parent is, so the frame must be enabled along with them.
        Picture9->setEnabled(true);
        Option1->setEnabled(true);
        Option2->setEnabled(true);
        // Just the details of the choice already made are opened. With neither open nor run
        // chosen, the two radio buttons alone become available.
        if (Option1->isChecked())
            for (QWidget *w : std::initializer_list<QWidget *>{Text3, Option15, Option16})
                w->setEnabled(true);
        if (Option2->isChecked())
            for (QWidget *w : std::initializer_list<QWidget *>{Option3, Option4, Option5, Option6, Option11})
                w->setEnabled(true);
    } else {
        // Everything is disabled but nothing is unchecked, so the choices are still there when the
        // box is checked again.
        for (QWidget *w : std::initializer_list<QWidget *>{Picture9, Option1, Text3, Option15, Option16, Option2,
                                                           Option3, Option4, Option5, Option6, Option11})
            w->setEnabled(false);
    }
    if (platformOf() == 1 && on)
        setCheck1(false);
}

void Form3::Option1_Click()
{
    // Reached with the button off when Option2_Click clears it through setOption1(false).
    // Returning here ends the exchange and leaves the enabling to the button that was chosen.
    if (!Option1->isChecked())
        return;
    for (QWidget *w : std::initializer_list<QWidget *>{Option3, Option4, Option5, Option6, Option11})
        w->setEnabled(false);
    setOption2(false);
    for (QWidget *w : std::initializer_list<QWidget *>{Text3, Option15, Option16})
        w->setEnabled(true);
}

void Form3::Option2_Click()
{
    // Mirrors Option1_Click: the run options open, the MIME type and the two open options close.
    if (!Option2->isChecked())
        return;
    for (QWidget *w : std::initializer_list<QWidget *>{Option3, Option4, Option5, Option6, Option11})
        w->setEnabled(true);
    setOption1(false);
    for (QWidget *w : std::initializer_list<QWidget *>{Text3, Option15, Option16})
        w->setEnabled(false);
}

void Form3::Combo3_Click()
{
    // Asked before the text changes; afterwards the box would no longer match the remembered
    // target and the answer would be false.
    const bool users = targetIsUsers();
    Text2->setText(targetWithDrive(Text2->text(), Combo3->currentText()));
    if (users) // a drive chosen for the user's target keeps it the user's
        typedTarget = Text2->text();
}

bool Form3::eventFilter(QObject *watched, QEvent *e)
{
    // The event is not consumed here, so the box still gets its own focus handling.
    if (watched == Text7 && e->type() == QEvent::FocusOut)
        Text7_LostFocus();
    if (watched == Text7 && e->type() == QEvent::KeyPress
        && typingPastLimit(Text7, static_cast<QKeyEvent *>(e), SisUidTypingLimit))
        return true;
    if (pageEvent(watched, e))
        return true;
    // Filters are already installed while the pages are being built, so ListView7 may not exist
    // yet. Once the tool tip is set, further mouse moves cost nothing here.
    if (ListView7 && watched == ListView7->viewport() && e->type() == QEvent::MouseMove
        && conditionPage->ListView7ToolTip.isEmpty())
        onConditionPage([](cond::ConditionPage &p) { p.ListView7_MouseMove(); });
    return QDialog::eventFilter(watched, e);
}

void Form3::Command4_Click()
{
    // The plain form names no language; the language form names the chosen
    // row's, its first row when none is chosen yet (a new entry).
    QTreeWidgetItem *row = ListView1->currentItem();
    if (!row && Check1->isChecked() && ListView1->topLevelItemCount() > 0) {
        row = ListView1->topLevelItem(0);
        ListView1->setCurrentItem(row);
    }
    FileDialogRequest req;
    req.mode = FileDialogRequest::Mode::Open;
    req.filter = QStringLiteral("All Files (*)");
    req.title = Check1->isChecked() ? pickerTitle(row ? row->text(1) : QString()) : PlainPickerTitle;
    const FileDialogAnswer answer = FileDialog(req);
    // A cancelled dialog leaves source and target untouched; the row chosen above stays chosen.
    if (!answer.accepted || answer.paths.isEmpty())
        return;
    const QString path = answer.paths.first();
    // Kept before the box is overwritten: targetAfterPick is given the old source along with the
    // new file's name.
    const QString previous = Text1->text();
    Text1->setText(path);
    // Three cases: the language form stores the pick in its row and leaves the target alone; a
    // target still as the row gave it is rebuilt from the template; any other goes through
    // targetAfterPick.
    if (Check1->isChecked()) {
        if (row)
            row->setText(0, path);
    } else if (targetFromRow()) {
        templateFill();
        appendSourceName();
        m_rowTarget = Text2->text();
    } else {
        // The user's own target is never rewritten (a folder he gave is
        // completed); a row's target with a drive chosen follows the pick.
        Text2->setText(targetAfterPick(Text2->text(), targetIsUsers() ? QString() : previous, fileNameOnDisk(path)));
    }
    if (isVisible())
        Text1->setFocus();
}

// In the language form the box shows the chosen row's file: a source typed
// there is that row's, as a pick is (the first row's when none is chosen).
void Form3::Text1_Edited()
{
    // In the plain form the box itself holds the source, so there is no row to update.
    if (!Check1->isChecked() || ListView1->topLevelItemCount() == 0)
        return;
    QTreeWidgetItem *row = ListView1->currentItem();
    if (!row) {
        row = ListView1->topLevelItem(0);
        ListView1->setCurrentItem(row);
    }
    row->setText(0, Text1->text());
}

void Form3::ListView1_ItemClick()
{
    // An empty list or no current row leaves the source box as it is.
    if (ListView1->topLevelItemCount() > 0 && ListView1->currentItem())
        Text1->setText(ListView1->currentItem()->text(0));
}

CopyPageValue Form3::copyPageValue() const
{
    // A snapshot of the page's fields for the statement builder. Values are read whether or not
    // their controls are enabled, so fileOption, open and run tell the builder which of them
    // count.
    CopyPageValue v;
    v.TargetPlatform = platformOf();
    // Without a host the number of rows in the language list stands in for the session's language
    // count.
    v.LanguageCount = host ? host->LanguageCount() : ListView1->topLevelItemCount();
    v.source = Text1->text();
    v.target = Text2->text();
    v.languageDependent = Check1->isChecked();
    v.fileOption = Check3->isChecked();
    v.open = Option1->isChecked();
    v.mime = Text3->text();
    v.openWait = Option15->isChecked();
    v.openClose = Option16->isChecked();
    v.run = Option2->isChecked();
    const std::pair<QRadioButton *, RunOption> runs[] = {
        {Option3, RunOption::Install},     {Option4, RunOption::Remove},      {Option5, RunOption::Both},
        {Option6, RunOption::InstallClose}, {Option11, RunOption::InstallWait},
    };
    // The first checked button decides; with none checked, runOption keeps the default of
    // CopyPageValue.
    for (const auto &[button, option] : runs)
        if (button->isChecked()) {
            v.runOption = option;
            break;
        }
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i)
        v.rows.append({ListView1->topLevelItem(i)->text(0), ListView1->topLevelItem(i)->text(1)});
    return v;
}

QString Form3::SaveCopyFileData()
{
    // A folder the editor gave still stands (a source typed, or the
    // language form): the file's name comes from the source, as a pick
    // gives it. The user's own target is placed as it stands or refused.
    // In the language form the folder takes the name the languages' files
    // share, never the first language's own name for every language (with
    // none shared, the builder asks for the name).
    if (!targetIsUsers()) {
        const QString source = Check1->isChecked() ? commonSource(copyPageValue().rows) : Text1->text();
        // Read before the text is replaced, because the completed target no longer equals
        // m_rowTarget. Recording the new text then keeps the target the row's, so it still follows
        // later changes of the source.
        const bool fromRow = targetFromRow();
        Text2->setText(targetCompletedFromSource(Text2->text(), source));
        if (fromRow)
            m_rowTarget = Text2->text();
    }
    // The fields are read again, so the statement is built with the target just completed.
    return placed(buildCopyStatement(copyPageValue()));
}

void Form3::showBuildRefusal(const PageBuild &b)
{
    if (!b.ok())
        MsgBox(b.refusal, MsgButtons::Ok, MsgIcon::Exclamation, kTitle);
}

QString Form3::placed(const PageBuild &b)
{
    // A refusal shows its message and answers an empty string, leaving the host's statement as it
    // was; a success stores the statement and returns it.
    if (!b.ok()) {
        showBuildRefusal(b);
        return {};
    }
    if (host)
        host->setEditedStatement(b.statement);
    return b.statement;
}

// ---------------------------------------------------------------- placement

QString Form3::composeVisiblePage()
{
    auto run = [](const std::function<QString()> &f) { return f ? f() : QString(); };
    // Shows the message of a refused composition and passes its statement on. Unlike placed(), it
    // does not store the statement; Placement does that for every page.
    auto refused = [this](const Composition &c) {
        showBuildRefusal(c);
        return c.statement;
    };
    // With no page shown visiblePage() is -1, so the switch gets 0 and ends in the empty default.
    switch (visiblePage() + 1) {
    case CopyFileKind: return SaveCopyFileData();
    case EmbeddedSisKind: return SaveEmbeddedSISData();
    case ShowTextKind: return SaveShowTextData();
    case RemoveFileKind: return SaveRemoveFileData();
    case OptionListKind:
        return refused(composeOptionList(OptionListText.text(), ListView4->topLevelItemCount()));
    case ConditionKind:
        if (host)
            host->clearList2();
        // A handler set in pages takes the place of the window's own; the line goes through
        // flattenConditionLine either way.
        return flattenConditionLine(pages.SaveConditionBlockData ? pages.SaveConditionBlockData()
                                                                 : SaveConditionBlockData());
    case CommentKind: return SaveCommentData();
    case CapabilitiesKind: return SaveCapabilitiesData();
    case ManualScriptKind: return refused(composeManualScript(Text13->toPlainText()));
    default: return {};
    }
}

void Form3::Placement(PlacementMode button)
{
    if (!isVisible() || !host)
        return;
    // The buttons are greyed out by the timer just every 100 ms, so a click can still arrive after
    // a compile has started.
    if (host->IsCompiling())
        return;
    const WaitCursor wait;
    // Cleared before composing, so a refused page leaves no statement of an earlier placement in
    // the host.
    if (host)
        host->setEditedStatement(QString());
    const QString statement = composeVisiblePage();
    if (!statement.isEmpty())
        host->setEditedStatement(statement);
    // Placed into the session as the other windows' pending input leaves it.
    const int kind = visiblePage() + 1;
    // The lambda holds statement by reference, so changeSession has to run it before Placement
    // returns; kind and button are copied.
    host->changeSession([this, &statement, kind, button] { placeStatement(*host, statement, kind, button); });
}

void Form3::showCompileBusy(bool busy)
{
    // Frame14 lies over the page area and leaves the left column in view. It is raised because the
    // pages are its siblings and could otherwise be drawn above it; Form_Activate hides it too.
    if (busy) {
        Picture6->setText(QStringLiteral("Compiling please wait... "));
        Frame14->show();
        Frame14->raise();
    } else {
        Frame14->hide();
    }
}
