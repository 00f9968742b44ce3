#include "mainwindow/PackageTabs.h"

#include "platform/files/SameFile.h"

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

namespace {

QList<int> tabsDifferingFrom(const MainState &s, const QHash<int, QString> &recorded)
{
    QList<int> tabs;
    for (auto it = recorded.cbegin(); it != recorded.cend(); ++it)
        if (it.key() < s.TabScripts.size() && s.TabScripts[it.key()] != it.value())
            tabs << it.key();
    std::sort(tabs.begin(), tabs.end());
    return tabs;
}

} // namespace

void noteTabBuilt(MainState &s, int tab)
{
    if (tab > 0 && tab < s.TabScripts.size())
        s.BuiltTabScripts.insert(tab, s.TabScripts[tab]);
    noteTabKept(s, tab);
}

void noteTabKept(MainState &s, int tab)
{
    if (tab > 0 && tab < s.TabScripts.size())
        s.KeptTabScripts.insert(tab, s.TabScripts[tab]);
}

QList<int> tabsWithUnkeptEdits(const MainState &s)
{
    return tabsDifferingFrom(s, s.KeptTabScripts);
}

QList<int> tabsWithUnbuiltEdits(const MainState &s)
{
    return tabsDifferingFrom(s, s.BuiltTabScripts);
}

void forgetTabRecords(MainState &s)
{
    s.KeptTabScripts.clear();
    s.BuiltTabScripts.clear();
    s.TabFiles.clear();
}

void noteTabFile(MainState &s, int tab, const QString &path)
{
    if (tab > 0 && !s.TabFiles.value(tab).contains(path))
        s.TabFiles[tab] << path;
}

bool isFileOfAnotherPackage(const MainState &s, const QString &sessionFilePath, int tab, const QString &path)
{
    if (tab != 0 && fileid::sameFile(path, sessionFilePath))
        return true;
    for (auto it = s.TabFiles.cbegin(); it != s.TabFiles.cend(); ++it)
        if (it.key() != tab)
            for (const QString &file : it.value())
                if (fileid::sameFile(path, file))
                    return true;
    return false;
}

} // namespace mainwindow
