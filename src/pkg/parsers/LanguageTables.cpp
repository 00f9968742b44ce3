/*
 * Turns language numbers into two-letter codes and codes into English names. The number lookups
 * all end in languageNumberCode, the one reader of the array below; text input passes
 * languageNumberFromText first, whose -1 keeps apart "not a language number" and a valid 0. Names
 * come from a separate list of rows that LongLangTable searches by code, so a code added to one
 * table needs its row in the other. LangCode chains the two halves: each item goes through
 * languagesStatementCode and the result through LongLangTable.
 */
#include "pkg/parsers/LanguageTables.h"

#include "pkg/parsers/StatementTables.h"

namespace cv::parsers {

// Codes of the language numbers 0..98; number 0 is left empty here because
// every caller gives it its own text. A code stands for one number only, so
// that a language read from a package comes back as itself once its script
// is built again: 84 has Swahili's own code SH (the code of Swedish, SW, is
// 6's), and 48, 55 and 95, whose codes were 11's, 35's and 86's, have none
// and are written as their numbers.
static const char *const kNumberCodes[99] = {
    "",   "EN", "FR", "GE", "SP", "IT", "SW", "DA", "NO", "FI", // 0-9
    "AM", "SF", "SG", "PO", "TU", "IC", "RU", "HU", "DU", "BL", // 10-19
    "AU", "BF", "AS", "NZ", "IF", "CS", "SK", "PL", "SL", "TC", // 20-29
    "HK", "ZH", "JA", "TH", "AF", "SQ", "AH", "AR", "HY", "TL", // 30-39
    "BE", "BN", "BG", "MY", "CA", "HR", "CE", "IE", "",   "ET", // 40-49
    "FA", "CF", "GD", "KA", "EL", "",   "GU", "HE", "HI", "IN", // 50-59
    "GA", "SZ", "KN", "KK", "KM", "KO", "LO", "LV", "LT", "MK", // 60-69
    "MS", "ML", "MR", "MO", "MN", "NN", "BP", "PA", "RO", "SR", // 70-79
    "SI", "SO", "OS", "LS", "SH", "FS", "X",  "TA", "TE", "BO", // 80-89
    "TI", "CT", "TK", "UK", "UR", "",   "VI", "CY", "ZU",       // 90-98
};

QString languageNumberCode(int number)
{
    // Guards the array index: the array has 99 entries, so 98 is the last valid one, and callers
    // such as LangStr pass numbers they have not checked.
    if (number < 1 || number > 98)
        return QString();
    return QString::fromLatin1(kNumberCodes[number]);
}

QString languageNameCode(int number)
{
    // The borrowed codes lead to existing names: 48 to "South African English", 55 to "Albanian",
    // and 95 to "Reserved", which LongLangTable supplies without a row.
    switch (number) {
    case 48: return QStringLiteral("SF");
    case 55: return QStringLiteral("SQ");
    case 95: return QStringLiteral("X");
    default: return languageNumberCode(number);
    }
}

int languageNumberFromText(QStringView text)
{
    // With at most two characters left, the conversion below cannot overflow.
    if (text.isEmpty() || text.size() > 2)
        return -1;
    // Tested by hand because toInt would also take a sign, so "+5" would pass as 5.
    for (QChar c : text)
        if (!isAsciiDigit(c))
            return -1;
    // "07" is refused, while "0" passes because it is a single character.
    if (text.size() == 2 && text.at(0) == u'0')
        return -1;
    const int n = text.toInt();
    // Two digits can still reach 99, which has no entry in the array.
    return n <= 98 ? n : -1;
}

QString languagesStatementCode(const QString &item)
{
    const int n = languageNumberFromText(item);
    if (n < 0)
        return item;
    if (n == 0)
        return QStringLiteral(" ");
    const QString code = languageNumberCode(n);
    // "1" becomes "EN", but "48" has an empty code and stays "48", so the list keeps its item
    // count.
    return code.isEmpty() ? item : code;
}

QString GetLanguage(const QString &number)
{
    const int n = languageNumberFromText(number);
    if (n < 0)
        return QString();
    return n == 0 ? QStringLiteral("Test") : languageNumberCode(n);
}

QString languagesLineItem(qint64 number)
{
    // Going through text keeps the full 64-bit value: 4294967297 is refused for its length, where
    // a cast to int could turn it into 1.
    const QString code = GetLanguage(QString::number(number));
    // 24 is written as "24", which languagesStatementCode turns back into "IF" when the line is
    // read again.
    if (code.isEmpty() || code == QLatin1String("IF"))
        return QString::number(number);
    return code;
}

QString LangStr(qint32 number)
{
    // Zero has to be caught first, since languageNumberCode answers it with empty text.
    if (number == 0)
        return QStringLiteral(" ");
    return languageNumberCode(number);
}

const QList<LanguageNameRow> &LanguageNameTable()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for callers.
    static const QList<LanguageNameRow> rows{
        {"AF", "Afrikaans"},
        {"SQ", "Albanian"},
        {"AM", "American English"},
        {"AH", "Amharic"},
        {"AR", "Arabic"},
        {"HY", "Armenian"},
        {"AU", "Australian"},
        {"AS", "Austrian"},
        {"BE", "Belarussian"},
        {"BL", "Belgian Flemish"},
        {"BN", "Bengali"},
        {"BG", "Bulgarian"},
        {"MY", "Burmese"},
        {"CE", "Canadian English"},
        {"CF", "Canadian French"},
        {"CA", "Catalan"},
        {"HK", "Hong Kong Chinese"},
        {"ZH", "People Republic of Chinas Chinese"},
        {"TC", "Taiwan Chinese"},
        {"HR", "Croatian"},
        {"CT", "Cyprus Turkish"},
        {"CS", "Czech"},
        {"DA", "Danish"},
        {"DU", "Dutch"},
        {"EN", "British English"},
        {"IE", "International English"},
        {"SF", "South African English"},
        {"ET", "Estonian"},
        {"FA", "Farsi"},
        {"FI", "Finnish"},
        {"FR", "French"},
        {"BF", "Belgian French"},
        {"IF", "International French"},
        {"GD", "Scots Gaelic"},
        {"KA", "Georgian"},
        {"GE", "German"},
        {"SG", "Swiss German"},
        {"EL", "Greek"},
        {"GU", "Gujarati"},
        {"HE", "Hebrew"},
        {"HI", "Hindi"},
        {"HU", "Hungarian"},
        {"IC", "Icelandic"},
        {"IN", "Indonesian"},
        {"GA", "Irish"},
        {"IT", "Italian"},
        {"SZ", "Swiss Italian"},
        {"JA", "Japanese"},
        {"KN", "Kannada"},
        {"KK", "Kazakh"},
        {"KM", "Khmer"},
        {"KO", "Korean"},
        {"LO", "Laothian"},
        {"LV", "Latvian"},
        {"LT", "Lithuanian"},
        {"MK", "Macedonian"},
        {"MS", "Malay"},
        {"ML", "Malayalam"},
        {"MR", "Marathi"},
        {"MO", "Moldovian"},
        {"MN", "Mongolian"},
        {"NZ", "New Zealand"},
        {"NO", "Norwegian"},
        {"NN", "Norwegian Nynorsk"},
        {"PL", "Polish"},
        {"PO", "Portuguese"},
        {"BP", "Brazilian Portuguese"},
        {"PA", "Punjabi"},
        {"RO", "Romanian"},
        {"RU", "Russian"},
        {"SR", "Serbian"},
        {"SI", "Sinhalese"},
        {"SK", "Slovak"},
        {"SL", "Slovenian"},
        {"SO", "Somali"},
        {"SP", "Spanish"},
        {"OS", "International Spanish"},
        {"LS", "Latin American Spanish"},
        {"SH", "Swahili"},
        {"SW", "Swedish"},
        {"FS", "Finland Swedish"},
        {"TL", "Tagalog"},
        {"TA", "Tamil"},
        {"TE", "Telugu"},
        {"TH", "Thai"},
        {"BO", "Tibetan"},
        {"TI", "Tigrinya"},
        {"TU", "Turkish"},
        {"TK", "Turkmen"},
        {"UK", "Ukrainian"},
        {"UR", "Urdu"},
        {"VI", "Vietnamese"},
        {"CY", "Welsh"},
        {"ZU", "Zulu"},
    };
    return rows;
}

QString LongLangTable(const QString &code)
{
    QString name;
    for (const LanguageNameRow &row : LanguageNameTable()) {
        // Row order decides, not the position in the text: "FREN" matches the "EN" row before the
        // "FR" row and ends up as "British English EN".
        if (containsFold(code, QString::fromLatin1(row.code))) {
            name = QString::fromLatin1(row.name);
            break;
        }
    }
    // No row can match a single character, so the name is still empty here. The comparison is
    // case-sensitive, unlike the row search: "x" gives empty text.
    if (code == u"X")
        name = QStringLiteral("Reserved");
    // The tail is cut at a fixed place, wherever the matching code stood in the text.
    if (code.size() > 2)
        return name + u' ' + code.mid(2);
    return name;
}

} // namespace cv::parsers
