// Every compile of the session reports what it drops, as the Compile
// command does: the filter warning once per compile through each way a file
// opens (Open Session, the command line, a second start's hand-over, Recent
// Sessions, a drop on the tree) and through New Session, the "Render Module
// Error" boxes alike, and New Session's compile in status panel 5. A closing
// session's compile of the empty text drops nothing and says nothing.

#include "commands/lifecycle/ui/LifecycleCommands.h"
#include "commands/ui/SessionCommands.h"
#include "MainWindowFixture.h"
#include "mainwindow/ui/Form1.h"
#include "platform/UserInteraction.h"
#include "session/OpenByType.h"
#include "session/SessionReset.h"

#include "TestSupport.h"
#include "WindowTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QRegularExpression>
#include <QTreeWidget>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>

using cvtest::settleEvents;
using explorertest::setSetting;

namespace {

const QString kLoss = QStringLiteral("This cause the information loss.");

// The files a user opens, one folder of the fixtures.
QStringList fixtureFiles(const QString &folder)
{
    return explorertest::fixtureFiles(folder, [](session::FileType t) { return t != session::FileType::Unknown; });
}

// A file list dragged in from the desktop and dropped on target.
void dropFile(QWidget *target, const QString &path)
{
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    const QPoint at(5, 5);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
}

// The main window with the explorer's hooks, as the program has it, and
// comments dropped by every compile.
class CompileReports : public explorertest::MainWindowFixture
{
protected:
    ScriptedInteraction ui;

    void SetUp() override
    {
        explorertest::MainWindowFixture::SetUp();
        setSetting("filter", "comment", "False");
    }
    // The main window as the program loads it, with the File menu's commands.
    static Form1 &window()
    {
        Form1 &f = Form1::instance();
        RegisterSessionCommands(f);
        lifecycleui::RegisterLifecycleCommands(f);
        f.show();
        settleEvents();
        return f;
    }
    QStringList messagesWith(const QString &text) const
    {
        QStringList out;
        for (const MessageRequest &m : ui.messages)
            if (m.text.contains(text))
                out << m.text;
        return out;
    }
};

// Opens a path into the session one way a user can.
struct OpenPath {
    const char *name;
    std::function<void(const QString &)> open;
};

} // namespace

TEST_F(CompileReports, EveryOpenPathAndNewSessionWarnOncePerCompile)
{
    CV_REQUIRE_FIXTURES();
    Form1 *f = &window();
    // Neither the start-up's empty session nor its closing compile warns.
    EXPECT_TRUE(messagesWith(kLoss).isEmpty());

    const OpenPath paths[] = {
        {"drop on the tree",
         [&](const QString &p) { dropFile(f->TreeView1->viewport(), p); }},
        {"Open Session",
         [&](const QString &p) {
             ui.fileAnswers = {FileDialogAnswer{true, {p}, 0}};
             f->action(QStringLiteral("mnOpen"))->trigger();
         }},
        {"hand-over",
         [&](const QString &p) {
             // What a second start hands over.
             f->receiver.handOver({p, nullptr});
             ASSERT_TRUE(cvtest::spinUntil([&] { return f->receiver.waitingFiles() == 0; }));
             settleEvents();
         }},
        {"Recent Sessions",
         [&](const QString &p) {
             const int k = int(f->recent.items().indexOf(p)) + 1;
             ASSERT_GT(k, 0) << "the earlier opens record the file";
             f->action(QStringLiteral("mnMRU%1").arg(k))->trigger();
         }},
        {"command line",
         [&](const QString &p) {
             Form1::unload();
             settleEvents();
             Form1::hooks.commandLine = [p] { return QLatin1Char('"') + p + QLatin1Char('"'); };
             f = &window();
             Form1::hooks.commandLine = [] { return QString(); };
         }},
    };

    int opened = 0, readableFiles = 0;
    for (const char *folder : {"pkg", "sis", "sisx"}) {
        for (const QString &file : fixtureFiles(QLatin1String(folder))) {
            const bool readable = !QFileInfo(file).fileName().startsWith(QLatin1String("malformed-"));
            readableFiles += readable;
            for (const OpenPath &way : paths) {
                SCOPED_TRACE(std::string(way.name) + ": " + file.toStdString());
                f->session.IsSessionSaved = true; // no save question between the opens
                f->session.SessionFilePath.clear();
                ui.messages.clear();
                way.open(file);
                const QStringList warnings = messagesWith(kLoss);
                if (!readable) {
                    // Nothing read, nothing compiled.
                    EXPECT_TRUE(warnings.isEmpty());
                    continue;
                }
                ASSERT_FALSE(f->session.SessionFilePath.isEmpty()) << "the file did not open";
                ++opened;
                ASSERT_EQ(warnings.size(), 1);
                EXPECT_TRUE(warnings[0].startsWith(QLatin1String("Atleast 1 sessions were ignored to compile.")));
                for (const MessageRequest &m : ui.messages)
                    if (m.text.contains(kLoss)) {
                        EXPECT_EQ(m.icon, MsgIcon::Exclamation);
                        EXPECT_EQ(m.title, QLatin1String("Corvane"));
                    }
                // The warning was about something: no comment is left.
                for (const QString &line : f->session.SessionScript.split(QStringLiteral("\r\n")))
                    EXPECT_FALSE(line.startsWith(QLatin1Char(';'))) << line.toStdString();
            }
        }
    }
    EXPECT_GE(readableFiles, 25);
    EXPECT_EQ(opened, int(std::size(paths)) * readableFiles);

    // New Session compiles the default script, whose first line is a comment.
    for (int platform : {0, 1}) {
        SCOPED_TRACE(platform);
        f->session.TargetPlatform = platform;
        f->session.IsSessionSaved = true;
        ui.messages.clear();
        f->action(QStringLiteral("mnNew"))->trigger();
        EXPECT_EQ(messagesWith(kLoss).size(), 1);
        EXPECT_FALSE(f->session.SessionScript.contains(QLatin1String(";Session")));
        EXPECT_FALSE(f->session.tree.isEmpty());
    }
    // Close Session compiles the empty text: nothing is dropped, nothing said.
    f->session.IsSessionSaved = true;
    ui.messages.clear();
    f->action(QStringLiteral("mnClose"))->trigger();
    EXPECT_TRUE(f->session.SessionFilePath.isEmpty());
    EXPECT_TRUE(messagesWith(kLoss).isEmpty());
}

