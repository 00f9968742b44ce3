/*
 * Turns rows of a fixed table into file-type registrations. AssociateFileType writes the registry
 * records first and then, when the extension has a row, passes it to registerWithDesktop, which
 * writes the MIME package, the icon and the desktop entry. Those files are written before the
 * desktop's tools are started, since the tools read them. A failed value or file ends the
 * registration with 1 and leaves what was already written in place, while a missing tool or icon
 * picture does not count as a failure.
 */
#include "shell/desktop/FileTypes.h"

#include "agents/deployer/Payloads.h"
#include "platform/Folders.h"
#include "platform/RegistryStore.h"
#include "platform/UserInteraction.h"
#include "platform/desktop/BackgroundJobs.h"
#include "platform/desktop/DesktopEntry.h"
#include "shell/Module1.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace Module1 {

namespace {

const QString kClasses = QStringLiteral("Software\\Classes\\");

void errorBox(const QString &text)
{
    MsgBox(text, MsgButtons::Ok, MsgIcon::None, QStringLiteral("Corvane"));
}

QString xmlEscaped(const QString &text)
{
    return text.toHtmlEscaped();
}

// Our shared-mime-info package: the three types of our own. "*.pkg" also
// names an archive format of the system's, so our glob weighs more.
QByteArray mimePackageText()
{
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n");
    // Holds all of our own types whichever row is being registered, so registering .cpf, .csd and
    // .pkg in turn yields the same bytes and the file changes at most once.
    for (const FileTypeRow &row : FileTypeTable()) {
        if (!row.ownMimeType)
            continue;
        xml += QStringLiteral("  <mime-type type=\"%1\">\n").arg(row.mimeType);
        // Only the description is escaped. The MIME types and extensions of the table hold no
        // character special to XML, and a new row must keep to that.
        xml += QStringLiteral("    <comment>%1</comment>\n").arg(xmlEscaped(row.description));
        if (row.mimeType.startsWith(QLatin1String("text/")))
            xml += QStringLiteral("    <sub-class-of type=\"text/plain\"/>\n");
        // A glob without a weight counts as 50 in shared-mime-info, so 60 wins for .pkg; the other
        // types get no attribute and stay at 50.
        const QString weight = row.ext == QLatin1String(".pkg") ? QStringLiteral(" weight=\"60\"") : QString();
        xml += QStringLiteral("    <glob pattern=\"*%1\"%2/>\n").arg(row.ext, weight);
        xml += QStringLiteral("  </mime-type>\n");
    }
    xml += QStringLiteral("</mime-info>\n");
    return xml.toUtf8();
}

QByteArray desktopEntryText(const QString &exePath, const QString &mimeType)
{
    // MimeType is a list, hence the closing semicolon. The field code %f stands for one local
    // file, and NoDisplay keeps the entry out of the menus while it can still be a type's handler.
    return (QStringLiteral("[Desktop Entry]\nType=Application\nName=Corvane\nNoDisplay=true\nMimeType=") + mimeType
            + QStringLiteral(";\nExec=") + desktop::execLine({exePath}, QStringLiteral("%f")) + QLatin1Char('\n'))
        .toUtf8();
}

// The icon name the desktop looks up for a MIME type.
QString iconName(const QString &mimeType)
{
    // Works on a copy, as replace() changes the string in place: "text/x-symbian-pkg" gives
    // "text-x-symbian-pkg".
    return QString(mimeType).replace(QLatin1Char('/'), QLatin1Char('-'));
}

void runWhenPresent(const QString &program, const QStringList &arguments)
{
    // A desktop without the tool is skipped silently; the registration still succeeds.
    if (!QStandardPaths::findExecutable(program).isEmpty())
        desktop::BackgroundJobs::run({program, arguments, {}});
}

bool mimeCacheIsStale(const QString &mimeFolder, const QString &package)
{
    const QFileInfo cache(mimeFolder + QStringLiteral("/mime.cache"));
    // Catches a package that was written earlier but whose refresh did not finish: the file is
    // then unchanged, yet the cache is absent or older than it.
    return !cache.isFile() || cache.lastModified() < QFileInfo(package).lastModified();
}

// The desktop side of a registration; false when a file was not written.
bool registerWithDesktop(const FileTypeRow &row, const QString &exePath, const QString &typeKey)
{
    const QString data = desktop::dataHome();
    const QString mimeFolder = data + QStringLiteral("/mime");
    const QString applications = data + QStringLiteral("/applications");

    bool refreshMime = false;
    if (row.ownMimeType) {
        const QString package = mimeFolder + QStringLiteral("/packages/corvane.xml");
        if (!desktop::writeFileIfChanged(package, mimePackageText(), false, &refreshMime))
            return false;
        refreshMime = refreshMime || mimeCacheIsStale(mimeFolder, package);
    }

    // "cpf.ico" gives the payload name "CPFPNG". Without such a payload the type goes without an
    // icon, but a picture that cannot be written fails the registration.
    const QString iconType = QFileInfo(row.iconFile).completeBaseName().toUpper() + QStringLiteral("PNG");
    if (const auto icon = payloads::load(iconType)) {
        const QString iconFile =
            data + QStringLiteral("/icons/hicolor/48x48/mimetypes/") + iconName(row.mimeType) + QStringLiteral(".png");
        if (!desktop::writeFileIfChanged(iconFile, *icon))
            return false;
    }

    bool entryChanged = false;
    const QString id = FileTypeEntryId(typeKey);
    if (!desktop::writeFileIfChanged(applications + QLatin1Char('/') + id, desktopEntryText(exePath, row.mimeType),
                                     false, &entryChanged))
        return false;

    // The running copy becomes the type's handler at every registration.
    runWhenPresent(QStringLiteral("xdg-mime"), {QStringLiteral("default"), id, row.mimeType});
    if (refreshMime)
        runWhenPresent(QStringLiteral("update-mime-database"), {mimeFolder});
    if (entryChanged)
        runWhenPresent(QStringLiteral("update-desktop-database"), {applications});
    return true;
}

} // namespace

