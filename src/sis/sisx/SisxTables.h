#pragma once
// The reader's tables: the header information lines, the rebuilt script
// lines and the file table of the open Symbian 9 package.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace sisx {

// One row of SisxFileTable: 58 text columns, kept as typed fields and
// turned into column texts on demand.
struct SisxFileRow
{
    static constexpr int kColumnCount = 58;
    enum Column {
        ControllerId = 0, FileDataId = 1, Source = 2, Target = 3, Offset = 4, Compression = 5,
        CompressByte = 6, UncompressByte = 7, ExtractPath = 8, Mime = 9, Hash1 = 10, Cap1 = 34,
        HashAlgorithm = 54, Byte = 55, Language = 56, SecureId = 57,
    };

    QString controllerId;     // data unit of the file's bytes
    QString fileDataId;       // file index inside the data unit
    QString source;
    QString target;
    QString offset;           // upper-case hex, "" when no data was found
    QString compression;      // "0" raw, "1" deflate
    QString compressByte;     // 16 hex digits
    QString uncompressByte;   // 16 hex digits
    QString extractPath;      // relative to the extraction folder
    QString mime;
    QByteArray hash;          // columns hash1..hash24 show its first 24 bytes
    quint32 capabilities = 0; // columns cap1..cap20
    QString hashAlgorithm;
    QString byte;             // position of the install block or logo field
    QString language;         // never filled
    QString secureId;

    // Identity kept beside the columns.
    int dataUnit = 1;
    quint32 fileIndex = 0;
    quint64 length = 0;
    quint64 uncompressedLength = 0;
    int sharedWith = -1;      // the row whose stored file this row shares

    QString column(int index) const;
    static QString caption(int index);
    // The capability bit shown in column cap<n> (n = 1..20).
    static int capabilityBit(int capColumn);
};

using SisxFileTable = std::vector<SisxFileRow>;

} // namespace sisx
