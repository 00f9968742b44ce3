#include "shell/Module1.h"

#include "platform/RegistryStore.h"
#include "PlainUser.h"
#include "ReadOnlyHome.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QFileInfo>
#include <QProcess>

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <future>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const QString kApp = QStringLiteral("Corvane");

QString keyPath(const QString &section, const QString &key)
{
    return QStringLiteral("Software\\VelmoraTech\\Corvane\\") + section + QLatin1Char('\\') + key + QLatin1Char('\\');
}

QString storeFile()
{
    return RegistryStore::currentUser().filePath();
}

ino_t inodeOf(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

} // namespace

TEST(SettingsStore, FirstReadCreatesTheKeyAndStoresANonEmptyDefault)
{
    EXPECT_EQ(Module1::ReadSetting(kApp, "general", "splash", "True"), QStringLiteral("True"));
    EXPECT_EQ(RegistryStore::currentUser().queryValue(keyPath("general", "splash")), QStringLiteral("True"));

    // The next read returns the stored text and writes nothing.
    const QByteArray before = cvtest::readFile(storeFile());
    const ino_t inode = inodeOf(storeFile());
    EXPECT_EQ(Module1::ReadSetting(kApp, "general", "splash", "False"), QStringLiteral("True"));
    EXPECT_EQ(cvtest::readFile(storeFile()), before);
    EXPECT_EQ(inodeOf(storeFile()), inode);

    // The file is readable text.
    const QString text = QString::fromUtf8(cvtest::readFile(storeFile()));
    EXPECT_TRUE(text.contains("[Software\\VelmoraTech\\Corvane\\general\\splash]\n@=True\n")) << text.toStdString();
}

TEST(SettingsStore, EmptyDefaultCreatesTheKeyButStoresNothing)
{
    EXPECT_EQ(Module1::ReadSetting(kApp, "general", "avs", ""), QString());
    RegistryStore store = RegistryStore::currentUser();
    EXPECT_TRUE(store.keyExists(keyPath("general", "avs")));
    EXPECT_EQ(store.queryValue(keyPath("general", "avs")), std::nullopt);

    // Now the key exists, so a write lands and the next read returns it.
    Module1::WriteSetting(kApp, "general", "avs", "1.2");
    EXPECT_EQ(Module1::ReadSetting(kApp, "general", "avs", ""), QStringLiteral("1.2"));

    // An empty stored text takes the default again.
    Module1::WriteSetting(kApp, "general", "avs", "");
    EXPECT_EQ(Module1::ReadSetting(kApp, "general", "avs", "x"), QStringLiteral("x"));
    EXPECT_EQ(store.queryValue(keyPath("general", "avs")), QStringLiteral("x"));
}

TEST(SettingsStore, WritingNeverCreatesAKey)
{
    Module1::WriteSetting(kApp, "general", "undo", "7");
    RegistryStore store = RegistryStore::currentUser();
    EXPECT_FALSE(store.keyExists(keyPath("general", "undo")));
    EXPECT_EQ(Module1::ReadSetting(kApp, "general", "undo", "50"), QStringLiteral("50"));
    Module1::WriteSetting(kApp, "general", "undo", "7");
    EXPECT_EQ(Module1::ReadSetting(kApp, "general", "undo", "50"), QStringLiteral("7"));
}

TEST(SettingsStore, ValuesOfAnyLengthAndAnyCharacterReadWhole)
{
    struct Case { const char *key; QString value; };
    const Case cases[] = {
        {"abc", QStringLiteral("abc")},
        {"len1022", QString(1022, QLatin1Char('a'))},
        {"len1023", QString(1023, QLatin1Char('b'))}, // once read as empty and overwritten by the default
        {"len1024", QString(1024, QLatin1Char('c'))},
        {"len5000", QString(5000, QLatin1Char('d'))},
        {"path", QStringLiteral("c:\\bin\\")},
        {"blanks", QStringLiteral("  both ends  ")},
        {"controls", QStringLiteral("line1\r\nline2\ttab%41%")},
        {"unicode", QStringLiteral("\u00e9\u20ac\u4e2d")},
        {"brackets", QStringLiteral("[x]\n@=y")},
    };
    for (const Case &c : cases) {
        Module1::ReadSetting(kApp, "test", c.key, "");
        Module1::WriteSetting(kApp, "test", c.key, c.value);
    }
    for (const Case &c : cases)
        EXPECT_EQ(Module1::ReadSetting(kApp, "test", c.key, "default"), c.value) << c.key;
}

