#pragma once
// The main window's commands on a previewed SIS file and its tool
// launchers, without widgets: Extract All Files, the selected-file
// commands, the two exports of an embedded package and the launchers of
// the explorer, Batch Files and the bitmap converter. Each command reads
// the state it is given; what it acts on comes in as calls, so the window
// wires the real extractors, export job and windows and tests wire fakes:
//
//     MainExtractCalls calls = ...;          // DisableMenu, extractors, ...
//     mnExtract_Click({.TargetPlatform = 1}, calls);
//
// Messages, questions and the save dialog go through UserInteraction.

#include "explorer/Extraction.h"
#include "platform/UserInteraction.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace explorer {

// An extractor: the run's request, and `done` called once the run has
// ended (at once when nothing ran).
using MainExtractor = std::function<void(const ExtractOneRequest &, std::function<void()> done)>;

// Form1.ExportSIS: builds package n into path; done(ok) follows once the
// job has ended, ok only when this job's own copy reached the path.
using ExportSisCall = std::function<void(int n, const QString &path, std::function<void(bool)> done)>;

struct MainExtractCalls {
    std::function<void()> DisableMenu;
    std::function<void()> EnableMenu;
    // IsBatchExtracting, ExtractedFileCount and IsExtracting back to 0.
    std::function<void()> resetRunFlags;
    // The old-format file read again (Form8.OpenSISFile in the main
    // window's mode); false when the read gave nothing to extract.
    std::function<bool()> readOldFormatAgain;
    MainExtractor extractOldFormat; // Form8.ExtractOne
    MainExtractor extractSisx;      // Form13.ExtractOne
    // Whether the last run went through every file (not stopped, not ended
    // on a folder it could not make or without a folder).
    std::function<bool()> lastRunWhole;
    // Whether the user answered the last run's replace question "Yes to
    // all": the embedded SIS files are then replaced without a question.
    std::function<bool()> lastRunYesToAll;
    // Builds a package tab as a SIS file, as "Export SIS File" does.
    ExportSisCall ExportSIS;
    // The folder the embedded-SIS statements name once the run has ended:
    // a run that changed the extraction folder moved it with the session.
    // Unset: the state's EmbeddedComponentsFolder.
    std::function<QString()> embeddedComponentsFolderAfterRun;
    // The entry tree gets the keyboard focus when it is visible.
    std::function<void()> focusEntryTree;
    // Extract All Files has ended, its builds of the embedded packages
    // too (before the menus are set again).
    std::function<void()> ended;
    // Why the last ExportSIS ended false, as ExportCalls has them.
    std::function<QString()> failureReason;
    std::function<bool()> failureTold;
};

struct MainExtractState {
    int TargetPlatform = 0;
    int SelectedNodeIndex = 0;
    QString selectedNodeText;  // the whole text of that node
    bool hasFileRows = false;  // StoredBlockTable or SisxFileTable holds a row
    // A Symbian 9 package's file names (0 the main package, 1 and up the
    // embedded ones, innermost first; each embedded package's its own, as
    // its embedded-SIS statement names it, without ".sis") and the folder
    // those statements name.
    QStringList PackageFileNames;
    QString EmbeddedComponentsFolder;
};

// "Extract All Files" (also the toolbar's "extract" and the tree popup's
// item). A Symbian 9 run that went through every file then builds each
// embedded package (innermost first) where the session's embedded-SIS
// statement names it, so that the session builds at once; the first
// package that cannot be built ends that with the export failure message.
// An embedded SIS file already there (an earlier Extract All's, or one
// that holds a tab's edits) is replaced only on Yes to the replace
// question (or after the run's "Yes to all"); No keeps it.
void mnExtract_Click(const MainExtractState &s, const MainExtractCalls &calls);
// "Extract Selected File" (FileName ""), "Extract Selected File As..."
// ("null") and "Open..." ("open") on the selected entry.
void extractSelected(const MainExtractState &s, const MainExtractCalls &calls, const QString &fileName);
// The Tools menu's "Extract Selected File": once, with a node selected and
// file rows to extract from.
void mnExtractFile2_Click(const MainExtractState &s, const MainExtractCalls &calls);

// ---- export of one package of a previewed Symbian 9 file ----

struct ExportCalls {
    ExportSisCall ExportSIS;
    // The lock test (creates nothing); default session::IsFileLocked.
    std::function<bool(const QString &)> isFileLocked;
    // Why the export just ended false (the file and the reason): the
    // failure message gives it alone; unset or "": the message's guesses.
    std::function<QString()> failureReason;
    // True when the export ended false on a target it refused and already
    // said why: nothing more is told. Asked before failureReason.
    std::function<bool()> failureTold;
    // The package rule on the chosen target (a file the session's packages
    // are built from, the session's or the opened SIS file): true, after
    // its message, refuses it before anything else is asked.
    std::function<bool(int n, const QString &path)> refusedTarget;
};

// "Export SIS File AS...": its save dialog, which gives the chosen path
// with the extension of its file name made "sis" unless it is "sis" or
// "sisx" (any letter case); a name without one gets ".sis". A dot in a
// folder name is no extension.
FileDialogRequest exportAsRequest(const QString &packageName);
// The name that dialog gives for a chosen path.
QString exportAsTarget(const QString &chosen);
// "Export SIS File": the embedded packages' folder, the package's file name
// made one safe path component, ".sis"; nullopt when that would not lie
// below the folder.
std::optional<QString> exportTarget(const QString &EmbeddedComponentsFolder, const QString &packageFileName);
// Why an export ended false.
struct ExportFailure {
    QString reason;     // the file and the system's reason, or makesis's words
    bool told = false;  // a refusal the export told in its own box
};
// The message after an export: "ready exported." or the five-part failure.
QString exportFailureText();
// The failure message: "Error while export sis file" and the reason when
// one is known, else the five-part failure's guesses.
QString exportFailureMessage(const QString &reason);

void mnExportAs_Click(int n, const QStringList &PackageNames, const ExportCalls &calls);
// Package n goes to the file its embedded-SIS statement names
// (PackageFileNames as MainExtractState has them).
void mnExportSIS_Click(int n, const QStringList &PackageFileNames, const QString &EmbeddedComponentsFolder,
                       const ExportCalls &calls);

// ---- launchers ----

struct LaunchCalls {
    std::function<void(const QString &item, bool on)> enableItem;
    std::function<void()> DisableMenu;
    std::function<void()> explorerDefaultPointer; // Form8's mouse pointer back to the default
    std::function<void()> LoadExplorerForm;
    std::function<void()> LoadBatchForm;
    std::function<void()> hideBatchTabStrip; // Form2's XTab1
};

// "SIS Explorer": refused while a session is open.
void mnExplor_Click(const QString &SessionFilePath, const LaunchCalls &calls);
// "Batch Files...": the Batch Files face (its opener refuses by itself).
void mnBatchExtraction_Click(const LaunchCalls &calls);

} // namespace explorer