// A colour that is no colour fails a step of the compile: an open shows the
// same boxes as compiling the same text with the Compile command.
TEST_F(CompileReports, RenderModuleErrorsOfAnOpenAreTheCompileCommandsOnes)
{
    setSetting("filter", "comment", "True");
    Form1 &f = window();
    for (auto &colour : f.state.settings.colours)
        if (colour.first == QLatin1String("LangColor") || colour.first == QLatin1String("CopyFileColor"))
            colour.second = QStringLiteral("red");
    const QString path = cvtest::testDir() + QStringLiteral("/two.pkg");
    cvtest::writeFile(path, ";Symbian OS 9.x\r\n&EN\r\n#{\"Two\"},(0x10000001),1,0,0\r\n"
                            "\"a.txt\"-\"!:\\a.txt\"\r\n\"b.txt\"-\"!:\\b.txt\"\r\n");
    const QString moduleError = QStringLiteral("Render Module Error");

    ui.messages.clear();
    dropFile(f.TreeView1->viewport(), path);
    ASSERT_EQ(f.session.SessionFilePath, path);
    const QStringList opened = messagesWith(moduleError);
    EXPECT_EQ(opened.size(), 3) << "the languages line and two files";
    for (const MessageRequest &m : ui.messages)
        EXPECT_EQ(m.title, QLatin1String("Corvane"));

    ui.messages.clear();
    ASSERT_EQ(f.Render(f.session.SessionScript), Form1::RenderStatus::Done);
    EXPECT_EQ(messagesWith(moduleError), opened);

    // New Session's compile reports its failing steps too.
    f.session.IsSessionSaved = true;
    ui.messages.clear();
    f.action(QStringLiteral("mnNew"))->trigger();
    EXPECT_EQ(messagesWith(moduleError).size(), 1) << "the languages line";
}

// New Session writes its compile into panel 5, as every compile does.
TEST_F(CompileReports, NewSessionTellsItsCompileInPanelFive)
{
    setSetting("filter", "comment", "True");
    Form1 &f = window();
    const QRegularExpression report(QStringLiteral("^Compiled (\\d+) bytes in \\d+\\.\\d\\d Seconds$"));
    for (int platform : {0, 1}) {
        SCOPED_TRACE(platform);
        f.session.TargetPlatform = platform;
        f.session.IsSessionSaved = true;
        f.setPanel(5, QStringLiteral("stale"));
        f.action(QStringLiteral("mnNew"))->trigger();
        const QRegularExpressionMatch m = report.match(f.panelText(5));
        ASSERT_TRUE(m.hasMatch()) << f.panelText(5).toStdString();
        EXPECT_EQ(m.captured(1).toInt(),
                  session::newSessionScript(f.state.settings.DefaultPackageName, platform).size());
        EXPECT_EQ(f.panelText(2), QLatin1String("New Session Started"));
    }
}
