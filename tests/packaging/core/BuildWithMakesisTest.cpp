// The real makesis programs run as a build runs them, and the core's
// verdicts on what they write: success, the failing line, a script that
// cannot be opened, the password wait (with "Processing" and the phrase in
// op.res while makesis runs), step 6's unfinished-build test, and the
// package-tab export.
#include "packaging/BuildBatch.h"
#include "packaging/BuildMonitor.h"
#include "packaging/ExportSis.h"
#include "packaging/TempFolders.h"

#include "MakesisSupport.h"
#include "TestSupport.h"
#include "WindowTestSupport.h"
#include "platform/files/FileWriterFault.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

using namespace build;

namespace {

using cvtest::spinUntil;

// A tool folder holding the makesis of the platform, as Ambrik leaves it.
QString toolFolder(int platform)
{
    const QString t = cvtest::testDir() + "/data/Velmora Tech's $(x)/Corvane/bin/";
    QDir().mkpath(t);
    QFile::remove(t + "makesis");
    EXPECT_TRUE(QFile::copy(cvtest::binDir() + (platform ? "/makesis-sisx" : "/makesis-legacy"), t + "makesis"));
    return t;
}

QString tempFolder()
{
    const QString t = cvtest::testDir() + "/cache/tmp/";
    QDir().mkpath(t);
    return t;
}

struct Poll
{
    MonitorVerdict verdict;
    MonitorCounters counters;
};

// Starts a build of the script as Build SIS File does and returns the run.
std::unique_ptr<toolrun::ToolBatchRun> startBuild(const QString &tools, const QByteArray &script, int platform,
                                                  const QString &password = {})
{
    cvtest::writeFile(tools + "cv.pkg", script);
    QFile::remove(tools + "op.res");
    QFile::remove(tools + "cv.sis");
    MakesisCommand c{tools, MakesisCommand::Build, false, password, platform, {}};
    auto run = std::make_unique<toolrun::ToolBatchRun>();
    toolrun::ToolBatchSpec order = makesisBatchSpec(c, tempFolder());
    order.console = false;
    EXPECT_TRUE(run->start(order)) << qPrintable(run->errorString());
    return run;
}

MonitorVerdict verdictNow(const QString &tools, const QString &target, MonitorCounters &counters)
{
    const QFileInfo sis(tools + "cv.sis");
    return BuildMonitor::evaluate(QString::fromUtf8(cvtest::readFile(tools + "op.res")),
                                  sis.exists() ? std::optional<qint64>(sis.size()) : std::nullopt, counters,
                                  MonitorContext{tools, target, true});
}

const QByteArray kScript = "&EN\r\n#{\"App\"},(0x10203040),1,0,0\r\n\"a.txt\"-\"!:\\data\\a.txt\"\r\n";

} // namespace

TEST(BuildWithMakesis, SuccessFailingLineAndUnreadableScriptInBothFormats)
{
    for (int platform : {0, 1}) {
        const QString tools = toolFolder(platform);
        cvtest::writeFile(tools + "a.txt", "a");
        const QString target = "/home/me/App.sis";

        auto ok = startBuild(tools, kScript, platform);
        ASSERT_TRUE(spinUntil([&] { return !ok->isRunning(); }));
        MonitorCounters counters;
        MonitorVerdict v = verdictNow(tools, target, counters);
        EXPECT_TRUE(v.success) << qPrintable(v.text);
        EXPECT_FALSE(v.errorStop);
        EXPECT_TRUE(v.text.contains("Created " + target)) << qPrintable(v.text);
        EXPECT_TRUE(v.text.startsWith("Processing Session...")) << qPrintable(v.text);
        EXPECT_FALSE(isPreviousBuildUnfinished(QString::fromUtf8(cvtest::readFile(tools + "op.res"))));

        auto bad = startBuild(tools, kScript + "\"missing.txt\"-\"!:\\m.txt\"\r\n", platform);
        ASSERT_TRUE(spinUntil([&] { return !bad->isRunning(); }));
        v = verdictNow(tools, target, counters);
        EXPECT_TRUE(v.errorStop);
        EXPECT_FALSE(v.success);
        EXPECT_EQ(v.errorLine, 4) << qPrintable(v.text);
        EXPECT_TRUE(v.errorMessage.startsWith("cannot read the source file")) << qPrintable(v.errorMessage);

        QFile::remove(tools + "cv.pkg");
        MakesisCommand c{tools, MakesisCommand::Build, false, {}, platform, {}};
        toolrun::ToolBatchRun none;
        toolrun::ToolBatchSpec order = makesisBatchSpec(c, tempFolder());
        order.console = false;
        ASSERT_TRUE(none.start(order));
        ASSERT_TRUE(spinUntil([&] { return !none.isRunning(); }));
        v = verdictNow(tools, target, counters);
        EXPECT_TRUE(v.errorStop) << qPrintable(v.text);
        EXPECT_EQ(v.errorLine, 0);
        EXPECT_TRUE(DelTempFolder(tempFolder()) == false) << "every normal exit removed its work folder";
    }
}

