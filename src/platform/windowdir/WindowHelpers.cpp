/*
 * Keeps this program's hidden application window published under its current title and finds
 * windows by searching the process-wide directory. The title, the handle and the directory it came
 * from are shared state that SetAppTitle alone changes. ActivatePrevInstance builds on the rest:
 * it retitles our window, looks up the other copy, restores the title and posts the activation.
 */
#include "platform/windowdir/WindowHelpers.h"

namespace windowdir {

namespace {
QString g_appTitle;
WindowHandle g_appWindow;
// Only compared by address, never dereferenced, so it may outlive the directory it points to.
WindowDirectory *g_appDirectory = nullptr;
} // namespace

QString AppTitle()
{
    return g_appTitle;
}

void SetAppTitle(const QString &title)
{
    g_appTitle = title;
    WindowDirectory *dir = WindowDirectory::instance();
    // Publishes on the first call, after setInstance has swapped the directory, or once the window
    // was withdrawn; otherwise the handle stays the same.
    if (g_appDirectory != dir || !dir->owns(g_appWindow)) {
        g_appDirectory = dir;
        g_appWindow = dir->publish({}, WindowRole::Application, kApplicationWindowClass, title, false, nullptr);
    } else {
        dir->setWindowText(g_appWindow, title);
    }
}

// Null before the first SetAppTitle; after a directory swap still the old handle until SetAppTitle
// runs again.
WindowHandle ApplicationWindow()
{
    return g_appWindow;
}

WindowHandle FindApplicationWindow(const QString &title, Qt::CaseSensitivity cs)
{
    return WindowDirectory::instance()->findWindow(kApplicationWindowClass, title, cs);
}

WindowHandle FindChildControl(const WindowHandle &parent, const QString &text, Qt::CaseSensitivity cs)
{
    if (parent.isNull())
        return {};
    // The text is read into a 100-character buffer: at most 99 characters.
    const QList<WindowInfo> children = WindowDirectory::instance()->children(parent);
    // Only the child's text is cut: a 120-character child is found by its first 99 characters,
    // while a 100-character search text matches nothing.
    for (const WindowInfo &child : children)
        if (child.text.left(99).compare(text, cs) == 0)
            return child.handle;
    return {};
}

WindowHandle FindChildByClassPrefixAndPostfix(const WindowHandle &parent, const QString &prefix, const QString &postfix,
                                              Qt::CaseSensitivity cs)
{
    if (parent.isNull())
        return {};
    const QList<WindowInfo> children = WindowDirectory::instance()->children(parent);
    for (const WindowInfo &child : children) {
        const QString &cls = child.className;
        // The lengths are checked separately, so prefix and postfix may overlap: class "ABC"
        // matches "AB" with "BC".
        if (cls.size() >= prefix.size() && cls.size() >= postfix.size()
            && cls.left(prefix.size()).compare(prefix, cs) == 0
            && cls.right(postfix.size()).compare(postfix, cs) == 0)
            return child.handle;
    }
    return {};
}

QString ActivationToken()
{
    QString token = qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
    if (token.isEmpty())
        token = qEnvironmentVariable("DESKTOP_STARTUP_ID");
    return token;
}

void ActivatePrevInstance(const QString &title)
{
    // Our own application window must not be the one found.
    SetAppTitle(title + QStringLiteral(" New Instance"));
    WindowDirectory *dir = WindowDirectory::instance();
    const WindowHandle app = FindApplicationWindow(title);
    SetAppTitle(title);
    // A copy that has published no main window has its application window first, which gives null
    // here, and nothing is posted.
    const WindowHandle main = dir->windowAbove(app);
    if (!main.isNull())
        dir->postActivate(main, ActivationToken());
}

} // namespace windowdir
