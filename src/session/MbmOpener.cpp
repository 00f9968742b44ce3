/*
 * Starts the converter found through the settings or, on OK, the desktop's opener with the
 * download address; one starter serves both, so a caller passing its own receives either launch.
 */
#include "session/MbmOpener.h"

#include "converter/PictomillRules.h"
#include "platform/RegistryStore.h"
#include "platform/UserInteraction.h"

#include <QFileInfo>
#include <QProcess>

namespace session {

const QString kPictomillDownloadUrl =
    QStringLiteral("http://www.velmoratech.com/VelmoraTech/Downloads/Software/Windows/Pictomill/Pictomill.zip");

void OpenMBM(const std::optional<QString> &path, const ProgramStarter &start)
{
    // An empty start, the default, is replaced here because calling an empty std::function throws.
    ProgramStarter run = start ? start : [](const QString &program, const QStringList &arguments) {
        return QProcess::startDetached(program, arguments);
    };
    const QString exe = AppSettings::GetSetting(QStringLiteral("Pictomill"), QStringLiteral("locate"),
                                                QStringLiteral("exe"), QString());
    QFileInfo info(exe);
    // The file name must match exactly, case included: an empty setting, a folder or a renamed
    // program leads to the question below.
    if (!exe.isEmpty() && info.isFile() && info.fileName() == pictomill::kProgramName) {
        // The path goes over as one argument, blanks and all.
        run(exe, path ? QStringList{*path} : QStringList());
        return;
    }
    MsgAnswer a = MsgBox(QStringLiteral("Pictomill was not installed on your computer.\r\nDo you want to download it?"),
                         MsgButtons::OkCancel, MsgIcon::Information, QStringLiteral("Corvane"));
    if (a == MsgAnswer::Ok)
        run(QStringLiteral("xdg-open"), {kPictomillDownloadUrl});
}

} // namespace session
