// Every write of several files that belong together (a key pair, the
// bitmaps of /u, the signing dialog's key and certificate) is all or
// nothing: a failure at any step - the write of any file, the rename of
// any file, the second rename above all - leaves the old set byte for byte
// and names the file that failed and the reason. A kill between any two of
// its steps is finished or undone by the next run that writes into the
// folder, which says so; a kept old file that cannot be removed is a
// failure, and the next run removes it.
#include "FolderSnapshot.h"
#include "HeldFolder.h"
#include "TestSupport.h"

#include "Bmconv.h"
#include "MakekeysTool.h"
#include "packaging/signing/SignVerdicts.h"
#include "converter/mbm/Bmp.h"
#include "platform/files/FileSetWriter.h"
#include "platform/files/FileWriterFault.h"
#include "platform/files/OwnerOnlyFile.h"
#include "platform/files/SetReaders.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/file.h>
#include <csignal>
#include <sched.h>
#include <cstdio>
#include <functional>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

using cvtest::snapshot;

namespace {

// A fault at one step of one file: the write's end (fdatasync) or its
// rename over the target.
enum class Step { Write, Rename };

struct Fault
{
    Step step;
    QString file;   // the target whose step fails
    int errnum;
};

// Sets the writer's seams for the scope.
class InjectedFault
{
public:
    explicit InjectedFault(const Fault &f)
    {
        const auto hit = [f](const QString &target) { return target == f.file ? f.errnum : 0; };
        if (f.step == Step::Write)
            fileid::testing::setWriteFault(hit);
        else
            fileid::testing::setRenameFault(hit);
    }
    ~InjectedFault()
    {
        fileid::testing::setWriteFault({});
        fileid::testing::setRenameFault({});
    }
};

QByteArray bmpOf(quint32 colour)
{
    return mbm::encodeBmp(std::vector<quint32>(4 * 3, colour), 4, 3, false, 0, 0);
}

struct Writer
{
    const char *what;
    QStringList outputs;   // the set, relative to the folder
    // Prepares the folder's inputs (the old outputs are there already).
    std::function<void(const QString &folder)> inputs;
    // Runs the write; what it said in *said; true when it reported success.
    std::function<bool(const QString &folder, QString *said)> write;
};

// A tool as the user runs it, in the folder; its output and errors.
QString runTool(const QString &tool, const QStringList &args, const QString &folder, int *code)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(cvtest::binDir() + "/" + tool, args);
    p.closeWriteChannel();
    *code = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAll());
}

int makekeysInProcess(const QStringList &args, QString *said = nullptr)
{
    makekeys::Console console;
    QByteArray out;
    console.write = [&out](const QByteArray &b) { out += b; };
    console.readLine = [] { return std::optional<QByteArray>(); };
    const int rc = makekeys::run(args, console);
    if (said)
        *said = QString::fromUtf8(out);
    return rc;
}

// makekeys writing the pair NAME.key/NAME.cer in a child of its own, set up
// first by `setUp`; it writes a byte to `told` when it begins to wait for
// the folder's lock. Returns the child's pid, `told`'s write end closed.
pid_t forkWaitingMakekeys(int told[2], const QString &name, const std::function<void()> &setUp)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(told[0]);
        setUp();
        fileid::testing::setLockWaitHook([told] {
            char w = 'w';
            (void)!::write(told[1], &w, 1);
        });
        ::_exit(makekeysInProcess({"-cert", "-len", "512", "-password", "pw", "-dname", "CN=B CO=GB", name + ".key",
                                   name + ".cer"})
                == 0
                    ? 0
                    : 1);
    }
    ::close(told[1]);
    return pid;
}

QStringList hiddenOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::Hidden | QDir::Files | QDir::System | QDir::NoDotAndDotDot).filter(QRegularExpression("^\\."));
}

// What a killed run left is an hour old when the next run comes.
void ageLeftovers(const QString &folder)
{
    for (const QString &name : hiddenOf(folder)) {
        const struct timeval then[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
        ::lutimes(QFile::encodeName(folder + name).constData(), then);
    }
}

mode_t modeOf(const QString &path)
{
    struct stat st{};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Notes the one writer gives while the scope lasts.
struct Notes
{
    QStringList said;
    Notes()
    {
        fileid::setRecoveryReporter([this](const QString &note) { said << note; });
    }
    ~Notes() { fileid::setRecoveryReporter({}); }
};

// A writer of a set, its old files, and the next run that writes into the
// same folder (for a key pair, one that reads the pair first).
struct SetWriter
{
    const char *what;
    QStringList outputs;
    std::function<void(const QString &folder)> before;   // the old set and the inputs
    std::function<bool(const QString &folder)> write;    // the set's write
    // The next run into the folder: what it said, and whether it worked.
    std::function<QString(const QString &folder, bool *worked)> next;
    bool privateFirst = false;   // outputs[0] is a private key
};

const QString kNewName = QStringLiteral("CN=New CO=GB");

QList<SetWriter> setWriters()
{
    const auto keyPair = [](const QString &d) {
        ASSERT_EQ(makekeysInProcess({"-cert", "-len", "512", "-password", "pw", "-dname", "CN=Old CO=GB", d + "k.key",
                                     d + "k.cer"}),
                  0);
    };
    const auto requestByTool = [](const QString &d, bool *worked) {
        int code = -1;
        const QString said = runTool("makekeys", {"-req", "-password", "pw", "-dname", "CN=Req CO=GB", "k.key", "k.cer",
                                                  "next.p10"},
                                     d, &code);
        *worked = code == 0;
        return said;
    };
    return {
        {"makekeys -cert over a pair, then makekeys -req from it",
         {"k.key", "k.cer"},
         keyPair,
         [](const QString &d) {
             return makekeysInProcess({"-cert", "-len", "512", "-password", "pw", "-dname", kNewName, d + "k.key",
                                       d + "k.cer"})
                    == 0;
         },
         requestByTool,
         true},
        {"makekeys -req over a request, then makekeys -req again",
         {"r.p10"},
         [keyPair](const QString &d) {
             keyPair(d);
             ASSERT_TRUE(cvtest::writeFile(d + "r.p10", "old r.p10"));
         },
         [](const QString &d) {
             return makekeysInProcess({"-req", "-password", "pw", "-dname", kNewName, d + "k.key", d + "k.cer",
                                       d + "r.p10"})
                    == 0;
         },
         requestByTool},
        {"bmconv /u into three files, then bmconv /u into another",
         {"o1.bmp", "o2.bmp", "o3.bmp"},
         [](const QString &d) {
             for (const char *o : {"o1.bmp", "o2.bmp", "o3.bmp"})
                 ASSERT_TRUE(cvtest::writeFile(d + o, QByteArray("old ") + o));
             ASSERT_TRUE(cvtest::writeFile(d + "a.bmp", bmpOf(0xFF102030)));
             ASSERT_TRUE(cvtest::writeFile(d + "b.bmp", bmpOf(0xFF405060)));
             ASSERT_TRUE(cvtest::writeFile(d + "c.bmp", bmpOf(0xFF708090)));
             QByteArray out;
             ASSERT_EQ(bmconv::run({d + "set.mbm", "/c24" + d + "a.bmp", "/c24" + d + "b.bmp", "/c24" + d + "c.bmp"},
                                   &out),
                       0)
                 << out.data();
         },
         [](const QString &d) {
             QByteArray out;
             return bmconv::run({"/u", d + "set.mbm", d + "o1.bmp", d + "o2.bmp", d + "o3.bmp"}, &out) == 0;
         },
         [](const QString &d, bool *worked) {
             int code = -1;
             const QString said = runTool("bmconv", {"/u", "set.mbm", "next.bmp"}, d, &code);
             *worked = code == 0;
             return said;
         }},
        {"the signing dialog's key and certificate, then its next pair",
         {"user.key", "user.cer"},
         [](const QString &d) {
             ASSERT_TRUE(fileid::writeOwnerOnly(d + "user.key", "old user.key"));
             ASSERT_TRUE(cvtest::writeFile(d + "user.cer", "old user.cer"));
             ASSERT_TRUE(cvtest::writeFile(d + "work.key", "new key"));
             ASSERT_TRUE(cvtest::writeFile(d + "work.cer", "new certificate"));
         },
         [](const QString &d) {
             return !build::signing::replaceTargets(
                 {{d + "work.key", d + "user.key", true}, {d + "work.cer", d + "user.cer", false}});
         },
         [](const QString &d, bool *worked) {
             // The same long run of the program as the one that was killed
             // would be: it had written into the folder before.
             Notes notes;
             *worked = !build::signing::replaceTargets(
                 {{d + "work.key", d + "next.key", true}, {d + "work.cer", d + "next.cer", false}});
             return notes.said.join('\n');
         },
         true},
    };
}

// The writer's folder with its old set and inputs; the old set's bytes.
QMap<QString, QByteArray> prepare(const SetWriter &w, const QString &d)
{
    QMap<QString, QByteArray> old;
    EXPECT_TRUE(QDir().mkpath(d));
    w.before(d);
    for (const QString &o : w.outputs)
        old[o] = cvtest::readFile(d + o);
    return old;
}

// The set written by a child process with the writer's test seams set by
// `arm` (a kill at a step, a removal that fails); the child's wait status.
int writeInChild(const SetWriter &w, const QString &d, const std::function<void()> &arm)
{
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        arm();
        ::_exit(w.write(d) ? 0 : 1);
    }
    int status = 0;
    return ::waitpid(child, &status, 0) == child ? status : -1;
}

} // namespace

TEST(MultiFileWrites, AFailureAtAnyStepLeavesTheOldSetAndNamesWhatFailed)
{
    const Writer writers[] = {
        {"makekeys -cert KEY CERT",
         {"k.key", "k.cer"},
         {},
         [](const QString &d, QString *said) {
             makekeys::Console console;
             QByteArray out;
             console.write = [&out](const QByteArray &b) { out += b; };
             console.readLine = [] { return std::optional<QByteArray>(); };
             const int rc = makekeys::run({"-cert", "-len", "512", "-password", "pw", "-dname", "CN=Test CO=GB",
                                           d + "k.key", d + "k.cer"},
                                          console);
             *said = QString::fromUtf8(out);
             return rc == 0;
         }},
        {"bmconv /u MBM BMP1 BMP2",
         {"o1.bmp", "o2.bmp"},
         [](const QString &d) {
             ASSERT_TRUE(cvtest::writeFile(d + "a.bmp", bmpOf(0xFF102030)));
             ASSERT_TRUE(cvtest::writeFile(d + "b.bmp", bmpOf(0xFF405060)));
             QByteArray out;
             ASSERT_EQ(bmconv::run({d + "set.mbm", "/c24" + d + "a.bmp", "/c24" + d + "b.bmp"}, &out), 0) << out.data();
         },
         [](const QString &d, QString *said) {
             QByteArray out;
             const int rc = bmconv::run({"/u", d + "set.mbm", d + "o1.bmp", d + "o2.bmp"}, &out);
             *said = QString::fromUtf8(out);
             return rc == 0;
         }},
        {"signing dialog: the new key and certificate in place",
         {"user.key", "user.cer"},
         [](const QString &d) {
             ASSERT_TRUE(cvtest::writeFile(d + "work.key", "new key"));
             ASSERT_TRUE(cvtest::writeFile(d + "work.cer", "new certificate"));
         },
         [](const QString &d, QString *said) {
             const auto failed = build::signing::replaceTargets(
                 {{d + "work.key", d + "user.key", true}, {d + "work.cer", d + "user.cer", false}});
             if (failed)
                 *said = build::signing::cannotWriteMessage(failed->target, failed->reason);
             return !failed;
         }},
    };
    int row = 0;
    for (const Writer &w : writers) {
        for (const Step step : {Step::Write, Step::Rename}) {
            for (const QString &victim : w.outputs) {
                const QString trace = QStringLiteral("%1, %2 of %3 fails")
                                          .arg(QLatin1String(w.what), step == Step::Write ? "write" : "rename", victim);
                SCOPED_TRACE(trace.toStdString());
                const QString d = cvtest::testDir() + QStringLiteral("/row %1/").arg(++row);
                ASSERT_TRUE(QDir().mkpath(d));
                for (const QString &o : w.outputs)
                    ASSERT_TRUE(cvtest::writeFile(d + o, "old " + o.toUtf8()));
                if (w.inputs)
                    w.inputs(d);
                const QMap<QString, QByteArray> before = snapshot(d);
                QString said;
                bool reported = false;
                {
                    InjectedFault fault({step, d + victim, step == Step::Write ? ENOSPC : EIO});
                    reported = w.write(d, &said);
                }
                EXPECT_FALSE(reported) << "the failed write was reported as done";
                EXPECT_EQ(snapshot(d), before) << "the old set byte-identical, nothing beside it";
                EXPECT_TRUE(said.contains(d + victim)) << said.toStdString();
                const char *reason = step == Step::Write ? "No space left on device" : "Input/output error";
                EXPECT_TRUE(said.contains(QLatin1String(reason))) << said.toStdString();
                EXPECT_TRUE(said.contains("left as they were")) << said.toStdString();
            }
        }
        // And without a fault the whole new set is in place.
        const QString d = cvtest::testDir() + QStringLiteral("/row %1/").arg(++row);
        ASSERT_TRUE(QDir().mkpath(d));
        for (const QString &o : w.outputs)
            ASSERT_TRUE(cvtest::writeFile(d + o, "old " + o.toUtf8()));
        if (w.inputs)
            w.inputs(d);
        QString said;
        EXPECT_TRUE(w.write(d, &said)) << w.what << ": " << said.toStdString();
        for (const QString &o : w.outputs)
            EXPECT_NE(cvtest::readFile(d + o), "old " + o.toUtf8()) << w.what << ": " << o.toStdString();
        EXPECT_EQ(QDir(d).entryList(QDir::Hidden | QDir::Files).filter(".cv").size(), 0) << "no kept file left";
    }
}

