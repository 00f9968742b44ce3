#pragma once
// Form1.ChangeFont: the system font (family only) for the text boxes, list
// views and pictures of the preferences dialog, the entry editor and the
// row input dialog that exist, and the window font of those windows and of
// the main window. No window is created just to restyle it: each calls
// this from its load.
//
//   InstallFontHook();   // Form1::hooks.ChangeFont = ChangeFont

#include <QString>

void ChangeFont();
void InstallFontHook();

// Whether ChangeFont changes a control of that name ("Text", "ListView",
// "Picture" at its start, letter case counting).
bool takesSystemFont(const QString &objectName);
