// Ambrik and the end of another program of the set with one tool folder:
// while an Ambrik run writes there, that end sees the folders held and
// leaves them; a hold that cannot be taken (a planted or damaged lock file)
// is said and nothing is written; a lock file replaced under a holder is no
// hold an end may ignore. The "programs" are forked processes, each with
// its own open of the lock file, as separate programs have.

#include "agents/deployer/Deployer.h"

#include "platform/Folders.h"
#include "platform/UserInteraction.h"
#include "platform/WorkFoldersHold.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

QString windowsDir() { return folders::windowsFolder() + "/"; }
QString toolDir() { return windowsDir() + "Corvane/bin/"; }

// An Ambrik run in a child process that stops in its first write until
// let go: its tool folder is written while the parent looks.
class WritingRun
{
public:
    WritingRun()
    {
        if (::pipe(m_ready) != 0 || ::pipe(m_go) != 0)
            return;
        m_pid = ::fork();
        if (m_pid != 0)
            return;
        ::close(m_ready[0]);
        ::close(m_go[1]);
        bool first = true;
        const int rc = ambrik::Run("init", [&](const QString &type) -> std::optional<QByteArray> {
            if (first) {
                first = false;
                char c = 'w';
                if (::write(m_ready[1], &c, 1) != 1 || ::read(m_go[0], &c, 1) != 1)
                    ::_exit(3);
            }
            return QByteArray("payload ") + type.toLatin1();
        });
        ::_exit(rc);
    }
    ~WritingRun() { finish(); }

    // True once the child writes (holding the folders since its start).
    bool writing()
    {
        if (m_pid <= 0)
            return false;
        ::close(m_ready[1]);
        ::close(m_go[0]);
        char c = 0;
        return ::read(m_ready[0], &c, 1) == 1;
    }
    // Lets it finish; its exit code (-1 when it did not end normally).
    int finish()
    {
        if (m_pid <= 0)
            return -1;
        char c = 'g';
        (void)!::write(m_go[1], &c, 1);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        for (int fd : {m_ready[0], m_go[1]})
            ::close(fd);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t m_pid = -1;
    int m_ready[2] = {-1, -1};
    int m_go[2] = {-1, -1};
};

// What the end of a program that held the folders decides, in a process
// of its own: 1 when it may remove them, 0 when another holds them.
int endDecision()
{
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(folders::holdWorkFolders(0) && folders::workFoldersHeldAlone() ? 1 : 0);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const QStringList kToolFiles = {"Quillon", "click.wav", "err.wav", "excl.wav", "over.wav"};

} // namespace

TEST(WorkFoldersHold, AnEndWhileAmbrikWritesLeavesTheToolFolder)
{
    ASSERT_EQ(endDecision(), 1) << "nobody holds the folders yet";
    for (int runs : {1, 2}) {
        SCOPED_TRACE(::testing::Message() << runs << " Ambrik runs at once");
        std::vector<std::unique_ptr<WritingRun>> writers;
        for (int i = 0; i < runs; ++i) {
            writers.push_back(std::make_unique<WritingRun>());
            ASSERT_TRUE(writers.back()->writing());
        }
        EXPECT_EQ(endDecision(), 0) << "an end would remove the folder under a writing Ambrik";
        // One has finished, the other still writes.
        EXPECT_EQ(writers.front()->finish(), 0);
        if (runs == 2) {
            EXPECT_EQ(endDecision(), 0);
        }
        for (size_t i = 1; i < writers.size(); ++i)
            EXPECT_EQ(writers[i]->finish(), 0);
        QStringList files = QDir(toolDir()).entryList(QDir::Files, QDir::Name);
        EXPECT_EQ(files, kToolFiles);
        EXPECT_EQ(endDecision(), 1) << "every holder has gone";
    }
}

// The lock file replaced by another of ours while a program holds the old
// one, and Ambrik started after that holding the new one: the end holding
// the old file cannot see it, so it removes nothing.
TEST(WorkFoldersHold, ALockFileReplacedUnderAHolderIsNoFreeHand)
{
    ASSERT_TRUE(folders::holdWorkFolders(0)) << "this process plays the program that ends";
    const QString lock = folders::workFoldersLockPath();
    const QString planted = lock + ".new";
    ASSERT_TRUE(cvtest::writeFile(planted, ""));
    ASSERT_EQ(::rename(QFile::encodeName(planted).constData(), QFile::encodeName(lock).constData()), 0);
    WritingRun ambrik;
    ASSERT_TRUE(ambrik.writing());
    EXPECT_FALSE(folders::workFoldersHeldAlone());
    EXPECT_EQ(ambrik.finish(), 0);
    EXPECT_EQ(QDir(toolDir()).entryList(QDir::Files, QDir::Name), kToolFiles);
}

// A lock file Ambrik cannot hold: it says so, naming the file and why, and
// writes nothing; an end cannot know either, and removes nothing.
TEST(WorkFoldersHold, ALockFileThatCannotBeHeldIsSaidAndNothingIsWritten)
{
    const QString lock = folders::workFoldersLockPath();
    const QString elsewhere = cvtest::testDir() + "/elsewhere";
    ASSERT_TRUE(cvtest::writeFile(elsewhere, ""));
    struct Case {
        const char *name;
        std::function<bool()> plant;
        const char *said;
    };
    const Case cases[] = {
        {"a folder", [&] { return QDir().mkpath(lock); }, "Is a directory"},
        {"a link to a file of ours", [&] { return QFile::link(elsewhere, lock); }, "Too many levels of symbolic links"},
        {"a pipe", [&] { return ::mkfifo(QFile::encodeName(lock).constData(), 0600) == 0; }, "is not a file of this user"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(windowsDir()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(windowsDir()));
        ASSERT_TRUE(c.plant());
        ScriptedInteraction boxes;
        EXPECT_EQ(ambrik::Run("init", [](const QString &type) { return std::optional(type.toLatin1()); }), 1);
        ASSERT_EQ(boxes.messages.size(), 1);
        const QString text = boxes.messages[0].text;
        EXPECT_TRUE(text.startsWith("Cannot hold the work folders: ") && text.contains(lock)
                    && text.contains(QLatin1String(c.said)))
            << text.toStdString();
        EXPECT_FALSE(QFileInfo::exists(toolDir())) << "nothing is written without the hold";
        EXPECT_EQ(endDecision(), 0);
    }
}
