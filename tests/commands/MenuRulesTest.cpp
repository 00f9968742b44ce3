// The availability of the File, Edit, popup Edit and Entries menus.

#include "commands/MenuRules.h"

#include <gtest/gtest.h>

using namespace commands;
using mainwindow::CommandLooks;

namespace {

// on() reads an item with at(), which adds nothing, so an item that a state leaves alone is
// readable only because after() put it there from this list. A test about a further item needs its
// name here.
const char *const kItems[] = {"mnSave",  "mnRecent", "mnUndo1", "mnRedo1", "mnCut",    "mnCopy",
                              "mnPaste", "mnPasteA", "mnDel",   "mnDA",    "mnDA2",    "mnDA3",
                              "mnUndo2", "mnRedo2",  "mnCut2",  "mnCopy2", "mnPaste2", "mnPasteA2",
                              "mnDel2"};

// What the items show after the state, from all enabled (or all disabled).
CommandLooks after(const mainwindow::CommandState &s, bool before = true)
{
    // One starting value for all items separates a set item from an untouched one: run with before
    // true and then false, an item the state sets reads the same both times, while an untouched
    // one follows before.
    CommandLooks looks;
    for (const char *i : kItems)
        looks.items[QLatin1String(i)] = {before, true};
    s.applyTo(looks);
    return looks;
}

bool on(const CommandLooks &l, const char *item)
{
    return l.items.at(QLatin1String(item)).enabled;
}

// Idle, a node selected, something to paste.
MenuInputs idle()
{
    // Tests change just the fields they are about. What is not set here, such as IsBuilding,
    // IsCompiling and firstTabCurrent, keeps the default of MenuInputs.
    MenuInputs in;
    in.SessionFilePath = "/s/a.cpf";
    in.sessionFileExists = true;
    in.SelectedNodeIndex = 2;
    in.nodeCount = 5;
    in.EditedStatement = "x";
    in.UndoIndex = 2;
    in.UndoTop = 2;
    in.recentCount = 1;
    return in;
}

} // namespace

TEST(MenuRules, UndoAndRedoInBothEditMenus)
{
    struct Case {
        int index, top, limit;
        const char *last;
        bool undo, redo;
    };
    // An index below the top is not enough for Redo. Index 1 of 2 after an undo gives Redo and no
    // Undo, but index 2 of 3 with an empty last operation gives Undo and no Redo. The limit counts
    // too: index 1 of 3 after an undo would offer Redo under a limit of 50, yet under a limit of 1
    // it offers nothing.
    const Case cases[] = {
        {2, 2, 50, "", true, false},
        {1, 2, 50, "undo", false, true},
        {2, 2, 50, "redo", true, false},
        {2, 3, 50, "", true, false},     // no undo or redo ran yet
        {5, 5, 5, "undo", true, false},  // at the limit
        {2, 2, 2, "undo", true, false},
        {1, 3, 1, "undo", false, false}, // a limit of 1 never offers Undo
        {0, 0, 50, "", false, false},
    };
    for (const Case &c : cases) {
        MenuInputs in = idle();
        in.UndoIndex = c.index;
        in.UndoTop = c.top;
        in.UndoLimit = c.limit;
        in.LastUndoOperation = QLatin1String(c.last);
        const CommandLooks ed = after(editMenuState(in)), pop = after(popupEditMenuState(in));
        EXPECT_EQ(on(ed, "mnUndo1"), c.undo) << c.index << c.top << c.limit << c.last;
        EXPECT_EQ(on(ed, "mnRedo1"), c.redo) << c.index << c.top << c.limit << c.last;
        EXPECT_EQ(on(pop, "mnUndo2"), c.undo) << c.index << c.top << c.limit << c.last;
        EXPECT_EQ(on(pop, "mnRedo2"), c.redo) << c.index << c.top << c.limit << c.last;
        // Another package's tab has no history: neither menu offers a step
        // (the popup's Undo would load the first tab's package there).
        in.firstTabCurrent = false;
        // The states are built anew here because ed and pop still hold the looks of the first tab.
        for (const char *item : {"mnUndo1", "mnRedo1"})
            EXPECT_FALSE(on(after(editMenuState(in)), item));
        for (const char *item : {"mnUndo2", "mnRedo2"})
            EXPECT_FALSE(on(after(popupEditMenuState(in)), item));
    }
}

