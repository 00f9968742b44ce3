// A package with embedded packages, edited on its tabs and built through
// the real commands and tools: Build waits for Extract All's builds of the
// embedded packages, builds the tabs edited since first, and the package
// it makes holds what every tab showed; no tab's Save As goes over another
// package's file; the close warning says only what is true; the panels
// follow the row and the file shown.
#include "build/ExportSis.h"
#include "build/ui/BuildCommands.h"
#include "commands/extra/ui/ExtraCommands.h"
#include "commands/lifecycle/ui/LifecycleCommands.h"
#include "commands/ui/SessionCommands.h"
#include "explorer/ui/MainWindowExtraction.h"
#include "ExplorerPackages.h"
#include "MainWindowFixture.h"
#include "explorer/MainCommands.h"
#include "mainwindow/SidePanels.h"
#include "mainwindow/ui/Form1.h"
#include "mainwindow/ui/TabStrip.h"
#include "platform/UserInteraction.h"
#include "session/PackageFile.h"
#include "shell/Module1.h"
#include "sis/sisx/writer/SisxWriter.h"
#include "SisxControllers.h"
#include "TestSupport.h"
#include "UserEvents.h"
#include "WindowTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTabBar>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

#include <gtest/gtest.h>

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList &l, std::ostream *os) { *os << '{' << l.join(" | ").toStdString() << '}'; }

namespace {

void settle()
{
    cvtest::settleEvents();
    QTest::qWait(10);
}

class EmbeddedBuilds : public explorertest::MainWindowFixture
{
protected:
    ScriptedInteraction ui;

    void SetUp() override
    {
        explorertest::MainWindowFixture::SetUp();
        Form1 &f = Form1::instance();
        RegisterExtractionCommands(f);
        RegisterToolCommands(f);
        RegisterSessionCommands(f);
        RegisterExtraCommands(f);
        lifecycleui::RegisterLifecycleCommands(f);
        f.show();
        settle();
    }
    void TearDown() override
    {
        if (m_realTools) {
            cvtest::spinUntil([] { return !build::ExportSisJob::anyRunning(); }, 60000);
            buildui::StopBuild();
            Module1::AgentsDisabled = true;
        }
        explorertest::MainWindowFixture::TearDown();
    }
    void useRealTools()
    {
        m_realTools = true;
        ASSERT_NO_FATAL_FAILURE(explorertest::deployRealTools());
    }
    static Form1 &form() { return Form1::instance(); }

