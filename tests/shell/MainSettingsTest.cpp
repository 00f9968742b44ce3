// The main window's settings load and the shutdown plan.
#include "platform/RegistryStore.h"
#include "shell/MainSettings.h"
#include "shell/Module1.h"
#include "shell/ShutdownPlan.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QHash>

using namespace shell;

namespace {

// An in-memory store that writes defaults back like the real one.
struct FakeStore {
    // Keyed by section, backslash and key, so a test can plant a value or look up a stored default
    // under one string.
    QHash<QString, QString> values;
    QStringList order;
    // The returned function holds a pointer to this object, so the store must outlive it and must
    // not be moved while the reader is in use.
    SettingReader reader()
    {
        return [this](const QString &s, const QString &k, const QString &d) {
            const QString id = s + "\\" + k;
            order << id;
            // A stored empty text counts as missing. A non-empty default is then both stored and
            // returned, while an empty default leaves no entry behind.
            QString v = values.value(id);
            if (v.isEmpty() && !d.isEmpty())
                values[id] = v = d;
            return v;
        };
    }
};

// In twips, 15 to the pixel at this resolution: 1280 * 15 = 19200 and 960 * 15 = 14400.
const ScreenTwips kScreen{19200, 14400}; // 1280 x 960 at 96 dpi

MainSettings load(FakeStore &store)
{
    return loadMainSettings(store.reader(), kScreen, "Tahoma");
}

} // namespace

TEST(MainSettings, EmptyStoreGivesTheDefaultsAndWritesThemBack)
{
    FakeStore store;
    const MainSettings s = load(store);
    EXPECT_EQ(s.placement.width, 12435);
    EXPECT_EQ(s.placement.height, 8955);
    // Centring gives 3382.5 here and 2722.5 for the top, so positions must keep half twips and
    // cannot be whole numbers.
    EXPECT_EQ(s.placement.left, (19200 - 12435) / 2.0);
    EXPECT_EQ(s.placement.top, (14400 - 8955) / 2.0);
    EXPECT_EQ(s.TargetPlatform, 1);
    EXPECT_EQ(s.filters, cv::compiler::SessionFilters::allOn());
    EXPECT_EQ(s.BuildLogLimit, 25600);
    EXPECT_EQ(s.BuildLogListIndex, 0);
    EXPECT_EQ(s.UndoLimit, 50);
    EXPECT_TRUE(s.IsDragEnabled);
    EXPECT_TRUE(s.ClearLogAtExit);
    EXPECT_EQ(s.DefaultPackageName, "Unnamed");
    EXPECT_EQ(s.colours.size(), 27);
    // The blank at the end belongs to the key; without it the lookup names another setting.
    EXPECT_EQ(s.colour("OpenLanguageDependentFileColor "), "13421568");
    EXPECT_EQ(s.textFont.size, 8);
    EXPECT_EQ(s.SystemFontName, "Tahoma");
    EXPECT_EQ(store.values.value("Dimensions\\Width"), "12435");
    EXPECT_EQ(store.values.value("Dimensions\\Left"), "3382.5");
    // Size is read before the position, whose default depends on it.
    EXPECT_LT(store.order.indexOf("Dimensions\\Width"), store.order.indexOf("Dimensions\\Left"));
}

