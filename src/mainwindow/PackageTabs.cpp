#include "mainwindow/PackageTabs.h"

#include <algorithm>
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

void noteTabKept(MainState &s, int tab)
{
    if (tab > 0 && tab < s.TabScripts.size())
        s.KeptTabScripts.insert(tab, s.TabScripts[tab]);
}

QList<int> tabsWithUnkeptEdits(const MainState &s)
{
    QList<int> tabs;
    for (auto it = s.KeptTabScripts.cbegin(); it != s.KeptTabScripts.cend(); ++it)
        if (it.key() < s.TabScripts.size() && s.TabScripts[it.key()] != it.value())
            tabs << it.key();
    std::sort(tabs.begin(), tabs.end());
    return tabs;
}

} // namespace mainwindow
