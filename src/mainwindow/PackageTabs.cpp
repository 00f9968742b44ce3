#include "mainwindow/PackageTabs.h"

#include <utility>

namespace mainwindow {

void swapPackage(session::SessionState &a, session::SessionState &b)
{
    std::swap(a.tree, b.tree);
    std::swap(a.SessionScript, b.SessionScript);
    std::swap(a.state, b.state);
    std::swap(a.held, b.held);
    std::swap(a.SelectedNodeIndex, b.SelectedNodeIndex);
    std::swap(a.ScriptLengthBaseline, b.ScriptLengthBaseline);
    std::swap(a.CompileReport, b.CompileReport);
}

void parkOnLeave(std::optional<session::SessionState> &parked, const session::SessionState &live, int fromTab)
{
    if (fromTab == 0)
        parked = live;
}

void dropOnReturn(std::optional<session::SessionState> &parked, int toTab)
{
    if (toTab == 0)
        parked.reset();
}

MainPackageInPlace::MainPackageInPlace(session::SessionState &live, std::optional<session::SessionState> &parked)
    : m_live(live), m_parked(parked)
{
    if (m_parked)
        swapPackage(m_live, *m_parked);
}

MainPackageInPlace::~MainPackageInPlace()
{
    if (m_parked)
        swapPackage(m_live, *m_parked);
}

} // namespace mainwindow
