// The builders of the embedded SIS, show-text, remove, comment, option-list
// and capabilities pages, their box filters and the SIS picker's reading:
// every composed statement must compile back to the entry it stands for.

#include "CompileBack.h"
#include "TestSupport.h"
#include "PhoneTargets.h"
#include "entryeditor/CopyPage.h"
#include "entryeditor/CapabilitiesPage.h"
#include "entryeditor/EmbeddedSisPage.h"
#include "entryeditor/OptionList.h"
#include "entryeditor/Placement.h"
#include "entryeditor/ShowTextPage.h"
#include "entryeditor/TextPages.h"
#include "pkg/parsers/StatementTables.h"
#include "sis/legacy/LegacySisReader.h"
#include "sis/sisx/SisxReader.h"
#include "sis/sisx/writer/SisxWriter.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace entryeditor;
using cv::compiler::EntryKind;
using cvtest::compileAlone;
using cvtest::compileNodes;
using cvtest::languageStatement;

namespace {

// The first two names hold what could trip the parser: blanks and parentheses, which are statement
// syntax outside quotes, and half-width katakana outside ASCII. The plain name shows whether a
// failure comes from the name or from the statement's form.
const QStringList kNames = {"/pkgs/my game (v2)/game.sis", "/pkgs/ﾅｿﾄ.sis", "/pkgs/plain.sis"};

// Gives one row per session language, with the source left blank for the test to fill. The names
// are taken in order from kLanguageNames, so `languages` must not exceed that list. The refusal
// tests rely on the order English, French, German.
QVector<LanguageRow> rows(int languages)
{
    QVector<LanguageRow> r;
    for (int i = 0; i < languages; ++i)
        r.append({QString(), cvtest::kLanguageNames.at(i)});
    return r;
}

// Fills the language rows with name0, name1 ... and gives them as the
// language form lists them: each quoted after `prefix`, blank-separated, in
// braces.
QString fillLanguageForm(QVector<LanguageRow> &rows, int languages, const QString &name, const QString &prefix)
{
    // The number goes after the whole name, extension included: with "/a.sis", two languages and
    // the prefix "@" the result is {@"/a.sis0" @"/a.sis1"}. Distinct names let a swapped or
    // repeated row show up. The rows are changed in place, so call this before the builder reads
    // them, and with at least `languages` rows.
    QStringList parts;
    for (int i = 0; i < languages; ++i) {
        rows[i].source = name + QString::number(i);
        parts << prefix + "\"" + rows[i].source + "\"";
    }
    return "{" + parts.join(" ") + "}";
}

// The statement compiles alone to one node of `kind` holding the composed
// text trimmed (shortened on Symbian 9 as the parsers shorten it), and the
// placement's own check agrees.
void expectCompilesBack(const QString &statement, int platform, int languages, EntryKind kind, int pageKind,
                        std::optional<cv::parsers::ShorteningRows> shortening = std::nullopt)
{
    // The ASSERT below leaves only this helper when nothing compiles. The calling test goes on
    // with its next combination, which is why the messages carry the statement and the platform.
    const auto node = compileAlone(statement, platform, languages);
    ASSERT_TRUE(node) << statement.toStdString() << " platform " << platform;
    EXPECT_EQ(node->kind, kind) << statement.toStdString();
    // The builders end most statements with blanks, which the compiled node does not keep.
    QString expected = statement.trimmed();
    // Platform 1 is Symbian 9. On platform 0 the text is expected back unshortened even when the
    // caller passes shortening rows.
    if (platform == 1 && shortening)
        expected = cv::parsers::applySymbian9Shortening(expected, *shortening);
    EXPECT_EQ(node->statement, expected);
    // The check gets the statement untrimmed, just as the builder gave it, because that is the
    // text a placement would splice in.
    EXPECT_TRUE(statementCompilesBack({statement, pageKind, platform, languageStatement(languages)}))
        << statement.toStdString();
}

} // namespace

// ---------------------------------------------------------------- embedded SIS

