/*
 * These tests pin the contents of the settings table. The first walks every row, checking that it
 * is unique, that a literal default parses for its form, and how many rows each section holds. The
 * second looks up chosen rows by section and key, then checks the defaults, the sources and the
 * arithmetic that centres a window.
 */
#include "shell/SettingsTable.h"

#include <gtest/gtest.h>

#include <QMap>
#include <QSet>

TEST(SettingsTable, HoldsEverySettingOnceWithASensibleDefault)
{
    QSet<QString> seen;
    QMap<QString, int> perSection;
    for (const SettingDef &d : SettingsTable()) {
        // The section is part of the identity, so one key name may occur in two sections.
        EXPECT_FALSE(seen.contains(d.section + "\\" + d.key)) << d.key.toStdString();
        seen.insert(d.section + "\\" + d.key);
        ++perSection[d.section];
        // Rows with another source are still counted and checked for duplicates, but their default
        // text is not parsed.
        if (d.source != DefaultSource::Fixed && d.source != DefaultSource::WindowFontName)
            continue;
        bool ok = true;
        switch (d.form) {
        case SettingForm::Boolean:
            EXPECT_TRUE(d.defaultValue == "True" || d.defaultValue == "False") << d.key.toStdString();
            break;
        case SettingForm::Number:
        case SettingForm::Colour:
        case SettingForm::Twips:
            // An empty text fails here too, because toLongLong sets ok to false for it.
            d.defaultValue.toLongLong(&ok);
            EXPECT_TRUE(ok) << d.key.toStdString();
            break;
        default:
            break;
        }
    }
    const QMap<QString, int> expected{{"general", 19},   {"filter", 15},    {"fontcolor", 25},
                                      {"fontcolor2", 2}, {"TextFont", 7},   {"TreeFont", 6},
                                      {"SystemFont", 1}, {"Dimensions", 4}, {"MRU Lists", 10}};
    // Map equality compares section names as well as counts, so adding or removing a row means
    // changing these numbers.
    EXPECT_EQ(perSection, expected);
}

TEST(SettingsTable, SpotChecks)
{
    struct Case { const char *section, *key, *def; };
    const Case cases[] = {
        {"general", "splash", "True"},       {"general", "loadform", "0"},
        {"general", "id", "1"},              {"general", "defaultname", "Unnamed"},
        {"general", "undo", "50"},           {"general", "builtlog", "1"},
        {"general", "avs", ""},              {"general", "extractalltoone", "False"},
        {"general", "RepName", "0"},         {"filter", "conditionblock", "True"},
        {"fontcolor", "OpenLanguageDependentFileColor ", "13421568"},
        {"fontcolor2", "EmbeddedSISColor", "13395456"},
        {"fontcolor", "ErrorHilightColor", "255"}, {"TextFont", "Color", "13395710"},
        {"TreeFont", "Size", "8"},           {"Dimensions", "Height", "8955"},
        {"Dimensions", "Width", "12435"},    {"MRU Lists", "File10", ""},
    };
    for (const Case &c : cases) {
        const SettingDef *d = FindSetting(c.section, c.key);
        // This has to be an ASSERT, because the next line dereferences d.
        ASSERT_NE(d, nullptr) << c.section << "\\" << c.key;
        EXPECT_EQ(d->defaultValue, QString::fromUtf8(c.def)) << c.key;
        EXPECT_EQ(SettingDefault(c.section, c.key), QString::fromUtf8(c.def));
    }
    // The blank at the end belongs to the key, so a lookup must not trim it.
    EXPECT_EQ(FindSetting("fontcolor", "OpenLanguageDependentFileColor"), nullptr);
    EXPECT_EQ(FindSetting("fontcolor", "EmbeddedSISColor"), nullptr);
    EXPECT_EQ(FindSetting("Dimensions", "Left")->source, DefaultSource::CentredLeft);
    EXPECT_EQ(FindSetting("Dimensions", "Top")->source, DefaultSource::CentredTop);
    // Half of the space left over: (19200 - 12435) / 2 = 3382.5, with the fraction kept.
    EXPECT_EQ(CentredPosition(19200, 12435), QStringLiteral("3382.5"));
    EXPECT_EQ(CentredPosition(15360, 8955), QStringLiteral("3202.5"));
    EXPECT_EQ(CentredPosition(1000000, 0), QStringLiteral("500000"));
}
