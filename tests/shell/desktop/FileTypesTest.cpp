/*
 * Checks what registering the program's file types leaves behind: records in the registry store,
 * per-user desktop entries, a MIME package, icons, and the defaults that the desktop tools report.
 * The tests register the types through registerAll, through a single AssociateFileType call or
 * through a whole program start, then read the results back from the store and from the files
 * under dataHome(). ScriptedInteraction gathers the message boxes and RecordingLauncher the
 * programs that were asked for. Those programs are started in the background, so
 * BackgroundJobs::waitForIdle has to come before the launcher's runs are read.
 */
#include "shell/desktop/FileTypes.h"

#include "platform/RegistryStore.h"
#include "platform/UserInteraction.h"
#include "platform/desktop/BackgroundJobs.h"
#include "platform/desktop/DesktopEntry.h"
#include "shell/Module1.h"
#include "shell/startup/Startup.h"

#include "TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using desktop::LaunchRequest;

namespace {

// The path holds blanks, both kinds of quotes, a dollar sign, a percent sign and a backslash.
// These have a meaning of their own in an Exec line, so an escape left out or applied twice makes
// the parsed command differ from this string.
const QString kExe = QStringLiteral("/opt/it's my \"tools\" $HOME 100% a\\b/Corvane");

// The argument may go on into subkeys: "pkg_ext\\shell\\open\\command" gives the command key of
// the .pkg type.
QString classes(const QString &key)
{
    return QStringLiteral("Software\\Classes\\") + key;
}

// Takes the file name from FileTypeEntryId, so these paths follow the code under test. The literal
// "corvane-sis_ext.desktop" in the first test is what pins the name itself.
QString entryFile(const QString &typeKey)
{
    return desktop::dataHome() + QStringLiteral("/applications/") + Module1::FileTypeEntryId(typeKey);
}

QString packageFile()
{
    return desktop::dataHome() + QStringLiteral("/mime/packages/corvane.xml");
}

// Icon themes name a MIME type's picture with "-" for "/": text/x-symbian-pkg is looked for as
// text-x-symbian-pkg.png. The replacement works on a copy because replace() changes the string it
// is called on.
QString iconFile(const QString &mimeType)
{
    return desktop::dataHome() + QStringLiteral("/icons/hicolor/48x48/mimetypes/")
        + QString(mimeType).replace(QLatin1Char('/'), QLatin1Char('-')) + QStringLiteral(".png");
}

// Returns how many types failed, so 0 means that all of them were registered. A failure does not
// end the loop: the comparison with 0 is made before the addition, and each row adds 0 or 1
// whatever its error code was.
int registerAll(const QString &exe = kExe)
{
    int failures = 0;
    for (const Module1::FileTypeRow &row : Module1::FileTypeTable())
        failures += Module1::AssociateFileType(row.ext, exe, row.typeKey, row.description,
                                               QStringLiteral("/win/") + row.iconFile)
            != 0;
    return failures;
}

} // namespace

