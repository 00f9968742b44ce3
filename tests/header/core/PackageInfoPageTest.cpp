/*
 * Checks the package info page as a layer between the session state and what the user sees. load()
 * reads the state into the page and writes normalised values back, and the user's later changes go
 * straight into the state. Dialogs are answered from a prepared list and the calls to the main
 * window's routines are recorded, so no window is needed. Two tests go through the script
 * compiler, one to show that typed key data survives in a signature line, the other to load every
 * fixture script.
 */
#include "header/PackageInfoPage.h"

#include "platform/UserInteraction.h"
#include "session/PkgTextFile.h"
#include "FixtureScripts.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace header;
using namespace Qt::StringLiterals;

namespace {

// Stands in for the routines the page calls back. Each override only notes its name, so a test can
// check which were called, how often and in what order.
struct RecordingRoutines : HeaderRoutines
{
    QStringList calls;
    void updatePlatform() override { calls << u"updatePlatform"_s; }
    void updatePlatform2() override { calls << u"updatePlatform2"_s; }
    void updateVenderTable() override { calls << u"updateVenderTable"_s; }
    void updatePkg() override { calls << u"updatePkg"_s; }
    void setupVendorLogoPage() override { calls << u"setupVendorLogoPage"_s; }
};

// Compiles a script into a session of its own and keeps all that the session needs alive beside
// it. Tests check ok before they look at s, as a failed compile leaves nothing worth comparing.
struct Compiled
{
    cv::compiler::ScriptCompiler compiler;
    session::SessionEnvironment env;
    session::SessionState s;
    Compiled(int platform, const QString &script)
    {
        // env points at the compiler member of this same object, so a copy of Compiled would still
        // point at the compiler of the original.
        env.compiler = &compiler;
        // The platform has to be set before the compile, which reads the script for that platform.
        s.TargetPlatform = platform;
        ok = session::compileInto(s, script, env);
    }
    bool ok = false;
};

} // namespace

TEST(PackageInfoPage, LoadsTheStateAndNormalisesTheOptions)
{
    // The options are given in short form and out of order, and the key name holds a comma,
    // brackets and "!", which must not be taken for separators inside the quotes.
    Compiled c(1, u"&EN\r\n#{\"Demo\"},(0xE0000001),1,2,3,SH,IU,TYPE=SP\r\n"
                  "[0x20001856],3,1,7,{\"NokiaE60ProductID\"}\r\n"
                  "*\"my (old),key!.key\",\"c.cer\",KEY=\"p,w(1)\"\r\n"_s);
    ASSERT_TRUE(c.ok);
    // The path has no extension, so load() has to add the ".sisx" of platform 1 and keep the blank
    // and the brackets.
    c.s.OutputSisPath = u"/out/App (1)"_s;
    RecordingRoutines routines;
    PackageInfoPage page(c.s, routines);
    page.load();

    EXPECT_EQ(page.appUid, u"0xE0000001"_s);
    EXPECT_EQ(page.versions[2], u"3"_s);
    EXPECT_EQ(page.productFields[0], u"3"_s);
    EXPECT_EQ(page.productFields[2], u"7"_s);
    EXPECT_EQ(c.s.OutputSisPath, u"/out/App (1).sisx"_s);
    EXPECT_EQ(page.keyFile, u"my (old),key!.key"_s);
    EXPECT_EQ(c.s.state.KeyPassword, u"p,w(1)"_s);
    EXPECT_TRUE(page.sign);
    EXPECT_TRUE(page.signingEnabled);
    EXPECT_EQ(page.platformRows.size(), 11);
    // The row is found by the UID of the product line, 0x20001856, and a row that is found leads
    // to exactly one routine call. The next test has an unknown UID and expects no call.
    EXPECT_EQ(page.platformRow, 2);
    EXPECT_EQ(routines.calls, QStringList{u"updatePlatform2"_s});
    // load() has rewritten the state: SH,IU,TYPE=SP became the long forms in a fixed order with
    // the type last. The type is included in the count of 3.
    EXPECT_EQ(c.s.state.HeaderOptions, (QStringList{u"IUNICODE"_s, u"SHUTDOWNAPPS"_s, u"TYPE=SISPATCH"_s}));
    EXPECT_EQ(c.s.state.HeaderOptionCount, 3);
    EXPECT_EQ(page.boxes.typeRow, 1);
}

