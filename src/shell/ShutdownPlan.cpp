/*
 * Decides what the program deletes and saves when it ends, and then does it. planShutdown looks at
 * the folders but changes nothing; it turns the input into lists that runShutdownPlan works
 * through in a fixed order. isSafeWorkFolder guards the folder deletions, both while planning and
 * again just before deleting. removeKilledRunFiles stands apart from the plan: it clears single
 * job files left in the tool folder by a run that never reached its shutdown.
 */
#include "shell/ShutdownPlan.h"

#include "platform/files/FileWriter.h"
#include "platform/files/ReservedNames.h"
#include "platform/toolrun/JobWorkFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace shell {

namespace {

QString flagText(bool b)
{
    return b ? QStringLiteral("True") : QStringLiteral("False");
}

// The size test keeps a lone "/" from becoming an empty path; "/a/b//" becomes "/a/b".
QString withoutTrailingSlash(QString folder)
{
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

// The order in which the colours are written back (not the reading order).
const char *const kColourWriteOrder[][2] = {
    {"fontcolor", "CommentColor"},
    {"fontcolor", "LangColor"},
    {"fontcolor", "HeaderColor"},
    {"fontcolor", "PlatformColor"},
    {"fontcolor", "DependencyColor"},
    {"fontcolor", "CopyFileColor"},
    {"fontcolor", "ShowTextColor"},
    {"fontcolor", "OpenFileColor"},
    {"fontcolor", "KeyFileColor"},
    {"fontcolor", "CopyLanguageDependentFileColor"},
    {"fontcolor", "OpenLanguageDependentFileColor "},
    {"fontcolor", "ShowLanguageDependentTextColor"},
    {"fontcolor", "ExecuteLanguageDependentFileColor"},
    {"fontcolor", "OptionColor"},
    {"fontcolor", "CapabilitiesColor"},
    {"fontcolor", "RemoveFileColor"},
    {"fontcolor", "ErrorHilightColor"},
    {"fontcolor", "ExtraComment1HilightColor"},
    {"fontcolor", "ExtraComment2HilightColor"},
    {"fontcolor", "ExtraComment1Color"},
    {"fontcolor2", "EmbeddedSISColor"},
    {"fontcolor2", "LanguageDependentEmbeddedSISColor"},
    {"fontcolor", "ExtraComment2Color"},
    {"fontcolor", "ExecuteFileColor"},
    {"fontcolor", "LogoColor"},
    {"fontcolor", "UniqueVendorColor"},
    {"fontcolor", "LocalVendorColor"},
};

} // namespace

// Cleans the path as text and compares it with the path the file system resolves. If /data/work is
// a link to /srv/work, the two differ and the folder is refused. A missing folder resolves to an
// empty path and is refused too.
bool isSafeWorkFolder(const QString &folder)
{
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder))
        return false;
    const QString clean = QDir::cleanPath(folder);
    if (clean == QLatin1String("/") || clean == QDir::cleanPath(QDir::homePath()))
        return false;
    // No symbolic link anywhere on the way: the path must be its own
    // canonical form (a missing folder has nothing to delete anyway).
    const QString canonical = QFileInfo(clean).canonicalFilePath();
    return !canonical.isEmpty() && canonical == clean;
}

// Works depth first, so each subfolder is emptied before its own removal is tried. It does no
// check of the top folder itself; callers must pass it through isSafeWorkFolder first.
void deleteFolderTree(const QString &folder)
{
    QDir dir(folder);
    // Without Hidden and System, dot files and dangling links would not be listed, and the folder
    // could then not be removed.
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &fi : entries) {
        // The name is tested before the kind of entry, so a folder with a reserved name is kept
        // with all its contents.
        if (fileid::isReservedName(fi.fileName()))
            continue;
        // Links must be tested before folders: isDir looks at the target, so a link to a folder
        // would otherwise be descended into and the target's files deleted.
        if (fi.isSymLink())
            QFile::remove(fi.absoluteFilePath());
        else if (fi.isDir())
            deleteFolderTree(fi.absoluteFilePath());
        else if (fi.permission(QFile::WriteOwner))
            QFile::remove(fi.absoluteFilePath());
    }
    // rmdir removes only an empty folder. This is how a kept file also keeps every folder above
    // it, with no result to pass back up.
    QDir().rmdir(folder);
}

