// The Extras menu's state as it drops down, and the openers' table.

#include "commands/extra/HeaderOpeners.h"

#include <gtest/gtest.h>

using namespace commands;
using mainwindow::CommandLooks;

namespace {

// Every item StateTable looks up has to be listed here, so that it starts from a known enabled
// value. The last one is a control that the rule must leave alone.
const char *const kItems[] = {"mnPI", "mnPC", "mnRQ", "mnVendorLogo", "mnBL", "mnPP", "mnProp", "mnCG",
                              "mnFontSetting", "mnSelPlatform"};

// The rule applied over items that were all enabled, or all disabled.
CommandLooks over(const ExtrasInputs &in, bool before)
{
    CommandLooks looks;
    for (const char *i : kItems)
        looks.items[QLatin1String(i)] = {before, true};
    // Only settings the rule makes overwrite the seeded values; an Untouched one keeps `before`.
    // Calling this with both seeds therefore tells "set to this value" apart from "left as it
    // was".
    extrasMenuState(in).applyTo(looks);
    return looks;
}

} // namespace

TEST(ExtrasMenu, StateTable)
{
    enum Busy { None, Compiling, Building, BuildActive, Extracting };
    struct Row {
        const char *label;
        // The extension decides the expected property items, in either case: .cpf, .PKG and .csd
        // turn them on, .txt and a bare name do not. An empty path means no session.
        const char *path;
        // Vendor/logo is expected only with 1 here and a path: "old pkg" has 0 and "no session"
        // has no path, so both expect it off.
        int platform;
        Busy busy;
        // expected: header pages, vendor/logo, built log, both properties, prefs
        bool pages, vendor, log, props, prefs;
    } rows[] = {
        {"v9 cpf", "/a/s.cpf", 1, None, true, true, true, true, true},
        {"old pkg", "/a/s.PKG", 0, None, true, false, true, true, true},
        {"csd", "/a/s.csd", 0, None, true, false, true, true, true},
        {"txt", "/a/s.txt", 1, None, true, true, true, false, true},
        {"bare new name", "Unnamed", 0, None, true, false, true, false, true},
        {"building", "/a/s.cpf", 1, Building, false, true, true, true, true},
        {"build active", "/a/s.cpf", 1, BuildActive, true, true, true, true, false},
        {"compiling", "/a/s.cpf", 1, Compiling, false, true, true, true, false},
        {"extracting", "/a/s.pkg", 0, Extracting, false, false, true, true, false},
        {"no session", "", 1, None, false, false, false, false, false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.label);
        ExtrasInputs in;
        in.SessionFilePath = QString::fromLatin1(r.path);
        in.TargetPlatform = r.platform;
        in.IsCompiling = r.busy == Compiling;
        // Building and build active are separate inputs with opposite results: the first takes
        // away the header pages but not the preferences, the second the reverse.
        in.IsBuilding = r.busy == Building;
        in.IsBuildActive = r.busy == BuildActive;
        in.IsExtracting = r.busy == Extracting;
        for (bool before : {true, false}) {
            CommandLooks l = over(in, before);
            // With a session open, a busy state that blocks the pages leaves them as they were:
            // "compiling" gives true for a true seed and false for a false one. With no path they
            // are off whatever the seed.
            for (const char *i : {"mnPI", "mnPC", "mnRQ"})
                EXPECT_EQ(l.items[i].enabled, r.pages || (before && r.busy != None && *r.path)) << i << before;
            // These four expectations ignore `before`, so the rule has to switch the items off as
            // well as on.
            EXPECT_EQ(l.items["mnVendorLogo"].enabled, r.vendor);
            EXPECT_EQ(l.items["mnBL"].enabled, r.log);
            EXPECT_EQ(l.items["mnPP"].enabled, r.props);
            EXPECT_EQ(l.items["mnProp"].enabled, r.props);
            // Enabled when idle enough, else left as they were.
            EXPECT_EQ(l.items["mnCG"].enabled, r.prefs || before);
            EXPECT_EQ(l.items["mnFontSetting"].enabled, r.prefs || before);
            // Checked on the setting itself, because with a true seed On and Untouched both end as
            // enabled.
            EXPECT_EQ(extrasMenuState(in).item(kPreferencesOk).enabled,
                      r.prefs ? mainwindow::Setting::On : mainwindow::Setting::Untouched);
            // Never named by the rule.
            EXPECT_EQ(l.items["mnSelPlatform"].enabled, before);
        }
    }
}

TEST(ExtrasMenu, OpenersTable)
{
    // Pins the table's size, so an opener added without a row below fails here.
    ASSERT_EQ(openerRows().size(), 4);
    struct Row {
        const char *handler;
        // Pages count from 1 and tabs from 0: page 3 starts on tab 2.
        int page, tab;
        bool vendor, vendorFirst;
        int again;
    } rows[] = {
        {"mnPI_Click", 1, 0, false, true, -1},
        {"mnPC_Click", 2, 1, false, false, -1},
        {"mnRQ_Click", 3, 2, false, false, 2},
        {"mnVendorLogo_Click", 4, 3, true, false, 3},
    };
    for (const Row &r : rows) {
        const HeaderOpener *o = openerOf(QLatin1String(r.handler));
        // Must stop the test, since the lines below dereference the pointer.
        ASSERT_NE(o, nullptr) << r.handler;
        EXPECT_EQ(o->page, r.page);
        EXPECT_EQ(o->startTab, r.tab);
        EXPECT_EQ(o->vendorFrameShown, r.vendor);
        EXPECT_EQ(o->vendorLogoFirst, r.vendorFirst);
        EXPECT_EQ(o->tabAgain, r.again);
    }
    // A handler with no row yields null, which callers have to check for.
    EXPECT_EQ(openerOf("mnSelPlatform_Click"), nullptr);
}
