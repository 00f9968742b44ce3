#pragma once
// Writes Symbian 9 SIS files from the reader's model: fields, arrays,
// controllers (compressed or stored), data units and the file header.
// makesis writes its packages with it; tests, benchmarks and the fuzzer too.
//
//   sisx::writer::Package pkg = sisx::writer::basicPackage(0xA0001234, "App");
//   sisx::writer::addFile(pkg.controller.install, pkg.unit(0), "!:\\sys\\bin\\app.exe", bytes);
//   const QByteArray sis = sisx::writer::encodeSisx(pkg);

#include "sis/sisx/SisxModel.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace sisx::writer {

QByteArray u32(quint32 v);
QByteArray u64(quint64 v);
QByteArray pad4(QByteArray bytes);

// A field: type, length (the 8-byte form when longLength, or while a
// LongLengths scope is alive), value, padding.
QByteArray field(quint32 type, const QByteArray &value, bool longLength = false);

// While alive, every field and element is written with the 8-byte length
// form (for tests of that form).
struct LongLengths
{
    LongLengths();
    ~LongLengths();
    LongLengths(const LongLengths &) = delete;
    LongLengths &operator=(const LongLengths &) = delete;
};
// An array element: length, value, padding.
QByteArray element(const QByteArray &value);
// An array field of elements of one type (values without type words).
QByteArray array(quint32 elemType, const std::vector<QByteArray> &values);
QByteArray string(const QString &text);
QByteArray stringArray(const QStringList &texts);

QByteArray encodeExpression(const Expression &e);
QByteArray encodeFileDescriptionValue(const FileDescription &f);
QByteArray encodeInstallBlock(const InstallBlock &b);
QByteArray encodeControllerValue(const Controller &c);
QByteArray encodeController(const Controller &c);

// The same bytes written straight onto the end of one buffer: a field,
// element or array is opened, its value written after it, and closed,
// which puts in its length and padding. A controller of many condition
// blocks is so held once as it is made, not as a piece per node copied
// into the piece around it at each level.
//
//   const OpenField f = openField(out, TExpression);
//   ... the value onto out ...
//   closeField(out, f);
struct OpenField
{
    qsizetype lengthAt = 0; // where its length words stand
    qsizetype valueAt = 0;  // where its value starts
};
OpenField openField(QByteArray &out, quint32 type);
OpenField openElement(QByteArray &out);
OpenField openArray(QByteArray &out, quint32 elemType); // closed with closeField
void closeField(QByteArray &out, const OpenField &f);   // fields, elements and arrays
void appendExpression(QByteArray &out, const Expression &e);
void appendInstallBlock(QByteArray &out, const InstallBlock &b);
// An install block's value before its If array: its files and controllers.
void appendFilesAndControllers(QByteArray &out, const InstallBlock &b);
// An If element's value: condition, body and ElseIf branches.
void appendIfValue(QByteArray &out, const IfBlock &i);
// A controller's value before its install block, and after it.
void appendControllerHead(QByteArray &out, const Controller &c);
void appendControllerTail(QByteArray &out, const Controller &c);

struct FileData
{
    QByteArray bytes;      // the file's content
    bool deflate = true;   // stored deflated, else raw
    QByteArray storedBytes; // the stored form once made (addFile fills it)
    QByteArray stored() const;
};

struct DataUnit
{
    std::vector<FileData> files;
};

struct Package
{
    Controller controller;
    bool compressController = true;
    bool controllerChecksum = true;
    bool dataChecksum = true;
    bool withData = true;          // false: no SISData field at all
    std::vector<DataUnit> data;    // unit 1 is data[0]

    DataUnit &unit(std::size_t i);
};

// SISCompressed field holding raw bytes, deflated or stored.
QByteArray encodeCompressed(const QByteArray &raw, bool deflate);
QByteArray encodeData(const std::vector<DataUnit> &units);
// The whole file: UIDs, checksum, contents.
QByteArray encodeSisx(const Package &pkg);
// The same with its controller field already written (encodeController's
// bytes); pkg.controller gives the package UID only.
QByteArray encodeSisx(const Package &pkg, const QByteArray &controllerField);
// The 16-bit CRC of the file header (over even or odd bytes).
quint16 crc16(const QByteArray &bytes);
quint32 uidChecksum(quint32 uid1, quint32 uid2, quint32 uid3);

// Building blocks.
Package basicPackage(quint32 uid, const QString &name, const std::vector<quint32> &languages = {1});
Controller basicController(quint32 uid, const QString &name, const std::vector<quint32> &languages = {1});
// Adds a file description to the block and its data to the unit, with
// index, lengths and SHA-1 hash filled in. Returns the description.
FileDescription &addFile(InstallBlock &block, DataUnit &unit, const QString &target, const QByteArray &content,
                         quint32 operation = 1, quint32 options = 0, bool deflate = true);
// The same in two steps, for a writer that packs the file elsewhere (on
// another thread): the description and the data without their stored form,
// then the stored form and the content's SHA-1 once they are made.
FileDescription &addUnpackedFile(InstallBlock &block, DataUnit &unit, const QString &target,
                                 const QByteArray &content, quint32 operation = 1, quint32 options = 0,
                                 bool deflate = true);
void setPacked(FileDescription &description, FileData &data, const QByteArray &stored, const QByteArray &sha1);

Expression number(quint32 n);
Expression variable(quint32 attribute);
Expression option(quint32 n);
Expression exists(const QString &path);
Expression text(const QString &s);
Expression compare(quint32 op, Expression left, Expression right);
Expression logical(quint32 op, Expression left, Expression right);
Expression negate(Expression operand);
Expression languageIs(quint32 language);

// A language block as stored: If on the first language, ElseIf for the
// others, and ElseIf NOT 0 for an else branch when withElse.
IfBlock languageBlock(const std::vector<quint32> &languages, bool withElse = false);

} // namespace sisx::writer
