#pragma once
// The statement the program composes for one collected file (a folder
// collection, a paste of search results, a file dropped on the palette),
// and the batch list's rows added from the command line or a file dialog.

#include <QList>
#include <QString>
#include <QStringList>

namespace commands {

struct FileEntryContext {
    int TargetPlatform = 0;
    QString OutputSisPath; // gives the package name
    QString AppUid;        // "0x" and eight hex digits
};

// The package name: the file-name part of the output path up to its first
// "." (all of it without one).
QString packageNameOf(const QString &outputSisPath);

// Form1.AddFileEntry: one PKG statement for the file at `path`, without a
// line end. "" for a SIS file that does not suit the platform or cannot be
// read, and for a path that a quoted PKG text cannot hold (a double quote,
// CR or LF in it).
QString AddFileEntry(const QString &path, const FileEntryContext &ctx);

// One row of the Batch Files list ("SIS File", "Status").
struct BatchRow {
    QString path;
    QString status;
    bool operator==(const BatchRow &) const = default;
};

// Form1.OpenMultiFiles over a list of paths: one path is added without
// looking for duplicates; of several, each unless a row (added by this call
// included) equals it exactly, letter case counting. True when any path
// was given (the batch buttons are then enabled).
bool OpenMultiFiles(QList<BatchRow> &rows, const QStringList &paths);

} // namespace commands
