#pragma once
// The main program starts two of its companions itself: Ambrik, to write
// the tools of the current target platform (RunAmbrik), and the update
// agent Trovik (DownloadUpdate, from the main window's 10-second timer and
// the "Update Corvane..." menu item).
//
//   auto ambrik = Module1::RunAmbrik(platform);  // returns at once
//   if (ambrik) ambrik->waitForEnd(10000);       // a tool job may wait, bounded
//
//   if (Module1::DownloadUpdate().stopTimer) Timer8->stop();
//
// Programs start through desktop::ProgramLauncher, the connection state
// comes from desktop::Connectivity; tests replace both.

#include "platform/desktop/ProgramLauncher.h"

#include <QString>

#include <functional>
#include <memory>

namespace Module1 {

// How the program ends when Ambrik is missing: the main window's normal
// close, with its save prompt (a Cancel there keeps the program running,
// without agents). Set by the main window; unset, the program goes on.
inline std::function<void()> EndThroughClose;

// Ambrik by the location rule: the program's own folder, else the install
// folder; "" when it is in neither place.
QString LocateAmbrik(const QString &programFolder);

// Starts Ambrik with "verify2" (targetPlatform not 0) or "verify1" and
// returns at once with the started run; nullptr when it did not start.
// Ambrik missing while agents are enabled: AgentsDisabled is set, "Corvane
// Error: File Ambrik not found" is shown and the program ends through the
// close (EndThroughClose).
// The caller passes the session's platform: it is the one the user chose.
std::shared_ptr<desktop::StartedRun> RunAmbrik(int targetPlatform);

// True unless the system reports the network as disconnected. `flags`, when
// given, receives 0 (callers ignore it).
bool IsConnectedToInternet(int *flags = nullptr);

struct DownloadUpdateResult
{
    enum class Step {
        Nothing,       // agents disabled, offline, or a failure
        AmbrikStarted, // Trovik was missing: Ambrik writes it, the next tick starts it
        TrovikStarted, // ccn.bat written and started
    };
    Step step = Step::Nothing;
    // Trovik was found: the periodic check ends for this run (also when
    // ccn.bat could not be written or started).
    bool stopTimer = false;
    std::shared_ptr<desktop::StartedRun> run;
};

// One pass of the update check (Form1.DownloadUpdate): starts Trovik through
// ToolFolder + "ccn.bat" when TempFolder + "Corvane/Trovik" exists, else has
// Ambrik write it.
DownloadUpdateResult DownloadUpdate();

// The text of ccn.bat: POSIX sh that changes to TempFolder + "Corvane" and
// runs Trovik there. Run as "/bin/sh ccn.bat".
QByteArray TrovikBatchText(const QString &tempFolder);

} // namespace Module1
