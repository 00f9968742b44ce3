#pragma once
// A folder held by another process while one of these lives, for the
// writers' waits: either another user's lock on the folder itself (the
// lock the writers once took, which anyone who can open a shared folder
// can take too), or a set of files of ours stopped after its journal,
// holding the writers' own lock of the folder.
//
//   cvtest::HeldFolder other = cvtest::HeldFolder::byAnotherUser(folder);
//   if (!other.held()) GTEST_SKIP() << "only root acts as another user";
//   cvtest::HeldFolder set = cvtest::HeldFolder::bySet(folder);   // writes folder/held.txt
//   ... set.release();   // the set goes on and ends

#include "platform/files/FileSetWriter.h"
#include "platform/files/FileWriterFault.h"

#include <QFile>
#include <QString>

#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace cvtest {

class HeldFolder
{
public:
    // The unprivileged user that the other user's lock runs as.
    static constexpr uid_t kOtherUser = 65534;

    // As root only (held() is false otherwise): a child running as
    // kOtherUser holds flock on the folder.
    static HeldFolder byAnotherUser(const QString &folder)
    {
        HeldFolder h;
        if (::geteuid() != 0)
            return h;
        const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return h;
        h.start([fd] {
            return ::setgroups(0, nullptr) == 0 && ::setgid(kOtherUser) == 0 && ::setuid(kOtherUser) == 0
                   && ::getuid() == kOtherUser && ::flock(fd, LOCK_EX) == 0;
        });
        ::close(fd);
        return h;
    }

    // A child whose set of one file (folder/held.txt) stops right after
    // its journal is written, its lock held, until release().
    static HeldFolder bySet(const QString &folder)
    {
        HeldFolder h;
        const QString file = folder + QStringLiteral("/held.txt");
        h.start(
            [] { return true; },
            [file](const std::function<void()> &holdHere) {
                fileid::testing::setSetStepHook([holdHere](int at) {
                    if (at == 1)
                        holdHere();
                });
                fileid::FileSetReplacement set;
                set.add(file);
                return set.write(0, "held") && set.commit();
            });
        return h;
    }

    HeldFolder(HeldFolder &&other) noexcept
        : m_child(other.m_child), m_go(other.m_go), m_held(other.m_held)
    {
        other.m_child = -1;
        other.m_go = -1;
    }
    HeldFolder(const HeldFolder &) = delete;
    HeldFolder &operator=(const HeldFolder &) = delete;
    ~HeldFolder() { release(); }

    bool held() const { return m_held; }

    // Lets the child go on; true when it then ended well.
    bool release()
    {
        if (m_go >= 0)
            ::close(m_go);
        m_go = -1;
        if (m_child <= 0)
            return false;
        int status = 0;
        const bool ended = ::waitpid(m_child, &status, 0) == m_child;
        m_child = -1;
        return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    HeldFolder() = default;

    // The child runs `take`, says it holds the folder, and waits for the
    // release; or runs `work`, which calls holdHere where it holds it.
    void start(const std::function<bool()> &take,
               const std::function<bool(const std::function<void()> &holdHere)> &work = {})
    {
        int ready[2], go[2];
        if (::pipe(ready) != 0 || ::pipe(go) != 0)
            return;
        std::fflush(nullptr);
        m_child = ::fork();
        if (m_child == 0) {
            ::close(ready[0]);
            ::close(go[1]);
            const auto holdHere = [&] {
                const char c = 'h';
                (void)!::write(ready[1], &c, 1);
                ::close(ready[1]);
                char end = 0;
                while (::read(go[0], &end, 1) > 0) {
                }
            };
            if (!take())
                ::_exit(2);
            if (!work) {
                holdHere();
                ::_exit(0);
            }
            ::_exit(work(holdHere) ? 0 : 1);
        }
        ::close(ready[1]);
        ::close(go[0]);
        m_go = go[1];
        char c = 0;
        m_held = m_child > 0 && ::read(ready[0], &c, 1) == 1;
        ::close(ready[0]);
    }

    pid_t m_child = -1;
    int m_go = -1;
    bool m_held = false;
};

} // namespace cvtest
