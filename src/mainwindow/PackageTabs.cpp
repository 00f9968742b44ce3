/*
 * Keeps each package's work apart while one live session is reused for whichever tab is shown. The
 * main package is parked as a copy and swapped back in for a scope when it must be written. For
 * the embedded tabs, MainState records the script last built and last kept, and comparing those
 * records with the current scripts yields the edited tabs. From these and the parent links follows
 * the order of builds, and the list of saved files guards one package's file against being taken
 * for another's.
 */
#include "mainwindow/PackageTabs.h"

#include "platform/files/SameFile.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace mainwindow {

void swapPackage(session::SessionState &a, session::SessionState &b)
{
    // The exchange is its own inverse, which the scope guard below relies on. A new field that
    // belongs to a package has to be added here, or it would stay behind with the other package.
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
    // Going from tab 2 to tab 3 must not touch the parked copy, since live then holds an embedded
    // package. The copy has to be taken before the switch compiles into live.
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
    // The destructor tests this same optional again, so it must be neither reset nor filled during
    // the guard's life; otherwise the two swaps no longer pair up.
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
    // A tab without a record is never reported, and a record whose tab number lies beyond the
    // present scripts is skipped.
    for (auto it = recorded.cbegin(); it != recorded.cend(); ++it)
        if (it.key() < s.TabScripts.size() && s.TabScripts[it.key()] != it.value())
            tabs << it.key();
    // QHash iterates in no defined order; sorting gives callers ascending tab numbers.
    std::sort(tabs.begin(), tabs.end());
    return tabs;
}

} // namespace

void noteTabBuilt(MainState &s, int tab)
{
    noteTabBuilt(s, tab, s.TabScripts.value(tab));
}

void noteTabKept(MainState &s, int tab)
{
    noteTabKept(s, tab, s.TabScripts.value(tab));
}

void noteTabBuilt(MainState &s, int tab, const QString &builtScript)
{
    if (tab > 0 && tab < s.TabScripts.size())
        s.BuiltTabScripts.insert(tab, builtScript);
    // Built implies kept, but not the reverse: a tab saved to a file of the user's own can have no
    // unkept edits and still be listed as unbuilt.
    noteTabKept(s, tab, builtScript);
}

void noteTabKept(MainState &s, int tab, const QString &keptScript)
{
    if (tab > 0 && tab < s.TabScripts.size())
        s.KeptTabScripts.insert(tab, keptScript);
}

void noteTabCompiled(MainState &s, int tab, const QString &before)
{
    if (tab <= 0 || tab >= s.TabScripts.size())
        return;
    // Each record moves on only if it equals the script before the compile. With "a" recorded,
    // compiling "a" into "b" makes the record "b" and the tab stays unedited; compiling an edited
    // "c" leaves "a", so the edit still shows.
    for (QHash<int, QString> *recorded : {&s.KeptTabScripts, &s.BuiltTabScripts})
        if (const auto it = recorded->find(tab); it != recorded->end() && *it == before)
            *it = s.TabScripts[tab];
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
    s.TabParents.clear();
    ++s.PackageIdentity;
}

QHash<int, int> tabParents(const std::vector<sisx::SisxPackageNode> &nodes)
{
    QHash<int, int> parents;
    // node.parent is an index into nodes, so it is translated to that node's tab number. Nodes
    // without a valid parent get no entry, which later lookups read as 0, the main package.
    for (const sisx::SisxPackageNode &node : nodes)
        if (node.package > 0 && node.parent >= 0 && size_t(node.parent) < nodes.size())
            parents.insert(node.package, nodes[size_t(node.parent)].package);
    return parents;
}

QList<int> tabsToBuildFor(const QList<int> &edited, const QHash<int, int> &parents)
{
    // The depth of a tab below the main package; a damaged tree (a loop)
    // stops at the number of tabs it names.
    const auto depth = [&parents](int tab) {
        int d = 0;
        // With the loop 1 to 2 to 1, parents holds two entries and the count ends at 3 instead of
        // running forever.
        for (int t = tab; t > 0 && d <= parents.size(); t = parents.value(t, 0))
            ++d;
        return d;
    };
    QList<int> tabs;
    // Climbs from each edited tab to the main package. With parents 3 to 2 and 2 to 1, an edit in
    // tab 3 alone collects 3, 2 and 1, whose depths 3, 2 and 1 keep that build order.
    for (int tab : edited)
        for (int t = tab, steps = 0; t > 0 && steps <= parents.size(); t = parents.value(t, 0), ++steps)
            if (!tabs.contains(t))
                tabs << t;
    // Deeper first; a package's own tab number keeps the order among equals.
    std::stable_sort(tabs.begin(), tabs.end(), [&depth](int a, int b) {
        const int da = depth(a), db = depth(b);
        return da != db ? da > db : a < b;
    });
    return tabs;
}

void noteTabFile(MainState &s, int tab, const QString &path)
{
    if (tab > 0 && !s.TabFiles.value(tab).contains(path))
        s.TabFiles[tab] << path;
}

bool isFileOfAnotherPackage(const MainState &s, const QString &sessionFilePath, int tab, const QString &path,
                            QString *failure)
{
    QString why;
    const auto mayBeOne = [&](const QString &file) {
        // An empty result means the comparison could not be made and counts as a match, which ends
        // the search. *failure is written only then, so a caller must clear it beforehand to tell
        // a failed look from a real match.
        const std::optional<bool> same = fileid::checkSameFile(path, file, &why);
        if (!same && failure)
            *failure = why;
        return same != std::optional<bool>(false);
    };
    // Tab 0 is exempt because the session's file is its own.
    if (tab != 0 && mayBeOne(sessionFilePath))
        return true;
    for (auto it = s.TabFiles.cbegin(); it != s.TabFiles.cend(); ++it)
        if (it.key() != tab)
            for (const QString &file : it.value())
                if (mayBeOne(file))
                    return true;
    return false;
}

} // namespace mainwindow
