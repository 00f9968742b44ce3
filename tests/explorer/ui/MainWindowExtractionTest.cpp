// The main window's extraction: a SIS file opened into a Preview & Extract
// session, "Extract All Files" and the selected-entry commands run through
// the hidden explorer, the progress box during a run, and every end
// restoring the menus.
#include "packaging/ExportSis.h"
#include "packaging/ui/BuildCommands.h"
#include "explorer/ui/BatchFilesFace.h"
#include "explorer/ui/ExplorerHooks.h"
#include "explorer/ui/Form8.h"
#include "explorer/ui/Form14.h"
#include "explorer/ui/MainWindowExtraction.h"
#include "ExplorerPackages.h"
#include "MainWindowFixture.h"
#include "mainwindow/ui/Form1.h"
#include "mainwindow/ui/TabStrip.h"
#include "platform/UserInteraction.h"
#include "platform/files/FileWriterFault.h"
#include "platform/windowdir/WindowDirectory.h"
#include "preferences/ui/Form2.h"
#include "shell/Module1.h"
#include "sis/legacy/writer/LegacySisWriter.h"
#include "sis/sisx/writer/SisxWriter.h"
#include "ScreenShot.h"
#include "SisxControllers.h"
#include "TestSupport.h"
#include "WindowTestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>

using explorertest::filesBelow;
using explorertest::randomBytes;
using explorertest::setSetting;
using explorertest::writePackage;

namespace {

// The inode a path names now (0 for none).
inline quint64 inodeOf(const QString &path)
{
    struct stat st{};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? quint64(st.st_ino) : 0;
}

class MainWindowExtraction : public explorertest::MainWindowFixture
{
protected:
    ScriptedInteraction ui;

    Form1 &opened(const QString &path)
    {
        Form1 &f = Form1::instance();
        RegisterExtractionCommands(f);
        f.show();
        EXPECT_EQ(f.openPath(session::OpenEntry::DropOnWindow, path), session::OpenOutcome::Opened);
        return f;
    }
    static void expectIdle(Form1 &f)
    {
        EXPECT_FALSE(f.state.IsExtracting);
        EXPECT_TRUE(f.TreeView1->isEnabled());
        EXPECT_TRUE(f.Picture3->isHidden());
        EXPECT_TRUE(f.action("mnExtract")->isEnabled());
        EXPECT_TRUE(f.toolbarButton("extract")->isVisible());
    }
    static int nodeContaining(Form1 &f, const QString &text)
    {
        for (int i = 1; f.treeItem(i); ++i)
            if (f.treeItem(i)->text(0).contains(text, Qt::CaseInsensitive))
                return i;
        return 0;
    }
    // The real tools in the tool folder: builds and exports run makesis.
    void useRealTools()
    {
        m_realTools = true;
        ASSERT_NO_FATAL_FAILURE(explorertest::deployRealTools());
    }
    void TearDown() override
    {
        if (m_realTools) {
            buildui::StopBuild();
            Module1::AgentsDisabled = true;
        }
        explorertest::MainWindowFixture::TearDown();
    }
    // F3 into target, in Edit Mode (a click on the mode banner); the
    // message that ends the build.
    QString buildInto(Form1 &f, const QString &target)
    {
        if (!f.session.IsEditMode)
            QTest::mouseClick(f.Picture11, Qt::LeftButton);
        EXPECT_TRUE(f.session.IsEditMode);
        f.session.OutputSisPath = target;
        const int before = ui.messages.size();
        QTest::keyClick(&f, Qt::Key_F3);
        if (!cvtest::spinUntil([&] { return ui.messages.size() > before; }, 60000))
            return "no message; the log: " + f.Text2->toPlainText();
        return ui.messages.back().text;
    }
    // F8, and the exports of the embedded packages that follow the run.
    void extractAll(Form1 &f)
    {
        QTest::keyClick(&f, Qt::Key_F8);
        waitForRun();
        EXPECT_TRUE(cvtest::spinUntil([&] { return !build::ExportSisJob::anyRunning() && !f.state.IsExtracting; },
                                      60000));
    }

private:
    bool m_realTools = false;
};

} // namespace

