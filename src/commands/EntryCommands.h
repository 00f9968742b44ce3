#pragma once
// The commands that open the entry editor: the insert commands of the
// Entries menu and of the tree popup's Insert Entry, and Edit Session, as
// data. The window runs one sequence for all of them (the four page
// initialisers, the editor's tab switch, centring, the highlight, show).

#include <QString>
#include <QStringList>

#include <optional>

namespace commands {

// One insert command: what it does besides the shared sequence.
struct InsertCommand {
    int tab = 0;                    // entry-editor tab 1 to 9 (kind-list node tab + 1)
    QString item;                   // menu item name ("mnIS", "mnIS2")
    bool popup = false;
    bool clearEditedStatement = false;
    bool clearList2 = false;
    bool ownHighlight = false;      // the kind list's own highlight after the tab switch
};

// Both families, bar then popup, tabs 1 to 9 each.
const QList<InsertCommand> &insertCommands();
// The row of a menu item ("mnOL2"); nullptr when the item is none of them.
const InsertCommand *insertCommandOf(const QString &item);
const InsertCommand &insertCommand(int tab, bool popup);

// The initialisers every insert and every edit runs, in this order.
const QStringList &pageInitialisers();

// The kind list's highlight (Windows colour values, 0x00BBGGRR).
constexpr qint32 KindListText = 0x0080FF;
constexpr qint32 HighlightBack = 0x69554E;
constexpr qint32 HighlightText = 0xFFFFFF;

// What Edit Session opens for an EditedStatementKind (compared exactly).
struct EditTarget {
    QString headerOpener; // "mnPC_Click" ...; "" for an entry-editor page
    int tab = 0;          // entry-editor tab 1 to 8
    QString loader;       // "SetupCopyFilePage" ...
};
std::optional<EditTarget> editTargetOf(const QString &editedStatementKind);

} // namespace commands
