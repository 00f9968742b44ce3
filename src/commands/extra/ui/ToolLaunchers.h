#pragma once
// The main window's tool launchers on the real windows: the SIS Explorer
// set up from the package opened last before it shows.
//
//   InstallToolLaunchers();   // before the first window opens

class QWidget;

void InstallToolLaunchers();

namespace extracommands {

// Form1.LoadExplorerForm's steps on the explorer before it is shown.
void prepareExplorer(QWidget *explorer);

} // namespace extracommands
