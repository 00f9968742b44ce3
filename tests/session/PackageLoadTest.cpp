// Saving and loading whole package files: round trips, and damaged files
// that must leave the open session as it was.

#include "SessionTestSupport.h"
#include "TestSupport.h"

#include "platform/UserInteraction.h"
#include "session/PackageFile.h"
#include "session/PackageFileFormat.h"
#include "session/ZlibBuffer.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace session;
using namespace sessiontest;

namespace {

// Builds a session with content in the script, the tree, the info values and the signing data, so
// that the round trip has something to lose in each of them.
SessionState richSession()
{
    // The IF, ELSE and ENDIF entries give the tree some depth, the '<' and '>' in the file name
    // need escaping, and the last id is an unfamiliar one that has to pass through unchanged.
    SessionState s = sessionOf({{"Comment", ";start"},
                                {"Languages", "&EN,FR"},
                                {"Header", "#{\"A\",\"B\"},(0x10000001),1,2,3"},
                                {"IF", "IF exists(\"c:\\sys\\bin\\x.exe\")"},
                                {"Copy File", "\"a<b>.txt\"-\"!:\\a.txt\""},
                                {"ELSE", "ELSE"},
                                {"Digital Signature", "*\"k.key\",\"c.cer\",KEY=\"secret\""},
                                {"ENDIF", "ENDIF"},
                                {"Strange Tag", "kept as it is"}});
    s.TargetPlatform = 1;
    // Each count must agree with the length of its list. The reader takes only as many lines as
    // the count says, so a lower number would cut the list on loading and break the comparison.
    s.state.LanguageCount = 2;
    s.state.LanguageStatement = "&EN,FR";
    s.state.LanguageCodes = {"EN", "FR"};
    s.state.LanguageNames = {"British English", "French"};
    s.state.ComponentNames = {"A", "B"};
    s.state.HeaderCount = 1;
    // Repeats the statement of the Header entry above. The info values and the tree each hold a
    // copy, and the two are saved separately.
    s.state.HeaderStatement = "#{\"A\",\"B\"},(0x10000001),1,2,3";
    s.state.AppUid = "0x10000001";
    s.state.VersionMajor = "1";
    s.state.VersionMinor = "2";
    s.state.VersionBuild = "3";
    s.state.ProductIdStatement = "";
    s.state.ProductUid = "";
    s.state.DependencyCount = 1;
    s.state.DependencyStatements = {"(0x2),1,0,0,{\"dep\"}"};
    s.state.SignatureCount = 1;
    // These three match the parts of the Digital Signature entry above, so the state and the tree
    // describe the same signing.
    s.state.KeyFile = "k.key";
    s.state.CertificateFile = "c.cer";
    s.state.KeyPassword = "secret";
    s.SignatureAlgorithm = 1;
    s.IsStubSis = true;
    s.ProjectName = "Name";
    // The line break is a full CR LF on purpose. A lone CR or LF would come back as CR LF and the
    // values would no longer be equal.
    s.ProjectDescription = "Two\r\nlines <here> & there";
    s.ProjectOwner = "Owner";
    s.LastBuilt = "2026-12-12 10:00";
    s.TargetSisFile = "/out/x.sisx";
    return s;
}

} // namespace

// Saves one session and loads it into another that already holds different content, which shows
// both what a load replaces and what it leaves alone.
TEST(PackageFileLoad, RoundTripKeepsScriptTreeValuesAndSigning)
{
    SessionState s = richSession();
    const QString path = cvtest::testDir() + "/round.cpf";
    ASSERT_TRUE(SaveXML(s, path, "0.1"));
    // Saving also records the writer version in the session: "0.1" becomes 0 and 1. The comparison
    // of info values below needs this, because the loaded session gets the same two numbers from
    // the file.
    EXPECT_EQ(s.FileSoftMajor, 0);
    EXPECT_EQ(s.FileSoftMinor, 1);

    // The values set here differ from the defaults and from the saved session, so each later check
    // can tell kept from replaced and from reset.
    SessionState live = commentSession({";other"});
    live.TargetSisFile = "/kept.sis";
    live.UndoIndex = 7;
    live.UndoTop = 9;
    live.IsSessionSaved = false;
    ASSERT_TRUE(OpenXML(live, path, cv::compiler::EntryColours{}));

    EXPECT_EQ(live.SessionScript, s.SessionScript);
    ASSERT_EQ(live.tree.count(), s.tree.count());
    // Tree positions run from 1 to count() inclusive.
    for (int i = 1; i <= s.tree.count(); ++i) {
        EXPECT_EQ(live.tree.entry(i).id, s.tree.entry(i).id) << i;
        EXPECT_EQ(live.tree.entry(i).kind, s.tree.entry(i).kind) << i;
        EXPECT_EQ(live.tree.node(i).statement, s.tree.node(i).statement) << i;
        // The depth is checked as well as the statements because nesting is not written to the
        // file. It has to be rebuilt from the order of the IF, ELSE and ENDIF entries.
        EXPECT_EQ(live.tree.depth(i), s.tree.depth(i)) << i;
    }
    EXPECT_EQ(infoValuesOf(live), infoValuesOf(s));
    // The password is checked apart from the info values, so that signing with the loaded session
    // does not depend on what infoValuesOf happens to compare.
    EXPECT_EQ(live.state.KeyPassword, "secret");
    // Not in the format: the target SIS file keeps the open session's value;
    // the undo position starts afresh; the session is named after the file.
    EXPECT_EQ(live.TargetSisFile, "/kept.sis");
    EXPECT_EQ(live.UndoIndex, 0);
    EXPECT_EQ(live.UndoTop, 0);
    EXPECT_EQ(live.SessionFilePath, path);
    EXPECT_EQ(live.SessionTabCaption, "round.cpf");
    // The save state is the caller's.
    EXPECT_FALSE(live.IsSessionSaved);

    // Saving twice without a change gives the same bytes.
    const QString again = cvtest::testDir() + "/again.cpf";
    // Nothing that varies from run to run, such as the time of saving, may get into the file, and
    // the first save must not have changed the session in a way that alters the second.
    ASSERT_TRUE(SaveXML(s, again, "0.1"));
    EXPECT_EQ(cvtest::readFile(again), cvtest::readFile(path));
}

