// The idle and busy availability of the main window's commands, checked
// against the resulting tables (not the steps that produce them) over every
// combination of the inputs, each time applied over a prior state.
#include "mainwindow/MenuEnabling.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <vector>

using namespace mainwindow;

namespace {

std::vector<CommandInputs> everyInput()
{
    std::vector<CommandInputs> all;
    for (int bits = 0; bits < 64; ++bits) {
        CommandInputs in;
        in.IsEditMode = bits & 1;
        in.IsBuildActive = bits & 2;
        in.ExtractableFileCount = (bits & 4) ? 3 : 0;
        in.IsExtracting = bits & 8;
        in.sessionTabCurrent = bits & 16;
        in.IsWritingPackageFiles = bits & 32;
        all.push_back(in);
    }
    return all;
}

QString describe(const CommandInputs &in)
{
    return QStringLiteral("edit=%1 build=%2 files=%3 extracting=%4 tab0=%5 writing=%6")
        .arg(in.IsEditMode)
        .arg(in.IsBuildActive)
        .arg(in.ExtractableFileCount)
        .arg(in.IsExtracting)
        .arg(in.sessionTabCurrent)
        .arg(in.IsWritingPackageFiles);
}

const QStringList kButtons = {"switch", "new", "open", "close", "save", "compile", "build", "stop build", "extract"};

// A prior state: everything on and shown, or everything off and hidden.
CommandLooks prior(const QStringList &items, bool on)
{
    CommandLooks l;
    for (const QString &i : items)
        l.items[i] = ItemLook{on, on};
    for (const QString &b : kButtons)
        l.buttons[b] = ItemLook{on, on};
    return l;
}

struct Row {
    const char *item;
    const char *edit;    // EnableMenu in Edit Mode: "on", "off" or "-"
    const char *preview; // EnableMenu in Preview & Extract Mode
    const char *busy;    // DisableMenu
};

// The rows whose enabling depends on nothing but the rule and the mode.
// Visibility is never touched for them.
const Row kPlainRows[] = {
    {"mnNew", "on", "on", "off"},        {"mnOpen", "on", "on", "off"},
    {"mnSave", "on", "off", "off"},      {"mnSaveAs", "on", "on", "off"},
    {"mnClose", "on", "on", "off"},      {"mnEd", "on", "off", "-"},
    {"mnCut", "on", "off", "off"},       {"mnCopy", "on", "off", "off"},
    {"mnPaste", "on", "off", "off"},     {"mnDel", "on", "off", "off"},
    {"mnDA", "on", "off", "off"},        {"mnED3", "on", "off", "-"},
    {"mnDA3", "on", "off", "off"},       {"mnExplor", "on", "on", "-"},
    {"mnBatchExtraction", "on", "on", "-"}, {"mnOpenMBM", "on", "-", "-"},
    {"mnMK", "on", "-", "-"},            {"mnCL", "on", "off", "off"},
    {"mnCompile", "on", "off", "off"},   {"mnFileTitle", "on", "off", "-"},
    {"mnPI", "on", "off", "off"},        {"mnPC", "on", "off", "off"},
    {"mnRQ", "on", "off", "off"},        {"mnVendorLogo", "on", "off", "off"},
    {"mnEt", "on", "off", "-"},          {"mnIS", "on", "off", "off"},
    {"mnES", "on", "off", "off"},        {"mnST", "on", "off", "off"},
    {"mnRM", "on", "off", "off"},        {"mnOL", "on", "off", "off"},
    {"mnCB", "on", "off", "off"},        {"mnComment", "on", "off", "off"},
    {"mnCap", "on", "off", "off"},       {"mnManualScript", "on", "off", "off"},
    {"mnChangePlatform", "on", "off", "-"}, {"mnCG", "on", "on", "-"},
    {"mnFontSetting", "on", "on", "-"},  {"mnpop", "on", "off", "-"},
    {"mnED2", "on", "off", "-"},         {"mnDA2", "on", "off", "off"},
    {"mnET2", "on", "off", "-"},         {"mnComment2", "on", "off", "off"},
    {"mnEdEt", "on", "off", "-"},        {"mnProperties", "on", "off", "-"},
    // Never touched by either rule.
    {"mnUndo1", "-", "-", "-"},          {"mnRedo1", "-", "-", "-"},
    {"mnUndo2", "-", "-", "-"},          {"mnPasteA", "-", "-", "-"},
    {"mnPasteA2", "-", "-", "-"},        {"mnFind", "-", "-", "-"},
    {"mnCancelCompile", "-", "-", "-"},  {"mnSelPlatform", "-", "-", "-"},
    {"mnPP", "-", "-", "-"},             {"mnBL", "-", "-", "-"},
    {"mnSwitch", "-", "-", "-"},         {"mnExit", "-", "-", "-"},
    {"mnMode", "-", "-", "-"},           {"mnMRU1", "-", "-", "-"},
    {"mnHelp", "-", "-", "-"},           {"mnExtract2", "-", "-", "-"},
    {"mnExpand", "-", "-", "-"},
};

const char *const kExtractionItems[] = {"mnExtractFile2", "mnExtract", "mnOpenWith",
                                        "mnExtractFileToFolder", "mnExtractFile", "mnExtractAll"};

QStringList allItems()
{
    QStringList items;
    for (const Row &r : kPlainRows)
        items << QLatin1String(r.item);
    for (const char *i : kExtractionItems)
        items << QLatin1String(i);
    items << "mnExtractSIS" << "mnBuild" << "mnSB" << "b23" << "mnExportAs" << "mnExportSIS";
    return items;
}

// The expected look of a row after the rule, given its look before.
ItemLook expectPlain(const char *cell, const ItemLook &before)
{
    const QString c = QLatin1String(cell);
    if (c == "-")
        return before;
    return ItemLook{c == "on", before.visible};
}

struct Outcome {
    CommandLooks looks;
    bool idle;
};

} // namespace

