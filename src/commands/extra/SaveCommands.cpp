#include "commands/extra/SaveCommands.h"

#include "session/FileLock.h"
#include "session/FileOnDisk.h"
#include "session/FileSave.h"
#include "session/PackageFile.h"
#include "session/PkgTextFile.h"
#include "session/SessionFile.h"

#include <QFileInfo>

namespace commands {

namespace {

const QString kTitle = QStringLiteral("Corvane");
const QString kCrLf = QStringLiteral("\r\n");

QString lastThree(const QString &name)
{
    return name.right(3).toLower();
}

// The caption of the session tab: the name of the file as it now exists.
QString captionFor(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() ? info.fileName() : QString();
}

bool writeForm(session::SessionState &s, const QString &path, const QString &programVersion, bool withMarker)
{
    switch (sessionFormOf(path)) {
    case SessionForm::PackageFile:
        return session::SaveXML(s, path, programVersion);
    case SessionForm::SessionFile:
        return session::SaveCSD(s, path, s.SessionScript);
    case SessionForm::PkgText:
        break;
    }
    return session::saveWholeFile(path, pkgTextBytes(s.SessionScript, s.TargetPlatform, withMarker));
}

} // namespace

SessionForm sessionFormOf(const QString &fileName)
{
    const QString tail = lastThree(fileName);
    if (tail == QLatin1String("cpf"))
        return SessionForm::PackageFile;
    if (tail == QLatin1String("csd"))
        return SessionForm::SessionFile;
    return SessionForm::PkgText;
}

bool isDrivePath(const QString &path)
{
    return path.startsWith(QLatin1Char('/'));
}

FileDialogRequest saveDialogRequest(const QString &sessionFilePath)
{
    FileDialogRequest r;
    r.mode = FileDialogRequest::Mode::Save;
    r.title = QStringLiteral("Save Session File As");
    r.fileName = sessionFilePath;
    r.filter = QStringLiteral("Corvane Package File (.cpf) (*.cpf);;Corvane Session File (.csd) (*.csd);;"
                              "PKG File (.pkg) (*.pkg);;Text Files (*.txt)");
    const QString tail = lastThree(sessionFilePath);
    r.filterIndex = tail == QLatin1String("pkg") ? 2 : tail == QLatin1String("csd") ? 1 : 0;
    return r;
}

QString platformMarkerLine(int targetPlatform)
{
    return targetPlatform != 0 ? QStringLiteral(";Symbian OS 9.x") : QStringLiteral(";Pre-Symbian OS 9.x");
}

QByteArray pkgTextBytes(const QString &script, int targetPlatform, bool withMarker)
{
    QString text;
    if (withMarker)
        text = platformMarkerLine(targetPlatform) + kCrLf;
    text += script + kCrLf;
    return session::encodePkgText(text);
}

QString replaceQuestion(const QString &path)
{
    return path + QStringLiteral(" already exists.") + kCrLf + QStringLiteral("Do you want to replace it?");
}

SaveOutcome saveSession(session::SessionState &s, SaveCommand command, const QString &programVersion,
                        const SaveSteps &steps)
{
    SaveOutcome out;
    QString path = s.SessionFilePath;
    if (command == SaveCommand::Save && isDrivePath(path)) {
        // A direct save tests no lock and writes no marker line; it asks
        // only when another program changed the file since it was read or
        // written here.
        if (!session::mayWriteSessionFile(s))
            return out;
        out.written = writeForm(s, path, programVersion, false);
    } else {
        out.viaDialog = true;
        const FileDialogAnswer answer = FileDialog(saveDialogRequest(s.SessionFilePath));
        if (!answer.accepted || answer.paths.isEmpty())
            return out;
        path = answer.paths.first();
        if (steps.refused && steps.refused(path))
            return out;
        // The dialog itself asked whether an existing file of that name goes.
        // Save As tests every name; Save only a PKG text name (the writers
        // of the other two forms report their own failures).
        // A missing folder is no lock: the writer names it.
        const bool testLock = (command == SaveCommand::SaveAs || sessionFormOf(path) == SessionForm::PkgText)
                              && QFileInfo::exists(QFileInfo(path).absolutePath());
        if (const QString why = testLock ? session::lockReason(path) : QString(); !why.isEmpty()) {
            MsgBox(session::lockedMessage(path, why), MsgButtons::Ok, MsgIcon::Critical, kTitle);
            return out;
        }
        if (steps.editMode)
            steps.editMode();
        out.written = writeForm(s, path, programVersion, command == SaveCommand::Save);
    }
    if (!out.written)
        return out;
    s.SessionFilePath = path;
    s.SessionTabCaption = captionFor(path);
    s.IsSessionSaved = true;
    session::recordSessionFile(s);
    return out;
}

} // namespace commands
