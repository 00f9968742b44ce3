// Statements read back into the entry editor's pages: the steps each
// loader gives, the display tag removal and the option labels' group scan.

#include "entryeditor/StatementLoad.h"
#include "pkg/compiler/EntryTree.h"
#include "pkg/compiler/ScriptCompiler.h"
#include "session/PkgTextFile.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace entryeditor;

namespace {

// One statement, the kind and session languages it is loaded under, and the page steps expected
// from it. The name only labels a failure.
struct LoadCase {
    const char *name;
    QString statement;
    QString kind;
    // The number of languages, not of names in the statement, sets how many rows a language form
    // shows.
    QStringList languages;
    // Order and repetition count: a step that is later undone is still listed. An empty list means
    // the loader gives no steps.
    QStringList steps;
};

// The loader is picked from the kind alone, so one table can mix kinds as long as they all load
// into the same page.
void runCases(const std::vector<LoadCase> &cases, int page)
{
    for (const LoadCase &c : cases) {
        SCOPED_TRACE(c.name);
        const StatementLoader loader = loaderOfKind(c.kind);
        // A failure here leaves runCases only: the rest of this table is not run, but the calling
        // test goes on to its next table.
        ASSERT_NE(loader, nullptr);
        const PageLoad load = loader({c.statement, c.kind, c.languages});
        EXPECT_EQ(load.page, page);
        // Joined into one std::string so that a failure prints readable text, one step to a line.
        EXPECT_EQ(load.describe().join("\n").toStdString(), c.steps.join("\n").toStdString());
    }
}

const QStringList one = {"English"};
const QStringList three = {"English", "French", "German"};

} // namespace

TEST(StatementLoad, CopyStatements)
{
    // The drive row is 0 for "!" and otherwise the letter's place in the alphabet: c gives 3, e
    // gives 5. A target without a drive gives no Combo3 step. Quoted texts are taken by position,
    // so the second one fills EditedTargetPath in the single form. Keywords match in long or short
    // form, in either letter case and with blanks around them. The loader is found whatever the
    // letter case of the kind, but the language form needs the exact tag: the small-letter one
    // loads as a single file.
    runCases(
        {
            {"plain copy in the single form", R"("c:\a.txt"-"!:\sys\a.txt")", "Copy File:", one,
             {"rows ListView1 |English", "untick Check1", "deselect Option2", "row Combo3 0", R"(text Text1 c:\a.txt)",
              R"(text EditedTargetPath !:\sys\a.txt)"}},
            {"one quoted name: no target, no options", R"("a.txt")", "Copy File:", one,
             {"rows ListView1 |English", "untick Check1", "deselect Option2", "text Text1 a.txt"}},
            {"language form with fewer sources than languages", R"({"a.en"}-"!:\x",FR,RI)",
             "Copy Language Dependent File:", three,
             {R"(rows ListView1 a.en|English; !:\x|French; |German)", "tick Check1", "deselect Option2"}},
            {"language form with more sources than languages", R"({"a" "b" "c"}-"t",FR,RI)",
             "Execute Language Dependent File:", one,
             {"rows ListView1 a|English", "tick Check1", "choose Option3", "tick Check3", "choose Option2",
              "text EditedTargetPath b"}},
            {"language tag compared with its letter case", R"({"a"}-"t")", "copy language dependent file:", one,
             {"rows ListView1 |English", "untick Check1", "deselect Option2", "text Text1 a", "text EditedTargetPath t"}},
            {"long, short, small letters and blanks alike", R"("a"-"c:\b" , filerun , RI , runwaitend)",
             "Execute File:", one,
             {"rows ListView1 |English", "untick Check1", "choose Option11", "tick Check3", "choose Option2",
              "row Combo3 3", "text Text1 a", R"(text EditedTargetPath c:\b)"}},
            {"short run words", R"("a"-"b",FR,RUNINSTALL,RW)", "Execute File:", one,
             {"rows ListView1 |English", "untick Check1", "choose Option11", "tick Check3", "choose Option2",
              "text Text1 a", "text EditedTargetPath b"}},
            {"run during remove", R"("a"-"b", FILERUN,RUNREMOVE,RUNWAITEND  )", "Execute File:", one,
             {"rows ListView1 |English", "untick Check1", "choose Option4", "tick Check3", "choose Option2",
              "text Text1 a", "text EditedTargetPath b"}},
            {"run during install and remove", R"("a"-"b",FR,RB,RW)", "Execute File:", one,
             {"rows ListView1 |English", "untick Check1", "choose Option5", "tick Check3", "choose Option2",
              "text Text1 a", "text EditedTargetPath b"}},
            {"run and close", R"("a"-"b",FR,RI,RS)", "Execute File:", one,
             {"rows ListView1 |English", "untick Check1", "choose Option6", "tick Check3", "choose Option2",
              "text Text1 a", "text EditedTargetPath b"}},
            {"open with a MIME type and close", R"("a"-"b",FILEMIME,"text/plain",RUNSENDEND)", "Open File:", one,
             {"rows ListView1 |English", "untick Check1", "choose Option16", "choose Option1", "tick Check3",
              "deselect Option2", "text Text1 a", "text Text3 text/plain", "text EditedTargetPath b"}},
            {"open, short words, blanks kept in the type", R"("a"-"b", FM, "text/x plain", RW)", "Open File:", one,
             {"rows ListView1 |English", "untick Check1", "choose Option15", "choose Option1", "tick Check3",
              "deselect Option2", "text Text1 a", "text Text3 text/x plain", "text EditedTargetPath b"}},
            {"FILE selects nothing", R"("a"-"b",FILE)", "Copy File:", one,
             {"rows ListView1 |English", "untick Check1", "deselect Option2", "text Text1 a", "text EditedTargetPath b"}},
            {"FF selects nothing", R"("a"-"b",FF)", "Copy File:", one,
             {"rows ListView1 |English", "untick Check1", "deselect Option2", "text Text1 a", "text EditedTargetPath b"}},
            {"small drive letter", R"("a"-"e:\b")", "Copy File:", one,
             {"rows ListView1 |English", "untick Check1", "deselect Option2", "row Combo3 5", "text Text1 a",
              R"(text EditedTargetPath e:\b)"}},
            {"the last keywords count", R"("a"-"b",FR,RI,RW,RS)", "Execute File:", one,
             {"rows ListView1 |English", "untick Check1", "tick Check3", "choose Option2", "text Text1 a",
              "text EditedTargetPath b"}},
            {"no languages", R"({"a"}-"b",FR)", "Execute Language Dependent File:", {},
             {"rows ListView1 ", "tick Check1", "tick Check3", "choose Option2", "text EditedTargetPath a"}},
        },
        1);
}

