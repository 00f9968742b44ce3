// Form2: the preferences window (Configurations and Font Setting faces),
// shared with the package header pages and the Batch Files tool.
#include "preferences/ui/Form2.h"

#include "header/HeaderEditor.h"
#include "help/ui/HelpWindow.h"

#include "mainwindow/MainLayout.h"
#include "mainwindow/ui/BackgroundColor.h"
#include "mainwindow/ui/Form1.h"
#include "mainwindow/ui/TabStrip.h"
#include "platform/UserInteraction.h"
#include "platform/ui/OnScreenWindow.h"
#include "preferences/Naming.h"
#include "preferences/WindowModel.h"
#include "shell/Module1.h"
#include "shell/desktop/OpenWith.h"
#include "shell/ui/Form4.h"
#include "shell/ui/WindowIcons.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTreeWidget>

using namespace preferences;

namespace {

// The one shared window. instance() sets it; unload(), closeHeaderWindow() and the destructor
// clear it, and the next instance() then builds a fresh window.
Form2 *g_form2 = nullptr;

const QString kTitle = QStringLiteral("Corvane");

// Values used when no main window exists (the window alone in a test).
shell::MainSettings &spareSettings()
{
    // A function-local static lives until the program ends, so values changed through one window
    // are still there for the next one.
    static shell::MainSettings s;
    return s;
}
mainwindow::MainState &spareState()
{
    static mainwindow::MainState s;
    return s;
}
session::SessionState &spareSession()
{
    static session::SessionState s;
    return s;
}

void applyFont(QWidget *w, const shell::FontSetting &f, double exactSize = 0)
{
    // mainTree() and mainText() give null when there is neither a host widget nor a main window,
    // so callers pass their result on unchecked.
    if (!w)
        return;
    QFont font = w->font();
    font.setFamily(f.name);
    // The exact size wins over the stored whole one. When neither is above 0 the widget keeps the
    // size it has.
    if (exactSize > 0)
        font.setPointSizeF(exactSize);
    else if (f.size > 0)
        font.setPointSize(f.size);
    font.setBold(f.bold);
    font.setItalic(f.italic);
    font.setUnderline(f.underline);
    font.setStrikeOut(f.strikethrough);
    w->setFont(font);
}

void setTextColour(QPlainTextEdit *box, const QString &colourText)
{
    if (!box)
        return;
    // The leading :: reaches the global function that takes a colour; without it the name would
    // find this function first. A text that is no number leaves the box's colour as it was.
    if (const auto c = colourValue(colourText))
        ::setTextColour(box, TabStrip::fromColorRef(*c));
}

} // namespace

// Form1.ChangeFont, through the main window's hook (nothing while unset).
static void changeFont()
{
    if (Form1::hooks.ChangeFont)
        Form1::hooks.ChangeFont();
}

Form2 &Form2::instance()
{
    if (!g_form2) {
        // The pointer is set before Form_Load() runs, so code reached from there that asks for
        // instance() or isLoaded() finds this window instead of building a second one.
        g_form2 = new Form2();
        g_form2->Form_Load(); // runs whole before any opener's own settings
    }
    return *g_form2;
}

bool Form2::isLoaded()
{
    return g_form2 != nullptr;
}

void Form2::unload()
{
    // Deletes at once, without the QueryUnload() and Form_Unload() steps that a close goes
    // through. Deleting a null pointer does nothing, so this may be called when no window is
    // loaded.
    delete g_form2;
    g_form2 = nullptr;
}

Form2::Form2()
    // A window of the main window: it stays above it when the main window is
    // clicked, without holding it (the dialog is modeless).
    : QWidget(Form1::isLoaded() ? &Form1::instance() : nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                           | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Configuration"));
    // Tahoma where it exists; fontconfig picks the nearest family otherwise.
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSizeF(8.25);
    setFont(f);
    // The faces take their geometry from width() and height(), so the size has to be fixed before
    // buildFaces(). At 96 DPI 7920 twips are 528 pixels.
    setFixedSize(px(7920), px(6825) - 30);
    buildFaces();
    // F1: the page of the face shown, found by its caption.
    AddHelpKey(this, [this] { return help::topicOfCaption(windowTitle()); });
    m_steps = std::make_unique<header::HeaderDialogSteps>(faces, headerCalls());
}

Form2::~Form2()
{
    // The comparison matters: closeHeaderWindow() clears the pointer and deletes the window later,
    // and by then instance() may have put a new window there, which must stay.
    if (g_form2 == this)
        g_form2 = nullptr;
}

int Form2::px(double twips) const
{
    // A twip is 1/1440 inch, so at 96 DPI px(120) is 8 pixels. 96 stands in when the widget
    // reports no resolution.
    return mainwindow::twipsToPixels(twips, logicalDpiX() > 0 ? logicalDpiX() : 96);
}

shell::MainSettings &Form2::settings() const
{
    // Values given by the host come first, then the main window's, then the spare ones. The result
    // is a reference to the live object, so writing through it takes effect directly. A host that
    // sets state but not settings still gets its settings from the main window or the spare
    // object, not from its own state.
    if (host.settings)
        return *host.settings;
    return Form1::isLoaded() ? Form1::instance().state.settings : spareSettings();
}

mainwindow::MainState &Form2::state() const
{
    if (host.state)
        return *host.state;
    return Form1::isLoaded() ? Form1::instance().state : spareState();
}

session::SessionState &Form2::session() const
{
    if (host.session)
        return *host.session;
    return Form1::isLoaded() ? Form1::instance().session : spareSession();
}

QTreeWidget *Form2::mainTree() const
{
    // May give null; callers have to allow for that, as currentFonts() does by falling back to the
    // application font.
    if (host.tree)
        return host.tree;
    return Form1::isLoaded() ? Form1::instance().TreeView1 : nullptr;
}

QPlainTextEdit *Form2::mainText() const
{
    if (host.text)
        return host.text;
    return Form1::isLoaded() ? Form1::instance().Text1 : nullptr;
}

CurrentFonts Form2::currentFonts() const
{
    CurrentFonts c;
    // These are the fonts the widgets really use, not the stored settings. nodeText() gets them to
    // show something where a stored name is empty or a size is 0.
    const QFont treeFont = mainTree() ? mainTree()->font() : QApplication::font();
    const QFont textFont = mainText() ? mainText()->font() : QApplication::font();
    c.treeName = treeFont.family();
    c.treeSize = treeFont.pointSizeF();
    c.scriptName = textFont.family();
    c.scriptSize = textFont.pointSizeF();
    c.windowName = Form1::isLoaded() ? Form1::instance().font().family() : QApplication::font().family();
    return c;
}

