// Real-world PKG scripts: every one compiles under the platform its name
// gives, keeps every statement line, and compiles to itself again.

#include "CompilerTestSupport.h"

#include "ScriptGenerator.h"
#include "TestSupport.h"
#include "pkg/parsers/StatementTables.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace cv::compiler;
namespace parsers = cv::parsers;

namespace {

QString compact(const QString &s)
{
    return parsers::removeWhiteSpace(s).toLower();
}

// The line as a Symbian 9 session writes its options (FILE as FF,
// TEXTSKIP as TS, RUNBOTH as RB, ...).
QString shortened(const QString &line)
{
    QString s = parsers::applySymbian9Shortening(line, parsers::ShorteningRows::File);
    s = parsers::applySymbian9Shortening(s, parsers::ShorteningRows::Text);
    return parsers::applySymbian9Shortening(s, parsers::ShorteningRows::RemovedFile);
}

struct FixtureFacts {
    QString file;
    // Nodes per kind, comments left out.
    QMap<QString, int> kinds;
};

const FixtureFacts kFacts[] = {
    {"old-FlashSMS_2ndFp3.pkg", {{"Languages", 1}, {"Header", 1}, {"Product / Platform ID", 2}, {"Copy File", 4}}},
    {"old-Y_Browser_AddOns_2NdEd.pkg",
     {{"Languages", 1}, {"Header", 1}, {"Product / Platform ID", 1}, {"Option List", 1}, {"IF", 2},
      {"Embedded SIS File", 2}, {"ENDIF", 2}}},
    {"old-er5-welcome.pkg", {{"Languages", 1}, {"Header", 1}, {"Copy File", 6}}},
    {"old-ped_1stEd.pkg", {{"Languages", 1}, {"Header", 1}, {"Product / Platform ID", 1}, {"Copy File", 8}}},
    {"v9-boguslogo.pkg",
     {{"Languages", 1}, {"Header", 1}, {"Localized Vendor Name", 1}, {"Unique Vendor Name", 1}, {"Logo", 1}}},
    {"v9-depend-properties.pkg",
     {{"Languages", 1}, {"Header", 1}, {"Localized Vendor Name", 1}, {"Unique Vendor Name", 1}, {"Properties", 1},
      {"Copy Language Dependent File", 1}}},
    {"v9-dialect-5langs.pkg",
     {{"Languages", 1}, {"Header", 1}, {"Localized Vendor Name", 1}, {"Unique Vendor Name", 1},
      {"Copy Language Dependent File", 1}, {"Show Text File", 1}}},
    {"v9-eka2l1-ifblock.pkg",
     {{"Languages", 1}, {"Header", 1}, {"Localized Vendor Name", 1}, {"Unique Vendor Name", 1}, {"Copy File", 4},
      {"Copy Language Dependent File", 1}, {"IF", 1}, {"ELSE", 1}, {"ENDIF", 1}}},
    {"v9-testall.pkg",
     {{"Languages", 1}, {"Header", 1}, {"Localized Vendor Name", 1}, {"Unique Vendor Name", 1}, {"Dependency", 1},
      {"Embedded SIS File", 1}, {"Copy Language Dependent File", 1}, {"Copy File", 4}, {"Option List", 1},
      {"IF", 2}, {"ENDIF", 2}, {"Show Text File", 5}, {"Removed File", 1}, {"Execute File", 1}}},
    {"v9-testsys-TYPE-SY.pkg",
     {{"Languages", 1}, {"Header", 1}, {"Localized Vendor Name", 1}, {"Unique Vendor Name", 1}, {"Show Text File", 1}}},
    {"v9-tsignsis-simple.pkg",
     {{"Languages", 1}, {"Header", 1}, {"Localized Vendor Name", 1}, {"Unique Vendor Name", 1}, {"Copy File", 1}}},
    {"v9-ucs2jpn-utf16.pkg",
     {{"Languages", 1}, {"Header", 1}, {"Localized Vendor Name", 1}, {"Unique Vendor Name", 1}, {"Copy File", 1}}},
};

} // namespace

TEST(CompilerFixtures, EveryScriptCompilesWholeAndToItself)
{
    CV_REQUIRE_FIXTURES();
    const QDir dir(cvtest::fixture("pkg"));
    const QStringList files = dir.entryList({"*.pkg"}, QDir::Files, QDir::Name);
    ASSERT_FALSE(files.isEmpty());
    int checked = 0;
    for (const QString &name : files) {
        SCOPED_TRACE(name.toStdString());
        const int platform = name.startsWith("v9-") ? 1 : 0;
        const QString text = cvtest::decodePkg(cvtest::readFile(dir.filePath(name)));
        ASSERT_FALSE(text.isEmpty());
        const CompileResult r = cvtest::compileScript(text, platform);
        ASSERT_EQ(r.status, CompileStatus::Done);
        EXPECT_TRUE(r.errors.isEmpty());
        EXPECT_EQ(r.refusedLines, QStringList{}); // an open has nothing to report

        // Node n is line n.
        const QStringList out = cvtest::lines(r.SessionScript);
        ASSERT_EQ(out.size(), r.tree.count());
        for (int i = 1; i <= r.tree.count(); ++i)
            EXPECT_EQ(r.tree.entry(i).statement, out.at(i - 1));

        // No statement line is lost. A statement over several lines becomes
        // one line, an ELSE keeps only its keyword, a comment after a
        // statement moves to its own line, and a Symbian 9 session writes
        // its options short: all still found in the compacted output.
        const QString all = compact(r.SessionScript);
        for (const QString &line : text.split(QRegularExpression("\r\n|\r|\n"))) {
            const QString c = compact(line);
            if (c.isEmpty())
                continue;
            const bool found = all.contains(c) || (platform == 1 && all.contains(compact(shortened(line))));
            EXPECT_TRUE(found) << "lost line: " << line.toStdString();
        }

        // Compiling the result again gives the same nodes and text.
        const CompileResult again = cvtest::compileScript(r.SessionScript, platform);
        EXPECT_EQ(cvtest::nodeList(again.tree), cvtest::nodeList(r.tree));
        EXPECT_EQ(again.SessionScript, r.SessionScript);
        EXPECT_EQ(again.refusedLines, QStringList{});

        for (const FixtureFacts &facts : kFacts) {
            if (facts.file != name)
                continue;
            QMap<QString, int> kinds;
            for (int i = 1; i <= r.tree.count(); ++i)
                if (r.tree.entry(i).kind != EntryKind::Comment)
                    ++kinds[r.tree.entry(i).id];
            EXPECT_EQ(kinds, facts.kinds);
            ++checked;
        }
    }
    EXPECT_EQ(checked, int(std::size(kFacts)));
}

