#pragma once
// The product / platform dependency line as the Package Info face keeps it:
// the UID box, the Device Platform row (or the box's text when no row is
// chosen), the three product version boxes and the statement itself.
//
//   header::ProductLine line = ...;     // taken from the face and the state
//   line.row = 3;                       // "     Nokia E60" chosen
//   header::updatePlatform2(line);      // UID and names follow the row
//
// Text edits replace every occurrence and ignore letter case, as the rest
// of the header editor does.

#include <QString>

namespace header {

struct ProductLine
{
    QString text6;          // "Product / Platform ID"
    int row = -1;           // the chosen Device Platform row; -1 none
    QString comboText;      // the Device Platform box's text
    QString fields[3];      // Product/Platform Major, Minor and Built
    QString statement;      // ProductIdStatement
    QString productUid;     // ProductUid
    int languageCount = 0;
    int targetPlatform = 0;
};

// Every occurrence of `before` replaced by `after`, letter case ignored;
// an empty `before` changes nothing.
QString replaceNoCase(const QString &text, const QString &before, const QString &after);

// The UID box was typed into or clicked: look the UID up and rewrite the
// statement's UID, names and version fields.
void updatePlatform(ProductLine &line);
// A Device Platform row was chosen: take its UID and names; a statement
// whose quoted names do not match the language count is built anew.
void updatePlatform2(ProductLine &line);
// Fields 2 to 4 of the statement become the three version texts, each
// placed whatever its length; the name list begins at the last "{" that
// has a comma before it (blanks and line breaks allowed). Unchanged without those commas.
QString substituteVersionFields(const QString &statement, const QString fields[3]);

} // namespace header
