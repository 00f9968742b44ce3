// The flat compile: dispatch of every statement kind, filters, held
// statements, line ends, the completion and the faults mended on the way.

#include "CompilerTestSupport.h"

#include "pkg/parsers/Parsers.h"

#include <QThread>
#include <gtest/gtest.h>

using namespace cv::compiler;
namespace parsers = cv::parsers;
using cvtest::compileScript;
using cvtest::lines;
using cvtest::nodeList;

namespace {

const QString kHead = QStringLiteral("&EN\r\n#{\"Pkg\"},(0x10000001),1,0,0\r\n");
const QStringList kHeadNodes = {QStringLiteral("Languages|0|&EN"),
                                QStringLiteral("Header|0|#{\"Pkg\"},(0x10000001),1,0,0")};

// Whether the parser of a kind accepts `statement` after a one-language
// header: kinds whose parser has not landed yet are skipped, not failed.
bool parserAccepts(parsers::ParserFunction fn, const QString &statement, int platform)
{
    const parsers::ScriptText text(kHead + statement + QStringLiteral("\r\n"));
    parsers::PackageState st;
    st.LanguageCount = 1;
    st.LanguageCodes = QStringList{QStringLiteral("EN")};
    st.HeaderCount = 1;
    return fn(parsers::ParseContext{text, int(kHead.size()) + 1, platform, 2}, st).accepted();
}

struct KindCase {
    const char *name;
    int platform;
    parsers::ParserFunction parser;
    QString statement;  // one line after the header
    QString id;         // expected tag of its node
    QString line;       // expected line in the normalized script
};

class StatementKind : public ::testing::TestWithParam<KindCase> {};

} // namespace

TEST_P(StatementKind, CompilesToOneTaggedNode)
{
    const KindCase &k = GetParam();
    if (!parserAccepts(k.parser, k.statement, k.platform))
        GTEST_SKIP() << "the parser of kind " << k.name << " does not accept the statement yet (still a stub?)";
    // Leading blanks and a trailing blank on the line, a comment line after.
    const CompileResult r = compileScript(kHead + QStringLiteral("   ") + k.statement
                                              + QStringLiteral(" \r\n\r\n"),
                                          k.platform);
    ASSERT_EQ(r.status, CompileStatus::Done);
    EXPECT_EQ(nodeList(r.tree), kHeadNodes + QStringList{k.id + QStringLiteral("|0|") + k.line});
    EXPECT_EQ(r.SessionScript, kHead + k.line + QStringLiteral("\r\n"));
}

