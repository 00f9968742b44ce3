#pragma once
// Program-wide values and shared helpers of the main program. Core code
// takes what it needs as arguments; the windows and the start-up read and
// set these.

#include <QString>

namespace Module1 {

// Folders (local paths; those that carry a separator end in "/").
inline QString WindowsFolder;  // GetWinDir() + "/"
inline QString SystemFolder;   // GetWinSystem() + "/"
inline QString AppDataFolder;  // WindowsFolder + "Corvane/"
inline QString ToolFolder;     // AppDataFolder + "bin/": tools, batch and result files, sounds, undo files
inline QString TempFolder;     // GetTempDir() as returned, with its trailing "/"
inline QString InstallFolder;  // the program file's folder, no trailing "/"

inline QString ProgramVersion; // "N.M"
inline QString BuildText;

// Busy flags: many commands refuse to run while a compile or build runs.
inline bool IsCompiling = false;
inline bool IsCompileCancelRequested = false;
inline bool IsBuilding = false;
inline bool AgentsDisabled = false;

// Running number for extracted files without a name; New Session starts it
// again.
inline qint64 NamelessFileCounter = 0;

// The entry being edited: its display tag ("Copy File:", "IF:", ...) and,
// for a copy-file entry, its target path ("" for a new entry).
inline QString EditedStatementKind;
inline QString EditedTargetPath;

// The Windows folder without a trailing separator ($XDG_DATA_HOME/VelmoraTech).
QString GetWinDir();
// The system folder without a trailing separator ("/bin").
QString GetWinSystem();
// The private temp folder with its trailing "/"; "" when it cannot be made
// safe (then the start-up takes its failure path).
QString GetTempDir();

// The work folders of the start-up: sets WindowsFolder and SystemFolder,
// creates "<Windows>/Corvane", "<temp>/Corvane" and "<Windows>/Corvane/bin"
// (an existing folder is fine), then sets AppDataFolder, ToolFolder and
// TempFolder. Stops at the first failure and returns false; the values not
// set yet stay empty.
bool SetUpWorkFolders();

// The installer values: the compiled-in version and build text and the
// program file's folder, each overridden by a value found in the store at
// Software\VelmoraTech\Corvane\{version,built,Install} (opened only, never
// created). Sets ProgramVersion, BuildText and InstallFolder.
void ReadInstallerValues();

// The settings store (keys "Software\VelmoraTech\<app>\<section>\<key>\").
// Reading creates the key (also when the default is empty) and, when the
// stored text is empty and the default is not, stores and returns the
// default. Values of any length read whole.
QString ReadSetting(const QString &app, const QString &section, const QString &key, const QString &defaultValue);
// Stores the value when the setting's key exists; never creates a key.
// False with why set when the store could not be written (a key that does
// not exist is passed over as before).
bool WriteSetting(const QString &app, const QString &section, const QString &key, const QString &value,
                  QString *why = nullptr);

} // namespace Module1
