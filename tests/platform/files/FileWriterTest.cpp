// The one file writer: a write that fails partway (a full disk, here a file
// size limit) leaves the old file byte for byte and says which file and
// why; names up to the file system's longest are replaced; a link at the
// target is replaced, never written through; only our own stale temporary
// files and folders are ever cleaned away; a run's new folders stay hidden
// until it ends and then take nothing's place.
#include "FileSizeLimit.h"
#include "TestSupport.h"

#include "platform/files/FileSetWriter.h"
#include "platform/files/FileWriter.h"
#include "platform/files/FileWriterFault.h"
#include "platform/files/NewFolders.h"
#include "platform/files/OwnerOnlyFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>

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

// A failed write whose unfinished copy cannot be removed either (a disk
// that fails both) names the copy it leaves, instead of leaving it unsaid.
TEST(FileWriter, AnUnfinishedCopyThatCannotBeRemovedIsNamed)
{
    const QString folder = cvtest::testDir() + "/";
    const QString path = folder + "out.sis";
    ASSERT_TRUE(cvtest::writeFile(path, "old"));
    fileid::testing::setWriteFault([](const QString &) { return ENOSPC; });
    fileid::testing::setRemoveFault([](const QString &p) { return p.contains("/.cv") ? EIO : 0; });
    const fileid::WriteResult r = fileid::replaceFile(path, QByteArray(200 * 1024, 's'));
    fileid::testing::setWriteFault({});
    fileid::testing::setRemoveFault({});
    EXPECT_FALSE(r.ok);
    const QStringList left = entriesOf(folder).filter(QRegularExpression("^\\.cv\\d+\\."));
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(r.message(), "Cannot write " + path + ": No space left on device; its unfinished copy " + folder + left[0]
                               + " could not be removed: Input/output error");
    EXPECT_EQ(cvtest::readFile(path), "old");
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

TEST(FileWriter, RemovesOnlyOurOwnStaleTemporaryFilesAndFolders)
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
        {".cvnew" + dead + ".aB3dE5", 7200, true, true},   // a killed run's new folder, whole
        {".cvnew" + dead + ".aB3dE4", 0, true, false},     // made since this run began
        {".cvnew" + live + ".aB3dE3", 7200, true, false},  // its run still goes on
        {".cvnew" + dead + ".aB3dE2", 7200, false, false}, // a file
    };
    // A killed run's new folder holds files, folders and a link to a file
    // of the user's, which goes as a link.
    const QString outside = cvtest::testDir() + "/the user's file";
    ASSERT_TRUE(cvtest::writeFile(outside, "kept"));
    for (const Entry &e : entries) {
        if (e.folder)
            QDir().mkpath(d + e.name + "/a/b");
        else
            cvtest::writeFile(d + e.name, "left");
        if (e.folder) {
            ASSERT_TRUE(cvtest::writeFile(d + e.name + "/a/b/cut.bin", "cu"));
            ASSERT_TRUE(QFile::link(outside, d + e.name + "/a/link"));
        }
        if (e.age)
            ageBy(d + e.name, e.age);
    }
    ASSERT_TRUE(fileid::replaceFile(d + "s.cpf", "new").ok);
    for (const Entry &e : entries)
        EXPECT_EQ(QFileInfo::exists(d + e.name), !e.removed) << qPrintable(e.name);
    EXPECT_EQ(cvtest::readFile(outside), "kept");
}

// Files written into a run's new folders are made under their own names
// there, with no temporary name: the folders stay hidden until place()
// renames them into place. A file made twice in the run is replaced; one
// that cannot be written goes, its message naming the real path.
TEST(NewFolders, FilesWaitInAHiddenFolderUntilTheRunEnds)
{
    const QString d = cvtest::testDir() + "/out";
    ASSERT_TRUE(QDir().mkpath(d));
    const QString f = d + "/pkg/sub/f.bin", g = d + "/pkg/sub/g.bin";
    fileid::NewFolders made;
    ASSERT_TRUE(made.make(d + "/pkg"));
    ASSERT_TRUE(made.make(d + "/pkg/sub"));
    const QStringList hidden = entriesOf(d);
    ASSERT_EQ(hidden.size(), 1);
    EXPECT_TRUE(hidden[0].startsWith(".cvnew" + QString::number(::getpid()) + ".")) << qPrintable(hidden[0]);
    EXPECT_EQ(made.onDisk(f), d + "/" + hidden[0] + "/sub/f.bin");

    const fileid::WriteResult first = fileid::replaceFile(f, "first", {.mode = 0644, .madeAt = made.onDisk(f)});
    EXPECT_TRUE(first.ok) << qPrintable(first.message());
    EXPECT_EQ(first.path, f);
    EXPECT_EQ(entriesOf(made.folderOnDisk(d + "/pkg/sub")), QStringList{"f.bin"}) << "no temporary name";
    EXPECT_EQ(modeOf(made.onDisk(f)), 0644u);
    EXPECT_TRUE(fileid::replaceFile(f, "second", {.mode = 0644, .madeAt = made.onDisk(f)}).ok);
    fileid::testing::setWriteFault([](const QString &) { return ENOSPC; });
    const fileid::WriteResult failed = fileid::replaceFile(g, "never", {.madeAt = made.onDisk(g)});
    fileid::testing::setWriteFault({});
    EXPECT_EQ(failed.message(), "Cannot write " + g + ": No space left on device");
    EXPECT_EQ(entriesOf(made.folderOnDisk(d + "/pkg/sub")), QStringList{"f.bin"});
    EXPECT_FALSE(QFileInfo::exists(d + "/pkg"));

    EXPECT_TRUE(made.place().isEmpty());
    EXPECT_EQ(entriesOf(d), QStringList{"pkg"});
    EXPECT_EQ(cvtest::readFile(f), "second");
    EXPECT_EQ(modeOf(f), 0644u);
    EXPECT_EQ(made.onDisk(f), f);
}

