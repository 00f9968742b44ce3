// The target a build writes is the one it checked at its start, in the
// window as the program loads it, signed or not: Project Properties naming
// another file while the build runs (a note of the user's, the session's
// own file) redirects nothing, and a target that another program wrote, or
// made where there was none, while it ran is refused, naming it.
#include "app/MainCommands.h"
#include "packaging/ui/AutoSign.h"
#include "packaging/ui/BuildCommands.h"
#include "packaging/ui/Form16.h"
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
#include <QMap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <atomic>
#include <memory>

namespace {

using cvtest::spinUntil;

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
        mktest::writeKeyPair(dir + "key.pem", dir + "cert.pem", "secret");
    }
    void TearDown() override
    {
        if (released)
            *released = true;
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
        released = std::make_shared<std::atomic<bool>>(false);
        buildui::hooks.runAmbrik = cvtest::heldAmbrik(released, 1);
        QTest::keyClick(&f, Qt::Key_F3);
        ASSERT_TRUE(Module1::IsBuilding);
    }
    // Extras → Project Properties, Target SIS File typed over, OK.
    static void retargetInProperties(Form1 &f, const QString &path)
    {
        f.action("mnPP")->trigger();
        Form7 *p = Form7::loaded();
        ASSERT_NE(p, nullptr);
        ASSERT_TRUE(p->isVisible());
        QTest::keyClick(p->Text4, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(p->Text4, path);
        QTest::mouseClick(p->Command3, Qt::LeftButton);
        cvtest::settleEvents();
        ASSERT_EQ(f.session.OutputSisPath, path);
    }
    // The message that ended the build.
    QString ending()
    {
        const auto ended = [this] {
            for (const MessageRequest &m : ui.messages)
                if (m.text.endsWith(" created") || m.text.contains("was changed by another program"))
                    return true;
            return false;
        };
        if (!spinUntil(ended, 120000))
            return "no end: " + cvtest::messageTexts(ui).join(" | ") + " log: " + Form1::instance().Text2->toPlainText();
        return ui.messages.back().text;
    }
    ScriptedInteraction ui;
    QString dir;
    std::shared_ptr<std::atomic<bool>> released;
};

} // namespace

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
            ui.messageAnswers = {MsgAnswer::Yes};
            Form1 &f = window(signedBuild);
            const QByteArray session = cvtest::readFile(dir + "Proj.cpf");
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
            case Change::TargetMadeWhereNone:
                cvtest::writeFile(target, another.toUtf8());
                break;
            }
            *released = true;
            const std::string said = ending().toStdString();
            EXPECT_EQ(cvtest::readFile(note), "fifty bytes of the user's notes, kept as they are.");
            EXPECT_EQ(cvtest::readFile(dir + "Proj.cpf"), session);
            if (c.change == Change::PropertiesToNote || c.change == Change::PropertiesToSessionFile) {
                EXPECT_EQ(said, ("File " + target + " created").toStdString());
                EXPECT_EQ(uitest::chainsOf(target), signedBuild ? 1 : 0);
            } else {
                EXPECT_EQ(said, ("File " + target
                                 + " was changed by another program while the SIS file was built; it was not replaced.")
                                    .toStdString());
                EXPECT_EQ(cvtest::readFile(target), another.toUtf8());
            }
            EXPECT_TRUE(spinUntil([&] { return f.action("mnCompile")->isEnabled(); }, 10000)) << "menus back";
            Form1::unload();
            QApplication::processEvents();
        }
    }
}

