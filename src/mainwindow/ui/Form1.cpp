#include "mainwindow/ui/Form1.h"

#include "commands/EntryDrag.h"
#include "commands/OpenCommands.h"

#include "mainwindow/CaretMap.h"
#include "mainwindow/PreviewMode.h"
#include "mainwindow/ViewSwitch.h"
#include "mainwindow/ui/Artwork.h"
#include "mainwindow/ui/BackgroundColor.h"
#include "mainwindow/ui/CaptionLabel.h"
#include "mainwindow/ui/TabStrip.h"
#include "mainwindow/ui/TreeColumn.h"
#include "platform/EndSignals.h"
#include "platform/desktop/BackgroundJobs.h"
#include "platform/Folders.h"
#include "platform/KeyCodes.h"
#include "platform/MemoryReuse.h"
#include "platform/Sound.h"
#include "platform/UserInteraction.h"
#include "platform/ui/OnScreenWindow.h"
#include "platform/ui/WidgetInteraction.h"
#include "platform/windowdir/ui/WidgetWindows.h"
#include "session/FileOnDisk.h"
#include "session/LostInputCheck.h"
#include "session/MbmOpener.h"
#include "session/SessionReset.h"
#include "session/UndoSnapshots.h"
#include "shell/MainSettings.h"
#include "shell/Module1.h"
#include "shell/ShutdownPlan.h"
#include "shell/startup/Startup.h"
#include "shell/ui/Form4.h"
#include "shell/ui/MainWindowLink.h"
#include "shell/ui/Placeholders.h"
#include "shell/ui/WindowIcons.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDrag>
#include <QEventLoop>
#include <QFileInfo>
#include <QRegularExpression>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QSessionManager>
#include <QStatusBar>
#include <QStyle>
#include <QTextBlock>
#include <QTimer>
#include <QToolBar>
#include <QToolTip>
#include <QTreeWidget>
#include <QWindow>

#include <cstdlib>
#include <limits>
#include <new>
#include <system_error>
#include <thread>

using namespace mainwindow;
using windowdir::WidgetWindows;
using windowdir::WindowDirectory;
using windowdir::WindowHandle;
using windowdir::WindowRole;

namespace {
Form1 *g_form1 = nullptr;
QPointer<QWidget> g_explorer;
QPointer<QWidget> g_batch;

const QString kTitle = QStringLiteral("Corvane");
// How long an end gives the agents it started to finish before it ends them.
constexpr int kAgentEndWaitMs = 3000;

void centreOnScreen(QWidget *w)
{
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        w->move(area.x() + (area.width() - w->width()) / 2, area.y() + (area.height() - w->height()) / 2);
    }
}

void setWhiteBackground(QPlainTextEdit *w)
{
    QPalette p = w->palette();
    const QColor window = p.color(QPalette::Window);
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::Window, Qt::white); // the frame's shade follows it
    w->setPalette(p);
    // The scroll bars keep their own shade.
    for (QScrollBar *bar : {w->horizontalScrollBar(), w->verticalScrollBar()}) {
        QPalette own;
        own.setColor(QPalette::Window, window);
        bar->setPalette(own);
    }
}

QColor colorRef(qint32 v)
{
    return TabStrip::fromColorRef(v);
}

// A second start that handed a file over, on its connection.
class OfferSender : public HandOverSender
{
public:
    explicit OfferSender(std::shared_ptr<windowdir::Offer> offer) : m_offer(std::move(offer)) {}
    bool queued() override { return m_offer->queue(); }
    bool handedBack() const override { return m_offer->handedBack(); }
    void opening() override { m_offer->begin(); }
    void opened() override { m_offer->done(); }
    void notOpened(const QString &why) override { m_offer->refuse(why); }
    void cancelled() override { m_offer->cancel(); }
    void handBack() override { m_offer->handBack(); }

private:
    std::shared_ptr<windowdir::Offer> m_offer;
};

// The status bar's panels keep their design widths from the left; those past
// the bar's right edge are cut off there. A box layout would squeeze them
// into each other instead (together they are wider than the window). The
// strip covers the bar less a thin rim, so a panel is tall enough for its
// picture and for the descenders of its text.
class PanelStrip : public QWidget
{
public:
    explicit PanelStrip(QWidget *bar)
        : QWidget(bar)
    {
        bar->installEventFilter(this);
    }
    static constexpr int kGap = 2;

    void addPanel(QFrame *panel, QLabel *picture, QLabel *text)
    {
        m_panels.append({panel, picture, text});
        place();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (watched == parent() && e->type() == QEvent::Resize) {
            const QWidget *bar = parentWidget();
            setGeometry(0, 2, bar->width(), qMax(0, bar->height() - 3));
            place();
        }
        return false;
    }

private:
    struct Panel {
        QFrame *frame;
        QLabel *picture;
        QLabel *text;
    };

    void place()
    {
        int x = 2;
        const int h = height();
        for (const Panel &p : m_panels) {
            p.frame->setGeometry(x, 0, p.frame->width(), h);
            p.picture->move(2, (h - p.picture->height()) / 2);
            p.text->setGeometry(p.text->x(), 0, p.frame->width() - 6, h);
            x += p.frame->width() + kGap;
        }
    }

    QList<Panel> m_panels;
};

// The splash window reaches the main window through its link.
const bool g_linked = [] {
    MainWindowLink::load = [] { return static_cast<QWidget *>(&Form1::instance()); };
    MainWindowLink::startHandOverTimer = [] { Form1::instance().Timer3->start(); };
    return true;
}();

// The toolbar's positions: key and tool tip ("" for a separator).
struct ToolbarPosition {
    const char *key;
    const char *tip;
};
const ToolbarPosition kToolbar[] = {
    {"switch", "Switch the window"}, {"", ""},         {"new", "New Session"},     {"open", "Open Session"},
    {"close", "Close Session"},      {"save", "Save Session"}, {"", ""},           {"compile", "Compile"},
    {"build", "Build SIS File"},     {"stop build", "Stop Build"}, {"extract", "Extract SIS File"},
};

// The toolbar's keys and the commands they run (compared exactly).
const char *const kToolbarCommands[][2] = {
    {"new", "mnNew_Click"},         {"open", "mnOpen_Click"},   {"save", "mnSave_Click"},
    {"close", "mnClose_Click"},     {"switch", "Switch"},       {"compile", "mnCompile_Click"},
    {"build", "mnBuild_Click"},     {"stop build", "mnSB_Click"}, {"extract", "mnExtract_Click"},
};

} // namespace

Form1 &Form1::instance()
{
    if (!g_form1) {
        g_form1 = new Form1;
        g_form1->Form_Load();
    }
    return *g_form1;
}

bool Form1::isLoaded()
{
    return g_form1 != nullptr;
}

void Form1::unload()
{
    delete g_form1;
    // A main window loaded again (tests) starts without the end of the last.
    platform::forgetEndRequest();
}

// ---------------------------------------------------------------- building

Form1::Form1()
{
    setWindowTitle(kTitle);
    // Boxes asked while no window of ours is active stay above this one.
    WidgetInteraction::setMainWindow(this);
    setAcceptDrops(true);
    hooks.EnableMenu = [] {
        if (isLoaded())
            instance().EnableMenu();
    };
    hooks.DisableMenu = [] {
        if (isLoaded())
            instance().DisableMenu();
    };
    hooks.FileInfo = [](int node) {
        if (isLoaded())
            instance().FileInfo(node);
    };
    pendingInput.add(session::PendingInput::TextView, [this](session::PendingInput::Use) { return CompileTypedText(); });
    // The window's design font (Tahoma, 8.25 points) keeps the captions and
    // panels within their twips; without Tahoma the fallback face stands in.
    QFont design = font();
    design.setFamily(QStringLiteral("Tahoma"));
    design.setPointSizeF(8.25);
    setFont(design);
    m_client = new QWidget(this);
    setCentralWidget(m_client);
    layout = designLayout();

    // The command box: a hidden frame captioned "Command" holding one text
    // box, which other programs find by these texts and class names.
    Frame5 = new QGroupBox(QStringLiteral("Command"), this);
    Frame5->setObjectName(QStringLiteral("Frame5"));
    Text3 = new QLineEdit(Frame5);
    Text3->setObjectName(QStringLiteral("Text3"));
    Text3->setMaxLength(std::numeric_limits<int>::max()); // no length limit of its own
    Frame5->hide();

    buildMenus();
    buildToolbar();
    buildControls();
    buildStatusBar();
    buildTimers();
    wirePanels();
    wireModes();

    WidgetWindows &windows = WidgetWindows::instance();
    {
        WindowDirectory::Batch batch(windows.directory());
        // A main window loaded takes hand-overs (in tests, after the end of
        // the one before).
        windows.directory()->setEnding(false);
        windows.registerWindow(this, QStringLiteral("ThunderRT6FormDC"), WindowRole::Main);
        windows.registerChild(Frame5, QStringLiteral("ThunderRT6Frame"));
        const WindowHandle box = windows.registerChild(Text3, QStringLiteral("ThunderRT6TextBox"));
        // A file a second start hands over waits its turn in the receiver's
        // queue; its sender hears at once that it waits, and later how its
        // open went.
        windows.directory()->setOfferHandler(box, [this](const std::shared_ptr<windowdir::Offer> &offer) {
            receiver.handOver({offer->text(), std::make_shared<OfferSender>(offer)});
        });
    }
    // Key presses reach the main window before its controls; the events of
    // the controls this window handles come through the same filter.
    qApp->installEventFilter(this);
    m_built = true;

    // The design size until the set-up places the window.
    applyPlacement(m_placement);
}

Form1::~Form1()
{
    if (qApp)
        qApp->removeEventFilter(this);
    if (g_form1 == this)
        g_form1 = nullptr;
}