TEST(MenuEnabling, MenuItemsFollowTheResultingTablesOverEveryInputAndPriorState)
{
    const QStringList items = allItems();
    for (const CommandInputs &in : everyInput()) {
        for (bool priorOn : {true, false}) {
            const CommandLooks before = prior(items, priorOn);
            for (bool idle : {true, false}) {
                CommandLooks after = before;
                if (idle)
                    EnableMenu(in).commands.applyTo(after);
                else
                    DisableMenu(in).applyTo(after);
                SCOPED_TRACE(describe(in).toStdString() + (idle ? " EnableMenu" : " DisableMenu")
                             + (priorOn ? " over on" : " over off"));

                for (const Row &r : kPlainRows) {
                    // Collect Files reads the package's files, New, Open, Recent
                    // Sessions and Close replace their session: off while they are written.
                    const bool waits = idle && in.IsWritingPackageFiles && waitsForPackageFiles(QString(r.item) + "_Click");
                    const char *cell = waits ? "off" : !idle ? r.busy : in.IsEditMode ? r.edit : r.preview;
                    EXPECT_EQ(after.items[r.item], expectPlain(cell, before.items.at(r.item))) << r.item;
                }

                const bool e = in.ExtractableFileCount != 0 && !in.IsExtracting && !in.IsEditMode
                    && !in.IsWritingPackageFiles;
                for (const char *i : kExtractionItems) {
                    const ItemLook want = idle ? ItemLook{e, priorOn} : before.items.at(i);
                    EXPECT_EQ(after.items[i], want) << i;
                }

                // Extract SIS File: on in Preview, on for the first tab in
                // Edit Mode (else kept), off while busy.
                ItemLook sis = before.items.at("mnExtractSIS");
                if (!idle)
                    sis.enabled = false;
                else if (!in.IsEditMode || in.sessionTabCurrent)
                    sis.enabled = true;
                EXPECT_EQ(after.items["mnExtractSIS"], sis);

                // Build SIS File, Stop Build and the separator b23.
                if (idle) {
                    EXPECT_EQ(after.items["mnBuild"],
                              (ItemLook{in.IsEditMode && !in.IsWritingPackageFiles, in.IsEditMode}));
                    EXPECT_EQ(after.items["mnSB"], (ItemLook{priorOn, false}));
                    EXPECT_EQ(after.items["b23"], (ItemLook{priorOn, false}));
                } else {
                    EXPECT_EQ(after.items["mnBuild"], (ItemLook{false, !in.IsBuildActive}));
                    EXPECT_EQ(after.items["mnSB"], (ItemLook{priorOn, in.IsBuildActive}));
                    EXPECT_EQ(after.items["b23"], before.items.at("b23"));
                }
                // The exports of a package tab: off while the files are written.
                for (const char *i : {"mnExportAs", "mnExportSIS"})
                    EXPECT_EQ(after.items[i], (idle ? ItemLook{!in.IsWritingPackageFiles, priorOn} : before.items.at(i)))
                        << i;
            }
        }
    }
}