TEST(FileTypes, TheStoreRecordsAndDesktopFilesOfAllFiveTypes)
{
    desktop::RecordingLauncher launcher;
    ScriptedInteraction answers;
    ASSERT_EQ(registerAll(), 0);
    EXPECT_TRUE(answers.messages.isEmpty());

    const RegistryStore store = RegistryStore::currentUser();
    // The columns are extension, type key, description, icon file and MIME type. They are written
    // out here instead of being read from FileTypeTable, so that a changed table row is noticed.
    const QStringList expected[] = {
        {".cpf", "cpf_ext", "Corvane Package File", "cpf.ico", "application/x-corvane-package"},
        {".csd", "csd_ext", "Corvane Session File", "csd.ico", "application/x-corvane-session"},
        {".pkg", "pkg_ext", "PKG Script File", "pkg.ico", "text/x-symbian-pkg"},
        {".sis", "sis_ext", "Symbian Application Installer File", "sis.ico", "application/vnd.symbian.install"},
        {".sisx", "sisx_ext", "Symbian Application Installer File", "sisx.ico", "x-epoc/x-sisx-app"},
    };
    for (const QStringList &row : expected) {
        const QString &type = row[1];
        // The extension's key only names the type key; description, icon and command hang below
        // that one.
        EXPECT_EQ(store.queryValue(classes(row[0])), row[1]);
        EXPECT_EQ(store.queryValue(classes(type)), row[2]);
        EXPECT_EQ(store.queryValue(classes(type + QStringLiteral("\\DefaultIcon"))), QStringLiteral("/win/") + row[3]);
        EXPECT_TRUE(store.keyExists(classes(type + QStringLiteral("\\shell\\open"))));
        // The store's command puts the path between quotes just as it is, without escaping the
        // quotes inside it. The Exec line below needs escapes for the same path.
        EXPECT_EQ(store.queryValue(classes(type + QStringLiteral("\\shell\\open\\command"))),
                  QLatin1Char('"') + kExe + QStringLiteral("\" \"%1\""));

        const QByteArray entry = cvtest::readFile(entryFile(type));
        EXPECT_EQ(desktop::desktopEntryValue(entry, QStringLiteral("MimeType")), row[4] + QLatin1Char(';'));
        EXPECT_EQ(desktop::desktopEntryValue(entry, QStringLiteral("NoDisplay")), QStringLiteral("true"));
        EXPECT_EQ(desktop::desktopEntryValue(entry, QStringLiteral("Name")), QStringLiteral("Corvane"));
        const auto exec = desktop::desktopEntryValue(entry, QStringLiteral("Exec"));
        ASSERT_TRUE(exec);
        EXPECT_TRUE(exec->endsWith(QLatin1String(" %f")));
        // Parsing with a file put in for %f must give exactly two words: the program path with its
        // odd characters restored, and "/x y.sis" undivided in spite of its blank.
        EXPECT_EQ(desktop::parseExecLine(*exec, QStringLiteral("/x y.sis")),
                  std::optional<QStringList>(QStringList{kExe, QStringLiteral("/x y.sis")}));
        EXPECT_TRUE(cvtest::readFile(iconFile(row[4])).startsWith("\x89PNG")) << row[4].toStdString();
    }
    const QString package = QString::fromUtf8(cvtest::readFile(packageFile()));
    // Only three of the five types are declared in our package. The .sis and .sisx types are left
    // out, which the check for "sis" below confirms.
    EXPECT_EQ(package.count(QStringLiteral("<mime-type ")), 3);
    // A glob without a weight counts as 50, so 60 lets our type win over another package's plain
    // "*.pkg" pattern.
    EXPECT_TRUE(package.contains(QStringLiteral("<glob pattern=\"*.pkg\" weight=\"60\"/>")));
    EXPECT_TRUE(package.contains(QStringLiteral("<comment>PKG Script File</comment>")));
    EXPECT_FALSE(package.contains(QStringLiteral("sis")));

    // Every registration makes our entry the default, in the background.
    ASSERT_TRUE(desktop::BackgroundJobs::waitForIdle(30000));
    QStringList defaults;
    // Runs of other programs are left out, so the count of five is of xdg-mime calls alone.
    for (const LaunchRequest &r : launcher.runs())
        if (r.program == QLatin1String("xdg-mime"))
            defaults << r.arguments.join(QLatin1Char(' '));
    EXPECT_EQ(defaults.size(), 5);
    EXPECT_TRUE(defaults.contains(QStringLiteral("default corvane-sis_ext.desktop application/vnd.symbian.install")));
}

