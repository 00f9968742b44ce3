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

    // Columns kept as text.
    QString source;
    QString target;
    QString offset;           // upper-case hex, "" when no data was found
    QString compression;      // "0" raw, "1" deflate (the stored algorithm once found)
    QString extractPath;      // relative to the extraction folder
    QString mime;
    QString secureId;

    // Columns made from numbers when they are read: "SIS ControllerID" is
    // the data unit, "File Data ID" the file index, "Compress byte" and
    // "Uncompress byte" the two lengths, "hash1".."hash24" the hash bytes,
    // "cap1".."cap20" the capability bits, "hash algorithm" the hash's
    // algorithm word, "byte" the field position; "language" stays empty.
    int dataUnit = 1;
    quint32 fileIndex = 0;
    quint64 length = 0;
    quint64 uncompressedLength = 0;
    QByteArray hash;
    quint32 capabilities = 0;
    quint32 hashAlgorithm = 0;
    qint64 fieldPos = 0;

    int sharedWith = -1;      // the row whose stored file this row shares

    QString column(int index) const;
    static QString caption(int index);
    // The capability bit shown in column cap<n> (n = 1..20).
    static int capabilityBit(int capColumn);
    // The capability named by a bit of the set (0 TCB .. 19
    // UserEnvironment); "" for any other bit.
    static QString capabilityName(int bit);
    // The names of the capabilities the row declares, by bit (bits 20 to
    // 31 have no name and are left out).
    QStringList capabilityNames() const;
};

using SisxFileTable = std::vector<SisxFileRow>;

} // namespace sisx
