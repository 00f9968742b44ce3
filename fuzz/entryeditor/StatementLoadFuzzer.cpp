// Arbitrary statements through every loader of the entry editor, the
// condition-line parse, the display tag removal and the option labels' scan.
// The first byte chooses the loader and the language count; the rest is the
// statement (UTF-8). Every loader must end, keep its page, give one row per
// language in the per-language lists, and type every expression item.

#include "entryeditor/StatementLoad.h"
#include "entryeditor/conditions/ConditionLine.h"

#include "../session/FuzzCheck.h"

#include <cstdint>

using namespace entryeditor;
namespace cond = entryeditor::conditions;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const int choice = data[0] & 0x0F;
    const int languages = (data[0] >> 4) % 6;
    const QString statement = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    QStringList names;
    for (int i = 0; i < languages; ++i)
        names << QStringLiteral("L%1").arg(i + 1);

    static const char *kinds[] = {"Copy File:", "Copy Language Dependent File:", "Embedded SIS File:",
                                  "Show Text File:", "Removed File:", "Option List:", "Comment:", "Properties:"};
    if (choice < 8) {
        const LoadInput in{statement, QLatin1String(kinds[choice]), names};
        const StatementLoader loader = loaderOfKind(in.kind);
        check(loader != nullptr);
        const PageLoad load = loader(in);
        check(load.page >= 1 && load.page <= 9 && load.page != 6);
        for (const LoadStep &s : load.steps) {
            if (s.action == LoadStep::Action::Rows
                && (s.control == QLatin1String("ListView1") || s.control == QLatin1String("ListView2")
                    || s.control == QLatin1String("ListView3")))
                check(s.rows.size() == languages);
            if (s.action == LoadStep::Action::Row && s.control == QLatin1String("Combo3"))
                check(s.row >= 0 && s.row < driveRows().size());
        }
    } else if (choice < 12) {
        const cond::ConditionLine line = cond::parseConditionLine(statement, choice - 9);
        check(line.wordRow >= -1 && line.wordRow <= 3);
        for (const cond::ExpressionItem &i : line.items) {
            check(i.typeText() == QLatin1String("1") || i.typeText() == QLatin1String("2"));
            if (i.type == cond::ExpressionItem::Type::Operator)
                check(i.text == QLatin1String("And") || i.text == QLatin1String("Or") || i.text == QLatin1String("Not"));
        }
        if (line.hideHint)
            check(line.items.isEmpty());
    } else if (choice == 12) {
        const QString bare = RemoveTag(statement);
        check(bare.size() <= statement.size());
    } else {
        const OptionListText text(statement);
        const int options = languages;
        const QStringList rows = names;
        for (int selected = -1; selected <= options; ++selected) {
            const auto shown = showOptionLabels(text, options, selected, rows);
            const auto stored = storeOptionLabels(text, options, selected, rows);
            const bool valid = options > 0 && selected >= 0 && selected < options;
            check(bool(shown) == valid && bool(stored) == valid);
            if (valid) {
                check(shown->rows.size() == rows.size());
                // What was stored reads back as the stored rows.
                const auto again = showOptionLabels(stored->text, options, selected, rows);
                check(again && again->rows == stored->rows);
            }
        }
    }
    return 0;
}
