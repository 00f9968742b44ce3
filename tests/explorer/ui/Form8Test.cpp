// The SIS Explorer window offscreen: the output box, Editor>>, a run and
// the close prompt during it, and a screenshot for looking at.

#include "dialogs/ui/Form10.h"
#include "explorer/ui/ExplorerHooks.h"
#include "explorer/ui/Form14.h"
#include "explorer/ui/Form8.h"
#include "ExplorerPackages.h"
#include "platform/RegistryStore.h"
#include "platform/files/FileWriterFault.h"
#include "ScreenShot.h"
#include "shell/Module1.h"
#include "sis/legacy/writer/LegacySisWriter.h"
#include "sis/sisx/writer/SisxWriter.h"
#include "TestSupport.h"
#include "WindowTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cerrno>

using explorertest::setSetting;
using explorertest::writePackage;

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
    EXPECT_TRUE(ui.messages.isEmpty());
    // A folder the settings cannot keep (a full disk) is said, not lost
    // without a word: the next run would open on the old one.
    const QString store = RegistryStore::currentUser().filePath();
    fileid::testing::setWriteFault([&](const QString &t) { return t == store ? ENOSPC : 0; });
    f.Text1->setText("/elsewhere");
    f.Text1_LostFocus();
    fileid::testing::setWriteFault({});
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages[0].text, "The output folder /elsewhere/ is not kept for the next run: Cannot write " + store
                                       + ": No space left on device");
    EXPECT_EQ(Module1::ReadSetting("Corvane", "general", "extpath", ""), "/data/x/");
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
    cvtest::shot(&f, "form8-run");
    f.progressBar->setValue(50); // as at half the run
    cvtest::shot(&f, "form8-run-half");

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
    EXPECT_LE(cvtest::filesBelow(out), 1);
}

