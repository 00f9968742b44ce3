#include "session/FileSave.h"

#include "platform/UserInteraction.h"

#include <QSaveFile>

namespace session {

bool saveWholeFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        MsgBox(out.errorString(), MsgButtons::Ok, MsgIcon::None, QStringLiteral("Corvane"));
        return false;
    }
    return true;
}

} // namespace session