TEST(StatementLoad, EmbeddedSisStatements)
{
    // Two names need more than three languages here before the first name comes round again.
    const QStringList five = {"L1", "L2", "L3", "L4", "L5"};
    // The UID is read from the parentheses after the quoted name, so "(1)" inside a name is not
    // mistaken for it, and a bare 0x1 gives no Text7 step. With one language even the braces form
    // loads into the single fields, unlike the copy page, which still fills its list. Rows repeat
    // after the quoted texts plus one empty row: two names make a cycle of three, so L3 is empty
    // and L4 shows a.sis again.
    runCases(
        {
            {"single form", R"(@"app.sis",(0x10001234))", "Embedded SIS File:", one,
             {"text Text6 app.sis", "text Text7 0x10001234"}},
            {"a name holding parentheses keeps the real UID", R"(@"app (1).sis",(0x10001234))", "Embedded SIS File:",
             one, {"text Text6 app (1).sis", "text Text7 0x10001234"}},
            {"language form in a one-language session loads single", R"({@"a.sis"},(0x1))",
             "Language Dependent Embedded SIS File:", one, {"text Text6 a.sis", "text Text7 0x1"}},
            {"two names, five languages: wraps after an empty row", R"({@"a.sis" @"b (2).sis"},(0x1))",
             "Language Dependent Embedded SIS File:", five,
             {"rows ListView2 a.sis|L1; b (2).sis|L2; |L3; a.sis|L4; b (2).sis|L5", "tick Check4", "text Text7 0x1"}},
            {"UID without parentheses", R"(@"a.sis",0x1)", "Embedded SIS File:", one, {"text Text6 a.sis"}},
        },
        2);
}

