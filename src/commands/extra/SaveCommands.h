#pragma once
// Save Session and Save Session As on the live session. The form of the
// file follows the chosen name alone: "cpf" a package file, "csd" a session
// file, anything else PKG text. Both commands change the session's path,
// caption and saved flag only when the file was really written.
//
//   SaveSteps steps{[&] { window.runCommand("mnEditMode_Click"); }};
//   if (saveSession(form.session, SaveCommand::Save, version, steps).written) ...

#include "platform/UserInteraction.h"
#include "session/SessionState.h"

#include <QString>

#include <functional>

namespace commands {

enum class SessionForm { PackageFile, SessionFile, PkgText };

// By the last three characters, lowercased; no test for a dot before them.
SessionForm sessionFormOf(const QString &fileName);

// A path the session can be written to without asking: an absolute path.
// A bare name ("Unnamed") or "" goes through the dialog.
bool isDrivePath(const QString &path);

// The save dialog as both commands set it up: title, the four filter rows,
// the session's path as the name, the row by the path's ending (0-based:
// "pkg" row 2, "csd" row 1, anything else row 0). The dialog asks the
// replace question about the name it gives (finishSaveAnswer).
FileDialogRequest saveDialogRequest(const QString &sessionFilePath);

// The marker line a PKG text saved through the dialog starts with.
QString platformMarkerLine(int targetPlatform);

// The bytes of a session saved as PKG text: the marker line when asked
// for, the script, CR LF after each.
QByteArray pkgTextBytes(const QString &script, int targetPlatform, bool withMarker);

QString replaceQuestion(const QString &path);

enum class SaveCommand { Save, SaveAs };

struct SaveSteps {
    // Runs once the dialog's answer stands, before anything is written
    // (the main window switches to Edit Mode).
    std::function<void()> editMode;
    // A path chosen in the dialog that must not be written (it holds
    // another package of the session): true refuses it, after its own
    // message; nothing is written.
    std::function<bool(const QString &path)> refused;
};

struct SaveOutcome {
    bool written = false;  // the session's file was written
    bool viaDialog = false;
};

// Runs the command on `s`. On success: SessionFilePath the written name,
// SessionTabCaption its file name as it exists on disk, IsSessionSaved
// set. On cancel, a refusal or a failed write nothing in `s` changes (the
// writers and the lock test show their own messages).
SaveOutcome saveSession(session::SessionState &s, SaveCommand command, const QString &programVersion,
                        const SaveSteps &steps = {});

} // namespace commands
