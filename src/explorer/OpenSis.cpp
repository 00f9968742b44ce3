/*
 * Turns a path into an OpenSisResult: it tests the file, opens a byte source, picks the reader by
 * the UID at offset 8 and copies what that reader found into fields common to both formats.
 * Messages go to the host, or into heldBoxes for a damaged package when the request asks for that.
 * Failures leave early, and the outcome tells how far the open came. On success the result shares
 * ownership of the source, so that later extractions can read through it, and carries the identity
 * that pathChanged compares with the file now at the path.
 */
#include "explorer/OpenSis.h"

#include "sis/common/SisText.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <cstdio>

namespace explorer {

namespace {

// None leaves the switch and shares the last return with any value outside the enumeration, so
// every input gives an icon value.
MsgIcon iconOf(sisx::SisxMessage::Icon icon)
{
    switch (icon) {
    case sisx::SisxMessage::Icon::Critical: return MsgIcon::Critical;
    case sisx::SisxMessage::Icon::Exclamation: return MsgIcon::Exclamation;
    case sisx::SisxMessage::Icon::Information: return MsgIcon::Information;
    case sisx::SisxMessage::Icon::None: break;
    }
    return MsgIcon::None;
}

// The ".sisx" rename offer of an old-format package. Returns the path to
// read: the new one after a rename, else the old one.
QString offerRename(const QString &path, ExtractionHost &host, OpenSisResult &result)
{
    // Any answer but Ok keeps the old path and leaves result.renamed false; the caller then reads
    // the file under its ".sisx" name.
    const QString ask = QStringLiteral("This seems to be invalid extension of sis file\r\n\r\n"
                                       "Do you want to allow Corvane change this file extension?");
    if (host.message(ask, MsgIcon::Exclamation, MsgButtons::OkCancel) != MsgAnswer::Ok)
        return path;
    // The caller has checked that the path ends in ".sisx", in any letter case, so five characters
    // come off. Without the last character alone the path is the plain ".sis" name: for "a.sisx",
    // an existing "a.sis" makes the new name "a1.sis".
    QString stem = path.chopped(5);
    if (QFileInfo::exists(path.chopped(1)))
        stem += QLatin1Char('1');
    const QString newPath = stem + QStringLiteral(".sis");
    // Never replaces a file: a taken name or a failed move renames nothing.
    bool ok = !QFileInfo::exists(newPath) && !QFileInfo(newPath).isSymLink();
    // exists() follows links and is false for a dangling one, hence the link test above.
    // RENAME_NOREPLACE makes the kernel refuse a name that was taken after those tests, which a
    // plain rename would overwrite.
    if (ok)
        ok = ::renameat2(AT_FDCWD, QFile::encodeName(path).constData(), AT_FDCWD,
                         QFile::encodeName(newPath).constData(), RENAME_NOREPLACE)
             == 0;
    if (!ok) {
        host.message(QStringLiteral("File ") + path + QStringLiteral(" could not be renamed to ") + newPath,
                     MsgIcon::Critical);
        return path;
    }
    result.renamed = true;
    host.message(QStringLiteral("File ") + path + QStringLiteral(" is already rename to ") + newPath,
                 MsgIcon::Information);
    return newPath;
}

} // namespace

bool OpenSisResult::readable() const
{
    // A damaged package counts as readable when its reader still rebuilt a script. The outcome
    // picks which reader's verdict is asked, as the other one keeps its default in the result.
    if (outcome == OpenOutcome::OldFormat)
        return package.read.outcome == sis::legacy::ReadOutcome::Read
               || (package.read.outcome == sis::legacy::ReadOutcome::Damaged && !RebuiltScript.isEmpty());
    if (outcome == OpenOutcome::Sisx)
        return sisx.outcome == sisx::SisxOutcome::Read
               || (sisx.outcome == sisx::SisxOutcome::Damaged && !RebuiltScript.isEmpty());
    return false;
}

QString pathChanged(const PackageIdentity &identity, const std::shared_ptr<sis::ByteSource> &source)
{
    // The open source is asked first, then the path. Both are needed: a file renamed over the path
    // leaves an open source on the old file, and only the path's stamp shows the swap. Without a
    // source the stamp decides alone.
    if (source) {
        const QString why = packageChanged(identity, *source);
        if (!why.isEmpty())
            return why;
    }
    const fileid::Stamp now = fileid::stampOf(identity.path);
    if (!now.present)
        return QStringLiteral("it is no longer there");
    if (now != identity.stamp)
        return QStringLiteral("another file now has its name");
    return {};
}

// A read the system refused: said as such, naming the file, and the
// package is not judged from what was read before it.
OpenSisResult unreadable(const OpenSisResult &result, const QString &failure, ExtractionHost &host)
{
    // Starting from an empty result drops the identity, the source and any partial rows. The
    // renamed flag and the path are carried over because a rename on disk has already happened and
    // the caller must follow it.
    OpenSisResult out;
    out.pathRead = result.pathRead;
    out.SisBaseName = result.SisBaseName;
    out.renamed = result.renamed;
    out.SisOpenFailed = true;
    out.outcome = OpenOutcome::OpenFailed;
    host.message(failure, MsgIcon::Critical);
    return out;
}

OpenSisResult OpenSISFile(const OpenSisRequest &request, ExtractionHost &host)
{
    OpenSisResult result;
    result.pathRead = request.path;
    const QFileInfo info(request.path);
    // These cases end without a box. A hidden file or a folder is reported like a missing one,
    // except that an existing entry of size 0 gives Empty.
    if (request.path.isEmpty() || !info.exists() || info.isHidden() || !info.isFile()) {
        result.outcome = info.exists() && info.size() == 0 ? OpenOutcome::Empty : OpenOutcome::Missing;
        return result;
    }
    result.SisBaseName = sis::sisBaseNameOf(request.path);
    // An empty file holds no package: say so, as for any other file that is
    // not one, rather than open nothing without a word.
    if (info.size() == 0) {
        result.outcome = OpenOutcome::Empty;
        host.message(QLatin1String(sisx::kNotValidSisMessage), MsgIcon::Critical);
        return result;
    }

    // Shared, since the result keeps the source for extraction after this call has returned.
    std::shared_ptr<sis::ByteSource> source(sis::FileByteSource::open(request.path).release());
    if (!source) {
        result.SisOpenFailed = true;
        result.outcome = OpenOutcome::OpenFailed;
        host.message(kOpeningErrorMessage, MsgIcon::Critical);
        return result;
    }
    // What the file is as it is read: every extraction from it checks it again.
    result.package.identity = identityOf(request.path, *source);
    // True only with a sink present, so the later steps under import use mainWindow without
    // testing it again.
    const bool import = !request.explore && request.mainWindow;
    if (import)
        request.mainWindow->enterPreviewMode();
    if (request.mainWindow && import)
        request.mainWindow->clearInfo();

    // Four bytes from offset 8, lowest byte first: 01 02 03 04 give 0x04030201. The bytes are
    // indexed only after the read succeeded, and any other value, or a failed read, counts as not
    // the old format.
    QByteArray uid3;
    const bool oldFormat = source->read(8, 4, uid3)
                           && quint32(quint8(uid3[0]) | quint8(uid3[1]) << 8 | quint8(uid3[2]) << 16
                                      | quint32(quint8(uid3[3])) << 24)
                                  == sis::legacy::kUid3OldFormat;
    // Must come before the branch: a refused read also leaves oldFormat false, and the file would
    // go to the Symbian 9 reader.
    if (source->unreadable())
        return unreadable(result, source->readFailure(), host);
    if (!oldFormat) {
        if (import)
            request.mainWindow->setUidFrameCaption(QStringLiteral("Executable SID"));
        // A copy, so the request stays as given; its path and explore flag override whatever the
        // reader settings held.
        sisx::SisxReadInput in = request.sisxInput;
        in.filePath = request.path;
        in.explore = request.explore;
        result.sisx = sisx::readSisx(in, *source);
        if (result.sisx.outcome == sisx::SisxOutcome::Unreadable)
            return unreadable(result, result.sisx.damage, host);
        // Damage to the data area alone is enough. All the messages of the read are then held, in
        // their order, not just those about the damage.
        const bool hold = request.holdDamageBoxes
                          && (result.sisx.outcome == sisx::SisxOutcome::Damaged || result.sisx.dataAreaDamaged);
        for (const auto &m : result.sisx.messages) {
            if (hold)
                result.heldBoxes.push_back({m.text, iconOf(m.icon)});
            else
                host.message(m.text, iconOf(m.icon));
        }
        result.outcome = OpenOutcome::Sisx;
        result.IsSisxPackage = true;
        result.RebuiltScript = result.sisx.rebuiltScript;
        result.ExtractableFileCount = result.sisx.extractableFileCount;
        result.PackageFileCount = result.sisx.packageFileCount;
        result.SisInstallFileCountText = result.sisx.sisInstallFileCountText;
        result.package.source = source;
        if (import) {
            // A package with embedded ones gets a fourth tab, and the captions are shortened with
            // it.
            if (result.sisx.sisxPackageCount < 2)
                request.mainWindow->setSideTabs({QStringLiteral("Properties"), QStringLiteral("Capabilities"),
                                                 QStringLiteral("Signature")});
            else
                request.mainWindow->setSideTabs({QStringLiteral("Prop"), QStringLiteral("Cap"), QStringLiteral("Sig"),
                                                 QStringLiteral("SISC")});
            request.mainWindow->startSignatureListing(request.path);
        }
        return result;
    }

    if (import)
        request.mainWindow->setSideTabs({QStringLiteral("Properties")});
    if (request.path.endsWith(QStringLiteral(".sisx"), Qt::CaseInsensitive)) {
        // The rename changes the file's change time: read it afresh afterwards.
        source.reset();
        // This part runs after a refused offer too, so the source closed above is opened again in
        // either case, and the identity is taken anew from the path that is really read.
        result.pathRead = offerRename(request.path, host, result);
        if (result.renamed) {
            // The rebuilt script's sources and the extraction folder are
            // named after the file as it is now, as a later read names them.
            result.SisBaseName = sis::sisBaseNameOf(result.pathRead);
            // Told in explore mode as well, unlike the other window steps, because the file's name
            // has changed for everyone.
            if (request.mainWindow)
                request.mainWindow->renamedTo(result.pathRead);
        }
        source.reset(sis::FileByteSource::open(result.pathRead).release());
        if (!source) {
            result.SisOpenFailed = true;
            result.outcome = OpenOutcome::OpenFailed;
            host.message(kOpeningErrorMessage, MsgIcon::Critical);
            return result;
        }
        result.package.identity = identityOf(result.pathRead, *source);
        if (source->unreadable())
            return unreadable(result, source->readFailure(), host);
    }
    if (import)
        request.mainWindow->setUidFrameCaption(QStringLiteral("Component UID"));

    // Filled only now, as the base name may have changed with the rename.
    sis::legacy::ReadOptions options;
    options.SisBaseName = result.SisBaseName;
    options.outputFolder = request.outputFolder;
    options.UseExtractPathSources = request.UseExtractPathSources;
    options.TargetPlatform = request.TargetPlatform;
    // The sources name the files where the extraction writes them.
    options.extractAllToOne = request.sisxInput.extractAllToOne;
    sis::legacy::LegacySisRead read = sis::legacy::readLegacySis(*source, options);
    if (read.outcome == sis::legacy::ReadOutcome::Unreadable)
        return unreadable(result, read.message, host);
    if (read.unknownVersion)
        host.message(sis::legacy::kUnknownVersionMessage, MsgIcon::Exclamation);
    if (!read.message.isEmpty()) {
        // Only the message of a damaged package can be held; the one for an unknown version above
        // is shown even then.
        if (request.holdDamageBoxes && read.outcome == sis::legacy::ReadOutcome::Damaged)
            result.heldBoxes.push_back({read.message, MsgIcon::Critical});
        else
            host.message(read.message, MsgIcon::Critical);
    }
    // Set for a damaged read as well; readable() tells whether it can be used.
    result.outcome = OpenOutcome::OldFormat;
    result.RebuiltScript = read.RebuiltScript;
    result.ExtractableFileCount = read.ExtractableFileCount;
    result.PackageFileCount = read.header.PackageFileCount;
    result.SisInstallFileCountText = read.header.SisInstallFileCountText;
    // The move comes after the counts and the script were copied out, since read must not be used
    // for them afterwards.
    result.package.read = std::move(read);
    result.package.source = source;
    // Kept because packageSourceFolder later builds the old-format source folder from it.
    result.package.readOutputFolder = request.outputFolder;
    return result;
}

} // namespace explorer
