/*
 * Checks the handling of desktop entries: building and parsing an Exec command line, reading keys,
 * finding an entry in the data folders and writing a file only when needed. execLine and
 * parseExecLine are tested as a pair, since a line built by one must come back from the other with
 * the same arguments. The lookup test sets XDG_DATA_DIRS for the whole process and clears it at
 * its end.
 */
#include "platform/desktop/DesktopEntry.h"

#include "TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace desktop;

TEST(ExecLine, ArgumentsComeBackWholeThroughBothEscapeLevels)
{
    const QList<QStringList> cases = {
        {QStringLiteral("/opt/Corvane")},
        {QStringLiteral("/opt/my tools/Corvane")},
        {QStringLiteral("/p/it's \"q\" $HOME `id` 100% back\\slash \\s \\\\n")},
        {QStringLiteral("prog"), QString(), QStringLiteral("x y"), QStringLiteral("%f")},
        {QStringLiteral("tab\there"), QStringLiteral("new\nline\r"), QStringLiteral(" lead"), QStringLiteral("a=b;c")},
        {QStringLiteral("/usr/bin/ünïcødé ✓")},
    };
    for (const QStringList &args : cases) {
        // A value ends at the line break, so a newline inside an argument has to be escaped. The
        // argument %f in the cases is plain text and must come back as %f.
        const QString line = execLine(args);
        EXPECT_FALSE(line.contains(QLatin1Char('\n'))) << line.toStdString();
        EXPECT_EQ(parseExecLine(line), std::optional<QStringList>(args)) << line.toStdString();
        // A path put in for %f is not parsed again: its blanks, quotes, $ and %d must arrive
        // unchanged in one argument.
        const QString path = QStringLiteral("/tmp/a \"b\" $c%d\\e.sis");
        EXPECT_EQ(parseExecLine(execLine(args, QStringLiteral("%f")), path),
                  std::optional<QStringList>(args + QStringList{path}))
            << line.toStdString();
    }
    EXPECT_EQ(execLine({QStringLiteral("/opt/my tools/Corvane")}, QStringLiteral("%f")),
              QStringLiteral("\"/opt/my tools/Corvane\" %f"));
    EXPECT_EQ(execLine({QStringLiteral("/a\\b$c%d")}), QStringLiteral("\"/a\\\\\\\\b\\\\$c%%d\""));
}

