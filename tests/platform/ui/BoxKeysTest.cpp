// One key press answers one box: a key held since before a box showed, and
// a press made before it showed but delivered after, do nothing in it; a
// press made for it answers it.
#include "platform/ui/BoxKeys.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

// A box as every question is one: modal, its default button takes Return,
// Escape cancels it.
struct Box
{
    QDialog dialog;
    QPushButton *ok = new QPushButton(QStringLiteral("OK"), &dialog);
    int accepted = 0;
    int rejected = 0;
    Box()
    {
        ok->setDefault(true);
        QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
        QObject::connect(&dialog, &QDialog::accepted, [this] { ++accepted; });
        QObject::connect(&dialog, &QDialog::rejected, [this] { ++rejected; });
    }
    void show()
    {
        dialog.setWindowModality(Qt::ApplicationModal);
        dialog.show();
        QCoreApplication::processEvents();
    }
    int answers() const { return accepted + rejected; }
};

// The window system's clock: milliseconds, far from any other test's.
struct Clock
{
    QElapsedTimer t;
    Clock() { t.start(); }
    ulong now() const { return ulong(50'000'000 + t.elapsed()); }
};

// A key event as the window system delivers it: to the window first, with
// its time and the repeat mark it was given.
void send(QWindow *window, QEvent::Type type, int key, ulong time, bool autoRepeat = false)
{
    QKeyEvent e(type, key, Qt::NoModifier, QString(), autoRepeat);
    e.setTimestamp(time);
    QSpontaneKeyEvent::setSpontaneous(&e);
    qApp->notify(window, &e);
}

} // namespace

TEST(BoxKeys, OneKeyPressAnswersOneBox)
{
    BoxKeys::install();
    enum class Then { MarkedRepeats, UnmarkedRepeatPairs, RepeatsWithNoRelease, PressMadeBeforeTheShow };
    struct Case { const char *name; int key; Then then; };
    const Case cases[] = {
        {"held Return, repeats marked", Qt::Key_Return, Then::MarkedRepeats},
        {"held Return, release and press of one time, unmarked", Qt::Key_Return, Then::UnmarkedRepeatPairs},
        {"held Enter, presses with no release", Qt::Key_Enter, Then::RepeatsWithNoRelease},
        {"held Escape, release and press of one time, unmarked", Qt::Key_Escape, Then::UnmarkedRepeatPairs},
        {"Return pressed twice before the next box showed", Qt::Key_Return, Then::PressMadeBeforeTheShow},
        {"Escape pressed twice before the next box showed", Qt::Key_Escape, Then::PressMadeBeforeTheShow},
    };
    Clock clock;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Box first;
        first.show();
        QTest::qWait(20);
        const ulong down = clock.now();
        ASSERT_TRUE(first.dialog.windowHandle());
        send(first.dialog.windowHandle(), QEvent::KeyPress, c.key, down);
        ASSERT_EQ(first.answers(), 1) << "the press answers the box it was made for";

        Box next;
        ulong early = 0;
        if (c.then == Then::PressMadeBeforeTheShow) {
            QTest::qWait(40);
            send(first.dialog.windowHandle(), QEvent::KeyRelease, c.key, clock.now());
            QTest::qWait(20);
            early = clock.now();
        }
        QTest::qWait(20);
        next.show();
        QTest::qWait(20);
        QWindow *w = next.dialog.windowHandle();
        ASSERT_TRUE(w);
        // The repeats come as the window system makes them, at the times
        // they are made.
        for (int i = 0; i < 4 && c.then != Then::PressMadeBeforeTheShow; ++i) {
            QTest::qWait(40);
            const ulong t = clock.now();
            if (c.then != Then::RepeatsWithNoRelease)
                send(w, QEvent::KeyRelease, c.key, t, c.then == Then::MarkedRepeats);
            send(w, QEvent::KeyPress, c.key, t, c.then == Then::MarkedRepeats);
        }
        if (c.then == Then::PressMadeBeforeTheShow) {
            send(w, QEvent::KeyPress, c.key, early);
            send(w, QEvent::KeyRelease, c.key, early + 40);
        }
        EXPECT_EQ(next.answers(), 0) << "the next box heard nothing meant for it";
        EXPECT_TRUE(next.dialog.isVisible());

        // Let go, then pressed for this box: that answers it.
        send(w, QEvent::KeyRelease, c.key, clock.now());
        QTest::qWait(50);
        send(w, QEvent::KeyPress, c.key, clock.now());
        QTest::qWait(20);
        send(w, QEvent::KeyRelease, c.key, clock.now());
        EXPECT_EQ(next.answers(), 1) << "a press made for the box answers it";
    }
}

// A window that is no box takes a held key's repeats as they come.
TEST(BoxKeys, AWindowThatIsNoBoxTakesRepeats)
{
    BoxKeys::install();
    Clock clock;
    QWidget window;
    int presses = 0;
    struct Counter : QObject
    {
        int &n;
        explicit Counter(int &count) : n(count) {}
        bool eventFilter(QObject *, QEvent *e) override
        {
            n += e->type() == QEvent::KeyPress ? 1 : 0;
            return false;
        }
    } counter(presses);
    const ulong down = clock.now();
    window.show();
    QTest::qWait(20);
    window.installEventFilter(&counter);
    send(window.windowHandle(), QEvent::KeyPress, Qt::Key_A, down);
    QTest::qWait(40);
    send(window.windowHandle(), QEvent::KeyPress, Qt::Key_A, clock.now(), true);
    EXPECT_EQ(presses, 2);
}
