#pragma once
// What the program does on its way out, decided as a plan first (files,
// folders, settings) and then carried out step by step, each step on its
// own: a file or folder that cannot be deleted or a key that does not exist
// leaves that step undone and the rest goes on.

#include "shell/MainSettings.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace shell {

struct SettingWrite {
    QString section;
    QString key;
    QString value;
    bool operator==(const SettingWrite &) const = default;
};

struct ShutdownInput {
    // Work folders as the start-up set them (ending in "/"); "" when unset.
    QString tempFolder;    // the private temp folder
    QString toolFolder;
    QString appDataFolder;
    QString windowsFolder;
    QString TempPkgPath;
    bool agentWindowExists = false; // a "Corvane Download Agent" window
    // Another copy of the program (of any display), or a start with its
    // agent, holds the work folders: they and the files of their shared
    // names stay for it.
    bool foldersHeldByOthers = false;
    bool windowIsNormal = true;     // neither minimised nor maximised
    WindowPlacement placement;      // the main window's, in twips
    MainSettings settings;          // avs, drag, colours and fonts as they are now
};

struct ShutdownPlan {
    QList<SettingWrite> writesBeforeFiles; // general\avs
    QStringList files;                     // deleted when there
    QList<SettingWrite> placementWrites;   // Dimensions, only in the normal state
    SettingWrite dragWrite;
    QStringList folders;                   // deleted with their contents, in order
    QString buildLogPath;                  // emptied when general\clearlogexit is true
    QList<SettingWrite> fontWrites;        // colours, then TextFont, TreeFont, SystemFont
};

ShutdownPlan planShutdown(const ShutdownInput &in);

// A folder is deleted only when it is an absolute path, names no symbolic
// link on its way, and is not the root or the home folder.
bool isSafeWorkFolder(const QString &folder);

// Deletes a folder with everything in it but what is not the program's to
// take: files without write permission, and what the writers leave of a
// set of files for the next run to finish or undo (a journal, a kept old
// file, a temporary: the user was told these are left as they are), each
// kept with the folders that hold it. Symbolic links inside are removed,
// never followed.
void deleteFolderTree(const QString &folder);

struct ShutdownServices {
    std::function<void(const SettingWrite &)> write;
    std::function<QString(const QString &section, const QString &key, const QString &def)> read;
};

// Carries the plan out in the order of the shutdown.
void runShutdownPlan(const ShutdownPlan &plan, const ShutdownServices &services);

// The work files of the jobs in the tool folder (builds, exports, signing,
// key creation, the update agent's batch), which the shutdown removes with
// the folder. A run killed before its shutdown leaves them there: built
// and signed packages, a private key; the next start removes them.
const QStringList &jobWorkFiles();
void removeKilledRunFiles(const QString &toolFolder);

} // namespace shell
