/*
 * Maps widgets to their published directory entries and passes traffic both ways. Registering a
 * widget publishes it together with an Endpoint; after that an event filter and text signals lead
 * to refresh(), which republishes the whole entry. In the other direction the Endpoint acts on the
 * widget, and refreshes after setting a text. A widget that is unregistered or destroyed ends in
 * forget(), which withdraws the entry before the Endpoint is freed. Parents have to be registered
 * before their children.
 */
#include "platform/windowdir/ui/WidgetWindows.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

namespace windowdir {

// Holds its widget in a QPointer, so a call that comes after the widget is gone does nothing to
// it. The owner can be a plain pointer because the owner's items own the endpoints.
class WidgetWindows::Endpoint : public WindowEndpoint
{
public:
    Endpoint(WidgetWindows *owner, QWidget *w) : m_owner(owner), m_widget(w) {}

    void setText(const QString &text) override
    {
        if (!m_widget)
            return;
        WidgetWindows::setWindowText(m_widget, text);
        // Group boxes, buttons and labels have no signal connected in add(), so the new text is
        // published here directly.
        m_owner->refresh(m_widget);
    }
    QString text() const override { return m_widget ? WidgetWindows::windowText(m_widget) : QString(); }
    // Acts on the whole application, not on m_widget. A popup that refuses to close stays the
    // active one, so the loop stops there instead of spinning forever.
    void cancelMode() override
    {
        // Ends what a cancel-mode message ends: an open menu or popup and a
        // mouse capture.
        while (QWidget *popup = QApplication::activePopupWidget())
            if (!popup->close())
                break;
        if (QWidget *grabber = QWidget::mouseGrabber())
            grabber->releaseMouse();
    }
    void close() override
    {
        if (m_widget)
            m_widget->close();
    }
    void activate(const QString &token) override
    {
        // Never shows a window that is hidden on purpose.
        if (!m_widget || !m_widget->isVisible())
            return;
        if (!token.isEmpty()) {
            // The platform plugins read the desktop's token from here when
            // they ask for activation.
            qputenv("XDG_ACTIVATION_TOKEN", token.toUtf8());
            qputenv("DESKTOP_STARTUP_ID", token.toUtf8());
        }
        // For a child, its top-level window is the one raised. Only the minimized bit is cleared:
        // minimized plus maximized becomes maximized plus active.
        QWidget *w = m_widget->window();
        if (w->windowState() & Qt::WindowMinimized)
            w->setWindowState((w->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        w->raise();
        w->activateWindow();
    }

private:
    WidgetWindows *m_owner;
    QPointer<QWidget> m_widget;
};

WidgetWindows &WidgetWindows::instance()
{
    static WidgetWindows *adapter = nullptr;
    WindowDirectory *dir = WindowDirectory::instance();
    // The id is compared as well as the pointer, since a new directory can be created at the
    // address of an old one. A rebuilt adapter starts empty, so widgets must be registered again.
    if (!adapter || adapter->m_directory != dir || adapter->m_directoryId != dir->instanceId()) {
        delete adapter;
        adapter = new WidgetWindows(dir);
    }
    return *adapter;
}

WidgetWindows::WidgetWindows(WindowDirectory *directory, QObject *parent)
    : QObject(parent), m_directory(directory), m_directoryId(directory ? directory->instanceId() : QString())
{
}

WidgetWindows::~WidgetWindows()
{
    for (auto it = m_items.begin(); it != m_items.end(); ++it) {
        const_cast<QObject *>(it.key())->removeEventFilter(this);
        delete it.value();
    }
}

WindowHandle WidgetWindows::registerWindow(QWidget *window, const QString &className, WindowRole role)
{
    return add(window, WindowHandle{}, role, className);
}

WindowHandle WidgetWindows::registerChild(QWidget *child, const QString &className)
{
    // Unpublished containers are skipped: an edit in an unregistered frame goes directly below the
    // registered window around it. Without a published ancestor, or with a null child, the result
    // is an empty handle.
    for (QWidget *p = child ? child->parentWidget() : nullptr; p; p = p->parentWidget())
        if (m_items.contains(p))
            return add(child, m_items.value(p)->handle, WindowRole::Other, className);
    return {};
}

WindowHandle WidgetWindows::add(QWidget *widget, const WindowHandle &parent, WindowRole role, const QString &className)
{
    // Registering twice returns the first handle and ignores the new class name, role and parent.
    if (!widget || m_items.contains(widget))
        return widget ? handleOf(widget) : WindowHandle{};
    if (!m_directory)
        return {};
    auto *item = new Item;
    item->className = className;
    item->endpoint = std::make_unique<Endpoint>(this, widget);
    // The directory gets a raw pointer, so the endpoint must exist before this call and outlive
    // the entry.
    item->handle = m_directory->publish(parent, role, className, windowText(widget), widget->isVisible(),
                                        item->endpoint.get());
    m_items.insert(widget, item);
    widget->installEventFilter(this);
    // When destroyed is emitted the QWidget part is already gone, so forget() takes a QObject and
    // uses it only as a lookup key.
    connect(widget, &QObject::destroyed, this, [this](QObject *o) { forget(o); });
    // Typing sends none of the events that eventFilter() handles, so edits report through their
    // signals.
    if (auto *edit = qobject_cast<QLineEdit *>(widget))
        connect(edit, &QLineEdit::textChanged, this, [this, edit] { refresh(edit); });
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(widget))
        connect(plain, &QPlainTextEdit::textChanged, this, [this, plain] { refresh(plain); });
    else if (auto *rich = qobject_cast<QTextEdit *>(widget))
        connect(rich, &QTextEdit::textChanged, this, [this, rich] { refresh(rich); });
    return item->handle;
}

void WidgetWindows::unregister(QWidget *widget)
{
    if (!m_items.contains(widget))
        return;
    widget->removeEventFilter(this);
    // Drops the destroyed and textChanged connections too; a later registration would otherwise
    // run refresh() twice for each change.
    disconnect(widget, nullptr, this, nullptr);
    forget(widget);
}

void WidgetWindows::forget(QObject *widget)
{
    Item *item = m_items.take(widget);
    if (!item)
        return;
    if (!m_directory) {
        delete item;
        return;
    }
    m_directory->withdraw(item->handle);
    // Children were withdrawn with their parent; drop their records too.
    for (auto it = m_items.begin(); it != m_items.end();) {
        if (!m_directory->owns(it.value()->handle)) {
            delete it.value();
            it = m_items.erase(it);
        } else {
            ++it;
        }
    }
    delete item;
}

WindowHandle WidgetWindows::handleOf(const QWidget *widget) const
{
    const Item *item = m_items.value(widget);
    return item ? item->handle : WindowHandle{};
}

QWidget *WidgetWindows::widgetOf(const WindowHandle &handle) const
{
    for (auto it = m_items.begin(); it != m_items.end(); ++it)
        if (it.value()->handle == handle)
            return qobject_cast<QWidget *>(const_cast<QObject *>(it.key()));
    return nullptr;
}

// Unregistered widgets are ignored. This covers a child whose record went with its parent's but
// which still has the event filter.
void WidgetWindows::refresh(QWidget *widget)
{
    const Item *item = m_items.value(widget);
    if (item && m_directory)
        m_directory->update(item->handle, item->className, windowText(widget), widget->isVisible());
}

QString WidgetWindows::windowText(const QWidget *widget)
{
    if (!widget)
        return {};
    // A top-level widget reports its title whatever its type. The order of tests matches
    // setWindowText(), so a text that was set is read from the same property.
    if (widget->isWindow())
        return widget->windowTitle();
    if (auto *box = qobject_cast<const QGroupBox *>(widget))
        return box->title();
    if (auto *edit = qobject_cast<const QLineEdit *>(widget))
        return edit->text();
    if (auto *plain = qobject_cast<const QPlainTextEdit *>(widget))
        return plain->toPlainText();
    if (auto *rich = qobject_cast<const QTextEdit *>(widget))
        return rich->toPlainText();
    if (auto *button = qobject_cast<const QAbstractButton *>(widget))
        return button->text();
    if (auto *label = qobject_cast<const QLabel *>(widget))
        return label->text();
    return widget->windowTitle();
}

void WidgetWindows::setWindowText(QWidget *widget, const QString &text)
{
    if (!widget)
        return;
    if (widget->isWindow())
        widget->setWindowTitle(text);
    else if (auto *box = qobject_cast<QGroupBox *>(widget))
        box->setTitle(text);
    else if (auto *edit = qobject_cast<QLineEdit *>(widget))
        edit->setText(text);
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(widget))
        plain->setPlainText(text);
    else if (auto *rich = qobject_cast<QTextEdit *>(widget))
        rich->setPlainText(text);
    else if (auto *button = qobject_cast<QAbstractButton *>(widget))
        button->setText(text);
    else if (auto *label = qobject_cast<QLabel *>(widget))
        label->setText(text);
    else
        widget->setWindowTitle(text);
}

bool WidgetWindows::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::WindowTitleChange:
    case QEvent::Show:
    case QEvent::Hide:
        if (auto *w = qobject_cast<QWidget *>(watched))
            refresh(w);
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace windowdir
