// Arbitrary bytes read as a session file (.csd). What the reader accepts and
// the writer can store is written again and must read back the same.
// An input whose first byte is odd carries the content text's code bytes
// after that byte, framed here (header, zero bytes, zlib), so that
// mutations reach the content reading behind zlib's check.

#include "session/SessionFile.h"
#include "session/ZlibBuffer.h"

#include "FuzzCheck.h"

#include <cstdint>

using namespace session;

namespace {

QByteArray frameContent(const QByteArray &codes)
{
    QByteArray inflated;
    for (char c : codes) {
        inflated.append(c);
        inflated.append('\0');
    }
    QByteArray header = "CSD" + QByteArray::number(inflated.size(), 16).toUpper().rightJustified(8, '0') + "1";
    for (char &b : header)
        b = static_cast<char>(static_cast<unsigned char>(b) + kCsdHeaderOffset);
    return header + compressWhole(inflated).bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    if (!bytes.isEmpty() && (static_cast<unsigned char>(bytes[0]) & 1))
        bytes = frameContent(bytes.mid(1));
    const QString path = QStringLiteral("f.csd");
    SessionFileContent content;
    QString message;
    if (!decodeSessionFile(bytes, path, &content, &message)) {
        check(!message.isEmpty());
        return 0;
    }
    SessionState s;
    s.TargetPlatform = content.TargetPlatform;
    s.ProjectName = content.ProjectName;
    s.ProjectDescription = content.ProjectDescription;
    s.ProjectOwner = content.ProjectOwner;
    s.TargetSisFile = content.TargetSisFile;
    s.state.AppUid = content.AppUid;
    s.LastBuilt = content.LastBuilt;
    QByteArray written;
    QString refusal;
    if (!buildSessionFile(s, content.script, &written, &refusal)) {
        check(!refusal.isEmpty());
        return 0;
    }
    SessionFileContent again;
    check(decodeSessionFile(written, path, &again, &message));
    check(again.TargetPlatform == content.TargetPlatform);
    check(again.ProjectName == content.ProjectName);
    check(again.ProjectDescription == content.ProjectDescription);
    check(again.ProjectOwner == content.ProjectOwner);
    check(again.TargetSisFile == content.TargetSisFile);
    check(again.AppUid == content.AppUid);
    check(again.LastBuilt == content.LastBuilt);
    check(again.script == content.script);
    check(again.FileSoftMajor == 4 && again.FileSoftMinor == 5 && again.FileSoftBuild == 0);
    return 0;
}