TEST(MenuEnabling, ToolbarFollowsTheResultingTableOverEveryInputAndPriorState)
{
    for (const CommandInputs &in : everyInput()) {
        for (bool priorOn : {true, false}) {
            const CommandLooks before = prior({}, priorOn);
            SCOPED_TRACE(describe(in).toStdString() + (priorOn ? " over on" : " over off"));
            const bool e = in.ExtractableFileCount != 0 && !in.IsExtracting && !in.IsEditMode
                && !in.IsWritingPackageFiles;
            const bool writing = in.IsWritingPackageFiles;

            CommandLooks idle = before;
            EnableMenu(in).commands.applyTo(idle);
            for (const char *k : {"switch", "save"})
                EXPECT_EQ(idle.buttons[k], (ItemLook{true, priorOn})) << k;
            // New, Open and Close wait for the package files.
            for (const char *k : {"new", "open", "close"})
                EXPECT_EQ(idle.buttons[k], (ItemLook{!writing, priorOn})) << k;
            EXPECT_EQ(idle.buttons["compile"], (ItemLook{in.IsEditMode, priorOn}));
            // Preview only hides "build"; its enabling stays as it was.
            EXPECT_EQ(idle.buttons["build"],
                      (ItemLook{!writing && (in.IsEditMode || priorOn), in.IsEditMode && !in.IsBuildActive}));
            EXPECT_EQ(idle.buttons["stop build"], (ItemLook{false, in.IsEditMode && in.IsBuildActive}));
            EXPECT_EQ(idle.buttons["extract"], (ItemLook{!writing && (in.sessionTabCurrent || priorOn), e}));

            CommandLooks busy = before;
            DisableMenu(in).applyTo(busy);
            for (const char *k : {"switch", "new", "open", "close", "save", "compile", "extract"})
                EXPECT_EQ(busy.buttons[k], (ItemLook{false, priorOn})) << k;
            EXPECT_EQ(busy.buttons["build"], (ItemLook{false, !in.IsBuildActive}));
            EXPECT_EQ(busy.buttons["stop build"], (ItemLook{!in.IsExtracting || priorOn, in.IsBuildActive}));
        }
    }
}