TEST_F(MainWindowExtraction, OpenedPackageIsInPreviewModeAndExtractsWhole)
{
    Form1 &f = opened(writePackage("whole.sis", 3000));
    EXPECT_FALSE(f.session.IsEditMode);
    EXPECT_EQ(f.session.TargetPlatform, 0);
    EXPECT_EQ(f.session.ExtractableFileCount, 2);
    EXPECT_GT(f.session.tree.count(), 0);
    EXPECT_TRUE(f.action("mnExtract")->isEnabled());
    EXPECT_TRUE(f.toolbarButton("extract")->isVisible());
    // The explorer is not shown: the run goes through it hidden.
    f.runCommand("mnExtract_Click");
    ASSERT_NE(explorerWindow(), nullptr);
    EXPECT_FALSE(explorerWindow()->isVisible());
    waitForRun();
    EXPECT_EQ(filesBelow(out), QStringList({"bin/whole/big.bin", "bin/whole/small.txt"}));
    EXPECT_EQ(cvtest::readFile(out + "bin/whole/big.bin"), randomBytes(3000));
    EXPECT_EQ(cvtest::readFile(out + "bin/whole/small.txt"), QByteArray("small"));
    ASSERT_FALSE(ui.messages.isEmpty());
    expectIdle(f);
}

TEST_F(MainWindowExtraction, SelectedEntryCommands)
{
    Form1 &f = opened(writePackage("sel.sis", 100, 0x0001)); // release 6, zlib blocks
    const int node = nodeContaining(f, "small.txt");
    ASSERT_GT(node, 0);
    f.session.SelectedNodeIndex = node;

    // "Extract Selected File": that file alone, inflated.
    f.runCommand("mnExtractFile_Click");
    waitForRun();
    EXPECT_EQ(filesBelow(out), QStringList({"bin/sel/small.txt"}));
    EXPECT_EQ(cvtest::readFile(out + "bin/sel/small.txt"), QByteArray("small"));
    expectIdle(f);

    // "Extract Selected File As...": the Save dialog's name.
    const QString chosen = cvtest::testDir() + "/chosen.txt";
    ui.fileAnswers.push_back({true, {chosen}, 0});
    f.runCommand("mnExtractFileToFolder_Click");
    waitForRun();
    EXPECT_EQ(cvtest::readFile(chosen), QByteArray("small"));
    expectIdle(f);
}

TEST_F(MainWindowExtraction, ProgressBoxDuringARunAndMenusBackAtItsEnd)
{
    Form1 &f = opened(writePackage("run.sis", 4 * 1024 * 1024));
    explorertest::ReadPause pause(MainWindowPackage().package.source);
    ASSERT_TRUE(pause.ok);
    std::atomic<bool> &inBlock = pause.inBlock, &release = pause.release;
    // The explorer list's "Extract All" extracts the package as opened.
    f.runCommand("mnEtrA_Click");
    ASSERT_TRUE(cvtest::spinUntil([&] { return inBlock.load(); }));
    EXPECT_TRUE(f.state.IsExtracting);
    EXPECT_FALSE(f.TreeView1->isEnabled());
    EXPECT_FALSE(f.action("mnNew")->isEnabled());
    EXPECT_FALSE(f.toolbarButton("extract")->isEnabled());
    EXPECT_FALSE(f.Picture3->isHidden());
    // A second command while it runs starts nothing.
    f.runCommand("mnExtract_Click");
    cvtest::shot(&f, "form1-extracting");
    release = true;
    waitForRun();
    EXPECT_EQ(filesBelow(out), QStringList({"bin/run/big.bin", "bin/run/small.txt"}));
    expectIdle(f);
}

