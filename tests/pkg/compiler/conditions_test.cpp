// Condition blocks: nesting, keys, images, block bodies, keyword forms, and
// the keyword words that stand in comments or quoted names.

#include "CompilerTestSupport.h"

#include "pkg/parsers/StatementTables.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace cv::compiler;
using cvtest::compileScript;
using cvtest::lines;
using cvtest::nodeList;

namespace {

const QString kHead = QStringLiteral("&EN\r\n#{\"Pkg\"},(0x10000001),1,0,0\r\n");

// Node list without the two header nodes; keys and images appended to the
// condition lines: "IF|0|IF option1|1-1|plus".
QStringList blockNodes(const CompileResult &r)
{
    QStringList out;
    for (int i = 3; i <= r.tree.count(); ++i) {
        const EntryNode &n = r.tree.node(i);
        QString s = r.tree.entry(i).id + '|' + QString::number(r.tree.depth(i)) + '|' + n.statement;
        if (isConditionKind(n.kind))
            s += '|' + n.key + '|' + n.image;
        out << s;
    }
    return out;
}

void expectIdempotent(const CompileResult &r, int platform = 0)
{
    const CompileResult again = compileScript(r.SessionScript, platform);
    EXPECT_EQ(nodeList(again.tree), nodeList(r.tree));
    EXPECT_EQ(again.SessionScript, r.SessionScript);
}

struct BlockCase {
    const char *name;
    QString body; // after the header
    QStringList nodes;
};

} // namespace