// ---------------------------------------------------------------- building

void Form2::buildFaces()
{
    // The header tabs lie under the faces: the set-up makes them visible
    // for every face, and only the header faces show them.
    XTab1 = new TabStrip(this);
    XTab1->setObjectName(QStringLiteral("XTab1"));
    XTab1->setGeometry(px(120), px(120), width() - px(240), px(240) + 4);
    XTab1->hide();
    // Each face covers the whole window and starts hidden. They all lie on top of one another, so
    // showFace() has to keep at most one of them visible.
    auto face = [this](const char *name) {
        auto *f = new QFrame(this);
        f->setObjectName(QString::fromLatin1(name));
        f->setGeometry(0, 0, width(), height());
        f->hide();
        return f;
    };
    Frame1 = face("Frame1");
    Frame3 = face("Frame3");
    Frame5 = face("Frame5");
    Frame24 = face("Frame24");
    Frame6 = face("Frame6");
    Frame19 = face("Frame19");
    Frame23 = face("Frame23");

    // Controls of the header and batch faces that loading and activation fill.
    Combo3 = new QComboBox(Frame24);
    Combo3->setObjectName(QStringLiteral("Combo3"));
    Frame58 = new QGroupBox(QStringLiteral("Private Key Password"), Frame1);
    Frame58->setObjectName(QStringLiteral("Frame58"));
    // The list holds the addresses of the members, so the loop fills the members themselves. The
    // boxes start hidden; Form_Activate() decides by platform whether they appear.
    for (QLineEdit **box : {&Text29, &Text30, &Text31}) {
        *box = new QLineEdit(Frame1);
        (*box)->hide();
    }
    Text29->setObjectName(QStringLiteral("Text29"));
    Text30->setObjectName(QStringLiteral("Text30"));
    Text31->setObjectName(QStringLiteral("Text31"));
    Text10 = new QLineEdit(Frame23);
    Text10->setObjectName(QStringLiteral("Text10"));
    Command21 = new QPushButton(QStringLiteral("Editor >>"), Frame23);
    Command21->setObjectName(QStringLiteral("Command21"));

    buildHeaderFaces();
    buildConfigurations();
    buildFontSetting();
}

