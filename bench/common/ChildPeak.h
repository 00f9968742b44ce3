#pragma once
// Memory measured in a child process of its own, so that what one
// measurement allocated (and the allocator kept) never raises the next
// one's peak: the work runs in a forked child, reads the child's peak
// resident size as it needs, and hands back a plain answer through a pipe.
// Used by the memory benchmarks and by the tests that guard the same.
//
//   struct Grown { qint64 bytes; };
//   const auto grown = childpeak::inChild<Grown>([&] {
//       const long before = childpeak::peakKib();
//       work();
//       return Grown{qint64(childpeak::peakKib() - before) * 1024};
//   });   // std::nullopt when the child failed

#include <cerrno>
#include <optional>
#include <type_traits>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace childpeak {

// The process's peak resident size so far, in KiB.
inline long peakKib()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

template <class Answer, class Work>
std::optional<Answer> inChild(Work work)
{
    static_assert(std::is_trivially_copyable_v<Answer>, "the answer crosses a pipe as bytes");
    int fds[2];
    if (::pipe(fds) != 0)
        return std::nullopt;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return std::nullopt;
    }
    if (child == 0) {
        ::close(fds[0]);
        const Answer answer = work();
        const ssize_t written = ::write(fds[1], &answer, sizeof answer);
        ::_exit(written == ssize_t(sizeof answer) ? 0 : 1);
    }
    ::close(fds[1]);
    Answer answer{};
    const ssize_t got = ::read(fds[0], &answer, sizeof answer);
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (got != ssize_t(sizeof answer) || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return answer;
}

} // namespace childpeak
