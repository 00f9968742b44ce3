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

#include "session/SessionState.h"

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

} // namespace mainwindow