TEST(EmbeddedSisPage, StatementsOnBothPlatformsCompileBackWhole)
{
    // Two platforms, two language counts and three names make twelve rounds, each building the
    // single form and the language form.
    for (int platform : {0, 1})
        for (int languages : {1, 3})
            for (const QString &name : kNames) {
                EmbeddedSisPageValue plain;
                plain.LanguageCount = languages;
                plain.rows = rows(languages);
                plain.source = name;
                plain.uid = "0x2000ABCD";
                const PageBuild p = buildEmbeddedSisStatement(plain);
                EXPECT_EQ(p.statement, "@\"" + name + "\",(0x2000ABCD)  ");
                expectCompilesBack(p.statement, platform, languages, EntryKind::EmbeddedSis, 2);

                // The copy keeps `source` filled. The expected text below holds only the row
                // names, so the language form must take its files from the rows and ignore the
                // single box.
                EmbeddedSisPageValue lang = plain;
                lang.languageDependent = true;
                const QString files = fillLanguageForm(lang.rows, languages, name, "@");
                const PageBuild l = buildEmbeddedSisStatement(lang);
                EXPECT_EQ(l.statement, files + ",(0x2000ABCD)  ");
                expectCompilesBack(l.statement, platform, languages, EntryKind::LangEmbeddedSis, 2);
            }
}

TEST(EmbeddedSisPage, RefusalsAndTheUidAsTheBoxHoldsIt)
{
    // With languageDependent left unset, only the single source box counts, so the message speaks
    // of the default language although three language rows exist.
    EmbeddedSisPageValue v;
    v.LanguageCount = 3;
    v.rows = rows(3);
    EXPECT_EQ(buildEmbeddedSisStatement(v).refusal, "Please specify SIS file for default language");
    v.languageDependent = true;
    v.rows[1].source = "/b.sis"; // the first empty row is named, not a later one
    EXPECT_EQ(buildEmbeddedSisStatement(v).refusal, "Please specify SIS file for English language");
    v.rows[0].source = "/a.sis";
    // Rows 0 and 1 are filled now, so the search for an empty one stops at row 2.
    EXPECT_EQ(buildEmbeddedSisStatement(v).refusal, "Please specify SIS file for German language");
    // A refusal must come with an empty statement, which the placement treats as nothing to place.
    EXPECT_TRUE(buildEmbeddedSisStatement(v).statement.isEmpty());

    // No session languages: the language form has nothing to list.
    EmbeddedSisPageValue none;
    none.languageDependent = true;
    // The single box is filled so that the refusal can only come from the absent languages, not
    // from a missing file.
    none.source = "/a.sis";
    EXPECT_EQ(buildEmbeddedSisStatement(none).refusal, NoLanguageMessage);

    // The builder writes the UID box as it stands, "0x" alone included.
    EmbeddedSisPageValue bare;
    bare.source = "/a.sis";
    bare.uid = "0x";
    EXPECT_EQ(buildEmbeddedSisStatement(bare).statement, "@\"/a.sis\",(0x)  ");
}

// The filter works in two steps. It first drops the PKG syntax characters, then accepts what is
// left only if it is "0x" or "0X" followed by hex digits or by nothing. Anything else is replaced
// whole by 0x01000000: "0x12g4" does not become "0x124", while "0x12\"34" loses its quote and
// passes as 0x1234.
TEST(EmbeddedSisPage, UidFilter)
{
    struct Case { const char *typed; const char *kept; };
    const Case cases[] = {
        {"0x2000ABCD", "0x2000ABCD"},
        {"0X1a2b", "0X1a2b"},            // either case, kept as typed
        {"0x", "0x"},
        {"", "0x01000000"},
        {"0x01000000g", "0x01000000"},   // a letter beyond F
        {"0x12g4", "0x01000000"},
        {"1234", "0x01000000"},
        {"x0", "0x01000000"},
        {"0x 12", "0x01000000"},         // a blank is no digit
        {"0x12\"34", "0x1234"},          // the PKG syntax characters go first
        {"(0x12)", "0x12"},
        {"0x@,#!*;[]{}|'AB", "0xAB"},
        {"\"", "0x01000000"},
    };
    for (const Case &c : cases) {
        const QString once = sisUidFilter(QString::fromUtf8(c.typed));
        EXPECT_EQ(once, QString::fromUtf8(c.kept)) << c.typed;
        EXPECT_EQ(sisUidFilter(once), once) << c.typed; // running again changes nothing
    }
    // Leaving the box fills in the default only when it is empty. A lone "0x" stays, which is how
    // the builder can come to write (0x).
    EXPECT_EQ(sisUidLostFocus(""), "0x01000000");
    EXPECT_EQ(sisUidLostFocus("0x"), "0x");
    EXPECT_EQ(sisPickerFilter(1), "SIS Files(.sis,.sisx) (*.sis *.SIS *.sisx *.SISX)");
    EXPECT_EQ(sisPickerFilter(0), "SIS Files(.sis) (*.sis *.SIS)");
}

