// The Batch Files face offscreen: opening it, Import, drops, Delete, Clear
// List, runs with their statuses, "Stop" as a second click, the close
// check during a run, the session kept or closed at the close, and a
// screenshot after a run.
#include "explorer/ui/BatchFilesFace.h"
#include "explorer/ui/ExplorerHooks.h"
#include "explorer/ui/Form14.h"
#include "explorer/ui/MainWindowExtraction.h"
#include "ExplorerPackages.h"
#include "mainwindow/ui/Form1.h"
#include "platform/files/FileWriterFault.h"
#include "platform/UserInteraction.h"
#include "platform/ui/WidgetInteraction.h"
#include "platform/windowdir/WindowDirectory.h"
#include "preferences/Configurations.h"
#include "preferences/ui/Form2.h"
#include "shell/Module1.h"
#include "ScreenShot.h"
#include "MainWindowTest.h"
#include "TestSupport.h"
#include "WindowTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeWidget>
#include <QPointer>
#include <QTest>
#include <QUrl>

#include <cerrno>

#include <gtest/gtest.h>

#include <functional>

using explorertest::Interaction;
using explorertest::setSetting;
using explorertest::writePackage;

namespace {

class BatchFiles : public cvtest::MainWindowTest
{
protected:
    Interaction ui;
    QString out;

    void SetUp() override
    {
        cvtest::MainWindowTest::SetUp();
        setSetting("loadform", "0");
        out = explorertest::setUpMainWindowWorld();
        BatchFilesFace::hooks = {};
        BatchFilesFace::hooks.commandLine = [] { return QStringList(); };
    }
    void TearDown() override
    {
        explorertest::unloadBatchFiles();
        cvtest::MainWindowTest::TearDown();
        Form2::hooks = {};
        BatchFilesFace::hooks = {};
        Module1::ToolFolder.clear();
    }
    BatchFilesFace &opened()
    {
        Form1::LoadBatchForm();
        BatchFilesFace *f = BatchFilesFace::find();
        EXPECT_NE(f, nullptr);
        return *f;
    }
    static void drop(BatchFilesFace &f, const QStringList &paths)
    {
        auto *mime = new QMimeData;
        QList<QUrl> urls;
        for (const QString &p : paths)
            urls << QUrl::fromLocalFile(p);
        mime->setUrls(urls);
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(f.ListView6->viewport(), &enter);
        EXPECT_TRUE(enter.isAccepted());
        EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
        QDropEvent dropped(QPointF(5, 5), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(f.ListView6->viewport(), &dropped);
        delete mime;
    }
};

} // namespace

TEST_F(BatchFiles, OpeningRefusedWithASessionAndFilledFromTheCommandLine)
{
    Form1 &main = Form1::instance();
    main.session.SessionFilePath = cvtest::testDir() + "/s.csd";
    Form1::LoadBatchForm();
    EXPECT_EQ(BatchFilesFace::find(), nullptr);
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages[0].text, "Please select menu File ---> Close Session before start Batch File");
    // While a build runs Close Session is off: the refusal says why instead.
    ui.messages.clear();
    Module1::IsBuilding = true;
    Form1::LoadBatchForm();
    Module1::IsBuilding = false;
    EXPECT_EQ(BatchFilesFace::find(), nullptr);
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages[0].text, "A build is running: Batch Files can start once it has ended.");
    main.session.SessionFilePath.clear();

    // The first window at start-up: the command line's files, once each.
    BatchFilesFace::hooks.commandLine = [] { return QStringList{"/a.sis", "/b.sis", "/a.sis"}; };
    BatchFilesFace &f = opened();
    EXPECT_EQ(f.form.windowTitle(), "Batch Files");
    EXPECT_TRUE(f.form.isVisible());
    EXPECT_TRUE(f.form.Frame23->isVisible());
    EXPECT_TRUE(f.form.Frame6->isHidden());
    EXPECT_EQ(f.paths(), (QStringList{"/a.sis", "/b.sis"}));
    EXPECT_TRUE(f.Command52->isEnabled());
    EXPECT_FALSE(f.Check15->isChecked());
    EXPECT_FALSE(main.action("mnExplor")->isEnabled());
    f.Timer2_Timer();
    EXPECT_EQ(f.ListView6->headerItem()->text(0), "SIS File(2)");
    EXPECT_EQ(f.form.Text10->text(), out + "bin");

    // Opened from the main window: the list starts empty.
    f.Check15->setChecked(true);
    main.show();
    Form1::LoadBatchForm();
    EXPECT_TRUE(f.paths().isEmpty());
    EXPECT_FALSE(f.Check15->isChecked());
    EXPECT_FALSE(f.Command52->isEnabled());
    EXPECT_FALSE(f.Command53->isEnabled());
    f.Timer2_Timer();
    EXPECT_EQ(f.ListView6->headerItem()->text(0), "SIS File");
}