TEST(Conditions, BlocksNestWithKeysImagesAndParents)
{
    const BlockCase rows[] = {
        {"one block",
         "IF option1\r\n\"a\"-\"!:\\b\"\r\nENDIF\r\n",
         {"IF|0|IF option1|1-1|plus", "Copy File|1|\"a\"-\"!:\\b\"", "ENDIF|0|ENDIF||button2"}},
        {"every part",
         "IF option1\r\n\"a\"-\"!:\\b\"\r\nELSEIF option2\r\n\"c\"-\"!:\\d\"\r\nELSE\r\n\"e\"-\"!:\\f\"\r\nENDIF\r\n",
         {"IF|0|IF option1|1-1|plus", "Copy File|1|\"a\"-\"!:\\b\"", "ELSEIF|0|ELSEIF option2|1-2|plus",
          "Copy File|1|\"c\"-\"!:\\d\"", "ELSE|0|ELSE|1-3|plus", "Copy File|1|\"e\"-\"!:\\f\"", "ENDIF|0|ENDIF||button2"}},
        {"empty parts",
         "IF option1\r\nELSE\r\nENDIF\r\nIF option2\r\nENDIF\r\n",
         {"IF|0|IF option1|1-1|button", "ELSE|0|ELSE|1-2|button", "ENDIF|0|ENDIF||button2",
          "IF|0|IF option2|1-3|button", "ENDIF|0|ENDIF||button2"}},
        {"nested, statements after the inner block at the root",
         "IF option1\r\n\"a\"-\"!:\\b\"\r\nIF option2\r\n\"c\"-\"!:\\d\"\r\nENDIF\r\n\"e\"-\"!:\\f\"\r\nENDIF\r\n\"g\"-\"!:\\h\"\r\n",
         {"IF|0|IF option1|1-1|plus", "Copy File|1|\"a\"-\"!:\\b\"", "IF|1|IF option2|2-2|plus",
          "Copy File|2|\"c\"-\"!:\\d\"", "ENDIF|1|ENDIF||button2", "Copy File|0|\"e\"-\"!:\\f\"", "ENDIF|0|ENDIF||button2",
          "Copy File|0|\"g\"-\"!:\\h\""}},
        {"depth four with ELSE at every level",
         "IF option1\r\nIF option2\r\nIF option3\r\nIF option4\r\n\"1\"-\"!:\\1\"\r\nELSE\r\n\"2\"-\"!:\\2\"\r\nENDIF\r\nELSE\r\n"
         "\"3\"-\"!:\\3\"\r\nENDIF\r\nELSE\r\n\"4\"-\"!:\\4\"\r\nENDIF\r\nELSE\r\n\"5\"-\"!:\\5\"\r\nENDIF\r\n",
         {"IF|0|IF option1|1-1|button", "IF|1|IF option2|2-2|button", "IF|2|IF option3|3-3|button",
          "IF|3|IF option4|4-4|plus",
          "Copy File|4|\"1\"-\"!:\\1\"", "ELSE|3|ELSE|4-5|plus", "Copy File|4|\"2\"-\"!:\\2\"", "ENDIF|3|ENDIF||button2",
          "ELSE|2|ELSE|3-6|plus", "Copy File|3|\"3\"-\"!:\\3\"", "ENDIF|2|ENDIF||button2", "ELSE|1|ELSE|2-7|plus",
          "Copy File|2|\"4\"-\"!:\\4\"", "ENDIF|1|ENDIF||button2", "ELSE|0|ELSE|1-8|plus", "Copy File|1|\"5\"-\"!:\\5\"",
          "ENDIF|0|ENDIF||button2"}},
        {"letter case kept",
         "iF option1\r\n\"a\"-\"!:\\b\"\r\nElse\r\nEndIf\r\n",
         {"IF|0|iF option1|1-1|plus", "Copy File|1|\"a\"-\"!:\\b\"", "ELSE|0|Else|1-2|button", "ENDIF|0|EndIf||button2"}},
        {"exists condition ends at its parenthesis",
         "IF exists(\"c:\\sys\\a.txt\")\r\n\"a.txt\" - \"!:\\a.txt\"\r\nENDIF\r\n",
         {"IF|0|IF exists(\"c:\\sys\\a.txt\")|1-1|plus", "Copy File|1|\"a.txt\" - \"!:\\a.txt\"",
          "ENDIF|0|ENDIF||button2"}},
        // An outer ELSE after an inner block that ended with ELSE is valid.
        {"outer ELSE after inner ELSE",
         "IF option1\r\nIF option2\r\n\"1\"-\"!:\\1\"\r\nELSE\r\n\"2\"-\"!:\\2\"\r\nENDIF\r\nELSEIF option3\r\n\"3\"-\"!:\\3\"\r\n"
         "ELSE\r\n\"4\"-\"!:\\4\"\r\nENDIF\r\n",
         {"IF|0|IF option1|1-1|button", "IF|1|IF option2|2-2|plus", "Copy File|2|\"1\"-\"!:\\1\"", "ELSE|1|ELSE|2-3|plus",
          "Copy File|2|\"2\"-\"!:\\2\"", "ENDIF|1|ENDIF||button2", "ELSEIF|0|ELSEIF option3|1-4|plus",
          "Copy File|1|\"3\"-\"!:\\3\"", "ELSE|0|ELSE|1-5|plus", "Copy File|1|\"4\"-\"!:\\4\"", "ENDIF|0|ENDIF||button2"}},
        // A second ELSE is no valid block part, but neither its line nor its
        // body vanish.
        {"second ELSE keeps its line and body",
         "IF option1\r\n\"1\"-\"!:\\1\"\r\nELSE\r\n\"2\"-\"!:\\2\"\r\nELSE\r\n\"3\"-\"!:\\3\"\r\nENDIF\r\n",
         {"IF|0|IF option1|1-1|plus", "Copy File|1|\"1\"-\"!:\\1\"", "ELSE|0|ELSE|1-2|plus", "Copy File|1|\"2\"-\"!:\\2\"",
          "ELSE|0|ELSE|1-3|plus", "Copy File|1|\"3\"-\"!:\\3\"", "ENDIF|0|ENDIF||button2"}},
        // Orphan lines keep a node; what follows them stays at the root.
        {"orphan ENDIF, ELSEIF and ELSE",
         "ENDIF\r\n\"1\"-\"!:\\1\"\r\nELSEIF option1\r\n\"2\"-\"!:\\2\"\r\nELSE\r\n\"3\"-\"!:\\3\"\r\n",
         {"ENDIF|0|ENDIF||button2", "Copy File|0|\"1\"-\"!:\\1\"", "ELSEIF|0|ELSEIF option1|0-1|button",
          "Copy File|0|\"2\"-\"!:\\2\"", "ELSE|0|ELSE|0-2|button", "Copy File|0|\"3\"-\"!:\\3\""}},
        // A keyword line directly before the next keyword line: no line is
        // taken twice.
        {"keyword lines one after the other",
         "IF option1\r\nENDIF\r\n\"a\"-\"!:\\b\"\r\nIF option2\r\nELSEIF option3\r\nELSE\r\nENDIF\r\n\"c\"-\"!:\\d\"\r\n",
         {"IF|0|IF option1|1-1|button", "ENDIF|0|ENDIF||button2", "Copy File|0|\"a\"-\"!:\\b\"",
          "IF|0|IF option2|1-2|button", "ELSEIF|0|ELSEIF option3|1-3|button", "ELSE|0|ELSE|1-4|button",
          "ENDIF|0|ENDIF||button2", "Copy File|0|\"c\"-\"!:\\d\""}},
        // A block left open runs to the end of the text.
        {"open block",
         "IF option1\r\n\"a\"-\"!:\\b\"\r\n\"c\"-\"!:\\d\"\r\n",
         {"IF|0|IF option1|1-1|plus", "Copy File|1|\"a\"-\"!:\\b\"", "Copy File|1|\"c\"-\"!:\\d\""}},
    };
    for (const BlockCase &c : rows) {
        SCOPED_TRACE(c.name);
        const CompileResult r = compileScript(kHead + c.body, 0);
        EXPECT_EQ(blockNodes(r), c.nodes);
        EXPECT_EQ(lines(r.SessionScript).size(), r.tree.count());
        for (int i = 1; i <= r.tree.count(); ++i) {
            if (isConditionKind(r.tree.node(i).kind)) {
                EXPECT_EQ(r.tree.node(i).foreColour, ConditionNodeColour);
            }
        }
        expectIdempotent(r);
    }
}