void Form1::buildMenus()
{
    QMenuBar *bar = menuBar();
    const auto sub = [this](QMenu *parent, const char *name, const QString &caption) {
        QMenu *m = parent ? parent->addMenu(caption) : new QMenu(caption, this);
        m->setObjectName(QLatin1String(name));
        m->menuAction()->setObjectName(QLatin1String(name));
        m_menus.insert(QLatin1String(name), m);
        m_actions.insert(QLatin1String(name), m->menuAction());
        return m;
    };
    const auto top = [this, bar](const char *name, const QString &caption, bool onBar) {
        QMenu *m = new QMenu(caption, this);
        m->setObjectName(QLatin1String(name));
        m->menuAction()->setObjectName(QLatin1String(name));
        if (onBar)
            bar->addMenu(m);
        m_menus.insert(QLatin1String(name), m);
        m_actions.insert(QLatin1String(name), m->menuAction());
        return m;
    };
    const auto item = [this](QMenu *m, const char *name, const QString &caption, const char *keys = nullptr) {
        // A menu takes "&" as a mnemonic mark and hides it; captions are shown as written.
        QAction *a = m->addAction(QString(caption).replace(u'&', QStringLiteral("&&")));
        a->setObjectName(QLatin1String(name));
        if (keys)
            a->setShortcut(QKeySequence(QLatin1String(keys)));
        m_actions.insert(QLatin1String(name), a);
        const QString handler = QLatin1String(name) + QStringLiteral("_Click");
        connect(a, &QAction::triggered, this, [this, handler] { runCommand(handler); });
        return a;
    };

    QMenu *file = top("mnFile", "File", true);
    item(file, "mnNew", "New Session", "Ctrl+N");
    item(file, "mnOpen", "Open Session", "Ctrl+O");
    QMenu *recentMenu = sub(file, "mnRecent", "Recent Sessions");
    for (int i = 1; i <= 10; ++i)
        item(recentMenu, QByteArray("mnMRU" + QByteArray::number(i)).constData(), QStringLiteral("MRU%1").arg(i));
    item(file, "mnSave", "Save Session", "Ctrl+S");
    item(file, "mnSaveAs", "Save Session As...");
    file->addSeparator();
    item(file, "mnClose", "Close Session", "Ctrl+T");
    file->addSeparator();
    item(file, "mnExit", "Exit", "Ctrl+E");

    QMenu *ed = top("mnEd", "Edit", true);
    item(ed, "mnUndo1", "Undo            ", "Ctrl+Z");
    item(ed, "mnRedo1", "Redo           ", "Ctrl+Y");
    ed->addSeparator();
    item(ed, "mnCut", "Cut", "Ctrl+X");
    item(ed, "mnCopy", "Copy", "Ctrl+C");
    item(ed, "mnPaste", "Paste  Before", "Ctrl+V");
    item(ed, "mnPasteA", "Paste After", "Ctrl+B");
    ed->addSeparator();
    item(ed, "mnDel", "Delete", "Ctrl+D");
    item(ed, "mnDA", "Delete All           ", "Ctrl+A");
    for (QAction *a : ed->actions())
        if (!a->shortcut().isEmpty())
            m_editShortcuts.insert(a, a->shortcut());

    QMenu *ed3 = top("mnED3", "Edit", true);
    item(ed3, "mnUndo3", "Undo           ");
    ed3->addSeparator();
    item(ed3, "mnCut3", "Cut                                ");
    item(ed3, "mnCopy3", "Copy                    ");
    item(ed3, "mnPaste3", "Paste                     ");
    ed3->addSeparator();
    item(ed3, "mnDel3", "Delete               ");
    item(ed3, "mnDA3", "Delete All");
    ed3->addSeparator();
    item(ed3, "mnFind", "Find...");

    QMenu *mode = top("mnMode", "Mode", true);
    item(mode, "mnPreview", "Preview & Extract Mode");
    item(mode, "mnEditMode", "Edit Mode            ");

    QMenu *tool = top("mnTool", "Tools", true);
    item(tool, "mnExplor", "SIS Explorer", "F7");
    item(tool, "mnBatchExtraction", "Batch Files...", "F11");
    item(tool, "mnOpenMBM", "Edit MBM File", "F9");
    item(tool, "mnMK", "Digitally Sign Tools        ", "F12");
    QMenu *extractSis = sub(tool, "mnExtractSIS", "Extract SIS File");
    item(extractSis, "mnExtractFile2", "Extract Selected File", "Ctrl+F12");
    item(extractSis, "mnExtract", "Extract All Files", "F8");
    tool->addSeparator();
    QMenu *cl = sub(tool, "mnCL", "Collect Files");
    item(cl, "mnCLF", "From Folders", "F5");
    item(cl, "mnCLS", "From Search...", "F6");
    tool->addSeparator();
    item(tool, "mnCompile", "Compile             ", "F2");
    item(tool, "mnCancelCompile", "Cancel Compilation", "Ctrl+F2");
    QAction *b23 = tool->addSeparator();
    b23->setObjectName(QStringLiteral("b23"));
    m_actions.insert(QStringLiteral("b23"), b23);
    item(tool, "mnBuild", "Build SIS File        ", "F3");
    item(tool, "mnSB", "Stop Build         ", "F4");

    QMenu *ets = top("mnETS", "Extras", true);
    QMenu *title = sub(ets, "mnFileTitle", "File Title");
    item(title, "mnSelPlatform", "Device Platform");
    item(title, "mnPI", "Package Info         ");
    item(title, "mnPC", "Package Name         ");
    item(title, "mnRQ", "Prerequisites         ");
    item(title, "mnVendorLogo", "Vendor Name / Logo");
    QMenu *et = sub(ets, "mnEt", "Entries");
    item(et, "mnIS", "Copy Files");
    item(et, "mnES", "Embedded SIS File      ");
    item(et, "mnST", "Show Text");
    item(et, "mnRM", "Remove Files");
    item(et, "mnOL", "Option List");
    item(et, "mnCB", "Condition Blocks");
    item(et, "mnComment", "Comment");
    item(et, "mnCap", "Capabilities ");
    item(et, "mnManualScript", "Manual Script");
    item(ets, "mnChangePlatform", "Change Device Platform");
    ets->addSeparator();
    item(ets, "mnBL", "Built Log");
    ets->addSeparator();
    item(ets, "mnSwitch", "Switch Window");
    item(ets, "mnCG", "Configurations");
    item(ets, "mnFontSetting", "Font Setting...");
    ets->addSeparator();
    item(ets, "mnPP", "Project Properties");

    QMenu *help = top("mnHelp", "Help", true);
    item(help, "mnHelpCont", "Content...                   ", "F1");
    item(help, "mnHowto", "Re-Package Tips...");
    item(help, "mnHowto2", "Create SIS File for Series60 3rd Edition Tips...");
    help->addSeparator();
    item(help, "mnCheckUpdate", "Update Corvane...");
    item(help, "mnUpdate", QStringLiteral("Corvane on Symbian Forum...") + QString(10, QLatin1Char(' ')));
    item(help, "mnhome", "Corvane Home");
    help->addSeparator();
    item(help, "mnversion", "Version History");
    mnAbout = item(help, "mnAbout", "About Corvane              ");

    // The popups stay off the menu bar.
    QMenu *pop = top("mnpop", "pop", false);
    QMenu *ed2 = sub(pop, "mnED2", "Edit                   ");
    item(ed2, "mnUndo2", "Undo               ");
    item(ed2, "mnRedo2", "Redo");
    ed2->addSeparator();
    item(ed2, "mnCut2", "Cut             ");
    item(ed2, "mnCopy2", "Copy          ");
    item(ed2, "mnPaste2", "Paste  Before");
    item(ed2, "mnPasteA2", "Paste After");
    ed2->addSeparator();
    item(ed2, "mnDel2", "Delete           ");
    item(ed2, "mnDA2", "Delete All");
    QMenu *et2 = sub(pop, "mnET2", "Insert Entry               ");
    item(et2, "mnIS2", "Copy Files");
    item(et2, "mnES2", "Embedded SIS Files");
    item(et2, "mnST2", "Show Text");
    item(et2, "mnRM2", "Remove Files");
    item(et2, "mnOL2", "Option List");
    item(et2, "mnCB2", "Condition Blocks");
    item(et2, "mnComment2", "Comment");
    item(et2, "mnCap2", "Capabilities          ");
    item(et2, "mnManualScript2", "Manual Script");
    item(pop, "mnEdEt", "Edit Session");
    item(pop, "mnExpand", "Expand All");
    pop->addSeparator();
    QMenu *props = sub(pop, "mnProperties", "Properties");
    item(props, "mnProp", "Project Properties");
    item(pop, "mnOpenWith", "Open...");
    QMenu *ex2 = sub(pop, "mnExtract2", "Extract...");
    item(ex2, "mnExtractFileToFolder", "Extract Selected File As...");
    item(ex2, "mnExtractFile", "Extract Selected File   ");
    item(ex2, "mnExtractAll", "Extract All Files              ");
    pop->addSeparator();
    item(pop, "mnHelpContent", "Help...");
    pop->addSeparator();
    mnAbout2 = item(pop, "mnAbout2", "About...");
    pop->addSeparator();
    item(pop, "mnExit2", "Exit");

    QMenu *pop2 = top("mnPop2", "pop2", false);
    item(pop2, "mnOpenFolder", "Open containing folder     ");
    item(pop2, "mnPaste4", "Paste     ");
    pop2->addSeparator();
    item(pop2, "mnSA4", "Select All");
    item(pop2, "mnDSA", "Deselect All             ");
    pop2->addSeparator();
    item(pop2, "mnDel4", "Remove");
    item(pop2, "mnCLA", "Clear All                ");

    QMenu *pop3 = top("mnpop3", "pop3", false);
    item(pop3, "mnEtr", "Extract File");
    item(pop3, "mnEtrA", "Extract All");
    pop3->addSeparator();
    item(pop3, "mnExport", "Export As Session");

    QMenu *pop4 = top("mnpop4", "pop4", false);
    item(pop4, "mnExportAs", "Export SIS File AS...");
    item(pop4, "mnExportSIS", "Export SIS File");

    // The actions work while their menus are closed (shortcuts).
    for (QAction *a : std::as_const(m_actions))
        if (!a->menu())
            addAction(a);
    // Which top menu (a menu of the bar or a popup) holds each item.
    const std::function<void(QMenu *, QMenu *)> holdings = [&](QMenu *top, QMenu *m) {
        for (QAction *a : m->actions()) {
            m_topMenuOf.insert(a, top);
            if (a->menu())
                holdings(top, a->menu());
        }
    };
    for (QMenu *m : std::as_const(m_menus))
        if (m->parent() == this)
            holdings(m, m);

    // Handlers of this window.
    registerCommand(QStringLiteral("mnAbout_Click"), [this] { mnAbout_Click(); });
    registerCommand(QStringLiteral("mnAbout2_Click"), [this] { mnAbout_Click(); });
    registerCommand(QStringLiteral("mnCancelCompile_Click"), [this] { mnCancelCompile_Click(); });
    registerCommand(QStringLiteral("mnSwitch_Click"), [this] { Switch(); });
    registerCommand(QStringLiteral("Switch"), [this] { Switch(); });
    registerCommand(QStringLiteral("mnExit_Click"), [this] { close(); });
    registerCommand(QStringLiteral("mnExit2_Click"), [this] { close(); });
    registerCommand(QStringLiteral("mnExpand_Click"), [this] { mnExpand_Click(); });
}

void Form1::buildToolbar()
{
    tbToolBar = new QToolBar(m_client);
    tbToolBar->setObjectName(QStringLiteral("tbToolBar"));
    tbToolBar->setIconSize(QSize(16, 16));
    tbToolBar->setMovable(false);
    for (const ToolbarPosition &p : kToolbar) {
        const QString key = QLatin1String(p.key);
        QAction *a = nullptr;
        if (key.isEmpty()) {
            a = tbToolBar->addSeparator();
        } else {
            a = tbToolBar->addAction(artwork::toolbarImage(key), QString());
            a->setToolTip(QLatin1String(p.tip));
            a->setData(key);
            a->setObjectName(QStringLiteral("tb_") + key);
            connect(a, &QAction::triggered, this, [this, key] { tbToolBar_ButtonClick(key); });
        }
        m_toolbarButtons.append(a);
    }
    Line1 = new QFrame(m_client);
    Line1->setFrameShape(QFrame::HLine);
    setTextColour(Line1, QColor(0x80, 0x80, 0x80));
    Line2 = new QFrame(m_client);
    Line2->setFrameShape(QFrame::HLine);
    setTextColour(Line2, Qt::white);
}

void Form1::buildControls()
{
    const auto captionBox = [this](const char *outer, const char *inner, const QColor &colour, QLabel *&label) {
        auto *frame = new QFrame(m_client);
        frame->setObjectName(QLatin1String(outer));
        frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label = new CaptionLabel(frame);
        label->setObjectName(QLatin1String(inner));
        setTextColour(label, colour);
        QFont small = label->font();
        small.setPointSizeF(7.5); // the caption boxes keep their design widths; a longer text shrinks further
        label->setFont(small);
        label->setMouseTracking(true);
        return frame;
    };
    Picture2 = captionBox("Picture2", "Picture4", colorRef(0x8000), Picture4);
    Picture5 = captionBox("Picture5", "Picture6", colorRef(0xFF0000), Picture6);
    Picture10 = captionBox("Picture10", "Picture11", colorRef(0x80FF), Picture11);

    XTab1 = new TabStrip(m_client);
    XTab1->setObjectName(QStringLiteral("XTab1"));
    Frame1 = new QFrame(m_client);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setAcceptDrops(true);
    TreeView1 = new QTreeWidget(Frame1);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setUniformRowHeights(true);
    // Long entries scroll sideways: the column is fitted at Expand All.
    TreeView1->header()->setStretchLastSection(false);
    TreeView1->setMouseTracking(true);
    TreeView1->viewport()->setMouseTracking(true);
    // A block node shows its expanded image while open.
    connect(TreeView1, &QTreeWidget::itemExpanded, this, [](QTreeWidgetItem *it) {
        const QString open = it->data(0, Qt::UserRole + 1).toString();
        if (!open.isEmpty())
            it->setIcon(0, artwork::treeImage(open));
    });
    Text1 = new QPlainTextEdit(Frame1);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setLineWrapMode(QPlainTextEdit::NoWrap);
    setWhiteBackground(Text1);
    Text2 = new QPlainTextEdit(m_client);
    Text2->setObjectName(QStringLiteral("Text2"));
    Text2->setReadOnly(true);
    Text2->setFrameStyle(QFrame::NoFrame);
    setWhiteBackground(Text2);
    setTextColour(Text2, colorRef(0xCCCC99));
    Text2->hide();

    XTab2 = new TabStrip(m_client);
    XTab2->setObjectName(QStringLiteral("XTab2"));
    const auto page = [this](const char *name) {
        auto *f = new QFrame(XTab2);
        f->setObjectName(QLatin1String(name));
        return f;
    };
    const auto tree = [](QWidget *parent, const char *name) {
        auto *t = new QTreeWidget(parent);
        t->setObjectName(QLatin1String(name));
        t->setHeaderHidden(true);
        return t;
    };
    Picture9 = page("Picture9");
    TreeView3 = tree(Picture9, "TreeView3");
    TreeView2 = tree(Picture9, "TreeView2");
    Picture13 = new QLabel(Picture9);
    Picture13->setObjectName(QStringLiteral("Picture13"));
    setTextColour(Picture13, colorRef(33023));
    // The other pages' controls are made when first needed.
    Picture16 = page("Picture16");
    Picture12 = page("Picture12");
    Picture1 = page("Picture1");
    pc = page("pc");
    pc->resize(twipsToPixels(2460, dpi()), twipsToPixels(6495, dpi()));

    Picture3 = new QFrame(m_client);
    Picture3->setObjectName(QStringLiteral("Picture3"));
    Picture3->hide();
}

