#pragma once
// The condition page's control upkeep, applied every 100 ms by the entry
// editor's Timer1 whatever page is shown: the value box follows the
// attribute choice, the buttons and covers follow the expression list and
// its edit mode.

#include <QString>

namespace entryeditor {

struct ConditionControls {
    bool attributeSelected = false; // Combo2 has a chosen row
    int expressionCount = 0;        // ListView7's items
    QString Command14 = QStringLiteral("Add");
    QString Command15 = QStringLiteral("Add");
    QString Command18 = QStringLiteral("Edit");
    bool Text4Enabled = false;
    bool Picture7Visible = true;
    bool Picture8Visible = true;
    bool Command16Enabled = false;
    bool Command17Enabled = false;
    bool Command18Enabled = true;
    bool operator==(const ConditionControls &) const = default;
};

// One tick of the upkeep.
void applyUpkeep(ConditionControls &c);

} // namespace entryeditor
