#pragma once
// Writes old-format SIS files (release 5 and 6) laid out as real files are:
// a 68-byte header (100 bytes in release 6), the languages, the records in
// file order, the requisites, the component names, the capabilities and
// certificates, then the names and last the data blocks. makesis writes
// its packages with it; tests, benchmarks and the fuzzer's seed corpus too.
//
// A signed file (release 6) carries, after everything else, one signature
// block of this program's own layout, found through the header's signature
// field (offset 68) and left out of the header checksum:
//   u32 block length (these 4 bytes included)
//   u32 algorithm: 1 RSA, 2 DSA (both over the SHA-256 digest)
//   u32 signature length, the signature (DER for DSA)
//   u32 certificate length, the signer's certificate (DER)
// The signature covers every byte of the file before the block, the
// signature field included.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace sis::legacy::writer {

// A condition expression, written in prefix order.
struct Expr {
    enum class Kind { Compare, And, Or, Not, Exists, DevCap, AppCap, String, Attribute, Number, RawWord };
    Kind kind = Kind::Number;
    quint32 op = 0;      // Compare: 0 =, 1 <>, 2 >, 3 <, 4 >=, 5 <=
    quint32 value = 0;   // Attribute, Number, DevCap, AppCap (first), RawWord
    quint32 value2 = 0;  // AppCap (second)
    QString text;        // String, Exists
    std::vector<Expr> children;

    static Expr attribute(quint32 number);
    static Expr number(quint32 value);
    static Expr string(const QString &text);
    static Expr exists(const QString &name);
    static Expr devcap(quint32 value);
    static Expr appcap(quint32 first, quint32 second);
    static Expr compare(quint32 op, Expr left, Expr right);
    static Expr andOf(Expr left, Expr right);
    static Expr orOf(Expr left, Expr right);
    static Expr notOf(Expr operand);
    static Expr rawWord(quint32 word); // one bare 4-byte word
};

struct FileRecord {
    bool multiLanguage = false;  // record type 1: one block per language
    quint32 kind = 0;            // 0 FILE, 1 FILETEXT, 2 embedded SIS, 3 FILERUN, 4 FILENULL, 5 FILEMIME
    quint32 details = 0;         // option value, or the UID of an embedded SIS
    QString source;
    QString target;
    std::vector<QByteArray> blocks; // file data: one, or one per language in stored order
    QString mime;                // release 6 only
};

struct OptionList {
    std::vector<QStringList> options; // per option, its names in the languages' stored order
};

struct Condition {
    bool elseIf = false;
    std::optional<Expr> expr;    // none: an empty expression
};

struct Else {};
struct EndIf {};
struct RawRecord { QByteArray bytes; }; // written as given (for damaged files)

using Record = std::variant<FileRecord, OptionList, Condition, Else, EndIf, RawRecord>;

struct Requisite {
    quint32 uid = 0;
    quint16 major = 0, minor = 0;
    quint32 variant = 0;
    QStringList names; // per language, stored order
};

struct Package {
    int release = 6;            // 5 (release 3 to 5 layout) or 6
    quint32 uid1 = 0x10001234;
    std::optional<quint32> uid2; // default by release
    quint16 options = 0x0001;   // 1 Unicode names, 2 distributable, 8 no-compress, 0x10 shut down apps
    quint16 type = 0;
    quint16 major = 1, minor = 0;
    quint32 variant = 0;
    quint16 installLanguage = 0, installFiles = 0, installDrive = 0;
    std::optional<quint32> installerVersion; // default 100 (release 5) or 200
    quint32 signatureOffset = 0;
    // Release 6: the signature field names the file's end, where its
    // signature block is then put (signatureOffset is not used).
    bool signatureFollows = false;
    quint32 installedSpace = 0, maxInstallSpace = 0; // release 6
    std::vector<quint16> languages{1};
    QStringList componentNames{QStringLiteral("Game")}; // stored order
    std::vector<Requisite> requisites;
    std::vector<std::pair<quint32, quint32>> capabilities; // release 6
    std::optional<std::vector<quint16>> certificates; // year, month, day, hour, minute, second, count
    std::vector<Record> records; // file order (the reverse of the PKG script)
    // Records made as the writer comes to them, in place of `records` when
    // set: record i (file order) of `count`, asked for once a pass, so that
    // a long script's records are not all held at once.
    struct RecordSource
    {
        std::size_t count = 0;
        std::function<Record(std::size_t i)> at;
    };
    std::optional<RecordSource> recordSource;
    std::optional<bool> compressBlocks; // default: release 6 without the no-compress option
    // How many blocks are deflated at once; 0: one a core of the machine.
    int packThreads = 0;
    std::optional<quint16> recordCount; // default: records.size()
};

QByteArray writeLegacySis(const Package &package);

enum class SignatureAlgorithm : quint32 { Rsa = 1, Dsa = 2 };
// The signature block described above.
QByteArray signatureBlock(SignatureAlgorithm algorithm, const QByteArray &signature, const QByteArray &certificate);

// The UID checksum of the first 12 bytes (the fourth UID).
quint32 uidChecksum(const QByteArray &first12);

// Little-endian patching for damaged variants.
void putU32(QByteArray &bytes, qint64 pos, quint32 value);
void putU16(QByteArray &bytes, qint64 pos, quint16 value);

} // namespace sis::legacy::writer
