// Arbitrary item texts and condition lines through the condition page: the
// line loaded, every item edited by button or by double click and applied,
// operators applied, items removed, and the line assembled. The first byte
// chooses the platform and the order of the steps; the rest, split at
// newlines, gives the texts (UTF-8). Nothing may crash or hang, and the page
// must stay consistent after every step.

#include "entryeditor/conditions/ConditionLine.h"
#include "entryeditor/conditions/ConditionPage.h"
#include "platform/UserInteraction.h"

#include "../session/FuzzCheck.h"

#include <cstdint>

using namespace entryeditor::conditions;

namespace {

bool oneOf(const QString &caption, std::initializer_list<const char *> words)
{
    for (const char *w : words)
        if (caption == QLatin1String(w))
            return true;
    return false;
}

void checkCombo(const ComboState &c)
{
    check(c.index >= -1 && c.index < c.rows.size());
}

void checkPage(const ConditionPage &p)
{
    check(oneOf(p.Command14, {"Add", "Apply"}));
    check(oneOf(p.Command15, {"Add", "Apply"}));
    check(oneOf(p.Command18, {"Edit", "Cancel"}));
    check(p.ListView7.selected >= 0 && p.ListView7.selected <= p.ListView7.count());
    for (const ComboState *c : {&p.Combo2, &p.Combo4, &p.Combo5, &p.Combo6, &p.Combo7, &p.Combo8})
        checkCombo(*c);
    check(p.EditedExpressionIndex >= 0);
    check(p.Text4.maxLength == 0 || p.Text4.maxLength == 10);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    static ScriptedInteraction quiet; // refusals are answered, not printed
    quiet.messages.clear();
    const int platform = data[0] & 1;
    const int plan = data[0] >> 1;
    const QStringList texts = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1))
                                  .split(QLatin1Char('\n'));

    ConditionPage page(platform);
    page.Form_Activate(platform);
    // The first text is a whole line through the loader; the others are
    // items as they may stand in the list.
    loadConditionLine(page, texts.first());
    checkPage(page);
    QVector<ExpressionItem> extra = page.ListView7.items;
    for (qsizetype i = 1; i < texts.size() && i < 64; ++i)
        extra.append((i & 1) ? ExpressionItem::statement(texts.at(i)) : ExpressionItem::op(texts.at(i)));
    if (plan & 1)
        page.replaceExpressionList(extra);
    page.selectCombo6(plan & 2 ? 1 : 0);

    for (int k = 1; k <= page.ListView7.count(); ++k) {
        page.selectItem(k);
        const QString opened = page.ListView7.items.at(k - 1).text;
        (plan & 4) ? page.ListView7_DblClick() : page.Command18_Click();
        checkPage(page);
        check(page.EditedExpressionIndex == k);
        if (page.Command15 == QLatin1String("Apply")) {
            const QString open = page.decorationOpen;
            const QString close = page.decorationClose;
            page.Command15_Click();
            // An applied item keeps the grouping it was opened with.
            if (page.Command18 == QLatin1String("Edit")) {
                check(page.ListView7.items.at(k - 1).text.startsWith(open));
                check(page.ListView7.items.at(k - 1).text.endsWith(close));
            }
        } else if (page.Command14 == QLatin1String("Apply")) {
            page.selectCombo5(plan % 3);
            page.Command14_Click();
        }
        // A cancelled edit leaves the item as it was.
        if (page.Command18 == QLatin1String("Cancel")) {
            page.Command18_Click();
            check(page.ListView7.items.at(k - 1).text == opened);
        }
        checkPage(page);
        check(page.Command18 == QLatin1String("Edit"));
        page.Timer1_Timer();
        checkPage(page);
    }
    const QString line = page.SaveConditionBlockData();
    check(line.isEmpty() || line.endsWith(QLatin1String(" \r\n")));
    if (plan & 8) {
        while (page.ListView7.count() > 0) {
            const int before = page.ListView7.count();
            page.selectItem(1 + (plan % before));
            page.Command17_Click();
            checkPage(page);
            check(page.ListView7.count() < before);
        }
    }
    return 0;
}