    // A copy of the fixture with one embedded package, dropped on the window.
    QString fixtureCopy(const QString &name)
    {
        const QString sis = cvtest::testDir() + "/" + name;
        if (!QFileInfo::exists(sis))
            EXPECT_TRUE(QFile::copy(cvtest::fixture("sisx/tsishelper-test1.sis"), sis));
        return sis;
    }
    void open(const QString &sis, int tabs)
    {
        Form1 &f = form();
        if (!f.session.IsSessionSaved)
            ui.messageAnswers.push_back(MsgAnswer::No);
        ASSERT_EQ(f.openPath(session::OpenEntry::DropOnWindow, sis), session::OpenOutcome::Opened);
        settle();
        ASSERT_EQ(f.XTab1->tabCount(), tabs);
        activate();
    }
    void openInEditMode(const QString &sis, int tabs)
    {
        ASSERT_NO_FATAL_FAILURE(open(sis, tabs));
        ASSERT_NO_FATAL_FAILURE(cvtest::chooseFromMenuBar(&form(), {"Mode", "Edit Mode"}));
        ASSERT_TRUE(form().session.IsEditMode);
    }
    static void activate()
    {
        Form1 &f = form();
        f.activateWindow();
        (void)QTest::qWaitForWindowActive(&f, 3000);
        settle();
    }
    static void clickTab(int tab)
    {
        Form1 &f = form();
        QTabBar *bar = f.XTab1->bar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tab).center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.XTab1->currentTab() == tab && f.XTab1->isEnabled(); }, 10000));
        settle();
    }
    static int tabOf(const QString &caption)
    {
        for (int t = 0; t < form().XTab1->tabCount(); ++t)
            if (form().XTab1->caption(t) == caption)
                return t;
        return -1;
    }
    static QTreeWidgetItem *row(const QString &part)
    {
        for (int i = 1; form().treeItem(i); ++i)
            if (form().treeItem(i)->text(0).contains(part))
                return form().treeItem(i);
        return nullptr;
    }
    static void clickRow(const QString &part)
    {
        QTreeWidget *tree = form().TreeView1;
        QTreeWidgetItem *item = row(part);
        ASSERT_NE(item, nullptr) << part.toStdString();
        tree->scrollToItem(item);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
        settle();
    }
    static void key(Qt::Key k, Qt::KeyboardModifiers mods = {})
    {
        if (QApplication::activeWindow() != &form())
            activate();
        QTest::keyClick(form().TreeView1, k, mods);
        settle();
    }
    // A row of the tab deleted by a click and Delete.
    static void deleteRow(int tab, const QString &part)
    {
        if (form().XTab1->currentTab() != tab) {
            ASSERT_NO_FATAL_FAILURE(clickTab(tab));
        }
        ASSERT_NO_FATAL_FAILURE(clickRow(part));
        key(Qt::Key_Delete);
        ASSERT_EQ(row(part), nullptr) << part.toStdString();
    }
    static void previewMode()
    {
        ASSERT_NO_FATAL_FAILURE(cvtest::chooseFromMenuBar(&form(), {"Mode", "Preview & Extract Mode"}));
        ASSERT_FALSE(form().session.IsEditMode);
    }
    // A click on the mode banner: Edit Mode.
    static void editMode()
    {
        QTest::mouseClick(form().Picture11, Qt::LeftButton);
        settle();
        ASSERT_TRUE(form().session.IsEditMode);
    }
    // F8; returns once the extraction's run has ended (its builds of the
    // embedded packages follow it).
    static void extractAll()
    {
        ASSERT_TRUE(form().action("mnExtract")->isEnabled());
        key(Qt::Key_F8);
        waitForRun();
    }
    static bool exportsRunning() { return build::ExportSisJob::anyRunning(); }
    static void waitForExports()
    {
        ASSERT_TRUE(cvtest::spinUntil([] { return !exportsRunning() && !form().state.IsExtracting; }, 60000));
        settle();
    }
    // F3 into target; the message that ended it, or "" when none came.
    QString build(const QString &target, int ms = 60000)
    {
        Form1 &f = form();
        f.session.OutputSisPath = target;
        const int before = int(ui.messages.size());
        key(Qt::Key_F3);
        if (!cvtest::spinUntil([&] { return ui.messages.size() > before && !Module1::IsBuilding; }, ms))
            return QString();
        return ui.messages.back().text;
    }
    // The targets of every file a package holds, embedded packages' too, as
    // the independent checker lists them (empty: no checker here).
    static QStringList targetsOf(const QString &sis)
    {
        const std::optional<QJsonObject> all = sisxtest::checkerListing(sis);
        if (!all)
            return {};
        if (all->contains("error"))
            return {"checker failed: " + all->value("error").toString()};
        QStringList out;
        for (const QJsonValue &v : all->value("files").toArray())
            if (const QString t = v.toObject().value("target").toString(); !t.isEmpty())
                out << t.mid(t.lastIndexOf('\\') + 1);
        out.sort();
        return out;
    }
    static bool pythonChecker() { return sisxtest::checkerListing(QString()).has_value(); }

private:
    bool m_realTools = false;
};

