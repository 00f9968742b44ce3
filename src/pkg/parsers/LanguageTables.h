#pragma once
// Language tables shared by the languages parser, the header editor and both
// SIS readers: Symbian language numbers to PKG language codes, and codes to
// English names. Built once; every lookup is total and stateless.
//
// The callers differ only in what number 0 (and numbers outside 0..98) give,
// so each caller has its own entry point over the one table.

#include <QList>
#include <QString>
#include <QStringView>

namespace cv::parsers {

// The code of a language number 1..98 ("1" is "EN", 98 "ZU", 84 "SH");
// "" for any other number, 0 included, and for 48, 55 and 95, which have no
// code of their own. No two numbers share a code, so a code names its
// number back.
QString languageNumberCode(int number);

// The code a language number's English name is found by: its own code, and
// for 48, 55 and 95 the code they shared before they lost it (SF, SQ, X), so
// listings still name them. Only for names: it does not name the number back.
QString languageNameCode(int number);

// The number a text stands for when it is exactly one of "0" to "98" (no
// sign, blank or leading zero); -1 otherwise.
int languageNumberFromText(QStringView text);

// Languages statement: an item that is exactly "0".."98" becomes its code
// ("0" gives a single blank); any other item, and a number without a code,
// is returned unchanged.
QString languagesStatementCode(const QString &item);

// Old-format reader and the SISX reader's number-text lookup (GetLanguage of
// both readers): "0" gives "Test", "1".."98" their codes ("" for the numbers
// without one), anything else "".
QString GetLanguage(const QString &number);

// The item both readers write for a stored language number in a rebuilt
// languages line: GetLanguage's code, or the number itself when there is
// none, or when the code would read as a condition keyword there ("IF",
// International French, 24: the line is "&EN, IF" and a line break).
QString languagesLineItem(qint64 number);

// SISX reader (LangStr): 0 gives " " (a single blank), 1..98 their codes
// ("" for the numbers without one), anything else (negative, above 98) "".
QString LangStr(qint32 number);

struct LanguageNameRow
{
    const char *code; // two upper-case letters
    const char *name;
};

// The 94 (code, name) rows in their fixed order, "AF" Afrikaans first,
// "ZU" Zulu last. The order decides LongLangTable for texts holding several
// codes.
const QList<LanguageNameRow> &LanguageNameTable();

// The English name of a language code: the first row whose code occurs
// anywhere inside `code` (ASCII case folded) gives the name, none gives "";
// exactly "X" gives "Reserved"; a text longer than two characters gets a
// blank and its tail from the third character appended ("FR01" gives
// "French 01", "QQQ" gives " Q").
QString LongLangTable(const QString &code);

} // namespace cv::parsers
