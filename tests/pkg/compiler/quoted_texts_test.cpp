// Statements whose quoted texts hold statement characters, commas and
// braces keep their lines through a compile, on both platforms, and a line
// whose quote is left open never takes the lines after it.

#include "CompilerTestSupport.h"

#include <gtest/gtest.h>

using namespace cv::compiler;

namespace {

struct Line
{
    QString text;
    EntryKind kind;
};

// Every kind with a quoted field, each field holding characters that open
// statements elsewhere. One language, so that one header fits.
std::vector<Line> quotedLines(int platform, const QString &header)
{
    std::vector<Line> lines{
        {u"&EN"_qs, EntryKind::Languages},
        {header, EntryKind::Header},
        {platform == 0 ? u"(0x101F7961),0,0,0,{\"Series60@ProductID\"}"_qs
                       : u"[0x101F7961],0,0,0,{\"Series60@ProductID\"}"_qs,
         EntryKind::ProductId},
        {u"(0x10000001),1,0,0,{\"Lib; v2, {beta}\"}"_qs, EntryKind::Dependency},
        {u"\"files\\a@b.txt\"-\"!:\\a.txt\""_qs, EntryKind::CopyFile},
        {u"\"files\\a;b.txt\"-\"!:\\a;b.txt\",FR,RI"_qs, EntryKind::ExecuteFile},
        {u"\"a!.txt\"-\"!:\\a*.txt\",FM,\"text/x;y\""_qs, EntryKind::OpenFile},
        {u"{\"a@b.txt\"}-\"!:\\a{1}.txt\""_qs, EntryKind::CopyLangFile},
        {u"\"read;me.txt\"-\"\",FT,TC"_qs, EntryKind::ShowText},
        {u"{\"read#me.txt\"}-\"\",FT"_qs, EntryKind::ShowLangText},
        {u"\"\"-\"!:\\old;1.txt\",FN"_qs, EntryKind::RemovedFile},
        {u"@\"sub@1.sis\",(0xE0000002)"_qs, EntryKind::EmbeddedSis},
        {u"{@\"sub;2.sis\"},(0xE0000003)"_qs, EntryKind::LangEmbeddedSis},
        {u"!({\"Yes, please!\"},{\"No; thanks\"})"_qs, EntryKind::OptionList},
        {u"*\"my;key.key\",\"my@cert.cer\""_qs, EntryKind::Signature},
    };
    if (platform == 1) {
        lines.push_back({u"%{\"Melon,Inc.-POPDA\"}"_qs, EntryKind::LocalizedVendor});
        lines.push_back({u":\"Mobbler v0.3.4 Radio edited by MARYUS1010 EnJ@Y-!T\""_qs, EntryKind::UniqueVendor});
        lines.push_back({u"=\"logo;1.jpg\",\"image/jpeg\",\"c:\\logo,1.jpg\""_qs, EntryKind::Logo});
    }
    return lines;
}

QString joined(const std::vector<Line> &lines)
{
    QStringList l;
    for (const Line &line : lines)
        l << line.text;
    return l.join(u"\r\n"_qs) + u"\r\n"_qs;
}

const QString kHeaders[] = {u"#{\"A;B\"},(0xE0000001),1,0,0"_qs, u"#{\"Fun, Games\"},(0xE0000001),1,0,0"_qs};

} // namespace

TEST(CompilerQuotedTexts, EveryLineIsANodeOfItsKindAndRecompilesToItself)
{
    for (int platform : {0, 1}) {
        for (const QString &header : kHeaders) {
            SCOPED_TRACE("platform " + std::to_string(platform) + " " + header.toStdString());
            const std::vector<Line> lines = quotedLines(platform, header);
            const CompileResult r = cvtest::compileScript(joined(lines), platform);
            ASSERT_EQ(r.tree.count(), int(lines.size())) << r.SessionScript.toStdString();
            for (int i = 1; i <= r.tree.count(); ++i) {
                EXPECT_EQ(r.tree.entry(i).statement, lines.at(size_t(i - 1)).text);
                EXPECT_EQ(r.tree.entry(i).kind, lines.at(size_t(i - 1)).kind) << lines.at(size_t(i - 1)).text.toStdString();
            }
            EXPECT_EQ(r.SessionScript, joined(lines));
            const CompileResult again = cvtest::compileScript(r.SessionScript, platform);
            EXPECT_EQ(cvtest::nodeList(again.tree), cvtest::nodeList(r.tree));
            EXPECT_EQ(again.SessionScript, r.SessionScript);
        }
    }
}