// A package embedding four packages, two of them named "Runtime", each
// with two files of names found nowhere else.
QString writeFourEmbedded(const QString &path)
{
    namespace sw = sisx::writer;
    sw::Package p = sw::basicPackage(0xE0000040, "Host");
    p.data.resize(5);
    sw::addFile(p.controller.install, p.unit(0), "!:\\data\\host\\host-a.txt", "host a");
    sw::addFile(p.controller.install, p.unit(0), "!:\\data\\host\\host-b.txt", "host b");
    const auto embedded = [&p](quint32 uid, const QString &name, int version, int unit, const QString &prefix) {
        sisx::Controller c = sw::basicController(uid, name);
        c.info.version.major = version;
        c.dataIndex = quint32(unit);
        for (const char *part : {"-a.txt", "-b.txt"})
            sw::addFile(c.install, p.unit(size_t(unit)), "!:\\data\\" + prefix + "\\" + prefix + part,
                        (prefix + part).toUtf8());
        return c;
    };
    p.controller.install.controllers = {embedded(0xE0000041, "Alpha", 1, 1, "alpha"),
                                        embedded(0xE0000042, "Runtime", 1, 2, "rtone"),
                                        embedded(0xE0000042, "Runtime", 2, 3, "rttwo"),
                                        embedded(0xE0000043, "Beta", 1, 4, "beta")};
    EXPECT_TRUE(cvtest::writeFile(path, sw::encodeSisx(p)));
    return path;
}

} // namespace

// The steps: a file line deleted on the embedded tab, Preview mode,
// F8, and at once Edit Mode and F3. While Extract All still builds the
// embedded package, Build is off, F3 starts nothing and the status bar
// says what runs; once it has ended F3 builds a package without the line.
// An edit made after Extract All is built into its embedded file first; one
// whose build fails is asked about before a build goes without it.
TEST_F(EmbeddedBuilds, BuildWaitsForExtractAllAndHoldsEveryTabsEdits)
{
    CV_REQUIRE_FIXTURES();
    ASSERT_NO_FATAL_FAILURE(useRealTools());
    ASSERT_NO_FATAL_FAILURE(openInEditMode(fixtureCopy("t1.sis"), 2));
    Form1 &f = form();
    const QString target = cvtest::testDir() + "/built.sis";

    // Nothing extracted yet: the edited tab cannot be built; No builds nothing.
    ASSERT_NO_FATAL_FAILURE(deleteRow(1, "sub-created.txt"));
    ASSERT_NO_FATAL_FAILURE(clickTab(0));
    ui.messages.clear();
    ui.messageAnswers = {MsgAnswer::No};
    const QString refused = build(target);
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_TRUE(refused.startsWith("The changes made on the tab Sub-EN.sis could not be built")) << refused.toStdString();
    EXPECT_TRUE(refused.endsWith("Do you want to build without them?"));
    EXPECT_FALSE(QFileInfo::exists(target));

    ASSERT_NO_FATAL_FAILURE(previewMode());
    ASSERT_NO_FATAL_FAILURE(extractAll());
    ASSERT_TRUE(cvtest::spinUntil(exportsRunning, 10000)) << "Extract All builds the embedded package";
    ASSERT_NO_FATAL_FAILURE(editMode());
    ui.messages.clear(); // the extraction's result
    EXPECT_FALSE(f.action("mnBuild")->isEnabled());
    EXPECT_FALSE(f.toolbarButton("build")->isEnabled());
    EXPECT_TRUE(f.panelText(1).startsWith("Build embedded sis file 1 of 1")) << f.panelText(1).toStdString();
    key(Qt::Key_F3);
    f.runCommand("mnBuild_Click"); // as a stale menu or a toolbar click would run it
    EXPECT_FALSE(Module1::IsBuilding);
    EXPECT_TRUE(exportsRunning());
    ASSERT_NO_FATAL_FAILURE(waitForExports());
    EXPECT_TRUE(ui.messages.isEmpty()) << ui.messages.value(0).text.toStdString();
    EXPECT_TRUE(f.action("mnBuild")->isEnabled());
    EXPECT_EQ(f.panelText(1), "Ready");

    ASSERT_EQ(build(target).toStdString(), ("File " + target + " created").toStdString())
        << f.Text2->toPlainText().toStdString();
    QStringList files = targetsOf(target);
    if (pythonChecker()) {
        EXPECT_TRUE(files.contains("sub-file1.txt")) << files.join(' ').toStdString();
        EXPECT_FALSE(files.contains("sub-created.txt")) << files.join(' ').toStdString();
    }

    // After Extract All: sub-file1 deleted on Sub-EN, F3 on the first tab.
    ASSERT_NO_FATAL_FAILURE(deleteRow(1, "sub-file1.txt"));
    ASSERT_NO_FATAL_FAILURE(clickTab(0));
    ui.messages.clear();
    ASSERT_EQ(build(target).toStdString(), ("File " + target + " created").toStdString())
        << f.Text2->toPlainText().toStdString();
    EXPECT_EQ(ui.messages.size(), 1) << "the build asks nothing";
    files = targetsOf(target);
    if (pythonChecker()) {
        EXPECT_FALSE(files.contains("sub-file1.txt")) << files.join(' ').toStdString();
        EXPECT_TRUE(files.contains("file1.txt")) << files.join(' ').toStdString();
    }
}

