#pragma once
// Pictomill's start procedure: the install and work folders, the single
// instance, then the main window.

#include <QStringList>

namespace pictomill {

// Runs the program with its arguments (each one path) inside an existing
// QApplication; returns the exit code.
int startPictomill(const QStringList &arguments);

} // namespace pictomill
