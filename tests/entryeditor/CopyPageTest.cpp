// The copy page's builder, its target and drive rules, and the check that a
// composed statement compiles back whole.

#include "CompileBack.h"
#include "entryeditor/CopyPage.h"
#include "PhoneTargets.h"
#include "entryeditor/Placement.h"
#include "pkg/compiler/ScriptCompiler.h"
#include "pkg/parsers/StatementTables.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace entryeditor;
using cv::compiler::EntryKind;

namespace {

using cvtest::compileAlone;
using cvtest::languageStatement;
// The shared list of language names. Index 1 is French, which the refusal test below relies on.
const QStringList &kNames = cvtest::kLanguageNames;

// A page value with one row per language, each with an empty source. Source, target and options
// are left for the test to fill in.
CopyPageValue page(int platform, int languages)
{
    CopyPageValue v;
    v.TargetPlatform = platform;
    v.LanguageCount = languages;
    for (int i = 0; i < languages; ++i)
        v.rows.append({QString(), kNames.at(i)});
    return v;
}

// The option states a test can ask for. NoOptions leaves the file option off, while OptionNoWords
// turns it on with a run choice that adds no words; the two give different text on platform 0.
enum Options { NoOptions, OpenWait, OpenClose, RunInstall, RunRemove, RunBoth, RunClose, RunWait, OptionNoWords };

// Only switches things on, so it expects a fresh value from page().
void setOptions(CopyPageValue &v, Options o)
{
    if (o == NoOptions)
        return;
    v.fileOption = true;
    if (o == OpenWait || o == OpenClose) {
        v.open = true;
        v.mime = "text/plain";
        // Just one of the two flags is set. With neither, the builder refuses the statement, as
        // the Refusals test shows.
        v.openWait = o == OpenWait;
        v.openClose = o == OpenClose;
    } else if (o == OptionNoWords) {
        v.run = true;
        v.runOption = RunOption::None;
    } else {
        v.run = true;
        // RunWait is the value left over at the end of the chain, so a new run option added to the
        // enum needs its own branch here.
        v.runOption = o == RunInstall ? RunOption::Install
                      : o == RunRemove ? RunOption::Remove
                      : o == RunBoth ? RunOption::Both
                      : o == RunClose ? RunOption::InstallClose
                                      : RunOption::InstallWait;
    }
}

} // namespace