namespace {

// Gives bare file names sorted by name. Names starting with "malformed-" are left out because the
// caller expects each listed file to be accepted. The suffix test ignores case but does not match
// ".sisx".
QStringList fixtureNames(const QString &folder)
{
    QStringList out;
    for (const QString &n : QDir(cvtest::fixture(folder)).entryList(QDir::Files, QDir::Name))
        if (n.endsWith(".sis", Qt::CaseInsensitive) && !n.startsWith("malformed-"))
            out << n;
    return out;
}

// Brings two spellings of a UID to one form so that only the digits are compared: "2000abcd" gains
// its prefix, becomes "0X2000ABCD" in capitals and ends as "0x2000ABCD". Hex digits contain no X,
// so the replacement touches the prefix alone.
QString hexUid(QString uid)
{
    if (!uid.startsWith("0x", Qt::CaseInsensitive))
        uid = "0x" + uid;
    return uid.toUpper().replace("0X", "0x");
}

} // namespace

TEST(EmbeddedSisPage, PickedPackagesGiveTheUidOurReadersReport)
{
    CV_REQUIRE_FIXTURES();
    const QStringList old = fixtureNames("sis");
    // An empty folder would leave the loop without a round and the test would pass having checked
    // nothing.
    ASSERT_FALSE(old.isEmpty());
    for (const QString &n : old) {
        const QString path = cvtest::fixture("sis/" + n);
        const auto read = sis::legacy::openLegacySisFile(path, {});
        // hexUid turns an empty text into "0x", so two missing UIDs would compare equal below.
        // This check rules that out.
        ASSERT_FALSE(read.header.SisAppUidText.isEmpty()) << n.toStdString();
        const SisPick pick = readPickedSis(path, 0);
        EXPECT_EQ(pick.outcome, SisPick::Outcome::Accepted) << n.toStdString();
        EXPECT_EQ(hexUid(pick.uid), hexUid(read.header.SisAppUidText)) << n.toStdString();
        EXPECT_FALSE(pick.stub);
        // The same file on the other platform must be Refused, not Invalid: it is recognised as a
        // package, only of the wrong generation for the session.
        const SisPick other = readPickedSis(path, 1);
        EXPECT_EQ(other.outcome, SisPick::Outcome::Refused);
        EXPECT_EQ(other.message, "You can not embedded Pre-Symbian 9.x SIS file in to Symbian 9.x SIS file");
    }
    const QStringList sisx = fixtureNames("sisx");
    ASSERT_FALSE(sisx.isEmpty());
    for (const QString &n : sisx) {
        const QString path = cvtest::fixture("sisx/" + n);
        const auto read = sisx::openSisxFile(path, {});
        ASSERT_FALSE(read.packageUids.isEmpty()) << n.toStdString();
        const SisPick pick = readPickedSis(path, 1);
        EXPECT_EQ(pick.outcome, SisPick::Outcome::Accepted) << n.toStdString();
        // The reader gives a list of package UIDs, and the picker must report the first of them.
        EXPECT_EQ(hexUid(pick.uid), hexUid(read.packageUids.first())) << n.toStdString();
        const SisPick other = readPickedSis(path, 0);
        EXPECT_EQ(other.outcome, SisPick::Outcome::Refused);
        EXPECT_EQ(other.message, "You can not embedded Symbian 9.x SIS file in to Pre-Symbian 9.x SIS file");
    }
}

