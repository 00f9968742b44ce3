// A SIS file opened by type in the main window becomes its session: every
// fixture at its platform in Preview & Extract Mode, failed reads leaving
// the live session alone, the renamed file naming the session, the
// package tabs of a multi-package file, and the "-modified" output name
// after a change.
#include "explorer/ui/ExplorerHooks.h"
#include "explorer/ui/Form8.h"
#include "explorer/ui/MainWindowExtraction.h"
#include "ExplorerPackages.h"
#include "MainWindowFixture.h"
#include "mainwindow/ui/Form1.h"
#include "mainwindow/ui/TabStrip.h"
#include "platform/UserInteraction.h"
#include "session/PackageFile.h"
#include "session/SessionFile.h"
#include "platform/windowdir/WindowDirectory.h"
#include "shell/Module1.h"
#include "ScreenShot.h"
#include "SisxBundle.h"
#include "TestSupport.h"
#include "WindowTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

using explorertest::setSetting;
using explorertest::writePackage;

namespace {

class SessionFromSisWindow : public explorertest::MainWindowFixture
{
protected:
    ScriptedInteraction ui;

    static Form1 &window()
    {
        Form1 &f = Form1::instance();
        RegisterExtractionCommands(f);
        f.show();
        return f;
    }
    static session::OpenOutcome open(Form1 &f, const QString &path)
    {
        const session::OpenOutcome o = f.openPath(session::OpenEntry::DropOnWindow, path);
        QApplication::processEvents(); // the side panel is laid out once the open is adopted
        return o;
    }
    int messagesContaining(const QString &text) const
    {
        int n = 0;
        for (const MessageRequest &m : ui.messages)
            n += m.text.contains(text);
        return n;
    }
};

QStringList fixtureFiles(const QString &folder)
{
    return explorertest::fixtureFiles(folder, [](session::FileType t) { return t == session::FileType::SisFile; });
}

// Main carrying Alpha; each has a file of its own.
QString writeBundle(const QString &name)
{
    const QString path = cvtest::testDir() + "/" + name;
    cvtest::writeFile(path, sisxtest::mainWithAlpha());
    return path;
}

} // namespace

TEST_F(SessionFromSisWindow, EveryFixtureOpensAtItsPlatformAndFailuresChangeNothing)
{
    CV_REQUIRE_FIXTURES();
    Form1 &f = window();
    const struct { const char *folder; int platform; } folders[] = {{"sis", 0}, {"sisx", 1}};
    int opened = 0;
    for (const auto &folder : folders) {
        for (const QString &path : fixtureFiles(folder.folder)) {
            SCOPED_TRACE(path.toStdString());
            if (QFileInfo(path).fileName().startsWith("malformed-"))
                continue;
            ASSERT_EQ(open(f, path), session::OpenOutcome::Opened);
            ++opened;
            EXPECT_EQ(f.session.TargetPlatform, folder.platform);
            EXPECT_FALSE(f.session.IsEditMode);
            EXPECT_GT(f.session.tree.count(), 0);
            EXPECT_EQ(f.session.OpenedSisPath, path);
            EXPECT_EQ(f.session.OutputSisPath, QFileInfo(path).fileName());
            // The information block only in front of an old-format package.
            EXPECT_EQ(f.session.SessionScript.startsWith(";{Corvane Version"), folder.platform == 0);
            // The extract commands as the enabling table gives them.
            const bool extractable = f.session.ExtractableFileCount != 0;
            EXPECT_EQ(f.action("mnExtract")->isEnabled(), extractable);
            EXPECT_EQ(f.toolbarButton("extract")->isVisible(), extractable);
            EXPECT_EQ(f.state.TabScripts.size(), qMax(1, f.state.SisxPackageCount));
        }
    }
    EXPECT_GE(opened, 12);

    // A file that is no SIS file and the malformed ones leave the session.
    const QString good = cvtest::fixture("sis/er5-IMAP4.SIS");
    ASSERT_EQ(open(f, good), session::OpenOutcome::Opened);
    f.session.IsSessionSaved = true;
    const QString script = f.session.SessionScript;
    const int nodes = f.session.tree.count();
    const QString caption = f.XTab1->caption(0);
    const QString notSis = cvtest::testDir() + "/notsis.sis";
    cvtest::writeFile(notSis, QByteArray(300, 'z'));
    QStringList refused{notSis};
    for (const QString &path : fixtureFiles("sisx") + fixtureFiles("sis"))
        if (QFileInfo(path).fileName().startsWith("malformed-"))
            refused << path;
    ASSERT_GE(refused.size(), 2);
    for (const QString &path : refused) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(open(f, path), session::OpenOutcome::Failed);
        EXPECT_EQ(f.session.SessionScript, script);
        EXPECT_EQ(f.session.tree.count(), nodes);
        EXPECT_EQ(f.session.OpenedSisPath, good);
        EXPECT_EQ(f.session.SessionFilePath, "er5-IMAP4");
        EXPECT_EQ(f.session.TargetPlatform, 0);
        EXPECT_FALSE(f.session.IsEditMode);
        EXPECT_EQ(f.XTab1->caption(0), caption);
    }
}