TEST(MainSettings, EdgeValues)
{
    // One planted setting and the check for what it loads as; everything else comes from the
    // defaults.
    struct Case {
        QString section, key, value;
        std::function<void(const MainSettings &)> check;
    };
    // Fallbacks differ by setting. An unreadable Height ends at 6735, not at the default 8955,
    // while a Left beyond its limit is centred with the default width. Left -999 stays and -1001
    // does not, yet Top is already centred at -600.
    const QList<Case> cases = {
        {"general", "id", "abc", [](const MainSettings &s) { EXPECT_EQ(s.TargetPlatform, 1); }},
        {"general", "id", "2", [](const MainSettings &s) { EXPECT_EQ(s.TargetPlatform, 0); }},
        {"general", "id", "1", [](const MainSettings &s) { EXPECT_EQ(s.TargetPlatform, 1); }},
        {"general", "builtlog", "0", [](const MainSettings &s) { EXPECT_EQ(s.BuildLogLimit, 25600); EXPECT_EQ(s.BuildLogListIndex, 0); }},
        {"general", "builtlog", "6", [](const MainSettings &s) { EXPECT_EQ(s.BuildLogLimit, 512000); EXPECT_EQ(s.BuildLogListIndex, 5); }},
        // Outside the list: taken as 1, never a limit of 0 that drops the whole log.
        {"general", "builtlog", "9", [](const MainSettings &s) { EXPECT_EQ(s.BuildLogLimit, 25600); EXPECT_EQ(s.BuildLogListIndex, 0); }},
        {"general", "builtlog", "-3", [](const MainSettings &s) { EXPECT_EQ(s.BuildLogLimit, 25600); }},
        {"general", "builtlog", "x", [](const MainSettings &s) { EXPECT_EQ(s.BuildLogLimit, 25600); }},
        // A failed assignment keeps the old value, a failed choice its first branch.
        {"general", "drag", "maybe", [](const MainSettings &s) { EXPECT_FALSE(s.IsDragEnabled); }},
        {"general", "clearlogexit", "maybe", [](const MainSettings &s) { EXPECT_TRUE(s.ClearLogAtExit); }},
        {"general", "clearlogexit", "False", [](const MainSettings &s) { EXPECT_FALSE(s.ClearLogAtExit); }},
        {"filter", "logo", "nope", [](const MainSettings &s) { EXPECT_TRUE(s.filters.IsLogoCompiled); }},
        {"filter", "file", "False", [](const MainSettings &s) { EXPECT_FALSE(s.filters.IsFileCompiled); }},
        {"general", "undo", "many", [](const MainSettings &s) { EXPECT_EQ(s.UndoLimit, 0); }},
        {"TextFont", "Size", "big", [](const MainSettings &s) { EXPECT_EQ(s.textFont.size, 0); }},
        {"Dimensions", "Top", "-600", [](const MainSettings &s) { EXPECT_EQ(s.placement.top, (14400 - 8955) / 2.0); }},
        {"Dimensions", "Left", "-999", [](const MainSettings &s) { EXPECT_EQ(s.placement.left, -999); }},
        {"Dimensions", "Left", "-1001", [](const MainSettings &s) { EXPECT_EQ(s.placement.left, (19200 - 12435) / 2.0); }},
        {"Dimensions", "Height", "tall", [](const MainSettings &s) { EXPECT_EQ(s.placement.height, 6735); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.section + "\\" + c.key + " = " + c.value).toStdString());
        // A fresh store for each case, because a load writes its defaults back and they would pass
        // for planted values in the next one.
        FakeStore store;
        store.values[c.section + "\\" + c.key] = c.value;
        c.check(load(store));
    }
}

TEST(MainSettings, PlacementLimitsCentreWithTheSizeBeforeFixingIt)
{
    // Fields run left, top, width, height.
    struct Case {
        WindowPlacement in, out;
    };
    // The second row does the same vertically: top 13401 is too low, so it is centred with height
    // 3000 to 5700, and only then does the height become 5305. The last two rows sit at accepted
    // values and must come back unchanged.
    const QList<Case> cases = {
        // Width 4000: the left edge is checked (and centred) with 4000, then the width becomes 8010.
        {{99999, 100, 4000, 5000}, {(19200 - 4000) / 2.0, 100, 8010, 5000}},
        {{100, 14400 - 999, 9000, 3000}, {100, (14400 - 3000) / 2.0, 9000, 5305}},
        {{-1000, -500, 4750, 3450}, {-1000, -500, 4750, 3450}},
        {{19200 - 6000, 14400 - 1000, 9000, 6000}, {19200 - 6000, 14400 - 1000, 9000, 6000}},
    };
    for (const Case &c : cases) {
        // The limits are applied in place, so each case works on a copy.
        WindowPlacement p = c.in;
        applyPlacementLimits(p, kScreen);
        EXPECT_EQ(p, c.out);
    }
}

