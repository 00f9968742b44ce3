// The key password and the signing robot around the signing jobs: the
// password never stands in a tool's arguments (the Digitally Sign Tools
// dialog's Create and Sign, automatic signing), a password typed into
// makekeys' console signs the build, a failed signing leaves no copy of the
// key while its message waits, each robot we start ends with its job, a
// robot that comes up late still answers, and one that never comes ends the
// key tool with a message that says so.
#include "packaging/signing/SigningTables.h"
#include "packaging/ui/AutoSign.h"
#include "packaging/ui/BuildCommands.h"
#include "packaging/ui/ConsoleWindow.h"
#include "packaging/ui/Form15.h"
#include "packaging/ui/Form16.h"

#include "HeldExec.h"
#include "Patience.h"
#include "MakesisSupport.h"
#include "mainwindow/ui/Form1.h"
#include "mainwindow/ui/TabStrip.h"
#include "platform/UserInteraction.h"
#include "platform/toolrun/ToolBatchRun.h"
#include "shell/Module1.h"
#include "sis/sisx/signing/SigningCrypto.h"
#include "sis/sisx/signing/SisxSignatures.h"
#include "MainWindowTest.h"
#include "TestKeys.h"
#include "TestSupport.h"
#include "ToolWorld.h"
#include "WindowTestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

using cvtest::spinUntil;
using uitest::chainsOf;
using uitest::messageSeen;

const QByteArray kPassword = "Sesame-42";

// A process ended: gone, or a zombie nobody has reaped yet.
bool alive(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close < 0 || text.mid(close + 2, 1) != "Z";
}

