// Text typed in the PKG text view, then a command that writes or replaces
// the session, on the real main window with the real commands: the typed
// text reaches the saved file, or the recompile question comes first and
// each of its answers does what it says.

#include "packaging/ui/BuildCommands.h"
#include "commands/extra/ui/ExtraCommands.h"
#include "commands/lifecycle/ui/LifecycleCommands.h"
#include "commands/ui/SessionCommands.h"
#include "dialogs/ui/DialogCommands.h"
#include "dialogs/ui/Form5.h"
#include "explorer/ui/MainWindowExtraction.h"
#include "mainwindow/ui/Form1.h"
#include "mainwindow/ui/TabStrip.h"
#include "platform/UserInteraction.h"
#include "session/PkgTextFile.h"
#include "shell/Module1.h"

#include "MainWindowTest.h"
#include "TestSupport.h"
#include "TypedText.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QDateTime>
#include <QFileInfo>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

const QString kRecompile = u"Text in text window has changed, do you want to recompile before proceed?"_s;

void settle()
{
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

QString fileText(const QString &path)
{
    return session::decodePkgText(cvtest::readFile(path));
}

class TypedText : public cvtest::MainWindowTest
{
protected:
    ScriptedInteraction ui;

    void SetUp() override
    {
        cvtest::MainWindowTest::SetUp();
        useOwnToolFolder();
        lifecycleui::hooks = {};
        buildui::hooks = {};
        buildui::hooks.runAmbrik = [] { return std::shared_ptr<desktop::StartedRun>(); };
        Form5::kept = {};
    }
    void TearDown() override
    {
        if (Form5 *f = Form5::loaded())
            delete f;
        cvtest::MainWindowTest::TearDown();
        lifecycleui::hooks = {};
        buildui::hooks = {};
        Module1::ToolFolder.clear();
    }
    // The main window with every command that writes or replaces the
    // session, showing the saved session `path`, in the PKG text view.
    Form1 &opened(const QString &path)
    {
        Form1 &m = Form1::instance();
        lifecycleui::RegisterLifecycleCommands(m);
        RegisterSessionCommands(m);
        RegisterExtraCommands(m);
        RegisterDialogCommands(m);
        buildui::RegisterBuildCommands(m);
        RegisterToolCommands(m);
        m.show();
        settle();
        EXPECT_EQ(m.openPath(session::OpenEntry::DropOnWindow, path), session::OpenOutcome::Opened);
        settle();
        QTest::mouseClick(m.Picture4, Qt::LeftButton); // the view caption: the switch
        EXPECT_TRUE(m.Text1->isVisible());
        ui.messages.clear();
        return m;
    }
    static void typeLastLine(Form1 &m, const QString &line) { cvtest::typeLastLine(m, line); }
    QStringList messageTexts() const { return cvtest::messageTexts(ui); }
};

// The user's own steps: a real script opened as a Symbian 9 session, a
// note typed into the PKG view, Ctrl+S. The file holds the note; Exit then
// has nothing left to ask about. Replace All's changes are saved the same way.
TEST_F(TypedText, CtrlSSavesTheTypedLineAndReplaceAllsChanges)
{
    CV_REQUIRE_FIXTURES();
    const QString path = cvtest::testDir() + u"/v9-testall.pkg"_s;
    ASSERT_TRUE(QFile::copy(cvtest::fixture(u"pkg/v9-testall.pkg"_s), path));
    Form1::hooks.askPlatform = [](int) { return std::optional<int>(1); };
    Form1 &m = opened(path);
    ASSERT_EQ(m.session.TargetPlatform, 1);
    typeLastLine(m, u";my note"_s);
    QTest::keySequence(m.Text1, QKeySequence(Qt::CTRL | Qt::Key_S));
    settle();
    EXPECT_TRUE(ui.messages.isEmpty()) << messageTexts().join(u'|').toStdString();
    EXPECT_EQ(m.panelText(2), u"Session Saved Ready"_s);
    EXPECT_TRUE(fileText(path).contains(u";my note"_s));
    EXPECT_TRUE(m.session.IsSessionSaved);
    EXPECT_TRUE(m.Text1->isVisible());

    // Replace All in the text view, then Save.
    m.runCommand(u"mnFind_Click"_s);
    Form5 &find = Form5::instance();
    QTest::keyClicks(find.Text4, u"Vendor"_s);
    QTest::keyClicks(find.Text5, u"Maker"_s);
    QTest::mouseClick(find.Command3, Qt::LeftButton);
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_TRUE(ui.messages[0].text.endsWith(u" replacement were done."_s));
    m.action(u"mnSave"_s)->trigger();
    settle();
    const QString saved = fileText(path);
    EXPECT_FALSE(saved.contains(u"Vendor"_s, Qt::CaseInsensitive));
    EXPECT_TRUE(saved.contains(u"Maker"_s));
    EXPECT_TRUE(saved.contains(u";my note"_s));

    // Everything is saved: Exit asks nothing and ends.
    ui.messages.clear();
    m.action(u"mnExit"_s)->trigger();
    settle();
    EXPECT_TRUE(ui.messages.isEmpty()) << messageTexts().join(u'|').toStdString();
    EXPECT_EQ(endings, 1);
}

// Every command that writes or replaces the session, after a typed line
// the compiler accepts (it reaches the saved file) and one it refuses (the
// recompile question, and each answer).
TEST_F(TypedText, EveryCommandThatWritesOrReplacesTheSessionTakesTheTypedText)
{
    const QString dir = cvtest::testDir();
    const QString live = dir + u"/live.pkg"_s, other = dir + u"/other.pkg"_s, as = dir + u"/as.pkg"_s,
                  exitFile = dir + u"/exit.pkg"_s, cvPkg = Module1::ToolFolder + u"cv.pkg"_s;
    const QDateTime untouched(QDate(2001, 2, 3), QTime(4, 5, 6));
    const QByteArray liveText = ";Symbian OS 9.x\r\n&EN\r\n#{\"Live\"},(0x10000004),1,0,0\r\n;first\r\n";
    ASSERT_TRUE(cvtest::writeFile(other, ";Symbian OS 9.x\r\n&EN\r\n#{\"Other\"},(0x10000005),1,0,0\r\n"));
    const auto key = [](Form1 &m, QKeySequence keys) {
        QTest::keySequence(m.Text1, keys);
        settle();
    };
    const auto menu = [](const char *item) {
        return [item](Form1 &m) {
            m.action(QLatin1String(item))->trigger();
            settle();
        };
    };
    const auto exportAs = [](Form1 &m) {
        // The package list of a package with an embedded one; the popup's
        // Export SIS File AS... on the embedded package's row.
        m.state.PackageNames = {u"Live"_s, u"Inner"_s};
        m.state.TabScripts = {m.session.SessionScript, u";inner\r\n"_s};
        m.TreeView7->clear();
        auto *root = new QTreeWidgetItem(m.TreeView7, {u"Live"_s});
        m.TreeView7->setCurrentItem(new QTreeWidgetItem(root, {u"Inner"_s}));
        m.action(u"mnExportAs"_s)->trigger();
        settle();
    };
    const auto handOver = [other](Form1 &m) {
        m.receiver.handOver({other, nullptr});
        m.Timer7_Timer();
        settle();
    };
    const QString question1 = live + u" has changed, do you want to save the session?"_s;
    const QString question2 = live + u" has changed,  do you want to save the session?"_s;
    const struct Row {
        const char *name;
        std::function<void(Form1 &)> run;
        QString saveQuestion;              // asked when the session changed ("" none)
        QString savedFile;                 // where an accepted line is saved
        std::function<bool(Form1 &)> wentOn;
    } rows[] = {
        {"Save", [key](Form1 &m) { key(m, QKeySequence(Qt::CTRL | Qt::Key_S)); }, {}, live,
         [live, untouched](Form1 &) { return QFileInfo(live).lastModified() != untouched; }},
        {"Save As", menu("mnSaveAs"), {}, as, [as](Form1 &) { return QFile::exists(as); }},
        {"Build", [key](Form1 &m) { key(m, QKeySequence(Qt::Key_F3)); }, {}, cvPkg,
         [cvPkg](Form1 &) { return QFile::exists(cvPkg); }},
        {"Export", exportAs, {}, {},
         [this](Form1 &) {
             return !ui.fileDialogs.isEmpty() && ui.fileDialogs.last().title == u"Save SIS File As"_s;
         }},
        {"Close", menu("mnClose"), question1, live, [](Form1 &m) { return m.session.SessionFilePath.isEmpty(); }},
        {"New", menu("mnNew"), question2, live,
         [](Form1 &m) { return m.session.SessionFilePath == u"Unnamed"_s; }},
        {"Open", menu("mnOpen"), question2, live, [other](Form1 &m) { return m.session.SessionFilePath == other; }},
        {"Exit", menu("mnExit"), question1, exitFile, [this](Form1 &) { return endings == 1; }},
        {"Hand-over", handOver, question2, live, [other](Form1 &m) { return m.session.SessionFilePath == other; }},
    };
    for (const Row &row : rows) {
        for (const std::optional<MsgAnswer> answer :
             {std::optional<MsgAnswer>(), std::optional(MsgAnswer::Cancel), std::optional(MsgAnswer::No),
              std::optional(MsgAnswer::Yes)}) {
            const QString line = answer ? u"\"broken-line"_s : u";typed by hand"_s;
            SCOPED_TRACE(std::string(row.name) + " " + line.toStdString() + " "
                         + (answer ? std::to_string(int(*answer)) : std::string()));
            for (const QString &f : {as, exitFile, cvPkg})
                QFile::remove(f);
            QDir().mkpath(Module1::ToolFolder); // an earlier Exit's shutdown removed it
            ASSERT_TRUE(cvtest::writeFile(live, liveText));
            Form1 &m = opened(live);
            const QString script = m.session.SessionScript;
            // Marked by its time alone: other content would be a change by
            // another program, which a save asks about.
            {
                QFile f(live);
                ASSERT_TRUE(f.open(QIODevice::ReadWrite));
                ASSERT_TRUE(f.setFileTime(untouched, QFileDevice::FileModificationTime));
            }
            typeLastLine(m, line);
            ui.fileDialogs.clear();
            ui.fileAnswers.clear();
            const bool open = QString::fromLatin1(row.name) == u"Open"_s;
            if (open)
                ui.fileAnswers.push_back(FileDialogAnswer{true, {other}, 0});
            if (QString::fromLatin1(row.name) == u"Save As"_s)
                ui.fileAnswers.push_back(FileDialogAnswer{true, {as}, 2});
            if (!answer) {
                if (!row.saveQuestion.isEmpty())
                    ui.messageAnswers = {MsgAnswer::Yes};
                if (row.savedFile == exitFile)
                    ui.fileAnswers.push_front(FileDialogAnswer{true, {exitFile}, 2});
                row.run(m);
                // No recompile question: the typed line is taken and saved.
                EXPECT_FALSE(messageTexts().contains(kRecompile)) << messageTexts().join(u'|').toStdString();
                if (!row.saveQuestion.isEmpty()) {
                    ASSERT_FALSE(ui.messages.isEmpty());
                    EXPECT_EQ(ui.messages[0].text, row.saveQuestion);
                }
                if (!row.savedFile.isEmpty())
                    EXPECT_TRUE(fileText(row.savedFile).contains(line)) << fileText(row.savedFile).toStdString();
                else
                    EXPECT_TRUE(m.session.SessionScript.contains(line));
                EXPECT_TRUE(row.wentOn(m));
            } else {
                ui.messageAnswers = {*answer};
                if (*answer == MsgAnswer::Yes && !row.saveQuestion.isEmpty())
                    ui.messageAnswers.push_back(MsgAnswer::No); // the session changed: asked, given up
                row.run(m);
                ASSERT_FALSE(ui.messages.isEmpty());
                EXPECT_EQ(ui.messages[0].text, kRecompile);
                EXPECT_EQ(ui.messages[0].buttons, MsgButtons::YesNoCancel);
                switch (*answer) {
                case MsgAnswer::Cancel:
                    // Everything kept; the command did nothing.
                    EXPECT_EQ(ui.messages.size(), 1) << messageTexts().join(u'|').toStdString();
                    EXPECT_TRUE(m.Text1->toPlainText().endsWith(line));
                    EXPECT_EQ(m.session.SessionScript, script);
                    EXPECT_TRUE(m.session.IsSessionSaved);
                    EXPECT_FALSE(row.wentOn(m));
                    EXPECT_EQ(QFileInfo(live).lastModified(), untouched);
                    EXPECT_TRUE(ui.fileDialogs.isEmpty());
                    EXPECT_EQ(endings, 0);
                    break;
                case MsgAnswer::No:
                    // The typed text goes back to the session's; nothing
                    // changed, so nothing more is asked.
                    EXPECT_EQ(ui.messages.size(), 1) << messageTexts().join(u'|').toStdString();
                    EXPECT_TRUE(row.wentOn(m));
                    if (row.savedFile == live || row.savedFile == as || row.savedFile == cvPkg)
                        EXPECT_FALSE(fileText(row.savedFile).contains(line));
                    break;
                default:
                    // Compiled: the line the compiler refuses goes, the session is changed.
                    if (!row.saveQuestion.isEmpty()) {
                        ASSERT_EQ(ui.messages.size(), 2) << messageTexts().join(u'|').toStdString();
                        EXPECT_EQ(ui.messages[1].text, row.saveQuestion);
                    }
                    EXPECT_TRUE(row.wentOn(m));
                    break;
                }
            }
            ui.messages.clear();
            ui.messageAnswers.clear();
            Form1::unload();
            settle();
            endings = 0;
        }
    }
}

} // namespace
