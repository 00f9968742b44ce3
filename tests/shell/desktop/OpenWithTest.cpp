/*
 * Checks which program a file from the work folder is opened with, how the program for .sis files
 * is looked up, and how the desktop shortcut is made. In most of the OpenWith tests FakeDesktop
 * plays the desktop: it answers xdg-mime from a map, writes real entry files under dataHome(), and
 * records both the programs started and the URLs opened. A file's MIME type leads to its default
 * entry, whose Exec line gives the command; where that yields nothing usable, the file goes to the
 * URL opener. One test uses the real xdg-mime and a small script that writes down its arguments.
 */
#include "agents/deployer/Payloads.h"
#include "shell/desktop/OpenWith.h"

#include "platform/desktop/BackgroundJobs.h"
#include "platform/desktop/DesktopEntry.h"
#include "platform/desktop/UrlOpener.h"
#include "shell/Module1.h"
#include "shell/startup/Startup.h"

#include "TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QStandardPaths>
#include <QThread>

using desktop::LaunchRequest;
using desktop::RunResult;

namespace {

// xdg-mime's answers by MIME type, and the entries they name.
class FakeDesktop
{
public:
    // The answer function holds this object's address, so a FakeDesktop must stay where it was
    // built.
    FakeDesktop()
    {
        launcher.answer = [this](const LaunchRequest &r) {
            RunResult result;
            result.started = result.finished = true;
            result.exitCode = 0;
            // A query has three arguments, "query default <type>", and the third picks the answer.
            // A type without a default gives a line with nothing on it, and the exit code is still
            // 0.
            if (r.program == QLatin1String("xdg-mime") && r.arguments.size() == 3)
                result.output = defaults.value(r.arguments[2]).toUtf8() + "\n";
            return result;
        };
    }
    // Sets both halves of an association, the answer and the file it names. Writing to the
    // defaults map alone gives an entry id without a file behind it.
    void entry(const QString &mimeType, const QString &id, const QString &exec)
    {
        defaults[mimeType] = id;
        cvtest::writeFile(desktop::dataHome() + QStringLiteral("/applications/") + id,
                          "[Desktop Entry]\nType=Application\nName=X\nExec=" + exec.toUtf8() + "\n");
    }
    // Takes the third argument of every run, not only of xdg-mime's, so an unexpected program
    // shows up as an extra item. A run with fewer arguments gives an empty string.
    QStringList queried() const
    {
        QStringList types;
        for (const LaunchRequest &r : launcher.runs())
            types << r.arguments.value(2);
        return types;
    }

    desktop::RecordingLauncher launcher;
    desktop::RecordingUrlOpener opener;
    QMap<QString, QString> defaults;
};

// Needs SetUpWorkFolders to have run, as TempFolder is put in front without adding a slash. It
// returns void because the ASSERT macros return without a value; a failure leaves this helper, not
// the calling test.
void extracted(const QString &name)
{
    ASSERT_TRUE(cvtest::writeFile(Module1::TempFolder + QStringLiteral("Corvane/") + name, "x"));
}

} // namespace

