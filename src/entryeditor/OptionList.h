#pragma once
// The option-list page ("Option List", kind 5): the statement being built
// as one value, OptionListText, and the page's rows with its Add, Delete and
// Clear operations.
//
//   OptionListPage p;
//   p.labels = {{"", "English"}, {"", "French"}};
//   p.addOption(); p.addOption();
//   // p.text.text() == "!({\"\",\"\"},{\"\",\"\"})", p.options == {"Option1", "Option2"}

#include "entryeditor/PageBuild.h"

#include <QString>
#include <QStringList>
#include <QVector>

namespace entryeditor {

// "!(" then one group per option separated by ",", then ")"; a group is
// "{", the option's labels in double quotes separated by ",", "}". "" with
// no option.
class OptionListText {
public:
    OptionListText() = default;
    OptionListText(const QString &text) : m_text(text) {}

    OptionListText &operator=(const QString &text)
    {
        m_text = text;
        return *this;
    }

    const QString &text() const { return m_text; }
    bool isEmpty() const { return m_text.isEmpty(); }
    friend bool operator==(const OptionListText &, const OptionListText &) = default;
    friend bool operator==(const OptionListText &a, const QString &b) { return a.m_text == b; }

    // The groups in order: the text between each "{" and the next "}".
    QStringList groups() const;
    // "" for none, "!({g1})", "!({g1},{g2})" ...
    static OptionListText fromGroups(const QStringList &groups);
    // The labels of a new option: one empty pair of quotes per language,
    // separated by ",".
    static QString emptyLabels(int languageCount);

    // Appends a group of empty labels for the option that became row
    // `optionRows` (the count after adding).
    void addGroup(int optionRows, int languageCount);
    // Keeps the first m groups (Delete Option).
    void keepGroups(int m);
    void clear() { m_text.clear(); }

private:
    QString m_text;
};

inline const QString OptionRowPrefix = QStringLiteral("Option");
inline const QString OptionListHint =
    QStringLiteral("Click Add Option to add new option or double click  at label to edit text");
inline const QString OptionListTooltip = QStringLiteral("Doule click here to edit");

// The page: the option rows (ListView4), the label rows of the selected
// option (ListView5: label, language) and the statement.
struct OptionListPage {
    OptionListText text;
    QStringList options;           // "Option1", "Option2", ...
    int selectedOption = -1;       // 0-based, -1 none
    QVector<LanguageRow> labels;   // one per session language
    int selectedLabel = -1;        // 0-based, -1 none
    QString labelHeader = QStringLiteral("Label");

    // Add Option: a new row, empty labels, a group of empty labels; the new
    // row and the last label row selected, the header names the new row.
    void addOption();
    // Delete Option: the last row goes (whichever is selected) with its
    // group, the labels are emptied; the new last row is selected. With no
    // row the statement becomes "".
    void deleteOption();
    // Clear Option: no rows, no statement, empty labels (the language rows stay).
    void clearOptions();
    void emptyLabels();
};

// The "Input" dialog's caption for a label: "Input " + header + " for " +
// language + " language".
QString labelInputCaption(const QString &labelHeader, const QString &language);

} // namespace entryeditor
