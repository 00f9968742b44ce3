// Form15: the Digitally Sign Tools dialog.
#include "packaging/ui/Form15.h"

#include "packaging/signing/MakekeyJob.h"
#include "packaging/signing/SignVerdicts.h"
#include "packaging/signing/SigningCommands.h"
#include "packaging/signing/SigningTables.h"
#include "packaging/signing/UnsignJob.h"
#include "packaging/ui/AutoSign.h"
#include "packaging/ui/BuildCommands.h"
#include "packaging/ui/ConsoleWindow.h"
#include "dialogs/ui/DialogParts.h"
#include "help/ui/HelpWindow.h"
#include "mainwindow/ui/Form1.h"
#include "mainwindow/ui/TabStrip.h"
#include "platform/UserInteraction.h"
#include "platform/files/FileSetWriter.h"
#include "platform/files/FileWriter.h"
#include "platform/files/OwnerOnlyFile.h"
#include "platform/files/SameFile.h"
#include "platform/ui/WidgetInteraction.h"
#include "platform/toolrun/ToolBatchRun.h"
#include "shell/Module1.h"
#include "shell/desktop/Companions.h"
#include "shell/ui/Form4.h"
#include "shell/ui/WindowIcons.h"
#include "sis/common/FileData.h"
#include "sis/sisx/signing/SisxSignatures.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>
#include <QTimer>
#include <QWindow>

using namespace build::signing;

