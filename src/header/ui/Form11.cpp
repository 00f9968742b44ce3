// Form11: the "Select Device Platform" dialog.
#include "header/ui/Form11.h"

#include "platform/EndSignals.h"

#include "entryeditor/ui/Form3.h"
#include "header/PlatformSwitch.h"
#include "header/Regeneration.h"
#include "help/ui/HelpWindow.h"
#include "mainwindow/MenuEnabling.h"
#include "mainwindow/ui/Form1.h"
#include "platform/UserInteraction.h"
#include "preferences/ui/Form2.h"
#include "shell/Module1.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace {

Form11 *g_form11 = nullptr;

// The effects OK and UpdateInfo share: caption, menus, button, the tool
// that the build writes again, palettes and the entry editor.
void applyPlatform(const header::PlatformPlan &p)
{
    Form1 &m = Form1::instance();
    m.session.TargetPlatform = p.targetPlatform;
    m.Picture6->setText(p.platformCaption);
    if (!p.setsExtractControls)
        return;
    for (const char *name : {"mnExtractFile", "mnExtractFile2", "mnExtractAll"})
        if (QAction *a = m.action(QString::fromLatin1(name)))
            a->setEnabled(p.extractMenusEnabled);
    if (p.hideExtractButton)
        if (QAction *b = m.toolbarButton(u"extract"_s))
            b->setVisible(false);
}

void refreshAfterSwitch()
{
    Form1 &m = Form1::instance();
    header::deleteMakesisTool(Module1::ToolFolder);
    m.fillPalettes();
    // The Copy File page's target types follow the platform; until its
    // preparation exists the page is left as it is.
    if (Form3 *f = Form3::loaded(); f && f->isVisible() && Form11::hooks.InitCopyFilePage) {
        f->Combo1->clear();
        Form11::hooks.InitCopyFilePage();
    }
}

} // namespace

Form11 &Form11::instance()
{
    if (!g_form11)
        g_form11 = new Form11();
    return *g_form11;
}

Form11 *Form11::loaded()
{
    return g_form11;
}

void Form11::unload()
{
    delete g_form11;
    g_form11 = nullptr;
}

Form11::Form11()
    : QDialog(Form1::isLoaded() ? &Form1::instance() : nullptr,
              Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                  | Qt::CustomizeWindowHint)
{
    setObjectName(u"Form11"_s);
    setWindowTitle(u"Select Device Platform"_s);
    AddHelpKey(this, [] { return help::DevicePlatformTopic; });
    setWindowIcon(QIcon()); // no title-bar icon
    setFixedSize(440, 130);
    Picture1 = new QLabel(this);
    Picture1->setObjectName(u"Picture1"_s);
    Picture1->setGeometry(12, 14, 40, 40);
    Picture1->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(32, 32));
    Picture1->setAlignment(Qt::AlignCenter);
    Option1 = new QRadioButton(u"Series60 1st and 2nd Edition / Pre-Symbian v9.x"_s, this);
    Option1->setObjectName(u"Option1"_s);
    Option1->setGeometry(64, 16, 366, 22);
    Option2 = new QRadioButton(u"Series60 3rd Edition / Symbian v9.x"_s, this);
    Option2->setObjectName(u"Option2"_s);
    Option2->setGeometry(64, 44, 366, 22);
    FileLabel = new QLabel(this);
    FileLabel->setObjectName(u"FileLabel"_s);
    FileLabel->setGeometry(64, 68, 366, 18);
    FileLabel->hide();
    Command1 = new QPushButton(u"OK"_s, this);
    Command1->setObjectName(u"Command1"_s);
    Command1->setGeometry(256, 90, 84, 28);
    Command1->setDefault(true); // Enter acts as OK from any control
    Command2 = new QPushButton(u"Cancel"_s, this);
    Command2->setObjectName(u"Command2"_s);
    Command2->setGeometry(346, 90, 84, 28);
    // A button with the focus would take Enter for itself (Cancel would end
    // an open): no button is auto-default, so Enter reaches the dialog,
    // which presses OK.
    Command1->setAutoDefault(false);
    Command2->setAutoDefault(false);
    connect(Command1, &QPushButton::clicked, this, &Form11::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &Form11::Command2_Click);
    for (QWidget *w : {static_cast<QWidget *>(Option1), static_cast<QWidget *>(Option2),
                       static_cast<QWidget *>(Command1), static_cast<QWidget *>(Command2)})
        w->installEventFilter(this);
}