TEST(SettingsStore, KeysAreUsedExactlyButCompareWithoutCase)
{
    Module1::ReadSetting(kApp, "fontcolor", "OpenLanguageDependentFileColor ", "13421568");
    RegistryStore store = RegistryStore::currentUser();
    EXPECT_TRUE(store.keyExists(keyPath("fontcolor", "OpenLanguageDependentFileColor ")));
    EXPECT_FALSE(store.keyExists(keyPath("fontcolor", "OpenLanguageDependentFileColor")));

    // Like the registry, names ignore letter case and keep their first form.
    Module1::WriteSetting(kApp, "FONTCOLOR", "openlanguagedependentfilecolor ", "1");
    EXPECT_EQ(Module1::ReadSetting(kApp, "fontcolor", "OpenLanguageDependentFileColor ", "2"), QStringLiteral("1"));
    EXPECT_TRUE(QString::fromUtf8(cvtest::readFile(storeFile())).contains("\\fontcolor\\OpenLanguageDependentFileColor ]"));
}

TEST(SettingsStore, RawOperationsOnTheKeyTree)
{
    RegistryStore store = RegistryStore::currentUser();
    EXPECT_FALSE(store.keyExists("Software"));
    EXPECT_TRUE(store.createKey("Software\\A\\B\\C\\"));
    for (const char *k : {"Software", "software\\a", "Software\\A\\B", "Software\\A\\B\\C"})
        EXPECT_TRUE(store.keyExists(k)) << k;
    EXPECT_FALSE(store.keyExists("Software\\A\\BB"));
    EXPECT_FALSE(store.keyExists("Software\\A\\B\\C\\D"));

    // A parent implied by a child can hold a value too.
    EXPECT_TRUE(store.setValue("Software\\A", "parent"));
    EXPECT_EQ(store.queryValue("Software\\A\\"), QStringLiteral("parent"));
    EXPECT_EQ(store.queryValue("Software\\A\\B"), std::nullopt);

    // Malformed paths are refused, nothing is stored.
    for (const char *bad : {"", "\\", "Software\\\\A", "\\Software"}) {
        EXPECT_FALSE(store.createKey(bad)) << bad;
        EXPECT_FALSE(store.setValue(bad, "x")) << bad;
    }

    // A store that cannot be written: reads give the default, nothing breaks.
    const QString dir = QFileInfo(storeFile()).absolutePath();
    ASSERT_TRUE(QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    if (::access(QFile::encodeName(dir).constData(), W_OK) != 0) { // root may write anyway
        EXPECT_EQ(Module1::ReadSetting(kApp, "general", "loadform", "0"), QStringLiteral("0"));
        EXPECT_FALSE(store.keyExists(keyPath("general", "loadform")));
    }
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// A store that is there but cannot be read gives the defaults, and no
// later write may replace it with a file holding only the new value.
TEST(SettingsStore, AStoreThatCannotBeReadIsNeverReplaced)
{
    RegistryStore store = RegistryStore::currentUser();
    ASSERT_TRUE(store.createAndSetValue(keyPath("general", "undo"), "20"));
    ASSERT_TRUE(store.createKey(keyPath("general", "loadform")));
    const QByteArray before = cvtest::readFile(storeFile());
    ASSERT_TRUE(QFile::setPermissions(storeFile(), QFileDevice::WriteOwner));
    if (::access(QFile::encodeName(storeFile()).constData(), R_OK) == 0) {
        QFile::setPermissions(storeFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        GTEST_SKIP() << "this user reads the file all the same";
    }
    EXPECT_EQ(Module1::ReadSetting(kApp, "general", "undo", "50"), QStringLiteral("50"));
    Module1::WriteSetting(kApp, "general", "loadform", "1");
    EXPECT_FALSE(store.createAndSetValue(keyPath("general", "defaultname"), "Unnamed"));
    EXPECT_FALSE(store.createKey(keyPath("general", "other")));
    QFile::setPermissions(storeFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(cvtest::readFile(storeFile()), before);

    // Read-only: the values serve, writes fail and change nothing.
    ASSERT_TRUE(QFile::setPermissions(storeFile(), QFileDevice::ReadOwner));
    EXPECT_EQ(Module1::ReadSetting(kApp, "general", "undo", "50"), QStringLiteral("20"));
    Module1::WriteSetting(kApp, "general", "undo", "40");
    EXPECT_FALSE(store.createAndSetValue(keyPath("general", "defaultname"), "Unnamed"));
    QFile::setPermissions(storeFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(cvtest::readFile(storeFile()), before);
}

// A folder where the store file belongs, or a file where its folder
// belongs: reads give the defaults, writes fail, nothing is replaced.
TEST(SettingsStore, SomethingElseInThePlaceOfTheStore)
{
    const QString file = storeFile();
    const QString dir = QFileInfo(file).absolutePath();
    ASSERT_TRUE(QDir().mkpath(file));
    EXPECT_EQ(Module1::ReadSetting(kApp, "general", "undo", "50"), QStringLiteral("50"));
    EXPECT_FALSE(RegistryStore::currentUser().createAndSetValue(keyPath("general", "undo"), "20"));
    EXPECT_TRUE(QFileInfo(file).isDir());
    ASSERT_TRUE(QDir(dir).removeRecursively());
    ASSERT_TRUE(cvtest::writeFile(dir, "not a folder"));
    EXPECT_EQ(Module1::ReadSetting(kApp, "general", "undo", "50"), QStringLiteral("50"));
    EXPECT_FALSE(RegistryStore::currentUser().createAndSetValue(keyPath("general", "undo"), "20"));
    EXPECT_EQ(cvtest::readFile(dir), QByteArray("not a folder"));
    QFile::remove(dir);
}

// A link planted at the store's lock file is replaced by the lock: the
// file it leads to is neither created nor opened for writing.
TEST(SettingsStore, ALinkAtTheLockFileIsReplacedNotFollowed)
{
    const QString file = storeFile();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
    const QString nowhere = cvtest::testDir() + "/nowhere.txt";
    QFile::remove(file + ".lock");
    ASSERT_TRUE(QFile::link(nowhere, file + ".lock"));
    EXPECT_TRUE(RegistryStore::currentUser().createAndSetValue(keyPath("general", "undo"), "20"));
    EXPECT_FALSE(QFileInfo::exists(nowhere));
    EXPECT_FALSE(QFileInfo(file + ".lock").isSymLink());
    EXPECT_EQ(Module1::ReadSetting(kApp, "general", "undo", "50"), QStringLiteral("20"));
}

// A FIFO in the store's place is no store: a read does not wait for a
// writer (it gave the start a hang with no window), it gives the defaults,
// and nothing is written in its place.
TEST(SettingsStore, AFifoInThePlaceOfTheStoreIsUnreadable)
{
    const QString file = storeFile();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
    ASSERT_EQ(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    auto read = std::async(std::launch::async, [] {
        const QString undo = Module1::ReadSetting(kApp, "general", "undo", "50");
        Module1::WriteSetting(kApp, "general", "undo", "40");
        const bool created = RegistryStore::currentUser().createAndSetValue(keyPath("general", "undo"), "20");
        return std::make_pair(undo, created);
    });
    const bool ended = read.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    if (!ended) {
        // Lets the stuck open go (a writer that comes and goes) so the test ends.
        for (int i = 0; i < 50 && read.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready; ++i)
            if (const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_NONBLOCK); fd >= 0)
                ::close(fd);
    }
    ASSERT_TRUE(ended) << "the read waited for a writer of the FIFO";
    const auto [undo, created] = read.get();
    EXPECT_EQ(undo, QStringLiteral("50"));
    EXPECT_FALSE(created);
    struct stat st;
    ASSERT_EQ(::lstat(QFile::encodeName(file).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO was not written over";
    QFile::remove(file);
}

// What stands in the store's place is named, so that the start can say
// which file it cannot use and why; a store not yet made, or a file, is fine.
TEST(SettingsStore, SaysWhyItCannotBeRead)
{
    const QString file = storeFile();
    const QString dir = QFileInfo(file).absolutePath();
    const QByteArray name = QFile::encodeName(file);
    struct Case
    {
        const char *name;
        std::function<bool()> make;
        QString why;
    };
    const Case cases[] = {
        {"no store yet", [] { return true; }, ""},
        {"a file", [&] { return cvtest::writeFile(file, "[Software]\n"); }, ""},
        {"a folder", [&] { return QDir().mkpath(file); }, "it is a folder, not a file"},
        {"a FIFO", [&] { return ::mkfifo(name.constData(), 0600) == 0; }, "it is a FIFO, not a file"},
        {"a link to /dev/zero", [&] { return QFile::link("/dev/zero", file); }, "it is a device, not a file"},
        {"a socket", [&] {
             const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un a{};
             a.sun_family = AF_UNIX;
             if (fd < 0)
                 return false;
             std::memcpy(a.sun_path, name.constData(), size_t(name.size()));
             const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
             ::close(fd);
             return bound;
         }, "it is a socket, not a file"},
        {"its folder a file", [&] { return QDir(dir).removeRecursively() && cvtest::writeFile(dir, "x"); },
         "Not a directory"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A socket's name has room for about a hundred bytes only.
        if (c.why.contains("socket") && name.size() >= qsizetype(sizeof(sockaddr_un::sun_path)))
            continue;
        QDir().mkpath(dir);
        ASSERT_TRUE(c.make());
        EXPECT_EQ(RegistryStore::currentUser().whyUnreadable(), c.why);
        if (QFileInfo(dir).isFile())
            QFile::remove(dir);
        else if (QFileInfo(file).isDir() && !QFileInfo(file).isSymLink())
            QDir(file).removeRecursively();
        else
            QFile::remove(file);
    }
    // One the user may not read.
    ASSERT_TRUE(QDir().mkpath(dir));
    ASSERT_TRUE(cvtest::writeFile(file, "[Software]\n"));
    ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::WriteOwner));
    if (::access(name.constData(), R_OK) != 0) { // root reads it all the same
        EXPECT_EQ(RegistryStore::currentUser().whyUnreadable(), "Permission denied");
    }
    QFile::remove(file);
}

// A store that reads but cannot be written is named before anything is
// changed in it (a change would be lost at the exit without a word), with
// what the writer would meet: the file, its lock file or its folder.
TEST(SettingsStore, SaysWhyItCannotBeWritten)
{
    const QString file = storeFile();
    const QString dir = QFileInfo(file).absolutePath();
    const auto readOnly = [](const QString &path) {
        return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    };
    struct Case
    {
        const char *name;
        std::function<bool()> make;   // after a store holding general\\undo was written
        QString why;
    };
    const Case cases[] = {
        {"a file of the user's", [] { return true; }, ""},
        {"a file the user may read only", [&] { return readOnly(file); }, "Permission denied"},
        {"a lock file the user may not open", [&] { return readOnly(file + ".lock"); },
         "its lock file " + file + ".lock cannot be opened: Permission denied"},
        {"a folder in the lock file's place",
         [&] { return QFile::remove(file + ".lock") && QDir().mkpath(file + ".lock"); },
         "its lock file " + file + ".lock is a folder"},
        {"a folder that takes no new file", [&] { return readOnly(dir); },
         "its folder " + dir + " takes no new file: Permission denied"},
    };
    EXPECT_EQ(RegistryStore::currentUser().whyUnwritable(), "") << "no store yet";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(RegistryStore::currentUser().createAndSetValue(keyPath("general", "undo"), "50"));
        ASSERT_TRUE(c.make());
        const QByteArray before = cvtest::readFile(file);
        {
            cvtest::PlainUser plain;
            const RegistryStore store = RegistryStore::currentUser();
            EXPECT_EQ(store.whyUnreadable(), "");
            EXPECT_EQ(store.whyUnwritable(), c.why);
            // What the start says, once, before the run changes anything.
            const QString notice = store.startNotice("Corvane");
            if (c.why.isEmpty()) {
                EXPECT_EQ(notice, "");
            } else {
                EXPECT_EQ(notice, "The settings file " + file + " cannot be written: " + c.why
                                      + ".\r\nCorvane runs on the settings it holds; settings changed now are not kept.");
                // The writer meets the same: the store stays as it was.
                EXPECT_FALSE(Module1::WriteSetting(kApp, "general", "undo", "40"));
            }
        }
        EXPECT_EQ(cvtest::readFile(file), before);
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QDir(dir).removeRecursively();
    }
}

// A store whose folder is not there and cannot be made (the folder above
// it, or one further up, takes no new folder) passed every check: nothing
// was there to look at yet. The start names the folder; the writer fails
// as the check said, and nothing is made.
TEST(SettingsStore, SaysWhyItsFolderCannotBeMade)
{
    const QString file = storeFile();
    const QString dir = QFileInfo(file).absolutePath();
    const QString config = QFileInfo(dir).absolutePath();
    const auto readOnly = [](const QString &path) {
        return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    };
    const auto writable = [](const QString &path) {
        return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    };
    struct Case
    {
        const char *name;
        QString readOnlyFolder; // made read-only, everything below it taken away
        QString why;
    };
    const Case cases[] = {
        {"a folder above that takes no new folder", config, "Permission denied"},
        {"one further up", QFileInfo(config).absolutePath(), "Permission denied"},
    };
    QDir(dir).removeRecursively();
    EXPECT_EQ(RegistryStore::currentUser().whyNoFolder(), "") << "a folder that can be made";
    EXPECT_EQ(RegistryStore::currentUser().startNotice("Corvane"), "");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(config).removeRecursively();
        QDir().mkpath(c.readOnlyFolder);
        ASSERT_TRUE(readOnly(c.readOnlyFolder));
        {
            cvtest::PlainUser plain;
            const RegistryStore store = RegistryStore::currentUser();
            EXPECT_EQ(store.whyUnreadable(), "");
            EXPECT_EQ(store.whyNoFolder(), c.why);
            EXPECT_EQ(store.whyUnwritable(), "its folder " + dir + " cannot be made: " + c.why);
            EXPECT_EQ(store.startNotice("Corvane"),
                      "The settings folder " + dir + " cannot be made: " + c.why
                          + ".\r\nCorvane runs on its default settings; settings changed now are not kept.");
            EXPECT_FALSE(Module1::WriteSetting(kApp, "general", "undo", "40"));
        }
        EXPECT_FALSE(QFileInfo::exists(dir));
        ASSERT_TRUE(writable(c.readOnlyFolder));
    }
    QDir().mkpath(config);
}

// Something in the way of the settings folder, and a home that takes no
// new folder: the start said "The settings file .../registry.txt cannot be
// used: Not a directory" of a file that is not there, and the tools' own
// boxes followed. The one notice names the folder that cannot be made and
// why, and with it the other folders of the user's that cannot be made.
TEST(SettingsStore, TheStartNamesEachFolderThatCannotBeMadeInOneNotice)
{
    const QString file = storeFile();
    const QString dir = QFileInfo(file).absolutePath();
    const QString config = QFileInfo(dir).absolutePath();
    const QString tail = QStringLiteral(".\r\nCorvane runs on its default settings; settings changed now are not kept.");

    // The configuration folder is a file.
    QDir(config).removeRecursively();
    ASSERT_TRUE(cvtest::writeFile(config, "x"));
    EXPECT_EQ(RegistryStore::currentUser().whyNoFolder(), config + " is a file, not a folder");
    EXPECT_EQ(RegistryStore::currentUser().startNotice("Corvane"),
              "The settings folder " + dir + " cannot be made: " + config + " is a file, not a folder" + tail);
    // The store's own folder is a file.
    QFile::remove(config);
    ASSERT_TRUE(QDir().mkpath(config));
    ASSERT_TRUE(cvtest::writeFile(dir, "x"));
    EXPECT_EQ(RegistryStore::currentUser().startNotice("Corvane"),
              "The settings folder " + dir + " cannot be made: " + dir + " is a file, not a folder" + tail);
    QFile::remove(dir);

    // A home that takes nothing: the program's other folders too.
    cvtest::ReadOnlyHome home;
    ASSERT_TRUE(home.made());
    const QString h = home.path();
    EXPECT_EQ(RegistryStore::perApplication().startNotice("Pictomill"),
              "The settings folder " + h + "/.config/VelmoraTech cannot be made: Permission denied.\r\n"
              "Pictomill runs on its default settings; settings changed now are not kept.\r\n"
              "The folder " + h + "/.local/share/VelmoraTech, for Pictomill's tools and work files, cannot be made "
              "either: Permission denied; what needs them fails.\r\n"
              "The folder " + h + "/.cache/VelmoraTech/tmp, for Pictomill's tools and work files, cannot be made "
              "either: Permission denied; what needs them fails.");
    EXPECT_FALSE(QFileInfo::exists(h + "/.config"));
}

TEST(SettingsStore, HandEditedOrDamagedFilesStillServe)
{
    // CR LF line ends, comments, stray lines, a value before any key, an
    // empty key line, a repeated key (its last value counts), bad escapes.
    const QByteArray text =
        "@=orphan\r\n"
        "# comment\r\n"
        "[]\r\n"
        "@=lost\r\n"
        "[Software\\VelmoraTech\\Corvane\\general\\undo\\]\r\n"
        "@=20\r\n"
        "garbage line\r\n"
        "[SOFTWARE\\velmoratech\\corvane\\general\\UNDO]\r\n"
        "@=30\r\n"
        "[Software\\VelmoraTech\\Corvane\\general\\defaultname]\n"
        "@=100%zz%4\n"
        "[Software\\VelmoraTech\\Corvane\\general\\extpath\n"
        "@=ignored\n"
        "\xff\xfe\x00\x01\n";
    ASSERT_TRUE(cvtest::writeFile(storeFile(), text));
    EXPECT_EQ(Module1::ReadSetting(kApp, "general", "undo", "50"), QStringLiteral("30"));
    EXPECT_EQ(Module1::ReadSetting(kApp, "general", "defaultname", "Unnamed"), QStringLiteral("100%zz%4"));
    EXPECT_EQ(Module1::ReadSetting(kApp, "general", "extpath", ""), QString());

    // Writing rewrites the file in its clean form and keeps every key.
    Module1::WriteSetting(kApp, "general", "undo", "40");
    const QString clean = QString::fromUtf8(cvtest::readFile(storeFile()));
    EXPECT_FALSE(clean.contains(QLatin1Char('\r')));
    EXPECT_FALSE(clean.contains(QStringLiteral("orphan")));
    EXPECT_EQ(Module1::ReadSetting(kApp, "general", "undo", "50"), QStringLiteral("40"));
    EXPECT_EQ(Module1::ReadSetting(kApp, "general", "defaultname", "Unnamed"), QStringLiteral("100%zz%4"));
}

TEST(SettingsStore, TwoProcessesWritingAtOnceLoseNothing)
{
    const QString writer = QCoreApplication::applicationDirPath() + QStringLiteral("/cv_settings_writer");
    ASSERT_TRUE(QFileInfo(writer).isExecutable()) << writer.toStdString();
    const int count = 60;
    QProcess a, b;
    a.start(writer, {QStringLiteral("a"), QString::number(count)});
    b.start(writer, {QStringLiteral("b"), QString::number(count)});
    ASSERT_TRUE(a.waitForFinished(60000));
    ASSERT_TRUE(b.waitForFinished(60000));
    ASSERT_EQ(a.exitCode(), 0);
    ASSERT_EQ(b.exitCode(), 0);
    RegistryStore store = RegistryStore::currentUser();
    for (const char *name : {"a", "b"})
        for (int i = 1; i <= count; ++i) {
            const QString key = QString::fromLatin1(name) + QString::number(i);
            EXPECT_EQ(store.queryValue(keyPath("race", key)), QString::fromLatin1(name) + "-" + QString::number(i))
                << key.toStdString();
        }
    const QString shared = store.queryValue(keyPath("race", "shared")).value_or(QString());
    EXPECT_TRUE(shared == QStringLiteral("a60") || shared == QStringLiteral("b60")) << shared.toStdString();
    // No temporary file is left beside the store.
    const QStringList left = QDir(QFileInfo(storeFile()).absolutePath()).entryList(QDir::Files);
    EXPECT_EQ(left, QStringList({"registry.txt", "registry.txt.lock"}));
}

TEST(PerApplicationStore, IsItsOwnNamespaceCreatedOnWrite)
{
    EXPECT_EQ(AppSettings::GetSetting("Pictomill", "locate", "exe"), QString());
    EXPECT_EQ(AppSettings::GetSetting("Pictomill", "locate", "exe", "none"), QStringLiteral("none"));
    EXPECT_TRUE(AppSettings::SaveSetting("Pictomill", "locate", "exe", "/opt/cv/Pictomill"));
    EXPECT_EQ(AppSettings::GetSetting("Pictomill", "locate", "exe"), QStringLiteral("/opt/cv/Pictomill"));
    EXPECT_TRUE(AppSettings::SaveSetting("Corvane", "dir", "folder", "/x/Corvane/"));
    EXPECT_TRUE(AppSettings::SaveSetting("Corvane", "dir", "folder", "/y/Corvane/"));
    EXPECT_EQ(AppSettings::GetSetting("Corvane", "dir", "folder"), QStringLiteral("/y/Corvane/"));

    // Not visible as a setting of the main program, and the other way round.
    EXPECT_EQ(Module1::ReadSetting(kApp, "dir", "folder", ""), QString());
    Module1::ReadSetting(kApp, "general", "splash", "True");
    EXPECT_EQ(AppSettings::GetSetting("Corvane", "general", "splash"), QString());
}

TEST(InstallerValues, AreOpenedOnlyAndOverrideTheCompiledValues)
{
    Module1::ReadInstallerValues();
    EXPECT_FALSE(Module1::ProgramVersion.isEmpty());
    EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d+$").match(Module1::ProgramVersion).hasMatch())
        << Module1::ProgramVersion.toStdString();
    EXPECT_FALSE(Module1::BuildText.isEmpty());
    EXPECT_EQ(Module1::InstallFolder, QCoreApplication::applicationDirPath());
    RegistryStore store = RegistryStore::currentUser();
    for (const char *name : {"version", "built", "Install"})
        EXPECT_FALSE(store.keyExists(QStringLiteral("Software\\VelmoraTech\\Corvane\\") + name)) << name;

    ASSERT_TRUE(store.createKey("Software\\VelmoraTech\\Corvane\\version"));
    ASSERT_TRUE(store.setValue("Software\\VelmoraTech\\Corvane\\version", "9.9"));
    ASSERT_TRUE(store.createKey("Software\\VelmoraTech\\Corvane\\Install"));
    ASSERT_TRUE(store.setValue("Software\\VelmoraTech\\Corvane\\Install", "/opt/corvane"));
    const QString built = Module1::BuildText;
    Module1::ReadInstallerValues();
    EXPECT_EQ(Module1::ProgramVersion, QStringLiteral("9.9"));
    EXPECT_EQ(Module1::InstallFolder, QStringLiteral("/opt/corvane"));
    EXPECT_EQ(Module1::BuildText, built);
    EXPECT_FALSE(store.keyExists("Software\\VelmoraTech\\Corvane\\built"));
}
