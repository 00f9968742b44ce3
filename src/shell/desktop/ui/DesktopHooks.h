#pragma once
// Joins the desktop routines to the main window.
//
//   InstallDesktopHooks();                     // before the start-up
//   ... Module1::Main(options) ...
//   RegisterDesktopCommands(Form1::instance()); // once the main window exists

class Form1;

// Form1.DownloadUpdate: one pass of the update check; stops Form1.Timer8
// once Trovik has been found (from then on only the menu starts it).
void DownloadUpdate();

// The click of "Update Corvane...": the update check when online, else
// "Software update requires the internet connection".
void mnCheckUpdate_Click();

// The main window's hooks: Timer8's update check, the desktop shortcut at
// set-up (made when none is at GetDesktopShortcutPath), program starts
// through the launcher, and the normal close when Ambrik is missing.
void InstallDesktopHooks();

// The main window's commands of this module ("mnCheckUpdate_Click").
void RegisterDesktopCommands(Form1 &form);
