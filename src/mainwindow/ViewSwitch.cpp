#include "mainwindow/ViewSwitch.h"

namespace mainwindow {

bool asksLengthQuestion(const SwitchInput &in)
{
    return in.switchEnabled && in.scriptLength > kTextViewLimit && !in.pkgView;
}

SwitchTarget switchTarget(const SwitchInput &in, bool lengthQuestionAsked, bool lengthAnswerYes)
{
    if (!in.switchEnabled)
        return SwitchTarget::None;
    bool pkgView = in.pkgView;
    if (lengthQuestionAsked && !lengthAnswerYes)
        pkgView = true; // No: the tree branch keeps the tree view
    if (in.treeEmpty || in.textEmpty)
        return SwitchTarget::None;
    return pkgView ? SwitchTarget::TreeView : SwitchTarget::TextView;
}

TreeReturn treeReturn(bool editMode, int currentTab, const QString &sessionScript, const QString &textValue)
{
    if (!editMode || currentTab != 0)
        return TreeReturn::NoComparison;
    // Exact: a change of letter case alone is a change to keep.
    return sessionScript == textValue ? TreeReturn::Unchanged : TreeReturn::AskRecompile;
}

QString recompileScript(const QString &textValue)
{
    return QStringLiteral("  ") + textValue + QStringLiteral("  ");
}

namespace {

QString comparable(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (!c.isSpace())
            out += c.toCaseFolded();
    return out;
}

} // namespace

QStringList refusedLines(const QString &typed, const QString &compiled)
{
    const QString kept = comparable(compiled);
    QStringList refused;
    qsizetype from = 0;
    const QString lines = QString(typed).replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
    for (const QString &line : lines.split(u'\n')) {
        QString key = comparable(line);
        if (key.isEmpty())
            continue;
        // A line with a pair of quotes is compared up to its last quote.
        if (key.count(u'"') >= 2)
            key.truncate(key.lastIndexOf(u'"') + 1);
        const qsizetype at = kept.indexOf(key, from);
        if (at < 0) {
            refused << line;
            continue;
        }
        from = at + key.size();
    }
    return refused;
}

TypedTextStep typedTextStep(TreeReturn ret, const QStringList &refused)
{
    if (ret != TreeReturn::AskRecompile)
        return TypedTextStep::Nothing;
    return refused.isEmpty() ? TypedTextStep::Take : TypedTextStep::Ask;
}

TypedTextAction typedTextAnswer(MsgAnswer answer)
{
    switch (answer) {
    case MsgAnswer::Yes:
        return TypedTextAction::Take;
    case MsgAnswer::No:
        return TypedTextAction::PutBack;
    default:
        return TypedTextAction::Keep;
    }
}

} // namespace mainwindow
