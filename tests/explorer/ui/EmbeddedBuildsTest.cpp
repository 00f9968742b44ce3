// A package with embedded packages, edited on its tabs and built through
// the real commands and tools: Build waits for Extract All's builds of the
// embedded packages, builds the tabs edited since first, and the package
// it makes holds what every tab showed; no tab's Save As goes over another
// package's file; the close warning says only what is true; the panels
// follow the row and the file shown.
#include "app/MainCommands.h"
#include "packaging/ExportSis.h"
#include "packaging/ui/AutoSign.h"
#include "packaging/ui/BuildCommands.h"
#include "packaging/ui/Form16.h"
#include "commands/extra/ui/ExtraCommands.h"
#include "commands/lifecycle/ui/LifecycleCommands.h"
#include "commands/ui/SessionCommands.h"
#include "explorer/ui/MainWindowExtraction.h"
#include "ExplorerPackages.h"
#include "HeldRun.h"
#include "MainWindowFixture.h"
#include "explorer/MainCommands.h"
#include "mainwindow/PackageTabs.h"
#include "mainwindow/SidePanels.h"
#include "mainwindow/ui/Form1.h"
#include "mainwindow/ui/TabStrip.h"
#include "platform/UserInteraction.h"
#include "platform/desktop/UrlOpener.h"
#include "session/PackageFile.h"
#include "shell/desktop/Companions.h"
#include "shell/Module1.h"
#include "sis/sisx/writer/SisxWriter.h"
#include "Patience.h"
#include "SisxControllers.h"
#include "TestSupport.h"
#include "TypedText.h"
#include "UserEvents.h"
#include "WindowTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QProcess>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList &l, std::ostream *os) { *os << '{' << l.join(" | ").toStdString() << '}'; }

namespace {

void settle()
{
    cvtest::settleEvents();
    QTest::qWait(10);
}

QString writeHostWithTwo(const QString &path, const QString &tag);

// Answers as scripted, or by `rule` while one is set.
struct Answers : ScriptedInteraction {
    std::function<MsgAnswer(const MessageRequest &)> rule;
    MsgAnswer message(const MessageRequest &r) override
    {
        if (!rule)
            return ScriptedInteraction::message(r);
        messages.append(r);
        return rule(r);
    }
};

// Every question answered No (Cancel where there is no No), every notice OK.
MsgAnswer answerNo(const MessageRequest &r)
{
    switch (r.buttons) {
    case MsgButtons::Ok: return MsgAnswer::Ok;
    case MsgButtons::YesNo:
    case MsgButtons::YesNoCancel: return MsgAnswer::No;
    default: return MsgAnswer::Cancel;
    }
}

const QString kReplaceQuestion = QStringLiteral(" already exists.\r\nDo you want to replace it?");

// What a package holds, file by file: each target with its hash, the
// embedded packages' too. The build's date and time are left out: a
// package built again a second later holds the same.
QStringList contentOf(const QString &sis)
{
    const std::optional<sisx::Controller> c = sisxtest::controllerOf(cvtest::readFile(sis));
    if (!c)
        return {"unreadable: " + sis};
    QStringList out;
    std::function<void(const sisx::Controller &)> walk = [&](const sisx::Controller &c) {
        for (const sisx::FileDescription &f : c.install.files)
            out << f.target + " " + QString::fromLatin1(f.hash.toHex());
        for (const sisx::Controller &e : c.install.controllers)
            walk(e);
    };
    walk(*c);
    return out;
}

class EmbeddedBuilds : public explorertest::MainWindowFixture
{
protected:
    Answers ui;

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
        releaseTools();
        buildui::hooks.runAmbrik = nullptr;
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
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.XTab1->currentTab() == tab && f.XTab1->isEnabled(); }, cvtest::kPatienceMs));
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
    // Main.sis (a host with two embedded packages) in Edit Mode, its files
    // extracted (the build reads them), automatic signing on: F3 stops at
    // the Certificate Query.
    void openMainWithItsFilesForASignedBuild()
    {
        ASSERT_NO_FATAL_FAILURE(useRealTools());
        signui::RegisterSigningCommands(form());
        explorertest::setSetting("autosign", "True");
        ASSERT_NO_FATAL_FAILURE(openInEditMode(writeHostWithTwo(cvtest::testDir() + "/Main.sis", "main"), 3));
        ASSERT_NO_FATAL_FAILURE(previewMode());
        ASSERT_NO_FATAL_FAILURE(extractAll());
        ASSERT_NO_FATAL_FAILURE(waitForExports());
        ASSERT_NO_FATAL_FAILURE(editMode());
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
    // Right click on the tab's row of the package list, "Export SIS File";
    // returns once its message came.
    void exportByPopup(int tab)
    {
        Form1 &f = form();
        QTabBar *side = f.XTab2->bar();
        QTest::mouseClick(side, Qt::LeftButton, {}, side->tabRect(3).center());
        settle();
        const QList<QTreeWidgetItem *> rows = Form1::treeNodes(f.TreeView7);
        QTreeWidgetItem *item = nullptr;
        for (int r = 1; r <= rows.size(); ++r)
            if (mainwindow::packageTabOfRow(r, int(rows.size())) == tab)
                item = rows.value(r - 1);
        ASSERT_NE(item, nullptr);
        f.TreeView7->scrollToItem(item);
        const QPoint at = f.TreeView7->visualItemRect(item).center();
        QTest::mouseClick(f.TreeView7->viewport(), Qt::LeftButton, {}, at);
        settle();
        QMenu *shown = nullptr;
        Form1::hooks.showPopup = [&shown](QMenu *m, const QPoint &p) {
            shown = m;
            m->popup(p);
        };
        QTest::mouseClick(f.TreeView7->viewport(), Qt::RightButton, {}, at);
        settle();
        Form1::hooks.showPopup = nullptr;
        ASSERT_NE(shown, nullptr);
        ui.messages.clear();
        ASSERT_NO_FATAL_FAILURE(cvtest::chooseInMenu(shown, {"Export SIS File"}));
        ASSERT_TRUE(cvtest::spinUntil([&] { return !ui.messages.isEmpty() && !exportsRunning(); }, 60000));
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

    // From now on the embedded packages' builds wait before makesis runs,
    // until releaseTools().
    void holdTools()
    {
        m_released = std::make_shared<std::atomic<bool>>(false);
        buildui::hooks.runAmbrik = cvtest::heldAmbrik(m_released, 1);
    }
    void releaseTools()
    {
        if (m_released)
            *m_released = true;
    }
    // Every embedded SIS file below the extraction folder, with what it holds.
    QMap<QString, QStringList> embeddedFiles() const
    {
        QMap<QString, QStringList> files;
        for (const QString &f : explorertest::filesBelow(out))
            if (f.endsWith(".sis"))
                files[f] = contentOf(out + f);
        return files;
    }
    void emptyExtractionFolder() const
    {
        QDir(out).removeRecursively();
        QDir().mkpath(out);
    }
    // Main and Second: the same embedded UIDs, other contents; every
    // question answered No from now on.
    std::pair<QString, QString> mainAndSecond()
    {
        ui.rule = answerNo;
        return {writeHostWithTwo(cvtest::testDir() + "/Main.sis", "main"),
                writeHostWithTwo(cvtest::testDir() + "/Second.sis", "second")};
    }
    QStringList failureMessages() const
    {
        QStringList found;
        for (const MessageRequest &m : ui.messages)
            if (m.text.startsWith("Error while export sis file"))
                found << m.text;
        return found;
    }

    // The walks of the command table: no program started, a dialog a
    // command leaves open closed, so that the walk goes on.
    static void walkWorld(QTimer &modals)
    {
        Form1::hooks.startProgram = [](const QString &, const QStringList &) { return false; };
        QObject::connect(&modals, &QTimer::timeout, [] {
            if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                d->reject();
        });
        modals.start(50);
    }
    // Every window gone, as before the program loads the main window.
    static void unloadAll()
    {
        if (auto *e = qobject_cast<Form8 *>(Form1::ExplorerWindow())) {
            e->waitForRun();
            delete e;
        }
        Form2::unload();
        Form1::unload();
        settle();
    }
    // A command of the table as the user runs it: a menu item as its click
    // runs it; the others (and an item off now) by name, as the dispatcher
    // runs them.
    static void runAsTheUserDoes(Form1 &f, const QString &name)
    {
        const QString item = name.endsWith("_Click") ? name.chopped(6) : QString();
        if (QAction *a = item.isEmpty() ? nullptr : f.action(item); a && !a->menu() && a->isEnabled())
            a->trigger();
        else
            f.runCommand(name);
    }

private:
    bool m_realTools = false;
    std::shared_ptr<std::atomic<bool>> m_released;
};

// A package (Host) embedding two packages (Alpha and Beta, UIDs
// 0xE0000051 and 0xE0000052), each with two files named after `tag`: two
// tags give two packages with the same embedded UIDs and other contents.
QString writeHostWithTwo(const QString &path, const QString &tag)
{
    namespace sw = sisx::writer;
    sw::Package p = sw::basicPackage(0xE0000050, "Host");
    p.data.resize(3);
    sw::addFile(p.controller.install, p.unit(0), "!:\\data\\host\\" + tag + "-host.txt", (tag + "-host").toUtf8());
    const auto embedded = [&](quint32 uid, const QString &name, int unit) {
        sisx::Controller c = sw::basicController(uid, name);
        c.dataIndex = quint32(unit);
        for (const char *part : {"-a.txt", "-b.txt"}) {
            const QString file = tag + "-" + name.toLower() + part;
            sw::addFile(c.install, p.unit(size_t(unit)), "!:\\data\\" + name + "\\" + file, file.toUtf8());
        }
        return c;
    };
    p.controller.install.controllers = {embedded(0xE0000051, "Alpha", 1), embedded(0xE0000052, "Beta", 2)};
    EXPECT_TRUE(cvtest::writeFile(path, sw::encodeSisx(p)));
    return path;
}

// Whether every embedded file holds tag's package and none another's.
::testing::AssertionResult allOf(const QMap<QString, QStringList> &files, const QString &tag)
{
    if (files.size() != 2)
        return ::testing::AssertionFailure() << files.size() << " embedded SIS files";
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        const QString held = it.value().join(' ');
        if (!held.contains(tag + "-") || held.contains(tag == "main" ? "second-" : "main-"))
            return ::testing::AssertionFailure() << it.key().toStdString() << " holds " << held.toStdString();
    }
    return ::testing::AssertionSuccess();
}

