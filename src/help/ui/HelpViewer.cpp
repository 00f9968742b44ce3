// The help viewer: "Corvane Help", a text browser over the help resource.
#include "help/ui/HelpViewer.h"

#include "help/HelpLookup.h"
#include "platform/UserInteraction.h"
#include "platform/windowdir/ui/WidgetWindows.h"

#include <QCoreApplication>
#include <QPointer>
#include <QResource>
#include <QScreen>
#include <QShortcut>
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
        b->setWindowTitle(help::ui::windowCaption);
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

QTextBrowser *HelpBrowser()
{
    return g_browser;
}

namespace help::ui {

void showHelp(int contextId, const QString &installFolder)
{
    const QString path = help::HelpFilePath(QCoreApplication::applicationDirPath(), installFolder);
    if (path.isEmpty()) {
        MsgBox(help::kMissingMessage, MsgButtons::Ok, MsgIcon::Critical, QStringLiteral("Corvane"));
        return;
    }
    g_helpFile = path;
    HelpViewer::instance().showTopic(path, contextId);
}

void addHelpKey(QWidget *window, std::function<void()> open)
{
    auto *key = new QShortcut(QKeySequence(Qt::Key_F1), window);
    key->setContext(Qt::WindowShortcut);
    QObject::connect(key, &QShortcut::activated, window, std::move(open));
}

} // namespace help::ui