void Form2::buildConfigurations()
{
    QFrame *f = Frame6;
    const int pageW = width() - px(240);
    XTab2 = new TabStrip(f);
    XTab2->setObjectName(QStringLiteral("XTab2"));
    XTab2->setGeometry(px(120), px(120), pageW, px(240) + 4);
    // The three pages share one rectangle under the tab strip, and showConfigurationsTab() picks
    // the one to show. The 50 pixels taken off the height leave room for OK and Cancel at the
    // bottom.
    auto page = [&](const char *name) {
        auto *p = new QFrame(f);
        p->setObjectName(QString::fromLatin1(name));
        p->setGeometry(px(120), px(360), pageW, height() - px(360) - 50);
        p->hide();
        return p;
    };
    Picture700 = page("Picture700");
    Picture701 = page("Picture701");
    Picture702 = page("Picture702");
    Command19 = new QPushButton(QStringLiteral("OK"), f);
    Command20 = new QPushButton(QStringLiteral("Cancel"), f);
    Command19->setObjectName(QStringLiteral("Command19"));
    Command20->setObjectName(QStringLiteral("Command20"));
    // Placed from the right edge: Cancel ends 10 pixels before it, and OK ends 6 pixels before
    // Cancel starts (width - 176 + 80 = width - 96).
    Command20->setGeometry(width() - 90, height() - 40, 80, 28);
    Command19->setGeometry(width() - 176, height() - 40, 80, 28);

    // "General"
    auto *frame8 = new QGroupBox(QStringLiteral("Application setting"), Picture700);
    frame8->setObjectName(QStringLiteral("Frame8"));
    // The product is taken before the division, as 58 / 100 alone would be 0 in whole numbers. At
    // 96 DPI pageW is 512 and this group gets 296 pixels; Frame10 takes what is left.
    frame8->setGeometry(0, 4, pageW * 58 / 100, Picture700->height() - 8);
    // Each entry names the member to fill, its object name and its caption. The order here is the
    // order on screen: 24 pixels apart from 20 down, so the eleventh box stands at 260. A new box
    // needs a line here, and also one in faceValues() if OK is to take notice of it.
    const struct { QCheckBox **box; const char *name, *caption; } checks[] = {
        {&Check6, "Check6", "Show splash window"},
        {&Check7, "Check7", "Enable entry dragigng"},
        {&Check8, "Check8", "Ask to recompile session before build"},
        {&Check10, "Check10", "Clear built log when exit "},
        {&Check11, "Check11", "Use defined offset when export session"},
        {&Check12, "Check12", "Include SIS info in PKG (Pre Symbian 9.x)"},
        {&Check13, "Check13", "Extract all files to the same folder"},
        {&Check16, "Check16", "Always ask to save SIS file"},
        {&Check4, "Check4", "Create Desktop shortcut"},
        {&Check9, "Check9", "Prompt to sign 3rd sis file when build"},
        {&Check17, "Check17", "Startup Corvane with Symbian9.x platform"},
    };
    int y = 20;
    for (const auto &c : checks) {
        *c.box = new QCheckBox(QString::fromLatin1(c.caption), frame8);
        (*c.box)->setObjectName(QString::fromLatin1(c.name));
        (*c.box)->setGeometry(8, y, frame8->width() - 12, 22);
        y += 24;
    }
    auto *frame10 = new QGroupBox(QStringLiteral("Session Filters"), Picture700);
    frame10->setObjectName(QStringLiteral("Frame10"));
    frame10->setGeometry(frame8->width() + 6, 4, pageW - frame8->width() - 6, Picture700->height() - 8);
    ListView5 = new QTreeWidget(frame10);
    ListView5->setObjectName(QStringLiteral("ListView5"));
    ListView5->setRootIsDecorated(false);
    ListView5->setHeaderLabels({QStringLiteral("Syntax")});
    ListView5->setGeometry(6, 20, frame10->width() - 12, frame10->height() - 26);

    // "Other"
    auto group = [&](const char *name, const char *caption, int x, int yy, int w, int h) {
        auto *g = new QGroupBox(QString::fromLatin1(caption), Picture701);
        g->setObjectName(QString::fromLatin1(name));
        g->setGeometry(x, yy, w, h);
        return g;
    };
    auto *frame25 = group("Frame25", "File Extraction Target Folder/Export Offset", 0, 4, pageW, 52);
    Text25 = new QLineEdit(frame25);
    Text25->setObjectName(QStringLiteral("Text25"));
    Text25->setGeometry(8, 22, pageW - 52, 24);
    Command25 = new QPushButton(QStringLiteral("..."), frame25);
    Command25->setObjectName(QStringLiteral("Command25"));
    Command25->setGeometry(pageW - 40, 22, 32, 24);
    auto *frame12 = group("Frame12", "Default Session File Name", 0, 60, pageW, 52);
    Text23 = new QLineEdit(frame12);
    Text23->setObjectName(QStringLiteral("Text23"));
    Text23->setGeometry(8, 22, pageW - 16, 24);
    auto *frame18 = group("Frame18", "Save SIS File As...", 0, 116, pageW, 52);
    Text28 = new QLineEdit(frame18);
    Text28->setObjectName(QStringLiteral("Text28"));
    Text28->setGeometry(8, 22, pageW - 52, 24);
    Command26 = new QPushButton(QStringLiteral("..."), frame18);
    Command26->setObjectName(QStringLiteral("Command26"));
    Command26->setGeometry(pageW - 40, 22, 32, 24);
    auto *frame17 = group("Frame17", "Undo Limit", 0, 172, pageW / 3 - 4, 52);
    Text24 = new QLineEdit(frame17);
    Text24->setObjectName(QStringLiteral("Text24"));
    Text24->setGeometry(8, 22, frame17->width() - 16, 24);
    // One third goes to the undo limit and the rest to the log: with pageW 512 the first group is
    // 166 wide, and this one starts at 170 and is 342 wide.
    auto *frame13 = group("Frame13", "Built Log File Size Limit", pageW / 3, 172, pageW - pageW / 3, 52);
    Combo5 = new QComboBox(frame13);
    Combo5->setObjectName(QStringLiteral("Combo5"));
    Combo5->setGeometry(8, 22, frame13->width() - 110, 24);
    Command18 = new QPushButton(QStringLiteral("Clear Log"), frame13);
    Command18->setObjectName(QStringLiteral("Command18"));
    Command18->setGeometry(frame13->width() - 96, 22, 88, 24);
    auto *frame26 = group("Frame26", "Start Corvane With", 0, 228, pageW, 52);
    Combo6 = new QComboBox(frame26);
    Combo6->setObjectName(QStringLiteral("Combo6"));
    Combo6->setGeometry(8, 22, pageW - 16, 24);
    Command12 = new QPushButton(QStringLiteral("Associate SIS file to Corvane"), Picture701);
    Command12->setObjectName(QStringLiteral("Command12"));
    Command12->setGeometry(0, 288, pageW, 28);

    // "Symbian9.x Extraction"
    auto *frame27 = new QGroupBox(QStringLiteral("Language Dependent Source File Name"), Picture702);
    frame27->setObjectName(QStringLiteral("Frame27"));
    frame27->setGeometry(0, 4, pageW, 118);
    Option3 = new QRadioButton(QStringLiteral("Use target file name as source file name"), frame27);
    Option4 = new QRadioButton(QStringLiteral("Use user defined source file name"), frame27);
    Option3->setObjectName(QStringLiteral("Option3"));
    Option4->setObjectName(QStringLiteral("Option4"));
    Option3->setGeometry(8, 20, pageW - 16, 20);
    Option4->setGeometry(8, 40, pageW - 16, 20);
    auto *label1 = new QLabel(QStringLiteral("Target file name"), frame27);
    label1->setObjectName(QStringLiteral("Label1"));
    QFont bold = label1->font();
    bold.setBold(true);
    label1->setFont(bold);
    label1->setGeometry(24, 64, 110, 22);
    auto *label2 = new QLabel(QStringLiteral("+"), frame27);
    label2->setObjectName(QStringLiteral("Label2"));
    label2->setFont(bold);
    label2->setGeometry(136, 64, 14, 22);
    Combo4 = new QComboBox(frame27);
    Combo4->setObjectName(QStringLiteral("Combo4"));
    // Editable so that the prompt can stand in the box as text while no row is chosen.
    Combo4->setEditable(true);
    Combo4->setGeometry(152, 64, 190, 22);
    Label4 = new QLabel(frame27);
    Label4->setObjectName(QStringLiteral("Label4"));
    Label4->setGeometry(24, 90, pageW - 40, 20);
    // A cover, not a container: it is made after the label, combo and example, so it lies above
    // them, and its filled background hides them while Option3 is chosen. A control added to this
    // group later than the cover would show through on top of it.
    Frame28 = new QFrame(frame27);
    Frame28->setObjectName(QStringLiteral("Frame28"));
    Frame28->setAutoFillBackground(true);
    Frame28->setGeometry(20, 62, pageW - 28, 52);

    auto *frame29 = new QGroupBox(QStringLiteral("Language Dependent Source File Extension"), Picture702);
    frame29->setObjectName(QStringLiteral("Frame29"));
    frame29->setGeometry(0, 126, pageW, Picture702->height() - 130);
    Option1 = new QRadioButton(QStringLiteral("Use target file extension as source file extensuon"), frame29);
    Option2 = new QRadioButton(QStringLiteral("Use user defined source file extension"), frame29);
    Option1->setObjectName(QStringLiteral("Option1"));
    Option2->setObjectName(QStringLiteral("Option2"));
    Option1->setGeometry(8, 20, pageW - 16, 20);
    Option2->setGeometry(8, 40, pageW - 16, 20);
    ListView8 = new QTreeWidget(frame29);
    ListView8->setObjectName(QStringLiteral("ListView8"));
    ListView8->setRootIsDecorated(false);
    ListView8->setHeaderLabels({QStringLiteral("Target File extension"), QStringLiteral("Source File extension")});
    ListView8->header()->resizeSection(0, (pageW - 40) / 2);
    // The 140 pixels are 64 above the list for the two options and 76 below it for the entry line,
    // the "xx" note and a margin. The controls below are placed at offsets from 64 + listH, so
    // they follow the list's height.
    const int listH = frame29->height() - 140;
    ListView8->setGeometry(24, 64, pageW - 40, listH);
    Text11 = new QLineEdit(QStringLiteral("Write extension here"), frame29);
    Text11->setObjectName(QStringLiteral("Text11"));
    Text11->setGeometry(24, 68 + listH, pageW - 220, 24);
    Command15 = new QPushButton(QStringLiteral("Add"), frame29);
    Command15->setObjectName(QStringLiteral("Command15"));
    Command15->setGeometry(pageW - 190, 68 + listH, 80, 24);
    Command14 = new QPushButton(QStringLiteral("Clear"), frame29);
    Command14->setObjectName(QStringLiteral("Command14"));
    Command14->setGeometry(pageW - 100, 68 + listH, 80, 24);
    auto *label3 = new QLabel(QStringLiteral("xx : language code eg. EN = 01"), frame29);
    label3->setObjectName(QStringLiteral("Label3"));
    label3->setGeometry(24, 96 + listH, pageW - 40, 20);
    // The same kind of cover as Frame28, over the list, the entry line and their buttons while
    // Option1 is chosen. It has to stay the last child made in this group.
    Frame30 = new QFrame(frame29);
    Frame30->setObjectName(QStringLiteral("Frame30"));
    Frame30->setAutoFillBackground(true);
    Frame30->setGeometry(20, 62, pageW - 28, frame29->height() - 66);

    connect(Command19, &QPushButton::clicked, this, &Form2::Command19_Click);
    connect(Command20, &QPushButton::clicked, this, &Form2::Command20_Click);
    connect(Command25, &QPushButton::clicked, this, &Form2::Command25_Click);
    connect(Command26, &QPushButton::clicked, this, &Form2::Command26_Click);
    connect(Command18, &QPushButton::clicked, this, &Form2::Command18_Click);
    connect(Command12, &QPushButton::clicked, this, &Form2::Command12_Click);
    connect(Command15, &QPushButton::clicked, this, &Form2::Command15_Click);
    connect(Command14, &QPushButton::clicked, this, &Form2::Command14_Click);
    connect(XTab2, &TabStrip::tabChanged, this, &Form2::XTab2_Switch);
    // Both buttons of a pair report a change, the one going off as well, hence the test for on. A
    // button that is already checked reports nothing, which is why setNameOption() and
    // setExtensionOption() set the covers themselves.
    connect(Option1, &QRadioButton::toggled, this, [this](bool on) { if (on) Frame30->show(); });
    connect(Option2, &QRadioButton::toggled, this, [this](bool on) { if (on) Frame30->hide(); });
    connect(Option3, &QRadioButton::toggled, this, [this](bool on) { if (on) Frame28->show(); });
    connect(Option4, &QRadioButton::toggled, this, [this](bool on) { if (on) Frame28->hide(); });
    // Choosing no row gives -1, for which namingExample() returns an empty text, so the example
    // disappears.
    connect(Combo4, &QComboBox::currentIndexChanged, this, [this](int i) { Label4->setText(namingExample(i)); });
    connect(Combo4, &QComboBox::editTextChanged, this, [this](const QString &t) {
        // Typing leaves no row chosen.
        if (Combo4->currentIndex() >= 0 && t != Combo4->itemText(Combo4->currentIndex())) {
            // A chosen row's own text equals the edit text, so only a differing text gets here.
            // Signals are blocked because the next calls change index and text and would run this
            // handler again. Going to row -1 empties the edit line, so the typed text and the
            // cursor position are put back afterwards. The example is cleared by hand, as the
            // blocked index signal cannot do it.
            const QSignalBlocker block(Combo4);
            const int pos = Combo4->lineEdit()->cursorPosition();
            Combo4->setCurrentIndex(-1);
            Combo4->setEditText(t);
            Combo4->lineEdit()->setCursorPosition(pos);
            Label4->setText(namingExample(-1));
        }
    });
    connect(Text23, &QLineEdit::textChanged, this, [this] {
        applyFilter(Text23, filterSessionName);
        Text23->setCursorPosition(Text23->text().size());
    });
    connect(Text24, &QLineEdit::textChanged, this, [this] { applyFilter(Text24, filterUndoLimit); });
    connect(Text28, &QLineEdit::textChanged, this, [this] {
        // The platform is read at each change and not once when the window is built, so the filter
        // follows the session that is open at that moment.
        applyFilter(Text28, [this](const QString &t) { return filterSisOutputPath(t, session().TargetPlatform); });
    });
    connect(Text11, &QLineEdit::textChanged, this, [this] { applyFilter(Text11, filterExtensionText); });
}

