#include "platform/files/SetReaders.h"

#include "platform/files/FileSetWriter.h"

#include <QFileInfo>

namespace fileid {

void recoverBeforeReading(const QStringList &paths)
{
    // A set looks at its folders every time it is made, however long the
    // run has been on (recoverInterruptedSets looks once a run): a reader
    // in a long run of Corvane sees what a tool killed there since left.
    // The set is never committed, so it writes nothing.
    FileSetReplacement looking;
    QStringList folders;
    for (const QString &path : paths) {
        if (path.isEmpty())
            continue;
        const QString folder = QFileInfo(path).absolutePath();
        if (folders.contains(folder))
            continue;
        folders << folder;
        looking.add(path);
    }
}

} // namespace fileid