// Keyword words in comments and in quoted names are no keywords: they
// neither open, split nor end a block.
TEST(Conditions, KeywordWordsInCommentsAndStringsAreNoKeywords)
{
    const BlockCase rows[] = {
        {"comment inside a body",
         "IF option1\r\n; install only if needed\r\n\"a\"-\"!:\\b\"\r\nENDIF\r\n",
         {"IF|0|IF option1|1-1|plus", "Comment|1|; install only if needed", "Copy File|1|\"a\"-\"!:\\b\"",
          "ENDIF|0|ENDIF||button2"}},
        {"comment at the root",
         "; if needed\r\n\"a\"-\"!:\\b\"\r\n;\telse\t\r\n; endif;\r\n",
         {"Comment|0|; if needed", "Copy File|0|\"a\"-\"!:\\b\"", "Comment|0|;\telse\t", "Comment|0|; endif;"}},
        {"quoted name",
         "\"c:\\what if x.txt\"-\"!:\\what if x.txt\"\r\n\"c:\\a else b\"-\"!:\\x endif\"\r\n",
         {"Copy File|0|\"c:\\what if x.txt\"-\"!:\\what if x.txt\"", "Copy File|0|\"c:\\a else b\"-\"!:\\x endif\""}},
        {"quoted name in a body",
         "IF option1\r\n\"c:\\what if x.txt\"-\"!:\\what if x.txt\"\r\nENDIF\r\n",
         {"IF|0|IF option1|1-1|plus", "Copy File|1|\"c:\\what if x.txt\"-\"!:\\what if x.txt\"",
          "ENDIF|0|ENDIF||button2"}},
        {"comment after a statement in a body",
         "IF option1\r\n\"a\"-\"!:\\b\" ; else this\r\nENDIF\r\n",
         {"IF|0|IF option1|1-1|plus", "Copy File|1|\"a\"-\"!:\\b\"", "Comment|1|; else this", "ENDIF|0|ENDIF||button2"}},
        // The keyword form's own ";" is no comment.
        {"ELSE;",
         "IF option1\r\n\"a\"-\"!:\\b\"\r\nelse;\r\n\"c\"-\"!:\\d\"\r\nENDIF;\r\n",
         {"IF|0|IF option1|1-1|plus", "Copy File|1|\"a\"-\"!:\\b\"", "ELSE|0|else;|1-2|plus", "Copy File|1|\"c\"-\"!:\\d\"",
          "ENDIF|0|ENDIF||button2", "Comment|0|;"}},
    };
    for (const BlockCase &c : rows) {
        SCOPED_TRACE(c.name);
        const CompileResult r = compileScript(kHead + c.body, 0);
        EXPECT_EQ(blockNodes(r), c.nodes);
        expectIdempotent(r);
    }
}

// The start and the end of the text are line boundaries.
TEST(Conditions, KeywordAtTheVeryStartAndEnd)
{
    const CompileResult r = compileScript("IF option1\r\n\"a\"-\"!:\\b\"\r\nENDIF", 0);
    EXPECT_EQ(nodeList(r.tree), (QStringList{"IF|0|IF option1", "Copy File|1|\"a\"-\"!:\\b\"", "ENDIF|0|ENDIF"}));
    EXPECT_EQ(r.SessionScript, "IF option1\r\n\"a\"-\"!:\\b\"\r\nENDIF\r\n");
}

