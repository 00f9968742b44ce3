// The session file (.csd): bytes, round trips through the compiler, refusals
// and damaged files.

#include "SessionTestSupport.h"
#include "TestSupport.h"

#include "platform/TextCodec.h"
#include "platform/UserInteraction.h"
#include "session/SessionFile.h"
#include "session/ZlibBuffer.h"

#include <QFile>

#include <gtest/gtest.h>

#include <functional>

using namespace session;

namespace {

// The program version given here is 0.1, but session files record their own version, 4.5.0, as the
// byte test shows. The two must not be confused.
SessionEnvironment environment()
{
    SessionEnvironment env = sessiontest::compilingEnvironment(cvtest::testDir() + "/");
    env.programVersion = "0.1";
    return env;
}

// The header takes 12 bytes: "CSD", eight length digits and one platform digit. The inflate status
// is not looked at here, so a bad stream shows up as content that does not match.
QByteArray inflatedContent(const QByteArray &file)
{
    return inflateWhole(file.mid(12), kInflateCap).bytes;
}

// Undoes the storage of characters: each one is its code page 1252 byte plus kCsdContentOffset,
// followed by a zero byte. Dropping the zero bytes leaves one byte per character.
QString contentText(const QByteArray &file)
{
    QByteArray codes;
    for (char b : inflatedContent(file))
        if (b != '\0')
            codes.append(static_cast<char>(static_cast<unsigned char>(b) - kCsdContentOffset));
    return cp1252::decode(codes);
}

// A session file made by hand, with offsets of its own.
QByteArray handMade(const QString &content, int headerOffset, int contentOffset, const QByteArray &headerText = {})
{
    // Follows the same two-bytes-per-character layout as the program, but with the caller's
    // offset, so 'A' with offset 3 is stored as 'D' and a zero byte.
    QByteArray inflated;
    for (char b : cp1252::encode(content)) {
        inflated.append(static_cast<char>(static_cast<unsigned char>(b) + contentOffset));
        inflated.append('\0');
    }
    // Without a header text of the caller's own, the length digits give the true size of the
    // inflated content in hex, and the final "1" is the platform.
    QByteArray header = headerText.isEmpty()
        ? "CSD" + QByteArray::number(inflated.size(), 16).toUpper().rightJustified(8, '0') + "1"
        : headerText;
    // The offset is added to all the header bytes, the tag included, so "CSD" is not readable in
    // the file itself.
    for (char &b : header)
        b = static_cast<char>(static_cast<unsigned char>(b) + headerOffset);
    return header + compressWhole(inflated).bytes;
}

// Builds the table of fields, each as four hex digits of length and four of starting position.
// Positions count from 1: 13 characters of signature and version plus 6 times 8 for the table make
// 61, so the first field starts at 62. "Name" and "Desc" give 0004003E and 00040042.
QString tableOf(std::initializer_list<QString> fields)
{
    QString t;
    int start = 62;
    for (const QString &f : fields) {
        t += QString::number(f.size(), 16).toUpper().rightJustified(4, '0')
            + QString::number(start, 16).toUpper().rightJustified(4, '0');
        // Fields follow each other without gaps, so each one starts where the one before it ended.
        // An empty field has the same start as its successor.
        start += f.size();
    }
    return t;
}

} // namespace

