/*
 * Builds scripts without needing the files they name: a read is answered with bytes made on the
 * spot, and a path the script embeds as a package gets a real small SIS from the same makesis. One
 * rule chooses those bytes, whether the build runs in memory or the files are put in a folder for
 * a run of the tool. The way back reads a built package into script text with the reader of its
 * platform's format.
 */
#include "MakesisSupport.h"

#include "sis/legacy/LegacySisReader.h"
#include "sis/sisx/SisxReader.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace mktest {

// Keys are turned to forward slashes so they compare with resolved paths:
// @"x\sub.sis",(0x10205555) gives x/sub.sis with 0x10205555. White space, a line break included,
// may stand before the UID. A name embedded twice keeps its last UID.
QMap<QString, quint32> embeddedPackages(const QString &script)
{
    QMap<QString, quint32> out;
    static const QRegularExpression re(QStringLiteral("@\"([^\"]+)\"\\s*,\\s*\\((0x[0-9A-Fa-f]+)\\)"));
    for (auto it = re.globalMatch(script); it.hasNext();) {
        const auto m = it.next();
        out.insert(QString(m.captured(1)).replace(u'\\', u'/'), m.captured(2).mid(2).toUInt(nullptr, 16));
    }
    return out;
}

QByteArray smallPackage(quint32 uid, int platform)
{
    makesis::BuildInput in;
    // The UID is padded to eight hex digits: 0x1234 is written 0x00001234.
    in.text = QStringLiteral("&EN\r\n#{\"Sub\"},(0x%1),1,0,0\r\n\"f.txt\"-\"!:\\sub.txt\"\r\n").arg(uid, 8, 16, QLatin1Char('0'));
    in.targetPlatform = platform;
    in.readFile = [](const QString &) { return std::optional<QByteArray>("sub"); };
    return makesis::buildPackage(in).sis;
}

static std::optional<QByteArray> standIn(const QMap<QString, quint32> &embedded, const QString &path, int platform)
{
    // The path comes resolved against a folder while the key is the script's own spelling, so the
    // tails are compared: /pkg/sub.sis matches sub.sis.
    for (auto it = embedded.cbegin(); it != embedded.cend(); ++it)
        if (path.endsWith(it.key()))
            return smallPackage(it.value(), platform);
    // A plain file holds its own path, so two sources differ in their bytes.
    return path.toUtf8();
}

makesis::BuildOutput buildWithStandIns(const QString &script, int platform, bool stub)
{
    const QMap<QString, quint32> embedded = embeddedPackages(script);
    makesis::BuildInput in;
    in.text = script;
    in.pkgFolder = QStringLiteral("/pkg");
    in.targetPlatform = platform;
    in.stub = stub;
    in.readFile = [&](const QString &path) { return standIn(embedded, path, platform); };
    return makesis::buildPackage(in);
}

void writeStandIns(const QString &script, int platform, const QString &folder)
{
    const QMap<QString, quint32> embedded = embeddedPackages(script);
    static const QRegularExpression quoted(QStringLiteral("\"([^\"]*)\""));
    for (auto it = quoted.globalMatch(script); it.hasNext();) {
        const QString source = it.next().captured(1);
        // Quoted strings with a colon are taken for targets on the device, such as !:\data\a.txt,
        // and get no file. Other quoted text does, even a package name.
        if (source.isEmpty() || source.contains(u':') || source.startsWith(u'/'))
            continue;
        const QString path = makesis::resolveSource(folder, source);
        QDir().mkpath(QFileInfo(path).absolutePath());
        // A file already there is kept, be it one the test wrote or one quoted earlier in the
        // script.
        if (!QFileInfo::exists(path))
            cvtest::writeFile(path, *standIn(embedded, path, platform));
    }
}

QString rebuiltScript(const QByteArray &sis, int platform)
{
    const QString dir = cvtest::testDir() + QStringLiteral("/read/");
    if (platform == 1) {
        sisx::SisxReadInput in;
        in.bytes = sis;
        in.filePath = dir + QStringLiteral("out.sisx");
        in.outputRoot = dir;
        const sisx::SisxReadResult r = sisx::readSisx(in);
        // A failed read and a package without scripts both give an empty string, so callers need
        // only compare text.
        return r.outcome == sisx::SisxOutcome::Read && !r.tabScripts.isEmpty() ? r.tabScripts.front() : QString();
    }
    sis::legacy::ReadOptions o;
    o.SisBaseName = QStringLiteral("out");
    o.outputFolder = dir;
    const sis::legacy::LegacySisRead r = sis::legacy::readLegacySis(sis, o);
    return r.outcome == sis::legacy::ReadOutcome::Read ? r.RebuiltScript : QString();
}

} // namespace mktest