void Form1::buildStatusBar()
{
    StatusBar1 = new QStatusBar(m_client);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    QFont small = StatusBar1->font();
    small.setPointSizeF(7.5); // the panels keep their design widths
    StatusBar1->setFont(small);
    auto *strip = new PanelStrip(StatusBar1);
    const int widths[] = {2000, 3000, 1500, 1500, 3000, 14400};
    for (int i = 0; i < 6; ++i) {
        auto *panel = new QFrame(strip);
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setFixedWidth(twipsToPixels(widths[i], dpi()));
        auto *picture = new QLabel(panel);
        auto *text = new QLabel(panel);
        picture->resize(16, 16);
        picture->hide();
        text->move(4, 0);
        m_panelPicture.append(picture);
        m_panelText.append(text);
        strip->addPanel(panel, picture, text);
    }
}

void Form1::buildTimers()
{
    const auto timer = [this](int ms, bool running) {
        auto *t = new QTimer(this);
        t->setInterval(ms);
        if (running)
            t->start();
        return t;
    };
    Timer1 = timer(200, false);
    Timer2 = timer(200, false);
    Timer3 = timer(2000, false);
    Timer4 = timer(1000, false);
    Timer5 = timer(200, false);
    Timer6 = timer(100, false);
    Timer7 = timer(100, true);
    Timer8 = timer(10000, true);
    Timer9 = timer(500, false);
    Timer10 = timer(200, true);
    Timer11 = timer(100, false);
    Timer12 = timer(400, false);
    Timer13 = timer(200, false);
    connect(Timer1, &QTimer::timeout, this, &Form1::Timer1_Timer);
    connect(Timer3, &QTimer::timeout, this, &Form1::Timer3_Timer);
    connect(Timer4, &QTimer::timeout, this, &Form1::Timer4_Timer);
    connect(Timer6, &QTimer::timeout, this, &Form1::Timer6_Timer);
    connect(Timer7, &QTimer::timeout, this, &Form1::Timer7_Timer);
    connect(Timer8, &QTimer::timeout, this, &Form1::Timer8_Timer);
    connect(Timer9, &QTimer::timeout, this, &Form1::Timer9_Timer);
    connect(Timer12, &QTimer::timeout, this, &Form1::Timer12_Timer);
}

// ---------------------------------------------------------------- commands

void Form1::registerCommand(const QString &name, std::function<void()> handler)
{
    m_commands.insert(name, std::move(handler));
}

bool Form1::runCommand(const QString &name)
{
    const auto it = m_commands.constFind(name);
    if (it == m_commands.constEnd() || !*it)
        return false;
    // A command that reads the files still being written waits for their end.
    if (state.IsWritingPackageFiles && mainwindow::waitsForPackageFiles(name))
        return true;
    if (isBuildRunning() && mainwindow::waitsForBuild(name))
        return true;
    const std::function<void()> handler = *it; // the handler may re-register itself
    if (leavesSessionAlone(name))
        handler();
    else
        runChange(handler);
    showSessionMark();
    return true;
}

bool Form1::runChange(const std::function<void()> &change)
{
    if (m_changeDepth == 0) {
        // A placed edit may add or remove lines: the entry the user pointed
        // at stays the one the change acts on, not the one now at its number.
        const int before = session.SelectedNodeIndex;
        const auto nodeText = [this](int i) {
            return i >= 1 && i <= session.tree.count() ? session.tree.node(i).text() : QString();
        };
        const QString pointed = nodeText(before);
        const QString script = session.SessionScript;
        if (!placePendingInput(session::PendingInput::Use::Write))
            return false;
        if (!pointed.isEmpty() && session.SessionScript != script) {
            int best = 0;
            for (int i = 1; i <= session.tree.count(); ++i)
                if (nodeText(i) == pointed && (best == 0 || qAbs(i - before) < qAbs(best - before)))
                    best = i;
            if (best != 0) {
                session.SelectedNodeIndex = best;
                if (QTreeWidgetItem *item = treeItem(best))
                    TreeView1->setCurrentItem(item);
            }
        }
    }
    struct Depth {
        int &d;
        explicit Depth(int &depth) : d(depth) { ++d; }
        ~Depth() { --d; }
    } depth(m_changeDepth);
    change();
    return true;
}

QAction *Form1::toolbarButton(const QString &key) const
{
    for (QAction *a : m_toolbarButtons)
        if (!a->isSeparator() && a->data().toString() == key)
            return a;
    return nullptr;
}

QAction *Form1::toolbarButtonAt(int position) const
{
    return position >= 1 && position <= m_toolbarButtons.size() ? m_toolbarButtons.at(position - 1) : nullptr;
}

void Form1::tbToolBar_ButtonClick(const QString &key)
{
    for (const auto &row : kToolbarCommands)
        if (key == QLatin1String(row[0])) {
            runCommand(QLatin1String(row[1]));
            return;
        }
}

// ---------------------------------------------------------------- status bar

QString Form1::panelText(int panel) const
{
    return panel >= 1 && panel <= 6 ? m_panelText[panel - 1]->text() : QString();
}

bool Form1::panelHasPicture(int panel) const
{
    return panel >= 1 && panel <= 6 && !m_panelPicture[panel - 1]->isHidden();
}

void Form1::setPanel(int panel, const QString &text)
{
    if (panel >= 1 && panel <= 6)
        m_panelText[panel - 1]->setText(text);
}

void Form1::setBuildPanel(const QString &text)
{
    m_buildPanel = text;
    setPanel(1, text);
}

void Form1::setPanelPicture(int panel, const QPixmap &picture)
{
    if (panel < 1 || panel > 6)
        return;
    QLabel *p = m_panelPicture[panel - 1];
    QLabel *t = m_panelText[panel - 1];
    p->setPixmap(picture);
    p->setVisible(!picture.isNull());
    t->move(picture.isNull() ? 4 : 21, t->y());
}

// ---------------------------------------------------------------- geometry

double Form1::dpi() const
{
    if (QScreen *s = screen())
        return s->logicalDotsPerInchY();
    return 96;
}

LayoutFrame Form1::layoutFrame() const
{
    const double d = dpi();
    LayoutFrame f;
    f.W = pixelsToTwips(width(), d) + kBorderAllowanceTwips;
    f.H = pixelsToTwips(height(), d) + kTitleAllowanceTwips;
    f.toolbarTop = 0;
    f.statusTop = pixelsToTwips(StatusBar1->y(), d);
    f.panel2Left = pixelsToTwips(m_panelText[1]->parentWidget()->mapTo(m_client, QPoint()).x(), d);
    f.panel2Width = pixelsToTwips(m_panelText[1]->parentWidget()->width(), d);
    return f;
}

shell::WindowPlacement Form1::placementTwips() const
{
    const double d = dpi();
    shell::WindowPlacement p;
    const QRect frame = frameGeometry();
    p.left = pixelsToTwips(frame.x(), d);
    p.top = pixelsToTwips(frame.y(), d);
    p.width = pixelsToTwips(width(), d) + kBorderAllowanceTwips;
    p.height = pixelsToTwips(height(), d) + kTitleAllowanceTwips;
    // Unchanged since it was set: the twips as they were (no rounding drift).
    const auto same = [d](double a, double b) { return twipsToPixels(a, d) == twipsToPixels(b, d); };
    if (same(p.left, m_placement.left) && same(p.top, m_placement.top) && same(p.width, m_placement.width)
        && same(p.height, m_placement.height))
        return m_placement;
    return p;
}

void Form1::applyPlacement(const shell::WindowPlacement &p)
{
    const double d = dpi();
    m_placement = p;
    const int w = qMax(1, twipsToPixels(p.width - kBorderAllowanceTwips, d));
    const int h = qMax(1, twipsToPixels(p.height - kTitleAllowanceTwips, d));
    resize(w, h);
    move(twipsToPixels(p.left, d), twipsToPixels(p.top, d));
}

void Form1::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    AdjustForm();
}

void Form1::AdjustForm()
{
    if (!StatusBar1)
        return;
    // The bars first: the toolbar at the top, the status bar at the bottom.
    const int sbh = twipsToPixels(315, dpi());
    tbToolBar->setGeometry(0, 0, m_client->width(), tbToolBar->sizeHint().height());
    StatusBar1->setGeometry(0, qMax(0, m_client->height() - sbh), m_client->width(), sbh);
    mainwindow::AdjustForm(layoutFrame(), layout);
    applyLayout();
    ChangeTab();
}

void Form1::applyLayout()
{
    const double d = dpi();
    const auto put = [d](QWidget *w, const TwipsRect &r) {
        w->setGeometry(twipsToPixels(r.left, d), twipsToPixels(r.top, d), qMax(0, twipsToPixels(r.width, d)),
                       qMax(0, twipsToPixels(r.height, d)));
    };
    put(Picture3, layout.Picture3);
    put(Picture2, layout.Picture2);
    put(Picture10, layout.Picture10);
    put(Picture5, layout.Picture5);
    for (QFrame *f : {Picture2, Picture5, Picture10})
        f->findChild<QLabel *>()->setGeometry(2, 1, qMax(0, f->width() - 4), qMax(0, f->height() - 2));
    put(XTab1, layout.XTab1);
    put(XTab2, layout.XTab2);
    put(Frame1, layout.Frame1);
    put(TreeView1, layout.TreeView1);
    put(Text1, layout.Text1);
    treecolumn::widenToView(TreeView1);
    put(Text2, layout.Text2);
    put(Picture9, {layout.Picture9.left, layout.Picture9.top, 2450, layout.Picture9.height});
    put(Picture1, {layout.Picture1.left, layout.Picture1.top, 2500, layout.Picture1.height});
    put(pc, {layout.pc.left, layout.pc.top, 2500, layout.pc.height});
    put(Picture12, {layout.Picture12.left, layout.Picture12.top, 2700, layout.Picture12.height});
    put(Picture16, layout.Picture16);
    XTab2->setVisible(layout.XTab2Visible);
    // The palettes share the quick-menu page.
    const int pw = Picture9->width(), ph = Picture9->height();
    TreeView3->setGeometry(0, 0, pw, qMin(ph / 3, twipsToPixels(1500, d)));
    TreeView2->setGeometry(0, TreeView3->height() + 4, pw, qMax(0, ph - TreeView3->height() - 30));
    Picture13->setGeometry(0, qMax(0, ph - 22), pw, 20);
    placePageControls();
    const int y = tbToolBar->height();
    Line1->setGeometry(0, y, twipsToPixels(layout.lineRight, d), 1);
    Line2->setGeometry(0, y + 1, twipsToPixels(layout.lineRight, d), 1);
    Frame1->raise();
    Text2->raise();
    Picture3->raise();
}


// ---------------------------------------------------------------- load and activation

void Form1::Form_Load()
{
    // A Quillon left over from an earlier run is told to close, and what
    // the jobs of a run killed before its shutdown left goes.
    WindowDirectory *dir = WindowDirectory::instance();
    const WindowHandle quillon = dir->findWindow(QString(), QStringLiteral("Quillon"));
    if (!quillon.isNull()) {
        dir->postCancelMode(quillon);
        dir->postClose(quillon);
    }
    shell::removeKilledRunFiles(Module1::ToolFolder);
    // The set-up reads the store once; what is missing is stored as it goes.
    m_setUpReader = shell::storeReader();
    state.SourceExtensions =
        shell::splitSourceExtensions(m_setUpReader(QStringLiteral("general"), QStringLiteral("RepExt"), QString()));
    state.SourceNameStyle =
        shell::toWholeNumber(m_setUpReader(QStringLiteral("general"), QStringLiteral("RepName"), QStringLiteral("0")))
            .value_or(0);
    Module1::SetWindowIcons(this, QStringLiteral("CV"), true);
    Form1Init();
    m_setUpReader = nullptr;
    if (hooks.ChangeFont)
        hooks.ChangeFont();
    // A program file not named "Corvane" (a renamed copy, a test program)
    // runs without the companion agents.
    if (QFileInfo(folders::programFilePath()).completeBaseName() != QLatin1String("Corvane")
        && !Module1::AgentsDisabled)
        Module1::AgentsDisabled = true;
}

