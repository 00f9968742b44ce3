/*
 * Encodes a SIS package in two ways that give the same layout. Small values are built as byte
 * arrays by field, element and array, or appended to one growing buffer between an open call and
 * closeField, which goes back to fill in the length. The data area and the whole file are instead
 * measured first with the size functions, then written through Put into a buffer of exactly that
 * size. Both ways read gLongLengths to choose the width of a length, so it must not change between
 * measuring and writing. Checksums go in last, over the bytes as they finally stand.
 */
#include "sis/sisx/writer/SisxWriter.h"

#include "sis/common/Deflate.h"
#include "sis/common/SisChecksums.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cstring>
#include <map>

namespace sisx::writer {

// Shifts the value out byte by byte, lowest first, so the result is the same on a host of either
// byte order: 0x10201A7A becomes 7A 1A 20 10.
QByteArray u32(quint32 v)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char((v >> (8 * i)) & 0xFF);
    return b;
}

// The low word comes first, which together with u32 makes the eight bytes little-endian as a
// whole.
QByteArray u64(quint64 v)
{
    return u32(quint32(v)) + u32(quint32(v >> 32));
}

// Zero bytes are added up to the next multiple of four; a size that is already a multiple, zero
// included, gets none.
QByteArray pad4(QByteArray bytes)
{
    while (bytes.size() % 4)
        bytes.append('\0');
    return bytes;
}

namespace {

// A count and not a flag, so that LongLengths scopes can nest: the long form ends when the
// outermost one does. It is a plain int with no locking, so a scope must not begin or end while
// another thread is writing.
int gLongLengths = 0;

// The length part of a field or element: one word, or the 8-byte form.
QByteArray lengthWords(qsizetype length, bool longForm)
{
    // The top bit of the first word marks the 8-byte form, and the second word is written as zero,
    // so a length has to stay below 2^31. A length of 5 gives 05 00 00 80 00 00 00 00.
    if (longForm)
        return u32(quint32(length) | 0x80000000u) + u32(0);
    return u32(quint32(length));
}

// Text as stored: UTF-16, little-endian, no terminator.
QByteArray utf16le(const QString &text)
{
    QByteArray v;
    // A QChar is one UTF-16 unit, so a character outside the basic plane goes out as its two
    // surrogates, four bytes in all.
    for (QChar c : text) {
        v.append(char(c.unicode() & 0xFF));
        v.append(char(c.unicode() >> 8));
    }
    return v;
}

} // namespace

LongLengths::LongLengths()
{
    ++gLongLengths;
}

LongLengths::~LongLengths()
{
    --gLongLengths;
}

// The length counts the value without its padding. The header is 8 or 12 bytes, so padding the
// whole field pads the value too: a 3-byte value in the short form makes 4 + 4 + 3 = 11 bytes,
// padded to 12, with a length of 3.
QByteArray field(quint32 type, const QByteArray &value, bool longLength)
{
    return pad4(u32(type) + lengthWords(value.size(), longLength || gLongLengths > 0) + value);
}

// Has no type word, since the array around it names the type once for its elements.
QByteArray element(const QByteArray &value)
{
    return pad4(lengthWords(value.size(), gLongLengths > 0) + value);
}

QByteArray array(quint32 elemType, const std::vector<QByteArray> &values)
{
    // The field as field(TArray, value) writes it, made in place at its
    // final size: an array of many file descriptions is not held again as
    // a value and then as its field.
    const bool longForm = gLongLengths > 0;
    const qsizetype lengthSize = longForm ? 8 : 4;
    // Starts at 4 for the element type word, which counts as part of the array's value. Each
    // element then adds its length words and its padded size: in the short form, values of 5 and 4
    // bytes give 4 + 12 + 8 = 24.
    qsizetype valueSize = 4;
    for (const QByteArray &e : values)
        valueSize += lengthSize + (e.size() + 3) / 4 * 4;
    QByteArray v;
    v.reserve(4 + lengthSize + valueSize);
    v += u32(TArray);
    v += lengthWords(valueSize, longForm);
    v += u32(elemType);
    for (const QByteArray &e : values)
        v += element(e);
    // No padding follows the last element, because each part is already a multiple of four long.
    Q_ASSERT(v.size() == 4 + lengthSize + valueSize);
    return v;
}

