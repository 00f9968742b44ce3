/*
 * Checks how the program's folders are derived from the environment, created and verified on disk.
 * Expected paths are built under the test's own directory, and the environment is changed between
 * calls, so the folder functions must read it anew rather than keep a first answer. The temporary
 * folder's test is a chain in which each step alters what the previous one left on disk. Failure
 * shows as an empty path from tempFolder and as false from ensureFolder.
 */
#include "platform/Folders.h"

#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>
#include <thread>
#include <vector>

TEST(Folders, FollowXdgFoldersAndFallBackToHome)
{
    const QString root = cvtest::testDir();
    EXPECT_EQ(folders::windowsFolder(), root + QStringLiteral("/data/VelmoraTech"));
    EXPECT_EQ(folders::systemFolder(), QStringLiteral("/bin"));

    qputenv("XDG_DATA_HOME", "relative/path"); // ignored, as the XDG rules say
    EXPECT_EQ(folders::windowsFolder(), root + QStringLiteral("/home/.local/share/VelmoraTech"));
    // An unset variable leads to the home folder just as a relative one does. The temporary
    // folder's path ends in a slash, unlike the data folder's.
    qunsetenv("XDG_CACHE_HOME");
    EXPECT_EQ(folders::tempFolder(), root + QStringLiteral("/home/.cache/VelmoraTech/tmp/"));
}

TEST(Folders, TempFolderIsPrivateAndChecked)
{
    const QString tmp = folders::tempFolder();
    ASSERT_EQ(tmp, cvtest::testDir() + QStringLiteral("/cache/VelmoraTech/tmp/"));
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(tmp).constData(), &st), 0);
    // The mask drops the file type bits, leaving only the permissions to compare.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A widened mode is narrowed again.
    ::chmod(QFile::encodeName(tmp).constData(), 0777);
    EXPECT_EQ(folders::tempFolder(), tmp);
    ::stat(QFile::encodeName(tmp).constData(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A symbolic link in its place (someone else's folder) is refused.
    QDir(tmp).removeRecursively();
    const QString elsewhere = cvtest::testDir() + QStringLiteral("/elsewhere");
    QDir().mkpath(elsewhere);
    // The path loses its trailing slash so that the link takes the place of the folder itself; the
    // old folder had to go first, as a link cannot be made over an existing name.
    ASSERT_TRUE(QFile::link(elsewhere, tmp.chopped(1)));
    EXPECT_EQ(folders::tempFolder(), QString());

    // So is a plain file.
    QFile::remove(tmp.chopped(1));
    ASSERT_TRUE(cvtest::writeFile(tmp.chopped(1), "x"));
    EXPECT_EQ(folders::tempFolder(), QString());
}

TEST(Folders, EnsureFolderTreatsExistingAsSuccessAlsoUnderRaces)
{
    const QString base = cvtest::testDir() + QStringLiteral("/race/a/b/c");
    std::vector<std::thread> threads;
    // Sized up front and made of int, so each thread writes an element of its own; vector<bool>
    // packs its elements into shared bytes, and the writes would race.
    std::vector<int> results(8, 0);
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] { results[i] = folders::ensureFolder(base) ? 1 : 0; });
    // All threads must have finished before their results are read.
    for (auto &t : threads)
        t.join();
    for (int r : results)
        EXPECT_EQ(r, 1);
    EXPECT_TRUE(QFileInfo(base).isDir());
    EXPECT_TRUE(folders::ensureFolder(base + QStringLiteral("/")));

    ASSERT_TRUE(cvtest::writeFile(cvtest::testDir() + QStringLiteral("/file"), "x"));
    EXPECT_FALSE(folders::ensureFolder(cvtest::testDir() + QStringLiteral("/file")));
    // A plain file as a parent must fail too, since no folder can be made below it.
    EXPECT_FALSE(folders::ensureFolder(cvtest::testDir() + QStringLiteral("/file/sub")));
}

TEST(Folders, JoinPathAndProgramFolder)
{
    // The separator is added only where the folder does not already end in one, so the root does
    // not give two slashes.
    EXPECT_EQ(folders::joinPath(QStringLiteral("/"), QStringLiteral("Ambrik")), QStringLiteral("/Ambrik"));
    EXPECT_EQ(folders::joinPath(QStringLiteral("/opt/cv"), QStringLiteral("Ambrik")), QStringLiteral("/opt/cv/Ambrik"));
    EXPECT_EQ(folders::joinPath(QStringLiteral("/opt/cv/"), QStringLiteral("Ambrik")), QStringLiteral("/opt/cv/Ambrik"));
    EXPECT_TRUE(QFileInfo(folders::programFilePath()).isExecutable());
    EXPECT_EQ(folders::programFolder(), QFileInfo(folders::programFilePath()).absolutePath());
}
