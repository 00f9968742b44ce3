/*
 * Turns a session into the bytes of a package file and such bytes back into a session. Writing
 * builds the XML, compresses and frames it in memory, and hands the finished bytes to
 * saveWholeFile. Reading runs the steps backwards in readPackageBytes: split the frame, inflate,
 * parse, then apply info items and entries to a copy of the base state. Undo snapshots share that
 * reader but have their own tag, messages and final fields. OpenXML passes the result to
 * adoptCandidate, so the live session is not modified while reading is still under way.
 */
#include "session/PackageFile.h"

#include "platform/UserInteraction.h"
#include "session/EntryRestoration.h"
#include "session/FileOnDisk.h"
#include "session/FileSave.h"
#include "session/PackageFileFormat.h"
#include "session/PkgTextFile.h"
#include "session/RecordedFile.h"
#include "session/ZlibBuffer.h"

#include <QFile>
#include <QFileInfo>

namespace session {

namespace {

const QString kTitle = QStringLiteral("Corvane");

bool hexNumber(const QByteArray &digits, int *out)
{
    // The caller's number is left untouched when the digits do not parse.
    bool ok = false;
    int n = digits.toInt(&ok, 16);
    if (!ok)
        return false;
    *out = n;
    return true;
}

} // namespace

QString invalidPackageMessage(const QString &path)
{
    return QStringLiteral("Error openning file, ") + path + QStringLiteral("\r\nInvalid Corvane Package File.");
}

QString corruptStreamMessage(qint64 fileLength)
{
    // The size shown is that of the compressed stream, not of the XML: a 1000-byte file gives 988.
    return QStringLiteral("Error to open file: Input file corrupted, expected file size ")
        + QString::number(fileLength - kCpfHeaderSize);
}

QString parserErrorMessage(const QString &description)
{
    return QStringLiteral("Parser Error: ") + description;
}

QString undoCrashedMessage()
{
    return QStringLiteral("Error: Undo crashed,  undo operation may not complete.");
}

bool buildPackageFile(SessionState &s, const QByteArray &tag, const QString &programVersion,
                      QByteArray *file, QString *error, qint64 maxBody)
{
    // Set before infoValuesOf takes its values from the state, so that the XML can carry this
    // writer's version. The state keeps the new numbers even when the build fails below.
    softVersionFrom(programVersion, &s.FileSoftMajor, &s.FileSoftMinor);
    s.FileSoftBuild = 0;
    QByteArray xml = buildPackageXml(infoValuesOf(s), entriesOf(s.tree), programVersion);
    // The cap is checked on the uncompressed XML because the readers limit what they inflate; a
    // larger body would produce a file that cannot be opened again.
    if (xml.size() > maxBody) {
        *error = QStringLiteral("The session is too large to be saved as a Corvane Package File.");
        return false;
    }
    bool ok = false;
    int code = 0;
    *file = frameBody(tag, xml, &ok, &code);
    // Code -4 is zlib's Z_MEM_ERROR; any other failure gets the buffer text.
    if (!ok) {
        *error = code == -4 ? QStringLiteral("Insufficient memory") : QStringLiteral("Buffer too small");
        return false;
    }
    return true;
}

bool writePackageFile(SessionState &s, const QByteArray &tag, const QString &programVersion, const QString &path)
{
    QByteArray file;
    QString error;
    if (!buildPackageFile(s, tag, programVersion, &file, &error)) {
        MsgBox(error, MsgButtons::Ok, MsgIcon::Exclamation, kTitle);
        return false;
    }
    return saveWholeFile(path, file);
}

bool SaveXML(SessionState &s, const QString &path, const QString &programVersion)
{
    return writePackageFile(s, packageTag(), programVersion, path);
}

PackageReadResult readPackageBytes(const QByteArray &bytes, const QString &path, PackageReadMode mode,
                                   const SessionState &base, const cv::compiler::EntryColours &colours)
{
    PackageReadResult r;
    const bool undo = mode == PackageReadMode::Undo;
    // ok is still false here, so a caller gets the message and a default candidate.
    auto invalid = [&]() {
        r.message = undo ? undoCrashedMessage() : invalidPackageMessage(path);
        return r;
    };

    CpfFrame frame;
    if (!splitFrame(bytes, &frame))
        return invalid();
    int slot = 0;
    // A snapshot needs UN and a readable slot: UN1F gives 31. A package is checked for its tag
    // only when the path ends in .cpf, in any letter case, and only the first three letters count.
    if (undo) {
        if (!frame.tag.startsWith("UN") || !hexNumber(frame.tag.mid(2, 2), &slot))
            return invalid();
    } else if (path.toLower().endsWith(QLatin1String(".cpf")) && !frame.tag.startsWith("CPF")) {
        return invalid();
    }

    InflateResult inflated = inflateWhole(frame.stream, kInflateCap, frame.lengthHint);
    switch (inflated.status) {
    case InflateStatus::Ok:
        break;
    case InflateStatus::Corrupt:
        r.message = undo ? undoCrashedMessage() : corruptStreamMessage(bytes.size());
        return r;
    case InflateStatus::NoMemory:
        r.message = undo ? undoCrashedMessage()
                         : QStringLiteral("Parse Error: Insufficient memory, expected memory allocate ")
                               + QString::number(frame.lengthHint);
        return r;
    case InflateStatus::OverLimit:
    case InflateStatus::Stopped: // nothing stops a whole-buffer inflate; not read whole all the same
        return invalid();
    }

    PackageDocument doc;
    QString parseError;
    if (!parsePackageXml(inflated.bytes, &doc, &parseError)) {
        // A snapshot is ours: damage there is the undo's failure.
        if (undo)
            return invalid();
        r.message = parserErrorMessage(parseError);
        return r;
    }

    // Work on a copy: what the file does not carry keeps its base value, and an early return
    // discards partial changes.
    SessionState c = base;
    PackageInfoValues values = infoValuesOf(c);
    // A package must not inherit the password of the session open before it; an undo keeps the
    // current one unless the entries supply another.
    if (!undo)
        values.keyPassword.clear();
    if (!applyInfoItems(doc.info, &values))
        return invalid();

    RestoredEntries restored = restoreEntries(doc.entries, colours);
    // These come after the info items, so a value found in the entries wins; an absent one leaves
    // the setting as it was.
    if (restored.keyFile)
        values.keyFile = *restored.keyFile;
    if (restored.certificateFile)
        values.certificateFile = *restored.certificateFile;
    if (restored.keyPassword)
        values.keyPassword = *restored.keyPassword;
    applyInfoValues(values, &c);
    c.tree = std::move(restored.tree);
    c.SessionScript = std::move(restored.script);
    // Derived from TargetPlatform, so it has to follow applyInfoValues.
    c.PlatformCaption = platformCaptionFor(c.TargetPlatform);

    if (undo) {
        c.UndoIndex = slot;
    } else {
        // An opened package starts with an empty undo history.
        c.UndoIndex = 0;
        c.UndoTop = 0;
        c.LastUndoOperation.clear();
        c.UndoFiles = {};
        c.SessionFilePath = path;
        c.SessionTabCaption = QFileInfo(path).fileName();
    }
    r.ok = true;
    r.candidate = std::move(c);
    return r;
}

PackageReadResult readPackageFile(const QString &path, const SessionState &base, const cv::compiler::EntryColours &colours)
{
    // A file larger than any body we accept, compressed or not, is not ours.
    return readRecordedFile<PackageReadResult>(path, 2 * kInflateCap, invalidPackageMessage(path),
                                               [&](const QByteArray &bytes) {
                                                   return readPackageBytes(bytes, path, PackageReadMode::Package,
                                                                           base, colours);
                                               });
}

bool OpenXML(SessionState &live, const QString &path, const cv::compiler::EntryColours &colours)
{
    PackageReadResult r = readPackageFile(path, live, colours);
    return adoptCandidate(live, r.ok, r.message, r.candidate);
}

} // namespace session
