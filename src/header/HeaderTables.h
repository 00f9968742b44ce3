#pragma once
// The fixed tables of the package header pages, as data built once:
// device platforms with their product UIDs, the languages the Package Name
// page offers, the package types, the header options and the logo MIME types.
//
//   const auto &rows = header::devicePlatformRows(1);        // 11 Symbian 9 rows
//   int r = header::findDevicePlatformRow(1, u"0x20001856"_s); // 2 ("Nokia E60")
//   QString shown = header::shownText(rows[r]);              // "     Nokia E60"

#include <QList>
#include <QString>
#include <QStringList>

namespace header {

struct DevicePlatformRow
{
    bool indented;         // a phone model under the platform row above it
    QString name;          // shown text without the indent
    QString uidText;       // "(0x........)" or "[0x........]", 12 characters
    QString productIdName; // the name the product line carries in its braces
};

// The rows of a platform: 11 for Symbian 9 (targetPlatform not 0), else 39.
const QList<DevicePlatformRow> &devicePlatformRows(int targetPlatform);
// The row text of the Device Platform box: five blanks before an indented row.
QString shownText(const DevicePlatformRow &row);
// "0x" and the eight digits, without the brackets.
QString uidOf(const DevicePlatformRow &row);
// The first row whose eight hexadecimal digits equal characters 3 to 10 of
// productUid, letter case ignored; -1 when none.
int findDevicePlatformRow(int targetPlatform, const QString &productUid);
// "0x101F7961" for Symbian 9, "0x101F6F88" otherwise.
QString defaultProductUid(int targetPlatform);

struct LanguageChoice
{
    QString code;
    QString name;
};
// The 93 languages of the Available Language list, in their fixed order.
const QList<LanguageChoice> &languageChoiceTable();
// The package name a language from the table carries along: "Undefined EN".
QString undefinedPackageName(const QString &code);
// A language as the header pages show it: its name, except a language number
// that the languages statement keeps as written for want of a code ("260"),
// which shows as that number, not as the name its digits make.
QString shownLanguage(const QString &code, const QString &name);

struct PackageType
{
    QString shownText;
    QString entry;     // long form written into the header options
    QString shortForm; // also recognised on loading
};
// Package Type rows: 3 for Symbian 9 (targetPlatform not 0), else 6.
const QList<PackageType> &packageTypes(int targetPlatform);

enum class HeaderOptionBox { Unicode, CloseApp, Compress };
struct HeaderOption
{
    HeaderOptionBox box;
    QString entry;     // written when the box asks for it
    QString shortForm; // also recognised on loading
    bool writtenWhenTicked; // "NOCOMPRESS" is written when Compress is cleared
};
// In the order the options are written.
const QList<HeaderOption> &headerOptions();

struct MimeRow
{
    QString rowText;
    QString mimeType;
    QStringList endings; // lower case, with the point
};
const QList<MimeRow> &mimeRows();
// The row whose ending the file name has (letter case ignored); -1 when none.
int mimeRowForFile(const QString &fileName);

} // namespace header