// A stop given the moment the run is requested holds (the worker does not
// clear it as it starts); the next run starts unstopped.
TEST(Form8Window, StopRightAfterTheRequestHolds)
{
    const QString out = cvtest::testDir() + "/out/";
    QDir().mkpath(out);
    setSetting("extpath", out);
    Form8 f;
    f.show();
    ScriptedInteraction ui;
    f.RenderExplorerTree(writePackage("early.sis", 8 * 1024 * 1024));
    f.Command2->click();
    ASSERT_TRUE(f.running());
    f.state.IsExtractionAborted = true;   // as the main window's close guard does
    f.waitForRun();
    EXPECT_FALSE(QFileInfo::exists(out + "bin/early/big.bin"));
    EXPECT_TRUE(ui.messages.isEmpty());
    f.Command2->click();
    f.waitForRun();
    EXPECT_EQ(QFileInfo(out + "bin/early/big.bin").size(), 8 * 1024 * 1024);
    EXPECT_TRUE(QFileInfo::exists(out + "bin/early/small.txt"));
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
    cvtest::shot(&f, "form8-imap4");
    f.TreeView1->scrollToBottom();
    cvtest::shot(&f, "form8-imap4-end");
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

// Every Symbian 9 fixture: the caption, ListView7 from the reader's file
// table, and the tree with its keys, texts, bold roots and colours, all
// expanded; a malformed one gives no tree and no "Extract File".
TEST(Form8Window, SisxFixturesGiveTheirTrees)
{
    CV_REQUIRE_FIXTURES();
    const QDir dir(cvtest::fixture("sisx"));
    const QStringList files = dir.entryList({"*.sis", "*.SIS"}, QDir::Files, QDir::Name);
    ASSERT_GE(files.size(), 8);
    for (const QString &name : files) {
        SCOPED_TRACE(name.toStdString());
        Form8 f;
        f.RenderExplorerTree(dir.filePath(name));
        ASSERT_TRUE(f.opened.IsSisxPackage);
        if (name.startsWith("malformed-")) {
            EXPECT_EQ(f.TreeView1->topLevelItemCount(), 0);
            EXPECT_TRUE(f.ListView7.empty());
            EXPECT_FALSE(f.Command2->isEnabled());
            continue;
        }
        const auto &table = f.opened.sisx.fileTable;
        EXPECT_EQ(f.windowTitle(), "SIS Explorer - " + name);
        ASSERT_EQ(f.ListView7.size(), table.size());
        ASSERT_EQ(f.TreeView1->topLevelItemCount(), 2);
        QTreeWidgetItem *header = f.TreeView1->topLevelItem(0), *contents = f.TreeView1->topLevelItem(1);
        EXPECT_EQ(header->text(0), "SIS Header");
        EXPECT_EQ(header->data(0, Qt::UserRole).toString(), "header");
        EXPECT_TRUE(header->font(0).bold());
        EXPECT_EQ(header->foreground(0).color(), QColor(0, 0, 255));
        EXPECT_EQ(header->childCount(), f.opened.sisx.headerLines.size());
        EXPECT_EQ(contents->data(0, Qt::UserRole).toString(), "siscont");
        ASSERT_EQ(contents->childCount(), int(table.size()));
        for (int i = 0; i < contents->childCount(); ++i) {
            const QString key = QStringLiteral("fileno%1").arg(i + 1);
            QTreeWidgetItem *file = contents->child(i);
            EXPECT_EQ(file->text(0), QStringLiteral("File Index %1").arg(i + 1));
            EXPECT_EQ(file->data(0, Qt::UserRole).toString(), key);
            EXPECT_EQ(file->foreground(0).color(), QColor(255, 0, 0));
            EXPECT_FALSE(file->font(0).bold());
            EXPECT_TRUE(file->isExpanded());
            ASSERT_EQ(file->childCount(), 5);
            EXPECT_EQ(file->child(0)->data(0, Qt::UserRole).toString(), key + "source");
            EXPECT_EQ(file->child(0)->text(0), "Source: " + table[i].source);
            EXPECT_EQ(file->child(1)->text(0), "Target: " + table[i].target);
            EXPECT_EQ(file->child(2)->text(0), "Compressed Length: " + QString::number(table[i].length));
            EXPECT_EQ(file->child(3)->text(0), "Uncompressed Length: " + QString::number(table[i].uncompressedLength));
            EXPECT_EQ(file->child(4)->text(0), table[i].offset.isEmpty() ? QString("Offset: ") : "Offset: 0x" + table[i].offset);
            EXPECT_EQ(file->child(4)->data(0, Qt::UserRole).toString(), key + "offset");
        }
        EXPECT_TRUE(header->isExpanded());
        EXPECT_TRUE(contents->isExpanded() || table.empty());
        // A preinstalled package stores no data: nothing to extract.
        EXPECT_EQ(f.Command2->isEnabled(), !table.empty() && !name.startsWith("type-PA-"));
        EXPECT_TRUE(f.Command6->isEnabled());
    }
}

TEST(Form8Window, SecondFileLeavesNothingOfTheFirst)
{
    CV_REQUIRE_FIXTURES();
    Form8 f;
    f.RenderExplorerTree(cvtest::fixture("sisx/tsishelper-test1.sis"));
    ASSERT_FALSE(f.ListView7.empty());
    f.RenderExplorerTree(cvtest::fixture("sisx/malformed-tsignsis-corrupted.sis"));
    EXPECT_TRUE(f.ListView7.empty());
    EXPECT_EQ(f.TreeView1->topLevelItemCount(), 0);
    // An old-format package after a Symbian 9 one: its own tree only.
    f.RenderExplorerTree(cvtest::fixture("sisx/tsishelper-test1.sis"));
    f.RenderExplorerTree(writePackage("after.sis", 10));
    EXPECT_TRUE(f.ListView7.empty());
    EXPECT_EQ(f.TreeView1->topLevelItemCount(), 3);
    EXPECT_EQ(f.windowTitle(), "SIS Explorer - after.sis");
}

// The ".sisx" rename offer in the explorer's own open: only an accepted
// rename tells the main window the new name.
TEST(Form8Window, RenamedPackageIsReported)
{
    QStringList reported;
    Form8::hooks().packageRenamed = [&reported](const QString &p) { reported << p; };
    Form8 f;
    ScriptedInteraction ui;
    const QString offered = cvtest::testDir() + "/game.sisx";
    ASSERT_TRUE(QFile::rename(writePackage("kept.sis", 10), offered));
    ui.messageAnswers = {MsgAnswer::Cancel};
    f.RenderExplorerTree(offered);
    EXPECT_TRUE(reported.isEmpty());
    ui.messageAnswers = {MsgAnswer::Ok};
    f.RenderExplorerTree(offered);
    const QString renamed = cvtest::testDir() + "/game.sis";
    EXPECT_EQ(reported, QStringList{renamed});
    EXPECT_EQ(f.windowTitle(), "SIS Explorer - game.sis");
    EXPECT_EQ(f.opened.SisBaseName, "game");
    Form8::hooks() = {};
}

TEST(Form8Window, ScreenshotWithSisxFixture)
{
    CV_REQUIRE_FIXTURES();
    setSetting("loadform", "1");
    Form8 f;
    f.show();
    f.RenderExplorerTree(cvtest::fixture("sisx/tsishelper-test1.sis"));
    EXPECT_EQ(f.windowTitle(), "SIS Explorer - tsishelper-test1.sis");
    cvtest::shot(&f, "form8-tsishelper");
    // The files' part of the tree.
    ASSERT_EQ(f.TreeView1->topLevelItemCount(), 2);
    f.TreeView1->scrollToItem(f.TreeView1->topLevelItem(1), QAbstractItemView::PositionAtTop);
    cvtest::shot(&f, "form8-tsishelper-files");
}

// A node longer than the tree is wide (a file's source path) is shown
// whole: the tree scrolls sideways instead of cutting the text off.
TEST(Form8Window, LongNodesScrollSidewaysWhole)
{
    CV_REQUIRE_FIXTURES();
    Form8 f;
    f.show();
    f.RenderExplorerTree(cvtest::fixture("sisx/tsishelper-test1.sis"));
    QApplication::processEvents();
    QTreeWidget *tree = f.TreeView1;
    // The widest node: its text after the indentation of its level.
    int widest = 0;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        int depth = 1;
        for (QTreeWidgetItem *p = (*it)->parent(); p; p = p->parent())
            ++depth;
        const QVariant font = (*it)->data(0, Qt::FontRole);
        const QFontMetrics metrics(font.isValid() ? font.value<QFont>() : tree->font());
        widest = std::max(widest, depth * tree->indentation() + metrics.horizontalAdvance((*it)->text(0)));
    }
    ASSERT_GT(widest, tree->viewport()->width()) << "the fixture has nodes wider than the tree";
    EXPECT_GE(tree->columnWidth(0), widest);
    EXPECT_GT(tree->horizontalScrollBar()->maximum(), 0);
    // Another package's short nodes need no sideways scrolling.
    f.RenderExplorerTree(writePackage("short.sis", 10));
    QApplication::processEvents();
    EXPECT_LT(tree->columnWidth(0), widest);
}

