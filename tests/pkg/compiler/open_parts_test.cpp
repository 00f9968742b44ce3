// The bounds of a statement's parts and of a condition, as the compile
// keeps them: a part left open (a parenthesis, a brace, a quote) ends where
// the next line begins a statement of its own, and the statement is left
// out whole and named, the statements after it read as themselves; a
// condition is read within the depth the platform's reader takes. These
// are the open's rules; makesis reads the script through the same compile.

#include "CompilerTestSupport.h"

#include <gtest/gtest.h>

using namespace cv::compiler;
using cvtest::compileScript;
using cvtest::nodeList;

namespace {

const QString kHead = QStringLiteral("&EN\r\n#{\"Pkg\"},(0x10000001),1,0,0\r\n");
const QString kV9Head = QStringLiteral("&EN\r\n#{\"Pkg\"},(0xE0000001),1,0,0\r\n%{\"V\"}\r\n:\"V\"\r\n");
const QString kFiles = QStringLiteral("\"a.txt\"-\"!:\\h\\a.txt\"\r\n\"b.txt\"-\"!:\\h\\b.txt\"\r\n"
                                      "{\"en.txt\"}-\"!:\\h\\l.txt\"\r\nIF option1\r\n\"c.txt\"-\"!:\\h\\c.txt\"\r\nENDIF\r\n");

// The statements of a tree, without the tags and depths.
QStringList statements(const CompileResult &r)
{
    QStringList out;
    for (const QString &n : nodeList(r.tree))
        out << n.section(u'|', 2);
    return out;
}

} // namespace

TEST(OpenParts, AStatementLeftOpenBeforeTheNextStatementIsLeftOutWholeAndTheNextIsReadAsItself)
{
    const struct {
        const char *name;
        int platform;
        QString head; // the script before the open statement
        QString open; // one line
    } rows[] = {
        {"properties, a parenthesis", 1, kV9Head, "+(0=1"},
        {"capabilities, a parenthesis", 0, kHead, "+(0=1,"},
        {"dependency, its names' brace", 0, kHead, "(0x10207777),1,0,0,{\"Dep\""},
        {"dependency, its UID's parenthesis", 0, kHead, "(0x10207777,1,0,0,{\"Dep\"}"},
        {"product line, its names' brace", 1, kV9Head, "[0x101F7961],0,0,0,{\"S60\""},
        {"product line, its bracket", 1, kV9Head, "[0x101F7961,0,0,0,{\"S60\"}"},
        {"options, their parenthesis", 0, kHead, "!({\"One\"},{\"Two\"}"},
        {"options, a group's brace", 0, kHead, "!({\"One\"},{\"Two\""},
        {"options, a quote", 0, kHead, "!({\"One\"},{\"Two})"},
        {"vendor names, their brace", 1, "&EN\r\n#{\"Pkg\"},(0xE0000001),1,0,0\r\n", "%{\"V\""},
        {"unique vendor, a quote", 1, "&EN\r\n#{\"Pkg\"},(0xE0000001),1,0,0\r\n%{\"V\"}\r\n", ":\"V"},
        {"header names, their brace", 0, "&EN\r\n", "#{\"Pkg\",(0x10000001),1,0,0"},
        {"header, its UID's parenthesis", 0, "&EN\r\n", "#{\"Pkg\"},(0x10000001,1,0,0"},
        {"embedded package, its UID's parenthesis", 0, kHead, "@\"sub.sis\",(0x10205555"},
        {"embedded package, a quote", 0, kHead, "@\"sub.sis,(0x10205555)"},
        {"language-dependent files, their brace", 0, kHead, "{\"en.txt\"-\"!:\\h\\x.txt\""},
        {"a file, its target's quote", 0, kHead, "\"x.txt\"-\"!:\\h\\x.txt"},
        {"a file cut after its \"-\"", 0, kHead, "\"x.txt\"-"},
        {"a logo, a quote", 1, kV9Head, "=\"logo.mbm\",\"image/x-mbm"},
        {"a signature, a quote", 0, kHead, "*\"key.key\",\"cert.cer"},
        {"languages, a dialect's parenthesis", 0, "", "&EN("},
    };
    for (const auto &row : rows) {
        for (const QString lineBreak : {"\r\n", "\n"}) {
            SCOPED_TRACE(QStringLiteral("%1%2").arg(row.name, lineBreak == "\n" ? ", LF alone" : "").toStdString());
            // Without a head, the languages line is the open one: a header follows.
            const QString after = row.head.isEmpty() ? "#{\"Pkg\"},(0x10000001),1,0,0\r\n" + kFiles : kFiles;
            QString text = row.head + row.open + "\r\n" + after;
            QString closed = row.head + after;
            if (row.head.isEmpty())
                closed = "&EN\r\n" + after;
            text.replace("\r\n", lineBreak);
            closed.replace("\r\n", lineBreak);
            const CompileResult r = compileScript(text, row.platform);
            EXPECT_EQ(r.refusedLines, QStringList{row.open});
            // Every statement after it stands as it does without it.
            const QStringList got = statements(r);
            for (const QString &s : statements(compileScript(closed, row.platform)))
                EXPECT_TRUE(got.contains(s)) << qPrintable(s) << " is missing from\n" << qPrintable(got.join('\n'));
            EXPECT_FALSE(r.SessionScript.contains(row.open));
        }
    }
}