TEST_F(BatchFiles, ImportDropDeleteAndClearList)
{
    Form1::instance().show();
    BatchFilesFace &f = opened();
    ui.fileAnswers.push_back({true, {"/x/a.sis", "/x/b.sisx"}, 0});
    ui.fileAnswers.push_back({true, {"/X/A.SIS"}, 0}); // the only choice, listed: nothing
    ui.fileAnswers.push_back({true, {"/x/a.sis", "/x/c.sis"}, 0});
    ui.fileAnswers.push_back({false, {}, 0});
    for (int i = 0; i < 4; ++i)
        f.Command51->click();
    EXPECT_EQ(f.paths(), (QStringList{"/x/a.sis", "/x/b.sisx", "/x/c.sis"}));
    ASSERT_EQ(ui.fileDialogs.size(), 4);
    EXPECT_EQ(ui.fileDialogs[0].title, "Import SIS Files");
    EXPECT_EQ(ui.fileDialogs[0].mode, FileDialogRequest::Mode::OpenMany);
    EXPECT_TRUE(f.Command52->isEnabled());
    EXPECT_TRUE(f.Command53->isEnabled());
    EXPECT_TRUE(f.ListView6->topLevelItem(0)->font(1).bold());

    // A drop lists what it gets, twice if dropped twice.
    drop(f, {"/y/d.sis"});
    drop(f, {"/y/d.sis"});
    EXPECT_EQ(f.paths().count("/y/d.sis"), 2);

    // Delete removes the selected row.
    f.ListView6->setCurrentItem(f.ListView6->topLevelItem(1));
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(f.ListView6, &up);
    EXPECT_EQ(f.paths(), (QStringList{"/x/a.sis", "/x/c.sis", "/y/d.sis", "/y/d.sis"}));

    // A run's row comes into view: a page up for rows 1 to 20, a line down after.
    QStringList many;
    for (int i = 0; i < 60; ++i)
        many << QStringLiteral("/z/%1.sis").arg(i);
    f.OpenMultiFiles(many);
    f.form.show();
    QScrollBar *bar = f.ListView6->verticalScrollBar();
    f.showRow(64);
    const int atEnd = bar->value();
    EXPECT_GT(atEnd, 0);
    f.showRow(30);
    const int line = bar->value();
    f.ListView6->scrollToItem(f.ListView6->topLevelItem(29));
    EXPECT_EQ(line, bar->value() + bar->singleStep());
    f.showRow(15);
    EXPECT_EQ(bar->value(), 0);

    f.Command54->click();
    EXPECT_TRUE(f.paths().isEmpty());
    EXPECT_FALSE(f.Command52->isEnabled());
    EXPECT_FALSE(f.Command53->isEnabled());
    // Extract All on an empty list does nothing and says nothing.
    const int shown = ui.messages.size();
    f.Command52_Click();
    EXPECT_FALSE(f.running());
    EXPECT_EQ(ui.messages.size(), shown);
}