// Under either platform, the other one's too, what a fixture's compile
// leaves out of its text is the lines the open names as left out, and no
// more: a recorded node that goes must be one of them.
TEST(CompilerFixtures, OnEitherPlatformOnlyTheNamedLinesAreLeftOut)
{
    CV_REQUIRE_FIXTURES();
    const QDir dir(cvtest::fixture("pkg"));
    for (const QString &name : dir.entryList({"*.pkg"}, QDir::Files, QDir::Name)) {
        const QString text = cvtest::decodePkg(cvtest::readFile(dir.filePath(name)));
        for (int platform : {0, 1}) {
            SCOPED_TRACE(name.toStdString() + " at platform " + std::to_string(platform));
            const CompileResult r = cvtest::compileScript(text, platform);
            ASSERT_EQ(r.refusedLineCount, r.refusedLines.size()); // all named
            QStringList named;
            for (const QString &line : r.refusedLines)
                named << compact(line);
            const QString all = compact(r.SessionScript);
            for (const QString &line : text.split(QRegularExpression("\r\n|\r|\n"))) {
                const QString c = compact(line);
                const bool kept = c.isEmpty() || all.contains(c) || (platform == 1 && all.contains(compact(shortened(line))));
                EXPECT_TRUE(kept || named.contains(c)) << "lost, not named: " << line.toStdString();
            }
        }
    }
}

// The katakana file name of the UTF-16 fixture keeps its characters.
TEST(CompilerFixtures, UnicodeFileNameSurvives)
{
    CV_REQUIRE_FIXTURES();
    const QString text = cvtest::decodePkg(cvtest::readFile(cvtest::fixture("pkg/v9-ucs2jpn-utf16.pkg")));
    const CompileResult r = cvtest::compileScript(text, 1);
    EXPECT_TRUE(r.SessionScript.contains(QString::fromUtf8("\\ﾅｿﾄ.txt\"")));
}

// The blocks of the IF fixture: keys, images, children.
TEST(CompilerFixtures, IfBlockFixtureNests)
{
    CV_REQUIRE_FIXTURES();
    const QString text = cvtest::decodePkg(cvtest::readFile(cvtest::fixture("pkg/v9-eka2l1-ifblock.pkg")));
    const CompileResult r = cvtest::compileScript(text, 1);
    QStringList tail = cvtest::nodeList(r.tree).mid(r.tree.count() - 5);
    EXPECT_EQ(tail, (QStringList{"IF|0|IF NOT EXISTS(\"Z:\\eka2l1_no_such_file.txt\")",
                                 "Copy File|1|\"cond.txt\" - \"!:\\eka2l1test\\cond.txt\"", "ELSE|0|ELSE",
                                 "Copy File|1|\"other.txt\" - \"!:\\eka2l1test\\other.txt\"", "ENDIF|0|ENDIF"}));
    const int ifNode = r.tree.count() - 4;
    EXPECT_EQ(r.tree.node(ifNode).key, "1-1");
    EXPECT_EQ(r.tree.node(ifNode).image, ImagePlus);
    EXPECT_EQ(r.tree.node(ifNode + 2).key, "1-2");
    EXPECT_EQ(r.tree.node(ifNode + 4).image, ImageButton2);
    EXPECT_EQ(r.tree.node(ifNode).foreColour, ConditionNodeColour);
}

// The benchmark's generated scripts, flat and nested, compile to themselves.
TEST(CompilerFixtures, GeneratedScriptsCompileToThemselves)
{
    for (const QString &script : {cvbench::flatScript(20000), cvbench::nestedScript(20000)}) {
        const CompileResult r = cvtest::compileScript(script, 1);
        const CompileResult again = cvtest::compileScript(r.SessionScript, 1);
        EXPECT_EQ(cvtest::nodeList(again.tree), cvtest::nodeList(r.tree));
        EXPECT_EQ(again.SessionScript, r.SessionScript);
        EXPECT_EQ(r.refusedLineCount, 0);
        // Every generated line is kept.
        const QString all = compact(r.SessionScript);
        for (const QString &line : script.split("\r\n"))
            EXPECT_TRUE(all.contains(compact(line))) << line.toStdString();
    }
}