QByteArray string(const QString &text)
{
    return field(TString, utf16le(text));
}

// The elements are bare UTF-16 values, not string fields: the type is given once, as the array's
// element type.
QByteArray stringArray(const QStringList &texts)
{
    std::vector<QByteArray> values;
    for (const QString &t : texts)
        values.push_back(utf16le(t));
    return array(TString, values);
}

OpenField openField(QByteArray &out, quint32 type)
{
    out += u32(type);
    return openElement(out);
}

// Writes a zero length as a placeholder and remembers offsets, not pointers, since the buffer may
// move as it grows.
OpenField openElement(QByteArray &out)
{
    OpenField f;
    f.lengthAt = out.size();
    out += lengthWords(0, gLongLengths > 0);
    f.valueAt = out.size();
    return f;
}

// The element type word is written after valueAt is taken, so closeField counts it in the array's
// length.
OpenField openArray(QByteArray &out, quint32 elemType)
{
    const OpenField f = openField(out, TArray);
    out += u32(elemType);
    return f;
}

// Takes the length as everything from valueAt to the end of the buffer, so nested fields must be
// closed innermost first, and nothing may follow the value before it is closed.
void closeField(QByteArray &out, const OpenField &f)
{
    const qsizetype length = out.size() - f.valueAt;
    // The width comes from the gap left when the field was opened, not from gLongLengths, so the
    // words fill exactly the space kept for them.
    const QByteArray words = lengthWords(length, f.valueAt - f.lengthAt == 8);
    std::copy(words.begin(), words.end(), out.begin() + f.lengthAt);
    // Runs after the length is taken, so the padding is not counted in this field's own length,
    // though it is in the length of the field around it. A 6-byte value keeps the length 6 and
    // gains two zero bytes.
    while ((out.size() - f.valueAt) % 4)
        out.append('\0');
}

namespace {

// What an append function writes, as a buffer of its own.
template <typename T>
QByteArray written(void (*append)(QByteArray &, const T &), const T &value)
{
    QByteArray out;
    append(out, value);
    return out;
}

void appendString(QByteArray &out, const QString &text)
{
    const OpenField f = openField(out, TString);
    out += utf16le(text);
    closeField(out, f);
}

} // namespace

// Recurses into the children inside the still open field, so the stack depth follows the depth of
// the expression tree.
void appendExpression(QByteArray &out, const Expression &e)
{
    const OpenField f = openField(out, TExpression);
    out += u32(e.op);
    out += u32(e.value);
    // The flag decides, not the text: an empty text with hasText set still gets a string field of
    // length 0.
    if (e.hasText)
        appendString(out, e.text);
    for (const Expression &c : e.children)
        appendExpression(out, c);
    closeField(out, f);
}

QByteArray encodeExpression(const Expression &e)
{
    return written(appendExpression, e);
}

// Returns the value without a header, because it is used both as an array element and inside a
// field of its own for the logo.
QByteArray encodeFileDescriptionValue(const FileDescription &f)
{
    QByteArray v = string(f.target) + string(f.mime);
    // Capability bytes, when present, take precedence over the single capabilities word, which is
    // written only if they are empty.
    if (f.hasCapabilities)
        v += field(TCapabilities, f.capabilityBytes.isEmpty() ? u32(f.capabilities) : f.capabilityBytes);
    v += field(THash, u32(f.hashAlgorithm) + field(TBlob, f.hash));
    // The first length is that of the stored form and the second that of the content, as setPacked
    // and addUnpackedFile fill them in.
    v += u32(f.operation) + u32(f.options) + u64(f.length) + u64(f.uncompressedLength) + u32(f.fileIndex);
    return v;
}

// Calls appendInstallBlock, which calls this again for nested conditions. With no ElseIf branches
// the array is still written, holding just its element type word.
void appendIfValue(QByteArray &out, const IfBlock &i)
{
    appendExpression(out, i.condition);
    appendInstallBlock(out, i.body);
    const OpenField branches = openArray(out, TElseIf);
    for (const ElseIfBranch &br : i.elseIfs) {
        const OpenField e = openElement(out);
        appendExpression(out, br.condition);
        appendInstallBlock(out, br.body);
        closeField(out, e);
    }
    closeField(out, branches);
}

