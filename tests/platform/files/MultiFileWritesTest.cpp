// Every write of several files that belong together (a key pair, the
// bitmaps of /u, the signing dialog's key and certificate) is all or
// nothing: a failure at any step - the write of any file, the rename of
// any file, the second rename above all - leaves the old set byte for byte
// and names the file that failed and the reason.
#include "FolderSnapshot.h"
#include "TestSupport.h"

#include "Bmconv.h"
#include "MakekeysTool.h"
#include "build/signing/SignVerdicts.h"
#include "converter/mbm/Bmp.h"
#include "platform/files/FileSetWriter.h"
#include "platform/files/FileWriterFault.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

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