// Fills the plan from a snapshot of the program's state. An unset or refused folder simply adds no
// entries, so the settings are still saved when no work folder can be used.
ShutdownPlan planShutdown(const ShutdownInput &in)
{
    ShutdownPlan p;
    const MainSettings &s = in.settings;
    p.writesBeforeFiles << SettingWrite{QStringLiteral("general"), QStringLiteral("avs"), s.AvsSetting};

    // The work folders and the files of their fixed names are every
    // copy's: while another holds them, this end takes only its own.
    const bool shared = in.foldersHeldByOthers;
    const bool haveTemp = !shared && isSafeWorkFolder(in.tempFolder);
    const bool haveTool = !shared && isSafeWorkFolder(in.toolFolder);
    // Used only where haveTemp holds; with an empty tempFolder this would be the relative path
    // "Corvane/".
    const QString tempWork = in.tempFolder + QStringLiteral("Corvane/");
    if (haveTemp)
        p.files << tempWork + QStringLiteral("avs.dat") << tempWork + QStringLiteral("navs.dat");
    // Planned even while others hold the folders, because this package belongs to this copy alone.
    if (!in.TempPkgPath.isEmpty())
        p.files << in.TempPkgPath;
    if (haveTemp)
        p.files << tempWork + QStringLiteral("tmp.bin");
    if (haveTool)
        p.files << in.toolFolder + QStringLiteral("sign.sis") << in.toolFolder + QStringLiteral("sign.res")
                << in.toolFolder + QStringLiteral("getsign.bat");
    // A running update agent keeps its program file.
    if (haveTemp && !in.agentWindowExists)
        p.files << tempWork + QStringLiteral("Trovik");

    // A minimised or maximised window has no useful bounds to save, so the stored placement is
    // left as it was.
    if (in.windowIsNormal) {
        const QString dims = QStringLiteral("Dimensions");
        p.placementWrites << SettingWrite{dims, QStringLiteral("Height"), twipsText(in.placement.height)}
                          << SettingWrite{dims, QStringLiteral("Width"), twipsText(in.placement.width)}
                          << SettingWrite{dims, QStringLiteral("Left"), twipsText(in.placement.left)}
                          << SettingWrite{dims, QStringLiteral("Top"), twipsText(in.placement.top)};
    }
    p.dragWrite = SettingWrite{QStringLiteral("general"), QStringLiteral("drag"), flagText(s.IsDragEnabled)};

    // Only folders the start-up made, and the agent's folder survives while
    // the agent runs from it.
    if (haveTemp && !in.agentWindowExists && isSafeWorkFolder(withoutTrailingSlash(tempWork)))
        p.folders << withoutTrailingSlash(tempWork);
    if (haveTool)
        p.folders << withoutTrailingSlash(in.toolFolder);
    // The start-up places the tool folder inside this one, so the inner folder is listed first and
    // the outer one after it.
    if (!shared && isSafeWorkFolder(in.appDataFolder))
        p.folders << withoutTrailingSlash(in.appDataFolder);

    // The log lies directly in the Windows folder, outside the folders deleted above, so it does
    // not depend on whether another copy holds them.
    if (isSafeWorkFolder(in.windowsFolder))
        p.buildLogPath = in.windowsFolder + QStringLiteral("built_log.txt");

    // The colour is looked up by key alone, without its section, so a key must not occur in both
    // fontcolor and fontcolor2.
    for (const auto &c : kColourWriteOrder)
        p.fontWrites << SettingWrite{QLatin1String(c[0]), QLatin1String(c[1]), s.colour(QLatin1String(c[1]))};
    const QString text = QStringLiteral("TextFont");
    p.fontWrites << SettingWrite{text, QStringLiteral("Color"), s.TextFontColor}
                 << SettingWrite{text, QStringLiteral("Name"), s.textFont.name}
                 << SettingWrite{text, QStringLiteral("Bold"), flagText(s.textFont.bold)}
                 << SettingWrite{text, QStringLiteral("Size"), QString::number(s.textFont.size)}
                 << SettingWrite{text, QStringLiteral("Italic"), flagText(s.textFont.italic)}
                 << SettingWrite{text, QStringLiteral("Underline"), flagText(s.textFont.underline)}
                 << SettingWrite{text, QStringLiteral("Strikethrough"), flagText(s.textFont.strikethrough)};
    const QString tree = QStringLiteral("TreeFont");
    p.fontWrites << SettingWrite{tree, QStringLiteral("Name"), s.treeFont.name}
                 << SettingWrite{tree, QStringLiteral("Bold"), flagText(s.treeFont.bold)}
                 << SettingWrite{tree, QStringLiteral("Size"), QString::number(s.treeFont.size)}
                 << SettingWrite{tree, QStringLiteral("Italic"), flagText(s.treeFont.italic)}
                 << SettingWrite{tree, QStringLiteral("Underline"), flagText(s.treeFont.underline)}
                 << SettingWrite{tree, QStringLiteral("Strikethrough"), flagText(s.treeFont.strikethrough)};
    // An empty name is not written, so the stored font name survives.
    if (!s.SystemFontName.isEmpty())
        p.fontWrites << SettingWrite{QStringLiteral("SystemFont"), QStringLiteral("Name"), s.SystemFontName};
    return p;
}

