// The help window: "Corvane Help", a text browser over the help resource.
#include "help/ui/HelpWindow.h"

#include "help/HelpLookup.h"
#include "mainwindow/ui/Form1.h"
#include "platform/UserInteraction.h"
#include "platform/desktop/UrlOpener.h"
#include "platform/windowdir/ui/WidgetWindows.h"
#include "shell/Module1.h"
#include "shell/WebAddresses.h"
#include "shell/ui/Form4.h"

#include <QCoreApplication>
#include <QMenu>
#include <QPointer>
#include <QResource>
#include <QScreen>
#include <QTextBrowser>
#include <QUrl>

namespace {

HelpViewer *g_viewer = nullptr;
QString g_helpFile;       // the program's help-file path
QString g_registeredFile; // the resource file now registered
QPointer<QTextBrowser> g_browser;

BrowserHelpViewer &defaultViewer()
{
    static BrowserHelpViewer viewer;
    return viewer;
}

bool registerHelpFile(const QString &helpFile)
{
    if (g_registeredFile == helpFile)
        return true;
    if (!g_registeredFile.isEmpty())
        QResource::unregisterResource(g_registeredFile, help::kResourceRoot);
    g_registeredFile.clear();
    if (!QResource::registerResource(helpFile, help::kResourceRoot))
        return false;
    g_registeredFile = helpFile;
    return true;
}

} // namespace

HelpViewer &HelpViewer::instance()
{
    return g_viewer ? *g_viewer : defaultViewer();
}

HelpViewer *HelpViewer::setInstance(HelpViewer *viewer)
{
    HelpViewer *previous = g_viewer;
    g_viewer = viewer;
    return previous;
}

void BrowserHelpViewer::showTopic(const QString &helpFile, int contextId)
{
    if (!registerHelpFile(helpFile))
        return; // a failing viewer is ignored
    if (!g_browser) {
        auto *b = new QTextBrowser;
        b->setAttribute(Qt::WA_DeleteOnClose);
        b->setObjectName(QStringLiteral("HelpBrowser"));
        b->setWindowTitle(help::kWindowCaption);
        b->setOpenExternalLinks(true);
        b->resize(640, 480);
        if (QScreen *s = b->screen()) {
            const QRect r = s->availableGeometry();
            b->move(r.center() - QPoint(320, 240));
        }
        windowdir::WidgetWindows::instance().registerWindow(b, QStringLiteral("HH Parent"));
        g_browser = b;
    }
    g_browser->setSource(QUrl(help::PageUrl(help::PageFor(contextId))));
    g_browser->show();
    g_browser->raise();
    g_browser->activateWindow();
}

RecordingHelpViewer::RecordingHelpViewer() : m_previous(HelpViewer::setInstance(this)) {}

RecordingHelpViewer::~RecordingHelpViewer()
{
    HelpViewer::setInstance(m_previous);
}

void RecordingHelpViewer::showTopic(const QString &helpFile, int contextId)
{
    requests.append({helpFile, contextId});
}

QString HelpFilePath()
{
    return g_helpFile;
}

void OpenHelp(int contextId)
{
    const QString path = help::HelpFilePath(QCoreApplication::applicationDirPath(), Module1::InstallFolder);
    if (path.isEmpty()) {
        MsgBox(help::kMissingMessage, MsgButtons::Ok, MsgIcon::Critical, QStringLiteral("Corvane"));
        return;
    }
    g_helpFile = path;
    HelpViewer::instance().showTopic(path, contextId);
}

QTextBrowser *HelpBrowser()
{
    return g_browser;
}

void RegisterHelpCommands(Form1 &form)
{
    const struct
    {
        const char *command;
        int topic;
    } topics[] = {
        {"mnHelpCont_Click", 1}, {"mnHelpContent_Click", 1}, {"mnHowto_Click", 23},
        {"mnHowto2_Click", 24},  {"mnversion_Click", 6},
    };
    for (const auto &t : topics) {
        const int topic = t.topic;
        form.registerCommand(QLatin1String(t.command), [topic] { OpenHelp(topic); });
    }
    form.registerCommand(QStringLiteral("mnhome_Click"),
                         [] { desktop::UrlOpener::instance().open(QUrl(QLatin1String(web::kHomePage))); });
    form.registerCommand(QStringLiteral("mnUpdate_Click"),
                         [] { desktop::UrlOpener::instance().open(QUrl(QLatin1String(web::kForumTopic))); });
    // Opening the Help menu hides the about window (without unloading it).
    form.registerCommand(QStringLiteral("mnHelp_Click"), [] {
        if (Form4 *f = Form4::loaded())
            f->hide();
    });
    if (QMenu *m = form.menu(QStringLiteral("mnHelp")))
        QObject::connect(m, &QMenu::aboutToShow, &form, [&form] { form.runCommand(QStringLiteral("mnHelp_Click")); });
}
