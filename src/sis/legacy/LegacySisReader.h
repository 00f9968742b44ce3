#pragma once
// Reader of old-format SIS files (EPOC release 3 to 6): the header and its
// blocks, the records (conditions, option lists, files), the rows the SIS
// Explorer shows, the stored-block table the extraction works from, and the
// PKG script rebuilt from the package. UI-free: no message box is shown and
// no setting is read here; the caller passes the settings in and shows the
// messages the result names.

#include "sis/common/ByteSource.h"
#include "sis/common/SisText.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace sis::legacy {

// Message of a damaged file (the same text as the Symbian 9 reader's).
inline const QString kDamagedMessage = QStringLiteral("SIS file is corrupted or dammaged!");
// Message for a second UID that names no known release.
inline const QString kUnknownVersionMessage = QStringLiteral("Unknown SIS file version!");

constexpr quint32 kUid3OldFormat = 0x10000419;
constexpr quint32 kUid2Release5 = 0x1000006D;
constexpr quint32 kUid2Release6 = 0x10003A12;

enum class ReadOutcome {
    Read,         // the whole package was read
    Damaged,      // read stopped at damage; the rows read so far are kept
    NotOldFormat, // not this format (a Symbian 9 file): for the other reader
    Invalid,      // missing, empty or unreadable file
    Unreadable,   // the system refused a read: message says so; nothing is listed
};

struct ReadOptions {
    QString SisBaseName;       // the file's name without folder and last extension
    QString outputFolder;      // the explorer's output folder (local, "/" at the end)
    bool UseExtractPathSources = true; // setting general\exportoffset
    int TargetPlatform = 0;    // platform before the read: labels two rows
    // general\extractalltoone: every block is named in the package's own
    // folder by its file name alone, as the extraction then writes it; two
    // files of one name get "_2", "_3", ... before the extension.
    bool extractAllToOne = false;
};

struct InfoRow {
    QString label;
    QString value;
    bool operator==(const InfoRow &o) const { return label == o.label && value == o.value; }
};

// One row of the language table: two-letter code and language name.
struct LanguageRow {
    quint32 number = 0;
    QString code;
    QString name;
};

// The header and the values of the blocks it points to.
struct LegacyHeader {
    quint32 uid1 = 0, uid2 = 0, uid3 = 0, uid4 = 0;
    quint32 optionsWord = 0;
    quint32 packageType = 0;
    bool release6 = false;     // UID2 0x10003A12; any other UID2 reads as release 3 to 5
    bool unicodeNames = false; // option 0x0001: names are UTF-16LE, else 8-bit

    QString SisAppUidText, SisUid2Text, SisUid3Text, SisUidChecksumText, SisCrcText;
    QString SisMajorVersionText, SisMinorVersionText, SisVariantText;
    QString SisOptionsText, SisTypeText, SisTypeLabel;
    QString SisInstallFileCountText, SisInstallDriveText;
    QString SisVersionText, SisInstallerVersionText;
    QString SisInstalledSpaceText, SisMaxInstallSpaceText; // release 6 only, else ""
    QString SisCertYearText, SisCertMonthText, SisCertDayText;
    QString SisCertHourText, SisCertMinuteText, SisCertSecondText;

    quint32 SisLanguageCount = 0;
    quint32 PackageFileCount = 0; // records in the record area
    quint32 SisRequisiteCount = 0;
    quint32 SisCapabilityCount = 0;
    quint32 SisCertificateCount = 0;

    quint32 LanguagesOffset = 0, FilesOffset = 0, RequisitesOffset = 0;
    quint32 CertificatesOffset = 0, ComponentNamesOffset = 0;
    quint32 SignatureOffset = 0, CapabilitiesOffset = 0; // release 6 only
};

// One row of the explorer's file list, one per file record.
struct FileListRow {
    QString original;   // "Original": source name; empty for FILENULL
    QString target;     // "Target": target name; empty for FILETEXT
    QString type;       // "Type": kind keyword
    QString option;     // "Option": option keywords
    QString ratio;      // "Original/Compressed size (byte)": type 0 only
    QString mime;       // "MIME": FILEMIME records of release 6 only
    QString uid;        // "UID": embedded SIS only
    QString multiSizes; // "Original file size of multi-language file (byte)": type 1 only
    QString offset;     // "Offset position in sis file"
    quint32 recordType = 0; // 0 one block, 1 one block per language
    quint32 kind = 0;
    quint32 details = 0;
};

