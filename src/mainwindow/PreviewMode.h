#pragma once
// Preview & Extract Mode and Edit Mode: what the Mode menu, the mode
// banner and the 200 ms tick do, computed from the window's state. The
// window gathers its flags into the inputs, carries out the result and
// changes nothing else:
//
//     const ModeChange c = previewChosen(view);
//     if (c.refusal) message(c.refusal); else if (c.IsEditMode) { set; EnableMenu(); ... }
//
//     const Timer10Step s = timer10Step(tick);   // every 200 ms
//     banner(s.banner); frames(s.hashFramesVisible); ...

#include "mainwindow/CommandState.h"
#include "mainwindow/SidePanels.h"

#include <QString>

#include <functional>
#include <optional>

namespace mainwindow {

// The window as the mode commands see it.
struct ModeView {
    bool IsEditMode = true;
    bool sessionShown = false; // the entry tree or the PKG text is visible
    QString OpenedSisPath;
    bool editorShown = false;  // the entry editor or any face of Form2 is visible
    QString firstTabCaption;   // caption of the package tabs' tab 0
    int ExtractableFileCount = 0;
    bool packageListShown = false; // the "SISC" panel is the one shown
};

enum class ModeMessage {
    None,
    CloseEditorsFirst,     // preview refused while an editor is open
    ExtractionUnavailable, // the preview was edited: open the file again
};
QString modeMessageText(ModeMessage m);

// What one mode command does, in this order: hide the package list, show
// the refusal (and stop), set IsEditMode and run EnableMenu, lay out the
// side panel (ChangeTab), then show the message.
struct ModeChange {
    bool hidePackageList = false;
    ModeMessage refusal = ModeMessage::None;
    std::optional<bool> IsEditMode; // set: the mode switches
    bool changeTab = false;
    ModeMessage message = ModeMessage::None;
    bool operator==(const ModeChange &) const = default;
};

// The Mode menu as it drops down: "Edit Mode" with a session shown,
// "Preview && Extract Mode" for a session made from a SIS file.
CommandState modeMenuState(const ModeView &v);
// "Preview && Extract Mode" chosen.
ModeChange previewChosen(const ModeView &v);
// "Edit Mode" chosen (also by Save Session and Save Session As). Leaving
// the mode while the "SISC" panel shows lays the side panel out for Edit
// Mode at once: with that panel hidden no preview panel would remain for
// the tick to notice, and the side strip would keep its preview tabs.
ModeChange editModeChosen(const ModeView &v);
// A click on the mode banner.
ModeChange bannerClicked(const ModeView &v);
// The banner's tool tip as the pointer moves over it.
QString bannerToolTip(bool IsEditMode);
// The banner's text (its leading blanks place it in the box).
QString bannerText(bool IsEditMode);

// What the 200 ms tick looks at.
struct Timer10Input {
    bool IsEditMode = true;
    int TargetPlatform = 0;
    // Visibility of the side panels.
    bool quickMenuShown = false;   // Picture9
    bool propertiesShown = false;  // pc
    bool capabilitiesShown = false; // Picture1
    bool signatureShown = false;   // Picture12
    bool packageListShown = false; // Picture16
    int sideTab = 0;               // XTab2's current tab
    QString SessionFilePath;
    int InfoNodeIndex = 0;
    int nodeCount = 0;             // nodes of the entry tree
    bool extractAllEnabled = false; // "Extract All Files" (mnExtract) enabled
    // The selected-file test (FindFileRowForNode) for a node; unset, the
    // four selected-file commands are left as they are.
    std::function<int(int)> fileRowForNode;
};

struct Timer10Step {
    QString banner;
    bool hashFramesVisible = false;
    // Edit Mode with a preview panel still shown: the preview panels
    // hidden, the palettes shown, one tab "Quick Menu", the palettes at
    // left 280, top 360 twips.
    bool quickMenuPanel = false;
    // Preview & Extract Mode: this panel shown, the other four hidden.
    std::optional<SidePage> showPanel;
    // "Project Properties" on (never off) and the four selected-file
    // commands on, off or untouched.
    CommandState commands;
};
Timer10Step timer10Step(const Timer10Input &in);

// The panel of a side-strip tab in Preview & Extract Mode (tabs 0 to 3).
std::optional<SidePage> previewPanelOfTab(int tab);

// The four commands that act on the selected entry's file.
inline constexpr std::initializer_list<const char *> kSelectedFileCommands = {
    "mnExtractFile", "mnExtractFile2", "mnExtractFileToFolder", "mnOpenWith"};

} // namespace mainwindow
