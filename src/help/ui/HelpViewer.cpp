// The help viewer: "Corvane Help", a text browser over the help resource.
#include "help/ui/HelpViewer.h"

#include "help/HelpLookup.h"
#include "platform/UserInteraction.h"
#include "platform/windowdir/ui/WidgetWindows.h"

#include <QCoreApplication>
#include <QPointer>
#include <QResource>
#include <QScreen>
#include <QKeyEvent>
#include <QWidget>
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

namespace {

// What F1 in one window opens.
class HelpKey : public QObject
{
public:
    HelpKey(QWidget *window, std::function<void()> open) : QObject(window), open(std::move(open))
    {
        setObjectName(QString::fromLatin1(kName));
    }
    // Found by name: the class has no meta-object of its own to cast by.
    static constexpr const char *kName = "cvHelpKey";
    std::function<void()> open;
};

// A window owned by the main window (Search Files, Find, a dialog) shares
// F1 with the main window's Help menu: Qt calls the key ambiguous there and
// hands each press to one of the two in turn, so every other press did
// nothing. F1 in a window that has a page of its own opens that page,
// before any shortcut is looked for.
class HelpKeyFilter : public QObject
{
public:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() != QEvent::ShortcutOverride)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        auto *widget = qobject_cast<QWidget *>(object);
        if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier || !widget)
            return false;
        const auto *help = dynamic_cast<const HelpKey *>(
            widget->window()->findChild<QObject *>(QString::fromLatin1(HelpKey::kName), Qt::FindDirectChildrenOnly));
        if (!help)
            return false;
        key->accept();
        if (!key->isAutoRepeat())
            help->open();
        return true;
    }
};

} // namespace

void addHelpKey(QWidget *window, std::function<void()> open)
{
    static HelpKeyFilter *filter = nullptr;
    if (!filter) {
        filter = new HelpKeyFilter;
        QCoreApplication::instance()->installEventFilter(filter);
    }
    new HelpKey(window, std::move(open));
}

} // namespace help::ui