TEST(StatementLoad, ShowTextStatements)
{
    // Five is the smallest number that shows the repeat here, because the cycle is four rows long.
    const QStringList five = {"L1", "L2", "L3", "L4", "L5"};
    // Check6 is first reset, then ticked for FILETEXT, and unticked again when no TEXT word
    // follows, which is why FILETEXT alone lists three steps for it. The words skip, abort, exit
    // and continue choose Option7 to Option10 in that order. The empty target counts as a quoted
    // text, so two names give a cycle of a, b and two empty rows, and L5 shows a again. Without
    // quotes only the reset remains.
    runCases(
        {
            {"FILETEXT alone leaves Text Option unticked", R"("r.txt"-"",FILETEXT)", "Show Text File:", one,
             {"untick Check6", "tick Check6", "untick Check6", "text Text5 r.txt"}},
            {"TEXTSKIP", R"("r.txt"-"",FILETEXT,TEXTSKIP)", "Show Text File:", one,
             {"untick Check6", "tick Check6", "choose Option7", "text Text5 r.txt"}},
            {"short words select Text Exit", R"("r.txt"-"",FT,TE)", "Show Text File:", one,
             {"untick Check6", "tick Check6", "choose Option9", "text Text5 r.txt"}},
            {"small letters", R"("r.txt"-"", filetext, textabort)", "Show Text File:", one,
             {"untick Check6", "tick Check6", "choose Option8", "text Text5 r.txt"}},
            {"TEXTEXIT", R"("r.txt"-"",FILETEXT,TEXTEXIT)", "Show Text File:", one,
             {"untick Check6", "tick Check6", "choose Option9", "text Text5 r.txt"}},
            {"two-language form with an option", R"({"a.txt" "b.txt"}-"",FILETEXT,TEXTCONTINUE)",
             "Show Language Dependent Text File:", {"English", "French"},
             {"rows ListView3 a.txt|English; b.txt|French", "tick Check5", "untick Check6", "tick Check6",
              "choose Option10"}},
            {"more languages than names", R"({"a" "b"}-"",FT)", "Show Language Dependent Text File:", five,
             {"rows ListView3 a|L1; b|L2; |L3; |L4; a|L5", "tick Check5", "untick Check6", "tick Check6",
              "untick Check6"}},
            {"no quotes", "abc", "Show Text File:", one, {"untick Check6"}},
        },
        3);
}

TEST(StatementLoad, RemoveOptionListCommentAndCapabilities)
{
    // The empty source takes the first two quotes, so the path starts after the third. A statement
    // with just two quotes gives no step at all.
    runCases({{"path between the third and fourth quote", R"(""-"!:\data\a.ini",FILENULL)", "Removed File:", one,
               {R"(text Text8 !:\data\a.ini)"}},
              {"path missing", R"(""-)", "Removed File:", one, {}}},
             4);
    // Rows are named by the position of the group, not by its labels, and a group counts only once
    // its "}" is found: two openings and one closing give one row, while the text is kept whole.
    // The row choices and UpdateListview4 come after the rows and the text they depend on. With no
    // languages there is no label row to choose, so the last two steps drop out.
    runCases({{"three groups", R"(!({"a","b"},{"c","d"},{"e","f"}))", "Option List:", {"English", "French"},
               {"rows ListView4 Option1; Option2; Option3", R"(text OptionListText !({"a","b"},{"c","d"},{"e","f"}))",
                "row ListView4 0", "row ListView5 0", "run UpdateListview4"}},
              {"no languages: no labels shown", R"(!({"a"}))", "option list:", {},
               {"rows ListView4 Option1", R"(text OptionListText !({"a"}))", "row ListView4 0"}},
              {"an unclosed group adds no row", R"(!({"a"},{"b")", "Option List:", one,
               {"rows ListView4 Option1", R"(text OptionListText !({"a"},{"b")", "row ListView4 0", "row ListView5 0",
                "run UpdateListview4"}}},
             5);
    // Only the first semicolon is cut off; later ones and blanks at the end belong to the comment.
    // Page 6, the condition page, has no table here, since loaderOfKind gives nothing for "IF:".
    runCases({{"everything after the first semicolon", ";a;b  ", "Comment:", one, {"text Text10 a;b  "}},
              {"no semicolon", "abc", "Comment:", one, {"text Text10 abc"}},
              {"empty comment", ";", "Comment:", one, {"text Text10 "}}},
             7);
    // Blanks go before the pairs are split, so "1 = 0x10 " becomes 1|0x10. The rows step is given
    // even when there are no pairs.
    runCases({{"blanks anywhere", "+(1 = 0x10 , 2=5)", "Capabilities:", one, {"rows ListView6 1|0x10; 2|5"}},
              {"a last key without a value is not added", "+(A=1,B)", "Properties:", one, {"rows ListView6 A|1"}},
              {"nothing", "+()", "Properties:", one, {"rows ListView6 "}}},
             8);
}