// A Symbian 9 package: "Extract All Files" and the selected-entry commands
// run its extraction through the hidden explorer; the progress box shows
// while it runs and every end restores the menus.
TEST_F(MainWindowExtraction, SymbianNinePackage)
{
    namespace sw = sisx::writer;
    sw::Package p = sw::basicPackage(0xA0001234, "Nine");
    const QByteArray big = randomBytes(4 * 1024 * 1024);
    sw::addFile(p.controller.install, p.unit(0), "!:\\data\\big.bin", big, 1, 0, false);
    sw::addFile(p.controller.install, p.unit(0), "!:\\sys\\bin\\small.exe", "small", 1, 0, true);
    const QString path = cvtest::testDir() + "/Nine.sis";
    ASSERT_TRUE(cvtest::writeFile(path, sw::encodeSisx(p)));
    Form1 &f = opened(path);
    EXPECT_EQ(f.session.TargetPlatform, 1);
    EXPECT_EQ(f.session.ExtractableFileCount, 2);
    ASSERT_TRUE(MainWindowPackage().IsSisxPackage);

    explorertest::ReadPause pause(MainWindowPackage().package.source);
    ASSERT_TRUE(pause.ok);
    f.runCommand("mnEtrA_Click");
    ASSERT_TRUE(cvtest::spinUntil([&] { return pause.inBlock.load(); }));
    EXPECT_TRUE(f.state.IsExtracting);
    EXPECT_FALSE(f.TreeView1->isEnabled());
    EXPECT_FALSE(f.toolbarButton("extract")->isEnabled());
    EXPECT_FALSE(f.Picture3->isHidden());
    pause.release = true;
    waitForRun();
    EXPECT_EQ(filesBelow(out), QStringList({"bin/Nine/data/big.bin", "bin/Nine/sys/bin/small.exe"}));
    EXPECT_EQ(cvtest::readFile(out + "bin/Nine/data/big.bin"), big);
    EXPECT_EQ(cvtest::readFile(out + "bin/Nine/sys/bin/small.exe"), QByteArray("small"));
    ASSERT_FALSE(ui.messages.isEmpty());
    EXPECT_TRUE(ui.messages.last().text.startsWith("The following files were extracted to " + out + "bin/Nine"));
    expectIdle(f);

    // "Extract All Files" reads the package again first.
    QDir(out).removeRecursively();
    f.runCommand("mnExtract_Click");
    waitForRun();
    EXPECT_EQ(filesBelow(out).size(), 2);
    expectIdle(f);

    // "Extract Selected File" and "Open...": that file alone.
    const int node = nodeContaining(f, "small.exe");
    ASSERT_GT(node, 0);
    f.session.SelectedNodeIndex = node;
    QDir(out).removeRecursively();
    f.runCommand("mnExtractFile_Click");
    waitForRun();
    EXPECT_EQ(filesBelow(out), QStringList({"bin/Nine/sys/bin/small.exe"}));
    EXPECT_EQ(ui.messages.last().text, "File extracted to " + out + "bin/Nine/sys/bin/small.exe\r\n");
    expectIdle(f);
    const QString chosen = cvtest::testDir() + "/chosen.exe";
    ui.fileAnswers.push_back({true, {chosen}, 0});
    f.runCommand("mnExtractFileToFolder_Click");
    waitForRun();
    EXPECT_EQ(cvtest::readFile(chosen), QByteArray("small"));
    expectIdle(f);
}

// "Extract Selected File" of a file that exists, answered "No" on the
// replace face: the old file stays and the run ends quietly, in both
// package formats (no claim that the SIS files are corrupted).
TEST_F(MainWindowExtraction, SelectedFileAnsweredNoEndsQuietly)
{
    namespace sw = sisx::writer;
    sw::Package nine = sw::basicPackage(0xA0001235, "NineNo");
    sw::addFile(nine.controller.install, nine.unit(0), "!:\\sys\\bin\\small.exe", "small", 1, 0, true);
    const QString ninePath = cvtest::testDir() + "/NineNo.sis";
    ASSERT_TRUE(cvtest::writeFile(ninePath, sw::encodeSisx(nine)));
    const struct {
        const char *name;
        QString path, node, target;
    } packages[] = {
        {"old format", writePackage("oldno.sis", 100), "small.txt", "bin/oldno/small.txt"},
        {"Symbian 9", ninePath, "small.exe", "bin/NineNo/sys/bin/small.exe"},
    };
    InstallReplaceDialog(true);
    struct Restore {
        ~Restore()
        {
            Form14::onShown = nullptr;
            explorer::ExtractionDialogs::setInstance(nullptr);
        }
    } restore;
    int faces = 0;
    Form14::onShown = [&](Form14 &d) {
        ++faces;
        d.Command5->click();
    };
    for (const auto &p : packages) {
        SCOPED_TRACE(p.name);
        Form1 &f = opened(p.path);
        const int node = nodeContaining(f, p.node);
        ASSERT_GT(node, 0);
        f.session.SelectedNodeIndex = node;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(out + p.target).path()));
        ASSERT_TRUE(cvtest::writeFile(out + p.target, "old"));
        faces = 0;
        ui.messages.clear();
        f.runCommand("mnExtractFile_Click");
        waitForRun();
        EXPECT_EQ(faces, 1);
        EXPECT_EQ(cvtest::readFile(out + p.target), QByteArray("old"));
        QStringList texts;
        for (const MessageRequest &m : ui.messages)
            texts << m.text;
        EXPECT_TRUE(texts.isEmpty()) << texts.join("|").toStdString();
        expectIdle(f);
    }
}