TEST(MenuRules, ClipboardItemsBySelectionPasteAndBusy)
{
    struct Case {
        const char *name;
        int selected;
        const char *edited;
        bool compiling, building;
        // Edit menu: cut/copy/del/delete-alls, paste before, paste after, undo
        bool edit, paste, pasteA, undo;
        // Popup: copy, cut/del/delete-alls, paste before, paste after, undo
        bool pCopy, pEdit, pPaste, pPasteA, pUndo;
    };
    // The two menus differ when busy. A compile turns off all the listed Edit items but leaves the
    // popup's Copy on; a build also empties the Edit menu, yet takes only Undo from the popup.
    // With no selection, Paste After stays on in both as long as there is a statement to paste,
    // since it can append without a target.
    const Case cases[] = {
        {"idle", 2, "x", false, false, true, true, true, true, true, true, true, true, true},
        {"nothing to paste", 2, "", false, false, true, false, false, true, true, true, false, false, true},
        {"no selection", 0, "x", false, false, false, false, true, true, false, false, false, true, true},
        {"no selection, nothing to paste", 0, "", false, false, false, false, false, true, false, false, false, false,
         true},
        {"compiling", 2, "x", true, false, false, false, false, false, true, false, false, false, false},
        {"building", 2, "x", false, true, false, false, false, false, true, true, true, true, false},
    };
    for (const Case &c : cases) {
        MenuInputs in = idle();
        in.SelectedNodeIndex = c.selected;
        in.EditedStatement = QLatin1String(c.edited);
        in.IsCompiling = c.compiling;
        in.IsBuilding = c.building;
        for (bool before : {true, false}) {
            const CommandLooks ed = after(editMenuState(in), before);
            for (const char *i : {"mnCut", "mnCopy", "mnDel", "mnDA", "mnDA2", "mnDA3"})
                EXPECT_EQ(on(ed, i), c.edit) << c.name << " " << i;
            EXPECT_EQ(on(ed, "mnPaste"), c.paste) << c.name;
            EXPECT_EQ(on(ed, "mnPasteA"), c.pasteA) << c.name;
            EXPECT_EQ(on(ed, "mnUndo1"), c.undo) << c.name;
            const CommandLooks pop = after(popupEditMenuState(in), before);
            EXPECT_EQ(on(pop, "mnCopy2"), c.pCopy) << c.name;
            // The mnDA items carry no 2 in their names because both menus set the same three, so
            // they are checked in pop as well as in ed.
            for (const char *i : {"mnCut2", "mnDel2", "mnDA", "mnDA2", "mnDA3"})
                EXPECT_EQ(on(pop, i), c.pEdit) << c.name << " " << i;
            EXPECT_EQ(on(pop, "mnPaste2"), c.pPaste) << c.name;
            EXPECT_EQ(on(pop, "mnPasteA2"), c.pPasteA) << c.name;
            EXPECT_EQ(on(pop, "mnUndo2"), c.pUndo) << c.name;
            // Neither menu touches the other's own items.
            EXPECT_EQ(on(ed, "mnCut2"), before) << c.name;
            EXPECT_EQ(on(pop, "mnCut"), before) << c.name;
        }
    }
}

TEST(MenuRules, FileMenu)
{
    struct Case {
        const char *name;
        const char *path;
        bool exists, building, compiling;
        int recent;
        int save; // 1 on, 0 off, -1 kept
        bool recentOn;
        bool namesNoFile = false;
    };
    // A missing file turns Save off, but a session that names no file has none to miss: with
    // exists false in both rows, "/s/a.cpf" expects 0 and "Unnamed" expects 1. A build still wins
    // over that and gives 0. The recent list depends on its count alone, so it stays on through a
    // build or a compile.
    const Case cases[] = {
        {"saved file", "/s/a.cpf", true, false, false, 3, 1, true},
        {"file gone", "/s/a.cpf", false, false, false, 3, 0, true},
        {"building", "/s/a.cpf", true, true, false, 3, 0, true},
        {"compiling keeps it", "/s/a.cpf", true, false, true, 3, -1, true},
        {"no session file keeps it", "", false, false, false, 0, -1, false},
        // A new session: Save asks for the file name (Ctrl+S did nothing).
        {"a new session", "Unnamed", false, false, false, 0, 1, false, true},
        {"a new session while building", "Unnamed", false, true, false, 0, 0, false, true},
    };
    for (const Case &c : cases) {
        MenuInputs in = idle();
        in.SessionFilePath = QLatin1String(c.path);
        in.sessionFileExists = c.exists;
        in.sessionNamesNoFile = c.namesNoFile;
        in.IsBuilding = c.building;
        in.IsCompiling = c.compiling;
        in.recentCount = c.recent;
        for (bool before : {true, false}) {
            const CommandLooks l = after(fileMenuState(in), before);
            // With -1 the starting value must come back, true in the first pass and false in the
            // second; 1 and 0 must hold in both.
            EXPECT_EQ(on(l, "mnSave"), c.save < 0 ? before : c.save == 1) << c.name;
            EXPECT_EQ(on(l, "mnRecent"), c.recentOn) << c.name;
        }
    }
}

TEST(MenuRules, EntriesMenuThenEditMenuCorrects)
{
    MenuInputs in = idle();
    // No selection and no statement are the inputs for which the Edit rules turn all seven items
    // off, so the two menus disagree as much as they can.
    in.SelectedNodeIndex = 0;
    in.EditedStatement.clear();
    const char *const seven[] = {"mnCopy", "mnCut", "mnPaste", "mnDel", "mnDA", "mnDA2", "mnDA3"};
    CommandLooks l = after(entriesMenuState(in), false);
    for (const char *i : seven)
        EXPECT_TRUE(on(l, i)) << i;
    EXPECT_FALSE(on(l, "mnPasteA")) << "not the Entries menu's";
    // Applied to the same looks, the later state wins. In the reverse order the Entries state
    // would leave the seven items on.
    editMenuState(in).applyTo(l);
    for (const char *i : seven)
        EXPECT_FALSE(on(l, i)) << i;
    // Busy: nothing changes; an empty tree: the seven are off.
    in.IsBuilding = true;
    EXPECT_TRUE(entriesMenuState(in).items().empty());
    // IsBuilding is still true, so this also shows that an empty tree is looked at before the busy
    // check.
    in.nodeCount = 0;
    l = after(entriesMenuState(in), true);
    for (const char *i : seven)
        EXPECT_FALSE(on(l, i)) << i;
}