TEST(ExecLine, ForeignLinesHaveTheirFieldCodesReplacedOrDropped)
{
    const QString path = QStringLiteral("/tmp/my file.txt");
    const struct
    {
        // Unescaping comes before splitting: in app\sx the \s becomes a blank that separates two
        // arguments. Inside quotes \\q becomes \q, and that backslash stays because q needs no
        // escape. Dropped codes such as %c, %i and %k leave no empty argument behind.
        const char *value; // as written in the file
        // nullopt means there is no usable command: a quote left open, nothing but blanks or
        // dropped codes, or an empty program name.
        std::optional<QStringList> args;
    } cases[] = {
        {"gedit %U", QStringList{"gedit", path}},
        {"\"/usr/bin/my editor\" --new-window %u", QStringList{"/usr/bin/my editor", "--new-window", path}},
        {"viewer --file=%f --title %c %i %k", QStringList{"viewer", "--file=" + path, "--title"}},
        {"app %F -x", QStringList{"app", path, "-x"}},
        {"app 100%% \"50%%\"", QStringList{"app", "100%", "50%"}},
        {"sh -c \"echo \\\\\"hi\\\\\" \\\\$HOME\"", QStringList{"sh", "-c", "echo \"hi\" $HOME"}},
        {"app\\sx  \t  y", QStringList{"app", "x", "y"}},
        {"app \"a\\\\qb\"", QStringList{"app", "a\\qb"}},
        {"app \"unclosed", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"%i %c", std::nullopt},
        {"\"\" x", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parseExecLine(QString::fromUtf8(c.value), path), c.args) << c.value;
    // Without a path the file field codes simply go.
    EXPECT_EQ(parseExecLine(QStringLiteral("gedit %U")), std::optional<QStringList>(QStringList{QStringLiteral("gedit")}));
}

TEST(DesktopEntryFile, OnlyTheMainGroupsKeysCount)
{
    const QByteArray text = "# comment\n"
                            "[Desktop Action new]\nExec=wrong\n"
                            "[Desktop Entry]\n"
                            "Name[de]=Falsch\n"
                            "Name = Right\n"
                            "Exec=\"/a b/c\" %f\n"
                            "Exec=second\n"
                            "[Other]\nIcon=x\n";
    // The first Exec of the group wins over the second.
    EXPECT_EQ(desktopEntryValue(text, QStringLiteral("Exec")), QStringLiteral("\"/a b/c\" %f"));
    EXPECT_EQ(desktopEntryValue(text, QStringLiteral("Name")), QStringLiteral("Right"));
    EXPECT_EQ(desktopEntryValue(text, QStringLiteral("Icon")), std::nullopt);
    // A key before the first group header belongs to no group.
    EXPECT_EQ(desktopEntryValue("Exec=x\n", QStringLiteral("Exec")), std::nullopt);
}

TEST(DesktopEntryFile, EntriesAreFoundInTheDataFoldersUserFirst)
{
    const QString system = cvtest::testDir() + QStringLiteral("/system");
    // The relative folder in this list must be left out of the result.
    qputenv("XDG_DATA_DIRS", (system + QStringLiteral(":relative")).toUtf8());
    EXPECT_EQ(dataFolders(), (QStringList{dataHome(), system}));
    ASSERT_TRUE(cvtest::writeFile(system + QStringLiteral("/applications/vendor/tool-x.desktop"), "[Desktop Entry]\n"));
    ASSERT_TRUE(cvtest::writeFile(system + QStringLiteral("/applications/both.desktop"), "[Desktop Entry]\n"));
    // A dash in the id may stand for a folder or for itself: the first one here ends the folder
    // vendor, the second is part of tool-x.
    EXPECT_EQ(findDesktopEntry(QStringLiteral("vendor-tool-x.desktop")),
              system + QStringLiteral("/applications/vendor/tool-x.desktop"));
    EXPECT_EQ(findDesktopEntry(QStringLiteral("both.desktop")), system + QStringLiteral("/applications/both.desktop"));
    // The same id must now give the user's file, so an earlier result may not be kept.
    ASSERT_TRUE(cvtest::writeFile(dataHome() + QStringLiteral("/applications/both.desktop"), "[Desktop Entry]\n"));
    EXPECT_EQ(findDesktopEntry(QStringLiteral("both.desktop")), dataHome() + QStringLiteral("/applications/both.desktop"));
    EXPECT_EQ(findDesktopEntry(QStringLiteral("none.desktop")), QString());
    EXPECT_EQ(findDesktopEntry(QStringLiteral("../x.desktop")), QString());
    qunsetenv("XDG_DATA_DIRS");
}

TEST(DesktopEntryFile, FilesAreRewrittenOnlyWhenTheyDiffer)
{
    const QString path = cvtest::testDir() + QStringLiteral("/a/b/file.desktop");
    bool changed = false;
    ASSERT_TRUE(writeFileIfChanged(path, "one", true, &changed));
    EXPECT_TRUE(changed);
    EXPECT_TRUE(QFileInfo(path).isExecutable());
    // An old time stamp makes a needless rewrite visible, as writing would set it to now.
    const QDateTime old = QDateTime::currentDateTimeUtc().addDays(-3);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(old, QFileDevice::FileModificationTime));
    }
    ASSERT_TRUE(writeFileIfChanged(path, "one", true, &changed));
    EXPECT_FALSE(changed);
    EXPECT_EQ(QFileInfo(path).lastModified().toUTC().toSecsSinceEpoch(), old.toSecsSinceEpoch());
    // The bytes are the same, but a different executable flag alone counts as a change.
    ASSERT_TRUE(writeFileIfChanged(path, "one", false, &changed));
    EXPECT_TRUE(changed);
    EXPECT_FALSE(QFileInfo(path).isExecutable());
    ASSERT_TRUE(writeFileIfChanged(path, "two", false, &changed));
    EXPECT_TRUE(changed);
    EXPECT_EQ(cvtest::readFile(path), QByteArray("two"));
    // A folder where a parent should be: not written.
    ASSERT_TRUE(cvtest::writeFile(cvtest::testDir() + QStringLiteral("/plain"), "x"));
    // /plain is a regular file, so nothing can be created below it. changed is still true from the
    // call before and must be set back to false on failure.
    EXPECT_FALSE(writeFileIfChanged(cvtest::testDir() + QStringLiteral("/plain/f"), "x", false, &changed));
    EXPECT_FALSE(changed);
}
