#pragma once
// Joins the SIS Explorer window to the main window and Preferences.

void InstallExplorerHooks();
