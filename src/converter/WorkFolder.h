#pragma once
// Pictomill's work folder: the resource files, the clean-ups, the instance
// file, copies through a temporary file and the export of a set's files.

#include "platform/windowdir/WindowDirectory.h"

#include <QString>
#include <QStringList>

namespace pictomill {

// Makes sure the install and work folders exist, writes bmconv (mode 0755)
// when it is missing and pal.txt at every call. False at the first file
// that cannot be written, *why naming it and the system's reason.
// A work folder that is not there and cannot be made is named with why,
// and *saidAtStart tells whether the start's settings box said so already
// (it names the user's folders that cannot be made).
bool writeResourceFiles(const QString &installFolder, const QString &binFolder, QString *why = nullptr,
                        bool *saidAtStart = nullptr);

// DeleteFile: removes the fixed work files that exist; the first one that
// cannot be removed ends it.
void deleteFixedWorkFiles(const QString &binFolder);

// Removes file<i>.bmp and thumb<i>.bmp for i from 1 to count.
void deleteNumberedFiles(const QString &binFolder, int count);

// At the end of the program: the fixed files, every numbered pair and
// pi.tmp, then the folder itself only when nothing else is left in it.
void removeWorkFolder(const QString &binFolder);

// At the start of the one running instance: what a killed run left (the
// fixed files and every numbered pair; its writes' temporaries go at the
// first write into the folder). pi.tmp stays.
void removeLeftWorkFiles(const QString &binFolder);

// Copies through a temporary file beside the target and a rename; the
// reason of a failure in *reason.
bool copyReplacing(const QString &from, const QString &to, QString *reason = nullptr);

// The single-instance check on pi.tmp, made under an exclusive lock of the
// file: when the handle it holds names a window the directory lists, that
// handle is returned and the file is left alone; otherwise `own` is written
// into it and a null handle returned.
windowdir::WindowHandle claimInstance(const QString &binFolder, const windowdir::WindowHandle &own,
                                      const windowdir::WindowDirectory &directory);

struct ExportResult {
    QString folder;          // F + "/bin"
    QStringList notExported; // file names whose copy failed
    QStringList reasons;     // the system's reason of each, in that order
};

// Copies file<i>.bmp (or thumb<i>.bmp) for i from 1 to count into the
// folder chosen + "/bin", created when missing.
ExportResult exportFiles(const QString &binFolder, const QString &chosenFolder, int count, bool bitmaps);

} // namespace pictomill
