// The makesis batches: their text, and what the tool receives when /bin/sh
// runs them from folders whose names would break an unquoted line.
#include "packaging/BuildBatch.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>

using build::MakesisCommand;

// One command yields the tool line, the batch text and the run spec, so each row checks all three
// against a single expected line. The two password rows for platform 0 expect the same text as the
// rows without one; the difference may only show in the environment.
TEST(BuildBatch, ToolLinesKeepTheirBlanksAndQuoteEveryPath)
{
    // The folder carries its trailing slash because file names are joined to it directly: this
    // plus "cv.bat" must give the batch path checked below.
    const QString t = QStringLiteral("/h/x/Corvane/bin/");
    struct Case { const char *name; MakesisCommand::Job job; bool stub; const char *password; int platform; const char *line; };
    const Case cases[] = {
        {"plain", MakesisCommand::Build, false, "", 0,
         "./makesis -v '/h/x/Corvane/bin/cv.pkg' '/h/x/Corvane/bin/cv.sis'  > '/h/x/Corvane/bin/op.res'"},
        {"stub", MakesisCommand::Build, true, "", 0,
         "./makesis -v  -s '/h/x/Corvane/bin/cv.pkg' '/h/x/Corvane/bin/cv.sis'  > '/h/x/Corvane/bin/op.res'"},
        // The password goes in the run's environment, never on the line.
        {"password", MakesisCommand::Build, false, "pw", 0,
         "./makesis -v '/h/x/Corvane/bin/cv.pkg' '/h/x/Corvane/bin/cv.sis'  > '/h/x/Corvane/bin/op.res'"},
        {"stub with password", MakesisCommand::Build, true, "pw", 0,
         "./makesis -v  -s '/h/x/Corvane/bin/cv.pkg' '/h/x/Corvane/bin/cv.sis'  > '/h/x/Corvane/bin/op.res'"},
        {"Symbian 9 never passes the password", MakesisCommand::Build, true, "pw", 1,
         "./makesis -v  -s '/h/x/Corvane/bin/cv.pkg' '/h/x/Corvane/bin/cv.sis'  > '/h/x/Corvane/bin/op.res'"},
        {"export", MakesisCommand::Export, true, "pw", 0,
         "./makesis -v  -s '/h/x/Corvane/bin/exp.pkg' '/h/x/Corvane/bin/exp.sis'  > '/h/x/Corvane/bin/exp.res'"},
    };
    for (const Case &c : cases) {
        MakesisCommand m{t, c.job, c.stub, QString::fromUtf8(c.password), c.platform, {}};
        EXPECT_EQ(build::makesisToolLine(m), QString::fromUtf8(c.line)) << c.name;
        // The cd has to come first, since the tool line calls ./makesis relative to the current
        // folder; without it the shell would look wherever the run was started.
        EXPECT_EQ(build::makesisBatchText(m), "cd '/h/x/Corvane/bin/'\n" + QString::fromUtf8(c.line) + "\n") << c.name;
        const toolrun::ToolBatchSpec order = build::makesisBatchSpec(m, "/tmp/t/");
        // Build and export use separate file names (cv.* and exp.*) in the same tool folder, so
        // one job does not overwrite the other's script or result.
        EXPECT_EQ(order.batchPath, t + (c.job == MakesisCommand::Build ? "cv.bat" : "exp.bat"));
        EXPECT_EQ(order.tempFolder, "/tmp/t/");
        // The expected value follows the command's own passesPassword(), which ties the
        // environment to that answer for every row.
        EXPECT_EQ(order.environment.value("CV_KEY_PASSWORD"), m.passesPassword() ? "pw" : "") << c.name;
    }
}