void Form2::applyFilter(QLineEdit *box, const std::function<QString(const QString &)> &filter)
{
    // The text is written back only when the filter changed it, because setText() moves the cursor
    // to the end. Blocking the signal keeps textChanged from calling the filter again from inside
    // itself; other listeners do not hear of the corrected text either.
    const QString t = filter(box->text());
    if (t == box->text())
        return;
    const QSignalBlocker block(box);
    box->setText(t);
}

void Form2::buildFontSetting()
{
    TreeView1 = new QTreeWidget(Frame19);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setGeometry(px(120), px(120), width() - px(240), height() - px(120) - 50);
    // itemEntered is sent only while mouse tracking is on; without it the tooltip would not be set
    // on hovering.
    TreeView1->setMouseTracking(true);
    TreeView1->viewport()->setMouseTracking(true);
    Command22 = new QPushButton(QStringLiteral("Restore"), Frame19);
    Command22->setObjectName(QStringLiteral("Command22"));
    Command22->setGeometry(width() - 90, height() - 40, 80, 28);
    connect(TreeView1, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
        // TreeView1_DblClick() takes no argument and works on the current item, so the clicked one
        // is made current first.
        TreeView1->setCurrentItem(item);
        TreeView1_DblClick();
    });
    connect(TreeView1, &QTreeWidget::itemEntered, this, [this] { TreeView1_MouseMove(); });
    connect(Command22, &QPushButton::clicked, this, &Form2::Command22_Click);
}

QTreeWidgetItem *Form2::node(int index) const
{
    // Node numbers start at 1 and list positions at 0: node 41 is at position 40. A number outside
    // the list gives null.
    return index >= 1 && index <= m_nodes.size() ? m_nodes.at(index - 1) : nullptr;
}