TEST(StatementLoad, KindsWithoutLoader)
{
    // The result must be tested before it is called, for an empty kind as well.
    for (const char *kind : {"Header:", "Languages:", "IF:", "Logo:", "Digital Signature:", ""})
        EXPECT_EQ(loaderOfKind(kind), nullptr) << kind;
}

TEST(RemoveTag, EveryCompilerTagInAnyLetterCase)
{
    // Fixes the number of kinds, so a new one has to be noticed here, and keeps the loop below
    // from passing over an empty list.
    ASSERT_EQ(cv::compiler::statementKinds().size(), 23);
    for (cv::compiler::EntryKind kind : cv::compiler::statementKinds()) {
        const QString tag = cv::compiler::EntryKindLabel(kind);
        for (const QString &t : {tag, tag.toLower(), tag.toUpper()}) {
            // The blanks after the tag and those at the end must both go, while the quotes and the
            // dash stay.
            EXPECT_EQ(RemoveTag(t + "  \"a\"-\"b\"  "), "\"a\"-\"b\"") << t.toStdString();
            EXPECT_EQ(RemoveTag(t), "") << t.toStdString();
        }
    }
}

TEST(RemoveTag, TextsWithoutATag)
{
    // Blanks inside a text are kept, as in "If  A = 1".
    const std::pair<QString, QString> cases[] = {
        {"  If  A = 1  ", "If  A = 1"},           // a condition line
        {"Comment ;x", "Comment ;x"},               // the words without the colon
        {"Logo", "Logo"},                           // shorter than the tag
        {"\tComment: x\t", "\tComment: x\t"},       // a TAB before the tag: no tag
        {"Comment:\t;x\r\n", "\t;x\r\n"},           // only blanks are trimmed
        {"Properties: +(1=2)", "+(1=2)"},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(RemoveTag(in), out) << in.toStdString();
}

TEST(OptionLabels, ShowTheSelectedOptionsGroup)
{
    const OptionListText two(R"(!({"a","b"},{"c","d"}))");
    // Arguments are the text, the number of options, the selected option counted from 0 and the
    // rows as they stand now. The header counts from 1, so index 1 gives "Option2".
    auto shown = showOptionLabels(two, 2, 1, {"", ""});
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->rows, QStringList({"c", "d"}));
    EXPECT_EQ(shown->header, "Label for Option2");

    // Fewer labels than rows: the other rows keep their text; more labels
    // than rows: the extra ones are ignored.
    EXPECT_EQ(showOptionLabels(OptionListText(R"(!({"x"}))"), 1, 0, {"p", "q"})->rows, QStringList({"x", "q"}));
    EXPECT_EQ(showOptionLabels(OptionListText(R"(!({"x","y","z"}))"), 1, 0, {"p"})->rows, QStringList({"x"}));
    // Labels are delimited by quotes; "}" ends the group early.
    EXPECT_EQ(showOptionLabels(OptionListText(R"(!({"a,b","c"}))"), 1, 0, {"", ""})->rows, QStringList({"a,b", "c"}));
    // Cut at the first "}", the group is just "a with a single quote, which makes no complete
    // label, so both rows keep their text.
    EXPECT_EQ(showOptionLabels(OptionListText(R"(!({"a}b","c"}))"), 1, 0, {"p", "q"})->rows, QStringList({"p", "q"}));
    // An option with no group shows nothing new.
    EXPECT_EQ(showOptionLabels(OptionListText(R"(!({"a"}))"), 2, 1, {"p"})->rows, QStringList({"p"}));

    // No options, an index of -1 and an index equal to the count give no result, unlike a valid
    // option that merely lacks a group, which returns its rows unchanged.
    EXPECT_FALSE(showOptionLabels(two, 0, 0, {"p"}));
    EXPECT_FALSE(showOptionLabels(two, 2, -1, {"p"}));
    EXPECT_FALSE(showOptionLabels(two, 2, 2, {"p"}));
}

