// The file search's pattern table and its walk over a temporary tree.
#include "dialogs/FileSearch.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

using namespace dialogs;

namespace {

// Checks the file search by direct calls, with no dialog open. Name matching, column widths and
// drive list entries are plain tables of input and expected result, while the walk runs over a
// small tree that the fixture builds before each of its tests. The walk tests hand searchFiles a
// stop flag that can be set beforehand or from the progress callback during the search, and then
// check which rows the result still holds.
TEST(FileSearch, PatternTable)
{
    // Several rows differ from shell globbing: "?" lists any name, "*.TXT" lists a bare "txt", and
    // "*", "*." and "a?c" do not list names a reader might expect. The alias flag matters for
    // "rep": with it "report.doc" and "myrep.txt" are listed but "reprint", which has no
    // extension, is not; without it "report.doc" is not listed either.
    const struct
    {
        const char *pattern, *name;
        bool alias, listed;
    } cases[] = {
        {"", "x.bin", false, true},          {"*.*", "noext", false, true},
        {"*.TXT", "a.txt", false, true},     {"*.TXT", "B.Txt", false, true},
        {"*.TXT", "a.txt.bak", false, false}, {"*.TXT", "txt", false, true},
        {"readme.*", "README.md", false, true}, {"readme.*", "readme.c", false, true},
        {"readme.*", "readme2.txt", false, false}, {"report.doc", "REPORT.DOC", false, true},
        {"report.doc", "report.docx", false, false}, {"rep", "report.doc", true, true},
        {"rep", "myrep.txt", true, true},    {"rep", "reprint", true, false},
        {"rep", "report.doc", false, false}, {"?", "anything.at.all", false, true},
        {"?.?", "x", false, true},           {"*", "a.txt", false, false},
        {"*.", "a.txt", false, false},       {"a?c", "abc", false, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(matchesPattern(c.pattern, c.name, c.alias), c.listed) << c.pattern << " " << c.name;
    EXPECT_EQ(nameColumnTwips(10), 2300);
    EXPECT_EQ(locationColumnTwips(60), 5100);
}

class Walk : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The trailing slash is needed: file names are appended to root directly, and the location
        // of a row in the top folder is compared with root as it stands.
        root = cvtest::testDir() + "/tree/";
        for (const char *f : {"top.txt", ".hidden.txt", "a/a1.txt", "a/b/b1.txt", "a/b/c/c1.txt", "d/d1.txt",
                              ".hdir/h1.txt", "ro/ro.txt"})
            ASSERT_TRUE(cvtest::writeFile(root + f, "x"));
        QFile::setPermissions(root + "ro/ro.txt", QFile::ReadOwner);
        // A link back up the tree and a named pipe.
        ASSERT_EQ(symlink("..", QFile::encodeName(root + "a/b/loop").constData()), 0);
        // The pipe's name fits "*.txt", so only its file type can keep it out of the rows.
        ASSERT_EQ(mkfifo(QFile::encodeName(root + "d/pipe.txt").constData(), 0600), 0);
    }
    // Keeps the order of the rows, which the tests check through positions in this list.
    static QStringList names(const SearchResult &r)
    {
        QStringList out;
        for (const FoundFile &f : r.rows)
            out << f.name;
        return out;
    }
    QString root;
};

TEST_F(Walk, LevelByLevelRootLastHiddenOnlyWhenTicked)
{
    std::atomic<bool> stop{false};
    const SearchResult r = searchFiles({root, "*.txt"}, stop);
    EXPECT_FALSE(r.stopped);
    const QStringList got = names(r);
    // Hidden folders are walked; hidden files are not listed; read-only ones are.
    EXPECT_EQ(QSet<QString>(got.begin(), got.end()),
              (QSet<QString>{"a1.txt", "b1.txt", "c1.txt", "d1.txt", "h1.txt", "ro.txt", "top.txt"}));
    // The set comparison above hides duplicates, so the count is checked as well: a folder walked
    // twice through the link would give more than 7 rows.
    ASSERT_EQ(got.size(), 7); // the link loop ends; the pipe is not listed
    EXPECT_EQ(got.last(), "top.txt");
    EXPECT_LT(got.indexOf("a1.txt"), got.indexOf("b1.txt"));
    EXPECT_LT(got.indexOf("b1.txt"), got.indexOf("c1.txt"));
    // This is what tells a walk by levels from a depth-first one: d/ lies one level down and a/b/
    // two, so d1.txt comes first although a/ leads to b1.txt.
    EXPECT_LT(got.indexOf("d1.txt"), got.indexOf("b1.txt"));
    EXPECT_EQ(r.rows.last().location, root);
    EXPECT_EQ(r.rows[got.indexOf("c1.txt")].location, root + "a/b/c/");
    EXPECT_EQ(r.longestLocation, int((root + "a/b/c/").size()));

    SearchOptions withHidden{root, "*.txt"};
    withHidden.hidden = true;
    EXPECT_TRUE(names(searchFiles(withHidden, stop)).contains(".hidden.txt"));
}

TEST_F(Walk, AStopKeepsTheRowsFound)
{
    std::atomic<bool> stop{false};
    int examined = 0;
    SearchProgress p;
    // The callback gets the number of rows found so far. Setting the flag at 2 must end the search
    // before a third row is added, although the empty pattern would list more of the tree.
    p.examined = [&](int found) {
        ++examined;
        if (found == 2)
            stop = true;
    };
    const SearchResult r = searchFiles({root, ""}, stop, p);
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.rows.size(), 2);

    // Stopped while the folders are gathered: nothing listed.
    std::atomic<bool> early{true};
    const SearchResult none = searchFiles({root, ""}, early);
    EXPECT_TRUE(none.rows.isEmpty());
    EXPECT_FALSE(none.examinedAny);

    // Empty folders: nothing examined.
    QDir().mkpath(cvtest::testDir() + "/empty/x");
    std::atomic<bool> go{false};
    // The folder x inside does not count: examinedAny stays false when folders are walked but hold
    // no files.
    EXPECT_FALSE(searchFiles({cvtest::testDir() + "/empty", ""}, go).examinedAny);
}

} // namespace

namespace {

TEST(FileSearch, DriveListEntries)
{
    // The folder is the text before the first bracket, trimmed, with a slash added unless it ends
    // in one. So "  /mnt/data   [a [b]]" gives "/mnt/data/", and "/" stays as it is. An entry with
    // nothing before the bracket gives an empty folder, not the root.
    const struct
    {
        const char *entry, *folder;
    } cases[] = {
        {"/ [root]", "/"},
        {"/media/usb [STICK]", "/media/usb/"},
        {"  /mnt/data   [a [b]]", "/mnt/data/"},
        {"/plain", "/plain/"},
        {"", ""},
        {"[label only]", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(driveFolder(c.entry), c.folder) << c.entry;
    // Every mounted volume's entry leads back to its own root.
    for (const Volume &v : mountedVolumes())
        EXPECT_EQ(driveFolder(v.text), v.root) << v.text.toStdString();
    EXPECT_TRUE(volumeReady("/"));
    EXPECT_FALSE(volumeReady(cvtest::testDir() + "/missing/"));
}

} // namespace