// A Symbian 9 run over every file names a file it could not write once,
// in its summary, and shows no box of its own for it, "Ignored process
// error" of the Batch Files face ticked or not.
TEST_F(MainWindowExtraction, AFileNotWrittenIsNamedInTheSummaryOnly)
{
    namespace sw = sisx::writer;
    sw::Package p = sw::basicPackage(0xA0001239, "Broken");
    sw::addFile(p.controller.install, p.unit(0), "!:\\data\\a.bin", "stored bytes", 1, 0, false);
    const QString path = cvtest::testDir() + "/Broken.sis";
    ASSERT_TRUE(cvtest::writeFile(path, sw::encodeSisx(p)));
    Form1 &f = opened(path);
    ASSERT_EQ(MainWindowPackage().sisx.fileTable.size(), 1u);
    // The block lies past the file's end.
    MainWindowPackage().sisx.fileTable[0].offset = "FFFFFF";
    const auto summaries = [this] {
        int n = 0;
        for (const MessageRequest &m : ui.messages) {
            EXPECT_FALSE(m.text.startsWith("Error while cutting ")) << "a box of its own";
            n += m.text.startsWith("The extraction was not complete: 0 of 1 files")
                 && m.text.count("Error while cutting ") == 1;
        }
        return n;
    };
    f.runCommand("mnEtrA_Click");
    waitForRun();
    EXPECT_EQ(summaries(), 1);
    BatchFilesFace::of(Form2::instance()).Check15->setChecked(true);
    f.runCommand("mnEtrA_Click");
    waitForRun();
    EXPECT_EQ(summaries(), 2);
    EXPECT_TRUE(filesBelow(out).isEmpty());
    expectIdle(f);
    Form2::unload();
}

TEST_F(MainWindowExtraction, ProgressBoxDrawing)
{
    Form1 &f = Form1::instance();
    f.show();
    f.Picture3->resize(200, 20);
    // A quarter grey, the rest the box's own colour; nothing while the explorer shows.
    Form8::hooks().drawMainProgress({true, 25, "Extract file 3 of 12"});
    EXPECT_FALSE(f.Picture3->isHidden());
    const QImage img = f.Picture3->grab().toImage();
    EXPECT_EQ(img.pixelColor(5, 2), QColor(0xC0, 0xC0, 0xC0));
    EXPECT_NE(img.pixelColor(195, 2), QColor(0xC0, 0xC0, 0xC0));
    const struct { int percent; bool explorerVisible, batch, draws; } cases[] = {
        {100, false, false, true}, {101, false, false, false}, {-1, false, false, false},
        {50, true, false, false},  {50, false, true, false},
    };
    for (const auto &c : cases) {
        explorer::ExtractionState s;
        s.IsBatchExtracting = c.batch;
        EXPECT_EQ(explorer::ProgressTask(c.percent, c.explorerVisible, s).draw, c.draws) << c.percent;
    }
}

// The progress box counts each run from its start: the first replace
// question of a run, and the failure message of a run that cannot make its
// folders, show none of the run before ("Extract file 2 of 2", "2 of 1").
TEST_F(MainWindowExtraction, ProgressCountsStartAtEachRun)
{
    const QString program = cvtest::testDir() + "/program/";
    Form8::hooks().defaultExtractionFolder = [program] { return program; };
    QStringList drawn;
    const auto draw = Form8::hooks().drawMainProgress;
    Form8::hooks().drawMainProgress = [&drawn, draw](const explorer::ProgressDrawing &d) {
        drawn << d.text;
        draw(d);
    };
    struct Watch : ScriptedInteraction {
        const QStringList *drawn = nullptr;
        QStringList shownAt; // the progress text while each message is shown
        MsgAnswer message(const MessageRequest &r) override
        {
            shownAt << (drawn->isEmpty() ? QString() : drawn->last()) + " | " + r.text.section('\n', 0, 0);
            return ScriptedInteraction::message(r);
        }
    } watch;
    watch.drawn = &drawn;

    namespace w = sis::legacy::writer;
    w::Package one;
    one.options = 0x0009;
    w::FileRecord only;
    only.source = "only";
    only.target = "!:\\only.txt";
    only.blocks = {"only"};
    one.records = {only};
    const QString onePath = cvtest::testDir() + "/one.sis";
    ASSERT_TRUE(cvtest::writeFile(onePath, w::writeLegacySis(one)));

    // Two files written; then the same package again: its first file is
    // asked about before anything of this run is written.
    Form1 &f = opened(writePackage("two.sis", 100));
    f.runCommand("mnExtract_Click");
    waitForRun();
    ASSERT_EQ(filesBelow(out).size(), 2);
    watch.shownAt.clear();
    f.runCommand("mnExtract_Click");
    waitForRun();
    ASSERT_FALSE(watch.shownAt.isEmpty());
    EXPECT_TRUE(watch.shownAt.first().startsWith("Extract file 0 of 2 | ")) << qPrintable(watch.shownAt.join('\n'));

    // A one-file package into a folder that cannot be made.
    const QString bad = cvtest::testDir() + "/x/";
    QDir().mkpath(bad);
    ASSERT_TRUE(cvtest::writeFile(bad + "bin", "\n"));
    setSetting("extpath", bad);
    ASSERT_EQ(f.openPath(session::OpenEntry::DropOnWindow, onePath), session::OpenOutcome::Opened);
    watch.shownAt.clear();
    f.runCommand("mnExtract_Click");
    waitForRun();
    EXPECT_EQ(watch.shownAt.join('\n').toStdString(), "Extract file 0 of 1 | Path not found or invalid!");
    expectIdle(f);
}

