/*
 * Saves bytes through the file writer in two forms: one hands the error text back, the other shows
 * it in a message box.
 */
#include "session/FileSave.h"

#include "platform/UserInteraction.h"
#include "platform/files/FileWriter.h"

namespace session {

bool writeWholeFile(const QString &path, const QByteArray &bytes, QString *error)
{
    const fileid::WriteResult written = fileid::replaceFile(path, bytes);
    // A null error drops the reason; on success *error keeps its earlier text.
    if (!written && error)
        *error = written.message();
    return written.ok;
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