// "Extract File" on a Symbian 9 package: the run's questions come to the
// replace prompt (the language-variant pairs share a path) and its end to
// the result face, whose closing changes nothing of the run.
TEST(Form8Window, SisxExtractFileAnswersThroughForm14)
{
    CV_REQUIRE_FIXTURES();
    const QString out = cvtest::testDir() + "/out/";
    QDir().mkpath(out);
    setSetting("extpath", out);
    InstallReplaceDialog(true);
    QStringList faces;
    QString header;
    Form14::onShown = [&](Form14 &d) {
        const bool prompt = d.Picture1->isVisible();
        faces << (prompt ? "prompt" : "result");
        if (prompt) {
            d.Command3->click();
        } else {
            header = d.Label1->text();
            d.Command1->click();
        }
    };
    Form8 f;
    f.show();
    f.RenderExplorerTree(cvtest::fixture("sisx/tsishelper-test1.sis"));
    ASSERT_TRUE(f.Command2->isEnabled());
    f.Command2->click();
    f.waitForRun();
    Form14::onShown = nullptr;
    explorer::ExtractionDialogs::setInstance(nullptr);

    ASSERT_FALSE(faces.isEmpty());
    EXPECT_EQ(faces.last(), "result");
    // Every file (language variants included) has a path of its own: no
    // file is written over another, so nothing is asked.
    EXPECT_EQ(faces.count("prompt"), 0);
    EXPECT_EQ(header, "The following files were extracted to " + out + "bin/tsishelper-test1");
    EXPECT_FALSE(f.state.IsExtractionAborted);
    EXPECT_GT(cvtest::filesBelow(out), 0);
}

