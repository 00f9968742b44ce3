/*
 * Turns a typed file-table row into column texts and captions on demand, and names its
 * capabilities. column() and caption() split the same 0-based index alike: fixed columns, 24 hash
 * bytes from Hash1, 20 flags from Cap1, so their ranges must change together. The flag columns go
 * through kCapBits because they don't follow bit order, while capabilityNames() walks the bits
 * upwards.
 */
#include "sis/sisx/SisxTables.h"

#include "sis/sisx/SisxCodec.h"

namespace sisx {

namespace {

// Capability bit of the columns cap1 to cap20.
const int kCapBits[20] = {14, 17, 13, 2, 8, 15, 18, 12, 19, 16, 4, 7, 5, 11, 1, 9, 6, 3, 10, 0};

// The capabilities by bit.
const char *const kCapNames[20] = {
    "TCB",           "CommDD",          "PowerMgmt", "MultimediaDD",   "ReadDeviceData",
    "WriteDeviceData", "DRM",           "TrustedUI", "ProtServ",       "DiskAdmin",
    "NetworkControl", "AllFiles",       "SwEvent",   "NetworkServices", "LocalServices",
    "ReadUserData",  "WriteUserData",   "Location",  "SurroundingsDD", "UserEnvironment",
};

} // namespace

// The table holds each bit from 0 to 19 once, so no two columns share one: cap1 gives bit 14
// (LocalServices), cap20 bit 0 (TCB). Other numbers give -1, which is no valid shift count.
int SisxFileRow::capabilityBit(int capColumn)
{
    return capColumn >= 1 && capColumn <= 20 ? kCapBits[capColumn - 1] : -1;
}

QString SisxFileRow::capabilityName(int bit)
{
    return bit >= 0 && bit < 20 ? QLatin1String(kCapNames[bit]) : QString();
}

QStringList SisxFileRow::capabilityNames() const
{
    QStringList names;
    for (int bit = 0; bit < 20; ++bit) {
        if ((capabilities >> bit) & 1u)
            names << capabilityName(bit);
    }
    return names;
}

QString SisxFileRow::column(int index) const
{
    switch (index) {
    case ControllerId: return QString::number(dataUnit);
    case FileDataId: return QString::number(fileIndex);
    case Source: return source;
    case Target: return target;
    case Offset: return offset;
    case Compression: return compression;
    case CompressByte: return hex16(length);
    case UncompressByte: return hex16(uncompressedLength);
    case ExtractPath: return extractPath;
    case Mime: return mime;
    case HashAlgorithm: return hashAlgorithm == 1 ? QStringLiteral("SHA-1 algorithm") : QString();
    case Byte: return QString::number(fieldPos);
    case Language: return QString();
    case SecureId: return secureId;
    default: break;
    }
    if (index >= Hash1 && index < Hash1 + 24) {
        const int n = index - Hash1;
        // A hash under 24 bytes leaves the columns past its end empty: 20 bytes fill hash1 to
        // hash20.
        return n < hash.size() ? QString::fromLatin1(hash.mid(n, 1).toHex().toUpper()) : QString();
    }
    if (index >= Cap1 && index < Cap1 + 20) {
        // Index 34 becomes column number 1 and tests bit 14; the range check above keeps -1 out of
        // the shift.
        const int bit = capabilityBit(index - Cap1 + 1);
        return (capabilities >> bit) & 1u ? QStringLiteral("1") : QString();
    }
    return {};
}

QString SisxFileRow::caption(int index)
{
    static const char *const fixed[] = {"SIS ControllerID", "File Data ID", "Source", "Target", "Offset",
                                        "Compression", "Compress byte", "Uncompress byte", "Extract path", "MIME"};
    // The array is indexed directly, so its order must match Column values 0 to 9.
    if (index >= 0 && index < 10)
        return QLatin1String(fixed[index]);
    if (index >= Hash1 && index < Hash1 + 24)
        return QStringLiteral("hash%1").arg(index - Hash1 + 1);
    if (index >= Cap1 && index < Cap1 + 20)
        return QStringLiteral("cap%1").arg(index - Cap1 + 1);
    switch (index) {
    case HashAlgorithm: return QStringLiteral("hash algorithm");
    case Byte: return QStringLiteral("byte");
    case Language: return QStringLiteral("language");
    case SecureId: return QStringLiteral("SecureID");
    default: return {};
    }
}

} // namespace sisx