// Four embedded packages, two named "Runtime": edits on three tabs, one
// before Extract All and two after, the main package's too; F3 at once
// after F8 starts nothing, F3 once the builds have ended and again after a
// later edit builds packages that hold every edit shown at that moment.
TEST_F(EmbeddedBuilds, RoundTripOfEditsOnSeveralTabs)
{
    ASSERT_NO_FATAL_FAILURE(useRealTools());
    ASSERT_NO_FATAL_FAILURE(openInEditMode(writeFourEmbedded(cvtest::testDir() + "/host.sis"), 5));
    Form1 &f = form();
    const int alpha = tabOf("Alpha.sis"), rtTwo = tabOf("Runtime_2.sis"), beta = tabOf("Beta.sis");
    ASSERT_GT(alpha, 0);
    ASSERT_GT(rtTwo, 0);
    ASSERT_GT(beta, 0);
    ASSERT_NO_FATAL_FAILURE(deleteRow(alpha, "alpha-a.txt"));
    ASSERT_NO_FATAL_FAILURE(clickTab(0));
    ASSERT_NO_FATAL_FAILURE(previewMode());
    ASSERT_NO_FATAL_FAILURE(extractAll());
    ASSERT_NO_FATAL_FAILURE(editMode());
    const QString target = cvtest::testDir() + "/rebuilt.sis";
    ui.messages.clear();
    key(Qt::Key_F3);
    EXPECT_FALSE(Module1::IsBuilding) << "Build waits for the embedded packages";
    ASSERT_NO_FATAL_FAILURE(waitForExports());
    for (const MessageRequest &m : ui.messages)
        ADD_FAILURE() << m.text.toStdString();

    // After Extract All: the second Runtime, Beta and the main package.
    ASSERT_NO_FATAL_FAILURE(deleteRow(rtTwo, "rttwo-a.txt"));
    ASSERT_NO_FATAL_FAILURE(deleteRow(beta, "beta-b.txt"));
    ASSERT_NO_FATAL_FAILURE(deleteRow(0, "host-a.txt"));
    ASSERT_EQ(build(target).toStdString(), ("File " + target + " created").toStdString())
        << f.Text2->toPlainText().toStdString();
    const QStringList first = targetsOf(target);
    if (pythonChecker())
        EXPECT_EQ(first, QStringList({"alpha-b.txt", "beta-a.txt", "host-b.txt", "rtone-a.txt", "rtone-b.txt",
                                      "rttwo-b.txt"}));

    // Later: Alpha's other file, then F3 on Alpha's tab's neighbour, the first.
    ASSERT_NO_FATAL_FAILURE(deleteRow(alpha, "alpha-b.txt"));
    ASSERT_NO_FATAL_FAILURE(deleteRow(rtTwo, "rttwo-b.txt"));
    ASSERT_NO_FATAL_FAILURE(clickTab(0));
    ASSERT_EQ(build(target).toStdString(), ("File " + target + " created").toStdString())
        << f.Text2->toPlainText().toStdString();
    if (pythonChecker())
        EXPECT_EQ(targetsOf(target), QStringList({"beta-a.txt", "host-b.txt", "rtone-a.txt", "rtone-b.txt"}));
}

