// Condition lines through the condition page and back: loaded into the page,
// assembled, and (for every statement item the page can take) edited and
// applied unchanged. The makesis stand-in's condition parser judges: the line
// that comes back must give the tree the original gave.

#include "entryeditor/conditions/ConditionLine.h"
#include "entryeditor/conditions/ConditionPage.h"
#include "entryeditor/conditions/ConditionRows.h"
#include "pkg/compiler/ScriptCompiler.h"
#include "session/PkgTextFile.h"
#include "sis/common/ConditionPrinter.h"
#include "sis/common/SisText.h"
#include "sis/legacy/LegacySisReader.h"
#include "sis/sisx/SisxReader.h"
#include "platform/UserInteraction.h"

#include "CompileBack.h"
#include "ConditionJudge.h"
#include "TestSupport.h"

#include <QDir>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace entryeditor::conditions;
using cv::compiler::EntryKind;
using cvtest::judge;

namespace {

// ---------------------------------------------------------------- the lines

struct Line {
    // The whole line with its IF or ELSEIF word, passed as it stands to the judge and to the page.
    QString text;
    // 1 selects the Symbian 9 forms (AppProp, Package), 0 the older ones (appcap, devcap).
    int platform = 0;
    // A fixture's file name or a fixed label. It is used only in the failure trace.
    QString origin;
};

// Assembles the page's line and expects that doing so raises no message. The interaction object
// has to exist before the save, because its message list is what gets checked afterwards.
QString placed(ConditionPage &page)
{
    ScriptedInteraction ui;
    QString line = page.SaveConditionBlockData();
    EXPECT_TRUE(ui.messages.isEmpty()) << (ui.messages.isEmpty() ? "" : ui.messages.first().text.toStdString());
    // The line goes on to the judge and the compiler as one line. Each break becomes a blank and
    // is not just dropped, so the words on either side of it stay apart.
    line.replace(QLatin1String("\r\n"), QLatin1String(" "));
    return line;
}

// Compiles a whole script and keeps the statement of each If and ElseIf entry, tagged with
// platform and origin. An empty tree gives no lines.
QVector<Line> linesOfScript(const QString &script, int platform, const QString &origin)
{
    cv::compiler::ScriptCompiler compiler;
    cv::compiler::CompileInput in;
    in.TargetPlatform = platform;
    in.script = script;
    const cv::compiler::CompileResult r = compiler.compile(in);
    QVector<Line> out;
    // Tree entries are numbered from 1, so the loop includes count() itself.
    for (int i = 1; i <= r.tree.count(); ++i) {
        const cv::compiler::EntryRecord e = r.tree.entry(i);
        if (e.kind == EntryKind::If || e.kind == EntryKind::ElseIf)
            out.append({e.statement, platform, origin});
    }
    return out;
}

// Gathers condition lines from three kinds of fixture: PKG text as it is, and the scripts the
// legacy and SISX readers rebuild from installer files. The latter two put the readers' own way of
// writing conditions through the page.
QVector<Line> fixtureLines()
{
    QVector<Line> out;
    const QDir pkg(cvtest::fixture(QStringLiteral("pkg")));
    // Sorting by name keeps the order of the lines steady between runs. A "v9-" prefix on the file
    // name is what marks a PKG fixture as platform 1, so a new Symbian 9 script needs it to be
    // compiled by the right rules.
    for (const QString &n : pkg.entryList({QStringLiteral("*.pkg")}, QDir::Files, QDir::Name))
        out += linesOfScript(session::decodePkgText(cvtest::readFile(pkg.filePath(n))),
                             n.startsWith(QLatin1String("v9-")) ? 1 : 0, n);
    const QDir sis(cvtest::fixture(QStringLiteral("sis")));
    for (const QString &n : sis.entryList({QStringLiteral("*.sis"), QStringLiteral("*.SIS")}, QDir::Files, QDir::Name)) {
        sis::legacy::ReadOptions o;
        o.outputFolder = QStringLiteral("/out/");
        const auto r = sis::legacy::readLegacySis(cvtest::readFile(sis.filePath(n)), o);
        // A file the reader does not report as Read adds nothing and fails nothing here.
        if (r.outcome == sis::legacy::ReadOutcome::Read)
            out += linesOfScript(r.RebuiltScript, 0, n);
    }
    const QDir sisx(cvtest::fixture(QStringLiteral("sisx")));
    for (const QString &n : sisx.entryList({QStringLiteral("*.sis"), QStringLiteral("*.SIS")}, QDir::Files, QDir::Name)) {
        sisx::SisxReadInput in;
        in.bytes = cvtest::readFile(sisx.filePath(n));
        in.filePath = QStringLiteral("/in/") + n;
        in.extPath = QStringLiteral("/out");
        const sisx::SisxReadResult r = sisx::readSisx(in);
        if (r.outcome != sisx::SisxOutcome::Read)
            continue; // malformed files are skipped
        // One SISX file can give several tab scripts. Each is compiled by itself, so its If blocks
        // have to be complete within that script.
        for (const QString &script : r.tabScripts)
            out += linesOfScript(script, 1, n);
    }
    return out;
}

// Trees as the readers build them, printed as the readers print them.
sis::ConditionNode leafFor(QRandomGenerator &g, int platform)
{
    using sis::ConditionNode;
    // The attribute names must come from the table of the platform the line is judged on.
    const sis::AttributeNames names = platform ? sis::AttributeNames::Sisx : sis::AttributeNames::OldFormat;
    // The five leaf forms are equally likely: option, Exists, two-argument function, one-argument
    // function and attribute comparison.
    switch (g.bounded(5)) {
    case 0: return ConditionNode::leaf(QStringLiteral("Option%1").arg(1 + g.bounded(9)));
    case 1: return ConditionNode::leaf(QStringLiteral("EXISTS(\"c:\\sys\\bin\\f%1.txt\")").arg(g.bounded(100)));
    case 2:
        // The first argument runs from 0x10000000 to 0x10000062, since bounded(99) gives at most
        // 98. The functions' spelling and the blank after the comma differ by platform.
        return ConditionNode::leaf(platform ? QStringLiteral("APPPROP(0x%1,0x00000005)").arg(0x10000000 + g.bounded(99), 8, 16)
                                            : QStringLiteral("appcap(0x%1, 0x00000005)").arg(0x10000000 + g.bounded(99), 8, 16));
    case 3:
        // Platform 0 draws small values, 1 to 99, padded to eight digits: 99 is written
        // 0x00000063.
        return ConditionNode::leaf(platform ? QStringLiteral("PACKAGE(0x%1)").arg(0x10000000 + g.bounded(99), 8, 16)
                                            : QStringLiteral("devcap(0x%1)").arg(g.bounded(99) + 1, 8, 16, QLatin1Char('0')));
    default: {
        static const char *const ops[] = {" = ", " <> ", " > ", " < ", " >= ", " <= "};
        QString name;
        // An attribute number may have no name in the table. Drawing again until one turns up
        // keeps an empty name out of the comparison.
        while (name.isEmpty())
            name = sis::attributeName(quint32(g.bounded(0x20)), names);
        // The value is 0 to 999 in eight hex digits, so 999 is written 0x000003e7.
        return ConditionNode::binary(ConditionNode::Kind::Compare, QLatin1String(ops[g.bounded(6)]),
                                     ConditionNode::leaf(name),
                                     ConditionNode::leaf(QStringLiteral("0x%1").arg(g.bounded(1000), 8, 16, QLatin1Char('0'))));
    }
    }
}

// Draws a random tree. A node becomes a leaf one time in three, and without a draw at depth 4, so
// at most four operators stand above a leaf and a tree has at most 16 leaves. This limit is what
// ends the recursion.
sis::ConditionNode treeFor(QRandomGenerator &g, int platform, int depth)
{
    using sis::ConditionNode;
    using K = ConditionNode::Kind;
    if (depth >= 4 || g.bounded(3) == 0)
        return leafFor(g, platform);
    switch (g.bounded(3)) {
    case 0: return ConditionNode::unary(K::Not, QStringLiteral("NOT "), treeFor(g, platform, depth + 1));
    case 1:
        return ConditionNode::binary(K::And, QStringLiteral(" AND "), treeFor(g, platform, depth + 1),
                                     treeFor(g, platform, depth + 1));
    default:
        return ConditionNode::binary(K::Or, QStringLiteral(" OR "), treeFor(g, platform, depth + 1),
                                     treeFor(g, platform, depth + 1));
    }
}

QVector<Line> generatedLines()
{
    // The 400 lines alternate between the platforms, and every third one, starting with the first,
    // is an ELSEIF. As 2 and 3 share no factor, both words occur on both platforms: i = 0 is an
    // ELSEIF for platform 0, i = 3 one for platform 1.
    QVector<Line> out;
    // A fixed seed gives the same random numbers on each run, so a failing line comes up again
    // when the same build is rerun.
    QRandomGenerator g(25);
    for (int i = 0; i < 400; ++i) {
        const int platform = i % 2;
        const QString word = i % 3 ? QStringLiteral("IF ") : QStringLiteral("ELSEIF ");
        out.append({word + sis::printCondition(treeFor(g, platform, 0)), platform, QStringLiteral("generated")});
    }
    return out;
}

// ---------------------------------------------------------------- exceptions

// Why the page cannot take an item back unchanged; "" when it can.
QString exceptionOf(const QString &item, int platform)
{
    // Only the test part of the item is matched. One enclosing pair of brackets is dropped first,
    // so "(Option1)" is matched as "Option1".
    QString test = splitDecoration(item).test;
    if (test.startsWith(u'(') && test.endsWith(u')'))
        test = test.mid(1, test.size() - 2).trimmed();
    const QString value = QStringLiteral("(0x[0-9a-fA-F]+|[0-9]+)");
    const QString op = QStringLiteral(" *(<=|>=|<>|<|>|=) *");
    // An item spelled with the other platform's function name matches none of the forms below and
    // is counted as an exception.
    const QString app = platform ? QStringLiteral("AppProp") : QStringLiteral("appcap");
    const QString dev = platform ? QStringLiteral("Package") : QStringLiteral("devcap");
    // The forms the page can edit. The two function forms end in an optional comparison, so
    // "devcap(0x3)" and "devcap(0x3) = 1" both match.
    const QStringList forms = {
        QStringLiteral("Option[0-9]+"),
        QStringLiteral("Option[0-9]+") + op + value,
        QStringLiteral("[A-Za-z]+") + op + value,
        app + QStringLiteral("\\( *") + value + QStringLiteral(" *, *") + value + QStringLiteral(" *\\)(") + op + value + u')' + u'?',
        dev + QStringLiteral("\\( *") + value + QStringLiteral(" *\\)(") + op + value + u')' + u'?',
    };
    for (const QString &f : forms) {
        const QRegularExpression re(u'^' + f + u'$', QRegularExpression::CaseInsensitiveOption);
        if (re.match(test).hasMatch()) {
            // Cuts the name at the first blank, operator character or bracket: "Language = 0x2"
            // gives "Language". "Option1" has none of these, and left() with -1 returns the whole
            // string.
            QString name = test.left(test.indexOf(QRegularExpression(QStringLiteral("[ <>=(]"))));
            // Only the plain attribute form is looked up in the page's rows. The index is 0 for a
            // name not found, but also for Manufacturer, which is row 0, so that name is told
            // apart by its text.
            if (f.startsWith(QLatin1String("[A-Za-z]"))
                && FinAttributeIndex(name, 1000, fitAttributeRows(attributeRows(platform), platform).rows) == 0
                && name.compare(QLatin1String("Manufacturer"), Qt::CaseInsensitive) != 0)
                return QStringLiteral("an attribute the page does not list");
            return {};
        }
    }
    const QRegularExpression exists(QStringLiteral("^Exists\\(\"([^\"]*)\"\\)$"), QRegularExpression::CaseInsensitiveOption);
    if (const auto m = exists.match(test); m.hasMatch()) {
        const QString path = m.captured(1);
        // The first reason that applies is the one reported: a path with both "=" and "option" is
        // counted under the operator character.
        if (path.contains(QRegularExpression(QStringLiteral("[=<>]"))))
            return QStringLiteral("an Exists path holding an operator character");
        if (path.contains(QLatin1String("option"), Qt::CaseInsensitive))
            return QStringLiteral("an Exists path holding the word option");
        // Looks only at the second and third characters, so "c:\x" and "!:\x" both pass.
        if (path.mid(1, 2) != QLatin1String(":\\"))
            return QStringLiteral("an Exists path without a drive");
        return {};
    }
    // Nothing from here on can be edited. The remaining checks only choose the reason under which
    // the item is counted.
    if (test.startsWith(QLatin1String("NOT"), Qt::CaseInsensitive))
        return QStringLiteral("a Not inside the item's grouping (operator words split only between blanks)");
    if (test.contains(u'"'))
        return QStringLiteral("a string");
    return QStringLiteral("an item of no page form");
}

// ---------------------------------------------------------------- the trip

struct Trip {
    // Counted only after the judge has accepted the original line.
    int lines = 0;
    // Counts edits, not items: one item edited by button and by double click adds two.
    int edited = 0;
    // Skipped items by reason, also counted once per way of editing. The map's key order makes the
    // printed summary alphabetical.
    QMap<QString, int> exceptions;
};

// Takes one line through the page and adds to the tally. A failed ASSERT leaves only this
// function, so the callers' loops go on to the next line.
void roundTrip(const Line &l, Trip &trip)
{
    const QString where = l.origin + QStringLiteral(": ") + l.text;
    SCOPED_TRACE(where.toStdString());
    const QString original = judge(l.text, l.platform);
    // The judge answers a refused line with an empty string. Without this check, two refused lines
    // would compare as equal below and the trip would pass.
    ASSERT_FALSE(original.isEmpty()) << "the judge refuses the original line";
    ++trip.lines;

    // (a) loaded and assembled as the placement places it.
    ConditionPage page(l.platform);
    page.Form_Activate(l.platform);
    loadConditionLine(page, l.text);
    const QString line = placed(page);
    // Trees are compared, not text, so the page may change letter case, blanks or needless
    // brackets but not the meaning.
    EXPECT_EQ(judge(line, l.platform), original) << line.toStdString();
    const auto node = cvtest::compileAlone(line.startsWith(QLatin1String("ElseIf"), Qt::CaseInsensitive)
                                               ? QStringLiteral("If 1\r\n") + line
                                               : line,
                                           l.platform, 1);
    // An ElseIf needs an open If before it, so "If 1" is put in front and the second node is the
    // one to check.
    if (line.startsWith(QLatin1String("ElseIf"), Qt::CaseInsensitive)) {
        const auto nodes = cvtest::compileNodes(QStringLiteral("If 1\r\n") + line, l.platform, 1);
        ASSERT_GE(nodes.size(), 2);
        EXPECT_EQ(nodes.at(1).kind, EntryKind::ElseIf);
    } else {
        ASSERT_TRUE(node.has_value()) << line.toStdString();
        EXPECT_EQ(node->kind, EntryKind::If);
    }

    // (b) every statement item of a page form edited and applied unchanged,
    // by button and by double click.
    for (bool doubleClick : {false, true}) {
        // Each way of editing gets a fresh page loaded with the assembled line, so edits made by
        // button cannot affect the double-click pass.
        ConditionPage p(l.platform);
        p.Form_Activate(l.platform);
        loadConditionLine(p, line);
        for (int i = 1; i <= p.ListView7.count(); ++i) {
            // A copy, because the failure messages still need the item's text after the apply. The
            // list is indexed from 0, while selectItem below takes the number from 1.
            const ExpressionItem item = p.ListView7.items.at(i - 1);
            if (item.type != ExpressionItem::Type::Statement)
                continue;
            const QString why = exceptionOf(item.text, l.platform);
            if (!why.isEmpty()) {
                ++trip.exceptions[why];
                // Setting this variable prints each skipped item with its reason, where the tests'
                // own summary shows only counts.
                if (qEnvironmentVariableIsSet("CV_SHOW_EXCEPTIONS"))
                    std::printf("%s | %s\n", qPrintable(why), qPrintable(item.text));
                continue;
            }
            // A new collector for each item, so a message is reported against the item that raised
            // it.
            ScriptedInteraction ui;
            // The order matters: select the item, open it for editing by one of the two ways, then
            // apply with Command15 without changing anything.
            p.selectItem(i);
            doubleClick ? p.ListView7_DblClick() : p.Command18_Click();
            p.Command15_Click();
            EXPECT_TRUE(ui.messages.isEmpty()) << item.text.toStdString() << ": "
                                               << (ui.messages.isEmpty() ? "" : ui.messages.first().text.toStdString());
            // After the apply, Command18 must read "Edit" again, which shows that the page has
            // left editing before the next item is selected.
            EXPECT_EQ(p.Command18, "Edit");
            ++trip.edited;
        }
        // Checked once all items have been applied, so damage done by any one edit shows in the
        // whole line.
        const QString again = placed(p);
        EXPECT_EQ(judge(again, l.platform), original) << (doubleClick ? "double click: " : "button: ")
                                                       << again.toStdString();
    }
}

} // namespace