const QList<FileTypeRow> &FileTypeTable()
{
    // The order counts: RegisterFileTypes takes the first three rows. The list is static because
    // FileTypeOf hands out pointers into it, which stay valid after the call.
    static const QList<FileTypeRow> table = {
        {QStringLiteral(".cpf"), QStringLiteral("cpf_ext"), QStringLiteral("Corvane Package File"),
         QStringLiteral("cpf.ico"), QStringLiteral("application/x-corvane-package"), true},
        {QStringLiteral(".csd"), QStringLiteral("csd_ext"), QStringLiteral("Corvane Session File"),
         QStringLiteral("csd.ico"), QStringLiteral("application/x-corvane-session"), true},
        {QStringLiteral(".pkg"), QStringLiteral("pkg_ext"), QStringLiteral("PKG Script File"),
         QStringLiteral("pkg.ico"), QStringLiteral("text/x-symbian-pkg"), true},
        {QStringLiteral(".sis"), QStringLiteral("sis_ext"), QStringLiteral("Symbian Application Installer File"),
         QStringLiteral("sis.ico"), QStringLiteral("application/vnd.symbian.install"), false},
        {QStringLiteral(".sisx"), QStringLiteral("sisx_ext"), QStringLiteral("Symbian Application Installer File"),
         QStringLiteral("sisx.ico"), QStringLiteral("x-epoc/x-sisx-app"), false},
    };
    return table;
}

const FileTypeRow *FileTypeOf(const QString &ext)
{
    // "SIS" becomes ".SIS" and matches ".sis"; an empty extension becomes ".", which matches no
    // row.
    const QString dotted = ext.startsWith(QLatin1Char('.')) ? ext : QLatin1Char('.') + ext;
    for (const FileTypeRow &row : FileTypeTable())
        if (row.ext.compare(dotted, Qt::CaseInsensitive) == 0)
            return &row;
    return nullptr;
}

QString FileTypeEntryId(const QString &typeKey)
{
    // Depends on the type key alone, so a copy running from another path rewrites the same entry
    // instead of adding a second one.
    return QStringLiteral("corvane-") + typeKey + QStringLiteral(".desktop");
}

int AssociateFileType(const QString &ext, const QString &exePath, const QString &typeKey,
                      const QString &description, const QString &iconPath)
{
    RegistryStore store = RegistryStore::currentUser();
    // Gives no result back: where a value follows, setValue on the same key decides whether the
    // registration goes on.
    auto createKey = [&](const QString &key) {
        if (!store.createKey(kClasses + key))
            errorBox(QStringLiteral("Error: Creating Key!"));
    };
    auto setValue = [&](const QString &key, const QString &value) {
        if (store.setValue(kClasses + key, value))
            return true;
        errorBox(QStringLiteral("Error Setting String Value!"));
        return false;
    };

    // The extension's key points to the type key, and the description, icon and command hang below
    // that one.
    createKey(ext);
    if (!setValue(ext, typeKey))
        return 1;
    createKey(typeKey);
    if (!setValue(typeKey, description))
        return 1;
    const QString icon = typeKey + QStringLiteral("\\DefaultIcon");
    createKey(icon);
    if (!setValue(icon, iconPath))
        return 1;
    createKey(typeKey + QStringLiteral("\\shell"));
    createKey(typeKey + QStringLiteral("\\shell\\open"));
    const QString command = typeKey + QStringLiteral("\\shell\\open\\command");
    createKey(command);
    // Both parts are quoted so that paths with spaces stay single arguments. The %1 is written out
    // literally, as the placeholder for the opened file; no arg() may be applied to this string.
    if (!setValue(command, QLatin1Char('"') + exePath + QStringLiteral("\" \"%1\"")))
        return 1;

    // An extension outside the table gets its records alone and still returns 0. For one inside
    // it, the desktop side takes description and icon from the row, not from the arguments.
    const FileTypeRow *row = FileTypeOf(ext);
    if (row && !registerWithDesktop(*row, exePath, typeKey)) {
        errorBox(QStringLiteral("Error Setting String Value!"));
        return 1;
    }
    return 0;
}

void RegisterFileTypes()
{
    const QString program = folders::programFilePath();
    // The icon path is plain concatenation, so WindowsFolder must already end in a slash.
    for (const FileTypeRow &row : FileTypeTable().mid(0, 3))
        AssociateFileType(row.ext, program, row.typeKey, row.description, WindowsFolder + row.iconFile);
}

void NotifyAssociationsChanged()
{
    // Refreshes both databases without looking for changes, unlike registerWithDesktop, which
    // skips a refresh it finds no need for.
    const QString data = desktop::dataHome();
    runWhenPresent(QStringLiteral("update-mime-database"), {data + QStringLiteral("/mime")});
    runWhenPresent(QStringLiteral("update-desktop-database"), {data + QStringLiteral("/applications")});
}

} // namespace Module1