// Save Session As on the embedded tab to the session's own file, named
// another way (through a link, or "sub/../"): refused, the file keeps the
// main package, and Close asks nothing since the main package is saved.
// A file a tab's package was saved to is refused to the first tab as well.
TEST_F(EmbeddedBuilds, NoTabsSaveAsGoesOverAnotherPackagesFile)
{
    CV_REQUIRE_FIXTURES();
    ASSERT_NO_FATAL_FAILURE(openInEditMode(fixtureCopy("t1.sis"), 2));
    Form1 &f = form();
    const QString dir = cvtest::testDir();
    QDir().mkpath(dir + "/sub");
    ui.fileAnswers.push_back({true, {dir + "/ts.cpf"}, 0});
    ASSERT_NO_FATAL_FAILURE(cvtest::chooseFromMenuBar(&f, {"File", "Save Session As..."}));
    const QByteArray main = cvtest::readFile(dir + "/ts.cpf");
    ASSERT_TRUE(main.size() > 0);
    ASSERT_TRUE(QFile::link(dir + "/ts.cpf", dir + "/link.cpf"));

    ASSERT_NO_FATAL_FAILURE(clickTab(1));
    for (const QString &name : {dir + "/link.cpf", dir + "/sub/../ts.cpf"}) {
        SCOPED_TRACE(name.toStdString());
        ui.messages.clear();
        ui.messageAnswers = {MsgAnswer::Yes, MsgAnswer::Yes};
        ui.fileAnswers.push_back({true, {name}, 0});
        ASSERT_NO_FATAL_FAILURE(cvtest::chooseFromMenuBar(&f, {"File", "Save Session As..."}));
        ASSERT_FALSE(ui.messages.isEmpty());
        EXPECT_EQ(ui.messages.back().text, name + " holds another package of this session.\r\n"
                                                "Please choose another file name.");
        EXPECT_EQ(cvtest::readFile(dir + "/ts.cpf"), main);
    }
    // The tab's own file; the first tab may not take it.
    ui.fileAnswers.push_back({true, {dir + "/sub.pkg"}, 2});
    ASSERT_NO_FATAL_FAILURE(cvtest::chooseFromMenuBar(&f, {"File", "Save Session As..."}));
    const QByteArray sub = cvtest::readFile(dir + "/sub.pkg");
    ASSERT_TRUE(sub.contains("Sub-EN"));
    ASSERT_NO_FATAL_FAILURE(clickTab(0));
    ui.messages.clear();
    ui.messageAnswers = {MsgAnswer::Yes, MsgAnswer::Yes};
    ui.fileAnswers.push_back({true, {dir + "/sub/../sub.pkg"}, 2});
    ASSERT_NO_FATAL_FAILURE(cvtest::chooseFromMenuBar(&f, {"File", "Save Session As..."}));
    ASSERT_FALSE(ui.messages.isEmpty());
    EXPECT_TRUE(ui.messages.back().text.endsWith("holds another package of this session.\r\nPlease choose another file name."));
    EXPECT_EQ(cvtest::readFile(dir + "/sub.pkg"), sub);

    // The main package is in its file: Close asks nothing.
    ui.messages.clear();
    ui.messageAnswers.clear();
    key(Qt::Key_T, Qt::ControlModifier);
    EXPECT_TRUE(ui.messages.isEmpty()) << ui.messages.value(0).text.toStdString();
    EXPECT_TRUE(f.session.SessionScript.isEmpty());
    EXPECT_EQ(cvtest::readFile(dir + "/ts.cpf"), main);
}