TEST(SessionFile, BytesOfTheFormat)
{
    SessionState s;
    QByteArray file;
    QString refusal;
    // Six empty fields and a script of 39 characters: 100 characters in all.
    const QString script = QString(39, QLatin1Char('x'));
    ASSERT_TRUE(buildSessionFile(s, script, &file, &refusal));
    QString text = contentText(file);
    EXPECT_EQ(text.size(), 100);
    // 0x3E is 62. The six empty fields have length 0 and share that start, and the script follows
    // directly after the table.
    EXPECT_EQ(text.left(61), "Corvane040500" + QString("0000003E").repeated(6));
    EXPECT_EQ(text.mid(61), script);
    QByteArray header;
    for (int i = 0; i < 12; ++i)
        header.append(static_cast<char>(static_cast<unsigned char>(file[i]) - kCsdHeaderOffset));
    // The 100 characters take 200 bytes, which is C8 in hex. The last 0 is the platform digit, not
    // part of the length.
    EXPECT_EQ(header, QByteArray("CSD000000C80"));
    EXPECT_EQ(inflatedContent(file).size(), 200);
    EXPECT_EQ(s.FileSoftMajor, 4);
    EXPECT_EQ(s.FileSoftMinor, 5);
    EXPECT_EQ(s.FileSoftBuild, 0);

    // "€" is stored as its code page byte 0x80; a description keeps its CR LF.
    s.TargetPlatform = 1;
    s.ProjectDescription = "a\r\nb";
    ASSERT_TRUE(buildSessionFile(s, QString::fromUtf8("€é"), &file, &refusal));
    QByteArray inflated = inflatedContent(file);
    // The script starts after the 61 leading characters and the 4 of the description, at index 65
    // counted from 0. Two bytes per character put its first byte at 130.
    EXPECT_EQ(static_cast<unsigned char>(inflated[2 * 65]), 0x80 + kCsdContentOffset);
    EXPECT_EQ(static_cast<unsigned char>(file[11]) - kCsdHeaderOffset, '1');
    // The second table entry starts at 13 + 8 = 21. Its length is 4 because CR and LF count as two
    // characters, and its start is still 62 because the project name before it is empty.
    EXPECT_EQ(contentText(file).mid(21, 8), QString("0004003E"));
}

// The file holds the script and six text fields but no tree. OpenCSD compiles the script again, so
// the trees can only be equal if both sides use the same environment.
TEST(SessionFile, RoundTripThroughTheCompiler)
{
    SessionEnvironment env = environment();
    const QString script = "&EN\r\n#{\"Demo\"},(0x10000001),1,0,0\r\n;Comment with € and é\r\n"
                           "\"a.txt\"-\"!:\\a.txt\"\r\n";
    SessionState s;
    s.TargetPlatform = 0;
    ASSERT_TRUE(compileInto(s, script, env));
    ASSERT_GT(s.tree.count(), 0);
    s.ProjectName = "Name";
    s.ProjectDescription = "Line one\r\nLine two";
    s.ProjectOwner = "Owner";
    s.TargetSisFile = "/out/demo.sis";
    s.LastBuilt = "12/12/2026 10:00:00";
    s.IsStubSis = true;
    s.SignatureAlgorithm = 1;
    // Set to false so that the check after saving shows SaveCSD itself marking the session as
    // saved.
    s.IsSessionSaved = false;
    const QString path = cvtest::testDir() + "/demo.csd";
    ASSERT_TRUE(SaveCSD(s, path, s.SessionScript));
    EXPECT_TRUE(s.IsSessionSaved);
    EXPECT_EQ(s.PlatformCaption, "Series60 1st and 2nd Edition");

    SessionState live;
    // Differs from the saved platform, so the 0 found after loading has to come from the file's
    // header digit.
    live.TargetPlatform = 1;
    live.ProjectName = "other";
    ASSERT_TRUE(OpenCSD(live, path, env));
    EXPECT_EQ(live.SessionScript, s.SessionScript);
    EXPECT_EQ(live.tree, s.tree);
    EXPECT_EQ(live.ProjectName, s.ProjectName);
    EXPECT_EQ(live.ProjectDescription, s.ProjectDescription);
    EXPECT_EQ(live.ProjectOwner, s.ProjectOwner);
    EXPECT_EQ(live.TargetSisFile, s.TargetSisFile);
    EXPECT_EQ(live.state.AppUid, s.state.AppUid);
    EXPECT_EQ(live.LastBuilt, s.LastBuilt);
    EXPECT_EQ(live.TargetPlatform, 0);
    EXPECT_EQ(live.FileSoftMajor, 4);
    EXPECT_EQ(live.FileSoftMinor, 5);
    EXPECT_EQ(live.SessionFilePath, path);
    EXPECT_EQ(live.SessionTabCaption, "demo.csd");
    // Not in the format: the stub flag and the signing algorithm keep the
    // open session's values.
    EXPECT_FALSE(live.IsStubSis);
    EXPECT_EQ(live.SignatureAlgorithm, 0);
}

