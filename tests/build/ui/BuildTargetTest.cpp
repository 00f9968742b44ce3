// The target a build writes is the one it checked at its start, in the
// window as the program loads it, signed or not: Project Properties naming
// another file while the build runs (a note of the user's, the session's
// own file) redirects nothing, and a target that another program wrote, or
// made where there was none, while it ran is refused, naming it.
#include "app/MainCommands.h"
#include "build/ui/AutoSign.h"
#include "build/ui/BuildCommands.h"
#include "build/ui/Form16.h"
#include "dialogs/ui/Form7.h"

#include "HeldRun.h"
#include "MakesisSupport.h"
#include "MainWindowTest.h"
#include "TestSupport.h"
#include "ToolWorld.h"
#include "TypedText.h"
#include "WindowTestSupport.h"
#include "mainwindow/ui/Form1.h"
#include "platform/UserInteraction.h"
#include "platform/toolrun/ToolBatchRun.h"
#include "shell/Module1.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <atomic>
#include <memory>

namespace {

using cvtest::spinUntil;

// One round runs in a fixed order: window() readies a saved session, startHeld() starts the build
// and stops it before makesis, the test changes something, sets the released flag, and ending()
// waits for the closing message. The flag is shared with the hook that holds the build, so it must
// be set on each way out of a test.
class BuildTarget : public uitest::SigningWindowTest
{
protected:
    void SetUp() override
    {
        SigningWindowTest::SetUp();
        ASSERT_TRUE(uitest::setUpAutoSignWorld());
        dir = cvtest::testDir() + "/proj/";
        QDir().mkpath(dir);
        cvtest::writeFile(dir + "a.txt", "a");
        // The passphrase has to be the one that the signature line in window() gives as KEY.
        mktest::writeKeyPair(dir + "key.pem", dir + "cert.pem", "secret");
    }
    void TearDown() override
    {
        // A test that stopped early may leave a build waiting on the flag; it is let go before the
        // windows are taken down. The pointer is null when no build was started.
        if (released)
            *released = true;
        // Project Properties may still be loaded if an assertion ended the test while it was open.
        if (Form7 *p = Form7::loaded())
            delete p;
        signui::closeRobot();
        SigningWindowTest::TearDown();
    }
    // The window with every command, a Symbian 9 session saved as
    // Proj.cpf, signed by its own key or not, building to ProjOut.sis.
    Form1 &window(bool signedBuild)
    {
        Module1::WriteSetting("Corvane", "general", "autosign", signedBuild ? "True" : "False");
        // The folder serves each round of the test, so the session file of the round before is
        // removed and Save As writes a new one.
        QFile::remove(dir + "Proj.cpf");
        Form1 &f = Form1::instance();
        RegisterMainWindowCommands(f);
        f.show();
        f.session.TargetPlatform = 1;
        const QString signature = signedBuild ? "*\"" + dir + "key.pem\",\"" + dir + "cert.pem\",KEY=\"secret\"\r\n"
                                              : QString();
        EXPECT_EQ(f.Render(";Symbian OS 9.x\r\n&EN\r\n#{\"App\"},(0x10203040),1,0,0\r\n\"" + dir
                           + "a.txt\"-\"!:\\data\\a.txt\"\r\n" + signature),
                  Form1::RenderStatus::Done);
        f.session.SignatureAlgorithm = 1; // RSA, the key's kind
        // The answer is queued before the command runs, since the scripted interaction has to have
        // it when the file dialog asks.
        ui.fileAnswers.push_back({true, {dir + "Proj.cpf"}, 0});
        f.runCommand("mnSaveAs_Click");
        EXPECT_EQ(f.session.SessionFilePath, dir + "Proj.cpf");
        f.session.OutputSisPath = dir + "ProjOut.sis";
        f.activateWindow();
        (void)QTest::qWaitForWindowActive(&f, 3000);
        return f;
    }
    // F3; the build then waits before makesis runs, until release().
    void startHeld(Form1 &f)
    {
        // Each build gets a flag of its own: the one before is already true and would hold
        // nothing. The hook is set before F3, so that the build meets it.
        released = std::make_shared<std::atomic<bool>>(false);
        buildui::hooks.runAmbrik = cvtest::heldAmbrik(released, 1);
        QTest::keyClick(&f, Qt::Key_F3);
        // The build must be under way when the key press returns, or the change made next would
        // come before the target is checked.
        ASSERT_TRUE(Module1::IsBuilding);
    }
    // Extras → Project Properties, Target SIS File typed over, OK.
    static void retargetInProperties(Form1 &f, const QString &path)
    {
        f.action("mnPP")->trigger();
        Form7 *p = Form7::loaded();
        ASSERT_NE(p, nullptr);
        ASSERT_TRUE(p->isVisible());
        // Select all comes first, so the typed path replaces the old one instead of being added to
        // it.
        QTest::keyClick(p->Text4, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(p->Text4, path);
        QTest::mouseClick(p->Command3, Qt::LeftButton);
        cvtest::settleEvents();
        // Without this a dialog that ignored the typing would let the case pass with nothing
        // redirected.
        ASSERT_EQ(f.session.OutputSisPath, path);
    }
    // The message that ended the build.
    QString ending()
    {
        // Only the two closing messages count; others, such as the question about replacing the
        // target, are passed over while waiting.
        const auto ended = [this] {
            for (const MessageRequest &m : ui.messages)
                if (m.text.endsWith(" created") || m.text.contains("was changed by another program"))
                    return true;
            return false;
        };
        // After two minutes the messages and the log are returned as the text. It matches no
        // expected ending, so the comparison fails and shows how far the build got.
        if (!spinUntil(ended, 120000))
            return "no end: " + cvtest::messageTexts(ui).join(" | ") + " log: " + Form1::instance().Text2->toPlainText();
        return ui.messages.back().text;
    }
    ScriptedInteraction ui;
    QString dir;
    std::shared_ptr<std::atomic<bool>> released;
};

} // namespace

// Eight rounds, four changes each unsigned and signed. A change of the session's target must not
// move the output, and a change of the target file itself must stop the replacement.
TEST_F(BuildTarget, ABuildWritesTheTargetItCheckedAtItsStart)
{
    enum class Change { PropertiesToNote, PropertiesToSessionFile, TargetRewritten, TargetMadeWhereNone };
    const struct Case {
        const char *name;
        Change change;
        bool targetBefore; // ProjOut.sis there at the start (Yes to replace it)
    } cases[] = {
        {"Project Properties names a note", Change::PropertiesToNote, false},
        {"Project Properties names the session file", Change::PropertiesToSessionFile, true},
        {"the target rewritten by another program", Change::TargetRewritten, true},
        {"a target made where there was none", Change::TargetMadeWhereNone, false},
    };
    for (const bool signedBuild : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (signedBuild ? ", signed" : ", unsigned"));
            const QString target = dir + "ProjOut.sis", note = dir + "Notes.txt";
            QFile::remove(target);
            if (c.targetBefore)
                cvtest::writeFile(target, "the user's old package");
            cvtest::writeFile(note, "fifty bytes of the user's notes, kept as they are.");
            ui.messages.clear();
            // Yes answers the question about replacing the target, for the rounds that start with
            // one there.
            ui.messageAnswers = {MsgAnswer::Yes};
            Form1 &f = window(signedBuild);
            // Taken after the save and before the build, so any byte the build writes into the
            // session file shows up below.
            const QByteArray session = cvtest::readFile(dir + "Proj.cpf");
            // A fatal assertion in a helper only leaves the helper; this wrapper ends the test as
            // well.
            ASSERT_NO_FATAL_FAILURE(startHeld(f));
            const QString another = "another program's package, not the build's";
            switch (c.change) {
            case Change::PropertiesToNote:
                ASSERT_NO_FATAL_FAILURE(retargetInProperties(f, note));
                break;
            case Change::PropertiesToSessionFile:
                ASSERT_NO_FATAL_FAILURE(retargetInProperties(f, dir + "Proj.cpf"));
                break;
            case Change::TargetRewritten:
            // Both cases write the same bytes. They differ in what the build found at its start: a
            // file now rewritten, or none.
            case Change::TargetMadeWhereNone:
                cvtest::writeFile(target, another.toUtf8());
                break;
            }
            *released = true;
            const std::string said = ending().toStdString();
            // The note and the session file are checked in each round, not only in those where
            // Project Properties named them.
            EXPECT_EQ(cvtest::readFile(note), "fifty bytes of the user's notes, kept as they are.");
            EXPECT_EQ(cvtest::readFile(dir + "Proj.cpf"), session);
            if (c.change == Change::PropertiesToNote || c.change == Change::PropertiesToSessionFile) {
                EXPECT_EQ(said, ("File " + target + " created").toStdString());
                // The signed build must leave one signature chain in the target it began with, the
                // unsigned none, so signing too kept to that path.
                EXPECT_EQ(uitest::chainsOf(target), signedBuild ? 1 : 0);
            } else {
                EXPECT_EQ(said, ("File " + target
                                 + " was changed by another program while the SIS file was built; it was not replaced.")
                                    .toStdString());
                // The refusal has to leave the other program's bytes, not merely report them.
                EXPECT_EQ(cvtest::readFile(target), another.toUtf8());
            }
            EXPECT_TRUE(spinUntil([&] { return f.action("mnCompile")->isEnabled(); }, 10000)) << "menus back";
            // The next round then starts from a new window, without this one's session or target.
            Form1::unload();
            QApplication::processEvents();
        }
    }
}