// The close warning offers Extract All only while it is there (not once
// the first tab was changed), and names no tab whose edits Export SIS File
// has built.
TEST_F(EmbeddedBuilds, TheCloseWarningSaysOnlyWhatIsTrue)
{
    CV_REQUIRE_FIXTURES();
    ASSERT_NO_FATAL_FAILURE(useRealTools());
    ASSERT_NO_FATAL_FAILURE(openInEditMode(fixtureCopy("t1.sis"), 2));
    Form1 &f = form();
    ASSERT_NO_FATAL_FAILURE(deleteRow(1, "sub-created.txt"));
    ui.messages.clear();
    ui.messageAnswers = {MsgAnswer::No};
    key(Qt::Key_T, Qt::ControlModifier);
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_TRUE(ui.messages[0].text.contains("Extract All Files builds them")) << "Extract All is there";

    ASSERT_NO_FATAL_FAILURE(deleteRow(0, "createdfile.txt"));
    ui.messages.clear();
    ui.messageAnswers = {MsgAnswer::No};
    key(Qt::Key_T, Qt::ControlModifier);
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_TRUE(ui.messages[0].text.startsWith("Changes made on the tab Sub-EN.sis are not saved"));
    EXPECT_FALSE(ui.messages[0].text.contains("Extract All")) << ui.messages[0].text.toStdString();
    EXPECT_TRUE(ui.messages[0].text.contains("Save Session As..."));

    // A fresh open: F8, then an edit of the embedded tab built by the
    // package list's Export SIS File.
    ui.messageAnswers = {MsgAnswer::Yes}; // the tab's edits go; open() says No to the session's
    ASSERT_NO_FATAL_FAILURE(open(fixtureCopy("t1.sis"), 2));
    ASSERT_NO_FATAL_FAILURE(extractAll());
    ASSERT_NO_FATAL_FAILURE(waitForExports());
    ASSERT_NO_FATAL_FAILURE(editMode());
    ASSERT_NO_FATAL_FAILURE(deleteRow(1, "sub-created.txt"));
    ASSERT_NO_FATAL_FAILURE(clickTab(0));
    ASSERT_NO_FATAL_FAILURE(previewMode());
    QTabBar *side = f.XTab2->bar();
    QTest::mouseClick(side, Qt::LeftButton, {}, side->tabRect(3).center());
    settle();
    ASSERT_TRUE(f.TreeView7->isVisible());
    QTreeWidgetItem *subRow = Form1::treeNodes(f.TreeView7).value(1);
    ASSERT_NE(subRow, nullptr);
    QWidget *list = f.TreeView7->viewport();
    QTest::mouseClick(list, Qt::LeftButton, {}, f.TreeView7->visualItemRect(subRow).center());
    settle();
    QMenu *shown = nullptr;
    Form1::hooks.showPopup = [&shown](QMenu *m, const QPoint &at) {
        shown = m;
        m->popup(at);
    };
    QTest::mouseClick(list, Qt::RightButton, {}, f.TreeView7->visualItemRect(subRow).center());
    settle();
    Form1::hooks.showPopup = nullptr;
    ASSERT_NE(shown, nullptr);
    ui.messages.clear();
    ASSERT_NO_FATAL_FAILURE(cvtest::chooseInMenu(shown, {"Export SIS File"}));
    ASSERT_TRUE(cvtest::spinUntil([&] { return !ui.messages.isEmpty() && !exportsRunning(); }, 60000));
    EXPECT_TRUE(ui.messages[0].text.endsWith("Sub-EN.sis ready exported.")) << ui.messages[0].text.toStdString();

    ui.messages.clear();
    ui.messageAnswers = {MsgAnswer::No};
    key(Qt::Key_T, Qt::ControlModifier);
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_TRUE(ui.messages[0].text.endsWith("do you want to save the session?")) << ui.messages[0].text.toStdString();
}