// Saving is refused when the file could not give back the same text. Each case must name the part
// at fault, leave no file behind and not mark the session as saved.
TEST(SessionFile, RefusesWhatWouldReadBackDifferently)
{
    struct Case {
        const char *name;
        std::function<void(SessionState &, QString &)> set;
        const char *names;
    };
    // Lengths and starts have four hex digits, so 65535 is the largest value. A field of 65536
    // characters is one too long.
    const Case cases[] = {
        {"script outside the code page", [](SessionState &, QString &sc) { sc = QString::fromUtf8(";ﾅｿﾄ.txt"); },
         "the script"},
        {"NUL in the script", [](SessionState &, QString &sc) { sc = QString(QChar(0)); }, "the script"},
        {"owner outside the code page", [](SessionState &s, QString &) { s.ProjectOwner = QString::fromUtf8("Ω"); },
         "the project owner"},
        {"field too long", [](SessionState &s, QString &) { s.ProjectDescription = QString(65536, 'd'); },
         "the project description"},
        {"field begins too late",
         [](SessionState &s, QString &) {
             // Both lengths fit in four digits by themselves, and the description starts at 40062.
             // The owner would start at 62 + 40000 + 30000 = 70062, which does not fit, so the
             // message names the owner although that field is empty.
             s.ProjectName = QString(40000, 'n');
             s.ProjectDescription = QString(30000, 'd');
         },
         "the project owner"},
    };
    for (const Case &c : cases) {
        SessionState s;
        QString script = ";ok";
        c.set(s, script);
        const QString path = cvtest::testDir() + "/refused.csd";
        ScriptedInteraction ui;
        s.IsSessionSaved = false;
        EXPECT_FALSE(SaveCSD(s, path, script)) << c.name;
        ASSERT_EQ(ui.messages.size(), 1) << c.name;
        EXPECT_TRUE(ui.messages[0].text.contains(QString::fromLatin1(c.names))) << c.name << ui.messages[0].text.toStdString();
        EXPECT_FALSE(QFile::exists(path)) << c.name;
        EXPECT_FALSE(s.IsSessionSaved) << c.name;
    }
    // Content above the readers' cap is refused.
    {
        SessionState s;
        QByteArray file;
        QString refusal;
        // The content is 61 + 100 = 161 characters, or 322 bytes, which lies between the two
        // limits tried here.
        EXPECT_FALSE(buildSessionFile(s, QString(100, 'x'), &file, &refusal, 200));
        EXPECT_TRUE(refusal.contains("too large"));
        EXPECT_TRUE(buildSessionFile(s, QString(100, 'x'), &file, &refusal, 400));
    }
    // The longest field that fits is written.
    SessionState fits;
    // The name has 65473 characters and starts at 62, so the fields after it start at 65535,
    // exactly FFFF. One more character would push their start out of range.
    fits.ProjectName = QString(65535 - 62, 'n');
    QByteArray file;
    QString refusal;
    EXPECT_TRUE(buildSessionFile(fits, "", &file, &refusal)) << refusal.toStdString();
}