TEST(PackageInfoPage, UnknownPlatformShowsTheStatementsNameOrUndefined)
{
    Compiled c(0, u"&EN\r\n#{\"Demo\"},(0x10000001),1,0,0\r\n(0x11111111),0,0,0,{\"MysteryProductID\"}\r\n"_s);
    ASSERT_TRUE(c.ok);
    RecordingRoutines routines;
    PackageInfoPage page(c.s, routines);
    page.load();
    // 0x11111111 is in no row, so the page falls back on the name in the product line, without its
    // braces and quotes.
    EXPECT_EQ(page.platformRow, -1);
    EXPECT_TRUE(routines.calls.isEmpty());
    EXPECT_EQ(page.platformText, u"MysteryProductID"_s);
    // The header names no type, and load() puts the default one into the state.
    EXPECT_EQ(c.s.state.HeaderOptions, QStringList{u"TYPE=SISAPP"_s});

    // An empty session gets the default product of platform 0, and its empty output path turns
    // into the bare ending ".sis".
    session::SessionState empty;
    PackageInfoPage fresh(empty, routines);
    fresh.load();
    EXPECT_EQ(fresh.platformText, u"Series60 Platform 0.9"_s);
    EXPECT_EQ(empty.state.ProductUid, u"0x101F6F88"_s);
    EXPECT_EQ(empty.OutputSisPath, u".sis"_s);
}

TEST(PackageInfoPage, UserTogglesFromEitherInputUpdateTheSession)
{
    session::SessionState s;
    RecordingRoutines routines;
    PackageInfoPage page(s, routines);
    page.load();
    page.userSetCloseApp(true);
    page.userSetCompress(false);
    page.setUnicode(true);
    page.chooseType(5);
    // The options come out in their fixed order, not in the order of the calls above: IUNICODE
    // leads although closing the application was set first. Compression is written only when it is
    // off, as NOCOMPRESS.
    EXPECT_EQ(s.state.HeaderOptions,
              (QStringList{u"IUNICODE"_s, u"SHUTDOWNAPPS"_s, u"NOCOMPRESS"_s, u"TYPE=SISUPGRADE"_s}));
    EXPECT_EQ(s.state.HeaderOptionCount, 4);

    // The quote is dropped because it would end the quoted file name in the signature line too
    // early.
    page.setKeyFile(u"k\"ey.key"_s);
    page.userSetSign(true);
    EXPECT_EQ(s.state.SignatureCount, 1);
    EXPECT_TRUE(s.held.IsSignaturePending);
    EXPECT_EQ(s.state.KeyFile, u"key.key"_s);
    page.userSetSign(false);
    EXPECT_EQ(s.state.SignatureCount, 0);
    EXPECT_FALSE(page.signingEnabled);
    EXPECT_EQ(page.keyFile, u"key.key"_s) << "cleared signing keeps its fields";
}

TEST(PackageInfoPage, FilePickersFilterWhatIsChosenAndCancelChangesNothing)
{
    // The page is never handed ui, yet its dialogs are answered from it, so ui has to exist before
    // the first picker runs. Answers are used up in the order they are pushed, one for each
    // dialog.
    ScriptedInteraction ui;
    session::SessionState s;
    s.TargetPlatform = 1;
    RecordingRoutines routines;
    PackageInfoPage page(s, routines);
    page.setSisFile(u"a.sisx"_s);

    ui.fileAnswers.push_back({false, {}, 0});
    page.pickSisFile();
    EXPECT_EQ(s.OutputSisPath, u"a.sisx"_s);
    // A name without an extension takes the dialog's type, the one of the
    // name offered (".sisx"); a Symbian 9 name of either type stays as chosen.
    ui.fileAnswers.push_back({true, {u"/p/My (x)"_s}, 0});
    page.pickSisFile();
    EXPECT_EQ(s.OutputSisPath, u"/p/My (x).sisx"_s);
    for (const QString &chosen : {u"/p/x.sisx"_s, u"/p/X.SISX"_s, u"/p/y.sis"_s}) {
        ui.fileAnswers.push_back({true, {chosen}, 0});
        page.pickSisFile();
        EXPECT_EQ(s.OutputSisPath, chosen);
    }
    ui.fileAnswers.push_back({true, {u"/k/a,b!.KEY"_s}, 0});
    page.pickKeyFile();
    EXPECT_EQ(s.state.KeyFile, u"/k/a,b!.KEY"_s);
    ui.fileAnswers.push_back({false, {}, 0});
    page.pickCertificateFile();
    EXPECT_EQ(s.state.CertificateFile, u""_s);

    // Cancelled dialogs are recorded too: one cancelled save, one name without extension, three
    // full names, the key and the certificate make seven. The key dialog therefore has index 5 and
    // the certificate dialog index 6.
    ASSERT_EQ(ui.fileDialogs.size(), 7);
    EXPECT_EQ(ui.fileDialogs[0].title, u"Save SIS File As"_s);
    EXPECT_EQ(ui.fileDialogs[0].mode, FileDialogRequest::Mode::Save);
    EXPECT_EQ(ui.fileDialogs[0].filter, u"SIS File (.sis,.sisx) (*.sis *.SIS *.sisx *.SISX)"_s);
    EXPECT_EQ(ui.fileDialogs[0].fileName, u"a.sisx"_s);
    EXPECT_EQ(ui.fileDialogs[5].title, u"Choose Key File"_s);
    EXPECT_EQ(ui.fileDialogs[6].filter, u"Certificate File (.cer) (*.cer *.CER *.p7c *.P7C)"_s);

    // An older-format session offers ".sis" alone, as the build does.
    session::SessionState old;
    old.TargetPlatform = 0;
    PackageInfoPage oldPage(old, routines);
    ui.fileAnswers.push_back({true, {u"/p/z"_s}, 0});
    oldPage.pickSisFile();
    EXPECT_EQ(ui.fileDialogs.last().filter, u"SIS File (.sis) (*.sis *.SIS)"_s);
    EXPECT_EQ(old.OutputSisPath, u"/p/z.sis"_s);
}

