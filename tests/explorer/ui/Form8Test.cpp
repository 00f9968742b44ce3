// The SIS Explorer window offscreen: the output box, Editor>>, a run and
// the close prompt during it, and a screenshot for looking at.

#include "dialogs/ui/Form10.h"
#include "explorer/ui/ExplorerHooks.h"
#include "explorer/ui/Form8.h"
#include "ExplorerPackages.h"
#include "shell/Module1.h"
#include "sis/legacy/writer/LegacySisWriter.h"
#include "TestSupport.h"
#include "WindowTestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QThread>

#include <atomic>

using explorertest::setSetting;
using explorertest::writePackage;

namespace {

int filesBelow(const QString &root)
{
    int n = 0;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++n;
    }
    return n;
}

} // namespace

TEST(Form8Window, OutputBoxRules)
{
    Form8::hooks().defaultExtractionFolder = [] { return QStringLiteral("/opt/corvane"); };
    Form8 f;
    const struct { QString typed, shown; } cases[] = {
        {"D:", "/opt/corvane/"}, {"", "/opt/corvane/"}, {"relative/x", "/opt/corvane/"},
        {"/out", "/out/"}, {"/out/", "/out/"},
    };
    for (const auto &c : cases) {
        f.Text1->setText(c.typed);
        f.Text1_LostFocus();
        EXPECT_EQ(f.Text1->text().toStdString(), c.shown.toStdString());
        EXPECT_EQ(Module1::ReadSetting("Corvane", "general", "extpath", "").toStdString(), c.shown.toStdString());
    }
    // The browser: a root changes nothing, a folder is taken with "/".
    ScriptedInteraction ui;
    ui.fileAnswers.push_back({true, {"/"}, 0});
    ui.fileAnswers.push_back({true, {"/data/x"}, 0});
    f.Command4_Click();
    EXPECT_EQ(f.Text1->text(), "/out/");
    f.Command4_Click();
    EXPECT_EQ(f.Text1->text(), "/data/x/");
    Form8::hooks() = {};
}

TEST(Form8Window, PendingFileAndEditorButton)
{
    EXPECT_EQ(explorer::pendingFileFrom({"/a b.sis"}, false, "1"), "/a b.sis");
    EXPECT_EQ(explorer::pendingFileFrom({"/a.sis", "/b.sis"}, false, "1"), "");
    EXPECT_EQ(explorer::pendingFileFrom({"/a.sis"}, true, "1"), "");
    EXPECT_EQ(explorer::pendingFileFrom({"/a.sis"}, false, "0"), "");

    setSetting("loadform", "0");
    {
        Form8 f;
        EXPECT_TRUE(f.Command7->isHidden());
    }
    setSetting("loadform", "1");
    Form8 f;
    EXPECT_FALSE(f.Command7->isHidden());
    // A pending file is shown at the activation, once.
    f.PendingExplorerFile = writePackage("p.sis", 100);
    f.show();
    EXPECT_TRUE(f.PendingExplorerFile.isEmpty());
    EXPECT_EQ(f.windowTitle(), "SIS Explorer - p.sis");
    EXPECT_GT(f.TreeView1->topLevelItemCount(), 0);
    EXPECT_TRUE(f.Command2->isEnabled());
}

TEST(Form8Window, CloseDuringARunStopsIt)
{
    const QString out = cvtest::testDir() + "/out/";
    QDir().mkpath(out);
    setSetting("extpath", out);
    Form8 f;
    f.show();
    f.RenderExplorerTree(writePackage("run.sis", 8 * 1024 * 1024));
    ASSERT_TRUE(f.Command2->isEnabled());
    explorertest::ReadPause pause(f.opened.package.source);
    ASSERT_TRUE(pause.ok);
    std::atomic<bool> &inBlock = pause.inBlock, &release = pause.release;
    ScriptedInteraction ui;
    f.Command2->click();
    ASSERT_TRUE(cvtest::spinUntil([&] { return inBlock.load(); }));
    EXPECT_FALSE(f.Command1->isEnabled());
    EXPECT_FALSE(f.progressBar->isHidden());
    if (!qEnvironmentVariable("CV_SCREENSHOT_DIR").isEmpty())
        f.grab().save(qEnvironmentVariable("CV_SCREENSHOT_DIR") + "/form8-run.png");

    ui.messageAnswers.push_back(MsgAnswer::Cancel);
    f.close();
    EXPECT_TRUE(f.isVisible());
    EXPECT_TRUE(f.running());
    ui.messageAnswers.push_back(MsgAnswer::Ok);
    f.close();
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(ui.messages.size(), 2);
    EXPECT_EQ(ui.messages[0].text, "Files extraction inprogress.  Do you want to exit?");
    release = true;
    f.waitForRun();
    EXPECT_FALSE(f.state.IsExtracting);
    EXPECT_TRUE(f.Command1->isEnabled());
    // big.bin was cut off; small.txt may have come first; no temporary file.
    EXPECT_FALSE(QFileInfo::exists(out + "bin/run/big.bin"));
    EXPECT_LE(filesBelow(out), 1);
}

TEST(Form8Window, ScreenshotWithFixture)
{
    CV_REQUIRE_FIXTURES();
    setSetting("loadform", "1");
    Form8 f;
    f.show();
    f.RenderExplorerTree(cvtest::fixture("sis/er5-IMAP4.SIS"));
    EXPECT_EQ(f.windowTitle(), "SIS Explorer - er5-IMAP4.SIS");
    EXPECT_EQ(f.TreeView1->topLevelItemCount(), 3);
    const QString shot = qEnvironmentVariable("CV_SCREENSHOT_DIR");
    if (!shot.isEmpty())
        f.grab().save(shot + "/form8-imap4.png");
}

TEST(Form8Window, PkgScriptInTheTextViewer)
{
    InstallExplorerHooks();
    Form8 f;
    f.RenderExplorerTree(writePackage("script.sis", 10));
    ASSERT_TRUE(f.Command6->isEnabled());
    f.Command6->click();
    ASSERT_NE(Form10::loaded(), nullptr);
    EXPECT_EQ(Form10::loaded()->windowTitle(), "Uncompiled PKG Script");
    EXPECT_EQ(Form10::loaded()->Text1->toPlainText(), QString(f.opened.RebuiltScript).replace("\r\n", "\n"));
    Form10::Unload();
    Form8::hooks() = {};
}