TEST(CopyPage, StatementTableOnBothPlatformsCompilesBackWhole)
{
    // The words expected after the files, and the entry kind the compiler must report for the
    // plain and for the language form.
    struct Case { Options options; const char *words; EntryKind plain; EntryKind language; };
    const Case cases[] = {
        {NoOptions, "", EntryKind::CopyFile, EntryKind::CopyLangFile},
        {OptionNoWords, "", EntryKind::CopyFile, EntryKind::CopyLangFile},
        {OpenWait, ", FILEMIME, \"text/plain\", RUNWAITEND", EntryKind::OpenFile, EntryKind::OpenLangFile},
        {OpenClose, ", FILEMIME, \"text/plain\", RUNSENDEND", EntryKind::OpenFile, EntryKind::OpenLangFile},
        {RunInstall, ", FILERUN,RUNINSTALL", EntryKind::ExecuteFile, EntryKind::ExecuteLangFile},
        {RunRemove, ", FILERUN,RUNREMOVE,RUNWAITEND", EntryKind::ExecuteFile, EntryKind::ExecuteLangFile},
        {RunBoth, ", FILERUN,RUNBOTH,RUNWAITEND", EntryKind::ExecuteFile, EntryKind::ExecuteLangFile},
        {RunClose, ", FILERUN,RUNINSTALL,RUNSENDEND", EntryKind::ExecuteFile, EntryKind::ExecuteLangFile},
        {RunWait, ", FILERUN,RUNINSTALL,RUNWAITEND", EntryKind::ExecuteFile, EntryKind::ExecuteLangFile},
    };
    // Blanks, brackets and half-width Japanese characters must come through quoting unchanged; the
    // last source is the ordinary case.
    const QStringList sources = {"/home/me/my app (v2)/app.exe", "/home/me/ﾅｿﾄ.txt", "/src/plain.dat"};
    const QString target = "!:\\sys\\bin\\my app (v2).exe";
    // Platform 0 takes 2 language counts, 2 forms, 9 cases and 3 sources, 108 statements. Platform
    // 1 has only the case without options in the language form, which makes 2 x (9 + 1) x 3 = 60.
    for (int platform : {0, 1})
        for (int languages : {1, 3})
            for (bool languageForm : {false, true})
                for (const Case &c : cases) {
                    // Symbian 9 keeps language form and options apart.
                    if (platform == 1 && languageForm && c.options != NoOptions)
                        continue;
                    for (const QString &source : sources) {
                        CopyPageValue v = page(platform, languages);
                        v.target = target;
                        v.languageDependent = languageForm;
                        setOptions(v, c.options);
                        QString part;
                        if (languageForm) {
                            QStringList q;
                            for (int i = 0; i < languages; ++i) {
                                // The row number is appended to make each source different, so
                                // swapped or repeated rows would show in the statement.
                                v.rows[i].source = source + QString::number(i);
                                q << "\"" + v.rows[i].source + "\"";
                            }
                            // The language form lists the quoted sources in braces, separated by
                            // blanks, before a single target: {"a0" "a1" "a2"}-"target".
                            part = "{" + q.join(" ") + "}-\"" + target + "\"";
                        } else {
                            v.source = source;
                            part = "\"" + source + "\"-\"" + target + "\"";
                        }
                        // ",FILE" is written only on platform 0 and only with the file option off.
                        // OptionNoWords therefore ends straight after the target on both
                        // platforms.
                        const QString fileWord = (platform == 0 && !v.fileOption) ? ",FILE" : "";
                        const CopyBuild b = buildCopyStatement(v);
                        ASSERT_TRUE(b.ok()) << b.refusal.toStdString();
                        // The builder ends its statement with two blanks. They belong to the
                        // expected text here and are trimmed before the comparison with the
                        // compiled node.
                        const QString expected = part + fileWord + QString::fromUtf8(c.words) + "  ";
                        EXPECT_EQ(b.statement, expected);

                        const auto node = compileAlone(b.statement, platform, languages);
                        ASSERT_TRUE(node) << expected.toStdString();
                        const EntryKind kind = languageForm ? c.language : c.plain;
                        EXPECT_EQ(node->kind, kind) << expected.toStdString();
                        QString trimmed = expected.trimmed();
                        // On platform 1 the compiled statement holds the shortened keywords, so
                        // the expected text goes through the same shortening table before it is
                        // compared.
                        if (platform == 1)
                            trimmed = cv::parsers::applySymbian9Shortening(trimmed, cv::parsers::ShorteningRows::File);
                        EXPECT_EQ(node->statement, trimmed);
                        // The page's own check before placing must agree with the direct compile
                        // above. The 1 is the entry kind for copying a file.
                        EXPECT_TRUE(statementCompilesBack({b.statement, 1, platform, languageStatement(languages)}));
                    }
                }
}

