/*
 * Drives a PrerequisitesPage over a session state and checks which edits of the dependency table
 * reach SessionScript. updateDependencyTable builds the rows from the statements held in the
 * state, mouseUp picks a row and loads its fields, and addOrApply then either appends a new
 * statement or replaces the chosen one. The page gets two hooks, the first counted here as undo
 * steps and the second as compiles. ScriptedInteraction collects the messages the page shows, so
 * it has to exist before the page is used.
 */
#include "header/PrerequisitesPage.h"

#include "platform/UserInteraction.h"
#include "session/PkgTextFile.h"
#include "FixtureScripts.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace header;
using namespace Qt::StringLiterals;

namespace {

// The state is filled by hand and not compiled, so a caller must keep the dependency list and the
// script text in step. LanguageCount must match both language lists, because the page asks for one
// name per language.
session::SessionState twoLanguages(const QStringList &dependencies, const QString &script)
{
    session::SessionState s;
    s.TargetPlatform = 1;
    s.state.LanguageCount = 2;
    s.state.LanguageCodes = {u"EN"_s, u"FR"_s};
    s.state.LanguageNames = {u"UK English"_s, u"French"_s};
    s.state.DependencyStatements = dependencies;
    s.state.DependencyCount = int(dependencies.size());
    s.SessionScript = script;
    return s;
}

} // namespace

TEST(PrerequisitesPage, AddNewAppendsTheComposedStatement)
{
    ScriptedInteraction ui;
    auto s = twoLanguages({}, u"&EN,FR\r\n"_s);
    int undos = 0;
    PrerequisitesPage page(s, {[&] { ++undos; }, {}});
    page.updateDependencyTable();
    // With two languages the last of the six headers, index 5, belongs to the second language.
    EXPECT_EQ(page.columnHeaders.size(), 6);
    EXPECT_EQ(page.columnHeaders[5], u"Name (French)"_s);
    ASSERT_EQ(page.names.size(), 2);

    page.setUid(u"0x10000001"_s);
    page.setMajor(u"1"_s);
    page.setMinor(u"2"_s);
    page.setBuild(u"3"_s);
    page.setName(0, u"One"_s);
    // Only name 0 is filled, so the add stops at the missing French name before it touches the
    // script or takes an undo step.
    page.addOrApply();
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages[0].text, u"Please specify name for French language"_s);
    EXPECT_EQ(s.SessionScript, u"&EN,FR\r\n"_s);
    EXPECT_EQ(undos, 0);
    EXPECT_EQ(page.uid, u"0x10000001"_s) << "the fields keep their texts";

    page.setName(1, u"Un"_s);
    page.addOrApply();
    EXPECT_EQ(s.SessionScript, u"&EN,FR\r\n(0x10000001),1,2,3, {\"One\",\"Un\"}\r\n"_s);
    EXPECT_EQ(undos, 1);
    ASSERT_EQ(page.rows.size(), 1);
    EXPECT_EQ(page.rows[0].statement, u"(0x10000001),1,2,3, {\"One\",\"Un\"}"_s);
    // A successful add clears the boxes, while the refused one above left them as typed.
    EXPECT_EQ(page.uid, u"0x00000000"_s);

    // Empty version fields take their defaults; an emptied UID box has
    // already fallen back through its filter.
    page.setUid({});
    // Minor and build are not set again: the zeros expected for them show that the first add also
    // reset its 2 and 3.
    page.setMajor({});
    page.setName(0, u"A"_s);
    page.setName(1, u"B"_s);
    page.addOrApply();
    EXPECT_TRUE(s.SessionScript.endsWith(u"(0x01000000),0,0,0, {\"A\",\"B\"}\r\n"_s));
}