// Nest embeds Mid, which embeds Leaf, each with two files of its own, made
// by the project's makesis from PKG scripts in dir.
QString makeNestedPackages(const QString &dir)
{
    const QString makesis = cvtest::binDir() + "/makesis-sisx";
    const auto make = [&](const QString &name, quint32 uid, const QString &embeds, quint32 embedsUid) {
        QString pkg = "&EN\r\n#{\"" + name + "\"},(0x" + QString::number(uid, 16) + "),1,0,0\r\n"
                      "%{\"Corvane Tests\"}\r\n:\"Corvane Tests\"\r\n"
                      "[0x101F7961],0,0,0,{\"S60ProductID\"}\r\n";
        for (const QString part : {"-a.txt", "-b.txt"}) {
            const QString file = name.toLower() + part;
            EXPECT_TRUE(cvtest::writeFile(dir + "/" + file, file.toUtf8()));
            pkg += "\"" + file + "\"-\"!:\\data\\nest\\" + file + "\"\r\n";
        }
        if (!embeds.isEmpty())
            pkg += "@\"" + embeds + ".sis\",(0x" + QString::number(embedsUid, 16) + ")\r\n";
        EXPECT_TRUE(cvtest::writeFile(dir + "/" + name + ".pkg", pkg.toUtf8()));
        QProcess p;
        p.setWorkingDirectory(dir);
        p.start(makesis, {name + ".pkg", name + ".sis"});
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardOutput().toStdString();
        EXPECT_TRUE(QFileInfo::exists(dir + "/" + name + ".sis")) << name.toStdString();
    };
    make("Leaf", 0xE0001001, {}, 0);
    make("Mid", 0xE0001002, "Leaf", 0xE0001001);
    make("Nest", 0xE0001003, "Mid", 0xE0001002);
    return dir + "/Nest.sis";
}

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
    // The embedded build is held until the checks below are done: however
    // busy the machine, they see it running.
    holdTools();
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
    releaseTools();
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
    ASSERT_NO_FATAL_FAILURE(exportByPopup(1));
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
        return "File " + path + " is one of the files the package is built from\r\nPlease choose other target file";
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

