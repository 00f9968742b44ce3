/*
 * Derives the condition page's captions, enabled states and covers from the attribute choice, the
 * expression count and the button captions, which themselves carry the edit mode.
 */
#include "entryeditor/conditions/Upkeep.h"

namespace entryeditor {

namespace {
bool reads(const QString &caption, const char *word)
{
    return caption.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}
} // namespace

void applyUpkeep(ConditionControls &c)
{
    c.Text4Enabled = c.attributeSelected;
    // Runs before the cover test below: resetting both captions to "Add" here lifts the covers in
    // the same tick.
    if (c.expressionCount == 0) {
        if (!reads(c.Command14, "Add"))
            c.Command14 = QStringLiteral("Add");
        if (!reads(c.Command15, "Add"))
            c.Command15 = QStringLiteral("Add");
    }
    if (reads(c.Command15, "Add") && reads(c.Command14, "Add")) {
        c.Picture7Visible = false;
        c.Picture8Visible = false;
    }
    if (reads(c.Command18, "Cancel")) {
        c.Command17Enabled = false;
        c.Command16Enabled = false;
        c.Command18Enabled = true;
    } else {
        c.Command17Enabled = c.expressionCount > 0;
        c.Command16Enabled = c.expressionCount > 0;
    }
}

} // namespace entryeditor