// After a delete the Prop panel shows the file of the row now selected;
// the package list's path goes with the package it belongs to.
TEST_F(EmbeddedBuilds, PanelsFollowTheRowAndTheFileShown)
{
    CV_REQUIRE_FIXTURES();
    ASSERT_NO_FATAL_FAILURE(openInEditMode(fixtureCopy("t1.sis"), 2));
    Form1 &f = form();
    // Deleted by the tree's popup (Edit > Delete), by Delete, and by Ctrl+D.
    const QStringList deleted = {"TextFileIndex18.txt", "file1.txt", "TextFileIndex15.txt"};
    for (int way = 0; way < deleted.size(); ++way) {
        const QString name = deleted[way];
        SCOPED_TRACE(name.toStdString());
        QTreeWidget *tree = f.TreeView1;
        QTreeWidgetItem *item = row("/" + name);
        ASSERT_NE(item, nullptr);
        tree->scrollToItem(item);
        const QPoint at = tree->visualItemRect(item).center();
        if (way == 0) {
            QMenu *shown = nullptr;
            Form1::hooks.showPopup = [&shown](QMenu *m, const QPoint &p) {
                shown = m;
                m->popup(p);
            };
            QTest::mouseClick(tree->viewport(), Qt::RightButton, {}, at);
            settle();
            Form1::hooks.showPopup = nullptr;
            ASSERT_NE(shown, nullptr);
            ASSERT_TRUE(f.Text10->text().contains(name)) << f.Text10->text().toStdString();
            ASSERT_NO_FATAL_FAILURE(cvtest::chooseInMenu(shown, {"Edit", "Delete"}));
            settle();
        } else {
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
            settle();
            ASSERT_TRUE(f.Text10->text().contains(name)) << f.Text10->text().toStdString();
            if (way == 1)
                key(Qt::Key_Delete);
            else
                key(Qt::Key_D, Qt::ControlModifier);
        }
        ASSERT_EQ(row("/" + name), nullptr);
        QTreeWidgetItem *selected = f.TreeView1->currentItem();
        ASSERT_NE(selected, nullptr);
        const QString info = f.Text10->text();
        EXPECT_FALSE(info.contains(name)) << "selected: " << selected->text(0).toStdString();
        if (!info.isEmpty())
            EXPECT_TRUE(selected->text(0).contains(info, Qt::CaseInsensitive))
                << info.toStdString() << " for " << selected->text(0).toStdString();
    }

    // The package list's second row, then another package opened.
    ASSERT_NO_FATAL_FAILURE(open(fixtureCopy("t2.sis"), 2));
    QTabBar *side = f.XTab2->bar();
    QTest::mouseClick(side, Qt::LeftButton, {}, side->tabRect(3).center());
    settle();
    QTreeWidgetItem *subRow = Form1::treeNodes(f.TreeView7).value(1);
    ASSERT_NE(subRow, nullptr);
    QTest::mouseClick(f.TreeView7->viewport(), Qt::LeftButton, {}, f.TreeView7->visualItemRect(subRow).center());
    settle();
    ASSERT_FALSE(f.Label1->text().isEmpty());
    ASSERT_NO_FATAL_FAILURE(open(writeFourEmbedded(cvtest::testDir() + "/host.sis"), 5));
    EXPECT_EQ(f.XTab1->currentTab(), 0);
    EXPECT_TRUE(f.Label1->text().isEmpty()) << f.Label1->text().toStdString();
}

namespace {

// The first source file a package script names.
QString firstSource(const QString &script)
{
    static const QRegularExpression line(QStringLiteral("\"([^\"]+)\"\\s*-\\s*\""));
    return line.match(script).captured(1);
}

} // namespace

