/*
 * Walks the folders beneath a root, hands their files to a callback and gathers the lines it
 * returns. Folder paths carry their closing slash throughout, so a file's path is plain
 * concatenation. The cancel flag is polled between folders, not between files, and a cancelled run
 * returns whatever it has so far, so the caller has to look at the flag itself.
 */
#include "commands/lifecycle/FolderCollection.h"

#include <QDir>
#include <QFileInfo>

namespace commands {

namespace {

QFileInfoList entriesOf(const QString &folder, QDir::Filters kind)
{
    // No QDir::Hidden: dot-names are left out. No System: sockets, pipes and
    // devices are never collected (reading a pipe would hang).
    QDir dir(folder);
    return dir.entryInfoList(kind | QDir::NoDotAndDotDot, QDir::Name);
}

// A quote would end the quoted path early, and a line break would split the statement.
bool nameFitsAPkgPath(const QString &name)
{
    return !name.contains(QLatin1Char('"')) && !name.contains(QLatin1Char('\r')) && !name.contains(QLatin1Char('\n'));
}

void appendFiles(const QString &folder, const CollectionCalls &calls, QStringList &lines)
{
    for (const QFileInfo &fi : entriesOf(folder, QDir::Files)) {
        // isFile() follows symbolic links, so a link to a regular file is collected although
        // linked folders are not walked.
        if (!fi.isFile())
            continue;
        const QString path = folder + fi.fileName();
        // Reported before the name is checked, so skipped names show up as well.
        if (calls.progress)
            calls.progress(path);
        if (!nameFitsAPkgPath(fi.fileName()) || !calls.addFileEntry)
            continue;
        const QString line = calls.addFileEntry(path);
        if (!line.isEmpty())
            lines.append(line);
    }
}

} // namespace

QString collectionRoot(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

QStringList folderQueue(const QString &root, const std::atomic<bool> &cancel)
{
    QStringList queue;
    auto subfolders = [&queue](const QString &folder) {
        for (const QFileInfo &fi : entriesOf(folder, QDir::Dirs))
            if (!fi.isSymLink())
                queue.append(folder + fi.fileName() + QLatin1Char('/'));
    };
    subfolders(root);
    for (qsizetype i = 0; i < queue.size() && !cancel.load(); ++i)
        subfolders(queue.at(i));
    return queue;
}

QStringList collectFiles(const QString &root, const CollectionCalls &calls, const std::atomic<bool> &cancel)
{
    QStringList lines;
    const QStringList queue = folderQueue(root, cancel);
    for (const QString &folder : queue) {
        if (cancel.load())
            return lines;
        appendFiles(folder, calls, lines);
    }
    // The root is not in the queue, so its own files need this pass.
    if (!cancel.load())
        appendFiles(root, calls, lines);
    return lines;
}

} // namespace commands
