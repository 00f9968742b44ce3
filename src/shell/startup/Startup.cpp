#include "shell/startup/Startup.h"

#include "converter/PictomillRules.h"
#include "platform/Folders.h"
#include "platform/RegistryStore.h"
#include "platform/UserInteraction.h"
#include "platform/desktop/ProgramLauncher.h"
#include "platform/files/FileSetWriter.h"
#include "platform/files/FileWriter.h"
#include "platform/windowdir/CommandMailbox.h"
#include "platform/windowdir/WindowHelpers.h"
#include "shell/Module1.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QThread>

namespace Module1 {

using windowdir::AppTitle;
using windowdir::SetAppTitle;
using windowdir::WindowDirectory;
using windowdir::WindowHandle;

namespace {

const QString kTitle = QStringLiteral("Corvane");
const QString kNewInstanceTitle = QStringLiteral("Corvane New Instance");

bool startHiddenDefault(const QString &program, const QStringList &arguments)
{
    return desktop::ProgramLauncher::instance().startDetached({program, arguments, {}}) != nullptr;
}

bool isUsableFolder(const QString &path)
{
    return !path.isEmpty() && QDir::isAbsolutePath(path);
}

// The setting as a flag the way the settings are written ("True"/"False",
// or a number where anything but 0 is true); other text keeps the default.
bool settingIsTrue(const QString &value, bool fallback)
{
    const QString v = value.trimmed();
    if (v.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (v.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    const double n = v.toDouble(&ok);
    return ok ? n != 0 : fallback;
}

// Step 11 with the look-up retried: a running copy that is itself starting
// may show its application window before its main window, or a window may
// still lack its command box. Gives up quietly after the time limit.
WindowHandle findRunningCommandBox(const StartupOptions &options)
{
    WindowDirectory *dir = WindowDirectory::instance();
    QDeadlineTimer deadline(options.handOverRetryMs);
    for (;;) {
        const WindowHandle box = CommandMailbox::FindTextBox(kTitle);
        if (!box.isNull())
            return box;
        if (dir->findWindow(QString(), kTitle).isNull() || deadline.hasExpired())
            return {};
        QThread::msleep(ulong(qMax(1, options.handOverPollMs)));
    }
}

} // namespace

QString ProgramCommandLine()
{
    return QCoreApplication::arguments().mid(1).join(QLatin1Char(' '));
}

QString AmbrikPathIn(const QString &folder)
{
    return folders::joinPath(folder, QStringLiteral("Ambrik"));
}

void RecordCompanions(const QString &programFolder)
{
    // Here the programs sit side by side in one folder and no installer
    // runs: without this, the converter counts as not installed until it
    // has been started once by hand.
    const QString app = pictomill::kProgramName;
    const QString section = QStringLiteral("locate");
    const QString key = QStringLiteral("exe");
    if (!AppSettings::GetSetting(app, section, key).isEmpty())
        return;
    const QString exe = folders::joinPath(programFolder, pictomill::kProgramName);
    const QFileInfo info(exe);
    if (info.isFile() && info.isExecutable())
        AppSettings::SaveSetting(app, section, key, exe);
}

bool WriteVersionFile()
{
    if (!isUsableFolder(TempFolder))
        return false;
    // Replaced whole: a reader never sees half a file, and a link planted in
    // its place is replaced rather than written through.
    return fileid::replaceFile(TempFolder + QStringLiteral("Corvane/avs.dat"), ProgramVersion.toUtf8() + "\r\n").ok;
}

QStringList RecoverOwnFolders()
{
    // The signing jobs replace key pairs in the tool folder; a copy killed
    // there (or its makekeys) leaves its journal for this start.
    const QString temp = isUsableFolder(TempFolder) ? TempFolder + QStringLiteral("Corvane") : QString();
    QStringList notes;
    for (const QString &folder : {AppDataFolder, ToolFolder, temp})
        if (isUsableFolder(folder))
            notes << fileid::recoverInterruptedSets(folder);
    return notes;
}

FirstWindow Main(const StartupOptions &options)
{
    // Steps 1 to 12; a failing step skips the rest of them (no running copy
    // is looked for then) and the start goes on at step 13.
    const bool handedOver = [&]() -> bool {
        if (options.getSisOpenWithApp)
            options.getSisOpenWithApp();

        const QString folder = options.programFolder.isEmpty() ? folders::programFolder() : options.programFolder;
        AmbrikPath = AmbrikPathIn(folder);
        ReadInstallerValues();
        if (!QFileInfo(AmbrikPath).isFile())
            AmbrikPath = InstallFolder + QStringLiteral("/Ambrik");
        if (QFileInfo(AmbrikPath).isFile()) {
            // Not waited for: the agent writes the tools while we go on.
            const auto start = options.startHidden ? options.startHidden : startHiddenDefault;
            if (!start(AmbrikPath, {QStringLiteral("init")}))
                return false;
        }

        // Work folders, only under absolute folders: nothing is ever created
        // relative to the working folder.
        if (!isUsableFolder(GetWinDir()) || !isUsableFolder(GetWinSystem()) || !isUsableFolder(GetTempDir())) {
            WindowsFolder = isUsableFolder(GetWinDir()) ? GetWinDir() + QLatin1Char('/') : QString();
            SystemFolder = isUsableFolder(GetWinSystem()) ? GetWinSystem() + QLatin1Char('/') : QString();
            return false;
        }
        if (!SetUpWorkFolders())
            return false;

        SetAppTitle(kNewInstanceTitle);
        if (!WindowDirectory::instance()->isPublishing())
            return false;

        const QString commandLine = options.commandLine;
        if (!commandLine.isEmpty()) {
            const WindowHandle box = findRunningCommandBox(options);
            if (!box.isNull())
                WindowDirectory::instance()->sendSetText(box, commandLine);
        }
        if (!windowdir::FindApplicationWindow(kTitle).isNull()) {
            windowdir::ActivatePrevInstance(kTitle);
            return true;
        }
        SetAppTitle(kTitle);
        return false;
    }();
    if (handedOver)
        return FirstWindow::None;
    if (AppTitle() != kTitle)
        SetAppTitle(kTitle);
    RecoverOwnFolders();

    // A store with something else in its place serves no values and is
    // never written over: the program runs on its defaults. Said once, here;
    // the file types, whose records would go into it, are left alone.
    const RegistryStore store = RegistryStore::currentUser();
    if (const QString why = store.whyUnreadable(); !why.isEmpty())
        MsgBox(QStringLiteral("The settings file %1 cannot be used: %2.\r\n"
                              "Corvane runs on its default settings and leaves the file as it is; "
                              "settings changed now are not kept.")
                   .arg(store.filePath(), why),
               MsgButtons::Ok, MsgIcon::Exclamation, kTitle);
    else if (options.registerFileTypes)
        options.registerFileTypes();
    RecordCompanions(options.programFolder.isEmpty() ? folders::programFolder() : options.programFolder);
    WriteVersionFile();

    if (settingIsTrue(ReadSetting(QStringLiteral("Corvane"), QStringLiteral("general"), QStringLiteral("splash"),
                                  QStringLiteral("True")),
                      true)) {
        SplashActive = true;
        return FirstWindow::Splash;
    }
    const QString loadForm =
        ReadSetting(QStringLiteral("Corvane"), QStringLiteral("general"), QStringLiteral("loadform"), QStringLiteral("0"));
    if (loadForm == QLatin1String("1")) {
        IsSessionSaved = true;
        return FirstWindow::Explorer;
    }
    if (loadForm == QLatin1String("2")) {
        IsSessionSaved = true;
        return FirstWindow::BatchFiles;
    }
    return FirstWindow::Main;
}

} // namespace Module1