// While Extract Selected File asks about a file already there, the status
// line shows no count of the package's files ("Extract file 0 of 2"): the
// run is over one entry, and its progress box is not shown at all.
TEST_F(MainWindowExtraction, ExtractSelectedFileShowsNoFileCount)
{
    QStringList drawn;
    const auto draw = Form8::hooks().drawMainProgress;
    Form8::hooks().drawMainProgress = [&drawn, draw](const explorer::ProgressDrawing &d) {
        drawn << d.text;
        draw(d);
    };
    struct Watch : ScriptedInteraction {
        std::function<QString()> statusLine;
        QStringList shownAt; // what the status line showed while each box was up
        MsgAnswer message(const MessageRequest &r) override
        {
            shownAt << statusLine() + " | " + r.text.section('\n', 0, 0);
            return r.buttons == MsgButtons::YesNoCancel ? MsgAnswer::No : ScriptedInteraction::message(r);
        }
    } watch;
    Form1 &f = opened(writePackage("two.sis", 100));
    watch.statusLine = [&f, &drawn] { return f.Picture3->isVisible() ? drawn.value(drawn.size() - 1) : QString(); };
    const int node = nodeContaining(f, "small.txt");
    ASSERT_GT(node, 0);
    ASSERT_TRUE(QDir().mkpath(out + "bin/two"));
    ASSERT_TRUE(cvtest::writeFile(out + "bin/two/small.txt", "old"));
    f.TreeView1->setCurrentItem(f.treeItem(node));
    f.session.SelectedNodeIndex = node;
    f.runCommand("mnExtractFile_Click");
    waitForRun();
    ASSERT_EQ(watch.shownAt.size(), 1) << qPrintable(watch.shownAt.join('\n'));
    EXPECT_TRUE(watch.shownAt.first().startsWith(" | File '")) << qPrintable(watch.shownAt.first());
    EXPECT_TRUE(drawn.isEmpty()) << qPrintable(drawn.join('\n'));
    EXPECT_EQ(cvtest::readFile(out + "bin/two/small.txt"), QByteArray("old"));
    Form8::hooks().drawMainProgress = draw;
    expectIdle(f);
}

// A package with an embedded package, opened, "Extract All Files" and
// "Build SIS File" at once: Extract All has built the embedded package
// where the session's embedded-SIS line names it, so the build finds it.
TEST_F(MainWindowExtraction, ExtractAllThenBuildAPackageWithAnEmbeddedPackage)
{
    CV_REQUIRE_FIXTURES();
    useRealTools();
    const QString path = cvtest::testDir() + "/tsishelper-test1.sis";
    ASSERT_TRUE(QFile::copy(cvtest::fixture("sisx/tsishelper-test1.sis"), path));
    Form1 &f = opened(path);
    const QString embedded = out + "bin/tsishelper-test1/Embedded Components/Sub-EN.sis";
    ASSERT_TRUE(f.session.SessionScript.contains("@\"" + embedded + "\"")) << qPrintable(f.session.SessionScript);

    f.runCommand("mnExtract_Click");
    waitForRun();
    ASSERT_TRUE(cvtest::spinUntil([&] { return QFileInfo::exists(embedded) && !build::ExportSisJob::anyRunning(); },
                                  60000));
    const std::optional<sisx::Controller> sub = sisxtest::controllerOf(cvtest::readFile(embedded));
    ASSERT_TRUE(sub.has_value());
    EXPECT_EQ(sub->info.uid, 0x10000002u);
    for (const MessageRequest &m : ui.messages)
        EXPECT_FALSE(m.text.startsWith("Error while export")) << qPrintable(m.text);

    const QString target = cvtest::testDir() + "/rebuilt.sis";
    f.session.OutputSisPath = target;
    const int before = ui.messages.size();
    f.runCommand("mnBuild_Click");
    ASSERT_TRUE(cvtest::spinUntil([&] { return ui.messages.size() > before; }, 60000));
    EXPECT_EQ(ui.messages.back().text, "File " + target + " created") << qPrintable(f.Text2->toPlainText());
    const std::optional<sisx::Controller> rebuilt = sisxtest::controllerOf(cvtest::readFile(target));
    ASSERT_TRUE(rebuilt.has_value());
    int controllers = 0;
    for (const sisxtest::PlacedFile &p : sisxtest::placedFiles(*rebuilt))
        controllers = qMax(controllers, p.package.startsWith("0.") ? 1 : 0);
    EXPECT_EQ(controllers, 1) << "the embedded package is in the rebuilt one";
}

