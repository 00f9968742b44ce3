// Every real-world PKG script compiles, on both platforms, to exactly the
// node list, normalized text and package state recorded here. The records
// are digests, so the scripts themselves stay outside the project; a
// mismatch prints the current node list and the record to compare with.

#include "CompilerTestSupport.h"

#include "TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <gtest/gtest.h>

using namespace cv::compiler;

namespace {

struct GoldenRecord {
    const char *file;
    int platform;
    int nodes;
    const char *nodeDigest;  // every node: kind, depth, key, image, colours, line
    const char *textDigest;  // the normalized script
    const char *stateDigest; // the parsed package state
};

// Taken from the compiler as it was before quoted texts became opaque to the
// statement characters; that change must leave every fixture as it was.
const GoldenRecord kGolden[] = {
#include "fixture_golden.inc"
};

QString colourText(const NodeColour &c)
{
    return c ? QString::number(*c) : QStringLiteral("-");
}

QStringList nodeLines(const EntryTree &tree)
{
    QStringList out;
    for (int i = 1; i <= tree.count(); ++i) {
        const EntryNode &n = tree.node(i);
        const EntryRecord e = tree.entry(i);
        out << QStringList{e.id, QString::number(tree.depth(i)), n.key, n.image, colourText(n.foreColour),
                           colourText(n.backColour), e.statement}
                   .join(u'|');
    }
    return out;
}

QStringList stateLines(const cv::parsers::PackageState &s)
{
    auto n = [](int v) { return QString::number(v); };
    return QStringList{n(s.LanguageCount), s.LanguageCodes.join(u'\x1f'), s.LanguageNames.join(u'\x1f'),
                       s.LanguageStatement, n(s.LanguageNodeIndex), s.ComponentNames.join(u'\x1f'), s.AppUid,
                       s.VersionMajor, s.VersionMinor, s.VersionBuild, s.HeaderOptions.join(u'\x1f'),
                       n(s.HeaderOptionCount), s.HeaderStatement, n(s.HeaderCount), s.ProductIdStatement,
                       s.LastPlatformStatement, s.ProductUid, s.DependencyStatements.join(u'\x1f'),
                       n(s.DependencyCount), s.SignatureStatement, n(s.SignatureCount), s.KeyFile,
                       s.CertificateFile, s.KeyPassword, s.UniqueVendorStatement, s.LocalizedVendorStatement,
                       n(s.LocalVendorCount), s.LogoStatement};
}

QByteArray digest(const QStringList &lines)
{
    return QCryptographicHash::hash(lines.join(u'\n').toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
}

} // namespace

TEST(CompilerFixtures, EveryScriptGivesItsRecordedNodesTextAndState)
{
    CV_REQUIRE_FIXTURES();
    const QDir dir(cvtest::fixture("pkg"));
    const QStringList files = dir.entryList({"*.pkg"}, QDir::Files, QDir::Name);
    ASSERT_FALSE(files.isEmpty());
    int compared = 0;
    for (const QString &name : files) {
        const QString text = cvtest::decodePkg(cvtest::readFile(dir.filePath(name)));
        for (int platform : {0, 1}) {
            SCOPED_TRACE(name.toStdString() + " at platform " + std::to_string(platform));
            const CompileResult r = cvtest::compileScript(text, platform);
            ASSERT_EQ(r.status, CompileStatus::Done);
            const QStringList nodes = nodeLines(r.tree);
            const QByteArray nodeDigest = digest(nodes);
            const QByteArray textDigest = digest({r.SessionScript});
            const QByteArray stateDigest = digest(stateLines(r.state));
            const std::string current = "{\"" + name.toStdString() + "\", " + std::to_string(platform) + ", "
                + std::to_string(nodes.size()) + ", \"" + nodeDigest.toStdString() + "\", \""
                + textDigest.toStdString() + "\", \"" + stateDigest.toStdString() + "\"},";
            const GoldenRecord *record = nullptr;
            for (const GoldenRecord &g : kGolden)
                if (name == QLatin1String(g.file) && g.platform == platform)
                    record = &g;
            if (!record) {
                ADD_FAILURE() << "no record; current: " << current;
                continue;
            }
            ++compared;
            const bool same = record->nodes == nodes.size() && nodeDigest == record->nodeDigest
                && textDigest == record->textDigest && stateDigest == record->stateDigest;
            EXPECT_TRUE(same) << "current: " << current << "\nnodes:\n"
                              << nodes.join(u'\n').toStdString() << "\nscript:\n"
                              << r.SessionScript.toStdString();
        }
    }
    EXPECT_EQ(compared, int(std::size(kGolden)));
}