void Form1::drawCaptions()
{
    Picture4->setText(state.IsPkgEditorView ? QStringLiteral("     PKG Editor") : QStringLiteral("  Session Editor"));
    Picture6->setText(session.TargetPlatform != 0 ? QStringLiteral("        Series60 3rd Edition")
                                                  : QStringLiteral("    Series60 1st and 2nd Edition"));
    Picture11->setText(mainwindow::bannerText(session.IsEditMode));
}

void Form1::Form_Activate()
{
    drawCaptions();
    const QString own = folders::joinPath(folders::programFolder(), QStringLiteral("Ambrik"));
    const QString installed = Module1::InstallFolder + QStringLiteral("/Ambrik");
    if (QFileInfo(own).isFile() || QFileInfo(installed).isFile() || Module1::AgentsDisabled)
        return;
    Module1::AgentsDisabled = true;
    // Asked once the activation is over: a box's loop run inside Qt's change
    // of the active window left it holding a window that was gone, and the
    // next activation crashed.
    QMetaObject::invokeMethod(this, [this] {
        ++m_modalDepth;
        {
            const WidgetInteraction::AskingWindow asking(this);
            MsgBox(QStringLiteral("Corvane Error: File Ambrik not found"), MsgButtons::Ok, MsgIcon::Critical, kTitle);
        }
        --m_modalDepth;
        // Through the normal close, so that a changed session can still be
        // saved; a close cancelled there keeps the program running without
        // agents.
        close();
    }, Qt::QueuedConnection);
}

bool Form1::event(QEvent *event)
{
    // Only the first showing leaves the converter in front. The window is
    // mapped once this event has been handled: then it goes below, since a
    // window manager may stack a new window on top even without the focus.
    if (event->type() == QEvent::Show && m_showBehindConverter) {
        m_showBehindConverter = false;
        QMetaObject::invokeMethod(this, [this] {
            setAttribute(Qt::WA_ShowWithoutActivating, false);
            lower();
        }, Qt::QueuedConnection);
    }
    if (event->type() == QEvent::WindowActivate) {
        const bool result = QMainWindow::event(event);
        Form_Activate();
        return result;
    }
    return QMainWindow::event(event);
}

bool Form1::Form_KeyPress(int keyCode)
{
    Form4 *splash = Form4::loaded();
    if (keyCode >= 0 && keyCode <= 255 && splash && splash->isVisible()) {
        Form4::Unload();
        return true;
    }
    return false;
}

void Form1::Frame1_Click()
{
    if (Form4 *f = Form4::loaded())
        f->hide();
}

void Form1::mnAbout_Click()
{
    Timer3->stop();
    if (Form4 *f = Form4::loaded(); f && f->isVisible())
        Form4::Unload();
    Form4::Show();
}

void Form1::mnCancelCompile_Click()
{
    cancelToken = true;
    Module1::IsCompileCancelRequested = true;
}

bool Form1::modalShown() const
{
    return m_modalDepth > 0 || QApplication::activeModalWidget() != nullptr;
}

// ---------------------------------------------------------------- the compile

session::SessionEnvironment Form1::environment(bool reportCompiles) const
{
    session::SessionEnvironment env;
    env.compiler = const_cast<cv::compiler::ScriptCompiler *>(&compiler);
    env.compileHook = [self = const_cast<Form1 *>(this), reportCompiles](const cv::compiler::CompileInput &in) {
        return reportCompiles ? self->reportedCompile(in) : self->runCompile(in);
    };
    env.filters = state.settings.filters;
    env.colours = state.settings.entryColours();
    env.toolFolder = Module1::ToolFolder;
    env.programVersion = Module1::ProgramVersion;
    env.undoLimit = state.settings.UndoLimit;
    return env;
}

cv::compiler::CompileResult Form1::runCompile(cv::compiler::CompileInput in)
{
    cv::compiler::CompileResult result;
    if (m_compiling || compiler.isCompiling())
        return result; // Busy
    // A cancel pressed while nothing was compiling must not cancel this one.
    cancelToken = false;
    Module1::IsCompileCancelRequested = false;
    in.cancelRequested = &cancelToken;
    m_compiling = true;
    Module1::IsCompiling = true;
    state.IsRendering = true;

    // A script too large for the memory left stops its compile as a cancel
    // does (nothing applied), said once it is over; on the worker the
    // failure would end the program.
    bool outOfMemory = false;
    const auto compileCatching = [&] {
        try {
            result = compiler.compile(in);
        } catch (const std::bad_alloc &) {
            result = cv::compiler::CompileResult{};
            result.status = cv::compiler::CompileStatus::Cancelled;
            outOfMemory = true;
        }
    };
    if (in.script.isEmpty()) {
        // Nothing to wait for (the start and every Close Session): no worker
        // thread and no local loop, which cost a millisecond of every start.
        compileCatching();
    } else {
        // The compile never yields; it runs on a worker while this waits in a
        // local loop, so the window repaints and Cancel Compilation can act.
        QEventLoop loop;
        std::thread worker;
        try {
            worker = std::thread([&] {
                compileCatching();
                QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
            });
        } catch (const std::exception &) {
            // No thread could be made (the memory left is short: a
            // std::system_error, or std::bad_alloc for its state): the
            // compile runs here, the window waiting for it.
        }
        if (worker.joinable()) {
            loop.exec();
            worker.join();
        } else {
            compileCatching();
        }
    }

    state.IsRendering = false;
    Module1::IsCompiling = false;
    m_compiling = false;
    if (outOfMemory)
        sayNotEnoughMemory(QStringLiteral("The script was not compiled"));
    if (m_closePending) {
        m_closePending = false;
        QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
    }
    return result;
}

void Form1::sayNotEnoughMemory(const QString &what)
{
    // Room for the box itself: the work that ran out took the rest.
    platform::ReleasedReserve room;
    ++m_modalDepth;
    MsgBox(what + QStringLiteral(": not enough memory"), MsgButtons::Ok, MsgIcon::Critical, kTitle);
    --m_modalDepth;
}

cv::compiler::CompileResult Form1::reportedCompile(const cv::compiler::CompileInput &in)
{
    // A compile that cannot run tells nothing.
    if (m_compiling || compiler.isCompiling())
        return {};
    showFilterWarning(in.filters, in.TargetPlatform);
    cv::compiler::CompileResult r = runCompile(in);
    showCompileErrors(r.errors);
    return r;
}

void Form1::showFilterWarning(const cv::compiler::SessionFilters &filters, int targetPlatform)
{
    const QString feature = cv::compiler::featureCheckText(filters, targetPlatform);
    if (feature.isEmpty())
        return;
    ++m_modalDepth;
    MsgBox(feature, MsgButtons::Ok, MsgIcon::Exclamation, kTitle);
    --m_modalDepth;
}

void Form1::showCompileErrors(const QStringList &errors)
{
    for (const QString &e : errors) {
        ++m_modalDepth;
        MsgBox(e, MsgButtons::Ok, MsgIcon::None, kTitle);
        --m_modalDepth;
    }
}

void Form1::showCompileReport()
{
    setPanel(5, session.tree.isEmpty() ? QString() : session.CompileReport);
}

void Form1::compileStarted()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TreeView1->setEnabled(false);
    DisableMenu();
    setPanel(1, QStringLiteral("Compiling..."));
    setPanelPicture(1, artwork::busyIcon());
    setPanel(2, QStringLiteral("please wait..."));
    setPanel(5, QString());
    if (hooks.OtherWindowsBusy)
        hooks.OtherWindowsBusy();
    state.IsDraggingEntry = false;
    XTab1->setEnabled(false);
}

void Form1::compileEnded()
{
    showReady();
    TreeView1->setEnabled(true);
    XTab1->setEnabled(true);
    QApplication::restoreOverrideCursor();
}

Form1::RenderStatus Form1::Render(const QString &script)
{
    if (m_compiling || compiler.isCompiling())
        return RenderStatus::Busy;
    bool takesTypedText = false;
    if (typedTextPending()) {
        const QString typed = textValue();
        // The typed text's own compile (the recompile question's Yes, a
        // build's compile of the view) is its placing; any other script was
        // made without it and would overwrite it.
        takesTypedText = script == typed || script == recompileScript(typed);
        if (!takesTypedText) {
            // A route that came here without placing the text first (every
            // command's gate does): the tests' check names it, the program
            // places the text now, as the gate would have.
            session::reportLostInput(QStringLiteral("a compile came while the PKG view held typed text"));
            // (`script` may be the session's own script, which the placing
            // changes: compared as it came.)
            const QString given = script, shown = m_viewScript, before = session.SessionScript;
            if (!placePendingInput(session::PendingInput::Use::Write) || typedTextPending())
                return RenderStatus::Cancelled;
            // The session holds the typed text now. The script given was
            // made from the one before: a plain recompile of what the view
            // showed is done; any other change is refused, not compiled
            // over the text. (Text the user let go is no obstacle.)
            if (session.SessionScript != before)
                return given == shown ? RenderStatus::Done : RenderStatus::Cancelled;
        }
    }
    QString text = script;
    if (hooks.sessionCompiling)
        hooks.sessionCompiling(text);
    showFilterWarning(state.settings.filters, session.TargetPlatform);
    const cv::compiler::CompileInput in = compileInput(text);

    compileStarted();
    cv::compiler::CompileResult r = runCompile(in);
    if (r.status == cv::compiler::CompileStatus::Busy) {
        compileEnded();
        return RenderStatus::Busy;
    }
    if (r.status == cv::compiler::CompileStatus::Cancelled) {
        // Nothing applied: the session and the views stay as they were.
        compileEnded();
        EnableMenu();
        return RenderStatus::Cancelled;
    }

    session.tree = std::move(r.tree);
    session.SessionScript = r.SessionScript;
    session.state = std::move(r.state);
    session.held = r.held;
    session.SelectedNodeIndex = r.SelectedNodeIndex;
    session.ScriptLengthBaseline = r.ScriptLengthBaseline;
    session.CompileReport = r.statusText;
    mirrorTree();
    showSessionMark();
    setPanel(5, r.statusText);
    setPanel(2, QString());
    if (session.tree.isEmpty())
        for (int p : {3, 4, 5})
            setPanel(p, QString());
    setTextValue(session.SessionScript, takesTypedText);
    Timer1->start();
    mnExpand_Click();
    EnableMenu();
    compileEnded();
    // With several package tabs the tab whose package the session holds
    // keeps its compiled script (during a switch, the tab chosen).
    if (const int t = state.ActiveTabIndex; XTab1->tabCount() > 1 && t >= 0 && t < state.TabScripts.size())
        state.TabScripts[t] = session.SessionScript;
    showView(state.IsPkgEditorView);
    if (hooks.sessionCompiled)
        hooks.sessionCompiled();
    showCompileErrors(r.errors);
    return RenderStatus::Done;
}

cv::compiler::CompileInput Form1::compileInput(const QString &script) const
{
    cv::compiler::CompileInput in;
    in.script = script;
    in.TargetPlatform = session.TargetPlatform;
    in.filters = state.settings.filters;
    in.colours = state.settings.entryColours();
    in.held = session.held;
    in.state = session.state;
    in.SelectedNodeIndex = session.SelectedNodeIndex;
    in.ScriptLengthBaseline = session.ScriptLengthBaseline;
    return in;
}

namespace {

// Qt's item views and text document crash, instead of failing, when an
// allocation fails. What they take for a large package is asked of the heap
// first, with a margin: about 1 KB a tree row, and 5 bytes a character of
// the PKG view (the text, its blocks and the copies made on the way).
constexpr qsizetype kTreeRowBytes = 3 * 1024;
constexpr qsizetype kTextViewBytesPerCharacter = 16;

// Whether so many bytes can be had now. Freed, they stay with the program
// (see platform::keepLargeBuffersForReuse) for the allocations that follow.
bool memoryLeftFor(qsizetype bytes)
{
    char *block = static_cast<char *>(std::malloc(size_t(std::max<qsizetype>(bytes, 1))));
    if (!block)
        return false;
    // Written, so the request is not optimised away.
    *static_cast<volatile char *>(block) = 0;
    std::free(block);
    return true;
}

} // namespace

