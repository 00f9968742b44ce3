/*
 * Ties the pictures of imglist1 to commands through two fixed tables, one looked up by menu item
 * name and one by toolbar position. Each table is a function-local static, built on the first call
 * and handed out by const reference, so callers share one copy and may keep the reference while
 * the program runs.
 */
#include "mainwindow/MenuPictures.h"

namespace mainwindow {

const std::vector<MenuPicture> &menuPictures()
{
    // Item names are unique here but picture numbers are not: mnSave and mnSaveAs both show 5, so
    // a picture can't be traced back to one item.
    static const std::vector<MenuPicture> rows = {
        // File
        {"mnNew", 2}, {"mnOpen", 3}, {"mnSave", 5}, {"mnSaveAs", 5}, {"mnClose", 4},
        // Edit
        {"mnUndo1", 16}, {"mnRedo1", 15}, {"mnCut", 11}, {"mnCopy", 12}, {"mnPaste", 13}, {"mnPasteA", 13},
        {"mnDel", 14}, {"mnDA", 14},
        // Edit of the text view
        {"mnUndo3", 16}, {"mnCut3", 11}, {"mnCopy3", 12}, {"mnPaste3", 13}, {"mnDel3", 14}, {"mnDA3", 14},
        {"mnFind", 17},
        // Tools
        {"mnExplor", 22}, {"mnBatchExtraction", 21}, {"mnOpenMBM", 25}, {"mnMK", 26}, {"mnExtractSIS", 9},
        {"mnCL", 20}, {"mnCLF", 19}, {"mnCLS", 18}, {"mnCompile", 6}, {"mnBuild", 7}, {"mnSB", 8},
        // Extras
        {"mnFileTitle", 32}, {"mnSelPlatform", 30}, {"mnPI", 34}, {"mnPC", 35}, {"mnRQ", 36},
        {"mnVendorLogo", 37}, {"mnEt", 33}, {"mnIS", 38}, {"mnES", 39}, {"mnST", 40}, {"mnRM", 41},
        {"mnOL", 42}, {"mnCB", 43}, {"mnComment", 44}, {"mnCap", 45}, {"mnManualScript", 46},
        {"mnChangePlatform", 30}, {"mnBL", 47}, {"mnSwitch", 1}, {"mnCG", 48}, {"mnFontSetting", 50},
        {"mnPP", 49},
        // Help
        {"mnHelpCont", 10}, {"mnHowto", 29}, {"mnHowto2", 29}, {"mnCheckUpdate", 27}, {"mnUpdate", 31},
        // The tree popup
        {"mnUndo2", 16}, {"mnRedo2", 15}, {"mnCut2", 11}, {"mnCopy2", 12}, {"mnPaste2", 13}, {"mnDel2", 14},
        {"mnDA2", 14}, {"mnET2", 24}, {"mnES2", 39}, {"mnEdEt", 23}, {"mnExtract2", 9}, {"mnHelpContent", 10},
    };
    return rows;
}

const std::vector<const char *> &toolbarPictureKeys()
{
    // Position is the number: index i stands for picture i + 1, so "stop build" at index 7 is
    // picture 8. Inserting or reordering a key shifts the pictures of those after it.
    static const std::vector<const char *> keys = {"switch", "new",   "open",       "close",  "save",
                                                   "compile", "build", "stop build", "extract"};
    return keys;
}

} // namespace mainwindow