TEST(FileTypes, ASecondRegistrationLeavesOurFilesAsTheyWere)
{
    desktop::RecordingLauncher launcher;
    ScriptedInteraction answers;
    ASSERT_EQ(registerAll(), 0);
    ASSERT_TRUE(desktop::BackgroundJobs::waitForIdle(30000));
    // A refreshed database, as update-mime-database leaves it.
    ASSERT_TRUE(cvtest::writeFile(desktop::dataHome() + QStringLiteral("/mime/mime.cache"), "cache"));

    // Eleven files in all: the package, and an entry and an icon for each of the five types.
    QStringList files{packageFile()};
    for (const Module1::FileTypeRow &row : Module1::FileTypeTable())
        files << entryFile(row.typeKey) << iconFile(row.mimeType);
    // Moving the files two days back shows whether they are written again. Comparing contents
    // alone would not notice a rewrite with the same bytes.
    const QDateTime old = QDateTime::currentDateTimeUtc().addDays(-2);
    QMap<QString, QByteArray> contents;
    for (const QString &f : files) {
        contents[f] = cvtest::readFile(f);
        QFile file(f);
        // The time can be set only on an open file, and ReadWrite opens it without cutting it to
        // nothing, as WriteOnly would.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
    }
    launcher.clear();
    ASSERT_EQ(registerAll(), 0);
    ASSERT_TRUE(desktop::BackgroundJobs::waitForIdle(30000));
    for (const QString &f : files) {
        EXPECT_EQ(cvtest::readFile(f), contents[f]) << f.toStdString();
        // Compared in whole seconds, since a file system may keep times less finely than QDateTime
        // does.
        EXPECT_EQ(QFileInfo(f).lastModified().toUTC().toSecsSinceEpoch(), old.toSecsSinceEpoch()) << f.toStdString();
    }
    QStringList programs;
    for (const LaunchRequest &r : launcher.runs())
        programs << r.program;
    // The list is exact: the defaults are set again for all five types, but no database is
    // refreshed, as no file changed.
    EXPECT_EQ(programs, QStringList(5, QStringLiteral("xdg-mime")));

    // Another copy of the program takes the types over.
    launcher.clear();
    ASSERT_EQ(registerAll(QStringLiteral("/elsewhere/Corvane")), 0);
    // Without a file to put in, %f drops out and only the program is left.
    EXPECT_EQ(desktop::parseExecLine(
                  *desktop::desktopEntryValue(cvtest::readFile(entryFile(QStringLiteral("pkg_ext"))), QStringLiteral("Exec"))),
              std::optional<QStringList>(QStringList{QStringLiteral("/elsewhere/Corvane")}));
    EXPECT_EQ(RegistryStore::currentUser().queryValue(classes(QStringLiteral("pkg_ext\\shell\\open\\command"))),
              QStringLiteral("\"/elsewhere/Corvane\" \"%1\""));
    EXPECT_TRUE(answers.messages.isEmpty());
}

// The real desktop tools in private XDG folders: a fresh process maps each
// extension to its type, and xdg-mime names our entries.
TEST(FileTypes, TheDesktopToolsSeeTheRegistration)
{
    ScriptedInteraction answers;
    // The two Symbian installer types are not in our package, so their patterns have to come from
    // the system's own MIME data.
    qputenv("XDG_DATA_DIRS", "/usr/share");
    ASSERT_EQ(registerAll(), 0);
    // No recording launcher stands in here, so the limit is four times that of the other tests.
    ASSERT_TRUE(desktop::BackgroundJobs::waitForIdle(120000));

    desktop::SystemLauncher launcher;
    // A new process reads the database as it is now, free of anything this one has already loaded.
    // "b.CSD" checks that case does not matter.
    const desktop::RunResult probe =
        launcher.run({cvtest::binDir() + QStringLiteral("/../tests/cv_mime_probe"),
                      {"a.cpf", "b.CSD", "my script.pkg", "app.sis", "app.sisx"}, {}},
                     30000);
    ASSERT_TRUE(probe.finished);
    EXPECT_EQ(QString::fromUtf8(probe.output).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
              (QStringList{"application/x-corvane-package", "application/x-corvane-session", "text/x-symbian-pkg",
                           "application/vnd.symbian.install", "x-epoc/x-sisx-app"}));
    for (const Module1::FileTypeRow &row : Module1::FileTypeTable()) {
        const desktop::RunResult query =
            launcher.run({QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), row.mimeType}, {}},
                         30000);
        EXPECT_EQ(QString::fromUtf8(query.output).trimmed(), Module1::FileTypeEntryId(row.typeKey));
    }
    EXPECT_TRUE(answers.messages.isEmpty());
    qunsetenv("XDG_DATA_DIRS");
}