void Form1::mirrorTree()
{
    TreeView1->setUpdatesEnabled(false);
    TreeView1->clear();
    m_treeItems.clear();
    const cv::compiler::EntryTree &tree = session.tree;
    QList<QTreeWidgetItem *> roots;
    try {
        if (!memoryLeftFor(qsizetype(tree.count()) * kTreeRowBytes))
            throw std::bad_alloc();
        fillTree(roots);
    } catch (const std::bad_alloc &) {
        // The tree stays empty; the session keeps its entries.
        qDeleteAll(roots);
        m_treeItems.clear();
        TreeView1->setUpdatesEnabled(true);
        refreshFileInfo();
        sayNotEnoughMemory(QStringLiteral("The session tree cannot show the package"));
        return;
    }
    TreeView1->addTopLevelItems(roots);
    if (QTreeWidgetItem *sel = treeItem(session.SelectedNodeIndex))
        TreeView1->setCurrentItem(sel);
    TreeView1->setUpdatesEnabled(true);
    refreshFileInfo();
}

void Form1::fillTree(QList<QTreeWidgetItem *> &roots)
{
    const cv::compiler::EntryTree &tree = session.tree;
    m_treeItems.reserve(tree.count());
    for (int i = 1; i <= tree.count(); ++i) {
        const cv::compiler::EntryNode &n = tree.node(i);
        QTreeWidgetItem *parent = n.parent > 0 && n.parent < i ? m_treeItems.at(n.parent - 1) : nullptr;
        auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem;
        item->setText(0, n.text());
        item->setIcon(0, artwork::treeImage(n.image));
        item->setData(0, Qt::UserRole, i);
        if (n.foreColour)
            item->setForeground(0, colorRef(*n.foreColour));
        if (n.backColour)
            item->setBackground(0, colorRef(*n.backColour));
        if (!parent)
            roots.append(item);
        m_treeItems.append(item);
    }
}

void Form1::refreshFileInfo()
{
    // The file-information panel describes the row selected in the rebuilt
    // tree, not the one that stood at that place before.
    if (state.InfoNodeIndex == 0)
        return;
    state.InfoNodeIndex = nodeIndexOf(TreeView1->currentItem());
    if (state.InfoNodeIndex == 0)
        clearInfo();
    else if (hooks.FileInfo)
        hooks.FileInfo(state.InfoNodeIndex);
}

QTreeWidgetItem *Form1::treeItem(int node) const
{
    return node >= 1 && node <= m_treeItems.size() ? m_treeItems.at(node - 1) : nullptr;
}

int Form1::nodeIndexOf(QTreeWidgetItem *item) const
{
    return item ? item->data(0, Qt::UserRole).toInt() : 0;
}

// ---------------------------------------------------------------- views

QString Form1::textValue() const
{
    return toValueText(Text1->toPlainText());
}

void Form1::setTextValue(const QString &value, bool letTypedTextGo)
{
    if (!letTypedTextGo && typedTextPending())
        session::reportLostInput(QStringLiteral("the PKG view was overwritten while it held typed text"));
    m_viewScript = value;
    try {
        const QString text = toViewText(value);
        if (!memoryLeftFor(text.size() * kTextViewBytesPerCharacter))
            throw std::bad_alloc();
        Text1->setPlainText(text);
    } catch (const std::bad_alloc &) {
        // The view's layout of a very large script did not fit: the view
        // is left empty (nothing there counts as typed text) and the
        // session keeps its script.
        m_viewScript.clear();
        Text1->clear();
        sayNotEnoughMemory(QStringLiteral("The PKG view cannot show the script"));
    }
}

bool Form1::typedTextPending() const
{
    return typedTextReturn(textValue()) == TreeReturn::AskRecompile;
}

void Form1::setEditShortcutsActive(bool active)
{
    // The tree's Edit menu keys (Ctrl+C, Ctrl+V ...) belong to the text box
    // while the text shows.
    for (auto it = m_editShortcuts.constBegin(); it != m_editShortcuts.constEnd(); ++it)
        it.key()->setShortcut(active ? it.value() : QKeySequence());
}

void Form1::refreshShortcutMenus(const QKeyEvent *key)
{
    const QKeySequence pressed(key->keyCombination());
    QList<QMenu *> menus;
    for (auto it = m_topMenuOf.constBegin(); it != m_topMenuOf.constEnd(); ++it)
        if (!it.key()->shortcut().isEmpty() && it.key()->shortcut() == pressed && !menus.contains(it.value()))
            menus << it.value();
    for (QMenu *m : std::as_const(menus))
        emit m->aboutToShow();
}

void Form1::showView(bool text)
{
    TreeView1->setVisible(!text);
    Text1->setVisible(text);
    menu(QStringLiteral("mnEd"))->menuAction()->setVisible(!text);
    menu(QStringLiteral("mnED3"))->menuAction()->setVisible(text);
    setEditShortcutsActive(!text);
}

void Form1::Switch()
{
    SwitchInput in;
    QAction *button = toolbarButton(QStringLiteral("switch"));
    in.switchEnabled = button && button->isEnabled();
    in.scriptLength = int(session.SessionScript.size());
    in.pkgView = state.IsPkgEditorView;
    bool asked = false, yes = false;
    if (asksLengthQuestion(in)) {
        asked = true;
        ++m_modalDepth;
        yes = MsgBox(QStringLiteral("PKG Editor Window can not display more than 65535 characters in the window.\r\n"
                                    "Do you want to swich to the PKG Editor?"),
                     MsgButtons::YesNo, MsgIcon::Exclamation, kTitle)
              == MsgAnswer::Yes;
        --m_modalDepth;
        if (!yes)
            state.IsPkgEditorView = true;
    }
    in.pkgView = state.IsPkgEditorView;
    in.treeEmpty = session.tree.isEmpty();
    in.textEmpty = Text1->document()->isEmpty();
    const SwitchTarget target = switchTarget(in, asked, yes);
    if (target == SwitchTarget::None)
        return;
    if (target == SwitchTarget::TextView) {
        TreeView1->hide();
        Text1->show();
        XTab2->show();
        Text2->hide();
        state.IsPkgEditorView = true;
        drawCaptions();
        showView(true);
        Text1->setFocus();
        MarkTextLine();
        return;
    }
    // Back to the tree.
    setPanel(3, session.SelectedNodeIndex == 0 ? QString() : QStringLiteral("Ln %1").arg(session.SelectedNodeIndex));
    setPanel(4, QString());
    TreeViewLayout(layoutFrame(), layout);
    applyLayout();
    XTab2->show();
    Text2->hide();
    state.IsPkgEditorView = false;
    drawCaptions();
    runCommand(QStringLiteral("UnloadFindDialog"));
    showView(false);
    TreeView1->setFocus();
    if (!session.IsEditMode)
        return;
    const QString typed = textValue();
    const TreeReturn ret = typedTextReturn(typed);
    if (ret == TreeReturn::NoComparison)
        return;
    if (ret == TreeReturn::AskRecompile) {
        ++m_modalDepth;
        const MsgAnswer a =
            MsgBox(QStringLiteral("Text in text window has changed, do you want to recompile before proceed?"),
                   MsgButtons::YesNo, MsgIcon::Information, kTitle);
        --m_modalDepth;
        if (a == MsgAnswer::Yes) {
            takeTypedText(typed);
        } else {
            setTextValue(session.SessionScript, true);
        }
    }
    session.IsSessionSaved = false;
}

TreeReturn Form1::typedTextReturn(const QString &typed) const
{
    // Against what the view was given, not the session's script now: a line
    // the header window's "Add New" put into the script is no typed change,
    // and compiling the view's older text would drop it.
    return treeReturn(session.IsEditMode, toValueText(toViewText(m_viewScript)), typed);
}

bool Form1::takeTypedText(const QString &typed)
{
    SaveUndo();
    return Render(recompileScript(typed)) == RenderStatus::Done;
}

bool Form1::CompileTypedText()
{
    if (!state.IsPkgEditorView)
        return true;
    const QString typed = textValue();
    const TreeReturn ret = typedTextReturn(typed);
    if (ret != TreeReturn::AskRecompile)
        return true;
    // A trial compile tells which typed lines the compile would leave out.
    if (m_compiling || compiler.isCompiling())
        return false;
    const cv::compiler::CompileResult trial = compiler.compile(compileInput(recompileScript(typed)));
    if (trial.status != cv::compiler::CompileStatus::Done)
        return false;
    TypedTextAction action = TypedTextAction::Take;
    if (typedTextStep(ret, refusedLines(typed, trial.SessionScript)) == TypedTextStep::Ask) {
        ++m_modalDepth;
        action = typedTextAnswer(
            MsgBox(QStringLiteral("Text in text window has changed, do you want to recompile before proceed?"),
                   MsgButtons::YesNoCancel, MsgIcon::Information, kTitle));
        --m_modalDepth;
    }
    switch (action) {
    case TypedTextAction::Keep:
        Text1->setFocus();
        return false;
    case TypedTextAction::PutBack:
        setTextValue(session.SessionScript, true);
        return true;
    case TypedTextAction::Take:
        break;
    }
    if (!takeTypedText(typed))
        return false;
    session.IsSessionSaved = false;
    return true;
}

void Form1::MarkTextLine()
{
    const QTextCursor c = Text1->textCursor();
    const int a = c.selectionStart(), b = c.selectionEnd();
    const QTextBlock ba = Text1->document()->findBlock(a), bb = Text1->document()->findBlock(b);
    const CaretReadOut r = readOut({ba.blockNumber(), a - ba.position(), a}, {bb.blockNumber(), b - bb.position(), b});
    setPanel(3, r.panel3);
    setPanel(4, r.panel4);
}

void Form1::Timer6_Timer()
{
    if (session.tree.isEmpty())
        return;
    if (!state.IsPkgEditorView) {
        const int sel = nodeIndexOf(TreeView1->currentItem());
        if (sel == 0)
            return;
        session.SelectedNodeIndex = sel;
        setPanel(3, QStringLiteral("Ln %1").arg(sel));
        setPanel(4, QString());
        return;
    }
    MarkTextLine();
}

void Form1::Picture4_Click()
{
    Switch();
    if (Form4 *f = Form4::loaded())
        f->hide();
}

void Form1::Picture6_Click()
{
    if (!session.IsEditMode)
        return;
    runCommand(QStringLiteral("ShowPlatformDialog"));
    if (Form4 *f = Form4::loaded())
        f->hide();
}

// ---------------------------------------------------------------- tree events

namespace {
bool dragSetting()
{
    return Module1::ReadSetting(QStringLiteral("Corvane"), QStringLiteral("general"), QStringLiteral("drag"),
                                QStringLiteral("True"))
           != QLatin1String("False");
}
} // namespace

void Form1::TreeView1_KeyDown(int key)
{
    if (!state.IsRendering && key == 46)
        runCommand(QStringLiteral("mnDel_Click"));
}

void Form1::TreeView1_KeyUp()
{
    const int sel = nodeIndexOf(TreeView1->currentItem());
    if (sel == 0)
        return;
    session.SelectedNodeIndex = sel;
    Timer6->start();
    setPanel(3, QStringLiteral("Ln %1").arg(sel));
    state.InfoNodeIndex = sel;
    if (hooks.FileInfo)
        hooks.FileInfo(sel);
}

void Form1::TreeView1_MouseDown(Qt::MouseButton button, const QPoint &pos)
{
    m_dragStarted = false;
    QTreeWidgetItem *hit = TreeView1->itemAt(pos);
    state.InfoNodeIndex = nodeIndexOf(hit);
    if (hooks.FileInfo)
        hooks.FileInfo(state.InfoNodeIndex);
    if (XTab1->currentTab() == 0) {
        Timer6->start();
        // A left or right press selects as in any tree, so that Delete, Cut,
        // Edit Session and the popup's commands act on the entry pointed at;
        // the drag setting decides only whether the press may start a drag.
        if (hit && (button == Qt::LeftButton || button == Qt::RightButton))
            TreeView1->setCurrentItem(hit);
        if (session.tree.isEmpty() || !dragSetting())
            return;
        if (hit) {
            TreeView1->setCurrentItem(hit);
            state.IsDraggingEntry = true;
        }
    } else if (hit && (button == Qt::LeftButton || button == Qt::RightButton)) {
        // Another package's tab is edited (Edit Mode) or looked at (Preview)
        // as the first one is: the press selects the row whose file the
        // panel now shows, whatever the drag setting (no drag starts here).
        TreeView1->setCurrentItem(hit);
    }
    setEnabled(true);
    Form4::Unload();
}

