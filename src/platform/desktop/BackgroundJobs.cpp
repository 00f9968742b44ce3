#include "platform/desktop/BackgroundJobs.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace desktop::BackgroundJobs {

namespace {

struct Queue
{
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<std::function<void()>> jobs;
    bool busy = false;
    bool started = false;
};

// Never destroyed: the detached worker may still hold it while the program
// ends.
Queue &queue()
{
    static Queue *q = new Queue;
    return *q;
}

void work(Queue *q)
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(q->mutex);
            q->wake.wait(lock, [q] { return !q->jobs.empty(); });
            job = std::move(q->jobs.front());
            q->jobs.pop_front();
            q->busy = true;
        }
        // A job that runs out of memory is lost alone (its caller waits
        // for no answer): uncaught here it would end the program.
        try {
            job();
        } catch (const std::bad_alloc &) {
        }
        {
            std::lock_guard lock(q->mutex);
            q->busy = false;
            if (q->jobs.empty())
                q->idle.notify_all();
        }
    }
}

} // namespace

void post(std::function<void()> job)
{
    Queue &q = queue();
    {
        std::lock_guard lock(q.mutex);
        if (!q.started) {
            try {
                std::thread(work, &q).detach();
                q.started = true;
            } catch (const std::exception &) {
                // No thread could be made (an address-space limit taken by
                // a large package; std::system_error, or std::bad_alloc for
                // its state): the job runs here, within its own time limit,
                // and the next one tries for the worker again.
            }
        }
        if (q.started) {
            q.jobs.push_back(std::move(job));
            q.wake.notify_one();
            return;
        }
    }
    job();
}

void run(const LaunchRequest &request, int timeoutMs)
{
    post([request, timeoutMs] { ProgramLauncher::instance().run(request, timeoutMs); });
}

bool waitForIdle(int timeoutMs)
{
    Queue &q = queue();
    std::unique_lock lock(q.mutex);
    return q.idle.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&q] { return q.jobs.empty() && !q.busy; });
}

} // namespace desktop::BackgroundJobs