TEST(OpenWith, TheFileGoesToItsTypesApplicationOrToTheDesktop)
{
    ASSERT_TRUE(Module1::SetUpWorkFolders());
    // Our own entries are accepted for .sis and .sisx, but for .rsc and .pkg they are passed over
    // and the desktop opens the file. An Exec line with an unclosed quote goes the same way. In
    // the picture viewer's line %f becomes the path, while %c and %i vanish, leaving "--title" as
    // the last word.
    const struct
    {
        const char *name;
        const char *mimeType;                // the type xdg-mime is asked about
        const char *id;                      // its default entry ("" none)
        const char *exec;                    // that entry's Exec line
        QStringList command;                 // what starts ("@" = the path); empty: the desktop opens it
    } cases[] = {
        {"my notes.txt", "text/plain", "editor.desktop", "myedit --new %U", {"myedit", "--new", "@"}},
        {"my notes.TXT", "text/plain", "", "", {}},
        {"my data.rsc", "application/octet-stream", "", "", {}},
        {"my data.rsc", "application/octet-stream", "corvane-x.desktop", "\"/opt/my apps/Corvane\" %f", {}},
        {"my app.sis", "application/vnd.symbian.install", "corvane-sis_ext.desktop", "\"/opt/my apps/Corvane\" %f",
         {"/opt/my apps/Corvane", "@"}},
        {"my app.SISX", "x-epoc/x-sisx-app", "corvane-sisx_ext.desktop", "\"/opt/my apps/Corvane\" %f",
         {"/opt/my apps/Corvane", "@"}},
        {"my script.pkg", "text/x-symbian-pkg", "corvane-pkg_ext.desktop", "\"/opt/my apps/Corvane\" %f", {}},
        {"my picture.png", "image/png", "viewer.desktop", "\"/usr/bin/pic viewer\" --fullscreen %f --title %c %i",
         {"/usr/bin/pic viewer", "--fullscreen", "@", "--title"}},
        {"broken.png", "image/png", "broken.desktop", "\"/usr/bin/unclosed %f", {}},
    };
    for (const auto &c : cases) {
        // New recorders for each case, so that runs and opened URLs do not add up from one case to
        // the next.
        FakeDesktop desk;
        if (*c.id)
            desk.entry(QLatin1String(c.mimeType), QLatin1String(c.id), QString::fromUtf8(c.exec));
        extracted(QLatin1String(c.name));
        // The name goes in bare and comes back as the full path, so it has to be a variable of its
        // own.
        QString name = QLatin1String(c.name);
        EXPECT_EQ(Module1::OpenWithAssociatedApp(name), 0);
        const QString path = Module1::TempFolder + QStringLiteral("Corvane/") + QLatin1String(c.name);
        EXPECT_EQ(name, path);
        // Exactly one query is expected. "my notes.TXT" is asked about as text/plain too, so the
        // extension's case does not matter.
        EXPECT_EQ(desk.queried(), QStringList{QLatin1String(c.mimeType)}) << c.name;
        if (c.command.isEmpty()) {
            EXPECT_TRUE(desk.launcher.detached().isEmpty()) << c.name;
            EXPECT_EQ(desk.opener.opened(), QList<QUrl>{QUrl::fromLocalFile(path)}) << c.name;
            continue;
        }
        // Put in as a single list item, the path must reach the program as one argument even
        // though most names here hold a blank.
        QStringList expected = c.command;
        for (QString &word : expected)
            if (word == QLatin1String("@"))
                word = path;
        ASSERT_EQ(desk.launcher.detached().size(), 1) << c.name;
        const LaunchRequest started = desk.launcher.detached()[0];
        EXPECT_EQ(QStringList{started.program} + started.arguments, expected) << c.name;
        EXPECT_TRUE(desk.opener.opened().isEmpty()) << c.name;
        // Only the program is kept here, without its arguments: "myedit" for the first case.
        EXPECT_EQ(Module1::OpenWithCommand, expected.first());
    }
}

TEST(OpenWith, AMissingFileOpensNothing)
{
    ASSERT_TRUE(Module1::SetUpWorkFolders());
    FakeDesktop desk;
    // A usable default is set up, so that only the missing file can be the reason why nothing
    // starts.
    desk.entry(QStringLiteral("application/vnd.symbian.install"), QStringLiteral("x.desktop"), QStringLiteral("x %f"));
    QString name = QStringLiteral("gone.sis");
    // The result is 0 here as well, so it does not tell whether anything was opened. The name is
    // still changed to the full path.
    EXPECT_EQ(Module1::OpenWithAssociatedApp(name), 0);
    EXPECT_EQ(name, Module1::TempFolder + QStringLiteral("Corvane/gone.sis"));
    EXPECT_TRUE(desk.launcher.detached().isEmpty());
    EXPECT_TRUE(desk.opener.opened().isEmpty());
}

TEST(OpenWith, TheSisProgramIsLookedUpWithoutWaiting)
{
    // The expected name is the last part of the Exec line's program: "/usr/bin/sis-installer
    // --quiet %U" gives "sis-installer". The order matters for "gone.desktop", whose file does not
    // exist: it follows a successful lookup and must replace that answer with an empty one.
    const struct
    {
        const char *id;
        const char *exec;
        const char *program;
    } cases[] = {
        {"", "", ""},
        {"corvane-sis_ext.desktop", "\"/opt/my apps/Corvane\" %f", "Corvane"},
        {"installer.desktop", "/usr/bin/sis-installer --quiet %U", "sis-installer"},
        {"gone.desktop", "", ""},
    };
    for (const auto &c : cases) {
        FakeDesktop desk;
        if (*c.exec)
            desk.entry(QStringLiteral("application/vnd.symbian.install"), QLatin1String(c.id), QLatin1String(c.exec));
        else if (*c.id)
            desk.defaults[QStringLiteral("application/vnd.symbian.install")] = QLatin1String(c.id);
        Module1::GetSisOpenWithAppInBackground();
        // The lookup runs in the background, so its result is read only after the jobs are done.
        ASSERT_TRUE(desktop::BackgroundJobs::waitForIdle(30000));
        EXPECT_EQ(Module1::SisOpenWithApp(), QLatin1String(c.program)) << c.id;
    }
}