// "Export SIS File" on a package's row writes to its fixed place in the
// embedded packages' folder. Another program put a link there to a file
// the main package reads: refused as a chosen name is, with the build's
// message alone, and that file keeps its bytes. The place as Extract All
// left it is rebuilt.
TEST_F(EmbeddedBuilds, ExportSisFileRefusesALinkInItsPlace)
{
    ASSERT_NO_FATAL_FAILURE(useRealTools());
    ASSERT_NO_FATAL_FAILURE(open(writeFourEmbedded(cvtest::testDir() + "/host.sis"), 5));
    Form1 &f = form();
    ASSERT_NO_FATAL_FAILURE(extractAll());
    ASSERT_NO_FATAL_FAILURE(waitForExports());
    const int alpha = tabOf("Alpha.sis");
    ASSERT_GT(alpha, 0);
    const sisx::SisxReadResult &read = MainWindowPackage().sisx;
    const QString place =
        explorer::exportTarget(read.embeddedComponentsFolder, read.packageFileNames.value(alpha)).value_or(QString());
    ASSERT_TRUE(QFileInfo::exists(place)) << place.toStdString();
    const QString mainSource = firstSource(f.state.TabScripts.value(0));
    ASSERT_TRUE(QFileInfo::exists(mainSource)) << mainSource.toStdString();
    const QByteArray before = cvtest::readFile(mainSource);
    ASSERT_TRUE(QFile::remove(place));
    ASSERT_TRUE(QFile::link(mainSource, place));

    ASSERT_NO_FATAL_FAILURE(exportByPopup(alpha));
    ASSERT_EQ(ui.messages.size(), 1) << ui.messages.back().text.toStdString();
    EXPECT_EQ(ui.messages[0].text.toStdString(),
              ("File " + place + " is one of the files the package is built from\r\nPlease choose other target file")
                  .toStdString());
    EXPECT_EQ(cvtest::readFile(mainSource), before);
    EXPECT_TRUE(QFileInfo(place).isSymLink());

    // Extract All builds Alpha into the same place (Yes to every replace
    // question): refused with the build's message alone, which says the
    // cause; no export failure after it guesses at others.
    ui.messages.clear();
    ui.rule = [](const MessageRequest &r) { return r.buttons == MsgButtons::Ok ? MsgAnswer::Ok : MsgAnswer::Yes; };
    ASSERT_NO_FATAL_FAILURE(extractAll());
    ASSERT_NO_FATAL_FAILURE(waitForExports());
    ui.rule = nullptr;
    const QString refused =
        "File " + place + " is one of the files the package is built from\r\nPlease choose other target file";
    EXPECT_EQ(cvtest::messageTexts(ui).count(refused), 1) << cvtest::messageTexts(ui).join('|').toStdString();
    EXPECT_EQ(failureMessages(), QStringList()) << cvtest::messageTexts(ui).join('|').toStdString();
    EXPECT_EQ(cvtest::readFile(mainSource), before);
    EXPECT_TRUE(QFileInfo(place).isSymLink());

    // The link gone, the place is the package's own again.
    ASSERT_TRUE(QFile::remove(place));
    ASSERT_NO_FATAL_FAILURE(exportByPopup(alpha));
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages[0].text.toStdString(), ("File " + place + " ready exported.").toStdString());
    EXPECT_TRUE(sisxtest::controllerOf(cvtest::readFile(place)).has_value());
}

// A link another user planted at an embedded package's place in a shared
// extraction folder, to a file that is no package source: Extract All's
// export of the package and "Export SIS File" on its row each replace the
// link by the package, as every other output does, and the file it led to
// keeps its bytes.
TEST_F(EmbeddedBuilds, ALinkAtAnEmbeddedPackagesPlaceIsReplacedNotWrittenThrough)
{
    ASSERT_NO_FATAL_FAILURE(useRealTools());
    ASSERT_NO_FATAL_FAILURE(open(writeFourEmbedded(cvtest::testDir() + "/host.sis"), 5));
    const int alpha = tabOf("Alpha.sis");
    ASSERT_GT(alpha, 0);
    const sisx::SisxReadResult &read = MainWindowPackage().sisx;
    const QString place =
        explorer::exportTarget(read.embeddedComponentsFolder, read.packageFileNames.value(alpha)).value_or(QString());
    ASSERT_FALSE(place.isEmpty());
    const QString victim = cvtest::testDir() + "/victim.txt";
    ASSERT_TRUE(cvtest::writeFile(victim, "the victim's own bytes"));
    const auto plant = [&] {
        QFile::remove(place);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(place).path()));
        ASSERT_TRUE(QFile::link(victim, place));
    };
    const auto replaced = [&] {
        EXPECT_EQ(cvtest::readFile(victim), "the victim's own bytes");
        EXPECT_FALSE(QFileInfo(place).isSymLink());
        EXPECT_TRUE(sisxtest::controllerOf(cvtest::readFile(place)).has_value());
    };

    ASSERT_NO_FATAL_FAILURE(plant());
    ASSERT_NO_FATAL_FAILURE(extractAll());
    ASSERT_NO_FATAL_FAILURE(waitForExports());
    EXPECT_EQ(failureMessages(), QStringList());
    replaced();

    ASSERT_NO_FATAL_FAILURE(plant());
    ASSERT_NO_FATAL_FAILURE(exportByPopup(alpha));
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages[0].text.toStdString(), ("File " + place + " ready exported.").toStdString());
    replaced();
}

