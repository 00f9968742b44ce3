// Automatic signing after a real Symbian 9 build (the real Ambrik writing
// makesis, signsis and makekeys; the real signing robot), the Certificate
// Query dialog, the key tool's console and the signature listing.
#include "packaging/ui/AutoSign.h"
#include "packaging/ui/BuildCommands.h"
#include "packaging/ui/ConsoleWindow.h"
#include "packaging/ui/Form16.h"
#include "packaging/signing/SigningTables.h"
#include "commands/extra/ui/ExtraCommands.h"
#include "commands/ui/SessionCommands.h"

#include "MakesisSupport.h"
#include "TestKeys.h"
#include "platform/files/FileSetWriter.h"
#include "platform/files/FileWriterFault.h"
#include "ScreenShot.h"
#include "mainwindow/ui/Form1.h"
#include "platform/UserInteraction.h"
#include "platform/toolrun/ToolBatchRun.h"
#include "platform/windowdir/CommandMailbox.h"
#include "platform/windowdir/WindowDirectory.h"
#include "shell/Module1.h"
#include "shell/desktop/Companions.h"
#include "sis/sisx/signing/SisxSignatures.h"
#include "MainWindowTest.h"
#include "TestSupport.h"
#include "ToolWorld.h"
#include "TypedText.h"
#include "WindowTestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <cerrno>