class KeyPassword : public uitest::SigningWindowTest
{
protected:
    void SetUp() override
    {
        SigningWindowTest::SetUp();
        ASSERT_TRUE(uitest::setUpAutoSignWorld());
        // The tools as the test puts them: the deployment agent writes none.
        buildui::hooks.runAmbrik = [] { return std::shared_ptr<desktop::StartedRun>(); };
        dir = cvtest::testDir() + "/work/";
        QDir().mkpath(dir + "out");
        cvtest::writeFile(dir + "a.txt", "a");
        log = dir + "tools.log";
        robotPidFile = dir + "robot.pid";
        // No robot answers: one that never comes up stands in its place.
        robot("exec sleep 600");
        install(cvtest::binDir() + "/makesis-sisx", Module1::ToolFolder + "makesis");
        watch("signsis", Module1::ToolFolder + "signsis");
        watch("makekeys", signui::makekeysPath());
    }
    void TearDown() override
    {
        signui::robotWindowLimitMs = limit;
        signui::endRobots();
        if (Form16 *d = Form16::loaded()) {
            d->ProceedClicked = true;
            d->unload();
        }
        if (Form15 *d = Form15::loaded()) {
            spinUntil([d] { return !d->busy(); }, 20000);
            d->close();
        }
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SigningWindowTest::TearDown();
    }
    static void install(const QString &from, const QString &to)
    {
        QDir().mkpath(QFileInfo(to).path());
        QFile::remove(to);
        ASSERT_TRUE(QFile::copy(from, to));
    }
    // The tool, behind a stand-in that first writes its own arguments to the
    // log and then every process whose arguments hold the password (its own
    // among them), then runs the real tool with the same arguments.
    void watch(const QString &tool, const QString &at)
    {
        QDir().mkpath(QFileInfo(at).path());
        QFile::remove(at);
        const QString real = at + ".real";
        install(cvtest::binDir() + "/" + tool, real);
        QByteArray pattern = kPassword;
        pattern.replace("-", "[-]"); // grep's own arguments do not match
        ASSERT_TRUE(cvtest::writeFile(
            at, "#!/bin/sh\nprintf 'ran %s\\n' \"$*\" >> '" + log.toUtf8() + "'\n"
                    "grep -las '" + pattern + "' /proc/[0-9]*/cmdline | sed 's/^/holds /' >> '" + log.toUtf8() + "'\n"
                    "exec '" + real.toUtf8() + "' \"$@\"\n"));
        QFile::setPermissions(at, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString toolLog() const { return QString::fromUtf8(cvtest::readFile(log)); }
    // A stand-in for the signing robot: a script that first writes its
    // process id to robotPidFile, then runs body.
    void robot(const QByteArray &body)
    {
        const QString at = Module1::ToolFolder + "Quillon";
        QFile::remove(robotPidFile);
        ASSERT_TRUE(cvtest::writeFile(at, "#!/bin/sh\necho $$ > '" + robotPidFile.toUtf8() + "'\n" + body + "\n"));
        QFile::setPermissions(at, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    qint64 robotPid() const { return cvtest::readFile(robotPidFile).trimmed().toLongLong(); }
    Form1 &window()
    {
        Form1 &f = Form1::instance();
        buildui::RegisterBuildCommands(f);
        signui::RegisterSigningCommands(f);
        f.show();
        f.session.TargetPlatform = 1;
        EXPECT_EQ(f.Render("&EN\r\n#{\"App\"},(0x10203040),1,0,0\r\n\"" + dir + "a.txt\"-\"!:\\data\\a.txt\"\r\n"),
                  Form1::RenderStatus::Done);
        f.session.OutputSisPath = dir + "out/App.sis";
        return f;
    }
    // Builds, and waits for the Certificate Query.
    Form16 &buildToTheQuery(Form1 &f)
    {
        f.runCommand("mnBuild_Click");
        EXPECT_TRUE(spinUntil([] { return Form16::loaded() && Form16::loaded()->isVisible(); }, 60000));
        Form16 &d = *Form16::loaded();
        d.Combo3->setCurrentIndex(0); // 512 bits: quick
        d.Text20->setText("Jo Doe");
        return d;
    }
    void expectSignedTarget()
    {
        const auto s = sisx::signing::SignedSisx::parse(cvtest::readFile(dir + "out/App.sis"));
        ASSERT_TRUE(s);
        const auto report = s->report();
        ASSERT_EQ(report.size(), 1u);
        EXPECT_TRUE(report[0].verified);
    }
    QString dir, log;
    QString robotPidFile;
    const int limit = signui::robotWindowLimitMs;
};

// The boxes a job ends with, and whether its "Please Wait Until Quillon
// Window Finished" was still on screen when each came.
struct WaitLabelAtBoxes : ScriptedInteraction
{
    QStringList waitShown;
    MsgAnswer message(const MessageRequest &request) override
    {
        const Form15 *create = Form15::loaded();
        const Form16 *query = Form16::loaded();
        if ((create && create->Label35->isVisible()) || (query && query->isVisible()))
            waitShown << request.text;
        return ScriptedInteraction::message(request);
    }
};

// No key tool's console is left.
bool noConsole()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<signui::ConsoleWindow *>(w) && w->isVisible())
            return false;
    return true;
}

// While the dialog's Create and Sign and the automatic signing run makekeys
// and signsis, no process's arguments hold the password, which every local
// user could read there.
TEST_F(KeyPassword, NoToolRunHoldsThePasswordInItsArguments)
{
    ScriptedInteraction boxes;
    Form1 &f = window();
    f.runCommand("mnMK_Click");
    ASSERT_TRUE(Form15::loaded());
    Form15 &d = *Form15::loaded();

    // Create: a new key with the password.
    d.Text17->setText(dir + "mine.key");
    d.Text18->setText(dir + "mine.cer");
    d.Text20->setText("Jo Doe");
    d.Combo3->setCurrentIndex(0);
    d.Text27->setText(kPassword);
    QTest::mouseClick(d.Command28, Qt::LeftButton);
    ASSERT_TRUE(messageSeen(boxes, "Key file, ", 60000)) << qPrintable(toolLog());
    ASSERT_TRUE(spinUntil([&] { return !d.busy(); }, 10000));
    EXPECT_EQ(sisx::signing::loadPrivateKey(cvtest::readFile(dir + "mine.key"), kPassword).status,
              sisx::signing::KeyLoad::Ok);

    // Sign: with that key and its password.
    cvtest::writeFile(dir + "in.sisx", mktest::smallPackage(0x10203040, 1));
    d.XTab1->setCurrentTab(1);
    d.Text11->setText(dir + "in.sisx");
    d.Text36->setText(dir + "signed.sisx");
    d.Text37->setText(dir + "mine.cer");
    d.Text38->setText(dir + "mine.key");
    d.Text42->setText(kPassword);
    d.Combo7->setCurrentIndex(0);
    QTest::mouseClick(d.Command24, Qt::LeftButton);
    ASSERT_TRUE(messageSeen(boxes, "Signing " + dir + "signed.sisx completed", 60000)) << qPrintable(toolLog());
    EXPECT_EQ(chainsOf(dir + "signed.sisx"), 1);
    d.close();

    // Automatic signing of a build, with the Certificate Query's password.
    Form16 &query = buildToTheQuery(f);
    query.Text27->setText(kPassword);
    QTest::mouseClick(query.Command28, Qt::LeftButton);
    ASSERT_TRUE(messageSeen(boxes, "File " + dir + "out/App.sis created", 120000)) << qPrintable(toolLog());
    expectSignedTarget();

    const QString said = toolLog();
    EXPECT_EQ(said.count("ran -cert"), 2) << qPrintable(said);   // Create and automatic signing
    EXPECT_EQ(said.count("ran -cd -o -s"), 2) << qPrintable(said); // Sign and automatic signing
    EXPECT_FALSE(said.contains("holds ")) << qPrintable(said);
    EXPECT_FALSE(said.contains(kPassword)) << qPrintable(said);
    EXPECT_FALSE(cvtest::readFile(Module1::ToolFolder + "sign.bat").contains(kPassword));
}

// The robot does not answer makekeys: the user answers its console with
// "y" and a password, and signsis opens the new key with that password.
TEST_F(KeyPassword, APasswordTypedInTheKeyToolsConsoleSignsTheBuild)
{
    ScriptedInteraction boxes;
    Form1 &f = window();
    Form16 &query = buildToTheQuery(f);
    QTest::mouseClick(query.Command28, Qt::LeftButton);
    QPointer<signui::ConsoleWindow> console;
    ASSERT_TRUE(spinUntil([&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *c = qobject_cast<signui::ConsoleWindow *>(w))
                console = c;
        return console != nullptr;
    }, 30000));
    const auto shows = [&](const QString &text) {
        return spinUntil([&] { return console && console->output()->toPlainText().endsWith(text); }, 30000);
    };
    const auto answer = [&](const QByteArray &text) {
        QTest::keyClicks(console->input(), QString::fromUtf8(text));
        QTest::keyClick(console->input(), Qt::Key_Return);
    };
    ASSERT_TRUE(shows("Do you want to use a password (y/n)? "));
    answer("y");
    ASSERT_TRUE(shows("Enter password: "));
    answer(kPassword);
    ASSERT_TRUE(shows(kPassword + "\nEnter password: "));
    answer(kPassword);
    ASSERT_TRUE(spinUntil([&] { return !boxes.messages.isEmpty() && !signui::autoSignBusy(); }, 120000));
    EXPECT_EQ(boxes.messages.back().text, "File " + dir + "out/App.sis created");
    expectSignedTarget();
    EXPECT_FALSE(QFileInfo::exists(Module1::ToolFolder + "def.key"));
}

// A failed Sign run removes its owner-only copy of the key before its
// message asks to be dismissed.
TEST_F(KeyPassword, AFailedSignRunRemovesTheKeyCopyBeforeItsMessage)
{
    struct Watching : ScriptedInteraction
    {
        QStringList keyCopyThere;
        MsgAnswer message(const MessageRequest &request) override
        {
            if (QFileInfo::exists(Module1::ToolFolder + build::signing::files::kSignKey))
                keyCopyThere << request.text;
            return ScriptedInteraction::message(request);
        }
    } boxes;
    Form1 &f = window();
    f.runCommand("mnMK_Click");
    Form15 &d = *Form15::loaded();
    const cvtest::KeyFiles pair = cvtest::makeKeyFiles(dir, "pair", cvtest::KeyKind::Dsa, "Pair", "right");
    cvtest::writeFile(dir + "in.sisx", mktest::smallPackage(0x10203040, 1));
    d.XTab1->setCurrentTab(1);
    d.Text11->setText(dir + "in.sisx");
    d.Text36->setText(dir + "signed.sisx");
    d.Text37->setText(pair.cert);
    d.Text38->setText(pair.key);
    d.Text42->setText("wrong");
    d.Combo7->setCurrentIndex(0);
    QTest::mouseClick(d.Command24, Qt::LeftButton);
    ASSERT_TRUE(messageSeen(boxes, "Signing Error: Decryption Error", 60000));
    EXPECT_TRUE(boxes.keyCopyThere.isEmpty()) << qPrintable(boxes.keyCopyThere.join('|'));
    EXPECT_FALSE(QFileInfo::exists(Module1::ToolFolder + build::signing::files::kSignKey));
    EXPECT_FALSE(QFileInfo::exists(dir + "signed.sisx"));
}

// A robot that never answers (it cannot reach the window directory, or
// hangs) still ends with the job that started it, and at the program's end.
TEST_F(KeyPassword, EachRobotEndsWithItsJob)
{
    const QString pidFile = dir + "robot.pid";
    ASSERT_TRUE(cvtest::writeFile(Module1::ToolFolder + "Quillon",
                                  "#!/bin/sh\necho $$ > '" + pidFile.toUtf8() + "'\nexec sleep 600\n"));
    QFile::setPermissions(Module1::ToolFolder + "Quillon", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const auto robotPid = [&] { return cvtest::readFile(pidFile).trimmed().toLongLong(); };
    for (const bool programEnds : {false, true}) {
        SCOPED_TRACE(programEnds ? "program's end" : "job's end");
        QFile::remove(pidFile);
        signui::startRobot();
        ASSERT_TRUE(spinUntil([&] { return robotPid() > 0; }, 10000));
        const qint64 pid = robotPid();
        EXPECT_TRUE(alive(pid));
        if (programEnds)
            signui::endRobots();
        else
            signui::closeRobot();
        EXPECT_TRUE(spinUntil([&] { return !alive(pid); }, 10000));
    }
}

// The robot's window comes up seconds after its start (a loaded machine):
// "run" waits for it, and the key is made with the robot answering, by the
// dialog's Create and by the build's signing. Each job's "Please Wait" is
// gone when its last message comes.
TEST_F(KeyPassword, ARobotThatComesLateStillAnswersTheKeyTool)
{
    WaitLabelAtBoxes boxes;
    robot("sleep 3\nexec '" + cvtest::binDir().toUtf8() + "/Quillon'");
    Form1 &f = window();
    f.runCommand("mnMK_Click");
    Form15 &d = *Form15::loaded();
    d.Text17->setText(dir + "late.key");
    d.Text18->setText(dir + "late.cer");
    d.Text20->setText("Jo Doe");
    d.Combo3->setCurrentIndex(0);
    QTest::mouseClick(d.Command28, Qt::LeftButton);
    EXPECT_TRUE(d.Label35->isVisible());
    ASSERT_TRUE(messageSeen(boxes, "Key file, ", 120000))
        << qPrintable(boxes.messages.isEmpty() ? QString() : boxes.messages.back().text);
    EXPECT_EQ(sisx::signing::loadPrivateKey(cvtest::readFile(dir + "late.key"), std::nullopt).status,
              sisx::signing::KeyLoad::Ok)
        << "the robot said no to a password";
    EXPECT_FALSE(d.Label35->isVisible());
    EXPECT_TRUE(d.Command28->isEnabled());
    d.close();

    Form16 &query = buildToTheQuery(f);
    QTest::mouseClick(query.Command28, Qt::LeftButton);
    ASSERT_TRUE(messageSeen(boxes, "File " + dir + "out/App.sis created", 120000))
        << qPrintable(boxes.messages.isEmpty() ? QString() : boxes.messages.back().text);
    expectSignedTarget();
    EXPECT_TRUE(boxes.waitShown.isEmpty()) << qPrintable(boxes.waitShown.join(" | "));
}

// The robot's start held at its exec past the limit (a loaded machine, a
// slow disk): Create returns at once with "Please Wait" shown and Create
// off, and at the limit the key tool is ended with the limit's message,
// the robot's exec still held and the robot never having run. The start
// waited for the exec on the window's thread: nothing repainted, and the
// limit came only once the exec had gone through.
TEST_F(KeyPassword, ARobotWhoseStartIsHeldIsGivenUpAtTheLimit)
{
    signui::robotWindowLimitMs = 2000;
    WaitLabelAtBoxes boxes;
    Form1 &f = window();
    f.runCommand("mnMK_Click");
    Form15 &d = *Form15::loaded();
    d.Text17->setText(dir + "held.key");
    d.Text18->setText(dir + "held.cer");
    d.Text20->setText("Jo Doe");
    d.Combo3->setCurrentIndex(0);
    cvtest::HeldExec held("/Quillon");
    QTest::mouseClick(d.Command28, Qt::LeftButton);
    EXPECT_TRUE(d.Label35->isVisible());
    EXPECT_FALSE(d.Command28->isEnabled());
    ASSERT_TRUE(spinUntil([&] { return !d.busy(); }, cvtest::kPatienceMs)) << "the key tool still waits";
    EXPECT_FALSE(held.releasedByBound()) << "the job waited for the robot's exec";
    ASSERT_EQ(boxes.messages.size(), 1);
    EXPECT_EQ(boxes.messages.back().text,
              "Error: Quillon did not come up within 2 seconds\r\nmakekeys was ended: nothing was made");
    EXPECT_TRUE(boxes.waitShown.isEmpty()) << qPrintable(boxes.waitShown.join(" | "));
    EXPECT_TRUE(d.Command28->isEnabled());
    EXPECT_FALSE(QFileInfo::exists(dir + "held.key"));
    EXPECT_FALSE(QFileInfo::exists(robotPidFile)) << "the robot ran";
    held.release();
    EXPECT_TRUE(spinUntil(noConsole, 10000));
}

// A robot that never takes "run" (its window never comes, it ends first,
// or it cannot start): the key tool waiting at its question is ended, the
// job says why in one message, the robot is ended too, nothing is made,
// and "Please Wait" is gone before the message. A key tool that asks
// nothing (its password given) needs no robot and makes its key.
TEST_F(KeyPassword, ARobotThatNeverComesEndsTheKeyToolAndSaysSo)
{
    signui::robotWindowLimitMs = 2000;
    const QString ended = "\r\nmakekeys was ended: nothing was made";
    struct Case
    {
        const char *name;
        QByteArray body; // empty: no robot at all
        QString password;
        QString message;
    };
    const Case cases[] = {
        {"never shows a window", "exec sleep 600", "", "Error: Quillon did not come up within 2 seconds" + ended},
        {"ends at once", "exit 1", "", "Error: Quillon (" + Module1::ToolFolder + "Quillon, process "},
        {"missing", {}, "", "Error: Quillon cannot be started: " + Module1::ToolFolder + "Quillon: no such file" + ended},
        {"missing, no question asked", {}, QString::fromLatin1(kPassword),
         "Key file, " + dir + "none.key is created.\r\nCertificate file, " + dir + "none.cer is created."},
    };
    WaitLabelAtBoxes boxes;
    Form1 &f = window();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.body.isEmpty())
            QFile::remove(Module1::ToolFolder + "Quillon");
        else
            robot(c.body);
        boxes.messages.clear();
        f.runCommand("mnMK_Click");
        Form15 &d = *Form15::loaded();
        d.Text17->setText(dir + "none.key");
        d.Text18->setText(dir + "none.cer");
        d.Text20->setText("Jo Doe");
        d.Text27->setText(c.password);
        d.Combo3->setCurrentIndex(0);
        QTest::mouseClick(d.Command28, Qt::LeftButton);
        ASSERT_TRUE(spinUntil([&] { return !d.busy(); }, 120000)) << "the key tool still waits";
        ASSERT_EQ(boxes.messages.size(), 1);
        if (c.message.endsWith(ended) || !c.password.isEmpty()) // ended, or made without a question
            EXPECT_EQ(boxes.messages.back().text, c.message);
        else // the robot that ended names itself and its process, and what was ended
            EXPECT_TRUE(boxes.messages.back().text.startsWith(c.message)
                        && boxes.messages.back().text.endsWith(") ended before its window came up: it was ended, or "
                                                               "it stopped at its start" + ended))
                << qPrintable(boxes.messages.back().text);
        EXPECT_TRUE(spinUntil(noConsole, 10000));
        EXPECT_EQ(QFileInfo::exists(dir + "none.key"), !c.password.isEmpty());
        EXPECT_EQ(QFileInfo::exists(dir + "none.cer"), !c.password.isEmpty());
        EXPECT_TRUE(d.Command28->isEnabled());
        if (!c.body.isEmpty()) {
            EXPECT_TRUE(spinUntil([&] { return robotPid() > 0 && !alive(robotPid()); }, 10000)) << "the robot was ended";
        }
    }
    EXPECT_TRUE(boxes.waitShown.isEmpty()) << qPrintable(boxes.waitShown.join(" | "));
    Form15::loaded()->close();

