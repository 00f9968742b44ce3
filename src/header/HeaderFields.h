#pragma once
// The header pages' field rules: the filters every box runs on each change
// (typed, loaded or picked), the header option set the Package Info boxes
// stand for, the cutting of the product line into its version fields, and
// the dependency rows of the Prerequisites table.
//
//   header::OptionBoxes boxes = header::readHeaderOptions(state.HeaderOptions, 1);
//   boxes.closeApp = true;                     // the user ticks "Close App"
//   state.HeaderOptions = header::saveSisOption(boxes, 1);
//
// Every filter is idempotent: running it again on its own output changes
// nothing, so a box that writes its filtered text back settles at once.

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace header {

// "Major Version", "Minor Version", "Built Number" of Package Info: the PKG
// punctuation and all blanks and line breaks removed; any character other
// than a hexadecimal digit, or nothing left, makes the text "0".
QString filterVersion(const QString &text);
// "App UID": "0x" (either case) and hexadecimal digits, else "0x01000000".
QString filterAppUid(const QString &text);
// "Save SIS File As": the build's one rule for a target name (trimmed, the
// platform's extension added). No character is removed: the path is local.
QString filterSisFile(const QString &text, int targetPlatform);
// Key file, certificate file, password and the vendor and logo boxes: their
// text goes inside double quotes, where the parsers take every character but
// the double quote itself, so only that is removed.
QString filterQuotedBox(const QString &text);
// Product line fields, "Product / Platform ID": the PKG punctuation removed.
QString filterPunctuation(const QString &text);
// Prerequisites "UID": not beginning with "0x" gives "0x01000000"; a
// character after the prefix that is no hexadecimal digit gives "0x00000000".
QString filterDependencyUid(const QString &text);
// Prerequisites "Major Version", "Minor Version" and "Built Number":
// hexadecimal digits and "-", else "0".
QString filterDependencyVersion(const QString &text);

// The Package Info option boxes and the package type they stand for.
struct OptionBoxes
{
    bool unicode = false;
    bool closeApp = false;
    bool compress = true;
    int typeRow = -1;   // the chosen Package Type row; -1 none
    QString keptType;   // a type entry the platform's rows lack, kept as it stands
    bool operator==(const OptionBoxes &) const = default;
};

// Ticks, clears and selects from the header options as a loaded header
// gives them, starting from `start` (a keyword that is absent resets
// nothing). A "TYPE=" entry that the platform's rows do not know (the
// other platform's types, PA, PP) is kept in `keptType`.
OptionBoxes readHeaderOptions(const QStringList &options, int targetPlatform,
                              OptionBoxes start = {});

// The header options the boxes give: the option entries in their fixed
// order, then exactly one package-type entry: the chosen row's, else a kept
// type, else "TYPE=SISAPP".
QStringList saveSisOption(const OptionBoxes &boxes, int targetPlatform);

// Product / Platform Major, Minor and Built cut from the product line
// ("(0x101F6F88),0,0,0,{"Series60ProductID"}"); nullopt when the line has
// fewer than five parts or no "{" after its third comma (the boxes then stay
// as they were).
struct ProductVersion
{
    QString major;
    QString minor;
    QString build;
    bool operator==(const ProductVersion &) const = default;
};
std::optional<ProductVersion> cutProductStatement(const QString &statement);

// One row of the dependency table; it carries the statement it stands for,
// so Apply and Delete reach that statement whatever the rows around it are.
struct DependencyRow
{
    QString statement;
    QString uid;
    QString major;
    QString minor;
    QString build;
    QStringList names; // one cell per name column (LanguageCount cells)
    bool operator==(const DependencyRow &) const = default;
};

// The cleaned fields of a dependency statement, at most 200.
QStringList splitDependency(const QString &statement);
// The table rows of the statements; a statement with fewer than five fields
// has no row. Each row has `nameColumns` name cells.
QList<DependencyRow> dependencyRows(const QStringList &statements, int nameColumns);
// "(" UID ")," Major "," Minor "," Build ", {" names "}", the names quoted
// and separated by "," (with fewer than two languages only the first).
QString composeDependency(const DependencyRow &row, int languageCount);

} // namespace header
