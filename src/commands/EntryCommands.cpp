/*
 * Holds the entry editor's commands as two lookups. Insert commands are expanded once from a
 * compact table, in which one row describes both the menu bar item and its popup twin, and are
 * then found by item name or by tab and family. Edit targets come from a hash keyed by statement
 * kind, which leads either to a header dialog's opener or to an editor tab with its loader. Both
 * tables are built on first use and stay unchanged afterwards.
 */
#include "commands/EntryCommands.h"

#include <QHash>

namespace commands {

namespace {

struct Row {
    int tab;
    const char *bar;
    const char *popup;
    // From here on the flags come in bar and popup pairs, because the two families differ: tab 1
    // clears the edited statement from the bar but keeps it from the popup. The initialisers are
    // positional, so field order and row order must change together.
    bool clearBar, clearPopup;
    bool list2Bar, list2Popup;
    bool highlightBar, highlightPopup;
};

// tab, items, EditedStatement set to "", List2 emptied, own highlight (bar / popup).
constexpr Row kRows[] = {
    {1, "mnIS", "mnIS2", true, false, false, false, true, false},
    {2, "mnES", "mnES2", true, false, false, false, true, false},
    {3, "mnST", "mnST2", true, false, false, false, true, false},
    {4, "mnRM", "mnRM2", true, false, false, false, true, false},
    {5, "mnOL", "mnOL2", true, false, false, false, true, false},
    {6, "mnCB", "mnCB2", true, true, true, true, true, false},
    {7, "mnComment", "mnComment2", true, true, true, false, true, true},
    {8, "mnCap", "mnCap2", true, true, true, false, true, true},
    {9, "mnManualScript", "mnManualScript2", true, true, true, false, true, true},
};

QList<InsertCommand> buildCommands()
{
    QList<InsertCommand> list;
    // The bar family must come first and the rows must stay in tab order, since insertCommand
    // computes positions from this layout.
    for (bool popup : {false, true}) {
        for (const Row &r : kRows) {
            InsertCommand c;
            c.tab = r.tab;
            c.popup = popup;
            c.item = QLatin1String(popup ? r.popup : r.bar);
            c.clearEditedStatement = popup ? r.clearPopup : r.clearBar;
            c.clearList2 = popup ? r.list2Popup : r.list2Bar;
            c.ownHighlight = popup ? r.highlightPopup : r.highlightBar;
            list << c;
        }
    }
    return list;
}

} // namespace

const QList<InsertCommand> &insertCommands()
{
    // Static, so the pointers and references handed out by the lookups below stay valid between
    // calls.
    static const QList<InsertCommand> list = buildCommands();
    return list;
}

const InsertCommand *insertCommandOf(const QString &item)
{
    for (const InsertCommand &c : insertCommands())
        if (c.item == item)
            return &c;
    return nullptr;
}

const InsertCommand &insertCommand(int tab, bool popup)
{
    // Nine rows per family: popup tab 3 is at 9 + 3 - 1 = 11, bar tab 3 at 2. The tab must be 1 to
    // 9; popup tab 0 would land on index 8, the bar's tab 9. Adding a row to kRows means changing
    // the 9 as well.
    return insertCommands().at((popup ? 9 : 0) + tab - 1);
}

const QStringList &pageInitialisers()
{
    static const QStringList names{QStringLiteral("InitCopyFilePage"), QStringLiteral("InitEmbeddedSISPage"),
                                   QStringLiteral("InitShowTextPage"), QStringLiteral("InitOptionListPage")};
    return names;
}

std::optional<EditTarget> editTargetOf(const QString &kind)
{
    static const QHash<QString, EditTarget> table = [] {
        QHash<QString, EditTarget> t;
        // A header target keeps tab 0 and an empty loader, while a page target has an empty
        // opener; callers can tell the two apart by that.
        const auto header = [&t](std::initializer_list<const char *> tags, const char *opener) {
            for (const char *tag : tags)
                t.insert(QLatin1String(tag), EditTarget{QLatin1String(opener), 0, QString()});
        };
        const auto page = [&t](std::initializer_list<const char *> tags, int tab, const char *loader) {
            for (const char *tag : tags)
                t.insert(QLatin1String(tag), EditTarget{QString(), tab, QLatin1String(loader)});
        };
        header({"Languages:", "Header:"}, "mnPC_Click");
        header({"Dependency:"}, "mnRQ_Click");
        header({"Product / Platform ID:", "Digital Signature:"}, "mnPI_Click");
        header({"Localized Vendor Name:", "Unique Vendor Name:", "Logo:"}, "mnVendorLogo_Click");
        page({"Copy File:", "Open File:", "Execute File:", "Copy Language Dependent File:",
              "Execute Language Dependent File:", "Open Language Dependent File:"},
             1, "SetupCopyFilePage");
        page({"Embedded SIS File:", "Language Dependent Embedded SIS File:"}, 2, "SetupEmbeddedSISPage");
        page({"Show Text File:", "Show Language Dependent Text File:"}, 3, "SetupShowTextPage");
        page({"Removed File:"}, 4, "SetupRemoveFilePage");
        page({"Option List:"}, 5, "SetupOptionListPage");
        page({"IF:"}, 6, "SetupConditionBlockPage");
        page({"Comment:"}, 7, "SetupCommentPage");
        page({"Capabilities:", "Properties:"}, 8, "SetupCapabilitiesPage");
        return t;
    }();
    // The key must match in full, including case and the closing colon: "IF:" gives tab 6, "IF"
    // gives nullopt.
    const auto it = table.constFind(kind);
    if (it == table.constEnd())
        return std::nullopt;
    return *it;
}

} // namespace commands
