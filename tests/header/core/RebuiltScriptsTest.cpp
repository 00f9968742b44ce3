/*
 * Takes each script rebuilt from a package, compiles it and loads the result into the three header
 * pages, checking that loading and saving without an edit keeps what the compile produced. The
 * pages share one session state and write to it, so the comparisons use a copy taken before the
 * first page is built.
 */
#include "header/PackageInfoPage.h"
#include "header/PackageNamePage.h"
#include "header/PrerequisitesPage.h"

#include "FixtureScripts.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace header;
using namespace Qt::StringLiterals;

namespace {

// Empty routines keep PackageInfoPage::load from setting off work on other parts of the header, so
// changes seen after it come from the page itself.
struct NoRoutines : HeaderRoutines
{
    void updatePlatform() override {}
    void updatePlatform2() override {}
    void updateVenderTable() override {}
    void updatePkg() override {}
    void setupVendorLogoPage() override {}
};

// Compiles a script our readers rebuilt and opens it in the header pages.
void loadIntoPages(const QString &name, const QString &script, int platform)
{
    SCOPED_TRACE(name.toStdString());
    cv::compiler::ScriptCompiler compiler;
    session::SessionEnvironment env;
    env.compiler = &compiler;
    session::SessionState s;
    s.TargetPlatform = platform;
    // A failure here ends only this function; the loop over the scripts goes on.
    ASSERT_TRUE(session::compileInto(s, script, env));
    const auto before = s.state;
    NoRoutines routines;
    PackageInfoPage info(s, routines);
    info.load();
    // Reading the compiled options and saving them again gives the expected list, so load must
    // leave the options in that normal form.
    EXPECT_EQ(s.state.HeaderOptions, saveSisOption(readHeaderOptions(before.HeaderOptions, platform), platform));
    if (name == u"type-PA-testpreinstalled_sucert_edrive.sis"_s) {
        EXPECT_EQ(s.state.HeaderOptions.last(), u"TYPE=PA"_s);
    }
    PackageNamePage names(s.state, u"Default"_s);
    names.updateLangTable();
    // Nothing was edited in between, so saving must write the same languages back.
    names.saveHeader();
    if (before.LanguageCount > 0) {
        EXPECT_EQ(s.state.LanguageCodes, before.LanguageCodes);
        EXPECT_EQ(s.state.LanguageNames, before.LanguageNames);
    }
    PrerequisitesPage prerequisites(s, {});
    prerequisites.updateDependencyTable();
    for (const auto &row : prerequisites.rows)
        EXPECT_TRUE(before.DependencyStatements.contains(row.statement));
}

} // namespace

TEST(RebuiltScripts, EveryReadablePackageLoadsIntoTheHeaderPages)
{
    CV_REQUIRE_FIXTURES();
    bool sawPreinstalled = false;
    const int loaded = forEachRebuiltScript([&](const QString &name, const QString &script, int platform) {
        loadIntoPages(name, script, platform);
        // The flag gathers over all scripts, so one matching name is enough.
        sawPreinstalled |= name.startsWith(u"type-PA"_s);
    });
    EXPECT_GT(loaded, 8);
    EXPECT_TRUE(sawPreinstalled);
}
