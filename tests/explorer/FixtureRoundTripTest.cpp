// Every real-world Symbian 9 package, opened as a session, extracted and
// built again: every file description of the rebuilt package holds the
// bytes of the original's, language variants and alternatives of a
// condition block included. The packages are compared through our own
// reader and, when it is at hand, through the independent checker beside
// the fixtures (sisx_files.py).

#include "build/makesis/PackageBuilder.h"
#include "explorer/SessionFromSis.h"
#include "explorer/SisxExtraction.h"
#include "pkg/compiler/ScriptCompiler.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

#include <zlib.h>

using namespace explorer;

namespace {

struct Quiet : ExtractionHost {
    QStringList messages;
    int questions = 0;
    MsgAnswer message(const QString &text, MsgIcon, MsgButtons) override
    {
        messages << text;
        return MsgAnswer::Ok;
    }
    ReplaceReply askReplace(const ReplacePrompt &) override
    {
        ++questions;
        return {ReplaceAnswer::Yes, {}};
    }
    void showResult(const QString &, const QString &, const QString &) override {}
};

session::SessionEnvironment environment()
{
    static cv::compiler::ScriptCompiler compiler;
    session::SessionEnvironment env;
    env.compileHook = [](const cv::compiler::CompileInput &in) { return compiler.compile(in); };
    env.toolFolder = cvtest::testDir() + "/tool/";
    env.programVersion = "2.5.1";
    QDir().mkpath(env.toolFolder);
    return env;
}

OpenSisResult openAsSession(const QString &path, const QString &out)
{
    Quiet host;
    OpenSisRequest rq;
    rq.path = path;
    rq.explore = false;
    rq.outputFolder = out;
    rq.sisxInput.extPath = out;
    return OpenSISFile(rq, host);
}

// Each file description's data as our reader finds it: the target and the
// SHA-1 of the bytes, sorted.
QStringList descriptionData(const QByteArray &sis)
{
    sisx::SisxReadInput in;
    in.bytes = sis;
    in.filePath = "/in/x.sis";
    in.extPath = "/out";
    in.explore = true;
    const sisx::SisxReadResult r = sisx::readSisx(in);
    QStringList out;
    for (const sisx::SisxFileRow &row : r.fileTable) {
        const Form13::RowBlock b = Form13::blockOfRow(row);
        QByteArray data;
        if (b.ok && b.zlib) {
            data.resize(qsizetype(b.uncompressed));
            uLongf len = uLongf(b.uncompressed);
            const QByteArray stream = sis.mid(b.offset, b.compressed);
            if (uncompress(reinterpret_cast<Bytef *>(data.data()), &len,
                           reinterpret_cast<const Bytef *>(stream.constData()), uLong(stream.size()))
                != Z_OK)
                data = "undecodable";
        } else if (b.ok) {
            data = sis.mid(b.offset, b.uncompressed);
        } else {
            data = "no data";
        }
        out << row.target + " " + QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha1).toHex());
    }
    out.sort();
    return out;
}

// The same through the checker: (controller, target, SHA-1 of the data),
// sorted; empty when the checker or python is not at hand.
QStringList checkerData(const QString &path)
{
    const QString tool = cvtest::fixturesDir() + "/../tools/sisx_files.py";
    const QString python = QStandardPaths::findExecutable("python3");
    if (!QFileInfo::exists(tool) || python.isEmpty())
        return {};
    QProcess p;
    p.start(python, {tool, "--json", path});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {"checker failed: " + QString::fromUtf8(p.readAllStandardError())};
    QStringList out;
    const QJsonObject all = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    for (const QJsonValue &v : all.value("files").toArray()) {
        const QJsonObject o = v.toObject();
        // A description that stores nothing (a file created when installed)
        // holds no bytes to compare.
        if (o.value("op").toInt() == 8 || (o.value("len").toInteger() == 0 && o.value("hash").toString().isEmpty()))
            continue;
        out << o.value("ctl").toString() + " " + o.value("target").toString() + " "
                   + o.value("data_sha1").toString("no data");
    }
    out.sort();
    return out;
}

QString errorsOf(const makesis::BuildOutput &out)
{
    QStringList lines;
    for (const auto &e : out.errors)
        lines << QStringLiteral("%1: %2").arg(e.line).arg(e.message);
    return lines.join(u'\n');
}

} // namespace

TEST(FixtureRoundTrip, SessionExtractAndBuildKeepEveryFile)
{
    CV_REQUIRE_FIXTURES();
    const QDir dir(cvtest::fixturesDir() + "/sisx");
    const QStringList names = dir.entryList({"*.sis", "*.SIS"}, QDir::Files);
    ASSERT_FALSE(names.isEmpty());
    int checked = 0;
    for (const QString &name : names) {
        if (name.startsWith("malformed-"))
            continue;
        SCOPED_TRACE(name.toStdString());
        const QString work = cvtest::testDir() + "/" + QFileInfo(name).completeBaseName() + "/";
        const QString out = work + "out/";
        QDir().mkpath(out);
        const QString original = work + name;
        ASSERT_TRUE(QFile::copy(dir.filePath(name), original));
        const OpenSisResult opened = openAsSession(original, out);
        ASSERT_TRUE(opened.readable());
        // Packages whose data is not in the file (preinstalled ones) have
        // nothing to build from.
        if (opened.ExtractableFileCount == 0)
            continue;

        session::SessionState session;
        PackageTabs tabs;
        ASSERT_TRUE(ExportPKG(opened, {"True", true}, environment(), session, &tabs));

        Quiet host;
        ExtractionState st;
        ExtractSettings settings;
        settings.extpath = out;
        Form13::ExtractOne(sisxPackageOf(opened), {}, settings, st, host);
        EXPECT_EQ(st.ExtractedFileCount, opened.ExtractableFileCount);
        EXPECT_EQ(host.questions, 0) << "no file is written over another";

        // Embedded packages first (each is built before the package that
        // holds it), then the main package from the session's script.
        for (int i = 1; i < tabs.TabScripts.size(); ++i) {
            makesis::BuildInput in;
            in.text = tabs.TabScripts[i];
            in.pkgFolder = work;
            in.targetPlatform = 1;
            const makesis::BuildOutput built = makesis::buildPackage(in);
            ASSERT_TRUE(built.errors.empty()) << qPrintable(errorsOf(built));
            const QString to = opened.sisx.embeddedComponentsFolder + tabs.PackageNames[i] + ".sis";
            QDir().mkpath(QFileInfo(to).absolutePath());
            ASSERT_TRUE(cvtest::writeFile(to, built.sis));
        }
        makesis::BuildInput in;
        in.text = session.SessionScript;
        in.pkgFolder = work;
        in.targetPlatform = 1;
        const makesis::BuildOutput built = makesis::buildPackage(in);
        ASSERT_TRUE(built.errors.empty()) << qPrintable(errorsOf(built)) << "\n" << qPrintable(session.SessionScript);
        const QString rebuilt = work + "rebuilt.sis";
        ASSERT_TRUE(cvtest::writeFile(rebuilt, built.sis));

        EXPECT_EQ(descriptionData(built.sis).join('\n').toStdString(),
                  descriptionData(cvtest::readFile(original)).join('\n').toStdString());
        const QStringList before = checkerData(original);
        if (!before.isEmpty())
            EXPECT_EQ(checkerData(rebuilt).join('\n').toStdString(), before.join('\n').toStdString());
        ++checked;
    }
    EXPECT_GE(checked, 5);
}
