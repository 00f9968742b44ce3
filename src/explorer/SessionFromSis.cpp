/*
 * Makes an editing session out of an opened SIS file. ExportPKG takes the script the reader
 * rebuilt, puts the information block before it for an old-format package, compiles it into a copy
 * of the session and hands that copy over only when everything succeeded. The other functions keep
 * the script's source paths in step with the extraction folder: packageSourceFolder names the
 * folder, and moveSisxRead rewrites each place of a Symbian 9 read that mentions it, so the
 * package need not be read again for another folder.
 */
#include "explorer/SessionFromSis.h"

#include "shell/MainSettings.h"
#include "sis/common/PathSanitizer.h"

namespace explorer {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// A count text compared by its value. A text that is no number cannot be
// compared, and a test that cannot be evaluated counts as met.
bool readsAs(const QString &text, double value)
{
    // Compared as numbers, "3" and " 3.0 " both meet 3, while "n/a" meets every value. Callers
    // must be content with a yes for such a text.
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return !ok || v == value;
}

} // namespace

QString exportSizeText(const QString &bytesText)
{
    // sizeRowValue reports through the flag whether its value is in Kbytes; the unit written has
    // to follow it.
    bool kbytes = false;
    const QString value = sis::legacy::sizeRowValue(bytesText, &kbytes);
    return value + (kbytes ? QStringLiteral(" Kbytes") : QStringLiteral(" bytes"));
}

QString ExportInfoBlock(const sis::legacy::LegacyHeader &h, bool isStubSis, const QString &programVersion)
{
    // Each line opens with a semicolon, which makes it a comment in a PKG script, so the block can
    // stand before the statements.
    QString b;
    const auto line = [&b](const QString &text) { b += text + kCrLf; };
    const auto number = [](quint32 n) { return QString::number(n); };

    line(QStringLiteral(";{Corvane Version ") + programVersion + QLatin1Char('}'));
    // The order decides. With 5 package files, the text "0" gives the contents line, "5" the
    // truncated line or, for a stub, the stub line, and "3" without a stub gives no line.
    const bool noInstallFiles = readsAs(h.SisInstallFileCountText, 0);
    if (noInstallFiles)
        line(QStringLiteral(";{SIS File Contents}"));
    else if (readsAs(h.SisInstallFileCountText, h.PackageFileCount) && !isStubSis)
        line(QStringLiteral(";{This SIS file was truncated by app installer and use only for application removal}"));
    else if (isStubSis)
        line(QStringLiteral(";{Resuidual Stub SIS file}"));
    line(QStringLiteral(";[APP UID: ") + h.SisAppUidText + QLatin1Char(']'));
    line(QStringLiteral(";[UID2: ") + h.SisUid2Text + QLatin1Char(']'));
    line(QStringLiteral(";[UID3: ") + h.SisUid3Text + QLatin1Char(']'));
    line(QStringLiteral(";[Calculated CheckSum: ") + h.SisUidChecksumText + QLatin1Char(']'));
    b += kCrLf;
    line(QStringLiteral(";[CRC CheckSum: ") + h.SisCrcText + QLatin1Char(']'));
    b += kCrLf;
    line(QStringLiteral(";[Total PKG Line: ") + number(h.PackageFileCount) + QLatin1Char(']'));
    // A text that is no number writes the line too.
    bool ok = false;
    // readsAs would not do here: it treats a text that is no number as equal to 0, which would
    // drop the line.
    const double installFiles = h.SisInstallFileCountText.trimmed().toDouble(&ok);
    if (!ok || installFiles != 0)
        line(QStringLiteral(";[Executed PKG Line: ") + h.SisInstallFileCountText + QLatin1Char(']'));
    line(QStringLiteral(";[No. of Requisite: ") + number(h.SisRequisiteCount) + QLatin1Char(']'));
    line(QStringLiteral(";[No. of Language: ") + number(h.SisLanguageCount) + QLatin1Char(']'));
    line(QStringLiteral(";[No. of Capabilities: ") + number(h.SisCapabilityCount) + QLatin1Char(']'));
    line(QStringLiteral(";[No. of Certificates: ") + number(h.SisCertificateCount) + QLatin1Char(']'));
    if (h.CertificatesOffset != 0)
        line(QStringLiteral(";[Certificate Time Stamp: ") + sis::legacy::certificateTimeStamp(h) + QLatin1Char(']'));
    if (!h.SisInstallDriveText.isEmpty())
        line(QStringLiteral(";[Installation Drive: ") + h.SisInstallDriveText + QLatin1Char(']'));
    line(QStringLiteral(";[SIS Version: ") + h.SisVersionText + QLatin1Char(']'));
    line(QStringLiteral(";[Installer Version: ") + h.SisInstallerVersionText + QLatin1Char(']'));
    // Only a release 6 header records install space.
    if (h.release6) {
        line(QStringLiteral(";[Maximum Install Space: ") + exportSizeText(h.SisMaxInstallSpaceText) + QLatin1Char(']'));
        // Compared as text, unlike the counts above: just the exact "0" leaves the line out.
        if (h.SisInstalledSpaceText != QLatin1String("0"))
            line(QStringLiteral(";[Current Installed Space: ") + exportSizeText(h.SisInstalledSpaceText)
                 + QLatin1Char(']'));
    }
    line(QStringLiteral(";[Major Version: ") + h.SisMajorVersionText + QLatin1Char(']'));
    line(QStringLiteral(";[Minor Version: ") + h.SisMinorVersionText + QLatin1Char(']'));
    line(QStringLiteral(";[Built Number: ") + h.SisVariantText + QLatin1Char(']'));
    b += kCrLf;
    return b;
}