// The window goes while the face still watches its list: the face calls
// nothing of the list being destroyed (the sanitizer build stops at such a
// call).
TEST_F(BatchFiles, TheWindowGoesWhileTheFaceWatchesItsList)
{
    Form1::instance().show();
    BatchFilesFace &f = opened();
    f.OpenMultiFiles({"/x/a.sis", "/x/b.sis"});
    f.form.show();
    QApplication::processEvents();
    QPointer<QTreeWidget> list = f.ListView6;
    explorertest::unloadBatchFiles();
    EXPECT_TRUE(list.isNull());
    EXPECT_EQ(BatchFilesFace::find(), nullptr);
}

TEST_F(BatchFiles, ExtractAllThenExportAll)
{
    BatchFilesFace &f = opened();
    const QString one = writePackage("one.sis", 3000);
    f.OpenMultiFiles({one, cvtest::testDir() + "/missing.sis"});
    f.Command52->click();
    EXPECT_EQ(f.Command52->text(), "Stop");
    EXPECT_FALSE(f.Command51->isEnabled());
    EXPECT_FALSE(f.Command53->isEnabled());
    EXPECT_FALSE(f.Command54->isEnabled());
    EXPECT_TRUE(Form1::instance().state.IsBatchExtracting);
    f.waitForRun();
    EXPECT_EQ(f.statuses(), (QStringList{"Extracted 2 of 2", "Internal process error"}));
    EXPECT_EQ(f.Command52->text(), "Extract All");
    for (QPushButton *b : {f.Command51, f.Command52, f.Command53, f.Command54})
        EXPECT_TRUE(b->isEnabled());
    EXPECT_FALSE(Form1::instance().state.IsBatchExtracting);
    EXPECT_FALSE(Form1::instance().state.IsExtracting);
    EXPECT_EQ(ui.messages.last().text, "File extraction completed, 1 of 2 sis file(s) extracted to " + out + "bin");
    EXPECT_EQ(cvtest::readFile(out + "bin/one/small.txt"), "small");
    f.Timer2_Timer();
    cvtest::shot(&f.form, "batch-files-after-run");

    f.Command53->click();
    EXPECT_EQ(f.Command53->text(), "Stop");
    f.waitForRun();
    EXPECT_EQ(f.Command53->text(), "Export All");
    EXPECT_EQ(f.statuses(), (QStringList{"Exported", "Internal process error"}));
    EXPECT_EQ(ui.messages.last().text, "File exporting completed, 1 of 2 sis file(s) exported to " + out + "bin/PKG Files/");
    EXPECT_TRUE(QFileInfo::exists(out + "bin/PKG Files/one.pkg"));
}

// The Target Folder box cannot take typing that the run would ignore: it
// is read-only, and "..." beside it chooses the folder the next run
// extracts into (the extraction folder Configurations shows as well).
TEST_F(BatchFiles, TheTargetFolderIsChosenWithItsButtonAndTheRunWritesThere)
{
    BatchFilesFace &f = opened();
    f.form.show();
    f.form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.form, 3000));
    QLineEdit *box = f.form.Text10;
    const QString shown = box->text();
    ASSERT_EQ(shown, out + "bin");
    box->setFocus();
    QTest::keyClick(box, Qt::Key_End);
    QTest::keyClicks(box, "/elsewhere");
    EXPECT_EQ(box->text(), shown);

    const QString other = cvtest::testDir() + "/chosen";
    ASSERT_TRUE(QDir().mkpath(other));
    ui.fileAnswers.push_back({true, {other}});
    QTest::mouseClick(f.TargetFolderBrowse, Qt::LeftButton);
    EXPECT_EQ(box->text(), other + "/bin");

    f.OpenMultiFiles({writePackage("one.sis", 3000)});
    QTest::mouseClick(f.Command52, Qt::LeftButton);
    f.waitForRun();
    EXPECT_EQ(f.statuses(), QStringList{"Extracted 2 of 2"});
    EXPECT_EQ(cvtest::readFile(other + "/bin/one/small.txt"), "small");
    EXPECT_FALSE(QFileInfo::exists(out + "bin/one"));
    EXPECT_EQ(ui.messages.last().text, "File extraction completed, 1 of 1 sis file(s) extracted to " + other + "/bin");

    // With no extraction folder set, the box names the folder a run uses.
    cvtest::setSetting("extpath", "");
    f.Timer2_Timer();
    EXPECT_EQ(box->text(), preferences::defaultExtractionFolder() + "bin");
}