// A Symbian 9 package without files: the header with its lines and an
// empty "SIS File Contents"; nothing to extract, the script to show.
TEST(Form8Window, SisxPackageWithoutFiles)
{
    const QString path = cvtest::testDir() + "/nofiles.sis";
    ASSERT_TRUE(cvtest::writeFile(path, sisx::writer::encodeSisx(sisx::writer::basicPackage(0xA0001236, "Empty"))));
    Form8 f;
    f.RenderExplorerTree(path);
    ASSERT_EQ(f.TreeView1->topLevelItemCount(), 2);
    EXPECT_EQ(f.TreeView1->topLevelItem(0)->text(0), "SIS Header");
    EXPECT_GT(f.TreeView1->topLevelItem(0)->childCount(), 0);
    EXPECT_EQ(f.TreeView1->topLevelItem(1)->text(0), "SIS File Contents");
    EXPECT_EQ(f.TreeView1->topLevelItem(1)->childCount(), 0);
    EXPECT_TRUE(f.ListView7.empty());
    EXPECT_FALSE(f.Command2->isEnabled());
    EXPECT_TRUE(f.Command6->isEnabled());
}

// The language variants of a Symbian 9 file are named as the preferences
// say (general\RepName) in the explorer too: with the two-letter code each
// variant is extracted to a file of its own, and the script names both.
TEST(Form8Window, SisxLanguageVariantsKeepApartAsThePreferencesSay)
{
    const QString out = cvtest::testDir() + "/out/";
    QDir().mkpath(out);
    setSetting("extpath", out);
    // The program-wide value: the stored one, or the main window's once an
    // earlier test has loaded it.
    setSetting("RepName", "2");
    const bool mainLoaded = Form1::isLoaded();
    if (mainLoaded)
        Form1::instance().state.SourceNameStyle = 2;
    ScriptedInteraction ui;
    Form8 f;
    f.RenderExplorerTree(explorertest::writeLanguageVariants("Langs.sis"));
    ASSERT_TRUE(f.Command2->isEnabled());
    f.Command2->click();
    f.waitForRun();
    EXPECT_EQ(explorertest::filesBelow(out), QStringList({"bin/Langs/data/lang_EN.txt", "bin/Langs/data/lang_FR.txt"}));
    EXPECT_EQ(cvtest::readFile(out + "bin/Langs/data/lang_EN.txt"), QByteArray("english"));
    EXPECT_EQ(cvtest::readFile(out + "bin/Langs/data/lang_FR.txt"), QByteArray("french"));
    for (const char *name : {"lang_EN.txt", "lang_FR.txt"})
        EXPECT_TRUE(f.opened.RebuiltScript.contains(out + "bin/Langs/data/" + name)) << name;
    if (mainLoaded)
        Form1::instance().state.SourceNameStyle = 0;
}

