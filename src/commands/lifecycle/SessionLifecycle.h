#pragma once
// New Session, Close Session and the main window's close guard, as
// decisions on the session state. Questions go through the user-interaction
// interface; the window carries out its own steps afterwards.
//
//   if (commands::newSession(session, host, env, defaultName) == commands::Outcome::Done)
//       ... the window's steps ...

#include "session/OpenByType.h"
#include "session/SessionState.h"

#include <QString>

#include <functional>

namespace commands {

enum class Outcome {
    Done,      // the command ran
    Refused,   // a window that must be closed first is open (message shown)
    Cancelled, // a window kept its unplaced input, the save prompt was cancelled, or the save did not happen
};

enum class PromptBlanks { One, Two };

// The save question for a changed session. Asks nothing for no session or a
// saved one. Yes saves through `save`; the command goes on only when that
// saved. After Yes (saved) or No the session counts as saved.
Outcome offerToSave(session::SessionState &s, PromptBlanks blanks, const std::function<bool()> &save);

// New Session's refusals, the windows' unplaced input, its prompt and the reset of the session state
// with the new script compiled once. Also sets NamelessFileCounter to 0.
Outcome newSession(session::SessionState &s, session::OpenHost &host, const session::SessionEnvironment &env,
                   const QString &defaultPackageName);

// What the close guard looks at.
struct CloseGuardInput {
    bool IsExtracting = false;
    QString SessionFilePath;
    bool SessionFileRemoved = false; // removed outside since it was read or written
    bool IsSessionSaved = true;
    bool IsBuilding = false;
    bool IsBuildDone = false;
    QString OutputSisPath;
};

// What its answers set off.
struct CloseGuardActions {
    std::function<void()> abortExtraction; // IsExtractionAborted
    std::function<bool()> saveSessionAs;   // true when saved
    std::function<void()> cancelBuild;     // the build's console told to close
};

// Asks the three questions in turn; true when the window may close.
bool closeGuard(const CloseGuardInput &in, const CloseGuardActions &actions);

} // namespace commands