namespace {

using cvtest::spinUntil;
using uitest::chainsOf;
using uitest::messageSeen;

class AutoSign : public uitest::SigningWindowTest
{
protected:
    void SetUp() override
    {
        SigningWindowTest::SetUp();
        ASSERT_TRUE(uitest::setUpAutoSignWorld());
        dir = cvtest::testDir() + "/work/";
        QDir().mkpath(dir + "out");
        cvtest::writeFile(dir + "a.txt", "a");
    }
    void TearDown() override
    {
        signui::closeRobot();
        if (Form16 *d = Form16::loaded())
            { d->ProceedClicked = true; d->unload(); QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
        signui::state().listing.reset();
        SigningWindowTest::TearDown();
    }
    Form1 &window(const QString &more = {})
    {
        Form1 &f = Form1::instance();
        buildui::RegisterBuildCommands(f);
        signui::RegisterSigningCommands(f);
        f.show();
        f.session.TargetPlatform = 1;
        EXPECT_EQ(f.Render("&EN\r\n#{\"App\"},(0x10203040),1,0,0\r\n\"" + dir + "a.txt\"-\"!:\\data\\a.txt\"\r\n" + more),
                  Form1::RenderStatus::Done);
        f.session.OutputSisPath = dir + "out/App.sis";
        return f;
    }
    // The main window's menus as the build and the signing leave them.
    static bool menusOn() { return Form1::instance().action("mnCompile")->isEnabled(); }
    QString dir;
};

} // namespace

TEST_F(AutoSign, TheSessionsOwnKeySignsTheBuildAndReplacesTheTarget)
{
    ScriptedInteraction boxes;
    mktest::writeKeyPair(dir + "key.pem", dir + "cert.pem", "secret");
    cvtest::writeFile(dir + "out/App.sis", "old target");
    Form1 &f = window("*\"" + dir + "key.pem\",\"" + dir + "cert.pem\",KEY=\"secret\"\r\n");
    ASSERT_EQ(f.session.state.SignatureCount, 1);
    f.session.SignatureAlgorithm = 1; // RSA
    boxes.messageAnswers = {MsgAnswer::Yes};
    ASSERT_TRUE(f.session.LastBuilt.isEmpty());
    f.runCommand("mnBuild_Click");
    ASSERT_TRUE(messageSeen(boxes, "File " + dir + "out/App.sis created"));
    EXPECT_FALSE(f.session.LastBuilt.isEmpty()) << "Last Built names no time once signing wrote the package";
    EXPECT_EQ(chainsOf(dir + "out/App.sis"), 1);
    EXPECT_EQ(chainsOf(Module1::ToolFolder + "cv.sis"), 0) << "the built package itself stays unsigned";
    EXPECT_FALSE(Form16::loaded()) << "no dialog when the session names its key";
    EXPECT_FALSE(QFileInfo::exists(Module1::ToolFolder + "def.key"));
    EXPECT_FALSE(cvtest::readFile(Module1::ToolFolder + "sign.bat").contains("secret"));
    EXPECT_TRUE(menusOn());
    EXPECT_FALSE(signui::autoSignBusy());
}

TEST_F(AutoSign, AFailedSigningKeepsTheOldTarget)
{
    // A wrong password, and a DSA run on an RSA key: each gives its row's
    // message, or the unknown error, and the old target stays.
    struct Case { QByteArray password; int algorithm; const char *message; };
    for (const Case &c : {Case{"wrong", 1, "Signing Error: Decryption Error\r\n"},
                          Case{"secret", 0, "Signing Error: Unknown Error\r\n"}}) {
        ScriptedInteraction boxes;
        mktest::writeKeyPair(dir + "key.pem", dir + "cert.pem", "secret");
        cvtest::writeFile(dir + "out/App.sis", "old target");
        Form1 &f = window("*\"" + dir + "key.pem\",\"" + dir + "cert.pem\",KEY=\"" + c.password + "\"\r\n");
        f.session.SignatureAlgorithm = c.algorithm;
        boxes.messageAnswers = {MsgAnswer::Yes};
        f.runCommand("mnBuild_Click");
        ASSERT_TRUE(messageSeen(boxes, "Signing Error")) << c.message;
        EXPECT_TRUE(boxes.messages.back().text.startsWith(c.message)) << qPrintable(boxes.messages.back().text);
        EXPECT_EQ(boxes.messages.back().icon, MsgIcon::Critical);
        EXPECT_EQ(cvtest::readFile(dir + "out/App.sis"), "old target");
        EXPECT_FALSE(signui::autoSignBusy());
        Form1::unload();
        QApplication::processEvents();
    }
}

// The session's key and certificate are read as one pair: a pair a kill
// split between its two renames (the signing dialog's key creation, killed)
// is put whole before the build signs with it, and the box says so; a key
// that belongs to none of the certificates is named, not called an invalid
// signature.
TEST_F(AutoSign, TheBuildPutsASplitPairWholeAndNamesAKeyOfAnotherCertificate)
{
    QDir().mkpath(dir + "k");
    QDir().mkpath(dir + "new");
    mktest::writeKeyPair(dir + "k/my.key", dir + "k/my.cer", "secret");
    mktest::writeKeyPair(dir + "new/my.key", dir + "new/my.cer", "secret");
    const QByteArray oldKey = cvtest::readFile(dir + "k/my.key"), oldCert = cvtest::readFile(dir + "k/my.cer");
    ASSERT_TRUE(cvtest::splitPairByKill(dir + "k/my.key", dir + "k/my.cer", cvtest::readFile(dir + "new/my.key"),
                                        cvtest::readFile(dir + "new/my.cer")));
    ASSERT_NE(cvtest::readFile(dir + "k/my.key"), oldKey) << "the kill split the pair";
    struct Case { QString key, cert; QString said; bool signs; };
    const Case cases[] = {
        {dir + "k/my.key", dir + "k/my.cer",
         "The interrupted replacement of " + dir + "k/my.key and " + dir + "k/my.cer was undone", true},
        {dir + "new/my.key", dir + "k/my.cer",
         "Signing Error: the key " + dir + "new/my.key does not match the certificate " + dir + "k/my.cer", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.said.toStdString());
        ScriptedInteraction boxes;
        TellRecoveredFileSets("Corvane");
        cvtest::writeFile(dir + "out/App.sis", "old target");
        Form1 &f = window("*\"" + c.key + "\",\"" + c.cert + "\",KEY=\"secret\"\r\n");
        f.session.SignatureAlgorithm = 1; // RSA
        boxes.messageAnswers = {MsgAnswer::Yes};
        f.runCommand("mnBuild_Click");
        EXPECT_TRUE(messageSeen(boxes, c.said));
        if (c.signs) {
            EXPECT_TRUE(messageSeen(boxes, "File " + dir + "out/App.sis created"));
            EXPECT_EQ(chainsOf(dir + "out/App.sis"), 1);
        } else {
            EXPECT_EQ(cvtest::readFile(dir + "out/App.sis"), "old target");
        }
        for (const MessageRequest &m : boxes.messages)
            EXPECT_FALSE(m.text.contains("Invalid Signature")) << m.text.toStdString();
        EXPECT_EQ(cvtest::readFile(dir + "k/my.key"), oldKey);
        EXPECT_EQ(cvtest::readFile(dir + "k/my.cer"), oldCert);
        EXPECT_EQ(QDir(dir + "k").entryList({".cv*"}, QDir::Files | QDir::Hidden), QStringList());
        EXPECT_TRUE(spinUntil([] { return !signui::autoSignBusy(); }, 60000));
        fileid::setRecoveryReporter({});
        Form1::unload();
        QApplication::processEvents();
    }
}

TEST_F(AutoSign, ClosingTheCertificateQueryAbandonsTheSigning)
{
    ScriptedInteraction boxes;
    cvtest::writeFile(dir + "out/App.sis", "old target");
    Form1 &f = window();
    const mainwindow::CommandLooks idle = uitest::idleLooks(f);
    boxes.messageAnswers = {MsgAnswer::Yes};
    f.runCommand("mnBuild_Click");
    ASSERT_TRUE(spinUntil([] { return Form16::loaded() && Form16::loaded()->isVisible(); }, 60000));
    Form16 &d = *Form16::loaded();
    // The dialog as it loads.
    EXPECT_EQ(d.windowTitle(), "Certificate Query");
    EXPECT_EQ(d.Combo4->count(), build::signing::CountryRows().size());
    EXPECT_EQ(d.Combo4->currentText(), "GB - United Kingdom");
    EXPECT_EQ(d.Combo3->currentText(), "1024");
    EXPECT_EQ(d.Combo8->currentText(), "DSA Algorithm");
    EXPECT_TRUE(d.Label35->text().contains("Please Wait Until Quillon Window Finished"));
    cvtest::shot(&d, "certificate-query");
    EXPECT_FALSE(menusOn()) << "the build's menus stay off while the dialog is up";
    d.close();
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(Form16::loaded());
    EXPECT_TRUE(menusOn());
    // Every item and button as before the build: New, Open, Save, Save As,
    // Close Session and the toolbar's buttons stayed off.
    uitest::expectIdleMenus(f, idle);
    // The build was not made, and the status bar says so.
    EXPECT_EQ(f.panelText(1), "Ready");
    EXPECT_EQ(f.panelText(2), "No SIS file made (not signed)");
    EXPECT_EQ(cvtest::readFile(dir + "out/App.sis"), "old target");
    for (const MessageRequest &m : boxes.messages)
        EXPECT_TRUE(m.text.endsWith("Do you want to replace it?")) << "only the replace question: " << qPrintable(m.text);
    // The build wrote nothing there, so the file is still the user's: F3
    // to the same target asks again, and No keeps it.
    const qsizetype asked = boxes.messages.size();
    boxes.messageAnswers = {MsgAnswer::No};
    f.activateWindow();
    ASSERT_TRUE(spinUntil([&] { return QApplication::activeWindow() == &f; }, 5000));
    QTest::keyClick(&f, Qt::Key_F3);
    ASSERT_TRUE(spinUntil([&] { return boxes.messages.size() > asked; }, 30000));
    EXPECT_EQ(boxes.messages[asked].text, dir + "out/App.sis already exists.\r\nDo you want to replace it?");
    EXPECT_FALSE(f.state.IsBuildActive);
    EXPECT_EQ(cvtest::readFile(dir + "out/App.sis"), "old target");
}

// Each failed signing after a build says what happened to which file with
// the tool's own reason, in its box and in built_log.txt's record: the log
// said "Created <target>" and then "No SIS file made (not signed)" (a key
// of another certificate wrote no record at all), the boxes only the
// row's words ("Decryption Error"), and a missing key was "Cannot write
// <tool folder>def.key". Every end gives the menus back.
TEST_F(AutoSign, EachFailedSignedBuildSaysWhyInItsBoxAndLog)
{
    mktest::writeKeyPair(dir + "key.pem", dir + "cert.pem", "secret");
    mktest::writeKeyPair(dir + "other.pem", dir + "other.cer", "secret");
    const QString target = dir + "out/App.sis", log = Module1::WindowsFolder + "built_log.txt";
    // makesis says its last line ("Created ...") a second after its package
    // is there, as a loaded machine may: the record still holds it.
    buildui::hooks.runAmbrik = [] {
        std::shared_ptr<desktop::StartedRun> run = Module1::RunAmbrik(1);
        if (run)
            run->waitForEnd(60000);
        const QString tool = Module1::ToolFolder + "makesis";
        QFile::remove(tool);
        QFile::remove(tool + ".real");
        QFile::copy(cvtest::binDir() + "/makesis-sisx", tool + ".real");
        cvtest::writeFile(tool, "#!/bin/sh\nout=$(\"$0.real\" \"$@\"); rc=$?\nprintf '%s\\n' \"$out\" | sed '$d'\n"
                                "sleep 1\nprintf '%s\\n' \"$out\" | tail -n 1\nexit $rc\n");
        QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return run;
    };
    struct Case { const char *name; QString key, cert, password; bool copyFault; QStringList said; };
    const Case cases[] = {
        {"wrong password", dir + "key.pem", dir + "cert.pem", "wrong", false,
         {"Signing Error: Decryption Error\r\nsignsis: the password does not open " + dir + "key.pem"}},
        {"a certificate as the key", dir + "cert.pem", dir + "cert.pem", "secret", false,
         {"Signing Error: Encryption Error\r\nsignsis: " + dir + "cert.pem holds no private key (it is a certificate)"}},
        {"a missing key", dir + "gone.key", dir + "cert.pem", "secret", false,
         {"Signing Error: cannot read the key file " + dir + "gone.key: "}},
        {"a key of another certificate", dir + "other.pem", dir + "cert.pem", "secret", false,
         {"Signing Error: the key " + dir + "other.pem does not match the certificate " + dir + "cert.pem"}},
        {"the final copy", dir + "key.pem", dir + "cert.pem", "secret", true,
         {"File " + target + " can not be written", "No space left on device"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedInteraction boxes;
        cvtest::writeFile(target, "old target");
        QFile::remove(log);
        Form1 &f = window("*\"" + c.key + "\",\"" + c.cert + "\",KEY=\"" + c.password + "\"\r\n");
        f.session.SignatureAlgorithm = 1; // RSA
        const mainwindow::CommandLooks idle = uitest::idleLooks(f);
        boxes.messageAnswers = {MsgAnswer::Yes};
        if (c.copyFault)
            fileid::testing::setWriteFault([&](const QString &p) { return p.startsWith(dir + "out/") ? ENOSPC : 0; });
        f.runCommand("mnBuild_Click");
        const bool seen = messageSeen(boxes, c.said.first().left(14));
        fileid::testing::setWriteFault({});
        ASSERT_TRUE(seen) << qPrintable(cvtest::messageTexts(boxes).join(" | "));
        ASSERT_TRUE(spinUntil([] { return !signui::autoSignBusy() && !Form1::instance().isBuildRunning(); }, 60000));
        const QString box = boxes.messages.back().text;
        EXPECT_EQ(boxes.messages.back().icon, MsgIcon::Critical);
        for (const QString &part : c.said)
            EXPECT_TRUE(box.contains(part)) << qPrintable(box) << "\n  lacks: " << qPrintable(part);
        EXPECT_TRUE(box.endsWith("\r\n" + target + " was not replaced; it is left as it was")) << qPrintable(box);
        EXPECT_FALSE(box.contains(Module1::ToolFolder + "def.key")) << qPrintable(box);
        EXPECT_EQ(cvtest::readFile(target), "old target");
        // The record: makesis's work copy, never the target, and why no
        // SIS file was made.
        const QString written = QString::fromUtf8(cvtest::readFile(log));
        EXPECT_FALSE(written.contains("Created " + target)) << qPrintable(written);
        // makesis's last line, said a second after its package was there,
        // is in the record, naming the work copy.
        EXPECT_TRUE(written.contains("Created the unsigned package " + Module1::ToolFolder + "cv.sis"))
            << qPrintable(written);
        EXPECT_TRUE(written.endsWith("No SIS file made (not signed):\r\n" + box + "\r\n\r\n")) << qPrintable(written);
        uitest::expectIdleMenus(f, idle);
        Form1::unload();
        QApplication::processEvents();
    }
}

// makekeys refuses a Common Name longer than a certificate holds: the
// message tells what makekeys said, not only its code.
TEST_F(AutoSign, AKeyToolFailureSaysWhy)
{
    ScriptedInteraction boxes;
    Form1 &f = window();
    f.runCommand("mnBuild_Click");
    ASSERT_TRUE(spinUntil([] { return Form16::loaded() && Form16::loaded()->isVisible(); }, 60000));
    Form16 &d = *Form16::loaded();
    const QString name(70, u'N');
    QTest::keyClicks(d.Text20, name);
    QTest::mouseClick(d.Command28, Qt::LeftButton);
    ASSERT_TRUE(messageSeen(boxes, "Error makekeys returns code ", 60000));
    EXPECT_EQ(boxes.messages.back().text,
              "Error makekeys returns code 2\r\nmakekeys: the name's CN value \"" + name + "\" is not allowed"
                  "\r\nNo SIS file made: " + dir + "out/App.sis was not written");
    EXPECT_TRUE(spinUntil([] { return menusOn(); }, 10000));
    EXPECT_FALSE(QFileInfo::exists(dir + "out/App.sis"));
    EXPECT_FALSE(QFileInfo::exists(Module1::ToolFolder + "def.key"));
}

// A second start hands a file over while the build's Certificate Query is
// up: the build is not over, so the open waits until the query is answered
// or closed; meanwhile Build stays off and the query stays the main
// window's own, above it.
TEST_F(AutoSign, AHandOverWaitsForTheBuildsSigning)
{
    ScriptedInteraction boxes;
    Form1 &f = window();
    f.runCommand("mnBuild_Click");
    ASSERT_TRUE(spinUntil([] { return Form16::loaded() && Form16::loaded()->isVisible(); }, 60000));
    Form16 &d = *Form16::loaded();
    EXPECT_EQ(d.parentWidget(), &f);
    const QString other = dir + "other.pkg";
    cvtest::writeFile(other, ";Symbian OS 9.x\r\n&EN\r\n#{\"Other\"},(0x10203041),1,0,0\r\n");
    f.receiver.handOver({other, nullptr});
    // A few ticks of the receiver pass.
    QSignalSpy ticks(f.Timer7, &QTimer::timeout);
    ASSERT_TRUE(spinUntil([&] { return ticks.count() >= 5; }));
    EXPECT_NE(f.session.SessionFilePath, other);
    EXPECT_TRUE(d.isVisible());
    EXPECT_FALSE(f.action("mnBuild")->isEnabled());
    EXPECT_FALSE(menusOn());
    // Closed: the signing is abandoned, and the file handed over opens.
    d.close();
    ASSERT_TRUE(spinUntil([&] { return f.session.SessionFilePath == other; }));
    EXPECT_TRUE(menusOn());
}

// While the build waits at its Certificate Query (a window beside the main
// window, which stays in use), the text view's own commands that change
// the typed text are off, as its Delete All is, and do nothing when run:
// the build's error line and its end are read against the text it began
// with. Copy, which changes nothing, stays on.
TEST_F(AutoSign, TheTextViewsEditsAreOffWhileTheBuildWaits)
{
    ScriptedInteraction boxes;
    Form1 &f = window();
    RegisterSessionCommands(f);
    RegisterExtraCommands(f);
    f.runCommand("Switch");
    ASSERT_TRUE(f.state.IsPkgEditorView);
    f.runCommand("mnBuild_Click");
    ASSERT_TRUE(spinUntil([] { return Form16::loaded() && Form16::loaded()->isVisible(); }, 60000));
    // Something typed and selected, and in the clipboard, as a user has it.
    QApplication::clipboard()->setText("pasted");
    QTest::keyClicks(f.Text1, ";typed");
    f.Text1->selectAll();
    const QString text = f.Text1->toPlainText();
    for (const char *item : {"mnCut3", "mnPaste3", "mnDel3", "mnUndo3", "mnDA3"}) {
        SCOPED_TRACE(item);
        EXPECT_FALSE(f.action(item)->isEnabled());
        f.runCommand(QLatin1String(item) + "_Click");
        EXPECT_EQ(f.Text1->toPlainText(), text);
    }
    EXPECT_TRUE(f.action("mnCopy3")->isEnabled());
    // Closed: the signing is abandoned, and the commands are back.
    Form16::loaded()->close();
    ASSERT_TRUE(spinUntil([] { return menusOn(); }));
    for (const char *item : {"mnCut3", "mnPaste3", "mnDel3", "mnUndo3"})
        EXPECT_TRUE(f.action(item)->isEnabled()) << item;
    f.runCommand("mnCut3_Click");
    EXPECT_NE(f.Text1->toPlainText(), text);
}

TEST_F(AutoSign, ProceedMakesAKeyWithTheRobotAnsweringAndSigns)
{
    ScriptedInteraction boxes;
    ASSERT_TRUE(uitest::deployRobot());
    Form1 &f = window();
    f.runCommand("mnBuild_Click");
    ASSERT_TRUE(spinUntil([] { return Form16::loaded() && Form16::loaded()->isVisible(); }, 60000));
    Form16 &d = *Form16::loaded();
    d.Text20->setText("Jo Doe");
    d.Text22->setText("Jo's Apps; (test)");
    d.Combo4->setEditText("Narnia");  // a typed country: "GB"
    d.Combo3->setCurrentIndex(0);      // 512 bits
    // The console goes away with makekeys, which may end (the robot
    // answering at once) before the checks below have looked at it.
    QPointer<signui::ConsoleWindow> console;
    d.Command28->click();
    // makekeys asks whether to use a password; the robot answers "n".
    ASSERT_TRUE(spinUntil([&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *c = qobject_cast<signui::ConsoleWindow *>(w))
                console = c;
        return console || !signui::autoSignBusy();
    }, 20000));
    if (console) {
        EXPECT_TRUE(console->windowTitle().endsWith("makekeys") || console->windowTitle() == "Quillon");
        EXPECT_FALSE(d.Command28->isEnabled()) << "Proceed stays off while the key is made";
        spinUntil([&] { return !console || console->output()->toPlainText().contains("password"); }, 20000);
    }
    if (console) {
        cvtest::shot(console, "makekeys-console");
        // The console is resizable: its output and input follow its size.
        const QSize design = console->size();
        for (const QSize &size : {QSize(200, 100), QSize(1100, 700)}) {
            console->resize(size);
            QApplication::processEvents();
            if (!console)
                break;
            cvtest::shot(console, QStringLiteral("makekeys-console-%1x%2").arg(size.width()).arg(size.height()));
        }
        if (console)
            console->resize(design);
    }
    ASSERT_TRUE(messageSeen(boxes, "File " + dir + "out/App.sis created", 120000))
        << qPrintable(boxes.messages.isEmpty() ? QString() : boxes.messages.back().text);
    EXPECT_EQ(chainsOf(dir + "out/App.sis"), 1);
    const auto s = sisx::signing::SignedSisx::parse(cvtest::readFile(dir + "out/App.sis"));
    ASSERT_TRUE(s);
    const auto report = s->report();
    ASSERT_EQ(report.size(), 1u);
    EXPECT_TRUE(report[0].verified);
    ASSERT_FALSE(report[0].certificates.empty());
    EXPECT_TRUE(report[0].certificates[0].subject.contains("Jo Doe")) << qPrintable(report[0].certificates[0].subject);
    EXPECT_TRUE(report[0].certificates[0].subject.contains("GB")) << qPrintable(report[0].certificates[0].subject);
    EXPECT_FALSE(Form16::loaded() && Form16::loaded()->isVisible());
    EXPECT_FALSE(QFileInfo::exists(Module1::ToolFolder + "def.key"));
    // The robot was told to close at the end.
    EXPECT_TRUE(spinUntil([] { return CommandMailbox::FindTextBox("Quillon").isNull(); }, 10000));
}

// The status bar's words for an abandoned signing belong to that build: the
// next build of the session, signed and made, no longer says "No SIS file
// made (not signed)" beside its "created" box.
TEST_F(AutoSign, AnAbandonedSigningsWordsGoWithTheNextBuild)
{
    ScriptedInteraction boxes;
    ASSERT_TRUE(uitest::deployRobot());
    Form1 &f = window();
    f.runCommand("mnBuild_Click");
    ASSERT_TRUE(spinUntil([] { return Form16::loaded() && Form16::loaded()->isVisible(); }, 60000));
    Form16::loaded()->close();
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(f.panelText(2), "No SIS file made (not signed)");
    f.runCommand("mnBuild_Click");
    ASSERT_TRUE(spinUntil([] { return Form16::loaded() && Form16::loaded()->isVisible(); }, 60000));
    Form16 &d = *Form16::loaded();
    d.Text20->setText("Jo Doe");
    d.Combo3->setCurrentIndex(0); // 512 bits
    d.Command28->click();
    ASSERT_TRUE(messageSeen(boxes, "File " + dir + "out/App.sis created", 120000))
        << qPrintable(boxes.messages.isEmpty() ? QString() : boxes.messages.back().text);
    EXPECT_EQ(chainsOf(dir + "out/App.sis"), 1);
    EXPECT_NE(f.panelText(2), "No SIS file made (not signed)");
}

TEST_F(AutoSign, AMissingKeyToolIsReportedAndTheMenusComeBack)
{
    ScriptedInteraction boxes;
    buildui::hooks.runAmbrik = [] { return std::shared_ptr<desktop::StartedRun>(); };
    Form1 &f = window();
    // makesis as Ambrik would write it, but no makekeys.
    QFile::remove(Module1::ToolFolder + "makesis");
    ASSERT_TRUE(QFile::copy(cvtest::binDir() + "/makesis-sisx", Module1::ToolFolder + "makesis"));
    QFile::remove(signui::makekeysPath());
    const mainwindow::CommandLooks idle = uitest::idleLooks(f);
    f.runCommand("mnBuild_Click");
    ASSERT_TRUE(spinUntil([] { return Form16::loaded() && Form16::loaded()->isVisible(); }, 60000));
    EXPECT_FALSE(menusOn());
    Form16::loaded()->Command28->click();
    ASSERT_TRUE(messageSeen(boxes, "Please do not move or delete makekeys file from temp folder"));
    EXPECT_TRUE(menusOn());
    uitest::expectIdleMenus(f, idle);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(Form16::loaded());
    EXPECT_FALSE(QFileInfo::exists(dir + "out/App.sis"));
}

TEST_F(AutoSign, TheConsoleRunsATool)
{
    // Exit codes, the input line reaching the tool, a tool that cannot
    // start, and closing the console.
    // The end hands back the tool's last line that is not blank.
    struct Case { QString program; QStringList args; QString typed; int code; QString said; };
    const QString sh = "/bin/sh";
    for (const Case &c : {Case{sh, {"-c", "echo first; echo '  the reason '; echo; exit 3"}, {}, 3, "the reason"},
                          Case{sh, {"-c", "read a; [ \"$a\" = 'n' ] && exit 7"}, "n", 7, "n"},
                          Case{dir + "no-such-tool", {}, {}, -1, ""}}) {
        std::optional<int> code;
        QString said;
        auto *w = signui::ConsoleWindow::ExecCmd(c.program, c.args, [&](int rc, const QString &line) {
            code = rc;
            said = line;
        });
        if (w && !c.typed.isEmpty()) {
            w->input()->setText(c.typed);
            emit w->input()->returnPressed();
        }
        ASSERT_TRUE(spinUntil([&] { return code.has_value(); })) << qPrintable(c.program);
        EXPECT_EQ(*code, c.code) << qPrintable(c.args.join(' '));
        EXPECT_EQ(said, c.said);
    }
    std::optional<int> code;
    auto *w = signui::ConsoleWindow::ExecCmd(sh, {"-c", "echo hello; sleep 30"}, [&](int rc, const QString &) { code = rc; });
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), sh);
    ASSERT_TRUE(spinUntil([&] { return w->output()->toPlainText().contains("hello"); }));
    w->close();
    ASSERT_TRUE(spinUntil([&] { return code.has_value(); }));
    EXPECT_EQ(*code, -1);
    // A tool over its time limit ends as -1 too.
    code.reset();
    signui::ConsoleWindow::ExecCmd(sh, {"-c", "sleep 30"}, [&](int rc, const QString &) { code = rc; }, 300);
    ASSERT_TRUE(spinUntil([&] { return code.has_value(); }));
    EXPECT_EQ(*code, -1);
}

