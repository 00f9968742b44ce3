// Condition texts and the If/ElseIf/EndIf lines of the rebuilt scripts.

#include "SisxTestHelpers.h"

#include "sis/sisx/SisxNames.h"

#include <gtest/gtest.h>

using namespace sisxtest;
using namespace sisx::writer;

namespace {

// Builds an option condition, which conditionText writes as OptionN: opt(3) comes out as "
// Option3", the same text that op(OpOption, {}, 3) gives in the table below.
Expression opt(quint32 n)
{
    return sisx::writer::option(n);
}

// A file in the block, named after its tag.
void file(w::Package &pkg, InstallBlock &block, const QString &tag, std::size_t unit = 0)
{
    // The description goes into `block` and the bytes into the package's data unit `unit`. Files
    // of an embedded package need the unit that its controller's dataIndex names, which is 1 in
    // the tests below. Fill a block before pushing it into its parent: push_back stores a copy, so
    // a file added to the local block afterwards would not reach the package.
    w::addFile(block, pkg.unit(unit), QStringLiteral("!:\\data\\") + tag + QStringLiteral(".txt"), tag.toUtf8());
}

// The script line expected for a file added by file(). `source` is given when the source name
// differs from the target's: fileLine("fr", "fr_02.t02") expects the source
// "/out/bin/Bundle/data/fr_02.t02" and still the target "!:\data\fr.txt". The folder "Bundle" is
// fixed here, so a test that sets another input path has to build its lines itself.
QString fileLine(const QString &tag, const QString &source = {})
{
    const QString src = source.isEmpty() ? tag + QStringLiteral(".txt") : source;
    return QStringLiteral("\"/out/bin/Bundle/data/") + src + QStringLiteral("\"-\"!:\\data\\") + tag
           + QStringLiteral(".txt\", FF");
}

// A block with its condition set and an empty body; the caller adds files, nested blocks and
// branches before storing it.
IfBlock ifBlock(Expression cond)
{
    IfBlock b;
    b.condition = std::move(cond);
    return b;
}

// Also serves for the else: a branch has no flag for it, so the tests pass negate(number(0)) and
// put that branch last.
ElseIfBranch branch(Expression cond)
{
    ElseIfBranch b;
    b.condition = std::move(cond);
    return b;
}

// The package with a language block and, after it, an option block of one
// file ("plain"), read with source name style 1 and "txt" among the
// extensions of text.
SisxReadResult readLanguageBlockThenOption(w::Package &pkg, const IfBlock &lang)
{
    // `lang` is copied here, so its branches must already hold their files. The option block goes
    // after it to show that the language ends with its block: "plain" must keep the source
    // plain.txt, with no language mark.
    pkg.controller.install.ifs.push_back(lang);
    IfBlock after = ifBlock(opt(1));
    file(pkg, after.body, QStringLiteral("plain"));
    pkg.controller.install.ifs.push_back(after);
    return read(pkg, [](SisxReadInput &in) {
        in.sourceNameStyle = 1;
        // With "txt" in this list the language number goes into the extension too: fr.txt becomes
        // fr_02.t02 for language 2. The test that sets style 1 without the list gets x_02.txt
        // instead.
        in.sourceExtensions = QStringList{QStringLiteral("txt")};
    });
}

} // namespace