// "Stop" is a second click on the running button: the package being
// extracted stops before its next block, the rows after it are not touched.
TEST_F(BatchFiles, StopAsASecondClick)
{
    BatchFilesFace &f = opened();
    QStringList rows;
    for (const char *name : {"s1.sis", "s2.sis", "s3.sis"})
        rows << writePackage(name, 1000);
    f.OpenMultiFiles(rows);
    // s1's big.bin is there already: its question comes while the run waits.
    QDir().mkpath(out + "bin/s1");
    cvtest::writeFile(out + "bin/s1/big.bin", "old");
    ui.messageAnswers = {MsgAnswer::Yes};
    ui.during = [&] {
        cvtest::shot(&f.form, "batch-files-during-run");
        // Rows stay where the run finds them: Delete does nothing now.
        f.ListView6->setCurrentItem(f.ListView6->topLevelItem(0));
        f.ListView6_KeyUp(Qt::Key_Delete);
        EXPECT_EQ(f.paths(), rows);
        EXPECT_EQ(f.Command52->text(), "Stop");
        f.Command52->click();
        EXPECT_EQ(f.Command52->text(), "Extract All");
        // The run has not ended: a click now starts nothing.
        f.Command52->click();
    };
    f.Command52->click();
    f.waitForRun();
    // s1 stops before its next block (all of it when the question came last).
    EXPECT_TRUE(f.statuses()[0].startsWith("Extracted ")) << f.statuses()[0].toStdString();
    EXPECT_EQ(f.statuses().mid(1), (QStringList{"", ""}));
    EXPECT_EQ(ui.messages.last().text, "File extraction completed, 1 of 3 sis file(s) extracted to " + out + "bin");
    EXPECT_FALSE(QFileInfo::exists(out + "bin/s2"));
    EXPECT_TRUE(f.Command52->isEnabled());
}

// The questions and boxes of a run belong to the Batch Files window, also
// while the main window is the active one: the replace question stands
// over the tool, and so does the summary.
TEST_F(BatchFiles, TheRunsQuestionsBelongToTheTool)
{
    Form1 &main = Form1::instance();
    main.show();
    BatchFilesFace &f = opened();
    f.OpenMultiFiles({writePackage("owned.sis", 1000)});
    QDir().mkpath(out + "bin/owned");
    cvtest::writeFile(out + "bin/owned/small.txt", "old");
    main.activateWindow();
    ASSERT_TRUE(cvtest::spinUntil([&] { return QApplication::activeWindow() == &main; }));
    InstallReplaceDialog(true);
    QPointer<QWidget> questionOwner;
    Form14::onShown = [&](Form14 &q) {
        questionOwner = q.parentWidget();
        QTest::mouseClick(q.Command4, Qt::LeftButton); // "Yes to all"
    };
    QPointer<QWidget> summaryOwner;
    ui.onMessage = [&](const MessageRequest &) { summaryOwner = WidgetInteraction::ownerWindow(); };
    QTest::mouseClick(f.Command52, Qt::LeftButton);
    f.waitForRun();
    Form14::onShown = nullptr;
    explorer::ExtractionDialogs::setInstance(nullptr);
    EXPECT_EQ(cvtest::readFile(out + "bin/owned/small.txt"), "small");
    ASSERT_TRUE(ui.messages.last().text.startsWith("File extraction completed, 1 of 1"));
    EXPECT_EQ(questionOwner, &f.form);
    EXPECT_EQ(summaryOwner, &f.form);
}