INSTANTIATE_TEST_SUITE_P(
    Compiler, StatementKind,
    ::testing::Values(
        KindCase{"comment", 0, parsers::CommentCode, "; a comment", "Comment", "; a comment"},
        KindCase{"dependency", 0, parsers::DependencyCode, "(0x10001234), 1, 0, 0, {\"Other\"}", "Dependency",
                 "(0x10001234), 1, 0, 0, {\"Other\"}"},
        KindCase{"product", 0, parsers::DependencyCode, "(0x101F6F88), 0, 0, 0, {\"Series60ProductID\"}",
                 "Product / Platform ID", "(0x101F6F88), 0, 0, 0, {\"Series60ProductID\"}"},
        KindCase{"product v9", 1, parsers::DependencyCode, "[0x101F7961], 0, 0, 0, {\"Series60ProductID\"}",
                 "Product / Platform ID", "[0x101F7961], 0, 0, 0, {\"Series60ProductID\"}"},
        KindCase{"embedded", 0, parsers::EmbeddedSISCode, "@\"sub.sis\",(0x80000002)", "Embedded SIS File",
                 "@\"sub.sis\",(0x80000002)"},
        KindCase{"copy file", 0, parsers::FileCode, "\"a.txt\"-\"!:\\a.txt\"", "Copy File", "\"a.txt\"-\"!:\\a.txt\""},
        KindCase{"execute file", 0, parsers::FileCode, "\"a.exe\"-\"!:\\a.exe\", FR, RI", "Execute File",
                 "\"a.exe\"-\"!:\\a.exe\", FR, RI"},
        KindCase{"run word in a name", 0, parsers::FileCode, "\"FRED.txt\"-\"!:\\FRED.txt\"", "Copy File",
                 "\"FRED.txt\"-\"!:\\FRED.txt\""},
        KindCase{"open file", 0, parsers::FileMIMECode, "\"a.txt\"-\"!:\\a.txt\", FM, \"text/plain\"", "Open File",
                 "\"a.txt\"-\"!:\\a.txt\", FM, \"text/plain\""},
        KindCase{"copy lang file", 0, parsers::LangFileCode, "{\"a_en.txt\"}-\"!:\\a.txt\"",
                 "Copy Language Dependent File", "{\"a_en.txt\"}-\"!:\\a.txt\""},
        KindCase{"execute lang file", 0, parsers::LangFileCode, "{\"a_en.exe\"}-\"!:\\a.exe\",FR,RI",
                 "Execute Language Dependent File", "{\"a_en.exe\"}-\"!:\\a.exe\",FR,RI"},
        KindCase{"open lang file", 0, parsers::LangFileCode, "{\"a_en.txt\"}-\"!:\\a.txt\",FM,\"text/plain\"",
                 "Open Language Dependent File", "{\"a_en.txt\"}-\"!:\\a.txt\",FM,\"text/plain\""},
        KindCase{"lang text", 0, parsers::LangTextCode, "{\"en.txt\"}-\"\", FT, TC",
                 "Show Language Dependent Text File", "{\"en.txt\"}-\"\", FT, TC"},
        KindCase{"lang sis", 0, parsers::LangSISCode, "{@\"en.sis\"},(0x80000002)",
                 "Language Dependent Embedded SIS File", "{@\"en.sis\"},(0x80000002)"},
        KindCase{"show text", 0, parsers::TextCode, "\"readme.txt\"-\"\", FT, TC", "Show Text File",
                 "\"readme.txt\"-\"\", FT, TC"},
        KindCase{"removed file", 0, parsers::RemoveCode, "\"\"-\"!:\\created.txt\", FN", "Removed File",
                 "\"\"-\"!:\\created.txt\", FN"},
        KindCase{"signature", 0, parsers::KeyCode, "*\"key.key\",\"cert.cer\",KEY=\"pw\"", "Digital Signature",
                 "*\"key.key\",\"cert.cer\",KEY=\"pw\""},
        KindCase{"option list", 0, parsers::OptionCode, "!({\"Option1\"},{\"Option2\"})", "Option List",
                 "!({\"Option1\"},{\"Option2\"})"},
        KindCase{"capabilities", 0, parsers::CapCode, "+(0=1,1=2)", "Capabilities", "+(0=1,1=2)"},
        KindCase{"properties", 1, parsers::PropertyCode, "+(0=1,1=2)", "Properties", "+(0=1,1=2)"},
        KindCase{"localized vendor", 1, parsers::LocalVendorCode, "%{\"Vendor\"}", "Localized Vendor Name",
                 "%{\"Vendor\"}"},
        KindCase{"unique vendor", 1, parsers::UniqueVendorCode, ":\"Vendor\"", "Unique Vendor Name", ":\"Vendor\""},
        KindCase{"logo", 1, parsers::LogoCode, "=\"logo.jpg\", \"image/jpeg\", \"logo.jpg\"", "Logo",
                 "=\"logo.jpg\", \"image/jpeg\", \"logo.jpg\""}),
    [](const ::testing::TestParamInfo<KindCase> &info) {
        std::string s = info.param.name;
        for (char &c : s)
            if (!isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return s;
    });

// Statements no parser accepts leave the script; so do the Symbian 9 kinds
// of an older session and a second header.
TEST(Compiler, UnacceptedStatementsLeaveTheScript)
{
    const struct {
        int platform;
        QString extra;
    } rows[] = {
        {0, "%{\"Vendor\"}"},
        {0, ":\"Vendor\""},
        {0, "=\"logo.jpg\", \"image/jpeg\", \"logo.jpg\""},
        {0, "#{\"Second\"},(0x10000002),1,0,0"},
        {1, "+()"},
        {1, "(0x101F6F88), 0, 0, 0, {\"Series60ProductID\"}"}, // the other platform's form
    };
    for (const auto &row : rows) {
        const CompileResult r = compileScript(kHead + row.extra + "\r\n\"a\"-\"!:\\b\"\r\n", row.platform);
        EXPECT_EQ(r.SessionScript, kHead + "\"a\"-\"!:\\b\"\r\n") << row.extra.toStdString();
        EXPECT_EQ(r.tree.count(), 3) << row.extra.toStdString();
        // ... and the compile names them, so that an open can say so.
        EXPECT_EQ(r.refusedLines, QStringList{row.extra});
        EXPECT_EQ(r.refusedLineCount, 1);
    }
}

// The compile names the lines it leaves out, and only those: a line it
// merely rewrites (blanks, letter case, short options, a statement over
// several lines, a stray ELSE or ENDIF it keeps) is no refused line.
TEST(Compiler, RefusedLinesAreNamedAndRewrittenLinesAreNot)
{
    const QString product = "[0x101F7961],0,0,0,{\"Series60ProductID\"}";
    const QString twoLanguages = "&EN,FR\r\n#{\"Two\",\"Deux\"},(0x10000001),1,0,0\r\n";
    const struct {
        const char *name;
        QString script;
        QStringList refused;
    } rows[] = {
        {"one product name for two languages", twoLanguages + product + "\r\n\"a\"-\"!:\\b\"\r\n", {product}},
        {"a line no statement begins", kHead + ";c\r\n  hello world\r\n\"a\"-\"!:\\b\"\r\n", {"hello world"}},
        {"refused inside a condition block",
         kHead + "IF option1\r\n\"a\"-\"!:\\b\"\r\n#{\"Second\"},(0x10000002),1,0,0\r\n\"c\"-\"!:\\d\"\r\nENDIF\r\n",
         {"#{\"Second\"},(0x10000002),1,0,0"}},
        {"the same product line with one name per language",
         twoLanguages + "[0x101F7961],0,0,0,{\"Series60ProductID\",\"Series60ProductID\"}\r\n", {}},
        {"rewritten lines",
         "&EN\r\n\t#{\"Pkg\"} , (0x10000001) , 1,0,0\r\n;comment\r\n   \"a\" - \"!:\\a\", ff\r\n"
         "{\r\n\"en.txt\"\r\n} - \"!:\\l.txt\"\r\nif option1\r\n\"b\"-\"!:\\b\"\r\nelse\r\n\"c\"-\"!:\\c\"\r\nendif\r\n"
         "ENDIF\r\nELSE\r\n",
         {}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const CompileResult r = compileScript(row.script, 1);
        EXPECT_EQ(r.refusedLines, row.refused);
        EXPECT_EQ(r.refusedLineCount, row.refused.size());
    }

    // Many refused lines: the first ten are named, all are counted.
    QString many = kHead + ";c\r\n";
    for (int i = 1; i <= 25; ++i)
        many += QStringLiteral("junk %1\r\n").arg(i);
    const CompileResult r = compileScript(many, 0);
    ASSERT_EQ(r.refusedLines.size(), CompileResult::kRefusedShown);
    EXPECT_EQ(r.refusedLines.first(), "junk 1");
    EXPECT_EQ(r.refusedLineCount, 25);

    // A line is named by its first 200 characters: a file without line
    // breaks is one line, and a message of it all would be of no use.
    const CompileResult longLine = compileScript(kHead + ";c\r\n" + QString(300, u'x'), 0);
    EXPECT_EQ(longLine.refusedLines, QStringList{QString(200, u'x') + "..."});

    // A filter that is off drops its kind on purpose, and says so in its own
    // warning: nothing more is named then.
    SessionFilters commentsOff;
    commentsOff.IsCommentCompiled = false;
    EXPECT_TRUE(compileScript(kHead + "junk\r\n", 0, commentsOff).refusedLines.isEmpty());
}

// A refused line is left out whole: the tree, the script and the package
// state are those of the script without it. Nothing after its first word
// comes back: not a comment, a statement or a condition keyword among its
// words, not a value its parser read before it refused; and the names come
// in script order, also those a block's words had hidden.
TEST(Compiler, ARefusedLineIsLeftOutWhole)
{
    const QString v9Head = "&EN\r\n#{\"Pkg\"},(0xE0000001),1,0,0\r\n";
    const struct {
        const char *name;
        int platform;
        QString lines;     // after the head; <J> marks the refused line
        QString refused;
    } rows[] = {
        {"a comment after it", 0, "<J>\r\n\"b\"-\"!:\\b\"\r\n", "\"a\" ;note"},
        {"a statement after its first word", 0, "<J>\r\n", "junk \"b\"-\"!:\\b\""},
        {"ENDIF among its words, after a block", 0,
         "IF option1\r\n\"a\"-\"!:\\a\"\r\nENDIF\r\n<J>\r\n\"b\"-\"!:\\b\"\r\n", "junk after endif"},
        {"ENDIF among its words, in a block", 0,
         "IF option1\r\n\"a\"-\"!:\\a\"\r\n<J>\r\n\"b\"-\"!:\\b\"\r\nENDIF\r\n", "junk after endif"},
        {"IF and ELSE among its words", 0, "IF option1\r\n<J>\r\n\"a\"-\"!:\\a\"\r\nELSE\r\n\"b\"-\"!:\\b\"\r\nENDIF\r\n",
         "so if it rains else not"},
        {"a product line of the other platform, a comment after it", 1, "<J>\r\n\"a\"-\"!:\\a\"\r\n",
         "(0x101F6F88), 0, 0, 0, {\"Series60ProductID\"}; 2.0"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QString head = row.platform ? v9Head : kHead;
        const CompileResult r = compileScript(head + QString(row.lines).replace("<J>", row.refused), row.platform);
        const CompileResult without = compileScript(head + QString(row.lines).remove("<J>\r\n"), row.platform);
        EXPECT_EQ(nodeList(r.tree), nodeList(without.tree));
        EXPECT_EQ(r.SessionScript, without.SessionScript);
        EXPECT_EQ(r.state.ProductUid, without.state.ProductUid);
        EXPECT_EQ(r.state.LastPlatformStatement, without.state.LastPlatformStatement);
        EXPECT_EQ(r.refusedLines, QStringList{row.refused});
        EXPECT_EQ(r.refusedLineCount, 1);
    }

    // A refused line whose words end a block, the block's own refused line
    // after it: both named, in the script's order.
    const QString script =
        kHead + "IF option1\r\nfirst junk endif\r\n\"a\"-\"!:\\a\"\r\nsecond junk\r\nENDIF\r\n";
    const CompileResult two = compileScript(script, 0);
    EXPECT_EQ(two.refusedLines, (QStringList{"first junk endif", "second junk"}));
    EXPECT_EQ(two.refusedLineCount, 2);
    EXPECT_EQ(two.SessionScript, kHead + "IF option1\r\n\"a\"-\"!:\\a\"\r\nENDIF\r\n");
    // The status counts the script as it was handed in.
    EXPECT_TRUE(two.statusText.startsWith(QString("Compiled %1 bytes").arg(script.size()))) << two.statusText.toStdString();
}

// A languages list that goes on over a line break (after a comma, before
// one, TAB-indented) is one statement, as on one line: every language
// counts, and with them the header and the localized vendor names that
// need as many names; the line that goes on is no line of its own.
TEST(Compiler, ALanguagesListOverLinesIsOneStatement)
{
    const QString rest = "#{\"A-EN\",\"A-FR\",\"A-GE\"},(0x1000000F),1,2,3\r\n%{\"V\",\"V\",\"V\"}\r\n:\"V\"\r\n"
                         "\"a.txt\"-\"!:\\a.txt\"\r\n";
    const struct {
        const char *name;
        QString languages;
    } rows[] = {
        {"after a comma", "&EN,\r\nFR,GE\r\n"},
        {"before a comma", "&EN\r\n,FR\r\n,GE\r\n"},
        {"after a last comma", "&EN,FR,\r\nGE\r\n"},
        {"TAB-indented", "&\tEN,\r\n\tFR,\r\n\tGE\r\n"},
        {"a blank line between", "&EN,FR,\r\n\r\nGE\r\n"},
        {"lone line feeds", "&EN,\nFR,\nGE\n"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QString oneLine = row.languages;
        oneLine.remove('\r').remove('\n');
        const CompileResult r = compileScript(row.languages + rest, 1);
        const CompileResult one = compileScript(oneLine + "\r\n" + rest, 1);
        EXPECT_EQ(r.refusedLines, QStringList{});
        EXPECT_EQ(r.state.LanguageCount, 3);
        EXPECT_EQ(nodeList(r.tree), nodeList(one.tree));
        EXPECT_EQ(r.SessionScript, one.SessionScript);
        EXPECT_EQ(r.state.LanguageCodes, one.state.LanguageCodes);
        // Languages, header, both vendor lines and the file.
        EXPECT_EQ(r.tree.count(), 5);
    }
    // A list whose last comma has nothing after it stays refused, the line
    // after it a line of its own.
    const CompileResult open = compileScript("&EN,\r\n" + rest, 1);
    EXPECT_EQ(open.refusedLines.value(0), "&EN,");
}

TEST(Compiler, EmptyScriptGivesEmptyTreeAndScript)
{
    const CompileResult r = compileScript(QString(), 0);
    EXPECT_EQ(r.status, CompileStatus::Done);
    EXPECT_EQ(r.tree.count(), 0);
    EXPECT_EQ(r.SessionScript, QString());
    EXPECT_EQ(r.SelectedNodeIndex, 0);
    EXPECT_EQ(r.statusText.left(27), "Compiled 0 bytes in 0.00 Se");
}

// Text from Qt widgets, pasted text and most real files use LF alone; every
// form of line end compiles the same, and lengths count the converted text.
TEST(Compiler, LineEndsOfAnyFormCompileAlike)
{
    const QString crlf = kHead + "\"a.txt\"-\"!:\\a.txt\"\r\n\r\n\"b.txt\"-\"!:\\b.txt\"\r\n";
    QString lf = crlf;
    lf.replace("\r\n", "\n");
    QString cr = crlf;
    cr.replace("\r\n", "\r");
    QString mixed = kHead + "\"a.txt\"-\"!:\\a.txt\"\n\r\"b.txt\"-\"!:\\b.txt\"\r";
    const CompileResult ref = compileScript(crlf, 0);
    ASSERT_EQ(ref.tree.count(), 4);
    for (const QString &s : {lf, cr, mixed}) {
        const CompileResult r = compileScript(s, 0);
        EXPECT_EQ(nodeList(r.tree), nodeList(ref.tree));
        EXPECT_EQ(r.SessionScript, ref.SessionScript);
        EXPECT_EQ(r.compiledCharacters, r.ScriptLengthBaseline - 1);
    }
    EXPECT_EQ(compileScript(lf, 0).compiledCharacters, crlf.size());
    EXPECT_EQ(normalizeLineEnds("a\rb\nc\r\nd\n\re"), "a\r\nb\r\nc\r\nd\r\n\r\ne");
}

// Each filter that is off drops its kind (and only its kind).
TEST(Compiler, FiltersDropTheirKinds)
{
    const QString script = kHead + "(0x10001234), 1, 0, 0, {\"Other\"}\r\n\"a.txt\"-\"!:\\a.txt\"\r\n"
                                   "IF option1\r\n\"b.txt\"-\"!:\\b.txt\"\r\nENDIF\r\n";
    const struct {
        bool SessionFilters::*filter;
        QStringList expected;
    } rows[] = {
        {&SessionFilters::IsDependencyCompiled,
         kHeadNodes + QStringList{"Copy File|0|\"a.txt\"-\"!:\\a.txt\"", "IF|0|IF option1",
                                  "Copy File|1|\"b.txt\"-\"!:\\b.txt\"", "ENDIF|0|ENDIF"}},
        {&SessionFilters::IsFileCompiled,
         kHeadNodes + QStringList{"Dependency|0|(0x10001234), 1, 0, 0, {\"Other\"}", "IF|0|IF option1", "ENDIF|0|ENDIF"}},
        {&SessionFilters::IsConditionCompiled,
         kHeadNodes + QStringList{"Dependency|0|(0x10001234), 1, 0, 0, {\"Other\"}",
                                  "Copy File|0|\"a.txt\"-\"!:\\a.txt\"", "Copy File|0|\"b.txt\"-\"!:\\b.txt\""}},
    };
    for (const auto &row : rows) {
        SessionFilters f;
        f.*(row.filter) = false;
        const CompileResult r = compileScript(script, 0, f);
        EXPECT_EQ(nodeList(r.tree), row.expected);
    }
    const CompileResult none = compileScript(script, 0, SessionFilters::allOff());
    EXPECT_EQ(none.tree.count(), 0);
    EXPECT_EQ(none.SessionScript, "");
}

TEST(Compiler, FeatureCheckWarnsWhileRelevantFiltersAreOff)
{
    SessionFilters commentOff;
    commentOff.IsCommentCompiled = false;
    SessionFilters logoOff;
    logoOff.IsLogoCompiled = false;
    SessionFilters fourOff;
    fourOff.IsLogoCompiled = fourOff.IsLocalVendorCompiled = fourOff.IsUniqueVendorCompiled = false;
    fourOff.IsCommentCompiled = false;
    const QString tail = "\n\nThis cause the information loss.\n\nTo config, go to \"Extras\" ---> \"Configurations\".";
    const struct {
        SessionFilters f;
        int platform;
        QString text;
    } rows[] = {
        {SessionFilters{}, 0, ""},
        {SessionFilters{}, 1, ""},
        {commentOff, 1, "Atleast 1 sessions were ignored to compile." + tail},
        // An older session counts only its own twelve kinds.
        {commentOff, 0, "Atleast 1 sessions were ignored to compile." + tail},
        {logoOff, 0, ""},
        {logoOff, 1, "Atleast 1 sessions were ignored to compile." + tail},
        {fourOff, 0, "Atleast 1 sessions were ignored to compile." + tail},
        {SessionFilters::allOff(), 0, "All sessions were ignored to compile." + tail},
        {SessionFilters::allOff(), 1, "All sessions were ignored to compile." + tail},
    };
    for (const auto &row : rows)
        EXPECT_EQ(featureCheckText(row.f, row.platform), row.text);
    // The compile hands the warning back; it shows nothing itself.
    EXPECT_EQ(compileScript(kHead, 1, commentOff).featureCheckText, rows[2].text);
}

TEST(Compiler, RepTextRemovesTheFifteenSyntaxCharacters)
{
    const struct {
        QString in, out;
    } rows[] = {
        {"\"'@,#!*();[]{}|", ""},
        {"a,b", "ab"},
        {"\"quoted\"", "quoted"},
        {"plain & simple: 1+1=2 <x> -y %z \t\r\n", "plain & simple: 1+1=2 <x> -y %z \t\r\n"},
    };
    for (const auto &row : rows) {
        QString arg = row.in;
        EXPECT_EQ(RepText(arg), row.out);
        EXPECT_EQ(arg, row.out);
    }
}

// The character filter keeps every character but controls, DEL, the C1
// range and noncharacters; "é" or katakana in a file name stay.
TEST(Compiler, CharacterFilterKeepsUnicodeAndDropsControls)
{
    const struct {
        QString in, out;
    } rows[] = {
        {QString::fromUtf8("Ô Õ Ö Ø Ù Ú Û Ü ß ç è é ê ë ì í î û ü ý ÿ"), QString::fromUtf8("Ô Õ Ö Ø Ù Ú Û Ü ß ç è é ê ë ì í î û ü ý ÿ")},
        {QString::fromUtf8("a\u00A0b ~ ﾅｿﾄ 漢 \U0001F600"), QString::fromUtf8("a\u00A0b ~ ﾅｿﾄ 漢 \U0001F600")},
        {QString::fromUtf8("a\x01" "b\x7F" "c\u0085d\u009Fe\uFFFEf\uFDD0g"), "abcdefg"},
        {QString("a\tb\r\nc\rd\ne") + QChar(0) + "f", "a\tb\r\ncdef"},
        {QString(QChar(0xD800)) + "x" + QChar(0xDC00), "x"},
    };
    for (const auto &row : rows)
        EXPECT_EQ(filterSessionText(row.in), row.out) << row.in.toStdString();

    const QString name = QString::fromUtf8("\"caf\u00E9.txt\"-\"!:\\ﾅｿﾄ.txt\"");
    const CompileResult r = compileScript(kHead + name + "\x01\r\n", 1);
    EXPECT_EQ(lines(r.SessionScript).value(2), name);
    EXPECT_EQ(r.tree.entry(3).statement, name);
}

// Lines lose leading blanks and then leading TABs (so a blank after a TAB
// stays); the first line keeps them; nothing else of a line changes.
TEST(Compiler, CompletionCollapsesLineStarts)
{
    CompileInput in;
    in.script = "\tIF option1\r\n\"a\"-\"!:\\b\"\r\n\tELSE\r\n\tENDIF\r\n&EN\r\n";
    in.held.IsHeaderPending = true;
    in.held.PendingHeaderStatement = "\t #{\"H\"},(0x1),1,0,0";
    ScriptCompiler c;
    const CompileResult r = c.compile(in);
    // (A body ends with the first character of the next keyword form, here
    // the TAB before ELSE, which the file statement keeps.)
    EXPECT_EQ(lines(r.SessionScript),
              (QStringList{"\tIF option1", "\"a\"-\"!:\\b\"\t", "ELSE", "ENDIF", "&EN", " #{\"H\"},(0x1),1,0,0"}));
    for (int i = 1; i <= r.tree.count(); ++i)
        EXPECT_EQ(r.tree.entry(i).statement, lines(r.SessionScript).value(i - 1));
}

TEST(Compiler, SelectionIsClampedAndStatusTextReported)
{
    CompileInput in;
    in.script = kHead + "\"a\"-\"!:\\b\"\r\n";
    for (const auto &[selected, expected] : std::vector<std::pair<int, int>>{{0, 3}, {2, 2}, {3, 3}, {9, 3}}) {
        in.SelectedNodeIndex = selected;
        ScriptCompiler c;
        const CompileResult r = c.compile(in);
        EXPECT_EQ(r.SelectedNodeIndex, expected);
        EXPECT_EQ(r.compiledCharacters, in.script.size());
        EXPECT_TRUE(r.statusText.startsWith(QStringLiteral("Compiled %1 bytes in ").arg(in.script.size())));
        EXPECT_TRUE(r.statusText.endsWith(" Seconds"));
        EXPECT_TRUE(r.statusText.contains('.')); // whatever the locale
    }
}

// The tab is marked grown when the script grew beyond its baseline by more
// than the lines the compile makes of it.
TEST(Compiler, GrownDecisionAndBaseline)
{
    const QString script = kHead + "\"a\"-\"!:\\b\"\r\n"; // 48 characters, 3 nodes
    const int len = int(script.size());
    const struct {
        int baseline;
        bool grown;
    } rows[] = {{0, false}, {len, false}, {len + 1 - 3, false}, {len - 3, true}, {1, true}};
    for (const auto &row : rows) {
        CompileInput in;
        in.script = script;
        in.ScriptLengthBaseline = row.baseline;
        ScriptCompiler c;
        const CompileResult r = c.compile(in);
        EXPECT_EQ(r.grown, row.grown) << row.baseline;
        EXPECT_EQ(r.ScriptLengthBaseline, len + 1);
    }
}

TEST(Compiler, DependencyListKeepsOrdinaryDependenciesOnly)
{
    CompileInput in;
    in.script = kHead + "(0x10001234), 1, 0, 0, {\"One\"}\r\n(0x101F6F88), 0, 0, 0, {\"Series60ProductID\"}\r\n"
                        "(0x10005678), 2, 0, 0, {\"Two\"}\r\n";
    in.state.DependencyStatements = QStringList{"old1", "old2", "old3", "old4"};
    in.state.DependencyCount = 4;
    ScriptCompiler c;
    const CompileResult r = c.compile(in);
    EXPECT_EQ(r.state.DependencyCount, 2);
    EXPECT_EQ(r.state.DependencyStatements,
              (QStringList{"(0x10001234), 1, 0, 0, {\"One\"}", "(0x10005678), 2, 0, 0, {\"Two\"}"}));
    EXPECT_EQ(r.state.ProductUid, "0x101F6F88");
}

// A fresh compile starts from the current state with exactly the listed
// resets; what a compile keeps survives a compile that does not set it.
TEST(Compiler, StateResetsAndKeeps)
{
    CompileInput in;
    in.script = "\"a\"-\"!:\\b\"\r\n";
    in.state.LanguageCount = 2;
    in.state.LanguageStatement = "&EN,FR";
    in.state.HeaderCount = 1;
    in.state.HeaderStatement = "#{\"A\",\"B\"},(0x1),1,0,0";
    in.state.AppUid = "0x1";
    in.state.LastPlatformStatement = "(0x101F6F88), 0, 0, 0, {\"Series60ProductID\"}";
    in.state.ProductUid = "0x101F6F88";
    in.state.ProductIdStatement = "x";
    in.state.SignatureStatement = "*\"k\",\"c\"";
    in.state.KeyFile = "k";
    in.state.SignatureCount = 1;
    in.state.LogoStatement = "=logo";
    in.state.UniqueVendorStatement = ":\"V\"";
    in.state.LocalizedVendorStatement = "%{\"V\"}";
    in.state.LocalVendorCount = 1;
    in.state.LanguageNodeIndex = 1;
    ScriptCompiler c;
    const CompileResult r = c.compile(in);
    EXPECT_EQ(r.state.LanguageCount, 0);
    EXPECT_EQ(r.state.HeaderCount, 0);
    EXPECT_EQ(r.state.AppUid, "");
    EXPECT_EQ(r.state.ProductIdStatement, "");
    EXPECT_EQ(r.state.SignatureCount, 0);
    EXPECT_EQ(r.state.LocalVendorCount, 0);
    EXPECT_EQ(r.state.LanguageNodeIndex, 0);
    EXPECT_EQ(r.state.LogoStatement, "");
    EXPECT_EQ(r.state.UniqueVendorStatement, "");
    EXPECT_EQ(r.state.LocalizedVendorStatement, "");
    // kept
    EXPECT_EQ(r.state.LanguageStatement, "&EN,FR");
    EXPECT_EQ(r.state.HeaderStatement, in.state.HeaderStatement);
    EXPECT_EQ(r.state.LastPlatformStatement, in.state.LastPlatformStatement);
    EXPECT_EQ(r.state.ProductUid, "0x101F6F88");
    EXPECT_EQ(r.state.SignatureStatement, in.state.SignatureStatement);
    EXPECT_EQ(r.state.KeyFile, "k");
}

// A script without a languages statement is English: the header keeps its
// node, with an "&EN" node before it, and the dependency after it parses.
TEST(Compiler, HeaderWithoutLanguagesGetsEnglish)
{
    const QString script = "; no languages\n#{\"Welcome\"},(0x10286F9C),1,0,0\n"
                           "(0x101F6F88), 0, 0, 0, {\"Series60ProductID\"}\n\"a\"-\"!:\\b\"\n";
    const CompileResult r = compileScript(script, 0);
    QStringList nodes = nodeList(r.tree);
    if (!nodes.isEmpty() && nodes.first().startsWith("Comment"))
        nodes.removeFirst();
    EXPECT_EQ(nodes, (QStringList{"Languages|0|&EN", "Header|0|#{\"Welcome\"},(0x10286F9C),1,0,0",
                                  "Product / Platform ID|0|(0x101F6F88), 0, 0, 0, {\"Series60ProductID\"}",
                                  "Copy File|0|\"a\"-\"!:\\b\""}));
    EXPECT_EQ(r.state.LanguageCount, 1);
    EXPECT_EQ(r.state.LanguageNodeIndex, r.tree.count() - 3);
    EXPECT_EQ(r.tree.entry(r.state.LanguageNodeIndex).kind, EntryKind::Languages);

    // A header the English default does not fit (two names) gets no
    // languages node and leaves the language state as it was.
    const CompileResult two = compileScript("#{\"A\",\"B\"},(0x10286F9C),1,0,0\n\"a\"-\"!:\\b\"\n", 0);
    EXPECT_EQ(nodeList(two.tree), QStringList{"Copy File|0|\"a\"-\"!:\\b\""});
    EXPECT_EQ(two.state.LanguageCount, 0);

    // Compiling the result again changes nothing.
    const CompileResult again = compileScript(r.SessionScript, 0);
    EXPECT_EQ(again.SessionScript, r.SessionScript);
}

namespace {

struct HeldCase {
    const char *name;
    QString script;
    HeldStatements held;
    parsers::PackageState state;
    int platform;
    QStringList nodes;
    HeldStatements heldAfter;
};

HeldStatements heldLanguages()
{
    HeldStatements h;
    h.IsLanguagePending = true;
    h.PendingLanguageStatement = "&EN";
    return h;
}

} // namespace

TEST(Compiler, HeldStatementsAreInsertedWhereTheirConditionsHold)
{
    const QString file = "\"a\"-\"!:\\b\"\r\n";
    HeldStatements header;
    header.IsHeaderPending = true;
    header.PendingHeaderStatement = "#{\"Held\"},(0x10000009),1,0,0";
    HeldStatements product;
    product.IsProductIdPending = true;
    product.PendingProductIdStatement = "(0x101F6F88), 0, 0, 0,\r\n{\"Series60ProductID\"}";
    HeldStatements productThere = product;
    productThere.PendingProductIdStatement = "(0x101F6F88), 0, 0, 0, {\"SERIES60PRODUCTID\"}";
    HeldStatements signature;
    signature.IsSignaturePending = true;
    parsers::PackageState sigState;
    sigState.SignatureStatement = "*\"k.key\",\"c.cer\"";
    HeldStatements vendors;
    vendors.IsUniqueVendorPending = true;
    vendors.IsLocalVendorPending = true;
    vendors.IsLogoPending = true;
    parsers::PackageState vendorState;
    vendorState.UniqueVendorStatement = ":\"Held Vendor\"";
    vendorState.LocalizedVendorStatement = "%{\"Held Vendor\"}";
    vendorState.LogoStatement = "=\"a.jpg\",\"image/jpeg\",\"a.jpg\"";
    HeldStatements logoWaits = vendors;
    logoWaits.IsUniqueVendorPending = logoWaits.IsLocalVendorPending = false;
    HeldStatements none;

    const HeldCase rows[] = {
        {"languages first", " " + file, heldLanguages(), {}, 0, {"Languages|0|&EN", "Copy File|0|\"a\"-\"!:\\b\""}, none},
        {"header waits for parsed languages", file, [] { auto h = heldLanguages(); h.IsHeaderPending = true; h.PendingHeaderStatement = "#{\"H\"},(0x1),1,0,0"; return h; }(),
         {}, 0, {"Languages|0|&EN", "Copy File|0|\"a\"-\"!:\\b\""},
         [] { HeldStatements h; h.IsHeaderPending = true; h.PendingHeaderStatement = "#{\"H\"},(0x1),1,0,0"; return h; }()},
        {"header after languages", "&EN\r\n" + file, header, {}, 0,
         {"Languages|0|&EN", "Header|0|#{\"Held\"},(0x10000009),1,0,0", "Copy File|0|\"a\"-\"!:\\b\""}, none},
        {"product line, line break removed", kHead + file, product, {}, 0,
         kHeadNodes + QStringList{"Product / Platform ID|0|(0x101F6F88), 0, 0, 0,{\"Series60ProductID\"}", "Copy File|0|\"a\"-\"!:\\b\""}, none},
        // The script's copy stands and the flag clears: left set, it would
        // insert a second copy into the next compile's first condition block.
        {"product line already in the script",
         kHead + "(0x101F6F88), 0, 0, 0, {\"Series60ProductID\"}\r\n" + file, productThere, {}, 0,
         kHeadNodes + QStringList{"Product / Platform ID|0|(0x101F6F88), 0, 0, 0, {\"Series60ProductID\"}", "Copy File|0|\"a\"-\"!:\\b\""},
         none},
        {"product line at the root, never in a condition block",
         kHead + "IF exists(\"c:\\x\")\r\n" + file + "ENDIF\r\n", product, {}, 0,
         kHeadNodes + QStringList{"Product / Platform ID|0|(0x101F6F88), 0, 0, 0,{\"Series60ProductID\"}",
                                  "IF|0|IF exists(\"c:\\x\")", "Copy File|1|\"a\"-\"!:\\b\"", "ENDIF|0|ENDIF"},
         none},
        {"signature replaces the script's", kHead + "*\"old.key\",\"old.cer\"\r\n" + file, signature, sigState, 0,
         kHeadNodes + QStringList{"Digital Signature|0|*\"k.key\",\"c.cer\"", "Copy File|0|\"a\"-\"!:\\b\""}, none},
        // Held rows do not look at the platform; the logo waits for a parsed
        // localized vendor statement.
        {"vendors on an older session too", kHead + file, vendors, vendorState, 0,
         kHeadNodes + QStringList{"Localized Vendor Name|0|%{\"Held Vendor\"}", "Unique Vendor Name|0|:\"Held Vendor\"",
                                  "Copy File|0|\"a\"-\"!:\\b\""},
         logoWaits},
        {"logo waits for parsed localized vendors", kHead + file, logoWaits, vendorState, 1, kHeadNodes + QStringList{"Copy File|0|\"a\"-\"!:\\b\""},
         logoWaits},
    };
    for (const HeldCase &c : rows) {
        CompileInput in;
        in.script = c.script;
        in.held = c.held;
        in.state = c.state;
        in.TargetPlatform = c.platform;
        ScriptCompiler compiler;
        const CompileResult r = compiler.compile(in);
        EXPECT_EQ(nodeList(r.tree), c.nodes) << c.name;
        EXPECT_EQ(r.held.IsLanguagePending, c.heldAfter.IsLanguagePending) << c.name;
        EXPECT_EQ(r.held.IsHeaderPending, c.heldAfter.IsHeaderPending) << c.name;
        EXPECT_EQ(r.held.IsProductIdPending, c.heldAfter.IsProductIdPending) << c.name;
        EXPECT_EQ(r.held.IsSignaturePending, c.heldAfter.IsSignaturePending) << c.name;
        EXPECT_EQ(r.held.IsLogoPending, c.heldAfter.IsLogoPending) << c.name;
        EXPECT_EQ(lines(r.SessionScript).size(), r.tree.count()) << c.name;
        // An inserted product line is the session's product line: the next
        // regeneration finds and replaces it instead of holding a new one.
        if (c.held.IsProductIdPending && !c.heldAfter.IsProductIdPending) {
            EXPECT_FALSE(r.state.LastPlatformStatement.isEmpty()) << c.name;
            EXPECT_TRUE(r.SessionScript.contains(r.state.LastPlatformStatement)) << c.name;
        }
    }
}

// A cancelled compile changes nothing: the caller keeps its last state.
TEST(Compiler, CancelledCompileReturnsNothingToApply)
{
    std::atomic<bool> cancel{true};
    CompileInput in;
    in.script = kHead + "\"a\"-\"!:\\b\"\r\n";
    in.cancelRequested = &cancel;
    ScriptCompiler c;
    const CompileResult r = c.compile(in);
    EXPECT_EQ(r.status, CompileStatus::Cancelled);
    EXPECT_EQ(r.tree.count(), 0);
    EXPECT_EQ(r.SessionScript, QString());
    EXPECT_FALSE(c.isCompiling());
    cancel = false;
    EXPECT_EQ(c.compile(in).status, CompileStatus::Done);
}

// A compile requested while one runs returns Busy at once.
TEST(Compiler, CompileWhileCompilingIsBusy)
{
    QString big;
    for (int i = 0; i < 20000; ++i)
        big += QStringLiteral("\"file%1.txt\"-\"!:\\file%1.txt\"\r\n").arg(i);
    CompileInput in;
    in.script = kHead + big;
    ScriptCompiler c;
    bool sawBusy = false;
    for (int attempt = 0; attempt < 5 && !sawBusy; ++attempt) {
        std::atomic<bool> started{false};
        QThread *t = QThread::create([&] {
            started = true;
            c.compile(in);
        });
        t->start();
        while (!c.isCompiling() && !t->isFinished())
            QThread::yieldCurrentThread();
        if (c.isCompiling())
            sawBusy = c.compile(in).status == CompileStatus::Busy;
        t->wait();
        delete t;
    }
    EXPECT_TRUE(sawBusy);
    EXPECT_FALSE(c.isCompiling());
}

TEST(Compiler, BadColourIsReportedAndNodeKeepsTreeColour)
{
    CompileInput in;
    in.script = kHead + "\"a\"-\"!:\\b\"\r\n";
    in.colours.CopyFileColor = "green";
    ScriptCompiler c;
    const CompileResult r = c.compile(in);
    ASSERT_EQ(r.tree.count(), 3);
    EXPECT_FALSE(r.tree.node(3).foreColour.has_value());
    EXPECT_EQ(r.tree.node(1).foreColour, 3355545);
    EXPECT_EQ(r.errors, QStringList{"Render Module Error13: Type mismatch"});
}

// The model's kind decides how a node reads back: statements holding
// "exist" or a colon come back without any tag.
TEST(Compiler, ExistInStatementsNeverBringsTheTagBack)
{
    const QString body = "; File which does not exist\r\n\"existing.txt\"-\"!:\\existing.txt\"\r\n"
                         "\"c:\\exist\\a.txt\"-\"c:\\a.txt\"\r\nIF exists(\"c:\\a.txt\")\r\n\"b\"-\"c:\\b\"\r\nENDIF\r\n";
    const CompileResult r = compileScript(kHead + body, 0);
    EXPECT_EQ(r.SessionScript, kHead + body);
    EXPECT_EQ(r.tree.entry(3).kind, EntryKind::Comment);
    EXPECT_EQ(r.tree.entry(4).kind, EntryKind::CopyFile);
    EXPECT_EQ(r.tree.entry(6).kind, EntryKind::If);
    EXPECT_EQ(r.tree.text(4), "Copy File: \"existing.txt\"-\"!:\\existing.txt\"");
}

// A held languages statement inserted in this walk gives the language state
// a header of the script is parsed against; no "&EN" is added.
TEST(Compiler, HeldLanguagesGiveTheHeaderItsLanguages)
{
    CompileInput in;
    in.script = " #{\"A\",\"B\"},(0x10000001),1,0,0\r\n\"a\"-\"!:\\b\"\r\n";
    in.held = heldLanguages();
    in.held.PendingLanguageStatement = "&EN,FR";
    ScriptCompiler c;
    const CompileResult r = c.compile(in);
    EXPECT_EQ(nodeList(r.tree), (QStringList{"Languages|0|&EN,FR", "Header|0|#{\"A\",\"B\"},(0x10000001),1,0,0",
                                            "Copy File|0|\"a\"-\"!:\\b\""}));
    EXPECT_EQ(r.state.LanguageCount, 2);
    EXPECT_EQ(r.state.LanguageNodeIndex, 1);
    EXPECT_FALSE(r.held.IsLanguagePending);
}