// An embedded controller is an element, so its three parts go straight into the element without a
// controller field header around them.
void appendFilesAndControllers(QByteArray &out, const InstallBlock &b)
{
    const OpenField files = openArray(out, TFileDescription);
    for (const FileDescription &f : b.files) {
        const OpenField e = openElement(out);
        out += encodeFileDescriptionValue(f);
        closeField(out, e);
    }
    closeField(out, files);
    const OpenField controllers = openArray(out, TController);
    for (const Controller &c : b.controllers) {
        const OpenField e = openElement(out);
        appendControllerHead(out, c);
        appendInstallBlock(out, c.install);
        appendControllerTail(out, c);
        closeField(out, e);
    }
    closeField(out, controllers);
}

void appendInstallBlock(QByteArray &out, const InstallBlock &b)
{
    const OpenField block = openField(out, TInstallBlock);
    appendFilesAndControllers(out, b);
    const OpenField ifs = openArray(out, TIf);
    for (const IfBlock &i : b.ifs) {
        const OpenField e = openElement(out);
        appendIfValue(out, i);
        closeField(out, e);
    }
    closeField(out, ifs);
    closeField(out, block);
}

QByteArray encodeInstallBlock(const InstallBlock &b)
{
    return written(appendInstallBlock, b);
}

namespace {

QByteArray versionValue(const Version &v)
{
    return u32(quint32(v.major)) + u32(quint32(v.minor)) + u32(quint32(v.build));
}

// The upper version is left out when it is not set, so a range can hold one version field or two.
QByteArray dependencyValue(const Dependency &d)
{
    QByteArray v = field(TUid, u32(d.uid));
    if (d.hasRange) {
        QByteArray range = field(TVersion, versionValue(d.from));
        if (d.to)
            range += field(TVersion, versionValue(*d.to));
        v += field(TVersionRange, range);
    }
    return v + stringArray(d.names);
}

} // namespace

void appendControllerHead(QByteArray &v, const Controller &c)
{
    const Info &i = c.info;
    // Packs the year into the low 16 bits, then the month and the day in a byte each: 2009, month
    // 0, day 7 gives D9 07 00 07. The month goes out as the model holds it, with no offset.
    QByteArray dateTime = field(TDate, u32(quint32(i.year & 0xFFFF) | (quint32(i.month & 0xFF) << 16)
                                           | (quint32(i.day & 0xFF) << 24)));
    QByteArray time;
    time.append(char(i.hours));
    time.append(char(i.minutes));
    time.append(char(i.seconds));
    dateTime += field(TTime, time);
    QByteArray info = field(TUid, u32(i.uid)) + string(i.uniqueVendor) + stringArray(i.names)
                      + stringArray(i.vendorNames) + field(TVersion, versionValue(i.version))
                      + field(TDateTime, dateTime);
    // These single bytes must come last: the fields before them are multiples of four long, so the
    // value ends at 4n + 1 without flags and 4n + 2 with them. Only the length tells absent flags
    // from flags of 0, as the padding is zero too.
    info.append(char(i.installType));
    if (i.hasFlags)
        info.append(char(i.installFlags));
    v += field(TInfo, info);

    std::vector<QByteArray> opts;
    // Each option is a whole string array field, type word included, and that field is the
    // element's value.
    for (const QStringList &o : c.options)
        opts.push_back(stringArray(o));
    v += field(TSupportedOptions, array(TSupportedOption, opts));
    std::vector<QByteArray> langs;
    for (quint32 l : c.languages)
        langs.push_back(u32(l));
    v += field(TSupportedLanguages, array(TLanguage, langs));
    // Without the flag the field is absent; with it both arrays are written, even when empty.
    if (c.hasPrerequisites) {
        std::vector<QByteArray> targets, deps;
        for (const Dependency &d : c.targetDevices)
            targets.push_back(dependencyValue(d));
        for (const Dependency &d : c.dependencies)
            deps.push_back(dependencyValue(d));
        v += field(TPrerequisites, array(TDependency, targets) + array(TDependency, deps));
    }
    std::vector<QByteArray> props;
    for (const auto &kv : c.properties)
        props.push_back(u32(quint32(kv.first)) + u32(quint32(kv.second)));
    v += field(TProperties, array(TProperty, props));
    if (c.logo)
        v += field(TLogo, field(TFileDescription, encodeFileDescriptionValue(c.logo->file)));
}