TEST(EmbeddedSisPage, StubControllersAndFilesThatAreNoPackage)
{
    const QString dir = cvtest::testDir();
    // A stub is a bare controller: its package UID lies at offset 24.
    const QByteArray stub = sisx::writer::encodeController(sisx::writer::basicPackage(0xA0001234, "App").controller);
    ASSERT_TRUE(cvtest::writeFile(dir + "/stub.sis", stub));
    const SisPick onNine = readPickedSis(dir + "/stub.sis", 1);
    EXPECT_EQ(onNine.outcome, SisPick::Outcome::Accepted);
    // The flag stands beside the outcome and does not replace it: a stub is accepted on Symbian 9
    // and still marked, so a caller has to look at both.
    EXPECT_TRUE(onNine.stub);
    EXPECT_EQ(onNine.uid, "0xA0001234");
    // On an older session the stub message comes first, then the refusal.
    const SisPick onOld = readPickedSis(dir + "/stub.sis", 0);
    EXPECT_TRUE(onOld.stub);
    EXPECT_EQ(onOld.outcome, SisPick::Outcome::Refused);
    EXPECT_EQ(onOld.message, "You can not embedded Symbian 9.x SIS file in to Pre-Symbian 9.x SIS file");
    EXPECT_EQ(StubSisMessage, "This is a stub sis file which contains no file inside");

    // A Symbian 9 file whose bytes 9 to 12 are CD AB 00 20.
    QByteArray nine = QByteArray::fromHex("7A1A2010000000000000000000000000");
    // The index counts from zero, so 8 and a length of 4 cover bytes 9 to 12. They are read low
    // byte first: CD AB 00 20 gives 0x2000ABCD.
    nine.replace(8, 4, QByteArray::fromHex("CDAB0020"));
    ASSERT_TRUE(cvtest::writeFile(dir + "/nine.sis", nine));
    EXPECT_EQ(readPickedSis(dir + "/nine.sis", 1).uid, "0x2000ABCD");

    // Any four bytes count as an older package whose UID they are.
    ASSERT_TRUE(cvtest::writeFile(dir + "/old.sis", QByteArray::fromHex("78563412")));
    // Again low byte first: 78 56 34 12 gives 0x12345678. Four bytes are enough on platform 0, so
    // this length is the boundary to the three-byte file below.
    EXPECT_EQ(readPickedSis(dir + "/old.sis", 0).uid, "0x12345678");

    // Files too short for the bytes read, and a missing path.
    ASSERT_TRUE(cvtest::writeFile(dir + "/empty.sis", {}));
    ASSERT_TRUE(cvtest::writeFile(dir + "/three.sis", "abc"));
    // Six bytes that begin like nine.sis but end before its UID at bytes 9 to 12.
    ASSERT_TRUE(cvtest::writeFile(dir + "/cut9.sis", QByteArray::fromHex("7A1A20100000")));
    // Ten bytes, which end well before offset 24, where a stub's UID lies.
    ASSERT_TRUE(cvtest::writeFile(dir + "/cutstub.sis", QByteArray::fromHex("0D000000000000000000")));
    // No file is written under the last name. Both platforms must answer Invalid for all five, so
    // a broken file is not reported as one of the wrong generation.
    for (const QString n : {"empty.sis", "three.sis", "cut9.sis", "cutstub.sis", "missing.sis"})
        for (int platform : {0, 1}) {
            const SisPick p = readPickedSis(dir + "/" + n, platform);
            EXPECT_EQ(p.outcome, SisPick::Outcome::Invalid) << n.toStdString();
            EXPECT_EQ(p.message, "This is not the valid SIS file!");
            EXPECT_FALSE(p.stub);
        }
    // Picking a path must not create the file, as opening it for writing would.
    EXPECT_FALSE(QFileInfo::exists(dir + "/missing.sis"));
}

// ---------------------------------------------------------------- show text

