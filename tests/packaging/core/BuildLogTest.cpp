// The build log: the record byte for byte, the size limit, and a log that
// cannot be read.
#include "packaging/BuildLog.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace build;

namespace {
const QDateTime kWhen(QDate(2026, 3, 4), QTime(5, 6, 7));
LogRecordValues values(const QString &errorLine = {}, const QString &outcome = {})
{
    return {"0.1", "build 42", "/home/me/app.cpf", "Processing Session...\r\nCreated /home/me/App.sis", errorLine,
            outcome};
}
} // namespace

TEST(BuildLog, RecordByteForByte)
{
    const QString path = cvtest::testDir() + "/built_log.txt";
    EXPECT_EQ(SaveLog(path, values(), 25600, [] { return kWhen; }), SaveLogOutcome::Written);
    const QByteArray first = "\r\n********************\r\nCorvane version:0.1 build 42\r\n"
                             "Built date: 2026-03-04 time: 05:06:07\r\nSession file: /home/me/app.cpf\r\n"
                             "********************\r\nProcessing Session...\r\nCreated /home/me/App.sis\r\n\r\n";
    EXPECT_EQ(cvtest::readFile(path), first);
    EXPECT_EQ(SaveLog(path, values("\"a\"-\"b\"\r"), 25600, [] { return kWhen; }), SaveLogOutcome::Written);
    EXPECT_EQ(cvtest::readFile(path), first + first.left(first.size() - 2) + "Error Line: \"a\"-\"b\"\r\r\n\r\n");
}

// What the build came to stands on its own line after makesis's output,
// whose "Created" names the work file even where no target was made.
TEST(BuildLog, TheOutcomeFollowsTheLogBox)
{
    const QString record = BuildLogRecord(values({}, kNotSignedOutcome), kWhen);
    EXPECT_TRUE(record.endsWith("Created /home/me/App.sis\r\nNo SIS file made (not signed)\r\n")) << qPrintable(record);
    EXPECT_EQ(madeOutcome("/home/me/App.sis"), "File /home/me/App.sis created");
}

TEST(BuildLog, OldContentIsDroppedWholeAboveTheLimitPlusOne)
{
    const QString path = cvtest::testDir() + "/built_log.txt";
    const QByteArray record = BuildLogRecord(values(), kWhen).toUtf8() + "\r\n";
    for (int size : {25601, 25602}) {
        const QByteArray old(size, 'x');
        cvtest::writeFile(path, old);
        ASSERT_EQ(SaveLog(path, values(), 25600, [] { return kWhen; }), SaveLogOutcome::Written);
        EXPECT_EQ(cvtest::readFile(path), (size == 25601 ? old : QByteArray()) + record) << size;
    }
}

TEST(BuildLog, AnUnreadableLogIsLeftAlone)
{
    // Something that exists but cannot be read as the log, whatever the
    // rights of the test: a folder of that name with a file in it.
    const QString path = cvtest::testDir() + "/built_log.txt";
    QDir().mkpath(path);
    cvtest::writeFile(path + "/precious", "precious");
    EXPECT_EQ(SaveLog(path, values(), 25600, [] { return kWhen; }), SaveLogOutcome::Unreadable);
    EXPECT_EQ(cvtest::readFile(path + "/precious"), "precious");
    EXPECT_TRUE(QFileInfo(path).isDir());
}