TEST(OpenParts, PartsGoOnOverLineBreaksWhereTheirKindHasThem)
{
    // Lines that begin with a statement character the open part has as
    // its own: names in braces, a UID in parentheses, a quoted target or
    // MIME type, a property's value.
    const struct {
        const char *name;
        int platform;
        QString statement; // over lines
        QString line;      // the session's line
    } rows[] = {
        {"header names", 0, "#{\r\n\"Pkg\"},\r\n(0x10000002),1,0,0", "#{\"Pkg\"},(0x10000002),1,0,0"},
        {"dependency names", 0, "(0x10207777),1,0,0,\r\n{\"Dep\"}", "(0x10207777),1,0,0,{\"Dep\"}"},
        {"option groups", 0, "!(\r\n{\"One\"},\r\n{\"Two\"})", "!({\"One\"},{\"Two\"})"},
        {"an embedded package's UID", 0, "@\"sub.sis\",\r\n(0x10205555)", "@\"sub.sis\",(0x10205555)"},
        {"a file's target", 0, "\"x.txt\"-\r\n\"!:\\h\\x.txt\"", "\"x.txt\"-\"!:\\h\\x.txt\""},
        {"a file's MIME type", 1, "\"x.htm\"-\"!:\\h\\x.htm\",FM,\r\n\"text/html\"", "\"x.htm\"-\"!:\\h\\x.htm\",FM,\"text/html\""},
        {"language-dependent files", 0, "{\"en.txt\"\r\n\"fr.txt\"}-\"!:\\h\\l.txt\"", "{\"en.txt\"\"fr.txt\"}-\"!:\\h\\l.txt\""},
        {"a property's value", 1, "+(1\r\n=2)", "+(1=2)"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QString head = row.statement.startsWith("{\"en") ? "&EN,FR\r\n#{\"Pkg\",\"Paq\"},(0x10000001),1,0,0\r\n"
            : row.statement.startsWith("#")                    ? "&EN\r\n"
            : row.platform == 1                                ? kV9Head
                                                               : kHead;
        const CompileResult r = compileScript(head + row.statement + "\r\n", row.platform);
        EXPECT_EQ(r.refusedLines, QStringList{});
        EXPECT_TRUE(r.SessionScript.split("\r\n").contains(row.line)) << qPrintable(r.SessionScript);
    }
}

TEST(OpenParts, ALanguagesLineNamesALanguageAndClosesItsDialects)
{
    const QString header = "#{\"A\",\"B\"},(0x10000001),1,0,0\r\n";
    const struct {
        const char *name;
        QString text;
        QStringList named;
    } rows[] = {
        // Without its list, the header's two names are one too many.
        {"a dialect cut by a comment", "&EN,FR(\r\n; French dialect\r\n1024)\r\n" + header,
         {"&EN,FR(", "1024)", header.trimmed()}},
        {"& and a TAB", "&\t\r\n#{\"A\"},(0x10000001),1,0,0\r\n", {"&\t"}},
        {"& a blank and a TAB", "& \t\r\n#{\"A\"},(0x10000001),1,0,0\r\n", {"& \t"}},
        {"& and a TAB, the list on the next line", "&\t\r\nEN\r\n#{\"A\"},(0x10000001),1,0,0\r\n", {"&\t", "EN"}},
        // A dialect's parenthesis closed on the next line is one list.
        {"a dialect over two lines", "&EN(\r\n 1024),FR\r\n" + header, {}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const CompileResult r = compileScript(row.text, 0);
        EXPECT_EQ(r.refusedLines, row.named);
    }
}

TEST(OpenParts, AConditionIsReadWithinTheDepthThePlatformsReaderTakes)
{
    auto chain = [](int terms, const char *word) {
        QStringList t;
        for (int i = 1; i <= terms; ++i)
            t << QStringLiteral("option%1").arg(i);
        return "IF " + t.join(QStringLiteral(" %1 ").arg(QLatin1String(word)));
    };
    const QString body = "\r\n\"a.txt\"-\"!:\\h\\a.txt\"\r\nENDIF\r\n";
    for (const char *word : {"OR", "AND"}) {
        SCOPED_TRACE(word);
        // Symbian 9 stores 65 levels of a condition, the older format 201.
        EXPECT_EQ(compileScript(kV9Head + chain(65, word) + body, 1).refusedLineCount, 0);
        const CompileResult deep = compileScript(kV9Head + chain(66, word) + body, 1);
        EXPECT_EQ(deep.refusedLineCount, 1);
        EXPECT_TRUE(deep.refusedLines.value(0).startsWith("IF option1 " + QLatin1String(word)));
        EXPECT_EQ(compileScript(kHead + chain(201, word) + body, 0).refusedLineCount, 0);
        EXPECT_EQ(compileScript(kHead + chain(202, word) + body, 0).refusedLineCount, 1);
    }
    // A condition of some hundred thousand terms, under the open's size
    // bound, is refused without a tree as deep as it is long.
    QString huge = "IF 1";
    huge.reserve(1000000);
    for (int i = 1; i < 199000; ++i)
        huge += " OR 1";
    const CompileResult r = compileScript(kHead + huge + body, 0);
    EXPECT_EQ(r.refusedLineCount, 1);
}

// The open's own rules, each caught at the compile.
TEST(OpenParts, TheOpensRulesOfConditionsAndRefusedLines)
{
    const QString body = "\r\n\"a.txt\"-\"!:\\h\\a.txt\"\r\nENDIF\r\n";
    const struct {
        const char *name;
        int platform;
        QString text;
        QStringList named;
    } rows[] = {
        {"a negative number the word holds", 0, kHead + "IF Language = -2147483648" + body, {}},
        {"a negative number past the word", 0, kHead + "IF Language = -2147483649" + body,
         {"IF Language = -2147483649"}},
        {"the highest option", 0, "&EN\r\n#{\"Pkg\"},(0x10000001),1,0,0\r\nIF option4095" + body, {}},
        {"past the highest option", 0, kHead + "IF option4096" + body, {"IF option4096"}},
        {"the highest option, Symbian 9", 1, kV9Head + "IF option4095" + body, {}},
        {"past the highest option, Symbian 9", 1, kV9Head + "IF option4096" + body, {"IF option4096"}},
        {"words after ELSE", 0, kHead + "IF option1\r\n\"a\"-\"!:\\b\"\r\nelse junk\r\n\"c\"-\"!:\\d\"\r\nENDIF\r\n",
         {"else junk"}},
        {"words after ENDIF", 0, kHead + "IF option1\r\n\"a\"-\"!:\\b\"\r\nendif junk\r\n", {"endif junk"}},
        {"words after ELSEIF's condition", 0, kHead + "IF option1\r\n\"a\"-\"!:\\b\"\r\nELSEIF option2 junk\r\n\"c\"-\"!:\\d\"\r\nENDIF\r\n",
         {"ELSEIF option2 junk"}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(compileScript(row.text, row.platform).refusedLines, row.named);
    }
    // A refused line's indent goes with it, not onto the line before.
    for (const QString indent : {"\t\t", "  ", " \t"}) {
        const CompileResult r = compileScript("&EN\r\n" + indent + "junk\r\n#{\"Pkg\"},(0x10000001),1,0,0\r\n", 0);
        EXPECT_EQ(r.refusedLines, QStringList{"junk"});
        EXPECT_TRUE(r.SessionScript.startsWith("&EN\r\n")) << qPrintable(r.SessionScript);
    }
}
