// Every write of several files that belong together (a key pair, the
// bitmaps of /u, the signing dialog's key and certificate) is all or
// nothing: a failure at any step - the write of any file, the rename of
// any file, the second rename above all - leaves the old set byte for byte
// and names the file that failed and the reason. A kill between any two of
// its steps is finished or undone by the next run that writes into the
// folder, which says so; a kept old file that cannot be removed is a
// failure, and the next run removes it.
#include "FolderSnapshot.h"
#include "TestSupport.h"

#include "Bmconv.h"
#include "MakekeysTool.h"
#include "build/signing/SignVerdicts.h"
#include "converter/mbm/Bmp.h"
#include "platform/files/FileSetWriter.h"
#include "platform/files/FileWriterFault.h"
#include "platform/files/OwnerOnlyFile.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <functional>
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
                                            "left as they were")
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
    EXPECT_EQ(said.toStdString(),
              QStringLiteral("makekeys: the new %1k.key and %1k.cer are in place, but the old copy of %1k.key (%1%2) "
                             "could not be removed: Permission denied\n")
                  .arg(d, kept[0])
                  .toStdString());
}
