// The build monitor's verdicts on canned makesis outputs, the PKG-view line
// selection, the target-name rule and the makesis work folders.
#include "packaging/BuildMonitor.h"
#include "packaging/SisTargetName.h"
#include "packaging/TempFolders.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

using namespace build;

namespace {
const QString T = QStringLiteral("/h/Corvane/bin/");
const QString Target = QStringLiteral("/home/me/App.sis");

// The counters are passed by reference because the monitor counts across polls: a test that reuses
// them simulates successive ticks of one build. A size of nullopt stands for a cv.sis that does
// not exist, which differs from one of 0 bytes.
MonitorVerdict poll(const QString &text, std::optional<qint64> size, MonitorCounters &c, bool building = true)
{
    return BuildMonitor::evaluate(text, size, c, MonitorContext{T, Target, building});
}
} // namespace

TEST(BuildMonitor, RewriteNamesTheSessionAndTheTarget)
{
    // The first line spells the path as /H/ and CV.PKG while the tool folder is /h/, so the match
    // must ignore case. The second turns "cv.pkg(3)" into "Session 3", and the third turns "PKG
    // Line" into "PKG File".
    const QString out = "Processing /H/Corvane/bin/CV.PKG...\r\n/h/Corvane/bin/cv.pkg(3) : error: unknown file option\r\n"
                        "Processing PKG Line 4\r\nCreated /h/Corvane/bin/cv.sis\r\n";
    EXPECT_EQ(BuildMonitor::rewriteOutput(out, T, Target),
              "Processing Session...\r\nSession 3 : error: unknown file option\r\nProcessing PKG File 4\r\n"
              "Created /home/me/App.sis\r\n");
    // Parentheses inside the tool folder or the target are path, not line
    // number: both paths come through whole.
    const QString t2 = "/h/a (1)/bin/";
    EXPECT_EQ(BuildMonitor::rewriteOutput("Processing " + t2 + "cv.pkg...\r\nCreated " + t2 + "cv.sis\r\n", t2,
                                          "/home/me/My (App).sis"),
              "Processing Session...\r\nCreated /home/me/My (App).sis\r\n");
    // makesis's own brackets stay: only the line number loses its own.
    EXPECT_EQ(BuildMonitor::rewriteOutput(T + "cv.pkg(12) : error: the target file names no drive (a letter or !, then :\\)\r\n",
                                          T, Target),
              "Session 12 : error: the target file names no drive (a letter or !, then :\\)\r\n");
    MonitorCounters counters;
    const MonitorVerdict v = BuildMonitor::evaluate(
        T + "cv.pkg(4) : error: the embedded SIS file's UID (0x1FFFFFFFF) does not fit\r\n", std::nullopt, counters,
        MonitorContext{T, Target, true});
    // The line number comes from the brackets right after cv.pkg, giving 4, and not from the later
    // (0x1FFFFFFFF). The message is what follows "error: ", with its brackets and line ending
    // kept.
    EXPECT_EQ(v.errorLine, 4);
    EXPECT_EQ(v.errorMessage, "the embedded SIS file's UID (0x1FFFFFFFF) does not fit\r\n");
}

// The work copy that could not be written is named as itself: the target,
// on another disk, was never tried.
TEST(BuildMonitor, AWorkCopyThatCannotBeWrittenIsNamedAsItself)
{
    // The second line holds the cv.sis path that a "Created" line would have replaced by the
    // target. On an error line it must stay.
    const QString out = "Processing /h/Corvane/bin/cv.pkg...\r\n"
                        "error: cannot write the SIS file \"/h/Corvane/bin/cv.sis\": No space left on device\r\n";
    EXPECT_EQ(BuildMonitor::rewriteOutput(out, T, Target),
              "Processing Session...\r\n"
              "error: cannot write the SIS file \"/h/Corvane/bin/cv.sis\": No space left on device\r\n");
    // A tool folder whose own name holds the word is no error line.
    const QString t2 = "/home/terror/bin/";
    // "/home/terror/" contains "error" as a substring, so a plain search of the whole line would
    // take this for an error and leave the work path in place.
    EXPECT_EQ(BuildMonitor::rewriteOutput("Created " + t2 + "cv.sis\r\n", t2, Target), "Created /home/me/App.sis\r\n");
}

