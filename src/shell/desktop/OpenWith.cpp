/*
 * Finds the default application of a file's type and starts it with the file, or leaves the file
 * to the desktop's opener. OpenWithAssociatedApp records its choice in OpenWithApp and
 * OpenWithCommand, which no lock guards. The .sis look-up keeps its answer apart, behind a mutex,
 * because a background job fills it while other threads may read it. The shortcut functions share
 * the desktop-folder test and rely on paths set during start-up.
 */
#include "shell/desktop/OpenWith.h"

#include "agents/deployer/Payloads.h"
#include "platform/Folders.h"
#include "platform/desktop/BackgroundJobs.h"
#include "platform/desktop/DesktopEntry.h"
#include "platform/desktop/MimeApps.h"
#include "platform/desktop/ProgramLauncher.h"
#include "platform/desktop/UrlOpener.h"
#include "shell/Module1.h"
#include "shell/desktop/FileTypes.h"
#include "shell/startup/Startup.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QUrl>

#include <mutex>

namespace Module1 {

namespace {

// Written by the background worker; never destroyed, since the worker may
// still be answering while the program ends.
struct SisLookup
{
    std::mutex mutex;
    QString program;
};
SisLookup &sisLookup()
{
    // Made on first use; C++ runs the initialiser of a static local once, even when two threads
    // arrive together.
    static SisLookup *lookup = new SisLookup;
    return *lookup;
}

// The arguments of the type's default application for the path; nullopt
// when it has none.
std::optional<QStringList> defaultCommand(const QString &mimeType, const QString &path)
{
    const auto exec = desktop::defaultApplicationExec(mimeType);
    if (!exec)
        return std::nullopt;
    // Callers use first() without testing for an empty list, so a command given back must hold at
    // least the program.
    return desktop::parseExecLine(*exec, path);
}

bool isOurProgram(const QString &programName)
{
    return programName.compare(QLatin1String("Corvane"), Qt::CaseInsensitive) == 0;
}

void start(const QStringList &command)
{
    // The first element is the program and the rest its arguments, already split, so a path with
    // spaces stays one argument.
    desktop::ProgramLauncher::instance().startDetached({command.first(), command.mid(1), {}});
}

void openOnDesktop(const QString &path)
{
    desktop::UrlOpener::instance().open(QUrl::fromLocalFile(path));
}

} // namespace

QString SisOpenWithApp()
{
    std::lock_guard lock(sisLookup().mutex);
    return sisLookup().program;
}

void GetSisOpenWithApp()
{
    // No file is involved, as just the program's name is wanted. The look-up runs before the lock
    // is taken, so readers of SisOpenWithApp don't wait for it.
    const auto command = defaultCommand(QStringLiteral("application/vnd.symbian.install"), QString());
    const QString name = command ? QFileInfo(command->first()).fileName() : QString();
    std::lock_guard lock(sisLookup().mutex);
    // Also stores an empty name, so an application that is no longer the default does not linger.
    sisLookup().program = name;
}

void GetSisOpenWithAppInBackground()
{
    desktop::BackgroundJobs::post([] { GetSisOpenWithApp(); });
}

int OpenWithAssociatedApp(QString &fileName)
{
    // Taken before fileName is rewritten, so dots in the folder path cannot count: "my file.sis"
    // gives "sis", a name without a dot gives "".
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot < 0 ? QString() : fileName.mid(dot + 1);
    fileName = TempFolder + QStringLiteral("Corvane/") + fileName;
    // With an empty TempFolder the path would be relative to the working folder, so nothing is
    // opened then. The caller sees the changed fileName even on this return.
    if (TempFolder.isEmpty() || !QFileInfo(fileName).isFile())
        return 0;

    // Text is settled by its extension alone, and the test for our own program further down does
    // not apply to it.
    if (ext.compare(QLatin1String("txt"), Qt::CaseInsensitive) == 0) {
        const auto command = defaultCommand(QStringLiteral("text/plain"), fileName);
        OpenWithApp = command ? QFileInfo(command->first()).fileName() : QString();
        OpenWithCommand = command ? command->first() : QString();
        if (command)
            start(*command);
        else
            openOnDesktop(fileName);
        return 0;
    }

    const FileTypeRow *own = FileTypeOf(ext);
    // Extensions of our table keep the table's type, so "a.PKG" is text/x-symbian-pkg whatever the
    // system makes of it. Others are judged by name, without reading the content.
    const QString mimeType = own && !ext.isEmpty()
        ? own->mimeType
        : QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension).name();
    const auto command = defaultCommand(mimeType, fileName);
    OpenWithApp = command ? QFileInfo(command->first()).fileName() : QString();
    OpenWithCommand = command ? command->first() : QString();
    static const QStringList ownKinds = {QStringLiteral("sisx"), QStringLiteral("sis"), QStringLiteral("cpf"),
                                         QStringLiteral("mbm"), QStringLiteral("csd")};
    // With Corvane as the default, "a.sis" is started with it, but "a.pkg" goes to the desktop's
    // opener. OpenWithApp names Corvane in both cases.
    if (!command || (isOurProgram(OpenWithApp) && !ownKinds.contains(ext, Qt::CaseInsensitive)))
        openOnDesktop(fileName);
    else
        start(*command);
    return 0;
}

QString GetDesktopShortcutPath()
{
    // The location can be named without existing, hence the test for a real folder.
    const QString desktopFolder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (desktopFolder.isEmpty() || !QFileInfo(desktopFolder).isDir())
        return {};
    return desktopFolder + QLatin1Char('/') + QFileInfo(folders::programFilePath()).completeBaseName()
        + QStringLiteral(".desktop");
}

void CreateDesktopShortcut()
{
    // Start-up sets AmbrikPath, so this has to run after that.
    if (AmbrikPath.isEmpty() || !QFileInfo(AmbrikPath).isFile())
        return;
    const QString desktopFolder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (desktopFolder.isEmpty() || !QFileInfo(desktopFolder).isDir())
        return;
    // The program's own picture goes into the user's icon theme, beside the
    // file-type icons, and the shortcut names it; without it, no Icon line.
    QString iconLine;
    if (const auto icon = payloads::load(QStringLiteral("CVPNG"))) {
        const QString iconFile = desktop::dataHome() + QStringLiteral("/icons/hicolor/64x64/apps/")
            + kShortcutIconName + QStringLiteral(".png");
        if (desktop::writeFileIfChanged(iconFile, *icon))
            iconLine = QStringLiteral("Icon=") + kShortcutIconName + QLatin1Char('\n');
    }
    // iconLine is empty or a whole line with its own line end, so the entry is well formed either
    // way; a picture that could not be written also leaves it empty.
    const QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=Corvane\nExec=")
        + desktop::execLine({InstallFolder + QStringLiteral("/Corvane")}) + QStringLiteral("\n") + iconLine
        + QStringLiteral("Terminal=false\n");
    // Executable, so that desktops start it as a trusted launcher.
    desktop::writeFileIfChanged(desktopFolder + QStringLiteral("/Corvane.desktop"), text.toUtf8(), true);
}

} // namespace Module1