Form11::~Form11()
{
    if (g_form11 == this)
        g_form11 = nullptr;
}

void Form11::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    Form_Activate();
}

void Form11::Form_Activate()
{
    const int platform = Form1::isLoaded() ? Form1::instance().session.TargetPlatform : 0;
    (platform != 0 ? Option2 : Option1)->setChecked(true);
}

bool Form11::eventFilter(QObject *watched, QEvent *e)
{
    // A held Enter repeats: the repeats would answer the next file's
    // question the moment it shows, whichever control has the focus (OK
    // takes Enter itself). Only a key pressed for this question counts.
    if (e->type() == QEvent::KeyPress) {
        const auto *k = static_cast<QKeyEvent *>(e);
        if (k->isAutoRepeat() && (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter))
            return true;
    }
    // A double click on an option chooses it and is OK.
    if ((watched == Option1 || watched == Option2) && e->type() == QEvent::MouseButtonDblClick) {
        static_cast<QRadioButton *>(watched)->setChecked(true);
        Command1_Click();
        return true;
    }
    return QDialog::eventFilter(watched, e);
}

void Form11::showModeless()
{
    if (parentWidget())
        move(parentWidget()->geometry().center() - rect().center());
    setModal(false);
    FileLabel->hide();
    show();
    raise();
    Form_Activate();
}

std::optional<int> Form11::askModal(const QString &file)
{
    // Already asking about another file: its answer is not this one's.
    if (m_asking)
        return std::nullopt;
    m_cancelled = false;
    // Files handed over wait behind each other: the question says which
    // one it is about, the rest of the window shows the one before.
    if (!file.isEmpty()) {
        const QString text = u"File: "_s + file;
        FileLabel->setText(FileLabel->fontMetrics().elidedText(text, Qt::ElideMiddle, FileLabel->width()));
        FileLabel->setToolTip(file);
    }
    FileLabel->setVisible(!file.isEmpty());
    if (parentWidget() && parentWidget()->isVisible())
        move(parentWidget()->geometry().center() - rect().center());
    QPointer<Form11> guard(this);
    m_asking = true;
    const int result = exec();
    if (guard)
        m_asking = false;
    // A box closed by the program's end chose nothing, nor did one that
    // was not shown.
    if (!guard || m_cancelled || result != QDialog::Accepted || platform::endRequested())
        return std::nullopt;
    return Option2->isChecked() ? 1 : 0;
}

