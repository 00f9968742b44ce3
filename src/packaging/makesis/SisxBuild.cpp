#include "packaging/makesis/Builder.h"

#include "platform/MemoryReuse.h"
#include "sis/common/Deflate.h"
#include "sis/sisx/SisxCodec.h"
#include "sis/sisx/SisxParser.h"
#include "sis/sisx/SisxReader.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

// The Symbian 9 package: its controller, blocks, files and embedded
// packages written as the Symbian 9 reader reads them back.

namespace makesis {

// The nodes of a stored Symbian 9 condition, as the reader counts them.
qint64 expressionNodes(const sisx::Expression &e)
{
    qint64 n = 1;
    for (const sisx::Expression &c : e.children)
        n += expressionNodes(c);
    return n;
}

// The condition nodes a Symbian 9 node of the script is stored with: an
// IF's or ELSEIF's condition, an ELSE's "NOT 0", a language-dependent
// file's test of each language (`copies`). A condition that does not parse
// is refused later, with its line, and counts nothing here.
qint64 storedConditionNodes(EntryKind kind, const QString &statement, qint64 copies)
{
    switch (kind) {
    case EntryKind::If:
    case EntryKind::ElseIf: {
        const ConditionParse p = parseCondition(conditionOfLine(statement), 1);
        return p.ok ? expressionNodes(toSisx(p.root)) : 0;
    }
    case EntryKind::Else:
        return expressionNodes(sisx::writer::negate(sisx::writer::number(0)));
    default:
        break;
    }
    const FileNode f = fileNode(kind);
    if (!f.languageDependent || f.embedded || fileStatement(statement, true).options.kind == FileKind::Null)
        return 0;
    return copies * expressionNodes(sisx::writer::languageIs(0));
}

namespace {

constexpr quint32 kSisxUid1 = 0x10201A7A;
// The capability set an executable's own image header declares, as a
// Symbian 9 file description stores it: the header's two words at 0x88,
// a zero upper word left out. Only an EKA2 EXE or DLL image (UID1
// 0x1000007A or 0x10000079, "EPOC" at 0x10) declares any; an image that
// declares none, like every other file, gets no capability field.
std::optional<QByteArray> imageCapabilities(const QByteArray &file)
{
    constexpr qint64 kCapabilities = 0x88;
    if (file.size() < kCapabilities + 8)
        return std::nullopt;
    const quint32 uid1 = sisx::word32(file, 0);
    if ((uid1 != 0x1000007A && uid1 != 0x10000079) || file.mid(0x10, 4) != QByteArrayLiteral("EPOC"))
        return std::nullopt;
    const quint32 low = sisx::word32(file, kCapabilities);
    const quint32 high = sisx::word32(file, kCapabilities + 4);
    if (low == 0 && high == 0)
        return std::nullopt;
    return file.mid(kCapabilities, high == 0 ? 4 : 8);
}
quint32 sisxOperation(FileKind k)
{
    switch (k) {
    case FileKind::Text: return 4;
    case FileKind::Run:
    case FileKind::Mime: return 2;
    case FileKind::Null: return 8;
    default: return 1;
    }
}

quint32 sisxOptions(const FileOptions &o)
{
    if (o.kind == FileKind::Text) {
        // TC, TS, TA, TE; continue is 0x200, as real packages store it.
        static const quint32 text[] = {0x200, 0x400, 0x800, 0x1000};
        return text[o.textOption];
    }
    if (o.kind != FileKind::Run && o.kind != FileKind::Mime)
        return 0;
    quint32 v = o.kind == FileKind::Mime ? 0x08 : 0;
    static const quint32 when[] = {0, 0x02, 0x04, 0x06};
    if (o.kind == FileKind::Run)
        v |= when[o.runWhen];
    if (o.runWaitEnd)
        v |= 0x10;
    if (o.runSendEnd)
        v |= 0x20;
    return v;
}
void countExpression(const sisx::Expression &e, ReaderCounts &r)
{
    r.expressionNodes += expressionNodes(e);
}

void countController(const sisx::Controller &c, ReaderCounts &r);

void countBlock(const sisx::InstallBlock &b, ReaderCounts &r);

void countIf(const sisx::IfBlock &i, ReaderCounts &r)
{
    countExpression(i.condition, r);
    countBlock(i.body, r);
    for (const sisx::ElseIfBranch &br : i.elseIfs) {
        countExpression(br.condition, r);
        countBlock(br.body, r);
    }
}

void countBlock(const sisx::InstallBlock &b, ReaderCounts &r)
{
    r.files += qint64(b.files.size());
    for (const sisx::Controller &c : b.controllers)
        countController(c, r);
    for (const sisx::IfBlock &i : b.ifs)
        countIf(i, r);
}

void countController(const sisx::Controller &c, ReaderCounts &r)
{
    ++r.controllers;
    if (c.logo)
        ++r.files;
    countBlock(c.install, r);
}
} // namespace

void Builder::buildSisx()
{
    using namespace sisx;
    sisx::writer::Package &pkg = sisxPackage;
    Controller &c = pkg.controller;
    c.info.uid = uid;
    c.info.names = names;
    c.info.version = Version{qint32(major), qint32(minor), qint32(build)};
    const QDateTime now = in.builtAt ? in.builtAt->toUTC() : QDateTime::currentDateTimeUtc();
    c.info.year = now.date().year();
    c.info.month = now.date().month() - 1;
    c.info.day = now.date().day();
    c.info.hours = now.time().hour();
    c.info.minutes = now.time().minute();
    c.info.seconds = now.time().second();
    static const char *const types[] = {"SA", "SP", "PU", "PA", "PP"};
    static const char *const longTypes[] = {"SISAPP", "SISPATCH", "PARTIALUPGRADE", "PREINSTALLEDAPP",
                                            "PREINSTALLEDPATCH"};
    c.info.installType = 0;
    for (int k = 0; k < 5; ++k)
        if (type == QLatin1String(types[k]) || type == QLatin1String(longTypes[k]))
            c.info.installType = quint8(k);
    c.info.installFlags = shutdown ? 0x01 : 0;
    c.languages = languages;
    // NC stores the controller as it is, as the files: a package read back
    // says NC exactly when its controller is stored, so its script builds
    // the package it came from.
    pkg.compressController = !noCompress;
    pkg.unit(0);
    packer = std::make_unique<sis::FilePacker>(in.packThreads);

    bool localizedVendors = false;
    for (const Node &n : nodes) {
        switch (n.kind) {
        case EntryKind::LocalizedVendor: {
            // Names that are all empty are no names: a package without
            // localized vendor names is read back as one empty name per
            // language, and is stored again as it was.
            const QStringList names = groupNames(insideBraces(statementOf(n)));
            localizedVendors = true;
            c.info.vendorNames.clear();
            if (std::any_of(names.begin(), names.end(), [](const QString &v) { return !v.isEmpty(); }))
                c.info.vendorNames = names;
            break;
        }
        case EntryKind::UniqueVendor:
            c.info.uniqueVendor = quotedTexts(statementOf(n)).value(0);
            break;
        case EntryKind::OptionList:
            for (const QStringList &names : optionGroups(statementOf(n)))
                c.options.push_back(names);
            break;
        case EntryKind::Dependency:
        case EntryKind::ProductId: {
            const DependencyFields f = dependencyFields(statementOf(n));
            if (!dependencyFits(indexOf(n), f, FieldWidth::Signed32, FieldWidth::Signed32))
                break;
            Dependency d;
            d.uid = f.uid;
            d.from = Version{qint32(f.major), qint32(f.minor), qint32(f.build)};
            if (f.to)
                d.to = Version{qint32((*f.to)[0]), qint32((*f.to)[1]), qint32((*f.to)[2])};
            d.names = f.names;
            (statementOf(n).trimmed().startsWith(u'[') ? c.targetDevices : c.dependencies).push_back(d);
            break;
        }
        case EntryKind::Properties:
        case EntryKind::Capabilities:
            if (const auto pairs = keyValuePairs(statementOf(n)))
                for (const auto &[k, v] : *pairs) {
                    if (fits(indexOf(n), k, FieldWidth::Word32, QStringLiteral("the property key"))
                        && fits(indexOf(n), v, FieldWidth::Word32, QStringLiteral("the property value")))
                        c.properties.push_back({qint32(k), qint32(v)});
                }
            else
                error(indexOf(n), QStringLiteral("a property is not written as key=value"));
            break;
        case EntryKind::Logo: {
            const QStringList q = quotedTexts(statementOf(n));
            if (!checkTarget(indexOf(n), PhoneTargetKind::ShownFile, q.value(2)))
                break;
            if (const auto bytes = readSource(indexOf(n), q.value(0))) {
                Logo logo;
                sisx::InstallBlock scratch;
                sisx::writer::addUnpackedFile(scratch, pkg.unit(0), q.value(2), *bytes, 1, 0, !noCompress);
                tickets.resize(pkg.unit(0).files.size(), kNoTicket);
                tickets.back() = packer->add(*bytes, !noCompress, true);
                takePacked(scratch);
                logo.file = scratch.files.back();
                logo.file.mime = q.value(1);
                c.logo = logo;
            }
            break;
        }
        default:
            break;
        }
    }
    if (!localizedVendors)
        for (std::size_t k = 0; k < languages.size(); ++k)
            c.info.vendorNames << c.info.uniqueVendor;
    // The controller is written as the script is walked: its install block
    // is never held as a model of a node each. Its buffer has room for a
    // little more than the nodes' bytes take (a condition line's about 64,
    // and up to about seven a character of its condition: sixteen a term of
    // "1 OR 1 OR ..."; a file's description about as much), so that it is
    // not copied as it grows: pages it does not fill are never touched. What
    // the compile and the checks freed (the compile's copy of the text and
    // its indexes, the lists' buffers outgrown) goes back first: this one
    // buffer could not reuse it, and a script of condition lines would
    // otherwise cost it beside the package.
    platform::giveBackFreedMemory();
    QByteArray controller;
    controller.reserve(qsizetype(nodes.size()) * 64 + nodeText.size() * 8 + 4096);
    const sisx::writer::OpenField field = sisx::writer::openField(controller, TController);
    sisx::writer::appendControllerHead(controller, c);
    sisxBlock(children(0), controller);
    sisx::writer::appendControllerTail(controller, c);
    sisx::writer::closeField(controller, field);
    if (!out.errors.empty() || !checkReaderCounts(c))
        return;
    releaseWalk();
    if (in.stub) {
        out.sis = std::move(controller);
        return;
    }
    out.sis = sisx::writer::encodeSisx(pkg, controller);
}

void Builder::sisxCondition(const sisx::Expression &e, QByteArray &into)
{
    written.expressionNodes += expressionNodes(e);
    sisx::writer::appendExpression(into, e);
}

// The block's field, written onto the end of `into` as its items are
// walked: each If element as it is met, with its body and branches inside
// it; the block's files and packages, found on the way, are put in front of
// them at the end. No node of a script of condition lines is kept beyond
// its own bytes.
void Builder::sisxBlock(std::span<const int> items, QByteArray &into)
{
    namespace w = sisx::writer;
    const w::OpenField field = w::openField(into, sisx::TInstallBlock);
    const qsizetype head = into.size();
    // A block of condition lines alone (the blocks of a deep nest of IFs)
    // has no files or packages: their empty arrays go first, and what the
    // blocks inside it wrote is never moved to put them there.
    const bool holdsFiles = std::any_of(items.begin(), items.end(), [&](int i) {
        const FileNode f = fileNode(node(i).kind);
        return f.file || f.embedded || node(i).kind == EntryKind::EmbeddedSis
               || node(i).kind == EntryKind::LangEmbeddedSis;
    });
    if (!holdsFiles)
        w::appendFilesAndControllers(into, sisx::InstallBlock());
    const w::OpenField ifs = w::openArray(into, sisx::TIf);
    sisx::InstallBlock block; // its files and packages
    // The If element open, and its array of ElseIf branches.
    std::optional<w::OpenField> open, branches;
    const auto closeIf = [&] {
        if (!open)
            return;
        w::closeField(into, *branches);
        w::closeField(into, *open);
        open.reset();
        branches.reset();
    };
    for (int i : items) {
        const Node &n = node(i);
        switch (n.kind) {
        case EntryKind::If:
            if (auto c = condition(n)) {
                closeIf();
                open = w::openElement(into);
                sisxCondition(toSisx(*c), into);
                sisxBlock(children(indexOf(n)), into);
                branches = w::openArray(into, sisx::TElseIf);
            }
            break;
        case EntryKind::ElseIf:
        case EntryKind::Else: {
            if (!open) {
                error(indexOf(n), QStringLiteral("ELSEIF or ELSE without IF"));
                break;
            }
            sisx::Expression c;
            if (n.kind == EntryKind::Else) {
                c = sisx::writer::negate(sisx::writer::number(0));
            } else if (auto parsed = condition(n)) {
                c = toSisx(*parsed);
            } else {
                break;
            }
            const w::OpenField branch = w::openElement(into);
            sisxCondition(c, into);
            sisxBlock(children(indexOf(n)), into);
            w::closeField(into, branch);
            break;
        }
        case EntryKind::EndIf:
            closeIf();
            break;
        case EntryKind::EmbeddedSis:
        case EntryKind::LangEmbeddedSis:
            sisxEmbedded(n, block);
            break;
        default:
            sisxFile(n, block);
            // A language-dependent file's block of its own.
            for (sisx::IfBlock &b : block.ifs) {
                closeIf();
                countIf(b, written);
                takePacked(b.body);
                for (sisx::ElseIfBranch &br : b.elseIfs)
                    takePacked(br.body);
                const w::OpenField e = w::openElement(into);
                w::appendIfValue(into, b);
                w::closeField(into, e);
            }
            block.ifs.clear();
            break;
        }
    }
    closeIf();
    w::closeField(into, ifs);
    written.files += qint64(block.files.size());
    for (const sisx::Controller &c : block.controllers)
        countController(c, written);
    if (holdsFiles) {
        takePacked(block);
        QByteArray filesAndPackages;
        w::appendFilesAndControllers(filesAndPackages, block);
        into.insert(head, filesAndPackages);
    }
    w::closeField(into, field);
}

void Builder::takePacked(sisx::FileDescription &d)
{
    // A file still being packed has no hash yet (a removed file has the
    // hash of nothing, and no data).
    if (!d.hash.isEmpty() || d.fileIndex >= tickets.size() || tickets[d.fileIndex] == kNoTicket)
        return;
    const sis::PackedFile p = packer->take(tickets[d.fileIndex]);
    tickets[d.fileIndex] = kNoTicket;
    sisx::writer::setPacked(d, sisxPackage.unit(0).files[d.fileIndex], p.stored, p.sha1);
}

void Builder::takePacked(sisx::InstallBlock &block)
{
    for (sisx::FileDescription &d : block.files)
        takePacked(d);
    for (sisx::IfBlock &i : block.ifs) {
        takePacked(i.body);
        for (sisx::ElseIfBranch &br : i.elseIfs)
            takePacked(br.body);
    }
}

void Builder::sisxFile(const Node &n, sisx::InstallBlock &block)
{
    const FileNode kind = fileNode(n.kind);
    if (!kind.file || kind.embedded)
        return;
    const bool languageDependent = kind.languageDependent;
    const std::optional<FileStatement> read = readFileStatement(n, languageDependent);
    if (!read)
        return;
    const FileStatement &f = *read;
    // A plain language-dependent file is stored with operation 0, as real
    // packages carry it inside their language blocks.
    const quint32 op = languageDependent && f.options.kind == FileKind::Install ? 0 : sisxOperation(f.options.kind);
    const quint32 options = sisxOptions(f.options);
    if (!checkTarget(indexOf(n), f))
        return;
    if (f.options.kind == FileKind::Null) {
        sisx::FileDescription d;
        d.target = f.target;
        d.operation = op;
        d.hash = QByteArray::fromHex("da39a3ee5e6b4b0d3255bfef95601890afd80709");
        block.files.push_back(d);
        return;
    }
    if (languageDependent && f.sources.size() != qsizetype(languages.size())) {
        error(indexOf(n), QStringLiteral("the number of source files does not match the number of languages"));
        return;
    }
    auto add = [&](sisx::InstallBlock &into, const QString &source) {
        const auto bytes = readSource(indexOf(n), source);
        if (!bytes)
            return;
        sisx::writer::DataUnit &unit = sisxPackage.unit(0);
        sisx::FileDescription &d =
            sisx::writer::addUnpackedFile(into, unit, f.target, *bytes, op, options, !noCompress);
        tickets.resize(unit.files.size(), kNoTicket);
        tickets.back() = packer->add(*bytes, !noCompress, true);
        d.mime = f.options.mime;
        if (const std::optional<QByteArray> caps = imageCapabilities(*bytes)) {
            d.hasCapabilities = true;
            d.capabilityBytes = *caps;
            d.capabilities = sisx::word32(*caps, 0);
        }
        packed();
    };
    if (!languageDependent) {
        add(block, f.sources.front());
        return;
    }
    sisx::IfBlock lb = sisx::writer::languageBlock(languages);
    add(lb.body, f.sources[0]);
    for (std::size_t k = 1; k < languages.size(); ++k)
        add(lb.elseIfs[k - 1].body, f.sources[qsizetype(k)]);
    block.ifs.push_back(std::move(lb));
}

namespace {

// The controller and data units of a Symbian 9 SIS file, as stored.
struct EmbeddedSisx
{
    sisx::Controller controller;
    std::vector<sisx::writer::DataUnit> units;
};

// What a deflated field inflates to. Its stated size is checked before
// anything is allocated: against the cap, and against what its stored
// bytes can give at all (deflate makes at most 1032 bytes of one), so
// that a few hostile bytes stating gigabytes cost nothing.
std::optional<QByteArray> inflateAll(const QByteArray &stored, quint64 size, quint64 cap)
{
    constexpr quint64 kMaxDeflateRatio = 1032;
    if (size > cap || size > quint64(stored.size()) * kMaxDeflateRatio || size > (quint64(1) << 31))
        return std::nullopt;
    QByteArray out(qsizetype(size), '\0');
    uLongf len = uLongf(size);
    if (uncompress(reinterpret_cast<Bytef *>(out.data()), &len, reinterpret_cast<const Bytef *>(stored.constData()),
                   uLong(stored.size())) != Z_OK || len != size)
        return std::nullopt;
    return out;
}

// A Compressed field's value at [value, end): algorithm, size, data. What
// it holds may not pass the cap.
std::optional<sisx::writer::FileData> compressedValue(const QByteArray &b, qint64 value, qint64 end,
                                                      quint64 cap = std::numeric_limits<quint64>::max())
{
    if (end - value < 12)
        return std::nullopt;
    const quint32 algorithm = sisx::word32(b, value);
    const quint64 size = sisx::word64(b, value + 4);
    if (quint64(end - value - 12) > cap)
        return std::nullopt;
    const QByteArray stored = b.mid(value + 12, end - value - 12);
    sisx::writer::FileData f;
    if (algorithm == 0) {
        f.deflate = false;
        f.bytes = stored;
        return f;
    }
    const auto raw = inflateAll(stored, size, cap);
    if (!raw)
        return std::nullopt;
    f.deflate = true;
    f.bytes = *raw;
    f.storedBytes = stored;
    return f;
}

// Why the reader the explorer uses refuses an embedded Symbian 9 file, or
// reads its data area only in part ("" when it reads it whole).
QString sisxReadFault(const QByteArray &bytes)
{
    sisx::SisxReadInput r;
    r.bytes = bytes;
    r.filePath = QStringLiteral("/embedded.sis");
    r.explore = true;
    r.outputRoot = QStringLiteral("/");
    r.checkFileData = true;
    const sisx::SisxReadResult got = sisx::readSisx(r);
    if (got.outcome == sisx::SisxOutcome::Read && !got.dataAreaDamaged)
        return {};
    if (!got.damage.isEmpty())
        return got.damage;
    if (!got.warnings.isEmpty())
        return got.warnings.front();
    return QStringLiteral("our reader cannot read it");
}

std::optional<EmbeddedSisx> readEmbeddedSisx(const QByteArray &b)
{
    using sisx::FieldHeader;
    if (sisx::word32(b, 0) != kSisxUid1)
        return std::nullopt;
    FieldHeader contents;
    if (!sisx::readFieldHeader(b, 16, b.size(), contents) || contents.type != sisx::TContents)
        return std::nullopt;
    EmbeddedSisx e;
    bool haveController = false;
    qint64 pos = contents.value;
    while (pos < contents.valueEnd) {
        FieldHeader h;
        if (!sisx::readFieldHeader(b, pos, contents.valueEnd, h))
            return std::nullopt;
        if (h.type == sisx::TCompressed && !haveController) {
            // The readers' cap on a controller.
            const auto raw = compressedValue(b, h.value, h.valueEnd, sisx::kMaxControllerSize);
            FieldHeader ch;
            if (!raw || !sisx::readFieldHeader(raw->bytes, 0, raw->bytes.size(), ch) || ch.type != sisx::TController)
                return std::nullopt;
            sisx::ParseError err;
            if (!sisx::parseController(raw->bytes, ch.value, ch.valueEnd, e.controller, err))
                return std::nullopt;
            haveController = true;
        } else if (h.type == sisx::TData) {
            // Array of DataUnit, each an array of FileData elements holding a
            // Compressed field.
            FieldHeader units;
            if (!sisx::readFieldHeader(b, h.value, h.valueEnd, units) || units.type != sisx::TArray)
                return std::nullopt;
            qint64 u = units.value + 4;
            while (u < units.valueEnd) {
                FieldHeader unit;
                if (!sisx::readElementHeader(b, u, units.valueEnd, unit))
                    return std::nullopt;
                sisx::writer::DataUnit du;
                FieldHeader files;
                if (unit.valueEnd > unit.value) {
                    if (!sisx::readFieldHeader(b, unit.value, unit.valueEnd, files) || files.type != sisx::TArray)
                        return std::nullopt;
                    qint64 f = files.value + 4;
                    while (f < files.valueEnd) {
                        FieldHeader fe, cf;
                        if (!sisx::readElementHeader(b, f, files.valueEnd, fe)
                            || !sisx::readFieldHeader(b, fe.value, fe.valueEnd, cf))
                            return std::nullopt;
                        const auto data = compressedValue(b, cf.value, cf.valueEnd);
                        if (!data)
                            return std::nullopt;
                        du.files.push_back(*data);
                        f = sisx::align4(fe.valueEnd);
                    }
                }
                e.units.push_back(std::move(du));
                u = sisx::align4(unit.valueEnd);
            }
        }
        pos = sisx::align4(h.valueEnd);
    }
    if (!haveController)
        return std::nullopt;
    return e;
}

// How deep condition blocks and embedded packages reach below a block (the
// reader bounded both when it read an embedded package).
void reachOf(const sisx::InstallBlock &b, int ifs, int embeds, int &maxIfs, int &maxEmbeds)
{
    maxIfs = std::max(maxIfs, ifs);
    maxEmbeds = std::max(maxEmbeds, embeds);
    for (const sisx::Controller &c : b.controllers)
        reachOf(c.install, ifs, embeds + 1, maxIfs, maxEmbeds);
    for (const sisx::IfBlock &i : b.ifs) {
        reachOf(i.body, ifs + 1, embeds, maxIfs, maxEmbeds);
        for (const sisx::ElseIfBranch &br : i.elseIfs)
            reachOf(br.body, ifs + 1, embeds, maxIfs, maxEmbeds);
    }
}

} // namespace

// The reader's bounds on a whole file, checked on the controller as built
// (its nesting is already bounded, so the count's walk is too).
bool Builder::checkReaderCounts(const sisx::Controller &c)
{
    // The blocks were counted as they were written.
    ReaderCounts r = written;
    countController(c, r);
    const sisx::ParseLimits limits;
    const struct { qint64 count; int limit; const char *what; } checks[] = {
        {r.controllers, limits.maxControllers, "packages"},
        {r.files, limits.maxFileDescriptions, "file descriptions"},
        {r.expressionNodes, limits.maxExpressionNodes, "condition nodes"},
    };
    for (const auto &check : checks) {
        if (check.count > check.limit) {
            addError({0, QStringLiteral("the package holds more %1 than the SIS readers take (%2)")
                                         .arg(QLatin1String(check.what))
                                         .arg(check.limit)});
            return false;
        }
    }
    return true;
}

void Builder::sisxEmbedded(const Node &n, sisx::InstallBlock &block)
{
    const std::optional<EmbeddedStatement> read = readEmbeddedStatement(n);
    if (!read)
        return;
    const quint32 expectedUid = read->uid;
    for (const QString &source : read->sources) {
        const auto bytes = readSource(indexOf(n), source);
        if (!bytes)
            return;
        auto e = readEmbeddedSisx(*bytes);
        // A Symbian 9 file our reader refuses is said to be damaged, and why
        // (data that does not inflate, say), not to be some other file.
        const QString why = sisxReadFault(*bytes);
        if (!e && (why.isEmpty() || sisx::word32(*bytes, 0) != kSisxUid1)) {
            error(indexOf(n), QStringLiteral("the embedded file \"%1\" is no Symbian 9 SIS file").arg(source));
            return;
        }
        if (!why.isEmpty()) {
            error(indexOf(n), QStringLiteral("the embedded SIS file \"%1\" is damaged: %2").arg(source, why));
            return;
        }
        if (e->controller.info.uid != expectedUid) {
            error(indexOf(n), QStringLiteral("the embedded SIS file's UID differs from the statement's"));
            return;
        }
        // The reader counts condition blocks across packages, and packages
        // inside packages from the main one (1) down.
        int ifs = 0, embeds = 0;
        reachOf(e->controller.install, 0, 0, ifs, embeds);
        if (blocks[std::size_t(indexOf(n) - 1)] + ifs > maxBlockDepth()) {
            error(indexOf(n), QStringLiteral("the embedded SIS file's conditions would stand more than %1 deep")
                               .arg(maxBlockDepth()));
            return;
        }
        if (2 + embeds > sisx::kMaxEmbeddingDepth) {
            error(indexOf(n), QStringLiteral("the embedded SIS file's packages would be embedded more than %1 deep")
                               .arg(sisx::kMaxEmbeddingDepth));
            return;
        }
        // Data indexes of embedded controllers count from their parent's.
        e->controller.dataIndex = quint32(sisxPackage.data.size());
        for (auto &u : e->units)
            sisxPackage.data.push_back(std::move(u));
        block.controllers.push_back(std::move(e->controller));
        packed();
    }
}

} // namespace makesis
