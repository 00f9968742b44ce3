// Collecting files from a folder tree: the order of folders and files,
// hidden entries, a link loop, a pipe, names that break a PKG line, an
// empty folder and a stop request.

#include "TestSupport.h"

#include "commands/lifecycle/FolderCollection.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace commands;

namespace {

// Creates the missing parent folders and then an empty file. It returns void because ASSERT_TRUE
// needs that; a failure leaves this helper only, and the calling test runs on, marked as failed.
void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

// Removes what an earlier run left, since a stray file would change the collected lists. The
// closing slash matters: the tests append names directly, and collectedNames() cuts off
// root.size() characters.
QString freshRoot(const char *name)
{
    const QString root = cvtest::testDir() + "/" + name + "/";
    QDir(root).removeRecursively();
    QDir().mkpath(root);
    return root;
}

// The file names in the order their statements come.
QStringList collectedNames(const QString &root, QStringList *seen = nullptr)
{
    std::atomic<bool> cancel{false};
    CollectionCalls calls;
    // The returned text is what ends up in the result, so the path is cut to its part below the
    // root: root + "A/x.txt" gives "A/x.txt".
    calls.addFileEntry = [&root](const QString &path) { return path.mid(root.size()); };
    calls.progress = [seen](const QString &path) {
        if (seen)
            seen->append(path);
    };
    return collectFiles(root, calls, cancel);
}

} // namespace

TEST(FolderCollection, SubfolderFilesFirstBreadthFirstAndTheRootLast)
{
    const QString root = freshRoot("order");
    for (const char *f : {"a.txt", "b.txt", "Sub/c.txt", "A/x.txt", "A/A1/y.txt", "B/z.txt"})
        touch(root + f);
    // The root is not in its own queue, and A/A1/ waits until all folders of the first level are
    // listed.
    EXPECT_EQ(folderQueue(root, std::atomic<bool>{false}),
              (QStringList{root + "A/", root + "B/", root + "Sub/", root + "A/A1/"}));
    EXPECT_EQ(collectedNames(root),
              (QStringList{"A/x.txt", "B/z.txt", "Sub/c.txt", "A/A1/y.txt", "a.txt", "b.txt"}));
}

TEST(FolderCollection, SkipsWhatCannotOrMustNotBeCollected)
{
    const QString root = freshRoot("skips");
    touch(root + "keep.txt");
    touch(root + ".hidden.txt");
    touch(root + ".folder/inside.txt");
    touch(root + "Sub/.also");
    touch(root + "Loop/l.txt");
    touch(root + "say \"hi\".txt");
    touch(root + "line\nbreak.txt");
    // Followed, the link would lead through Loop/back/Loop/back without end.
    ASSERT_TRUE(QFile::link(root, root + "Loop/back"));   // a link cycle
    ASSERT_EQ(mkfifo(QFile::encodeName(root + "x.sis").constData(), 0600), 0); // reading it would hang
    QStringList seen;
    EXPECT_EQ(collectedNames(root, &seen), (QStringList{"Loop/l.txt", "keep.txt"}));
    // The pipe must not even reach the progress call, let alone the result.
    EXPECT_FALSE(seen.contains(root + "x.sis"));
}

TEST(FolderCollection, EmptyFolderRootFormAndStop)
{
    const QString root = freshRoot("empty");
    EXPECT_TRUE(collectedNames(root).isEmpty());
    EXPECT_EQ(collectionRoot("/data/in"), "/data/in/");
    EXPECT_EQ(collectionRoot("/data/in/"), "/data/in/");
    EXPECT_EQ(collectionRoot("/"), "/");

    const QString big = freshRoot("stop");
    for (int i = 0; i < 5; ++i)
        touch(big + QString("D%1/f.txt").arg(i));
    std::atomic<bool> cancel{false};
    CollectionCalls calls;
    int n = 0;
    calls.addFileEntry = [&](const QString &p) {
        // The stop is requested from within the second call. That entry still counts, so two of
        // the five files come back.
        if (++n == 2)
            cancel = true;
        return p;
    };
    EXPECT_EQ(collectFiles(big, calls, cancel).size(), 2);
}