// Open, New, Close and Exit while Extract All builds the embedded package
// (its tools held): off in the menu, the toolbar and by their keys, or
// (Exit) waiting for the build's end; the embedded SIS file holds the
// package that started the build, and no build reports a failure.
TEST_F(EmbeddedBuilds, SessionCommandsWaitForExtractAllsBuilds)
{
    ASSERT_NO_FATAL_FAILURE(useRealTools());
    const std::pair<QString, QString> packages = mainAndSecond();
    const QString mainSis = packages.first, second = packages.second;
    Form1 &f = form();
    ASSERT_NO_FATAL_FAILURE(open(second, 3));
    ASSERT_NO_FATAL_FAILURE(open(mainSis, 3));
    ASSERT_NO_FATAL_FAILURE(extractAll());
    ASSERT_NO_FATAL_FAILURE(waitForExports());
    const QMap<QString, QStringList> built = embeddedFiles();
    ASSERT_TRUE(allOf(built, "main"));

    emptyExtractionFolder();
    holdTools();
    ASSERT_NO_FATAL_FAILURE(extractAll());
    ASSERT_TRUE(cvtest::spinUntil(exportsRunning, 10000));
    ui.messages.clear();
    ui.fileDialogs.clear();
    ui.fileAnswers = {{true, {second}, 0}};
    for (const char *item : {"mnOpen", "mnNew", "mnClose", "mnRecent"})
        EXPECT_FALSE(f.action(item)->isEnabled()) << item;
    for (const char *button : {"open", "new", "close"})
        EXPECT_FALSE(f.toolbarButton(button)->isEnabled()) << button;
    auto *toolbar = f.findChild<QToolBar *>();
    ASSERT_NE(toolbar, nullptr);
    QTest::mouseClick(toolbar->widgetForAction(f.toolbarButton("open")), Qt::LeftButton);
    key(Qt::Key_O, Qt::ControlModifier);
    key(Qt::Key_N, Qt::ControlModifier);
    key(Qt::Key_T, Qt::ControlModifier);
    key(Qt::Key_E, Qt::ControlModifier);
    EXPECT_TRUE(ui.fileDialogs.isEmpty()) << "Open asked for a file";
    EXPECT_EQ(f.XTab1->tabCount(), 3);
    EXPECT_TRUE(f.isVisible()) << "Exit waits for the build";
    EXPECT_EQ(endings, 0);
    EXPECT_TRUE(exportsRunning());

    releaseTools();
    ASSERT_NO_FATAL_FAILURE(waitForExports());
    EXPECT_EQ(embeddedFiles(), built);
    EXPECT_EQ(failureMessages(), QStringList());
    // The Exit asked for meanwhile goes on once the build has ended.
    EXPECT_TRUE(cvtest::spinUntil([&] { return endings == 1; }, 10000));
}

// A route into the session that no command table lists (an open called
// directly, past the menus and the dispatcher) while Extract All's build
// waits: the build still writes the package that started it, from its own
// copy, and leaves the new session's records alone.
TEST_F(EmbeddedBuilds, ExtractAllsBuildsWriteTheirOwnCopy)
{
    ASSERT_NO_FATAL_FAILURE(useRealTools());
    const std::pair<QString, QString> packages = mainAndSecond();
    const QString mainSis = packages.first, second = packages.second;
    Form1 &f = form();
    ASSERT_NO_FATAL_FAILURE(open(mainSis, 3));
    holdTools();
    ASSERT_NO_FATAL_FAILURE(extractAll());
    ASSERT_TRUE(cvtest::spinUntil(exportsRunning, 10000));
    ui.fileAnswers = {{true, {second}, 0}};
    ASSERT_EQ(f.openPath(session::OpenEntry::OpenSession, std::nullopt), session::OpenOutcome::Opened);
    settle();
    ASSERT_TRUE(f.state.TabScripts.value(1).contains("second-"));
    releaseTools();
    ASSERT_NO_FATAL_FAILURE(waitForExports());
    const QMap<QString, QStringList> built = embeddedFiles();
    EXPECT_TRUE(allOf(built, "main"));
    EXPECT_TRUE(f.state.BuiltTabScripts.isEmpty()) << "the new package's tab counts as built";
    EXPECT_EQ(failureMessages(), QStringList());
}

// Every command of the window's command table, run while Extract All's
// build of the embedded package waits: the command is off, or waits for
// the build, or the build still writes the package that started it; none
// makes a build report a failure. Open is answered with another package
// of the same embedded UID, Recent Sessions offers it.
TEST_F(EmbeddedBuilds, EveryCommandLeavesExtractAllsBuildsToTheirPackage)
{
    ASSERT_NO_FATAL_FAILURE(useRealTools());
    const std::pair<QString, QString> packages = mainAndSecond();
    const QString mainSis = packages.first, second = packages.second;
    desktop::RecordingUrlOpener urls;
    QTimer modals;
    walkWorld(modals);
    // The window as the program loads it; Second opened, then Main; F8;
    // `command` runs once the build of the embedded package waits.
    const auto duringBuild = [&](const std::function<void(Form1 &)> &command) {
        unloadAll();
        emptyExtractionFolder();
        QDir().mkpath(Module1::ToolFolder); // an Exit's shutdown removes it
        Form1 &f = Form1::instance();
        RegisterMainWindowCommands(f);
        f.show();
        activate();
        ASSERT_EQ(f.openPath(session::OpenEntry::DropOnWindow, second), session::OpenOutcome::Opened);
        ASSERT_EQ(f.openPath(session::OpenEntry::DropOnWindow, mainSis), session::OpenOutcome::Opened);
        settle();
        ASSERT_FALSE(f.session.IsEditMode);
        holdTools();
        ASSERT_NO_FATAL_FAILURE(extractAll());
        ASSERT_TRUE(cvtest::spinUntil(exportsRunning, 10000));
        ui.messages.clear();
        ui.fileAnswers = {{true, {second}, 0}};
        Module1::AgentsDisabled = true; // no update agent
        command(f);
        settle();
        Module1::AgentsDisabled = false;
        releaseTools();
        ASSERT_TRUE(cvtest::spinUntil(
            [] { return !exportsRunning() && !(Form1::isLoaded() && Form1::instance().state.IsWritingPackageFiles); },
            60000));
        settle();
    };

    ASSERT_NO_FATAL_FAILURE(duringBuild([](Form1 &) {}));
    const QMap<QString, QStringList> built = embeddedFiles();
    ASSERT_TRUE(allOf(built, "main"));
    QStringList names = form().commandNames();
    names.sort();
    ASSERT_TRUE(names.contains("mnOpen_Click"));
    ASSERT_TRUE(names.contains("mnExit_Click"));
    for (const QString &name : std::as_const(names)) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_NO_FATAL_FAILURE(duringBuild([&](Form1 &f) { runAsTheUserDoes(f, name); }));
        EXPECT_EQ(embeddedFiles(), built);
        EXPECT_EQ(failureMessages(), QStringList());
    }
    unloadAll();
}