TEST_F(SessionFromSisWindow, RenamedPackageNamesTheSession)
{
    Form1 &f = window();
    // An old-format package named ".sisx" beside a taken "game.sis": the
    // rename offer moves it to game1.sis.
    const QString taken = writePackage("game.sis", 10);
    const QString offered = cvtest::testDir() + "/game.sisx";
    ASSERT_TRUE(QFile::copy(writePackage("other.sis", 500), offered));
    ui.messageAnswers = {MsgAnswer::Ok};
    ASSERT_EQ(open(f, offered), session::OpenOutcome::Opened);
    const QString renamed = cvtest::testDir() + "/game1.sis";
    ASSERT_TRUE(QFileInfo::exists(renamed));
    ASSERT_FALSE(QFileInfo::exists(offered));
    EXPECT_EQ(f.session.OpenedSisPath, renamed);
    EXPECT_EQ(f.session.OutputSisPath, "game1.sis");
    EXPECT_EQ(f.session.SessionFilePath, "game1");
    EXPECT_EQ(f.XTab1->caption(0), "game1");
    EXPECT_TRUE(QFileInfo::exists(taken));
    // The next new session is named after it, and the script's sources lie
    // in the folder the extraction writes.
    EXPECT_EQ(f.state.settings.DefaultPackageName, "game1");
    EXPECT_TRUE(f.session.SessionScript.contains("bin/game1/big.bin")) << f.session.SessionScript.toStdString();
    EXPECT_FALSE(f.session.SessionScript.contains("bin/game/"));

    // "Extract All Files" reads the file the session names.
    f.runCommand("mnExtract_Click");
    waitForRun();
    EXPECT_EQ(cvtest::readFile(out + "bin/game1/big.bin").size(), 500);
}

// Status panel 5 tells the compile that made the opened session, never the
// one of the session before; a failed open leaves it.
TEST_F(SessionFromSisWindow, PanelFiveTellsTheNewCompile)
{
    Form1 &f = window();
    const QString stale = "Compiled 99999 bytes in 9.99 Seconds";
    f.setPanel(5, stale);
    ASSERT_EQ(open(f, writePackage("fresh.sis", 10)), session::OpenOutcome::Opened);
    EXPECT_TRUE(f.panelText(5).startsWith("Compiled ")) << f.panelText(5).toStdString();
    EXPECT_NE(f.panelText(5), stale);
    const QString shown = f.panelText(5);
    cvtest::shot(&f, "session-from-sis-panel5");

    const QString notSis = cvtest::testDir() + "/notsis.sis";
    cvtest::writeFile(notSis, QByteArray(300, 'z'));
    EXPECT_EQ(open(f, notSis), session::OpenOutcome::Failed);
    EXPECT_EQ(f.panelText(5), shown);

    f.setPanel(5, stale);
    const QString pkg = cvtest::testDir() + "/plain.pkg";
    cvtest::writeFile(pkg, "&EN\r\n#{\"Plain\"},(0x10203040),1,0,0\r\n");
    ASSERT_EQ(open(f, pkg), session::OpenOutcome::Opened);
    EXPECT_TRUE(f.panelText(5).startsWith("Compiled ")) << f.panelText(5).toStdString();
    EXPECT_NE(f.panelText(5), stale);

    // A session file and a package file end with the panel empty.
    const QString csd = cvtest::testDir() + "/plain.csd", cpf = cvtest::testDir() + "/plain.cpf";
    ASSERT_TRUE(session::SaveCSD(f.session, csd, f.session.SessionScript));
    ASSERT_TRUE(session::SaveXML(f.session, cpf, "1.0"));
    for (const QString &file : {csd, cpf}) {
        SCOPED_TRACE(file.toStdString());
        f.session.IsSessionSaved = true;
        f.setPanel(5, stale);
        ASSERT_EQ(open(f, file), session::OpenOutcome::Opened);
        EXPECT_EQ(f.panelText(5), "");
    }
}