TEST(CopyPage, Refusals)
{
    // The target is filled in, so the missing source is the only thing left to refuse.
    CopyPageValue plain = page(1, 1);
    plain.target = "!:\\x";
    EXPECT_EQ(buildCopyStatement(plain).refusal, "Please specify the source file");

    // The first empty row names its language even when later rows are empty too.
    CopyPageValue lang = page(0, 3);
    // Row 0 has a source while rows 1 and 2 are empty. The message must name row 1, French.
    lang.languageDependent = true;
    lang.target = "!:\\x";
    lang.rows[0].source = "/a";
    EXPECT_EQ(buildCopyStatement(lang).refusal, "Please specify source file for French language");

    // An empty target box is refused in both forms.
    CopyPageValue noTarget = page(0, 1);
    noTarget.source = "/a";
    EXPECT_EQ(buildCopyStatement(noTarget).refusal, "Please specify the target file");
    // The same value is switched to the language form. That form reads its sources from the rows,
    // so row 0 needs one before the target can be the reason for refusal.
    noTarget.languageDependent = true;
    noTarget.rows[0].source = "/a";
    EXPECT_EQ(buildCopyStatement(noTarget).refusal, "Please specify the target file");

    // A target the phone cannot place (no drive, or not at the start) is
    // refused in both forms; a letter or "!" before ":\" is a drive.
    for (bool languageForm : {false, true}) {
        CopyPageValue v = page(1, 1);
        // The plain form reads the single source and the language form the row, so both are set
        // and one value serves either pass.
        v.source = v.rows[0].source = "/src/data.txt";
        v.languageDependent = languageForm;
        for (const char *target : {"data.txt", "\\data\\data.txt", "private\\x\\", ":\\data.txt", "1:\\data.txt",
                                   "c:data.txt", "!data.txt"}) {
            v.target = QString::fromLatin1(target);
            EXPECT_EQ(buildCopyStatement(v).refusal, NoTargetDriveMessage) << target;
        }
        // A target names a file: no folder alone, no nameless or ".." folder.
        for (const char *target : {"!:\\", "c:\\", "E:\\private\\x\\", "!:\\system\\apps\\"}) {
            v.target = QString::fromLatin1(target);
            EXPECT_EQ(buildCopyStatement(v).refusal, TargetNamesNoFileMessage) << target;
        }
        for (const char *target : {"!:\\\\x.txt", "e:\\games\\..\\x.txt", "c:\\data\\\\x.txt", "c:\\..\\x"}) {
            v.target = QString::fromLatin1(target);
            EXPECT_EQ(buildCopyStatement(v).refusal, TargetFolderMessage) << target;
        }
        // Two dots are refused only as a whole folder name. "..x" and "a..b" are ordinary names.
        for (const char *target : {"!:\\data.txt", "c:\\data.txt", "E:\\private\\x\\y", "e:\\games\\..x\\a..b"}) {
            v.target = QString::fromLatin1(target);
            EXPECT_TRUE(buildCopyStatement(v).ok()) << target;
        }
    }

    // The phone's own rule for names, as both makesis builders take it:
    // each refusal names what to mend, and the target is placed only whole.
    for (bool languageForm : {false, true}) {
        CopyPageValue v = page(1, 1);
        v.source = v.rows[0].source = "/src/data.txt";
        v.languageDependent = languageForm;
        // A refusal must also leave the statement empty, so that a caller has nothing to place.
        for (const QString &target : cvtest::refusedFileTargets()) {
            v.target = target;
            const CopyBuild b = buildCopyStatement(v);
            EXPECT_FALSE(b.ok()) << qPrintable(target);
            EXPECT_TRUE(b.statement.isEmpty()) << qPrintable(target);
        }
        for (const QString &target : cvtest::acceptedFileTargets()) {
            v.target = target;
            EXPECT_TRUE(buildCopyStatement(v).ok()) << qPrintable(target);
        }
        // Ties each fault to its own message. A trailing dot or blank, a tab, a colon or a "*" in
        // the file name is a fault of the name, but a lone "." counts as a folder fault even as
        // the last part. A target of 257 characters is too long.
        const struct { QString target; const QString *message; } why[] = {
            {"!:\\*.txt", &TargetNameMessage},       {"!:\\x.", &TargetNameMessage},
            {"!:\\x.txt ", &TargetNameMessage},      {"!:\\a\tb.txt", &TargetNameMessage},
            {"!:\\a:b.txt", &TargetNameMessage},     {"!:\\data\\.", &TargetFolderMessage},
            {"!:\\data\\.\\x", &TargetFolderMessage}, {cvtest::targetOfLength(257), &TargetTooLongMessage},
        };
        for (const auto &w : why) {
            v.target = w.target;
            EXPECT_EQ(buildCopyStatement(v).refusal, *w.message) << qPrintable(w.target);
        }
    }

    // The language form with no session languages.
    CopyPageValue none = page(1, 0);
    // With a language count of 0 there are no rows, so no language could be named in a message
    // about a missing source.
    none.languageDependent = true;
    none.target = "!:\\x";
    EXPECT_EQ(buildCopyStatement(none).refusal, NoLanguageMessage);
    EXPECT_EQ(NoLanguageMessage, "Please add a language to the session first");

    // An open option with a MIME type but no method chosen.
    CopyPageValue open = page(0, 1);
    open.source = "/a";
    open.target = "!:\\x";
    open.fileOption = open.open = true;
    open.mime = "text/plain";
    // The file option, the open choice and the MIME type are all set, which leaves the method as
    // the only thing missing.
    open.openWait = open.openClose = false;
    EXPECT_EQ(buildCopyStatement(open).refusal, "Please specify the openning method");
    // A MIME box of blanks writes no open words and refuses nothing.
    open.mime = "   ";
    // No ",FILE" appears here, although this is platform 0, because the file option is still on.
    EXPECT_EQ(buildCopyStatement(open).statement, "\"/a\"-\"!:\\x\"  ");
    // These three values still stand as they were when refused above, so each must build an empty
    // statement.
    for (const CopyPageValue &v : {plain, lang, none})
        EXPECT_TRUE(buildCopyStatement(v).statement.isEmpty());
}

