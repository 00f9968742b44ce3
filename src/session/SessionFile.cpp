/*
 * Saves a session as one compressed file and reads such a file back into a candidate session. The
 * file is a 12-byte header followed by a compressed stream, whose text holds a name with version
 * digits, a table of six lengths and starts, the six fields and then the script. Writer and reader
 * must keep the same field order and positions. The writer raises the character codes by fixed
 * offsets, while the reader works the offsets out from the first byte of each part. Opening
 * decodes, compiles into a copy and only then offers the result to the live session.
 */
#include "session/SessionFile.h"

#include "platform/TextCodec.h"
#include "platform/UserInteraction.h"
#include "session/FileOnDisk.h"
#include "session/FileSave.h"
#include "session/PkgTextFile.h"
#include "session/RecordedFile.h"
#include "session/ZlibBuffer.h"

#include <QFile>
#include <QFileInfo>

namespace session {

namespace {

const QString kTitle = QStringLiteral("Corvane");
constexpr int kHeaderSize = 12;
// Counted from 1: 13 characters of name and version, then six table entries of 8 characters, fill
// positions 1 to 61.
constexpr int kFirstFieldStart = 62;
// The largest number that four hexadecimal digits can hold.
constexpr int kMaxFieldNumber = 0xFFFF;

// Pads but does not cut: 62 gives "003E", while a number above 0xFFFF would give five digits and
// shift the rest of the table. Callers must check the range first.
QString hex4(int n)
{
    return QString::number(n, 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

// The name of a field in the save's refusals.
const char *const kFieldNames[6] = {"project name",       "project description", "project owner",
                                    "target SIS file",    "application UID",     "date of the last build"};

// True when every character stores as one code from 1 to 255 of the code
// page (raised by the content offset) and so reads back as itself.
bool storable(const QString &text)
{
    bool ok = true;
    const QByteArray codes = cp1252::encode(text, &ok);
    if (!ok)
        return false;
    // A code raised to 0 would be dropped by the reader together with the padding zeros, and one
    // raised past 255 would wrap to a different byte.
    for (char b : codes) {
        const int raised = static_cast<unsigned char>(b) + kCsdContentOffset;
        if (raised < 1 || raised > 255)
            return false;
    }
    return true;
}

bool isHexDigit(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F'))
        || (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
}

bool hexGroup(const QString &text, int *out)
{
    if (text.isEmpty())
        return false;
    // toInt would also accept a sign or surrounding white space, so the digits are checked
    // beforehand.
    for (QChar c : text)
        if (!isHexDigit(c))
            return false;
    bool ok = false;
    *out = text.toInt(&ok, 16);
    return ok;
}

bool decimalGroup(const QString &text, int *out)
{
    // An empty group gets through this loop but is turned down by toInt, so it fails as well.
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    bool ok = false;
    *out = text.toInt(&ok, 10);
    return ok;
}

} // namespace

QString invalidSessionMessage(const QString &path)
{
    return QStringLiteral("Error openning file, ") + path + QStringLiteral("\r\nInvalid Corvane Session File.");
}

// Builds the whole file in memory and assigns *file only at the end; on a refusal just *refusal is
// set. The version fields of the session are changed even when the save is then refused.
bool buildSessionFile(SessionState &s, const QString &script, QByteArray *file, QString *refusal, qint64 maxContent)
{
    // These three must match the digits "040500" written in front of the table below.
    s.FileSoftMajor = 4;
    s.FileSoftMinor = 5;
    s.FileSoftBuild = 0;

    // The order is part of the format: kFieldNames and the assignments at the end of
    // decodeSessionFile follow it.
    const QString fields[6] = {s.ProjectName, s.ProjectDescription, s.ProjectOwner,
                               s.TargetSisFile, s.state.AppUid, s.LastBuilt};
    const QString prefix = QStringLiteral("Refused to save the Corvane Session File: the ");
    QString table;
    int start = kFirstFieldStart;
    for (int k = 0; k < 6; ++k) {
        const QString name = QString::fromLatin1(kFieldNames[k]);
        if (fields[k].size() > kMaxFieldNumber) {
            *refusal = prefix + name + QStringLiteral(" is longer than 65535 characters.");
            return false;
        }
        // Only the starts of the six fields have to fit the table. The script may begin past
        // 65535, because its start is not stored but follows from the end of the last field.
        if (start > kMaxFieldNumber) {
            *refusal = prefix + name + QStringLiteral(" would begin past position 65535.");
            return false;
        }
        if (!storable(fields[k])) {
            *refusal = prefix + name + QStringLiteral(" holds characters this file type can not store.");
            return false;
        }
        // For a first field "Demo" the entry is "0004003E", and the next field starts at 66,
        // written "0042". Lengths count characters, which equal bytes here because the code page
        // uses one byte for each.
        table += hex4(int(fields[k].size())) + hex4(start);
        start += int(fields[k].size());
    }
    if (!storable(script)) {
        *refusal = prefix + QStringLiteral("script holds characters this file type can not store.");
        return false;
    }

    QString content = QStringLiteral("Corvane040500") + table;
    for (const QString &f : fields)
        content += f;
    content += script;

    // Two bytes per character, the raised code and a zero. With empty fields and an empty script,
    // 61 characters make 122 bytes, which the header declares as "0000007A".
    const qint64 inflatedLength = 2 * qint64(content.size());
    if (inflatedLength > maxContent) {
        *refusal = prefix + QStringLiteral("session is too large for this file type.");
        return false;
    }
    const QByteArray codes = cp1252::encode(content);
    QByteArray inflated;
    inflated.reserve(codes.size() * 2);
    for (char b : codes) {
        inflated.append(static_cast<char>(static_cast<unsigned char>(b) + kCsdContentOffset));
        inflated.append('\0');
    }
    CompressResult c = compressWhole(inflated);
    if (c.code != 0) {
        *refusal = c.code == -4 ? QStringLiteral("Insufficient memory") : QStringLiteral("Buffer too small");
        return false;
    }
    // Three letters, eight size digits and one platform digit give the 12 characters that the
    // reader expects. The header stays uncompressed and has an offset of its own.
    QByteArray header = "CSD" + QByteArray::number(inflatedLength, 16).toUpper().rightJustified(8, '0')
        + (s.TargetPlatform != 0 ? "1" : "0");
    for (char &b : header)
        b = static_cast<char>(static_cast<unsigned char>(b) + kCsdHeaderOffset);
    *file = header + c.bytes;
    return true;
}

// The content is built completely before the path is written, so a refused session leaves an
// existing file untouched. The session counts as saved only once the write has succeeded.
bool SaveCSD(SessionState &s, const QString &path, const QString &script)
{
    QByteArray file;
    QString refusal;
    if (!buildSessionFile(s, script, &file, &refusal)) {
        MsgBox(refusal, MsgButtons::Ok, MsgIcon::Exclamation, kTitle);
        return false;
    }
    s.PlatformCaption = platformCaptionFor(s.TargetPlatform);
    if (!saveWholeFile(path, file))
        return false;
    s.IsSessionSaved = true;
    return true;
}

// Fills *out step by step, so after a false return it may be partly set and must be thrown away.
bool decodeSessionFile(const QByteArray &bytes, const QString &path, SessionFileContent *out, QString *message)
{
    const QString invalid = invalidSessionMessage(path);
    if (bytes.size() < kHeaderSize) {
        *message = invalid;
        return false;
    }
    // The header: zero bytes dropped, the rest lowered by the offset that
    // turns its first byte into "C".
    QByteArray raw;
    for (int i = 0; i < kHeaderSize; ++i)
        if (bytes[i] != '\0')
            raw.append(bytes[i]);
    // A first byte of 70, for example, gives an offset of 3, since "C" is 67. A first byte below
    // 67 gives a negative offset, which is why the range check below needs its upper bound too.
    const int headerOffset = raw.isEmpty() ? 0 : static_cast<unsigned char>(raw[0]) - 'C';
    QByteArray header;
    for (char b : raw) {
        int v = static_cast<unsigned char>(b) - headerOffset;
        if (v < 1 || v > 255) {
            *message = invalid;
            return false;
        }
        header.append(static_cast<char>(v));
    }
    // The first letter is "C" by construction, so this really tests the "S" and the "D". Files
    // with another extension skip it and depend on the check of the content.
    if (path.toLower().endsWith(QLatin1String(".csd")) && !header.startsWith("CSD")) {
        *message = invalid;
        return false;
    }
    // Any zero byte dropped above leaves fewer than 12 characters, so such a header is refused
    // here.
    if (header.size() < kHeaderSize) {
        *message = invalid;
        return false;
    }
    int declared = 0;
    {
        bool ok = false;
        qint64 n = header.mid(3, 8).toLongLong(&ok, 16);
        // Compared while still 64 bits wide, before the size is narrowed to int and handed to the
        // inflate.
        if (ok && n > kInflateCap) {
            *message = invalid;
            return false;
        }
        // Digits that are no hexadecimal number read as 0.
        declared = ok && n > 0 ? int(n) : 0;
    }
    {
        bool ok = false;
        // Any hexadecimal digit other than 0 counts as platform 1; a character that is no such
        // digit counts as 0.
        int platform = header.mid(11, 1).toInt(&ok, 16);
        out->TargetPlatform = ok && platform != 0 ? 1 : 0;
    }

    const QByteArray stream = bytes.mid(kHeaderSize);
    InflateResult inflated = inflateWhole(stream, declared, declared);
    switch (inflated.status) {
    case InflateStatus::Ok:
        break;
    case InflateStatus::OverLimit:
        *message = QStringLiteral("Internal Error: Buffer too small, expected memory allocate ") + QString::number(declared);
        return false;
    case InflateStatus::NoMemory:
        *message = QStringLiteral("Internal Error: Insufficient memory, expected memory allocate ")
            + QString::number(declared);
        return false;
    case InflateStatus::Corrupt:
        *message = QStringLiteral("Error to open file: Input file corrupted, expected file size ")
            + QString::number(bytes.size() - kHeaderSize);
        return false;
    case InflateStatus::Stopped: // nothing stops a whole-buffer inflate; not read whole all the same
        *message = invalid;
        return false;
    }

    // The content: zero bytes dropped, the rest lowered by the offset that
    // turns the first into "C" of "Corvane".
    QByteArray codes;
    codes.reserve(inflated.bytes.size() / 2 + 1);
    for (char b : inflated.bytes)
        if (b != '\0')
            codes.append(b);
    if (codes.isEmpty()) {
        *message = invalid;
        return false;
    }
    // Found separately from the header's offset and without the writer's constant, so content
    // raised by a different amount can be read as well.
    const int contentOffset = static_cast<unsigned char>(codes[0]) - 'C';
    for (char &b : codes) {
        int v = static_cast<unsigned char>(b) - contentOffset;
        if (v < 1 || v > 255) {
            *message = invalid;
            return false;
        }
        b = static_cast<char>(v);
    }
    const QString text = cp1252::decode(codes);
    // The 61 characters required here cover the name, the version and the whole table, so the
    // fixed positions read below all exist.
    if (text.size() < kFirstFieldStart - 1 || !text.startsWith(QLatin1String("Corvane"))) {
        *message = invalid;
        return false;
    }
    if (!decimalGroup(text.mid(7, 2), &out->FileSoftMajor) || !decimalGroup(text.mid(9, 2), &out->FileSoftMinor)
        || !decimalGroup(text.mid(11, 2), &out->FileSoftBuild)) {
        *message = invalid;
        return false;
    }
    QString fields[6];
    int lastEnd = kFirstFieldStart;
    for (int k = 0; k < 6; ++k) {
        int length = 0, start = 0;
        // Entry k has its length at index 13 + 8k and its start four further on, so entry 1 is
        // read at 21 and 25. Only the first start is pinned to 62; later ones need only be at
        // least 1, which keeps start - 1 from going negative.
        if (!hexGroup(text.mid(13 + 8 * k, 4), &length) || !hexGroup(text.mid(17 + 8 * k, 4), &start)
            || (k == 0 && start != kFirstFieldStart) || start < 1) {
            *message = invalid;
            return false;
        }
        // 1-based start; a start past the end gives an empty field.
        fields[k] = text.mid(start - 1, length);
        // The value left by the sixth field is the one that counts. With six empty fields starting
        // at 62 it is 62, and the script is taken from index 61.
        lastEnd = start + length;
    }
    out->ProjectName = fields[0];
    out->ProjectDescription = fields[1];
    out->ProjectOwner = fields[2];
    out->TargetSisFile = fields[3];
    out->AppUid = fields[4];
    out->LastBuilt = fields[5];
    out->script = text.mid(lastEnd - 1);
    return true;
}

SessionReadResult readSessionBytes(const QByteArray &bytes, const QString &path, const SessionState &base,
                                   const SessionEnvironment &env)
{
    SessionReadResult r;
    SessionFileContent content;
    if (!decodeSessionFile(bytes, path, &content, &r.message))
        return r;
    // Starts from the base session so that whatever the file does not carry keeps its value from
    // there.
    SessionState c = base;
    c.TargetPlatform = content.TargetPlatform;
    c.PlatformCaption = platformCaptionFor(content.TargetPlatform);
    c.FileSoftMajor = content.FileSoftMajor;
    c.FileSoftMinor = content.FileSoftMinor;
    c.FileSoftBuild = content.FileSoftBuild;
    c.ProjectName = content.ProjectName;
    c.ProjectDescription = content.ProjectDescription;
    c.ProjectOwner = content.ProjectOwner;
    c.TargetSisFile = content.TargetSisFile;
    c.state.AppUid = content.AppUid;
    c.LastBuilt = content.LastBuilt;
    // When the compile fails, r.message is still empty and ok is false, so the details are to be
    // found in r.compile.
    if (!compileInto(c, QStringLiteral("   ") + content.script, env, &r.compile))
        return r;
    c.SessionFilePath = path;
    c.SessionTabCaption = QFileInfo(path).fileName();
    // readRecordedFile looks at this flag to decide whether to note the file's state on the
    // candidate.
    r.ok = true;
    r.candidate = std::move(c);
    return r;
}

SessionReadResult readSessionFile(const QString &path, const SessionState &base, const SessionEnvironment &env)
{
    // Compressed, no session we accept is anywhere near this large.
    return readRecordedFile<SessionReadResult>(path, 2 * kInflateCap, invalidSessionMessage(path),
                                               [&](const QByteArray &bytes) {
                                                   return readSessionBytes(bytes, path, base, env);
                                               });
}

bool OpenCSD(SessionState &live, const QString &path, const SessionEnvironment &env)
{
    // The live session serves only as a read-only base here; it is first open to change in
    // adoptCandidate, after the read and the compile are over.
    SessionReadResult r = readSessionFile(path, live, env);
    return adoptCandidate(live, r.ok, r.message, r.candidate);
}

} // namespace session