// Pins down the judge itself, as the other tests here are only as good as its answers. Numbers
// come out in decimal, so 0x10 appears as 16.
TEST(ConditionRoundTrip, JudgeReadsBothPlatformsFunctions)
{
    EXPECT_EQ(judge("IF appcap(0x10, 0x5) = 1 AND devcap(0x3)", 0), "AND(CMP0(app(16,5),1),pkg(3))");
    EXPECT_EQ(judge("if AppProp(0x10,5) = 1 or package(0x3)", 1), "OR(CMP0(app(16,5),1),pkg(3))");
    // AppProp is not a function of platform 0, and a refusal is an empty string.
    EXPECT_EQ(judge("IF appprop(0x10,5)", 0), "");
    // Letter case and the grouping of a chain of ANDs do not count as differences.
    EXPECT_EQ(judge("If manufacturer = 1 AND (Option1 AND Option2)", 0), judge("IF (MANUFACTURER = 1 and option1) and OPTION2", 0));
    // This pair has to differ, or the round trip could not notice brackets lost by the page.
    EXPECT_NE(judge("If Option1 AND Option2 OR Option3", 0), judge("If Option1 AND (Option2 OR Option3)", 0));
    const makesis::ConditionParse p = makesis::parseCondition("appcap(0x10, 0x5) = 1 AND devcap(0x3)", 0);
    ASSERT_TRUE(p.ok);
    // On platform 0 the parsed functions must also become the legacy writer's AppCap and DevCap.
    // The first sits one level deeper, inside its comparison with 1.
    const auto legacy = makesis::toLegacy(p.root);
    EXPECT_EQ(legacy.children.at(0).children.at(0).kind, sis::legacy::writer::Expr::Kind::AppCap);
    EXPECT_EQ(legacy.children.at(1).kind, sis::legacy::writer::Expr::Kind::DevCap);
}