// Every command of the window's command table, run while a build of the
// session (F3) waits before makesis runs: the command is off, or waits for
// the build, or the build still writes the package it was started for into
// the target it checked, from the sources as it saw them; no command makes
// it write another file. Open is answered with another package.
TEST_F(EmbeddedBuilds, EveryCommandLeavesARunningBuildItsTargetAndInputs)
{
    ASSERT_NO_FATAL_FAILURE(useRealTools());
    ui.rule = answerNo;
    const QString dir = cvtest::testDir() + "/proj/", elsewhere = cvtest::testDir() + "/elsewhere/";
    QDir().mkpath(dir);
    QDir().mkpath(elsewhere);
    const QString pkg = dir + "App.pkg", target = dir + "AppOut.sis", other = elsewhere + "Other.pkg";
    cvtest::writeFile(dir + "a.txt", "the build's source");
    cvtest::writeFile(pkg, "&EN\r\n#{\"App\"},(0xE0000060),1,0,0\r\n\"a.txt\"-\"!:\\data\\a.txt\"\r\n");
    cvtest::writeFile(other, "&EN\r\n#{\"Other\"},(0xE0000061),1,0,0\r\n\"b.txt\"-\"!:\\data\\b.txt\"\r\n");
    desktop::RecordingUrlOpener urls;
    QTimer modals;
    walkWorld(modals);
    Form1::hooks.askPlatform = [](int) { return std::optional<int>(1); };
    const auto buildErrors = [this] {
        QStringList found;
        for (const MessageRequest &m : ui.messages)
            if (m.text.startsWith("Error to build SIS file") || m.text.contains("was changed by another program"))
                found << m.text;
        return found;
    };
    // The window as the program loads it, the session opened, F3 into
    // target; `command` runs once the build waits.
    const auto duringBuild = [&](const std::function<void(Form1 &)> &command) {
        unloadAll();
        QDir().mkpath(Module1::ToolFolder); // an Exit's shutdown removes it
        QFile::remove(target);
        Form1 &f = Form1::instance();
        RegisterMainWindowCommands(f);
        f.show();
        activate();
        ASSERT_EQ(f.openPath(session::OpenEntry::DropOnWindow, pkg), session::OpenOutcome::Opened);
        settle();
        ASSERT_TRUE(f.session.IsEditMode);
        f.session.OutputSisPath = target;
        holdTools();
        ui.messages.clear();
        key(Qt::Key_F3);
        ASSERT_TRUE(Module1::IsBuilding) << cvtest::messageTexts(ui).join('|').toStdString();
        ui.fileAnswers = {{true, {other}, 0}};
        Module1::AgentsDisabled = true; // no update agent
        command(f);
        settle();
        Module1::AgentsDisabled = false;
        releaseTools();
        // A build left without its tools (an Exit's shutdown removed
        // them) is stopped, as the user would.
        if (!cvtest::spinUntil(
                [] { return !(Form1::isLoaded() && (Module1::IsBuilding || Form1::instance().isBuildRunning())); },
                30000))
            buildui::StopBuild();
        settle();
        if (!Form1::isLoaded())
            Module1::IsBuilding = false; // the window went with its build
    };

    ASSERT_NO_FATAL_FAILURE(duringBuild([](Form1 &) {}));
    ASSERT_EQ(ui.messages.value(0).text, "File " + target + " created") << cvtest::messageTexts(ui).join('|').toStdString();
    const QStringList built = contentOf(target);
    ASSERT_EQ(built.size(), 1) << built.join(' ').toStdString();
    // What the folder holds besides the target (the build's cv files are elsewhere).
    const auto besidesTarget = [&] {
        QStringList all = explorertest::filesBelow(dir);
        all.removeAll("AppOut.sis");
        return all;
    };
    const QStringList files = besidesTarget();
    QStringList names = form().commandNames();
    names.sort();
    ASSERT_TRUE(names.contains("mnBuild_Click"));
    ASSERT_TRUE(names.contains("mnPP_Click"));
    for (const QString &name : std::as_const(names)) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_NO_FATAL_FAILURE(duringBuild([&](Form1 &f) { runAsTheUserDoes(f, name); }));
        if (QFileInfo::exists(target))
            EXPECT_EQ(contentOf(target), built);
        EXPECT_EQ(besidesTarget(), files);
        EXPECT_EQ(cvtest::readFile(dir + "a.txt"), "the build's source");
        EXPECT_EQ(buildErrors(), QStringList());
    }
    unloadAll();
}

// One build at a time, whatever package tab is shown: while the main
// build runs, and while its Certificate Query shows, another tab's F3 (or
// Build by name) starts no second build, Build, New, Open and Close stay
// off, and the first status panel keeps saying the build runs; the query
// closed, they come back and the panels say no SIS file was made.
TEST_F(EmbeddedBuilds, OneBuildAtATimeWhateverTabIsShown)
{
    ASSERT_NO_FATAL_FAILURE(openMainWithItsFilesForASignedBuild());
    Form1 &f = form();
    const QString a = cvtest::testDir() + "/A.sis", b = cvtest::testDir() + "/B.sis";
    holdTools();
    f.session.OutputSisPath = a;
    key(Qt::Key_F3);
    ASSERT_TRUE(Module1::IsBuilding) << cvtest::messageTexts(ui).join('|').toStdString();
    const auto noSecondBuild = [&](int tab) {
        ASSERT_NO_FATAL_FAILURE(clickTab(tab));
        EXPECT_EQ(f.panelText(1), "Build sis file...");
        for (const char *item : {"mnBuild", "mnNew", "mnOpen", "mnClose"})
            EXPECT_FALSE(f.action(item)->isEnabled()) << item;
        for (const char *button : {"build", "new", "open", "close"})
            EXPECT_FALSE(f.toolbarButton(button)->isEnabled()) << button;
        f.session.OutputSisPath = b;
        const qsizetype dialogs = ui.fileDialogs.size(), shown = ui.messages.size();
        key(Qt::Key_F3);
        f.runCommand("mnBuild_Click");
        settle();
        EXPECT_EQ(buildui::buildCopy().target, a) << "a second build started";
        EXPECT_EQ(ui.fileDialogs.size(), dialogs);
        EXPECT_EQ(ui.messages.size(), shown) << cvtest::messageTexts(ui).join('|').toStdString();
    };
    ASSERT_NO_FATAL_FAILURE(noSecondBuild(1));
    releaseTools();
    ASSERT_TRUE(cvtest::spinUntil([] { return Form16::loaded() && Form16::loaded()->isVisible(); }, 60000))
        << cvtest::messageTexts(ui).join('|').toStdString();
    ASSERT_NO_FATAL_FAILURE(noSecondBuild(2));
    EXPECT_FALSE(Module1::IsBuilding) << "a second build runs";
    EXPECT_TRUE(Form16::loaded() && Form16::loaded()->isVisible());
    // Closed: the signing is abandoned, nothing written, Build back on.
    Form16::loaded()->close();
    settle();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(QFileInfo::exists(a));
    EXPECT_FALSE(QFileInfo::exists(b));
    EXPECT_EQ(f.panelText(1), "Ready");
    EXPECT_EQ(f.panelText(2), "No SIS file made (not signed)");
    ASSERT_NO_FATAL_FAILURE(clickTab(0));
    EXPECT_TRUE(f.action("mnBuild")->isEnabled());
    EXPECT_TRUE(f.action("mnOpen")->isEnabled());
}

