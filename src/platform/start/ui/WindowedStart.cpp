#include "platform/start/ui/WindowedStart.h"

#include "platform/MemoryReuse.h"
#include "platform/start/ProgramStart.h"
#include "platform/ui/DesignFonts.h"
#include "platform/ui/WidgetInteraction.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QApplication>
#include <QDir>
#include <QSemaphore>
#include <QThreadPool>

#include <malloc.h>
#include <xcb/xcb.h>
#include <pthread.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>

namespace platform {

namespace {

// The ids of this process's threads now (none when that cannot be read).
// Ids, not a count: a thread that has just ended (the probe below, joined
// but not yet gone from the list) would hide a new one from a count on a
// busy machine, and the start would end as memory run out.
QStringList threadIds()
{
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
}

bool threadAddedSince(const QStringList &before)
{
    const QStringList now = threadIds();
    return std::any_of(now.cbegin(), now.cend(), [&](const QString &id) { return !before.contains(id); });
}

// Whether a thread with a stack of this size (0: the usual) can be made
// now: Qt waits for ever for a thread of its own that could not be made.
bool threadCanBeMade(size_t stackSize)
{
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0)
        return false;
    pthread_t probe;
    const bool made = (stackSize == 0 || pthread_attr_setstacksize(&attr, stackSize) == 0)
        && pthread_create(&probe, &attr, [](void *) -> void * { return nullptr; }, nullptr) == 0;
    pthread_attr_destroy(&attr);
    if (made)
        pthread_join(probe, nullptr);
    return made;
}

// Qt's smooth image scaling and its image conversions cut a large picture
// into pieces, hand them to the global thread pool and wait for all of
// them. A pool thread that cannot be made (an address-space limit reached
// by a large package) loses its piece, and the painting waits for ever: a
// black window that no longer answers even SIGTERM. So every thread of the
// pool is made now, with a small stack, and kept for the program's life;
// later pieces go to a waiting thread or the pool's queue and never need a
// new thread. Every thread that allocates would get a heap arena of its
// own, 64 MiB of address space each: with two arenas shared by all threads
// the kept threads cost their stacks alone.
//
// The pool counts a thread it failed to make as busy for ever, so the
// application's end, which waits for the pool, would never come: each
// thread is tried first, the pool is kept to the threads that could be
// made, and a thread lost all the same ends the start as memory run out.
void makePaintThreadsNow()
{
    constexpr int kStack = 512 * 1024;
    QThreadPool *pool = QThreadPool::globalInstance();
    pool->setStackSize(kStack);
    pool->setExpiryTimeout(-1);
    // Each task holds its thread until all have started, so the pool makes
    // a thread for each instead of reusing the first. Shared: a task may
    // outlive the bounded waits here.
    struct Gate {
        QSemaphore started, go, done;
    };
    const auto gate = std::make_shared<Gate>();
    int made = 0;
    bool lost = false;
    for (; made < pool->maxThreadCount(); ++made) {
        if (!threadCanBeMade(kStack))
            break;
        const QStringList before = threadIds();
        pool->start([gate] {
            gate->started.release();
            gate->go.tryAcquire(1, 10000);
            gate->done.release();
        });
        if (!before.isEmpty() && !threadAddedSince(before)) {
            lost = true;
            break;
        }
    }
    gate->started.tryAcquire(made, 10000);
    gate->go.release(made);
    // Not waitForDone(): it would end the threads made here.
    gate->done.tryAcquire(made, 10000);
    if (lost || made == 0)
        throw std::bad_alloc();
    pool->setMaxThreadCount(made);
}

// How many heap arenas the threads share. A second arena is made at the
// first allocation of a thread other than the main one, and reserves 64 MiB
// of address space at once. Under a limit on the address space or the data
// size that reservation can fail, and it is tried again at each allocation
// of every such thread, which then gets a page mapped of its own for each
// block: the compile of a large package under a tight limit took minutes of
// silent work that way instead of seconds. So where such a limit is set,
// every thread uses the main heap.
int heapArenas()
{
    for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        struct rlimit limit{};
        if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur != RLIM_INFINITY)
            return 1;
    }
    return 2;
}

} // namespace

int runWindowedProgram(int &argc, char **argv, const char *name, const std::function<int()> &program)
{
    startProgram();
    keepLargeBuffersForReuse();
    // Before any thread starts (see makePaintThreadsNow and heapArenas).
    mallopt(M_ARENA_MAX, heapArenas());
    QApplication app(argc, argv);
    // The accessibility bridge joins the session bus at the first
    // accessibility event (a widget's first title), and the bus's thread,
    // made then, is waited for for ever where it cannot be made (the
    // address space taken by a large package, or by the painting threads
    // under a tight limit): both are made first, and a start where no such
    // thread can be made ends as memory run out instead.
    if (!threadCanBeMade(0))
        throw std::bad_alloc();
    QAccessible::isActive();
    makePaintThreadsNow();
    // After the threads, which need the room more.
    keepMemoryReserve();
    QApplication::setApplicationName(QString::fromLatin1(name));
    installWidgetInteraction();
    registerDesignFonts();
    return program();
}

bool displayAnswers()
{
    const auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *c = x11 ? x11->connection() : nullptr;
    if (!c)
        return true;
    if (xcb_connection_has_error(c))
        return false;
    // An error found on the way marks the connection; a server gone answers nothing.
    xcb_generic_error_t *error = nullptr;
    xcb_get_input_focus_reply_t *reply = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), &error);
    const bool answered = reply != nullptr;
    std::free(reply);
    std::free(error);
    return answered && !xcb_connection_has_error(c);
}

} // namespace platform
