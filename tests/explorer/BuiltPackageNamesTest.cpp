// An older-format package built here, opened in the SIS Explorer and
// extracted: each language's file lands flat under the package's folder,
// the first block under its own source's name and every other block under
// its own language's name, holding that language's text.

#include "packaging/makesis/PackageBuilder.h"
#include "explorer/Extraction.h"
#include "explorer/OpenSis.h"
#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>

#include <gtest/gtest.h>

#include <map>

using namespace explorer;

namespace {

// Builds a package from a script text in memory, saves it, opens it and extracts it, then compares
// the files left on disk with a map of expected names and bytes. The host answers messages and
// replace questions itself, so no user is needed. It says yes to every replacement, so two
// languages landing on one name would leave a single file, and the comparison would fail on the
// missing entry.
struct Quiet : ExtractionHost {
    MsgAnswer message(const QString &, MsgIcon, MsgButtons) override { return MsgAnswer::Ok; }
    ReplaceReply askReplace(const ReplacePrompt &) override { return {ReplaceAnswer::Yes, {}}; }
    void showResult(const QString &, const QString &, const QString &) override {}
};

std::map<QString, QByteArray> filesBelow(const QString &root)
{
    std::map<QString, QByteArray> m;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        // Cutting off root makes the keys relative; root has to end in a slash, or each key would
        // start with one and match no expected name.
        m[p.mid(root.size())] = cvtest::readFile(p);
    }
    return m;
}

} // namespace

TEST(BuiltOlderPackage, ExtractedLanguageFilesAreNamedAfterTheirOwnLanguage)
{
    struct Case {
        const char *languages, *names;
        QStringList sources;
        // The numbers count back from the last language: with EN, FR, GE the German file keeps its
        // source name, French gets (2) and English (3).
        std::map<QString, QByteArray> expected;
    };
    const QString src = cvtest::testDir() + "/home/u/src/";
    const Case cases[] = {
        // Sources named by absolute paths, as a Linux author writes them.
        {"&EN,FR", "\"Old\",\"Vieux\"",
         {src + "old_en.txt", src + "old_fr.txt"},
         {{"old_fr.txt", "French text"}, {"British English Source file(2).txt", "English text"}}},
        // Relative sources in folders with "\" and "/".
        {"&EN,FR,GE", "\"Old\",\"Vieux\",\"Alt\"",
         {"lang\\old_en.txt", "lang/old_fr.txt", "lang\\old_ge.txt"},
         {{"old_ge.txt", "German text"},
          {"French Source file(2).txt", "French text"},
          {"British English Source file(3).txt", "English text"}}},
    };
    const QMap<QString, QByteArray> texts = {{"en", "English text"}, {"fr", "French text"}, {"ge", "German text"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.languages);
        QStringList quoted;
        for (const QString &s : c.sources) {
            // The file goes to disk under forward slashes, while the script below keeps the source
            // as spelled, backslash included.
            const QString path = QDir::isAbsolutePath(s) ? s : src + QString(s).replace('\\', '/');
            // The language code starts six characters from the end: old_fr.txt has ten, so mid(4,
            // 2) gives fr.
            cvtest::writeFile(path, texts.value(s.mid(s.size() - 6, 2)));
            quoted << "\"" + s + "\"";
        }
        makesis::BuildInput in;
        in.text = QString::fromLatin1(c.languages) + "\r\n#{" + c.names + "},(0x10203040),1,0,0\r\n{"
                  + quoted.join(' ') + "}-\"!:\\system\\apps\\OldApp\\old.txt\",FILE\r\n";
        in.pkgFolder = src;
        const makesis::BuildOutput built = makesis::buildPackage(in);
        ASSERT_TRUE(built.errors.empty()) << built.errors.front().message.toStdString();

        const QString dir = cvtest::testDir() + "/x/";
        // Both cases extract below the same folder, so the first one's files would otherwise turn
        // up in the second one's map.
        QDir(dir).removeRecursively();
        QDir().mkpath(dir + "out/");
        ASSERT_TRUE(cvtest::writeFile(dir + "OldApp.sis", built.sis));
        Quiet host;
        OpenSisRequest rq;
        rq.path = dir + "OldApp.sis";
        rq.outputFolder = dir + "out/";
        const OpenSisResult opened = OpenSISFile(rq, host);
        ASSERT_EQ(opened.outcome, OpenOutcome::OldFormat);
        ExtractSettings s;
        s.extpath = dir + "out/";
        s.tempFolder = dir + "tmp/";
        ExtractionState st;
        st.ExtractableFileCount = opened.ExtractableFileCount;
        ExtractOne(opened.package, {}, s, st, host);
        EXPECT_EQ(filesBelow(dir + "out/bin/OldApp/"), c.expected);
    }
}