// Two versions of one runtime, both named "Runtime", in the two branches of
// a condition block: two tabs that say which file each is exported to, F8
// builds each into a file of its own, and F3 builds a package that embeds
// each version with its own file. "Export SIS File" of the second writes
// the file its embedded-SIS line names.
TEST_F(MainWindowExtraction, TwoEmbeddedPackagesOfOneNameStayTwo)
{
    useRealTools();
    namespace sw = sisx::writer;
    sw::Package p = sw::basicPackage(0xE0000020, "Main");
    p.data.resize(3);
    const auto runtime = [&p](int version) {
        sisx::Controller c = sw::basicController(0xE0000021, "Runtime");
        c.info.version.major = version;
        c.dataIndex = quint32(version);
        sw::addFile(c.install, p.unit(size_t(version)), "!:\\data\\runtime\\same.txt",
                    "version " + QByteArray::number(version));
        return c;
    };
    sisx::IfBlock block;
    block.condition = sw::exists("c:\\sys\\bin\\old.dll");
    block.body.controllers = {runtime(1)};
    sisx::ElseIfBranch otherwise;
    otherwise.condition = sw::negate(sw::number(0));
    otherwise.body.controllers = {runtime(2)};
    block.elseIfs = {otherwise};
    p.controller.install.ifs = {block};
    const QString path = cvtest::testDir() + "/main.sis";
    ASSERT_TRUE(cvtest::writeFile(path, sw::encodeSisx(p)));

    Form1 &f = opened(path);
    RegisterToolCommands(f);
    ASSERT_EQ(f.XTab1->tabCount(), 3);
    EXPECT_EQ(f.XTab1->caption(1).toStdString(), "Runtime.sis");
    EXPECT_EQ(f.XTab1->caption(2).toStdString(), "Runtime_2.sis");
    const QString folder = out + "bin/main/Embedded Components/";
    extractAll(f);
    for (const MessageRequest &m : ui.messages)
        EXPECT_FALSE(m.text.startsWith("Error while export")) << qPrintable(m.text);
    for (const QString &file : {"Runtime.sis", "Runtime_2.sis"}) {
        const std::optional<sisx::Controller> c = sisxtest::controllerOf(cvtest::readFile(folder + file));
        ASSERT_TRUE(c.has_value()) << qPrintable(file);
        EXPECT_EQ(c->info.version.major, file == QLatin1String("Runtime.sis") ? 1 : 2) << qPrintable(file);
    }

    const QString target = cvtest::testDir() + "/rebuilt.sis";
    ASSERT_EQ(buildInto(f, target).toStdString(), ("File " + target + " created").toStdString())
        << qPrintable(f.Text2->toPlainText());
    const std::optional<sisx::Controller> rebuilt = sisxtest::controllerOf(cvtest::readFile(target));
    ASSERT_TRUE(rebuilt.has_value());
    EXPECT_EQ(sisxtest::embeddedPackages(*rebuilt), QStringList({"0xe0000021 1.0.0", "0xe0000021 2.0.0"}));

    // "Export SIS File" of the second "Runtime" (package 2: the package
    // list's second row).
    QFile::remove(folder + "Runtime_2.sis");
    f.TreeView7->setCurrentItem(Form1::treeNodes(f.TreeView7).value(1));
    const int before = ui.messages.size();
    f.runCommand("mnExportSIS_Click");
    ASSERT_TRUE(cvtest::spinUntil([&] { return ui.messages.size() > before; }, 60000));
    EXPECT_EQ(ui.messages.back().text.toStdString(), ("File " + folder + "Runtime_2.sis ready exported.").toStdString());
    const std::optional<sisx::Controller> second = sisxtest::controllerOf(cvtest::readFile(folder + "Runtime_2.sis"));
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->info.version.major, 2);
}

