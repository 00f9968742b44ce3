#pragma once
// The main window's signing work around a build: automatic signing of a
// Symbian 9 build (ShowMakeKey, AutoMakekey, the signing run and its
// monitor Timer13), the signature listing of an opened package
// (GetSignature and its monitor Timer11), and the signing robot's start.
//
//   signui::RegisterSigningCommands(Form1::instance());  // fills the build's ShowMakeKey
//   signui::GetSignature(openedSisPath);                   // the Signature panel fills itself
//
// Every run is judged once it has ended; a run still going after
// kJobLimitMs is closed and judged like one that wrote no report. A signed
// package reaches its target only on success, through a temporary file
// renamed over it: a failed or abandoned signing keeps the old target.

#include <QString>

#include <functional>
#include <memory>

class Form1;
class QComboBox;

namespace toolrun {
class ToolBatchRun;
}

namespace signui {

inline constexpr int kJobLimitMs = 5 * 60 * 1000;
// How long the robot's window is waited for after its start: a loaded
// machine may take many seconds to bring a program up. Tests shorten it.
inline int robotWindowLimitMs = 60 * 1000;
// How often the robot's window is looked for meanwhile.
inline constexpr int kRobotLookMs = 100;
// How long a robot told to close is given before it is ended (it reads its
// command box every 300 ms).
inline constexpr int kRobotCloseGraceMs = 1500;

struct AutoSignState
{
    QString AutoSignTarget;
    QString AutoSignPassword;
    int AutoSignResult = 0;   // 0 running, 1 succeeded, 2 failed
    bool busy = false;        // from AutoMakekey to the verdict
    std::unique_ptr<toolrun::ToolBatchRun> run;
    qint64 runStarted = 0;
    std::unique_ptr<toolrun::ToolBatchRun> listing;
    qint64 listingStarted = 0;
};
AutoSignState &state();

void RegisterSigningCommands(Form1 &form);

// Automatic signing of the build written to sisPath (built as cv.sis in
// the tool folder): with the session's own key and certificate at once,
// else after the Certificate Query dialog's Proceed.
void ShowMakeKey(const QString &sisPath);
void AutoMakekey();
bool autoSignBusy();
// The signing after a build is still to end: its Certificate Query shown,
// or the key or the signature being made.
bool signingPending();
void Timer13_Timer();

// Lists the signatures of the package at sisPath into the Signature panel.
void GetSignature(const QString &sisPath);
void Timer11_Timer();

// What a job waiting for the robot hears when the robot never took "run":
// the message to show once the job has ended its key tool.
using RobotMissing = std::function<void(const QString &message)>;

// Starts the signing robot (when it is not running) and tells it "run" as
// soon as its window is there (a word sent before would be lost); returns
// at once. When the window does not come (the robot cannot start, ends
// first, or robotWindowLimitMs passes) the robot is ended and missing
// follows once, from the event loop. closeRobot() ends the wait.
void startRobot(RobotMissing missing = {});
// Tells a running robot to close; the robot this program started for the
// job is ended when it is still there kRobotCloseGraceMs later.
void closeRobot();
// Closes the robots this program started and waits (bounded) for them to
// end, ending those that do not (at the program's end).
void endRobots();
// The row of a drop-down box the user chose: -1 when the box shows a text
// of its own (typed over, or a design text with no row selected).
int chosenRow(const QComboBox *box);
// Where the deployment agent writes makekeys.
QString makekeysPath();

} // namespace signui
