/*
 * Builds the option-list statement as text and keeps it in step with the page's rows.
 * OptionListPage changes its rows first and then gives the new row count to addGroup or
 * keepGroups, so the statement is meant to hold one group per row. OptionListText finds its groups
 * by scanning for braces and writes them back through fromGroups.
 */
#include "entryeditor/OptionList.h"

#include "dialogs/InputRows.h"

namespace entryeditor {

QStringList OptionListText::groups() const
{
    QStringList out;
    int from = 0;
    for (;;) {
        const int open = m_text.indexOf(QLatin1Char('{'), from);
        if (open < 0)
            break;
        const int close = m_text.indexOf(QLatin1Char('}'), open + 1);
        // A "{" that is never closed ends the scan; the groups found before it are kept.
        if (close < 0)
            break;
        out << m_text.mid(open + 1, close - open - 1);
        from = close + 1;
    }
    return out;
}

OptionListText OptionListText::fromGroups(const QStringList &groups)
{
    if (groups.isEmpty())
        return {};
    QStringList braced;
    for (const QString &g : groups)
        braced << QLatin1Char('{') + g + QLatin1Char('}');
    return OptionListText(QStringLiteral("!(") + braced.join(QLatin1Char(',')) + QLatin1Char(')'));
}

QString OptionListText::emptyLabels(int languageCount)
{
    QStringList labels;
    for (int i = 0; i < languageCount; ++i)
        labels << QStringLiteral("\"\"");
    return labels.join(QLatin1Char(','));
}

void OptionListText::addGroup(int optionRows, int languageCount)
{
    const QString labels = emptyLabels(languageCount);
    if (optionRows <= 1) {
        m_text = QStringLiteral("!({") + labels + QStringLiteral("})");
        return;
    }
    // Cuts the closing ")" and writes it again after the new group: with two languages, !({"",""})
    // becomes !({"",""},{"",""}).
    const int last = m_text.lastIndexOf(QLatin1Char(')'));
    if (last >= 1) {
        m_text = m_text.left(last) + QStringLiteral(",{") + labels + QStringLiteral("})");
        return;
    }
    // The statement holds no list while rows exist (they disagree): rebuild
    // it with a group of empty labels for each row, so that every row has
    // its group and the statement stays well formed.
    QStringList gs = groups().mid(0, optionRows - 1);
    while (gs.size() < optionRows)
        gs << labels;
    *this = fromGroups(gs);
}

// The count is clamped because mid takes a length of -1 as the whole rest of the list; 0 leaves no
// group and so an empty statement.
void OptionListText::keepGroups(int m) { *this = fromGroups(groups().mid(0, std::max(0, m))); }

void OptionListPage::emptyLabels()
{
    for (LanguageRow &r : labels)
        r.source.clear();
}

void OptionListPage::addOption()
{
    // Numbering by row count stays free of gaps because deleteOption removes the last row.
    options << OptionRowPrefix + QString::number(options.size() + 1);
    emptyLabels();
    text.addGroup(int(options.size()), int(labels.size()));
    selectedOption = int(options.size()) - 1;
    labelHeader = QStringLiteral("Label for ") + options.last();
    selectedLabel = int(labels.size()) - 1;
}

void OptionListPage::deleteOption()
{
    if (!options.isEmpty()) {
        options.removeLast();
        emptyLabels();
    }
    // Runs even when there was no row to delete, so a statement left without rows is emptied too.
    text.keepGroups(int(options.size()));
    selectedOption = int(options.size()) - 1;
}

void OptionListPage::clearOptions()
{
    text.clear();
    options.clear();
    selectedOption = -1;
    emptyLabels();
}

QString labelInputCaption(const QString &labelHeader, const QString &language)
{
    return dialogs::rowCaption(labelHeader, language);
}

} // namespace entryeditor
