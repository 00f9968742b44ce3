// The one file writer: a write that fails partway (a full disk, here a file
// size limit) leaves the old file byte for byte and says which file and
// why; names up to the file system's longest are replaced; a link at the
// target is replaced, never written through; only our own stale temporary
// files are ever cleaned away.
#include "FileSizeLimit.h"
#include "TestSupport.h"

#include "platform/files/FileSetWriter.h"
#include "platform/files/FileWriter.h"
#include "platform/files/FileWriterFault.h"
#include "platform/files/OwnerOnlyFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

mode_t modeOf(const QString &path)
{
    struct stat st{};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

void ageBy(const QString &path, int seconds)
{
    const struct timeval then{::time(nullptr) - seconds, 0};
    const struct timeval times[2] = {then, then};
    ::lutimes(QFile::encodeName(path).constData(), times);
}

// A pid that no process has: a child that has ended and been reaped.
pid_t deadPid()
{
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

} // namespace

TEST(FileWriter, AWriteCutShortKeepsTheOldFileAndNamesTheFileAndTheReason)
{
    struct Case
    {
        const char *what;
        qsizetype size;   // of the new bytes
        bool streamed;
    };
    // Small outputs are the ones a buffered writer lost whole.
    const Case cases[] = {{"one byte over", 2, false},   {"a small session", 8975, false},
                          {"past a buffer", 70000, false}, {"streamed in pieces", 70000, true}};
    const QByteArray old(1000, 'o');
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = cvtest::testDir() + "/" + c.what + "/";
        QDir().mkpath(folder);
        const QString path = folder + "s.cpf";
        ASSERT_TRUE(cvtest::writeFile(path, old));
        const QByteArray bytes(c.size, 'n');
        const int code = cvtest::runWithFileSizeLimit(1, [&] {
            fileid::WriteResult r;
            if (c.streamed) {
                r = fileid::replaceFileFrom(path, [&](fileid::FileReplacement &out) {
                    for (qsizetype at = 0; at < bytes.size(); at += 4096)
                        if (!out.write(bytes.mid(at, 4096)))
                            return false;
                    return true;
                });
            } else {
                r = fileid::replaceFile(path, bytes);
            }
            if (r.ok)
                return 1;
            return r.errnum == EFBIG && r.message() == "Cannot write " + path + ": File too large" ? 0 : 2;
        });
        EXPECT_EQ(code, 0) << "1: reported written; 2: a message without the file or the reason";
        EXPECT_EQ(cvtest::readFile(path), old) << "the old file byte-identical";
        EXPECT_EQ(entriesOf(folder), QStringList{"s.cpf"}) << "no temporary file left";
    }
}

TEST(FileWriter, FailuresSayWhatIsWrongWithTheTarget)
{
    const QString d = cvtest::testDir() + "/t/";
    ASSERT_TRUE(QDir().mkpath(d + "a folder"));
    ASSERT_TRUE(cvtest::writeFile(d + "kept.pkg", "old"));

    fileid::WriteResult r = fileid::replaceFile(d + "no such/s.cpf", "x");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message(), "Cannot write " + d + "no such/s.cpf: the folder " + d + "no such does not exist");
    EXPECT_FALSE(QFileInfo::exists(d + "no such"));

    r = fileid::replaceFile(d + "kept.pkg/s.cpf", "x");
    EXPECT_EQ(r.message(), "Cannot write " + d + "kept.pkg/s.cpf: " + d + "kept.pkg is not a folder");

    r = fileid::replaceFile(d + "a folder", "x");
    EXPECT_EQ(r.message(), "Cannot write " + d + "a folder: it is a folder");
    EXPECT_TRUE(QFileInfo(d + "a folder").isDir());

    // The seam the window tests use fails a write as a full disk does.
    fileid::testing::setWriteFault([](const QString &) { return ENOSPC; });
    r = fileid::replaceFile(d + "kept.pkg", "new bytes");
    fileid::testing::setWriteFault({});
    EXPECT_EQ(r.message(), "Cannot write " + d + "kept.pkg: No space left on device");
    EXPECT_EQ(cvtest::readFile(d + "kept.pkg"), "old");

    if (::geteuid() != 0) {
        ASSERT_TRUE(QFile::setPermissions(d + "kept.pkg", QFile::ReadOwner));
        r = fileid::replaceFile(d + "kept.pkg", "new bytes");
        EXPECT_EQ(r.message(), "Cannot write " + d + "kept.pkg: Permission denied");
        EXPECT_EQ(cvtest::readFile(d + "kept.pkg"), "old");
    }
    EXPECT_EQ(entriesOf(d), (QStringList{"a folder", "kept.pkg"}));
}

// A file that replaces one is synced before its rename; a new file is too,
// unless the caller writes thousands of them (an extraction).
TEST(FileWriter, SyncsAFileThatReplacesOneAndNewFilesUnlessAskedNotTo)
{
    const QString d = cvtest::testDir() + "/sync/";
    ASSERT_TRUE(QDir().mkpath(d));
    struct Case {
        bool replacing;
        bool syncNewFiles;
        quint64 syncs;
    };
    for (const Case c : {Case{false, true, 1}, Case{true, true, 1}, Case{false, false, 0}, Case{true, false, 1}}) {
        SCOPED_TRACE(std::string(c.replacing ? "replacing" : "new") + (c.syncNewFiles ? ", new synced" : ""));
        const QString path = d + "f.bin";
        QFile::remove(path);
        if (c.replacing) {
            ASSERT_TRUE(cvtest::writeFile(path, "old"));
        }
        const quint64 before = fileid::syncCount();
        ASSERT_TRUE(fileid::replaceFile(path, "new", {.syncNewFiles = c.syncNewFiles}).ok);
        EXPECT_EQ(fileid::syncCount() - before, c.syncs);
        EXPECT_EQ(cvtest::readFile(path), "new");
    }
}

