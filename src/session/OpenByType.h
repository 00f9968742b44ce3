#pragma once
// Opening any file the program knows by its type, for every open entry of
// the main window. The entries differ only by the rules below (data); the
// order is one:
//   refusals, busy test, save prompt, existence, type;
//   record in the recent list; read into a candidate computed from the
//   state the reset will leave, the live session untouched;
//   on success the reset's effects, the candidate, the orderly end;
//   on failure the message and nothing else.
// An .mbm file and an unknown type never reset the session.

#include "session/PendingInput.h"
#include "session/RecentFiles.h"
#include "session/SessionReset.h"
#include "session/SessionState.h"

#include <QString>

#include <optional>

namespace session {

enum class OpenEntry {
    OpenSession,  // File > Open Session (the path comes from its dialog)
    DropOnWindow, // files dropped on the window's own surface
    DropOnFrame,  // files dropped on the frame around the views
    DropOnTree,   // files dropped on the entry tree
    CommandLine,  // the file named on the command line, at start-up
    HandOver,     // a path a second start of the program handed over
    RecentFiles,  // an item of the Recent Sessions menu
};

enum class FileType { PackageFile, SessionFile, SisFile, PkgText, Bitmap, Unknown };

// By the last characters of the path, lower-cased: ".cpf", ".csd", ".sis"
// or ".sisx", ".pkg" or ".txt", ".mbm"; anything else (also "x.sis.bak") is
// unknown.
FileType fileTypeOf(const QString &path);

enum class SavePrompt { None, OneBlank, TwoBlanks };

struct OpenEntryRules {
    bool zeroBaselineFirst = true;   // ScriptLengthBaseline 0 before anything, refusals included
    bool windowRefusals = true;      // refuse while the SIS Explorer or Batch Files is shown
    bool busyTest = true;            // stop silently while a build or compile runs
    bool waitWhileBusy = false;      // instead of stopping: open once the program is idle
    SavePrompt prompt = SavePrompt::TwoBlanks;
    bool clearStubSisBeforeChoice = false; // IsStubSis 0 after the prompt, even when nothing opens
    ResetCaller reset = ResetCaller::OpenByType;
    bool recordsRecent = true;
    bool bitmapBranch = true;        // .mbm goes to the converter; otherwise "Unknown file type."
    bool dragPauseAfterPackage = false;
    bool dragPauseAfterSession = false;
    bool dragPauseAfterText = false;
    bool sisCaptionBeforeExport = false;
    bool sisExplorerModeByLoadForm = false; // general\loadform "1" or "2" reads a SIS file in explorer mode
    bool markSavedAtEnd = false;     // IsSessionSaved -1 at the end, whatever happened
    bool namesFileInFailures = false; // a failure's message names the file (see namedOpenFailure)
};

const OpenEntryRules &rulesOf(OpenEntry entry);

// Why a file handed over by a second start cannot be opened here, "" when
// its open can be tried. The text comes from another process: only what a
// start of ours sends (an absolute path of a bounded length) naming a
// readable file of a type the hand-over opens is tried.
QString handOverRefusal(const QString &path);

// A failure's message that names its file: "Error opening file: <path>",
// a line break and the message, unless the message names the file itself.
// For opens the user did not start in this window (a hand-over).
QString namedOpenFailure(const QString &path, const QString &message);
// The same for a short reason of the hand-over's ("not a file"), made a
// sentence.
QString namedRefusal(const QString &path, const QString &why);
// A message without such a first line: the reason alone.
QString openFailureReason(const QString &message);

// The main window's side of an open.
class OpenHost
{
public:
    virtual ~OpenHost() = default;
    virtual bool isSisExplorerVisible() const = 0;
    virtual bool isBatchFilesVisible() const = 0;
    virtual bool isBusy() const = 0; // a build or a compile runs
    // Save Session; true only when the session was saved.
    virtual bool saveSession() = 0;
    // Input the windows hold and the session lacks, placed before the save
    // question asks about the session (PendingInput.h); false: cancelled.
    virtual bool placePendingInput(PendingInput::Use) { return true; }
    // The Open dialog of Open Session; nullopt when cancelled.
    virtual std::optional<QString> chooseFile() { return std::nullopt; }
    // See PlatformQuestion (PkgTextFile.h).
    virtual std::optional<int> askPlatform(int currentPlatform) = 0;
    // The SIS branch: the SIS readers fill the candidate (rebuilt script
    // compiled, mode, panels). False when nothing could be read; the readers
    // report their own failures. The candidate's OpenedSisPath comes in as
    // path; the host sets it to the path actually read (a renamed file's
    // new path), which then names the session.
    virtual bool openSisPackage(const QString &path, bool explorerMode, SessionState &candidate) = 0;
    // The recent list changed: show it in the menu.
    virtual void recentFilesChanged(const QStringList &items) = 0;
    // The reset's effects outside the session state (tabs, extract button,
    // released file bytes), just before the candidate becomes the session.
    virtual void applyResetEffects(const ResetList &list) = 0;
    // The reader refused the file and said so with this message.
    virtual void openFailed(const QString &message) { (void)message; }
    // The orderly end after the new session is in place: menus, views,
    // status, the loading timer, the platform refresh, the drag pause.
    virtual void sessionOpened(FileType type, bool dragPause) = 0;
    // An .mbm file: start the converter (OpenMBM).
    virtual void openBitmap(const QString &path) = 0;
};

struct OpenRequest {
    OpenEntry entry = OpenEntry::DropOnTree;
    // The path (drops: the last file of the list; nullopt when the drop held
    // no file list). Double quotes are removed for the command line and the
    // hand-over. Unused for Open Session, whose dialog gives it.
    std::optional<QString> path;
    // general\loadform: the command line opens only when it reads 0; the
    // hand-over reads a SIS file in explorer mode when it is "1" or "2".
    QString loadForm = QStringLiteral("0");
};

enum class OpenOutcome {
    Refused,        // explorer or Batch Files shown: message
    Busy,           // a build or compile runs: nothing done
    Deferred,       // hand-over while busy: ask again when idle
    Cancelled,      // a window's unplaced input, the save prompt, the dialog or the platform question
    SaveFailed,     // Yes to the prompt, but the session was not saved
    NothingToOpen,  // no path, a folder or a missing file
    UnknownType,    // message
    Bitmap,         // handed to the converter
    Failed,         // the reader refused the file (its message shown)
    Opened,
};

// What an open that said nothing of its failure leaves to its caller to
// say, as a short reason: "not a file" (or the system's reason) for a file
// it found nothing to open in, "the file could not be opened" for a failure
// without words; "" when the open said it itself or nothing failed.
QString unsaidOpenFailure(const QString &path, OpenOutcome outcome, const QString &failure);

OpenOutcome OpenByType(const OpenRequest &request, SessionState &live, OpenHost &host,
                       const SessionEnvironment &env, RecentFiles &recent,
                       const QString &defaultPackageName = QStringLiteral("Unnamed"));

} // namespace session