// With Batch Files as the first window and the main window shown through
// "Editor >>": a window opened from a menu comes to the front (over the
// main window, which was the active one), and closing Configurations, opened
// over the tool, leaves the menus as closing the tool itself does.
TEST_F(BatchFiles, MenusBringTheirWindowForwardAndComeBackAfterConfigurations)
{
    Form1 &main = Form1::instance();
    RegisterToolCommands(main);
    RegisterPreferencesCommands(main);
    const auto disabledItems = [&main] {
        QStringList off;
        for (const auto &[name, look] : main.commandLooks().items)
            if (!look.enabled)
                off << name;
        return off;
    };
    BatchFilesFace &start = opened();
    QPointer<Form2> form = &start.form;
    QTest::mouseClick(start.form.Command21, Qt::LeftButton); // "Editor >>"
    ASSERT_TRUE(main.isVisible());
    for (const char *item : {"mnNew", "mnOpen"})
        EXPECT_FALSE(main.action(item)->isEnabled()) << item << " while the tool is open";
    const auto fromTheMenu = [&](const char *item) {
        main.activateWindow();
        EXPECT_TRUE(cvtest::spinUntil([&] { return QApplication::activeWindow() == &main; }));
        main.action(item)->trigger();
        EXPECT_TRUE(cvtest::spinUntil([&] { return QApplication::activeWindow() == form.data(); }, 2000))
            << item << ": the active window is "
            << (QApplication::activeWindow() ? qPrintable(QApplication::activeWindow()->windowTitle()) : "none");
    };
    fromTheMenu("mnBatchExtraction");
    EXPECT_EQ(form->windowTitle(), "Batch Files");
    fromTheMenu("mnCG");
    EXPECT_EQ(form->windowTitle(), "Configurations");
    QTest::mouseClick(form->Command20, Qt::LeftButton); // Cancel
    cvtest::settleEvents();
    EXPECT_TRUE(form.isNull());
    const QStringList afterConfigurations = disabledItems();

    // The tool opened from the menu and closed itself.
    main.action("mnBatchExtraction")->trigger();
    ASSERT_NE(BatchFilesFace::find(), nullptr);
    BatchFilesFace::find()->form.close();
    cvtest::settleEvents();
    const QStringList afterTheTool = disabledItems();
    EXPECT_FALSE(afterTheTool.contains("mnNew"));
    EXPECT_FALSE(afterTheTool.contains("mnOpen"));
    EXPECT_EQ(afterConfigurations.join(" ").toStdString(), afterTheTool.join(" ").toStdString());
}

// Closing the window during a run asks; Cancel keeps both, OK closes the
// window and the run winds down without a message.
TEST_F(BatchFiles, CloseCheckDuringARun)
{
    BatchFilesFace &f = opened();
    QStringList rows;
    for (const char *name : {"c1.sis", "c2.sis"})
        rows << writePackage(name, 1000);
    f.OpenMultiFiles(rows);
    QDir().mkpath(out + "bin/c1");
    cvtest::writeFile(out + "bin/c1/big.bin", "old");
    QPointer<Form2> window = &f.form;
    ui.messageAnswers = {MsgAnswer::Cancel, MsgAnswer::Ok, MsgAnswer::Yes};
    ui.during = [&] {
        window->close();
        EXPECT_TRUE(window->isVisible());
        window->close();
    };
    f.Command52->click();
    ASSERT_TRUE(cvtest::spinUntil([&] { return window.isNull(); }));
    ASSERT_TRUE(cvtest::spinUntil([&] { return !Form1::instance().state.IsBatchExtracting; }));
    QApplication::processEvents();
    ASSERT_TRUE(cvtest::spinUntil([] {
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return BatchFilesFace::runsAlive() == 0;
    }));
    ASSERT_GE(ui.messages.size(), 3);
    EXPECT_EQ(ui.messages[0].text, "Files extraction inprogress.  Do you want to exit?");
    EXPECT_EQ(ui.messages[1].text, "Files extraction inprogress.  Do you want to exit?");
    EXPECT_EQ(ui.messages.size(), 3) << "no summary after the window closed";
    EXPECT_FALSE(QFileInfo::exists(out + "bin/c2"));
    EXPECT_FALSE(Form1::instance().state.IsExtracting);
}

