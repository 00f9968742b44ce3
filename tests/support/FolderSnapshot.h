#pragma once
// Every entry below a folder: files with their bytes, links with where they
// lead, folders marked; two snapshots equal when nothing there changed.

#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMap>

namespace cvtest {

inline QMap<QString, QByteArray> snapshot(const QString &folder)
{
    QMap<QString, QByteArray> m;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo f(it.next());
        const QString name = f.filePath().mid(folder.size());
        if (f.isSymLink())
            m.insert(name, "-> " + f.symLinkTarget().toUtf8());
        else if (f.isFile())
            m.insert(name, readFile(f.filePath()));
        else
            m.insert(name, "<folder>");
    }
    return m;
}

} // namespace cvtest