// The chains follow the install block because a signature covers the controller's value up to
// where its chain is inserted. The entries are chain values without a header, which is added here.
void appendControllerTail(QByteArray &v, const Controller &c)
{
    for (const QByteArray &chain : c.signatureChains)
        v += field(TSignatureCertificateChain, chain);
    v += field(TDataIndex, u32(c.dataIndex));
}

// The bare value, for a caller that puts its own header around it; encodeController makes the same
// bytes inside a field.
QByteArray encodeControllerValue(const Controller &c)
{
    QByteArray v;
    appendControllerHead(v, c);
    appendInstallBlock(v, c.install);
    appendControllerTail(v, c);
    return v;
}

QByteArray encodeController(const Controller &c)
{
    QByteArray out;
    const OpenField f = openField(out, TController);
    appendControllerHead(out, c);
    appendInstallBlock(out, c.install);
    appendControllerTail(out, c);
    closeField(out, f);
    return out;
}

// An empty storedBytes means not made yet. The result is not kept, so each such call deflates
// again. Once storedBytes is filled, a change to bytes is not seen until storedBytes is cleared.
QByteArray FileData::stored() const
{
    if (!deflate)
        return bytes;
    if (!storedBytes.isEmpty())
        return storedBytes;
    return sis::deflateDefault(bytes);
}

// Grows the list as needed, so unit(2) on an empty package makes three units. Growing can move the
// units, so a reference from an earlier call must not be used after it.
DataUnit &Package::unit(std::size_t i)
{
    if (data.size() <= i)
        data.resize(i + 1);
    return data[i];
}

