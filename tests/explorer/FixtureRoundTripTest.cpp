// Every real-world Symbian 9 package, opened as a session, extracted with
// "Extract All Files" (which builds the embedded packages where the
// session names them) and built again: the rebuilt package declares what
// the original declared, field by field: every file description's target,
// content, capabilities (as the executable's image header gives them) and
// the conditions it stands in, and every package header's languages,
// names, vendors, version, dependencies and target devices. The packages
// are compared through our own reader and, when it is at hand, through the
// independent checker beside the fixtures (sisx_files.py).

#include "build/makesis/PackageBuilder.h"
#include "explorer/MainCommands.h"
#include "explorer/SessionFromSis.h"
#include "explorer/SisxExtraction.h"
#include "pkg/compiler/ScriptCompiler.h"
#include "SisxControllers.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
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
                   + o.value("data_sha1").toString("no data") + " lang=" + o.value("lang").toVariant().toString();
    }
    out.sort();
    return out;
}

// The data of every stored file of a package by (data unit, file index),
// as our reader finds it.
QMap<QPair<int, quint32>, QByteArray> storedFiles(const QByteArray &sis)
{
    sisx::SisxReadInput in;
    in.bytes = sis;
    in.filePath = "/in/x.sis";
    in.extPath = "/out";
    in.explore = true;
    QMap<QPair<int, quint32>, QByteArray> out;
    for (const sisx::SisxFileRow &row : sisx::readSisx(in).fileTable) {
        const Form13::RowBlock b = Form13::blockOfRow(row);
        if (!b.ok)
            continue;
        QByteArray data = sis.mid(b.offset, b.zlib ? b.compressed : b.uncompressed);
        if (b.zlib) {
            QByteArray inflated(qsizetype(b.uncompressed), '\0');
            uLongf len = uLongf(b.uncompressed);
            if (uncompress(reinterpret_cast<Bytef *>(inflated.data()), &len,
                           reinterpret_cast<const Bytef *>(data.constData()), uLong(data.size()))
                != Z_OK)
                continue;
            data = inflated;
        }
        out.insert({row.dataUnit, row.fileIndex}, data);
    }
    return out;
}

// The capability set an executable image's header declares (EKA2 EXE or
// DLL: UID1 0x1000007A or 0x10000079, "EPOC" at 0x10, the bits at 0x88).
quint64 imageCapabilities(const QByteArray &data)
{
    if (data.size() < 0x90 || data.mid(0x10, 4) != "EPOC")
        return 0;
    const quint32 uid1 = sisx::word32(data, 0);
    if (uid1 != 0x1000007A && uid1 != 0x10000079)
        return 0;
    return sisx::word64(data, 0x88);
}

// One line per file description: its package, the conditions around it,
// target, the SHA-1 of its content (none for a file that stores nothing,
// one the package creates when installed) and its
// capabilities, as declared or (imageCaps) as the content's image header
// gives them; sorted, since a block keeps its files before its blocks.
QStringList descriptionTable(const QByteArray &sis, bool imageCaps)
{
    const std::optional<sisx::Controller> c = sisxtest::controllerOf(sis);
    if (!c)
        return {"no controller"};
    const QMap<QPair<int, quint32>, QByteArray> data = storedFiles(sis);
    QStringList out;
    for (const sisxtest::PlacedFile &p : sisxtest::placedFiles(*c)) {
        const sisx::FileDescription &f = p.file;
        const auto at = data.constFind({p.unit, f.fileIndex});
        const bool stored = at != data.constEnd() && f.operation != 8 && (f.length != 0 || f.uncompressedLength != 0);
        quint64 caps = 0;
        if (imageCaps)
            caps = stored ? imageCapabilities(*at) : 0;
        else if (f.hasCapabilities)
            caps = sisx::word64(f.capabilityBytes + QByteArray(8, '\0'), 0);
        out << QStringLiteral("%1 [%2] %3 %4 caps=%5")
                   .arg(p.package, p.conditions.join(" / "), f.target)
                   .arg(stored ? QString::fromLatin1(QCryptographicHash::hash(*at, QCryptographicHash::Sha1).toHex())
                               : QStringLiteral("nothing stored"))
                   .arg(caps, 0, 16);
    }
    out.sort();
    return out;
}

QString versionOf(const sisx::Version &v)
{
    return QStringLiteral("%1.%2.%3").arg(v.major).arg(v.minor).arg(v.build);
}

QString dependencyOf(const sisx::Dependency &d)
{
    return QStringLiteral("0x%1 %2~%3 {%4}")
        .arg(d.uid, 8, 16, QLatin1Char('0'))
        .arg(d.hasRange ? versionOf(d.from) : QString(), d.hasRange && d.to ? versionOf(*d.to) : QString(),
             d.names.join(", "));
}

void headerLines(const sisx::Controller &c, const QString &package, QStringList &out)
{
    const sisx::Info &i = c.info;
    QStringList languages;
    for (quint32 l : c.languages)
        languages << QString::number(l);
    out << package + " uid 0x" + QString::number(i.uid, 16) << package + " languages " + languages.join(",")
        << package + " names " + i.names.join(" | ") << package + " vendor " + i.uniqueVendor
        << package + " vendors " + i.vendorNames.join(" | ") << package + " version " + versionOf(i.version);
    for (const sisx::Dependency &d : c.dependencies)
        out << package + " dependency " + dependencyOf(d);
    for (const sisx::Dependency &d : c.targetDevices)
        out << package + " device " + dependencyOf(d);
}