TEST(BuildMonitor, VerdictsOnCannedOutputs)
{
    // A line of 0 means that no line number was found, and then the expected message is empty too.
    struct Case {
        const char *name;
        QString text;
        std::optional<qint64> size;
        bool errorStop, success;
        int line;
        const char *message;
    };
    const Case cases[] = {
        {"still processing", "Processing " + T + "cv.pkg...\r\n", std::nullopt, false, false, 0, ""},
        {"created", "Processing " + T + "cv.pkg...\r\nCreated " + T + "cv.sis\r\n", 1234, false, true, 0, ""},
        {"created, cv.sis still empty", "Created " + T + "cv.sis\r\n", 0, false, false, 0, ""},
        {"a non-empty cv.sis before the line", "Processing\r\n", 10, false, true, 0, ""},
        {"capital Error stops the build", "Processing\r\nError: out of memory\r\n", std::nullopt, true, false, 0, ""},
        {"an error on line 3", "Processing " + T + "cv.pkg...\r\n" + T + "cv.pkg(3) : error: unknown file option\r\n",
         std::nullopt, true, false, 3, "unknown file option\r\n"},
        {"a line that is no number", T + "cv.pkg(x3) : error: bad\r\n", std::nullopt, true, false, 0, ""},
        {"error in a file name", "Processing /home/error/a.pkg\r\n", std::nullopt, true, false, 0, ""},
        {"cannot open", "Processing a...\r\nCannot open file, check filename and access rights\r\n", std::nullopt, true,
         false, 0, ""},
    };
    for (const Case &c : cases) {
        // Fresh counters for each row keep one case's polls from counting towards the next.
        MonitorCounters counters;
        const MonitorVerdict v = poll(c.text, c.size, counters);
        EXPECT_EQ(v.errorStop, c.errorStop) << c.name;
        EXPECT_EQ(v.success, c.success) << c.name;
        EXPECT_EQ(v.errorLine, c.line) << c.name;
        EXPECT_EQ(v.errorMessage, QString::fromUtf8(c.message)) << c.name;
    }
    // "cannot open file" stops only a build that still runs.
    MonitorCounters counters;
    // The last argument says that no build is running, so the phrase that stops a running build in
    // the table above has no effect here.
    EXPECT_FALSE(poll("Cannot open file, check filename and access rights", std::nullopt, counters, false).errorStop);
}

TEST(BuildMonitor, PasswordIsRefusedAtTheEleventhPollAtThePrompt)
{
    // The text ends with the signature phrase, which is how a makesis waiting for a password looks
    // from outside: its output simply stops there.
    const QString waiting = "Processing " + T + "cv.pkg...\r\nWriting digital signature\r\n";
    MonitorCounters counters;
    for (int tick = 1; tick <= 10; ++tick)
        EXPECT_FALSE(poll(waiting, std::nullopt, counters).passwordRefused) << tick;
    // Ten polls fill the counter without a refusal; only the next poll at the same prompt refuses
    // the password. This leaves a slow signing step some time to go on.
    EXPECT_EQ(counters.signaturePromptPolls, 10);
    EXPECT_TRUE(poll(waiting, std::nullopt, counters).passwordRefused);

    // Output that goes on after the phrase counts nothing.
    MonitorCounters going;
    // Twenty polls are well past the eleventh, so a count that had wrongly begun would show as a
    // refusal.
    for (int tick = 1; tick <= 20; ++tick)
        EXPECT_FALSE(poll(waiting + "Created " + T + "cv.sis\r\n", 5, going).passwordRefused);
    EXPECT_EQ(going.signaturePromptPolls, 0);
}

