/*
 * Finds makesis work folders directly inside a temp folder and deletes them with their contents.
 * DelTempFolder lists the folders, filters them by name and hands each match to removeTree.
 */
#include "packaging/TempFolders.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QStringList>

namespace build {

namespace {

// Deletes a folder and what it holds without changing any permission.
void removeTree(const QString &path)
{
    QDir dir(path);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &e : entries) {
        // A link is removed as an entry and not followed, so what it points to stays.
        if (e.isDir() && !e.isSymLink())
            removeTree(e.absoluteFilePath());
        else
            QFile::remove(e.absoluteFilePath());
    }
    // rmdir takes only an empty folder, so one undeletable entry keeps its parent folders too.
    QDir().rmdir(path);
}

} // namespace

bool isMakesisWorkFolder(const QString &name)
{
    // The length test guards at(3); the bound of 128 limits isDigit to 0-9.
    return name.size() >= 4 && name.startsWith(QLatin1String("MKS"), Qt::CaseInsensitive) && name.at(3).isDigit()
        && name.at(3).unicode() < 128;
}

bool DelTempFolder(const QString &tempFolder)
{
    if (tempFolder.isEmpty())
        return false;
    // Names are collected first, so nothing is deleted while the iterator runs.
    QStringList folders;
    QDirIterator it(tempFolder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (!info.isDir() || info.isSymLink())
            continue;
        // The cap counts folders of any name, not just matches.
        if (folders.size() == kMaxTempFolders)
            break;
        folders << info.fileName();
    }
    bool found = false;
    for (const QString &name : folders) {
        if (!isMakesisWorkFolder(name))
            continue;
        removeTree(QDir(tempFolder).filePath(name));
        found = true;
    }
    return found;
}

} // namespace build
