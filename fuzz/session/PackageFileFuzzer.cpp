// Arbitrary bytes read as a package file. Whatever the reader accepts is
// written back and must read again to the same session model.
// An input whose first byte is odd carries an XML body after that byte,
// framed here, so that mutations reach the XML reading behind zlib's check.

#include "session/PackageFile.h"
#include "session/PackageFileFormat.h"

#include "FuzzCheck.h"

#include <cstdint>

using namespace session;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    if (!bytes.isEmpty() && (static_cast<unsigned char>(bytes[0]) & 1)) {
        bool framed = false;
        bytes = frameBody(packageTag(), bytes.mid(1), &framed);
        check(framed);
    }
    const cv::compiler::EntryColours colours;
    const SessionState base;
    PackageReadResult first = readPackageBytes(bytes, QStringLiteral("f.cpf"), PackageReadMode::Package, base, colours);
    if (!first.ok) {
        check(!first.message.isEmpty());
        return 0;
    }
    SessionState model = first.candidate;
    QByteArray written;
    QString error;
    check(buildPackageFile(model, packageTag(), QStringLiteral("0.1"), &written, &error));
    // Read back into the same session: what the file does not carry keeps
    // its value, as in every load.
    PackageReadResult second = readPackageBytes(written, QStringLiteral("f.cpf"), PackageReadMode::Package, model, colours);
    check(second.ok);
    check(second.candidate.tree == model.tree);
    check(second.candidate.SessionScript == model.SessionScript);
    check(infoValuesOf(second.candidate) == infoValuesOf(model));
    // Node n is line n of the script.
    check(model.SessionScript.count(QStringLiteral("\r\n")) == model.tree.count());
    return 0;
}