// Every way a package is built into a file the user names: Build (F3), the
// package list's "Export SIS File AS..." and the export every tab's build
// passes (Extract All's, the edited tabs'). None writes over a file the
// session's packages are built from: one of the tab's sources, a package
// the tab embeds, another tab's package, the SIS file the session was
// opened from, also named through a link. Each is refused with the build's
// message and keeps its bytes.
TEST_F(EmbeddedBuilds, NoExportOrBuildWritesOverWhatThePackagesRead)
{
    ASSERT_NO_FATAL_FAILURE(useRealTools());
    const QString host = writeFourEmbedded(cvtest::testDir() + "/host.sis");
    ASSERT_NO_FATAL_FAILURE(open(host, 5));
    Form1 &f = form();
    ASSERT_NO_FATAL_FAILURE(extractAll());
    ASSERT_NO_FATAL_FAILURE(waitForExports());
    const int alpha = tabOf("Alpha.sis"), beta = tabOf("Beta.sis");
    ASSERT_GT(alpha, 0);
    ASSERT_GT(beta, 0);
    const sisx::SisxReadResult &read = MainWindowPackage().sisx;
    const auto slot = [&read](int n) {
        return explorer::exportTarget(read.embeddedComponentsFolder, read.packageFileNames.value(n)).value_or(QString());
    };
    ASSERT_TRUE(QFileInfo::exists(slot(beta))) << slot(beta).toStdString();
    struct Target { const char *kind; int tab; QString path; };
    std::vector<Target> targets = {
        {"a source of the tab", alpha, firstSource(f.state.TabScripts.value(alpha))},
        {"a package the tab embeds", 0, slot(alpha)},
        {"another tab's package", alpha, slot(beta)},
        {"the opened SIS file", 0, host},
    };
    const QString links = cvtest::testDir() + "/links/";
    QDir().mkpath(links);
    for (size_t i = 0, n = targets.size(); i < n; ++i) {
        const QString link = links + QString::number(i) + ".sis";
        ASSERT_TRUE(QFile::link(targets[i].path, link));
        targets.push_back({targets[i].kind, targets[i].tab, link});
    }
    const auto refusal = [](const QString &path) {
        return "File " + path + " is one of the files the package is built from\r\nPlease chose other target file";
    };
    const auto showPackageRow = [&f](int tab) {
        QTabBar *side = f.XTab2->bar();
        QTest::mouseClick(side, Qt::LeftButton, {}, side->tabRect(3).center());
        settle();
        const QList<QTreeWidgetItem *> rows = Form1::treeNodes(f.TreeView7);
        for (int r = 1; r <= rows.size(); ++r)
            if (mainwindow::packageTabOfRow(r, int(rows.size())) == tab) {
                QTreeWidgetItem *item = rows.value(r - 1);
                f.TreeView7->scrollToItem(item);
                QTest::mouseClick(f.TreeView7->viewport(), Qt::LeftButton, {},
                                  f.TreeView7->visualItemRect(item).center());
                settle();
                return;
            }
        ADD_FAILURE() << "no row for package " << tab;
    };
    for (const Target &t : targets) {
        SCOPED_TRACE(std::string(t.kind) + " " + t.path.toStdString());
        ASSERT_FALSE(t.path.isEmpty());
        const QByteArray before = cvtest::readFile(t.path);
        ASSERT_FALSE(before.isEmpty());

        // Export SIS File AS... of the package's row; Yes to the dialog's
        // question. (A name not ending in ".sis" is made one, so the dialog
        // reaches a source only through a link of such a name.)
        if (t.path.endsWith(".sis")) {
            ASSERT_NO_FATAL_FAILURE(showPackageRow(t.tab));
            ui.messages.clear();
            ui.messageAnswers = {MsgAnswer::Yes};
            ui.fileAnswers.push_back({true, {t.path}, 0});
            f.runCommand("mnExportAs_Click");
            settle();
            EXPECT_FALSE(exportsRunning());
            ASSERT_EQ(ui.messages.size(), 2);
            EXPECT_EQ(ui.messages.front().text, t.path + " already exists.\r\nDo you want to replace it?");
            EXPECT_EQ(ui.messages.back().text, refusal(t.path));
            EXPECT_EQ(cvtest::readFile(t.path), before);
        }

        // The export every tab's build passes.
        ui.messages.clear();
        ui.messageAnswers.clear();
        std::optional<bool> ok;
        buildui::ExportSIS(t.tab, t.path, [&](bool r) { ok = r; });
        ASSERT_TRUE(cvtest::spinUntil([&] { return ok.has_value() && !exportsRunning(); }, 60000));
        EXPECT_FALSE(*ok);
        ASSERT_FALSE(ui.messages.isEmpty());
        EXPECT_EQ(ui.messages.front().text, refusal(t.path));
        EXPECT_EQ(cvtest::readFile(t.path), before);

        // Build, onto the same file.
        if (t.tab == 0) {
            ui.messages.clear();
            ASSERT_NO_FATAL_FAILURE(editMode());
            ASSERT_NO_FATAL_FAILURE(clickTab(0));
            EXPECT_EQ(build(t.path, 10000), refusal(t.path));
            EXPECT_EQ(cvtest::readFile(t.path), before);
            ASSERT_NO_FATAL_FAILURE(previewMode());
        }
    }
    // The embedded packages' own files stay theirs to rebuild.
    ui.messages.clear();
    std::optional<bool> ok;
    buildui::ExportSIS(beta, slot(beta), [&](bool r) { ok = r; }, true);
    ASSERT_TRUE(cvtest::spinUntil([&] { return ok.has_value(); }, 60000));
    EXPECT_TRUE(*ok) << ui.messages.value(0).text.toStdString();
}