// The same round trip, but with a tree made by the real compiler instead of by hand, so the loaded
// nodes are compared with what compilation produces.
TEST(PackageFileLoad, CompiledSessionRoundTrip)
{
    cv::compiler::ScriptCompiler compiler;
    SessionEnvironment env;
    env.compiler = &compiler;
    SessionState s;
    s.TargetPlatform = 1;
    // Covers languages, header, vendor names, product and package dependencies, signing, a
    // condition with an ELSE branch and comments. The localised parts carry two names each because
    // &EN,FR declares two languages.
    const QString script = ";Symbian OS 9.x\r\n&EN,FR\r\n#{\"Demo\",\"Demo FR\"},(0xE0000001),1,2,3,TYPE=SA\r\n"
                           "%{\"Vendor EN\",\"Vendor FR\"}\r\n:\"Vendor\"\r\n"
                           "[0x101F7961],0,0,0,{\"Series60ProductID\",\"Series60ProductID\"}\r\n"
                           "(0x10000002),1,0,0,{\"Dep\",\"Dep\"}\r\n"
                           "*\"key.key\",\"cert.cer\",KEY=\"pass word\"\r\n"
                           "IF exists(\"c:\\sys\\bin\\a.exe\")\r\n\"a.txt\"-\"!:\\a.txt\"\r\n"
                           "ELSE\r\n\"b.txt\"-\"!:\\b.txt\",FR,RI\r\nENDIF\r\n;done <here> & there\r\n";
    ASSERT_TRUE(compileInto(s, script, env));
    // Guards against an empty comparison: if compilation produced hardly any nodes, the loop below
    // would pass without testing much.
    ASSERT_GE(s.tree.count(), 10);
    // These three texts are not part of the script, so they reach the file only as info values.
    s.ProjectName = "Demo project";
    s.ProjectDescription = "first\r\nsecond";
    s.LastBuilt = "today";
    const QString path = cvtest::testDir() + "/compiled.cpf";
    ASSERT_TRUE(SaveXML(s, path, "0.1"));

    SessionState live;
    ASSERT_TRUE(OpenXML(live, path, cv::compiler::EntryColours{}));
    EXPECT_EQ(live.SessionScript, s.SessionScript);
    ASSERT_EQ(live.tree.count(), s.tree.count());
    for (int i = 1; i <= s.tree.count(); ++i) {
        // Images and keys of restored nodes follow restoration's own rules;
        // statements, kinds and nesting are the compiled ones.
        EXPECT_EQ(live.tree.node(i).kind, s.tree.node(i).kind) << i;
        EXPECT_EQ(live.tree.node(i).statement, s.tree.node(i).statement) << i;
        // Equal parents at each position mean equal nesting, since the nodes are compared in the
        // same order.
        EXPECT_EQ(live.tree.node(i).parent, s.tree.node(i).parent) << i;
        EXPECT_EQ(live.tree.node(i).foreColour, s.tree.node(i).foreColour) << i;
    }
    EXPECT_EQ(infoValuesOf(live), infoValuesOf(s));
    // The three signing values match the script's signing line, and the blank inside the password
    // has to survive.
    EXPECT_EQ(live.state.KeyFile, "key.key");
    EXPECT_EQ(live.state.CertificateFile, "cert.cer");
    EXPECT_EQ(live.state.KeyPassword, "pass word");
    // TargetSisFile is not held by the format; it keeps the session's own.
    EXPECT_EQ(live.TargetSisFile, SessionState{}.TargetSisFile);
}

