#pragma once
// Joins the explorer's and the Batch Files tool's runs to the main window's
// close guard (InstallExplorerHooks calls it).

void InstallExtractionGuard();