// Whatever took a new folder's name while the run went on keeps it: the
// run's entries go in beside it, a folder into a folder; a file that meets
// anything of its name, or sits below a folder that meets a file or link,
// is not placed, and its real path is returned.
TEST(NewFolders, PlacingTakesNothingsPlace)
{
    struct Case {
        const char *what;
        std::function<void(const QString &m, const QString &elsewhere)> meanwhile;
        QStringList unplaced;   // below m
        QMap<QString, QByteArray> after;   // below m, as read through it
    };
    const Case cases[] = {
        {"nothing", [](const QString &, const QString &) {}, {}, {{"keep.txt", "ours"}, {"sub/f.txt", "ours f"}}},
        {"an empty folder", [](const QString &m, const QString &) { QDir().mkpath(m); }, {},
         {{"keep.txt", "ours"}, {"sub/f.txt", "ours f"}}},
        {"a folder with a file of a new file's name",
         [](const QString &m, const QString &) { cvtest::writeFile(m + "/keep.txt", "theirs"); },
         {"keep.txt"}, {{"keep.txt", "theirs"}, {"sub/f.txt", "ours f"}}},
        {"a folder with a file of a new folder's name",
         [](const QString &m, const QString &) { cvtest::writeFile(m + "/sub", "theirs"); },
         {"sub/f.txt"}, {{"keep.txt", "ours"}, {"sub", "theirs"}}},
        {"a file", [](const QString &m, const QString &) { cvtest::writeFile(m, "theirs"); },
         {"keep.txt", "sub/f.txt"}, {{"", "theirs"}}},
        {"a link to another folder",
         [](const QString &m, const QString &elsewhere) { QFile::link(elsewhere, m); },
         {"keep.txt", "sub/f.txt"}, {}},
    };
    int row = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString d = cvtest::testDir() + QStringLiteral("/place %1").arg(++row);
        const QString m = d + "/m", elsewhere = d + "/elsewhere";
        ASSERT_TRUE(QDir().mkpath(elsewhere));
        fileid::NewFolders made;
        ASSERT_TRUE(made.make(m) && made.make(m + "/sub"));
        ASSERT_TRUE(fileid::replaceFile(m + "/keep.txt", "ours", {.madeAt = made.onDisk(m + "/keep.txt")}).ok);
        ASSERT_TRUE(fileid::replaceFile(m + "/sub/f.txt", "ours f", {.madeAt = made.onDisk(m + "/sub/f.txt")}).ok);
        c.meanwhile(m, elsewhere);
        QStringList unplaced;
        for (const fileid::Unplaced &u : made.place()) {
            unplaced << u.path;
            EXPECT_EQ(u.reason, QString()) << "a name taken is no failure of the disk";
        }
        unplaced.sort();
        QStringList want;
        for (const QString &u : c.unplaced)
            want << m + "/" + u;
        EXPECT_EQ(unplaced, want);
        for (auto it = c.after.cbegin(); it != c.after.cend(); ++it)
            EXPECT_EQ(cvtest::readFile(it.key().isEmpty() ? m : m + "/" + it.key()), it.value()) << qPrintable(it.key());
        EXPECT_EQ(entriesOf(d).filter(QRegularExpression("^\\.")), QStringList()) << "a hidden folder left";
        EXPECT_EQ(entriesOf(elsewhere), QStringList()) << "written through a link";
    }
}

// A rename the disk refuses at the run's end (an I/O error, a full disk) is
// no name taken by someone else: each file that could not go in is
// returned with the system's reason, and nothing hidden stays behind.
TEST(NewFolders, ARenameTheDiskRefusesGivesTheSystemsReason)
{
    struct Case {
        const char *what;
        bool realFolderFirst;   // the folder was made meanwhile: entries go in one by one
        QString failing;        // below m: the rename that fails
        QList<fileid::Unplaced> unplaced;   // below m
    };
    const Case cases[] = {
        {"the new folder itself", false, "", {{"keep.txt", "Input/output error"}, {"sub/f.txt", "Input/output error"}}},
        {"a file going into a folder made meanwhile", true, "keep.txt", {{"keep.txt", "Input/output error"}}},
        {"a folder going into a folder made meanwhile", true, "sub", {{"sub/f.txt", "Input/output error"}}},
    };
    int row = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString m = cvtest::testDir() + QStringLiteral("/refused %1/m").arg(++row);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(m).path()));
        fileid::NewFolders made;
        ASSERT_TRUE(made.make(m) && made.make(m + "/sub"));
        ASSERT_TRUE(fileid::replaceFile(m + "/keep.txt", "ours", {.madeAt = made.onDisk(m + "/keep.txt")}).ok);
        ASSERT_TRUE(fileid::replaceFile(m + "/sub/f.txt", "ours f", {.madeAt = made.onDisk(m + "/sub/f.txt")}).ok);
        if (c.realFolderFirst)
            ASSERT_TRUE(QDir().mkpath(m));
        const QString failing = c.failing.isEmpty() ? m : m + "/" + c.failing;
        fileid::testing::setPlaceFault([&](const QString &to) { return to == failing ? EIO : 0; });
        const QList<fileid::Unplaced> unplaced = made.place();
        fileid::testing::setPlaceFault({});
        QList<fileid::Unplaced> want;
        for (const fileid::Unplaced &u : c.unplaced)
            want.append({m + "/" + u.path, u.reason});
        EXPECT_EQ(unplaced, want);
        EXPECT_EQ(entriesOf(QFileInfo(m).path()).filter(QRegularExpression("^\\.")), QStringList())
            << "a hidden folder left";
    }
}
