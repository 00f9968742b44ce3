#pragma once
// The side strip (XTab2) and the package tabs (XTab1) as rules: which side
// tabs each mode shows, which page a tab's caption chooses, the strip's
// tool tip, the package list's rows against the package tabs, the two
// palettes' rows and commands, and what a palette double-click or a drop
// on the entry palette does.
//
//     const SideStripLayout l = ChangeTab({.IsEditMode = false, .TargetPlatform = 1,
//                                          .SisxPackageCount = 3}, current, SidePanelTab);
//     if (l.relayout) { SidePanelTab = current; show(l.page); }

#include "mainwindow/CommandState.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

namespace mainwindow {

enum class SidePage { None, QuickMenu, Properties, Capabilities, Signature, PackageList };

struct SideStripInputs {
    bool IsEditMode = true;
    int TargetPlatform = 0;
    int SisxPackageCount = 0;
};

// The side strip's tab captions, tab 0 first.
QStringList sideStripTabs(const SideStripInputs &in);

// The page a tab's caption chooses, by its first three letters (exact).
SidePage pageForCaption(const QString &caption);

struct SideStripLayout {
    QStringList captions;
    // Every layout first: Edit Mode shows the quick menu alone (the package
    // list aside); the other modes hide the quick menu.
    bool quickMenuOnly = false;
    // False when the current tab is the one last laid out: the pages keep
    // their visibility.
    bool relayout = false;
    SidePage page = SidePage::None; // the page shown when laid out
};

// The strip laid out for the mode; current is the strip's current tab
// (clamped to the new tab count) and SidePanelTab the tab last laid out
// (4, a tab that never exists, forces a new layout).
SideStripLayout ChangeTab(const SideStripInputs &in, int current, int SidePanelTab);

// The strip's tool tip by its current tab; nullopt leaves it as it is.
std::optional<QString> sideStripToolTip(int tab);

// Package list rows (1-based, n rows) against package tabs (0-based):
// row 1 is tab 0, row r is tab n - r + 1.
int packageTabOfRow(int row, int rowCount);
int packageRowOfTab(int tab, int rowCount);

// What a completed package-tab switch sets: the "extract" button on; on
// another package the header and build items off, on the session's tab
// they and Entries on (Entries is left alone on the other tabs).
CommandState packageTabCommands(int tab);

// The palettes: row 1 is the root; each row has its text and the command
// a double-click runs ("" for the root).
struct PaletteRow {
    QString key;
    QString text;
    QString command;
};
QVector<PaletteRow> entryPalette(int TargetPlatform);
QVector<PaletteRow> packagePalette(int TargetPlatform);

// A double-click on a palette.
struct PaletteClick {
    bool sessionShown = false; // the entry tree or the PKG text is visible
    int packageTab = 0;        // XTab1's current tab
    bool editorVisible = false; // the palette's editor (Form3 or Form2's header faces)
    int row = 0;               // 1-based selected row, 0 for none
};
enum class PaletteAction { Nothing, NewSession, FocusEditor, RunCommand };
struct PaletteDecision {
    PaletteAction action = PaletteAction::Nothing;
    QString command; // for RunCommand
};
PaletteDecision paletteDoubleClick(const QVector<PaletteRow> &palette, const PaletteClick &click);

// A drop of files on the entry palette.
struct PaletteDrop {
    bool explorerVisible = false;
    bool batchFilesVisible = false;
    bool busy = false;         // a build or a compile runs
    bool sessionShown = false;
    bool offersFiles = false;  // the data carries a file list
    QStringList paths;         // the file list, in order
};
enum class DropStep { RefuseExplorer, RefuseBatchFiles, Ignore, AddFile };
struct DropDecision {
    DropStep step = DropStep::Ignore;
    bool newSessionFirst = false; // no session open: New Session runs before
    QString path;                 // for AddFile: the last of the list
};
// fileExists tells whether a regular file exists at a path.
template <typename FileExists>
DropDecision entryPaletteDrop(const PaletteDrop &d, FileExists fileExists);

// The script compiled after a drop: the session's script, CR LF, the file's
// statement and two blanks.
QString dropScript(const QString &SessionScript, const QString &entryStatement);

// ---- inline template ----
template <typename FileExists>
DropDecision entryPaletteDrop(const PaletteDrop &d, FileExists fileExists)
{
    DropDecision out;
    if (d.explorerVisible) {
        out.step = DropStep::RefuseExplorer;
        return out;
    }
    if (d.batchFilesVisible) {
        out.step = DropStep::RefuseBatchFiles;
        return out;
    }
    if (d.busy)
        return out;
    out.newSessionFirst = !d.sessionShown;
    if (!d.offersFiles || d.paths.isEmpty())
        return out;
    // Only the last file counts; a folder or a missing file adds nothing.
    if (!fileExists(d.paths.last()))
        return out;
    out.step = DropStep::AddFile;
    out.path = d.paths.last();
    return out;
}

} // namespace mainwindow
