/*
 * Decides whether the current session may give way to a new one and whether the main window may
 * close. Questions go through MsgBox, and the effects go through the host or the callbacks passed
 * in. newSession relies on offerToSave for its save question, while closeGuard asks its own from a
 * copied input and leaves the session state alone.
 */
#include "commands/lifecycle/SessionLifecycle.h"

#include "platform/UserInteraction.h"
#include "session/FileOnDisk.h"
#include "session/SessionReset.h"
#include "shell/Module1.h"

namespace commands {

namespace {
const QString kTitle = QStringLiteral("Corvane");
}

Outcome offerToSave(session::SessionState &s, PromptBlanks blanks, const std::function<bool()> &save)
{
    if (!session::savePromptDue(s))
        return Outcome::Done;
    const MsgAnswer a = MsgBox(session::saveQuestion(s, blanks == PromptBlanks::Two), MsgButtons::YesNoCancel,
                               MsgIcon::Exclamation, kTitle);
    if (a == MsgAnswer::Cancel)
        return Outcome::Cancelled;
    // A Yes goes on only when the changes are safe on disk.
    if (a == MsgAnswer::Yes && !(save && save()))
        return Outcome::Cancelled;
    // Reached after No as well: the changes are given up, and the close guard, which tests this
    // flag, does not ask about them again.
    s.IsSessionSaved = true;
    return Outcome::Done;
}

Outcome newSession(session::SessionState &s, session::OpenHost &host, const session::SessionEnvironment &env,
                   const QString &defaultPackageName)
{
    // The refusals come before any question is asked and before the session is changed.
    if (host.isSisExplorerVisible()) {
        MsgBox(QStringLiteral("Please close SIS Explorer window before proceed"), MsgButtons::Ok, MsgIcon::Exclamation,
               kTitle);
        return Outcome::Refused;
    }
    if (host.isBatchFilesVisible()) {
        MsgBox(QStringLiteral("Please close Batch Files window before proceed"), MsgButtons::Ok, MsgIcon::Exclamation,
               kTitle);
        return Outcome::Refused;
    }
    // Placed before the save question, so that the question takes this input into account.
    if (!host.placePendingInput(session::PendingInput::Use::Replace))
        return Outcome::Cancelled;
    if (offerToSave(s, PromptBlanks::Two, [&host] { return host.saveSession(); }) != Outcome::Done)
        return Outcome::Cancelled;
    // The last point where the command can stop is behind; from here the old state is replaced.
    Module1::NamelessFileCounter = 0;
    const session::ResetList &list = session::resetListFor(session::ResetCaller::NewSession);
    session::resetSessionState(s, list, env, defaultPackageName);
    // Tabs, the extract button, "undo.tmp", the file bytes.
    host.applyResetEffects(list);
    return Outcome::Done;
}

bool closeGuard(const CloseGuardInput &in, const CloseGuardActions &actions)
{
    // Collected instead of returned at once, so a Cancel does not skip the later questions. Cancel
    // for the extraction and then No to saving still gives false.
    bool keepOpen = false;
    if (in.IsExtracting) {
        const MsgAnswer a = MsgBox(QStringLiteral("Files extraction is in progress.  Do you want to exit?"),
                                   MsgButtons::OkCancel, MsgIcon::Exclamation, kTitle);
        if (a == MsgAnswer::Cancel)
            keepOpen = true;
        else if (actions.abortExtraction)
            actions.abortExtraction();
    }
    if (!in.SessionFilePath.isEmpty() && !in.IsSessionSaved) {
        const MsgAnswer a = MsgBox(session::saveQuestion(in.SessionFilePath, in.SessionFileRemoved),
                                   MsgButtons::YesNoCancel, MsgIcon::Exclamation, kTitle);
        // A Save As that did not save keeps the window, as Cancel does.
        if (a == MsgAnswer::Cancel || (a == MsgAnswer::Yes && !(actions.saveSessionAs && actions.saveSessionAs())))
            keepOpen = true;
    }
    // This answer only decides whether cancelBuild is called; keepOpen stays as the earlier
    // answers left it.
    if (in.IsBuilding && !in.IsBuildDone) {
        const MsgAnswer a = MsgBox(QStringLiteral("The file ") + in.OutputSisPath + QStringLiteral(" is in progress.")
                                       + QStringLiteral("\r\nDo you want to cancel the process?     "),
                                   MsgButtons::YesNo, MsgIcon::Critical, kTitle);
        if (a == MsgAnswer::Yes && actions.cancelBuild)
            actions.cancelBuild();
    }
    return !keepOpen;
}

} // namespace commands