// Every written form of the four keywords: blank, line start or TAB before
// the word; blank, TAB, line break or ";" after it.
TEST(Conditions, EveryKeywordFormIsRecognised)
{
    const QString before[] = {" ", "", "\t"};
    const QString after[] = {" ", "\t", "\r\n", ";"};
    // The IF line comes after a comment line, or right after the header,
    // whose end search must stop before it in every form.
    for (const QString &lead : {QString("; forms\r\n"), QString()}) {
        const int first = lead.isEmpty() ? 3 : 4;
        for (const QString &p : before) {
            for (const QString &s : after) {
                SCOPED_TRACE(("prefix [" + p + "] suffix [" + s + "] lead [" + lead + "]").toStdString());
                // A ";" after IF or ELSEIF makes its condition a comment: the
                // line holds no condition makesis reads, and is refused.
                const QString c = s == ";" ? QString(" ") : s;
                const QString script = kHead + lead + p + "IF" + c + "option1\r\n\"a\"-\"!:\\b\"\r\n" + p + "ELSEIF" + c
                    + "option2\r\n\"c\"-\"!:\\d\"\r\n" + p + "ELSE" + s + "\r\n\"e\"-\"!:\\f\"\r\n" + p + "ENDIF" + s
                    + "\r\n\"g\"-\"!:\\h\"\r\n";
                const CompileResult r = compileScript(script, 0);
                EXPECT_EQ(r.tree.entry(2).statement, "#{\"Pkg\"},(0x10000001),1,0,0");
                QStringList kinds;
                for (int i = first; i <= r.tree.count(); ++i) {
                    const EntryRecord e = r.tree.entry(i);
                    if (e.kind == EntryKind::Comment)
                        continue; // the ";" forms leave the rest of their line as a comment
                    kinds << e.id + '|' + QString::number(r.tree.depth(i));
                }
                EXPECT_EQ(kinds, (QStringList{"IF|0", "Copy File|1", "ELSEIF|0", "Copy File|1", "ELSE|0",
                                              "Copy File|1", "ENDIF|0", "Copy File|0"}));
                const QString ifLine = r.tree.entry(first).statement;
                EXPECT_TRUE(ifLine.startsWith("IF") && ifLine.endsWith("option1")) << ifLine.toStdString();
                expectIdempotent(r);
            }
        }
    }
}

// A block whose statements are indented and followed by an indented
// keyword: the statement ends before the keyword, of every kind.
TEST(Conditions, IndentedKeywordAfterStatementsOfEveryKind)
{
    const struct {
        const char *id;
        QString statement;
        int platform;
    } rows[] = {
        {"Comment", "; note", 0},
        {"Dependency", "(0x10001234), 1, 0, 0, {\"Other\"}", 0},
        {"Product / Platform ID", "[0x101F7961], 0, 0, 0, {\"Series60ProductID\"}", 1},
        {"Embedded SIS File", "@\"sub.sis\",(0x80000002)", 0},
        {"Copy File", "\"a.txt\"-\"!:\\a.txt\"", 0},
        {"Execute File", "\"a.exe\"-\"!:\\a.exe\", FR, RI", 0},
        {"Open File", "\"a.txt\"-\"!:\\a.txt\", FM, \"text/plain\"", 0},
        {"Copy Language Dependent File", "{\"a_en.txt\"}-\"!:\\a.txt\"", 0},
        {"Show Text File", "\"readme.txt\"-\"\", FT, TC", 0},
        {"Show Language Dependent Text File", "{\"en.txt\"}-\"\", FT, TC", 0},
        {"Removed File", "\"\"-\"!:\\created.txt\", FN", 0},
        {"Option List", "!({\"Option1\"},{\"Option2\"})", 0},
        {"Capabilities", "+(0=1,1=2)", 0},
        {"Properties", "+(0=1,1=2)", 1},
        {"Unique Vendor Name", ":\"Vendor\"", 1},
        {"Localized Vendor Name", "%{\"Vendor\"}", 1},
        {"Language Dependent Embedded SIS File", "{@\"en.sis\"},(0x80000002)", 0},
    };
    for (const auto &row : rows) {
        for (const QString &indent : {QString("\t"), QString("  ")}) {
            SCOPED_TRACE(std::string(row.id) + " indent [" + indent.toStdString() + "]");
            const QString script = kHead + "IF option1\r\n" + indent + row.statement + "\r\n" + indent
                + "ENDIF\r\n\"z\"-\"!:\\z\"\r\n";
            const CompileResult r = compileScript(script, row.platform);
            const QStringList nodes = blockNodes(r);
            EXPECT_EQ(nodes.size(), 4) << nodes.join(" / ").toStdString();
            if (nodes.size() != 4)
                continue;
            // A body ends with the first character of the next keyword form,
            // here the TAB before ENDIF, which a statement ending at the
            // body's end keeps.
            QString child = nodes.at(1);
            if (indent == "\t" && child.endsWith('\t'))
                child.chop(1);
            EXPECT_EQ(child, QString(row.id) + "|1|" + row.statement);
            EXPECT_EQ(nodes.at(2), "ENDIF|0|ENDIF||button2");
            EXPECT_EQ(nodes.at(3), "Copy File|0|\"z\"-\"!:\\z\"");
            expectIdempotent(r, row.platform);
        }
    }
}

