// Every real-world Symbian 9 package, opened as a session, extracted with
// "Extract All Files" (which builds the embedded packages where the
// session names them) and built again: the rebuilt package declares what
// the original declared, field by field: every file description's target,
// content, capabilities (as the executable's image header gives them) and
// the conditions it stands in, and every package header's languages,
// names, vendors, version, dependencies and target devices. The packages
// are compared through our own reader and, when it is at hand, through the
// independent checker beside the fixtures (sisx_files.py). Every
// old-format package likewise keeps every file record it holds, stored and
// removed ones.

#include "packaging/makesis/PackageBuilder.h"
#include "explorer/BatchFiles.h"
#include "explorer/MainCommands.h"
#include "explorer/SessionFromSis.h"
#include "explorer/SisxExtraction.h"
#include "pkg/compiler/ScriptCompiler.h"
#include "session/PkgTextFile.h"
#include "sis/legacy/writer/LegacySisWriter.h"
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
#include <QSet>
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

// flat: "Extract all files to the same folder".
OpenSisResult openAsSession(const QString &path, const QString &out, bool flat = false)
{
    Quiet host;
    OpenSisRequest rq;
    rq.path = path;
    rq.explore = false;
    rq.outputFolder = out;
    rq.sisxInput.extPath = out;
    rq.sisxInput.extractAllToOne = flat;
    return OpenSISFile(rq, host);
}

std::string sortedText(const QSet<QString> &paths)
{
    QStringList list(paths.begin(), paths.end());
    list.sort();
    return list.join('\n').toStdString();
}

// Every path a script names (in double quotes) below folder.
QSet<QString> namedBelow(const QString &script, const QString &folder)
{
    QSet<QString> out;
    static const QRegularExpression quoted(QStringLiteral("\"([^\"\r\n]*)\""));
    for (auto it = quoted.globalMatch(script); it.hasNext();) {
        const QString path = it.next().captured(1);
        if (path.startsWith(folder))
            out.insert(path);
    }
    return out;
}

// Every file a read's scripts name below folder: the main package's and
// each embedded package's.
QSet<QString> namedBelow(const OpenSisResult &read, const QString &folder)
{
    QSet<QString> out = namedBelow(read.RebuiltScript, folder);
    for (const QString &tab : read.sisx.tabScripts)
        out.unite(namedBelow(tab, folder));
    return out;
}

// A file an earlier extraction in the other layout left at each path that
// layout names and this one does not: a build that takes one of them packs
// the wrong bytes.
int plantStale(const QString &original, const QString &out, bool flat, const QSet<QString> &named)
{
    const OpenSisResult other = openAsSession(original, out, !flat);
    int planted = 0;
    for (const QString &path : namedBelow(other, out)) {
        if (named.contains(path) || path.endsWith("/") || path.endsWith(".sis", Qt::CaseInsensitive))
            continue;
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (cvtest::writeFile(path, "stale bytes of an earlier extraction: " + path.toUtf8()))
            ++planted;
    }
    return planted;
}

