/*
 * Pins the fixed tables behind the header pages, which cover device platforms, languages, package
 * types and image types, together with the lookups into them. Sizes, end rows and a few rows in
 * between are checked by index, so a row that is inserted, dropped or moved shows up here. The
 * lookups are then run against the same tables, in mixed letter case and with input that must
 * miss.
 */
#include "header/HeaderTables.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace header;
using namespace Qt::StringLiterals;

TEST(DevicePlatformTable, BothListsInOrderWithWellFormedUids)
{
    const auto &older = devicePlatformRows(0);
    const auto &s9 = devicePlatformRows(1);
    // A wrong size ends the test here, because the fixed indexes below could run past the end of a
    // shorter list.
    ASSERT_EQ(older.size(), 39);
    ASSERT_EQ(s9.size(), 11);
    EXPECT_EQ(older.first().uidText, u"(0x101F6F88)"_s);
    EXPECT_EQ(older.last().name, u"Panasonic X700"_s);
    EXPECT_EQ(older[6].productIdName, u"Siemens SX-1ProductID"_s);
    EXPECT_EQ(shownText(older[1]), u"     Nokia7650"_s);
    EXPECT_EQ(shownText(older[0]), u"Series60 Platform 0.9"_s);
    EXPECT_EQ(s9.first().name, u"Series 60 Platform, 3nd Edition"_s);
    EXPECT_EQ(s9.last().uidText, u"[0x102032BE]"_s);
    EXPECT_EQ(defaultProductUid(0), u"0x101F6F88"_s);
    EXPECT_EQ(defaultProductUid(1), u"0x101F7961"_s);
    EXPECT_EQ(devicePlatformRows(2).size(), 11) << "any platform but 0 is Symbian 9";

    for (int p : {0, 1}) {
        const QChar open = p ? u'[' : u'(';
        const QChar close = p ? u']' : u')';
        int indented = 0;
        for (const auto &row : devicePlatformRows(p)) {
            // Twelve characters are two brackets, "0x" and eight hex digits, as in "(0x101F6F88)".
            EXPECT_EQ(row.uidText.size(), 12) << row.name.toStdString();
            EXPECT_EQ(row.uidText.front(), open);
            EXPECT_EQ(row.uidText.back(), close);
            EXPECT_TRUE(row.productIdName.endsWith(u"ProductID"_s));
            indented += row.indented;
        }
        // Each set flag adds 1, so the sum is the number of indented rows: 19 of the 39 older ones
        // and 9 of the 11 for Symbian 9.
        EXPECT_EQ(indented, p ? 9 : 19);
    }
}

TEST(DevicePlatformTable, EveryRowIsFoundByItsUidInEitherCase)
{
    for (int p : {0, 1}) {
        const auto &rows = devicePlatformRows(p);
        for (int r = 0; r < rows.size(); ++r) {
            const QString uid = uidOf(rows[r]);
            // Each UID is unique within its list, so the first match is the row.
            EXPECT_EQ(findDevicePlatformRow(p, uid), r) << uid.toStdString();
            EXPECT_EQ(findDevicePlatformRow(p, uid.toLower()), r);
            // mid(2) cuts off "0x", so "0x101F6F88" is sought as "0X101f6f88", a mix of cases the
            // line above does not produce.
            EXPECT_EQ(findDevicePlatformRow(p, u"0X"_s + uid.mid(2).toLower()), r);
        }
    }
    EXPECT_EQ(findDevicePlatformRow(1, u"0x101F6F88"_s), -1) << "older rows are not in the Symbian 9 list";
    EXPECT_EQ(findDevicePlatformRow(0, u"0x101F7961"_s), -1);
    // Empty text has to miss with -1; a 0 would pass for the first row.
    EXPECT_EQ(findDevicePlatformRow(0, u""_s), -1);
    EXPECT_EQ(findDevicePlatformRow(0, u"0x1234"_s), -1);
}

TEST(LanguageChoiceTable, NinetyThreeUniqueCodesInOrder)
{
    const auto &t = languageChoiceTable();
    ASSERT_EQ(t.size(), 93);
    EXPECT_EQ(t.first().code, u"AF"_s);
    EXPECT_EQ(t[19].code, u"EN"_s);
    EXPECT_EQ(t[19].name, u"British English"_s);
    EXPECT_EQ(t[23].name, u"South African English/Swiss French"_s);
    EXPECT_EQ(t[77].name, u"Swedish/Swahili"_s);
    EXPECT_EQ(t.last().code, u"ZU"_s);
    QSet<QString> codes;
    for (const auto &row : t) {
        EXPECT_EQ(row.code.size(), 2);
        codes.insert(row.code);
    }
    // The set swallows duplicates, so 93 entries from 93 rows prove that no code occurs twice.
    EXPECT_EQ(codes.size(), 93);
    EXPECT_FALSE(codes.contains(u"SH"_s));
    EXPECT_EQ(undefinedPackageName(u"AF"_s), u"Undefined AF"_s);
}

// A language number the languages statement keeps for want of a code gets
// no name of its own from the statement: nothing ("55"), or what its
// digits after the second make (" 0" for "260"). The pages show the number.
TEST(ShownLanguage, ANumberWithoutCodeShowsAsItsNumber)
{
    // "XY" marks the limit of the rule: it is no number, so its empty name stays empty.
    const struct { const char *code, *name, *shown; } rows[] = {
        {"EN", "British English", "British English"},
        {"55", "", "55"},
        {"260", " 0", "260"},
        {"XY", "", ""},
    };
    for (const auto &r : rows)
        EXPECT_EQ(shownLanguage(QLatin1String(r.code), QLatin1String(r.name)), QLatin1String(r.shown)) << r.code;
}

TEST(PackageTypes, RowsOfEachPlatform)
{
    ASSERT_EQ(packageTypes(0).size(), 6);
    ASSERT_EQ(packageTypes(1).size(), 3);
    // The position matters as well as the text, since the package info page chooses a type by its
    // row number.
    EXPECT_EQ(packageTypes(0)[5].entry, u"TYPE=SISUPGRADE"_s);
    EXPECT_EQ(packageTypes(1)[2].shownText, u"Partial Upgrades the existing component"_s);
    EXPECT_EQ(packageTypes(1)[2].shortForm, u"TYPE=PU"_s);
}

TEST(MimeRows, ChosenByEndingInAnyCase)
{
    ASSERT_EQ(mimeRows().size(), 9);
    // row is the index into mimeRows(), or -1 for no match. "a.tif" and "a.TIFF" share row 8,
    // while "png" misses because it has no dot and so no ending.
    const struct { const char *file; int row; } cases[] = {
        {"logo.mbm", 0}, {"a.JPG", 1}, {"a.jpe", 2}, {"a.jpeg", 3}, {"a.Bmp", 4},
        {"a.gif", 5}, {"a.wbmp", 6}, {"x/y.PNG", 7}, {"a.tif", 8}, {"a.TIFF", 8},
        {"a.svg", -1}, {"png", -1}, {"", -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(mimeRowForFile(QString::fromUtf8(c.file)), c.row) << c.file;
    EXPECT_EQ(mimeRows()[6].mimeType, u"image/vnd.wap.wbmp"_s);
}
