#include "session/FileSave.h"

#include "platform/UserInteraction.h"

#include <QSaveFile>

namespace session {

bool writeWholeFile(const QString &path, const QByteArray &bytes, QString *error)
{
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        if (error)
            *error = out.errorString();
        return false;
    }
    return true;
}

bool saveWholeFile(const QString &path, const QByteArray &bytes)
{
    QString error;
    if (!writeWholeFile(path, bytes, &error)) {
        MsgBox(error, MsgButtons::Ok, MsgIcon::None, QStringLiteral("Corvane"));
        return false;
    }
    return true;
}

} // namespace session