TEST(CompilerQuotedTexts, HeaderWithSemicolonIsAHeaderNotAComment)
{
    const CompileResult r = cvtest::compileScript(u"&EN\r\n#{\"A;B\"},(0xE0000001),1,0,0\r\n"_qs, 0);
    ASSERT_EQ(r.tree.count(), 2);
    EXPECT_EQ(r.tree.entry(2).kind, EntryKind::Header);
    EXPECT_EQ(r.counts.CommentCount, 0);
    EXPECT_EQ(r.state.ComponentNames, QStringList{u"A;B"_qs});
}

// A statement of a kind the compile does not take (filtered out, or a
// vendor line in an older session) leaves no comment behind from a ";"
// inside its quotes.
TEST(CompilerQuotedTexts, SemicolonInsideASkippedStatementStartsNoComment)
{
    SessionFilters noFiles;
    noFiles.IsFileCompiled = false;
    const QString files = u"&EN\r\n\"files\\a;b.txt\"-\"!:\\a.txt\"\r\n"_qs;
    EXPECT_EQ(cvtest::compileScript(files, 0, noFiles).SessionScript, u"&EN\r\n"_qs);
    const QString vendor = u"&EN\r\n:\"A;B\"\r\n"_qs;
    EXPECT_EQ(cvtest::compileScript(vendor, 0).SessionScript, u"&EN\r\n"_qs);
    // Outside quotes a ";" still opens a comment.
    const QString comment = u"&EN\r\n\"a\"-\"!:\\a\" ;note\r\n"_qs;
    EXPECT_TRUE(cvtest::compileScript(comment, 0).SessionScript.contains(u";note"_qs));
}

// With the closing quote of its first quoted text removed, a line makes no
// node of its kind, and every other line still makes its own.
TEST(CompilerQuotedTexts, AnOpenQuoteNeverTakesTheLinesAfterIt)
{
    for (int platform : {0, 1}) {
        const std::vector<Line> lines = quotedLines(platform, kHeaders[1]);
        for (size_t broken = 1; broken < lines.size(); ++broken) {
            std::vector<Line> script = lines;
            QString &t = script[broken].text;
            const qsizetype open = t.indexOf(u'"');
            const qsizetype close = t.indexOf(u'"', open + 1);
            // An empty quoted text (the removed file's source) loses nothing
            // worth testing: take the next one.
            const qsizetype cut = close == open + 1 ? t.indexOf(u'"', t.indexOf(u'"', close + 1) + 1) : close;
            t.remove(cut, 1);
            SCOPED_TRACE("platform " + std::to_string(platform) + " " + t.toStdString());
            const CompileResult r = cvtest::compileScript(joined(script), platform);
            for (size_t i = 0; i < lines.size(); ++i) {
                if (i == broken)
                    continue;
                // Kept as before, and no quote's doing: what is left of a
                // broken header, "(0xE0000001),1,0,0", reads as the start of
                // a dependency, whose build version runs over line breaks
                // into the product line after it.
                if (broken == 1 && i == 2)
                    continue;
                bool found = false;
                for (int n = 1; n <= r.tree.count(); ++n)
                    found = found || (r.tree.entry(n).statement == lines[i].text && r.tree.entry(n).kind == lines[i].kind);
                EXPECT_TRUE(found) << "lost: " << lines[i].text.toStdString() << "\n"
                                                  << r.SessionScript.toStdString();
            }
            // Nothing of the next line went into another node.
            if (broken + 1 < lines.size() && broken != 1) {
                const QString next = lines[broken + 1].text;
                for (int n = 1; n <= r.tree.count(); ++n) {
                    const QString node = r.tree.entry(n).statement;
                    EXPECT_TRUE(node == next || !node.contains(next.left(12))) << node.toStdString();
                }
            }
        }
    }
}