// A set whose new files did not exist before: a failed rename removes the
// ones already put in place, so nothing new is left half-made.
TEST(MultiFileWrites, NewFilesOfAFailedSetAreRemoved)
{
    const QString d = cvtest::testDir() + QLatin1Char('/');
    fileid::FileSetReplacement set;
    set.add(d + "a.txt");
    set.add(d + "b.txt");
    ASSERT_TRUE(set.write(0, "a"));
    ASSERT_TRUE(set.write(1, "b"));
    fileid::testing::setRenameFault([&](const QString &t) { return t == d + "b.txt" ? ENOSPC : 0; });
    const bool committed = set.commit();
    fileid::testing::setRenameFault({});
    EXPECT_FALSE(committed);
    EXPECT_TRUE(QDir(d).entryList(QDir::Hidden | QDir::Files | QDir::NoDotAndDotDot).isEmpty())
        << QDir(d).entryList(QDir::Hidden | QDir::Files | QDir::NoDotAndDotDot).join(' ').toStdString();
    EXPECT_EQ(set.message(), QStringLiteral("Cannot write %1b.txt: No space left on device; %1a.txt and %1b.txt are "
                                            "not made")
                                 .arg(d));
}

// Killed (SIGKILL) at each point between the steps of its set, every
// writer leaves a folder that the next run into it puts whole: the old set
// while any new file had not reached its name, the new one once all had.
// The next run says which it did, the pair it reads is a pair, and nothing
// of the killed run is left beside the files (a private key stays
// private).
TEST(MultiFileWrites, ASetKilledBetweenAnyTwoStepsIsPutWholeByTheNextRun)
{
    int row = 0;
    for (const SetWriter &w : setWriters()) {
        int kills = 0;
        for (int step = 0;; ++step) {
            const QString trace = QStringLiteral("%1, killed at step %2").arg(QLatin1String(w.what)).arg(step);
            SCOPED_TRACE(trace.toStdString());
            const QString d = cvtest::testDir() + QStringLiteral("/kill %1/").arg(++row);
            QMap<QString, QByteArray> old;
            ASSERT_NO_FATAL_FAILURE(old = prepare(w, d));
            const int status = writeInChild(w, d, [step] {
                fileid::testing::setSetStepHook([step](int at) {
                    if (at == step)
                        ::raise(SIGKILL);
                });
            });
            if (WIFEXITED(status)) {
                EXPECT_EQ(WEXITSTATUS(status), 0) << "the write itself failed";
                break;   // past the set's last step
            }
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
            ++kills;

            bool allNew = true;
            QMap<QString, QByteArray> killed;
            for (const QString &o : w.outputs) {
                killed[o] = cvtest::readFile(d + o);
                allNew = allNew && killed[o] != old[o];
            }
            const bool journal = !hiddenOf(d).filter(".cvset").isEmpty();
            ageLeftovers(d);

            bool worked = false;
            const QString said = w.next(d, &worked);
            EXPECT_TRUE(worked) << said.toStdString();
            for (const QString &o : w.outputs)
                EXPECT_EQ(cvtest::readFile(d + o), allNew ? killed[o] : old[o]) << o.toStdString();
            EXPECT_EQ(hiddenOf(d), QStringList()) << "left beside the files";
            if (w.privateFirst) {
                EXPECT_EQ(modeOf(d + w.outputs[0]), 0600u);
            }
            if (journal) {
                EXPECT_TRUE(said.contains("nterrupted replacement of " + d + w.outputs[0]))
                    << said.toStdString();
                EXPECT_TRUE(said.contains(allNew ? "was finished" : "was undone")) << said.toStdString();
            } else {
                EXPECT_FALSE(said.contains("nterrupted")) << said.toStdString();
            }
        }
        // Written, kept, renamed and dropped file by file, with the journal
        // and the sync between.
        EXPECT_GE(kills, 3 + 3 * int(w.outputs.size())) << w.what;
    }
}

// The old copy kept during a set that cannot be removed once every new
// file is in place: the write is a failure that says what is in place and
// what is left, not a success; the next run into the folder removes it.
TEST(MultiFileWrites, AKeptCopyThatCannotBeRemovedFailsTheWriteAndTheNextRunRemovesIt)
{
    int row = 0;
    for (const SetWriter &w : setWriters()) {
        SCOPED_TRACE(w.what);
        const QString d = cvtest::testDir() + QStringLiteral("/kept %1/").arg(++row);
        QMap<QString, QByteArray> old;
        ASSERT_NO_FATAL_FAILURE(old = prepare(w, d));
        const QString stuck = d + w.outputs[0];
        const int status = writeInChild(w, d, [stuck] {
            fileid::testing::setRemoveFault([stuck](const QString &t) { return t == stuck ? EACCES : 0; });
        });
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1) << "reported as written";
        for (const QString &o : w.outputs)
            EXPECT_NE(cvtest::readFile(d + o), old[o]) << o.toStdString() << ": the new file is in place";
        const QStringList kept = hiddenOf(d).filter(".cvkeep");
        ASSERT_EQ(kept.size(), 1);
        EXPECT_EQ(cvtest::readFile(d + kept[0]), old[w.outputs[0]]);
        if (w.privateFirst) {
            EXPECT_EQ(modeOf(d + kept[0]), 0600u);
        }

        bool worked = false;
        const QString said = w.next(d, &worked);
        EXPECT_TRUE(worked) << said.toStdString();
        EXPECT_TRUE(said.contains("was finished")) << said.toStdString();
        EXPECT_EQ(hiddenOf(d), QStringList());
    }

    // What the write said: the new files in place, the copy that is left.
    const QString d = cvtest::testDir() + "/said/";
    ASSERT_TRUE(QDir().mkpath(d));
    ASSERT_NO_FATAL_FAILURE(setWriters()[0].before(d));
    fileid::testing::setRemoveFault([&](const QString &t) { return t == d + "k.key" ? EACCES : 0; });
    QString said;
    const int rc = makekeysInProcess(
        {"-cert", "-len", "512", "-password", "pw", "-dname", kNewName, d + "k.key", d + "k.cer"}, &said);
    fileid::testing::setRemoveFault({});
    EXPECT_NE(rc, 0);
    const QStringList kept = hiddenOf(d).filter(".cvkeep");
    ASSERT_EQ(kept.size(), 1);
    const QStringList journals = hiddenOf(d).filter(".cvset");
    ASSERT_EQ(journals.size(), 1);
    EXPECT_EQ(said.toStdString(),
              QStringLiteral("makekeys: the new %1k.key and %1k.cer are in place, but the old copy of %1k.key (%1%2) "
                             "could not be removed: Permission denied; the set's journal %1%3 is kept: the next run "
                             "that writes in %4 finishes it\n")
                  .arg(d, kept[0], journals[0], d.chopped(1))
                  .toStdString());
}

namespace {

// The set of a key ("new key", private) and its certificate ("new
// certificate") written over the old ones by a child process killed
// (SIGKILL) at the set's step, with `arm` run first; the child's wait
// status (it exits 0 once the set has fewer steps).
int writePairKilledAt(int step, const QString &key, const QString &cert, const std::function<void()> &arm = {})
{
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        if (arm)
            arm();
        fileid::testing::setSetStepHook([step](int at) {
            if (at == step)
                ::raise(SIGKILL);
        });
        fileid::FileSetReplacement set;
        set.add(key, {0600});
        set.add(cert);
        ::_exit(set.write(0, "new key") && set.write(1, "new certificate") && set.commit() ? 0 : 1);
    }
    int status = 0;
    return ::waitpid(child, &status, 0) == child ? status : -1;
}

// A file's inode (0: none there).
quint64 inodeOf(const QString &path)
{
    struct stat st{};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? quint64(st.st_ino) : 0;
}

// A file's device and inode as a journal writes them.
QByteArray identityField(const QString &path)
{
    struct stat st{};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return QByteArray::number(quint64(st.st_dev)) + ' ' + QByteArray::number(quint64(st.st_ino));
}

// The names below a folder whose entries differ between two snapshots.
QStringList changedBetween(const QMap<QString, QByteArray> &before, const QMap<QString, QByteArray> &after)
{
    QStringList changed;
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        if (after.value(it.key(), "<gone>") != it.value())
            changed << it.key();
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        if (!before.contains(it.key()))
            changed << it.key();
    return changed;
}

// The two tools as the user runs them in the folder, writing a set into
// out/ (whose old outputs and inputs are there).
struct ToolRun
{
    const char *what;
    std::function<void(const QString &out)> before;
    QString tool;
    QStringList args;
};

QList<ToolRun> toolRuns()
{
    return {
        {"makekeys -cert",
         [](const QString &) {},
         "makekeys",
         {"-cert", "-len", "512", "-password", "pw", "-dname", "CN=X CO=GB", "out/k.key", "out/k.cer"}},
        {"bmconv /u",
         [](const QString &out) {
             ASSERT_TRUE(cvtest::writeFile(out + "a.bmp", bmpOf(0xFF102030)));
             QByteArray said;
             ASSERT_EQ(bmconv::run({out + "set.mbm", "/c24" + out + "a.bmp"}, &said), 0) << said.data();
         },
         "bmconv",
         {"/u", "out/set.mbm", "out/o1.bmp"}},
    };
}

} // namespace

