/*
 * Checks where Module1 places the program's folders and how SetUpWorkFolders creates them and
 * publishes their paths. The paths are shared variables that outlast a call, so the failure test
 * clears them before it looks for ones left unset.
 */
#include "shell/Module1.h"

#include "TestSupport.h"

#include <QFileInfo>

TEST(Module1Folders, GettersKeepTheirSeparatorRules)
{
    // The first two getters return no final separator and the third does; the folder variables set
    // later all end in one.
    const QString root = cvtest::testDir();
    EXPECT_EQ(Module1::GetWinDir(), root + QStringLiteral("/data/VelmoraTech"));
    EXPECT_EQ(Module1::GetWinSystem(), QStringLiteral("/bin"));
    EXPECT_EQ(Module1::GetTempDir(), root + QStringLiteral("/cache/VelmoraTech/tmp/"));
}

TEST(Module1Folders, SetUpWorkFoldersCreatesAndSetsEveryFolder)
{
    const QString root = cvtest::testDir();
    // A folder that exists already is fine (Ambrik makes the same ones).
    ASSERT_TRUE(cvtest::writeFile(root + QStringLiteral("/data/VelmoraTech/Corvane/keep"), "x"));
    ASSERT_TRUE(Module1::SetUpWorkFolders());
    EXPECT_EQ(Module1::WindowsFolder, root + QStringLiteral("/data/VelmoraTech/"));
    EXPECT_EQ(Module1::SystemFolder, QStringLiteral("/bin/"));
    EXPECT_EQ(Module1::AppDataFolder, root + QStringLiteral("/data/VelmoraTech/Corvane/"));
    EXPECT_EQ(Module1::ToolFolder, root + QStringLiteral("/data/VelmoraTech/Corvane/bin/"));
    EXPECT_EQ(Module1::TempFolder, root + QStringLiteral("/cache/VelmoraTech/tmp/"));
    for (const QString &f : {Module1::AppDataFolder, Module1::ToolFolder, Module1::TempFolder + "Corvane"})
        EXPECT_TRUE(QFileInfo(f).isDir()) << f.toStdString();
}

TEST(Module1Folders, SetUpStopsAtAnUnsafeTempFolder)
{
    Module1::AppDataFolder.clear();
    Module1::ToolFolder.clear();
    Module1::TempFolder.clear();
    const QString root = cvtest::testDir();
    // A plain file occupies the temp folder's name, so the setup fails. The windows folder is
    // already set by then, while the other three paths stay empty.
    ASSERT_TRUE(cvtest::writeFile(root + QStringLiteral("/cache/VelmoraTech/tmp"), "not a folder"));
    EXPECT_FALSE(Module1::SetUpWorkFolders());
    EXPECT_EQ(Module1::WindowsFolder, root + QStringLiteral("/data/VelmoraTech/"));
    EXPECT_TRUE(Module1::AppDataFolder.isEmpty());
    EXPECT_TRUE(Module1::ToolFolder.isEmpty());
    EXPECT_TRUE(Module1::TempFolder.isEmpty());
}
