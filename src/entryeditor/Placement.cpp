/*
 * Turns a composed statement into a new session script and has the host carry it out.
 * placeStatement drives the work: it tries the statement alone with statementCompilesBack, plans
 * the splice over the tree's node lines, and for typed scripts has manualScriptRefusal compile the
 * planned script as a trial. The host's flag, undo and render calls come after these checks, so a
 * refused statement changes nothing in the session.
 */
#include "entryeditor/Placement.h"

#include "packaging/makesis/PackageBuilder.h"
#include "entryeditor/CopyPage.h"
#include "entryeditor/EntryKinds.h"
#include "pkg/compiler/ScriptCompiler.h"
#include "pkg/parsers/StatementTables.h"

#include <QRegularExpression>

namespace entryeditor {

using cv::compiler::EntryKind;

namespace {
const QString kCrLf = QStringLiteral("\r\n");
} // namespace

PlacementMode modeOfButton(PlacementMode button, int nodeCount)
{
    // With no nodes there is no position for the other modes to refer to.
    return nodeCount > 0 ? button : PlacementMode::Append;
}

QStringList nodeLinesOf(const cv::compiler::EntryTree &tree)
{
    QStringList lines;
    lines.reserve(tree.count());
    // Entries count from 1. The trimming matters later, as manualScriptRefusal compares these
    // lines with trimmed statements.
    for (int i = 1; i <= tree.count(); ++i)
        lines << cv::parsers::trimBlanks(tree.entry(i).statement);
    return lines;
}

QString spliceScript(const QStringList &nodeLines, int k, const QString &statement, PlacementMode mode)
{
    QString s;
    const int n = int(nodeLines.size());
    // Copies lines from..to, 1-based and inclusive. An empty range copies nothing, so k = 1 with
    // lines(1, k - 1) and k = n with lines(k + 1, n) need no special case.
    auto lines = [&](int from, int to) {
        for (int i = from; i <= to && i <= n; ++i)
            s += nodeLines.at(i - 1) + kCrLf;
    };
    switch (mode) {
    case PlacementMode::Append:
        lines(1, n);
        s += statement + kCrLf;
        break;
    case PlacementMode::Before:
        s += QLatin1Char(' ');
        lines(1, k - 1);
        s += statement + kCrLf;
        lines(k, n);
        break;
    case PlacementMode::After:
        s += QLatin1Char(' ');
        lines(1, k);
        s += statement + kCrLf;
        lines(k + 1, n);
        break;
    // With nodes A, B, C and k = 2, X takes the place of B: the script holds A, X, C.
    case PlacementMode::Replace:
        s += QLatin1Char(' ');
        lines(1, k - 1);
        s += statement + kCrLf;
        lines(k + 1, n);
        break;
    }
    s += QStringLiteral("  ");
    return s;
}

PlacementPlan planPlacement(const QStringList &nodeLines, int k, const QString &statement, PlacementMode mode)
{
    PlacementPlan p;
    if (statement.isEmpty())
        return p;
    p.markChanged = true;
    const bool selected = k >= 1 && k <= nodeLines.size();
    switch (mode) {
    case PlacementMode::Append:
        p.snapshot = true;
        // Append never reads k, so 0 serves here.
        p.script = spliceScript(nodeLines, 0, statement, mode);
        break;
    case PlacementMode::Replace:
        p.snapshot = true;
        // Without a selection the script stays unset, which placeStatement takes as nothing to
        // render, though it still saves an undo step.
        if (selected)
            p.script = spliceScript(nodeLines, k, statement, mode);
        break;
    case PlacementMode::Before:
    case PlacementMode::After:
        if (selected) {
            p.snapshot = true;
            p.script = spliceScript(nodeLines, k, statement, mode);
        }
        break;
    }
    return p;
}

Composition composeOptionList(const QString &optionListText, int optionRowCount)
{
    if (optionRowCount <= 0)
        return {QString(), QStringLiteral("Please add some option")};
    return {optionListText, QString()};
}

Composition composeManualScript(const QString &text)
{
    // The trimming is for the test alone; the text goes on with its own blanks and line breaks.
    if (text.trimmed().isEmpty())
        return {QString(), QStringLiteral("Please enter the pkg script")};
    return {text + QStringLiteral("  "), QString()};
}

QString flattenConditionLine(const QString &builderText)
{
    QString s = builderText;
    // Just the CR LF pair is replaced, so "a\r\nb" becomes "a b" while a lone CR or LF stays.
    s.replace(kCrLf, QStringLiteral(" "), Qt::CaseInsensitive);
    return s;
}

namespace {

// The shortening the parsers give a node of this kind on Symbian 9.
QString shortenedAsParsed(const QString &text, EntryKind kind)
{
    using cv::parsers::ShorteningRows;
    // The rows must be those for the node's kind, or the expected text in statementCompilesBack
    // would differ from the parsed one and a good statement would be refused.
    switch (kind) {
    case EntryKind::CopyFile:
    case EntryKind::OpenFile:
    case EntryKind::ExecuteFile:
    case EntryKind::CopyLangFile:
    case EntryKind::OpenLangFile:
    case EntryKind::ExecuteLangFile:
        return cv::parsers::applySymbian9Shortening(text, ShorteningRows::File);
    case EntryKind::ShowText:
    case EntryKind::ShowLangText:
        return cv::parsers::applySymbian9Shortening(text, ShorteningRows::Text);
    case EntryKind::RemovedFile:
        return cv::parsers::applySymbian9Shortening(text, ShorteningRows::RemovedFile);
    default:
        return text;
    }
}

} // namespace

bool statementCompilesBack(const StatementCheck &check)
{
    const bool checked = (check.kind >= CopyFileKind && check.kind <= OptionListKind) || check.kind == CapabilitiesKind;
    if (!checked)
        return true;
    cv::compiler::ScriptCompiler compiler;
    cv::compiler::CompileInput in;
    in.TargetPlatform = check.TargetPlatform;
    in.filters = cv::compiler::SessionFilters::allOn();
    // The languages come first so that a statement in the language form is compiled with them
    // already declared. They make a node of their own, which the loop below skips.
    if (!check.LanguageStatement.isEmpty())
        in.script = check.LanguageStatement + kCrLf;
    in.script += check.statement + kCrLf;
    const cv::compiler::CompileResult r = compiler.compile(in);
    if (r.status != cv::compiler::CompileStatus::Done)
        return false;
    int found = 0;
    cv::compiler::EntryRecord node;
    for (int i = 1; i <= r.tree.count(); ++i) {
        const cv::compiler::EntryRecord e = r.tree.entry(i);
        if (e.kind == EntryKind::Languages)
            continue;
        // Counts on instead of stopping at the first node, so that text which splits into two
        // entries is noticed. The node kept is the last one, and it is read only when the count is
        // 1.
        ++found;
        node = e;
    }
    // The kind test catches text that compiles, but as an entry of another page.
    if (found != 1 || !editedEntryKinds(check.kind).contains(node.kind))
        return false;
    // The composed text ends in blanks that the node's statement is not expected to have, so it is
    // trimmed before the exact comparison.
    QString expected = cv::parsers::trimBlanks(check.statement);
    if (check.TargetPlatform == 1)
        expected = shortenedAsParsed(expected, node.kind);
    return node.statement == expected;
}

QString cannotPlaceMessage(const QString &statement)
{
    return QStringLiteral("This entry cannot be placed, PKG text cannot hold it as written:\r\n") + statement;
}

namespace {

// The quoted texts of a statement, in order; `afterBrace`: only those after
// the first "}" outside quotes (the target of a statement in the language
// form follows its sources' braces).
QStringList quotedTextsOf(const QString &s, bool afterBrace)
{
    QStringList out;
    bool taking = !afterBrace;
    for (qsizetype i = 0; i < s.size(); ++i) {
        // Reached only outside quotes, because i jumps to the closing quote after each quoted
        // text; a "}" within a file name therefore does not count. For {"a" "b"}-"c" with
        // afterBrace, the result is just c.
        if (s.at(i) == u'}')
            taking = true;
        if (s.at(i) != u'"')
            continue;
        const qsizetype close = s.indexOf(u'"', i + 1);
        // A quote without a partner ends the scan, and the texts found so far are returned.
        if (close < 0)
            break;
        if (taking)
            out << s.mid(i + 1, close - i - 1);
        i = close;
    }
    return out;
}

struct NamedTarget {
    sis::PhoneTargetKind kind;
    QString target;
};

// The phone target a compiled statement names, by its kind; none for the
// kinds that name none (an embedded package, a header, a comment...).
std::optional<NamedTarget> phoneTargetOf(EntryKind kind, const QString &statement)
{
    using sis::PhoneTargetKind;
    switch (kind) {
    case EntryKind::CopyFile:
    case EntryKind::ExecuteFile:
    case EntryKind::OpenFile:
        // The first quoted text is the source and the second the target. value() gives an empty
        // string when there is no such text, so a short statement yields an empty target, not a
        // failed access.
        return NamedTarget{PhoneTargetKind::File, quotedTextsOf(statement, false).value(1)};
    case EntryKind::CopyLangFile:
    case EntryKind::ExecuteLangFile:
    case EntryKind::OpenLangFile:
        // The number of sources varies with the languages, so the target is found as the first
        // quoted text after the brace, not by a fixed index.
        return NamedTarget{PhoneTargetKind::File, quotedTextsOf(statement, true).value(0)};
    case EntryKind::RemovedFile:
        return NamedTarget{PhoneTargetKind::RemovedFile, quotedTextsOf(statement, false).value(1)};
    case EntryKind::ShowText:
        return NamedTarget{PhoneTargetKind::ShownFile, quotedTextsOf(statement, false).value(1)};
    case EntryKind::ShowLangText:
        return NamedTarget{PhoneTargetKind::ShownFile, quotedTextsOf(statement, true).value(0)};
    case EntryKind::Logo:
        // A logo statement carries its target as the third quoted text.
        return NamedTarget{PhoneTargetKind::ShownFile, quotedTextsOf(statement, false).value(2)};
    default:
        return std::nullopt;
    }
}

// A text as the statements' words compare: the session's characters, the
// option words as the parsers shorten them on Symbian 9, no blanks or line
// breaks.
QString comparable(const QString &text, int targetPlatform)
{
    using cv::parsers::ShorteningRows;
    QString s = cv::compiler::filterSessionText(text);
    // A typed line has no known kind, so the three sets of rows are applied in turn, and to both
    // sides of the comparison alike.
    if (targetPlatform == 1)
        for (ShorteningRows rows : {ShorteningRows::File, ShorteningRows::Text, ShorteningRows::RemovedFile})
            s = cv::parsers::applySymbian9Shortening(s, rows);
    // Without blanks, a statement typed over several lines compares equal to its compiled form on
    // one line.
    s.remove(QRegularExpression(QStringLiteral("\\s")));
    return s;
}

} // namespace

// Works in passes and returns the first fault: compile the planned script, set aside the session's
// own nodes, look for the typed words in the rest, then test each added statement against makesis
// and the phone's rules.
QString manualScriptRefusal(const ManualScriptCheck &check)
{
    cv::compiler::ScriptCompiler compiler;
    cv::compiler::CompileInput in;
    in.script = check.script;
    in.TargetPlatform = check.TargetPlatform;
    in.filters = cv::compiler::SessionFilters::allOn();
    const cv::compiler::CompileResult r = compiler.compile(in);
    if (r.status != cv::compiler::CompileStatus::Done)
        return cannotPlaceMessage(check.script);
    // A compile can finish and still have refused lines, so the status alone does not settle it.
    if (r.refusedLineCount > 0)
        return cannotPlaceMessage(r.refusedLineList());
    // The session's own lines compile back to themselves, in order: the
    // nodes between them are the text's.
    QStringList kept = check.nodeLines;
    // The replaced node is not in the planned script. Were its line kept here, next would stop at
    // it and the session lines after it would be taken for added ones.
    if (check.replaced >= 1 && check.replaced <= kept.size())
        kept.removeAt(check.replaced - 1);
    // Index of the session line awaited next. With kept lines A, C and compiled nodes A, X, C, A
    // and C advance it and X goes to added.
    qsizetype next = 0;
    QList<cv::compiler::EntryRecord> added; // the text's statements as the compile took them
    QString addedWords;
    for (int i = 1; i <= r.tree.count(); ++i) {
        const cv::compiler::EntryRecord e = r.tree.entry(i);
        if (next < kept.size() && cv::parsers::trimBlanks(e.statement) == kept.at(next)) {
            ++next;
            continue;
        }
        added << e;
        addedWords += comparable(e.statement, check.TargetPlatform);
    }
    // Every word typed is in a statement: the first line whose words the
    // statements do not hold is named.
    QString typed;
    // The lines are joined up before each comparison because a statement may span several of them.
    // If the added words are "abcd", the lines "ab" and "cd" are tested as "ab" and then "abcd"; a
    // line "cx" in second place would be the one named. A blank line adds nothing and so cannot
    // fail by itself.
    for (const QString &line : cv::compiler::normalizeLineEnds(check.text).split(kCrLf)) {
        typed += comparable(line, check.TargetPlatform);
        if (!addedWords.startsWith(typed, Qt::CaseInsensitive))
            return cannotPlaceMessage(cv::parsers::trimBlanks(line));
    }
    for (const cv::compiler::EntryRecord &e : std::as_const(added)) {
        // As makesis reads it.
        if (const QString why = makesis::statementRefusal(e.kind, e.statement, check.TargetPlatform); !why.isEmpty())
            return QStringLiteral("makesis refuses this entry: ") + why + kCrLf + cv::parsers::trimBlanks(e.statement);
        // Kinds that name no phone target are done once makesis's rules have passed.
        const std::optional<NamedTarget> t = phoneTargetOf(e.kind, e.statement);
        if (!t)
            continue;
        if (const QString why = targetRefusal(sis::phoneTargetFault(t->kind, t->target)); !why.isEmpty())
            return why + kCrLf + e.statement;
    }
    return {};
}

} // namespace entryeditor

