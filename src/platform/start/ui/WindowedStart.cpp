#include "platform/start/ui/WindowedStart.h"

#include "platform/MemoryReuse.h"
#include "platform/start/ProgramStart.h"
#include "platform/ui/DesignFonts.h"
#include "platform/ui/WidgetInteraction.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QSemaphore>
#include <QThreadPool>

#include <malloc.h>

#include <memory>
#include <new>

namespace platform {

namespace {

// The threads of this process now (0 when that cannot be read).
int threadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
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
void makePaintThreadsNow()
{
    QThreadPool *pool = QThreadPool::globalInstance();
    pool->setStackSize(512 * 1024);
    pool->setExpiryTimeout(-1);
    const int count = pool->maxThreadCount();
    // Each task holds its thread until all have started, so the pool makes
    // a thread for each instead of reusing the first. Shared: a task may
    // outlive the bounded waits here.
    struct Gate {
        QSemaphore started, go, done;
    };
    const auto gate = std::make_shared<Gate>();
    const int before = threadCount();
    for (int i = 0; i < count; ++i)
        pool->start([gate] {
            gate->started.release();
            gate->go.tryAcquire(1, 10000);
            gate->done.release();
        });
    // A thread that could not be made never runs its task: only the
    // threads made are waited for (the start waited 20 s for the others).
    const int made = before > 0 ? qBound(0, threadCount() - before, count) : count;
    gate->started.tryAcquire(made, 10000);
    gate->go.release(count);
    // Not waitForDone(): it would end the threads made here.
    gate->done.tryAcquire(made, 10000);
    // The lost tasks hold every place of the pool: the first large picture
    // would wait for ever.
    if (made == 0 && count > 0)
        throw std::bad_alloc();
}

} // namespace

int runWindowedProgram(int &argc, char **argv, const char *name, const std::function<int()> &program)
{
    startProgram();
    keepLargeBuffersForReuse();
    // Before any thread starts (see makePaintThreadsNow).
    mallopt(M_ARENA_MAX, 2);
    QApplication app(argc, argv);
    // The accessibility bridge joins the session bus at the first
    // accessibility event (a widget's first title), and the bus's thread,
    // made then, is waited for for ever where it cannot be made (the
    // address space taken by a large package, or by the painting threads
    // under a tight limit): both are made first.
    QAccessible::isActive();
    makePaintThreadsNow();
    // After the threads, which need the room more.
    keepMemoryReserve();
    QApplication::setApplicationName(QString::fromLatin1(name));
    installWidgetInteraction();
    registerDesignFonts();
    return program();
}

} // namespace platform
