/*
 * Pure decisions about moving between the two views; nothing is kept from one call to the next.
 * asksLengthQuestion comes first and its answer feeds switchTarget. For text edited in the text
 * view, the result of treeReturn feeds typedTextStep, and where that says Ask, typedTextAnswer
 * turns the reply into an action.
 */
#include "mainwindow/ViewSwitch.h"

namespace mainwindow {

bool asksLengthQuestion(const SwitchInput &in)
{
    // Strictly greater: a script of 65535 characters switches without a question, one of 65536
    // asks.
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

TreeReturn treeReturn(bool editMode, const QString &shownScript, const QString &textValue)
{
    if (!editMode)
        return TreeReturn::NoComparison;
    // Exact: a change of letter case alone is a change to keep.
    return shownScript == textValue ? TreeReturn::Unchanged : TreeReturn::AskRecompile;
}

QString recompileScript(const QString &textValue)
{
    return QStringLiteral("  ") + textValue + QStringLiteral("  ");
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
    // Whatever is not Yes or No, Cancel included, leaves the typed text alone.
    default:
        return TypedTextAction::Keep;
    }
}

} // namespace mainwindow
