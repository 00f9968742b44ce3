// The program's writing routes under umask 022, on the real main window with
// the real Ambrik, makesis, signsis and signing robot: an edit, its undo and
// redo, Save, a Symbian 9 build signed with the session's own key and
// password, and Pictomill's work files. Then every file under the program's
// data, cache and tool folders is listed: none that can hold a script or the
// key's password may be read by anyone but its owner (0600 in a 0700 folder).
#include "packaging/ui/AutoSign.h"
#include "packaging/ui/BuildCommands.h"
#include "commands/extra/ui/ExtraCommands.h"
#include "commands/ui/SessionCommands.h"
#include "converter/PictomillRules.h"
#include "converter/WorkFolder.h"
#include "explorer/ui/ExplorerHooks.h"
#include "explorer/ui/Form8.h"
#include "explorer/ui/MainWindowExtraction.h"
#include "MakesisSupport.h"
#include "mainwindow/ui/Form1.h"
#include "platform/Folders.h"
#include "platform/UserInteraction.h"
#include "platform/toolrun/ToolBatchRun.h"
#include "shell/Module1.h"
#include "MainWindowTest.h"
#include "TestSupport.h"
#include "ToolWorld.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>
#include <QTreeWidget>

#include <sys/stat.h>

namespace {

const QByteArray kPassword = "pw-umask-7";

mode_t modeOf(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A file that can hold the session's script or a password: the undo
// snapshots, the work scripts and batches, keys, or any file holding the
// password as written.
bool canHoldSecrets(const QString &path)
{
    static const QRegularExpression names(QStringLiteral(R"(^(undo\d+.*\.tmp|.*\.(pkg|bat|key|cpf|csd))$)"));
    return names.match(QFileInfo(path).fileName()).hasMatch() || cvtest::readFile(path).contains(kPassword);
}

class PrivateWorkFiles : public uitest::SigningWindowTest
{
protected:
    void SetUp() override
    {
        before = ::umask(022);
        SigningWindowTest::SetUp();
        // The folders as an earlier version left them, open to all.
        ASSERT_TRUE(QDir().mkpath(folders::windowsFolder() + "/Corvane/bin"));
        ASSERT_EQ(modeOf(folders::windowsFolder() + "/Corvane/bin"), 0755u);
        ASSERT_TRUE(uitest::setUpAutoSignWorld());
        dir = cvtest::testDir() + "/work/";
        QDir().mkpath(dir + "out");
        cvtest::writeFile(dir + "a.txt", "a");
        cvtest::writeFile(dir + "b.txt", "b");
        InstallExplorerHooks();
    }
    void TearDown() override
    {
        if (auto *e = qobject_cast<Form8 *>(Form1::ExplorerWindow())) {
            e->waitForRun();
            delete e;
        }
        signui::closeRobot();
        SigningWindowTest::TearDown();
        Form8::hooks() = {};
        MainWindowPackage() = {};
        ::umask(before);
    }
    void press(Form1 &f, const QKeySequence &keys)
    {
        f.TreeView1->setFocus();
        QTest::keySequence(f.TreeView1, keys);
        cvtest::settleEvents();
    }
    mode_t before = 0;
    QString dir;
};

} // namespace

TEST_F(PrivateWorkFiles, NoFileThatCanHoldAScriptOrPasswordIsReadableByOthers)
{
    ScriptedInteraction boxes;
    mktest::writeKeyPair(dir + "key.pem", dir + "cert.pem", kPassword);
    Form1 &f = Form1::instance();
    buildui::RegisterBuildCommands(f);
    signui::RegisterSigningCommands(f);
    RegisterSessionCommands(f);
    RegisterExtraCommands(f);
    RegisterExtractionCommands(f);
    f.show();
    // The session opened from its file, as a drop on the window opens it.
    ASSERT_TRUE(cvtest::writeFile(dir + "s.pkg",
                                  "&EN\r\n#{\"App\"},(0x10203040),1,0,0\r\n*\"" + dir.toUtf8()
                                      + "key.pem\",\"" + dir.toUtf8() + "cert.pem\",KEY=\"" + kPassword + "\"\r\n\""
                                      + dir.toUtf8() + "a.txt\"-\"!:\\data\\a.txt\"\r\n\"" + dir.toUtf8()
                                      + "b.txt\"-\"!:\\data\\b.txt\"\r\n"));
    f.session.TargetPlatform = 1;
    Form1::hooks.askPlatform = [](int) { return std::optional<int>(1); };
    ASSERT_EQ(f.openPath(session::OpenEntry::DropOnWindow, dir + "s.pkg"), session::OpenOutcome::Opened);
    ASSERT_EQ(f.session.TargetPlatform, 1);
    f.session.OutputSisPath = dir + "out/App.sis";
    f.session.SignatureAlgorithm = 1; // RSA
    cvtest::settleEvents();

    // Undo: an entry deleted by a click and Delete, Ctrl+Z, Ctrl+Y.
    const int rows = f.session.tree.count();
    QTreeWidgetItem *last = f.treeItem(rows);
    ASSERT_NE(last, nullptr);
    QTest::mouseClick(f.TreeView1->viewport(), Qt::LeftButton, {}, f.TreeView1->visualItemRect(last).center());
    press(f, QKeySequence(Qt::Key_Delete));
    ASSERT_EQ(f.session.tree.count(), rows - 1);
    press(f, QKeySequence(Qt::CTRL | Qt::Key_Z));
    ASSERT_EQ(f.session.tree.count(), rows);
    press(f, QKeySequence(Qt::CTRL | Qt::Key_Y));
    ASSERT_EQ(f.session.tree.count(), rows - 1);

    // Save, into the session's own file.
    press(f, QKeySequence(Qt::CTRL | Qt::Key_S));
    ASSERT_FALSE(cvtest::readFile(dir + "s.pkg").contains("b.txt"));

    // Build, signed with the session's key and its password.
    f.runCommand("mnBuild_Click");
    ASSERT_TRUE(uitest::messageSeen(boxes, "File " + dir + "out/App.sis created"));
    EXPECT_EQ(uitest::chainsOf(dir + "out/App.sis"), 1);

    // Extraction: the built package opened as a drop on the window, then F8.
    boxes.messageAnswers = {MsgAnswer::No}; // the built session is not saved again
    ASSERT_EQ(f.openPath(session::OpenEntry::DropOnWindow, dir + "out/App.sis"), session::OpenOutcome::Opened);
    QTest::keyClick(&f, Qt::Key_F8);
    if (auto *e = qobject_cast<Form8 *>(Form1::ExplorerWindow()))
        e->waitForRun();
    ASSERT_TRUE(cvtest::spinUntil([&] { return !f.state.IsExtracting; }, 60000));
    ASSERT_TRUE(uitest::messageSeen(boxes, "The following files were extracted to "));

    // Pictomill's work folder: its resource files and an imported picture.
    const pictomill::InstallChoice pm = pictomill::chooseInstallFolder({}, folders::windowsFolder());
    ASSERT_TRUE(pictomill::writeResourceFiles(pm.installFolder, pm.binFolder));
    cvtest::writeFile(dir + "p.bmp", QByteArray("BM") + QByteArray(60, '\0'));
    ASSERT_TRUE(pictomill::copyReplacing(dir + "p.bmp", pm.binFolder + "file1.bmp"));

    // Every file the routes left in the program's folders.
    QStringList listed, secret;
    for (const QString &root : {folders::dataHome() + "/VelmoraTech", folders::cacheHome() + "/VelmoraTech"}) {
        QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString folder = QFileInfo(path).path();
            listed << QStringLiteral("%1 %2 (folder %3)")
                          .arg(modeOf(path), 4, 8, QLatin1Char('0'))
                          .arg(path.mid(cvtest::testDir().size()))
                          .arg(modeOf(folder), 4, 8, QLatin1Char('0'));
            if (!canHoldSecrets(path))
                continue;
            secret << QFileInfo(path).fileName();
            EXPECT_EQ(modeOf(path) & 0077, 0u) << "readable by others: " << path.toStdString();
            EXPECT_EQ(modeOf(folder) & 0077, 0u) << "in a folder open to others: " << path.toStdString();
        }
    }
    std::cout << listed.join('\n').toStdString() << std::endl;
    // The routes wrote what they are known to write: the test looked at them.
    EXPECT_TRUE(secret.contains("cv.pkg")) << secret.join(' ').toStdString();
    EXPECT_TRUE(secret.contains("cv.bat")) << secret.join(' ').toStdString();
    EXPECT_FALSE(secret.filter(QRegularExpression(R"(^undo\d+-)")).isEmpty()) << secret.join(' ').toStdString();
    EXPECT_EQ(modeOf(Module1::ToolFolder.chopped(1)), 0700u);
    EXPECT_EQ(modeOf(Module1::AppDataFolder.chopped(1)), 0700u);
}