// One stored data block of the file, in block order.
struct StoredBlockRow {
    QString name;        // local extraction path under the output folder ("/" separators)
    // The file's name when every file goes into the package's one folder:
    // distinct from every earlier block that stores data ("" for a block
    // without a name, numbered when written).
    QString flatName;
    quint32 uncompress = 0;
    quint32 compress = 0;
    quint32 offset = 0;
    quint32 length = 0;
    int index = 0;       // 1-based row of the file list it belongs to
    bool outsideFile = false; // offset + length beyond the file: the extraction refuses it
};
using StoredBlockTable = std::vector<StoredBlockRow>;

// True when the block stores a file's bytes: records that store nothing
// (files removed or created when run, folder targets, null entries) have
// no bytes, or, compressed, inflate to none.
inline bool storesData(const StoredBlockRow &b, bool blocksCompressed)
{
    return b.length > 0 && !(blocksCompressed && b.uncompress == 0);
}

struct LegacySisRead {
    ReadOutcome outcome = ReadOutcome::Invalid;
    QString message;       // kDamagedMessage for a damaged read, the read failure for an unreadable one, else ""
    QString damageReason;  // what was found damaged, for logs and tests
    bool unknownVersion = false; // UID2 unknown: the caller shows kUnknownVersionMessage

    QString SisBaseName;
    qint64 FileLength = 0;

    LegacyHeader header;
    std::vector<LanguageRow> SisLanguageTable; // row 0 = language stored last
    QStringList SisComponentNames;             // same order as SisLanguageTable
    QStringList SisRequisiteLines;             // requisite statements, stored order reversed
    QString SisCapabilityLine;                 // "" when there are no capabilities
    QString packageName;                       // first non-empty name in stored order

    std::vector<InfoRow> PackageInfoRows;   // "File Information"
    std::vector<InfoRow> PackageOffsetRows; // "Offset"
    std::vector<InfoRow> PackageNameRows;   // "Application Name": language, component name

    std::vector<FileListRow> fileList;
    StoredBlockTable storedBlocks;
    QStringList scriptBodyRows;             // body statements in record order
    qint64 recordAreaEnd = -1;              // where the last counted record ends (-1: walk not finished)
    // The first name (or the signature block) whose length and position
    // reach past the end of the file, said in words; such a name reads as
    // "". Empty when every one lies inside.
    QString fieldOutsideFile;

    // Names of the last option-list record: OptionNames[i][k], option i and
    // language k counted from the end of the stored order.
    std::vector<QStringList> OptionNames;
    qint64 OptionListCount = 0;

    qint64 ExtractableFileCount = 0;   // the stored blocks that hold data (storesData)
    qint64 SisRemoveFileCount = 0;
    qint64 SisTextFileCount = 0;
    qint64 SisEmbeddedSisCount = 0;
    qint64 LanguageBlockCount = 0;

    QString RebuiltScript;   // header lines and body, CR LF after every line
    bool IsStubSis = false;  // a stub package; applied to a session only by an import
    bool blocksCompressed = false; // release 6 without the no-compress option: blocks are zlib data
    bool extractAllToOne = false;  // the blocks' names are those of the one-folder layout
};

// Reads an old-format SIS file through a byte source: the header, records,
// names and conditions, never the stored blocks' contents (the stored-block
// table keeps their positions and lengths; whoever needs a block's bytes
// reads that range through the same source, which the caller owns and keeps
// for as long as it extracts). A source found damaged or changed by the end
// of the read gives Damaged.
LegacySisRead readLegacySis(ByteSource &source, const ReadOptions &options);

// Reads an old-format SIS file held in memory.
LegacySisRead readLegacySis(const QByteArray &bytes, const ReadOptions &options);

// Reads the file at path, opened once and closed when the read ends;
// SisBaseName comes from the path when the options leave it empty. A
// missing, empty or unreadable file, and anything but a regular file (a
// folder, a pipe), gives Invalid.
LegacySisRead openLegacySisFile(const QString &path, ReadOptions options);

// The file name without folder and without its last extension.
using sis::sisBaseNameOf;

// Value helpers shared with the tests and the explorer.
QString attributeName(quint32 number);   // condition attribute names
QString numberText(quint32 value);       // number operand of a condition
QString sizeRowValue(const QString &sizeText, bool *kbytes);
// "year-month-day  hour:minute:second" (two blanks between date and time).
QString certificateTimeStamp(const LegacyHeader &header);
QString optionWordsText(quint32 optionsWord);
QString fileKindKeyword(quint32 kind);
QString fileOptionKeywords(quint32 kind, quint32 details);

} // namespace sis::legacy
