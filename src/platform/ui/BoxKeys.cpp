#include "platform/ui/BoxKeys.h"

#include <QApplication>
#include <QWidget>
#include <QKeyEvent>
#include <QWindow>

void BoxKeys::install()
{
    static BoxKeys *instance = nullptr;
    if (instance || !QCoreApplication::instance())
        return;
    instance = new BoxKeys;
    instance->setParent(QCoreApplication::instance());
    instance->m_clock.start();
    QCoreApplication::instance()->installEventFilter(instance);
}

void BoxKeys::noteTime(quint64 timestamp)
{
    if (timestamp == 0)
        return; // an event made by a program, with no time of its own
    // The window system's clock went back (another server, or it wrapped):
    // what was learnt of it holds no more.
    if (timestamp + 60000 < m_lastTimestamp)
        m_haveGap = false;
    m_lastTimestamp = timestamp;
    const qint64 gap = m_clock.elapsed() - qint64(timestamp);
    if (!m_haveGap || gap < m_leastGap) {
        m_leastGap = gap;
        m_haveGap = true;
    }
}

quint64 BoxKeys::systemTimeNow() const
{
    if (!m_haveGap)
        return 0;
    const qint64 now = m_clock.elapsed() - m_leastGap;
    return now > 0 ? quint64(now) : 0;
}

bool BoxKeys::stale(QWindow *window, const QKeyEvent &press)
{
    Hold &h = m_holds[press.key()];
    const quint64 time = press.timestamp();
    // A held key repeats as presses, each with a release of the same time
    // before it or none at all (a press while down, a few tens of
    // milliseconds after the last); the mark Qt sets on them is a guess that
    // fails when a pair comes apart, so the times are looked at too. A
    // release that went to another program leaves the key down here: a
    // press long after is a new one.
    const bool repeat = press.isAutoRepeat() || (time != 0 && time == h.lastRelease)
                        || (h.down && time != 0 && time >= h.lastPress && time - h.lastPress < 1000);
    if (!repeat)
        h.began = ++m_order;
    h.down = true;
    h.lastPress = time;
    const QWidget *modal = QApplication::activeModalWidget();
    if (!window->isModal() && !(modal && modal->windowHandle() == window))
        return false;
    const auto shown = m_shownAt.constFind(window);
    if (shown == m_shownAt.constEnd())
        return false;
    if (repeat && h.began < *shown)
        return true;
    const quint64 shownTime = m_shownAtTime.value(window);
    return time != 0 && shownTime != 0 && time < shownTime;
}

bool BoxKeys::eventFilter(QObject *watched, QEvent *event)
{
    // Keys reach the window first, once each, then its controls: only the
    // window's turn is looked at.
    auto *window = qobject_cast<QWindow *>(watched);
    if (!window)
        return false;
    switch (event->type()) {
    case QEvent::Show:
        if (!m_shownAt.contains(window))
            connect(window, &QObject::destroyed, this, [this, window] {
                m_shownAt.remove(window);
                m_shownAtTime.remove(window);
            });
        m_shownAt[window] = ++m_order;
        m_shownAtTime[window] = systemTimeNow();
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
        if (event->spontaneous())
            noteTime(static_cast<QInputEvent *>(event)->timestamp());
        return false;
    case QEvent::KeyPress: {
        if (!event->spontaneous())
            return false;
        const auto *k = static_cast<QKeyEvent *>(event);
        // A press made before the box showed is placed by the clock before
        // this press teaches it anything.
        const bool swallow = stale(window, *k);
        noteTime(k->timestamp());
        return swallow;
    }
    case QEvent::KeyRelease: {
        if (!event->spontaneous())
            return false;
        const auto *k = static_cast<QKeyEvent *>(event);
        noteTime(k->timestamp());
        if (!k->isAutoRepeat()) {
            Hold &h = m_holds[k->key()];
            h.down = false;
            h.lastRelease = k->timestamp();
        }
        return false;
    }
    default:
        return false;
    }
}