    // The build's signing: its Certificate Query goes with the job.
    robot("exec sleep 600");
    boxes.messages.clear();
    const mainwindow::CommandLooks idle = uitest::idleLooks(f);
    Form16 &query = buildToTheQuery(f);
    QTest::mouseClick(query.Command28, Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return !signui::autoSignBusy(); }, 120000)) << "the key tool still waits";
    ASSERT_EQ(boxes.messages.size(), 1);
    EXPECT_EQ(boxes.messages.back().text,
              cases[0].message + "\r\nNo SIS file made: " + dir + "out/App.sis was not written");
    EXPECT_TRUE(boxes.waitShown.isEmpty()) << qPrintable(boxes.waitShown.join(" | "));
    EXPECT_TRUE(spinUntil([] { return Form1::instance().action("mnCompile")->isEnabled(); }, 10000));
    // Every item and button as the idle window has them: New, Open, Save
    // As and Close stayed off once the robot had failed.
    QApplication::processEvents();
    uitest::expectIdleMenus(f, idle);
    EXPECT_FALSE(QFileInfo::exists(dir + "out/App.sis"));
    EXPECT_FALSE(QFileInfo::exists(Module1::ToolFolder + "def.key"));
    EXPECT_TRUE(spinUntil([&] { return robotPid() > 0 && !alive(robotPid()); }, 10000));
}

} // namespace
