/*
 * Checks the logic behind the preferences window without opening it: naming rules, input filters,
 * the OK button, file association, and the font and colour tree. The main path runs from a
 * ConfigurationsFace through planOk, which validates it and returns a list of writes together with
 * the new values in memory, to applyWrites, which puts the list into the registry store. The store
 * is the state these tests share with the code under test. Reading a missing setting creates its
 * key, while writing does not, so a test that expects stored results must first read the keys into
 * being. Some tests rely on the opposite and need a store that holds no key yet.
 */
#include "preferences/Configurations.h"
#include "preferences/FontColours.h"
#include "preferences/Naming.h"
#include "preferences/WindowModel.h"

#include "platform/RegistryStore.h"
#include "platform/UserInteraction.h"
#include "shell/MainSettings.h"
#include "shell/Module1.h"
#include "shell/SettingsTable.h"
#include "sis/sisx/SisxNames.h"
#include "sis/sisx/SisxReader.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

using namespace preferences;

namespace {

QString keyPath(const QString &section, const QString &key)
{
    return QStringLiteral("Software\\VelmoraTech\\Corvane\\") + section + QLatin1Char('\\') + key + QLatin1Char('\\');
}

// Asks the store directly, because Module1::ReadSetting would create a missing key and so change
// what is being checked. An absent value comes back as nullopt, which differs from a stored empty
// text.
std::optional<QString> stored(const QString &section, const QString &key)
{
    return RegistryStore::currentUser().queryValue(keyPath(section, key));
}

// Tells whether the key is there without creating it, which a look through ReadSetting could not
// do.
bool keyExists(const QString &section, const QString &key)
{
    return RegistryStore::currentUser().keyExists(keyPath(section, key));
}

// Creates every key OK writes, as the start-up and the window's opening do.
void createOkKeys()
{
    // The returned texts are dropped; the reads are made for the keys they leave behind. If OK
    // comes to write a further general setting, its name belongs in this list too, or applyWrites
    // will not store it in these tests.
    for (const char *k : {"defaultname", "undo", "autosign", "id", "loadform", "splash", "drag", "recompile",
                          "extractalltoone", "asksavesis", "exportoffset", "clearlogexit", "exportinfo", "builtlog",
                          "extpath", "shortcut", "RepName", "RepExt"})
        Module1::ReadSetting(kSettingsApp, QStringLiteral("general"), QString::fromLatin1(k), QString());
    // The names come from the code under test, so this part follows the filter list by itself.
    for (const QString &k : filterResetOrder())
        Module1::ReadSetting(kSettingsApp, QStringLiteral("filter"), k, QString());
}

} // namespace

// ---------------------------------------------------------------- naming

