#include "platform/files/SetReaders.h"

#include "platform/files/FileSetWriter.h"

#include <QFileInfo>

namespace fileid {

std::optional<QString> recoverBeforeReading(const QStringList &paths)
{
    // Every time it is asked, however long the run has been on
    // (recoverInterruptedSets looks once a run): a reader in a long run of
    // Corvane sees what a tool killed there since left.
    QStringList folders;
    std::optional<QString> failed;
    for (const QString &path : paths) {
        if (path.isEmpty())
            continue;
        const QString folder = QFileInfo(path).absolutePath();
        if (folders.contains(folder))
            continue;
        folders << folder;
        if (const QString why = recoverInterruptedSetsNow(folder); !why.isEmpty() && !failed)
            failed = why;
    }
    return failed;
}

} // namespace fileid