TEST(CopyPage, StatementCheckRefusesWhatTheCompilerCannotTakeBack)
{
    // What the compiler still turns into something else.
    struct Case { const char *source; const char *target; bool placeable; };
    // The last column is the answer expected from the check on both platforms. Inside quotes only
    // a double quote does harm, whether it stands in the source or in the target.
    const Case cases[] = {
        {"/a/b\"c.txt", "!:\\x.txt", false},  // a double quote ends the name
        {"/a/b.txt", "!:\\x\"y.txt", false},
        {"/a/b;c.txt", "!:\\x.txt", true},    // quoted: ";" no longer a comment
        {"/a/b@c.txt", "!:\\x.txt", true},
        {"/a/b*c.txt", "!:\\x.txt", true},
        {"/a/b!c.txt", "!:\\x.txt", true},
        {"/a/b.txt", "!:\\x;y.txt", true},
        {"/a/ﾅｿﾄ.txt", "!:\\Documents\\ﾅｿﾄ.txt", true},
    };
    for (int platform : {0, 1})
        for (const Case &c : cases) {
            CopyPageValue v = page(platform, 1);
            v.source = QString::fromUtf8(c.source);
            v.target = QString::fromUtf8(c.target);
            const CopyBuild b = buildCopyStatement(v);
            // The builder accepts all of these names, even those with a double quote. Only the
            // compile check that follows tells them apart.
            ASSERT_TRUE(b.ok());
            EXPECT_EQ(statementCompilesBack({b.statement, 1, platform, "&EN"}), c.placeable)
                << c.source << " " << c.target << " " << platform;
        }
    // Kinds that are not checked always pass.
    EXPECT_TRUE(statementCompilesBack({"a\"b", 9, 0, "&EN"}));
    // Kind 7 text is passed without compiling, like kind 9 before it.
    EXPECT_TRUE(statementCompilesBack({"; a comment", 7, 0, "&EN"}));
    // The statement follows on its own line after the fixed text, so the user can see which entry
    // was refused.
    EXPECT_TRUE(cannotPlaceMessage("x").startsWith(
        "This entry cannot be placed, PKG text cannot hold it as written:\r\nx"));
}

TEST(CopyPage, TargetAndDriveRules)
{
    // Only the drive letter, or the "!" in its place, is replaced; the rest of the path stays as
    // it is. A path without a drive and an empty one come back unchanged.
    EXPECT_EQ(targetWithDrive("!:\\resource\\apps\\demo\\", "E"), "E:\\resource\\apps\\demo\\");
    EXPECT_EQ(targetWithDrive("E:\\resource\\apps\\demo\\", "C"), "C:\\resource\\apps\\demo\\");
    EXPECT_EQ(targetWithDrive("private\\x\\", "E"), "private\\x\\");
    EXPECT_EQ(targetWithDrive("", "E"), "");
    // A pick over a target that is no row's: drive and folder stay; a
    // folder is completed; a name that was the last source's follows the
    // pick, unless the target is the user's own (no previous source given).
    struct Pick { const char *target, *previous, *picked, *after; };
    // In the third row the target's name, data.txt, is also the name of the previous source, so it
    // becomes readme.txt and keeps its folder. The second row has the same previous source, but
    // extra.dat is not its name, so the target stays. The last row has an empty pick, which
    // changes nothing even though the names match.
    const Pick picks[] = {
        {"e:\\games\\skyrace\\extra.dat", "", "data.txt", "e:\\games\\skyrace\\extra.dat"},
        {"e:\\games\\skyrace\\extra.dat", "/src/data.txt", "readme.txt", "e:\\games\\skyrace\\extra.dat"},
        {"E:\\sys\\bin\\data.txt", "/src/data.txt", "readme.txt", "E:\\sys\\bin\\readme.txt"},
        {"!:\\mine\\data.txt", "", "other.bin", "!:\\mine\\data.txt"},
        {"c:\\data\\", "/src/x.txt", "readme.txt", "c:\\data\\readme.txt"},
        {"c:\\data\\", "", "readme.txt", "c:\\data\\readme.txt"},
        {"!:\\", "", "readme.txt", "!:\\readme.txt"},
        {"c:\\data\\data.txt", "/src/data.txt", "", "c:\\data\\data.txt"}, // nothing on disk by that name
    };
    // The path is given as the failure text because several rows share the same folders and would
    // be hard to tell apart by result alone.
    for (const Pick &p : picks)
        EXPECT_EQ(targetAfterPick(p.target, p.previous, p.picked), QString::fromLatin1(p.after)) << p.target;

    // An empty language name stands for the plain form and gives the wording for the default
    // language.
    EXPECT_EQ(pickerTitle("French"), "Choose source file for French language");
    EXPECT_EQ(pickerTitle(""), "Choose source file for default language");

    // fileNameOnDisk looks at the disk, so the test needs a real file. The directory and its
    // contents are removed when the object goes out of scope.
    QTemporaryDir dir;
    const QString file = dir.filePath("app.exe");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Opening for writing is enough to create the file; its content does not matter here.
    f.close();
    EXPECT_EQ(fileNameOnDisk(file), "app.exe");
    EXPECT_EQ(fileNameOnDisk(dir.filePath("missing.exe")), "");
    EXPECT_EQ(fileNameOnDisk(dir.path()), ""); // a folder is no file
    // An empty path must not be mistaken for the current folder or any other entry on disk.
    EXPECT_EQ(fileNameOnDisk(""), "");
}
