// Opening the header editor on a session and closing it without a change
// regenerates every header statement: the new ones must parse to the same
// fields as the old ones, and a second regeneration must change nothing.
//
// Normalisations the regeneration makes on purpose, allowed here:
// - options are compared as sets, short and long forms alike: the Package
//   Info page writes them long and in its fixed order;
// - "TYPE=SISAPP" is added to a header without a type;
// - a product line is added to a script without one, and a product name
//   list whose count differs from the languages is rebuilt;
// - vendor statements without any name are removed.
#include "FixtureScripts.h"
#include "RegenerationSession.h"

#include "header/HeaderFields.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace header;
using namespace Qt::StringLiterals;
using cv::parsers::PackageState;

namespace {

QStringList quotedItems(const QString &statement)
{
    QStringList items;
    const QStringList parts = statement.split(u'"');
    for (int i = 1; i + 1 < parts.size(); i += 2)
        items << parts[i];
    return items;
}

QSet<QString> optionSet(const QStringList &options, int platform)
{
    const QStringList longForms = saveSisOption(readHeaderOptions(options, platform), platform);
    return QSet<QString>(longForms.begin(), longForms.end());
}

QList<QStringList> dependencyFields(const PackageState &st)
{
    QList<QStringList> out;
    for (const QString &d : st.DependencyStatements.mid(0, st.DependencyCount))
        out << splitDependency(d);
    return out;
}

void roundTrip(const QString &name, const QString &script, int platform)
{
    CompiledSession cs(platform, script);
    const PackageState before = cs.s.state;
    cs.errors.clear();
    cs.open();
    cs.editor->close();
    // The next compile parses the statements the last one inserted.
    cs.compile(cs.s.SessionScript);
    EXPECT_TRUE(cs.errors.isEmpty()) << cs.errors.join(u'\n').toStdString();
    const PackageState &after = cs.s.state;

    if (before.LanguageCount > 0) {
        EXPECT_EQ(after.LanguageCodes, before.LanguageCodes.mid(0, before.LanguageCount));
        EXPECT_EQ(after.LanguageNames, before.LanguageNames.mid(0, before.LanguageCount));
    } else {
        EXPECT_EQ(after.LanguageCodes, QStringList{u"EN"_s});
    }
    EXPECT_EQ(after.HeaderCount, 1);
    if (before.HeaderCount > 0 && before.LanguageCount > 0) {
        EXPECT_EQ(after.ComponentNames, before.ComponentNames);
        EXPECT_EQ(after.AppUid.toUpper(), before.AppUid.toUpper());
        EXPECT_EQ(after.VersionMajor, before.VersionMajor);
        EXPECT_EQ(after.VersionMinor, before.VersionMinor);
        EXPECT_EQ(after.VersionBuild, before.VersionBuild);
    }
    EXPECT_EQ(optionSet(after.HeaderOptions, platform), optionSet(before.HeaderOptions, platform));

    ASSERT_FALSE(after.ProductIdStatement.isEmpty());
    if (!before.ProductIdStatement.isEmpty() && !before.ProductUid.isEmpty()) {
        EXPECT_EQ(after.ProductUid.toUpper(), before.ProductUid.toUpper());
        EXPECT_EQ(cutProductStatement(after.ProductIdStatement), cutProductStatement(before.ProductIdStatement));
        const QStringList names = quotedItems(before.ProductIdStatement);
        if (names.size() == before.LanguageCount)
            EXPECT_EQ(quotedItems(after.ProductIdStatement), names);
    }
    EXPECT_EQ(quotedItems(after.ProductIdStatement).size(), after.LanguageCount);

    EXPECT_EQ(dependencyFields(after), dependencyFields(before));

    EXPECT_EQ(after.SignatureCount, before.SignatureCount);
    if (before.SignatureCount != 0) {
        EXPECT_EQ(after.KeyFile, before.KeyFile);
        EXPECT_EQ(after.CertificateFile, before.CertificateFile);
        EXPECT_EQ(after.KeyPassword, before.KeyPassword);
    }

    if (platform == 1) {
        auto kept = [](const QString &was, const QString &now) {
            const QStringList items = quotedItems(was);
            const bool named = std::any_of(items.begin(), items.end(), [](const QString &s) { return !s.trimmed().isEmpty(); });
            if (named)
                EXPECT_EQ(quotedItems(now), items);
            else
                EXPECT_TRUE(now.isEmpty()) << now.toStdString();
        };
        kept(before.UniqueVendorStatement, after.UniqueVendorStatement);
        kept(before.LocalizedVendorStatement, after.LocalizedVendorStatement);
        if (quotedItems(before.LogoStatement).size() >= 2)
            EXPECT_EQ(quotedItems(after.LogoStatement), quotedItems(before.LogoStatement));
    }

    if (name == u"type-PA-testpreinstalled_sucert_edrive.sis"_s) {
        EXPECT_TRUE(after.HeaderOptions.contains(u"TYPE=PA"_s));
    }
    if (name == u"v9-testsys-TYPE-SY.pkg"_s) {
        EXPECT_TRUE(after.HeaderOptions.contains(u"TYPE=SY"_s));
    }

    // A second regeneration changes nothing.
    const QString first = cs.s.SessionScript;
    cs.open();
    cs.editor->close();
    cs.compile(cs.s.SessionScript);
    EXPECT_EQ(cs.s.SessionScript, first);
}

} // namespace

TEST(HeaderEditorRoundTrip, FixtureScriptsComeBackWithTheSameFields)
{
    CV_REQUIRE_FIXTURES();
    forEachFixtureScript([](const QString &name, session::SessionState &s, const session::SessionEnvironment &) {
        // The session is compiled again inside: the raw script is what the user had.
        roundTrip(name, s.SessionScript, s.TargetPlatform);
    });
}

TEST(HeaderEditorRoundTrip, RebuiltScriptsComeBackWithTheSameFields)
{
    CV_REQUIRE_FIXTURES();
    EXPECT_GT(forEachRebuiltScript(roundTrip), 8);
}
