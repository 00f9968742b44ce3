#pragma once
// A full disk without a disk: files may not grow past a size limit
// (RLIMIT_FSIZE) and SIGXFSZ is ignored, so write() fails with EFBIG as it
// fails with ENOSPC on a full file system, partway through the bytes.
//
//   EXPECT_EQ(cvtest::runWithFileSizeLimit(1, [&] { return writer() ? 1 : 0; }), 0);
//   process.setChildProcessModifier([] { cvtest::limitFileSize(1); });
//
// A program is started under the limit alone, with SIGXFSZ at its default
// action, as `ulimit -f` starts it: ignoring the signal is its own part.

#include <csignal>
#include <cstdio>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace cvtest {

// For a child process, before its program starts (async-signal-safe).
inline void limitFileSize(rlim_t bytes)
{
    ::signal(SIGXFSZ, SIG_DFL);
    const struct rlimit limit{bytes, bytes};
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

// Runs work in a forked child under the limit, SIGXFSZ ignored as every
// program's start ignores it; its result is the child's exit code, -1 when
// the child did not end normally.
inline int runWithFileSizeLimit(rlim_t bytes, const std::function<int()> &work)
{
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        limitFileSize(bytes);
        ::signal(SIGXFSZ, SIG_IGN);
        ::_exit(work());
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace cvtest