// "Path not found or invalid!" of a run into an unusable output folder (a
// file named bin in it), in either format: the box goes back to the
// program's folder, which gets its bin, and the next "Extract File" writes
// the package there.
TEST(Form8Window, FailurePathLeavesAFolderThatWorks)
{
    const QString program = cvtest::testDir() + "/program/";
    Form8::hooks().defaultExtractionFolder = [program] { return program; };
    const QString bad = cvtest::testDir() + "/x/";
    QDir().mkpath(bad);
    ASSERT_TRUE(cvtest::writeFile(bad + "bin", "\n"));
    sisx::writer::Package nine = sisx::writer::basicPackage(0xA0001250, "Nine");
    sisx::writer::addFile(nine.controller.install, nine.unit(0), "!:\\data\\one.txt", "one");
    const QString ninePath = cvtest::testDir() + "/Nine.sis";
    ASSERT_TRUE(cvtest::writeFile(ninePath, sisx::writer::encodeSisx(nine)));
    const struct
    {
        QString path;
        QStringList written;
    } cases[] = {
        {writePackage("legacy.sis", 100), {"legacy/big.bin", "legacy/small.txt"}},
        {ninePath, {"Nine/data/one.txt"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        QDir(program).removeRecursively();
        setSetting("extpath", bad);
        ScriptedInteraction ui;
        Form8 f;
        f.show();
        f.RenderExplorerTree(c.path);
        ASSERT_TRUE(f.Command2->isEnabled());
        QTest::mouseClick(f.Command2, Qt::LeftButton);
        f.waitForRun();
        ASSERT_FALSE(ui.messages.isEmpty());
        EXPECT_EQ(ui.messages[0].text, "Path not found or invalid!");
        EXPECT_EQ(ui.messages[0].icon, MsgIcon::Exclamation);
        EXPECT_EQ(f.Text1->text(), program);
        EXPECT_TRUE(QFileInfo(program + "bin").isDir());
        EXPECT_TRUE(f.Command1->isEnabled());
        EXPECT_TRUE(f.Command2->isEnabled());
        EXPECT_TRUE(QFileInfo(bad + "bin").isFile());

        ui.messages.clear();
        QTest::mouseClick(f.Command2, Qt::LeftButton);
        f.waitForRun();
        EXPECT_EQ(explorertest::filesBelow(program + "bin"), c.written);
        for (const auto &m : ui.messages)
            EXPECT_NE(m.text, "Path not found or invalid!");
    }
    Form8::hooks() = {};
}

// The output folder changed with "..." after the open: the files go to the
// new folder, and the tree's sources and the PKG script name it, in both
// formats.
TEST(Form8Window, PathsFollowTheOutputFolder)
{
    const QString before = cvtest::testDir() + "/before/", after = cvtest::testDir() + "/after/";
    QDir().mkpath(before);
    QDir().mkpath(after);
    for (const QString &path : {writePackage("Old.sis", 100), explorertest::writeLanguageVariants("Langs.sis")}) {
        SCOPED_TRACE(path.toStdString());
        QDir(after).removeRecursively();
        setSetting("extpath", before);
        ScriptedInteraction ui;
        Form8 f;
        f.show();
        f.RenderExplorerTree(path);
        ASSERT_TRUE(f.opened.RebuiltScript.contains(before));
        ui.fileAnswers.push_back({true, {after.chopped(1)}, 0});
        QTest::mouseClick(f.Command4, Qt::LeftButton);
        ASSERT_EQ(f.Text1->text(), after);
        QTest::mouseClick(f.Command2, Qt::LeftButton);
        f.waitForRun();
        EXPECT_FALSE(explorertest::filesBelow(after + "bin").isEmpty());
        EXPECT_TRUE(explorertest::filesBelow(before).isEmpty());
        EXPECT_TRUE(f.opened.RebuiltScript.contains(after));
        EXPECT_FALSE(f.opened.RebuiltScript.contains(before));
        // A Symbian 9 tree names each file's source path (an old-format
        // tree the name stored in the package).
        if (!path.endsWith("Langs.sis"))
            continue;
        QStringList sources;
        for (QTreeWidgetItemIterator it(f.TreeView1); *it; ++it) {
            if ((*it)->text(0).startsWith("Source: "))
                sources << (*it)->text(0);
        }
        EXPECT_EQ(sources.size(), 2);
        for (const QString &line : sources)
            EXPECT_TRUE(line.contains(after)) << line.toStdString();
    }
}

// Extract File on a package rewritten in place after it was opened (as
// `cp other.sis nc.sis` does) writes nothing and its one summary names the
// file; opened again, on a disk that cannot take big.bin, the one summary
// says the extraction was not complete, names big.bin with the system's
// reason and lists small.txt.
TEST(Form8Window, ExtractFileRefusesAChangedPackageAndNamesFilesNotWritten)
{
    const QString out = cvtest::testDir() + "/out/";
    QDir().mkpath(out);
    setSetting("extpath", out);
    Form8 f;
    f.show();
    const QString path = writePackage("nc.sis", 4000);
    const QByteArray other = cvtest::readFile(writePackage("other.sis", 5000));
    f.RenderExplorerTree(path);
    ASSERT_TRUE(f.Command2->isEnabled());
    ASSERT_TRUE(cvtest::writeFile(path, other));
    ScriptedInteraction ui;
    QTest::mouseClick(f.Command2, Qt::LeftButton);
    f.waitForRun();
    EXPECT_EQ(cvtest::filesBelow(out), 0);
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_TRUE(ui.messages[0].text.startsWith("The extraction was not complete: 0 of 2 files were extracted to "))
        << ui.messages[0].text.toStdString();
    // The package's line alone says what was not extracted and why.
    const QString said = ui.messages[0].text;
    EXPECT_TRUE(said.contains("\r\n\r\nNot extracted:\r\nFile " + path + " has changed since it was opened ("))
        << said.toStdString();
    EXPECT_TRUE(said.endsWith("): nothing more is extracted from it. Open it again to extract it.")) << said.toStdString();
    EXPECT_TRUE(f.Command1->isEnabled());

    f.RenderExplorerTree(path);
    ui.messages.clear();
    const QString big = out + "bin/nc/big.bin";
    fileid::testing::setWriteFault([&](const QString &p) { return p == big ? ENOSPC : 0; });
    QTest::mouseClick(f.Command2, Qt::LeftButton);
    f.waitForRun();
    fileid::testing::setWriteFault({});
    EXPECT_FALSE(QFileInfo::exists(big));
    EXPECT_TRUE(QFileInfo::exists(out + "bin/nc/small.txt"));
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages[0].text, "The extraction was not complete: 1 of 2 files were extracted to " + out
                                       + "bin/nc\r\n\r\nNot extracted:\r\nError while cutting " + big
                                       + ": No space left on device\r\n\r\nExtracted:\r\n" + out
                                       + "bin/nc/small.txt");
}

// Extract File of a package of twelve files onto a disk that cannot take
// two of them: one summary window, shown once at the end, its first line
// saying the extraction was not complete, naming the two with the system's
// reason before the ten written; no other box, and the bar at its end.
// Then every file there already: Yes at the first question, "No to all" at
// the second, and the summary says what was written and what was not.
TEST(Form8Window, OneSummaryAtTheEndOfAnExtractionThatFailedInPartOrWasStopped)
{
    const QString out = cvtest::testDir() + "/out/";
    QDir().mkpath(out);
    setSetting("extpath", out);
    Form8 f;
    f.show();
    f.RenderExplorerTree(explorertest::writeManyFiles("Web.sis", 12));
    ASSERT_TRUE(f.Command2->isEnabled());
    const QString folder = out + "bin/Web";
    const auto target = [&](int i) { return folder + QStringLiteral("/data/f%1.bin").arg(i, 2, 10, QLatin1Char('0')); };
    const QStringList failing = {target(4), target(11)};
    fileid::testing::setWriteFault([&](const QString &p) { return failing.contains(p) ? ENOSPC : 0; });

    ScriptedInteraction ui;
    InstallReplaceDialog(true);
    struct Seen {
        bool result;
        QString header, list, progress;
        int bar;
    };
    QList<Seen> seen;
    Form14::onShown = [&](Form14 &d) {
        const bool result = !d.Picture1->isVisible();
        seen << Seen{result, d.Label1->text(), d.Text1->toPlainText(), f.progressText->text(), f.progressBar->value()};
        if (result)
            QTest::mouseClick(d.Command1, Qt::LeftButton);                      // Close
        else
            QTest::mouseClick(seen.size() == 1 ? d.Command3 : d.Command6, Qt::LeftButton); // Yes, then No to all
    };
    QTest::mouseClick(f.Command2, Qt::LeftButton);
    f.waitForRun();
    fileid::testing::setWriteFault({});

    EXPECT_TRUE(ui.messages.isEmpty()) << ui.messages.value(0).text.toStdString();
    ASSERT_EQ(seen.size(), 1);
    EXPECT_TRUE(seen[0].result);
    EXPECT_EQ(seen[0].header, "The extraction was not complete: 10 of 12 files were extracted to " + folder);
    QStringList want = {"Not extracted:", "Error while cutting " + target(4) + ": No space left on device",
                        "Error while cutting " + target(11) + ": No space left on device", "", "Extracted:"};
    for (int i = 1; i <= 12; ++i)
        if (i != 4 && i != 11)
            want << target(i);
    EXPECT_EQ(seen[0].list, want.join('\n'));
    EXPECT_EQ(seen[0].progress, "Extracted 10 of 12 files") << "it said \"Extract file 12 of 12\"";
    EXPECT_EQ(seen[0].bar, 100);
    for (int i = 1; i <= 12; ++i)
        EXPECT_EQ(QFileInfo::exists(target(i)), i != 4 && i != 11) << i;

    // Every file there now: Yes, then "No to all" at the second question.
    for (int i : {4, 11})
        ASSERT_TRUE(cvtest::writeFile(target(i), "old"));
    seen.clear();
    QTest::mouseClick(f.Command2, Qt::LeftButton);
    f.waitForRun();
    Form14::onShown = nullptr;
    explorer::ExtractionDialogs::setInstance(nullptr);
    ASSERT_EQ(seen.size(), 3);
    EXPECT_FALSE(seen[0].result);
    EXPECT_FALSE(seen[1].result);
    ASSERT_TRUE(seen[2].result);
    EXPECT_EQ(seen[2].header, "The extraction was not complete: 1 of 12 files were extracted to " + folder);
    EXPECT_EQ(seen[2].list, "Not extracted:\nStopped at \"No to all\": 11 more file(s) not extracted\n\n"
                            "Extracted:\n" + target(1));
    EXPECT_EQ(cvtest::readFile(target(4)), "old");
    EXPECT_TRUE(ui.messages.isEmpty());
}
