#include "mainwindow/MenuEnabling.h"

#include "mainwindow/PreviewMode.h"

namespace mainwindow {

namespace {

// What Edit Mode turns on and Preview & Extract Mode turns off (the
// session's editing commands).
constexpr std::initializer_list<const char *> kEditingItems = {
    "mnEd", "mnCut", "mnCopy", "mnPaste", "mnDel", "mnDA", "mnED3", "mnDA3",
    "mnCL", "mnCompile", "mnBuild", "mnFileTitle", "mnPI", "mnPC", "mnRQ",
    "mnVendorLogo", "mnEt", "mnIS", "mnES", "mnST", "mnRM", "mnOL", "mnCB",
    "mnComment", "mnCap", "mnManualScript", "mnChangePlatform", "mnpop",
    "mnED2", "mnDA2", "mnET2", "mnComment2", "mnEdEt", "mnProperties",
};

// The extraction items that follow the extraction rule.
constexpr std::initializer_list<const char *> kExtractionItems = {
    "mnExtract", "mnExtractAll", "mnExtractFile", "mnOpenWith",
    "mnExtractFile2", "mnExtractFileToFolder",
};

// The items of the commands that wait for the package's files: those that
// read them, and those that replace or end the session whose package the
// files are written for (a job writing them keeps its own copy, but the
// package it belongs to stays the one the user sees until it has ended).
constexpr std::initializer_list<const char *> kPackageFileItems = {
    "mnBuild", "mnCL", "mnExportAs", "mnExportSIS", "mnExtract", "mnExtractAll", "mnExtractFile",
    "mnOpenWith", "mnExtractFile2", "mnExtractFileToFolder",
    "mnNew", "mnOpen", "mnClose", "mnRecent", "mnMRU1", "mnMRU2", "mnMRU3", "mnMRU4", "mnMRU5",
    "mnMRU6", "mnMRU7", "mnMRU8", "mnMRU9", "mnMRU10",
};
// Their toolbar buttons.
constexpr std::initializer_list<const char *> kPackageFileButtons = {"build", "extract", "new", "open", "close"};
// Their handlers without an item of their own: the explorer list's "Extract All".
constexpr std::initializer_list<const char *> kPackageFileCommands = {"mnEtrA_Click"};

// The PKG text view's own commands that change the typed text.
constexpr std::initializer_list<const char *> kTextEditItems = {"mnCut3", "mnPaste3", "mnDel3", "mnUndo3"};

// The items that change or save a package, which wait for a build too,
// with those of the typed text (kTextEditItems), which the build's end
// reads its error line against.
constexpr std::initializer_list<const char *> kBuildPackageItems = {
    "mnCut", "mnCut2", "mnPaste", "mnPaste2", "mnPasteA", "mnPasteA2", "mnDel", "mnDel2",
    "mnDA", "mnDA2", "mnDA3", "mnUndo1", "mnUndo2", "mnRedo1", "mnRedo2", "mnSave", "mnSaveAs",
};
constexpr std::initializer_list<const char *> kBuildPackageButtons = {"save"};

// Whether a command is the Click handler of one of the items.
bool clickOf(const QString &commandName, std::initializer_list<const char *> items)
{
    if (!commandName.endsWith(QLatin1String("_Click")))
        return false;
    const QString item = commandName.chopped(6);
    for (const char *i : items)
        if (item == QLatin1String(i))
            return true;
    return false;
}

} // namespace

bool waitsForPackageFiles(const QString &commandName)
{
    for (const char *c : kPackageFileCommands)
        if (commandName == QLatin1String(c))
            return true;
    return clickOf(commandName, kPackageFileItems);
}

IdleState EnableMenu(const CommandInputs &in)
{
    IdleState out;
    CommandState &s = out.commands;
    s.enable({"mnExplor", "mnCG", "mnFontSetting", "mnSave", "mnSaveAs", "mnNew", "mnOpen"}, true);

    if (in.IsEditMode) {
        s.enable(kEditingItems, true);
        s.enable(kTextEditItems, true);
        s.enable({"mnNew", "mnOpen", "mnSave", "mnSaveAs", "mnClose", "mnExplor", "mnBatchExtraction",
                  "mnOpenMBM", "mnMK", "mnCG", "mnFontSetting"},
                 true);
        s.show(QStringLiteral("mnSB"), false);
        s.show(QStringLiteral("mnBuild"), true);
        s.enableButton({"save", "build", "compile"}, true);
        out.unlockText1 = true;
        s.show(QStringLiteral("b23"), false);
        s.showButton(QStringLiteral("build"), true);
        s.showButton(QStringLiteral("stop build"), true);
    } else {
        s.showButton(QStringLiteral("build"), false);
        s.show(QStringLiteral("mnBuild"), false);
        s.enable({"mnExtractSIS", "mnClose"}, true);
        s.enable(kEditingItems, false);
        s.enable(QStringLiteral("mnSave"), false);
        s.enableButton(QStringLiteral("compile"), false);
        s.show(QStringLiteral("b23"), false);
        s.showButton(QStringLiteral("stop build"), false);
        s.show(QStringLiteral("mnSB"), false);
    }

    s.enable(QStringLiteral("mnBatchExtraction"), true);
    if (in.sessionTabCurrent)
        s.enable(QStringLiteral("mnExtractSIS"), true);

    s.enableButton(QStringLiteral("stop build"), false);

    s.enableButton({"switch", "new", "open", "close"}, true);
    if (in.sessionTabCurrent)
        s.enableButton(QStringLiteral("extract"), true);

    if (in.IsBuildActive) {
        if (in.IsEditMode)
            s.showButton(QStringLiteral("stop build"), true);
        s.showButton(QStringLiteral("build"), false);
    } else {
        if (in.IsEditMode)
            s.showButton(QStringLiteral("build"), true);
        s.showButton(QStringLiteral("stop build"), false);
    }

    const bool extractable = extractionOffered(in);
    s.enable(kExtractionItems, extractable);
    s.showButton(QStringLiteral("extract"), extractable);

    s.enableButton(QStringLiteral("save"), true);

    // The exports are on while nothing writes the files they read; the
    // commands that read them stay off until the writing has ended.
    s.enable({"mnExportAs", "mnExportSIS"}, !in.IsWritingPackageFiles);
    if (in.IsWritingPackageFiles)
        s.then(packageFilesWaitState());
    return out;
}

bool waitsForBuild(const QString &commandName)
{
    return waitsForPackageFiles(commandName) || clickOf(commandName, kBuildPackageItems)
           || clickOf(commandName, kTextEditItems);
}

CommandState buildWaitState()
{
    CommandState s = packageFilesWaitState();
    s.enable(kBuildPackageItems, false);
    s.enable(kTextEditItems, false);
    s.enableButton(kBuildPackageButtons, false);
    return s;
}

CommandState packageFilesWaitState()
{
    CommandState s;
    s.enable(kPackageFileItems, false);
    s.enableButton(kPackageFileButtons, false);
    s.showButton(QStringLiteral("extract"), false);
    return s;
}

bool extractionOffered(const CommandInputs &in)
{
    return in.ExtractableFileCount != 0 && !in.IsExtracting && !in.IsEditMode && !in.IsWritingPackageFiles;
}

CommandState DisableMenu(const CommandInputs &in)
{
    CommandState s;
    s.enable({"mnNew", "mnOpen", "mnSave", "mnSaveAs", "mnClose", "mnCut", "mnCopy", "mnPaste", "mnDel",
              "mnDA", "mnDA3", "mnExtractSIS", "mnCL", "mnCompile", "mnBuild", "mnPI", "mnPC", "mnRQ",
              "mnVendorLogo", "mnIS", "mnES", "mnST", "mnRM", "mnOL", "mnCB", "mnComment", "mnCap",
              "mnManualScript", "mnDA2", "mnComment2"},
             false);
    if (!in.IsExtracting)
        s.enableButton(QStringLiteral("stop build"), true);
    s.show(QStringLiteral("mnBuild"), false);
    s.enableButton({"switch", "new", "open", "close", "save", "build", "compile", "extract"}, false);
    s.showButton(QStringLiteral("stop build"), in.IsBuildActive);
    s.showButton(QStringLiteral("build"), !in.IsBuildActive);
    s.show(QStringLiteral("mnSB"), in.IsBuildActive);
    s.show(QStringLiteral("mnBuild"), !in.IsBuildActive);
    return s;
}

CommandState toolsMenuState(const ToolsMenuInputs &in)
{
    CommandState s;
    s.enable(QStringLiteral("mnCancelCompile"), in.IsCompileLoopActive);
    // The extract commands: a previewed package with files, nothing running.
    const bool offered = !in.OpenedSisPath.isEmpty() && in.ExtractableFileCount != 0 && !in.IsExtracting
        && !in.IsBuildActive && !in.IsEditMode && !in.IsWritingPackageFiles;
    s.enable(kExtractionItems, offered);
    s.showButton(QStringLiteral("extract"), offered);
    if (in.SelectedNodeIndex == 0 || !in.fileRowForNode)
        return s;
    const int r = in.SelectedNodeIndex > in.nodeCount ? 0 : in.fileRowForNode(in.SelectedNodeIndex);
    // A file row with "Extract All Files" on keeps the four on; without
    // one the four go off.
    if (r == 0)
        s.enable(kSelectedFileCommands, false);
    return s;
}

} // namespace mainwindow