// The real xdg-mime names a test entry whose program records its arguments:
// a file name with blanks arrives as one argument. No system entry is
// visible, so that nothing but the recorder can start.
TEST(OpenWith, TheRealDefaultApplicationGetsThePathWhole)
{
    ASSERT_TRUE(Module1::SetUpWorkFolders());
    qputenv("XDG_DATA_DIRS", (cvtest::testDir() + QStringLiteral("/no-system-data")).toUtf8());
    desktop::RecordingUrlOpener opener;
    const QString record = cvtest::testDir() + QStringLiteral("/args.txt");
    const QString program = cvtest::testDir() + QStringLiteral("/recorder");
    // The script writes one argument per line into a temporary file and renames it at the end. The
    // wait below looks only for the record's existence, so the record must appear with its
    // contents complete.
    ASSERT_TRUE(cvtest::writeFile(program, "#!/bin/sh\nfor a; do printf '%s\\n' \"$a\"; done > \"$0.tmp\"\nmv \"$0.tmp\" '"
                                              + record.toUtf8() + "'\n"));
    // The file has to be executable, since the entry starts it directly by its path.
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_TRUE(cvtest::writeFile(desktop::dataHome() + QStringLiteral("/applications/cv-recorder.desktop"),
                                  "[Desktop Entry]\nType=Application\nName=Recorder\nMimeType=text/plain;\nExec="
                                      + desktop::execLine({program}, QStringLiteral("%f")).toUtf8() + "\n"));
    desktop::SystemLauncher launcher;
    ASSERT_TRUE(launcher
                    .run({QStringLiteral("xdg-mime"),
                          {QStringLiteral("default"), QStringLiteral("cv-recorder.desktop"), QStringLiteral("text/plain")},
                          {}},
                         30000)
                    .finished);

    extracted(QStringLiteral("my notes 'file'.txt"));
    QString name = QStringLiteral("my notes 'file'.txt");
    Module1::OpenWithAssociatedApp(name);
    // The test has no handle on the started program, so it looks for the record every 20 ms, for
    // at most 20 seconds.
    QDeadlineTimer deadline(20000);
    while (!QFile::exists(record) && !deadline.hasExpired())
        QThread::msleep(20);
    // A path split at its blanks would give several lines; a whole one gives a single line equal
    // to the name.
    EXPECT_EQ(QString::fromUtf8(cvtest::readFile(record)), name + QLatin1Char('\n'));
    EXPECT_TRUE(opener.opened().isEmpty());
    qunsetenv("XDG_DATA_DIRS");
}

TEST(Shortcut, OnlyWithAmbrikAndADesktopFolder)
{
    // The blank and the dollar sign make the shortcut's Exec line depend on proper quoting, which
    // parseExecLine checks further down.
    Module1::InstallFolder = cvtest::testDir() + QStringLiteral("/my install $dir");
    Module1::AmbrikPath = Module1::InstallFolder + QStringLiteral("/Ambrik");
    const QString desktopFolder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    ASSERT_FALSE(desktopFolder.isEmpty());
    const QString shortcut = desktopFolder + QStringLiteral("/Corvane.desktop");

    // No desktop folder: nothing, and no path.
    ASSERT_TRUE(cvtest::writeFile(Module1::AmbrikPath, "x"));
    EXPECT_EQ(Module1::GetDesktopShortcutPath(), QString());
    Module1::CreateDesktopShortcut();
    EXPECT_FALSE(QFileInfo::exists(desktopFolder));

    // No Ambrik: nothing.
    ASSERT_TRUE(QDir().mkpath(desktopFolder));
    // Now the other way round: the folder exists and Ambrik does not.
    QFile::remove(Module1::AmbrikPath);
    Module1::CreateDesktopShortcut();
    EXPECT_FALSE(QFileInfo::exists(shortcut));

    // The path looked up is named after the running program; the one made is
    // "Corvane".
    EXPECT_EQ(Module1::GetDesktopShortcutPath(), desktopFolder + QStringLiteral("/shell_desktop_test.desktop"));
    ASSERT_TRUE(cvtest::writeFile(Module1::AmbrikPath, "x"));
    Module1::CreateDesktopShortcut();
    ASSERT_TRUE(QFileInfo(shortcut).isFile());
    // Desktops may refuse to start an entry lying on the desktop unless it is marked executable.
    EXPECT_TRUE(QFileInfo(shortcut).isExecutable());
    const QByteArray text = cvtest::readFile(shortcut);
    EXPECT_EQ(desktop::desktopEntryValue(text, QStringLiteral("Name")), QStringLiteral("Corvane"));
    const auto exec = desktop::desktopEntryValue(text, QStringLiteral("Exec"));
    ASSERT_TRUE(exec);
    EXPECT_EQ(desktop::parseExecLine(*exec),
              std::optional<QStringList>(QStringList{Module1::InstallFolder + QStringLiteral("/Corvane")}));
    // Its icon is the program's own picture, found by name in the user's theme.
    EXPECT_EQ(desktop::desktopEntryValue(text, QStringLiteral("Icon")), Module1::kShortcutIconName);
    const QString icon = desktop::dataHome() + QStringLiteral("/icons/hicolor/64x64/apps/") + Module1::kShortcutIconName
        + QStringLiteral(".png");
    // The word "missing" keeps an absent payload from matching an icon file that reads as empty.
    EXPECT_EQ(cvtest::readFile(icon), payloads::load(QStringLiteral("CVPNG")).value_or("missing"));
}