// One tick's outcome from what it saw, through makesis's real outputs: a
// package is taken only once its run has ended (or was closed after it
// said so), an error on a line wins over a package, and the word "error"
// in a path is no error.
TEST(BuildMonitor, TickOutcomes)
{
    const QString created = "Processing /h/Corvane/bin/cv.pkg...\r\nPacking file 1 of 1\r\nCreated /h/Corvane/bin/cv.sis\n";
    const QString lineError = "Processing /h/Corvane/bin/cv.pkg...\r\n/h/Corvane/bin/cv.pkg(3) : error: unknown option\r\n";
    const QString noLine = "error: cannot write the SIS file \"/h/Corvane/bin/cv.sis\": No space left on device\r\n";
    const QString processing = "Processing /h/Corvane/bin/cv.pkg...\r\nPacking file 1 of 2\r\n";
    // Each row is one tick: whether op.res could be read, its text and the size of cv.sis, then
    // the state of the run. The two closed rows differ only in the text: with "Created" the
    // package counts as made, without it the same 100 bytes are a cut-short one. While the run
    // still goes on, a finished package means waiting, until waitOver asks for the run to be
    // closed.
    const struct Case {
        const char *what;
        bool read;
        QString text;
        std::optional<qint64> size;
        bool ended, waitOver, closed;
        QString target;
        TickOutcome want;
    } cases[] = {
        {"no result file yet", false, {}, {}, false, false, false, Target, TickOutcome::Wait},
        {"no result file, run gone", false, {}, {}, true, false, false, Target, TickOutcome::NoResult},
        {"still packing", true, processing, {}, false, false, false, Target, TickOutcome::Wait},
        {"ended while packing", true, processing, {}, true, false, false, Target, TickOutcome::NoResult},
        {"package there, run going", true, created, 100, false, false, false, Target, TickOutcome::Wait},
        {"package there, run lingers", true, created, 100, false, true, false, Target, TickOutcome::CloseRun},
        {"package there, run ended", true, created, 100, true, false, false, Target, TickOutcome::Made},
        {"closed after Created", true, created, 100, true, true, true, Target, TickOutcome::Made},
        {"closed before Created", true, processing, 100, true, true, true, Target, TickOutcome::CutShort},
        {"empty package", true, created, 0, true, false, false, Target, TickOutcome::NoResult},
        {"error on a line", true, lineError, {}, false, false, false, Target, TickOutcome::ErrorAtLine},
        {"error on a line, package too", true, lineError + created, 100, true, false, false, Target,
         TickOutcome::ErrorAtLine},
        {"error without a line", true, noLine, {}, true, false, false, Target, TickOutcome::ErrorWithoutLine},
        {"error in the target's path", true, created, 100, true, false, false, "/home/me/errors/App.sis",
         TickOutcome::Made},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MonitorCounters counters;
        TickInput in;
        in.resultRead = c.read;
        // Without a readable result the verdict keeps its default state, so the outcome rests on
        // the run's state alone: Wait while it goes on, NoResult once it has ended.
        if (c.read)
            in.verdict = BuildMonitor::evaluate(c.text, c.size, counters, MonitorContext{T, c.target, true});
        in.runEnded = c.ended;
        in.madeWaitOver = c.waitOver;
        in.runClosed = c.closed;
        in.target = c.target;
        // The outcomes are compared as int so that a failure prints plain numbers.
        EXPECT_EQ(int(tickOutcome(in)), int(c.want));
    }
    // The eleventh poll at the password prompt ends the build.
    MonitorCounters counters;
    TickInput in;
    in.resultRead = true;
    in.target = Target;
    // The bound is inclusive, giving one poll more than kPasswordPolls. Each pass overwrites the
    // verdict, so tickOutcome sees only that of the last poll, the one that refuses.
    for (int i = 0; i <= kPasswordPolls; ++i)
        in.verdict = poll("Processing x...\r\nWriting digital signature\r\n", std::nullopt, counters);
    EXPECT_EQ(int(tickOutcome(in)), int(TickOutcome::PasswordRefused));
}

TEST(BuildMonitor, PreviousBuildIsUnfinishedWhileProcessingWithoutCreated)
{
    // Both words are matched without regard to case, as "processing" and "CREATED" show. An empty
    // result counts as no unfinished build.
    EXPECT_TRUE(isPreviousBuildUnfinished("processing x...\r\nWriting digital signature\r\n"));
    EXPECT_FALSE(isPreviousBuildUnfinished("Processing x...\r\nCREATED y\r\n"));
    EXPECT_FALSE(isPreviousBuildUnfinished(""));
}

