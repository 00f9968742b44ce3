#pragma once
// The idle and busy availability of every menu item and toolbar button,
// from a handful of program-wide flags. Neither rule changes a flag; a
// caller sets its flags first, then applies the rule's result:
//
//     CommandInputs in{.IsEditMode = false, .ExtractableFileCount = 3};
//     form.applyCommandState(EnableMenu(in).commands);

#include "mainwindow/CommandState.h"

#include <QString>
#include <QtGlobal>

#include <functional>

namespace mainwindow {

struct CommandInputs {
    bool IsEditMode = true;
    bool IsBuildActive = false;
    qint64 ExtractableFileCount = 0;
    bool IsExtracting = false;
    bool sessionTabCurrent = true; // XTab1 shows tab 0
    bool IsWritingPackageFiles = false; // MainState's
};

struct IdleState {
    CommandState commands;
    // Text1 unlocked (Edit Mode); otherwise its lock stays as it is.
    bool unlockText1 = false;
    // Always: "Ready" with the ready icon in panel 1 and the preferences
    // dialog's OK button enabled.
};

// The idle state of the current mode.
IdleState EnableMenu(const CommandInputs &in);
// The busy state while a compile, build, collection or extraction runs.
CommandState DisableMenu(const CommandInputs &in);

// Whether the idle window offers the extraction of a previewed package (the
// extract items on, the toolbar's "extract" shown): Preview & Extract Mode
// with files to extract and no extraction running.
bool extractionOffered(const CommandInputs &in);

// Whether a command (by its handler's name, "mnBuild_Click") reads or
// writes the files that Extract All and the builds of package tabs write
// (a build, an export, an extraction, Collect Files), or replaces the
// session they are written for (New, Open, Recent Sessions, Close): while
// they are being written it stays off and the dispatcher runs it not.
bool waitsForPackageFiles(const QString &commandName);
// Those commands' items and buttons off: what every state the window
// applies ends with while the files are being written.
CommandState packageFilesWaitState();
// While a build runs, its signing included: the commands above, and those
// that change or save a package of the session (the tree's Edit commands,
// Undo and Redo, Save, Save As), whichever package tab is shown. The
// dispatcher runs them not; their items and buttons stay off.
bool waitsForBuild(const QString &commandName);
CommandState buildWaitState();

// The Tools menu as it drops down (the splash window is hidden first).
struct ToolsMenuInputs {
    bool IsCompileLoopActive = false;
    QString OpenedSisPath;
    qint64 ExtractableFileCount = 0;
    bool IsExtracting = false;
    bool IsBuildActive = false;
    bool IsEditMode = true;
    bool IsWritingPackageFiles = false;
    int SelectedNodeIndex = 0;
    int nodeCount = 0; // nodes of the entry tree
    // The selected-file test (FindFileRowForNode); unset, the four
    // selected-file commands follow "Extract All Files".
    std::function<int(int)> fileRowForNode;
};
CommandState toolsMenuState(const ToolsMenuInputs &in);

} // namespace mainwindow
