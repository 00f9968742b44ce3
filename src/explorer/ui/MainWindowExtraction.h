#pragma once
// The main window's side of the extraction: a SIS file opened in the main
// window (Preview & Extract Mode), its extraction commands run through the
// one SIS Explorer window (loaded hidden), and the progress box
// Form1.Picture3 they draw into.

#include "explorer/OpenSis.h"
#include "session/SessionState.h"

#include <functional>

class Form1;

// The package the main window opened last.
explorer::OpenSisResult &MainWindowPackage();

// Reads a SIS file for the main window and fills the open's candidate
// session: the rebuilt script compiled at the package's platform, Preview &
// Extract Mode, the counts. False (nothing kept) when the file gives no
// script.
bool OpenSisIntoSession(Form1 &form, const QString &path, bool explorerMode, session::SessionState &candidate);

// The read of a SIS file into an output folder with the preferences'
// extraction settings: the main window's reads and the explorer's.
explorer::OpenSisRequest sisOpenRequest(const QString &path, bool explorerMode, const QString &outputFolder);

// The language-variant naming preferences (general\RepName and RepExt) put
// into a Symbian 9 read, so the explorer, the Batch Files tool and the main
// window name the variants alike: the main window's values once it is
// loaded (the preferences keep them), else the stored ones.
void setLanguageNaming(sisx::SisxReadInput &input);

// How a package tab's export keeps its edits: Embedded, built where the
// main package's embedded-SIS line names it (a build of the main package
// packs it); Elsewhere, in a file of the user's choice.
enum class TabExport { Embedded, Elsewhere };

// Form1.ExportSIS for package tab n into path, the package files marked as
// being written meanwhile (the commands that read them wait) and
// `progress` in the first status panel; done(ok) follows.
void exportPackageTab(Form1 &form, int n, const QString &path, TabExport kind, const QString &progress,
                      std::function<void(bool)> done);

// Hooks the open above and the progress box into the main window
// (InstallExplorerHooks calls it).
void InstallMainWindowExtraction();

// Registers "Extract All
// Files", "Extract Selected File", "Extract Selected File As...", "Open..."
// and the explorer list's "Extract All".
void RegisterExtractionCommands(Form1 &form);

// Registers the Tools menu's launchers ("SIS Explorer", "Batch Files...",
// "Edit MBM File") and the package list's "Export SIS File AS..." and
// "Export SIS File".
void RegisterToolCommands(Form1 &form);
