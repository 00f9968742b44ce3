/*
 * Returns a session to a known starting point, with what gets cleared held as data and not spread
 * over the callers. resetListFor picks a ResetList for the caller, and resetSessionState walks
 * that list over the SessionState, clearing values first and compiling afterwards. The compile
 * goes through compileInto, which feeds the session's own state and held statements back in, so
 * the clears have to come before it. Flags for tabs, buttons, the window caption and the undo work
 * file are not acted on in resetSessionState; they are left for its caller to carry out.
 */
#include "session/SessionReset.h"

#include <QFile>

namespace session {

namespace {

ResetList openList()
{
    ResetList l;
    l.clearHeaderValues = true;
    l.hideExtractButton = true;
    l.clearStubSis = true;
    l.clearExtractableFiles = true;
    l.clearOpenedSisPath = true;
    l.clearProjectProperties = true;
    l.clearTabs = true;
    // A set but empty caption blanks tab 0. Leaving the optional unset would keep the old caption
    // instead.
    l.tabCaption = QString();
    l.clearHeldVendorAndLogo = true;
    l.deleteUndoWorkFile = true;
    l.resetUndo = true;
    l.setEditMode = true;
    return l;
}

// Much shorter than the open list: tabs, project properties, undo position and the opened SIS path
// all keep their values here.
ResetList commandLineList()
{
    ResetList l;
    l.clearHeaderValues = true;
    l.clearHeldVendorAndLogo = true;
    l.setEditMode = true;
    return l;
}

ResetList closeSessionList()
{
    ResetList l;
    l.clearHeaderValues = true;
    l.clearEditedStatement = true;
    l.clearSessionFilePath = true;
    l.captionCorvane = true;
    l.clearExtractableFiles = true;
    l.hideExtractButton = true;
    l.compileEmptyScript = true;
    l.deleteUndoWorkFile = true;
    l.resetUndo = true;
    l.clearProjectProperties = true;
    l.releaseFileBytes = true;
    l.clearTabs = true;
    l.tabCaption = QString(13, QLatin1Char(' '));
    return l;
}

// Built from closeSessionList, so a step added there applies here too; the one difference is that
// this list also turns edit mode on.
ResetList closeCommandList()
{
    ResetList l = closeSessionList();
    l.setEditMode = true;
    return l;
}

ResetList newSessionList()
{
    ResetList l;
    l.clearHeaderValues = true;
    l.newSession = true;
    l.clearTabs = true;
    l.clearStubSis = true;
    l.setEditMode = true;
    l.clearExtractableFiles = true;
    l.clearOpenedSisPath = true;
    l.hideExtractButton = true;
    l.clearHeldVendorAndLogo = true;
    l.deleteUndoWorkFile = true;
    l.resetUndo = true;
    l.clearProjectProperties = true;
    l.releaseFileBytes = true;
    return l;
}

} // namespace

// The lists are built once, on the first call, and live until the program ends, so callers may
// keep the reference. A value outside the enumerators gets the open list.
const ResetList &resetListFor(ResetCaller caller)
{
    static const ResetList open = openList();
    static const ResetList commandLine = commandLineList();
    static const ResetList closeSession = closeSessionList();
    static const ResetList newSession = newSessionList();
    static const ResetList closeCommand = closeCommandList();
    switch (caller) {
    case ResetCaller::OpenByType:
        return open;
    case ResetCaller::CommandLine:
        return commandLine;
    case ResetCaller::CloseSession:
        return closeSession;
    case ResetCaller::NewSession:
        return newSession;
    case ResetCaller::CloseCommand:
        return closeCommand;
    }
    return open;
}

// Lines are joined with CRLF and the last one gets none. Platform 0 gives four lines, the three
// common ones and one product line; any other platform gives six, because two vendor lines come
// before its product line.
QString newSessionScript(const QString &defaultPackageName, int targetPlatform)
{
    QStringList lines;
    lines.append(QStringLiteral(";Session "));
    lines.append(QStringLiteral("&EN "));
    lines.append(QStringLiteral("#{\"") + defaultPackageName + QStringLiteral("\"}, (0x01000000),1,0,0,TYPE=SISAPP"));
    if (targetPlatform != 0) {
        lines.append(QStringLiteral(" %{\"Vendor EN\"}"));
        lines.append(QStringLiteral(" :\"Vendor\""));
        lines.append(QStringLiteral(" [0x101F7961],0,0,0,{\"Series60ProductID\"}   "));
    } else {
        lines.append(QStringLiteral(" (0x101F6F88),0,0,0,{\"Series60ProductID\"}   "));
    }
    return lines.join(QStringLiteral("\r\n"));
}

bool resetSessionState(SessionState &s, const ResetList &l, const SessionEnvironment &env,
                       const QString &defaultPackageName)
{
    // Whatever comes next is another session: its first build asks before
    // it replaces a file, also the one this session built.
    s.BuiltTargetPath.clear();
    if (l.clearSessionFilePath)
        s.SessionFilePath.clear();
    if (l.clearStubSis)
        s.IsStubSis = false;
    if (l.clearOpenedSisPath)
        s.OpenedSisPath.clear();
    if (l.clearExtractableFiles)
        s.ExtractableFileCount = 0;
    if (l.clearProjectProperties) {
        s.LastBuilt.clear();
        s.ProjectName.clear();
        s.ProjectDescription.clear();
        s.ProjectOwner.clear();
        // The target is the session's own: a package file keeps none, so
        // the one before would otherwise be built over.
        s.TargetSisFile.clear();
    }
    // Has to run before the newSession block, which fills the language and component values into
    // the same state; clearing later would wipe them.
    if (l.clearHeaderValues) {
        // A compile keeps the product UID, the signing values and the
        // statements it last read for the next compile of the same session;
        // they are not the next session's.
        s.state = {};
        s.held = {};
        s.SignatureAlgorithm = 0;
    }
    if (l.clearHeldVendorAndLogo) {
        s.state.LogoStatement.clear();
        s.state.LocalizedVendorStatement.clear();
        s.state.UniqueVendorStatement.clear();
    }
    if (l.resetUndo) {
        s.UndoIndex = 0;
        s.UndoTop = 0;
        s.LastUndoOperation.clear();
        // An empty history also has an empty name, so the next snapshot takes a new name and no
        // slot written by the previous session can be loaded.
        s.UndoFiles = {};
    }
    if (l.setEditMode)
        s.IsEditMode = true;
    // TargetPlatform is not reset by any list, so a new session stays on the platform in use. With
    // the name "Unnamed", platform 0 gives the output "Unnamed.sis" and any other gives
    // "Unnamed.sisx".
    if (l.newSession) {
        s.OutputSisPath = defaultPackageName + (s.TargetPlatform != 0 ? QStringLiteral(".sisx") : QStringLiteral(".sis"));
        s.SessionFilePath = defaultPackageName;
        s.SessionTabCaption = defaultPackageName;
        s.state.LanguageCount = 1;
        s.state.LanguageCodes = {QStringLiteral("EN")};
        s.state.LanguageNames = {QStringLiteral("British English")};
        s.state.ComponentNames = {defaultPackageName};
        s.state.SignatureStatement.clear();
        s.state.SignatureCount = 0;
        s.state.KeyPassword.clear();
        // Selection and baseline are inputs of the compile below, so they go back to 0 before it
        // and not after.
        s.SelectedNodeIndex = 0;
        s.ScriptLengthBaseline = 0;
        s.SessionScript = newSessionScript(defaultPackageName, s.TargetPlatform);
        // The script passed is the very field compileInto overwrites; this works because
        // compileInto copies it into its input before it assigns anything.
        if (!compileInto(s, s.SessionScript, env))
            return false;
    }
    if (l.compileEmptyScript) {
        if (!compileInto(s, QString(), env))
            return false;
    }
    // Comes last, so a compile that did not finish returns with the caption untouched. The new
    // session list leaves this unset, which keeps the package name given as caption above.
    if (l.tabCaption)
        s.SessionTabCaption = *l.tabCaption;
    return true;
}

// The path is plain concatenation, so toolFolder must end in a slash. Numbered snapshots such as
// "undo1-<history>.tmp" have other names and are not touched. A failed removal is not reported.
void deleteUndoWorkFile(const QString &toolFolder)
{
    const QString path = toolFolder + QStringLiteral("undo.tmp");
    if (QFile::exists(path))
        QFile::remove(path);
}

} // namespace session
