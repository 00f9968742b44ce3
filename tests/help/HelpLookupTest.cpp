// The help file's look-up and the pages of the built help resource.
#include "help/HelpLookup.h"
#include "help/HelpTopics.h"

#include "TestSupport.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QResource>
#include <QSet>

namespace {

// Checks the help look-up on made-up folders, then checks the built help resource against the code
// that relies on it. The first test gives HelpFilePath a predicate in place of the disk, while the
// HelpPages fixture registers the real resource file around each test so that page() can read
// topics from it. Those tests hold the pages, the topic ids found in the source tree and the
// kWindowPages table to one another.
TEST(HelpLookup, ProgramFolderThenInstallFolder)
{
    // In the last row the install folder is empty and a file sits at the root, so joining the
    // empty folder with "/" would wrongly find it.
    struct Case
    {
        QString program, install;
        QStringList present;
        QString expected;
    } cases[] = {
        {"/opt/cv", "/usr/cv", {"/opt/cv/Corvane-help.rcc", "/usr/cv/Corvane-help.rcc"}, "/opt/cv/Corvane-help.rcc"},
        {"/opt/cv", "/usr/cv", {"/usr/cv/Corvane-help.rcc"}, "/usr/cv/Corvane-help.rcc"},
        // A root folder already ends in "/": no doubled separator.
        {"/", "/usr/cv", {"/Corvane-help.rcc"}, "/Corvane-help.rcc"},
        {"/opt/cv/", "/usr/cv/", {"/usr/cv/Corvane-help.rcc"}, "/usr/cv/Corvane-help.rcc"},
        {"/opt/cv", "/usr/cv", {}, ""},
        {"/opt/cv", "", {"/Corvane-help.rcc"}, ""},
    };
    for (const Case &c : cases) {
        QStringList asked;
        // Records each path tried, not just the one returned, so a doubled separator in a failed
        // probe such as "/opt/cv/" is caught too.
        const QString got = help::HelpFilePath(c.program, c.install, [&](const QString &p) {
            asked << p;
            return c.present.contains(p);
        });
        EXPECT_EQ(got, c.expected) << c.program.toStdString() << " " << c.install.toStdString();
        for (const QString &p : asked)
            EXPECT_FALSE(p.contains("//")) << p.toStdString();
    }
    EXPECT_EQ(help::kMissingMessage, "Corvane Error: File Corvane-help.rcc not found");
}

class HelpPages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rcc = cvtest::binDir() + "/Corvane-help.rcc";
        // A fatal failure here skips the test body, but TearDown still runs.
        ASSERT_TRUE(QFile::exists(rcc)) << rcc.toStdString();
        ASSERT_TRUE(QResource::registerResource(rcc, help::kResourceRoot));
    }
    void TearDown() override { QResource::unregisterResource(rcc, help::kResourceRoot); }
    static QString page(int id)
    {
        // A page that cannot be opened reads as empty, which is what the isEmpty checks rely on.
        QFile f(help::PagePath(id));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    QString rcc;
};

TEST_F(HelpPages, ContentsLinksEveryPageAndUnknownIdsShowIt)
{
    const QString contents = page(1);
    ASSERT_FALSE(contents.isEmpty());
    QDirIterator it(QStringLiteral(":") + help::kResourceRoot + "/help");
    int pages = 0;
    while (it.hasNext()) {
        const QString name = QFileInfo(it.next()).fileName();
        ++pages;
        if (name != "1.html")
            EXPECT_TRUE(contents.contains("href=\"" + name + "\"")) << name.toStdString();
    }
    // Without this floor, an empty or missing folder would pass, since the loop would check
    // nothing.
    EXPECT_GE(pages, 4);
    for (int id : {1, 6, 23, 24})
        EXPECT_EQ(help::PageFor(id), id);
    // 2 lies in the gap between 1 and 6: an id without a page falls back to the contents, not to a
    // neighbour.
    for (int id : {0, -1, 2, 99, 32767})
        EXPECT_EQ(help::PageFor(id), 1) << id;
}

// Every topic id any window passes to OpenHelp has its own page.
TEST_F(HelpPages, EveryIdPassedHasAPage)
{
    const QString src = qEnvironmentVariable("CV_SOURCE_DIR") + "/src";
    ASSERT_TRUE(QFileInfo(src).isDir());
    // Captures literal numbers only: OpenHelp( 23 ) yields 23, a named constant yields nothing.
    const QRegularExpression call(QStringLiteral("\\bOpenHelp\\(\\s*(\\d+)\\s*\\)"));
    // Topic tables: {"command", id} rows beside OpenHelp.
    const QRegularExpression row(QStringLiteral("\\{\\s*\"mn\\w+_Click\"\\s*,\\s*(\\d+)\\s*\\}"));
    QSet<int> ids;
    QDirIterator it(src, {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        for (const QRegularExpression *re : {&call, &row}) {
            auto m = re->globalMatch(text);
            while (m.hasNext())
                ids.insert(m.next().captured(1).toInt());
        }
    }
    // Proves the patterns still match the sources; with no ids found, the loop below would pass
    // unnoticed.
    for (int id : {1, 6, 23, 24})
        EXPECT_TRUE(ids.contains(id)) << id;
    // Reads page(id) directly, because PageFor would hide a missing page behind topic 1.
    for (int id : std::as_const(ids))
        EXPECT_FALSE(page(id).isEmpty()) << "no help page for topic " << id;
}

} // namespace

namespace {

// The windows' own pages: each names its window in its heading, and a
// window of several faces finds the face's page by the caption it shows.
TEST_F(HelpPages, EveryWindowsPageNamesItsWindow)
{
    for (const help::WindowPage &w : help::kWindowPages) {
        const QString text = page(w.topic);
        // The closing tag is left out, so a heading may continue after the caption.
        EXPECT_TRUE(text.contains("<h2>" + QString::fromLatin1(w.caption))) << w.caption;
        EXPECT_EQ(help::PageFor(w.topic), w.topic) << w.caption;
        EXPECT_EQ(help::topicOfCaption(QString::fromLatin1(w.caption)), w.topic) << w.caption;
    }
    // Text after the caption and a difference in case must not prevent a match.
    EXPECT_EQ(help::topicOfCaption("SIS Explorer - app.sisx"), help::ExplorerTopic);
    EXPECT_EQ(help::topicOfCaption("package info"), help::PackageInfoTopic);
    EXPECT_EQ(help::topicOfCaption("Configuration"), 1); // the window before any face is set up
    EXPECT_EQ(help::topicOfCaption(""), 1);
}

} // namespace