namespace {

// The sizes of what is written, known before a byte of it is: a field,
// element or array is written once, into its place in the final buffer.
qsizetype lengthSize()
{
    return gLongLengths > 0 ? 8 : 4;
}
// Rounds up to a multiple of four: 5 gives 8, and 8 stays 8.
qsizetype padded(qsizetype n)
{
    return (n + 3) / 4 * 4;
}
// Takes the value's size before padding and returns the whole field's size: a 2-byte value needs 4
// + 4 + 4 = 12 bytes in the short form, 16 in the long.
qsizetype fieldSize(qsizetype value)
{
    return 4 + lengthSize() + padded(value);
}
qsizetype elementSize(qsizetype value)
{
    return lengthSize() + padded(value);
}

// Writes into a buffer already at its final size.
struct Put
{
    // The next byte to write. Nothing here checks the buffer's end, so the size functions must
    // agree with what is written.
    char *p;
    void word(quint32 v)
    {
        for (int i = 0; i < 4; ++i)
            *p++ = char((v >> (8 * i)) & 0xFF);
    }
    // Must write the same words as lengthWords, and as many bytes as lengthSize reports.
    void length(qsizetype n)
    {
        if (gLongLengths > 0) {
            word(quint32(n) | 0x80000000u);
            word(0);
        } else {
            word(quint32(n));
        }
    }
    void head(quint32 type, qsizetype value)
    {
        word(type);
        length(value);
    }
    void bytes(const QByteArray &b)
    {
        if (!b.isEmpty())
            std::memcpy(p, b.constData(), size_t(b.size()));
        p += b.size();
    }
    // Works from the length of the value just written, not from the position: 14 gives two zero
    // bytes.
    void pad(qsizetype value)
    {
        for (; value % 4; ++value)
            *p++ = '\0';
    }
};

// The stored form of every file of the units, each made once: most were
// made as the files were added; any other is deflated here, on the
// machine's cores.
struct StoredForms
{
    // Remembers files by their address, so the units must outlive this object and must not be
    // changed or moved while it is used.
    explicit StoredForms(const std::vector<DataUnit> &units)
    {
        sis::FilePacker packer;
        std::vector<std::pair<const FileData *, std::size_t>> tickets;
        for (const DataUnit &u : units)
            for (const FileData &f : u.files)
                if (f.deflate && f.storedBytes.isEmpty())
                    tickets.emplace_back(&f, packer.add(f.bytes, true, false));
        // Results are taken only after each file has been handed over, so that waiting for one
        // does not hold back the start of the next.
        for (const auto &[f, ticket] : tickets)
            made.emplace(f, packer.take(ticket).stored);
    }
    const QByteArray &of(const FileData &f) const
    {
        if (!f.deflate)
            return f.bytes;
        const auto it = made.find(&f);
        return it == made.end() ? f.storedBytes : it->second;
    }
    std::map<const FileData *, QByteArray> made;
};

// The 12 bytes are the algorithm word and the 8-byte size of the content before compression.
qsizetype compressedValueSize(const QByteArray &stored)
{
    return 12 + stored.size();
}

// The size is that of the raw content, while the field's length counts the stored bytes; without
// deflate the two describe the same bytes.
void putCompressed(Put &out, const QByteArray &stored, qsizetype size, bool deflate)
{
    out.head(TCompressed, compressedValueSize(stored));
    out.word(deflate ? 1 : 0);
    out.word(quint32(quint64(size)));
    out.word(quint32(quint64(size) >> 32));
    out.bytes(stored);
    out.pad(compressedValueSize(stored));
}

// A unit's value: an array of FileData elements, each a compressed field.
qsizetype unitValueSize(const DataUnit &u, const StoredForms &stored)
{
    // The 4 is the array's element type word. In the short form a raw file of 5 bytes has a
    // compressed value of 17, a field of 28 and an element of 32, so the unit's array holds 36 and
    // its field takes 44.
    qsizetype files = 4;
    for (const FileData &f : u.files)
        files += elementSize(fieldSize(compressedValueSize(stored.of(f))));
    return fieldSize(files);
}

// The SISData field's value: an array of DataUnit elements.
qsizetype dataValueSize(const std::vector<DataUnit> &units, const StoredForms &stored)
{
    qsizetype value = 4;
    for (const DataUnit &u : units)
        value += elementSize(unitValueSize(u, stored));
    return fieldSize(value);
}

void putData(Put &out, const std::vector<DataUnit> &units, const StoredForms &stored)
{
    const qsizetype value = dataValueSize(units, stored);
    out.head(TData, value);
    // The value is one whole array field, so taking off its type and length words gives the
    // array's own length. For one unit with one raw 5-byte file in the short form, the value is 60
    // and the array's length 52.
    out.head(TArray, value - 4 - lengthSize());
    out.word(TDataUnit);
    for (const DataUnit &u : units) {
        const qsizetype unit = unitValueSize(u, stored);
        // No padding is written after a unit or a file element, since each holds a complete field,
        // already a multiple of four long.
        out.length(unit);
        out.head(TArray, unit - 4 - lengthSize());
        out.word(TFileData);
        for (const FileData &f : u.files) {
            const QByteArray &s = stored.of(f);
            out.length(fieldSize(compressedValueSize(s)));
            putCompressed(out, s, f.bytes.size(), f.deflate);
        }
    }
}

} // namespace

QByteArray encodeCompressed(const QByteArray &raw, bool deflate)
{
    const QByteArray stored = deflate ? sis::deflateDefault(raw) : raw;
    QByteArray out(fieldSize(compressedValueSize(stored)), Qt::Uninitialized);
    Put put{out.data()};
    putCompressed(put, stored, raw.size(), deflate);
    return out;
}

QByteArray encodeData(const std::vector<DataUnit> &units)
{
    // The stored forms are made once and serve both the measuring and the writing, so the two see
    // the same sizes.
    const StoredForms stored(units);
    QByteArray out(fieldSize(dataValueSize(units, stored)), Qt::Uninitialized);
    Put put{out.data()};
    putData(put, units, stored);
    return out;
}

quint16 crc16(const QByteArray &bytes)
{
    return sis::crc16(bytes);
}