// A journal planted in a folder (a package's file extracted there, a
// folder restored with a leftover) is read as what it is: untrusted. One
// that names anything but what a set of ours makes in its own folder is
// left as it is, named, the run fails, and no file anywhere is removed or
// moved because of it. A link and another user's journal are not ours and
// are passed over.
TEST(MultiFileWrites, APlantedJournalNeverRemovesOrMovesAFile)
{
    struct Planted
    {
        const char *what;
        // The journal's lines after its first, for the root R (with its
        // slash) and its out/ folder.
        std::function<QByteArray(const QString &r)> lines;
        bool named = true;   // false: passed over, the run works
    };
    const QByteArray self = "journal %1out/.cvset999999999.AAAAAA\n";
    const auto own = [self](const QString &r) { return QString::fromLatin1(self).arg(r).toUtf8(); };
    const Planted cases[] = {
        {"a journal line naming a file elsewhere",
         [](const QString &r) {
             return ("journal " + r + "elsewhere/thesis.txt\nfile " + r + "out/nothing " + r + "out/nothing2 - 0 0 0 0\n")
                 .toUtf8();
         }},
        {"a kept copy named by a relative path",
         [own](const QString &r) {
             return own(r) + "file " + (r + "out/nothing " + r + "out/.cv999999999.AAAAAA ../victim/other.txt 0 0 ").toUtf8()
                    + identityField(r + "victim/other.txt") + '\n';
         }},
        {"a target through ..",
         [own](const QString &r) {
             return own(r) + "file " + (r + "out/sub/../../victim/other.txt " + r + "out/.cv999999999.AAAAAA - ").toUtf8()
                    + identityField(r + "victim/other.txt") + " 0 0\nfile "
                    + (r + "out/nothing " + r + "out/.cv999999999.BBBBBB - 0 0 0 0\n").toUtf8();
         }},
        {"an ordinary file of the folder as the new file",
         [own](const QString &r) {
             return own(r) + "file " + (r + "out/nothing " + r + "out/ordinary.txt ").toUtf8()
                    + "- " + identityField(r + "out/ordinary.txt") + " 0 0\n";
         }},
        {"an ordinary file of the folder as the kept copy, its target elsewhere",
         [own](const QString &r) {
             return own(r) + "file " + (r + "elsewhere/moved.txt " + r + "elsewhere/.cv999999999.AAAAAA " + r + "out/ordinary.txt 0 0 ").toUtf8()
                    + identityField(r + "out/ordinary.txt") + '\n';
         }},
        {"another run's kept copy",
         [own](const QString &r) {
             return own(r) + "file " + (r + "out/nothing " + r + "out/.cv999999999.AAAAAA " + r + "out/.cvkeep12345.AAAAAA 0 0 ").toUtf8()
                    + identityField(r + "out/.cvkeep12345.AAAAAA") + '\n';
         }},
        {"a subfolder as a new file, which an undo would remove",
         [own](const QString &r) {
             return own(r) + "file " + (r + "out/sub " + r + "out/.cv999999999.AAAAAA - ").toUtf8()
                    + identityField(r + "out/sub") + " 0 0\nfile "
                    + (r + "out/nothing " + r + "out/.cv999999999.BBBBBB - 0 0 0 0\n").toUtf8();
         }},
        {"a link to a journal elsewhere", {}, false},
        {"another user's journal", {}, false},
    };
    int row = 0;
    for (const ToolRun &tool : toolRuns()) {
        for (const Planted &c : cases) {
            SCOPED_TRACE(std::string(tool.what) + ", " + c.what);
            const bool foreign = QByteArray(c.what).startsWith("another user");
            if (foreign && ::geteuid() != 0)
                continue;   // only root can give a file to another user
            const QString r = cvtest::testDir() + QStringLiteral("/planted-%1/").arg(++row);
            for (const char *folder : {"out/sub", "elsewhere", "victim"})
                ASSERT_TRUE(QDir().mkpath(r + folder));
            ASSERT_TRUE(cvtest::writeFile(r + "elsewhere/thesis.txt", "thesis"));
            ASSERT_TRUE(cvtest::writeFile(r + "victim/other.txt", "other"));
            ASSERT_TRUE(cvtest::writeFile(r + "out/ordinary.txt", "ordinary"));
            ASSERT_TRUE(cvtest::writeFile(r + "out/.cvkeep12345.AAAAAA", "another run's kept copy"));
            ASSERT_NO_FATAL_FAILURE(tool.before(r + "out/"));
            const QString journal = r + "out/.cvset999999999.AAAAAA";
            if (c.lines) {
                ASSERT_TRUE(cvtest::writeFile(journal, "corvane file set 1\n" + c.lines(r) + "end\n"));
            } else {
                // A journal that would remove ordinary.txt, were it read.
                const QByteArray text = "corvane file set 1\n" + own(r) + "file "
                                        + (r + "out/nothing " + r + "out/.cv999999999.AAAAAA - 0 0 0 0\nfile ").toUtf8()
                                        + (r + "out/ordinary.txt " + r + "out/.cv999999999.BBBBBB - ").toUtf8()
                                        + identityField(r + "out/ordinary.txt") + " 0 0\nend\n";
                if (foreign) {
                    ASSERT_TRUE(cvtest::writeFile(journal, text));
                    ASSERT_EQ(::chown(QFile::encodeName(journal).constData(), 65534, 65534), 0);
                } else {
                    ASSERT_TRUE(cvtest::writeFile(r + "elsewhere/journal", text));
                    ASSERT_TRUE(QFile::link(r + "elsewhere/journal", journal));
                }
            }
            const QMap<QString, QByteArray> before = snapshot(r);

            int code = -1;
            const QString said = runTool(tool.tool, tool.args, r, &code);
            QMap<QString, QByteArray> after = snapshot(r);
            if (c.named) {
                EXPECT_NE(code, 0) << said.toStdString();
                EXPECT_TRUE(said.contains(journal + " of an interrupted replacement is left as it is"))
                    << said.toStdString();
                // No run of ours tries it again: the user is told what to do.
                EXPECT_TRUE(said.contains("Remove " + journal + " by hand: until then no set of files is written in "
                                          + r + "out."))
                    << said.toStdString();
                EXPECT_FALSE(said.contains("tries again")) << said.toStdString();
                EXPECT_EQ(changedBetween(before, after), QStringList()) << said.toStdString();
            } else {
                EXPECT_EQ(code, 0) << said.toStdString();
                const QStringList changed = changedBetween(before, after).filter(QRegularExpression("^(?!out/(o1|k)\\.)"));
                EXPECT_EQ(changed, QStringList()) << said.toStdString();
            }
        }
    }
}

// A journal that cannot be read whole (cut short, lines lost, another
// file's bytes, emptied) after a kill between the renames is kept, with the
// old copies beside it, and named; the run fails and leaves the pair as the
// kill left it for the user to put together. Only a journal whose run left
// nothing else in the folder (so touched nothing) goes without a word.
TEST(MultiFileWrites, ADamagedJournalIsKeptWithTheOldCopiesAndNamed)
{
    struct Damage
    {
        const char *what;
        std::function<QByteArray(const QByteArray &)> damaged;
    };
    const Damage damages[] = {
        {"cut to 100 bytes", [](const QByteArray &j) { return j.left(100); }},
        {"its first three lines", [](const QByteArray &j) {
             return j.split('\n').mid(0, 3).join('\n') + '\n';
         }},
        {"random bytes", [](const QByteArray &j) {
             QByteArray noise(j.size(), '\0');
             for (qsizetype i = 0; i < noise.size(); ++i)
                 noise[i] = char((i * 131 + 17) % 251);
             return noise;
         }},
        {"emptied", [](const QByteArray &) { return QByteArray(); }},
    };
    int row = 0;
    for (const int writer : {0, 2}) {
        const SetWriter w = setWriters()[writer];
        for (const Damage &damage : damages) {
            SCOPED_TRACE(std::string(w.what) + ", journal " + damage.what);
            const QString d = cvtest::testDir() + QStringLiteral("/damaged %1/").arg(++row);
            QMap<QString, QByteArray> old;
            ASSERT_NO_FATAL_FAILURE(old = prepare(w, d));
            // Killed with its first new file at its name, the others not.
            const int firstRenamed = 2 + int(w.outputs.size());
            const int status = writeInChild(w, d, [firstRenamed] {
                fileid::testing::setSetStepHook([firstRenamed](int at) {
                    if (at == firstRenamed)
                        ::raise(SIGKILL);
                });
            });
            ASSERT_TRUE(WIFSIGNALED(status));
            const QStringList journals = hiddenOf(d).filter(".cvset");
            ASSERT_EQ(journals.size(), 1);
            const QString journal = d + journals[0];
            ASSERT_TRUE(cvtest::writeFile(journal, damage.damaged(cvtest::readFile(journal))));
            ageLeftovers(d);
            const QMap<QString, QByteArray> killed = snapshot(d);
            ASSERT_FALSE(hiddenOf(d).filter(".cvkeep").isEmpty());

            bool worked = true;
            const QString said = w.next(d, &worked);
            EXPECT_FALSE(worked) << said.toStdString();
            EXPECT_TRUE(said.contains("journal " + journal + " of an interrupted replacement cannot be read whole"))
                << said.toStdString();
            EXPECT_TRUE(said.contains(".cvkeep")) << "the old copies named: " << said.toStdString();
            // Each old copy with the file it holds, where that can be told:
            // the name that still holds the same file, or the journal's
            // lines that are whole (the first three hold the first file's).
            for (const QString &kept : hiddenOf(d).filter(".cvkeep")) {
                QString holds = QStringLiteral("an old file, which one is not known");
                for (const QString &o : w.outputs)
                    if (inodeOf(d + o) == inodeOf(d + kept))
                        holds = "the old " + d + o;
                if (holds.startsWith("an old") && QByteArray(damage.what) == "its first three lines")
                    holds = "the old " + d + w.outputs[0];
                EXPECT_TRUE(said.contains(d + kept + ": " + holds)) << holds.toStdString() << "\n"
                                                                    << said.toStdString();
            }
            const QStringList changed = changedBetween(killed, snapshot(d)).filter(QRegularExpression("^\\.cv(set|keep)"));
            EXPECT_EQ(changed, QStringList()) << "the journal and the old copies kept";
            for (const QString &o : w.outputs)
                EXPECT_EQ(cvtest::readFile(d + o), killed[o]) << o.toStdString() << " as the kill left it";
        }
    }

    // A journal alone: its run made nothing else there.
    const SetWriter w = setWriters()[0];
    const QString d = cvtest::testDir() + "/alone/";
    ASSERT_NO_FATAL_FAILURE(prepare(w, d));
    ASSERT_TRUE(cvtest::writeFile(d + ".cvset999999999.AAAAAA", ""));
    bool worked = false;
    const QString said = w.next(d, &worked);
    EXPECT_TRUE(worked) << said.toStdString();
    EXPECT_FALSE(said.contains("journal")) << said.toStdString();
    EXPECT_EQ(hiddenOf(d), QStringList());
}

// A journal that cannot be removed once the set is in place would tell
// the next run of a replacement interrupted: the write fails and names it.
TEST(MultiFileWrites, AJournalThatCannotBeRemovedFailsTheWrite)
{
    int row = 0;
    for (const SetWriter &w : setWriters()) {
        SCOPED_TRACE(w.what);
        const QString d = cvtest::testDir() + QStringLiteral("/journal %1/").arg(++row);
        QMap<QString, QByteArray> old;
        ASSERT_NO_FATAL_FAILURE(old = prepare(w, d));
        const int status = writeInChild(w, d, [] {
            fileid::testing::setRemoveFault([](const QString &t) { return t.contains("/.cvset") ? EIO : 0; });
        });
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1) << "reported as written";
        for (const QString &o : w.outputs)
            EXPECT_NE(cvtest::readFile(d + o), old[o]) << o.toStdString() << ": the new file is in place";
        EXPECT_EQ(hiddenOf(d).filter(".cvset").size(), 1);
        EXPECT_EQ(hiddenOf(d).filter(".cvkeep").size(), 0);
    }

    // What the write says; and a recovery that cannot remove it says so.
    const QString d = cvtest::testDir() + "/said/";
    ASSERT_TRUE(QDir().mkpath(d));
    ASSERT_NO_FATAL_FAILURE(setWriters()[0].before(d));
    fileid::testing::setRemoveFault([](const QString &t) { return t.contains("/.cvset") ? EIO : 0; });
    QString said;
    const int rc = makekeysInProcess(
        {"-cert", "-len", "512", "-password", "pw", "-dname", kNewName, d + "k.key", d + "k.cer"}, &said);
    const QStringList journals = hiddenOf(d).filter(".cvset");
    ASSERT_EQ(journals.size(), 1);
    EXPECT_NE(rc, 0);
    EXPECT_EQ(said.toStdString(), QStringLiteral("makekeys: the new %1k.key and %1k.cer are in place, but the set's "
                                                 "journal %1%2 could not be removed: Input/output error\n")
                                      .arg(d, journals[0])
                                      .toStdString());
    {
        Notes notes;
        EXPECT_EQ(makekeysInProcess({"-cert", "-len", "512", "-password", "pw", "-dname", kNewName, d + "k.key",
                                     d + "k.cer"}),
                  2);
        EXPECT_TRUE(notes.said.join('\n').contains("was finished: the new files are in place, but its journal " + d
                                                   + journals[0] + " could not be removed: Input/output error"))
            << notes.said.join('\n').toStdString();
    }
    fileid::testing::setRemoveFault({});
}