TEST(SessionFile, ReadingFilesOfOtherWritersAndDamagedFiles)
{
    SessionEnvironment env = environment();
    const QString fields = "NameDescOwner/t.sis0x1when";
    const QString body = tableOf({"Name", "Desc", "Owner", "/t.sis", "0x1", "when"}) + fields + ";hello";
    const QString good = "Corvane040500" + body;
    const QString path = cvtest::testDir() + "/x.csd";

    // Offsets of another writer, other version digits: read all the same.
    {
        // The reader is not told these offsets, 20 for the header and 3 for the content, and so
        // has to work them out from the file.
        ASSERT_TRUE(cvtest::writeFile(path, handMade("Corvane123456" + body, 20, 3)));
        SessionState live;
        ScriptedInteraction ui;
        ASSERT_TRUE(OpenCSD(live, path, env));
        EXPECT_EQ(live.ProjectOwner, "Owner");
        EXPECT_EQ(live.TargetSisFile, "/t.sis");
        EXPECT_EQ(live.LastBuilt, "when");
        // The six digits after the signature are read in pairs: 123456 gives 12, 34 and 56.
        EXPECT_EQ(live.FileSoftMajor, 12);
        EXPECT_EQ(live.FileSoftBuild, 56);
        EXPECT_EQ(live.TargetPlatform, 1);
        // Trimming leaves aside the line end that the loaded script may carry after its last
        // statement.
        EXPECT_EQ(live.SessionScript.trimmed(), ";hello");
        EXPECT_TRUE(ui.messages.isEmpty());
    }

    const QString invalid = invalidSessionMessage(path);
    QByteArray goodFile = handMade(good, 7, 0);
    // Holds the content as it looks when inflated, with offset 0, because the cases below need its
    // exact length for the headers and messages.
    QByteArray inflated;
    for (char b : cp1252::encode(good)) {
        inflated.append(b);
        inflated.append('\0');
    }
    // Makes a file that is correct apart from the length it declares. Unlike the package file,
    // where the length is only a hint, this format fails when the declared size is too small.
    auto withDeclared = [&](qint64 n) {
        return handMade(good, 7, 0, "CSD" + QByteArray::number(n, 16).toUpper().rightJustified(8, '0') + "0");
    };
    struct Case {
        const char *name;
        QByteArray bytes;
        QString message;
    };
    // The corruption message gives the size of the stream that is left: goodFile.size() less the
    // 12 header bytes and the 3 cut off, hence 15. In the case with the moved first field, 003F is
    // 63 instead of 62.
    const Case cases[] = {
        {"wrong tag", handMade(good, 7, 0, "CSX000000000"), invalid},
        {"signature in lower case", handMade("corvane040500" + body, 7, 0), invalid},
        {"first field not at 62", handMade("Corvane040500" + QString("0004003F") + body.mid(8), 7, 0), invalid},
        {"version digits that are no digits", handMade("Corvane04x500" + body, 7, 0), invalid},
        {"shorter than the header", goodFile.left(8), invalid},
        {"declared length too small", withDeclared(inflated.size() - 2),
         "Internal Error: Buffer too small, expected memory allocate " + QString::number(inflated.size() - 2)},
        {"declared length over the cap", withDeclared(kInflateCap + 1), invalid},
        {"stream cut short", goodFile.left(goodFile.size() - 3),
         "Error to open file: Input file corrupted, expected file size " + QString::number(goodFile.size() - 15)},
        {"content too short for its table", handMade("Corvane040500", 7, 0), invalid},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(cvtest::writeFile(path, c.bytes));
        // The live session gets values that none of the files contain, so even one field copied
        // before the refusal would show.
        SessionState live;
        live.ProjectName = "kept";
        live.SessionScript = ";live\r\n";
        live.TargetPlatform = 1;
        ScriptedInteraction ui;
        EXPECT_FALSE(OpenCSD(live, path, env)) << c.name;
        ASSERT_EQ(ui.messages.size(), 1) << c.name;
        EXPECT_EQ(ui.messages[0].text, c.message) << c.name;
        EXPECT_EQ(live.ProjectName, "kept") << c.name;
        EXPECT_EQ(live.SessionScript, ";live\r\n") << c.name;
        EXPECT_EQ(live.TargetPlatform, 1) << c.name;
    }
}
