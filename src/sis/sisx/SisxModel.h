#pragma once
// A Symbian 9 controller as read field by field: the reader walks this
// structure to make its lines and rows, and the test writer serialises it.
// Positions are 0-based offsets into the decompressed controller.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace sisx {

// Field type numbers of the format.
enum FieldType : quint32 {
    TString = 0x01, TArray = 0x02, TCompressed = 0x03, TVersion = 0x04, TVersionRange = 0x05,
    TDate = 0x06, TTime = 0x07, TDateTime = 0x08, TUid = 0x09, TLanguage = 0x0B,
    TContents = 0x0C, TController = 0x0D, TInfo = 0x0E, TSupportedLanguages = 0x0F,
    TSupportedOptions = 0x10, TPrerequisites = 0x11, TDependency = 0x12, TProperties = 0x13,
    TProperty = 0x14, TSignatures = 0x15, TCertificateChain = 0x16, TLogo = 0x17,
    TFileDescription = 0x18, THash = 0x19, TIf = 0x1A, TElseIf = 0x1B, TInstallBlock = 0x1C,
    TExpression = 0x1D, TData = 0x1E, TDataUnit = 0x1F, TFileData = 0x20,
    TSupportedOption = 0x21, TControllerChecksum = 0x22, TDataChecksum = 0x23,
    TSignature = 0x24, TBlob = 0x25, TSignatureAlgorithm = 0x26,
    TSignatureCertificateChain = 0x27, TDataIndex = 0x28, TCapabilities = 0x29,
};

// Expression operators.
enum ExprOp : quint32 {
    OpEqual = 1, OpNotEqual, OpGreater, OpLess, OpGreaterEqual, OpLessEqual,
    OpAnd, OpOr, OpNot, OpExists, OpAppProperty, OpPackage, OpString, OpOption,
    OpVariable, OpNumber,
};

constexpr quint32 kLanguageVariable = 0x1000;

struct Expression
{
    quint32 op = 0;
    quint32 value = 0;   // the integer word
    bool hasText = false;
    QString text;        // the string member, when present
    std::vector<Expression> children;
};

struct FileDescription
{
    qint64 pos = 0;               // the description's value start
    QString target;
    QString mime;
    bool hasCapabilities = false;
    quint32 capabilities = 0;     // first word of the capability set
    QByteArray capabilityBytes;   // the whole capability value (writer)
    quint32 hashAlgorithm = 1;
    QByteArray hash;
    quint32 operation = 1;
    quint32 options = 0;
    quint64 length = 0;
    quint64 uncompressedLength = 0;
    quint32 fileIndex = 0;
};

struct Controller;
struct IfBlock;

struct InstallBlock
{
    qint64 pos = 0;               // the block's type word
    qint64 lastWord = 0;          // position of the block's last 4 bytes
    qint64 ifsStart = 0;          // the element-type word of its If array
    std::vector<FileDescription> files;
    std::vector<Controller> controllers;
    std::vector<IfBlock> ifs;
};

struct ElseIfBranch
{
    qint64 lastWord = 0;          // position of the branch's last 4 bytes
    Expression condition;
    InstallBlock body;
};

struct IfBlock
{
    qint64 lastWord = 0;          // position of the block's last 4 bytes
    Expression condition;
    InstallBlock body;
    std::vector<ElseIfBranch> elseIfs;
};

struct Version
{
    qint32 major = 0, minor = 0, build = 0;
};

struct Dependency
{
    quint32 uid = 0;
    bool hasRange = true;
    Version from;
    std::optional<Version> to;
    QStringList names;
};

struct Info
{
    quint32 uid = 0;
    QString uniqueVendor;
    QStringList names;
    QStringList vendorNames;
    Version version;
    int year = 2000, month = 0, day = 1;     // month 0 = January
    int hours = 0, minutes = 0, seconds = 0;
    quint8 installType = 0;
    bool hasFlags = true;
    quint8 installFlags = 0;
};

struct Logo
{
    qint64 pos = 0;               // the logo field's type word
    FileDescription file;
};

struct Controller
{
    qint64 pos = 0;               // the Info field's type word
    Info info;
    std::vector<QStringList> options;
    std::vector<quint32> languages;
    bool hasPrerequisites = true;
    std::vector<Dependency> targetDevices;
    std::vector<Dependency> dependencies;
    std::vector<std::pair<qint32, qint32>> properties;
    std::optional<Logo> logo;
    InstallBlock install;
    std::vector<QByteArray> signatureChains; // raw values of the chain fields
    quint32 dataIndex = 0;
};

} // namespace sisx
