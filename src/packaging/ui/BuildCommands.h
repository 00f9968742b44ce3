#pragma once
// The main window's build commands, carried out on Form1's controls with
// the build core (src/build): Build SIS File (mnBuild_Click), the monitor
// tick (Timer2_Timer), Stop Build (mnSB_Click), Compile (mnCompile_Click)
// and Built Log (mnBL_Click).
//
//   RegisterBuildCommands(Form1::instance());   // once the main window exists

#include "packaging/makesis/BuildInputs.h"
#include "platform/desktop/ProgramLauncher.h"
#include "platform/files/FileStamp.h"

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
    // How long makesis may go on after its package is there before its run
    // is closed (a console waiting for input).
    int makesisEndBoundMs = 10000;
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
// The signing of a build given up at its Certificate Query: the menus back
// as EnableMenu puts them, and the second panel says no SIS file was made.
void SigningAbandoned();
// The signing of a build has ended: the build's record goes into the log,
// naming the target when the signing wrote it (made), or saying no file
// was made and why (the box's text). Nothing when no built package waits
// for its signing.
void SigningEnded(bool made, const QString &why = {});

// Form1.ExportSIS: builds package tab tabIndex (Form1's TabScripts) into
// targetPath with the makesis already in the tool folder, as a stub when
// the session is one; relative sources are taken from the session file's
// folder, as the build takes them. Returns at once; done(true) follows
// only when this export's package reached the target (see
// build::ExportSisJob).
// A target the package rule refuses (makesis::TargetGuard) is refused
// here with its message and done(false); embeddedPlace: targetPath is where
// the parent package's line names this package, which it may replace.
void ExportSIS(int tabIndex, const QString &targetPath, std::function<void(bool)> done, bool embeddedPlace = false);
// Why the last export ended false: the file not written and the reason, or
// makesis's error lines; "" when nothing more is known. Taking it clears
// it, so an older export's reason is never given for a later one.
QString takeLastExportFailure();
// Whether the last export ended false on a target refused with its own
// message (nothing more to tell); takeLastExportFailure clears it.
bool lastExportFailureTold();

// The rule alone, for the commands that ask before they get here: true
// (after the message) when tab tabIndex must not be built into targetPath.
bool exportTargetRefused(int tabIndex, const QString &targetPath, bool embeddedPlace);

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
    // What the export must not write over: the inputs of the session's
    // packages, its file and the opened SIS file, as they were at the copy.
    makesis::TargetGuard guard;
};
// Package tab tabIndex as the window holds it now; nullopt: no such tab.
std::optional<PackageCopy> packageCopyOf(int tabIndex);
// The copies of every package tab as the window holds them now.
QList<PackageCopy> packageCopies();
// Every export passes here; the package's own guard refuses the target as
// ExportSIS above does.
void ExportSIS(const PackageCopy &package, const QString &targetPath, std::function<void(bool)> done,
               bool embeddedPlace = false);

// Whether the build's own run (the makesis batch) is alive.
bool buildRunAlive();

// What a build took at its start, once its target was checked (the replace
// question, the lock, not a file it reads, not the session's file): the
// window's settings may change while it runs; the build and its signing
// read only this copy.
struct BuildCopy
{
    QString target;            // the target the checks passed
    fileid::Stamp targetStamp; // it as it stood then (not present: absent)
    int targetPlatform = 0;
    bool autosign = false;     // a Symbian 9 build is signed before it is written
    QString sessionFilePath;   // relative key and certificate paths are taken from its folder
    // The session's signature statement, which signs the package.
    int signatureCount = 0;
    QString keyFile, certificateFile, keyPassword;
    int signatureAlgorithm = 0;
    // Every file the build reads (its package's files and the signature
    // statement's key and certificate), the files of the session's other
    // packages, the session's file and the SIS file it was opened from, as
    // they were at the start.
    makesis::InputSet inputs;
};
// The copy of the build running, or of the last one.
const BuildCopy &buildCopy();
// A key or certificate path of the build's signature statement as a file:
// a relative one lies in the session file's folder.
QString signingFilePath(const BuildCopy &copy, const QString &path);
// The one check before a build or its signing writes a file (the target,
// a work copy): empty when output is none of the build's inputs and, for
// the target, still the file checked at the build's start (or still
// absent, as it was then); else the message that names it.
QString outputRefusal(const BuildCopy &copy, const QString &output);

// The build's package is on disk at target: it is this session's own, and
// Project Properties' Last Built shows when it was written.
void packageWritten(Form1 &f, const QString &target);

// The feedback address of the build's failure message.
inline const char *const kFeedbackAddress = "corvane-feedback@example.org";

} // namespace buildui