TEST(Naming, RepExtParsesJoinsAndDerives)
{
    // Empty or blank text gives an empty list, not a list with one empty entry, so "no extensions"
    // survives a trip through the store.
    EXPECT_EQ(parseRepExt(QString()), QStringList());
    EXPECT_EQ(parseRepExt(QStringLiteral("   ")), QStringList());
    // The backslash separates the parts and the blanks around a part are trimmed.
    EXPECT_EQ(parseRepExt(QStringLiteral(" rsc \\ txt ")), (QStringList{"rsc", "txt"}));
    // An empty part between two separators is kept, so the later entries hold their positions,
    // whereas the next case shows that a trailing separator adds nothing.
    EXPECT_EQ(parseRepExt(QStringLiteral("rsc\\\\txt")), (QStringList{"rsc", "", "txt"}));
    EXPECT_EQ(parseRepExt(QStringLiteral("rsc\\")), (QStringList{"rsc"}));
    EXPECT_EQ(joinRepExt({"rsc", "txt"}), QStringLiteral("rsc\\txt"));
    EXPECT_EQ(joinRepExt({}), QString());
    EXPECT_EQ(parseRepExt(joinRepExt({"rsc", "ab", "mbm"})), (QStringList{"rsc", "ab", "mbm"}));

    // From three letters up the last two give way to "xx", so "resource" becomes "resour" plus
    // "xx". Shorter texts lose nothing and have "xx" appended, which makes "ab" into "abxx" and
    // the empty text into "xx".
    const struct { const char *in, *out; } cases[] = {
        {"ab", "abxx"}, {"rsc", "rxx"}, {"resource", "resourxx"}, {"", "xx"}, {"a", "axx"}, {"txt", "txx"}};
    for (const auto &c : cases)
        EXPECT_EQ(derivedSourceExtension(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;

    // Text that is not a number falls back to style 0, the same value a face without a naming
    // choice yields.
    EXPECT_EQ(sourceNameStyleFrom(QStringLiteral("2")), 2);
    EXPECT_EQ(sourceNameStyleFrom(QStringLiteral("x")), 0);
}

TEST(Naming, AddIgnoresCaseAndBlanks)
{
    // Duplicates are judged on the trimmed text without regard to case. A refused add returns
    // false and leaves the list as it was.
    QList<ExtensionRow> rows{extensionRow("rsc"), extensionRow("txt")};
    EXPECT_FALSE(addExtension(rows, QStringLiteral("RSC")));
    EXPECT_FALSE(addExtension(rows, QStringLiteral("  txt ")));
    EXPECT_EQ(rows.size(), 2);
    EXPECT_TRUE(addExtension(rows, QStringLiteral(" mbm ")));
    EXPECT_EQ(rows.last().target, QStringLiteral(" mbm "));  // as typed
    EXPECT_EQ(rows.last().source, QStringLiteral("mxx"));    // from the trimmed text
    // Empty text is a valid entry as long as no other entry is empty; blanks trim down to the same
    // thing and are then refused as a duplicate.
    EXPECT_TRUE(addExtension(rows, QString()));
    EXPECT_EQ(rows.last().source, QStringLiteral("xx"));
    EXPECT_FALSE(addExtension(rows, QStringLiteral("  ")));  // the empty row is there now
}

TEST(Naming, ExtensionBoxAndExamples)
{
    // Strips the dot and the characters that Windows does not allow in file names, keeping the
    // letters between them in order.
    EXPECT_EQ(filterExtensionText(QStringLiteral(".r/s|c\\*?<>\"")), QStringLiteral("rsc"));
    EXPECT_EQ(namingExample(0), QStringLiteral("eg. My File_01.???"));
    EXPECT_EQ(namingExample(2), QStringLiteral("eg. My File_EngLish.???"));
    // An index of -1 is a list without a selection and gives no example text.
    EXPECT_EQ(namingExample(-1), QString());
}

TEST(Naming, PageZero)
{
    // The limit is in bytes and the entries in units of 1024: 51200 / 1024 = 50, which is entry 1.
    // Style 0 means no user naming, and an empty extension list fills the table with the two
    // built-in rows.
    Page0 p = preparePage0(51200, 0, {});
    EXPECT_EQ(p.buildLogEntries, (QStringList{"25KB", "50KB", "75KB", "100KB", "200KB", "500KB"}));
    EXPECT_EQ(p.buildLogIndex, 1);
    EXPECT_FALSE(p.userName);
    EXPECT_EQ(p.nameRow, -1);
    EXPECT_FALSE(p.userExtensions);
    EXPECT_EQ(p.rows, (QList<ExtensionRow>{{"rsc", "rxx"}, {"txt", "txx"}}));

    // A limit that equals none of the entries selects nothing. Styles count from 1 and rows from
    // 0, so style 3 is row 2. Given extensions replace the built-in rows instead of joining them.
    p = preparePage0(12345, 3, {"ab", "resource"});
    EXPECT_EQ(p.buildLogIndex, -1);
    EXPECT_TRUE(p.userName);
    EXPECT_EQ(p.nameRow, 2);
    EXPECT_TRUE(p.userExtensions);
    EXPECT_EQ(p.rows, (QList<ExtensionRow>{{"ab", "abxx"}, {"resource", "resourxx"}}));

    // Hand-edited styles: above 3 names no row, below 1 is the target name.
    p = preparePage0(25600, 7, {});
    EXPECT_TRUE(p.userName);
    EXPECT_EQ(p.nameRow, -1);
    EXPECT_FALSE(preparePage0(25600, -2, {}).userName);
}

// ---------------------------------------------------------------- input filters

TEST(InputFilters, SessionName)
{
    // Punctuation is removed without leaving a gap. The words if, else and endif are dropped in
    // either case along with a blank, so "Tips if lost" keeps a single space. The result can be
    // empty, as the dots show, and a caller has to cope with that.
    const struct { const char *in, *out; } cases[] = {
        {"My.Package(2)", "MyPackage2"},
        {"Tips if lost", "Tips lost"},
        {"A:b\\c/d*e?f<g>h|i\"j", "Abcdefghij"},
        {"x+y,z'w;v&u{t}s", "xyzwvuts"},
        {"IF ELSE endif ok", "ok"},
        {"...", ""},
        {"Plain", "Plain"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(filterSessionName(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
}

TEST(InputFilters, UndoLimit)
{
    // Text without a number becomes 1, while a number outside 1 to 255 becomes 255, even when it
    // is zero or negative. Brackets are removed before the number is judged. A fraction inside the
    // range stays as typed, and planOk makes a whole number of it later.
    const struct { const char *in, *out; } cases[] = {
        {"abc", "1"}, {"", "1"}, {"0", "255"}, {"-3", "255"}, {"300", "255"},
        {"99999999999999999999", "255"}, {"1", "1"}, {"255", "255"}, {"50", "50"}, {"2.5", "2.5"},
        {"(12)", "12"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(filterUndoLimit(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
}

TEST(InputFilters, SisOutputPathKeepsEveryCharacter)
{
    // The second argument picks the ending to add: 0 gives .sis and 1 gives .sisx.
    EXPECT_EQ(filterSisOutputPath(QString(), 0), QStringLiteral(".sis"));
    EXPECT_EQ(filterSisOutputPath(QString(), 1), QStringLiteral(".sisx"));
    EXPECT_EQ(filterSisOutputPath(QStringLiteral("game"), 0), QStringLiteral("game.sis"));
    EXPECT_EQ(filterSisOutputPath(QStringLiteral("game"), 1), QStringLiteral("game.sisx"));
    // A path that already has either ending keeps it, in any case and whatever the second argument
    // says; otherwise this one would become GAME.SIS.sisx.
    EXPECT_EQ(filterSisOutputPath(QStringLiteral("GAME.SIS"), 1), QStringLiteral("GAME.SIS"));
    EXPECT_EQ(filterSisOutputPath(QStringLiteral("  game.sisx  "), 0), QStringLiteral("game.sisx"));
    // Changed on purpose: brackets, commas and quotes stay in the path, so a
    // build writes the file under the name the user gave.
    EXPECT_EQ(filterSisOutputPath(QStringLiteral("/home/u/My App (v2)/game, 'final'!.sis"), 0),
              QStringLiteral("/home/u/My App (v2)/game, 'final'!.sis"));
}

// ---------------------------------------------------------------- OK

TEST(OkPlanTest, ValidationStopsWithNothingWritten)
{
    // Option4 asks for a language naming style and Combo4 holds the chosen row, so -1 means that
    // the choice was not made.
    ConfigurationsFace f;
    f.Option4 = true;
    f.Combo4 = -1;
    OkPlan p = planOk(f, {});
    EXPECT_EQ(p.outcome, OkOutcome::NeedLanguageName);
    EXPECT_EQ(p.message, QStringLiteral("Please Select Language Name"));
    EXPECT_TRUE(p.writes.isEmpty());

    // Row 0 is a real choice and satisfies the first check. Option2 then asks for source
    // extensions while the list is still empty, which trips the second one.
    f.Combo4 = 0;
    f.Option2 = true;
    p = planOk(f, {});
    EXPECT_EQ(p.outcome, OkOutcome::NeedExtension);
    EXPECT_EQ(p.message, QStringLiteral("Please add source file extension"));
    EXPECT_TRUE(p.writes.isEmpty());
}

TEST(OkPlanTest, WritesInOrderAndSetsValues)
{
    // Needed before applyWrites below; without the keys the stored values checked at the end would
    // be missing.
    createOkKeys();
    ConfigurationsFace f;
    // The ticks go by position in filterRows, whose rows 12 and 13 are pinned to these two keys in
    // the FilterTable test.
    f.filterTicks = QList<bool>(15, false);
    f.filterTicks[12] = true; // Unique Vendor
    f.filterTicks[13] = true; // Localize Vendor
    f.Check7 = false;
    f.Check17 = false;
    f.Text23 = QStringLiteral("Demo");
    f.Text24 = QStringLiteral("2.5");
    // A folder of blanks counts as none given, so the default extraction folder takes its place.
    f.Text25 = QStringLiteral("   ");
    f.Text28 = QStringLiteral("/tmp/x (1).sis");
    // No log size is chosen here, so the limit must come from the current values passed to planOk.
    f.Combo5 = -1;
    f.Combo6 = 2;
    f.Option4 = true;
    // Row 1 of the list is style 2, since style 0 is kept for naming turned off.
    f.Combo4 = 1;
    f.Option2 = true;
    f.extensionRows = {"rsc", "txt"};
    PreferenceValues current;
    // 75 * 1024, a value other than zero, so that keeping it can be told from falling back to
    // nothing.
    current.BuildLogLimit = 76800;
    const OkPlan p = planOk(f, current);
    ASSERT_EQ(p.outcome, OkOutcome::Apply);

    // The fifteen filter keys "False" in their order, right after undo.
    QStringList falseKeys;
    // Entries 2 to 16 switch the filters off before entries 20 and 21 switch the ticked ones on.
    // The list is applied in order, so with the two groups swapped the ticked filters would end up
    // "False".
    for (int i = 2; i < 17; ++i) {
        EXPECT_EQ(p.writes.at(i).section, QStringLiteral("filter"));
        EXPECT_EQ(p.writes.at(i).value, QStringLiteral("False"));
        falseKeys << p.writes.at(i).key;
    }
    EXPECT_EQ(falseKeys, filterResetOrder());
    EXPECT_EQ(p.writes.at(0), (SettingWrite{"general", "defaultname", "Demo"}));
    EXPECT_EQ(p.writes.at(1), (SettingWrite{"general", "undo", "2.5"}));
    EXPECT_EQ(p.writes.at(17), (SettingWrite{"general", "autosign", "True"}));
    EXPECT_EQ(p.writes.at(18), (SettingWrite{"general", "id", "0"}));
    EXPECT_EQ(p.writes.at(19), (SettingWrite{"general", "loadform", "2"}));
    EXPECT_EQ(p.writes.at(20), (SettingWrite{"filter", "uniquevendor", "True"}));
    EXPECT_EQ(p.writes.at(21), (SettingWrite{"filter", "localvendor", "True"}));

    EXPECT_TRUE(p.values.filters.IsUniqueVendorCompiled);
    EXPECT_TRUE(p.values.filters.IsLocalVendorCompiled);
    EXPECT_EQ(p.values.filters.countOn(), 2);
    // The store receives the text "2.5" as typed, while the value in memory is the whole number 2.
    EXPECT_EQ(p.values.UndoLimit, 2);
    EXPECT_FALSE(p.values.IsDragEnabled);
    EXPECT_EQ(p.values.BuildLogLimit, 76800); // nothing chosen keeps it
    EXPECT_EQ(p.values.OutputSisPath, QStringLiteral("/tmp/x (1).sis"));
    EXPECT_EQ(p.values.DefaultPackageName, QStringLiteral("Demo"));
    EXPECT_EQ(p.values.SourceNameStyle, 2);
    EXPECT_EQ(p.values.SourceExtensions, (QStringList{"rsc", "txt"}));
    EXPECT_EQ(p.extractionFolder, defaultExtractionFolder());
    EXPECT_TRUE(p.extractionFolder.endsWith(QStringLiteral("/Corvane/")));

    applyWrites(p.writes);
    // With no size chosen the store receives "0", although the limit in memory stays at 76800.
    EXPECT_EQ(stored("general", "builtlog"), QStringLiteral("0"));
    EXPECT_EQ(stored("general", "extpath"), defaultExtractionFolder());
    EXPECT_EQ(stored("general", "RepName"), QStringLiteral("2"));
    EXPECT_EQ(stored("general", "RepExt"), QStringLiteral("rsc\\txt"));
    // This filter was not ticked and keeps its reset value. The next one was written twice, and
    // the later "True" is what remains.
    EXPECT_EQ(stored("filter", "logo"), QStringLiteral("False"));
    EXPECT_EQ(stored("filter", "uniquevendor"), QStringLiteral("True"));
    EXPECT_EQ(stored("general", "drag"), QStringLiteral("False"));
}

// createOkKeys is left out on purpose, because the end of the test needs a store in which these
// keys do not exist.
TEST(OkPlanTest, FolderGetsItsSeparatorAndNoKeyIsCreated)
{
    ConfigurationsFace f;
    // The path has no trailing separator and gets one, so that a file name can be appended to it
    // directly.
    f.Text25 = QStringLiteral("/data/out");
    // Entry 5 is 500KB, and 500 * 1024 = 512000.
    f.Combo5 = 5;
    f.Text24 = QStringLiteral("50");
    const OkPlan p = planOk(f, {});
    EXPECT_EQ(p.extractionFolder, QStringLiteral("/data/out/"));
    EXPECT_EQ(p.values.BuildLogLimit, 512000);
    EXPECT_EQ(p.values.SourceNameStyle, 0);
    EXPECT_TRUE(p.values.SourceExtensions.isEmpty());
    // The face was not given any ticks, so a fresh ConfigurationsFace stands for the full set of
    // filters switched on.
    EXPECT_EQ(p.values.filters.countOn(), 15);
    bool sawRepExt = false;
    // RepExt is written even when there are no extensions. Its empty value clears a list stored
    // earlier, which would otherwise come back at the next start.
    for (const SettingWrite &w : p.writes)
        if (w.key == QLatin1String("RepExt")) {
            sawRepExt = true;
            EXPECT_EQ(w.value, QString());
        }
    EXPECT_TRUE(sawRepExt);
    // The store holds no key yet: writing creates none.
    applyWrites(p.writes);
    EXPECT_FALSE(keyExists("general", "extpath"));
    EXPECT_FALSE(keyExists("filter", "logo"));
}

TEST(FilterTable, RowsAndCaptions)
{
    ASSERT_EQ(filterRows().size(), 15);
    // The caption of this row depends on the second argument; nodeKey makes the same pair of names
    // for node 28 of the font tree.
    EXPECT_EQ(filterCaption(2, 0), QStringLiteral("Capabilities"));
    EXPECT_EQ(filterCaption(2, 1), QStringLiteral("Properties"));
    // Other tests tick the filters by index, so moving these two rows would change what those
    // tests switch on.
    EXPECT_EQ(filterRows().at(12).key, QStringLiteral("uniquevendor"));
    EXPECT_EQ(filterRows().at(13).key, QStringLiteral("localvendor"));
    // Every key is one the settings table knows, with "True" as default.
    for (const FilterRow &r : filterRows())
        EXPECT_EQ(SettingDefault(QStringLiteral("filter"), r.key), QStringLiteral("True")) << r.key.toStdString();
    // The reset order names the same keys.
    QStringList keys;
    for (const FilterRow &r : filterRows())
        keys << r.key;
    QStringList order = filterResetOrder();
    // Both lists are sorted because they may differ in order. Comparing whole lists still catches
    // a key that is missing or named twice in one of them.
    keys.sort();
    order.sort();
    EXPECT_EQ(keys, order);
}

// ---------------------------------------------------------------- actions

TEST(ClearLog, RewritesAnExistingLogOnly)
{
    const QString folder = cvtest::testDir() + QStringLiteral("/win/");
    QDir().mkpath(folder);
    // There is no log yet, and clearing must not create one.
    clearBuildLogFile(folder);
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("built_log.txt")));

    ASSERT_TRUE(cvtest::writeFile(folder + QStringLiteral("built_log.txt"), QByteArray(5000, 'x')));
    // The old content is much longer than the new, so a rewrite that did not cut the file short
    // would leave some of it behind. A cleared log is one line break, not an empty file.
    clearBuildLogFile(folder);
    EXPECT_EQ(cvtest::readFile(folder + QStringLiteral("built_log.txt")), QByteArray("\r\n"));

    // A folder that cannot be written: the log stays as it was.
    ASSERT_TRUE(cvtest::writeFile(folder + QStringLiteral("built_log.txt"), QByteArray("old")));
    // Write permission is taken from the folder and not from the log. Overwriting the log in place
    // would still be possible on Unix, so the old text can survive only if the rewrite needs to
    // make a new entry in the folder.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    clearBuildLogFile(folder);
    // Given back before the check, so that a failing expectation does not leave a folder that
    // cannot be cleaned up.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Root is not held back by permission bits, so the check would say nothing there.
    if (::geteuid() != 0)
        EXPECT_EQ(cvtest::readFile(folder + QStringLiteral("built_log.txt")), QByteArray("old"));
}

TEST(Associate, AlreadyFailureSuccess)
{
    struct Call { QString ext, exe, key, desc, icon; };
    QList<Call> calls;
    int notified = 0;
    int result = 0;
    QString app;
    AssociateRoutines r;
    r.openWithApp = [&] { return app; };
    r.associate = [&](const QString &a, const QString &b, const QString &c, const QString &d, const QString &e) {
        calls.append({a, b, c, d, e});
        return result;
    };
    r.notify = [&] { ++notified; };

    {
        // A new interaction for this block, so its message count starts at zero. The list of calls
        // is not reset and keeps growing over the three blocks.
        ScriptedInteraction ui;
        // The name differs from the program's only in case and still counts as associated. Both
        // endings are registered again and the system is notified all the same; only the message
        // changes.
        app = QStringLiteral("CORVANE");
        associateSisFiles(r, QStringLiteral("/opt/cv"), QStringLiteral("/win/"));
        ASSERT_EQ(ui.messages.size(), 1);
        EXPECT_EQ(ui.messages.at(0).text, QStringLiteral("SIS files (.sis and .sisx) are currently associated to Corvane."));
        EXPECT_EQ(calls.size(), 2);
        EXPECT_EQ(notified, 1);
        // The program path is the given folder plus a slash and the program name, so the folder is
        // passed without a trailing separator.
        EXPECT_EQ(calls.at(0).exe, QStringLiteral("/opt/cv/Corvane"));
        EXPECT_EQ(calls.at(0).key, QStringLiteral("sis_ext"));
        EXPECT_EQ(calls.at(1).ext, QStringLiteral(".sisx"));
        EXPECT_EQ(calls.at(1).icon, QStringLiteral("/win/sisx.ico"));
        EXPECT_EQ(calls.at(1).desc, QStringLiteral("Symbian Application Installer File"));
    }
    {
        ScriptedInteraction ui;
        app = QStringLiteral("other");
        // Any later call now reports 1, which is a failure. Two endings are handled, yet the user
        // must see a single message.
        result = 1;
        associateSisFiles(r, QStringLiteral("/opt/cv"), QStringLiteral("/win/"));
        ASSERT_EQ(ui.messages.size(), 1);
        EXPECT_EQ(ui.messages.at(0).text, QStringLiteral("Files association fail!"));
        EXPECT_EQ(ui.messages.at(0).icon, MsgIcon::Critical);
    }
    {
        ScriptedInteraction ui;
        // Zero is success. The variable app still holds "other", so this is the first-time case
        // with its own wording.
        result = 0;
        associateSisFiles(r, QStringLiteral("/opt/cv"), QStringLiteral("/win/"));
        ASSERT_EQ(ui.messages.size(), 1);
        EXPECT_EQ(ui.messages.at(0).text, QStringLiteral("SIS files (.sis and .sisx) are ready associated to Corvane."));
    }
}

// ---------------------------------------------------------------- load and activation

TEST(LoadModel, EmptyStoreAndHandEditedValues)
{
    // With nothing stored the defaults apply, and the read also stores them, as the checks on
    // stored() show. The target folder is the bare "bin" because there is no extraction folder to
    // put in front of it.
    const LoadValues l = readLoadValues(shell::storeReader());
    EXPECT_EQ(l.batchTargetFolder, QStringLiteral("bin"));
    EXPECT_TRUE(l.autosign && l.platform9 && l.shortcut);
    EXPECT_EQ(stored("general", "autosign"), QStringLiteral("True"));
    EXPECT_EQ(stored("general", "id"), QStringLiteral("1"));
    EXPECT_EQ(stored("general", "shortcut"), QStringLiteral("True"));

    // The three settings are read by different rules. autosign needs the word true in any case, so
    // "Yes" is off. id is compared as a number, so "1.0" equals 1. shortcut takes true or a
    // non-zero number such as "-1", and a word like "maybe" turns it off.
    const struct { const char *extpath, *autosign, *id, *shortcut; bool a, p, s; } cases[] = {
        {"/out/", "true", "1.0", "TRUE", true, true, true},
        {"", "Yes", "0", "False", false, false, false},
        {"", "True", "one", "-1", true, false, true},
        {"", "True", "1", "0", true, true, false},
        {"", "True", "1", "maybe", true, true, false},
    };
    for (const auto &c : cases) {
        // Answers by key alone and ignores the section and the default, so the values reach
        // readLoadValues just as they stand in the table, without going through the store. A key
        // not named here gets the shortcut text.
        auto read = [&](const QString &, const QString &key, const QString &) {
            if (key == QLatin1String("extpath")) return QString::fromLatin1(c.extpath);
            if (key == QLatin1String("autosign")) return QString::fromLatin1(c.autosign);
            if (key == QLatin1String("id")) return QString::fromLatin1(c.id);
            return QString::fromLatin1(c.shortcut);
        };
        const LoadValues v = readLoadValues(read);
        EXPECT_EQ(v.autosign, c.a) << c.autosign;
        EXPECT_EQ(v.platform9, c.p) << c.id;
        EXPECT_EQ(v.shortcut, c.s) << c.shortcut;
        // The folder and "bin" are joined as plain text, so the separator has to come from the
        // stored folder.
        if (QLatin1String(c.extpath) == QLatin1String("/out/"))
            EXPECT_EQ(v.batchTargetFolder, QStringLiteral("/out/bin"));
    }
}

TEST(ActivationModel, TabsFrameAndEditorButton)
{
    // The first argument decides the tabs, the key password and the product boxes. Of the
    // combinations tried here, the editor button is hidden only where the second argument is true
    // and the text is "0".
    ActivationPlan a = planActivation(0, true, QStringLiteral("0"));
    EXPECT_EQ(a.headerTabs, (QStringList{"Package Info", "Package Name", "Prerequisites"}));
    EXPECT_TRUE(a.showKeyPassword);
    EXPECT_FALSE(a.productBoxes);
    EXPECT_TRUE(a.hideEditorButton);

    a = planActivation(1, true, QStringLiteral("1"));
    EXPECT_EQ(a.headerTabs.size(), 4);
    EXPECT_EQ(a.headerTabs.last(), QStringLiteral("Vendor / Logo"));
    EXPECT_FALSE(a.showKeyPassword);
    EXPECT_TRUE(a.productBoxes);
    EXPECT_FALSE(a.hideEditorButton);
    // The text is "0" again, but with the second argument false the button stays.
    EXPECT_FALSE(planActivation(1, false, QStringLiteral("0")).hideEditorButton);
}

// ---------------------------------------------------------------- fonts and colours

TEST(FontTree, TableShape)
{
    // Node numbers start at 1 and equal the list position plus one. fontNode takes that number, so
    // inserting a node shifts the ones after it and the numbers used throughout these tests.
    const QList<FontNode> &t = fontTree();
    ASSERT_EQ(t.size(), 43);
    for (int i = 0; i < 43; ++i)
        EXPECT_EQ(t.at(i).index, i + 1);
    // Parent 0 marks a root, which works because no node has the number 0.
    for (int root : {1, 29, 35, 42})
        EXPECT_EQ(fontNode(root).parent, 0);
    EXPECT_EQ(fontNode(2).parent, 1);
    EXPECT_EQ(fontNode(34).parent, 29);
    EXPECT_EQ(fontNode(41).parent, 35);
    EXPECT_EQ(fontNode(43).parent, 42);
    // The spelling of these keys, down to the trailing blank two lines below, is part of the key.
    // Colour keys are looked up by this exact text in the settings table, so tidying one side
    // alone would break the match.
    EXPECT_EQ(fontNode(33).key, QStringLiteral("font undeline"));
    EXPECT_EQ(fontNode(39).key, QStringLiteral("Tfont undeline"));
    EXPECT_EQ(fontNode(18).colourKey, QStringLiteral("OpenLanguageDependentFileColor "));
    EXPECT_EQ(fontNode(41).text, QStringLiteral("Script Text Color"));
    // The key follows the second argument while the node's text stays the same.
    EXPECT_EQ(nodeKey(fontNode(28), 0), QStringLiteral("capabilities"));
    EXPECT_EQ(nodeKey(fontNode(28), 1), QStringLiteral("properties"));
    EXPECT_EQ(fontNode(28).text, QStringLiteral("Capabilities Text Color"));

    // Every colour node names one of the 27 stored colours, with the store's default.
    int colours = 0;
    for (const FontNode &n : t)
        if (n.kind == NodeKind::Colour) {
            ++colours;
            // The colours are spread over two sections, so the second is tried when the first does
            // not know the key. The default stands both in the tree and in the settings table, and
            // this loop keeps the two copies equal.
            const SettingDef *d = FindSetting(QStringLiteral("fontcolor"), n.colourKey);
            if (!d)
                d = FindSetting(QStringLiteral("fontcolor2"), n.colourKey);
            ASSERT_NE(d, nullptr) << n.colourKey.toStdString();
            EXPECT_EQ(d->defaultValue, n.defaultValue);
        }
    EXPECT_EQ(colours, 27);
    EXPECT_EQ(nodeForeground(fontNode(1)), 16711680);
    EXPECT_TRUE(nodeBold(fontNode(29)));
    // Red is the lowest byte: 16737996 is 255 * 65536 + 102 * 256 + 204, that is red 204, green
    // 102 and blue 255.
    EXPECT_EQ(nodeForeground(fontNode(30)), 16737996);
    // No fixed colour for this node, which nullopt keeps apart from 0, the number for black.
    EXPECT_EQ(nodeForeground(fontNode(2)), std::nullopt);
    EXPECT_EQ(nodeForeground(fontNode(41)), std::nullopt);
}

TEST(FontTree, TextsAndFallbacks)
{
    shell::MainSettings v;
    // Size 0 means not set, so the size line shows the current 8.25 while the family still comes
    // from the settings. The four flags are bold, italic, underline and strikethrough, in that
    // order.
    v.treeFont = {QStringLiteral("Sans"), 0, true, true, false, true};
    // The reverse case: the empty name falls back to the current font and the stored size 11 is
    // used.
    v.textFont = {QString(), 11, false, true, true, false};
    CurrentFonts now{QStringLiteral("TreeNow"), 8.25, QStringLiteral("TextNow"), 9.75, QStringLiteral("Win")};
    EXPECT_EQ(nodeText(fontNode(30), v, now), QStringLiteral("Family: Sans"));
    EXPECT_EQ(nodeText(fontNode(31), v, now), QStringLiteral("Style: Bold Italic"));
    EXPECT_EQ(nodeText(fontNode(32), v, now), QStringLiteral("Strike Through: Yes"));
    EXPECT_EQ(nodeText(fontNode(33), v, now), QStringLiteral("Under Line: No"));
    EXPECT_EQ(nodeText(fontNode(34), v, now), QStringLiteral("Size: 8.25"));
    EXPECT_EQ(nodeText(fontNode(36), v, now), QStringLiteral("Family: TextNow"));
    EXPECT_EQ(nodeText(fontNode(37), v, now), QStringLiteral("Style: Italic"));
    EXPECT_EQ(nodeText(fontNode(39), v, now), QStringLiteral("Under Line: Yes"));
    EXPECT_EQ(nodeText(fontNode(40), v, now), QStringLiteral("Size: 11"));
    EXPECT_EQ(nodeText(fontNode(43), v, now), QStringLiteral("Family: Win"));
    EXPECT_EQ(nodeText(fontNode(1), v, now), QStringLiteral("Session Window Text Color"));
    EXPECT_EQ(styleText(true, false), QStringLiteral("Style: Bold"));
    EXPECT_EQ(styleText(false, false), QStringLiteral("Style: Regular"));
}

TEST(FontTree, ColoursConvertAndNonNumbersPaintNothing)
{
    // 6737151 is 102 * 65536 + 204 * 256 + 255, so the lowest byte gives red 255 and the highest
    // gives blue 102.
    EXPECT_EQ(rgbOf(6737151), (Rgb{255, 204, 102}));
    EXPECT_EQ(colourOf(0, 0, 255), 16711680);
    EXPECT_EQ(colourValue(QStringLiteral("16711680")), 16711680);
    // A leading blank is accepted. Words, empty text and a number too large for a 32-bit integer
    // give nullopt, and such a node is left unpainted.
    EXPECT_EQ(colourValue(QStringLiteral(" 255")), 255);
    EXPECT_EQ(colourValue(QStringLiteral("blue")), std::nullopt);
    EXPECT_EQ(colourValue(QString()), std::nullopt);
    EXPECT_EQ(colourValue(QStringLiteral("99999999999999")), std::nullopt);

    shell::MainSettings v;
    setNodeColour(v, fontNode(2), colourOf(0, 0, 255));
    EXPECT_EQ(v.colour(QStringLiteral("CommentColor")), QStringLiteral("16711680"));
    EXPECT_EQ(nodeColourText(fontNode(2), v), QStringLiteral("16711680"));
    // The script colour has a field of its own, unlike the other colours, which are kept by key in
    // the colours list.
    setNodeColour(v, fontNode(41), 5);
    EXPECT_EQ(v.TextFontColor, QStringLiteral("5"));
    // Put into the list directly, because setNodeColour takes a number and could not store such
    // text.
    v.colours.append({QStringLiteral("LangColor"), QStringLiteral("not a colour")});
    EXPECT_EQ(colourValue(nodeColourText(fontNode(3), v)), std::nullopt);
}

TEST(FontTree, SizesRoundHalfToEven)
{
    // A half goes to the even neighbour: 8.5 becomes 8 but 9.5 becomes 10. Rounding halves up
    // would give 9 for the first.
    EXPECT_EQ(wholePointSize(8.5), 8);
    EXPECT_EQ(wholePointSize(9.5), 10);
    EXPECT_EQ(wholePointSize(10.4), 10);
    EXPECT_EQ(wholePointSize(12), 12);
    ChosenFont f{QStringLiteral("Serif"), 8.5, true, true, true, false};
    // The chosen size passes through the same rounding, so the fraction is gone before the setting
    // is stored.
    const shell::FontSetting s = fontSettingOf(f);
    EXPECT_EQ(s.size, 8);
    EXPECT_TRUE(s.bold && s.italic && s.underline && !s.strikethrough);
    // Heading nodes have nothing to edit. For the others the result tells which dialog to open and
    // which group of settings takes the answer.
    EXPECT_EQ(nodeEdit(1), NodeEdit::None);
    EXPECT_EQ(nodeEdit(29), NodeEdit::None);
    EXPECT_EQ(nodeEdit(28), NodeEdit::Colour);
    EXPECT_EQ(nodeEdit(41), NodeEdit::ScriptColour);
    EXPECT_EQ(nodeEdit(33), NodeEdit::TreeFont);
    EXPECT_EQ(nodeEdit(40), NodeEdit::ScriptFont);
    EXPECT_EQ(nodeEdit(43), NodeEdit::SystemFont);
}

TEST(FontTree, RestoreTakesTheBuiltInValuesAndWritesNothing)
{
    // Loading first gives a full set of settings to spoil.
    shell::MainSettings v = shell::loadMainSettings(shell::storeReader(), {15000, 12000}, QStringLiteral("Win"));
    // The "?" stands for a missing value, so a key created or removed by the restore would show up
    // in the comparison below.
    const QString before = RegistryStore::currentUser().queryValue(keyPath("fontcolor", "CommentColor")).value_or("?");
    // One change in each group, namely a tree colour, the tree font, the script colour and the
    // system font, so that a group the restore forgot would be noticed.
    setNodeColour(v, fontNode(2), 1);
    v.treeFont = {QStringLiteral("Serif"), 14, true, true, true, true};
    v.TextFontColor = QStringLiteral("7");
    v.SystemFontName = QStringLiteral("Mono");
    restoreDefaults(v);
    for (const FontNode &n : fontTree())
        if (n.kind == NodeKind::Colour)
            EXPECT_EQ(nodeColourText(n, v), n.defaultValue) << n.index;
    EXPECT_EQ(v.treeFont.name, QStringLiteral("Tahoma"));
    EXPECT_EQ(v.treeFont.size, 8);
    EXPECT_FALSE(v.treeFont.bold || v.treeFont.italic || v.treeFont.underline || v.treeFont.strikethrough);
    EXPECT_EQ(v.textFont.name, QStringLiteral("Tahoma"));
    EXPECT_EQ(v.TextFontColor, QStringLiteral("13395710"));
    EXPECT_EQ(v.SystemFontName, QStringLiteral("Tahoma"));
    // The count shows that the restored colours replace the changed entry and do not pile up
    // beside it.
    EXPECT_EQ(v.colours.size(), 27);
    EXPECT_EQ(RegistryStore::currentUser().queryValue(keyPath("fontcolor", "CommentColor")).value_or("?"), before);
    // Left empty on purpose: the texts below must come from the restored settings, since there is
    // no current font to fall back on.
    const CurrentFonts now;
    EXPECT_EQ(nodeText(fontNode(31), v, now), QStringLiteral("Style: Regular"));
    EXPECT_EQ(nodeText(fontNode(34), v, now), QStringLiteral("Size: 8"));
}

// ---------------------------------------------------------------- round trip

// A naming choice made in the face, stored by OK and read back as the
// start-up reads it names the language-block rows of a real package.
TEST(NamingRoundTrip, StoredChoiceNamesLanguageRows)
{
    CV_REQUIRE_FIXTURES();
    const QString path = cvtest::fixture(QStringLiteral("sisx/eka2l1-ifblock.sis"));
    ASSERT_TRUE(QFileInfo::exists(path));
    const QByteArray bytes = cvtest::readFile(path);

    for (int style = 0; style <= 3; ++style) {
        for (bool withExtension : {false, true}) {
            // The keys remain from one pass to the next. That does no harm, because OK writes
            // RepName and RepExt in each pass, with "0" and empty text when they are off.
            createOkKeys();
            ConfigurationsFace f;
            f.Text24 = QStringLiteral("50");
            // Style 0 is the option switched off with no row chosen; styles 1 to 3 are rows 0 to
            // 2.
            f.Option4 = style > 0;
            f.Combo4 = style - 1;
            f.Option2 = withExtension;
            // Upper case on purpose: the file in the package ends in .txt, so the extension must
            // match without regard to case.
            f.extensionRows = withExtension ? QStringList{"TXT"} : QStringList{};
            const OkPlan plan = planOk(f, {});
            ASSERT_EQ(plan.outcome, OkOutcome::Apply);
            applyWrites(plan.writes);

            sisx::SisxReadInput in;
            in.bytes = bytes;
            in.filePath = path;
            // Taken from the store and not from plan.values, so the text form written by OK is
            // tested as well.
            in.sourceExtensions = parseRepExt(
                Module1::ReadSetting(kSettingsApp, QStringLiteral("general"), QStringLiteral("RepExt"), QString()));
            in.sourceNameStyle = sourceNameStyleFrom(
                Module1::ReadSetting(kSettingsApp, QStringLiteral("general"), QStringLiteral("RepName"), "0"));
            const sisx::SisxReadResult r = sisx::readSisx(in);
            ASSERT_EQ(r.outcome, sisx::SisxOutcome::Read);

            QStringList names;
            // The package carries lang.txt once per language, so the rows are picked by target and
            // their source names compared without the folder. A source without a slash is kept
            // whole, because lastIndexOf then gives -1 and mid starts at 0.
            for (const auto &row : r.fileTable)
                if (row.target.endsWith(QLatin1String("lang.txt")))
                    names << row.source.mid(row.source.lastIndexOf(QLatin1Char('/')) + 1);
            QStringList expected{sisx::replaceText("lang.txt", 1, style, in.sourceExtensions),
                                 sisx::replaceText("lang.txt", 2, style, in.sourceExtensions)};
            // Names the preferences leave alike are told apart by the
            // second variant's language number.
            if (expected[1] == expected[0])
                expected[1] = QStringLiteral("lang_02.txt");
            EXPECT_EQ(names, expected) << style << withExtension;
            // The expected names come from replaceText, which the reader may share, so fixed texts
            // are checked too. In style 1 the language number goes into both the name and the last
            // two letters of the extension: language 2 gives lang_02.T02.
            if (style == 1 && withExtension)
                EXPECT_EQ(expected, (QStringList{"lang_01.T01", "lang_02.T02"}));
            if (style == 0 && !withExtension)
                EXPECT_EQ(expected, (QStringList{"lang.txt", "lang_02.txt"}));
        }
    }
}

// ---------------------------------------------------------------- the Configurations command

TEST(ConfigurationsContent, FromTheStoreAndTheValuesInMemory)
{
    // Writing never creates a key: each is made first, as the start-up does.
    auto write = [](const char *key, const char *value) {
        Module1::ReadSetting(kSettingsApp, QStringLiteral("general"), QString::fromLatin1(key), QString());
        Module1::WriteSetting(kSettingsApp, QStringLiteral("general"), QString::fromLatin1(key), QString::fromLatin1(value));
    };
    write("splash", "0");
    write("drag", "5");
    write("clearlogexit", "maybe");
    write("recompile", "false");
    write("exportoffset", "TRUE");
    write("exportinfo", "-0.5");
    write("loadform", "7");
    write("extpath", "");
    // Goes through the real ReadSetting, so a missing key is created with its default while the
    // content is built. The two stored() checks below depend on that.
    auto read = [](const QString &section, const QString &key, const QString &def) {
        return Module1::ReadSetting(kSettingsApp, section, key, def);
    };
    PreferenceValues current;
    // These values differ from the full set of ticks, so the face must take its filters from
    // memory and not from the store.
    current.filters.IsHeaderCompiled = false;
    current.filters.IsLogoCompiled = true;
    current.OutputSisPath = QStringLiteral(" out.sis ");
    current.UndoLimit = 12;
    current.DefaultPackageName = QStringLiteral("Unnamed");

    const ConfigurationsFace f = configurationsContent(read, current);
    EXPECT_FALSE(f.Check6);  // "0"
    EXPECT_TRUE(f.Check7);   // a non-zero number
    // Here an unreadable word leaves the box ticked, whereas readLoadValues turns the shortcut off
    // for the same word. The two readings must not be merged.
    EXPECT_TRUE(f.Check10);  // neither true nor false
    EXPECT_FALSE(f.Check8);  // "false"
    EXPECT_TRUE(f.Check11);
    // "-0.5" counts as set because it is not zero; cutting it to a whole number first would turn
    // it into 0.
    EXPECT_TRUE(f.Check12);
    EXPECT_FALSE(f.Check13); // missing: its default "False", stored
    EXPECT_TRUE(f.Check16);  // missing: "True", stored
    EXPECT_EQ(stored("general", "extractalltoone"), QStringLiteral("False"));
    EXPECT_EQ(stored("general", "asksavesis"), QStringLiteral("True"));
    // The stored "7" is beyond the list and falls back to the first entry.
    EXPECT_EQ(f.Combo6, 0);
    // An empty folder is replaced by the default, and the default is also written back to the
    // store, as the next line checks.
    EXPECT_EQ(f.Text25, defaultExtractionFolder());
    EXPECT_EQ(stored("general", "extpath"), defaultExtractionFolder());
    // The path is shown with its blanks, since trimming is left to filterSisOutputPath.
    EXPECT_EQ(f.Text28, QStringLiteral(" out.sis "));
    EXPECT_EQ(f.Text24, QStringLiteral("12"));
    EXPECT_EQ(f.Text23, QStringLiteral("Unnamed"));
    ASSERT_EQ(f.filterTicks.size(), 15);
    EXPECT_FALSE(f.filterTicks.at(1));
    EXPECT_TRUE(f.filterTicks.at(14));

    // The text is compared exactly: " 1" would be 1 as a number, but with its leading blank it
    // selects entry 0.
    for (const auto &[text, index] : {std::pair{"1", 1}, {"2", 2}, {"0", 0}, {" 1", 0}}) {
        write("loadform", text);
        EXPECT_EQ(configurationsContent(read, current).Combo6, index) << text;
    }
}