// A run into an output folder that cannot be made ("x/bin" is a file) says
// "Path not found or invalid!" and puts the folder back to the program's;
// the session follows it: its sources, its embedded-SIS lines and its
// package tabs name the program's folder, so the next F8 extracts and
// builds the embedded packages there and F3 builds the session.
TEST_F(MainWindowExtraction, SessionFollowsTheOutputFolderPutBack)
{
    CV_REQUIRE_FIXTURES();
    useRealTools();
    const QString program = cvtest::testDir() + "/program/";
    Form8::hooks().defaultExtractionFolder = [program] { return program; };
    const QString bad = cvtest::testDir() + "/x/";
    QDir().mkpath(bad);
    ASSERT_TRUE(cvtest::writeFile(bad + "bin", "\n"));
    for (const QString name : {"tsignsis-simple.sis", "tsishelper-test1.sis"}) {
        SCOPED_TRACE(name.toStdString());
        setSetting("extpath", bad);
        const QString path = cvtest::testDir() + "/" + name;
        ASSERT_TRUE(QFile::copy(cvtest::fixture("sisx/" + name), path));
        // The session built before is not saved.
        if (!Form1::instance().session.IsSessionSaved)
            ui.messageAnswers = {MsgAnswer::No};
        Form1 &f = opened(path);
        const QString base = QFileInfo(path).completeBaseName();
        ASSERT_TRUE(f.session.SessionScript.contains("\"" + bad + "bin/" + base + "/"));

        ui.messages.clear();
        extractAll(f);
        ASSERT_FALSE(ui.messages.isEmpty());
        EXPECT_EQ(ui.messages[0].text.toStdString(), "Path not found or invalid!");
        EXPECT_EQ(Module1::ReadSetting("Corvane", "general", "extpath", QString()).toStdString(), program.toStdString());
        EXPECT_TRUE(f.session.SessionScript.contains("\"" + program + "bin/" + base + "/"))
            << qPrintable(f.session.SessionScript);
        for (const QString &script : f.state.TabScripts + QStringList{f.session.SessionScript})
            EXPECT_FALSE(script.contains(bad)) << qPrintable(script);
        EXPECT_FALSE(MainWindowPackage().sisx.embeddedComponentsFolder.startsWith(bad));

        ui.messages.clear();
        extractAll(f);
        for (const MessageRequest &m : ui.messages)
            EXPECT_FALSE(m.text.startsWith("Error while export")) << qPrintable(m.text);
        const QString target = cvtest::testDir() + "/" + base + "-rebuilt.sis";
        EXPECT_EQ(buildInto(f, target).toStdString(), ("File " + target + " created").toStdString())
            << qPrintable(f.Text2->toPlainText());
    }

    // An old-format package's sources follow the same way; the next F8
    // extracts below the program's folder.
    setSetting("extpath", bad);
    ui.messageAnswers = {MsgAnswer::No};
    Form1 &f = opened(writePackage("old.sis", 100));
    ASSERT_TRUE(f.session.SessionScript.contains("\"" + bad + "bin/old/"));
    ui.messages.clear();
    extractAll(f);
    ASSERT_FALSE(ui.messages.isEmpty());
    EXPECT_EQ(ui.messages[0].text.toStdString(), "Path not found or invalid!");
    EXPECT_FALSE(f.session.SessionScript.contains(bad)) << qPrintable(f.session.SessionScript);
    EXPECT_TRUE(f.session.SessionScript.contains("\"" + program + "bin/old/small.txt\""))
        << qPrintable(f.session.SessionScript);
    extractAll(f);
    EXPECT_EQ(filesBelow(program + "bin/old"), QStringList({"big.bin", "small.txt"}));
}

TEST_F(MainWindowExtraction, FailedOpensAndReReads)
{
    // A file that is no SIS file opens nothing and keeps the session.
    const QString bad = cvtest::testDir() + "/bad.sis";
    cvtest::writeFile(bad, QByteArray(64, 'x'));
    Form1 &f = Form1::instance();
    RegisterExtractionCommands(f);
    f.show();
    EXPECT_EQ(f.openPath(session::OpenEntry::DropOnWindow, bad), session::OpenOutcome::Failed);
    EXPECT_TRUE(f.session.IsEditMode);
    EXPECT_TRUE(f.session.SessionFilePath.isEmpty());

    // "Extract All Files" reads the package again: gone, nothing is extracted.
    const QString gone = writePackage("gone.sis", 10);
    ASSERT_EQ(f.openPath(session::OpenEntry::DropOnWindow, gone), session::OpenOutcome::Opened);
    QFile::remove(gone);
    f.runCommand("mnExtract_Click");
    waitForRun();
    EXPECT_TRUE(filesBelow(out).isEmpty());
    EXPECT_FALSE(f.state.IsExtracting);
}