namespace {

// A QPointer turns null when the dialog is deleted on close, so instance() then builds a new one
// and box() can ask whether there still is a dialog.
QPointer<Form15> g_form;
// The deployment agent's run started by the opening command: the dialog's
// tool runs wait for it to have written the tools.
std::shared_ptr<desktop::StartedRun> g_ambrik;

const QString kTitle = QStringLiteral("Corvane");
const QString kSisFilter = QStringLiteral("SIS File (.sis,sisx) (*.sis *.sisx)");
// &H00CCCC99& and &H005CCC99& are Windows colours (blue, green, red).
const QString kInputColour = QStringLiteral("color: #99cccc;");
// In &H005CCC99& blue is 5C, green CC and red 99, which gives #99cc5c in the red, green, blue
// order of a style sheet.
const QString kResultColour = QStringLiteral("color: #99cc5c;");
constexpr int kWaitForToolsMs = 15000;

// Wall-clock milliseconds. m_runStarted holds such a value, and the two timers compare the
// difference with signui::kJobLimitMs.
qint64 now()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// Read anew at each call. The callers append the files:: names directly, with no separator put in
// between.
QString tools()
{
    return Module1::ToolFolder;
}

// The dialog's own messages belong to it, also those of a timer or of a
// makekeys run whose console window has just closed (when another window
// may be the active one), and the dialog is the active window again after
// each: it stays over the main window and keeps the keys typed next.
MsgAnswer box(const QString &text, MsgIcon icon, MsgButtons buttons = MsgButtons::Ok, int defaultButton = 0)
{
    const WidgetInteraction::AskingWindow asking(g_form);
    const MsgAnswer a = MsgBox(text, buttons, icon, kTitle, defaultButton);
    // Tested after the box has closed: the dialog may have been hidden or destroyed while the box
    // was open.
    if (g_form && g_form->isVisible())
        showInFront(g_form);
    return a;
}

// Whether the user lets a job replace an existing file: keys, certificates
// and packages are the user's work, so a box nobody answers keeps them.
bool mayReplace(const QString &path)
{
    // Default button 1 is the second of Yes and No, and whatever answer is not Yes counts as a
    // refusal.
    return box(replaceQuestion(path), MsgIcon::Exclamation, MsgButtons::YesNo, 1) == MsgAnswer::Yes;
}

void critical(const QString &text)
{
    box(text, MsgIcon::Critical);
}

// Whether a job may write target: nothing there, its own source (signed in
// place), or the user's Yes. A look that failed is told, and refuses.
bool mayWriteOver(const QString &target, const QString &source)
{
    const fileid::ReplaceCheck there = fileid::replaceCheck(target, source);
    if (there.verdict == fileid::ReplaceCheck::Failed)
        critical(there.failure);
    return there.verdict == fileid::ReplaceCheck::Free
           || (there.verdict == fileid::ReplaceCheck::Asks && mayReplace(target));
}

void showMessage(const JobMessage &m)
{
    const MsgIcon icon = m.icon == JobMessage::Icon::Critical      ? MsgIcon::Critical
                         : m.icon == JobMessage::Icon::Exclamation ? MsgIcon::Exclamation
                                                                   : MsgIcon::Information;
    box(m.text, icon);
}

// Compares the value extractFileData takes from the head of the file with the Symbian 9 package
// identifier, as hex text. Any other result, an empty one included, makes the answer false.
bool isSymbian9(const QString &path)
{
    return sis::extractFileData(path, 1, 4).trimmed() == QLatin1String("10201A7A");
}

// False for an empty path, a missing file and a folder alike.
bool isFile(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

// A file that cannot be opened gives the same empty string as an empty file, so a signing run that
// left no report is judged on an empty text.
QString readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The raw bytes, since decoding a package as UTF-8 would alter it. Empty when the file cannot be
// opened.
QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A work copy in the tool folder; a user's file that lies at the work path
// is its own copy and is left as it is. A key's copy is its owner's only.
// The failure's box text, when the copy could not be written.
std::optional<QString> copyToWork(const QString &from, const QString &work, bool ownerOnly = false)
{
    QString failure;
    const std::optional<bool> same = fileid::checkSameFile(from, work, &failure);
    if (!same)
        return failure;
    // Has to come before the remove below: when both paths name one file, removing the work copy
    // would delete the user's file.
    if (*same)
        return std::nullopt;
    // What an earlier job left here goes first, so that the new copy does not start from an old
    // file and its access rights.
    QFile::remove(work);
    const fileid::WriteResult w = ownerOnly ? fileid::copyOwnerOnly(from, work) : fileid::copyFile(from, work);
    if (!w)
        return cannotWriteMessage(work, w.message());
    return std::nullopt;
}

// Removes work files, never one of the user's files.
void removeWork(const QStringList &work, const QStringList &users)
{
    // Each work path is weighed against the whole users list, so a caller has to pass every path
    // the user entered for the job; one left out is not protected.
    for (const QString &w : work)
        if (!mayBeUsersFile(w, users))
            QFile::remove(w);
}

// Lets the deployment agent finish writing the tools (bounded).
void waitForTools()
{
    // Returns when the agent's run has ended, after 15 seconds at the latest, or at once when no
    // run was started. The caller is not told which it was. processEvents keeps the windows
    // painting, but it also delivers clicks and timers while the caller is still in the middle of
    // its work.
    QElapsedTimer t;
    t.start();
    while (g_ambrik && !g_ambrik->waitForEnd(0) && t.elapsed() < kWaitForToolsMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

std::function<bool()> toolsWritten()
{
    // The lambda keeps its own reference, so it goes on asking about this run even when mnMK_Click
    // puts a newer one into g_ambrik. No run at all counts as written.
    const std::shared_ptr<desktop::StartedRun> ambrik = g_ambrik;
    return [ambrik] { return !ambrik || ambrik->waitForEnd(0); };
}

// At 15 twips to the pixel 7660 x 6375 becomes 511 x 425, and the position 120, 500 becomes 8, 33.
// The pages share this rectangle, so showPage has to show just one of them.
QFrame *page(QWidget *parent, const char *name)
{
    auto *f = new QFrame(parent);
    f->setObjectName(QLatin1String(name));
    // 7660 x 6375 twips, at left 120, top 500.
    f->setGeometry(8, 33, 511, 425);
    return f;
}

QGroupBox *frame(QWidget *parent, const QString &caption, const QRect &r)
{
    auto *g = new QGroupBox(caption, parent);
    g->setGeometry(r);
    return g;
}

// Puts one control under the group's caption. A negative width means the frame's width less 8
// pixels on either side: a frame 169 wide holds a control 153 wide.
template <typename W>
W *inFrame(QGroupBox *g, const char *name, int width = -1)
{
    auto *w = new W(g);
    w->setObjectName(QLatin1String(name));
    w->setGeometry(8, 18, width < 0 ? g->width() - 16 : width, 22);
    return w;
}

// A captioned frame one line high holding a path box and its "..." button.
QLineEdit *pathBox(QWidget *parent, const QString &caption, int y, const char *box, const char *button,
                   QPushButton **picker)
{
    // The box runs from x 8 to 443 and the button from 449 to 473 in a frame 481 wide. The button
    // goes back through picker, and the caller connects it.
    QGroupBox *g = frame(parent, caption, QRect(8, y, 481, 44));
    auto *e = inFrame<QLineEdit>(g, box, 481 - 16 - 30);
    e->setStyleSheet(kInputColour);
    *picker = dialogs::ui::button(g, button, "...", QRect(481 - 32, 18, 24, 20));
    return e;
}

QPlainTextEdit *resultBox(QWidget *parent, const QString &caption, const QRect &r, const char *name)
{
    QGroupBox *g = frame(parent, caption, r);
    auto *t = new QPlainTextEdit(g);
    t->setObjectName(QLatin1String(name));
    t->setReadOnly(true);
    t->setStyleSheet(kResultColour);
    t->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Leaves 18 pixels above for the caption and 8 below: a frame 129 high holds a box 103 high.
    t->setGeometry(8, 18, r.width() - 16, r.height() - 26);
    return t;
}

// nullopt when the user cancels or no path comes back, so that the callers leave their text box as
// it is.
std::optional<QString> pick(FileDialogRequest::Mode mode, const QString &title, const QString &filter,
                            const QString &current)
{
    FileDialogRequest r;
    r.mode = mode;
    r.title = title;
    r.filter = filter;
    r.fileName = current;
    // The dialog asks about an existing file of the chosen name; the jobs
    // ask again when they run, since a box may hold a name typed by hand.
    const FileDialogAnswer a = FileDialog(r);
    if (!a.accepted || a.paths.isEmpty())
        return std::nullopt;
    return a.paths.front();
}

// Adding rows to an empty combo box selects the first one, so the index is put back to -1. That
// clears the edit text as well, which is why the shown text is set last.
void fill(QComboBox *c, const QStringList &rows, const QString &shown)
{
    c->clear();
    c->addItems(rows);
    c->setCurrentIndex(-1);
    c->setEditText(shown);
}

} // namespace

Form15 &Form15::instance()
{
    if (!g_form)
        g_form = new Form15;
    return *g_form;
}

// Unlike instance() this does not create the dialog; it gives null while none exists.
Form15 *Form15::loaded()
{
    return g_form;
}

// Owned by the main window, which it then always stands above.
Form15::Form15() : QDialog(Form1::isLoaded() ? &Form1::instance() : nullptr)
{
    setObjectName(QStringLiteral("Form15"));
    // Closing destroys the dialog and with it what was typed, the passwords included; the next
    // instance() starts with new controls.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Digitally SIgn Tools"));
    AddHelpKey(this, [] { return help::SignToolsTopic; });
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    // 7935 x 6930 twips.
    setFixedSize(529, 462);
    XTab1 = new TabStrip(this);
    XTab1->setObjectName(QStringLiteral("XTab1"));
    XTab1->setGeometry(0, 0, 529, 462);
    XTab1->setTabCount(3);
    Frame7 = page(this, "Frame7");
    Frame2 = page(this, "Frame2");
    Frame4 = page(this, "Frame4");
    buildCreatePage();
    buildSignPage();
    buildUnsignPage();
    connect(XTab1, &TabStrip::tabChanged, this, [this] { XTab1_Event(); });
    // This signal covers all windows of the program. It tells noteFocus where the focus went, and
    // event() uses that note when the dialog becomes active again.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow *w) { noteFocus(w); });
    // Comes last because it fills combo boxes and shows pages that the three build methods have to
    // create first.
    Form_Load();
}

// A run may still be there when the dialog goes; its signals must not reach an object half
// destroyed.
Form15::~Form15()
{
    if (m_run)
        m_run->disconnect(this);
}

// Lays out the Create page and connects its buttons. The combo rows come later, from Form_Load and
// mnMK_Click.
void Form15::buildCreatePage()
{
    QWidget *p = Frame7;
    Option1 = new QRadioButton(QStringLiteral("Create a private key and self signed certificate"), p);
    Option1->setObjectName(QStringLiteral("Option1"));
    Option1->setGeometry(16, 8, 400, 17);
    Option2 = new QRadioButton(QStringLiteral("Create a certificate request given a self-signed certificate"), p);
    Option2->setObjectName(QStringLiteral("Option2"));
    Option2->setGeometry(16, 32, 400, 17);
    connect(Option1, &QRadioButton::toggled, this, [this] { Option1_Click(); });
    connect(Option2, &QRadioButton::toggled, this, [this] { Option2_Click(); });
    Text17 = pathBox(p, QStringLiteral("Private Key File"), 56, "Text17", "Command12", &Command12);
    Text18 = pathBox(p, QStringLiteral("Certificate File"), 104, "Text18", "Command13", &Command13);
    Text19 = pathBox(p, QStringLiteral("Certificate Request File"), 152, "Text19", "Command14", &Command14);
    auto field = [&](const char *caption, const QRect &r, const char *name) {
        auto *e = inFrame<QLineEdit>(frame(p, QLatin1String(caption), r), name);
        e->setStyleSheet(kInputColour);
        return e;
    };
    auto combo = [&](const char *caption, const QRect &r, const char *name) {
        auto *c = inFrame<QComboBox>(frame(p, QLatin1String(caption), r), name);
        c->setEditable(true);
        // Pressing Enter on typed text adds no row, so the row numbers the jobs work with stay
        // those that fill() put in.
        c->setInsertPolicy(QComboBox::NoInsert);
        c->setStyleSheet(kInputColour);
        return c;
    };
    Text20 = field("Common Name", QRect(8, 200, 169, 44), "Text20");
    Text21 = field("Organization Unit", QRect(184, 200, 169, 44), "Text21");
    Text22 = field("Organization", QRect(360, 200, 129, 44), "Text22");
    Combo4 = combo("Country", QRect(8, 248, 169, 44), "Combo4");
    Combo3 = combo("Key Length", QRect(184, 248, 169, 44), "Combo3");
    Text27 = field("Password", QRect(360, 248, 129, 44), "Text27");
    Text27->setEchoMode(QLineEdit::Password);
    Text26 = field("Email Address", QRect(8, 304, 169, 44), "Text26");
    Combo8 = combo("Algorithm", QRect(184, 304, 169, 44), "Combo8");
    Combo8->setEditText(QStringLiteral("DSA"));
    Label35 = new QLabel(QStringLiteral("Please Wait Until Quillon Window Finished"), p);
    Label35->setObjectName(QStringLiteral("Label35"));
    // showLockWait moves and rewords this label and then restores this rectangle and this text
    // from its own copy, so the two places have to be changed together.
    Label35->setGeometry(144, 360, 240, 17);
    Label35->setStyleSheet(QStringLiteral("color: red;"));
    Command28 = dialogs::ui::button(p, "Command28", "Create", QRect(216, 384, 81, 22));
    connect(Command12, &QPushButton::clicked, this, &Form15::Command12_Click);
    connect(Command13, &QPushButton::clicked, this, &Form15::Command13_Click);
    connect(Command14, &QPushButton::clicked, this, &Form15::Command14_Click);
    connect(Command28, &QPushButton::clicked, this, &Form15::Command28_Click);
}

void Form15::buildSignPage()
{
    QWidget *p = Frame2;
    Text11 = pathBox(p, QStringLiteral("SIS File To Be Signed"), 8, "Text11", "Command16", &Command16);
    Text36 = pathBox(p, QStringLiteral("Target Signed SIS File"), 56, "Text36", "Command17", &Command17);
    Text37 = pathBox(p, QStringLiteral("Certificate File"), 104, "Text37", "Command23", &Command23);
    Text38 = pathBox(p, QStringLiteral("Key File"), 152, "Text38", "Command27", &Command27);
    Text42 = inFrame<QLineEdit>(frame(p, QStringLiteral("Password"), QRect(8, 200, 305, 44)), "Text42");
    Text42->setStyleSheet(kInputColour);
    Text42->setEchoMode(QLineEdit::Password); // a key's password is never shown
    Combo7 = inFrame<QComboBox>(frame(p, QStringLiteral("Sign Algorithm"), QRect(328, 200, 161, 44)), "Combo7");
    Combo7->setEditable(true);
    Combo7->setInsertPolicy(QComboBox::NoInsert);
    Combo7->setStyleSheet(kInputColour);
    Combo7->setToolTip(QStringLiteral("If you choosen certificate file which made by makekeys from symbian and Corvane, "
                                      "please choose DSA Algorithm Technique"));
    Text39 = resultBox(p, QStringLiteral("Signing Info"), QRect(8, 248, 481, 129), "Text39");
    Label33 = new QLabel(p);
    Label33->setObjectName(QStringLiteral("Label33"));
    Label33->setGeometry(8, 384, 177, 25);
    Command24 = dialogs::ui::button(p, "Command24", "Sign", QRect(216, 384, 81, 22));
    Timer3 = new QTimer(this);
    // Ten ticks a second while a signing run is alive; SignSIS starts the timer and Timer3_Timer
    // stops it.
    Timer3->setInterval(100);
    connect(Command16, &QPushButton::clicked, this, &Form15::Command16_Click);
    connect(Command17, &QPushButton::clicked, this, &Form15::Command17_Click);
    connect(Command23, &QPushButton::clicked, this, &Form15::Command23_Click);
    connect(Command27, &QPushButton::clicked, this, &Form15::Command27_Click);
    connect(Combo7, &QComboBox::activated, this, &Form15::Combo7_Click);
    connect(Command24, &QPushButton::clicked, this, &Form15::Command24_Click);
    connect(Timer3, &QTimer::timeout, this, &Form15::Timer3_Timer);
}

// Lays out the UnSign page. Its Timer4 ticks while one tool run of a job is alive, and
// handleUnsign starts it again for each further run.
void Form15::buildUnsignPage()
{
    QWidget *p = Frame4;
    Text46 = pathBox(p, QStringLiteral("SIS File To Be UnSigned"), 8, "Text46", "Command32", &Command32);
    Text45 = pathBox(p, QStringLiteral("Target UnSigned SIS File"), 56, "Text45", "Command31", &Command31);
    Combo9 = inFrame<QComboBox>(frame(p, QStringLiteral("Unsign Option"), QRect(8, 104, 265, 44)), "Combo9");
    Combo9->setEditable(true);
    Combo9->setInsertPolicy(QComboBox::NoInsert);
    Combo9->setStyleSheet(kInputColour);
    Text40 = resultBox(p, QStringLiteral("Result"), QRect(8, 152, 481, 225), "Text40");
    Label40 = new QLabel(p);
    Label40->setObjectName(QStringLiteral("Label40"));
    Label40->setGeometry(8, 384, 177, 25);
    Command29 = dialogs::ui::button(p, "Command29", "UnSign", QRect(216, 384, 81, 22));
    Timer4 = new QTimer(this);
    Timer4->setInterval(100);
    connect(Command32, &QPushButton::clicked, this, &Form15::Command32_Click);
    connect(Command31, &QPushButton::clicked, this, &Form15::Command31_Click);
    // A typed path is judged once it is complete (focus leaves, Enter),
    // not at each keystroke: its first letters name no package yet.
    connect(Text46, &QLineEdit::editingFinished, this, &Form15::Text46_Change);
    connect(Text45, &QLineEdit::editingFinished, this, &Form15::Text45_Change);
    connect(Command29, &QPushButton::clicked, this, &Form15::Command29_Click);
    connect(Timer4, &QTimer::timeout, this, &Form15::Timer4_Timer);
}

void Form15::Form_Load()
{
    Module1::SetWindowIcons(this, QStringLiteral("CV"), true);
    // 33023 is hex 0080FF, and a COLORREF keeps blue, green and red from high to low: red 255,
    // green 128, blue 0.
    const QColor orange = TabStrip::fromColorRef(33023);
    XTab1->setColors(orange, Qt::black, orange);
    fill(Combo3, KeyLengthRows(), QStringLiteral("1024"));
    fill(Combo4, CountryRows(), QStringLiteral("Select country"));
    XTab1->setCurrentTab(0);
    // Called directly as well, since choosing tab 0 when it is already current need not signal a
    // change.
    showPage(0);
}

// Opens the dialog, or brings an open one back to its starting state. The agent's run is started
// first and kept in g_ambrik, because the jobs ask it whether the tools are written. The hook
// takes the place of Module1::RunAmbrik when it is set, and without a main window the platform
// passed is 0.
void Form15::mnMK_Click()
{
    g_ambrik = buildui::hooks.runAmbrik ? buildui::hooks.runAmbrik()
                                         : Module1::RunAmbrik(Form1::isLoaded() ? Form1::instance().session.TargetPlatform : 0);
    Form15 &d = instance();
    d.Option1->setChecked(true);
    // Set here too: when Option1 was already checked, setChecked emits no toggled signal and
    // Option1_Click does not run.
    d.Text19->setEnabled(false);
    d.Command14->setEnabled(false);
    dialogs::ui::centreOnScreen(d);
    d.setWindowTitle(QStringLiteral("Digitally Sign Tools"));
    d.XTab1->setTabCount(3);
    d.XTab1->setCaption(0, QStringLiteral("Create Self-Signed Certificate"));
    d.XTab1->setCaption(1, QStringLiteral("Sign SIS File"));
    d.XTab1->setCaption(2, QStringLiteral("UnSign SIS File"));
    // A job that runs keeps its tab.
    if (!d.m_busy)
        d.XTab1->setCurrentTab(0);
    fill(d.Combo7, {QStringLiteral("DSA Algorithm"), QStringLiteral("RSA Algorithm")}, QStringLiteral("Select"));
    // An open dialog may be in the middle of a key job, whose label has to stay. With no job
    // running the label is hidden, also in a dialog just built.
    d.Label35->setVisible(d.m_busy && d.Label35->isVisible());
    fill(d.Combo8, {QStringLiteral("DSA Algorithm")}, QStringLiteral("DSA Algorithm"));
    fill(d.Combo9, {QStringLiteral("Remove Most Recent Signature From File"), QStringLiteral("Remove All Signature From File")},
         QStringLiteral("Select"));
    d.showPage(d.XTab1->currentTab());
    dialogs::ui::showCentred(d);
}

bool Form15::event(QEvent *e)
{
    // Only coming back from another of the program's windows is an
    // activation: the dialog's own boxes, pickers and key-tool console are
    // part of its work, and the mode chosen before them stays.
    if (e->type() == QEvent::WindowActivate) {
        const bool fromProgram = m_cameFrom == CameFrom::Program;
        // Reset as it is read, so that one visit to another window brings at most one
        // Form_Activate.
        m_cameFrom = CameFrom::Nowhere;
        if (fromProgram)
            Form_Activate();
    }
    return QDialog::event(e);
}

void Form15::noteFocus(QWindow *w)
{
    // No window means that the focus left the program, which is no visit to another of its
    // windows. The dialog's own window is passed over too, so that its return does not wipe the
    // note before event() reads it.
    if (!w || w == windowHandle())
        return;
    m_cameFrom = ownsWindow(w) ? CameFrom::Own : CameFrom::Program;
}

// Two searches, because a window can belong to the dialog in two ways: through its chain of
// transient parents, or through the parent widgets of the top-level widget behind it.
bool Form15::ownsWindow(QWindow *w) const
{
    for (const QWindow *t = w; t; t = t->transientParent())
        if (t == windowHandle())
            return true;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top->windowHandle() != w)
            continue;
        // The key-tool console is created without a parent, so no chain leads from it to the
        // dialog and it is compared by its own pointer.
        for (const QWidget *p = top; p; p = p->parentWidget())
            if (p == this || p == m_console)
                return true;
    }
    return false;
}

void Form15::Form_Activate()
{
    // The splash and about window steps aside.
    if (Form4 *splash = Form4::loaded())
        splash->hide();
    XTab1->show();
    // Only the current tab's page shows.
    showPage(XTab1->currentTab());
    // Every activation returns the Create page to self-signed mode.
    Option1->setChecked(true);
    // Repeated here because a radio button that was already checked emits nothing, and
    // Option1_Click would then not disable these two.
    Text19->setEnabled(false);
    Command14->setEnabled(false);
}

void Form15::XTab1_Event()
{
    showPage(XTab1->currentTab());
}

void Form15::showPage(int tab)
{
    // A number outside 0 to 2 leaves the visible page as it is, and the choice below can then take
    // 2 for its last case.
    if (tab < 0 || tab > 2)
        return;
    Frame7->setVisible(tab == 0);
    Frame2->setVisible(tab == 1);
    Frame4->setVisible(tab == 2);
    (tab == 0 ? Frame7 : tab == 1 ? Frame2 : Frame4)->raise();
}

void Form15::closeEvent(QCloseEvent *e)
{
    // A running job would lose its window: closing waits for its end.
    if (m_busy) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

// The toggled signal comes for switching off too, hence the test. Switching to the other mode is
// left to Option2_Click, which enables the request fields.
void Form15::Option1_Click()
{
    if (Option1->isChecked()) {
        Text19->setEnabled(false);
        Command14->setEnabled(false);
    }
}

void Form15::Option2_Click()
{
    if (Option2->isChecked()) {
        Text19->setEnabled(true);
        Command14->setEnabled(true);
    }
}

// ------------------------------------------------------------------ Create

void Form15::Command12_Click()
{
    // A self-signed run writes the key, so the user names a file to save; a request is made from a
    // key that exists, so the user opens one.
    const bool selfSigned = Option1->isChecked();
    if (auto p = pick(selfSigned ? FileDialogRequest::Mode::Save : FileDialogRequest::Mode::Open,
                      selfSigned ? QStringLiteral("Save Key File As") : QStringLiteral("Open Key File"),
                      QStringLiteral("Key File (.key) (*.key)"), Text17->text()))
        Text17->setText(*p);
}

void Form15::Command13_Click()
{
    // The certificate follows the key: written in self-signed mode, read for a request.
    const bool selfSigned = Option1->isChecked();
    if (auto p = pick(selfSigned ? FileDialogRequest::Mode::Save : FileDialogRequest::Mode::Open,
                      selfSigned ? QStringLiteral("Save Certificate File As") : QStringLiteral("Open Certificate File"),
                      QStringLiteral("Certificate File (.cer) (*.cer)"), Text18->text()))
        Text18->setText(*p);
}

void Form15::Command14_Click()
{
    if (auto p = pick(FileDialogRequest::Mode::Save, QStringLiteral("Save Certificate Request File As"),
                      QStringLiteral("Certificate Request File (.p10) (*.p10)"), Text19->text()))
        Text19->setText(*p);
}

// Runs the key job in stages. Checks and replace questions come first, while nothing has started
// yet; then come the robot and the makekeys console. The console's callback hands the result to a
// worker thread for the copies, and the last step comes back queued to the window's thread. m_busy
// holds from before the wait for the tools until that last step, so closeEvent keeps the dialog
// open.
void Form15::Command28_Click()
{
    // Form1.Makekey.
    QFile::remove(tools() + files::kSignResult);
    MakekeyJob::Fields fl;
    fl.request = !Option1->isChecked();
    fl.keyPath = Text17->text();
    fl.certificatePath = Text18->text();
    fl.requestPath = Text19->text();
    fl.commonName = Text20->text();
    fl.unit = Text21->text();
    fl.organisation = Text22->text();
    fl.email = Text26->text();
    fl.countryRow = signui::chosenRow(Combo4);
    // With no row chosen the key length stays what MakekeyJob::Fields starts with.
    if (const int row = signui::chosenRow(Combo3); row >= 0)
        fl.keyLength = Combo3->itemText(row);
    fl.password = Text27->text();
    // Shared, because the console callback and the copying thread use the job after this function
    // has returned.
    auto job = std::make_shared<MakekeyJob>(fl, tools(), signui::makekeysPath());
    if (const auto refusal = job->check())
        return showMessage(*refusal);
    QString failure;
    // The list counts only when failure stays empty. Each file that would be replaced gets its own
    // question, and a single No ends the job before the robot or makekeys is started.
    const QStringList replaced = job->replacedFiles(&failure);
    if (!failure.isEmpty())
        return critical(failure);
    for (const QString &existing : replaced)
        if (!mayReplace(existing))
            return;
    // Set before waitForTools, whose event processing would otherwise let the user press Create
    // again or close the dialog.
    m_busy = true;
    Command28->setEnabled(false);
    // The robot too is among the tools the deployment agent writes.
    waitForTools();
    // Why makekeys would be ended at its question: the robot never came.
    auto robotMissing = std::make_shared<std::optional<QString>>();
    // The callbacks below can come after the dialog is gone, so each tests this pointer before it
    // touches a control.
    QPointer<Form15> self(this);
    signui::startRobot([self, robotMissing](const QString &message) {
        *robotMissing = message;
        if (self && self->m_console)
            self->m_console->endWhenItAsks();
    });
    if (const auto missing = job->prepare()) {
        // Everything begun so far is taken back: the busy state, the button and the robot, which
        // has nothing to answer without a console.
        m_busy = false;
        Command28->setEnabled(true);
        signui::closeRobot();
        return showMessage(*missing);
    }
    Label35->show();
    // Returns while makekeys is still running. When the tool cannot start, the result is null, but
    // the callback still comes, so the busy state is lifted there in either case.
    m_console = signui::ConsoleWindow::ExecCmd(signui::makekeysPath(), job->arguments(), [self, job, robotMissing](int code, const QString &said) {
        // Read now, on the window's thread: the console has already scheduled its deletion and
        // will be gone by the time the copying thread ends.
        const bool endedAtQuestion = *robotMissing && self && self->m_console && self->m_console->endedAtQuestion();
        // The robot answers every console while told "run": not beyond this job.
        signui::closeRobot();
        // The copies to the user's paths may wait for another program
        // writing in their folder: off the window's thread, this attempt's
        // own wait, said in the window while it lasts.
        QThread *copies = QThread::create([self, job, code, said, robotMissing, endedAtQuestion] {
            JobMessage m;
            {
                const fileid::LockWaitScope ownWait([self](const QString &folder) {
                    // The report of a wait comes on the copying thread, while widgets may only be
                    // touched on the window's thread, hence the queued call.
                    QMetaObject::invokeMethod(qApp, [self, folder] {
                        if (self)
                            self->showLockWait(folder);
                    }, Qt::QueuedConnection);
                });
                // The job is finished even after a makekeys ended at its question; only its
                // message is then replaced, by the robot's reason.
                m = job->finished(code, said);
            }
            if (endedAtQuestion)
                m = {**robotMissing, JobMessage::Icon::Critical};
            // Posted to qApp and not to the dialog, so that the closing message still appears when
            // the dialog is gone.
            QMetaObject::invokeMethod(qApp, [self, m] {
                // The job is over: "Please Wait" goes before its message.
                if (self) {
                    self->m_busy = false;
                    self->Command28->setEnabled(true);
                    // Puts the label's usual text and place back before it is hidden, so that the
                    // next job shows the right words.
                    self->showLockWait({});
                    self->Label35->hide();
                }
                showMessage(m);
            }, Qt::QueuedConnection);
        });
        // Nobody waits for this thread; its object deletes itself once it has finished.
        QObject::connect(copies, &QThread::finished, copies, &QObject::deleteLater);
        copies->start();
    }, signui::ConsoleWindow::kTimeLimitMs, job->environment());
}

// With a folder the label is widened and names it; with an empty string it goes back to its usual
// wording. The empty call does not hide the label, which is left to the caller.
void Form15::showLockWait(const QString &folder)
{
    static const QRect kPleaseWait(144, 360, 240, 17);
    if (folder.isEmpty()) {
        Label35->setGeometry(kPleaseWait);
        Label35->setText(QStringLiteral("Please Wait Until Quillon Window Finished"));
        Label35->setToolTip({});
        return;
    }
    const QString text = QStringLiteral("Waiting for another program writing in %1").arg(folder);
    Label35->setGeometry(8, 360, 481, 17);
    // The label has its new width by now, and the text is cut to fit it. Cutting in the middle
    // keeps the start of the sentence and the end of the path; the tip holds the whole text.
    Label35->setText(Label35->fontMetrics().elidedText(text, Qt::ElideMiddle, Label35->width()));
    Label35->setToolTip(text);
    Label35->show();
}

// -------------------------------------------------------------------- Sign

void Form15::Command16_Click()
{
    const auto p = pick(FileDialogRequest::Mode::Open, QStringLiteral("Choose SIS file to be signed"), kSisFilter,
                        Text11->text());
    if (!p)
        return;
    // Tested before the box takes the path, so a refused choice leaves the earlier one standing.
    if (isSymbian9(*p))
        Text11->setText(*p);
    else
        critical(QStringLiteral("Can not sign to this Pre-Symbian9.x sis file"));
}

void Form15::Command17_Click()
{
    if (auto p = pick(FileDialogRequest::Mode::Save, QStringLiteral("Save Signed SIS file As..."), kSisFilter,
                      Text36->text()))
        Text36->setText(*p);
}

void Form15::Command23_Click()
{
    if (auto p = pick(FileDialogRequest::Mode::Open, QStringLiteral("Choose Certificate File for signing"),
                      QStringLiteral("Certificate File (.cer) (*.cer)"), Text37->text()))
        Text37->setText(*p);
}

void Form15::Command27_Click()
{
    if (auto p = pick(FileDialogRequest::Mode::Open, QStringLiteral("Choose Key File for signing"),
                      QStringLiteral("Key File (.key) (*.key)"), Text38->text()))
        Text38->setText(*p);
}

void Form15::Combo7_Click(int)
{
    // Choosing RSA asks nothing: the advice stays on the box's tip, and a
    // key of the other kind is named by signsis when it signs.
}

// Starts the signing and returns; the result comes later, through Timer3_Timer.
void Form15::Command24_Click()
{
    QFile::remove(tools() + files::kSignResult);
    SignSIS();
}

// Works in three stages: checks that refuse before a work file is written, copies of key,
// certificate and package in the tool folder, and the start of signsis on those copies. From there
// Timer3_Timer watches the run, moves the signed package to the target and cleans up.
void Form15::SignSIS()
{
    const QString folder = tools();
    // Timer3_Timer judges whatever report lies here when the run has ended, so a success left by
    // an earlier run must not be found.
    QFile::remove(folder + files::kSignResult);
    if (!isFile(Text11->text()))
        return critical(QStringLiteral("Please specify sis file to be signed"));
    if (Text36->text().isEmpty())
        return critical(QStringLiteral("Please specify target signed sis file"));
    if (!isFile(Text37->text()))
        return critical(QStringLiteral("Please specify certificate file for signing"));
    if (!isFile(Text38->text()))
        return critical(QStringLiteral("Please specify key file for signing"));
    const int algorithm = signui::chosenRow(Combo7);
    if (algorithm < 0)
        return critical(QStringLiteral("Please specify signing algorithm"));
    // The package may be signed in place; the key and certificate stay.
    const QString target = QStringLiteral("Target signed SIS file");
    if (const auto refused =
            oneFileRefusal(Text38->text(), Text36->text(), sameFileMessage(QStringLiteral("Key file"), target)))
        return critical(*refused);
    if (const auto refused =
            oneFileRefusal(Text37->text(), Text36->text(), sameFileMessage(QStringLiteral("Certificate file"), target)))
        return critical(*refused);
    if (!mayWriteOver(Text36->text(), Text11->text()))
        return;
    // Asked with key, certificate and password together, before a copy of the key is made.
    if (const std::optional<QString> refused = pairRefusal(Text38->text(), Text37->text(), Text42->text()))
        return critical(*refused);
    Text39->clear();
    // The paths that removeWork must spare. A user may well have chosen a file that lies at one of
    // the work paths.
    const QStringList users{Text11->text(), Text36->text(), Text37->text(), Text38->text()};
    const QStringList work{folder + files::kSignIn, folder + files::kSignCert, folder + files::kSignKey};
    // The copies stop at the first failure, and the copies already made are then removed, the
    // key's among them. The key is the one copied for its owner only.
    std::optional<QString> failed = copyToWork(Text38->text(), folder + files::kSignKey, true);
    if (!failed)
        failed = copyToWork(Text37->text(), folder + files::kSignCert);
    if (!failed)
        failed = copyToWork(Text11->text(), folder + files::kSignIn);
    if (failed) {
        removeWork(work, users);
        return critical(*failed);
    }
    // With the old output gone, a signed package found here after the run comes from this run.
    removeWork({folder + files::kSignOut}, users);
    SignCommand c{folder, files::kSignIn, files::kSignOut, files::kSignCert, files::kSignKey};
    // The rows are those mnMK_Click fills in: 0 is DSA and 1 is RSA.
    c.rsa = algorithm != 0;
    c.password = Text42->text();
    toolrun::ToolBatchSpec order = signBatchSpec(c, Module1::TempFolder);
    // Hands the run a question to ask about the agent's tools, so this function need not block the
    // window as waitForTools does for the key job.
    order.precedingRunEnded = toolsWritten();
    m_run = std::make_unique<toolrun::ToolBatchRun>();
    m_runStarted = now();
    if (!m_run->start(order)) {
        m_run.reset();
        // No run means no timer tick to clean up later, so the copies go here.
        removeWork({folder + files::kSignIn, folder + files::kSignCert, folder + files::kSignKey},
                   {Text11->text(), Text36->text(), Text37->text(), Text38->text()});
        return critical(QStringLiteral("Signing Error: Unknown Error"));
    }
    m_busy = true;
    Timer3->start();
    // The page stays locked because Timer3_Timer reads the paths from its boxes again at the end;
    // a target edited meanwhile would receive the signed package.
    XTab1->setEnabled(false);
    Frame2->setEnabled(false);
}

// Lifts the locks set by SignSIS and by the timer's ticks. Both ways out of Timer3_Timer pass
// here, else the dialog could not be closed any more.
void Form15::signIdle()
{
    XTab1->setEnabled(true);
    Frame2->setEnabled(true);
    Label33->clear();
    Command24->setEnabled(true);
    m_busy = false;
}

// While the run is alive a tick only refreshes the label and checks the time limit; the first tick
// after its end does all the rest. The timer is stopped before a box opens, since ticks keep
// coming while a box waits for its answer.
void Form15::Timer3_Timer()
{
    Label33->setText(QStringLiteral("Signing please wait..."));
    Command24->setEnabled(false);
    if (!m_run) {
        Timer3->stop();
        return signIdle();
    }
    if (m_run->isRunning()) {
        // Past the limit the run is told to close and the tick still returns. A later tick finds
        // it ended and goes the usual way, with whatever report there is.
        if (now() - m_runStarted > signui::kJobLimitMs)
            m_run->close();
        return;
    }
    // The run has ended: its whole report decides, once.
    Timer3->stop();
    // Taken before the reset, which destroys the run and its diagnostics with it.
    const QByteArray said = m_run->diagnostics();
    m_run.reset();
    const QString folder = tools();
    const QString report = readAll(folder + files::kSignResult);
    const SignRunVerdict v = judgeEndedSignRun(report);
    const QString target = Text36->text();
    // Looked up before replaceTarget can create the file, because the failure message is worded
    // with it.
    const bool targetExisted = QFileInfo::exists(target);
    // signsis names its work copies: the box and the panel name the user's files.
    const QList<WorkName> names{{folder + files::kSignIn, Text11->text()},
                                {folder + files::kSignOut, target},
                                {folder + files::kSignCert, Text37->text()},
                                {folder + files::kSignKey, Text38->text()}};
    const QString reason = toolReason(said, QStringLiteral("signsis"), names);
    // Keeps its default when the signing failed; it is looked at only further down, after that
    // case has returned.
    fileid::WriteResult written;
    if (v.success)
        written = replaceTarget(folder + files::kSignOut, target);
    // Whatever the end, no copy of the key (nor of the rest) stays behind,
    // not even while a failure's message waits for its answer.
    removeWork({folder + files::kSignOut, folder + files::kSignIn, folder + files::kSignCert, folder + files::kSignKey},
               {Text11->text(), target, Text37->text(), Text38->text()});
    // A verdict can carry a message and still be a success. It is then shown as it stands; only a
    // real failure gets the tool's reason and the target added.
    if (v.failureMessage) {
        // Stands only while the box below waits for its answer, as signIdle clears the label
        // afterwards.
        Label33->setText(QStringLiteral("Signing Error"));
        critical(v.success ? *v.failureMessage : signFailureMessage(*v.failureMessage, reason, target, targetExisted));
    }
    signIdle();
    if (!v.success)
        return;
    if (!written)
        return critical(cannotWriteMessage(target, written.message()));
    // The report speaks of the work copies, so their names are exchanged for the user's before it
    // is shown; the line ends become plain newlines for the text box.
    Text39->setPlainText(namedAsUsers(report, names).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    box(signedMessage(target), MsgIcon::Information);
}

// ------------------------------------------------------------------ UnSign

void Form15::Command32_Click()
{
    const auto p = pick(FileDialogRequest::Mode::Open, QStringLiteral("Choose SIS file to be unsigned"), kSisFilter,
                        Text46->text());
    if (!p)
        return;
    if (isSymbian9(*p)) {
        Text46->setText(*p);
        // Setting the text from code emits no editingFinished, so the check is called directly.
        Text46_Change();
    } else if (fileid::sameFile(*p, Text45->text())) {
        Text45->clear();
        critical(QStringLiteral("Please choose other target file"));
    } else {
        critical(QStringLiteral("Can not unsign to this Pre-Symbian9.x sis file"));
    }
}

void Form15::Command31_Click()
{
    const auto p = pick(FileDialogRequest::Mode::Save, QStringLiteral("Save UnSigned SIS file As..."), kSisFilter,
                        Text45->text());
    if (!p)
        return;
    Text45->setText(*p);
    // Signing may write over its source, but unsigning needs a second file. The comparison is of
    // files and not of spellings, so two different paths to one file are caught as well.
    if (fileid::sameFile(Text45->text(), Text46->text())) {
        Text45->clear();
        critical(QStringLiteral("Please choose other target file"));
    }
}

// Judges a source path once it is entered. A clash with the target empties the target, and a
// package of another kind empties the source itself.
void Form15::Text46_Change()
{
    if (m_inChange)
        return;
    const QString text = Text46->text();
    if (text.isEmpty())
        return;
    // Keeps both change handlers out while the boxes are altered here. Each way out clears it
    // again, and does so before a message opens, since a box runs its own event loop.
    m_inChange = true;
    if (fileid::sameFile(text, Text45->text())) {
        Text45->clear();
        m_inChange = false;
        return critical(QStringLiteral("Please choose other target file"));
    }
    if (!isSymbian9(text)) {
        // Emptied before the message opens: if the focus moving to the box brings another
        // editingFinished, that call ends at the empty text and the message is not shown twice.
        Text46->clear();
        m_inChange = false;
        return critical(QStringLiteral("Can not unsign to this Pre-Symbian9.x sis file"));
    }
    m_inChange = false;
}

// The counterpart for the target. Here too the target is the one given up, and the source keeps
// its path.
void Form15::Text45_Change()
{
    if (m_inChange)
        return;
    if (fileid::sameFile(Text45->text(), Text46->text())) {
        m_inChange = true;
        Text45->clear();
        m_inChange = false;
        critical(QStringLiteral("Please choose other target file"));
    }
}

void Form15::Command29_Click()
{
    QFile::remove(tools() + files::kSignResult);
    UnSignSIS();
}

// Checks the choices, makes the work copy and locks the page, then gives the job's first step to
// handleUnsign. The job decides how many tool runs follow, and Timer4_Timer brings each result
// back to it.
void Form15::UnSignSIS()
{
    const QString folder = tools();
    if (!isFile(Text46->text()))
        return critical(QStringLiteral("Please specify sis file to be unsigned"));
    // Asked again although the path was judged when it was entered: the file behind it may have
    // changed since then.
    if (!isSymbian9(Text46->text()))
        return critical(QStringLiteral("Can not unsign to this Pre-Symbian9.x sis file"));
    if (Text45->text().isEmpty())
        return critical(QStringLiteral("Please specify target unsigned sis file"));
    const int option = signui::chosenRow(Combo9);
    if (option < 0)
        return critical(QStringLiteral("Please select the unsign option"));
    // A file that became the source after the boxes were filled (a link
    // made meanwhile) is refused here as well.
    if (const auto refused =
            oneFileRefusal(Text45->text(), Text46->text(), QStringLiteral("Please choose other target file"))) {
        Text45->clear();
        return critical(*refused);
    }
    if (!mayWriteOver(Text45->text(), Text46->text()))
        return;
    Text40->clear();
    const QString source = Text46->text();
    const auto parsed = sisx::signing::SignedSisx::parse(readBytes(source));
    // Row 1 is "Remove All", which makes the third value true; row 0 takes off the latest
    // signature. The last value is the number of signature chains in the package, or 0 when it
    // could not be parsed.
    UnsignJob::Setup setup{source, Text45->text(), option == 1, parsed ? int(parsed->chains().size()) : 0};
    m_unsign = std::make_unique<UnsignJob>(setup);
    // Kept for Timer4_Timer, which puts this path in place of the work copy's name in the report.
    m_unsignSource = source;
    // Nothing is locked yet at this point, so dropping the job is all there is to undo.
    if (const auto failed = copyToWork(source, folder + files::kUnsignIn)) {
        m_unsign.reset();
        return critical(*failed);
    }
    // The work copy just made is not in this list. What goes is the output, report and batch of an
    // earlier job, which could pass for this one's.
    removeWork({folder + files::kUnsignOut, folder + files::kSignResult, folder + files::kUnsignBatch},
               {source, setup.target});
    m_busy = true;
    XTab1->setEnabled(false);
    Frame4->setEnabled(false);
    Command29->setEnabled(false);
    // Set once for the whole job and not again for each run, so kJobLimitMs bounds all its runs
    // together.
    m_runStarted = now();
    handleUnsign(m_unsign->start());
}

// Carries out the job's steps until one has to wait. Run starts the tool and returns to the event
// loop, and Timer4_Timer calls in again with the step that follows. CopyToTarget is done on the
// spot, and its outcome gives the next step within the loop. Finished unlocks the page and ends
// the job.
void Form15::handleUnsign(UnsignJob::Step s)
{
    const QString folder = tools();
    for (;;) {
        // Refreshed before each step, so the panel grows with the job.
        Text40->setPlainText(m_unsign->log().replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        switch (s.kind) {
        case UnsignJob::Step::Run: {
            // Each run needs its own report: without this, a run that writes none would be judged
            // by the one before it.
            QFile::remove(folder + files::kSignResult);
            toolrun::ToolBatchSpec order = unsignBatchSpec(folder, s.input, s.output, Module1::TempFolder);
            order.precedingRunEnded = toolsWritten();
            m_run = std::make_unique<toolrun::ToolBatchRun>();
            if (!m_run->start(order)) {
                m_run.reset();
                // A tool that does not start is reported as a run that ended with an empty report,
                // and the job chooses the step from there.
                s = m_unsign->runEnded(QString());
                continue;
            }
            Timer4->start();
            return;
        }
        case UnsignJob::Step::CopyToTarget: {
            // The target is read from its box again, which holds the path the job was set up with
            // because the page is locked. A failed write goes back to the job together with its
            // reason.
            const fileid::WriteResult w = replaceTarget(folder + files::kUnsignOut, Text45->text());
            s = m_unsign->copied(w.ok, w.ok ? QString() : w.message());
            continue;
        }
        case UnsignJob::Step::Finished:
            // Cleans up and unlocks before the message, so that no work copy stays in the tool
            // folder while the box waits.
            unsignFinish();
            if (s.message)
                showMessage(*s.message);
            return;
        }
    }
}

void Form15::Timer4_Timer()
{
    Command29->setEnabled(false);
    // A tick without a run or a job has nothing to follow and only stops the timer.
    if (!m_run || !m_unsign) {
        Timer4->stop();
        return;
    }
    if (m_run->isRunning()) {
        if (now() - m_runStarted > signui::kJobLimitMs) {
            // Remembers that the time limit ended the run. The tick that finds it stopped then
            // calls abandon() and does not judge a report that may be half written.
            m_abandoned = true;
            m_run->close();
        }
        return;
    }
    Timer4->stop();
    // The ended run is dropped before handleUnsign, which may put the next one in its place.
    m_run.reset();
    // The first run reads the work copy of the source: its notes name the source.
    const QString report = namedAsUsers(readAll(tools() + files::kSignResult),
                                        {{tools() + files::kUnsignIn, m_unsignSource}});
    handleUnsign(m_abandoned ? m_unsign->abandon() : m_unsign->runEnded(report));
}

// The common end of an unsign job, whatever its outcome. The job object stays until the next
// UnSignSIS replaces it, so its log can still be read here.
void Form15::unsignFinish()
{
    const QString folder = tools();
    Text40->setPlainText(m_unsign->log().replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    XTab1->setEnabled(true);
    Frame4->setEnabled(true);
    Command29->setEnabled(true);
    // The paths in the two boxes are passed as the user's, so a source or target lying at a work
    // path is kept.
    removeWork({folder + files::kUnsignOut, folder + files::kUnsignIn, folder + files::kSignResult,
                folder + files::kUnsignBatch},
               {Text46->text(), Text45->text()});
    m_busy = false;
    // Left set, it would make the next job give up at the end of its first run.
    m_abandoned = false;
}