TEST_F(SessionFromSisWindow, PackageTabsOfAMultiPackageFileSwitch)
{
    Form1 &f = window();
    ASSERT_EQ(open(f, writeBundle("bundle.sis")), session::OpenOutcome::Opened);
    EXPECT_EQ(f.state.SisxPackageCount, 2);
    EXPECT_EQ(f.state.PackageNames, (QStringList{"Main", "Alpha"}));
    ASSERT_EQ(f.XTab1->tabCount(), 2);
    EXPECT_EQ(f.state.TabScripts.value(0), f.session.SessionScript);
    EXPECT_EQ(f.XTab2->caption(3), "SISC");

    f.XTab1->setCurrentTab(1);
    EXPECT_EQ(messagesContaining("Information lost"), 0);
    EXPECT_EQ(f.state.ActiveTabIndex, 1);
    EXPECT_TRUE(f.session.SessionScript.contains("alpha.txt"));
    EXPECT_FALSE(f.session.SessionScript.contains("main.txt"));
    EXPECT_EQ(f.session.OutputSisPath, "Alpha");
    cvtest::shot(&f, "session-from-sis-package-tab-1");
    f.XTab1->setCurrentTab(0);
    EXPECT_EQ(messagesContaining("Information lost"), 0);
    EXPECT_TRUE(f.session.SessionScript.contains("main.txt"));

    // An old-format file opened next has one tab and no package scripts left.
    ASSERT_EQ(open(f, writePackage("plain.sis", 10)), session::OpenOutcome::Opened);
    EXPECT_EQ(f.XTab1->tabCount(), 1);
    EXPECT_EQ(f.state.SisxPackageCount, 0);
    EXPECT_TRUE(f.state.PackageNames.isEmpty());
}

TEST_F(SessionFromSisWindow, OneSavePromptAndTheModifiedNameAfterAChange)
{
    Form1 &f = window();
    ASSERT_EQ(open(f, writePackage("first.sis", 10)), session::OpenOutcome::Opened);
    f.session.IsSessionSaved = false;
    f.session.UndoIndex = 5;
    f.session.ProjectName = "kept?";
    cvtest::writeFile(Module1::ToolFolder + "undo.tmp", "x");
    ui.messageAnswers = {MsgAnswer::No};
    ASSERT_EQ(open(f, writePackage("game.sis", 10)), session::OpenOutcome::Opened);
    EXPECT_EQ(messagesContaining("has changed"), 1);
    EXPECT_TRUE(f.session.IsSessionSaved);
    EXPECT_EQ(f.session.UndoIndex, 0);
    EXPECT_EQ(f.session.ProjectName, "");
    EXPECT_FALSE(QFileInfo::exists(Module1::ToolFolder + "undo.tmp"));
    EXPECT_EQ(f.session.ExtractableFileCount, 2);
    EXPECT_EQ(f.XTab1->caption(0), "game");
    cvtest::shot(&f, "session-from-sis-information-block");

    // The first change: the package's files can no longer be extracted and
    // tab 0 shows the marked output name; a second change marks nothing more.
    f.SaveUndo();
    f.EnableMenu();
    EXPECT_EQ(f.session.OutputSisPath, "game-modified.sis");
    EXPECT_EQ(f.XTab1->caption(0), "game-modified.sis");
    EXPECT_EQ(f.session.ExtractableFileCount, 0);
    EXPECT_FALSE(f.action("mnExtract")->isEnabled());
    EXPECT_FALSE(f.toolbarButton("extract")->isVisible());
    f.SaveUndo();
    EXPECT_EQ(f.XTab1->caption(0), "game-modified.sis");

    // general\exportinfo off: no information block.
    setSetting("exportinfo", "False");
    ASSERT_EQ(open(f, writePackage("bare.sis", 10)), session::OpenOutcome::Opened);
    EXPECT_FALSE(f.session.SessionScript.contains("Corvane Version"));
}