void headerLines(const sisx::InstallBlock &b, const QString &package, QStringList &out, int &embedded)
{
    for (const sisx::Controller &c : b.controllers) {
        const QString name = package + "." + QString::number(++embedded);
        headerLines(c, name, out);
        int inner = 0;
        headerLines(c.install, name, out, inner);
    }
    for (const sisx::IfBlock &i : b.ifs) {
        headerLines(i.body, package, out, embedded);
        for (const sisx::ElseIfBranch &e : i.elseIfs)
            headerLines(e.body, package, out, embedded);
    }
}

// What the header of every package (the main one and each embedded one)
// declares.
QStringList headerTable(const QByteArray &sis)
{
    const std::optional<sisx::Controller> c = sisxtest::controllerOf(sis);
    if (!c)
        return {"no controller"};
    QStringList out;
    headerLines(*c, "0", out);
    int embedded = 0;
    headerLines(c->install, "0", out, embedded);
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

TEST(FixtureRoundTrip, SessionExtractAndBuildKeepWhatThePackageDeclares)
{
    CV_REQUIRE_FIXTURES();
    const QDir dir(cvtest::fixturesDir() + "/sisx");
    const QStringList names = dir.entryList({"*.sis", "*.SIS"}, QDir::Files);
    ASSERT_FALSE(names.isEmpty());
    int checked = 0, withEmbedded = 0, withCapabilities = 0;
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

        // "Extract All Files": every file, then each embedded package built
        // from its tab where the session's embedded-SIS line names it.
        Quiet host;
        ExtractionState st;
        ExtractOneResult run;
        MainExtractState s;
        s.TargetPlatform = 1;
        s.PackageNames = tabs.PackageNames;
        s.EmbeddedComponentsFolder = opened.sisx.embeddedComponentsFolder;
        MainExtractCalls calls;
        calls.extractSisx = [&](const ExtractOneRequest &rq, std::function<void()> done) {
            ExtractSettings settings;
            settings.extpath = out;
            run = Form13::ExtractOne(sisxPackageOf(opened), rq, settings, st, host);
            done();
        };
        calls.lastRunWhole = [&] { return run.end == RunEnd::Common && !st.stopped(); };
        QStringList exported;
        calls.ExportSIS = [&](int n, const QString &path, std::function<void(bool)> done) {
            makesis::BuildInput in;
            in.text = tabs.TabScripts.value(n);
            in.pkgFolder = work;
            in.targetPlatform = 1;
            const makesis::BuildOutput built = makesis::buildPackage(in);
            EXPECT_TRUE(built.errors.empty()) << qPrintable(errorsOf(built));
            exported << path;
            done(built.errors.empty() && cvtest::writeFile(path, built.sis));
        };
        bool ended = false;
        calls.EnableMenu = [&] { ended = true; };
        mnExtract_Click(s, calls);
        ASSERT_TRUE(ended);
        EXPECT_EQ(st.ExtractedFileCount, opened.ExtractableFileCount);
        EXPECT_EQ(host.questions, 0) << "no file is written over another";
        EXPECT_TRUE(host.messages.isEmpty()) << qPrintable(host.messages.join('\n'));
        EXPECT_EQ(exported.size(), tabs.PackageNames.size() - 1);
        withEmbedded += exported.isEmpty() ? 0 : 1;

        // Build SIS File, straight after.
        makesis::BuildInput in;
        in.text = session.SessionScript;
        in.pkgFolder = work;
        in.targetPlatform = 1;
        const makesis::BuildOutput built = makesis::buildPackage(in);
        ASSERT_TRUE(built.errors.empty()) << qPrintable(errorsOf(built)) << "\n" << qPrintable(session.SessionScript);
        const QString rebuilt = work + "rebuilt.sis";
        ASSERT_TRUE(cvtest::writeFile(rebuilt, built.sis));

        const QByteArray before = cvtest::readFile(original);
        EXPECT_EQ(descriptionData(built.sis).join('\n').toStdString(), descriptionData(before).join('\n').toStdString());
        const QStringList files = descriptionTable(before, true);
        EXPECT_EQ(descriptionTable(built.sis, false).join('\n').toStdString(), files.join('\n').toStdString());
        withCapabilities += files.filter(QRegularExpression(" caps=[1-9a-f]")).isEmpty() ? 0 : 1;
        EXPECT_EQ(headerTable(built.sis).join('\n').toStdString(), headerTable(before).join('\n').toStdString());
        const QStringList checked0 = checkerData(original);
        if (!checked0.isEmpty()) {
            EXPECT_EQ(checkerData(rebuilt).join('\n').toStdString(), checked0.join('\n').toStdString());
        }
        ++checked;
    }
    EXPECT_GE(checked, 5);
    EXPECT_GE(withEmbedded, 1);
    EXPECT_GE(withCapabilities, 1);
}
