#pragma once
// The session resets. Opening a file, the command line's open, the
// close that other windows ask for, New Session and Close Session each clear
// a different set of values on purpose; one reset carries the shared steps
// and takes its caller's list as data.

#include "session/SessionState.h"

#include <QString>

#include <optional>

namespace session {

enum class ResetCaller {
    OpenByType,   // every open entry but the command line, before the new file
    CommandLine,  // the open of the file named on the command line
    CloseSession, // the close run when the SIS Explorer or Batch Files closes
    NewSession,   // the New Session command
    CloseCommand, // the Close Session command
};

struct ResetList {
    // Values of the session state.
    bool clearSessionFilePath = false;
    bool newSession = false;             // SessionFilePath and the rest of a fresh session
    bool clearStubSis = false;
    bool clearOpenedSisPath = false;
    bool clearExtractableFiles = false;
    bool clearProjectProperties = false; // LastBuilt, ProjectName, ProjectDescription, ProjectOwner, TargetSisFile
    bool clearHeldVendorAndLogo = false; // LogoStatement, LocalizedVendorStatement, UniqueVendorStatement
    // Another session takes the place of this one: the parsed package state,
    // the held statements and the signing algorithm start as in a fresh
    // program, and the header pages drop what they show.
    bool clearHeaderValues = false;
    bool resetUndo = false;              // UndoIndex 0, UndoTop 0, LastUndoOperation "", a new history
    bool setEditMode = false;
    bool compileEmptyScript = false;
    std::optional<QString> tabCaption;   // caption of tab 0 afterwards (unset: unchanged)

    // Effects outside the session state.
    bool deleteUndoWorkFile = false;     // "undo.tmp" in the tool folder
    bool clearTabs = false;              // one package tab left, the active tab 0
    bool hideExtractButton = false;
    bool clearEditedStatement = false;
    bool releaseFileBytes = false;
    bool captionCorvane = false;         // the main window's caption becomes "Corvane"
};

const ResetList &resetListFor(ResetCaller caller);

// The script of a new session for a platform.
QString newSessionScript(const QString &defaultPackageName, int targetPlatform);

// Applies the caller's list to the session state (the compile of the empty
// or new script included). Leaves every value the list does not name, but
// BuiltTargetPath, which every reset clears.
// False when a compile the list asks for did not run to its end.
bool resetSessionState(SessionState &s, const ResetList &list, const SessionEnvironment &env,
                       const QString &defaultPackageName = QStringLiteral("Unnamed"));

// Deletes "undo.tmp" in the tool folder when it is there.
void deleteUndoWorkFile(const QString &toolFolder);

} // namespace session