TEST(FileTypes, AnUnwritableDataFolderIsReportedAndTheStartGoesOn)
{
    desktop::RecordingLauncher launcher;
    ScriptedInteraction answers;
    const QString data = desktop::dataHome();
    // The folder has to go first, so that a plain file can take its name. Nothing can then be
    // created below that path.
    ASSERT_TRUE(QDir(data).removeRecursively());
    ASSERT_TRUE(cvtest::writeFile(data, "not a folder"));

    Module1::StartupOptions options;
    options.programFolder = cvtest::testDir();
    // The start gets the real registration as its callback, so a failure in it is seen to leave
    // Main's result a usable first window.
    options.registerFileTypes = [] { Module1::RegisterFileTypes(); };
    EXPECT_NE(Module1::Main(options), Module1::FirstWindow::None);
    ASSERT_EQ(answers.messages.size(), 3);
    for (const MessageRequest &m : answers.messages) {
        EXPECT_EQ(m.text, QStringLiteral("Error Setting String Value!"));
        EXPECT_EQ(m.buttons, MsgButtons::Ok);
        EXPECT_EQ(m.icon, MsgIcon::None);
        EXPECT_EQ(m.title, QStringLiteral("Corvane"));
    }
    // The store's records were written before the files failed.
    EXPECT_EQ(RegistryStore::currentUser().queryValue(classes(QStringLiteral(".csd"))), QStringLiteral("csd_ext"));
}

TEST(FileTypes, AStoreThatCannotBeWrittenGivesBothMessages)
{
    desktop::RecordingLauncher launcher;
    ScriptedInteraction answers;
    // The same trick as above, played on the folder that holds the store's file.
    const QString store = QFileInfo(RegistryStore::currentUser().filePath()).absolutePath();
    QDir(store).removeRecursively();
    ASSERT_TRUE(cvtest::writeFile(store, "not a folder"));
    EXPECT_NE(Module1::AssociateFileType(QStringLiteral(".cpf"), kExe, QStringLiteral("cpf_ext"),
                                         QStringLiteral("Corvane Package File"), QStringLiteral("/win/cpf.ico")),
              0);
    QStringList texts;
    for (const MessageRequest &m : answers.messages)
        texts << m.text;
    // The order counts: the key's message comes before the value's.
    EXPECT_EQ(texts, (QStringList{"Error: Creating Key!", "Error Setting String Value!"}));
    // A failed store record keeps the desktop entry from being written, whereas failing desktop
    // files leave the store's records in place.
    EXPECT_FALSE(QFileInfo::exists(entryFile(QStringLiteral("cpf_ext"))));
}

TEST(FileTypes, TheAssociationNoticeRefreshesBothDatabases)
{
    desktop::RecordingLauncher launcher;
    Module1::NotifyAssociationsChanged();
    ASSERT_TRUE(desktop::BackgroundJobs::waitForIdle(30000));
    QStringList runs;
    for (const LaunchRequest &r : launcher.runs())
        runs << r.program + QLatin1Char(' ') + r.arguments.join(QLatin1Char(' '));
    // The MIME database comes first, and its tool is given the "mime" folder, not the "packages"
    // folder inside it.
    EXPECT_EQ(runs, (QStringList{QStringLiteral("update-mime-database ") + desktop::dataHome() + QStringLiteral("/mime"),
                                 QStringLiteral("update-desktop-database ") + desktop::dataHome()
                                     + QStringLiteral("/applications")}));
}