// Two writers of one set at once: whichever step the first has reached
// when the second comes, the second waits for it, and the set is one
// writer's whole, with nothing hidden left.
TEST(MultiFileWrites, TwoWritersOfOneSetTakeTurns)
{
    struct Pair
    {
        const char *what;
        SetWriter w;
        std::function<bool(const QString &d, const char *who)> write;
        // The set is whole and one writer's.
        std::function<void(const QString &d)> whole;
    };
    const QList<SetWriter> writers = setWriters();
    const Pair pairs[] = {
        {"makekeys -cert",
         writers[0],
         [](const QString &d, const char *who) {
             return makekeysInProcess({"-cert", "-len", "512", "-password", "pw", "-dname",
                                       QStringLiteral("CN=%1 CO=GB").arg(who), d + "k.key", d + "k.cer"})
                    == 0;
         },
         [w = writers[0]](const QString &d) {
             bool worked = false;
             const QString said = w.next(d, &worked);
             EXPECT_TRUE(worked) << "the key matches the certificate: " << said.toStdString();
         }},
        {"the signing dialog",
         writers[3],
         [](const QString &d, const char *who) {
             const QString from = d + "from " + who + "/";
             return QDir().mkpath(from) && cvtest::writeFile(from + "k", who) && cvtest::writeFile(from + "c", who)
                    && !build::signing::replaceTargets({{from + "k", d + "user.key", true}, {from + "c", d + "user.cer", false}});
         },
         [](const QString &d) { EXPECT_EQ(cvtest::readFile(d + "user.key"), cvtest::readFile(d + "user.cer")); }},
    };
    int row = 0;
    for (const Pair &p : pairs) {
        for (int step = 0;; ++step) {
            SCOPED_TRACE(std::string(p.what) + QStringLiteral(", the first held at step %1").arg(step).toStdString());
            const QString d = cvtest::testDir() + QStringLiteral("/turns %1/").arg(++row);
            ASSERT_NO_FATAL_FAILURE(prepare(p.w, d));
            int toA[2], fromA[2], fromB[2];
            ASSERT_EQ(::pipe(toA), 0);
            ASSERT_EQ(::pipe(fromA), 0);
            std::fflush(nullptr);
            const pid_t a = ::fork();
            if (a == 0) {
                ::close(toA[1]);
                ::close(fromA[0]);
                fileid::testing::setSetStepHook([&](int at) {
                    if (at != step)
                        return;
                    char c = 'a';
                    (void)!::write(fromA[1], &c, 1);
                    (void)!::read(toA[0], &c, 1);
                });
                ::_exit(p.write(d, "A") ? 0 : 1);
            }
            ::close(toA[0]);
            ::close(fromA[1]);
            char c = 0;
            const bool held = ::read(fromA[0], &c, 1) == 1;
            ::close(fromA[0]);
            int statusA = 0, statusB = 0;
            if (!held) {
                // Past its last step.
                ::close(toA[1]);
                ASSERT_EQ(::waitpid(a, &statusA, 0), a);
                break;
            }
            ASSERT_EQ(::pipe(fromB), 0);
            const pid_t b = ::fork();
            if (b == 0) {
                ::close(toA[1]);
                ::close(fromB[0]);
                fileid::testing::setLockWaitHook([&] {
                    char w = 'w';
                    (void)!::write(fromB[1], &w, 1);
                });
                ::_exit(p.write(d, "B") ? 0 : 1);
            }
            ::close(fromB[1]);
            // B waits for A's lock, or (with A before its lock) is done.
            (void)!::read(fromB[0], &c, 1);
            ::close(fromB[0]);
            (void)!::write(toA[1], &c, 1);
            ::close(toA[1]);
            ASSERT_EQ(::waitpid(a, &statusA, 0), a);
            ASSERT_EQ(::waitpid(b, &statusB, 0), b);
            EXPECT_TRUE(WIFEXITED(statusA) && WEXITSTATUS(statusA) == 0);
            EXPECT_TRUE(WIFEXITED(statusB) && WEXITSTATUS(statusB) == 0);
            EXPECT_EQ(hiddenOf(d), QStringList()) << "left beside the files";
            p.whole(d);
        }
    }
}

// A target replaced by another program between the set's look at it and
// its keeping is not kept as a hidden copy for good: it stays at its name
// and the set stops.
TEST(MultiFileWrites, ATargetReplacedWhileTheSetIsWrittenStaysAtItsName)
{
    const QString d = cvtest::testDir() + QLatin1Char('/');
    ASSERT_TRUE(cvtest::writeFile(d + "a.txt", "old a"));
    ASSERT_TRUE(cvtest::writeFile(d + "b.txt", "old b"));
    fileid::FileSetReplacement set;
    set.add(d + "a.txt");
    set.add(d + "b.txt");
    ASSERT_TRUE(set.write(0, "new a"));
    ASSERT_TRUE(set.write(1, "new b"));
    fileid::testing::setSetStepHook([&](int at) {
        if (at == 1) {   // the journal written, nothing kept yet
            ASSERT_TRUE(cvtest::writeFile(d + "other", "another program's a"));
            ASSERT_EQ(::rename(QFile::encodeName(d + "other").constData(), QFile::encodeName(d + "a.txt").constData()), 0);
        }
    });
    const bool committed = set.commit();
    fileid::testing::setSetStepHook({});
    EXPECT_FALSE(committed);
    EXPECT_TRUE(set.message().contains("replaced by another program")) << set.message().toStdString();
    EXPECT_EQ(cvtest::readFile(d + "a.txt"), "another program's a");
    EXPECT_EQ(cvtest::readFile(d + "b.txt"), "old b");
    EXPECT_EQ(hiddenOf(d), QStringList());
}

// An interrupted set whose files another program replaced since is undone
// only where they were not replaced, and the note says which is which.
TEST(MultiFileWrites, TheNoteOfAnUndoneSetSaysWhichFilesWereChangedSince)
{
    const SetWriter w = setWriters()[3];
    struct Case
    {
        QStringList replaced;
        QString note;   // after "The interrupted replacement of K and C was "
    };
    const Case cases[] = {
        {{"user.key"}, "undone: %1user.cer is as it was before it; %1user.key was changed since by another program and "
                       "is left as it is"},
        {{"user.key", "user.cer"}, "given up: %1user.key and %1user.cer were changed since by another program and are "
                                   "left as they are"},
    };
    int row = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.replaced.join(' ').toStdString());
        const QString d = cvtest::testDir() + QStringLiteral("/changed %1/").arg(++row);
        QMap<QString, QByteArray> old;
        ASSERT_NO_FATAL_FAILURE(old = prepare(w, d));
        const int status = writeInChild(w, d, [] {
            fileid::testing::setSetStepHook([](int at) {
                if (at == 4)   // the key renamed, the certificate not
                    ::raise(SIGKILL);
            });
        });
        ASSERT_TRUE(WIFSIGNALED(status));
        for (const QString &name : c.replaced) {
            ASSERT_TRUE(cvtest::writeFile(d + "other", "another program's " + name.toUtf8()));
            ASSERT_EQ(::rename(QFile::encodeName(d + "other").constData(), QFile::encodeName(d + name).constData()), 0);
        }
        bool worked = false;
        const QString said = w.next(d, &worked);
        EXPECT_TRUE(worked) << said.toStdString();
        EXPECT_EQ(said, QStringLiteral("The interrupted replacement of %1user.key and %1user.cer was ").arg(d)
                            + c.note.arg(d));
        for (const QString &o : w.outputs)
            EXPECT_EQ(cvtest::readFile(d + o), c.replaced.contains(o) ? "another program's " + o.toUtf8() : old[o]);
        EXPECT_EQ(hiddenOf(d), QStringList());
    }
}

// A set across two folders has a journal in each; killed at any step, it
// is put whole from whichever folder a run looks at first, and both
// journals go with it.
TEST(MultiFileWrites, ASetAcrossTwoFoldersIsPutWholeFromEither)
{
    int row = 0;
    for (const char *first : {"a", "b"}) {
        for (int step = 1;; ++step) {
            const QString trace = QStringLiteral("killed at step %1, %2 looked at first").arg(step).arg(first);
            SCOPED_TRACE(trace.toStdString());
            const QString d = cvtest::testDir() + QStringLiteral("/across %1/").arg(++row);
            ASSERT_TRUE(QDir().mkpath(d + "a") && QDir().mkpath(d + "b"));
            ASSERT_TRUE(cvtest::writeFile(d + "a/k.key", "old key"));
            ASSERT_TRUE(cvtest::writeFile(d + "b/k.cer", "old certificate"));
            const int status = writePairKilledAt(step, d + "a/k.key", d + "b/k.cer");
            if (WIFEXITED(status))
                break;
            const bool allNew = cvtest::readFile(d + "a/k.key") == "new key" && cvtest::readFile(d + "b/k.cer") == "new certificate";
            Notes notes;
            fileid::recoverInterruptedSets(d + first);
            fileid::recoverInterruptedSets(d + (QByteArray(first) == "a" ? "b" : "a"));
            EXPECT_EQ(cvtest::readFile(d + "a/k.key"), allNew ? "new key" : "old key");
            EXPECT_EQ(cvtest::readFile(d + "b/k.cer"), allNew ? "new certificate" : "old certificate");
            EXPECT_EQ(hiddenOf(d + "a/"), QStringList()) << notes.said.join('\n').toStdString();
            EXPECT_EQ(hiddenOf(d + "b/"), QStringList()) << notes.said.join('\n').toStdString();
            EXPECT_LE(notes.said.size(), 1) << notes.said.join('\n').toStdString();
        }
    }
}

// bmconv /u tries each target's folder with a copy it drops at once; a
// copy it cannot drop is named and ends the run, not left unsaid.
TEST(MultiFileWrites, AnUnfinishedCopyThatCannotBeRemovedIsNamed)
{
    const QString d = cvtest::testDir() + QLatin1Char('/');
    ASSERT_TRUE(cvtest::writeFile(d + "a.bmp", bmpOf(0xFF102030)));
    QByteArray out;
    ASSERT_EQ(bmconv::run({d + "set.mbm", "/c24" + d + "a.bmp"}, &out), 0) << out.data();
    ASSERT_TRUE(cvtest::writeFile(d + "o1.bmp", "old o1.bmp"));
    out.clear();
    fileid::testing::setRemoveFault([](const QString &p) { return p.contains("/.cv") ? EIO : 0; });
    const int rc = bmconv::run({"/u", d + "set.mbm", d + "o1.bmp"}, &out);
    fileid::testing::setRemoveFault({});
    EXPECT_NE(rc, 0);
    const QStringList left = hiddenOf(d);
    ASSERT_EQ(left.size(), 1);
    EXPECT_TRUE(QString::fromUtf8(out).contains("Error: cannot write " + d + "o1.bmp: its unfinished copy " + d + left[0]
                                                + " could not be removed: Input/output error"))
        << out.data();
    EXPECT_EQ(cvtest::readFile(d + "o1.bmp"), "old o1.bmp");
}

namespace {

// A run in a child process with the writer's test seams set by `arm`: how
// it ended and what it said.
struct ChildRun
{
    int status = -1;
    QString said;
    bool succeeded() const { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }
};

ChildRun runInChild(const std::function<void()> &arm, const std::function<bool(QString *said)> &body)
{
    int out[2];
    if (::pipe(out) != 0)
        return {};
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(out[0]);
        arm();
        QString said;
        const bool ok = body(&said);
        const QByteArray bytes = said.toUtf8();
        for (qsizetype done = 0; done < bytes.size();) {
            const ssize_t n = ::write(out[1], bytes.constData() + done, size_t(bytes.size() - done));
            if (n <= 0)
                break;
            done += n;
        }
        ::_exit(ok ? 0 : 1);
    }
    ::close(out[1]);
    ChildRun run;
    QByteArray bytes;
    char buf[4096];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;)
        bytes.append(buf, n);
    ::close(out[0]);
    ::waitpid(child, &run.status, 0);
    run.said = QString::fromUtf8(bytes);
    return run;
}

