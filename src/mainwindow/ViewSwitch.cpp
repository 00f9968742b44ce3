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

} // namespace mainwindow