// The folder of the session's own file names where relative sources are;
// a session without one (never saved, made from a SIS file) names none.
TEST(BuildBatch, TheSessionFolderIsTheSearchFolder)
{
    // The result is the part before the last slash, without the slash. A quote in the folder name
    // stays as it is here, because quoting happens only when the shell line is put together.
    EXPECT_EQ(build::sessionSourceFolder("/home/me/proj/app.pkg"), "/home/me/proj");
    EXPECT_EQ(build::sessionSourceFolder("/home/me/it's here/app.cpf"), "/home/me/it's here");
    // A name without a folder part gives an empty result, not "." or the current folder.
    EXPECT_EQ(build::sessionSourceFolder("Untitled"), "");
    EXPECT_EQ(build::sessionSourceFolder(""), "");
    for (const auto job : {MakesisCommand::Build, MakesisCommand::Export}) {
        MakesisCommand m{QStringLiteral("/t/"), job, true, QStringLiteral("pw"), 0, QStringLiteral("/home/me/it's here")};
        const QString files = job == MakesisCommand::Build ? "'/t/cv.pkg' '/t/cv.sis'  > '/t/op.res'"
                                                           : "'/t/exp.pkg' '/t/exp.sis'  > '/t/exp.res'";
        // Inside single quotes the shell has no escape, so the quote in "it's here" is written by
        // closing the string, adding \' and opening it again: 'it'\''s here'.
        EXPECT_EQ(build::makesisToolLine(m), "./makesis -v  -s  -d '/home/me/it'\\''s here' " + files);
        // With the stub on, -v and -s fill positions 0 and 1, so -d and its folder are at 2 and 3.
        // The folder is unquoted here: this list holds what the tool receives after the shell has
        // removed the quotes.
        EXPECT_EQ(build::makesisArguments(m).mid(2, 2),
                  (QStringList{"-d", "/home/me/it's here"}));
    }
}

// Runs the real batch through a fake makesis that reports what reached it, so the quoting is
// judged by the shell itself and not by comparing text.
TEST(BuildBatch, ArgumentsArriveIntactAndThePasswordStaysOutOfEveryFile)
{
    // A tool folder and a password that would break an unquoted line.
    const QString tools = cvtest::testDir() + QStringLiteral("/it's a $(touch pwned); `id` \"x\"/bin/");
    QDir().mkpath(tools);
    const QString fake = tools + "makesis";
    // The fake prints one argument per line, then only the length of CV_KEY_PASSWORD. Printing the
    // password itself would put it in op.res and defeat the file search below. An unset variable
    // has length 0.
    cvtest::writeFile(fake, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done\n"
                            "printf 'password of %s characters\\n' \"${#CV_KEY_PASSWORD}\"\n");
    // The shell refuses to start ./makesis without the execute right, so it is added to whatever
    // rights the new file has.
    QFile::setPermissions(fake, QFile::permissions(fake) | QFileDevice::ExeOwner);
    // The password is plain ASCII, so size() equals the count the shell reports. Its first four
    // characters are the marker searched for in the arguments and files.
    const QString password = QStringLiteral("s3cr$(touch pw2)'\"; x");
    for (const auto &[stub, pw, platform] :
         {std::tuple{false, QString(), 0}, std::tuple{true, QString(), 0}, std::tuple{false, password, 0},
          std::tuple{true, password, 0}, std::tuple{true, password, 1}}) {
        MakesisCommand m{tools, MakesisCommand::Build, stub, pw, platform, {}};
        toolrun::ToolBatchRun run;
        // The temp folder lies under the test folder, so files the run puts there are covered by
        // the search below.
        toolrun::ToolBatchSpec order = build::makesisBatchSpec(m, cvtest::testDir() + "/");
        order.console = false;
        ASSERT_TRUE(run.start(order)) << qPrintable(run.errorString());
        QElapsedTimer t;
        t.start();
        // Events are processed while waiting instead of blocking, and ten seconds is the limit, so
        // a run that never ends cannot hang the test.
        while (run.isRunning() && t.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_EQ(run.exitCode(), 0) << run.diagnostics().constData();
        // The password lives only in the run's environment: not in the
        // tool's arguments (every local user can read those), nor in a file.
        EXPECT_EQ(QString::fromUtf8(cvtest::readFile(m.resultPath())),
                  build::makesisArguments(m).join(u'\n') + "\n"
                      + QString("password of %1 characters\n").arg(m.passesPassword() ? password.size() : 0));
        EXPECT_FALSE(build::makesisArguments(m).join(u' ').contains("s3cr"));
        // Hidden files are included, as a dot file could hold the password just as well. The walk
        // starts at the test folder, which also contains the tool folder with its batch and
        // result.
        for (QDirIterator it(cvtest::testDir(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
            const QString f = it.next();
            EXPECT_FALSE(cvtest::readFile(f).contains("s3cr")) << qPrintable(f);
        }
    }
    // The $(touch ...) parts of the folder name and the password would create these files if a
    // shell expanded them. After the batch's cd, such relative names would land in the tool
    // folder.
    EXPECT_FALSE(QFile::exists(tools + "pwned"));
    EXPECT_FALSE(QFile::exists(tools + "pw2"));
    EXPECT_FALSE(QFile::exists(cvtest::testDir() + "/pwned"));
}
