// Every writer of the programs goes through the one file writer: on a
// write cut short (a full disk, here a one-byte file size limit) each
// reports the failure and leaves the file it was to replace byte-identical,
// with nothing left beside it. And no writer is left outside the one
// routine: the source tree is searched for any other way to write a file.
#include "FileSizeLimit.h"
#include "FolderSnapshot.h"
#include "TestSupport.h"

#include "agents/deployer/Deployer.h"
#include "packaging/BuildLog.h"
#include "packaging/signing/SignVerdicts.h"
#include "converter/WorkFolder.h"
#include "platform/RegistryStore.h"
#include "platform/desktop/DesktopEntry.h"
#include "platform/files/FileWriter.h"
#include "platform/files/FileWriterFault.h"
#include "platform/files/OwnerOnlyFile.h"
#include "preferences/Configurations.h"
#include "session/FileSave.h"
#include "session/SessionState.h"
#include "session/UndoSnapshots.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using cvtest::snapshot;

namespace {

struct WriterCase
{
    const char *what;
    const char *file;                                    // the file there before, in the row's folder
    std::function<bool(const QString &folder)> write;    // true: reported written
};

// Every writer of the programs, each writing one file of the row's folder.
std::vector<WriterCase> everyWriter()
{
    static const QByteArray big(20000, 'b');
    return {
        {"session, PKG text and batch saves", "s.cpf",
         [](const QString &d) { return session::writeWholeFile(d + "s.cpf", big); }},
        {"session save with its message box", "s.csd",
         [](const QString &d) { return session::saveWholeFile(d + "s.csd", big); }},
        {"undo snapshot", "undo1-h.tmp",
         [](const QString &d) {
             session::SessionState s;
             s.UndoFiles.name = "h";
             session::UndoContext ctx;
             ctx.toolFolder = d;
             ctx.programVersion = "4.1";
             return session::writeUndoSnapshot(s, ctx, 1);
         }},
        {"build target, export, update copy, work copies", "tiny.sis",
         [](const QString &d) { return fileid::copyFile(d + "../source", d + "tiny.sis").ok; }},
        {"build log", "built_log.txt",
         [](const QString &d) {
             return build::SaveLog(d + "built_log.txt", build::LogRecordValues{}, 100000, {})
                    == build::SaveLogOutcome::Written;
         }},
        {"signed target and key copies", "signed.sis",
         [](const QString &d) {
             return !build::signing::replaceTargets(
                 {{d + "../source", d + "signed.sis", false}, {d + "../source", d + "new.key", true}});
         }},
        {"private key", "k.key", [](const QString &d) { return fileid::writeOwnerOnly(d + "k.key", big); }},
        {"Pictomill output", "pm.mbm",
         [](const QString &d) { return pictomill::copyReplacing(d + "../source", d + "pm.mbm"); }},
        {"Pictomill palette", "pal.txt", [](const QString &d) { return pictomill::writeResourceFiles(d, d); }},
        {"settings store", "registry.txt",
         [](const QString &d) { return RegistryStore(d + "registry.txt").createAndSetValue("Software\\New", "v"); }},
        {"desktop entry", "corvane.desktop",
         [](const QString &d) { return desktop::writeFileIfChanged(d + "corvane.desktop", big); }},
        {"deployed tool", "makesis", [](const QString &d) { return ambrik::WriteTarget(d + "makesis", big, false, true); }},
        {"cleared build log", "built_log.txt",
         [](const QString &d) {
             preferences::clearBuildLogFile(d);
             return cvtest::readFile(d + "built_log.txt") == "\r\n";
         }},
    };
}

// The row's folder with the file there before, and what the writers read
// or lock; the file's old bytes.
QByteArray prepareRow(const QString &folder, const WriterCase &c)
{
    QDir().mkpath(folder);
    QByteArray old;
    for (int i = 0; i < 300; ++i)
        old += "old line " + QByteArray::number(i) + "\r\n";
    EXPECT_TRUE(cvtest::writeFile(folder + "../source", QByteArray(20000, 'b')));
    if (QByteArray(c.file) == "registry.txt")
        EXPECT_TRUE(cvtest::writeFile(folder + "registry.txt.lock", {}));
    if (QByteArray(c.file) == "pal.txt")
        EXPECT_TRUE(cvtest::writeFile(folder + "bmconv", "the tool"));
    EXPECT_TRUE(cvtest::writeFile(folder + c.file, old));
    return old;
}

// work() in a child process of its own (the writers' hooks and their
// once-a-run looks stay there); its exit code, -1 when it did not end so.
int inChild(const std::function<int()> &work)
{
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(work());
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Every writer in a row folder of its own ("<rows> <n>/in/"), its write made
// by run (1 when the writer reported it done): none reports it, and each
// row keeps its old file byte for byte with nothing new beside it.
void expectNoWriterWrites(const QString &rows, const char *reportedDone,
                          const std::function<int(const WriterCase &, const QString &)> &run)
{
    int row = 0;
    for (const WriterCase &c : everyWriter()) {
        SCOPED_TRACE(c.what);
        const QString folder = cvtest::testDir() + QStringLiteral("/%1 %2/in/").arg(rows).arg(++row);
        const QByteArray old = prepareRow(folder, c);
        const QMap<QString, QByteArray> before = snapshot(folder);
        EXPECT_EQ(run(c, folder), 0) << reportedDone;
        EXPECT_EQ(cvtest::readFile(folder + c.file), old) << "the old file byte-identical";
        EXPECT_EQ(snapshot(folder), before) << "nothing new beside it";
    }
}

} // namespace

TEST(Writers, EveryWriterReportsAWriteCutShortAndKeepsTheOldFile)
{
    expectNoWriterWrites(QStringLiteral("row"), "the failed write was reported as done",
                         [](const WriterCase &c, const QString &folder) {
                             return cvtest::runWithFileSizeLimit(1, [&] { return c.write(folder) ? 1 : 0; });
                         });
}

// A folder that cannot be looked into for a set of files a killed run left
// half replaced may hold one: no writer writes there, each says why, and
// the folder is as it was. The one-file writes used to go on and write.
TEST(Writers, EveryWriterStopsWhereItsFolderCannotBeLookedIntoForAnInterruptedSet)
{
    // The look each write takes at its folder before its lock fails.
    const auto failLooksAt = [](const QString &folder) {
        fileid::testing::setStatHook([path = QFile::encodeName(folder.chopped(1))](int, const char *name,
                                                                                   struct stat &) {
            return path == name ? EIO : 0;
        });
    };
    {
        const QString folder = cvtest::testDir() + "/said/";
        QDir().mkpath(folder);
        ASSERT_TRUE(cvtest::writeFile(folder + "s.cpf", "old"));
        const int said = inChild([&] {
            failLooksAt(folder);
            const fileid::WriteResult r = fileid::replaceFile(folder + "s.cpf", "new");
            return !r.ok && r.errnum == EIO
                   && r.message() == "Cannot write " + folder + "s.cpf: cannot look in " + folder.chopped(1)
                                         + " for an interrupted replacement: Input/output error";
        });
        EXPECT_EQ(said, 1) << "the failure names the folder and the reason";
        EXPECT_EQ(cvtest::readFile(folder + "s.cpf"), "old");
    }
    expectNoWriterWrites(QStringLiteral("unlooked"), "written into a folder not looked into",
                         [&](const WriterCase &c, const QString &folder) {
                             return inChild([&] {
                                 failLooksAt(folder);
                                 return c.write(folder) ? 1 : 0;
                             });
                         });
}

// Every line of src and tools, comments aside, that matches pattern, as
// "file:line: text", leaving out the files named in skipped.
static QStringList sourceLinesMatching(const QString &root, const QRegularExpression &pattern, const QStringList &skipped)
{
    QStringList found;
    for (const char *top : {"src", "tools"}) {
        QDirIterator it(root + "/" + top, {"*.cpp", "*.h", "*.c"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString rel = path.mid(root.size() + 1);
            if (skipped.contains(rel))
                continue;
            const QStringList lines = QString::fromUtf8(cvtest::readFile(path)).split('\n');
            for (qsizetype i = 0; i < lines.size(); ++i) {
                const QString line = lines[i].trimmed();
                if (!line.startsWith("//") && pattern.match(line).hasMatch())
                    found << QStringLiteral("%1:%2: %3").arg(rel).arg(i + 1).arg(line);
            }
        }
    }
    return found;
}

// Writing a file anywhere but through the one writer is a writer that can
// miss a failed flush. The few other opens for writing are listed with
// their reason.
TEST(Writers, NoFileIsWrittenOutsideTheOneWriter)
{
    const QString root = qEnvironmentVariable("CV_SOURCE_DIR");
    ASSERT_FALSE(root.isEmpty());
    const QRegularExpression writes(
        QStringLiteral(R"(QSaveFile|QTemporaryFile|ofstream|\bfopen\(|\bfdopen\(|QFile::copy|(^|[^\w:])(::|std::)?rename\(|)"
                       R"(QIODevice(Base)?::(WriteOnly|ReadWrite|Append)|\bO_(WRONLY|RDWR|CREAT|TRUNC|APPEND)\b|)"
                       R"(\bmk(o?s)?temp\(|(^|[^\w])::write\(|\bpwrite\(|\bftruncate\()"));
    // file -> what may match there, and why.
    const QMap<QString, QString> allowed = {
        {"src/platform/files/FileWriter.cpp", "the one writer itself"},
        {"src/platform/files/FileSetWriter.cpp", "the one writer's sets: their journal and the old files kept"},
        {"src/platform/files/NewFolders.cpp", "the one writer's hidden new folders, renamed into place whole"},
        {"src/converter/image/FreeImageLayer.cpp", "QBuffer: the image is written in memory first"},
        {"src/agents/deployer/payloads/main.cpp", "the build-time generator of the payloads"},
        {"src/converter/WorkFolder.cpp", "pi.tmp, the instance file written under its own lock"},
        {"src/platform/RegistryStore.cpp", "the store's lock file"},
        {"src/platform/WorkFoldersHold.cpp", "the work folders' lock file, opened to be locked, never written"},
        {"src/platform/windowdir/WindowDirectory.cpp", "a window entry's lock file"},
        {"src/platform/desktop/ProgramLauncher.cpp", "a child's output to /dev/null"},
        {"src/platform/EndSignals.cpp", "the self-pipe of the end signals"},
        {"src/session/FileLock.cpp", "the lock test opens, never writes"},
        {"src/platform/toolrun/ToolBatchRun.cpp", "a process's channels"},
        {"src/platform/ExecWords.h", "a forked child's reason for a failed exec, into its parent's pipe"},
        {"src/platform/start/ProgramStart.cpp", "the line on standard error where memory ran out, without allocating"},
    };
    const QStringList outside = sourceLinesMatching(root, writes, allowed.keys());
    EXPECT_TRUE(outside.isEmpty()) << qPrintable(outside.join('\n'));
}

// A folder read by a loop of its own can take a read that failed for the
// folder's end, and a look for leftovers or interrupted sets then finds
// none: every folder is read through the one listing, which returns the
// failure.
TEST(Writers, NoFolderIsReadOutsideTheOneListing)
{
    const QString root = qEnvironmentVariable("CV_SOURCE_DIR");
    ASSERT_FALSE(root.isEmpty());
    const QRegularExpression lists(QStringLiteral(R"(\b(readdir|readdir64|opendir|fdopendir|scandir|getdents64)\s*\()"));
    const QStringList outside = sourceLinesMatching(root, lists, {"src/platform/files/FolderListing.cpp"});
    EXPECT_TRUE(outside.isEmpty()) << qPrintable(outside.join('\n'));
}

// No caller may drop the writer's answer: its result type is marked so,
// and every library of the programs builds with a dropped one as an error.
TEST(Writers, ADroppedAnswerOfTheWriterDoesNotCompile)
{
    const QString root = qEnvironmentVariable("CV_SOURCE_DIR");
    ASSERT_FALSE(root.isEmpty());
    const QString header = QString::fromUtf8(cvtest::readFile(root + "/src/platform/files/FileWriter.h"));
    EXPECT_TRUE(header.contains("struct [[nodiscard]] WriteResult"));
    for (const char *step : {"bool open();", "bool finish();", "bool commit();"})
        EXPECT_TRUE(header.contains(QStringLiteral("[[nodiscard]] ") + QLatin1String(step))) << step;
    const QString rules = QString::fromUtf8(cvtest::readFile(root + "/cmake/Corvane.cmake"));
    const qsizetype library = rules.indexOf("function(_cv_library");
    ASSERT_GE(library, 0);
    EXPECT_TRUE(rules.mid(library, rules.indexOf("endfunction()", library) - library).contains("-Werror=unused-result"));
}
