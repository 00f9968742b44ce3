// Which file a path names, whatever its spelling, and files only their
// owner may read.
#include "platform/files/FileStamp.h"
#include "platform/files/FileWriterFault.h"
#include "platform/files/OwnerOnlyFile.h"
#include "platform/files/SameFile.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using fileid::sameFile;

namespace {

mode_t modeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The test's umask for one scope.
struct Umask
{
    explicit Umask(mode_t m) : before(::umask(m)) {}
    ~Umask() { ::umask(before); }
    mode_t before;
};

} // namespace

TEST(SameFile, EverySpellingOfOneFileIsThatFile)
{
    const QString d = cvtest::testDir();
    QDir().mkpath(d + "/work/sub");
    cvtest::writeFile(d + "/work/a.key", "key");
    cvtest::writeFile(d + "/work/b.key", "other");
    QFile::link(d + "/work/a.key", d + "/work/link.key");
    QFile::link(d + "/work", d + "/alias");
    ::link(QFile::encodeName(d + "/work/a.key").constData(), QFile::encodeName(d + "/work/hard.key").constData());
    QDir::setCurrent(d + "/work/sub");
    const struct Case {
        const char *a, *b;
        bool same;
    } cases[] = {
        {"/work/a.key", "/work/a.key", true},
        {"/work/a.key", "/work/./a.key", true},
        {"/work/a.key", "/work/sub/../a.key", true},
        {"/work/a.key", "/work//a.key", true},
        {"/work/a.key", "/work/link.key", true},
        {"/work/a.key", "/alias/a.key", true},
        {"/work/a.key", "/work/hard.key", true},
        {"/work/a.key", "/work/b.key", false},
        {"/work/a.key", "/work/sub", false},
        // Files not there yet: two spellings of one new output.
        {"/work/new.key", "/work/./new.key", true},
        {"/work/new.key", "/alias//sub/../new.key", true},
        {"/work/new.key", "/work/new.cer", false},
        {"/work/no/such/new.key", "/work/no/such/../such/new.key", true},
        {"/work/new.key", "/work/a.key", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(sameFile(d + c.a, d + c.b), c.same);
        EXPECT_EQ(sameFile(d + c.b, d + c.a), c.same);
    }
    // Relative paths are taken from the current folder; an empty one names nothing.
    EXPECT_TRUE(sameFile("../a.key", d + "/work/a.key"));
    EXPECT_TRUE(sameFile("./x.new", d + "/work/sub/x.new"));
    EXPECT_FALSE(sameFile("", ""));
    EXPECT_FALSE(sameFile("", d + "/work/a.key"));
    // A link to a file not yet there names that file.
    QFile::link(d + "/work/later.key", d + "/work/dangling.key");
    EXPECT_TRUE(sameFile(d + "/work/dangling.key", d + "/work/./later.key"));
    QDir::setCurrent(d);
}

// A look that fails, at either file or at a folder above a missing one,
// leaves the question open and says which file and why; a missing file is
// an answer. Every look goes through the writers' one routine (the hook
// sees it). They used to answer "not the same file".
TEST(SameFile, ALookThatFailsIsNoAnswer)
{
    const QString d = cvtest::testDir() + "/looks/";
    QDir().mkpath(d + "sub");
    cvtest::writeFile(d + "a.key", "key");
    const struct
    {
        const char *what;
        QString a, b;
        bool entry;
    } cases[] = {
        {"two files", d + "a.key", d + "sub/../a.key", false},
        {"a file and a missing one", d + "a.key", d + "new.key", false},
        {"two missing files", d + "sub/new.key", d + "new.key", false},
        {"two entries", d + "a.key", d + "./a.key", true},
        {"two missing entries", d + "sub/x", d + "sub/./x", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        int looks = 0;
        fileid::testing::setStatHook([&](int, const char *, struct stat &) { return ++looks, 0; });
        QString failure;
        const std::optional<bool> answer =
            c.entry ? fileid::checkSameEntry(c.a, c.b, &failure) : fileid::checkSameFile(c.a, c.b, &failure);
        ASSERT_TRUE(answer.has_value()) << failure.toStdString();
        for (int failing = 0; failing < looks; ++failing) {
            fileid::testing::setStatHook(
                [failing](int call, const char *, struct stat &) { return call == failing ? EIO : 0; });
            failure.clear();
            const std::optional<bool> failed =
                c.entry ? fileid::checkSameEntry(c.a, c.b, &failure) : fileid::checkSameFile(c.a, c.b, &failure);
            EXPECT_FALSE(failed.has_value()) << "look " << failing;
            EXPECT_TRUE(failure.startsWith("cannot look at ") && failure.endsWith(": Input/output error"))
                << failure.toStdString();
        }
        fileid::testing::setStatHook({});
    }
    // A stamp whose look failed matches none, not even another such.
    fileid::testing::setStatHook([](int, const char *, struct stat &) { return EIO; });
    const fileid::Stamp a = fileid::stampOf(d + "a.key"), b = fileid::stampOf(d + "a.key");
    fileid::testing::setStatHook({});
    EXPECT_EQ(a.lookError, EIO);
    EXPECT_FALSE(a == b);
    EXPECT_EQ(fileid::stampOf(d + "missing").lookError, 0);
}

// The one look before a replace question: only a name seen free goes on
// without the question; each look it takes failing in turn is a failure
// with its words, never a free name.
TEST(SameFile, TheLookBeforeAReplaceQuestion)
{
    using fileid::ReplaceCheck;
    const QString d = cvtest::testDir() + "/replace/";
    QDir().mkpath(d + "folder");
    cvtest::writeFile(d + "a.sis", "a");
    ASSERT_EQ(::symlink("gone", QFile::encodeName(d + "dangling").constData()), 0);
    ASSERT_EQ(::symlink("a.sis", QFile::encodeName(d + "link.sis").constData()), 0);
    const struct
    {
        const char *what;
        QString target, except;
        ReplaceCheck::Verdict verdict;
    } cases[] = {
        {"nothing there", d + "new.sis", {}, ReplaceCheck::Free},
        {"no such folder", d + "no/new.sis", {}, ReplaceCheck::Free},
        {"a file", d + "a.sis", {}, ReplaceCheck::Asks},
        {"a folder", d + "folder", {}, ReplaceCheck::Asks},
        {"a dangling link", d + "dangling", {}, ReplaceCheck::Asks},
        {"another file", d + "a.sis", d + "other.sis", ReplaceCheck::Asks},
        {"the job's own source, another spelling", d + "folder/../a.sis", d + "link.sis", ReplaceCheck::Free},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        int looks = 0;
        fileid::testing::setStatHook([&](int, const char *, struct stat &) { return ++looks, 0; });
        const ReplaceCheck seen = fileid::replaceCheck(c.target, c.except);
        EXPECT_EQ(seen.verdict, c.verdict) << seen.failure.toStdString();
        ASSERT_GT(looks, 0);
        for (int failing = 0; failing < looks; ++failing) {
            fileid::testing::setStatHook(
                [failing](int call, const char *, struct stat &) { return call == failing ? EIO : 0; });
            const ReplaceCheck failed = fileid::replaceCheck(c.target, c.except);
            EXPECT_EQ(failed.verdict, ReplaceCheck::Failed) << "look " << failing;
            EXPECT_TRUE(failed.failure.startsWith("cannot look at ") && failed.failure.endsWith(": Input/output error"))
                << failed.failure.toStdString();
        }
        fileid::testing::setStatHook({});
    }
}

TEST(OwnerOnlyFile, IsTheOwnersOnlyFromItsFirstByteAndLeavesNothingBehind)
{
    const Umask open(022);
    const QString d = cvtest::testDir() + "/keys/";
    QDir().mkpath(d);
    // A new file and one that replaces a file others could read.
    cvtest::writeFile(d + "old.key", "old");
    ASSERT_EQ(modeOf(d + "old.key"), 0644u);
    for (const char *name : {"new.key", "old.key"}) {
        SCOPED_TRACE(name);
        fileid::OwnerOnlyFile f(d + name);
        ASSERT_TRUE(f.open());
        const QStringList temporary = QDir(d).entryList({".cv*"}, QDir::Files | QDir::Hidden);
        ASSERT_EQ(temporary.size(), 1);
        EXPECT_EQ(modeOf(d + temporary[0]), 0600u) << "before any byte is written";
        ASSERT_TRUE(f.write("secret"));
        ASSERT_TRUE(f.commit());
        EXPECT_EQ(cvtest::readFile(d + name), "secret");
        EXPECT_EQ(modeOf(d + name), 0600u);
    }
    // A link is replaced by a private file; where it led keeps its bytes.
    QFile::link(d + "new.key", d + "link.key");
    ASSERT_TRUE(fileid::writeOwnerOnly(d + "link.key", "not through the link"));
    EXPECT_EQ(cvtest::readFile(d + "new.key"), "secret");
    EXPECT_FALSE(QFileInfo(d + "link.key").isSymLink());
    EXPECT_EQ(modeOf(d + "link.key"), 0600u);
    // A failure or a write never committed leaves no temporary file.
    QString why;
    EXPECT_FALSE(fileid::writeOwnerOnly(d + "no/such/folder.key", "x", &why));
    EXPECT_FALSE(why.isEmpty());
    {
        fileid::OwnerOnlyFile abandoned(d + "abandoned.key");
        ASSERT_TRUE(abandoned.open());
        ASSERT_TRUE(abandoned.write("half"));
    }
    EXPECT_EQ(QDir(d).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 3) << "new, old and the link";
    EXPECT_TRUE(fileid::copyOwnerOnly(d + "old.key", d + "copy.key"));
    EXPECT_EQ(modeOf(d + "copy.key"), 0600u);
    EXPECT_FALSE(fileid::copyOwnerOnly(d + "missing.key", d + "copy2.key"));
}