// Compares whole texts, including the space each one starts with. That space is why the script
// lines further down have two after the keyword, as in "If  Option1".
TEST(SisxConditions, InfixTextKeepsTheGrouping)
{
    // Shared by two rows to show that the parentheses depend on the place: the comparison stands
    // bare on its own and is wrapped under NOT.
    const Expression manufacturer2 = compare(OpEqual, variable(0), number(2));
    struct Case { Expression e; const char *text; };
    // A comparison is wrapped under NOT but not under AND, while a NOT is wrapped inside a
    // comparison but not under AND. Runs of one operator need no parentheses, so AND(AND(1,2),3)
    // and AND(1,AND(2,3)) share a text. Numbers are written as eight hex digits, so 176 gives
    // 0x000000B0. The odd rows fix the fallbacks: variable 0x64 has an empty name, missing
    // operands leave their places empty, and the operator 0x77 is written as its bare code.
    const Case cases[] = {
        {manufacturer2, " Manufacturer = 0x00000002"},
        {negate(opt(1)), " NOT Option1"},
        // Rows whose text changes against the plain prefix rewrite:
        {negate(manufacturer2), " NOT (Manufacturer = 0x00000002)"},
        {logical(OpAnd, logical(OpAnd, opt(1), opt(2)), opt(3)), " Option1 AND Option2 AND Option3"},
        {logical(OpAnd, negate(opt(1)), opt(2)), " NOT Option1 AND Option2"},
        {compare(OpEqual, negate(opt(1)), number(1)), " (NOT Option1) = 0x00000001"},
        {compare(OpEqual, variable(4), negate(number(1))), " Model = (NOT 0x00000001)"},
        // Rows that keep their text:
        {logical(OpAnd, compare(OpEqual, variable(5), number(0x12345678)), opt(2)),
         " MachineUid = 0x12345678 AND Option2"},
        {logical(OpAnd, opt(1), logical(OpAnd, opt(2), opt(3))), " Option1 AND Option2 AND Option3"},
        {compare(OpNotEqual, op(OpAppProperty, {number(0x20000001), number(2)}), number(5)),
         " APPPROP(0x20000001,0x00000002) <> 0x00000005"},
        // Mixed AND/OR keeps its parentheses.
        {logical(OpAnd, opt(1), logical(OpOr, opt(2), opt(3))), " Option1 AND (Option2 OR Option3)"},
        {logical(OpOr, logical(OpAnd, opt(1), opt(2)), opt(3)), " (Option1 AND Option2) OR Option3"},
        {op(OpOption, {}, 3), " Option3"},
        {exists(QStringLiteral("c:\\sys\\bin\\a.exe")), " EXISTS(\"c:\\sys\\bin\\a.exe\")"},
        {compare(OpEqual, variable(4), text(QStringLiteral("ABC"))), " Model = \"ABC\""},
        {op(OpPackage, {number(0x10001234)}), " PACKAGE(0x10001234)"},
        {compare(OpGreaterEqual, variable(0x1001), number(255)), " RemoteInstall >= 0x000000FF"},
        {compare(OpEqual, variable(0x64), number(5)), "  = 0x00000005"},
        {op(OpEqual), "  = "},
        {op(0x77), " 00000077"},
        {compare(OpLessEqual, variable(0x1F), number(176)), " DisplayXPixels <= 0x000000B0"},
        {compare(OpLess, variable(0x1F), number(176)), " DisplayXPixels < 0x000000B0"},
        {compare(OpGreater, variable(0x1F), number(176)), " DisplayXPixels > 0x000000B0"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(conditionText(c.e).text, QLatin1String(c.text));
}

// The note is kept apart from the condition because ";" starts a comment in a PKG script: placed
// after the first comparison, it would cut off the rest of the condition. Callers append it after
// the complete text.
TEST(SisxConditions, LanguageCommentAtTheEndOfTheLine)
{
    ConditionText t = conditionText(logical(OpOr, languageIs(1), languageIs(2)));
    EXPECT_EQ(t.text + t.languageComment,
              QStringLiteral(" Language = 0x00000001 OR Language = 0x00000002;British English Language, French Language"));
    // The numbers are listed in the order they stand in the condition, and the names in the note
    // follow the same order.
    EXPECT_EQ(t.languages, (QList<quint32>{1, 2}));
    EXPECT_TRUE(t.usesLanguage);

    // Only numbers compared with Language itself name a language.
    t = conditionText(logical(OpAnd, languageIs(1), compare(OpEqual, variable(0), number(2))));
    // The 2 here belongs to Manufacturer. Were each compared number taken for a language, the note
    // would also say French Language, the name that 2 has above.
    EXPECT_EQ(t.text + t.languageComment,
              QStringLiteral(" Language = 0x00000001 AND Manufacturer = 0x00000002;British English Language"));
    t = conditionText(compare(OpEqual, variable(0), number(2)));
    EXPECT_TRUE(t.languageComment.isEmpty());
    EXPECT_FALSE(t.usesLanguage);
    // Separates the two results: the condition does compare Language, so usesLanguage is set, but
    // 0x80000000 is not taken up as a language and the list stays empty.
    t = conditionText(compare(OpEqual, variable(kLanguageVariable), number(0x80000000)));
    EXPECT_TRUE(t.languages.isEmpty());
    EXPECT_TRUE(t.usesLanguage);
}

// Checks that each Else, ElseIf and EndIf lands at the level it belongs to, by giving each branch
// one file with its own letter.
TEST(SisxConditions, NestedBlocksToDepthFourKeepTheirBranches)
{
    w::Package pkg = w::basicPackage(0x00001234, QStringLiteral("App"));
    // If 1 { a; If 2 { b; If 3 { c; If 4 { d } } } ElseIf NOT 0 { e } } ElseIf 5 { f } Else { g }
    IfBlock l4 = ifBlock(opt(4));
    // Built from the innermost block outwards, since each push_back copies the block as it is at
    // that moment. Adding l4 to l3 before "d" was in it would lose "d".
    file(pkg, l4.body, QStringLiteral("d"));
    IfBlock l3 = ifBlock(opt(3));
    file(pkg, l3.body, QStringLiteral("c"));
    l3.body.ifs.push_back(l4);
    IfBlock l2 = ifBlock(opt(2));
    file(pkg, l2.body, QStringLiteral("b"));
    l2.body.ifs.push_back(l3);
    // The else of block 2, not of the deeper ones: it has to appear after blocks 3 and 4 are
    // closed and before block 2 is.
    ElseIfBranch l2else = branch(negate(number(0)));
    file(pkg, l2else.body, QStringLiteral("e"));
    l2.elseIfs.push_back(l2else);
    IfBlock l1 = ifBlock(opt(1));
    file(pkg, l1.body, QStringLiteral("a"));
    l1.body.ifs.push_back(l2);
    ElseIfBranch b5 = branch(opt(5));
    file(pkg, b5.body, QStringLiteral("f"));
    ElseIfBranch b6 = branch(negate(number(0)));
    file(pkg, b6.body, QStringLiteral("g"));
    // The order counts: b6 is written as "Else" because it is last. With the two swapped it would
    // come out as "ElseIf  NOT 0x00000000".
    l1.elseIfs = {b5, b6};
    pkg.controller.install.ifs.push_back(l1);
    // A second top-level block right after the first.
    IfBlock next = ifBlock(opt(7));
    file(pkg, next.body, QStringLiteral("h"));
    pkg.controller.install.ifs.push_back(next);

    const SisxReadResult r = read(pkg);
    ASSERT_EQ(r.outcome, SisxOutcome::Read) << r.damage.toStdString();
    // The two EndIf lines in a row close blocks 4 and 3; "Else" and "e" then belong to block 2,
    // whose own EndIf follows. "EndIf " ends in a space and "Else" does not, and the comparison is
    // exact.
    const QStringList expected = {
        QStringLiteral("If  Option1"), fileLine(QStringLiteral("a")),
        QStringLiteral("If  Option2"), fileLine(QStringLiteral("b")),
        QStringLiteral("If  Option3"), fileLine(QStringLiteral("c")),
        QStringLiteral("If  Option4"), fileLine(QStringLiteral("d")),
        QStringLiteral("EndIf "), QStringLiteral("EndIf "),
        QStringLiteral("Else"), fileLine(QStringLiteral("e")),
        QStringLiteral("EndIf "),
        QStringLiteral("ElseIf  Option5"), fileLine(QStringLiteral("f")),
        QStringLiteral("Else"), fileLine(QStringLiteral("g")),
        QStringLiteral("EndIf "),
        QStringLiteral("If  Option7"), fileLine(QStringLiteral("h")),
        QStringLiteral("EndIf "),
    };
    EXPECT_EQ(body(r), expected);
    // The same lines must stand in the full script without a gap, starting at index 7. A change to
    // the number of lines written before the install block moves this index.
    EXPECT_EQ(r.scriptLines.mid(7, expected.size()), expected);
}

TEST(SisxConditions, LanguageBlocksNameTheirFilesAndTheElseBranch)
{
    // French comes first in the package although its number is the higher one. The else branch can
    // therefore show that it takes the first language listed (2) and not the lowest number (1).
    w::Package pkg = w::basicPackage(0x00001234, QStringLiteral("App"), {2, 1});
    // The second argument adds an else after the language branches, so elseIfs[0] is language 1
    // and elseIfs[1] is the else.
    IfBlock lang = w::languageBlock({2, 1}, true);
    file(pkg, lang.body, QStringLiteral("fr"));
    file(pkg, lang.elseIfs[0].body, QStringLiteral("en"));
    file(pkg, lang.elseIfs[1].body, QStringLiteral("other"));

    const SisxReadResult r = readLanguageBlockThenOption(pkg, lang);
    ASSERT_EQ(r.outcome, SisxOutcome::Read);
    EXPECT_EQ(body(r), (QStringList{
                           QStringLiteral("If  Language = 0x00000002;French Language"),
                           fileLine(QStringLiteral("fr"), QStringLiteral("fr_02.t02")),
                           QStringLiteral("ElseIf  Language = 0x00000001;British English Language"),
                           fileLine(QStringLiteral("en"), QStringLiteral("en_01.t01")),
                           // The else branch takes the package's first language.
                           QStringLiteral("Else"),
                           fileLine(QStringLiteral("other"), QStringLiteral("other_02.t02")),
                           QStringLiteral("EndIf "),
                           QStringLiteral("If  Option1"),
                           fileLine(QStringLiteral("plain")),
                           QStringLiteral("EndIf "),
                       }));
    // Rows follow the order of the script: fr, en, other, plain. The extraction path is the
    // script's source without the leading "/out/".
    EXPECT_EQ(r.fileTable[0].extractPath, QStringLiteral("bin/Bundle/data/fr_02.t02"));
    EXPECT_EQ(r.fileTable[3].extractPath, QStringLiteral("bin/Bundle/data/plain.txt"));
}

// A block's last branch whose condition is NOT 0 is its ELSE, as packages
// store one: written "Else", with no condition and no language note. NOT 0
// anywhere else is a condition like any other.
TEST(SisxConditions, LastBranchOfNotZeroIsTheElse)
{
    struct Case
    {
        const char *what;
        Expression ifCondition;
        // The conditions of the branches after the If, in order. There can be at most two, because
        // the loop below has file names for two.
        std::vector<Expression> branches;
        QStringList expected;
    };
    // The reads below set no source name style, so one expected line per file serves all the
    // cases, with or without a language block.
    const QString a = fileLine(QStringLiteral("a")), b = fileLine(QStringLiteral("b")),
                  c = fileLine(QStringLiteral("c"));
    const Case cases[] = {
        {"language block with an else", languageIs(2), {negate(number(0))},
         {QStringLiteral("If  Language = 0x00000002;French Language"), a, QStringLiteral("Else"), b,
          QStringLiteral("EndIf ")}},
        {"else after an else-if", opt(1), {opt(2), negate(number(0))},
         {QStringLiteral("If  Option1"), a, QStringLiteral("ElseIf  Option2"), b, QStringLiteral("Else"), c,
          QStringLiteral("EndIf ")}},
        {"NOT 0 before the last branch", opt(1), {negate(number(0)), opt(2)},
         {QStringLiteral("If  Option1"), a, QStringLiteral("ElseIf  NOT 0x00000000"), b,
          QStringLiteral("ElseIf  Option2"), c, QStringLiteral("EndIf ")}},
        {"an If of NOT 0", negate(number(0)), {},
         {QStringLiteral("If  NOT 0x00000000"), a, QStringLiteral("EndIf ")}},
        {"a last branch of NOT 1", opt(1), {negate(number(1))},
         {QStringLiteral("If  Option1"), a, QStringLiteral("ElseIf  NOT 0x00000001"), b, QStringLiteral("EndIf ")}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        w::Package pkg = w::basicPackage(0x00001234, QStringLiteral("App"), {1, 2});
        IfBlock block = ifBlock(k.ifCondition);
        file(pkg, block.body, QStringLiteral("a"));
        const char *names[] = {"b", "c"};
        // Branch 0 gets file "b" and branch 1 gets file "c", matching the expected lines above. A
        // case with a third branch needs another entry in `names` first.
        for (std::size_t i = 0; i < k.branches.size(); ++i) {
            ElseIfBranch br = branch(k.branches[i]);
            file(pkg, br.body, QLatin1String(names[i]));
            // The branch is complete with its file before it is copied into the block, and the
            // block in turn before it is copied into the package.
            block.elseIfs.push_back(br);
        }
        pkg.controller.install.ifs.push_back(block);
        const SisxReadResult r = read(pkg);
        ASSERT_EQ(r.outcome, SisxOutcome::Read) << r.damage.toStdString();
        EXPECT_EQ(body(r), k.expected);
        // The explore text (the explorer's PKG Script) says the same.
        EXPECT_TRUE(r.exploreText.contains(k.expected.join(QStringLiteral("\r\n"))));
    }
}

TEST(SisxConditions, ElseAfterANestedBlockIsDecodedBeforeItsEndIf)
{
    // If Option1 { If Language = 2 { a } } Else { b }: the nested block's
    // EndIf is written after the else condition is decoded, so the else
    // branch of a non-language block gets no language name.
    w::Package pkg = w::basicPackage(0x00001234, QStringLiteral("App"), {1, 2});
    IfBlock inner = ifBlock(languageIs(2));
    file(pkg, inner.body, QStringLiteral("a"));
    IfBlock outer = ifBlock(opt(1));
    outer.body.ifs.push_back(inner);
    ElseIfBranch other = branch(negate(number(0)));
    file(pkg, other.body, QStringLiteral("b"));
    outer.elseIfs.push_back(other);
    pkg.controller.install.ifs.push_back(outer);
    // Style 2 marks a name with letters, as in a_FR.txt. If the outer else were taken for the else
    // of a language block, "b" would get the package's first language and become b_EN.txt.
    const SisxReadResult r = read(pkg, [](SisxReadInput &in) { in.sourceNameStyle = 2; });
    EXPECT_EQ(body(r), (QStringList{
                           QStringLiteral("If  Option1"),
                           QStringLiteral("If  Language = 0x00000002;French Language"),
                           fileLine(QStringLiteral("a"), QStringLiteral("a_FR.txt")),
                           QStringLiteral("EndIf "),
                           QStringLiteral("Else"),
                           fileLine(QStringLiteral("b")),
                           QStringLiteral("EndIf "),
                       }));
}

TEST(SisxConditions, ElseOfTheMainPackageUsesItsOwnFirstLanguage)
{
    // The main package (English) holds, inside its language block, an
    // embedded French package with a language block of its own.
    w::Package pkg = w::basicPackage(0x00001234, QStringLiteral("App"), {1, 2});
    Controller emb = w::basicController(0x00005678, QStringLiteral("Sub"), {2});
    // Ties the embedded controller to data unit 1, so its file is added with unit 1 below, while
    // the main package's files stay in unit 0.
    emb.dataIndex = 1;
    IfBlock embLang = w::languageBlock({2});
    file(pkg, embLang.body, QStringLiteral("sub"), 1);
    emb.install.ifs.push_back(embLang);
    // The embedded package sits in the English branch, so its French block is read before the main
    // package's else. Had the embedded package's first language stayed in force, "other" would
    // become other_FR.txt instead of other_EN.txt.
    IfBlock lang = w::languageBlock({1}, true);
    file(pkg, lang.body, QStringLiteral("en"));
    lang.body.controllers.push_back(emb);
    file(pkg, lang.elseIfs[0].body, QStringLiteral("other"));
    pkg.controller.install.ifs.push_back(lang);

    const SisxReadResult r = read(pkg, [](SisxReadInput &in) { in.sourceNameStyle = 2; });
    ASSERT_EQ(r.outcome, SisxOutcome::Read) << r.damage.toStdString();
    EXPECT_EQ(body(r), (QStringList{
                           QStringLiteral("If  Language = 0x00000001;British English Language"),
                           fileLine(QStringLiteral("en"), QStringLiteral("en_EN.txt")),
                           QStringLiteral("@\"/out/bin/Bundle/Embedded Components/Sub.sis\", (0x00005678)"),
                           QStringLiteral("Else"),
                           fileLine(QStringLiteral("other"), QStringLiteral("other_EN.txt")),
                           QStringLiteral("EndIf "),
                       }));
    // The second argument of body picks the package: 1 is the embedded one. Its sources lie in a
    // folder of its own, and the main script above refers to it by a single @ line.
    EXPECT_EQ(body(r, 1), (QStringList{
                              QStringLiteral("If  Language = 0x00000002;French Language"),
                              QStringLiteral("\"/out/bin/Bundle/Embedded Components/Sub/data/sub_FR.txt\"-"
                                             "\"!:\\data\\sub.txt\", FF"),
                              QStringLiteral("EndIf "),
                          }));
}

// The embedded package's file "s" must not show up in the main script either, which holds just the
// @ line between If and EndIf.
TEST(SisxConditions, SignedEmbeddedPackageInsideABlockAddsNoLines)
{
    w::Package pkg = w::basicPackage(0x00001234, QStringLiteral("App"));
    Controller emb = w::basicController(0x00005678, QStringLiteral("Sub"));
    emb.dataIndex = 1;
    file(pkg, emb.install, QStringLiteral("s"), 1);
    // Two chains of different lengths, so that the embedded controller has extra fields after its
    // ordinary content to get past.
    emb.signatureChains = {QByteArray(40, '\x1A'), QByteArray(24, '\x1B')};
    // Names the UID of the embedded package itself. PACKAGE(...) is written under NOT without
    // parentheses, unlike a comparison.
    IfBlock notInstalled = ifBlock(negate(op(OpPackage, {number(0x00005678)})));
    notInstalled.body.controllers.push_back(emb);
    pkg.controller.install.ifs.push_back(notInstalled);
    const SisxReadResult r = read(pkg);
    ASSERT_EQ(r.outcome, SisxOutcome::Read) << r.damage.toStdString();
    EXPECT_EQ(body(r), (QStringList{
                           QStringLiteral("If  NOT PACKAGE(0x00005678)"),
                           QStringLiteral("@\"/out/bin/Bundle/Embedded Components/Sub.sis\", (0x00005678)"),
                           QStringLiteral("EndIf "),
                       }));
}

TEST(SisxConditions, EmbeddedPackageLeavesTheBlockLanguageAlone)
{
    // If Language = 2 { @Sub; If Option1 { x } }: x still lies in the
    // French block after the embedded package's own walk.
    w::Package pkg = w::basicPackage(0x00001234, QStringLiteral("App"), {1, 2});
    Controller emb = w::basicController(0x00005678, QStringLiteral("Sub"));
    emb.dataIndex = 1;
    file(pkg, emb.install, QStringLiteral("s"), 1);
    IfBlock lang = w::languageBlock({2});
    lang.body.controllers.push_back(emb);
    // An option block, which names no language itself, so the mark on "x" can come just from the
    // French block around it.
    IfBlock inner = ifBlock(opt(1));
    file(pkg, inner.body, QStringLiteral("x"));
    lang.body.ifs.push_back(inner);
    pkg.controller.install.ifs.push_back(lang);
    // Style 1 puts the number in the name, giving x_02.txt. If the embedded package's walk cleared
    // the language on its way out, the line would show a plain x.txt.
    const SisxReadResult r = read(pkg, [](SisxReadInput &in) { in.sourceNameStyle = 1; });
    ASSERT_EQ(r.outcome, SisxOutcome::Read) << r.damage.toStdString();
    EXPECT_EQ(body(r), (QStringList{
                           QStringLiteral("If  Language = 0x00000002;French Language"),
                           QStringLiteral("@\"/out/bin/Bundle/Embedded Components/Sub.sis\", (0x00005678)"),
                           QStringLiteral("If  Option1"),
                           fileLine(QStringLiteral("x"), QStringLiteral("x_02.txt")),
                           QStringLiteral("EndIf "),
                           QStringLiteral("EndIf "),
                       }));
    // The embedded package's own files are outside any language block.
    EXPECT_EQ(body(r, 1), QStringList{QStringLiteral("\"/out/bin/Bundle/Embedded Components/Sub/data/s.txt\"-"
                                                     "\"!:\\data\\s.txt\", FF")});
}

TEST(SisxConditions, LanguageMarkerNeverRenamesADottedPackageFolder)
{
    // "My.App.sis": the dot of the package's folder is not an extension, so
    // a language variant is marked in its own name only, and the script
    // line names the very file that the file table extracts.
    w::Package pkg = w::basicPackage(0x00001234, QStringLiteral("App"), {1, 2});
    Controller emb = w::basicController(0x00005678, QStringLiteral("Sub"), {1, 2});
    emb.dataIndex = 1;
    IfBlock embLang = w::languageBlock({1, 2});
    // Both branches install to the same target, so their sources would collide under one name.
    // That forces the reader to tell them apart, here and for the main package's readme.
    w::addFile(embLang.body, pkg.unit(1), QStringLiteral("!:\\data\\readme"), "sub en");
    w::addFile(embLang.elseIfs[0].body, pkg.unit(1), QStringLiteral("!:\\data\\readme"), "sub fr");
    emb.install.ifs.push_back(embLang);
    IfBlock lang = w::languageBlock({1, 2});
    w::addFile(lang.body, pkg.unit(0), QStringLiteral("!:\\data\\readme"), "en");
    w::addFile(lang.body, pkg.unit(0), QStringLiteral("!:\\data\\app.rsc"), "en rsc");
    lang.body.controllers.push_back(emb);
    w::addFile(lang.elseIfs[0].body, pkg.unit(0), QStringLiteral("!:\\data\\readme"), "fr");
    w::addFile(lang.elseIfs[0].body, pkg.unit(0), QStringLiteral("!:\\data\\app.rsc"), "fr rsc");
    pkg.controller.install.ifs.push_back(lang);

    const SisxReadResult r = read(pkg, [](SisxReadInput &in) {
        // Gives the folder bin/My.App. Looking for the extension in the whole path of
        // "bin/My.App/data/readme" would find the folder's dot and turn the folder into something
        // like My_01.App.
        in.filePath = QStringLiteral("/in/My.App.sis");
        in.sourceNameStyle = 1;
    });
    ASSERT_EQ(r.outcome, SisxOutcome::Read) << r.damage.toStdString();
    QStringList extractPaths;
    // The rows come in walk order: the main package's first branch, the embedded package inside
    // it, then the main package's second branch. app.rsc has an extension, so both its variants
    // are marked, _01 and _02.
    for (const SisxFileRow &row : r.fileTable)
        extractPaths << row.extractPath;
    EXPECT_EQ(extractPaths, (QStringList{
                                QStringLiteral("bin/My.App/data/readme"),
                                QStringLiteral("bin/My.App/data/app_01.rsc"),
                                QStringLiteral("bin/My.App/Embedded Components/Sub/data/readme"),
                                // A name without an extension takes no style mark; the
                                // second variant of it gets its language's number.
                                QStringLiteral("bin/My.App/Embedded Components/Sub/data/readme_02"),
                                QStringLiteral("bin/My.App/data/readme_02"),
                                QStringLiteral("bin/My.App/data/app_02.rsc"),
                            }));
    // Every row's source is its extraction path under the root, and the
    // package's script line names that same source.
    for (const SisxFileRow &row : r.fileTable) {
        EXPECT_EQ(row.source, QStringLiteral("/out/") + row.extractPath);
        // The embedded package's files are recognised by their folder, which selects the script
        // that has to hold the line.
        const int package = row.extractPath.contains(QLatin1String("Embedded")) ? 1 : 0;
        const QString line = QLatin1Char('"') + row.source + QStringLiteral("\"-\"") + row.target
                             + QStringLiteral("\", FF");
        // contains on a string list matches a whole entry, so the source, the target and the
        // ending must all agree.
        EXPECT_TRUE(body(r, package).contains(line)) << line.toStdString();
    }
}

// A block of one file per language of the package, in the languages line's
// order, stored with operation 0 (what a language-dependent file statement
// is stored as): written back as that statement, one source per language,
// its files keeping their rows. Any other block stays a block: one whose
// files are stored as ordinary files, whose languages are out of order,
// or whose branch holds more than the file.
TEST(SisxConditions, LanguageDependentFileIsWrittenAsItsStatement)
{
    enum Shape { Plain, OrdinaryFiles, OutOfOrder, TwoFilesInABranch };
    // Each shape but Plain breaks one condition for the single statement and leaves the others
    // met, so a failure points to the condition that is no longer checked.
    for (const Shape shape : {Plain, OrdinaryFiles, OutOfOrder, TwoFilesInABranch}) {
        SCOPED_TRACE(int(shape));
        w::Package pkg = w::basicPackage(0x00001234, QStringLiteral("App"), {1, 2});
        IfBlock lang = w::languageBlock(shape == OutOfOrder ? std::vector<quint32>{2, 1} : std::vector<quint32>{1, 2});
        // This local hides the expression builder op() inside the loop.
        const quint32 op = shape == OrdinaryFiles ? 1 : 0;
        // Both branches share one target, which the single statement needs: it lists several
        // sources but has one target.
        w::addFile(lang.body, pkg.unit(0), QStringLiteral("!:\\data\\lang.txt"), "en", op);
        w::addFile(lang.elseIfs[0].body, pkg.unit(0), QStringLiteral("!:\\data\\lang.txt"), "fr", op);
        if (shape == TwoFilesInABranch)
            file(pkg, lang.elseIfs[0].body, QStringLiteral("extra"));

        const SisxReadResult r = readLanguageBlockThenOption(pkg, lang);
        ASSERT_EQ(r.outcome, SisxOutcome::Read);
        const QStringList lines = body(r);
        if (shape != Plain) {
            EXPECT_TRUE(lines.first().startsWith(QStringLiteral("If  Language = "))) << lines.first().toStdString();
            // One EndIf closes the language block and one the option block after it. The Plain
            // shape has just the latter, since its language block turns into a statement.
            EXPECT_EQ(lines.filter(QStringLiteral("EndIf ")).size(), 2);
            continue;
        }
        // The sources stand in braces, separated by a space, in the order of the package's
        // languages. The option block that follows is not affected by the rewrite.
        EXPECT_EQ(lines, (QStringList{
                             QStringLiteral("{\"/out/bin/Bundle/data/lang_01.t01\" \"/out/bin/Bundle/data/lang_02.t02\"}"
                                            "-\"!:\\data\\lang.txt\", FF"),
                             QStringLiteral("If  Option1"),
                             fileLine(QStringLiteral("plain")),
                             QStringLiteral("EndIf "),
                         }));
        EXPECT_TRUE(r.scriptLines.contains(lines.first()));
        // The statement is one line but still two rows, one for each language; the third row is
        // "plain".
        ASSERT_EQ(r.fileTable.size(), 3u);
        EXPECT_EQ(r.fileTable[0].source, QStringLiteral("/out/bin/Bundle/data/lang_01.t01"));
        EXPECT_EQ(r.fileTable[1].source, QStringLiteral("/out/bin/Bundle/data/lang_02.t02"));
    }
}

// Two languages whose sources would be one file: the second is renamed in
// the statement, where it stands, and in its row.
TEST(SisxConditions, LanguageDependentFileSourcesStayApart)
{
    w::Package pkg = w::basicPackage(0x00001234, QStringLiteral("App"), {1, 2});
    IfBlock lang = w::languageBlock({1, 2});
    w::addFile(lang.body, pkg.unit(0), QStringLiteral("!:\\data\\lang.txt"), "en", 0);
    w::addFile(lang.elseIfs[0].body, pkg.unit(0), QStringLiteral("!:\\data\\lang.txt"), "fr", 0);
    pkg.controller.install.ifs.push_back(lang);
    // No source name style is set, so both sources start out as lang.txt. In the test above the
    // style has already made them lang_01.t01 and lang_02.t02, and nothing collides.
    const SisxReadResult r = read(pkg);
    ASSERT_EQ(r.outcome, SisxOutcome::Read);
    // The first language keeps the plain name, and the second takes its own language number, 2, as
    // "_02" before the extension.
    EXPECT_EQ(body(r), QStringList{QStringLiteral("{\"/out/bin/Bundle/data/lang.txt\" \"/out/bin/Bundle/data/lang_02.txt\"}"
                                                  "-\"!:\\data\\lang.txt\", FF")});
    ASSERT_EQ(r.fileTable.size(), 2u);
    // The row has to carry the new name as well, or the script would name a source that the file
    // table does not extract.
    EXPECT_EQ(r.fileTable[1].source, QStringLiteral("/out/bin/Bundle/data/lang_02.txt"));
}