TEST_F(MainWindowExtraction, FixturesOpenAtTheirPlatform)
{
    CV_REQUIRE_FIXTURES();
    Form1 &f = Form1::instance();
    RegisterExtractionCommands(f);
    f.show();
    // A Symbian 9 package opened for preview starts its signature listing.
    QStringList listed;
    Form8::hooks().listSignatures = [&listed](const QString &path) { listed << path; };
    const struct { const char *file; int platform; bool opens; } cases[] = {
        {"sis/er5-IMAP4.SIS", 0, true},
        {"sisx/tsignsis-simple.sis", 1, true},
        {"sisx/malformed-tsignsis-corrupted.sis", 0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        listed.clear();
        const auto outcome = f.openPath(session::OpenEntry::DropOnWindow, cvtest::fixture(c.file));
        EXPECT_EQ(outcome == session::OpenOutcome::Opened, c.opens);
        EXPECT_EQ(listed, c.platform == 1 ? QStringList{cvtest::fixture(c.file)} : QStringList{});
        if (!c.opens)
            continue;
        EXPECT_EQ(f.session.TargetPlatform, c.platform);
        EXPECT_FALSE(f.session.IsEditMode);
        EXPECT_GT(f.session.tree.count(), 0);
    }
}

TEST_F(MainWindowExtraction, ClosingTheExplorerClosesOnlyASavedSession)
{
    Form1 &f = opened(writePackage("keep.sis", 10));
    f.action("mnBatchExtraction")->setEnabled(false);
    // Changes not saved (made through "Editor>>"): the session stays.
    Form1::LoadExplorerForm();
    f.session.IsSessionSaved = false;
    explorerWindow()->close();
    EXPECT_FALSE(f.session.SessionFilePath.isEmpty());
    EXPECT_GT(f.session.tree.count(), 0);
    EXPECT_TRUE(f.TreeView1->isVisible()) << "the kept session keeps its tree";
    EXPECT_TRUE(f.action("mnBatchExtraction")->isEnabled());
    // Saved: closed, the main window's package released.
    Form1::LoadExplorerForm();
    f.session.IsSessionSaved = true;
    explorerWindow()->close();
    EXPECT_TRUE(f.session.SessionFilePath.isEmpty());
    EXPECT_FALSE(f.TreeView1->isVisible());
    EXPECT_EQ(MainWindowPackage().outcome, explorer::OpenOutcome::Missing);
    EXPECT_TRUE(f.isVisible());
}

// F3 onto a full disk: no "created"; the build's error names the target and
// the system's reason, and the package built before stays byte-identical.
TEST_F(MainWindowExtraction, ABuildThatCannotWriteItsTargetKeepsTheOldOne)
{
    useRealTools();
    Form1 &f = opened(writePackage("tiny.sis", 300));
    extractAll(f);
    const QString target = cvtest::testDir() + "/tiny-rebuilt.sis";
    ASSERT_EQ(buildInto(f, target).toStdString(), ("File " + target + " created").toStdString())
        << qPrintable(f.Text2->toPlainText());
    const QByteArray before = cvtest::readFile(target);
    ASSERT_FALSE(before.isEmpty());

    fileid::testing::setWriteFault([&](const QString &path) { return path == target ? ENOSPC : 0; });
    const QString said = buildInto(f, target);
    fileid::testing::setWriteFault({});
    EXPECT_TRUE(said.startsWith("Error to build SIS file")) << qPrintable(said);
    EXPECT_TRUE(said.contains("Cannot write " + target + ": No space left on device")) << qPrintable(said);
    EXPECT_EQ(cvtest::readFile(target), before);
}

// A package rewritten in place after it was opened (`cp other.sis nc.sis`:
// the same inode): F8 extracts nothing of the other package, names the file
// and says it changed; the menus come back. Both formats.
TEST_F(MainWindowExtraction, APackageRewrittenInPlaceIsNotExtracted)
{
    namespace sw = sisx::writer;
    const auto nine = [](char fill) {
        sw::Package p = sw::basicPackage(0xA0001270, "nc");
        sw::addFile(p.controller.install, p.unit(0), "!:\\data\\a.txt", QByteArray(4000, fill), 1, 0, false);
        return sw::encodeSisx(p);
    };
    for (const bool sisx : {false, true}) {
        SCOPED_TRACE(sisx ? "Symbian 9" : "older format");
        const QString path = cvtest::testDir() + "/nc.sis";
        const QString other = cvtest::testDir() + (sisx ? "/other9.sis" : "/other.sis");
        if (sisx) {
            ASSERT_TRUE(cvtest::writeFile(path, nine('A')));
            ASSERT_TRUE(cvtest::writeFile(other, nine('B')));
        } else {
            writePackage("nc.sis", 4000);
            ASSERT_TRUE(cvtest::writeFile(other, cvtest::readFile(writePackage("other-made.sis", 5000))));
        }
        Form1 &f = opened(path);
        ASSERT_EQ(MainWindowPackage().IsSisxPackage, sisx);
        const auto inode = inodeOf(path);
        ASSERT_TRUE(cvtest::writeFile(path, cvtest::readFile(other)));
        ASSERT_EQ(inodeOf(path), inode);
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        ui.messages.clear();
        extractAll(f);
        EXPECT_TRUE(filesBelow(out).isEmpty()) << filesBelow(out).join(' ').toStdString();
        // One message: the package's new read refused, or the run's summary.
        ASSERT_EQ(ui.messages.size(), 1);
        EXPECT_TRUE(ui.messages[0].text.contains("File " + path + " has changed since it was opened"))
            << ui.messages[0].text.toStdString();
        expectIdle(f);
        f.session.IsSessionSaved = true; // no save question before the next open
    }
}
