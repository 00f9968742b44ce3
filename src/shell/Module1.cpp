/*
 * Works out the program's folders and reads and writes its settings. The start-up calls
 * SetUpWorkFolders to fill the shared folder variables, which other code then joins file names to.
 * ReadSetting and WriteSetting build the same store path, but only reading creates the key, so a
 * setting that was never read may have no key to be saved in.
 */
#include "shell/Module1.h"

#include "platform/Folders.h"
#include "platform/RegistryStore.h"

namespace Module1 {

namespace {

QString settingPath(const QString &app, const QString &section, const QString &key)
{
    return QStringLiteral("Software\\VelmoraTech\\") + app + QLatin1Char('\\') + section + QLatin1Char('\\') + key
           + QLatin1Char('\\');
}

} // namespace

QString GetWinDir()
{
    return folders::windowsFolder();
}

QString GetWinSystem()
{
    return folders::systemFolder();
}

QString GetTempDir()
{
    return folders::tempFolder();
}

bool SetUpWorkFolders()
{
    WindowsFolder = GetWinDir() + QLatin1Char('/');
    SystemFolder = GetWinSystem() + QLatin1Char('/');
    const QString temp = GetTempDir();
    // The tool folder holds the session's work copies (undo snapshots, the
    // build's script) and the data folder holds it: the user's alone.
    if (!folders::ensurePrivateFolder(WindowsFolder + QStringLiteral("Corvane")))
        return false;
    // An empty temp would turn the path into a relative "Corvane" under the current directory, so
    // it is refused first.
    if (temp.isEmpty() || !folders::ensureFolder(temp + QStringLiteral("Corvane")))
        return false;
    if (!folders::ensurePrivateFolder(WindowsFolder + QStringLiteral("Corvane/bin")))
        return false;
    AppDataFolder = WindowsFolder + QStringLiteral("Corvane/");
    ToolFolder = AppDataFolder + QStringLiteral("bin/");
    TempFolder = temp;
    return true;
}

void ReadInstallerValues()
{
    const RegistryStore store = RegistryStore::currentUser();
    const auto installed = [&](const char *name) {
        return store.queryValue(QStringLiteral("Software\\VelmoraTech\\Corvane\\") + QLatin1String(name));
    };
    // The fallback steps in only for a missing value; a stored empty text still wins.
    BuildText = installed("built").value_or(QStringLiteral(CV_BUILD_TEXT));
    InstallFolder = installed("Install").value_or(folders::programFolder());
    ProgramVersion = installed("version").value_or(QStringLiteral(CV_PROGRAM_VERSION));
}

QString ReadSetting(const QString &app, const QString &section, const QString &key, const QString &defaultValue)
{
    RegistryStore store = RegistryStore::currentUser();
    const QString path = settingPath(app, section, key);
    store.createKey(path);
    QString value = store.queryValue(path).value_or(QString());
    // Stored empty text counts as unset: with the default "50", a saved "" reads back as "50".
    if (value.isEmpty() && !defaultValue.isEmpty()) {
        store.setValue(path, defaultValue);
        value = defaultValue;
    }
    return value;
}

bool WriteSetting(const QString &app, const QString &section, const QString &key, const QString &value, QString *why)
{
    QString failed;
    // A refusal that leaves no message counts as success, so true does not prove that the value
    // was stored.
    if (RegistryStore::currentUser().setValue(settingPath(app, section, key), value, &failed) || failed.isEmpty())
        return true;
    if (why)
        *why = failed;
    return false;
}

} // namespace Module1