TEST(ShowTextPage, StatementsOnBothPlatformsCompileBackWhole)
{
    // `part` is the tail expected after the empty target: FILETEXT alone, or FILETEXT with the
    // button's keyword. The first two rows reach the same tail by different ways, the option
    // cleared and the option set without a button.
    struct Choice { bool option; TextChoice choice; const char *part; };
    const Choice choices[] = {
        {false, TextChoice::Exit, "FILETEXT"}, // a cleared option keeps its button, writes none
        {true, TextChoice::None, "FILETEXT"},
        {true, TextChoice::Skip, "FILETEXT,TEXTSKIP"},
        {true, TextChoice::Abort, "FILETEXT,TEXTABORT"},
        {true, TextChoice::Continue, "FILETEXT,TEXTCONTINUE"},
        {true, TextChoice::Exit, "FILETEXT,TEXTEXIT"},
    };
    const QStringList files = {"/docs/read me (1).txt", "/docs/ﾅｿﾄ.txt", "readme.txt"};
    for (int platform : {0, 1})
        for (int languages : {1, 3})
            for (const Choice &c : choices)
                for (const QString &file : files) {
                    ShowTextPageValue v;
                    v.LanguageCount = languages;
                    v.rows = rows(languages);
                    v.textOption = c.option;
                    v.choice = c.choice;
                    v.file = file;
                    const PageBuild p = buildShowTextStatement(v);
                    EXPECT_EQ(p.statement, "\"" + file + "\"-\"\"," + c.part + "  ");
                    // The Text rows matter on platform 1 only, where the node holds the shortened
                    // keywords. On platform 0 the same call expects the full words.
                    expectCompilesBack(p.statement, platform, languages, EntryKind::ShowText, 3,
                                       cv::parsers::ShorteningRows::Text);

                    // The same value is switched to the language form with `file` still set, so
                    // the build below also shows that the rows take precedence over the single
                    // box.
                    v.languageDependent = true;
                    // This name hides the outer list for the rest of the body only. The loop goes
                    // on walking the outer one.
                    const QString files = fillLanguageForm(v.rows, languages, file, "");
                    const PageBuild l = buildShowTextStatement(v);
                    EXPECT_EQ(l.statement, files + "-\"\"," + c.part + "  ");
                    // The language form has its own entry kind, while the page number stays 3
                    // because one page makes both forms.
                    expectCompilesBack(l.statement, platform, languages, EntryKind::ShowLangText, 3,
                                       cv::parsers::ShorteningRows::Text);
                }
}

TEST(ShowTextPage, Refusals)
{
    ShowTextPageValue v;
    v.LanguageCount = 2;
    v.rows = rows(2);
    EXPECT_EQ(buildShowTextStatement(v).refusal, "Please specify text file");
    v.languageDependent = true;
    // Row 0 is filled, so the refusal must name the second row's language.
    v.rows[0].source = "a.txt";
    EXPECT_EQ(buildShowTextStatement(v).refusal, "Please specify text file for French language");
    v.rows[1].source = "b.txt";
    v.textOption = true;
    v.choice = TextChoice::Abort;
    EXPECT_EQ(buildShowTextStatement(v).statement, "{\"a.txt\" \"b.txt\"}-\"\",FILETEXT,TEXTABORT  ");

    ShowTextPageValue none;
    none.languageDependent = true;
    none.file = "a.txt";
    EXPECT_EQ(buildShowTextStatement(none).refusal, NoLanguageMessage);
    EXPECT_TRUE(buildShowTextStatement(none).statement.isEmpty());
    EXPECT_EQ(textPickerTitle("English"), "Choose Text file for English language");
}

// ---------------------------------------------------------------- remove, comment

