#include "mainwindow/ui/Form1.h"

#include "platform/Folders.h"
#include "platform/UserInteraction.h"
#include "platform/windowdir/ui/WidgetWindows.h"
#include "shell/Module1.h"
#include "shell/ui/Form4.h"
#include "shell/ui/MainWindowLink.h"
#include "shell/ui/Placeholders.h"
#include "shell/ui/WindowIcons.h"

#include <QApplication>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>

#include <limits>

using windowdir::WidgetWindows;
using windowdir::WindowDirectory;
using windowdir::WindowHandle;
using windowdir::WindowRole;

namespace {
Form1 *g_form1 = nullptr;
QPointer<QWidget> g_explorer;
QPointer<QWidget> g_batch;

void centreOnScreen(QWidget *w)
{
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        w->move(area.x() + (area.width() - w->width()) / 2, area.y() + (area.height() - w->height()) / 2);
    }
}

// The splash window reaches the main window through its link.
const bool g_linked = [] {
    MainWindowLink::load = [] { return static_cast<QWidget *>(&Form1::instance()); };
    MainWindowLink::startHandOverTimer = [] { Form1::instance().Timer3->start(); };
    return true;
}();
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
}

Form1::Form1()
{
    setWindowTitle(QStringLiteral("Corvane"));
    resize(800, 600);

    // The command box: a hidden frame captioned "Command" holding one text
    // box, which other programs find by these texts and class names.
    Frame5 = new QGroupBox(QStringLiteral("Command"), this);
    Frame5->setObjectName(QStringLiteral("Frame5"));
    Text3 = new QLineEdit(Frame5);
    Text3->setObjectName(QStringLiteral("Text3"));
    Text3->setMaxLength(std::numeric_limits<int>::max()); // no length limit of its own
    Frame5->hide();

    QMenu *help = menuBar()->addMenu(QStringLiteral("&Help"));
    mnAbout = help->addAction(QStringLiteral("About Corvane"));
    mnAbout->setObjectName(QStringLiteral("mnAbout"));
    // The second About item belongs to a menu the main-window layout adds.
    mnAbout2 = new QAction(QStringLiteral("About..."), this);
    mnAbout2->setObjectName(QStringLiteral("mnAbout2"));
    connect(mnAbout, &QAction::triggered, this, &Form1::mnAbout_Click);
    connect(mnAbout2, &QAction::triggered, this, &Form1::mnAbout_Click);

    Timer3 = new QTimer(this);
    Timer3->setInterval(2000);
    connect(Timer3, &QTimer::timeout, this, &Form1::Timer3_Timer);
    Timer4 = new QTimer(this);
    Timer4->setInterval(1000);
    connect(Timer4, &QTimer::timeout, this, &Form1::Timer4_Timer);

    WidgetWindows &windows = WidgetWindows::instance();
    {
        WindowDirectory::Batch batch(windows.directory());
        windows.registerWindow(this, QStringLiteral("ThunderRT6FormDC"), WindowRole::Main);
        windows.registerChild(Frame5, QStringLiteral("ThunderRT6Frame"));
        windows.registerChild(Text3, QStringLiteral("ThunderRT6TextBox"));
    }
    // Key presses reach the main window before its controls.
    qApp->installEventFilter(this);
}

Form1::~Form1()
{
    if (qApp)
        qApp->removeEventFilter(this);
    if (g_form1 == this)
        g_form1 = nullptr;
}

void Form1::Form_Load()
{
    // A Quillon left over from an earlier run is told to close.
    WindowDirectory *dir = WindowDirectory::instance();
    const WindowHandle quillon = dir->findWindow(QString(), QStringLiteral("Quillon"));
    if (!quillon.isNull()) {
        dir->postCancelMode(quillon);
        dir->postClose(quillon);
    }
    Module1::SetWindowIcons(this, QStringLiteral("CV"), true);
    // A program file not named "Corvane" (a renamed copy, a test program)
    // runs without the companion agents.
    if (QFileInfo(folders::programFilePath()).completeBaseName() != QLatin1String("Corvane")
        && !Module1::AgentsDisabled)
        Module1::AgentsDisabled = true;
}

void Form1::Form_Activate()
{
    const QString own = folders::joinPath(folders::programFolder(), QStringLiteral("Ambrik"));
    const QString installed = Module1::InstallFolder + QStringLiteral("/Ambrik");
    if (QFileInfo(own).isFile() || QFileInfo(installed).isFile() || Module1::AgentsDisabled)
        return;
    Module1::AgentsDisabled = true;
    MsgBox(QStringLiteral("Corvane Error: File Ambrik not found"), MsgButtons::Ok, MsgIcon::Critical,
           QStringLiteral("Corvane"));
    if (endProgram)
        endProgram();
    else
        QCoreApplication::exit(1);
}

bool Form1::event(QEvent *event)
{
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
    if (keyCode <= 255 && splash && splash->isVisible()) {
        Form4::Unload();
        return true;
    }
    return false;
}

bool Form1::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *w = qobject_cast<QWidget *>(watched);
        if (w && w->window() == this) {
            auto *key = static_cast<QKeyEvent *>(event);
            if (Form_KeyPress(key->key()))
                return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void Form1::Timer3_Timer()
{
    if (isVisible()) {
        Timer3->stop();
        return;
    }
    const QString loadForm =
        Module1::ReadSetting(QStringLiteral("Corvane"), QStringLiteral("general"), QStringLiteral("loadform"),
                             QStringLiteral("0"));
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

void Form1::mnAbout_Click()
{
    Timer3->stop();
    if (Form4 *f = Form4::loaded(); f && f->isVisible())
        Form4::Unload();
    Form4::Show();
}

void Form1::LoadExplorerForm()
{
    if (!g_explorer) {
        auto *w = new PlaceholderWindow(QStringLiteral("SIS Explorer"));
        g_explorer = w;
        // Its load looks at the main window, which loads it (hidden).
        (void)instance().isVisible();
    }
    centreOnScreen(g_explorer);
    g_explorer->setWindowTitle(QStringLiteral("SIS Explorer"));
    g_explorer->show();
}

void Form1::LoadBatchForm()
{
    // Opening it loads the main window (hidden) first.
    (void)instance();
    if (!g_batch)
        g_batch = new PlaceholderWindow(QStringLiteral("Batch Files"));
    g_batch->setWindowTitle(QStringLiteral("Batch Files"));
    g_batch->show();
}

QWidget *Form1::ExplorerWindow()
{
    return g_explorer;
}

QWidget *Form1::BatchFilesWindow()
{
    return g_batch;
}
