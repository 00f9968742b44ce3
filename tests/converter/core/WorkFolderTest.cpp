// The work folder: resource files, clean-ups, the instance file, copies and
// the export.

#include "PlainUser.h"
#include "ReadOnlyHome.h"
#include "TestSupport.h"
#include "converter/PictomillRules.h"
#include "converter/WorkFolder.h"
#include "converter/mbm/MbmColour.h"
#include "platform/windowdir/WindowDirectory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace pictomill;

namespace {

QString dir(const QString &name = {})
{
    return cvtest::testDir() + QStringLiteral("/Pictomill/bin/") + name;
}

} // namespace

TEST(PictomillWorkFolder, ResourceFiles)
{
    const QString install = cvtest::testDir() + QStringLiteral("/Pictomill/");
    ASSERT_TRUE(writeResourceFiles(install, dir()));
    const QFileInfo tool(dir(QStringLiteral("bmconv")));
    ASSERT_TRUE(tool.isFile());
    EXPECT_TRUE(tool.permissions() & QFileDevice::ExeOwner);
    EXPECT_TRUE(tool.permissions() & QFileDevice::ExeOther);
    EXPECT_EQ(cvtest::readFile(dir(QStringLiteral("pal.txt"))), mbm::paletteText());
    // An existing bmconv stays; pal.txt is written again.
    cvtest::writeFile(dir(QStringLiteral("bmconv")), "mine");
    cvtest::writeFile(dir(QStringLiteral("pal.txt")), "changed");
    ASSERT_TRUE(writeResourceFiles(install, dir()));
    EXPECT_EQ(cvtest::readFile(dir(QStringLiteral("bmconv"))), "mine");
    EXPECT_EQ(cvtest::readFile(dir(QStringLiteral("pal.txt"))).size(), 3072);
}