TEST(RemovePage, PathsWithADriveOnly)
{
    EXPECT_EQ(buildRemoveStatement("!:\\system\\apps\\demo\\demo.ini").statement,
              "\"\"-\"!:\\system\\apps\\demo\\demo.ini\",FILENULL    ");
    // A path needs a drive, a colon and a backslash, in that order. "c:demo.ini" lacks the
    // backslash, "c:/x" has the wrong slash, and the network path has no drive.
    for (const char *bad : {"demo.ini", "c:demo.ini", "", "c", "c:/x", "\\\\srv\\x"})
        EXPECT_EQ(buildRemoveStatement(QString::fromUtf8(bad)).refusal, "Please specify file or folder to remove")
            << bad;
    // The phone's rule for targets holds here too; a folder may be removed,
    // but not the drive itself.
    for (const QString &path : cvtest::refusedRemovedTargets()) {
        const PageBuild b = buildRemoveStatement(path);
        EXPECT_FALSE(b.ok()) << qPrintable(path);
        EXPECT_TRUE(b.statement.isEmpty()) << qPrintable(path);
    }
    // One folder is entered and two are left, so the path climbs above the drive's root.
    EXPECT_EQ(buildRemoveStatement("e:\\games\\..\\..\\x.dat").refusal, TargetFolderMessage);
    // In the source text each backslash is doubled: this path is the drive with two backslashes,
    // an empty folder name, and breaks the folder rule. The next one has a single backslash and
    // names nothing but the drive, so it gets the message for a missing path.
    EXPECT_EQ(buildRemoveStatement("!:\\\\").refusal, TargetFolderMessage);
    EXPECT_EQ(buildRemoveStatement("!:\\").refusal, "Please specify file or folder to remove");
    // A wildcard is refused in a folder name. As the last name it may stand, as the *.* path
    // further down shows.
    EXPECT_EQ(buildRemoveStatement("!:\\da*ta\\x.txt").refusal, TargetNameMessage);
    for (const QString &path : cvtest::acceptedRemovedTargets())
        EXPECT_TRUE(buildRemoveStatement(path).ok()) << qPrintable(path);
    // A wildcard name removes a folder's files, as real packages do at
    // uninstall.
    for (int platform : {0, 1})
        for (const char *path : {"!:\\system\\apps\\demo\\demo.ini", "C:\\private\\2000abcd\\my data (1).dat",
                                 "e:\\data\\ﾅｿﾄ.txt", "C:\\System\\Wtldata\\*.*"}) {
            const PageBuild b = buildRemoveStatement(QString::fromUtf8(path));
            ASSERT_TRUE(b.ok());
            expectCompilesBack(b.statement, platform, 1, EntryKind::RemovedFile, 4,
                               cv::parsers::ShorteningRows::RemovedFile);
        }
}

TEST(CommentPage, BreaksGainSemicolonsAndEachLineIsAComment)
{
    // The builder returns two texts. The box gains a semicolon after each break but none on its
    // first line; the statement puts one before the first line too, turns the breaks into CR LF
    // and adds four blanks.
    const CommentBuild first = buildCommentStatement("first\nsecond");
    EXPECT_EQ(first.box, "first\n;second");
    EXPECT_EQ(first.build.statement, ";first\r\n;second    ");
    // Placing the same box again doubles the semicolon.
    const CommentBuild again = buildCommentStatement(first.box);
    EXPECT_EQ(again.box, "first\n;;second");
    EXPECT_EQ(again.build.statement, ";first\r\n;;second    ");
    // Blanks alone are a comment; only an empty box is refused.
    EXPECT_EQ(buildCommentStatement("   ").build.statement, ";       ");
    EXPECT_EQ(buildCommentStatement("").build.refusal, "Please write any comment");
    EXPECT_TRUE(buildCommentStatement("").build.statement.isEmpty());

    for (int platform : {0, 1})
        for (const char *box : {"one line", "first\nsecond", "a\n\nc (x); \"q\""}) {
            // The third box has an empty middle line. It becomes a lone semicolon, which must
            // still compile to a comment of its own, so that box gives three nodes.
            const CommentBuild c = buildCommentStatement(QString::fromUtf8(box));
            const QStringList lines = c.box.split('\n');
            // A comment of several lines makes one node per line, so compileAlone, which expects a
            // single node, would not do here.
            const auto nodes = compileNodes(c.build.statement, platform, 1);
            ASSERT_EQ(nodes.size(), lines.size()) << box;
            for (int i = 0; i < nodes.size(); ++i)
                EXPECT_EQ(nodes[i].kind, EntryKind::Comment) << box;
        }
}