void Form2::buildFontTree()
{
    // clear() deletes the items, so the pointers in m_nodes are dropped together with them.
    TreeView1->clear();
    m_nodes.clear();
    const CurrentFonts now = currentFonts();
    const int platform = session().TargetPlatform;
    for (const FontNode &n : fontTree()) {
        // Parents have to come before their children in fontTree(), because node() finds just the
        // items appended so far. The append at the end of the loop keeps list position and node
        // number in step, which node() and TreeView1_DblClick() depend on.
        QTreeWidgetItem *item = n.parent == 0 ? new QTreeWidgetItem(TreeView1) : new QTreeWidgetItem(node(n.parent));
        item->setText(0, nodeText(n, settings(), now));
        item->setData(0, Qt::UserRole, nodeKey(n, platform));
        if (const auto fg = nodeForeground(n))
            item->setForeground(0, TabStrip::fromColorRef(*fg));
        if (nodeBold(n)) {
            QFont f = TreeView1->font();
            f.setBold(true);
            item->setFont(0, f);
        }
        m_nodes.append(item);
    }
    // Of the backgrounds only the script colour's is painted at creation.
    if (const auto c = colourValue(settings().TextFontColor))
        node(41)->setBackground(0, TabStrip::fromColorRef(*c));
    // These are the four headings; their children are visible from the start. The syntax colours
    // get their backgrounds when activation calls RefreshFontTree().
    for (int root : {1, 29, 35, 42})
        node(root)->setExpanded(true);
}

// ---------------------------------------------------------------- load

void Form2::Form_Load()
{
    // Loading runs once for a window, from instance(). It fills what does not depend on the face
    // being opened; the openers then add their own values, and SetUpForm2Page0() sets the naming
    // controls again at each opening.
    changeFont();
    Module1::SetWindowIcons(this, QStringLiteral("CV"), true);
    for (TabStrip *strip : {XTab1, XTab2}) {
        strip->setActiveTextColor(TabStrip::fromColorRef(33023));
        strip->setOtherTextColor(TabStrip::fromColorRef(33023));
    }
    SisOpenFailed = false;
    const LoadValues l = readLoadValues(shell::storeReader());
    Text10->setText(l.batchTargetFolder);
    // These three ticks are set here and not in openConfigurations(), which fills the other eight
    // from configurationsContent().
    Check9->setChecked(l.autosign);
    Check17->setChecked(l.platform9);
    Check4->setChecked(l.shortcut);
    Combo3->clear();
    Combo3->addItems(kMimeRows);
    buildFontTree();

    ListView8->clear();
    Combo4->clear();
    Combo4->addItems(kLanguageNameRows);
    // Adding rows to an empty box chooses the first one, so the choice is taken back. The prompt
    // has to come after that, because going to row -1 empties the edit line.
    Combo4->setCurrentIndex(-1);
    Combo4->setEditText(kLanguageNamePrompt);

    XTab2->setTabCount(3);
    for (int i = 0; i < 3; ++i)
        XTab2->setCaption(i, kConfigurationTabs.at(i));
    {
        const QSignalBlocker block(XTab2);
        XTab2->setCurrentTab(0);
    }
    // With -1 as the last page, the call below passes the same-tab check and really sets the
    // pages' visibility. The strip was moved with its signal blocked, so XTab2_Switch() does not
    // do it.
    ShownConfigurationsTab = -1;
    showConfigurationsTab(0);

    const Page0 p = preparePage0(settings().BuildLogLimit, state().SourceNameStyle, state().SourceExtensions);
    setNameOption(p.userName);
    if (p.userName) {
        // For a style above 3 nameRow is -1, which empties the edit line, so the prompt is written
        // again below.
        Combo4->setCurrentIndex(p.nameRow);
        if (p.nameRow < 0)
            Combo4->setEditText(kLanguageNamePrompt);
    }
    fillExtensionRows(p.rows);
    setExtensionOption(p.userExtensions);
}

void Form2::setNameOption(bool user)
{
    (user ? Option4 : Option3)->setChecked(true);
    // Set directly as well as through the toggled signal, since that signal stays silent when the
    // option was already checked.
    Frame28->setVisible(!user);
}

void Form2::setExtensionOption(bool user)
{
    (user ? Option2 : Option1)->setChecked(true);
    Frame30->setVisible(!user);
}

void Form2::fillExtensionRows(const QList<ExtensionRow> &rows)
{
    ListView8->clear();
    for (const ExtensionRow &r : rows)
        new QTreeWidgetItem(ListView8, {r.target, r.source});
}

void Form2::showConfigurationsTab(int tab)
{
    // Makes repeated calls harmless: a tab change from the strip and a direct call for the same
    // tab do the work once.
    if (tab == ShownConfigurationsTab)
        return;
    ShownConfigurationsTab = tab;
    if (tab < 0 || tab > 2)
        return;
    // The tab order is not the order of the page names: the middle tab, "Symbian9.x Extraction",
    // is Picture702, and "Other" is Picture701. An index outside 0 to 2 is remembered but leaves
    // the pages as they are.
    Picture700->setVisible(tab == 0);
    Picture702->setVisible(tab == 1);
    Picture701->setVisible(tab == 2);
}

void Form2::XTab2_Switch()
{
    showConfigurationsTab(XTab2->currentTab());
}

// ---------------------------------------------------------------- openers

void Form2::showFace(QFrame *face)
{
    // Every face is in this list, so showing one hides the other six. A new face must be added
    // here, or it would stay visible beside the next one opened.
    for (QFrame *f : {Frame1, Frame3, Frame5, Frame24, Frame6, Frame19, Frame23})
        f->setVisible(f == face);
    XTab1->hide();
}

void Form2::SetUpForm2Page0()
{
    // Read again at each opening, so the controls show the values in use now and not those of the
    // first load.
    const Page0 p = preparePage0(settings().BuildLogLimit, state().SourceNameStyle, state().SourceExtensions);
    Combo5->clear();
    Combo5->addItems(p.buildLogEntries);
    // Set after the rows are added, because that chooses the first row by itself. For a limit
    // outside the list -1 leaves the box without a choice.
    Combo5->setCurrentIndex(p.buildLogIndex);
    ListView8->clear();
    setNameOption(p.userName);
    if (p.userName)
        Combo4->setCurrentIndex(p.nameRow);
    fillExtensionRows(p.rows);
    setExtensionOption(p.userExtensions);
    // Callers that show a face without header tabs have to deal with this: openConfigurations()
    // hides the strip again, and openFontSetting() lets its face cover it.
    XTab1->setVisible(true);
}