TEST(MenuEnabling, TheNamedEdgeCases)
{
    CommandLooks looks = prior(allItems(), false);

    // Preview with nothing to extract: the six off, "extract" hidden,
    // "Extract SIS File" on; Save off while Save As and "save" stay on.
    CommandInputs preview{.IsEditMode = false};
    EnableMenu(preview).commands.applyTo(looks);
    for (const char *i : kExtractionItems)
        EXPECT_FALSE(looks.items[i].enabled) << i;
    EXPECT_FALSE(looks.buttons["extract"].visible);
    EXPECT_TRUE(looks.items["mnExtractSIS"].enabled);
    EXPECT_FALSE(looks.items["mnSave"].enabled);
    EXPECT_TRUE(looks.items["mnSaveAs"].enabled);
    EXPECT_TRUE(looks.buttons["save"].enabled);

    // Edit Mode with a build running: a disabled "stop build" instead of
    // "build", while the menu shows Build SIS File and hides Stop Build.
    CommandInputs building{.IsEditMode = true, .IsBuildActive = true};
    const IdleState idle = EnableMenu(building);
    idle.commands.applyTo(looks);
    EXPECT_TRUE(idle.unlockText1);
    EXPECT_EQ(looks.buttons["stop build"], (ItemLook{false, true}));
    EXPECT_FALSE(looks.buttons["build"].visible);
    EXPECT_TRUE(looks.items["mnBuild"].visible);
    EXPECT_FALSE(looks.items["mnSB"].visible);

    // Busy during an extraction keeps "stop build" as it was, either way.
    for (bool was : {true, false}) {
        looks.buttons["stop build"].enabled = was;
        DisableMenu(CommandInputs{.IsExtracting = true}).applyTo(looks);
        EXPECT_EQ(looks.buttons["stop build"].enabled, was);
    }

    // Another package tab in Edit Mode keeps Extract SIS File and "extract".
    for (bool was : {true, false}) {
        looks.items["mnExtractSIS"].enabled = was;
        looks.buttons["extract"].enabled = was;
        EnableMenu(CommandInputs{.sessionTabCurrent = false}).commands.applyTo(looks);
        EXPECT_EQ(looks.items["mnExtractSIS"].enabled, was);
        EXPECT_EQ(looks.buttons["extract"].enabled, was);
    }

    // Preview leaves the text box's lock alone.
    EXPECT_FALSE(EnableMenu(preview).unlockText1);
}

TEST(CommandState, LaterSettingsWinAndUntouchedKeeps)
{
    CommandState a;
    a.enable("mnNew", true).show("mnNew", false).enableButton("save", false);
    CommandState b;
    b.enable("mnNew", false).showButton("save", true);
    a.then(b);
    EXPECT_EQ(a.item("mnNew"), (ItemSetting{Setting::Off, Setting::Off}));
    EXPECT_EQ(a.button("save"), (ItemSetting{Setting::Off, Setting::On}));
    EXPECT_EQ(a.item("mnOpen"), ItemSetting{});

    CommandLooks looks;
    looks.items["mnOpen"] = ItemLook{false, false};
    a.applyTo(looks);
    EXPECT_EQ(looks.items["mnOpen"], (ItemLook{false, false}));
    EXPECT_EQ(looks.items["mnNew"], (ItemLook{false, false}));
    EXPECT_EQ(looks.buttons["save"], (ItemLook{false, true}));
}

// The dispatcher and the menus ask one table: every item whose command
// waits for the package files is off while they are written, in either
// mode and over any prior state; the others are not held by it.
TEST(MenuEnabling, WhatWaitsForThePackageFilesIsOffWhileTheyAreWritten)
{
    for (const char *name : {"mnBuild_Click", "mnExportAs_Click", "mnExportSIS_Click", "mnExtract_Click",
                             "mnExtractAll_Click", "mnEtrA_Click", "mnCL_Click", "mnOpenWith_Click", "mnNew_Click",
                             "mnOpen_Click", "mnClose_Click", "mnMRU1_Click", "mnMRU10_Click"})
        EXPECT_TRUE(waitsForPackageFiles(QLatin1String(name))) << name;
    for (const char *name : {"mnSave_Click", "mnSaveAs_Click", "mnExit_Click", "mnCompile_Click", "mnBuild",
                             "mnPreview_Click"})
        EXPECT_FALSE(waitsForPackageFiles(QLatin1String(name))) << name;
    int waiting = 0;
    for (bool edit : {true, false})
        for (bool priorOn : {true, false}) {
            CommandLooks looks = prior(allItems(), priorOn);
            EnableMenu(CommandInputs{.IsEditMode = edit, .ExtractableFileCount = 3, .IsWritingPackageFiles = true})
                .commands.applyTo(looks);
            for (const QString &item : allItems())
                if (waitsForPackageFiles(item + "_Click")) {
                    ++waiting;
                    EXPECT_FALSE(looks.items[item].enabled) << item.toStdString();
                }
            EXPECT_FALSE(looks.buttons["build"].enabled);
            EXPECT_FALSE(looks.buttons["extract"].enabled);
        }
    EXPECT_GT(waiting, 0);
}