// The two tools' sets with what they say, over an old set in the folder.
struct SaidWriter
{
    SetWriter w;
    std::function<bool(const QString &d, QString *said)> write;
};

QList<SaidWriter> saidWriters()
{
    const QList<SetWriter> all = setWriters();
    return {
        {all[0],
         [](const QString &d, QString *said) {
             return makekeysInProcess({"-cert", "-len", "512", "-password", "pw", "-dname", kNewName, d + "k.key",
                                       d + "k.cer"},
                                      said)
                    == 0;
         }},
        {all[2],
         [](const QString &d, QString *said) {
             QByteArray out;
             const int rc = bmconv::run({"/u", d + "set.mbm", d + "o1.bmp", d + "o2.bmp", d + "o3.bmp"}, &out);
             *said = QString::fromUtf8(out);
             return rc == 0;
         }},
    };
}

} // namespace

// Every look the writer takes at a file or a folder (the last step's
// above all: is the kept copy the old file, is the new one at its name)
// fails in turn. A look that fails is never taken for "no file there": the
// write either succeeds with the new set whole and nothing hidden, or
// fails with the system's reason and names the journal it leaves; the next
// run puts the set whole and nothing of either run is left hidden.
TEST(MultiFileWrites, ALookThatFailsAtAnyCallFailsTheWriteAndTheNextRunMendsIt)
{
    int row = 0;
    for (const SaidWriter &sw : saidWriters()) {
        const SetWriter &w = sw.w;
        // The looks of a run without a fault.
        const QString counted = cvtest::testDir() + QStringLiteral("/looks %1/").arg(++row);
        ASSERT_NO_FATAL_FAILURE(prepare(w, counted));
        static int looks = 0;
        const ChildRun good = runInChild(
            [] {
                fileid::testing::setStatHook([](int call, const char *, struct stat &) {
                    looks = call + 1;
                    return 0;
                });
            },
            [&](QString *said) {
                const bool ok = sw.write(counted, said);
                *said = QString::number(looks);
                return ok;
            });
        ASSERT_TRUE(good.succeeded()) << w.what;
        const int calls = good.said.toInt();
        ASSERT_GT(calls, 10) << w.what;
        QMap<QString, QByteArray> fresh;
        for (const QString &o : w.outputs)
            fresh[o] = cvtest::readFile(counted + o);

        for (int failing = 0; failing < calls; ++failing) {
            SCOPED_TRACE(QStringLiteral("%1, look %2 of %3 fails").arg(w.what).arg(failing).arg(calls).toStdString());
            const QString d = cvtest::testDir() + QStringLiteral("/looks %1/").arg(++row);
            QMap<QString, QByteArray> old;
            ASSERT_NO_FATAL_FAILURE(old = prepare(w, d));
            const ChildRun run = runInChild(
                [failing] {
                    fileid::testing::setStatHook(
                        [failing](int call, const char *, struct stat &) { return call == failing ? EIO : 0; });
                },
                [&](QString *said) { return sw.write(d, said); });
            ASSERT_TRUE(WIFEXITED(run.status)) << run.said.toStdString();
            const QStringList journals = hiddenOf(d).filter(".cvset");
            const auto wholeAndOf = [&](const char *which) {
                bool allOld = true, allNew = true;
                for (const QString &o : w.outputs) {
                    const QByteArray now = cvtest::readFile(d + o);
                    allOld = allOld && now == old[o];
                    allNew = allNew && now != old[o];
                }
                EXPECT_TRUE(allOld || allNew) << which << ": the set is split";
                return allNew;
            };
            if (run.succeeded()) {
                EXPECT_TRUE(wholeAndOf("after the write")) << "a success left the old set";
                EXPECT_TRUE(hiddenOf(d).isEmpty()) << "a success left hidden " << hiddenOf(d).join(' ').toStdString();
            } else {
                EXPECT_TRUE(run.said.contains("Input/output error")) << run.said.toStdString();
                EXPECT_FALSE(run.said.contains("replaced by another program")) << run.said.toStdString();
                if (!journals.isEmpty()) {
                    EXPECT_TRUE(run.said.contains(d + journals[0])) << "the journal left unnamed: "
                                                                    << run.said.toStdString();
                } else {
                    // A lock file holds nothing of the user's; the next run removes it.
                    EXPECT_TRUE(hiddenOf(d).filter(QRegularExpression("^\\.cvlock\\d+$")) == hiddenOf(d))
                        << "hidden without a journal: " << hiddenOf(d).join(' ').toStdString() << ", "
                        << run.said.toStdString();
                    wholeAndOf("after the failed write");
                }
            }

            ageLeftovers(d);
            bool worked = false;
            const QString said = w.next(d, &worked);
            EXPECT_TRUE(worked) << said.toStdString();
            wholeAndOf("after the next run");
            EXPECT_TRUE(hiddenOf(d).isEmpty())
                << "left by the two runs: " << hiddenOf(d).join(' ').toStdString() << ", " << said.toStdString();
            // bmconv's bitmaps are the same every run: new is what a good run writes.
            if (!w.privateFirst) {
                for (const QString &o : w.outputs) {
                    if (cvtest::readFile(d + o) != old[o]) {
                        EXPECT_EQ(cvtest::readFile(d + o), fresh[o]) << o.toStdString();
                    }
                }
            }
        }
    }
}

namespace {

// The writers that wait for a folder's lock, as the user runs them in the
// folder d (holding an old key pair, bmconv's inputs and the dialog's work
// copies): what they said, and whether they worked.
struct Waiter
{
    const char *what;
    std::function<bool(const QString &d, QString *said)> run;
};

QList<Waiter> waiters()
{
    const auto tool = [](const QString &name, const QStringList &args) {
        return [name, args](const QString &d, QString *said) {
            int code = -1;
            *said = runTool(name, args, d, &code);
            return code == 0;
        };
    };
    return {
        {"makekeys -cert", tool("makekeys", {"-cert", "-len", "512", "-password", "pw", "-dname", "CN=New CO=GB",
                                             "k.key", "k.cer"})},
        {"makekeys -req", tool("makekeys", {"-req", "-password", "pw", "-dname", "CN=Req CO=GB", "k.key", "k.cer",
                                            "r.p10"})},
        {"bmconv /u", tool("bmconv", {"/u", "set.mbm", "o1.bmp", "o2.bmp", "o3.bmp"})},
        {"the signing dialog",
         [](const QString &d, QString *said) {
             fileid::testing::setLockWaitHook([said] { *said += "waiting for another program writing in\n"; });
             const auto failed = build::signing::replaceTargets(
                 {{d + "work.key", d + "user.key", true}, {d + "work.cer", d + "user.cer", false}});
             fileid::testing::setLockWaitHook({});
             if (failed)
                 *said += failed->reason;
             return !failed;
         }},
    };
}

// A folder with the inputs and old outputs of every waiter.
void prepareForWaiters(const QString &d)
{
    const QList<SetWriter> all = setWriters();
    ASSERT_TRUE(QDir().mkpath(d));
    for (const int i : {0, 2, 3})
        ASSERT_NO_FATAL_FAILURE(all[i].before(d));
}

// The lock wait of the tests: short, so that a lock held past it costs
// them nothing.
class ShortLockWait
{
public:
    explicit ShortLockWait(const char *ms) { qputenv("CORVANE_TEST_LOCK_WAIT_MS", ms); }
    ~ShortLockWait() { qunsetenv("CORVANE_TEST_LOCK_WAIT_MS"); }
};

} // namespace

// Another user can open a shared folder (1777) and lock it; the writers'
// lock is the user's own, so such a lock holds none of them off: each
// writes (or reads its pair) at once, and says nothing of a wait.
TEST(MultiFileWrites, AnotherUsersLockOnASharedFolderHoldsNoWriterOff)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can act as another user";
    const QString d = cvtest::testDir() + "/shared/";
    ASSERT_NO_FATAL_FAILURE(prepareForWaiters(d));
    ASSERT_EQ(::chmod(QFile::encodeName(d).constData(), 01777), 0);
    cvtest::HeldFolder other = cvtest::HeldFolder::byAnotherUser(d);
    ASSERT_TRUE(other.held());
    for (const Waiter &w : waiters()) {
        SCOPED_TRACE(w.what);
        QString said;
        EXPECT_TRUE(w.run(d, &said)) << said.toStdString();
        EXPECT_FALSE(said.contains("waiting for another program")) << said.toStdString();
    }
    EXPECT_TRUE(hiddenOf(d).isEmpty()) << hiddenOf(d).join(' ').toStdString();
}

// A lock of the user's own program held past the wait: each run says at
// once, one time, that it waits, however often it asks for the lock (a
// look before, the set's folder, the set itself), and ends at the wait's
// end with the time it waited: a writer fails and changes nothing, a
// reader of a pair goes on without it.
TEST(MultiFileWrites, ALockHeldPastTheWaitEndsTheRunsOneWait)
{
    const QString d = cvtest::testDir() + "/held/";
    ASSERT_NO_FATAL_FAILURE(prepareForWaiters(d));
    cvtest::HeldFolder set = cvtest::HeldFolder::bySet(d);
    ASSERT_TRUE(set.held());
    const QMap<QString, QByteArray> before = snapshot(d);
    {
        const ShortLockWait wait("300");
        const QRegularExpression waited("another program kept writing in " + QRegularExpression::escape(d.chopped(1))
                                        + " for \\d+\\.\\d seconds");
        for (const Waiter &w : waiters()) {
            SCOPED_TRACE(w.what);
            QString said;
            EXPECT_FALSE(w.run(d, &said)) << said.toStdString();
            EXPECT_EQ(said.count("waiting for another program writing in"), 1) << said.toStdString();
            EXPECT_TRUE(said.contains(waited)) << said.toStdString();
            EXPECT_EQ(snapshot(d), before) << said.toStdString();
        }
    }
    EXPECT_TRUE(set.release());
    EXPECT_EQ(cvtest::readFile(d + "held.txt"), "held");
    EXPECT_TRUE(hiddenOf(d).isEmpty()) << hiddenOf(d).join(' ').toStdString();
}

namespace {

// A tool as the user runs it in the folder, with its environment changed
// (a value, or null to unset it).
QString runToolWith(const QString &tool, const QStringList &args, const QString &folder,
                    const QList<QPair<QString, const char *>> &env, int *code)
{
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    for (const auto &[name, value] : env) {
        if (value)
            e.insert(name, QString::fromUtf8(value));
        else
            e.remove(name);
    }
    p.setProcessEnvironment(e);
    p.setWorkingDirectory(folder);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(cvtest::binDir() + "/" + tool, args);
    p.closeWriteChannel();
    *code = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAll());
}

// A byte on the pipe within the time, or false (the writer ended first).
bool readWithin(int fd, int ms)
{
    struct pollfd p{fd, POLLIN, 0};
    char c = 0;
    return ::poll(&p, 1, ms) == 1 && ::read(fd, &c, 1) == 1;
}

const QByteArray kLockName = ".cvlock" + QByteArray::number(::geteuid());

} // namespace