void Form1::TreeView1_MouseMove(Qt::MouseButtons buttons, const QPoint &pos)
{
    TreeView1->setToolTip(TreeView1->itemAt(pos) && session.IsEditMode
                              ? QStringLiteral("Right click and select Edit Session to edit")
                              : QString());
    if (XTab1->currentTab() != 0 || session.tree.isEmpty())
        return;
    if (!dragSetting() || buttons != Qt::LeftButton || m_dragStarted)
        return;
    m_dragStarted = true; // one drag per press
    // The dragged entry is the one the press selected.
    if (const int sel = nodeIndexOf(TreeView1->currentItem()))
        session.SelectedNodeIndex = sel;
    if (hooks.startDrag) {
        hooks.startDrag();
    } else {
        auto *drag = new QDrag(TreeView1);
        auto *mime = new QMimeData;
        mime->setData(commands::EntryDragMimeType, commands::entryDragPayload());
        drag->setMimeData(mime);
        drag->setPixmap(artwork::dragIcon());
        drag->exec(Qt::MoveAction);
    }
    // No mouse release reaches the tree after a drag: its steps run here, or
    // an ignored drop would leave IsDraggingEntry set for the next Cut.
    TreeView1_MouseUp(Qt::LeftButton, pos);
}

void Form1::TreeView1_MouseUp(Qt::MouseButton button, const QPoint &pos)
{
    Timer6->stop();
    state.IsDraggingEntry = false;
    if (const int sel = nodeIndexOf(TreeView1->currentItem()))
        session.SelectedNodeIndex = sel;
    setPanel(3, QStringLiteral("Ln %1").arg(session.SelectedNodeIndex));
    if (button == Qt::RightButton) {
        QMenu *pop = menu(QStringLiteral("mnpop"));
        const QPoint global = TreeView1->viewport()->mapToGlobal(pos);
        if (hooks.showPopup)
            hooks.showPopup(pop, global);
        else
            pop->exec(global);
    }
    if (XTab1->currentTab() != 0 || !dragSetting())
        return;
    Timer5->stop();
}

void Form1::TreeView1_NodeClick(QTreeWidgetItem *item)
{
    if (state.IsRendering || !item || item->isExpanded())
        return;
    QTreeWidgetItem *sel = TreeView1->currentItem();
    if (sel && sel->childCount() > 0 && !sel->child(0)->text(0).isEmpty())
        sel->setData(0, Qt::UserRole + 1, QStringLiteral("minus")); // shown once expanded
}

// ---------------------------------------------------------------- event routing