// A work folder that cannot be made was said as "Cannot write .../bmconv:
// the folder ... does not exist", after the start's box had named the
// settings folder. The folder is named with why; with a home that takes
// nothing, the start's box names it already and the load says no more.
TEST(PictomillWorkFolder, AWorkFolderThatCannotBeMadeIsNamedWithWhy)
{
    {
        cvtest::ReadOnlyHome home;
        ASSERT_TRUE(home.made());
        const QString bin = home.path() + "/.local/share/VelmoraTech/Pictomill/bin/";
        QString why;
        bool said = false;
        EXPECT_FALSE(writeResourceFiles(home.path() + "/.local/share/VelmoraTech/Pictomill/", bin, &why, &said));
        EXPECT_EQ(why, "The folder " + bin.chopped(1) + " cannot be made: Permission denied");
        EXPECT_TRUE(said);
    }
    // Settings that can be kept: the start said nothing, the load says it.
    const QString above = cvtest::testDir() + QStringLiteral("/readonly");
    ASSERT_TRUE(QDir().mkpath(above));
    ASSERT_TRUE(QFile::setPermissions(above, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    {
        cvtest::PlainUser plain;
        QString why;
        bool said = true;
        EXPECT_FALSE(writeResourceFiles(above + "/Pictomill/", above + "/Pictomill/bin/", &why, &said));
        EXPECT_EQ(why, "The folder " + above + "/Pictomill/bin cannot be made: Permission denied");
        EXPECT_FALSE(said);
    }
    QFile::setPermissions(above, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST(PictomillWorkFolder, CleanUps)
{
    QDir().mkpath(dir());
    for (const QString &n : fixedWorkFiles())
        cvtest::writeFile(dir(n), "x");
    for (const char *n : {"file1.bmp", "thumb1.bmp", "file2.bmp", "pi.tmp"})
        cvtest::writeFile(dir(QLatin1String(n)), "x");
    deleteFixedWorkFiles(dir());
    for (const QString &n : fixedWorkFiles())
        EXPECT_FALSE(QFile::exists(dir(n))) << n.toStdString();
    EXPECT_TRUE(QFile::exists(dir(QStringLiteral("file1.bmp"))));
    EXPECT_TRUE(QFile::exists(dir(QStringLiteral("pi.tmp"))));
    // At the end a foreign file keeps the folder; without it the folder goes.
    cvtest::writeFile(dir(QStringLiteral("notes.txt")), "mine");
    cvtest::writeFile(dir(QStringLiteral("op.res")), "x");
    removeWorkFolder(dir());
    EXPECT_EQ(QDir(dir()).entryList(QDir::Files), QStringList{QStringLiteral("notes.txt")});
    QFile::remove(dir(QStringLiteral("notes.txt")));
    cvtest::writeFile(dir(QStringLiteral("thumb7.bmp")), "x");
    removeWorkFolder(dir());
    EXPECT_FALSE(QFileInfo::exists(dir()));
}

TEST(PictomillWorkFolder, InstanceFile)
{
    windowdir::WindowDirectory first(cvtest::testDir() + QStringLiteral("/wd"), QStringLiteral("Pictomill"));
    windowdir::WindowDirectory second(cvtest::testDir() + QStringLiteral("/wd"), QStringLiteral("Pictomill"));
    const windowdir::WindowHandle a =
        first.publish({}, windowdir::WindowRole::Application, QStringLiteral("ThunderRT6Main"), kTitle, false, nullptr);
    const windowdir::WindowHandle b =
        second.publish({}, windowdir::WindowRole::Application, QStringLiteral("ThunderRT6Main"), kTitle, false, nullptr);
    const QString pi = dir(QStringLiteral("pi.tmp"));
    // No file, an empty one, letters, a handle of a window that is gone:
    // the claim passes and the file names the new window.
    for (const QByteArray &content : {QByteArray(), QByteArray(""), QByteArray("letters\r\n"),
                                      QByteArray(" zzz:99 \r\n")}) {
        QFile::remove(pi);
        if (!content.isNull())
            cvtest::writeFile(pi, content);
        EXPECT_TRUE(claimInstance(dir(), a, first).isNull());
        EXPECT_EQ(cvtest::readFile(pi), a.toString().toUtf8() + '\n');
    }
    // A live handle between blanks: the other instance, file untouched.
    cvtest::writeFile(pi, " \t" + a.toString().toUtf8() + " \r\n");
    EXPECT_EQ(claimInstance(dir(), b, second), a);
    EXPECT_EQ(cvtest::readFile(pi), " \t" + a.toString().toUtf8() + " \r\n");
    // Once that window is withdrawn the handle is stale.
    first.withdraw(a);
    EXPECT_TRUE(claimInstance(dir(), b, second).isNull());
    EXPECT_EQ(cvtest::readFile(pi), b.toString().toUtf8() + '\n');
    // A link planted at its name is replaced by the file, never written
    // through: the file it led to keeps its bytes.
    const QString victim = cvtest::testDir() + QStringLiteral("/victim.txt");
    cvtest::writeFile(victim, "the victim's bytes");
    QFile::remove(pi);
    ASSERT_TRUE(QFile::link(victim, pi));
    EXPECT_TRUE(claimInstance(dir(), b, second).isNull());
    EXPECT_FALSE(QFileInfo(pi).isSymLink());
    EXPECT_EQ(cvtest::readFile(pi), b.toString().toUtf8() + '\n');
    EXPECT_EQ(cvtest::readFile(victim), "the victim's bytes");
}

TEST(PictomillWorkFolder, CopiesAndExport)
{
    QDir().mkpath(dir());
    for (int i = 1; i <= 3; ++i) {
        cvtest::writeFile(dir(QStringLiteral("file%1.bmp").arg(i)), "bitmap" + QByteArray::number(i));
        cvtest::writeFile(dir(QStringLiteral("thumb%1.bmp").arg(i)), "thumb" + QByteArray::number(i));
    }
    const QString target = cvtest::testDir() + QStringLiteral("/out");
    QDir().mkpath(target + QStringLiteral("/bin"));
    cvtest::writeFile(target + QStringLiteral("/bin/thumb2.bmp"), "old");
    ExportResult r = exportFiles(dir(), target + QLatin1Char('/'), 3, false);
    EXPECT_EQ(r.folder, target + QStringLiteral("/bin"));
    EXPECT_TRUE(r.notExported.isEmpty());
    EXPECT_EQ(cvtest::readFile(target + QStringLiteral("/bin/thumb2.bmp")), "thumb2");
    // A missing work file is named; an empty set creates the folder only.
    QFile::remove(dir(QStringLiteral("file2.bmp")));
    r = exportFiles(dir(), target, 3, true);
    EXPECT_EQ(r.notExported, QStringList{QStringLiteral("file2.bmp")});
    EXPECT_EQ(cvtest::readFile(target + QStringLiteral("/bin/file3.bmp")), "bitmap3");
    r = exportFiles(dir(), cvtest::testDir() + QStringLiteral("/empty"), 0, true);
    EXPECT_TRUE(QFileInfo(cvtest::testDir() + QStringLiteral("/empty/bin")).isDir());
    QString reason;
    EXPECT_FALSE(copyReplacing(dir(QStringLiteral("nothere")), target + QStringLiteral("/x"), &reason));
    EXPECT_FALSE(reason.isEmpty());
    EXPECT_FALSE(copyReplacing(dir(QStringLiteral("file1.bmp")), target + QStringLiteral("/no/x"), &reason));
    EXPECT_FALSE(QFile::exists(target + QStringLiteral("/no/x")));
}