TEST(PackageInfoPage, KeyPathWithPunctuationStillCompilesIntoTheSignature)
{
    session::SessionState s;
    s.TargetPlatform = 1;
    RecordingRoutines routines;
    PackageInfoPage page(s, routines);
    page.setKeyFile(u"/keys/my (old),key!\".key"_s);
    page.setCertificateFile(u"/c/c(1).cer"_s);
    page.setKeyPassword(u"p(a)ss,w{}"_s);
    // Only the quote is gone; the blank, brackets, comma and "!" are legal inside quotes and stay.
    EXPECT_EQ(s.state.KeyFile, u"/keys/my (old),key!.key"_s);

    // The signature line as the header regeneration writes it.
    const QString line = u"*\""_s + s.state.KeyFile + u"\",\""_s + s.state.CertificateFile
        + u"\",KEY=\""_s + s.state.KeyPassword + u'"';
    Compiled c(1, u"&EN\r\n#{\"Demo\"},(0xE0000001),1,0,0\r\n"_s + line + u"\r\n"_s);
    ASSERT_TRUE(c.ok);
    EXPECT_EQ(c.s.state.SignatureCount, 1);
    // Comparing with the first session rather than with literals shows the round trip: what the
    // page stored is what the compiler reads back.
    EXPECT_EQ(c.s.state.KeyFile, s.state.KeyFile);
    EXPECT_EQ(c.s.state.CertificateFile, s.state.CertificateFile);
    EXPECT_EQ(c.s.state.KeyPassword, s.state.KeyPassword);
}

TEST(PackageInfoPage, EveryFixtureScriptLoadsIntoThePage)
{
    CV_REQUIRE_FIXTURES();
    forEachFixtureScript([](const QString &name, session::SessionState &s, const session::SessionEnvironment &) {
        const int platform = s.TargetPlatform;
        // A copy is needed because load() changes s.state, the options for one.
        const auto before = s.state;
        RecordingRoutines routines;
        PackageInfoPage page(s, routines);
        page.load();
        EXPECT_EQ(page.appUid, filterAppUid(before.AppUid));
        EXPECT_EQ(page.versions[0], filterVersion(before.VersionMajor));
        EXPECT_EQ(page.keyFile, filterQuotedBox(before.KeyFile));
        EXPECT_EQ(page.sign, before.SignatureCount != 0);
        // Reading the old options and saving them again must give just what load() left in the
        // state.
        EXPECT_EQ(s.state.HeaderOptions,
                  saveSisOption(readHeaderOptions(before.HeaderOptions, platform), platform));
        EXPECT_EQ(s.state.HeaderOptions.size(), s.state.HeaderOptionCount);
        EXPECT_TRUE(s.state.HeaderOptions.last().startsWith(u"TYPE="_s));
        // TYPE=SY has no row in the type list, so no row is chosen, but the option itself must be
        // kept and not replaced by a default.
        if (name == u"v9-testsys-TYPE-SY.pkg"_s) {
            EXPECT_EQ(s.state.HeaderOptions.last(), u"TYPE=SY"_s);
            EXPECT_EQ(page.boxes.typeRow, -1);
        }
        // Every dependency shows with the fields the parser read.
        const auto rows = dependencyRows(before.DependencyStatements, before.LanguageCount);
        for (const auto &row : rows)
            EXPECT_TRUE(before.DependencyStatements.contains(row.statement));
    });
}