bool Form1::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_built)
        return QMainWindow::eventFilter(watched, event);
    const QEvent::Type t = event->type();
    if (t == QEvent::ShortcutOverride) {
        auto *w = qobject_cast<QWidget *>(watched);
        if (w && w->window() == this)
            refreshShortcutMenus(static_cast<QKeyEvent *>(event));
    }
    if (t == QEvent::KeyPress) {
        auto *w = qobject_cast<QWidget *>(watched);
        if (w && w->window() == this) {
            auto *key = static_cast<QKeyEvent *>(event);
            if (Form_KeyPress(keys::characterCode(key->key())))
                return true;
        }
    }
    if (watched == TreeView1->viewport()) {
        // The viewport's other events (font, paint, ...) are no mouse events.
        const bool mouse = t == QEvent::MouseButtonPress || t == QEvent::MouseMove
                           || t == QEvent::MouseButtonRelease || t == QEvent::MouseButtonDblClick;
        auto *me = mouse ? static_cast<QMouseEvent *>(event) : nullptr;
        if (t == QEvent::MouseButtonPress) {
            const QPoint pos = me->position().toPoint();
            TreeView1->setFocus(Qt::MouseFocusReason);
            // A press on a node's expand mark opens or closes it.
            if (QTreeWidgetItem *hit = TreeView1->itemAt(pos);
                hit && hit->childCount() > 0 && pos.x() < TreeView1->visualItemRect(hit).left())
                hit->setExpanded(!hit->isExpanded());
            TreeView1_MouseDown(me->button(), pos);
            // The press selects only what the mouse-down rules selected.
            return true;
        }
        if (t == QEvent::MouseMove) {
            TreeView1_MouseMove(me->buttons(), me->position().toPoint());
            return me->buttons() != Qt::NoButton;
        }
        if (t == QEvent::MouseButtonRelease) {
            QTreeWidgetItem *hit = TreeView1->itemAt(me->position().toPoint());
            TreeView1_MouseUp(me->button(), me->position().toPoint());
            if (hit && me->button() == Qt::LeftButton)
                TreeView1_NodeClick(hit);
            return true;
        }
        if (t == QEvent::MouseButtonDblClick) {
            if (QTreeWidgetItem *hit = TreeView1->itemAt(me->position().toPoint()))
                hit->setExpanded(!hit->isExpanded());
            return true;
        }
    } else if (watched == TreeView1) {
        if (t == QEvent::KeyPress)
            TreeView1_KeyDown(static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete ? 46 : 0);
        else if (t == QEvent::KeyRelease)
            TreeView1_KeyUp();
    } else if (watched == Text1) {
        if (t == QEvent::KeyPress)
            Timer6->start();
        else if (t == QEvent::KeyRelease)
            Timer6->stop();
    } else if (watched == Text1->viewport()) {
        if (t == QEvent::MouseButtonPress) {
            // After the press has moved the caret.
            QMetaObject::invokeMethod(this, [this] {
                const QTextCursor c = Text1->textCursor();
                const int a = c.selectionStart();
                state.FindPosition = valueOffset(a, Text1->document()->findBlock(a).blockNumber());
                runCommand(QStringLiteral("FocusFindDialog"));
                Timer6->start();
            }, Qt::QueuedConnection);
        } else if (t == QEvent::MouseButtonRelease) {
            Timer6->stop();
        }
    } else if (watched == Text2) {
        if (t == QEvent::FocusIn) {
            Text2->setCursorWidth(0);
            if (!Module1::IsBuilding)
                Text2->hide();
        } else if (t == QEvent::FocusOut) {
            Text2->setCursorWidth(1);
        }
    } else if (watched == Picture4) {
        if (t == QEvent::MouseButtonPress) {
            Picture4_Click();
            return true;
        }
        if (t == QEvent::MouseMove || t == QEvent::Enter)
            Picture4->setToolTip(state.IsPkgEditorView ? QStringLiteral("Edit and view session as pkg script text")
                                                       : QStringLiteral("Edit and view session as tree node"));
    } else if (watched == Picture6) {
        if (t == QEvent::MouseButtonPress) {
            Picture6_Click();
            return true;
        }
        if (t == QEvent::MouseMove || t == QEvent::Enter)
            Picture6->setToolTip(session.TargetPlatform != 0
                                     ? QStringLiteral("Series60 3rd edition platform or Symbian9.x compatible")
                                     : QStringLiteral("Series60 1st and 2nd edition platform or pre-Symbian9.x compatible"));
    } else if (watched == Picture11) {
        if (t == QEvent::MouseButtonPress) {
            runCommand(QStringLiteral("Picture11_Click"));
            return true;
        }
        if (t == QEvent::MouseMove || t == QEvent::Enter)
            Picture11_MouseMove();
    } else if (watched == Frame1 && t == QEvent::MouseButtonPress) {
        Frame1_Click();
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------- timers

void Form1::Timer1_Timer()
{
    QAction *cap = action(QStringLiteral("mnCap")), *cap2 = action(QStringLiteral("mnCap2"));
    if (session.TargetPlatform == 0 && cap2->text() != QLatin1String("Capabilities")) {
        cap->setText(QStringLiteral("Capabilities"));
        cap2->setText(QStringLiteral("Capabilities"));
    } else if (session.TargetPlatform == 1 && cap2->text() != QLatin1String("Properties")) {
        cap->setText(QStringLiteral("Properties"));
        cap2->setText(QStringLiteral("Properties"));
    }
    Picture13->setText(QStringLiteral("(Drag & Drop)"));
    if (session.tree.isEmpty())
        session.ScriptLengthBaseline = 0;
    Timer1->stop();
    showReady();
    if (hooks.OtherWindowsBusy)
        hooks.OtherWindowsBusy();
    if (!session.tree.isEmpty()) {
        setPanel(3, QStringLiteral("Ln %1").arg(session.SelectedNodeIndex));
        setPanel(4, QStringLiteral(" "));
    } else {
        setPanel(2, QString());
    }
    if (const auto v = shell::toFlag(Module1::ReadSetting(kTitle, QStringLiteral("general"), QStringLiteral("drag"),
                                                          QStringLiteral("True"))))
        state.settings.IsDragEnabled = *v;
}

void Form1::Timer3_Timer()
{
    if (isVisible()) {
        Timer3->stop();
        return;
    }
    const QString loadForm =
        Module1::ReadSetting(kTitle, QStringLiteral("general"), QStringLiteral("loadform"), QStringLiteral("0"));
    if (loadForm == QLatin1String("1"))
        LoadExplorerForm();
    else if (loadForm == QLatin1String("2"))
        LoadBatchForm();
    else
        show();
    Timer4->start();
    Timer3->stop();
}

void Form1::Timer4_Timer()
{
    if (Form4::loaded())
        Form4::Unload();
    Timer4->stop();
    setEnabled(true);
}

void Form1::Timer7_Timer()
{
    // A hand-over's questions belong to this window, which the sender has
    // just brought to the front, whichever window was active before.
    const WidgetInteraction::AskingWindow asking(this);
    ReceiverTick t;
    t.box = Text3->text();
    t.batchExtracting = state.IsBatchExtracting;
    t.extracting = state.IsExtracting;
    t.compileLoopActive = m_compiling;
    t.building = Module1::IsBuilding;
    t.explorerVisible = isSisExplorerVisible();
    t.batchFilesVisible = isBatchFilesVisible();
    t.openRunning = m_openRunning;
    t.modalShown = modalShown();
    t.compileOrBuildRunning = isBusy();
    ReceiverOutcome o = receiver.tick(t);
    showSessionMark();
    action(QStringLiteral("mnCG"))->setEnabled(o.enableConfigurations);
    if (hooks.Form2OkEnabled)
        hooks.Form2OkEnabled(o.enableConfigurations);
    if (o.clearBox)
        Text3->clear();
    switch (o.action) {
    case ReceiverAction::Idle:
        break;
    case ReceiverAction::Download:
        state.IsUpdateDownloading = true;
        Timer9->start();
        break;
    case ReceiverAction::Finish:
        state.IsUpdateDownloading = false;
        setPanel(6, QString());
        setPanelPicture(6, QPixmap());
        break;
    case ReceiverAction::RefuseExplorer:
    case ReceiverAction::RefuseBatchFiles:
    case ReceiverAction::RefuseHandedOver:
        ++m_modalDepth;
        if (o.action == ReceiverAction::RefuseHandedOver)
            MsgBox(o.message, MsgButtons::Ok, MsgIcon::Critical, kTitle);
        else
            MsgBox(o.action == ReceiverAction::RefuseExplorer ? QStringLiteral("Please close SIS Explorer window before proceed")
                                                              : QStringLiteral("Please close Batch Files window before proceed"),
                   MsgButtons::Ok, MsgIcon::Exclamation, kTitle);
        --m_modalDepth;
        break;
    case ReceiverAction::OpenHandedOver:
    case ReceiverAction::OpenDeferred: {
        if (o.action == ReceiverAction::OpenHandedOver)
            sound::PlayWave(Module1::ToolFolder + QStringLiteral("excl.wav"));
        const session::OpenOutcome outcome = openPath(session::OpenEntry::HandOver, o.path);
        // Its sender hears how the open went; what the open did not say
        // itself is said here.
        const QString said = receiver.openEnded(std::move(*o.file), outcome, session::openFailureReason(m_openFailure),
                                                platform::endRequested());
        if (!said.isEmpty()) {
            ++m_modalDepth;
            MsgBox(said, MsgButtons::Ok, MsgIcon::Critical, kTitle);
            --m_modalDepth;
        }
        break;
    }
    }
}

void Form1::Timer8_Timer()
{
    if (hooks.DownloadUpdate)
        hooks.DownloadUpdate();
}

void Form1::Timer9_Timer()
{
    DownloadTextState s{state.IsUpdateDownloading, state.DownloadDotCount};
    const bool agent = state.IsUpdateDownloading
                       && !WindowDirectory::instance()
                               ->findWindow(QStringLiteral("ThunderRT6Main"), QStringLiteral("Corvane Download Agent"))
                               .isNull();
    const DownloadTextTick tick = downloadTextTick(s, agent);
    state.IsUpdateDownloading = s.IsUpdateDownloading;
    state.DownloadDotCount = s.DownloadDotCount;
    if (tick.stopTimer)
        Timer9->stop();
    setPanel(6, tick.panelText);
    setPanelPicture(6, tick.showIcon ? artwork::downloadIcon() : QPixmap());
}

void Form1::Timer12_Timer()
{
    state.IsSessionLoading = false;
    Timer12->stop();
}

// ---------------------------------------------------------------- set-up

void Form1::Form1Init()
{
    const QString general = QStringLiteral("general");
    // Settings, defaults and placement.
    Picture16->hide();
    Frame5->hide();
    session.IsEditMode = true;
    Timer12->start();
    state.IsRendering = false;
    if (m_setUpReader)
        recent.load(m_setUpReader);
    else
        recent.load();
    UpdateMRUList();
    Picture3->hide();
    setPanel(2, QStringLiteral("Select File ---> New Session to start"));
    Picture4->clear();
    state.BuildLogText.clear();
    state.FindPosition = 0;
    Timer5->stop();
    action(QStringLiteral("mnVendorLogo"))->setEnabled(false);

    shell::ScreenTwips screenTwips{pixelsToTwips(1024, 96), pixelsToTwips(768, 96)};
    if (QScreen *s = QGuiApplication::primaryScreen())
        screenTwips = {pixelsToTwips(s->geometry().width(), dpi()), pixelsToTwips(s->geometry().height(), dpi())};
    const shell::SettingReader read = m_setUpReader ? m_setUpReader : shell::storeReader();
    state.settings = shell::loadMainSettings(read, screenTwips, font().family());
    const shell::MainSettings &st = state.settings;
    session.TargetPlatform = st.TargetPlatform;
    drawCaptions();
    InitialViewLayout(layout);

    const auto applyFont = [](QWidget *w, const shell::FontSetting &f) {
        QFont font = w->font();
        if (!f.name.isEmpty())
            font.setFamily(f.name);
        font.setBold(f.bold);
        if (f.size > 0)
            font.setPointSize(f.size);
        font.setItalic(f.italic);
        font.setUnderline(f.underline);
        font.setStrikeOut(f.strikethrough);
        w->setFont(font);
    };
    applyFont(TreeView1, st.treeFont);
    applyFont(Text1, st.textFont);
    if (const auto c = shell::toWholeNumber(st.TextFontColor); c || !st.TextFontColor.isEmpty()) {
        bool ok = false;
        const qint64 v = st.TextFontColor.trimmed().toLongLong(&ok);
        if (ok)
            setTextColour(Text1, colorRef(qint32(v)));
    }

    toolbarButton(QStringLiteral("extract"))->setVisible(false);
    action(QStringLiteral("mnSB"))->setVisible(false);
    action(QStringLiteral("mnBuild"))->setVisible(true);
    Timer4->stop();
    Timer3->stop();
    Timer2->stop();
    Text2->hide();
    XTab2->show();

    applyPlacement(st.placement);
    // The limits above still let a window reach past the screen's edges.
    const int border = twipsToPixels(kBorderAllowanceTwips / 2, dpi());
    moveOnScreen(this, QMargins(border, twipsToPixels(kTitleAllowanceTwips, dpi()) - border, border, border));
    session.OutputSisPath = st.DefaultPackageName;

    Text1->hide();
    for (const char *name : {"mnCompile", "mnCL", "mnBuild"})
        action(QLatin1String(name))->setEnabled(false);
    session.IsSessionSaved = true;
    DisableMenu();
    menu(QStringLiteral("mnED3"))->menuAction()->setVisible(false);
    noSessionCommands(false);
    state.KeyFile = QStringLiteral("Private Key");
    state.CertificateFile = QStringLiteral("Public Key Certificate");
    state.KeyPassword.clear();
    state.VersionMajor = QStringLiteral("1");
    state.VersionMinor = QStringLiteral("0");
    state.VersionBuild = QStringLiteral("0");
    TreeView1->show();
    Text1->hide();

    // No session yet: views, palettes, the stale agent file, the shortcut.
    Text1->hide();
    TreeView1->hide();
    ClearTab();
    XTab1->setCaption(0, QString(13, QLatin1Char(' ')));
    CloseSession();
    fillPalettes();
    if (WindowDirectory::instance()->findWindow(QString(), QStringLiteral("Corvane Download Agent")).isNull()
        && !Module1::TempFolder.isEmpty()) {
        const QString stale = Module1::TempFolder + QStringLiteral("Corvane/Trovik");
        if (QFileInfo(stale).isFile())
            QFile::remove(stale);
    }
    if (hooks.CreateShortcut
        && shell::toFlag(read(general, QStringLiteral("shortcut"), QStringLiteral("True"))).value_or(true))
        hooks.CreateShortcut();
    MenuIcons();
    // The capability trees are filled when their page is made.
    Picture1->setEnabled(false);

    // The side panel and, last, the file named on the command line.
    for (TabStrip *strip : {XTab1, XTab2})
        strip->setColors(strip->activeBackColor(), colorRef(0x80FF), colorRef(0x80FF));
    m_tabMarked.reset();
    quickMenuPanel();
    layout.Picture12.left = 40;
    layout.Picture12.top = 360;
    layout.pc.left = 195;
    layout.pc.top = 360;
    layout.Picture1.left = 180;
    layout.Picture1.top = 360;
    layout.Picture9.left = 280;
    layout.Picture9.top = 360;
    layout.Picture16 = {10, 360, 2760, layout.Picture16.height};
    XTab2->setCurrentTab(0);
    state.SidePanelTab = 0;
    AdjustForm();
    OpenFromCommand();
}

void Form1::noSessionCommands(bool disableSessionButtons)
{
    for (const char *key : {"switch", "open", "new"})
        toolbarButton(QLatin1String(key))->setEnabled(true);
    action(QStringLiteral("mnOpen"))->setEnabled(true);
    action(QStringLiteral("mnNew"))->setEnabled(true);
    if (disableSessionButtons)
        for (const char *key : {"close", "save", "build", "compile", "stop build"})
            toolbarButton(QLatin1String(key))->setEnabled(false);
    toolbarButton(QStringLiteral("stop build"))->setVisible(state.IsBuildActive);
    toolbarButton(QStringLiteral("build"))->setVisible(!state.IsBuildActive);
}

void Form1::quickMenuPanel()
{
    Picture1->hide();
    pc->hide();
    Picture12->hide();
    Picture9->show();
    XTab2->setTabCount(1);
    XTab2->setCaption(0, QStringLiteral("Quick Menu"));
}

void Form1::UpdateMRUList()
{
    const QStringList &items = recent.items();
    if (items.isEmpty())
        return;
    for (int i = 1; i <= 10; ++i) {
        QAction *a = action(QStringLiteral("mnMRU%1").arg(i));
        if (i <= items.size())
            a->setText(items[i - 1]);
        a->setVisible(i <= items.size());
    }
}

void Form1::CloseSession()
{
    // Nothing to take away at start-up, where no session was open yet.
    const bool closesASession = !session.tree.isEmpty() || !session.SessionFilePath.isEmpty();
    const session::ResetList &list = session::resetListFor(session::ResetCaller::CloseCommand);
    session::resetSessionState(session, list, environment(false), state.settings.DefaultPackageName);
    applyResetEffects(list);
    session.SessionFilePath.clear();
    state.EditedStatement.clear();
    action(QStringLiteral("mnSaveAs"))->setEnabled(false);
    setWindowTitle(kTitle);
    session.ExtractableFileCount = 0;
    toolbarButton(QStringLiteral("extract"))->setVisible(false);
    mirrorTree();
    // As the compile of an empty script ends: none of the closed session's
    // status texts stay, and the tidy-up after a compile follows.
    if (closesASession) {
        for (int p : {2, 3, 5})
            setPanel(p, QString());
        Timer1->start();
    }
    setTextValue(QString());
    Text1->hide();
    TreeView1->hide();
    DisableMenu();
    menu(QStringLiteral("mnED3"))->menuAction()->setVisible(false);
    noSessionCommands(true);
    session.IsEditMode = true;
    setPanel(4, QString());
    setPanel(1, QString());
    setPanelPicture(1, artwork::readyIcon());
    state.FileBytes.clear();
    ClearTab();
    XTab1->setCaption(0, QString(13, QLatin1Char(' ')));
    // No session, no change to show.
    showSessionMark();
    state.ActiveTabIndex = 0;
    runCommand(QStringLiteral("HideEditors"));
    Picture16->hide();
    layout.Picture9.left = 280;
    layout.Picture9.top = 360;
    quickMenuPanel();
    XTab1->setStyleValue(1);
    applyLayout();
}

void Form1::showSessionMark()
{
    const bool changed = session::savePromptDue(session);
    if (m_tabMarked == changed)
        return;
    m_tabMarked = changed;
    XTab1->setColors(colorRef(changed ? 255 : 16777215), colorRef(changed ? 16777215 : 33023), colorRef(33023));
}

void Form1::markSessionChanged()
{
    session.IsSessionSaved = false;
    showSessionMark();
}

void Form1::SaveUndo(const session::SessionState *before)
{
    // The history is the main package's: another tab's package has none.
    if (state.ActiveTabIndex != 0)
        return;
    setPanel(1, QStringLiteral("Saving undo..."));
    setPanelPicture(1, artwork::busyIcon());
    session::UndoContext ctx;
    ctx.toolFolder = Module1::ToolFolder;
    ctx.undoLimit = state.settings.UndoLimit;
    ctx.programVersion = Module1::ProgramVersion;
    ctx.colours = state.settings.entryColours();
    session::SaveUndo(session, ctx, true, before);
    if (!session.OpenedSisPath.isEmpty()) {
        // The package was changed: tab 0 shows the "-modified" output name.
        XTab1->setCaption(0, session.SessionTabCaption);
        AdjustForm();
    }
}

// ---------------------------------------------------------------- opens

void Form1::OpenFromCommand()
{
    // An end asked for during the start-up opens nothing more.
    if (platform::endRequested())
        return;
    const QString line = hooks.commandLine ? hooks.commandLine() : Module1::ProgramCommandLine();
    if (line.trimmed().isEmpty())
        return;
    // A name whose bytes are no text names no file this program can reach:
    // said as it is, rather than "not found".
    if (const Module1::CommandLineName &name = Module1::StartCommandLineName;
        !hooks.commandLine && !name.problem.isEmpty()) {
        MsgBox(session::namedRefusal(name.shown, name.problem), MsgButtons::Ok, MsgIcon::Critical, kTitle);
        return;
    }
    // A bitmap went to the converter, the program the user opened it with:
    // this window, not shown yet, shows behind it and leaves it the focus.
    const session::OpenOutcome outcome = openPath(session::OpenEntry::CommandLine, line);
    if (outcome == session::OpenOutcome::Bitmap && !isVisible()) {
        setAttribute(Qt::WA_ShowWithoutActivating);
        m_showBehindConverter = true;
    }
    // Said as a copy that was handed the file says it (a pipe, a folder, a
    // file gone): a start never opens an empty window without a word. A
    // file that is there to open and was not (the first window is another)
    // is no failure.
    // Not this window's command line when another window comes first
    // (general\loadform other than 0: Batch Files takes several files).
    const QString loadForm =
        Module1::ReadSetting(kTitle, QStringLiteral("general"), QStringLiteral("loadform"), QStringLiteral("0"));
    if (outcome == session::OpenOutcome::NothingToOpen
        && QRegularExpression(QStringLiteral("^\\s*[+-]?0*[1-9]")).match(loadForm).hasMatch())
        return;
    const QString path = QFileInfo(folders::commandLineFile(line)).absoluteFilePath();
    if (outcome == session::OpenOutcome::NothingToOpen && session::handOverRefusal(path).isEmpty())
        return;
    if (const QString why = session::unsaidOpenFailure(path, outcome, m_openFailure); !why.isEmpty())
        MsgBox(session::namedRefusal(path, why), MsgButtons::Ok, MsgIcon::Critical, kTitle);
}

session::OpenOutcome Form1::openPath(session::OpenEntry entry, const std::optional<QString> &path)
{
    session::OpenRequest req;
    req.entry = entry;
    req.path = path;
    req.loadForm = Module1::ReadSetting(kTitle, QStringLiteral("general"), QStringLiteral("loadform"), QStringLiteral("0"));
    m_openRunning = true;
    m_openPath = path.value_or(QString());
    m_openNamesFile = session::rulesOf(entry).namesFileInFailures;
    m_openFailure.clear();
    struct Done {
        bool &names;
        ~Done() { names = false; }
    } done{m_openNamesFile};
    session::OpenOutcome outcome = session::OpenOutcome::Failed;
    try {
        outcome = session::OpenByType(req, session, *this, environment(), recent, state.settings.DefaultPackageName);
    } catch (const std::bad_alloc &) {
        // A package too large for the memory left: the read's buffers are
        // gone by now; the session the window held is still there unless
        // the open was adopted, and its file is never written here.
        m_openRunning = false;
        m_sisxWrites.clear();
        sayNotEnoughMemory(QStringLiteral("Error opening file: ") + path.value_or(QString()));
        m_openFailure = QStringLiteral("not enough memory");
        return outcome;
    }
    m_openRunning = false;
    // Writes of a read whose open was not adopted are dropped.
    m_sisxWrites.clear();
    // The tab shows the session opened, not the mark of the one before.
    showSessionMark();
    return outcome;
}

bool Form1::isSisExplorerVisible() const
{
    return g_explorer && g_explorer->isVisible();
}

bool Form1::isBatchFilesVisible() const
{
    return g_batch && g_batch->isVisible() && g_batch->windowTitle() == QLatin1String("Batch Files");
}

bool Form1::isBuildRunning() const
{
    return Module1::IsBuilding || (hooks.signingPending && hooks.signingPending());
}

bool Form1::isBusy() const
{
    return m_compiling || compiler.isCompiling() || isBuildRunning() || state.IsWritingPackageFiles;
}

bool Form1::saveSession()
{
    return hooks.saveSession ? hooks.saveSession() : false;
}

bool Form1::placePendingInput(session::PendingInput::Use use)
{
    if (!pendingInput.placeAll(use))
        return false;
    // Every command that lets the session go (Close, New, an open, Exit)
    // passes here: a file removed outside meanwhile, even while the window
    // kept the focus, leaves the session kept nowhere, and the save question
    // asks about it.
    if (use == session::PendingInput::Use::Replace)
        session::markUnsavedWhenGone(session);
    showSessionMark();
    return true;
}

std::optional<QString> Form1::chooseFile()
{
    return hooks.chooseFile ? hooks.chooseFile() : std::nullopt;
}

std::optional<int> Form1::askPlatform(int currentPlatform)
{
    return hooks.askPlatform ? hooks.askPlatform(currentPlatform) : std::optional<int>(currentPlatform);
}

bool Form1::openSisPackage(const QString &path, bool explorerMode, session::SessionState &candidate)
{
    return hooks.openSisPackage ? hooks.openSisPackage(path, explorerMode, candidate) : false;
}

void Form1::recentFilesChanged(const QStringList &)
{
    UpdateMRUList();
}

void Form1::applyResetEffects(const session::ResetList &list)
{
    if (list.deleteUndoWorkFile && !Module1::ToolFolder.isEmpty())
        session::deleteUndoWorkFile(Module1::ToolFolder);
    if (list.clearTabs) {
        ClearTab();
        state.ActiveTabIndex = 0;
        state.TabScripts = QStringList{QString()};
    }
    if (list.tabCaption)
        XTab1->setCaption(0, *list.tabCaption);
    if (list.hideExtractButton)
        toolbarButton(QStringLiteral("extract"))->setVisible(false);
    if (list.clearEditedStatement)
        state.EditedStatement.clear();
    if (list.releaseFileBytes)
        state.FileBytes.clear();
    if (list.captionCorvane)
        setWindowTitle(kTitle);
    if (list.clearHeaderValues)
        runCommand(QStringLiteral("DropHeaderPages"));
}

void Form1::sessionOpened(session::FileType type, bool dragPause)
{
    // The SISX read's writes, kept until now: the open is adopted.
    if (type == session::FileType::SisFile)
        applySisxWrites();
    mirrorTree();
    // Every open ends as a compile does: the blocks open, the selection in view.
    mnExpand_Click();
    setTextValue(session.SessionScript);
    if (!session.SessionTabCaption.isEmpty())
        XTab1->setCaption(0, session.SessionTabCaption);
    drawCaptions();
    showView(state.IsPkgEditorView);
    // The reset before the open hid the text view and its focus went
    // elsewhere: the keys go to the text again.
    if (state.IsPkgEditorView)
        Text1->setFocus();
    EnableMenu();
    setPanel(1, QStringLiteral("Ready"));
    setPanelPicture(1, artwork::readyIcon());
    setPanel(2, QString());
    // Panel 5 never keeps the compile of the session before: a SIS package
    // or a PKG text shows the compile that made the new session, a package
    // or session file ends with it empty.
    if (type == session::FileType::SisFile || type == session::FileType::PkgText)
        showCompileReport();
    else
        setPanel(5, QString());
    Timer1->start();
    if (hooks.PlatformRefresh)
        hooks.PlatformRefresh();
    if (dragPause) {
        state.IsSessionLoading = true;
        Timer12->start();
    }
}

void Form1::openBitmap(const QString &path)
{
    session::OpenMBM(path, hooks.startProgram);
}

// ---------------------------------------------------------------- shutdown

void Form1::closeEvent(QCloseEvent *event)
{
    if (m_closing) {
        event->accept();
        return;
    }
    // A close during a compile waits for its end; so does one while the
    // package files are written (the builds end with what they started).
    if (m_compiling || state.IsWritingPackageFiles) {
        m_closePending = true;
        event->ignore();
        return;
    }
    // A file handed over while the close asks waits in the queue like any
    // other: a cancelled close opens it in turn, and the end (CloseApp)
    // hands it back to its start, which offers it to the next copy.
    // Its questions count as boxes shown, as every other box of this window
    // does: the queue's tick opened a handed-over file inside the save
    // question's loop, whose own question then stood above it.
    ++m_modalDepth;
    const bool closes = !hooks.closeGuard || hooks.closeGuard();
    --m_modalDepth;
    if (!closes) {
        event->ignore();
        return;
    }
    m_closing = true;
    event->accept();
    Form_Unload();
}

void Form1::endWritingPackageFiles()
{
    state.IsWritingPackageFiles = false;
    EnableMenu();
    if (m_closePending && !m_compiling) {
        m_closePending = false;
        QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
    }
}

void Form1::Form_Unload()
{
    CloseApp();
}

void Form1::EndSession()
{
    Form1 &f = instance();
    if (f.m_closing)
        return;
    f.m_closing = true;
    // Recorded first: the boxes on the way out answer by themselves and
    // every running job is asked to stop; a second start no longer hands
    // its file to this copy but runs itself once this one is gone.
    WindowDirectory::instance()->setEnding(true);
    platform::recordEndRequest();
    if (platform::mainLoopRunning() && platform::insideNestedLoop()) {
        // A box's loop runs below this call, and a job may be waiting for
        // that box: every loop unwinds first, and the program entry ends
        // the program from the main level (FinishEnd).
        QCoreApplication::exit(0);
        return;
    }
    f.CloseApp();
}

void Form1::FinishEnd()
{
    if (isLoaded() && platform::endRequested())
        instance().CloseApp();
}

void Form1::CommitSessionData(const SessionEndRequest &request)
{
    if (instance().m_closing)
        return;
    if (request.allowsInteraction && request.allowsInteraction()) {
        // The questions of Exit: an unsaved session is asked about here.
        Form1 &f = instance();
        ++f.m_modalDepth;
        const bool ends = !hooks.closeGuard || hooks.closeGuard();
        --f.m_modalDepth;
        if (request.release)
            request.release();
        if (!ends) {
            if (request.cancel)
                request.cancel();
            return;
        }
    }
    EndSession();
}

void Form1::InstallSessionEnd()
{
    platform::onEndSignal(&Form1::EndSession);
    // A logout asks the program to store its data; there is no later chance.
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, qApp, [](QSessionManager &manager) {
        CommitSessionData({[&manager] { return manager.allowsInteraction(); }, [&manager] { manager.release(); },
                           [&manager] { manager.cancel(); }});
    });
}