TEST(BuildMonitor, LineSelectionAndTheErrorNode)
{
    const QString text = "&EN\r\n#{\"A\"},(0x1),1,0,0\r\n\"a\"-\"b\"";
    struct Case { int n; int start; const char *selected; };
    const Case cases[] = {
        {1, 0, "&EN"},
        {2, 5, "#{\"A\"},(0x1),1,0,0\r"},
        {3, 25, "\"a\"-\"b\""},
        {9, 25, "\"a\"-\"b\""},
    };
    for (const Case &c : cases) {
        const LineSelection s = selectLine(text, c.n);
        EXPECT_EQ(s.start, c.start) << c.n;
        EXPECT_EQ(s.text, QString::fromUtf8(c.selected)) << c.n;
        EXPECT_EQ(s.length, s.text.size());
    }
    // The second argument is the upper bound: 25 of 10 gives 10, and with a bound of 0 the index
    // is 0 whatever the line.
    EXPECT_EQ(errorNodeIndex(3, 10), 3);
    EXPECT_EQ(errorNodeIndex(10, 10), 10);
    EXPECT_EQ(errorNodeIndex(25, 10), 10);
    EXPECT_EQ(errorNodeIndex(0, 10), 0);
    EXPECT_EQ(errorNodeIndex(2, 0), 0);
}

TEST(SisTargetName, TrimsAndAddsTheExtensionOnly)
{
    // Platform 0 adds .sis and platform 1 adds .sisx, but a name that already ends in either, in
    // any case, is kept even if it belongs to the other platform. "a.sis.bak" ends in neither, so
    // it gets the extension.
    struct Case { const char *in; int platform; const char *out; };
    const Case cases[] = {
        {"  My (App), v[2]; 'x'  ", 0, "My (App), v[2]; 'x'.sis"},
        {"app", 1, "app.sisx"},
        {"/home/me/App.SIS", 1, "/home/me/App.SIS"},
        {"a.sisx", 0, "a.sisx"},
        {"a.sis.bak", 1, "a.sis.bak.sisx"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(normalizeSisTargetName(QString::fromUtf8(c.in), c.platform), QString::fromUtf8(c.out)) << c.in;
}

TEST(DelTempFolder, DeletesOnlyMakesisWorkFolders)
{
    const QString tmp = cvtest::testDir() + "/private tmp/";
    // Only the first two names are work folders: MKS in any case, followed by a number. "MKS"
    // lacks the number and "MKSA1" has a letter in its place. MKS7 is nested to show that its
    // whole content goes with it.
    for (const char *d : {"mks12", "MKS7/sub/deeper", "MKS", "MKSA1", "other"})
        QDir().mkpath(tmp + d);
    // A plain file with a matching name must survive, because only folders are taken.
    cvtest::writeFile(tmp + "MKS1", "a file");
    cvtest::writeFile(tmp + "MKS7/sub/f.txt", "x");
    EXPECT_TRUE(DelTempFolder(tmp));
    EXPECT_FALSE(QFile::exists(tmp + "mks12"));
    EXPECT_FALSE(QFile::exists(tmp + "MKS7"));
    for (const char *kept : {"MKS", "MKSA1", "other", "MKS1"})
        EXPECT_TRUE(QFile::exists(tmp + kept)) << kept;
    // The return value tells whether a work folder was found, so a second call with just the near
    // misses left gives false.
    EXPECT_FALSE(DelTempFolder(tmp)) << "nothing left to find";
    EXPECT_FALSE(DelTempFolder(QString()));

    // A read-only folder inside is not forced: the work folder stays, but
    // it was found.
    QDir().mkpath(tmp + "MKS3/locked");
    cvtest::writeFile(tmp + "MKS3/locked/f", "x");
    // Removing a file needs write permission on the folder that holds it, so without it "f" cannot
    // be deleted and MKS3 cannot be emptied.
    QFile::setPermissions(tmp + "MKS3/locked", QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    EXPECT_TRUE(DelTempFolder(tmp));
    // Root is not bound by permission bits and could delete the file anyway, so this check holds
    // only for other users.
    if (::geteuid() != 0) {
        EXPECT_TRUE(QFile::exists(tmp + "MKS3/locked/f"));
    }
    // The write right is given back so that the test folder can be removed afterwards.
    QFile::setPermissions(tmp + "MKS3/locked", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST(DelTempFolder, ExaminesAtMostTwoThousandFolders)
{
    // All 2100 names match the work folder pattern, so each folder examined is also deleted: one
    // call stops after 2000 and leaves 100. The call still returns true, as it did find some.
    const QString tmp = cvtest::testDir() + "/many/";
    for (int i = 0; i < 2100; ++i)
        QDir().mkpath(tmp + QStringLiteral("MKS%1").arg(i));
    EXPECT_TRUE(DelTempFolder(tmp));
    EXPECT_EQ(QDir(tmp).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 100);
}
