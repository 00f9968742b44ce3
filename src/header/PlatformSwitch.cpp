/*
 * Works out what a change of target platform means, as a plan for the main window and as rewritten
 * or compared script statements. Both plan functions build on effectsOf(), so captions and extract
 * controls follow the platform in the same way for each. On the script side, productLinesFor()
 * carries product lines over to the other form, while statementsLostBySwitch() makes a trial
 * compile whose losses lostStatementsQuestion() puts into words. The functions at the end act on
 * files in the tool folder directly.
 */
#include "header/PlatformSwitch.h"

#include "header/HeaderTables.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QStringList>

namespace header {

using namespace Qt::StringLiterals;

namespace {

// Any platform number other than 0 counts as 1. Fields not set here keep the defaults of
// PlatformPlan, which is how planUpdateInfo() ends up with no closing, reset, filling or layout.
PlatformPlan effectsOf(int platform)
{
    PlatformPlan p;
    p.targetPlatform = platform == 0 ? 0 : 1;
    p.platformCaption = p.targetPlatform == 0 ? u"    Series60 1st and 2nd Edition"_s : u"        Series60 3rd Edition"_s;
    p.extractMenusEnabled = p.targetPlatform == 0;
    p.hideExtractButton = p.targetPlatform == 1;
    return p;
}

using cv::compiler::EntryKind;

// Kinds that a platform keeps in another form count as one.
EntryKind kindClass(EntryKind kind)
{
    return kind == EntryKind::Properties ? EntryKind::Capabilities : kind;
}

QString compact(const QString &statement)
{
    // Case, spaces and tabs are dropped so that a statement merely written out differently by the
    // new compile still matches: "a, b" and "A,B" both become "A,B".
    QString s = statement.toUpper();
    s.remove(u' ');
    s.remove(u'\t');
    return s;
}

void removeIn(const QString &folder, const QString &name)
{
    // QDir takes an empty path as the current directory, so without this check the file would be
    // looked for, and deleted, there.
    if (folder.isEmpty())
        return;
    const QString path = QDir(folder).filePath(name);
    if (QFile::exists(path))
        QFile::remove(path);
}

} // namespace

PlatformPlan planPlatformOk(int chosen, int current, bool form2Visible, const QString &form2Caption)
{
    PlatformPlan p = effectsOf(chosen);
    // Both sides are reduced to 0 or 1 before comparing, so a session value of 2 with 1 chosen is
    // no change.
    p.changing = p.targetPlatform != (current == 0 ? 0 : 1);
    static const QStringList headerCaptions{u"Package Info"_s, u"Package Name"_s, u"Prerequisites"_s,
                                            u"Vendor and Logo"_s, u"Vendor / Logo (Series60 3rd edition only)"_s};
    // The header window is recognised by its caption alone, matched exactly. A caption changed in
    // the window must be changed in this list too, or the window stays open across the switch.
    p.closeHeader = p.changing && form2Visible && headerCaptions.contains(form2Caption);
    if (p.closeHeader)
        p.closeHeaderMessage = form2Caption + u" window need to be closed due to platform change"_s;
    p.resetExtractableCount = true;
    p.autoFill = p.changing;
    p.layOut = true;
    return p;
}

PlatformPlan planUpdateInfo(int targetPlatform, bool extractionOffered)
{
    PlatformPlan p = effectsOf(targetPlatform);
    p.setsExtractControls = !extractionOffered;
    return p;
}

QString productLineFor(const QString &statement, int platform)
{
    qsizetype open = 0;
    while (open < statement.size() && statement.at(open).isSpace())
        ++open;
    if (open >= statement.size() || (statement.at(open) != u'(' && statement.at(open) != u'['))
        return statement;
    // Either closing bracket ends the UID, whichever kind opened it. A line without one is
    // returned as it came.
    qsizetype close = open + 1;
    while (close < statement.size() && statement.at(close) != u')' && statement.at(close) != u']')
        ++close;
    if (close >= statement.size())
        return statement;
    QString s = statement;
    // One character replaces another, so open and close still point at the brackets when the UID
    // is cut out below.
    s[open] = platform == 0 ? u'(' : u'[';
    s[close] = platform == 0 ? u')' : u']';
    // A line naming only the other platform's default product, as a new
    // session writes it, is no choice of the user: it becomes this
    // platform's default (that product does not exist on this platform).
    QString rest;
    // Spaces are taken out of the rest so that the pattern needs to know one spelling only: ", 0,
    // 0, 0, {...}" is tested as ",0,0,0,{...}".
    for (QChar c : s.mid(close + 1))
        if (!c.isSpace())
            rest += c;
    static const QRegularExpression defaultRest(u"^,0,0,0,\\{\"Series60ProductID\"(,\"Series60ProductID\")*\\}$"_s);
    const QString uid = s.mid(open + 1, close - open - 1).trimmed();
    // Both tests are needed: the other platform's default UID with version 1,0,0 does not match
    // the pattern and keeps its UID. The replacement comes last because a UID of another length
    // would shift the closing bracket.
    if (uid.compare(defaultProductUid(platform == 0 ? 1 : 0), Qt::CaseInsensitive) == 0 && defaultRest.match(rest).hasMatch())
        s.replace(open + 1, close - open - 1, defaultProductUid(platform));
    return s;
}

QString productLinesFor(const QString &script, const cv::compiler::EntryTree &tree, int platform)
{
    QStringList lines = script.split(u"\r\n"_s);
    // Nodes count from 1 and lines from 0. A line is rewritten only if it equals its node's
    // statement, so a script edited since the compile does not get the wrong line changed.
    for (int n = 1; n <= tree.count() && n <= lines.size(); ++n)
        if (tree.node(n).kind == EntryKind::ProductId && lines[n - 1] == tree.node(n).statement)
            lines[n - 1] = productLineFor(lines[n - 1], platform);
    return lines.join(u"\r\n"_s);
}

QStringList statementsLostBySwitch(const cv::compiler::EntryTree &tree, cv::compiler::CompileInput current,
                                   int platform)
{
    // The input was passed by value, so the trial platform and the cleared cancel pointer do not
    // reach the caller's copy.
    current.TargetPlatform = platform == 0 ? 0 : 1;
    current.cancelRequested = nullptr;
    cv::compiler::ScriptCompiler compiler;
    const cv::compiler::CompileResult r = compiler.compile(current);
    // A compile that does not finish yields an empty list, the same result as nothing lost.
    if (r.status != cv::compiler::CompileStatus::Done)
        return {};
    // Per kind, the statements the new compile keeps; what it keeps in
    // another form is matched by number once the same texts are taken.
    QHash<EntryKind, QStringList> kept;
    for (const cv::compiler::EntryNode &n : r.tree.nodes())
        kept[kindClass(n.kind)] << compact(n.statement);
    QList<int> unmatched;
    // Exact matches are taken in a pass of their own first. Say the old tree has A and B of one
    // kind and the new one B and C: B pairs with B, then A is paired with the leftover C and
    // nothing is lost. If the new tree had only B, A would be lost.
    for (int i = 1; i <= tree.count(); ++i) {
        const cv::compiler::EntryNode &n = tree.node(i);
        QStringList &same = kept[kindClass(n.kind)];
        // removeOne uses up a single match, so two equal old statements need two in the new tree.
        if (!same.removeOne(compact(n.statement)))
            unmatched << i;
    }
    QStringList lost;
    for (int i : std::as_const(unmatched)) {
        QStringList &same = kept[kindClass(tree.node(i).kind)];
        if (!same.isEmpty())
            same.removeFirst(); // kept, in another form
        else
            lost << tree.node(i).statement;
    }
    return lost;
}

QString lostStatementsQuestion(int platform, const QStringList &lost)
{
    const int shown = 10;
    QStringList lines = lost.mid(0, shown);
    // With 12 lost statements, ten are listed and the last line reads "... and 2 more".
    if (lost.size() > shown)
        lines << u"... and %1 more"_s.arg(lost.size() - shown);
    const QString name = platform == 0 ? u"Series60 1st and 2nd Edition"_s : u"Series60 3rd Edition"_s;
    return name + u" cannot hold these statements of the session; they will be removed:\r\n\r\n"_s
        + lines.join(u"\r\n"_s) + u"\r\n\r\nChange the device platform?"_s;
}

QString makesisToolPath(const QString &toolFolder)
{
    return QDir(toolFolder).filePath(u"makesis"_s);
}

void deleteMakesisTool(const QString &toolFolder)
{
    if (!toolFolder.isEmpty() && QFile::exists(makesisToolPath(toolFolder)))
        QFile::remove(makesisToolPath(toolFolder));
}

void deleteWorkFiles(const QString &toolFolder)
{
    removeIn(toolFolder, u"pi.tmp"_s);
    removeIn(toolFolder, u"ci.tmp"_s);
}

} // namespace header
