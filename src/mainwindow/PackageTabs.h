#pragma once
// The package tabs of a SIS file with embedded packages, as far as they
// hold the user's work. The live session holds the package of the tab
// shown; its edits go into that tab's script as each compile ends. While
// another tab is shown, tab 0's package (the main package, the one the
// session's file is made of) waits parked beside it, so that Save and the
// save questions still write the main package with its edits:
//
//     parkOnLeave(parked, live, from);          // before the switch's compile
//     ...compile the script of the tab chosen...
//     dropOnReturn(parked, to);                  // after it
//     {
//         const MainPackageInPlace main(live, parked);
//         save(live);                            // the main package
//     }

#include "mainwindow/MainState.h"
#include "session/SessionState.h"
#include "sis/sisx/SisxReader.h"

#include <optional>

namespace mainwindow {

// Exchanges the parts of two sessions that belong to one package: what a
// compile makes (tree, script, parsed state, held statements, baseline,
// report) and the selection in it. The rest (paths, saved flag, project
// properties, undo position, mode) belongs to the session.
void swapPackage(session::SessionState &a, session::SessionState &b);

// Leaving tab 0 parks the main package; the live session then takes
// another tab's compile.
void parkOnLeave(std::optional<session::SessionState> &parked, const session::SessionState &live, int fromTab);
// Back on tab 0 (its script compiled into the live session again) the
// parked copy goes.
void dropOnReturn(std::optional<session::SessionState> &parked, int toTab);

// For its lifetime the live session holds the main package: the parked one
// in place of the shown tab's, which is put back at the end. Nothing
// happens while tab 0 is shown (nothing parked).
class MainPackageInPlace
{
public:
    MainPackageInPlace(session::SessionState &live, std::optional<session::SessionState> &parked);
    ~MainPackageInPlace();
    MainPackageInPlace(const MainPackageInPlace &) = delete;
    MainPackageInPlace &operator=(const MainPackageInPlace &) = delete;

private:
    session::SessionState &m_live;
    std::optional<session::SessionState> &m_parked;
};

// An embedded package's edits live only in its tab's script: the session's
// file is the main package, whose embedded-SIS line names the package as
// extracted. A tab's script counts as built as its first showing compiled
// it, and again when it was built where that line names it (Extract All,
// Export SIS File, a build's own builds of edited tabs): a build of the
// main package then packs it. It counts as kept when built, or written to
// any file of the user's (Save Session As on the tab, Export SIS File AS).
void noteTabBuilt(MainState &s, int tab);
void noteTabKept(MainState &s, int tab);
// The same for a job that built its own copy of the tab's script (taken
// when it started, the tab may have changed since): the file holds that.
void noteTabBuilt(MainState &s, int tab, const QString &builtScript);
void noteTabKept(MainState &s, int tab, const QString &keptScript);
// Tab `tab`'s script was compiled from `before` into what TabScripts holds
// now: a record of `before` (built or kept) names the compiled script,
// since a compile of a script a file holds is no edit of it.
void noteTabCompiled(MainState &s, int tab, const QString &before);
// The embedded tabs (1 and up) whose script holds edits no file keeps.
QList<int> tabsWithUnkeptEdits(const MainState &s);
// The embedded tabs whose script holds edits the embedded SIS file that
// the main package names lacks.
QList<int> tabsWithUnbuiltEdits(const MainState &s);
// What the tabs' scripts were built and kept as, and the files the tabs'
// packages were saved to, forgotten (a new package's tabs): the tabs show
// another package from now on (PackageIdentity changes).
void forgetTabRecords(MainState &s);

// The embedded-package tree (parent of each tab, tab 0 the root) from the
// reader's nodes: node.package is the tab, node.parent the index of the
// parent node.
QHash<int, int> tabParents(const std::vector<sisx::SisxPackageNode> &nodes);
// What a build of the main package must build first so that it packs the
// edits of `edited`: each edited embedded tab and every tab between it and
// the main package (the packages that embed it, whose files hold the old
// one), each once, innermost first: a package after every package it
// embeds. Tab 0 is never among them.
QList<int> tabsToBuildFor(const QList<int> &edited, const QHash<int, int> &parents);

// A tab's package written to a file of its own.
void noteTabFile(MainState &s, int tab, const QString &path);
// Whether `path` is the file of a package other than tab's: the session's
// own file (tab 0's package) or one another tab's package was saved to.
// Files are compared as files (device and inode), not as spellings. A look
// that cannot be made counts as that file, *failure (when given) saying
// which look failed and why.
bool isFileOfAnotherPackage(const MainState &s, const QString &sessionFilePath, int tab, const QString &path,
                            QString *failure = nullptr);

} // namespace mainwindow
