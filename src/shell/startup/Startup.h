#pragma once
// The start of the main program, up to the choice of its first window: the
// installer values, a run of Ambrik, the work folders, the hand-over to a
// running copy, the file types and the version file. The windows are shown
// by the caller from the outcome.

#include "platform/WorkFoldersHold.h"
#include "platform/desktop/ProgramLauncher.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace Module1 {

// Full path of the deployment agent (beside the program, else in the
// install folder).
inline QString AmbrikPath;
// True from the splash's showing at start-up until the splash unloads.
inline bool SplashActive = false;
// Set before the SIS Explorer or the Batch Files window is opened alone.
inline bool IsSessionSaved = false;

// What became of a start that met a running copy.
enum class HandOver {
    None,           // no running copy: this start goes on
    Taken,          // the running copy opened the file
    BroughtToFront, // an empty command line: the running copy came to the front
    NotTaken,       // the running copy has no command box or did not answer in time
    StillEnding,    // the running copy was ending and had not ended in time
    Refused,        // the running copy cannot open the file (LastHandOverRefusal says why)
    Cancelled,      // the open was cancelled at the running copy's question
    Unanswered,     // the running copy queued the file, then stopped answering
};
inline HandOver LastHandOver = HandOver::None;
// The running copy had taken the file into its queue (the start said it
// waits) before the outcome: with HandOver::None, that copy has ended
// since and this start goes on as the copy, opening the file itself.
inline bool LastHandOverQueued = false;
// With Refused and Cancelled: the file handed over; with Refused the
// running copy's reason.
inline QString LastHandOverFile;
inline QString LastHandOverRefusal;

// The line a start that met a running copy leaves on the terminal, and
// whether it counts as done (exit status 0).
QString HandOverLine(HandOver outcome, bool withCommandLine);
inline bool HandOverDone(HandOver outcome)
{
    return outcome == HandOver::Taken || outcome == HandOver::BroughtToFront;
}
// The line said at once when the running copy has queued the file: the
// start now waits for its open.
QString HandOverWaitingLine();
// The line said when the copy that had queued the file ended before it
// opened it, and this start goes on as the copy.
QString HandOverTakenBackLine();
// Said instead when that copy ended with the display this start would show
// on (DISPLAY's value, "" when unset): nothing is opened, exit status 1.
QString HandOverDisplayGoneLine(const QString &display);

// Why the command line cannot be used as a file name ("" when it can): a
// name whose bytes are no UTF-8 text has no path this program can hold.
// `shown` is the name made absolute for messages, its bytes that are no
// text written as \xNN.
struct CommandLineName
{
    QString problem;
    QString shown;
};
// args: the arguments after the program name as the system gave them;
// folder: the working folder's bytes.
CommandLineName CheckCommandLineName(const QList<QByteArray> &args, const QByteArray &folder);
// The start's own command line, checked (set by Main from its options).
inline CommandLineName StartCommandLineName;

enum class FirstWindow {
    None,       // met a running copy (LastHandOver says how): end the program
    Splash,     // the splash window, which loads the main window hidden
    Main,       // the main window
    Explorer,   // the SIS Explorer alone (main window loaded, hidden)
    BatchFiles, // the Batch Files window alone (main window loaded, hidden)
};

struct StartupOptions
{
    // The command line: the arguments after the program name joined by one
    // blank. A running copy is handed the file it names, made absolute from
    // this start's working folder.
    QString commandLine;
    // The program file's folder ("" = the running program's own).
    QString programFolder;
    // Starts a program hidden without waiting for it; false when it cannot start.
    std::function<bool(const QString &program, const QStringList &arguments)> startHidden;
    // How long a second start keeps looking for a running copy's command box
    // that is not there yet (the copy may itself be starting).
    int handOverRetryMs = 3000;
    int handOverPollMs = 100;
    // How long a second start waits for the running copy's answer, and for
    // a copy that is ending to be gone (this start then runs itself). Once
    // the copy has queued the file, the start waits for its open as long
    // as the copy says at least this often that the file still waits.
    int handOverPatienceMs = 30000;
    // Called once the running copy has queued the file.
    std::function<void()> handOverWaiting;
    // What CheckCommandLineName found for the command line.
    CommandLineName commandLineName;
    // The Open With lookup for .sis files (step 1) and the registration of
    // the .cpf, .csd and .pkg file types (step 13); the program entry fills them.
    std::function<void()> getSisOpenWithApp;
    std::function<void()> registerFileTypes;
};

// The command line as the program was given it.
QString ProgramCommandLine();

// Runs the start-up steps and tells which window comes first.
FirstWindow Main(const StartupOptions &options);

// The deployment agent's path: folder and "Ambrik", with one "/" between
// them unless the folder already ends in one.
QString AmbrikPathIn(const QString &folder);

// The companion programs whose location the installer records in the
// per-application store (Pictomill: "Pictomill", "locate", "exe"): when the
// store has none and the program file lies in `programFolder`, its path is
// recorded there; a location already stored is kept.
void RecordCompanions(const QString &programFolder);

// Finishes or undoes every set of files a killed run left half replaced
// in the program's own folders (AppDataFolder, ToolFolder, the temp
// folder's Corvane); what was done goes to the writer's reporter and is
// returned. Main runs it once the program knows it is the running copy.
QStringList RecoverOwnFolders();

// The agents this program started that write into its work folders (the
// runs of Ambrik): its end waits for them, or ends them, before it removes
// what they write into, and a start that met a running copy waits for its
// own before it ends. KeepAgentRun ignores null.
void KeepAgentRun(const std::shared_ptr<desktop::StartedRun> &run);
inline constexpr int kAgentWaitMs = 10000;
inline constexpr int kAgentEndMs = 3000;
// Waits up to waitMs for every kept run to end, asks those left to end and
// waits up to endMs more; true when none is left running.
bool EndAgentRuns(int waitMs = kAgentWaitMs, int endMs = kAgentEndMs);

// The work folders (AppDataFolder, ToolFolder, the temp folder's Corvane)
// are the same for every copy of the program, whatever its display. Each
// process holds them from before its agent writes into them until it ends
// (a shared lock on a file beside them); a start waits up to waitMs while
// another copy's end removes them. False when they could not be held.
inline constexpr int kWorkFoldersWaitMs = folders::kWorkFoldersWaitMs;
bool HoldWorkFolders(int waitMs = kWorkFoldersWaitMs);
// At the end: true when no other process holds the work folders, so that
// this end may remove them; from then on a start waits until this process
// has gone. False also when that cannot be known.
bool WorkFoldersHeldAlone();
// The lock file's path ("" when there is no usable folder for it).
QString WorkFoldersLockPath();

// Writes "<TempFolder>Corvane/avs.dat": the version text and CR LF. Skipped
// (false) when TempFolder is empty or relative.
bool WriteVersionFile();

} // namespace Module1
