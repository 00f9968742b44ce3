/*
 * Checks the page that splits the languages into available and supported ones and keeps a package
 * name with each. updateLangTable() builds both lists from the package state, the moves and edits
 * change only the lists, and saveHeader() writes the supported ones back in their order. An empty
 * supported list is a case of its own, since a package needs at least one language.
 */
#include "header/PackageNamePage.h"

#include "platform/UserInteraction.h"
#include "session/PkgTextFile.h"
#include "session/SessionState.h"
#include "FixtureScripts.h"

#include <QDir>

#include <tuple>
#include <gtest/gtest.h>

using namespace header;
using namespace Qt::StringLiterals;

TEST(PackageNamePage, SaveHeaderRightAfterTheRebuildGivesBackEveryFixturesLanguages)
{
    CV_REQUIRE_FIXTURES();
    forEachFixtureScript([](const QString &, session::SessionState &s, const session::SessionEnvironment &) {
        // With no language the save would fall back on English, and the codes could not equal the
        // empty list from before.
        if (s.state.LanguageCount == 0)
            return;
        const auto before = s.state;
        PackageNamePage page(s.state, u"Default"_s);
        page.updateLangTable();
        // A code outside the table adds to the sum: with EN and 260 there are 92 available and 2
        // supported, 94 in all.
        EXPECT_EQ(page.available.size() + page.supported.size() >= 93, true);
        page.saveHeader();
        EXPECT_EQ(s.state.LanguageCodes, before.LanguageCodes);
        EXPECT_EQ(s.state.LanguageNames, before.LanguageNames);
        // Without a header the rebuild resets the names, so only a script with a header can get
        // them back unchanged.
        if (before.HeaderCount > 0) {
            EXPECT_EQ(s.state.ComponentNames, before.ComponentNames);
        }
    });
}

TEST(PackageNamePage, MovesKeepTheNameAndAnEmptyListFallsBackToEnglish)
{
    ScriptedInteraction ui;
    cv::parsers::PackageState st;
    st.LanguageCount = 2;
    st.LanguageCodes = {u"EN"_s, u"260"_s};
    st.LanguageNames = {u"UK English"_s, u"Dialect 260"_s};
    st.ComponentNames = {u"App"_s, u"App <169>"_s};
    st.HeaderCount = 1;
    st.SignatureCount = 1;
    st.SignatureStatement = u"*\"k\",\"c\""_s;
    PackageNamePage page(st, u"Default"_s);
    page.updateLangTable();
    ASSERT_EQ(page.supported.size(), 2);
    EXPECT_EQ(page.available.size(), 92) << "EN is taken out of the table, 260 is not in it";
    EXPECT_EQ(page.supported[1].packageName, u"App <169>"_s);

    page.moveIn(page.findAvailable(u"fr"_s));
    EXPECT_EQ(page.supported.last().packageName, u"Undefined FR"_s);
    page.setPackageName(2, u""_s);
    page.fillEmptyName(2);
    // An emptied name is filled with plain "Undefined", without the code that a freshly moved
    // language gets.
    EXPECT_EQ(page.supported[2].packageName, u"Undefined"_s);
    page.moveOut(0);
    // A language moved out goes to the end of the available list, which is why the next step takes
    // it from size() - 1.
    EXPECT_EQ(page.available.last().packageName, u"App"_s);
    page.moveIn(page.available.size() - 1);
    EXPECT_EQ(page.supported.last().packageName, u"App"_s) << "the name travels with the language";

    page.saveHeader();
    EXPECT_EQ(st.LanguageCodes, (QStringList{u"260"_s, u"FR"_s, u"EN"_s}));
    EXPECT_EQ(st.ComponentNames, (QStringList{u"App <169>"_s, u"Undefined"_s, u"App"_s}));

    // Every language removed: English alone, under the package's English
    // name, and the languages statement stays where "&EN" is to go.
    st.LanguageStatement = u"&260,FR,EN"_s;
    page.moveAllOut();
    EXPECT_TRUE(page.supported.isEmpty());
    page.saveHeader();
    EXPECT_EQ(st.LanguageCount, 1);
    EXPECT_EQ(st.LanguageCodes, QStringList{u"EN"_s});
    EXPECT_EQ(st.ComponentNames, QStringList{u"App"_s});
    EXPECT_EQ(st.LanguageStatement, u"&260,FR,EN"_s);
    // The signature set up at the top does not outlast the saves; count and statement are cleared
    // together.
    EXPECT_EQ(st.SignatureCount, 0);
    EXPECT_TRUE(st.SignatureStatement.isEmpty());
    // Without English the first language's name; without any, the default.
    for (const auto &[codes, names, expected] :
         {std::tuple{QStringList{u"FR"_s, u"DE"_s}, QStringList{u"Appli"_s, u"Anw"_s}, u"Appli"_s},
          std::tuple{QStringList{}, QStringList{}, u"Default"_s}}) {
        cv::parsers::PackageState other;
        other.LanguageCount = int(codes.size());
        other.LanguageCodes = codes;
        other.ComponentNames = names;
        other.HeaderCount = 1;
        PackageNamePage emptied(other, u"Default"_s);
        // updateLangTable() was not called, so the supported list is empty and the save takes the
        // fallback.
        emptied.saveHeader();
        EXPECT_EQ(other.ComponentNames, QStringList{expected});
    }

    page.moveAllIn();
    EXPECT_TRUE(page.available.isEmpty());
    // The 93 languages of the table and 260, which stayed in the available list after it was moved
    // out.
    EXPECT_EQ(page.supported.size(), 94);

    // Without a header the names are reset at every rebuild.
    st.HeaderCount = 0;
    page.updateLangTable();
    EXPECT_EQ(page.supported[0].packageName, u"Undefined EN"_s);

    page.showCaution();
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages[0].text.count(u"\r\n"_s), 3);
}