TEST(MainSettings, SourceExtensionsSplit)
{
    // Each doubled backslash in the source is one in the text. An empty part in the middle is
    // kept, one after a final separator is dropped, and blanks around a part are trimmed.
    const QList<QPair<QString, QStringList>> cases = {
        {"txt\\rsc", {"txt", "rsc"}},
        {"txt\\\\rsc", {"txt", "", "rsc"}},
        {"txt\\", {"txt"}},
        {" a \\ b ", {"a", "b"}},
        {"", {}},
        {"   ", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(splitSourceExtensions(c.first), c.second) << c.first.toStdString();
}

TEST(MainSettings, DimensionsRoundTripThroughTheStoreText)
{
    // Exact comparison is fair here, as single precision holds whole numbers of this size and
    // halves without rounding. The result is dereferenced unchecked, so each text has to parse.
    for (double v : {8955.0, 165.0, -999.0, 3382.5, 12435.0}) {
        EXPECT_EQ(*toSingle(twipsText(v)), v);
    }
    EXPECT_EQ(twipsText(8955), "8955");
}

namespace {

// A folder tree on disk for one shutdown run. The tool folder lies in the application data folder,
// which lies in the windows folder, so deleting an outer one takes the inner ones along.
struct Folders {
    QString root, temp, tool, appData, windows;
    // Paths end in a slash so that file names can be appended directly. A second name gives a
    // separate tree within the same test.
    explicit Folders(const QString &name = "root")
    {
        root = cvtest::testDir() + "/" + name + "/";
        windows = root + "VelmoraTech/";
        appData = windows + "Corvane/";
        tool = appData + "bin/";
        temp = root + "tmp/";
        // Making the two innermost folders makes their parents as well.
        for (const QString &d : {tool, temp + "Corvane/"})
            QDir().mkpath(d);
    }
    // Combines this tree with settings loaded from an empty store. The placement differs from the
    // loaded defaults (width 9000 against 12435), so a test can tell which of the two was written.
    ShutdownInput input() const
    {
        ShutdownInput in;
        in.tempFolder = temp;
        in.toolFolder = tool;
        in.appDataFolder = appData;
        in.windowsFolder = windows;
        FakeStore store;
        in.settings = loadMainSettings(store.reader(), kScreen, "Tahoma");
        in.placement = {100, 200, 9000, 7000};
        return in;
    }
};

// Stands in for the settings store during a shutdown run: it keeps the writes in order and answers
// reads with a fixed text.
struct Recorded {
    QList<SettingWrite> writes;
    QString clearLog = "True";
    ShutdownServices services()
    {
        // The reader ignores section, key and default, so whatever the run asks for, it gets
        // clearLog.
        return {[this](const SettingWrite &w) { writes << w; },
                [this](const QString &, const QString &, const QString &) { return clearLog; }};
    }
    // Returns the first matching write. The marker tells a setting that was not written from one
    // written as empty text.
    QString value(const QString &section, const QString &key) const
    {
        for (const SettingWrite &w : writes)
            if (w.section == section && w.key == key)
                return w.value;
        return "<none>";
    }
};

} // namespace

TEST(ShutdownPlan, DeletesWorkFilesAndFoldersAndWritesSettings)
{
    Folders f;
    for (const QString &p : {f.temp + "Corvane/avs.dat", f.temp + "Corvane/Trovik", f.tool + "sign.res",
                             f.tool + "makesis", f.windows + "built_log.txt"})
        ASSERT_TRUE(cvtest::writeFile(p, "x"));
    ShutdownInput in = f.input();
    Recorded rec;
    runShutdownPlan(planShutdown(in), rec.services());
    EXPECT_FALSE(QFileInfo::exists(f.temp + "Corvane"));
    EXPECT_FALSE(QFileInfo::exists(f.appData));
    EXPECT_TRUE(QFileInfo::exists(f.temp)) << "only the program's own folder under temp goes";
    // The log is emptied to a single line end rather than deleted, and it lies beside the
    // application data folder, so it outlasts that folder.
    EXPECT_EQ(cvtest::readFile(f.windows + "built_log.txt"), "\r\n");
    EXPECT_EQ(rec.value("Dimensions", "Width"), "9000");
    EXPECT_EQ(rec.value("Dimensions", "Left"), "100");
    EXPECT_EQ(rec.value("general", "drag"), "True");
    EXPECT_EQ(rec.value("fontcolor", "OpenLanguageDependentFileColor "), "13421568");
    EXPECT_EQ(rec.value("SystemFont", "Name"), "Tahoma");
    EXPECT_EQ(rec.writes.first().key, "avs");
    // Colours written in the shutdown's order: the two of fontcolor2 after ExtraComment1Color.
    const auto pos = [&](const QString &key) {
        // Gives -1 for a key not written. If both keys of a comparison below were missing, it
        // would set -1 against 0 and still fail.
        for (int i = 0; i < rec.writes.size(); ++i)
            if (rec.writes[i].key == key)
                return i;
        return -1;
    };
    EXPECT_EQ(pos("EmbeddedSISColor"), pos("ExtraComment1Color") + 1);
    EXPECT_EQ(pos("ExtraComment2Color"), pos("LanguageDependentEmbeddedSISColor") + 1);
}

TEST(ShutdownPlan, StateAndPreferenceCases)
{
    Folders f;
    ASSERT_TRUE(cvtest::writeFile(f.windows + "built_log.txt", "old log"));
    ShutdownInput in = f.input();
    in.windowIsNormal = false;
    in.settings.SystemFontName.clear();
    Recorded rec;
    // The loaded settings still say the log is to be cleared, so a log left alone shows that the
    // run goes by the store's answer at exit.
    rec.clearLog = "False";
    runShutdownPlan(planShutdown(in), rec.services());
    EXPECT_EQ(rec.value("Dimensions", "Height"), "<none>") << "maximised or minimised: placement kept";
    EXPECT_EQ(rec.value("SystemFont", "Name"), "<none>");
    EXPECT_EQ(cvtest::readFile(f.windows + "built_log.txt"), "old log");

    // No log there: none is created.
    Folders g("second");
    Recorded rec2;
    runShutdownPlan(planShutdown(g.input()), rec2.services());
    EXPECT_FALSE(QFileInfo::exists(g.windows + "built_log.txt"));
}

TEST(ShutdownPlan, RunningAgentKeepsItsFolderAndProgram)
{
    Folders f;
    ASSERT_TRUE(cvtest::writeFile(f.temp + "Corvane/Trovik", "agent"));
    ASSERT_TRUE(cvtest::writeFile(f.temp + "Corvane/avs.dat", "1.0"));
    ShutdownInput in = f.input();
    // Only the agent's program and the folder holding it are spared; avs.dat beside it still goes.
    in.agentWindowExists = true;
    Recorded rec;
    runShutdownPlan(planShutdown(in), rec.services());
    EXPECT_TRUE(QFileInfo::exists(f.temp + "Corvane/Trovik"));
    EXPECT_FALSE(QFileInfo::exists(f.temp + "Corvane/avs.dat"));
}

TEST(ShutdownPlan, OnlyAbsoluteFoldersAndNeverThroughALink)
{
    Folders f;
    // A folder outside that the tool folder's link points to.
    const QString outside = cvtest::testDir() + "/outside/";
    QDir().mkpath(outside);
    ASSERT_TRUE(cvtest::writeFile(outside + "precious", "keep"));
    // The folder is still empty, so it can be removed to free its name for the link.
    QDir().rmdir(f.tool);
    ASSERT_TRUE(QFile::link(outside, f.tool.chopped(1)));
    // A link inside a deleted folder goes, its target stays.
    ASSERT_TRUE(QFile::link(outside, f.temp + "Corvane/link"));

    ShutdownInput in = f.input();
    ShutdownPlan plan = planShutdown(in);
    EXPECT_FALSE(plan.folders.contains(f.tool.chopped(1)));
    Recorded rec;
    runShutdownPlan(plan, rec.services());
    // Two links lead to this file, one in place of the tool folder and one inside a deleted
    // folder, and neither may carry the deletion over.
    EXPECT_TRUE(QFileInfo::exists(outside + "precious"));
    EXPECT_FALSE(QFileInfo::exists(f.temp + "Corvane"));

    // Empty or relative folders the start-up never set: nothing at all.
    ShutdownInput none;
    // A relative path would resolve against the current directory, and an empty folder with a name
    // appended becomes relative too, so deletion could strike wherever the program was started.
    none.toolFolder = "bin/";
    const ShutdownPlan empty = planShutdown(none);
    EXPECT_TRUE(empty.folders.isEmpty());
    EXPECT_TRUE(empty.files.isEmpty());
    EXPECT_TRUE(empty.buildLogPath.isEmpty());
}

TEST(ShutdownPlan, ReadOnlyFilesAreNotForced)
{
    Folders f;
    const QString ro = f.tool + "readonly.dat";
    ASSERT_TRUE(cvtest::writeFile(ro, "x"));
    // On Unix, deleting a file needs write permission on its folder, not on the file, so a plain
    // delete would succeed; the file stays only if its own permission is respected.
    QFile::setPermissions(ro, QFile::ReadOwner);
    ASSERT_TRUE(cvtest::writeFile(f.tool + "plain.dat", "x"));
    Recorded rec;
    runShutdownPlan(planShutdown(f.input()), rec.services());
    EXPECT_TRUE(QFileInfo::exists(ro));
    EXPECT_FALSE(QFileInfo::exists(f.tool + "plain.dat"));
}

TEST(MainSettings, StoreReaderTakesStoredValuesAndStoresMissingDefaults)
{
    // Reading first creates the key; a write to a key that does not exist stores nothing.
    Module1::ReadSetting("Corvane", "general", "undo", "50");
    Module1::WriteSetting("Corvane", "general", "undo", "7");
    Module1::ReadSetting("Corvane", "fontcolor", "OpenLanguageDependentFileColor ", "1");
    Module1::WriteSetting("Corvane", "fontcolor", "OpenLanguageDependentFileColor ", "42");
    const MainSettings s = loadMainSettings(storeReader(), kScreen, "Tahoma");
    EXPECT_EQ(s.UndoLimit, 7);
    EXPECT_EQ(s.colour("OpenLanguageDependentFileColor "), "42");
    // Missing settings go through the store, which keeps their defaults.
    EXPECT_EQ(Module1::ReadSetting("Corvane", "general", "drag", ""), "True") << "the missing default was stored";
    // The empty default cannot supply the text itself, so the value must have been stored by the
    // load.
    EXPECT_EQ(Module1::ReadSetting("Corvane", "Dimensions", "Width", ""), "12435");
}

TEST(MainSettings, SnapshotSeesKeysWithoutValuesAndParents)
{
    // A null default creates the key but gives it no value, the state checked below. The snapshot
    // has to be taken after this read to contain it.
    Module1::ReadSetting("Corvane", "MRU Lists", "File1", QString());
    const RegistryStore::Snapshot snap = RegistryStore::currentUser().snapshot();
    EXPECT_TRUE(snap.keyExists("Software\\VelmoraTech\\Corvane\\MRU Lists\\File1\\"));
    EXPECT_TRUE(snap.keyExists("software\\velmoratech\\corvane")) << "a parent, any letter case";
    EXPECT_FALSE(snap.queryValue("Software\\VelmoraTech\\Corvane\\MRU Lists\\File1").has_value());
    EXPECT_FALSE(snap.keyExists("Software\\VelmoraTech\\Corvane\\MRU Lists\\File2"));
}