#include "entryeditor/EntryEditorHost.h"
#include "platform/UserInteraction.h"

namespace entryeditor {

// Nothing in the session changes until both checks are over. From there the order counts: the undo
// snapshot has to be taken before the new script is rendered.
PlacementOutcome placeStatement(EntryEditorHost &host, const QString &statement, int kind, PlacementMode mode)
{
    if (host.IsCompiling())
        return PlacementOutcome::Busy;
    if (statement.isEmpty())
        return PlacementOutcome::NothingToPlace;
    // Manual scripts pass this check untested; theirs needs the planned script and follows below.
    if (!statementCompilesBack({statement, kind, host.TargetPlatform(), host.LanguageStatement()})) {
        MsgBox(cannotPlaceMessage(statement), MsgButtons::Ok, MsgIcon::Exclamation, QStringLiteral("Corvane"));
        return PlacementOutcome::Refused;
    }
    const cv::compiler::EntryTree &tree = host.entries();
    const QStringList nodeLines = nodeLinesOf(tree);
    const PlacementMode placed = modeOfButton(mode, tree.count());
    const PlacementPlan plan = planPlacement(nodeLines, host.SelectedNodeIndex(), statement, placed);
    // Typed text places whole or not at all: no line of it is left out unnamed.
    if (kind == ManualScriptKind && plan.script) {
        // Uses the mode after modeOfButton, so a Replace on an empty tree counts as an Append and
        // drops no node.
        const int replaced = placed == PlacementMode::Replace ? host.SelectedNodeIndex() : 0;
        if (const QString why = manualScriptRefusal({nodeLines, replaced, *plan.script, host.TargetPlatform(), statement});
            !why.isEmpty()) {
            MsgBox(why, MsgButtons::Ok, MsgIcon::Exclamation, QStringLiteral("Corvane"));
            return PlacementOutcome::Refused;
        }
    }
    if (plan.markChanged)
        host.setSessionSaved(false);
    if (plan.snapshot)
        host.SaveUndo();
    if (plan.script)
        host.Render(*plan.script);
    // Set once more after the render, so the session ends unsaved even if rendering touches the
    // flag.
    if (plan.markChanged)
        host.setSessionSaved(false);
    return PlacementOutcome::Placed;
}

} // namespace entryeditor
