#pragma once
// The main window's New Session, Close Session and Exit (with the close
// guard), Recent Sessions, Project Properties, Change Device Platform and
// the Search Files list's popup, carried out on Form1 with the decisions of
// commands/lifecycle/SessionLifecycle.
//
//   RegisterLifecycleCommands(Form1::instance());   // once the main window exists

#include <functional>

class Form1;

namespace lifecycleui {

// What the commands need from windows built elsewhere; unset members fall
// back to the main window's own flags.
struct Hooks {
    std::function<bool()> saveSessionAs;   // Save Session As (RegisterExtraCommands fills it); true when saved
    std::function<bool()> isExtracting;    // an extraction runs
    std::function<void()> abortExtraction; // the running extraction stops
    std::function<bool()> isBuildDone;     // the build's run has ended
};
inline Hooks hooks;

void RegisterLifecycleCommands(Form1 &form);

void mnNew_Click();
void mnClose_Click();
// Recent Sessions item k (1 to 10).
void mnMRU_Click(int k);
// Project Properties (also the tree popup's mnProp).
void mnPP_Click();
void mnChangePlatform_Click();
// Collect Files > From Folders.
void mnCLF_Click();
// The popup of the Search Files list.
void mnOpenFolder_Click();
void mnDSA_Click();
void mnDel4_Click();
void mnCLA_Click();

} // namespace lifecycleui