TEST(BuildWithMakesis, AWrongKeyPasswordWaitsAndIsRefusedAtTheEleventhPoll)
{
    const QString tools = toolFolder(0);
    cvtest::writeFile(tools + "a.txt", "a");
    mktest::writeKeyPair(tools + "key.pem", tools + "cert.pem", "secret");
    auto run = startBuild(tools, kScript + "*\"key.pem\",\"cert.pem\"\r\n", 0, "wrong");
    // While makesis waits, op.res holds "Processing" and the phrase.
    ASSERT_TRUE(spinUntil([&] { return cvtest::readFile(tools + "op.res").contains("Writing digital signature"); }));
    const QString waiting = QString::fromUtf8(cvtest::readFile(tools + "op.res"));
    EXPECT_TRUE(waiting.startsWith("Processing " + tools + "cv.pkg...")) << qPrintable(waiting);
    EXPECT_TRUE(isPreviousBuildUnfinished(waiting)) << "a new build would ask to cancel this one";
    MonitorCounters counters;
    for (int tick = 1; tick <= 10; ++tick)
        EXPECT_FALSE(verdictNow(tools, "/x.sis", counters).passwordRefused) << tick;
    EXPECT_TRUE(run->isRunning());
    EXPECT_TRUE(verdictNow(tools, "/x.sis", counters).passwordRefused);
    // The build closes its own run: the process group goes.
    const qint64 pid = run->processId();
    run->close();
    ASSERT_TRUE(spinUntil([&] { return !run->isRunning(); }));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)));
    // The killed makesis leaves its work folder for Stop Build.
    EXPECT_TRUE(DelTempFolder(tempFolder()));
}

TEST(BuildWithMakesis, PackageTabExport)
{
    const QString tools = toolFolder(1);
    cvtest::writeFile(tools + "a.txt", "a");
    const QString target = cvtest::testDir() + "/out/Tab.sis";
    QDir().mkpath(cvtest::testDir() + "/out");
    auto exportTab = [&](const QString &script, const QString &to, bool *second = nullptr) {
        ExportSisJob job;
        std::optional<bool> result;
        QObject::connect(&job, &ExportSisJob::finished, [&](bool ok) { result = ok; });
        job.start({tools, tempFolder(), script, false, to, ExportSisJob::kTimeLimitMs, {}, {}, {}, false});
        if (second) {
            ExportSisJob other;
            std::optional<bool> otherResult;
            QObject::connect(&other, &ExportSisJob::finished, [&](bool ok) { otherResult = ok; });
            other.start({tools, tempFolder(), script, false, to + ".2", ExportSisJob::kTimeLimitMs, {}, {}, {}, false});
            EXPECT_TRUE(spinUntil([&] { return otherResult.has_value(); }));
            *second = otherResult.value_or(true);
        }
        EXPECT_TRUE(spinUntil([&] { return result.has_value(); }));
        return result.value_or(false);
    };
    const QString script = QString::fromLatin1(kScript);
    bool secondResult = true;
    EXPECT_TRUE(exportTab(script, target, &secondResult));
    EXPECT_FALSE(secondResult) << "a second export while one runs is refused";
    EXPECT_FALSE(QFileInfo::exists(target + ".2"));
    EXPECT_EQ(cvtest::readFile(target), cvtest::readFile(tools + "exp.sis"));
    EXPECT_EQ(cvtest::readFile(tools + "exp.pkg"), kScript + "\r\n");

    // makesis fails: a target left by an earlier export does not count.
    cvtest::writeFile(target, "stale");
    EXPECT_FALSE(exportTab(script + "\"missing.txt\"-\"!:\\m.txt\"\r\n", target));
    EXPECT_EQ(cvtest::readFile(target), "stale");
    EXPECT_TRUE(cvtest::readFile(tools + "exp.res").contains(": error:"));

    // The copy fails (the folder is gone): false, nothing half written.
    EXPECT_FALSE(exportTab(script, cvtest::testDir() + "/gone/Tab.sis"));

    // The target's disk is full: the failure names the target and the
    // system's reason, and the old target stays.
    {
        ExportSisJob job;
        std::optional<bool> result;
        QObject::connect(&job, &ExportSisJob::finished, [&](bool ok) { result = ok; });
        fileid::testing::setWriteFault([&](const QString &path) { return path == target ? ENOSPC : 0; });
        job.start({tools, tempFolder(), script, false, target, ExportSisJob::kTimeLimitMs, {}, {}, {}, false});
        EXPECT_TRUE(spinUntil([&] { return result.has_value(); }));
        fileid::testing::setWriteFault({});
        EXPECT_FALSE(result.value_or(true));
        EXPECT_EQ(job.failure(), "Cannot write " + target + ": No space left on device");
        EXPECT_EQ(cvtest::readFile(target), "stale");
    }

    // The export gate: a target that is a file the package rule guards is
    // refused before makesis runs, and one that became such a file while it
    // ran (a link put in its place) before the copy; the guarded file keeps
    // its bytes.
    {
        const QString session = cvtest::testDir() + "/out/session.cpf";
        cvtest::writeFile(session, "the session");
        makesis::TargetGuard guard;
        guard.files = {session};
        for (const bool whileRunning : {false, true}) {
            SCOPED_TRACE(whileRunning ? "while makesis runs" : "at the start");
            ExportSisJob job;
            std::optional<bool> result;
            QObject::connect(&job, &ExportSisJob::finished, [&](bool ok) { result = ok; });
            const QString to = whileRunning ? target : session;
            ExportSisJob::Input in{tools, tempFolder(), script, false, to, ExportSisJob::kTimeLimitMs, {}, {}, guard, false};
            if (whileRunning)
                in.precedingRunEnded = [&] {
                    QFile::remove(target);
                    return QFile::link(session, target);
                };
            job.start(in);
            EXPECT_TRUE(spinUntil([&] { return result.has_value(); }));
            EXPECT_FALSE(result.value_or(true));
            EXPECT_TRUE(job.refused());
            EXPECT_TRUE(job.failure().startsWith("File " + to + " is one of the files the package is built from"))
                << job.failure().toStdString();
            EXPECT_EQ(cvtest::readFile(session), "the session");
        }
        QFile::remove(target);
        cvtest::writeFile(target, "stale");
    }

    // No makesis at all: the run ends without output; false.
    QFile::remove(tools + "makesis");
    EXPECT_FALSE(exportTab(script, target));
    EXPECT_EQ(cvtest::readFile(target), "stale");
}