TEST(OptionLabels, StoreTheRowsAsTheSelectedGroup)
{
    // The text is rebuilt group by group for the given number of options: the selected group comes
    // from the rows, the others are copied from the old text, and nothing else survives. With 3
    // options and index 1, {"a"} is copied, {"z"} is written and {} fills the third place.
    const struct {
        const char *name;
        QString text;
        int options, selected;
        QStringList rows;
        QString out;
        // The rows as stored, which can differ from those passed in: x"y becomes xy, since a quote
        // would end the label early.
        QStringList outRows;
    } cases[] = {
        {"quote removed, other group untouched", R"(!({"a","b"},{"c","d"}))", 2, 1, {"x\"y", "d"},
         R"(!({"a","b"},{"xy","d"}))", {"xy", "d"}},
        {"text outside the groups goes", R"(!({"a"}) junk {)", 1, 0, {"z"}, R"(!({"z"}))", {"z"}},
        {"text between groups goes", R"(!({"a"}, x ,{"b"})  )", 2, 0, {"z"}, R"(!({"z"},{"b"}))", {"z"}},
        {"groups beyond the options are dropped", R"(!({"a"},{"b"},{"c"}))", 2, 0, {"z"}, R"(!({"z"},{"b"}))", {"z"}},
        {"options without a group get empty braces", R"(!({"a"}))", 3, 1, {"z"}, R"(!({"a"},{"z"},{}))", {"z"}},
        {"one option, one language", "", 1, 0, {"x"}, R"(!({"x"}))", {"x"}},
        {"no label rows", R"(!({"a"}))", 1, 0, {}, "!({})", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto stored = storeOptionLabels(OptionListText(c.text), c.options, c.selected, c.rows);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->text.text(), c.out);
        EXPECT_EQ(stored->rows, c.outRows);
    }
    // Storing also needs at least one option and an index that is not negative; otherwise there is
    // no result.
    EXPECT_FALSE(storeOptionLabels(OptionListText("!({})"), 0, 0, {"x"}));
    EXPECT_FALSE(storeOptionLabels(OptionListText("!({})"), 1, -1, {"x"}));
}

namespace {

// QString::trimmed would also take tabs and line breaks, which RemoveTag leaves in place, so only
// blanks are removed here.
QString trimmedBlanks(QString s)
{
    while (s.startsWith(' '))
        s.remove(0, 1);
    while (s.endsWith(' '))
        s.chop(1);
    return s;
}

} // namespace

// The placement rebuilds the script from node texts through RemoveTag while
// the loaders read statements through the tree's accessor: both must give
// the same line for every node the compiler makes.
TEST(RemoveTag, AgreesWithTheTreesStatementOnEveryFixtureNode)
{
    const QDir dir(QStringLiteral(CV_FIXTURES_DIR "/pkg"));
    const QStringList files = dir.entryList({"*.pkg"}, QDir::Files, QDir::Name);
    // Without the fixtures the node count at the end would fail, so the test is skipped instead.
    if (files.isEmpty())
        GTEST_SKIP() << "fixtures absent";
    int nodes = 0;
    for (const QString &name : files) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // Made anew for each file, so no compiler state carries over from the script before.
        cv::compiler::ScriptCompiler compiler;
        cv::compiler::CompileInput in;
        // The file name's prefix decides the platform the script is compiled for.
        in.TargetPlatform = name.startsWith("v9-") ? 1 : 0;
        in.script = session::decodePkgText(f.readAll());
        const cv::compiler::CompileResult r = compiler.compile(in);
        // Nodes are numbered from 1 up to and including count(). The node total grows in the same
        // step and runs on across files.
        for (int i = 1; i <= r.tree.count(); ++i, ++nodes)
            EXPECT_EQ(RemoveTag(r.tree.text(i)), trimmedBlanks(r.tree.entry(i).statement))
                << name.toStdString() << " node " << i;
    }
    // An empty tree would pass the loop unnoticed; this makes sure that enough nodes were really
    // compared.
    EXPECT_GT(nodes, 100);
}