// Statements that search for their end stop before a Symbian 9 product line
// opening with "[" and before a condition line in any written form ("IF"
// then a TAB, "ELSE;" ...), indented or not: no line is swallowed.
TEST(Conditions, StatementsEndBeforeBracketAndConditionLines)
{
    const QString statements[] = {
        "\"a.txt\"-\"!:\\a.txt\"",
        "\"a.exe\"-\"!:\\a.exe\", FR, RI",
        "\"a.txt\"-\"!:\\a.txt\", FM, \"text/plain\"",
        "{\"a_en.txt\"}-\"!:\\a.txt\"",
        "\"readme.txt\"-\"\", FT, TC",
        "{\"en.txt\"}-\"\", FT, TC",
        "\"\"-\"!:\\created.txt\", FN",
        "", // the header itself is the statement before the line
    };
    const QString followers[] = {
        "[0x101F7961], 0, 0, 0, {\"Series60ProductID\"}",
        "IF\toption1\r\n\"z\"-\"!:\\z\"\r\nELSEIF\toption2\r\nELSE;\r\nENDIF\t",
        "IF;\r\n\"z\"-\"!:\\z\"\r\nENDIF",
    };
    for (const QString &statement : statements) {
        for (const QString &follower : followers) {
            for (const QString &indent : {QString(), QString("  "), QString("\t")}) {
                QString script = "&EN\r\n#{\"Pkg\"},(0x10000001),1,0,0\r\n";
                if (!statement.isEmpty())
                    script += statement + "\r\n";
                QStringList want = lines(script);
                for (const QString &line : follower.split("\r\n")) {
                    script += indent + line + "\r\n";
                    want << line;
                }
                SCOPED_TRACE(script.toStdString());
                const CompileResult r = compileScript(script, 1);
                QStringList got = lines(r.SessionScript);
                // (A line before an indented one may keep the indentation
                // TAB at its end, as block bodies end at the next keyword.)
                for (QString &line : got)
                    while (line.endsWith('\t'))
                        line.chop(1);
                // "IF;" holds no condition (the rest of its line is a
                // comment): makesis refuses it, and the open leaves it out,
                // its comment with it.
                want.removeAll("IF;");
                // "ENDIF" then a TAB keeps its keyword only.
                want.replaceInStrings(QRegularExpression("^ENDIF\t$"), "ENDIF");
                EXPECT_EQ(got, want);
                expectIdempotent(r, 1);
            }
        }
    }
}