// Closing the tool closes only a session without unsaved changes; one
// changed through "Editor >>" stays, still marked unsaved.
TEST_F(BatchFiles, ClosingKeepsAnUnsavedSession)
{
    Form1 &main = Form1::instance();
    {
        BatchFilesFace &f = opened();
        main.session.SessionFilePath = cvtest::testDir() + "/kept.csd";
        main.session.IsSessionSaved = false;
        f.form.close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(main.session.SessionFilePath, cvtest::testDir() + "/kept.csd");
        EXPECT_FALSE(main.session.IsSessionSaved);
    }
    main.session.IsSessionSaved = true;
    main.session.SessionFilePath.clear();
    BatchFilesFace &f = opened();
    main.session.SessionFilePath = cvtest::testDir() + "/saved.csd";
    f.form.close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(main.session.SessionFilePath.isEmpty());
}

// Extract All and Export All name the language variants of a Symbian 9
// file as the preferences say (two-letter codes here): both variants are
// extracted, and the exported script names each once.
TEST_F(BatchFiles, LanguageVariantsKeepApartAsThePreferencesSay)
{
    setSetting("RepName", "2");
    BatchFilesFace &f = opened();
    Form1::instance().state.SourceNameStyle = 2;
    f.OpenMultiFiles({explorertest::writeLanguageVariants("Langs.sis")});
    f.Command52->click();
    f.waitForRun();
    EXPECT_EQ(f.statuses(), QStringList{"Extracted 2 of 2"});
    EXPECT_EQ(explorertest::filesBelow(out), QStringList({"bin/Langs/data/lang_EN.txt", "bin/Langs/data/lang_FR.txt"}));
    EXPECT_EQ(cvtest::readFile(out + "bin/Langs/data/lang_EN.txt"), QByteArray("english"));
    EXPECT_EQ(cvtest::readFile(out + "bin/Langs/data/lang_FR.txt"), QByteArray("french"));

    f.Command53->click();
    f.waitForRun();
    EXPECT_EQ(f.statuses(), QStringList{"Exported"});
    const QString script = QString::fromUtf8(cvtest::readFile(out + "bin/PKG Files/Langs.pkg"));
    for (const char *name : {"lang_EN.txt", "lang_FR.txt"})
        EXPECT_EQ(script.count(out + "bin/Langs/data/" + name), 1) << name;
    Form1::instance().state.SourceNameStyle = 0;
}

// A run's final message comes once the window is back as at rest: every
// button enabled, the running one's caption back from "Stop".
TEST_F(BatchFiles, ButtonsAreBackWhenTheFinalMessageShows)
{
    BatchFilesFace &f = opened();
    f.OpenMultiFiles({writePackage("One.sis", 100)});
    QStringList seen;
    ui.onMessage = [&](const MessageRequest &m) {
        QString s = m.text.section(',', 0, 0) + "|" + f.Command52->text() + "|" + f.Command53->text();
        for (QPushButton *b : {f.Command51, f.Command52, f.Command53, f.Command54})
            s += b->isEnabled() ? "|on" : "|off";
        seen << s;
    };
    for (QPushButton *run : {f.Command52, f.Command53}) {
        QTest::mouseClick(run, Qt::LeftButton);
        f.waitForRun();
    }
    ui.onMessage = nullptr;
    EXPECT_EQ(seen, (QStringList{"File extraction completed|Extract All|Export All|on|on|on|on",
                                 "File exporting completed|Extract All|Export All|on|on|on|on"}));
}