// Covers what a save does to its target: it replaces an existing file entirely, refuses a body too
// large to be read back, and reports a path it cannot write.
TEST(PackageFileLoad, SaveReplacesTheFileWhole)
{
    const QString path = cvtest::testDir() + "/x.cpf";
    // The old file is far longer than the new one. If saving only wrote over its beginning,
    // thousands of 'z' bytes would remain behind the stream and the size check below would fail.
    ASSERT_TRUE(cvtest::writeFile(path, QByteArray(100000, 'z')));
    SessionState s = commentSession({";a"});
    ASSERT_TRUE(SaveXML(s, path, "0.1"));
    QByteArray bytes = cvtest::readFile(path);
    EXPECT_LT(bytes.size(), 1000);
    EXPECT_EQ(bytes.left(4), QByteArray("CPF0"));

    // A body above the readers' cap is refused, not written.
    QByteArray refused;
    QString error;
    SessionState big = commentSession({";a"});
    QByteArray body;
    // The same session is first built without a lowered limit, which shows that the refusal on the
    // next line comes from the limit alone.
    ASSERT_TRUE(buildPackageFile(big, packageTag(), "0.1", &body, &error));
    // The last argument lowers the cap to 100 bytes. The XML declaration and the root element
    // alone are longer than that, so even this tiny session is too large.
    EXPECT_FALSE(buildPackageFile(big, packageTag(), "0.1", &refused, &error, 100));
    EXPECT_FALSE(error.isEmpty());

    // A target in a folder that does not exist: the message, no file.
    ScriptedInteraction ui;
    EXPECT_FALSE(SaveXML(s, cvtest::testDir() + "/missing/x.cpf", "0.1"));
    EXPECT_EQ(ui.messages.size(), 1);
}

// OpenXML must finish reading and checking before it changes the live session. Each case fails at
// a different stage (header, tag, inflating, XML, item values), and after each one the session
// must be as before, with exactly one message shown.
TEST(PackageFileLoad, DamagedFilesLeaveTheSessionAsItWas)
{
    SessionState source = commentSession({";saved"});
    QByteArray good;
    QString error;
    ASSERT_TRUE(buildPackageFile(source, packageTag(), "0.1", &good, &error));
    const QByteArray stream = good.mid(kCpfHeaderSize);

    // Keeps the good tag and length digits and changes only what follows, so a failure can be put
    // down to the stream.
    auto withStream = [&](const QByteArray &s) { return good.left(kCpfHeaderSize) + s; };
    // Wraps any text in a correct frame, which lets a case get past the header and the inflater
    // and fail in the XML or its values.
    auto xmlFile = [&](const QByteArray &xml) {
        bool ok = false;
        return frameBody(packageTag(), xml, &ok);
    };
    QByteArray damagedStream = stream;
    // Inverts all eight bits of the middle byte, so the damage lies inside the stream and not at
    // its end.
    damagedStream[damagedStream.size() / 2] = static_cast<char>(damagedStream[damagedStream.size() / 2] ^ 0xFF);
    // One byte more than the cap is enough to be refused. Blanks compress very well, so the file
    // itself stays small.
    QByteArray hugeBody = compressWhole(QByteArray(kInflateCap + 1, ' ')).bytes;
    QByteArray tooBig = good.left(kCpfHeaderSize) + hugeBody;
    // This is well-formed XML, so parsing succeeds and the refusal comes later, from the count
    // that is not a number. It is the case closest to changing the session halfway through a load.
    QByteArray badNumber = xmlFile("<?xml version=\"1.0\"?><R><Info ID=\"TotalLang\">\r\nmany\r\n</Info></R>");

    const QString invalid = "\r\nInvalid Corvane Package File.";
    // The expected text takes one of three forms: path in front plus the invalid-file text, a
    // complete message, or a fixed start followed by wording that belongs to the XML reader and so
    // cannot be compared exactly.
    struct Case {
        const char *name;
        QByteArray bytes;
        const char *fileName;
        QString message; // the path is put in front for the invalid-file cases
        bool pathFirst;
        bool readerTextFollows = false; // the XML reader's description ends the message
    };
    // The size in the corruption messages is that of the compressed stream actually present,
    // without the 12 header bytes. For the stream cut by 4 bytes it is stream.size() - 4. The
    // capitals case shows that the tag test ignores the case of the .cpf ending.
    const Case cases[] = {
        {"shorter than the header", good.left(11), "a.cpf", invalid, true},
        {"empty", QByteArray(), "a.cpf", invalid, true},
        {"wrong tag", "XPF0" + good.mid(4), "a.cpf", invalid, true},
        {"wrong tag, name in capitals", "XPF0" + good.mid(4), "A.CPF", invalid, true},
        {"stream cut short", withStream(stream.left(stream.size() - 4)), "a.cpf",
         "Error to open file: Input file corrupted, expected file size " + QString::number(stream.size() - 4), false},
        {"stream damaged", withStream(damagedStream), "a.cpf",
         "Error to open file: Input file corrupted, expected file size " + QString::number(damagedStream.size()),
         false},
        {"not xml", xmlFile("this is <not xml"), "a.cpf", "Parser Error: ", false, true},
        {"document cut off", xmlFile("<?xml version=\"1.0\"?><R><Info ID=\"TotalLang\">\r\n1\r\n"), "a.cpf",
         "Parser Error: ", false, true},
        {"body over the cap", tooBig, "a.cpf", invalid, true},
        {"count that is no number", badNumber, "a.cpf", invalid, true},
    };
    for (const Case &c : cases) {
        const QString path = cvtest::testDir() + "/" + c.fileName;
        ASSERT_TRUE(cvtest::writeFile(path, c.bytes));
        // A new session for each case, with values that differ from the defaults, so that a reset
        // would be noticed as well as a partial load.
        SessionState live = commentSession({";live"});
        live.ProjectName = "still here";
        live.UndoIndex = 4;
        live.UndoTop = 5;
        live.SessionFilePath = "/live.cpf";
        ScriptedInteraction ui;
        EXPECT_FALSE(OpenXML(live, path, cv::compiler::EntryColours{})) << c.name;
        ASSERT_EQ(ui.messages.size(), 1) << c.name;
        // Messages are compared letter by letter, so the spelling here has to follow the program's
        // text exactly.
        QString expected = c.pathFirst ? "Error openning file, " + path + c.message : c.message;
        if (c.readerTextFollows) {
            EXPECT_TRUE(ui.messages[0].text.startsWith(expected)) << c.name;
            // Asks for more than three characters after the fixed start, so that an empty or
            // nearly empty description from the reader does not pass.
            EXPECT_GT(ui.messages[0].text.size(), expected.size() + 3) << c.name;
        } else {
            EXPECT_EQ(ui.messages[0].text, expected) << c.name;
        }
        EXPECT_EQ(ui.messages[0].icon, MsgIcon::Critical);
        EXPECT_EQ(live.SessionScript, ";live\r\n") << c.name;
        EXPECT_EQ(live.ProjectName, "still here") << c.name;
        EXPECT_EQ(live.UndoIndex, 4) << c.name;
        EXPECT_EQ(live.SessionFilePath, "/live.cpf") << c.name;
        // Removes the file because nearly all cases use the same name, and on a file system that
        // ignores case "A.CPF" would be that file too.
        QFile::remove(path);
    }
}