TEST(ConditionRoundTrip, GroupingOfTheReadersLines)
{
    Trip trip;
    for (const char *text : {"IF (Manufacturer = 0x00000001 OR Language = 0x00000002) AND MachineUID = 0x00000003",
                             "IF NOT (Option1 AND Option2)", "ELSEIF NOT (Manufacturer = 0x00000001)",
                             "IF ((Option1 OR Option2) AND Option3) OR NOT (Option4 AND (Option5 OR Option6))",
                             "IF Option1 AND NOT (Option2 OR Option3)",
                             // A phone path holds brackets, commas, apostrophes and the like.
                             "IF EXISTS(\"c:\\data\\level(1), bob's #2.txt\") AND NOT EXISTS(\"!:\\a[1]{b}|c;d@e!.dat\")"})
        roundTrip({QString::fromLatin1(text), 0, QStringLiteral("readers' grouping")}, trip);
    // The six lines hold 17 tests, and an item edited both ways counts twice, so 10 is a loose
    // floor. It catches a run in which nearly everything was skipped as an exception.
    EXPECT_GT(trip.edited, 10);
}

TEST(ConditionRoundTrip, FixtureScriptsAndReadersScripts)
{
    CV_REQUIRE_FIXTURES();
    const QVector<Line> lines = fixtureLines();
    // With no lines found the loop would check nothing and still pass, so a minimum is asked for.
    EXPECT_GE(lines.size(), 5);
    Trip trip;
    for (const Line &l : lines)
        roundTrip(l, trip);
    for (auto it = trip.exceptions.cbegin(); it != trip.exceptions.cend(); ++it)
        std::printf("  not edited, %s: %d\n", qPrintable(it.key()), it.value());
    EXPECT_GT(trip.edited, 0);
}

TEST(ConditionRoundTrip, LinesOfGeneratedTrees)
{
    Trip trip;
    for (const Line &l : generatedLines())
        roundTrip(l, trip);
    for (auto it = trip.exceptions.cbegin(); it != trip.exceptions.cend(); ++it)
        std::printf("  not edited, %s: %d\n", qPrintable(it.key()), it.value());
    // Must match the loop count in generatedLines(). A line the judge refuses is not counted, so
    // it shows here too.
    EXPECT_EQ(trip.lines, 400);
    // 400 lines edited in two ways make 800 if one item per line can be edited, so the average has
    // to be above that.
    EXPECT_GT(trip.edited, 800);
}