// A zlib stream inflated to its `size` bytes; nullopt when it does not decode.
std::optional<QByteArray> inflated(const QByteArray &stream, quint64 size)
{
    QByteArray data(qsizetype(size), '\0');
    uLongf len = uLongf(size);
    if (uncompress(reinterpret_cast<Bytef *>(data.data()), &len, reinterpret_cast<const Bytef *>(stream.constData()),
                   uLong(stream.size()))
        != Z_OK)
        return std::nullopt;
    return data;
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
            data = inflated(sis.mid(b.offset, b.compressed), b.uncompressed).value_or("undecodable");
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

// The options a statement can declare: an installed file's option 0x8000,
// which one real package carries, is written by no statement, and the file
// comes back without it.
quint32 declaredOptions(quint32 op, quint32 options)
{
    return op <= 1 ? options & ~0x8000u : options;
}

// The same through the checker: (controller, target, SHA-1 of the data),
// sorted; empty when the checker or python is not at hand.
QStringList checkerData(const QString &path)
{
    const std::optional<QJsonObject> all = sisxtest::checkerListing(path);
    if (!all)
        return {};
    if (all->contains("error"))
        return {"checker failed: " + all->value("error").toString()};
    QStringList out;
    for (const QJsonValue &v : all->value("files").toArray()) {
        const QJsonObject o = v.toObject();
        // A description that stores nothing (a file created when installed)
        // holds no bytes to compare.
        if (o.value("op").toInt() == 8 || (o.value("len").toInteger() == 0 && o.value("hash").toString().isEmpty()))
            continue;
        out << o.value("ctl").toString() + " " + o.value("target").toString() + " "
                   + o.value("data_sha1").toString("no data") + " lang=" + o.value("lang").toVariant().toString()
                   + QStringLiteral(" op=%1 options=0x%2 length=%3")
                         .arg(o.value("op").toInteger())
                         .arg(declaredOptions(quint32(o.value("op").toInteger()),
                                              quint32(o.value("opts").toInteger())),
                              0, 16)
                         .arg(o.value("ulen").toInteger());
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
            const std::optional<QByteArray> plain = inflated(data, b.uncompressed);
            if (!plain)
                continue;
            data = *plain;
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

// A description's operation and options, as a script can declare them. A
// file the package creates when installed (FN) is stored with the null
// operation; real packages also carry such files with another operation
// that no statement writes (5): those are the same null file.
QString declaredOperation(const sisx::FileDescription &f, bool stored)
{
    static const QSet<quint32> written{0, 1, 2, 4, 8};
    const quint32 op = !stored && !written.contains(f.operation) ? 8 : f.operation;
    return QStringLiteral("op=%1 options=0x%2").arg(op).arg(declaredOptions(op, f.options), 0, 16);
}

// One line per file description: its package, the conditions around it,
// target, operation and options, the length and SHA-1 of its content (none
// for a file that stores nothing, one the package creates when installed)
// and its capabilities, as declared or (imageCaps) as the content's image
// header gives them; sorted, since a block keeps its files before its blocks.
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
        out << QStringLiteral("%1 [%2] %3 %4 %5 caps=%6")
                   .arg(p.package, p.conditions.join(" / "), f.target, declaredOperation(f, stored))
                   .arg(stored ? QStringLiteral("length=%1 sha1=%2")
                                     .arg(f.uncompressedLength)
                                     .arg(QString::fromLatin1(
                                         QCryptographicHash::hash(*at, QCryptographicHash::Sha1).toHex()))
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

// One line per file record of an old-format package: its kind, target,
// options, MIME type and UID, and the SHA-1 of each block it stores (a
// record per language stores one each; a removed file stores none),
// sorted. Compressed blocks are compared inflated.
QStringList legacyRecords(const QByteArray &sis)
{
    const sis::legacy::LegacySisRead r = sis::legacy::readLegacySis(sis, {});
    if (r.outcome != sis::legacy::ReadOutcome::Read)
        return {"not read: " + r.damageReason};
    QStringList out;
    for (std::size_t row = 0; row < r.fileList.size(); ++row) {
        const sis::legacy::FileListRow &f = r.fileList[row];
        QStringList data;
        for (const sis::legacy::StoredBlockRow &b : r.storedBlocks) {
            if (b.index != int(row) + 1)
                continue;
            if (!sis::legacy::storesData(b, r.blocksCompressed)) {
                data << QStringLiteral("nothing stored");
                continue;
            }
            QByteArray bytes = sis.mid(b.offset, b.length);
            if (r.blocksCompressed)
                bytes = inflated(bytes, b.uncompress).value_or("undecodable");
            data << QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
        }
        out << QStringLiteral("%1 \"%2\" %3 %4 %5 %6").arg(f.type, f.target, f.option, f.mime, f.uid, data.join(","));
    }
    out.sort();
    return out;
}

// The package at `original` opened as a session; "Extract All Files"
// (every file, then each embedded package built from its tab where the
// session's embedded-SIS line names it) into work/out/; "Build SIS File"
// straight after, written to work/rebuilt.sis. Empty `built` when the
// package has no files to extract (preinstalled ones keep their data
// outside the file).
struct RoundTrip {
    OpenSisResult opened;
    QStringList exported; // the embedded packages' files, as built
    QByteArray built;
    QString rebuilt;
    int stale = 0;        // files planted at the other layout's paths
};

void extractAndBuild(const QString &original, const QString &work, RoundTrip &rt, bool flat = false)
{
    const QString out = work + "out/";
    QDir().mkpath(out);
    rt.opened = openAsSession(original, out, flat);
    const OpenSisResult &opened = rt.opened;
    ASSERT_TRUE(opened.readable());
    if (opened.ExtractableFileCount == 0)
        return;

    session::SessionState session;
    PackageTabs tabs;
    ASSERT_TRUE(ExportPKG(opened, {"True", true}, environment(), session, &tabs));

    const QSet<QString> named = namedBelow(rt.opened, out);
    rt.stale = plantStale(original, out, flat, named);

    Quiet host;
    ExtractionState st;
    ExtractOneResult run;
    MainExtractState s;
    s.TargetPlatform = 1;
    s.PackageFileNames = opened.sisx.packageFileNames;
    s.EmbeddedComponentsFolder = opened.sisx.embeddedComponentsFolder;
    MainExtractCalls calls;
    calls.extractSisx = [&](const ExtractOneRequest &rq, std::function<void()> done) {
        ExtractSettings settings;
        settings.extpath = out;
        settings.extractAllToOne = flat;
        run = Form13::ExtractOne(sisxPackageOf(opened), rq, settings, st, host);
        done();
    };
    calls.lastRunWhole = [&] { return run.end == RunEnd::Common && !st.stopped(); };
    calls.ExportSIS = [&](int n, const QString &path, std::function<void(bool)> done) {
        makesis::BuildInput in;
        in.text = tabs.TabScripts.value(n);
        in.pkgFolder = work;
        in.targetPlatform = 1;
        const makesis::BuildOutput built = makesis::buildPackage(in);
        EXPECT_TRUE(built.errors.empty()) << qPrintable(errorsOf(built));
        rt.exported << path;
        done(built.errors.empty() && cvtest::writeFile(path, built.sis));
    };
    bool ended = false;
    calls.EnableMenu = [&] { ended = true; };
    mnExtract_Click(s, calls);
    ASSERT_TRUE(ended);
    EXPECT_EQ(st.ExtractedFileCount, opened.ExtractableFileCount);
    EXPECT_EQ(host.questions, 0) << "no file is written over another";
    EXPECT_TRUE(host.messages.isEmpty()) << qPrintable(host.messages.join('\n'));
    EXPECT_EQ(rt.exported.size(), tabs.PackageNames.size() - 1);
    // The scripts name exactly the files the run wrote (and the embedded
    // packages it built).
    QSet<QString> made(run.written.begin(), run.written.end());
    made.unite(QSet<QString>(rt.exported.begin(), rt.exported.end()));
    QSet<QString> namedNow = namedBelow(session.SessionScript, out);
    for (const QString &tab : tabs.TabScripts)
        namedNow.unite(namedBelow(tab, out));
    EXPECT_EQ(sortedText(namedNow), sortedText(made));
    // The explorer's list shows each file's Source: the file the run wrote
    // there, in either layout, not a path of the other one.
    QStringList unwritten;
    for (const auto &row : opened.sisx.fileTable) {
        if (!row.source.isEmpty() && !made.contains(row.source))
            unwritten << row.source;
    }
    EXPECT_TRUE(unwritten.isEmpty()) << qPrintable(unwritten.join('\n'));

    makesis::BuildInput in;
    in.text = session.SessionScript;
    in.pkgFolder = work;
    in.targetPlatform = 1;
    const makesis::BuildOutput built = makesis::buildPackage(in);
    ASSERT_TRUE(built.errors.empty()) << qPrintable(errorsOf(built)) << "\n" << qPrintable(session.SessionScript);
    rt.built = built.sis;
    rt.rebuilt = work + "rebuilt.sis";
    ASSERT_TRUE(cvtest::writeFile(rt.rebuilt, built.sis));
}

// How a package keeps its controller: deflated, or stored as it is (a
// header's NC); "unreadable" when the field is not found.
QString controllerStorage(const QByteArray &file)
{
    const std::optional<sisx::FieldHeader> h = sisxtest::controllerField(file);
    if (!h)
        return "unreadable";
    return sisx::word32(file, h->value) == 0 ? "stored" : "deflated";
}

// The rebuilt package declares what the original declared: every file
// description's package, conditions, target and content, and every
// package's header and how it keeps its controller; also as the
// independent checker reads both.
void expectSameDeclarations(const QString &original, const RoundTrip &rt, bool imageCaps)
{
    const QByteArray before = cvtest::readFile(original);
    EXPECT_EQ(descriptionData(rt.built).join('\n').toStdString(), descriptionData(before).join('\n').toStdString());
    EXPECT_EQ(descriptionTable(rt.built, false).join('\n').toStdString(),
              descriptionTable(before, imageCaps).join('\n').toStdString());
    EXPECT_EQ(headerTable(rt.built).join('\n').toStdString(), headerTable(before).join('\n').toStdString());
    EXPECT_EQ(controllerStorage(rt.built).toStdString(), controllerStorage(before).toStdString());
    const QStringList checked = checkerData(original);
    if (!checked.isEmpty()) {
        EXPECT_EQ(checkerData(rt.rebuilt).join('\n').toStdString(), checked.join('\n').toStdString());
    }
}

} // namespace

TEST(FixtureRoundTrip, SessionExtractAndBuildKeepWhatThePackageDeclares)
{
    CV_REQUIRE_FIXTURES();
    const QDir dir(cvtest::fixturesDir() + "/sisx");
    const QStringList names = dir.entryList({"*.sis", "*.SIS"}, QDir::Files);
    ASSERT_FALSE(names.isEmpty());
    // With "Extract all files to the same folder" off and on, over a file
    // an earlier extraction in the other layout left at each path that
    // layout names (never taken by the build).
    for (const bool flat : {false, true}) {
        SCOPED_TRACE(flat ? "one folder" : "target folders");
        int checked = 0, withEmbedded = 0, withCapabilities = 0, withStale = 0;
        for (const QString &name : names) {
            if (name.startsWith("malformed-"))
                continue;
            SCOPED_TRACE(name.toStdString());
            const QString work = cvtest::testDir() + (flat ? "/flat-" : "/") + QFileInfo(name).completeBaseName() + "/";
            QDir().mkpath(work);
            const QString original = work + name;
            ASSERT_TRUE(QFile::copy(dir.filePath(name), original));
            RoundTrip rt;
            extractAndBuild(original, work, rt, flat);
            if (HasFatalFailure())
                return;
            // Packages whose data is not in the file (preinstalled ones) have
            // nothing to build from.
            if (rt.built.isEmpty())
                continue;
            withEmbedded += rt.exported.isEmpty() ? 0 : 1;
            withStale += rt.stale > 0 ? 1 : 0;
            expectSameDeclarations(original, rt, true);
            const QStringList files = descriptionTable(cvtest::readFile(original), true);
            withCapabilities += files.filter(QRegularExpression(" caps=[1-9a-f]")).isEmpty() ? 0 : 1;
            ++checked;
        }
        EXPECT_GE(checked, 5);
        EXPECT_GE(withEmbedded, 1);
        EXPECT_GE(withCapabilities, 1);
        EXPECT_GE(withStale, 4);
    }
}

// Two embedded packages of one name (two versions of a runtime in the
// branches of a condition block, with one UID or two), or of names that
// become one file name once made safe: each keeps a file and a folder of
// its own through session, Extract All and Build, so the rebuilt package
// embeds each with its own files, not the one built last twice.
TEST(FixtureRoundTrip, EmbeddedPackagesOfOneNameKeepTheirOwnFiles)
{
    struct Case {
        const char *first, *second;
        quint32 firstUid, secondUid;
        const char *firstFile, *secondFile; // as the @ lines name them
    };
    const Case cases[] = {
        {"Runtime", "Runtime", 0xE0000021, 0xE0000021, "Runtime.sis", "Runtime_2.sis"},
        {"Runtime", "Runtime", 0xE0000021, 0xE0000022, "Runtime.sis", "Runtime_2.sis"},
        {"Runtime", "RUNTIME", 0xE0000021, 0xE0000022, "Runtime.sis", "RUNTIME_2.sis"},
        {"A/B", "A:B", 0xE0000021, 0xE0000022, "A_B.sis", "A_B_2.sis"},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 0x%2, %3 0x%4")
                         .arg(c.first)
                         .arg(c.firstUid, 0, 16)
                         .arg(c.second)
                         .arg(c.secondUid, 0, 16)
                         .toStdString());
        const QString work = cvtest::testDir() + QStringLiteral("/same%1/").arg(++n);
        const QString src = work + "src/";
        QDir().mkpath(src + "v1");
        QDir().mkpath(src + "v2");
        ASSERT_TRUE(cvtest::writeFile(src + "v1/same.txt", "version 1"));
        ASSERT_TRUE(cvtest::writeFile(src + "v2/same.txt", "version 2, another text"));
        const auto build = [&](const QString &script, const QString &sis) {
            makesis::BuildInput in;
            in.text = script;
            in.pkgFolder = src;
            in.targetPlatform = 1;
            const makesis::BuildOutput built = makesis::buildPackage(in);
            ASSERT_TRUE(built.errors.empty()) << qPrintable(errorsOf(built)) << "\n" << qPrintable(script);
            ASSERT_TRUE(cvtest::writeFile(src + sis, built.sis));
        };
        const auto sub = [](const char *name, quint32 uid, int version, const char *file) {
            return QStringLiteral("&EN\r\n#{\"%1\"},(0x%2),%3,0,0,TYPE=SA\r\n%{\"Vendor\"}\r\n:\"Vendor\"\r\n"
                                  "\"%4\"-\"!:\\data\\runtime\\same.txt\"\r\n")
                .arg(QLatin1String(name))
                .arg(uid, 8, 16, QLatin1Char('0'))
                .arg(version)
                .arg(QLatin1String(file));
        };
        build(sub(c.first, c.firstUid, 1, "v1\\same.txt"), "sub1.sis");
        build(sub(c.second, c.secondUid, 2, "v2\\same.txt"), "sub2.sis");
        build(QStringLiteral("&EN\r\n#{\"Main\"},(0xE0000020),1,0,0,TYPE=SA\r\n%{\"Vendor\"}\r\n:\"Vendor\"\r\n"
                             "IF EXISTS(\"c:\\sys\\bin\\old.dll\")\r\n@\"sub1.sis\",(0x%1)\r\nELSE\r\n"
                             "@\"sub2.sis\",(0x%2)\r\nENDIF\r\n")
                  .arg(c.firstUid, 8, 16, QLatin1Char('0'))
                  .arg(c.secondUid, 8, 16, QLatin1Char('0')),
              "main.sis");
        if (HasFatalFailure())
            return;

        RoundTrip rt;
        extractAndBuild(src + "main.sis", work, rt);
        if (HasFatalFailure())
            return;
        const QString folder = work + "out/bin/main/Embedded Components/";
        EXPECT_EQ(rt.exported, QStringList({folder + c.firstFile, folder + c.secondFile}));
        EXPECT_EQ(rt.opened.sisx.tabCaptions, QStringList({"Main.sis", c.firstFile, c.secondFile}));
        expectSameDeclarations(src + "main.sis", rt, false);
        // Each branch embeds its own version, with its own text.
        const std::optional<sisx::Controller> main = sisxtest::controllerOf(rt.built);
        ASSERT_TRUE(main.has_value());
        EXPECT_EQ(sisxtest::embeddedPackages(*main),
                  QStringList({QStringLiteral("0x%1 1.0.0").arg(c.firstUid, 8, 16, QLatin1Char('0')),
                               QStringLiteral("0x%1 2.0.0").arg(c.secondUid, 8, 16, QLatin1Char('0'))}));
        const QStringList data = descriptionData(rt.built);
        const auto sha1 = [](const QByteArray &b) {
            return QString::fromLatin1(QCryptographicHash::hash(b, QCryptographicHash::Sha1).toHex());
        };
        EXPECT_TRUE(data.contains("!:\\data\\runtime\\same.txt " + sha1("version 1"))) << qPrintable(data.join('\n'));
        EXPECT_TRUE(data.contains("!:\\data\\runtime\\same.txt " + sha1("version 2, another text")))
            << qPrintable(data.join('\n'));
    }
}

// Every old-format package, opened as a session, extracted with "Extract
// All Files" and built again, stores every file it stored and declares
// every file it declared, the files it removes at uninstall included (whole
// folders by a wildcard name, as real packages do).
TEST(FixtureRoundTrip, OldFormatPackagesRebuildFromTheirSessions)
{
    CV_REQUIRE_FIXTURES();
    const QDir dir(cvtest::fixturesDir() + "/sis");
    const QStringList names = dir.entryList({"*.sis", "*.SIS"}, QDir::Files);
    ASSERT_FALSE(names.isEmpty());
    // With "Extract all files to the same folder" off and on, over a file
    // an earlier extraction in the other layout left at each path that
    // layout names (never taken by the build).
    for (const bool flat : {false, true}) {
        SCOPED_TRACE(flat ? "one folder" : "target folders");
        int removing = 0, withStale = 0;
        for (const QString &name : names) {
            SCOPED_TRACE(name.toStdString());
            const QString work =
                cvtest::testDir() + (flat ? "/old-flat-" : "/old-") + QFileInfo(name).completeBaseName() + "/";
            const QString out = work + "out/";
            QDir().mkpath(out);
            const QString original = work + name;
            ASSERT_TRUE(QFile::copy(dir.filePath(name), original));
            const OpenSisResult opened = openAsSession(original, out, flat);
            ASSERT_TRUE(opened.readable());
            ASSERT_EQ(opened.outcome, OpenOutcome::OldFormat);

            session::SessionState session;
            ASSERT_TRUE(ExportPKG(opened, {"True", true}, environment(), session));
            withStale += plantStale(original, out, flat, namedBelow(session.SessionScript, out)) > 0 ? 1 : 0;
            Quiet host;
            ExtractionState st;
            ExtractOneResult run;
            MainExtractCalls calls;
            calls.readOldFormatAgain = [] { return true; };
            calls.extractOldFormat = [&](const ExtractOneRequest &rq, std::function<void()> done) {
                ExtractSettings settings;
                settings.extpath = out;
                settings.extractAllToOne = flat;
                run = ExtractOne(opened.package, rq, settings, st, host);
                done();
            };
            bool ended = false;
            calls.EnableMenu = [&] { ended = true; };
            mnExtract_Click(MainExtractState{}, calls);
            ASSERT_TRUE(ended);
            EXPECT_EQ(st.ExtractedFileCount, opened.ExtractableFileCount);
            EXPECT_TRUE(host.messages.isEmpty()) << qPrintable(host.messages.join('\n'));
            EXPECT_EQ(host.questions, 0) << "no file is written over another";
            // The session names exactly the files the run wrote.
            EXPECT_EQ(sortedText(namedBelow(session.SessionScript, out)),
                      sortedText(QSet<QString>(run.written.begin(), run.written.end())));

            makesis::BuildInput in;
            in.text = session.SessionScript;
            in.pkgFolder = work;
            in.targetPlatform = 0;
            const makesis::BuildOutput built = makesis::buildPackage(in);
            ASSERT_TRUE(built.errors.empty()) << qPrintable(errorsOf(built)) << "\n" << qPrintable(session.SessionScript);
            const QStringList before = legacyRecords(cvtest::readFile(original));
            EXPECT_EQ(legacyRecords(built.sis).join('\n').toStdString(), before.join('\n').toStdString());
            removing += before.filter(QRegularExpression("\\*")).isEmpty() ? 0 : 1;
        }
        // The package that removes a whole folder's files by a wildcard name.
        EXPECT_GE(removing, 1);
        EXPECT_GE(withStale, 5);
    }
}

namespace {

// The Batch Files tool's list of one package, every question answered Yes.
struct OneRowBatch : Quiet, BatchList {
    QString path;
    QString status;
    int rowCount() override { return 1; }
    QString rowPath(int) override { return path; }
    QString rowStatus(int) override { return status; }
    void batchStatus(int, const QString &s, int) override { status = s; }
};

// The Batch Files tool's settings for a run in `work`, extracting into `out`.
BatchSettings batchSettings(const QString &work, const QString &out, bool flat)
{
    BatchSettings settings;
    settings.extpath = out;
    settings.extractAllToOne = flat;
    settings.tempFolder = work + "tmp/";
    settings.open.outputFolder = out;
    settings.open.sisxInput.extPath = out;
    return settings;
}

} // namespace

// Every real package of either format through the Batch Files tool:
// "Extract All", then "Export All", then the exported PKG built (with the
// embedded packages built where it names them, as "Extract All Files"
// builds them). The PKG names exactly the files the run wrote, in either
// layout, over files an earlier run in the other layout left, and the
// package built from it keeps what the original holds.
TEST(FixtureRoundTrip, BatchFilesExportedScriptsBuildWhatTheRunExtracted)
{
    CV_REQUIRE_FIXTURES();
    for (const bool flat : {false, true}) {
        SCOPED_TRACE(flat ? "one folder" : "target folders");
        int checked[2] = {0, 0}, withStale = 0;
        for (const QString &format : {QStringLiteral("sis"), QStringLiteral("sisx")}) {
            const QDir dir(cvtest::fixturesDir() + "/" + format);
            for (const QString &name : dir.entryList({"*.sis", "*.SIS"}, QDir::Files)) {
                if (name.startsWith("malformed-"))
                    continue;
                SCOPED_TRACE(name.toStdString());
                const QString work = cvtest::testDir() + "/batch-" + (flat ? "flat-" : "") + format + "-"
                                     + QFileInfo(name).completeBaseName() + "/";
                const QString out = work + "out/";
                QDir().mkpath(out);
                const QString original = work + name;
                ASSERT_TRUE(QFile::copy(dir.filePath(name), original));

                BatchSettings settings = batchSettings(work, out, flat);
                // The tool's own reading of the preference decides the layout.
                settings.open.sisxInput.extractAllToOne = !flat;

                const OpenSisResult read = openAsSession(original, out, flat);
                ASSERT_TRUE(read.readable());
                if (read.ExtractableFileCount == 0)
                    continue;
                withStale += plantStale(original, out, flat, namedBelow(read, out)) > 0 ? 1 : 0;

                OneRowBatch batch;
                batch.path = original;
                ExtractionState st;
                ExtractAll(settings, st, batch, batch);
                EXPECT_EQ(batch.status, QStringLiteral("Extracted %1 of %1").arg(read.ExtractableFileCount));
                EXPECT_EQ(batch.questions, 0) << "no file is written over another";
                ExtractionState exportState;
                ExportAll(settings, exportState, batch, batch);
                ASSERT_EQ(batch.status, "Exported");
                const QString script =
                    session::decodePkgText(cvtest::readFile(out + "bin/PKG Files/" + pkgFileNameFor(original)));
                ASSERT_FALSE(script.isEmpty());

                // Each embedded package built where the script names it.
                const bool sisx = format == "sisx";
                for (int n = 1; sisx && n < read.sisx.tabScripts.size(); ++n) {
                    const std::optional<QString> at =
                        exportTarget(read.sisx.embeddedComponentsFolder, read.sisx.packageFileNames.value(n));
                    ASSERT_TRUE(at.has_value());
                    makesis::BuildInput in;
                    in.text = read.sisx.tabScripts.value(n);
                    in.pkgFolder = work;
                    in.targetPlatform = 1;
                    const makesis::BuildOutput built = makesis::buildPackage(in);
                    ASSERT_TRUE(built.errors.empty()) << qPrintable(errorsOf(built));
                    ASSERT_TRUE(cvtest::writeFile(*at, built.sis));
                }
                // Every file it names below the folder was written by the run
                // (not one an earlier run left).
                for (const QString &path : namedBelow(script, out)) {
                    if (path.endsWith(".sis"))
                        continue;
                    EXPECT_FALSE(cvtest::readFile(path).startsWith("stale bytes")) << qPrintable(path);
                }
                // The exported script holds each embedded package's script
                // after the main one's: the main one is built.
                makesis::BuildInput in;
                in.text = script.section(QStringLiteral(";<---Embedded SIS File Index"), 0, 0);
                in.pkgFolder = work;
                in.targetPlatform = sisx ? 1 : 0;
                const makesis::BuildOutput built = makesis::buildPackage(in);
                ASSERT_TRUE(built.errors.empty()) << qPrintable(errorsOf(built)) << "\n" << qPrintable(script);
                const QByteArray before = cvtest::readFile(original);
                if (sisx) {
                    EXPECT_EQ(descriptionData(built.sis).join('\n').toStdString(),
                              descriptionData(before).join('\n').toStdString());
                    EXPECT_EQ(descriptionTable(built.sis, false).join('\n').toStdString(),
                              descriptionTable(before, true).join('\n').toStdString());
                } else {
                    EXPECT_EQ(legacyRecords(built.sis).join('\n').toStdString(),
                              legacyRecords(before).join('\n').toStdString());
                }
                ++checked[sisx ? 1 : 0];
            }
        }
        EXPECT_GE(checked[0], 6);
        EXPECT_GE(checked[1], 5);
        EXPECT_GE(withStale, 8);
    }
}

// A package with an embedded one through the Batch Files tool, over an
// older version of the embedded package (same UID, other bytes) left where
// the exported script names it: "Extract All" builds the embedded package
// from the files it wrote, so the script built keeps the original's bytes,
// in either layout.
TEST(FixtureRoundTrip, BatchFilesBuildTheEmbeddedPackagesTheirScriptsName)
{
    CV_REQUIRE_FIXTURES();
    const QString fixture = cvtest::fixturesDir() + "/sisx/tsishelper-test1.sis";
    for (const bool flat : {false, true}) {
        SCOPED_TRACE(flat ? "one folder" : "target folders");
        const QString work = cvtest::testDir() + (flat ? "/embedded-flat/" : "/embedded/");
        const QString out = work + "out/";
        QDir().mkpath(out);
        const QString original = work + "tsishelper-test1.sis";
        ASSERT_TRUE(QFile::copy(fixture, original));
        const OpenSisResult read = openAsSession(original, out, flat);
        ASSERT_TRUE(read.readable());
        ASSERT_GE(read.sisx.tabScripts.size(), 2);

        // The older version: the embedded script built over other bytes.
        const std::optional<QString> at =
            exportTarget(read.sisx.embeddedComponentsFolder, read.sisx.packageFileNames.value(1));
        ASSERT_TRUE(at.has_value());
        makesis::BuildInput old;
        old.text = read.sisx.tabScripts.value(1);
        old.pkgFolder = work;
        old.targetPlatform = 1;
        old.readFile = [](const QString &) { return std::optional<QByteArray>("an older version\n"); };
        const makesis::BuildOutput stale = makesis::buildPackage(old);
        ASSERT_TRUE(stale.errors.empty()) << qPrintable(errorsOf(stale));
        QDir().mkpath(QFileInfo(*at).path());
        ASSERT_TRUE(cvtest::writeFile(*at, stale.sis));

        const BatchSettings settings = batchSettings(work, out, flat);
        OneRowBatch batch;
        batch.path = original;
        ExtractionState st;
        ExtractAll(settings, st, batch, batch);
        EXPECT_EQ(batch.status, QStringLiteral("Extracted %1 of %1").arg(read.ExtractableFileCount));
        EXPECT_EQ(batch.questions, 1) << "the older package is replaced only once the user says so";
        EXPECT_NE(cvtest::readFile(*at), stale.sis);
        ExtractionState exportState;
        ExportAll(settings, exportState, batch, batch);
        ASSERT_EQ(batch.status, "Exported");
        const QString script =
            session::decodePkgText(cvtest::readFile(out + "bin/PKG Files/" + pkgFileNameFor(original)));

        makesis::BuildInput in;
        in.text = script.section(QStringLiteral(";<---Embedded SIS File Index"), 0, 0);
        in.pkgFolder = work;
        in.targetPlatform = 1;
        const makesis::BuildOutput built = makesis::buildPackage(in);
        ASSERT_TRUE(built.errors.empty()) << qPrintable(errorsOf(built));
        EXPECT_EQ(descriptionData(built.sis).join('\n').toStdString(),
                  descriptionData(cvtest::readFile(original)).join('\n').toStdString());
    }
}

// The row's own SIS file lying where its embedded package is built (named
// as that package, below the folder its run extracts into), in either
// layout: the export gate refuses that build before anything is asked, the
// file keeps its bytes, the row and the summary name the refusal, and the
// row does not count as extracted.
TEST(FixtureRoundTrip, BatchFilesNeverBuildOverTheRowsOwnFile)
{
    CV_REQUIRE_FIXTURES();
    const QString fixture = cvtest::fixturesDir() + "/sisx/tsishelper-test1.sis";
    const QByteArray original = cvtest::readFile(fixture);
    for (const bool flat : {false, true}) {
        SCOPED_TRACE(flat ? "one folder" : "target folders");
        const QString work = cvtest::testDir() + (flat ? "/own-flat/" : "/own/");
        const QString out = work + "out/";
        QDir().mkpath(out);
        // Where a row named after the embedded package has it built.
        const QString probe = work + "Sub-EN.sis";
        ASSERT_TRUE(cvtest::writeFile(probe, original));
        const OpenSisResult read = openAsSession(probe, out, flat);
        ASSERT_GE(read.sisx.tabScripts.size(), 2);
        const std::optional<QString> at =
            exportTarget(read.sisx.embeddedComponentsFolder, read.sisx.packageFileNames.value(1));
        ASSERT_TRUE(at.has_value());
        ASSERT_EQ(QFileInfo(*at).fileName(), "Sub-EN.sis");
        QDir().mkpath(QFileInfo(*at).path());
        ASSERT_TRUE(QFile::rename(probe, *at));

        const BatchSettings settings = batchSettings(work, out, flat);
        OneRowBatch batch;
        batch.path = *at;
        ExtractionState st;
        const BatchRunResult run = ExtractAll(settings, st, batch, batch);
        EXPECT_EQ(cvtest::readFile(*at), original) << "the row's package is kept";
        EXPECT_EQ(batch.questions, 0);
        const QString refusal = "File " + *at + " is one of the files the package is built from";
        EXPECT_EQ(batch.status.toStdString(),
                  QStringLiteral("Extracted %1 of %1, not built: ").arg(read.ExtractableFileCount).toStdString()
                      + refusal.toStdString());
        EXPECT_TRUE(run.message.startsWith("File extraction not completed, 0 of 1 sis file(s) extracted"))
            << qPrintable(run.message);
        EXPECT_TRUE(run.message.contains(refusal)) << qPrintable(run.message);
    }
}

// Export All's scripts of every real package, built as written by the
// makesis program of the package's format: each embedded package's script
// (in a file of its own beside the SIS file the main script's embedded
// line names) first, innermost first, then the main script. The package
// built holds every file of the original, its embedded packages' too, as
// the independent checker and our readers list them. The embedded packages
// Extract All built are removed first: makesis builds them.
TEST(FixtureRoundTrip, ExportedScriptsBuildWithMakesisAsWritten)
{
    CV_REQUIRE_FIXTURES();
    static const QRegularExpression part(QStringLiteral(";<---Embedded SIS File Index \\d+ PKG---> ([^\r\n]+)"));
    for (const bool flat : {false, true}) {
        SCOPED_TRACE(flat ? "one folder" : "target folders");
        int withEmbedded = 0;
        for (const QString &format : {QStringLiteral("sis"), QStringLiteral("sisx")}) {
            const bool sisx = format == "sisx";
            const QString makesis = cvtest::binDir() + (sisx ? "/makesis-sisx" : "/makesis-legacy");
            const QDir dir(cvtest::fixturesDir() + "/" + format);
            for (const QString &name : dir.entryList({"*.sis", "*.SIS"}, QDir::Files)) {
                if (name.startsWith("malformed-"))
                    continue;
                SCOPED_TRACE(name.toStdString());
                const QString work = cvtest::testDir() + "/scripts-" + (flat ? "flat-" : "") + format + "-"
                                     + QFileInfo(name).completeBaseName() + "/";
                const QString out = work + "out/";
                QDir().mkpath(out);
                const QString original = work + name;
                ASSERT_TRUE(QFile::copy(dir.filePath(name), original));
                const BatchSettings settings = batchSettings(work, out, flat);
                OneRowBatch batch;
                batch.path = original;
                ExtractionState st;
                ExtractAll(settings, st, batch, batch);
                if (!batch.status.startsWith("Extracted"))
                    continue; // a package without files to build from
                ExtractionState exportState;
                const BatchRunResult exported = ExportAll(settings, exportState, batch, batch);
                ASSERT_EQ(batch.status, "Exported");

                const QString mainPkg = out + "bin/PKG Files/" + pkgFileNameFor(original);
                const QString mainText = session::decodePkgText(cvtest::readFile(mainPkg));
                // The main script names each embedded package's script in a
                // comment, beside the SIS file its embedded line names.
                QStringList embedded;
                for (auto it = part.globalMatch(mainText); it.hasNext();)
                    embedded << it.next().captured(1);
                for (const QString &pkg : embedded) {
                    const QString sis = pkg.chopped(4) + ".sis";
                    EXPECT_TRUE(mainText.contains("@\"" + sis + "\"")) << qPrintable(pkg);
                    EXPECT_TRUE(exported.message.contains(pkg)) << qPrintable(exported.message);
                    ASSERT_TRUE(QFile::remove(sis));
                }
                withEmbedded += embedded.isEmpty() ? 0 : 1;
                const auto run = [&](const QString &pkg, const QString &sis) {
                    QProcess p;
                    p.start(makesis, {pkg, sis});
                    ASSERT_TRUE(p.waitForFinished(120000));
                    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardOutput().toStdString()
                                               << p.readAllStandardError().toStdString();
                };
                for (const QString &pkg : embedded) // innermost first
                    run(pkg, pkg.chopped(4) + ".sis");
                const QString built = work + "built.sis";
                run(mainPkg, built);
                if (HasFatalFailure())
                    return;
                const QByteArray before = cvtest::readFile(original), after = cvtest::readFile(built);
                if (sisx) {
                    EXPECT_EQ(checkerData(built).join('\n').toStdString(), checkerData(original).join('\n').toStdString());
                    EXPECT_EQ(descriptionData(after).join('\n').toStdString(),
                              descriptionData(before).join('\n').toStdString());
                } else {
                    EXPECT_EQ(legacyRecords(after).join('\n').toStdString(),
                              legacyRecords(before).join('\n').toStdString());
                }
            }
        }
        EXPECT_GE(withEmbedded, 1);
    }
}

// Two files of one name in different folders of an old-format package
// (the second named in other letter case too), extracted all to one
// folder: neither is written over the other; the second gets "_2" before
// its extension, as in a Symbian 9 package, and the session names each,
// so the package built from it holds both files' own bytes.
TEST(FixtureRoundTrip, OldFormatFilesOfOneNameKeepTheirOwnBytesInOneFolder)
{
    namespace lw = sis::legacy::writer;
    const struct {
        QString first, second, third; // targets
        QStringList written;          // below bin/twins/
    } cases[] = {
        {"!:\\a\\readme.txt", "!:\\b\\readme.txt", "!:\\c\\readme_2.txt",
         {"readme.txt", "readme_2.txt", "readme_2_2.txt"}},
        {"!:\\a\\Notes", "!:\\b\\NOTES", "!:\\c\\other.txt", {"NOTES_2", "Notes", "other.txt"}},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first.toStdString());
        const QString work = cvtest::testDir() + QStringLiteral("/twins%1/").arg(++n);
        const QString out = work + "out/";
        QDir().mkpath(out);
        lw::Package p;
        const QByteArray bytes[] = {"first file's text", "the second file, another text", "third"};
        const QString targets[] = {c.first, c.second, c.third};
        for (int i = 0; i < 3; ++i) {
            lw::FileRecord f;
            f.source = QStringLiteral("f%1").arg(i);
            f.target = targets[i];
            f.blocks = {bytes[i]};
            p.records.push_back(f);
        }
        const QString original = work + "twins.sis";
        ASSERT_TRUE(cvtest::writeFile(original, lw::writeLegacySis(p)));

        const OpenSisResult opened = openAsSession(original, out, true);
        ASSERT_EQ(opened.outcome, OpenOutcome::OldFormat);
        session::SessionState session;
        ASSERT_TRUE(ExportPKG(opened, {"True", true}, environment(), session));
        Quiet host;
        ExtractionState st;
        ExtractSettings settings;
        settings.extpath = out;
        settings.extractAllToOne = true;
        const ExtractOneResult run = ExtractOne(opened.package, ExtractOneRequest{}, settings, st, host);
        EXPECT_EQ(host.questions, 0) << "no file is written over another";
        QStringList written = QDir(out + "bin/twins").entryList(QDir::Files);
        written.sort();
        EXPECT_EQ(written, c.written);
        EXPECT_EQ(run.written.size(), 3);
        EXPECT_EQ(sortedText(namedBelow(session.SessionScript, out)),
                  sortedText(QSet<QString>(run.written.begin(), run.written.end())));

        makesis::BuildInput in;
        in.text = session.SessionScript;
        in.pkgFolder = work;
        in.targetPlatform = 0;
        const makesis::BuildOutput built = makesis::buildPackage(in);
        ASSERT_TRUE(built.errors.empty()) << qPrintable(errorsOf(built)) << "\n" << qPrintable(session.SessionScript);
        EXPECT_EQ(legacyRecords(built.sis).join('\n').toStdString(),
                  legacyRecords(cvtest::readFile(original)).join('\n').toStdString());
    }
}