TEST(PrerequisitesPage, ApplyAndDeleteTouchOnlyTheChosenDependency)
{
    ScriptedInteraction ui;
    const QString shortDep = u"(0x1),1,2"_s;
    const QString a = u"(0x10000001),1,0,0,{\"A\",\"A FR\"}"_s;
    const QString b = u"(0x10000002),2,0,0,{\"B\",\"B FR\"}"_s;
    auto s = twoLanguages({shortDep, a, b}, shortDep + u"\r\n"_s + a + u"\r\n"_s + b + u"\r\n"_s);
    int compiles = 0;
    PrerequisitesPage page(s, {{}, [&] { ++compiles; }});
    page.updateDependencyTable();
    // Three statements give two rows, since the short one has no name list. A row index is
    // therefore not a statement index: row 1 is statement 2.
    ASSERT_EQ(page.rows.size(), 2);

    page.mouseUp(-1);
    EXPECT_EQ(page.buttonCaption, u"Add New"_s) << "no row selected: nothing happens";

    page.mouseUp(1); // the row of b, second row but third statement
    EXPECT_EQ(page.buttonCaption, u"Apply"_s);
    EXPECT_EQ(page.selectedStatement, b);
    page.setBuild(u"9"_s);
    page.addOrApply();
    // The rewritten statement differs from b in the build number and in the blank before the
    // brace, which the page puts in when it composes a statement.
    const QString b2 = u"(0x10000002),2,0,9, {\"B\",\"B FR\"}"_s;
    EXPECT_EQ(s.SessionScript, shortDep + u"\r\n"_s + a + u"\r\n"_s + b2 + u"\r\n"_s);
    EXPECT_EQ(page.buttonCaption, u"Add New"_s);

    // A row just added is applied and deleted through its own text.
    page.setUid(u"0x10000003"_s);
    page.setName(0, u"C"_s);
    page.setName(1, u"C FR"_s);
    page.addOrApply();
    ASSERT_EQ(page.rows.size(), 3);
    // The added row holds version 0,0,0, so setting the major alone must give 5,0,0.
    page.mouseUp(2);
    page.setMajor(u"5"_s);
    page.addOrApply();
    const QString c2 = u"(0x10000003),5,0,0, {\"C\",\"C FR\"}"_s;
    EXPECT_TRUE(s.SessionScript.endsWith(c2 + u"\r\n"_s));
    EXPECT_TRUE(s.SessionScript.contains(a));
    EXPECT_TRUE(s.SessionScript.contains(b2));

    page.mouseUp(2);
    page.deleteSelected();
    // Two applies and one add came before this, so a count of 1 means that only the delete ran the
    // compile hook.
    EXPECT_EQ(compiles, 1);
    EXPECT_FALSE(s.SessionScript.contains(c2));
    EXPECT_TRUE(s.SessionScript.contains(a));
    EXPECT_TRUE(s.SessionScript.contains(b2));
    EXPECT_TRUE(ui.messages.isEmpty()) << "Delete asks no question";
}

TEST(PrerequisitesPage, FewerNamesThanLanguagesStopsApplyWithoutAMessage)
{
    ScriptedInteraction ui;
    const QString a = u"(0x10000001),1,0,0,{\"A\"}"_s;
    auto s = twoLanguages({a}, a + u"\r\n"_s);
    PrerequisitesPage page(s, {});
    page.updateDependencyTable();
    page.mouseUp(0);
    // The row brings one name for two languages. Apply then drops the selection and leaves the
    // script as it was, with no message.
    EXPECT_EQ(page.names.size(), 1);
    page.addOrApply();
    EXPECT_EQ(page.buttonCaption, u"Add New"_s);
    EXPECT_TRUE(ui.messages.isEmpty());
    EXPECT_EQ(s.SessionScript, a + u"\r\n"_s);

    page.showCaution();
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_TRUE(ui.messages[0].text.endsWith(u"making sis file."_s));
}

TEST(PrerequisitesPage, ApplyWithoutChangeCompilesToTheSameFieldsInEveryFixture)
{
    CV_REQUIRE_FIXTURES();
    forEachFixtureScript([](const QString &, session::SessionState &s, const session::SessionEnvironment &env) {
        // A failed ASSERT inside a lambda leaves only that lambda, so the remaining fixtures still
        // run.
        PrerequisitesPage page(s, {{}, [&] { ASSERT_TRUE(session::compileInto(s, s.SessionScript, env)); }});
        page.updateDependencyTable();
        // This has to be a copy, because applying a row changes page.rows while the loop runs.
        const auto before = page.rows;
        for (int r = 0; r < before.size(); ++r) {
            // A null QString equals an empty one, so this finds empty names as well as null ones.
            if (before[r].names.contains(QString()))
                continue; // a row with a missing name stops at the name check
            page.mouseUp(r);
            page.addOrApply();
        }
        // The applies changed only the script text; compiling it refreshes the statements from
        // which the table is rebuilt.
        ASSERT_TRUE(session::compileInto(s, s.SessionScript, env));
        page.updateDependencyTable();
        ASSERT_EQ(page.rows.size(), before.size());
        for (int r = 0; r < before.size(); ++r) {
            // The old UID goes through the same filter as a typed one, so a UID that the filter
            // rewrites still counts as unchanged.
            EXPECT_EQ(page.rows[r].uid, filterDependencyUid(before[r].uid));
            EXPECT_EQ(page.rows[r].major, before[r].major);
            EXPECT_EQ(page.rows[r].build, before[r].build);
            EXPECT_EQ(page.rows[r].names, before[r].names);
        }
    });
}
