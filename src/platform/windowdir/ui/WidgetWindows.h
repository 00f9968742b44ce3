#pragma once
// Publishes QWidget windows in the window directory and keeps their entries
// current: a caption, a child's text, a visibility change rewrites the entry
// at once (so it is current before any message that caused it is answered).
// Messages from other programs arrive here: a text is set on the widget, a
// close closes it, an activation raises it when it is shown.

#include "platform/windowdir/WindowDirectory.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <memory>

class QWidget;

namespace windowdir {

class WidgetWindows : public QObject
{
    Q_OBJECT
public:
    // The adapter of the process-wide directory.
    static WidgetWindows &instance();

    explicit WidgetWindows(WindowDirectory *directory, QObject *parent = nullptr);
    ~WidgetWindows() override;

    WindowDirectory *directory() const { return m_directory; }

    // Publishes a top-level window under a window class name.
    WindowHandle registerWindow(QWidget *window, const QString &className, WindowRole role = WindowRole::Other);
    // Publishes a child window below its nearest published ancestor; children
    // keep the order in which they are registered.
    WindowHandle registerChild(QWidget *child, const QString &className);
    void unregister(QWidget *widget);

    WindowHandle handleOf(const QWidget *widget) const;
    QWidget *widgetOf(const WindowHandle &handle) const;

    // Rewrites the widget's entry after a change the adapter cannot see
    // itself (a group box title, a label text).
    void refresh(QWidget *widget);

    // The window text of a widget, as the directory publishes it: a caption,
    // a group box title, the text of an edit, button or label.
    static QString windowText(const QWidget *widget);
    static void setWindowText(QWidget *widget, const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class Endpoint;
    struct Item
    {
        WindowHandle handle;
        QString className;
        std::unique_ptr<Endpoint> endpoint;
    };
    WindowHandle add(QWidget *widget, const WindowHandle &parent, WindowRole role, const QString &className);
    void forget(QObject *widget);

    QPointer<WindowDirectory> m_directory;
    QString m_directoryId;
    QHash<const QObject *, Item *> m_items;
};

} // namespace windowdir