// ---------------------------------------------------------------- capabilities

TEST(CapabilitiesPage, OneStatementOnBothPlatforms)
{
    // Keys and values are texts and go into the statement as they stand, in row order. Unlike the
    // other pages, this one adds no trailing blanks.
    const QVector<KeyValueRow> two = {{"1", "5"}, {"2", "0"}};
    for (int platform : {0, 1}) {
        EXPECT_EQ(buildCapabilitiesStatement(two, platform).statement, "+(1=5,2=0)");
        EXPECT_EQ(buildCapabilitiesStatement({{"7", "1"}}, platform).statement, "+(7=1)");
        // Covers a negative key, a negative value and the largest signed 32-bit number, the upper
        // limit that the number filter lets through.
        const PageBuild wide = buildCapabilitiesStatement({{"-5", "2147483647"}, {"3", "-1"}}, platform);
        // The text is the same on both platforms, but Symbian 9 compiles it to a Properties entry
        // and the older platform to a Capabilities entry. The page number is 8 for both.
        expectCompilesBack(wide.statement, platform, 1,
                           platform == 1 ? EntryKind::Properties : EntryKind::Capabilities, 8);
        expectCompilesBack(buildCapabilitiesStatement(two, platform).statement, platform, 3,
                           platform == 1 ? EntryKind::Properties : EntryKind::Capabilities, 8);
    }
    EXPECT_EQ(buildCapabilitiesStatement({}, 1).refusal, "Please specify the properties value");
    EXPECT_EQ(buildCapabilitiesStatement({}, 0).refusal, "Please specify the capaility pair value");
}

// Syntax characters are dropped first, so "(3)" gives 3. The rest must then be a whole signed
// 32-bit number without a plus sign or blanks, or the box falls back to 0. Nothing is salvaged or
// clamped: "12a" gives 0, not 12, and 2147483648, one past the limit, gives 0 too.
TEST(CapabilitiesPage, NumberFilter)
{
    struct Case { const char *typed; const char *kept; };
    const Case cases[] = {
        {"12a", "0"}, {"(3)", "3"}, {"1.5", "0"}, {"1e3", "0"}, {"-5", "-5"}, {"2147483647", "2147483647"},
        {"2147483648", "0"}, {"", "0"}, {"-", "0"}, {"+5", "0"}, {" 5", "0"}, {"99999999999999999999", "0"},
        {"0", "0"}, {"\"42\"", "42"},
    };
    for (const Case &c : cases) {
        const QString once = capabilityNumberFilter(QString::fromUtf8(c.typed));
        EXPECT_EQ(once, QString::fromUtf8(c.kept)) << c.typed;
        EXPECT_EQ(capabilityNumberFilter(once), once) << c.typed;
    }
}

// ---------------------------------------------------------------- option list