quint32 uidChecksum(quint32 uid1, quint32 uid2, quint32 uid3)
{
    return sis::uidChecksum(u32(uid1) + u32(uid2) + u32(uid3));
}

QByteArray encodeSisx(const Package &pkg)
{
    return encodeSisx(pkg, encodeController(pkg.controller));
}

QByteArray encodeSisx(const Package &pkg, const QByteArray &controller)
{
    // Every length first, then each byte once into the file's buffer; the
    // checksums are put in once what they cover is written.
    const QByteArray controllerStored = pkg.compressController ? sis::deflateDefault(controller) : controller;
    // Measured from the stored bytes, so the controller has to be deflated before the buffer can
    // be made.
    const qsizetype compressed = fieldSize(compressedValueSize(controllerStored));
    const std::vector<DataUnit> none;
    // Without a data field the empty list is used, so no file is deflated for nothing.
    const StoredForms stored(pkg.withData ? pkg.data : none);
    const qsizetype data = pkg.withData ? fieldSize(dataValueSize(pkg.data, stored)) : 0;
    const qsizetype checksum = fieldSize(2);
    const qsizetype contents = (pkg.controllerChecksum ? checksum : 0) + (pkg.dataChecksum ? checksum : 0)
                               + compressed + data;
    // The 16 bytes are the three UIDs and their checksum. The buffer starts uninitialized, so each
    // byte, padding included, has to be written below.
    QByteArray out(16 + fieldSize(contents), Qt::Uninitialized);
    Put put{out.data()};
    const quint32 uid1 = 0x10201A7A, uid2 = 0, uid3 = pkg.controller.info.uid;
    put.word(uid1);
    put.word(uid2);
    put.word(uid3);
    put.word(uidChecksum(uid1, uid2, uid3));
    put.head(TContents, contents);
    // Writes the field with a zero value and returns where that value stands, so that putCrc can
    // fill it in once the covered bytes exist.
    const auto checksumField = [&](quint32 type) {
        put.head(type, 2);
        char *at = put.p;
        put.p += 2;
        put.pad(2);
        at[0] = at[1] = '\0';
        return at;
    };
    char *controllerChecksum = pkg.controllerChecksum ? checksumField(TControllerChecksum) : nullptr;
    char *dataChecksum = pkg.dataChecksum ? checksumField(TDataChecksum) : nullptr;
    const char *controllerAt = put.p;
    putCompressed(put, controllerStored, controller.size(), pkg.compressController);
    const char *dataAt = put.p;
    if (pkg.withData)
        putData(put, pkg.data, stored);
    Q_ASSERT(put.p == out.constData() + out.size());
    const auto putCrc = [](char *at, const char *from, const char *to) {
        // Wraps the range without copying it; the file's buffer outlives the call. The low byte of
        // the sum is stored first.
        const quint16 crc = sis::crc16(QByteArray::fromRawData(from, to - from));
        at[0] = char(crc & 0xFF);
        at[1] = char(crc >> 8);
    };
    // Covers the whole compressed field, from its type word to the end of its padding.
    if (controllerChecksum)
        putCrc(controllerChecksum, controllerAt, dataAt);
    // Without a data field the range is empty, and the checksum field still gets the sum of no
    // bytes.
    if (dataChecksum)
        putCrc(dataChecksum, dataAt, put.p);
    return out;
}

Controller basicController(quint32 uid, const QString &name, const std::vector<quint32> &languages)
{
    Controller c;
    c.info.uid = uid;
    c.info.uniqueVendor = QStringLiteral("Vendor");
    // Gives one name and one vendor name per language, in the order of the languages: "App" with
    // languages 1 and 2 gives "App" and "App-2".
    for (std::size_t i = 0; i < languages.size(); ++i) {
        c.info.names << (i == 0 ? name : name + QStringLiteral("-%1").arg(languages[i]));
        c.info.vendorNames << QStringLiteral("Vendor");
    }
    c.info.version = Version{1, 0, 0};
    c.info.year = 2009;
    c.info.month = 0;
    c.info.day = 7;
    c.info.hours = 14;
    c.info.minutes = 3;
    c.info.seconds = 0;
    c.languages = languages;
    return c;
}