void Form2::openConfigurations()
{
    // The window may be showing the header pages: they are let go of.
    if (!placeBeforeLettingGo(QStringLiteral("the header pages were turned into Configurations")))
        return;
    // Reached only once the header pages have been let go of; a refusal above returns with page
    // number, face and title unchanged.
    Form2Page = 0;
    showFace(Frame6);
    const shell::MainSettings &s = settings();
    // Four values are handed over as the running program holds them; the reader gives
    // configurationsContent() access to the store for other settings.
    PreferenceValues current;
    current.filters = s.filters;
    current.UndoLimit = s.UndoLimit;
    current.DefaultPackageName = s.DefaultPackageName;
    current.OutputSisPath = session().OutputSisPath;
    const ConfigurationsFace c = configurationsContent(
        [](const QString &section, const QString &key, const QString &def) {
            return Module1::ReadSetting(kTitle, section, key, def);
        },
        current);
    ListView5->clear();
    // Row i belongs to filter i. faceValues() reads the ticks back by position, so the rows have
    // to stay in the order of filterRows().
    for (int i = 0; i < filterRows().size(); ++i) {
        auto *item = new QTreeWidgetItem(ListView5, {filterCaption(i, session().TargetPlatform)});
        item->setCheckState(0, c.filterTicks.at(i) ? Qt::Checked : Qt::Unchecked);
    }
    Combo6->clear();
    Combo6->addItems({QStringLiteral("Corvane Main Window"), QStringLiteral("SIS Explorer Tool"),
                      QStringLiteral("Batch File Tool")});
    Combo6->setCurrentIndex(c.Combo6);
    Check6->setChecked(c.Check6);
    Check7->setChecked(c.Check7);
    Check10->setChecked(c.Check10);
    Check13->setChecked(c.Check13);
    Check8->setChecked(c.Check8);
    Check11->setChecked(c.Check11);
    Check12->setChecked(c.Check12);
    Check16->setChecked(c.Check16);
    // Setting Text28, Text24 and Text23 runs the filters connected in buildConfigurations(), so
    // stored texts pass the same filter as typed ones. Text25 has none.
    Text28->setText(c.Text28);
    Text24->setText(c.Text24);
    Text25->setText(c.Text25);
    if (const QScreen *screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    Text23->setText(c.Text23);
    setWindowTitle(QStringLiteral("Configurations"));
    SetUpForm2Page0();
    XTab1->hide(); // the set-up shows the header tabs; this face has none
    // Comes last because showing the window activates it, and Form_Activate() should find the face
    // and its values in place.
    showInFront(this);
}

void Form2::openFontSetting()
{
    // The window may be showing the header pages: they are let go of.
    if (!placeBeforeLettingGo(QStringLiteral("the header pages were turned into Font Setting")))
        return;
    Form2Page = 0;
    // The face at the top left, over the header tabs that the set-up shows
    // (they lie under every face), so it stays usable.
    Frame19->move(0, 0);
    showFace(Frame19);
    if (const QScreen *screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    setWindowTitle(QStringLiteral("Font Setting"));
    SetUpForm2Page0();
    showInFront(this);
}

// ---------------------------------------------------------------- activation

bool Form2::event(QEvent *e)
{
    // Comes each time the window becomes active, not just on opening, so Form_Activate() must bear
    // being repeated. It runs before Qt's own handling of the event.
    if (e->type() == QEvent::WindowActivate)
        Form_Activate();
    return QWidget::event(e);
}

void Form2::showEvent(QShowEvent *e)
{
    // An opener showed the window (not the window system restoring it).
    if (!e->spontaneous())
        m_startTabPending = true;
    QWidget::showEvent(e);
}

void Form2::Form_Activate()
{
    // The entry editor's message re-activates the window: one pass at a time.
    if (m_activating)
        return;
    // Cleared again on the last line of this function. A return added in between would leave it
    // set, and later activations would then do nothing.
    m_activating = true;
    // The batch face counts only while it is really on screen: isVisible() is false for a face in
    // a hidden window.
    const ActivationPlan a = planActivation(
        session().TargetPlatform, Frame23->isVisible(),
        Module1::ReadSetting(kTitle, QStringLiteral("general"), QStringLiteral("loadform"), QStringLiteral("0")));
    {
        // A change of the count is no choice of a tab.
        const QSignalBlocker block(XTab1);
        XTab1->setTabCount(a.headerTabs.size());
        for (int i = 0; i < a.headerTabs.size(); ++i)
            XTab1->setCaption(i, a.headerTabs.at(i));
    }
    if (a.showKeyPassword)
        Frame58->show();
    // Both hooks may be unset; the message and the closing are then left out. The message is
    // modal, and closing it activates this window again, which the flag above absorbs.
    if (hooks.form3Visible && hooks.form3Visible()) {
        MsgBox(QStringLiteral("Entry Editor Window need to be closed for some configuration changes"), MsgButtons::Ok,
               MsgIcon::Information, kTitle);
        if (hooks.closeForm3)
            hooks.closeForm3();
    }
    // The start tab is the opening's: the window active again (after the
    // "Input" dialog, a file picker, a click on the main window) stays on
    // the page the user is on, and nothing on it is saved or rebuilt.
    if (m_startTabPending) {
        m_startTabPending = false;
        // Outside the blocker's scope, unlike the captions above, so the strip's signal for this
        // change is let through.
        XTab1->setCurrentTab(Form2StartTab);
    }
    if (a.hideEditorButton)
        Command21->hide();
    SavedExtractableFlag = session().ExtractableFileCount;
    for (QLineEdit *box : {Text29, Text30, Text31}) {
        box->setVisible(a.productBoxes);
        // Relies on each box having a frame of its own. With Frame1 as parent, where buildFaces()
        // first puts the boxes, this line would switch the whole face.
        box->parentWidget()->setVisible(a.productBoxes); // the box's captioned frame
    }
    // Repeated at each activation, so font and colour values changed elsewhere in the meantime
    // show up in the tree.
    RefreshFontTree();
    if (Form4::loaded())
        Form4::Unload();
    m_activating = false;
}

// ---------------------------------------------------------------- Configurations

ConfigurationsFace Form2::faceValues() const
{
    ConfigurationsFace f;
    f.Check6 = Check6->isChecked();
    f.Check7 = Check7->isChecked();
    f.Check8 = Check8->isChecked();
    f.Check10 = Check10->isChecked();
    f.Check11 = Check11->isChecked();
    f.Check12 = Check12->isChecked();
    f.Check13 = Check13->isChecked();
    f.Check16 = Check16->isChecked();
    f.Check4 = Check4->isChecked();
    f.Check9 = Check9->isChecked();
    f.Check17 = Check17->isChecked();
    // Emptied first so that the list ends with exactly one entry per row, whatever the struct
    // starts with.
    f.filterTicks.clear();
    for (int i = 0; i < ListView5->topLevelItemCount(); ++i)
        f.filterTicks.append(ListView5->topLevelItem(i)->checkState(0) == Qt::Checked);
    f.Text25 = Text25->text();
    f.Text23 = Text23->text();
    f.Text28 = Text28->text();
    f.Text24 = Text24->text();
    f.Combo5 = Combo5->currentIndex();
    f.Combo6 = Combo6->currentIndex();
    // One button stands for each pair: Option4 off means Option3, and Option2 off means Option1.
    f.Option4 = Option4->isChecked();
    f.Combo4 = Combo4->currentIndex();
    f.Option2 = Option2->isChecked();
    // The target column alone is taken; the source column can be derived from it.
    for (int i = 0; i < ListView8->topLevelItemCount(); ++i)
        f.extensionRows.append(ListView8->topLevelItem(i)->text(0));
    return f;
}

void Form2::Command19_Click()
{
    // OK works in a fixed order: collect the controls and running values, let planOk() decide,
    // write the store, then change the running values, then the shortcut, and close. A stop at
    // either check leaves the running values as they were.
    shell::MainSettings &s = settings();
    PreferenceValues current;
    current.filters = s.filters;
    current.DefaultPackageName = s.DefaultPackageName;
    current.UndoLimit = s.UndoLimit;
    current.IsDragEnabled = s.IsDragEnabled;
    current.BuildLogLimit = s.BuildLogLimit;
    current.OutputSisPath = session().OutputSisPath;
    current.SourceNameStyle = state().SourceNameStyle;
    current.SourceExtensions = state().SourceExtensions;
    const OkPlan plan = planOk(faceValues(), current);
    if (plan.outcome != OkOutcome::Apply) {
        MsgBox(plan.message, MsgButtons::Ok, MsgIcon::Exclamation, kTitle);
        // An outcome other than Apply leads to the naming page. The direct call below shows that
        // page even if the strip sends no signal, and does nothing when it already did.
        XTab2->setCurrentTab(kNamingTab);
        showConfigurationsTab(kNamingTab);
        return;
    }
    // Done before the writing, so the box shows the planned folder even when the store refuses and
    // the window stays open.
    Text25->setText(plan.extractionFolder);
    // A store that cannot be written keeps the window open with the
    // changes in it, and says why.
    if (const std::optional<QString> failed = applyWrites(plan.writes)) {
        MsgBox(QStringLiteral("Error Setting String Value!") + QStringLiteral("\r\n") + *failed, MsgButtons::Ok,
               MsgIcon::Critical, kTitle);
        return;
    }
    const PreferenceValues &v = plan.values;
    // s, session() and state() refer to the live objects, so the new values are in force from here
    // on without a restart.
    s.filters = v.filters;
    s.DefaultPackageName = v.DefaultPackageName;
    s.UndoLimit = v.UndoLimit;
    s.IsDragEnabled = v.IsDragEnabled;
    s.BuildLogLimit = v.BuildLogLimit;
    session().OutputSisPath = v.OutputSisPath;
    state().SourceNameStyle = v.SourceNameStyle;
    state().SourceExtensions = v.SourceExtensions;
    if (plan.shortcut) {
        if (hooks.createShortcut)
            hooks.createShortcut();
        else
            Module1::CreateDesktopShortcut();
    } else {
        // An unticked box removes a shortcut that exists. An empty path means there is none to
        // look for. The hooks, where set, replace the Module1 functions.
        const QString path = hooks.shortcutPath ? hooks.shortcutPath() : Module1::GetDesktopShortcutPath();
        if (!path.isEmpty() && QFileInfo::exists(path))
            QFile::remove(path); // one that cannot be deleted is left
    }
    // Closing still goes through closeEvent() and can be refused there; the settings are already
    // applied by then.
    close();
}

void Form2::Command20_Click()
{
    close();
}

void Form2::closeEvent(QCloseEvent *e)
{
    // The header pages' close writes their edits into the session: a change
    // of it like any other, so what the PKG view holds is placed first (and
    // these pages' edits with it, in the holders' order).
    if (headerPagesShown() && Form1::isLoaded()) {
        // Starts as false because runChange() may refuse without running the step. The step writes
        // to this local and uses the event, so it has to run before runChange() returns. The event
        // is ignored, and the window stays, when either the change or the close itself was
        // refused.
        bool closed = false;
        if (!Form1::instance().runChange([this, e, &closed] { closed = closeHeaderWindow(e); }) || !closed)
            e->ignore();
        return;
    }
    closeHeaderWindow(e);
}

bool Form2::closeHeaderWindow(QCloseEvent *e)
{
    // The window's own check comes first, and the hook is asked only if that agrees. One refusal
    // is enough to keep the window open, and nothing has been unloaded at that point.
    if (!QueryUnload() || (hooks.queryUnload && !hooks.queryUnload())) {
        e->ignore();
        return false;
    }
    Form_Unload();
    if (hooks.Unload)
        hooks.Unload();
    e->accept();
    // The pointer is cleared at once, so isLoaded() is false and an opener gets a new window. The
    // object itself must outlive the event being handled, hence deleteLater(). A window that is
    // not the shared one is left to its owner.
    if (g_form2 == this) {
        g_form2 = nullptr;
        deleteLater();
    }
    return true;
}

std::optional<QString> Form2::pickExtractionFolder()
{
    FileDialogRequest r;
    r.mode = FileDialogRequest::Mode::Folder;
    r.title = QStringLiteral("Select the folder to save the extracted file");
    const FileDialogAnswer a = FileDialog(r);
    if (!a.accepted || a.paths.isEmpty())
        return std::nullopt;
    QString path = a.paths.first();
    if (path == QLatin1String("/"))
        return std::nullopt; // the root is no extraction folder
    // The closing slash is needed because readLoadValues() appends "bin" without one: "/data/out"
    // is stored as "/data/out/" and gives "/data/out/bin".
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    // Stored as soon as the folder is picked, not at OK, so Cancel does not bring the former
    // folder back.
    Module1::WriteSetting(kTitle, QStringLiteral("general"), QStringLiteral("extpath"), path);
    return path;
}

void Form2::Command25_Click()
{
    if (const auto path = pickExtractionFolder())
        Text25->setText(*path);
}

void Form2::Command26_Click()
{
    FileDialogRequest r;
    r.mode = FileDialogRequest::Mode::Save;
    r.title = QStringLiteral("Save SIS File As");
    r.filter = QStringLiteral("SIS File (*.sis *.sisx)");
    r.fileName = Text28->text();
    const FileDialogAnswer a = FileDialog(r);
    // The chosen path passes the box's filter like typed text, and is not saved before OK. A
    // cancelled dialog leaves the box as it was.
    if (a.accepted && !a.paths.isEmpty())
        Text28->setText(a.paths.first());
}

void Form2::Command18_Click()
{
    // The log in memory goes first and stays empty even if the file cannot be cleared, which the
    // message then reports.
    state().BuildLogText.clear();
    if (const std::optional<QString> failed = clearBuildLogFile(Module1::WindowsFolder))
        MsgBox(*failed, MsgButtons::Ok, MsgIcon::Critical, kTitle);
}

void Form2::Command12_Click()
{
    associateSisFiles(hooks.associate, Module1::InstallFolder, Module1::WindowsFolder);
}

void Form2::Command15_Click()
{
    QList<ExtensionRow> rows;
    // The list widget holds the rows, so they are copied out for the duplicate check.
    // addExtension() appends to the copy, which makes its last row the one to show; when it
    // returns false the list stays as it is.
    for (int i = 0; i < ListView8->topLevelItemCount(); ++i)
        rows.append({ListView8->topLevelItem(i)->text(0), ListView8->topLevelItem(i)->text(1)});
    if (addExtension(rows, Text11->text()))
        new QTreeWidgetItem(ListView8, {rows.last().target, rows.last().source});
}

void Form2::Command14_Click()
{
    // Empties the list on screen; the running extensions change when OK is pressed.
    ListView8->clear();
}

// ---------------------------------------------------------------- Font Setting

void Form2::RefreshFontTree()
{
    // Before the tree is built, or if it is incomplete, node() could give null for a number below,
    // so nothing is refreshed.
    if (m_nodes.size() != 43)
        return;
    const CurrentFonts now = currentFonts();
    for (const FontNode &n : fontTree()) {
        QTreeWidgetItem *item = node(n.index);
        // Colour nodes show their value as background and keep their fixed text, so the loop goes
        // on to the next node. A text that is no number leaves the background the node already
        // had.
        if (n.kind == NodeKind::Colour || n.kind == NodeKind::ScriptColour) {
            // A colour that is no number paints nothing.
            if (const auto c = colourValue(nodeColourText(n, settings())))
                item->setBackground(0, TabStrip::fromColorRef(*c));
            continue;
        }
        if (n.parent != 0)
            item->setText(0, nodeText(n, settings(), now));
    }
}

void Form2::TreeView1_MouseMove()
{
    TreeView1->setToolTip(QStringLiteral("Double click here to change setup"));
}

void Form2::TreeView1_DblClick()
{
    QTreeWidgetItem *item = TreeView1->currentItem();
    // An item that is not in the list, or no current item, gives -1 + 1 = 0 and ends here;
    // position 40 gives node 41.
    const int index = int(m_nodes.indexOf(item)) + 1;
    if (index < 1)
        return;
    const FontNode &n = fontNode(index);
    shell::MainSettings &s = settings();
    switch (nodeEdit(index)) {
    case NodeEdit::None:
        return;
    case NodeEdit::Colour:
    case NodeEdit::ScriptColour: {
        ColourRequest r;
        // Empty when the stored text is no number; the dialog then opens without a starting
        // colour.
        r.initialColour = colourValue(nodeColourText(n, s));
        const ColourAnswer a = ColourDialog(r);
        if (!a.accepted)
            return;
        // Changes the value in the settings. The main text box is recoloured at once for the
        // script colour only; a syntax colour shows here as the node's background.
        setNodeColour(s, n, a.colour);
        if (n.kind == NodeKind::ScriptColour)
            setTextColour(mainText(), s.TextFontColor);
        break;
    }
    case NodeEdit::TreeFont:
    case NodeEdit::ScriptFont: {
        const bool tree = nodeEdit(index) == NodeEdit::TreeFont;
        // A reference into the settings, so the assignment after the dialog stores the choice.
        // Until then a cancel leaves it untouched.
        shell::FontSetting &f = tree ? s.treeFont : s.textFont;
        const FontAnswer a = FontDialog({f.name, double(f.size), f.bold, f.italic, f.underline, f.strikethrough});
        if (!a.accepted)
            return;
        f = fontSettingOf({a.family, a.pointSize, a.bold, a.italic, a.underline, a.strikethrough});
        // The view gets the exact size; the stored one is whole.
        applyFont(tree ? static_cast<QWidget *>(mainTree()) : mainText(), f, a.pointSize);
        if (!tree)
            setTextColour(mainText(), s.TextFontColor);
        break;
    }
    case NodeEdit::SystemFont: {
        FontRequest r;
        // The dialog starts from the family the main window uses now, which can differ from the
        // stored name.
        r.family = currentFonts().windowName;
        const FontAnswer a = FontDialog(r);
        if (!a.accepted)
            return;
        // Stored before changeFont() is called, so the hook finds the new name in the settings.
        s.SystemFontName = a.family;
        changeFont();
        break;
    }
    }
    // Reached after an accepted choice, since each cancel returns earlier. It comes after the
    // widgets were changed because currentFonts() reads their fonts.
    RefreshFontTree();
}

void Form2::Command22_Click()
{
    shell::MainSettings &s = settings();
    // The defaults go into the live settings first; the calls below then bring the widgets in line
    // with them. Restore asks no question, so the former values are gone from memory at this
    // point.
    restoreDefaults(s);
    // No exact size is passed, so the restored whole size of 8 is used and a fractional size
    // chosen earlier disappears from the view.
    applyFont(mainTree(), s.treeFont);
    applyFont(mainText(), s.textFont);
    setTextColour(mainText(), s.TextFontColor);
    RefreshFontTree();
    changeFont();
}

void InstallPreferencesHooks()
{
    // OK follows mnCG: off while a compile, build or extraction runs.
    Form1::hooks.Form2OkEnabled = [](bool on) {
        // Asked first, because instance() would otherwise build and load the window just to switch
        // its button.
        if (Form2::isLoaded())
            Form2::instance().Command19->setEnabled(on);
    };
}

void mnCG_Click()
{
    // Builds and loads the window on first use; an open one is reused and turned to this face.
    Form2::instance().openConfigurations();
}

void mnFontSetting_Click()
{
    Form2::instance().openFontSetting();
}

void RegisterPreferencesCommands(Form1 &form)
{
    // The command is registered under the function's name as text, so a renamed function does not
    // change what callers ask for.
    form.registerCommand(QStringLiteral("mnCG_Click"), [] { mnCG_Click(); });
    form.registerCommand(QStringLiteral("mnFontSetting_Click"), [] { mnFontSetting_Click(); });
}