TEST(OptionListPage, AddDeleteAndClear)
{
    // The page holds the option rows, the label rows of the selected option and the statement text
    // side by side. Adding or deleting an option has to move all three together.
    OptionListPage one;
    one.labels = {{"", "English"}};
    one.addOption();
    EXPECT_EQ(one.text.text(), "!({\"\"})");
    EXPECT_EQ(one.options, QStringList{"Option1"});

    OptionListPage two;
    // The typed labels x and y must not leak into the new groups: an added option starts with one
    // empty label per language, and the label rows are blanked to match.
    two.labels = {{"x", "English"}, {"y", "French"}};
    two.addOption();
    two.addOption();
    EXPECT_EQ(two.text.text(), "!({\"\",\"\"},{\"\",\"\"})");
    EXPECT_EQ(two.options, (QStringList{"Option1", "Option2"}));
    EXPECT_EQ(two.labelHeader, "Label for Option2");
    // The index counts from zero, so 1 is Option2, the row just added.
    EXPECT_EQ(two.selectedOption, 1);
    EXPECT_EQ(two.selectedLabel, 1);
    EXPECT_EQ(two.labels, (QVector<LanguageRow>{{"", "English"}, {"", "French"}}));

    // Delete removes the last row whichever is selected, with its group.
    OptionListPage three;
    three.labels = {{"b", "English"}};
    // The rows and the text are set by hand here and must agree, one group for each option. The
    // middle row is selected so that deleting the selected one and deleting the last one give
    // different results.
    three.options = {"Option1", "Option2", "Option3"};
    three.text = OptionListText("!({\"a\"},{\"b\"},{\"c\"})");
    three.selectedOption = 1;
    three.deleteOption();
    EXPECT_EQ(three.text.text(), "!({\"a\"},{\"b\"})");
    EXPECT_EQ(three.options, (QStringList{"Option1", "Option2"}));
    EXPECT_EQ(three.selectedOption, 1); // the new last row
    EXPECT_EQ(three.labels.first().source, "");
    three.deleteOption();
    EXPECT_EQ(three.text.text(), "!({\"a\"})");
    three.deleteOption();
    // Deleting the last option empties the text altogether; no empty "!()" is left behind.
    EXPECT_EQ(three.text.text(), "");
    EXPECT_TRUE(three.options.isEmpty());
    EXPECT_EQ(three.selectedOption, -1);
    // With no row nothing is removed and the statement becomes "".
    three.text = OptionListText("!({\"stale\"})");
    three.deleteOption();
    EXPECT_EQ(three.text.text(), "");

    OptionListPage cleared = two;
    cleared.labels[0].source = "kept?";
    cleared.clearOptions();
    EXPECT_TRUE(cleared.text.isEmpty());
    EXPECT_TRUE(cleared.options.isEmpty());
    // Clearing blanks the label sources but keeps the rows and their language names, so options
    // can be added again at once.
    EXPECT_EQ(cleared.labels, (QVector<LanguageRow>{{"", "English"}, {"", "French"}}));

    // Rows that the statement does not hold: every row gets its group.
    OptionListPage torn;
    torn.labels = {{"", "English"}};
    torn.options = {"Option1", "Option2"};
    // The text is empty while two rows exist. Adding the third option writes three groups, so the
    // number of groups follows the rows and not the old text.
    torn.addOption();
    EXPECT_EQ(torn.text.text(), "!({\"\"},{\"\"},{\"\"})");

    // No language rows: groups without labels.
    OptionListPage bare;
    bare.addOption();
    EXPECT_EQ(bare.text.text(), "!({})");
}

TEST(OptionListPage, GroupsCaptionAndCompileBack)
{
    // The second option has parentheses inside a quoted label. They must not end the list or the
    // group.
    const OptionListText t("!({\"Yes\",\"Oui\"},{\"No (n)\",\"Non\"})");
    EXPECT_EQ(t.groups(), (QStringList{"\"Yes\",\"Oui\"", "\"No (n)\",\"Non\""}));
    // Splitting into groups and joining them again must give back an equal text, since a group is
    // kept with its quotes and commas and only loses its braces.
    EXPECT_EQ(OptionListText::fromGroups(t.groups()), t);
    EXPECT_EQ(OptionListText::fromGroups({}).text(), "");
    EXPECT_EQ(labelInputCaption("Label for Option1", "English"), "Input Label for Option1 for English language");
    for (int platform : {0, 1}) {
        // The session has two languages because each group holds two labels. A one-language
        // session refuses such a list.
        expectCompilesBack(t.text(), platform, 2, EntryKind::OptionList, 5);
        // A freshly added option, its labels not edited yet.
        OptionListPage fresh;
        fresh.labels = {{"", "English"}, {"", "French"}};
        fresh.addOption();
        fresh.addOption();
        // Groups of empty labels must compile as well, or an option could not be placed before its
        // labels are typed.
        expectCompilesBack(fresh.text.text(), platform, 2, EntryKind::OptionList, 5);
    }

    // The placement takes the statement unchanged and needs an option row.
    EXPECT_EQ(composeOptionList(t.text(), 2).statement, t.text());
    // The row count alone decides here: the text is a complete list, yet without a row it is
    // refused.
    EXPECT_EQ(composeOptionList(t.text(), 0).refusal, "Please add some option");
}