QString packageSourceFolder(const QString &extractionFolder, const QString &sisBaseName)
{
    // The folder "/out/" and the base name "demo" give "/out/bin/demo/". The closing slash keeps a
    // prefix test on this folder from matching "/out/bin/demo2/".
    return withSlash(extractionFolder) + QStringLiteral("bin/") + sis::sanitizeComponent(sisBaseName)
        + QLatin1Char('/');
}

QString packageSourceFolder(const OpenSisResult &read)
{
    // Each format records its root in a different field of the result.
    const QString root = read.outcome == OpenOutcome::Sisx ? read.sisx.extractionRoot : read.package.readOutputFolder;
    return packageSourceFolder(root, read.SisBaseName);
}

QString movedSources(const QString &script, const QString &from, const QString &to)
{
    // Every path of a script stands in double quotes: only a quoted text
    // that begins with the folder names a file in it.
    const QChar q = QLatin1Char('"');
    QString out = script;
    // With from "/a/bin/x/" and to "/b/bin/x/", a quoted "/a/bin/x/f.app" becomes
    // "/b/bin/x/f.app"; the same folder further inside a quoted text stays, as no quote stands
    // directly before it.
    if (from != to)
        out.replace(q + from, q + to);
    return out;
}

void moveSisxRead(OpenSisResult &read, const QString &root)
{
    sisx::SisxReadResult &r = read.sisx;
    // Worked out from extractionRoot, so it must be taken before that field changes at the end;
    // otherwise both folders would be equal and nothing would be rewritten.
    const QString from = packageSourceFolder(read);
    const QString to = packageSourceFolder(root, read.SisBaseName);
    if (from == to)
        return;
    // The script is held both in the common field and in the reader's result, and the two copies
    // must stay alike.
    for (QString *script : {&read.RebuiltScript, &r.rebuiltScript, &r.exploreText})
        *script = movedSources(*script, from, to);
    for (QString &script : r.tabScripts)
        script = movedSources(script, from, to);
    for (QString &line : r.scriptLines)
        line = movedSources(line, from, to);
    // These paths stand without quotes, so they are matched at their start and only that first
    // part is replaced.
    for (sisx::SisxFileRow &row : r.fileTable) {
        if (row.source.startsWith(from))
            row.source.replace(0, from.size(), to);
    }
    if (r.embeddedComponentsFolder.startsWith(from))
        r.embeddedComponentsFolder.replace(0, from.size(), to);
    r.extractionRoot = withSlash(root);
}

bool ExportPKG(const OpenSisResult &read, const ExportInput &input, const session::SessionEnvironment &env,
               session::SessionState &candidate, PackageTabs *tabs)
{
    // A package read without damage counts as readable even when its script is empty, so the
    // script is tested as well.
    if (!read.readable() || read.RebuiltScript.isEmpty())
        return false;

    // All work is done on this copy: a false return leaves the caller's session and tabs as they
    // were.
    session::SessionState c = candidate;
    c.TargetPlatform = read.IsSisxPackage ? 1 : 0;
    c.PlatformCaption = session::platformCaptionFor(c.TargetPlatform);
    c.IsStubSis = read.IsSisxPackage ? read.sisx.isStubSis : read.package.read.IsStubSis;

    QString script = read.RebuiltScript;
    if (c.TargetPlatform == 0) {
        // A setting that is no Boolean builds the block.
        if (shell::toFlag(input.exportInfo).value_or(true))
            script.prepend(ExportInfoBlock(read.package.read.header, c.IsStubSis, env.programVersion));
        c.ScriptLengthBaseline = 0;
    }
    // The platform and stub fields are set before this call, which is given the session they
    // belong to.
    if (!session::compileInto(c, script, env))
        return false;

    // The copy still holds the undo state, the last build and the project texts of the former
    // session, which do not belong to this package.
    c.UndoIndex = 0;
    c.UndoTop = 0;
    c.LastUndoOperation.clear();
    c.UndoFiles = {};
    c.LastBuilt.clear();
    c.ProjectName.clear();
    c.ProjectDescription.clear();
    c.ProjectOwner.clear();

    // For 4 package files, an installed count of "4" sets the extractable count to 0 below and "3"
    // leaves it; a text that is no number also sets it to 0.
    c.PackageFileCount = int(read.PackageFileCount);
    c.ExtractableFileCount = int(read.ExtractableFileCount);
    // Every file of the package was installed: no data left to extract.
    if (readsAs(read.SisInstallFileCountText, double(read.PackageFileCount)))
        c.ExtractableFileCount = 0;
    // The path the reader read: after the ".sisx" rename offer, the new one.
    c.OpenedSisPath = read.pathRead;

    if (tabs) {
        *tabs = PackageTabs{};
        // Outside import mode, or for an old-format package, the tabs keep their defaults apart
        // from the main script.
        if (read.IsSisxPackage && input.importMode && read.sisx.sisxPackageCount > 0) {
            tabs->TabScripts = read.sisx.tabScripts;
            tabs->PackageNames = read.sisx.packageNames;
            tabs->SisxPackageCount = read.sisx.sisxPackageCount;
        }
        // The main package's tab shows the session's script after compiling, in place of the
        // reader's; the embedded packages' tabs keep the reader's.
        tabs->TabScripts[0] = c.SessionScript;
    }
    // Last, because the tabs above still read the script from the copy.
    candidate = std::move(c);
    return true;
}

} // namespace explorer