// Two runs of one user into one folder, each with its own cache folder
// and home: the second waits for the first's lock (held in its renames)
// instead of taking its live set for a dead run's, and both pairs end
// whole.
TEST(MultiFileWrites, TwoRunsWithDifferentCacheFoldersTakeTurnsInOneFolder)
{
    const QString root = cvtest::testDir() + "/two caches/";
    const QString d = root + "rd/";
    ASSERT_TRUE(QDir().mkpath(d));
    ASSERT_TRUE(QDir().mkpath(root + "hA"));
    ASSERT_TRUE(QDir().mkpath(root + "hB"));
    int toA[2], fromA[2], fromB[2];
    ASSERT_EQ(::pipe(toA), 0);
    ASSERT_EQ(::pipe(fromA), 0);
    ASSERT_EQ(::pipe(fromB), 0);
    std::fflush(nullptr);
    const pid_t a = ::fork();
    if (a == 0) {
        ::close(toA[1]);
        ::close(fromA[0]);
        qputenv("XDG_CACHE_HOME", QFile::encodeName(root + "cA"));
        qputenv("HOME", QFile::encodeName(root + "hA"));
        // Held between its two renames.
        fileid::testing::setSetStepHook([&](int at) {
            if (at != 4)
                return;
            char c = 'a';
            (void)!::write(fromA[1], &c, 1);
            (void)!::read(toA[0], &c, 1);
        });
        ::_exit(makekeysInProcess({"-cert", "-len", "512", "-password", "pw", "-dname", "CN=A CO=GB", d + "k.key",
                                   d + "k.cer"})
                == 0
                    ? 0
                    : 1);
    }
    ::close(toA[0]);
    ::close(fromA[1]);
    ASSERT_TRUE(readWithin(fromA[0], 60000)) << "A never reached its renames";
    // A keeps its pair only while B has not undone it.
    ASSERT_FALSE(hiddenOf(d).filter(".cvset").isEmpty());
    const pid_t b = forkWaitingMakekeys(fromB, d + "x", [&] {
        ::close(toA[1]);
        qputenv("XDG_CACHE_HOME", QFile::encodeName(root + "cB"));
        qputenv("HOME", QFile::encodeName(root + "hB"));
    });
    EXPECT_TRUE(readWithin(fromB[0], 20000)) << "B did not wait for A";
    ::close(fromB[0]);
    char c = 'g';
    (void)!::write(toA[1], &c, 1);
    ::close(toA[1]);
    ::close(fromA[0]);
    int statusA = 0, statusB = 0;
    ASSERT_EQ(::waitpid(a, &statusA, 0), a);
    ASSERT_EQ(::waitpid(b, &statusB, 0), b);
    EXPECT_TRUE(WIFEXITED(statusA) && WEXITSTATUS(statusA) == 0) << "A failed";
    EXPECT_TRUE(WIFEXITED(statusB) && WEXITSTATUS(statusB) == 0) << "B failed";
    for (const char *pair : {"k", "x"}) {
        int code = -1;
        const QString said = runTool("makekeys", {"-req", "-password", "pw", "-dname", "CN=Req CO=GB",
                                                  QString(pair) + ".key", QString(pair) + ".cer", QString(pair) + ".p10"},
                                     d, &code);
        EXPECT_EQ(code, 0) << pair << ": " << said.toStdString();
    }
    EXPECT_EQ(hiddenOf(d), QStringList());
}

// In a long run each attempt waits on its own (a LockWaitScope): it is
// told once that it waits, waits the whole wait, and says that time, not
// one remembered from an attempt before; once the lock is let go the next
// attempt writes.
TEST(MultiFileWrites, EachAttemptOfALongRunWaitsOnItsOwn)
{
    const QString d = cvtest::testDir() + "/attempts/";
    ASSERT_NO_FATAL_FAILURE(prepareForWaiters(d));
    cvtest::HeldFolder set = cvtest::HeldFolder::bySet(d);
    ASSERT_TRUE(set.held());
    const QList<build::signing::TargetCopy> pair{{d + "work.key", d + "user.key", true},
                                                 {d + "work.cer", d + "user.cer", false}};
    {
        const ShortLockWait wait("400");
        for (int attempt = 0; attempt < 2; ++attempt) {
            SCOPED_TRACE(attempt);
            QStringList waits;
            const auto start = std::chrono::steady_clock::now();
            std::optional<build::signing::TargetCopyFailure> failed;
            {
                const fileid::LockWaitScope scope([&waits](const QString &folder) { waits << folder; });
                failed = build::signing::replaceTargets(pair);
            }
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            EXPECT_EQ(waits, QStringList{d.chopped(1)});
            ASSERT_TRUE(failed);
            EXPECT_TRUE(failed->reason.contains(QRegularExpression(
                "another program kept writing in " + QRegularExpression::escape(d.chopped(1)) + " for 0\\.[4-9] seconds")))
                << failed->reason.toStdString();
            EXPECT_GE(seconds, 0.39);
        }
    }
    EXPECT_TRUE(set.release());
    const fileid::LockWaitScope scope;
    EXPECT_FALSE(build::signing::replaceTargets(pair));
    EXPECT_EQ(cvtest::readFile(d + "user.key"), "new key");
    EXPECT_EQ(hiddenOf(d), QStringList());
}

// A journal is a dead run's only when its writer is known gone, never
// because the folder's lock was had: a set at work whose lock is not seen
// (a run of another version, say) is neither undone nor written beside,
// and ends whole; a journal under the pid of a process begun after it was
// written is a dead run's.
TEST(MultiFileWrites, AJournalIsADeadRunsOnlyWhenItsWriterIsKnownGone)
{
    const QString d = cvtest::testDir() + "/live/";
    ASSERT_NO_FATAL_FAILURE(prepareForWaiters(d));
    {
        cvtest::HeldFolder set = cvtest::HeldFolder::bySet(d);
        ASSERT_TRUE(set.held());
        ASSERT_EQ(::unlink(QFile::encodeName(d + kLockName).constData()), 0);
        const QMap<QString, QByteArray> before = snapshot(d);
        for (const Waiter &w : waiters()) {
            SCOPED_TRACE(w.what);
            QString said;
            EXPECT_FALSE(w.run(d, &said)) << said.toStdString();
            EXPECT_TRUE(said.contains("another program is still writing in its folder: the journal " + d + ".cvset"))
                << said.toStdString();
            QMap<QString, QByteArray> now = snapshot(d);
            now.remove(QString::fromLatin1(kLockName));
            EXPECT_EQ(now, before) << said.toStdString();
        }
        EXPECT_TRUE(set.release());
        EXPECT_EQ(cvtest::readFile(d + "held.txt"), "held");
    }
    EXPECT_EQ(hiddenOf(d), QStringList());

    // A damaged journal of a pid that runs: its own run's while the run
    // began before it, a dead run's (and removed, nothing beside it) when
    // the run began after.
    const pid_t living = ::getppid();
    const QString journal = d + QStringLiteral(".cvset%1.AAAAAA").arg(living);
    for (const bool older : {false, true}) {
        SCOPED_TRACE(older ? "written before its pid's process began" : "written since");
        ASSERT_TRUE(cvtest::writeFile(journal, "corvane file set 1\n"));
        if (older) {
            const struct timeval then[2] = {{0, 0}, {0, 0}};
            ASSERT_EQ(::lutimes(QFile::encodeName(journal).constData(), then), 0);
        }
        QString said;
        const bool worked = waiters()[0].run(d, &said);
        EXPECT_EQ(worked, older) << said.toStdString();
        EXPECT_EQ(QFileInfo::exists(journal), !older) << said.toStdString();
        QFile::remove(journal);
    }
}

// Where the user's home or cache cannot be written, or holds another
// user's folder, every writer still has its lock: it is in the folder.
TEST(MultiFileWrites, AHomeThatCannotBeWrittenHoldsNoWriterOff)
{
    const QString root = cvtest::testDir() + "/homes/";
    ASSERT_TRUE(QDir().mkpath(root));
    ASSERT_TRUE(cvtest::writeFile(root + "a file", "not a folder"));
    ASSERT_TRUE(QDir().mkpath(root + "given/.cache/VelmoraTech/locks"));
    if (::geteuid() == 0)
        for (const char *f : {"given/.cache", "given/.cache/VelmoraTech", "given/.cache/VelmoraTech/locks"})
            ASSERT_EQ(::chown(QFile::encodeName(root + f).constData(), cvtest::HeldFolder::kOtherUser,
                              cvtest::HeldFolder::kOtherUser),
                      0);
    const QByteArray file = QFile::encodeName(root + "a file"), given = QFile::encodeName(root + "given");
    struct Case
    {
        const char *what;
        QList<QPair<QString, const char *>> env;
    };
    const Case cases[] = {
        {"no HOME, no XDG_CACHE_HOME", {{"HOME", nullptr}, {"XDG_CACHE_HOME", nullptr}}},
        {"HOME a file", {{"HOME", file.constData()}, {"XDG_CACHE_HOME", nullptr}}},
        {"XDG_CACHE_HOME a file", {{"XDG_CACHE_HOME", file.constData()}}},
        {"a cache of locks made by another user", {{"HOME", given.constData()}, {"XDG_CACHE_HOME", nullptr}}},
    };
    int row = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString d = root + QStringLiteral("out %1/").arg(++row);
        ASSERT_NO_FATAL_FAILURE(prepareForWaiters(d));
        for (const QStringList &args :
             {QStringList{"-cert", "-len", "512", "-password", "pw", "-dname", "CN=New CO=GB", "k.key", "k.cer"},
              QStringList{"/u", "set.mbm", "o1.bmp", "o2.bmp", "o3.bmp"}}) {
            int code = -1;
            const QString said = runToolWith(args[0] == "/u" ? "bmconv" : "makekeys", args, d, c.env, &code);
            EXPECT_EQ(code, 0) << said.toStdString();
        }
        EXPECT_EQ(hiddenOf(d), QStringList());
    }
}

// The lock's name is the user's own; a link, a FIFO or a folder in its
// place, or another user's file of that name, is never used (nor opened
// through), and no set is written until it is removed: the failure names
// it.
TEST(MultiFileWrites, ALockFileThatIsNotTheUsersIsNotUsed)
{
    struct Case
    {
        const char *what;
        std::function<bool(const QByteArray &lock, const QString &d)> spoil;
    };
    const Case cases[] = {
        {"a link to a file elsewhere",
         [](const QByteArray &lock, const QString &d) {
             return cvtest::writeFile(d + "../elsewhere", "") && ::symlink("../elsewhere", lock.constData()) == 0;
         }},
        {"a FIFO", [](const QByteArray &lock, const QString &) { return ::mkfifo(lock.constData(), 0600) == 0; }},
        {"a folder", [](const QByteArray &lock, const QString &) { return ::mkdir(lock.constData(), 0700) == 0; }},
        {"another user's file",
         [](const QByteArray &lock, const QString &) {
             return ::geteuid() == 0 && cvtest::writeFile(QFile::decodeName(lock), "")
                    && ::chown(lock.constData(), cvtest::HeldFolder::kOtherUser, cvtest::HeldFolder::kOtherUser) == 0;
         }},
    };
    int row = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString d = cvtest::testDir() + QStringLiteral("/spoilt %1/in/").arg(++row);
        ASSERT_NO_FATAL_FAILURE(prepareForWaiters(d));
        if (!c.spoil(QFile::encodeName(d) + kLockName, d)) {
            ASSERT_STREQ(c.what, "another user's file") << "only root can give a file away";
            continue;
        }
        const QMap<QString, QByteArray> before = snapshot(d);
        QString said;
        EXPECT_FALSE(waiters()[0].run(d, &said));
        EXPECT_TRUE(said.contains("its lock " + d + kLockName)) << said.toStdString();
        EXPECT_EQ(snapshot(d), before);
    }
}