TEST_F(AutoSign, TheSignatureListingFillsTheSignaturePanel)
{
    Form1 &f = window();
    const QString signedSis = cvtest::fixture("sisx/signed-3chains-somevalidchain.sis");
    struct Case { QString path; QString contains; };
    QList<Case> cases;
    if (!signedSis.isEmpty() && QFileInfo::exists(signedSis))
        cases << Case{signedSis, "Issued by"};
    // An unsigned package built here.
    cvtest::writeFile(dir + "plain.sisx", mktest::smallPackage(0x10203040, 1));
    cases << Case{dir + "plain.sisx", "No signatures in sis file"};
    for (const Case &c : cases) {
        f.Text14->setPlainText("before");
        signui::GetSignature(c.path);
        ASSERT_TRUE(spinUntil([&] { return !f.Timer11->isActive(); }, 30000)) << qPrintable(c.path);
        EXPECT_TRUE(f.Text14->toPlainText().contains(c.contains)) << qPrintable(f.Text14->toPlainText());
        EXPECT_FALSE(QFileInfo::exists(Module1::ToolFolder + "sign.res"));
        EXPECT_FALSE(QFileInfo::exists(Module1::ToolFolder + "sign.sis"));
        EXPECT_TRUE(QFileInfo::exists(Module1::ToolFolder + "getsign.bat"));
    }
    // A package that cannot be copied: nothing runs, the panel stays.
    f.Text14->setPlainText("kept");
    signui::GetSignature(dir + "missing.sisx");
    EXPECT_FALSE(f.Timer11->isActive());
    EXPECT_EQ(f.Text14->toPlainText(), "kept");
}