// A double-quoted string after a comparison operator on the condition's
// own line is the condition's operand, whatever it holds; a quoted string
// that opens a line still begins a file statement.
TEST(Conditions, StringOperandsBelongToTheirCondition)
{
    const BlockCase rows[] = {
        {"equal", "IF Model = \"N70\"\r\n\"a\"-\"!:\\b\"\r\nENDIF\r\n",
         {"IF|0|IF Model = \"N70\"|1-1|plus", "Copy File|1|\"a\"-\"!:\\b\"", "ENDIF|0|ENDIF||button2"}},
        {"every operator, no blanks, statement characters inside",
         "IF (Model<>\"a;b\") OR (Model>=\"c{d\") OR Model<=\"#\" OR Model < \"x\" OR Model >\"@*!\"\r\n"
         "\"a\"-\"!:\\b\"\r\nENDIF\r\n",
         {"IF|0|IF (Model<>\"a;b\") OR (Model>=\"c{d\") OR Model<=\"#\" OR Model < \"x\" OR Model >\"@*!\"|1-1|plus",
          "Copy File|1|\"a\"-\"!:\\b\"", "ENDIF|0|ENDIF||button2"}},
        {"nested, in an ELSEIF, with exists",
         "IF option1\r\n  IF exists(\"c:\\x\") AND Model = \"N70\"\r\n  \"a\"-\"!:\\b\"\r\n  ELSEIF Model = \"N71\"\r\n"
         "  \"c\"-\"!:\\d\"\r\n  ENDIF\r\nENDIF\r\n",
         {"IF|0|IF option1|1-1|button", "IF|1|IF exists(\"c:\\x\") AND Model = \"N70\"|2-2|plus",
          "Copy File|2|\"a\"-\"!:\\b\"", "ELSEIF|1|ELSEIF Model = \"N71\"|2-3|plus", "Copy File|2|\"c\"-\"!:\\d\"",
          "ENDIF|1|ENDIF||button2", "ENDIF|0|ENDIF||button2"}},
        // The condition is then left without its operand: makesis refuses
        // it, and the open leaves its line out (the file stays, at the root).
        {"a quote opening the next line begins a statement",
         "IF Model =\r\n\"a\"-\"!:\\b\"\r\nENDIF\r\n",
         {"Copy File|0|\"a\"-\"!:\\b\"", "ENDIF|0|ENDIF||button2"}},
        {"an unclosed string is no operand",
         "IF Model = \"N70\r\n\"a\"-\"!:\\b\"\r\nENDIF\r\n",
         {"Copy File|0|\"a\"-\"!:\\b\"", "ENDIF|0|ENDIF||button2"}},
        // A file test's path is the path whatever it holds: a "{" in it
        // begins no language-dependent file.
        {"statement characters in exists paths",
         "IF exists(\"c:\\a{b}.txt\") AND NOT exists( \"!:\\l(1), b's #2 [x]@;|!.dat\")\r\n"
         "{\"a\"}-\"!:\\b\"\r\nELSEIF exists(\"c:\\{\")\r\n\"c\"-\"!:\\d\"\r\nENDIF\r\n",
         {"IF|0|IF exists(\"c:\\a{b}.txt\") AND NOT exists( \"!:\\l(1), b's #2 [x]@;|!.dat\")|1-1|plus",
          "Copy Language Dependent File|1|{\"a\"}-\"!:\\b\"", "ELSEIF|0|ELSEIF exists(\"c:\\{\")|1-2|plus",
          "Copy File|1|\"c\"-\"!:\\d\"", "ENDIF|0|ENDIF||button2"}},
    };
    for (const BlockCase &row : rows) {
        SCOPED_TRACE(row.name);
        const CompileResult r = compileScript(kHead + row.body, 0);
        EXPECT_EQ(blockNodes(r), row.nodes);
        expectIdempotent(r);
    }
}

// The body's own rules: held vendor and signature lines go to the root, the
// product line does not move the body's cursor.
TEST(Conditions, BodyRulesForSignatureAndProductLine)
{
    const QString script = kHead + "IF option1\r\n*\"k.key\",\"c.cer\"\r\n(0x101F6F88), 0, 0, 0, {\"Series60ProductID\"}\r\n"
                                   "\"a\"-\"!:\\b\"\r\nENDIF\r\n";
    const CompileResult r = compileScript(script, 0);
    EXPECT_EQ(blockNodes(r), (QStringList{"IF|0|IF option1|1-1|plus", "Digital Signature|0|*\"k.key\",\"c.cer\"",
                                          "Product / Platform ID|1|(0x101F6F88), 0, 0, 0, {\"Series60ProductID\"}",
                                          "Copy File|1|\"a\"-\"!:\\b\"", "ENDIF|0|ENDIF||button2"}));
    EXPECT_EQ(r.state.ProductUid, "0x101F6F88");
    expectIdempotent(r);

    // A held localized vendor line met first in a body goes to the root.
    CompileInput in;
    in.script = "&EN\r\nIF option1\r\n#{\"Pkg\"},(0x10000001),1,0,0\r\n\"a\"-\"!:\\b\"\r\nENDIF\r\n";
    in.TargetPlatform = 1;
    in.held.IsLocalVendorPending = true;
    in.state.LocalizedVendorStatement = "%{\"Held\"}";
    ScriptCompiler compiler;
    const CompileResult h = compiler.compile(in);
    EXPECT_EQ(nodeList(h.tree), (QStringList{"Languages|0|&EN", "IF|0|IF option1", "Header|1|#{\"Pkg\"},(0x10000001),1,0,0",
                                            "Localized Vendor Name|0|%{\"Held\"}", "Copy File|1|\"a\"-\"!:\\b\"",
                                            "ENDIF|0|ENDIF"}));
    EXPECT_FALSE(h.held.IsLocalVendorPending);
}