// An embedded SIS file that holds a tab's edits (built by a build of the
// main package) is replaced by a later Extract All only on Yes: No to
// every replace question keeps the edits.
TEST_F(EmbeddedBuilds, NoToTheReplaceQuestionsKeepsTheEditedEmbeddedFile)
{
    ASSERT_NO_FATAL_FAILURE(useRealTools());
    const QString mainSis = writeHostWithTwo(cvtest::testDir() + "/Main.sis", "main");
    ASSERT_NO_FATAL_FAILURE(openInEditMode(mainSis, 3));
    ASSERT_NO_FATAL_FAILURE(previewMode());
    ASSERT_NO_FATAL_FAILURE(extractAll());
    ASSERT_NO_FATAL_FAILURE(waitForExports());
    ASSERT_NO_FATAL_FAILURE(editMode());
    ASSERT_NO_FATAL_FAILURE(deleteRow(tabOf("Alpha.sis"), "main-alpha-a.txt"));
    ASSERT_NO_FATAL_FAILURE(clickTab(0));
    const QString target = cvtest::testDir() + "/built.sis";
    ASSERT_EQ(build(target).toStdString(), ("File " + target + " created").toStdString());
    const QMap<QString, QStringList> edited = embeddedFiles();
    ASSERT_EQ(edited.size(), 2);
    QString alpha;
    for (const QString &name : edited.keys())
        if (name.endsWith("Alpha.sis"))
            alpha = out + name;
    ASSERT_FALSE(alpha.isEmpty()) << edited.keys().join(' ').toStdString();
    ASSERT_FALSE(contentOf(alpha).join(' ').contains("main-alpha-a.txt")) << contentOf(alpha).join(' ').toStdString();
    const QByteArray editedBytes = cvtest::readFile(alpha);

    // The package opened again, Extract All, every question answered No.
    ui.rule = answerNo;
    ASSERT_NO_FATAL_FAILURE(open(mainSis, 3));
    ui.messages.clear();
    ASSERT_NO_FATAL_FAILURE(extractAll());
    ASSERT_NO_FATAL_FAILURE(waitForExports());
    EXPECT_TRUE(cvtest::readFile(alpha) == editedBytes) << contentOf(alpha).join(' ').toStdString();
    EXPECT_TRUE(std::any_of(ui.messages.begin(), ui.messages.end(),
                            [&](const MessageRequest &m) { return m.text == alpha + kReplaceQuestion; }))
        << cvtest::messageTexts(ui).join('|').toStdString();
    EXPECT_EQ(failureMessages(), QStringList());

    // Yes to it (No to the extracted files' questions) builds the package as read.
    ui.rule = [](const MessageRequest &r) {
        return r.text.endsWith(kReplaceQuestion) ? MsgAnswer::Yes : answerNo(r);
    };
    ASSERT_NO_FATAL_FAILURE(extractAll());
    ASSERT_NO_FATAL_FAILURE(waitForExports());
    EXPECT_TRUE(contentOf(alpha).join(' ').contains("main-alpha-a.txt")) << contentOf(alpha).join(' ').toStdString();
}

// Nest embeds Mid, which embeds Leaf: an edit on Leaf's tab alone, then
// edits on Mid's and Leaf's, each built by F3 on the first tab: the built
// package, as the independent checker lists it, holds every edit (Mid is
// built again after Leaf, since its file holds the Leaf before the edit).
TEST_F(EmbeddedBuilds, NestedEditsReachTheMainPackage)
{
    ASSERT_NO_FATAL_FAILURE(useRealTools());
    const QString dir = cvtest::testDir() + "/made";
    QDir().mkpath(dir);
    const QString nest = makeNestedPackages(dir);
    ASSERT_NO_FATAL_FAILURE(openInEditMode(nest, 3));
    const int leaf = tabOf("Leaf.sis"), mid = tabOf("Mid.sis");
    ASSERT_GT(leaf, 0);
    ASSERT_GT(mid, 0);
    ASSERT_NO_FATAL_FAILURE(previewMode());
    ASSERT_NO_FATAL_FAILURE(extractAll());
    ASSERT_NO_FATAL_FAILURE(waitForExports());
    ASSERT_NO_FATAL_FAILURE(editMode());
    const QString target = cvtest::testDir() + "/nest-built.sis";
    if (!pythonChecker())
        GTEST_SKIP() << "no python3 or sisx_files.py";

    ASSERT_NO_FATAL_FAILURE(deleteRow(leaf, "leaf-a.txt"));
    ASSERT_NO_FATAL_FAILURE(clickTab(0));
    ASSERT_EQ(build(target).toStdString(), ("File " + target + " created").toStdString())
        << form().Text2->toPlainText().toStdString();
    EXPECT_EQ(targetsOf(target),
              QStringList({"leaf-b.txt", "mid-a.txt", "mid-b.txt", "nest-a.txt", "nest-b.txt"}));

    ASSERT_NO_FATAL_FAILURE(deleteRow(mid, "mid-a.txt"));
    ASSERT_NO_FATAL_FAILURE(deleteRow(leaf, "leaf-b.txt"));
    ASSERT_NO_FATAL_FAILURE(clickTab(0));
    ASSERT_EQ(build(target).toStdString(), ("File " + target + " created").toStdString())
        << form().Text2->toPlainText().toStdString();
    EXPECT_EQ(targetsOf(target), QStringList({"mid-b.txt", "nest-a.txt", "nest-b.txt"}));
}