const QStringList &jobWorkFiles()
{
    return toolrun::workfiles::all();
}

// Removes only the listed names and leaves the folder and other files alone. It does not ask
// whether another copy is at work, so call it only when no job is using the folder.
void removeKilledRunFiles(const QString &toolFolder)
{
    if (!isSafeWorkFolder(withoutTrailingSlash(toolFolder)))
        return;
    const QDir dir(toolFolder);
    for (const QString &name : jobWorkFiles()) {
        // A link is removed, never followed.
        const QFileInfo fi(dir.filePath(name));
        // isFile follows a link to its target and is false for a dangling link or a link to a
        // folder, hence the separate link test.
        if (fi.isSymLink() || fi.isFile())
            QFile::remove(fi.filePath());
    }
}

// services.write must be set, since the drag setting is written on every run; services.read is
// needed only when the plan names a log.
void runShutdownPlan(const ShutdownPlan &plan, const ShutdownServices &services)
{
    for (const SettingWrite &w : plan.writesBeforeFiles)
        services.write(w);
    // These go one by one because their folder may stay: while the agent runs, the temp folder is
    // not listed, yet avs.dat, navs.dat and tmp.bin are still deleted.
    for (const QString &f : plan.files) {
        const QFileInfo fi(f);
        if (fi.exists() || fi.isSymLink())
            QFile::remove(f);
    }
    for (const SettingWrite &w : plan.placementWrites)
        services.write(w);
    services.write(plan.dragWrite);
    // Checked again because the folder may have vanished or been replaced by a link since the plan
    // was made.
    for (const QString &folder : plan.folders)
        if (isSafeWorkFolder(folder))
            deleteFolderTree(folder);
    if (!plan.buildLogPath.isEmpty()) {
        // The choice is read from the store at this point and not taken from the plan; a text that
        // is no flag counts as true.
        const auto clear = toFlag(services.read(QStringLiteral("general"), QStringLiteral("clearlogexit"),
                                                QStringLiteral("True")));
        const QFileInfo log(plan.buildLogPath);
        // A missing log is not created. An emptied log still holds one line break, so its size is
        // two bytes and not zero.
        if (clear.value_or(true) && log.isFile() && !log.isSymLink()) {
            // On failure the old log stays whole; the program is ending, so
            // the reason goes to its error output, not into a box.
            if (const fileid::WriteResult w = fileid::replaceFile(plan.buildLogPath, "\r\n"); !w)
                qWarning("%s", qPrintable(w.message()));
        }
    }
    for (const SettingWrite &w : plan.fontWrites)
        services.write(w);
}

} // namespace shell