// The counterpart of the damage test: oddities that must not stop a load or cause a message.
TEST(PackageFileLoad, TolerantReading)
{
    // ENDIF and ELSE stand here without an IF before them, which a correct script would not have.
    SessionState source = sessionOf({{"ENDIF", "ENDIF"}, {"ELSE", "ELSE"}, {"Comment", ";x"}});
    QByteArray good;
    QString error;
    ASSERT_TRUE(buildPackageFile(source, packageTag(), "0.1", &good, &error));
    QByteArray wrongDigits = good;
    // Bytes 4 to 11 hold the length digits. They may be nonsense because the length serves only as
    // a hint when inflating.
    for (int i = 4; i < 12; ++i)
        wrongDigits[i] = 'Z';

    struct Case {
        const char *name;
        QByteArray bytes;
        const char *fileName;
    };
    // For a .cpf name only the first three characters of the tag, "CPF", have to match. A file
    // with another ending is taken on the strength of its stream and XML alone.
    const Case cases[] = {
        {"any fourth tag character", "CPF9" + good.mid(4), "a.cpf"},
        {"length digits that are wrong", wrongDigits, "a.cpf"},
        // Only a name ending in .cpf has its tag tested.
        {"other name, other tag", "ZZZZ" + good.mid(4), "a.bin"},
    };
    for (const Case &c : cases) {
        const QString path = cvtest::testDir() + "/" + c.fileName;
        ASSERT_TRUE(cvtest::writeFile(path, c.bytes));
        SessionState live;
        ScriptedInteraction ui;
        EXPECT_TRUE(OpenXML(live, path, cv::compiler::EntryColours{})) << c.name;
        EXPECT_TRUE(ui.messages.isEmpty()) << c.name;
        // Bad nesting is no damage: every item is a node.
        EXPECT_EQ(live.SessionScript, "ENDIF\r\nELSE\r\n;x\r\n") << c.name;
        EXPECT_EQ(live.tree.count(), 3) << c.name;
    }
}