// In Preview & Extract Mode a click on a row of an embedded package's tab
// selects that row, whose file the Prop panel shows.
TEST_F(EmbeddedBuilds, APreviewClickOnAnEmbeddedTabSelectsTheRow)
{
    ASSERT_NO_FATAL_FAILURE(open(writeFourEmbedded(cvtest::testDir() + "/host.sis"), 5));
    Form1 &f = form();
    ASSERT_FALSE(f.session.IsEditMode);
    ASSERT_NO_FATAL_FAILURE(clickTab(tabOf("Beta.sis")));
    for (const QString name : {"beta-b.txt", "beta-a.txt", "beta-b.txt"}) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_NO_FATAL_FAILURE(clickRow(name));
        QTreeWidgetItem *current = f.TreeView1->currentItem();
        ASSERT_NE(current, nullptr);
        EXPECT_TRUE(current->text(0).contains(name)) << current->text(0).toStdString();
        EXPECT_TRUE(current->isSelected());
        EXPECT_TRUE(f.Text10->text().contains(name)) << f.Text10->text().toStdString();
    }
}

// What the user only looks at or builds is no edit. A saved PKG session
// (Ctrl+S) compiled (F2), built (F3) to its Certificate Query and the
// query closed without Proceed, then a package opened from a SIS file
// whose tabs are clicked through: Close (Ctrl+T) asks nothing of either.
// The build's record in the log says no file was made.
TEST_F(EmbeddedBuilds, ABuildACompileAndATabClickLeaveTheSessionSaved)
{
    ASSERT_NO_FATAL_FAILURE(useRealTools());
    unloadAll();
    Form1 &f = Form1::instance();
    RegisterMainWindowCommands(f);
    f.show();
    activate();
    explorertest::setSetting("autosign", "True");
    Form1::hooks.askPlatform = [](int) { return std::optional<int>(1); };
    const QString dir = cvtest::testDir() + "/proj/", pkg = dir + "App.pkg", target = dir + "App.sis";
    QDir().mkpath(dir);
    cvtest::writeFile(dir + "a.txt", "a");
    cvtest::writeFile(pkg, "&EN\r\n#{\"App\"},(0xE0000070),1,0,0\r\n\"a.txt\"-\"!:\\data\\a.txt\"\r\n");
    ASSERT_EQ(f.openPath(session::OpenEntry::DropOnWindow, pkg), session::OpenOutcome::Opened);
    settle();
    key(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(f.session.IsSessionSaved);
    const QByteArray saved = cvtest::readFile(pkg);
    key(Qt::Key_F2);
    EXPECT_TRUE(f.session.IsSessionSaved) << "a compile of the unchanged script";
    f.session.OutputSisPath = target;
    ui.messages.clear();
    key(Qt::Key_F3);
    ASSERT_TRUE(cvtest::spinUntil([] { return Form16::loaded() && Form16::loaded()->isVisible(); }, 60000))
        << cvtest::messageTexts(ui).join('|').toStdString();
    Form16::loaded()->close();
    settle();
    ASSERT_FALSE(f.isBuildRunning());
    EXPECT_FALSE(QFileInfo::exists(target));
    const QString log = QString::fromUtf8(cvtest::readFile(Module1::WindowsFolder + "built_log.txt"));
    EXPECT_TRUE(log.endsWith("No SIS file made (not signed)\r\n\r\n")) << qPrintable(log.right(300));
    EXPECT_TRUE(f.session.IsSessionSaved);
    ui.messages.clear();
    key(Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(cvtest::messageTexts(ui), QStringList()) << "Close asked about a session nothing changed";
    EXPECT_EQ(cvtest::readFile(pkg), saved);

    ASSERT_NO_FATAL_FAILURE(openInEditMode(writeHostWithTwo(cvtest::testDir() + "/Main.sis", "main"), 3));
    f.session.IsSessionSaved = true;
    for (int tab : {1, 2, 0})
        ASSERT_NO_FATAL_FAILURE(clickTab(tab));
    EXPECT_TRUE(f.session.IsSessionSaved);
    ui.messages.clear();
    key(Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(cvtest::messageTexts(ui), QStringList()) << "Close asked after tab clicks alone";
}

// While a build waits at its Certificate Query, no command changes or
// saves a package of the session from any tab: the Edit menu's Cut,
// Delete and Delete All and Save Session As are off, and the Delete key
// deletes nothing. Once the query is closed they are back.
TEST_F(EmbeddedBuilds, EditAndSaveAsWaitForABuildOnEveryTab)
{
    ASSERT_NO_FATAL_FAILURE(openMainWithItsFilesForASignedBuild());
    Form1 &f = form();
    f.session.OutputSisPath = cvtest::testDir() + "/A.sis";
    key(Qt::Key_F3);
    ASSERT_TRUE(cvtest::spinUntil([] { return Form16::loaded() && Form16::loaded()->isVisible(); }, 60000))
        << cvtest::messageTexts(ui).join('|').toStdString();
    // The items of the Edit and File menus on, as the menus show them
    // dropped down by a click on their titles.
    const auto offered = [&f] {
        QStringList on;
        for (const char *title : {"Edit", "File"}) {
            QMenuBar *bar = f.menuBar();
            QAction *t = nullptr;
            for (QAction *a : bar->actions())
                if (a->isVisible() && a->text().trimmed() == QLatin1String(title))
                    t = a;
            if (!t)
                return QStringList{QStringLiteral("no menu ") + title};
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(t).center());
            if (!QTest::qWaitFor([t] { return t->menu()->isVisible(); }, cvtest::kPatienceMs))
                return QStringList{QStringLiteral("not shown ") + title};
            for (const char *item : {"mnCut", "mnDel", "mnDA", "mnSaveAs"})
                if (f.action(item)->isEnabled() && t->menu()->actions().contains(f.action(item)))
                    on << item;
            QTest::keyClick(t->menu(), Qt::Key_Escape);
            settle();
        }
        return on;
    };
    for (int tab : {1, 2, 0}) {
        SCOPED_TRACE(tab);
        ASSERT_NO_FATAL_FAILURE(clickTab(tab));
        ASSERT_NO_FATAL_FAILURE(clickRow("main-"));
        EXPECT_EQ(offered(), QStringList());
        key(Qt::Key_Delete);
        EXPECT_NE(row("main-"), nullptr) << "Delete deleted a row during the build";
    }
    Form16::loaded()->close();
    settle();
    ASSERT_NO_FATAL_FAILURE(clickTab(1));
    ASSERT_NO_FATAL_FAILURE(clickRow("main-"));
    EXPECT_EQ(offered(), (QStringList{"mnCut", "mnDel", "mnDA", "mnSaveAs"}));
}

// Every real PKG file opens as it is: the session counts as saved, its tab
// unmarked, and Close asks nothing, unless the open named lines it left
// out (the next save writes the file without them).
TEST_F(EmbeddedBuilds, EveryFixturePkgOpensUnchangedUnlessALineIsNamed)
{
    CV_REQUIRE_FIXTURES();
    const QDir fixtures(cvtest::fixturesDir() + "/pkg");
    const QStringList names = fixtures.entryList({"*.pkg"}, QDir::Files);
    ASSERT_GE(names.size(), 10);
    ui.rule = answerNo;
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        unloadAll();
        Form1 &f = Form1::instance();
        RegisterMainWindowCommands(f);
        f.show();
        activate();
        Form1::hooks.askPlatform = [name](int) { return std::optional<int>(name.startsWith("v9-") ? 1 : 0); };
        const QString copy = cvtest::testDir() + "/" + name;
        QFile::remove(copy);
        ASSERT_TRUE(QFile::copy(fixtures.filePath(name), copy));
        ui.messages.clear();
        ui.fileAnswers = {{true, {copy}, 0}};
        key(Qt::Key_O, Qt::ControlModifier);
        ASSERT_EQ(QDir::cleanPath(f.session.SessionFilePath), QDir::cleanPath(copy));
        bool named = false;
        for (const MessageRequest &m : ui.messages)
            named = named || m.text.contains("holds statements the session cannot hold as written");
        EXPECT_EQ(f.session.IsSessionSaved, !named) << cvtest::messageTexts(ui).join('|').toStdString();
        if (named)
            continue;
        EXPECT_EQ(f.XTab1->activeBackColor().name(), "#ffffff") << "the tab is marked changed";
        ui.messages.clear();
        key(Qt::Key_T, Qt::ControlModifier);
        EXPECT_EQ(cvtest::messageTexts(ui), QStringList());
        EXPECT_EQ(cvtest::readFile(copy), cvtest::readFile(fixtures.filePath(name)));
    }
}

// The session tab's mark is the session's own: a changed session given up
// at Close leaves no mark on the empty tab, nor on the next file opened.
TEST_F(EmbeddedBuilds, TheTabMarkOfAChangedSessionGoesWithIt)
{
    unloadAll();
    Form1 &f = Form1::instance();
    RegisterMainWindowCommands(f);
    f.show();
    activate();
    ui.rule = answerNo;
    Form1::hooks.askPlatform = [](int) { return std::optional<int>(1); };
    const QString dir = cvtest::testDir() + "/proj/";
    QDir().mkpath(dir);
    for (const char *name : {"App", "Other"})
        cvtest::writeFile(dir + name + ".pkg", QByteArray("&EN\r\n#{\"") + name
                                                   + "\"},(0xE0000072),1,0,0\r\n\"a.txt\"-\"!:\\data\\a.txt\"\r\n");
    const auto marked = [&f] { return f.XTab1->activeBackColor().name() != "#ffffff"; };
    ASSERT_EQ(f.openPath(session::OpenEntry::DropOnWindow, dir + "App.pkg"), session::OpenOutcome::Opened);
    settle();
    ASSERT_FALSE(marked());
    // Copy and Paste After: a line more, the tab marked.
    ASSERT_NO_FATAL_FAILURE(clickRow("a.txt"));
    key(Qt::Key_C, Qt::ControlModifier);
    key(Qt::Key_B, Qt::ControlModifier);
    ASSERT_FALSE(f.session.IsSessionSaved);
    ASSERT_TRUE(marked());
    key(Qt::Key_T, Qt::ControlModifier); // No to the question
    ASSERT_TRUE(f.session.SessionFilePath.isEmpty());
    EXPECT_FALSE(marked()) << "the empty tab";
    ui.fileAnswers = {{true, {dir + "Other.pkg"}, 0}};
    key(Qt::Key_O, Qt::ControlModifier);
    ASSERT_TRUE(f.session.SessionFilePath.endsWith("Other.pkg"));
    EXPECT_TRUE(f.session.IsSessionSaved);
    EXPECT_FALSE(marked()) << "the file just opened";
    // A save takes the mark off with the change, whether an edit or an open
    // that left a line out made it.
    ASSERT_NO_FATAL_FAILURE(clickRow("a.txt"));
    key(Qt::Key_C, Qt::ControlModifier);
    key(Qt::Key_B, Qt::ControlModifier);
    ASSERT_TRUE(marked());
    key(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(f.session.IsSessionSaved);
    EXPECT_FALSE(marked()) << "an edit saved";
    cvtest::writeFile(dir + "Junk.pkg", "&EN\r\n#{\"Junk\"},(0xE0000072),1,0,0\r\nendif junk\r\n"
                                        "\"a.txt\"-\"!:\\data\\a.txt\"\r\n");
    ui.fileAnswers = {{true, {dir + "Junk.pkg"}, 0}};
    key(Qt::Key_O, Qt::ControlModifier);
    ASSERT_TRUE(f.session.SessionFilePath.endsWith("Junk.pkg"));
    ASSERT_FALSE(f.session.IsSessionSaved);
    ASSERT_TRUE(marked());
    key(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(f.session.IsSessionSaved);
    EXPECT_FALSE(marked()) << "an open's left-out line saved";
}

// A look at an embedded package's tab is no edit of it: after Extract All
// built the embedded packages, a click on each tab and back compiles their
// scripts, and Close says nothing of changes on a tab; a build builds no
// tab first.
TEST_F(EmbeddedBuilds, ALookAtTheTabsAfterExtractAllChangesNoPackage)
{
    ASSERT_NO_FATAL_FAILURE(openMainWithItsFilesForASignedBuild());
    Form1 &f = form();
    ui.rule = answerNo;
    for (int tab : {1, 2, 0})
        ASSERT_NO_FATAL_FAILURE(clickTab(tab));
    EXPECT_EQ(mainwindow::tabsWithUnbuiltEdits(f.state), QList<int>()) << "a build would build these tabs first";
    ui.messages.clear();
    key(Qt::Key_T, Qt::ControlModifier);
    for (const MessageRequest &m : ui.messages)
        EXPECT_FALSE(m.text.startsWith("Changes made on the tab")) << m.text.toStdString();
    EXPECT_EQ(f.XTab1->tabCount(), 1) << "the session was closed";
}