// No file the build reads is ever its target, however the user names it:
// a link typed in the save dialog that leads to the signature's key or
// certificate, the key itself, the logo or an embedded package typed as
// the target in Project Properties. Each is refused at F3 with the
// message, before anything runs, and every file stays as it was; a link
// to the key put at the target while the build runs is refused at its end
// the same way, signed or not. The session as the user has it: relative
// names beside its file.
TEST_F(BuildTarget, NoFileTheBuildReadsIsEverItsTarget)
{
    cvtest::writeFile(dir + "logo.png", "the logo's bytes");
    cvtest::writeFile(dir + "emb.sis", mktest::smallPackage(0x10203041, 1));
    const QString script = ";Symbian OS 9.x\r\n&EN\r\n#{\"App\"},(0x10203040),1,0,0\r\n%{\"Vendor\"}\r\n:\"Vendor\"\r\n"
                           "=\"logo.png\",\"image/png\",\"\"\r\n@\"emb.sis\",(0x10203041)\r\n\""
                           + dir + "a.txt\"-\"!:\\data\\a.txt\"\r\n*\"key.pem\",\"cert.pem\",KEY=\"secret\"\r\n";
    const QStringList kept = {"key.pem", "cert.pem", "logo.png", "emb.sis", "a.txt"};
    QMap<QString, QByteArray> before;
    for (const QString &name : kept)
        before[name] = cvtest::readFile(dir + name);
    enum class Named { Dialog, Properties, LinkedWhileBuilding };
    const struct Case {
        const char *what;
        Named how;
        QString target; // as the user names it
        QString linkTo; // the file a link at the target leads to ("": no link)
        bool signedBuild = true;
    } cases[] = {
        {"a link to the key, in the save dialog", Named::Dialog, dir + "out2.sis", dir + "key.pem"},
        {"a link to the certificate, in the save dialog", Named::Dialog, dir + "out3.sis", dir + "cert.pem"},
        {"the key, in Project Properties", Named::Properties, dir + "key.pem", {}},
        {"the key by another path, in Project Properties", Named::Properties, dir + "./sub/../key.pem", {}},
        {"the logo, in Project Properties", Named::Properties, dir + "logo.png", {}},
        {"the embedded package, in Project Properties", Named::Properties, dir + "emb.sis", {}},
        {"a link to the key put there during a signed build", Named::LinkedWhileBuilding, dir + "ProjOut.sis",
         dir + "key.pem"},
        {"a link to the key put there during an unsigned build", Named::LinkedWhileBuilding, dir + "ProjOut.sis",
         dir + "key.pem", false},
    };
    QDir().mkpath(dir + "sub");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ui.messages.clear();
        ui.messageAnswers.clear();
        QFile::remove(dir + "out2.sis");
        QFile::remove(dir + "out3.sis");
        QFile::remove(dir + "ProjOut.sis");
        Form1 &f = window(c.signedBuild);
        ASSERT_EQ(f.Render(script), Form1::RenderStatus::Done);
        if (c.how == Named::Dialog) {
            ASSERT_TRUE(QFile::link(c.linkTo, c.target));
            Module1::WriteSetting("Corvane", "general", "asksavesis", "True");
            ui.fileAnswers.push_back({true, {c.target}, 0});
            ui.messageAnswers = {MsgAnswer::Yes}; // the dialog's "already exists"
            QTest::keyClick(&f, Qt::Key_F3);
            Module1::WriteSetting("Corvane", "general", "asksavesis", "False");
        } else if (c.how == Named::Properties) {
            ASSERT_NO_FATAL_FAILURE(retargetInProperties(f, c.target));
            f.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&f, 3000));
            QTest::keyClick(&f, Qt::Key_F3);
        } else {
            ASSERT_NO_FATAL_FAILURE(startHeld(f));
            ASSERT_TRUE(QFile::link(c.linkTo, c.target));
            *released = true;
            ASSERT_TRUE(spinUntil([&] { return !ui.messages.isEmpty(); }, 120000))
                << qPrintable(f.Text2->toPlainText());
        }
        // The save dialog asks its own question first.
        ASSERT_EQ(ui.messages.size(), c.how == Named::Dialog ? 2 : 1) << qPrintable(cvtest::messageTexts(ui).join(" | "));
        EXPECT_EQ(ui.messages.back().text.toStdString(),
                  ("File " + c.target + " is one of the files the package is built from\r\nPlease choose other target file")
                      .toStdString());
        EXPECT_EQ(ui.messages.back().icon, MsgIcon::Critical);
        if (c.how != Named::LinkedWhileBuilding)
            EXPECT_FALSE(f.state.IsBuildActive) << "nothing started";
        EXPECT_TRUE(spinUntil([&] { return f.action("mnCompile")->isEnabled(); }, 10000)) << "menus back";
        for (const QString &name : kept)
            EXPECT_EQ(cvtest::readFile(dir + name), before[name]) << qPrintable(name);
        if (!c.linkTo.isEmpty())
            EXPECT_TRUE(QFileInfo(c.target).isSymLink());
        Form1::unload();
        QApplication::processEvents();
    }
    // The session builds and signs to a target of its own.
    ui.messages.clear();
    QFile::remove(dir + "ProjOut.sis");
    Form1 &f = window(true);
    ASSERT_EQ(f.Render(script), Form1::RenderStatus::Done);
    QTest::keyClick(&f, Qt::Key_F3);
    EXPECT_EQ(ending().toStdString(), ("File " + dir + "ProjOut.sis created").toStdString());
    EXPECT_EQ(uitest::chainsOf(dir + "ProjOut.sis"), 1);
}