// "Ignored process error" ticked by the user: a damaged package shows no
// box in Extract All nor in Export All; its row alone says so.
TEST_F(BatchFiles, IgnoredProcessErrorShowsNoBoxForADamagedPackage)
{
    BatchFilesFace &f = opened();
    const QString damaged = cvtest::testDir() + "/Damaged.sis";
    ASSERT_TRUE(cvtest::writeFile(damaged, QByteArray::fromHex("7A1A2010000000000100008000000000"
                                                               "0C000000FFFF0000")
                                               + QByteArray(40, 'x')));
    f.OpenMultiFiles({damaged});
    QTest::mouseClick(f.Check15, Qt::LeftButton, {}, QPoint(6, f.Check15->height() / 2));
    ASSERT_TRUE(f.Check15->isChecked());
    for (QPushButton *run : {f.Command52, f.Command53}) {
        SCOPED_TRACE(run->text().toStdString());
        ui.messages.clear();
        QTest::mouseClick(run, Qt::LeftButton);
        f.waitForRun();
        EXPECT_EQ(f.statuses(), QStringList{"Corrupted or damaged"});
        ASSERT_FALSE(ui.messages.isEmpty());
        for (const MessageRequest &m : ui.messages)
            EXPECT_FALSE(m.text.contains("dammaged")) << m.text.toStdString();
    }
}

// Extract All of a package whose 28 files the disk cannot take, and of a
// Symbian 9 package cut after it was listed: one summary window at the end,
// its first line saying the extraction did not complete, its list of the
// 28 files with the system's reason scrolled inside a window small enough
// to keep its Close button on a 1000-pixel screen. The cut package's row
// says what the reader's box says of it.
TEST_F(BatchFiles, OneSummaryWindowForFilesNotWrittenAndACutPackageSaidToBeCut)
{
    BatchFilesFace &f = opened();
    const QString many = explorertest::writeManyFiles("Many.sis", 28);
    // Its data area, at the end, loses its last bytes once it is listed.
    const QString cut = explorertest::writeLanguageVariants("Cut.sis");
    const QByteArray whole = cvtest::readFile(cut);
    f.OpenMultiFiles({many, cut});
    ASSERT_TRUE(cvtest::writeFile(cut, whole.chopped(4)));

    InstallReplaceDialog(true);
    fileid::testing::setWriteFault([&](const QString &p) { return p.startsWith(out + "bin/Many/") ? ENOSPC : 0; });
    struct Seen {
        QString header, list;
        int scrollRange = 0;
        QRect window, close;
        bool closeShown = false;
    };
    QList<Seen> seen;
    Form14::onShown = [&](Form14 &d) {
        seen << Seen{d.Label1->text(), d.Text1->toPlainText(), d.Text1->verticalScrollBar()->maximum(),
                     d.frameGeometry(), QRect(d.Command1->mapTo(&d, QPoint()), d.Command1->size()),
                     d.Command1->isVisible()};
        QTest::mouseClick(d.Command1, Qt::LeftButton);
    };
    QTest::mouseClick(f.Command52, Qt::LeftButton);
    f.waitForRun();
    fileid::testing::setWriteFault({});
    Form14::onShown = nullptr;
    explorer::ExtractionDialogs::setInstance(nullptr);

    EXPECT_EQ(f.statuses(), (QStringList{"Extracted 0 of 28", "Corrupted or damaged"}));
    EXPECT_EQ(f.ListView6->topLevelItem(1)->foreground(1).color(), QColor(255, 0, 0));
    // The reader's own box for the cut package, and no box for the files.
    for (const MessageRequest &m : ui.messages)
        EXPECT_TRUE(m.text.contains("cut or damaged") || m.text.contains("corrupted")) << m.text.toStdString();
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].header, "File extraction not completed, 0 of 2 sis file(s) extracted to " + out + "bin");
    const QStringList lines = seen[0].list.split('\n');
    ASSERT_EQ(lines.size(), 29);
    EXPECT_EQ(lines[0], "Not extracted:");
    for (int i = 1; i <= 28; ++i)
        EXPECT_EQ(lines[i], QStringLiteral("Error while cutting %1bin/Many/data/f%2.bin: No space left on device")
                                .arg(out)
                                .arg(i, 2, 10, QLatin1Char('0')));
    EXPECT_GT(seen[0].scrollRange, 0) << "the list scrolls";
    EXPECT_LT(seen[0].window.height(), 1000 / 2);
    EXPECT_TRUE(seen[0].closeShown);
    EXPECT_TRUE(QRect(QPoint(), seen[0].window.size()).contains(seen[0].close));
}