void Form11::keyPressEvent(QKeyEvent *e)
{
    // A held Enter repeats: the repeats would answer the next file's
    // question the moment it shows. Only a key pressed for this one counts.
    if (e->isAutoRepeat() && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

// A change of the edited session's platform: the product line goes over in
// the new platform's brackets; what the new platform cannot hold is named
// first and removed only on Yes; the state before the switch, platform
// included, becomes an undo step. False: the user said No.
static bool confirmSwitch(Form1 &m, int chosen)
{
    session::SessionState &s = m.session;
    cv::compiler::CompileInput in;
    in.script = header::productLinesFor(s.SessionScript, s.tree, chosen);
    in.filters = m.state.settings.filters;
    in.colours = m.state.settings.entryColours();
    in.held = s.held;
    in.state = s.state;
    const QStringList lost = header::statementsLostBySwitch(s.tree, in, chosen);
    if (!lost.isEmpty()
        && MsgBox(header::lostStatementsQuestion(chosen, lost), MsgButtons::YesNo, MsgIcon::Exclamation,
                  u"Corvane"_s, 1)
            != MsgAnswer::Yes)
        return false;
    m.SaveUndo();
    s.SessionScript = in.script;
    // The regeneration finds the line by these texts.
    s.state.LastPlatformStatement = header::productLineFor(s.state.LastPlatformStatement, chosen);
    s.state.ProductIdStatement = header::productLineFor(s.state.ProductIdStatement, chosen);
    return true;
}

void Form11::Command1_Click()
{
    // A file being opened asks for its platform before it has a session;
    // a switch of the edited session is a change of it: the PKG view's text
    // and the header window's edits are placed first, under the platform
    // they were made for.
    if (isModal())
        applyChosenPlatform();
    else
        Form1::instance().runChange([this] { applyChosenPlatform(); });
}

void Form11::applyChosenPlatform()
{
    Form1 &m = Form1::instance();
    const bool headerShown = Form2::isLoaded() && Form2::instance().isVisible();
    const header::PlatformPlan p = header::planPlatformOk(Option2->isChecked() ? 1 : 0, m.session.TargetPlatform, headerShown,
                                                          headerShown ? Form2::instance().windowTitle() : QString());
    // A file being opened asks for its platform before it has a session.
    if (p.changing && !isModal() && !confirmSwitch(m, p.targetPlatform))
        return;
    m.Picture6->clear();
    applyPlatform(p);
    if (isModal())
        accept();
    else
        hide();
    // A file being opened replaces the session the header pages show: their
    // edits were placed before its save question, and the open drops them.
    if (p.closeHeader && !isModal()) {
        MsgBox(p.closeHeaderMessage, MsgButtons::Ok, MsgIcon::Information, u"Corvane"_s);
        // Its closing writes the edits into the session under the new
        // platform; the switch's own undo step covers them.
        Form2::instance().closeWithoutUndo();
    }
    refreshAfterSwitch();
    if (p.resetExtractableCount)
        m.session.ExtractableFileCount = 0;
    if (p.autoFill) {
        const bool viewShown = m.TreeView1->isVisible() || m.Text1->isVisible();
        if (header::autoFill(m.session.state, m.session.held, m.session.TargetPlatform, viewShown))
            m.Render(m.session.SessionScript);
    }
    if (p.layOut)
        m.AdjustForm();
    m.showSessionMark();
}

void Form11::Command2_Click()
{
    m_cancelled = true;
    if (Form1::isLoaded() && Form1::instance().isVisible()) {
        if (isModal()) {
            QDialog::reject();
            return;
        }
        hide();
        deleteLater();
        g_form11 = nullptr;
        return;
    }
    // Asked at start-up, before the main window shows: the program ends.
    if (isModal())
        QDialog::reject();
    hide();
    Form1::instance().CloseApp();
}

void Form11::reject()
{
    Command2_Click();
}

void Form11::closeEvent(QCloseEvent *e)
{
    m_cancelled = true;
    if (Form1::isLoaded() && Form1::instance().isVisible()) {
        e->accept();
        return;
    }
    EXt();
    e->accept();
    if (Form1::endProgram)
        Form1::endProgram();
    else
        QCoreApplication::exit(0);
}

void Form11::EXt()
{
    header::deleteWorkFiles(Module1::ToolFolder);
}

void UpdateInfo()
{
    if (!Form1::isLoaded())
        return;
    Form1 &m = Form1::instance();
    m.Picture6->clear();
    applyPlatform(header::planUpdateInfo(m.session.TargetPlatform, mainwindow::extractionOffered(m.commandInputs())));
    refreshAfterSwitch();
}

void InstallPlatformSwitch()
{
    Form1::hooks.askPlatform = [](int) { return Form11::instance().askModal(Form1::instance().fileBeingOpened()); };
    Form1::hooks.PlatformRefresh = [] { UpdateInfo(); };
    Form1::hooks.UpdateInfo = [] { UpdateInfo(); };
    // The entry editor's own preparation, through the main window's
    // forwarder (filled when the editor is installed).
    Form11::hooks.InitCopyFilePage = [] { Form1::instance().InitCopyFilePage(); };
}

void RegisterPlatformCommands(Form1 &form)
{
    // The platform caption's click in edit mode.
    form.registerCommand(u"ShowPlatformDialog"_s, [] { Form11::instance().showModeless(); });
}
