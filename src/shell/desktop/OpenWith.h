#pragma once
// Opening an extracted file with the user's program for its type, the
// Open With look-up of .sis files, and the desktop shortcut.
//
//   QString name = "my file.sis";
//   Module1::OpenWithAssociatedApp(name);   // name is now the full path
//
// The default application of a type comes from xdg-mime; programs start
// through desktop::ProgramLauncher, files fall back to desktop::UrlOpener.

#include <QString>

namespace Module1 {

// The program file name of the default application for .sis files
// ("Corvane" when it is ours), "" when there is none. Safe from any thread.
QString SisOpenWithApp();
// Looks it up now (xdg-mime, bounded).
void GetSisOpenWithApp();
// Looks it up on the background worker; the start never waits for it.
void GetSisOpenWithAppInBackground();

// The program file name and path of the last OpenWithAssociatedApp.
inline QString OpenWithApp;
inline QString OpenWithCommand;

// Sets fileName to TempFolder + "Corvane/" + fileName and, when that file
// exists, opens it: ".txt" with the default application of text/plain;
// others with their type's default application, unless there is none or it
// is ours for an extension other than sisx, sis, cpf, mbm and csd; in those
// cases (and for text without a default) the desktop opens it. The
// application's Exec line gets the path as one argument. Always 0.
int OpenWithAssociatedApp(QString &fileName);

// The desktop shortcut: the desktop folder + "/" + the running program's
// name + ".desktop"; "" when there is no desktop folder.
QString GetDesktopShortcutPath();
// The shortcut's icon in the user's hicolor theme (apps/corvane.png).
inline const QString kShortcutIconName = QStringLiteral("corvane");

// Writes "Corvane.desktop" on the desktop, starting InstallFolder +
// "/Corvane" and showing the program's picture (installed in the user's
// icon theme), when Ambrik exists at AmbrikPath and the desktop folder
// exists; nothing otherwise.
void CreateDesktopShortcut();

} // namespace Module1