// A condition goes on over a line break only while it is not finished: the
// keyword alone, a parenthesis it opened, or a last operator, "(", "," or
// AND, OR, NOT. A line after
// a finished condition is a line of its own (a line of words is refused),
// never part of the condition; nor is the next line's indentation.
TEST(Conditions, AConditionTakesTheNextLineOnlyWhileUnfinished)
{
    const struct {
        const char *name;
        QString body;
        QStringList nodes;
        QStringList refused;
    } rows[] = {
        {"words after a finished condition", "IF option1\r\nso it rains\r\n\"a\"-\"!:\\b\"\r\nENDIF\r\n",
         {"IF|0|IF option1|1-1|plus", "Copy File|1|\"a\"-\"!:\\b\"", "ENDIF|0|ENDIF||button2"}, {"so it rains"}},
        {"words after an ELSEIF", "IF option1\r\nELSEIF option2\r\nso it rains\r\nENDIF\r\n",
         {"IF|0|IF option1|1-1|button", "ELSEIF|0|ELSEIF option2|1-2|button", "ENDIF|0|ENDIF||button2"},
         {"so it rains"}},
        {"the keyword alone", "IF\r\noption1\r\n\"a\"-\"!:\\b\"\r\nENDIF\r\n",
         {"IF|0|IF option1|1-1|plus", "Copy File|1|\"a\"-\"!:\\b\"", "ENDIF|0|ENDIF||button2"}, {}},
        // A line break, with the blank lines and indents around it, is one
        // blank: "ANDoption2" is no word.
        {"a last AND", "IF option1 AND\r\noption2\r\n\"a\"-\"!:\\b\"\r\nENDIF\r\n",
         {"IF|0|IF option1 AND option2|1-1|plus", "Copy File|1|\"a\"-\"!:\\b\"", "ENDIF|0|ENDIF||button2"}, {}},
        {"a last operator", "IF Language =\r\n1\r\n\"a\"-\"!:\\b\"\r\nENDIF\r\n",
         {"IF|0|IF Language = 1|1-1|plus", "Copy File|1|\"a\"-\"!:\\b\"", "ENDIF|0|ENDIF||button2"}, {}},
        {"a last NOT, a blank line, an indent", "IF NOT\r\n\r\n\toption1\r\n\"a\"-\"!:\\b\"\r\nENDIF\r\n",
         {"IF|0|IF NOT option1|1-1|plus", "Copy File|1|\"a\"-\"!:\\b\"", "ENDIF|0|ENDIF||button2"}, {}},
        {"a parenthesis it opened", "IF (Language = 1\r\n\t) OR exists(\"c:\\y.txt\"\r\n)\r\n\"a\"-\"!:\\b\"\r\nENDIF\r\n",
         {"IF|0|IF (Language = 1 ) OR exists(\"c:\\y.txt\" )|1-1|plus", "Copy File|1|\"a\"-\"!:\\b\"",
          "ENDIF|0|ENDIF||button2"}, {}},
        // A line that begins a statement is one, even inside parentheses:
        // the condition before it is left unfinished, and refused with all
        // its lines.
        {"a statement line inside its parentheses", "IF exists(\r\n\"c:\\y.txt\")\r\n\"a\"-\"!:\\b\"\r\nENDIF\r\n",
         {"Copy File|0|\"a\"-\"!:\\b\"", "ENDIF|0|ENDIF||button2"}, {"IF exists(", "\"c:\\y.txt\")"}},
        {"the next line indented", "IF option1\r\n\t\"a\"-\"!:\\b\"\r\nENDIF\r\n",
         {"IF|0|IF option1|1-1|plus", "Copy File|1|\"a\"-\"!:\\b\"", "ENDIF|0|ENDIF||button2"}, {}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const CompileResult r = compileScript(kHead + row.body, 0);
        EXPECT_EQ(blockNodes(r), row.nodes);
        EXPECT_EQ(r.refusedLines, row.refused);
        expectIdempotent(r);
    }
}

// With the condition filter off, condition lines leave the script and the
// statements inside blocks become root nodes.
TEST(Conditions, FilterOffFlattensBlocks)
{
    SessionFilters f;
    f.IsConditionCompiled = false;
    const CompileResult r = compileScript(kHead + "IF option1\r\n\"a\"-\"!:\\b\"\r\nELSE\r\n\"c\"-\"!:\\d\"\r\nENDIF\r\n", 0, f);
    EXPECT_EQ(blockNodes(r), (QStringList{"Copy File|0|\"a\"-\"!:\\b\"", "Copy File|0|\"c\"-\"!:\\d\""}));
}

// Arbitrary mixes of keywords, quotes, dashes and condition operators
// always end, keep node n as line n, and never add a line from nothing.
TEST(Conditions, RandomScriptsStayWellFormed)
{
    const QStringList pieces = {"IF ", "ELSEIF ", "ELSE", "ENDIF", "\r\n", " ", "\t", "\"", "-", "=", "(", ")",
                                "exists(\"", "option1", ";", "\"a\"-\"!:\\b\"", "{", "}", "+", "<", ">", "x"};
    QRandomGenerator rng(20261212);
    for (int round = 0; round < 400; ++round) {
        QString s = kHead;
        const int n = 5 + int(rng.bounded(60));
        for (int i = 0; i < n; ++i)
            s += pieces.at(int(rng.bounded(pieces.size())));
        const CompileResult r = compileScript(s, round % 2);
        ASSERT_EQ(r.status, CompileStatus::Done);
        const QStringList out = lines(r.SessionScript);
        ASSERT_EQ(out.size(), r.tree.count()) << s.toStdString();
        for (int i = 1; i <= r.tree.count(); ++i) {
            ASSERT_EQ(r.tree.entry(i).statement, out.at(i - 1));
            const int p = r.tree.node(i).parent;
            ASSERT_TRUE(p >= 0 && p < i);
        }
        // No text is taken twice (only an "&EN" line may be added).
        const auto compacted = [](const QString &t) { return cv::parsers::removeWhiteSpace(t).size(); };
        ASSERT_LE(compacted(r.SessionScript), compacted(s) + 3) << s.toStdString();
    }
}

// Random sequences of real statement lines and condition lines, indented
// or not, balanced or not: no line is lost or doubled, and the result
// compiles to itself.
TEST(Conditions, RandomLineSequencesCompileToThemselves)
{
    const QStringList statements = {
        "\"a.txt\"-\"!:\\a.txt\"",
        "\"b.exe\"-\"!:\\sys\\bin\\b.exe\", FR, RI",
        "\"readme.txt\"-\"\", FT, TC",
        "\"\"-\"!:\\created.txt\", FN",
        "\"doc.html\"-\"!:\\doc.html\", FM, \"text/html\"",
        "{\"en.rsc\" \"fr.rsc\"}-\"!:\\r.rsc\"",
        "@\"sub.sis\",(0x80000002)",
        "+(0=1,1=2)",
        "; a comment",
        "; install only if needed",
        "\"c:\\what if x.txt\"-\"!:\\what if x.txt\"",
        "*\"k.key\",\"c.cer\"",
        "(0x10001234), 1, 0, 0, {\"Other\",\"Other FR\"}",
        "!({\"O1\",\"O1 FR\"},{\"O2\",\"O2 FR\"})",
        ";{boxed}",
        "{@\"en.sis\" @\"fr.sis\"},(0x80000002)",
    };
    const QStringList v9Statements = statements + QStringList{
        "%{\"Vendor\",\"Vendor FR\"}", ":\"Vendor\"", "+(0=1,1=2)",
        "[0x101F7961], 0, 0, 0, {\"Series60ProductID\",\"Series60ProductID\"}"};
    const QStringList conditions = {"IF option1", "IF exists(\"c:\\sys\\bin\\x.exe\")", "IF (LANGUAGE=1) OR (LANGUAGE=2)",
                                    "IF\toption1", "IF Model = \"N70\"", "ELSEIF option2",
                                    "ELSEIF NOT exists(\"c:\\y.txt\")", "ELSEIF\tModel <> \"N71\"", "ELSE", "ENDIF"};
    const QString head = "&EN,FR\r\n#{\"Pkg\",\"Pkg FR\"},(0x10000001),1,0,0\r\n";
    QRandomGenerator rng(qEnvironmentVariableIntValue("CV_SEED") + 7);
    for (int round = 0; round < 300 * std::max(1, qEnvironmentVariableIntValue("CV_ROUNDS")); ++round) {
        QString s = head;
        QStringList input;
        const int n = 3 + int(rng.bounded(25));
        for (int i = 0; i < n; ++i) {
            const bool keyword = rng.bounded(3) == 0;
            const QStringList &pool = round % 2 ? v9Statements : statements;
            const QString line = keyword ? conditions.at(int(rng.bounded(conditions.size())))
                                         : pool.at(int(rng.bounded(pool.size())));
            const QString indent = QStringList{"", "", "\t", "  "}.at(int(rng.bounded(4)));
            s += indent + line + "\r\n";
            input << line;
        }
        const CompileResult r = compileScript(s, round % 2);
        SCOPED_TRACE(s.toStdString());
        const QStringList out = lines(r.SessionScript);
        ASSERT_EQ(out.size(), r.tree.count());
        // Every input line is one output line (statements may lose an
        // indentation TAB at their end, as block bodies end at the next
        // keyword form).
        ASSERT_EQ(out.size(), input.size() + 2);
        for (int i = 0; i < input.size(); ++i) {
            QString got = out.at(i + 2);
            while (got.endsWith('\t'))
                got.chop(1);
            EXPECT_EQ(got.trimmed(), input.at(i));
        }
        expectIdempotent(r, round % 2);
    }
}