void Form1::CloseApp()
{
    if (m_ended)
        return;
    m_ended = true;
    WindowDirectory::instance()->setEnding(true);
    // Nothing is stored or deleted while a job still writes: each is asked
    // to stop and waited for (the static destructors after the end would
    // pull its data from under it).
    platform::stopAndJoinJobs();
    desktop::BackgroundJobs::waitForIdle(3000);
    // The agents write into the work folders: given a moment to finish,
    // then ended, before anything there is removed.
    const bool agentsEnded = Module1::EndAgentRuns(kAgentEndWaitMs, Module1::kAgentEndMs);
    WindowDirectory *dir = WindowDirectory::instance();
    const WindowHandle quillon = dir->findWindow(QString(), QStringLiteral("Quillon"));
    if (!quillon.isNull()) {
        dir->postCancelMode(quillon);
        dir->postClose(quillon);
    }
    shell::ShutdownInput in;
    in.tempFolder = Module1::TempFolder;
    in.toolFolder = Module1::ToolFolder;
    in.appDataFolder = Module1::AppDataFolder;
    in.windowsFolder = Module1::WindowsFolder;
    in.TempPkgPath = state.TempPkgPath;
    in.agentWindowExists = !dir->findWindow(QString(), QStringLiteral("Corvane Download Agent")).isNull();
    // An agent that would not end still writes there.
    in.foldersHeldByOthers = !agentsEnded || !Module1::WorkFoldersHeldAlone();
    in.windowIsNormal = !(isMinimized() || isMaximized() || isFullScreen());
    in.placement = placementTwips();
    // Dragging paused after a save or an open is not the preference: a
    // close before the refresh timer ran (Save As in the close prompt) would
    // store it as "False".
    if (Timer1->isActive())
        if (const auto v = shell::toFlag(Module1::ReadSetting(kTitle, QStringLiteral("general"), QStringLiteral("drag"),
                                                              QStringLiteral("True"))))
            state.settings.IsDragEnabled = *v;
    in.settings = state.settings;
    shell::runShutdownPlan(shell::planShutdown(in),
                           {[](const shell::SettingWrite &w) { Module1::WriteSetting(kTitle, w.section, w.key, w.value); },
                            [](const QString &s, const QString &k, const QString &d) {
                                return Module1::ReadSetting(kTitle, s, k, d);
                            }});
    CloseHelp();
    hide();
    if (endProgram)
        endProgram();
    else
        platform::endProgram(0);
}

void Form1::CloseHelp()
{
    WindowDirectory *dir = WindowDirectory::instance();
    const WindowHandle help = dir->findWindow(QString(), QStringLiteral("Corvane Help"));
    if (!help.isNull()) {
        dir->postCancelMode(help);
        dir->postClose(help);
    }
}

// ---------------------------------------------------------------- windows opened alone

QWidget *Form1::LoadedExplorerWindow()
{
    if (!g_explorer) {
        QWidget *w = hooks.makeExplorer ? hooks.makeExplorer() : new PlaceholderWindow(QStringLiteral("SIS Explorer"));
        g_explorer = w;
        // Its load looks at the main window, which loads it (hidden).
        (void)instance().isVisible();
    }
    return g_explorer;
}

void Form1::LoadExplorerForm()
{
    LoadedExplorerWindow();
    centreOnScreen(g_explorer);
    moveOnScreen(g_explorer);
    g_explorer->setWindowTitle(QStringLiteral("SIS Explorer"));
    if (hooks.prepareExplorer)
        hooks.prepareExplorer(g_explorer);
    showInFront(g_explorer);
}

void Form1::LoadBatchForm()
{
    // Opening it loads the main window (hidden) first.
    (void)instance();
    if (hooks.loadBatchForm) {
        if (QWidget *w = hooks.loadBatchForm())
            g_batch = w;
        return;
    }
    if (!g_batch)
        g_batch = new PlaceholderWindow(QStringLiteral("Batch Files"));
    g_batch->setWindowTitle(QStringLiteral("Batch Files"));
    showInFront(g_batch);
}

QWidget *Form1::ExplorerWindow()
{
    return g_explorer;
}

QWidget *Form1::BatchFilesWindow()
{
    return g_batch;
}
