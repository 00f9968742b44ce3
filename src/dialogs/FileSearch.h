#pragma once
// The Search Files dialog's search, free of any window: the name pattern
// and the breadth-first walk.
//
//   dialogs::SearchOptions o{root, "*.txt"};
//   std::atomic<bool> stop{false};
//   dialogs::SearchResult r = dialogs::searchFiles(o, stop, {});
//
// The walk queues every folder below the root level by level, then lists
// each queued folder's files, the root's own files last. It polls the stop
// token at every entry and never yields; the caller runs it on a worker.

#include <QList>
#include <QString>

#include <atomic>
#include <functional>

namespace dialogs {

// Whether a file name matches the pattern (letter case ignored):
// "*.*" or "" every file; "*.ext" by extension; "base.*" by base; any other
// text the whole name, "?" and "?.?" every file, and with alias the base of
// a dotted name containing the pattern.
bool matchesPattern(const QString &pattern, const QString &fileName, bool alias);

struct SearchOptions
{
    QString root;            // the start folder
    QString pattern;         // trimmed by the caller
    bool readOnly = false;   // read-only files are listed either way
    bool hidden = false;     // dot-names
    bool system = false;     // no Linux file is a system file
    bool alias = false;
};

struct FoundFile
{
    QString name;
    QString location; // the folder, ending in "/"
    friend bool operator==(const FoundFile &, const FoundFile &) = default;
};

struct SearchProgress
{
    std::function<void()> foldersGathered;
    // After every examined name, with the count found so far.
    std::function<void(int found)> examined;
    std::function<void(const FoundFile &)> found;
};

struct SearchResult
{
    QList<FoundFile> rows;
    QStringList folders;     // the queue, level by level
    bool stopped = false;
    bool examinedAny = false;
    int longestName = 1;
    int longestLocation = 1;
};

SearchResult searchFiles(const SearchOptions &options, const std::atomic<bool> &stop,
                         const SearchProgress &progress = {});

// The drive list's entries: each mounted volume as "<root> [<name>]".
struct Volume
{
    QString text;
    QString root;  // ending in "/"
};
QList<Volume> mountedVolumes();
// The start folder a drive-list entry stands for: its text before the
// first "[", trimmed, ending in "/" ("" for an empty text).
QString driveFolder(const QString &entry);
// Whether the folder's volume can be listed now.
bool volumeReady(const QString &folder);

// Column widths in twips: 85 a character, at least 2300 and 4000.
int nameColumnTwips(int longestName);
int locationColumnTwips(int longestLocation);

} // namespace dialogs