// A waiter holds a lock file its holder has just removed as it let go
// (it opened it before): that file is no lock any more, and a run that
// has since made the name anew holds the folder. The waiter waits for
// that run, as every run does.
TEST(MultiFileWrites, ALockFileRemovedByItsHolderIsNoLock)
{
    const QString d = cvtest::testDir() + "/relocked/";
    ASSERT_NO_FATAL_FAILURE(prepareForWaiters(d));
    const QByteArray lock = QFile::encodeName(d) + kLockName;
    const int first = ::open(lock.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(first, 0);
    ASSERT_EQ(::flock(first, LOCK_EX), 0);
    int fromB[2];
    ASSERT_EQ(::pipe(fromB), 0);
    std::fflush(nullptr);
    const pid_t b = forkWaitingMakekeys(fromB, d + "k", [&] {
        ::close(first);   // the holder's, not B's
        qputenv("CORVANE_TEST_LOCK_WAIT_MS", "3000");
    });
    ASSERT_TRUE(readWithin(fromB[0], 20000)) << "B did not wait";
    ::close(fromB[0]);
    // The holder lets go as the writers do; another run takes the name anew.
    ASSERT_EQ(::unlink(lock.constData()), 0);
    const int second = ::open(lock.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(second, 0);
    ASSERT_EQ(::flock(second, LOCK_EX), 0);
    ::close(first);
    const QMap<QString, QByteArray> before = snapshot(d);
    int status = 0;
    ASSERT_EQ(::waitpid(b, &status, 0), b);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "B wrote while another run held the folder";
    EXPECT_EQ(snapshot(d), before);
    ::unlink(lock.constData());
    ::close(second);
}

// A folder that cannot be listed (here: one that can be written but not
// read) may hold a set a killed run left split: a writer fails and says
// so, a reader of a pair is told so, nothing there changes, and the next
// run that can look puts the set whole as its own run's.
TEST(MultiFileWrites, AFolderThatCannotBeListedIsAFailureSaid)
{
    // The other user who owns the folder reaches it.
    ASSERT_EQ(::chmod(QFile::encodeName(cvtest::testDir()).constData(), 0711), 0);
    int row = 0;
    for (const SaidWriter &sw : saidWriters()) {
        const SetWriter &w = sw.w;
        SCOPED_TRACE(w.what);
        const QString d = cvtest::testDir() + QStringLiteral("/unlisted %1/").arg(++row);
        ASSERT_NO_FATAL_FAILURE(prepare(w, d));
        // Killed with its first new file at its name, the others not.
        const int firstRenamed = 2 + int(w.outputs.size());
        const int status = writeInChild(w, d, [firstRenamed] {
            fileid::testing::setSetStepHook([firstRenamed](int at) {
                if (at == firstRenamed)
                    ::raise(SIGKILL);
            });
        });
        ASSERT_TRUE(WIFSIGNALED(status));
        ASSERT_FALSE(hiddenOf(d).filter(".cvset").isEmpty());
        ageLeftovers(d);
        const QMap<QString, QByteArray> before = snapshot(d);
        const QByteArray folder = QFile::encodeName(d);
        const bool root = ::geteuid() == 0;
        if (root)
            for (const QString &name : QDir(d).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
                ASSERT_EQ(::lchown(QFile::encodeName(d + name).constData(), cvtest::HeldFolder::kOtherUser,
                                   cvtest::HeldFolder::kOtherUser),
                          0);
        ASSERT_EQ(::chown(folder.constData(), root ? cvtest::HeldFolder::kOtherUser : ::geteuid(),
                          root ? cvtest::HeldFolder::kOtherUser : ::getegid()),
                  0);
        ASSERT_EQ(::chmod(folder.constData(), 0300), 0);
        const auto asTheOwner = [root] {
            if (root && (::setgroups(0, nullptr) != 0 || ::setgid(cvtest::HeldFolder::kOtherUser) != 0
                         || ::setuid(cvtest::HeldFolder::kOtherUser) != 0))
                ::_exit(3);
        };
        const QString unlisted = "ook in " + d.chopped(1) + " for an interrupted replacement: Permission denied";
        const ChildRun wrote = runInChild(asTheOwner, [&](QString *said) { return sw.write(d, said); });
        EXPECT_TRUE(WIFEXITED(wrote.status) && WEXITSTATUS(wrote.status) == 1) << wrote.said.toStdString();
        EXPECT_TRUE(wrote.said.contains(unlisted)) << wrote.said.toStdString();
        const ChildRun read = runInChild(asTheOwner, [&](QString *said) {
            const auto failed = fileid::recoverBeforeReading({d + w.outputs[0]});
            *said = failed.value_or(QString());
            return !failed;
        });
        EXPECT_FALSE(read.succeeded());
        EXPECT_TRUE(read.said.startsWith("Cannot l" + unlisted)) << read.said.toStdString();

        ASSERT_EQ(::chmod(folder.constData(), 0700), 0);
        if (root) {
            ASSERT_EQ(::chown(folder.constData(), 0, 0), 0);
            for (const QString &name : QDir(d).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
                ASSERT_EQ(::lchown(QFile::encodeName(d + name).constData(), 0, 0), 0);
        }
        EXPECT_EQ(snapshot(d), before);
        bool worked = false;
        const QString said = w.next(d, &worked);
        EXPECT_TRUE(worked) << said.toStdString();
        EXPECT_TRUE(said.contains("was undone")) << said.toStdString();
        EXPECT_EQ(hiddenOf(d), QStringList()) << said.toStdString();
    }
    ASSERT_EQ(::chmod(QFile::encodeName(cvtest::testDir()).constData(), 0700), 0);
}

// A reader's recovery of a pair split by a kill, with each of its looks
// failing in turn (the folder's own above all, under its lock): a look
// that fails is said as one (the reader is told, or the journal is kept
// as "could not be checked"), never taken for a journal that names what
// no replacement makes, with advice to remove it by hand; the next run
// puts the pair whole as it was.
TEST(MultiFileWrites, ALookThatFailsInAReadersRecoveryNeverMakesTheJournalForeign)
{
    const SetWriter w = setWriters()[0];
    const auto split = [&w](const QString &d) {
        EXPECT_NO_FATAL_FAILURE(prepare(w, d));
        const int status = writeInChild(w, d, [] {
            fileid::testing::setSetStepHook([](int at) {
                if (at == 4)   // the key renamed, the certificate not
                    ::raise(SIGKILL);
            });
        });
        EXPECT_TRUE(WIFSIGNALED(status));
        ageLeftovers(d);
    };
    const auto read = [](const QString &d, QString *said) {
        Notes notes;
        const auto failed = fileid::recoverBeforeReading({d + "k.key", d + "k.cer"});
        *said = notes.said.join('\n') + '\n' + failed.value_or(QString());
        return !failed;
    };
    const QString counted = cvtest::testDir() + "/reader looks/";
    ASSERT_NO_FATAL_FAILURE(split(counted));
    static int looks = 0;
    const ChildRun good = runInChild(
        [] {
            fileid::testing::setStatHook([](int call, const char *, struct stat &) {
                looks = call + 1;
                return 0;
            });
        },
        [&](QString *said) {
            const bool ok = read(counted, said);
            *said += QStringLiteral("\n%1").arg(looks);
            return ok;
        });
    ASSERT_TRUE(good.succeeded()) << good.said.toStdString();
    ASSERT_TRUE(good.said.contains("was undone")) << good.said.toStdString();
    const int calls = good.said.section('\n', -1).toInt();
    ASSERT_GT(calls, 5);
    for (int failing = 0; failing < calls; ++failing) {
        SCOPED_TRACE(QStringLiteral("look %1 of %2 fails").arg(failing).arg(calls).toStdString());
        const QString d = cvtest::testDir() + QStringLiteral("/reader looks %1/").arg(failing);
        ASSERT_NO_FATAL_FAILURE(split(d));
        const ChildRun run = runInChild(
            [failing] {
                fileid::testing::setStatHook(
                    [failing](int call, const char *, struct stat &) { return call == failing ? EIO : 0; });
            },
            [&](QString *said) { return read(d, said); });
        EXPECT_FALSE(run.said.contains("which no replacement in its folder makes")) << run.said.toStdString();
        EXPECT_FALSE(run.said.contains("by hand")) << run.said.toStdString();
        if (!run.succeeded() || !run.said.contains("was undone")) {
            EXPECT_TRUE(run.said.contains("Input/output error")) << run.said.toStdString();
        }
        // The key matches the certificate again.
        bool worked = false;
        const QString said = w.next(d, &worked);
        EXPECT_TRUE(worked) << said.toStdString();
        EXPECT_FALSE(said.contains("given up")) << said.toStdString();
        EXPECT_EQ(hiddenOf(d), QStringList()) << said.toStdString();
    }
}

// A journal is read up to the largest a set writes: one of exactly that
// size is read (this one, damaged and with nothing beside it, is
// removed), one a byte longer is refused unread, named, and kept.
TEST(MultiFileWrites, AJournalIsReadOnlyUpToTheLargestASetWrites)
{
    for (const qint64 size : {fileid::kMaxJournalBytes, fileid::kMaxJournalBytes + 1}) {
        SCOPED_TRACE(size);
        const QString d = cvtest::testDir() + QStringLiteral("/bound %1/").arg(size);
        ASSERT_TRUE(QDir().mkpath(d));
        const QString journal = d + ".cvset999999999.AAAAAA";
        QByteArray text = "corvane file set 1\n";
        text += QByteArray(int(size - text.size()), 'x');
        ASSERT_TRUE(cvtest::writeFile(journal, text));
        Notes notes;
        EXPECT_EQ(fileid::recoverInterruptedSetsNow(d.chopped(1)), QString());
        const bool tooLarge = size > fileid::kMaxJournalBytes;
        EXPECT_EQ(QFileInfo::exists(journal), tooLarge);
        if (tooLarge) {
            EXPECT_EQ(notes.said.join('\n').toStdString(), QStringList{"The journal " + journal + " of an interrupted replacement is left as "
                                              "it is: it is larger than any journal (16 MiB); nothing was changed "
                                              "because of it. Remove " + journal + " by hand: until then no set of "
                                              "files is written in " + d.chopped(1) + "."}.join('\n').toStdString());
        } else {
            EXPECT_EQ(notes.said.join('\n').toStdString(), "");
        }
    }
}

// The work of a recovery is linear in its journal's size: a journal
// naming five times the folders (each there, its part of the set gone
// with its journal, and a file in it) takes no more than about five
// times as long to mend, not twenty-five.
TEST(MultiFileWrites, ARecoveryTakesTimeLinearInItsJournal)
{
    const auto timed = [](int lines, int run) {
        const QString d = cvtest::testDir() + QStringLiteral("/linear %1 %2").arg(lines).arg(run);
        EXPECT_TRUE(QDir().mkpath(d));
        // The device of the files made there (an overlay's folder says another).
        EXPECT_TRUE(cvtest::writeFile(d + "/probe", ""));
        struct stat st{};
        EXPECT_EQ(::stat(QFile::encodeName(d + "/probe").constData(), &st), 0);
        const QByteArray root = QFile::encodeName(d).toPercentEncoding("/");
        const QByteArray device = QByteArray::number(quint64(st.st_dev));
        QByteArray text = "corvane file set 1\njournal " + root + "/.cvset999999999.AAAAAA\n";
        for (int i = 0; i < lines; ++i) {
            EXPECT_TRUE(QDir().mkdir(d + QStringLiteral("/gone%1").arg(i)));
            text += "journal " + root + "/gone" + QByteArray::number(i) + "/.cvset999999999.AAAAAA\n";
        }
        for (int i = 0; i < lines; ++i)
            text += "file " + root + "/gone" + QByteArray::number(i) + "/t " + root + "/gone" + QByteArray::number(i)
                    + "/.cv999999999.AAAAAA - " + device + " 1 0 0\n";
        text += "file " + root + "/t " + root + "/.cv999999999.AAAAAA - " + device + " 1 0 0\nend\n";
        EXPECT_TRUE(cvtest::writeFile(d + "/.cvset999999999.AAAAAA", text));
        Notes notes;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(fileid::recoverInterruptedSetsNow(d), QString());
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(notes.said.size(), 1);
        EXPECT_TRUE(notes.said.value(0).contains("was undone")) << notes.said.value(0).left(300).toStdString();
        EXPECT_FALSE(QFileInfo::exists(d + "/.cvset999999999.AAAAAA"));
        return seconds;
    };
    double shortest = 1e9, longest = 1e9;
    for (int run = 0; run < 3; ++run) {
        shortest = std::min(shortest, timed(1000, run));
        longest = std::min(longest, timed(5000, run));
    }
    std::printf("a recovery of 1,000 folders: %.3f s, of 5,000: %.3f s\n", shortest, longest);
    EXPECT_LT(longest / shortest, 12.0) << shortest << " s against " << longest << " s";
}

// No set of ours holds more than kMaxSetFiles files: a journal naming more
// (100,000 well-formed lines, 14.5 MB) is refused unread, named with its
// number of files and the way out, and nothing changes; the writers
// themselves refuse a larger set before they write any of it.
TEST(MultiFileWrites, AJournalOfMoreFilesThanASetHoldsIsRefusedUnread)
{
    int row = 0;
    for (const ToolRun &tool : toolRuns()) {
        SCOPED_TRACE(tool.what);
        const QString r = cvtest::testDir() + QStringLiteral("/large-%1/").arg(++row);
        ASSERT_TRUE(QDir().mkpath(r + "out"));
        ASSERT_NO_FATAL_FAILURE(tool.before(r + "out/"));
        const QString journal = r + "out/.cvset999999999.AAAAAA";
        struct stat st{};
        ASSERT_EQ(::stat(QFile::encodeName(r + "out").constData(), &st), 0);
        QByteArray text = "corvane file set 1\njournal " + QFile::encodeName(journal).toPercentEncoding("/") + '\n';
        for (int i = 0; i < 100000; ++i)
            text += "file " + QFile::encodeName(r + QStringLiteral("out/bitmap%1.bmp").arg(i)).toPercentEncoding("/")
                    + ' ' + QFile::encodeName(r + QStringLiteral("out/.cv999999999.B%1").arg(i, 5, 10, QLatin1Char('0')))
                                .toPercentEncoding("/")
                    + " - " + QByteArray::number(quint64(st.st_dev)) + ' ' + QByteArray::number(1000000 + i)
                    + " 0 0\n";
        ASSERT_TRUE(cvtest::writeFile(journal, text + "end\n"));
        const QMap<QString, QByteArray> before = snapshot(r);
        int code = -1;
        const QString said = runTool(tool.tool, tool.args, r, &code);
        EXPECT_NE(code, 0);
        EXPECT_TRUE(said.contains(journal + " of an interrupted replacement is left as it is: it names 100000 "
                                  "files, more than a set of files holds (10000); nothing was changed because of "
                                  "it. Remove " + journal + " by hand"))
            << said.left(2000).toStdString();
        EXPECT_LT(said.size(), 2000);
        EXPECT_EQ(snapshot(r), before);
    }

    const QString d = cvtest::testDir() + "/too many/";
    ASSERT_TRUE(QDir().mkpath(d));
    fileid::FileSetReplacement set;
    for (qsizetype i = 0; i <= fileid::kMaxSetFiles; ++i)
        set.add(d + QStringLiteral("f%1").arg(i));
    EXPECT_FALSE(set.commit());
    EXPECT_TRUE(set.message().startsWith("Cannot write " + d + "f0: a set of 10001 files is more than one "
                                         "replacement writes (10000 at most); 10001 files are not made"))
        << set.message().toStdString();
    ASSERT_TRUE(cvtest::writeFile(d + "a.bmp", bmpOf(0xFF102030)));
    QByteArray out;
    ASSERT_EQ(bmconv::run({d + "set.mbm", "/c24" + d + "a.bmp"}, &out), 0) << out.data();
    QStringList args{"/u", d + "set.mbm"};
    for (qsizetype i = 0; i <= fileid::kMaxSetFiles; ++i)
        args << d + QStringLiteral("o%1.bmp").arg(i);
    out.clear();
    EXPECT_NE(bmconv::run(args, &out), 0);
    EXPECT_EQ(out, "Error: /u writes at most 10000 BMP files at once, 10001 were named\r\n");
    EXPECT_EQ(QDir(d).entryList(QDir::Files | QDir::Hidden).size(), 2) << "a.bmp and set.mbm";
}

namespace {

// What the looks say of an overlay mount whose layers are on different
// file systems: a folder reports the overlay's own device, a file made
// through it the upper layer's, a file of the lower layer (here: the
// inodes given) the lower layer's.
void lookAsAnOverlay(const QSet<quint64> &lowerInodes)
{
    fileid::testing::setStatHook([lowerInodes](int, const char *, struct stat &st) {
        if (S_ISDIR(st.st_mode))
            st.st_dev += 1000;
        else if (lowerInodes.contains(quint64(st.st_ino)))
            st.st_dev += 2000;
        return 0;
    });
}

} // namespace

// On an overlay mount a file's device is not its folder's: a journal's new
// files are checked against the journal beside them (made there as they
// were), so a set killed at any step there is put whole as on a plain
// disk, its old files from the lower layer or not.
TEST(MultiFileWrites, ASetKilledOnAnOverlayIsPutWholeAsOnAPlainDisk)
{
    int row = 0;
    for (int step = 0;; ++step) {
        SCOPED_TRACE(QStringLiteral("killed at step %1").arg(step).toStdString());
        const QString d = cvtest::testDir() + QStringLiteral("/overlay %1/").arg(++row);
        ASSERT_TRUE(QDir().mkpath(d));
        ASSERT_TRUE(cvtest::writeFile(d + "k.key", "old key"));
        ASSERT_TRUE(cvtest::writeFile(d + "k.cer", "old certificate"));
        const QSet<quint64> lower{inodeOf(d + "k.key"), inodeOf(d + "k.cer")};
        const int status = writePairKilledAt(step, d + "k.key", d + "k.cer", [&] { lookAsAnOverlay(lower); });
        if (WIFEXITED(status)) {
            EXPECT_EQ(WEXITSTATUS(status), 0) << "the write itself failed";
            break;
        }
        const bool allNew = cvtest::readFile(d + "k.key") == "new key" && cvtest::readFile(d + "k.cer") == "new certificate";
        ageLeftovers(d);
        Notes notes;
        lookAsAnOverlay(lower);
        EXPECT_FALSE(fileid::recoverBeforeReading({d + "k.key", d + "k.cer"}));
        fileid::testing::setStatHook({});
        EXPECT_FALSE(notes.said.join('\n').contains("left as it is")) << notes.said.join('\n').toStdString();
        EXPECT_EQ(cvtest::readFile(d + "k.key"), allNew ? "new key" : "old key");
        EXPECT_EQ(cvtest::readFile(d + "k.cer"), allNew ? "new certificate" : "old certificate");
        EXPECT_TRUE(hiddenOf(d).isEmpty()) << hiddenOf(d).join(' ').toStdString();
    }
}

// The files a journal names as its new ones were made beside it, on its
// file system: a name in the folder that reports another device (a file
// mounted there) is no file of the set, and a journal that says so is
// refused with nothing removed.
TEST(MultiFileWrites, AJournalWhoseNewFileIsOnAnotherFileSystemIsRefused)
{
    const QString d = cvtest::testDir() + "/mounted/";
    ASSERT_TRUE(QDir().mkpath(d));
    ASSERT_TRUE(cvtest::writeFile(d + "mounted.txt", "a file of another file system"));
    struct stat st{};
    ASSERT_EQ(::stat(QFile::encodeName(d + "mounted.txt").constData(), &st), 0);
    const QString journal = d + ".cvset999999999.AAAAAA";
    const auto encoded = [](const QString &p) { return QFile::encodeName(p).toPercentEncoding("/"); };
    // Undone, the set would remove its new file that never had an old one.
    ASSERT_TRUE(cvtest::writeFile(
        journal, "corvane file set 1\njournal " + encoded(journal) + "\nfile " + encoded(d + "mounted.txt") + ' '
                     + encoded(d + ".cv999999999.AAAAAA") + " - " + QByteArray::number(quint64(st.st_dev) + 7) + ' '
                     + QByteArray::number(quint64(st.st_ino)) + " 0 0\nfile " + encoded(d + "nothing") + ' '
                     + encoded(d + ".cv999999999.BBBBBB") + " - " + QByteArray::number(quint64(st.st_dev))
                     + " 1 0 0\nend\n"));
    const QMap<QString, QByteArray> before = snapshot(d);
    Notes notes;
    fileid::testing::setStatHook([](int, const char *name, struct stat &seen) {
        if (QByteArray(name).endsWith("mounted.txt"))
            seen.st_dev += 7;
        return 0;
    });
    EXPECT_FALSE(fileid::recoverBeforeReading({d + "x"}));
    fileid::testing::setStatHook({});
    EXPECT_EQ(snapshot(d), before);
    EXPECT_TRUE(notes.said.join('\n').contains(journal + " of an interrupted replacement is left as it is: it names "
                                               + d + "mounted.txt, which no replacement in its folder makes"))
        << notes.said.join('\n').toStdString();
}

// The same on a real overlay mount (as root, in a mount namespace of its
// own; skipped where none can be made): the lower layer a tmpfs holding
// the old key pairs, the upper layer another tmpfs. makekeys killed at
// each step of its set there is put whole by the next reading of the pair,
// which then reads a pair, and nothing is left hidden.
TEST(MultiFileWrites, ASetKilledOnARealOverlayMountIsPutWhole)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root mounts";
    const QString root = cvtest::testDir() + "/overlay/";
    for (const char *folder : {"lower", "upper", "merged"})
        ASSERT_TRUE(QDir().mkpath(root + folder));
    constexpr int kFolders = 24;   // one old pair in the lower layer for each step
    const ChildRun run = runInChild([] {}, [&](QString *said) {
        const QByteArray lower = QFile::encodeName(root + "lower"), upper = QFile::encodeName(root + "upper"),
                         merged = QFile::encodeName(root + "merged");
        if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || ::mount("tmpfs", lower.constData(), "tmpfs", 0, "size=16m") != 0
            || ::mount("tmpfs", upper.constData(), "tmpfs", 0, "size=16m") != 0) {
            *said = QStringLiteral("skip: no mount namespace with tmpfs here");
            return true;
        }
        if (makekeysInProcess({"-cert", "-len", "512", "-password", "pw", "-dname", "CN=Old CO=GB",
                               root + "lower/k.key", root + "lower/k.cer"})
            != 0)
            return false;
        for (int i = 0; i < kFolders; ++i) {
            const QString s = root + QStringLiteral("lower/s%1/").arg(i);
            if (!QDir().mkpath(s) || !QFile::copy(root + "lower/k.key", s + "k.key")
                || !QFile::copy(root + "lower/k.cer", s + "k.cer"))
                return false;
        }
        const QByteArray options = "lowerdir=" + lower + ",upperdir=" + upper + "/up,workdir=" + upper + "/work";
        if (::mkdir((upper + "/up").constData(), 0755) != 0 || ::mkdir((upper + "/work").constData(), 0755) != 0
            || ::mount("overlay", merged.constData(), "overlay", 0, options.constData()) != 0) {
            *said = QStringLiteral("skip: no overlay mount here");
            return true;
        }
        QStringList failures;
        bool ended = false;
        for (int step = 0; step < kFolders && !ended; ++step) {
            const QString d = root + QStringLiteral("merged/s%1/").arg(step);
            std::fflush(nullptr);
            const pid_t killed = ::fork();
            if (killed == 0) {
                fileid::testing::setSetStepHook([step](int at) {
                    if (at == step)
                        ::raise(SIGKILL);
                });
                ::_exit(makekeysInProcess({"-cert", "-len", "512", "-password", "pw", "-dname", kNewName,
                                           d + "k.key", d + "k.cer"}));
            }
            int status = 0;
            ::waitpid(killed, &status, 0);
            ageLeftovers(d);
            QString next;
            if (makekeysInProcess({"-req", "-password", "pw", "-dname", "CN=Req CO=GB", d + "k.key", d + "k.cer",
                                   d + "r.p10"},
                                  &next)
                != 0)
                failures << QStringLiteral("step %1: the next run failed: %2").arg(step).arg(next);
            if (!hiddenOf(d).isEmpty())
                failures << QStringLiteral("step %1: left hidden: %2").arg(step).arg(hiddenOf(d).join(' '));
            ended = WIFEXITED(status);
            if (ended && WEXITSTATUS(status) != 0)
                failures << QStringLiteral("the write without a kill failed");
        }
        if (!ended)
            failures << QStringLiteral("the set has more steps than the test has folders");
        *said = failures.join('\n');
        return failures.isEmpty();
    });
    if (run.said.startsWith("skip: "))
        GTEST_SKIP() << run.said.toStdString();
    EXPECT_TRUE(run.succeeded()) << run.said.toStdString();
}