TEST(FileWriter, ANameOfTheLongestLengthIsReplacedAgainAndAgain)
{
    const QString d = cvtest::testDir() + "/long/";
    QDir().mkpath(d);
    const QString name = QString(251, 'n') + ".sis";
    ASSERT_EQ(QFile::encodeName(name).size(), 255);
    for (const char *bytes : {"first", "second", "third"}) {
        const fileid::WriteResult r = fileid::replaceFile(d + name, bytes);
        EXPECT_TRUE(r.ok) << qPrintable(r.message());
        EXPECT_EQ(cvtest::readFile(d + name), bytes);
    }
    EXPECT_EQ(entriesOf(d), QStringList{name});
}

TEST(FileWriter, KeepsTheModeOfTheFileItReplaces)
{
    const QString d = cvtest::testDir() + "/";
    const mode_t oldMask = ::umask(022);
    ASSERT_TRUE(fileid::replaceFile(d + "new.txt", "a").ok);
    EXPECT_EQ(modeOf(d + "new.txt"), 0644u);
    ::chmod(QFile::encodeName(d + "new.txt").constData(), 0640);
    ASSERT_TRUE(fileid::replaceFile(d + "new.txt", "b").ok);
    EXPECT_EQ(modeOf(d + "new.txt"), 0640u);
    ASSERT_TRUE(fileid::replaceFile(d + "new.txt", "c", fileid::WriteOptions{0600, true}).ok);
    EXPECT_EQ(modeOf(d + "new.txt"), 0600u);
    ::umask(oldMask);
}

// One rule for a link planted at an output, whatever the route: the name
// is replaced by a regular file and the file the link leads to keeps its
// bytes (a link to nothing creates nothing where it leads).
TEST(FileWriter, EveryRouteReplacesALinkAndNeverWritesThroughIt)
{
    const QString d = cvtest::testDir() + "/";
    ASSERT_TRUE(cvtest::writeFile(d + "source", "the new bytes"));
    struct Route
    {
        const char *what;
        std::function<bool(const QString &)> write;
    };
    const Route routes[] = {
        {"whole file", [](const QString &p) { return fileid::replaceFile(p, "the new bytes").ok; }},
        {"private file", [](const QString &p) { return fileid::writeOwnerOnly(p, "the new bytes"); }},
        {"copy", [&](const QString &p) { return fileid::copyFile(d + "source", p).ok; }},
        {"streamed",
         [](const QString &p) {
             fileid::FileReplacement out(p);
             return out.open() && out.write(QByteArray("the new bytes")) && out.commit();
         }},
        {"set of files",
         [&](const QString &p) {
             fileid::FileSetReplacement set;
             set.add(p);
             set.add(d + "other.txt");
             return set.write(0, "the new bytes") && set.write(1, "other") && set.commit();
         }},
    };
    int row = 0;
    for (const Route &r : routes) {
        for (const bool dangling : {false, true}) {
            SCOPED_TRACE(std::string(r.what) + (dangling ? ", a link to nothing" : ", a link to a file"));
            const QString victim = d + QStringLiteral("victim%1.txt").arg(++row);
            const QString link = d + QStringLiteral("out%1.txt").arg(row);
            if (!dangling) {
                ASSERT_TRUE(cvtest::writeFile(victim, "the victim's bytes"));
            }
            ASSERT_TRUE(QFile::link(victim, link));
            EXPECT_TRUE(r.write(link));
            EXPECT_FALSE(QFileInfo(link).isSymLink());
            EXPECT_EQ(cvtest::readFile(link), "the new bytes");
            if (dangling) {
                EXPECT_FALSE(QFileInfo::exists(victim));
            } else {
                EXPECT_EQ(cvtest::readFile(victim), "the victim's bytes");
            }
        }
    }
}

TEST(FileWriter, RemovesOnlyOurOwnStaleTemporaryFiles)
{
    const QString d = cvtest::testDir() + "/target folder/";
    QDir().mkpath(d);
    const QString dead = QString::number(deadPid());
    const QString live = QString::number(::getppid());
    struct Entry
    {
        QString name;
        int age;        // seconds before now
        bool folder;
        bool removed;
    };
    const Entry entries[] = {
        {".cv" + dead + ".aB3dE9", 7200, false, true},     // a killed run's
        {".cv" + dead + ".aB3dE8", 0, false, false},       // written since this run began
        {".cv" + live + ".aB3dE7", 7200, false, false},    // its writer still runs
        {".cv" + dead + ".aB3dE6", 7200, true, false},     // a folder
        {".cv-extract-Qw12Er", 7200, false, true},         // an older extraction's
        {".cv-extract-Qw12Et", 600, false, false},         // too recent to be sure
        {"s.cpf.Qw12Ey", 7200, false, false},              // not our pattern
        {".cv" + dead + ".aB3dE", 7200, false, false},     // not our pattern
    };
    for (const Entry &e : entries) {
        if (e.folder)
            QDir().mkpath(d + e.name);
        else
            cvtest::writeFile(d + e.name, "left");
        if (e.age)
            ageBy(d + e.name, e.age);
    }
    ASSERT_TRUE(fileid::replaceFile(d + "s.cpf", "new").ok);
    for (const Entry &e : entries)
        EXPECT_EQ(QFileInfo::exists(d + e.name), !e.removed) << qPrintable(e.name);
}
