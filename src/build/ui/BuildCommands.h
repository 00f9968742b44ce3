#pragma once
// The main window's build commands, carried out on Form1's controls with
// the build core (src/build): Build SIS File (mnBuild_Click), the monitor
// tick (Timer2_Timer), Stop Build (mnSB_Click), Compile (mnCompile_Click)
// and Built Log (mnBL_Click).
//
//   RegisterBuildCommands(Form1::instance());   // once the main window exists

#include "platform/desktop/ProgramLauncher.h"

#include <QDateTime>
#include <QString>

#include <QList>

#include <functional>
#include <memory>
#include <optional>

class Form1;

namespace buildui {

struct Hooks
{
    // Ambrik writing the tools of the platform (default Module1::RunAmbrik).
    std::function<std::shared_ptr<desktop::StartedRun>()> runAmbrik;
    // Automatic signing of a Symbian 9 build (the signing work fills it).
    std::function<void(const QString &target)> ShowMakeKey;
    std::function<QDateTime()> clock;
    // Before a build: the embedded packages whose tabs hold edits their
    // embedded SIS files lack are built first. True when it took the build
    // over: it runs `build` once they have ended (or the user chose to
    // build without those that failed), or never (the user stopped).
    std::function<bool(std::function<void()> build)> buildEditedTabsFirst;
};
inline Hooks hooks;

void RegisterBuildCommands(Form1 &form);

// The commands themselves (also for tests).
void mnBuild_Click();
void Timer2_Timer();
void StopBuild();
void mnCompile_Click();
void mnBL_Click();

// The menus back after a build or its signing (Form1.EnableMenu), Build
// SIS File shown instead of Stop Build, the first panel "Ready".
void EnableMenu();

// Form1.ExportSIS: builds package tab tabIndex (Form1's TabScripts) into
// targetPath with the makesis already in the tool folder, as a stub when
// the session is one; relative sources are taken from the session file's
// folder, as the build takes them. Returns at once; done(true) follows
// only when this export's package reached the target (see
// build::ExportSisJob).
void ExportSIS(int tabIndex, const QString &targetPath, std::function<void(bool)> done);

// What an export builds, taken once when the job that builds it starts: a
// package's script and the session's build settings of that moment. A job
// building several packages one after the other builds each from its own
// copy, whatever the window shows by then.
struct PackageCopy
{
    QString script;
    bool stub = false;
    QString searchFolder; // where relative sources are (the session file's folder)
    int targetPlatform = 0;
};
// Package tab tabIndex as the window holds it now; nullopt: no such tab.
std::optional<PackageCopy> packageCopyOf(int tabIndex);
// The copies of every package tab as the window holds them now.
QList<PackageCopy> packageCopies();
void ExportSIS(const PackageCopy &package, const QString &targetPath, std::function<void(bool)> done);

// Whether the build's own run (the makesis batch) is alive.
bool buildRunAlive();

// The feedback address of the build's failure message.
inline const char *const kFeedbackAddress = "corvane-feedback@example.org";

} // namespace buildui
