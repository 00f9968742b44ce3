#pragma once
// What a page's builder gives: the statement to place, or the refusal to
// show (exclamation, "Corvane") with the statement empty. Shared by every
// page, and the per-language row the list pages hold.

#include <QString>
#include <QStringList>
#include <QVector>

namespace entryeditor {

struct PageBuild {
    QString statement;
    QString refusal;
    bool ok() const { return refusal.isEmpty(); }
};

inline PageBuild refuse(const QString &message) { return {QString(), message}; }

// One row of a per-language list: its text (a source file, SIS file, text
// file or label) and the language's name (the first sub-item).
struct LanguageRow {
    QString source;
    QString language;
    friend bool operator==(const LanguageRow &, const LanguageRow &) = default;
};

// The refusal of a language form when the session has no languages.
inline const QString NoLanguageMessage = QStringLiteral("Please add a language to the session first");

// The rows a language form lists: 1 to LanguageCount, as far as the list
// holds them.
inline int languageFormRows(int languageCount, const QVector<LanguageRow> &rows)
{
    return std::min<int>(languageCount, int(rows.size()));
}

// The first listed row without a text refuses with
// prefix + its language + " language"; no row at all refuses with
// NoLanguageMessage.
inline PageBuild checkLanguageRows(int languageCount, const QVector<LanguageRow> &rows, const QString &prefix)
{
    const int n = languageFormRows(languageCount, rows);
    if (n <= 0)
        return refuse(NoLanguageMessage);
    for (int i = 0; i < n; ++i)
        if (rows.at(i).source.isEmpty())
            return refuse(prefix + rows.at(i).language + QStringLiteral(" language"));
    return {};
}

inline QString quoted(const QString &s) { return QLatin1Char('"') + s + QLatin1Char('"'); }

// The language form's list of files as its statement: "{", each listed
// row's file in double quotes after namePrefix, one blank between, "}"; or
// the refusal of checkLanguageRows.
inline PageBuild languageFormFiles(int languageCount, const QVector<LanguageRow> &rows, const QString &refusalPrefix,
                                   const QString &namePrefix = QString())
{
    PageBuild b = checkLanguageRows(languageCount, rows, refusalPrefix);
    if (!b.ok())
        return b;
    QStringList files;
    for (int i = 0; i < languageFormRows(languageCount, rows); ++i)
        files << namePrefix + quoted(rows.at(i).source);
    b.statement = QLatin1Char('{') + files.join(QLatin1Char(' ')) + QLatin1Char('}');
    return b;
}

// The title of a page's file picker: "Choose <what> for <language>
// language", "default" standing in when there is no row to name.
inline QString pickerTitle(const QString &what, const QString &language)
{
    return QStringLiteral("Choose ") + what + QStringLiteral(" for ")
           + (language.isEmpty() ? QStringLiteral("default") : language) + QStringLiteral(" language");
}


} // namespace entryeditor