Package basicPackage(quint32 uid, const QString &name, const std::vector<quint32> &languages)
{
    Package p;
    p.controller = basicController(uid, name, languages);
    // One empty unit is there from the start, so a package without files still has a data unit.
    p.data.resize(1);
    return p;
}

// Leaves the description's hash and length unset until setPacked is called. The returned reference
// lasts only until another file is added to the block, which can move its list.
FileDescription &addUnpackedFile(InstallBlock &block, DataUnit &unit, const QString &target,
                                 const QByteArray &content, quint32 operation, quint32 options, bool deflate)
{
    unit.files.push_back(FileData{content, deflate, {}});
    FileDescription f;
    f.target = target;
    f.operation = operation;
    f.options = options;
    f.hashAlgorithm = 1;
    f.uncompressedLength = quint64(content.size());
    // The index counts within this unit, so it is taken after the file has been added: the first
    // file gets 0.
    f.fileIndex = quint32(unit.files.size() - 1);
    block.files.push_back(f);
    return block.files.back();
}

// The description and the data must belong to the same file. A raw file keeps no second copy,
// since its bytes are already the stored form, but its length still comes from stored.
void setPacked(FileDescription &description, FileData &data, const QByteArray &stored, const QByteArray &sha1)
{
    if (data.deflate)
        data.storedBytes = stored;
    description.hash = sha1;
    description.length = quint64(stored.size());
}

FileDescription &addFile(InstallBlock &block, DataUnit &unit, const QString &target, const QByteArray &content,
                         quint32 operation, quint32 options, bool deflate)
{
    FileDescription &f = addUnpackedFile(block, unit, target, content, operation, options, deflate);
    const sis::PackedFile p = sis::packFile(content, deflate, true);
    // The data just added is the unit's last entry, so back() is the partner of the new
    // description.
    setPacked(f, unit.files.back(), p.stored, p.sha1);
    return f;
}

namespace {

Expression valueLeaf(quint32 op, quint32 value)
{
    Expression e;
    e.op = op;
    e.value = value;
    return e;
}

Expression textLeaf(quint32 op, const QString &text)
{
    Expression e;
    e.op = op;
    e.hasText = true;
    e.text = text;
    return e;
}

} // namespace

Expression number(quint32 n)
{
    return valueLeaf(OpNumber, n);
}

Expression variable(quint32 attribute)
{
    return valueLeaf(OpVariable, attribute);
}

Expression option(quint32 n)
{
    return valueLeaf(OpOption, n);
}

Expression exists(const QString &path)
{
    return textLeaf(OpExists, path);
}

Expression text(const QString &s)
{
    return textLeaf(OpString, s);
}

// The left operand becomes the first child and the right one the second; that order is all that
// tells them apart when written.
Expression compare(quint32 op, Expression left, Expression right)
{
    Expression e;
    e.op = op;
    e.children.push_back(std::move(left));
    e.children.push_back(std::move(right));
    return e;
}

Expression logical(quint32 op, Expression left, Expression right)
{
    return compare(op, std::move(left), std::move(right));
}

Expression negate(Expression operand)
{
    Expression e;
    e.op = OpNot;
    e.children.push_back(std::move(operand));
    return e;
}

Expression languageIs(quint32 language)
{
    return compare(OpEqual, variable(kLanguageVariable), number(language));
}

// Fills in conditions only; the bodies are left for the caller. Languages 1, 2 and 3 give an If on
// 1 and branches on 2 and 3, and withElse adds a third branch.
IfBlock languageBlock(const std::vector<quint32> &languages, bool withElse)
{
    IfBlock b;
    // With no language there is no condition to start from, so a default block is returned and
    // withElse has no effect.
    if (languages.empty())
        return b;
    b.condition = languageIs(languages.front());
    for (std::size_t i = 1; i < languages.size(); ++i) {
        ElseIfBranch br;
        br.condition = languageIs(languages[i]);
        b.elseIfs.push_back(br);
    }
    if (withElse) {
        ElseIfBranch br;
        // NOT 0 holds for any language, so this branch has to come after those that test for one.
        br.condition = negate(number(0));
        b.elseIfs.push_back(br);
    }
    return b;
}

} // namespace sisx::writer
