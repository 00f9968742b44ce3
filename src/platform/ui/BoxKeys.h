#pragma once
// One key press answers one box. A box (any modal window) acts only on keys
// pressed while it shows: a key held down since before it showed (its
// repeats, whether or not the window system marks them so) and a press
// made before it showed but delivered after (typed ahead while the work
// before it ran) do nothing in it. Otherwise one Return held or pressed
// twice for one question answers the next question as well, unseen.
//
// Watched where every window's keys arrive first (the window, before any
// control or default button sees them), so every box and question passes.

#include <QObject>

#include <QElapsedTimer>
#include <QHash>

class QKeyEvent;
class QWindow;

class BoxKeys : public QObject
{
public:
    // Installs the process-wide watcher (after the QApplication exists).
    // Safe to call more than once.
    static void install();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Hold
    {
        bool down = false;
        quint64 began = 0;           // the order number of the press that began it
        quint64 lastPress = 0;       // the window system's time of the last press
        quint64 lastRelease = 0;     // the window system's time of the last release (0: none)
    };
    // Whether this press is no answer to the box it reaches.
    bool stale(QWindow *window, const QKeyEvent &press);
    void noteTime(quint64 timestamp);
    // The window system's time now, as far as the events seen tell (0: not known).
    quint64 systemTimeNow() const;

    QHash<int, Hold> m_holds;
    QHash<const QWindow *, quint64> m_shownAt;      // order number at the show
    QHash<const QWindow *, quint64> m_shownAtTime;  // the window system's time at the show (0: not known)
    quint64 m_order = 0;
    // The least gap seen between the clock here and the window system's
    // clock (both count milliseconds): what lets a show be placed among
    // the events' times.
    QElapsedTimer m_clock;
    qint64 m_leastGap = 0;
    bool m_haveGap = false;
    quint64 m_lastTimestamp = 0;
};
