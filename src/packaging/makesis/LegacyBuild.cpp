#include "packaging/makesis/Builder.h"

#include "platform/MemoryReuse.h"
#include "sis/common/Deflate.h"
#include "sis/legacy/LegacySisReader.h"
#include "sis/sisx/SisxCodec.h"

#include <algorithm>

// The older-format package: its records in the reverse order of the
// script, as the older reader reads them back.

namespace makesis {

namespace {

quint32 legacyKind(FileKind k)
{
    switch (k) {
    case FileKind::Text: return 1;
    case FileKind::Run: return 3;
    case FileKind::Null: return 4;
    case FileKind::Mime: return 5;
    default: return 0;
    }
}

quint32 legacyDetails(const FileOptions &o)
{
    if (o.kind == FileKind::Text)
        return quint32(o.textOption);
    if (o.kind != FileKind::Run && o.kind != FileKind::Mime)
        return 0;
    quint32 v = o.kind == FileKind::Run && o.runWhen > 0 ? quint32(o.runWhen - 1) : 0;
    if (o.runWaitEnd)
        v |= 0x200;
    else if (o.runSendEnd)
        v |= 0x100;
    return v;
}
// Everything kept per language (and the options of a list) is stored in
// the reverse order of the script, as the records are.
template <typename T>
T reversed(T list)
{
    std::reverse(list.begin(), list.end());
    return list;
}

} // namespace

void Builder::buildLegacy()
{
    lw::Package &p = legacyPackage;
    p.release = 6;
    p.uid1 = uid;
    p.options = quint16((unicodeNames ? 0x0001 : 0) | (noCompress ? 0x0008 : 0) | (shutdown ? 0x0010 : 0));
    static const char *const types[] = {"SA", "SY", "SO", "SC", "SP", "SU"};
    static const char *const longTypes[] = {"SISAPP", "SISSYSTEM", "SISOPTION", "SISCONFIG", "SISPATCH", "SISUPGRADE"};
    p.type = 0;
    for (int k = 0; k < 6; ++k)
        if (type == QLatin1String(types[k]) || type == QLatin1String(longTypes[k]))
            p.type = quint16(k);
    p.major = quint16(major);
    p.minor = quint16(minor);
    p.variant = quint32(build);
    p.languages.clear();
    for (quint32 l : languages)
        p.languages.push_back(quint16(l));
    p.languages = reversed(p.languages);
    p.componentNames = reversed(names);
    for (const QString &name : names)
        checkName(headerNode, name);

    // Counted as written, so that each refused line names its own count.
    qint64 dependencies = 0;
    for (const Node &n : nodes) {
        if (n.kind == EntryKind::Dependency || n.kind == EntryKind::ProductId) {
            const DependencyFields f = dependencyFields(statementOf(n));
            if (!fits(indexOf(n), ++dependencies, FieldWidth::Unsigned16, QStringLiteral("the number of dependencies"))
                || !dependencyFits(indexOf(n), f, FieldWidth::Unsigned16, FieldWidth::Unsigned32))
                continue;
            lw::Requisite r;
            r.uid = f.uid;
            r.major = quint16(f.major);
            r.minor = quint16(f.minor);
            r.variant = quint32(f.build);
            r.names = reversed(f.names);
            for (const QString &name : r.names)
                checkName(indexOf(n), name);
            p.requisites.push_back(r);
        } else if (n.kind == EntryKind::Capabilities || n.kind == EntryKind::Properties) {
            if (const auto pairs = keyValuePairs(statementOf(n)))
                for (const auto &[k, v] : *pairs) {
                    if (fits(indexOf(n), k, FieldWidth::Word32, QStringLiteral("the capability key"))
                        && fits(indexOf(n), v, FieldWidth::Word32, QStringLiteral("the capability value"))
                        && fits(indexOf(n), qint64(p.capabilities.size()) + 1, FieldWidth::Unsigned16,
                                QStringLiteral("the number of capabilities")))
                        p.capabilities.push_back({quint32(k), quint32(v)});
                    else
                        break;
                }
            else
                error(indexOf(n), QStringLiteral("a capability is not written as key=value"));
        } else if (n.kind == EntryKind::Signature && out.signature) {
            // One signature block only: a second line would be dropped
            // without a word, its key never checked.
            error(indexOf(n), QStringLiteral("a package takes one signature line; the one on line %1 is taken")
                               .arg(out.signature->line));
        } else if (n.kind == EntryKind::Signature && !in.stub) {
            // A stub is never signed: its signature field stays 0 rather
            // than point at a block that is not written.
            out.signature = signatureRequest(statementOf(n), in.pkgFolder, lineOf(indexOf(n)));
        }
    }

    // A condition line's record is made again as the writer comes to it,
    // from its node: held, it would take the room of a file's record, many
    // times its line. Room for every other record once (a file line's
    // record holds its data and names: a list copied as it grows would
    // hold them twice).
    std::vector<int> order;
    std::vector<lw::Record> records;
    order.reserve(std::size_t(std::count_if(nodes.begin(), nodes.end(),
                                            [](const Node &n) { return isLegacyRecord(n.kind); })));
    records.reserve(std::size_t(std::count_if(nodes.begin(), nodes.end(), [](const Node &n) {
        return isLegacyRecord(n.kind) && !isConditionKind(n.kind);
    })));
    legacyRecords(children(0), order, records);
    if (!out.errors.empty())
        return;
    releaseWalk();
    // What the compile, the checks and the walk freed goes back before the
    // file is written: its buffer could not reuse it.
    platform::giveBackFreedMemory();
    // Records are stored in the reverse order of the script.
    p.recordSource = lw::Package::RecordSource{
        order.size(), [&](std::size_t i) { return legacyRecord(order[order.size() - 1 - i], records); }};
    quint64 space = 0;
    int fileRecords = 0;
    for (lw::Record &r : records) {
        if (auto *f = std::get_if<lw::FileRecord>(&r)) {
            ++fileRecords;
            for (QByteArray &b : f->blocks) {
                space += quint64(b.size());
                if (in.stub)
                    b.clear();
            }
        }
    }
    if (in.stub) {
        p.installFiles = quint16(fileRecords);
        p.installedSpace = 0;
    } else {
        p.installedSpace = quint32(std::min<quint64>(space, 0xFFFFFFFFu));
    }
    // The signature field names where the block will start.
    p.signatureFollows = out.signature.has_value();
    p.packThreads = in.packThreads;
    out.sis = lw::writeLegacySis(p);
    p.recordSource.reset();
    if (quint64(out.sis.size()) > std::numeric_limits<quint32>::max())
        addError({0, QStringLiteral("the package is larger than an older-format package holds (4 GiB)")});
}

void Builder::legacyRecords(std::span<const int> items, std::vector<int> &order, std::vector<lw::Record> &records)
{
    for (int i : items) {
        const Node &n = node(i);
        switch (n.kind) {
        case EntryKind::If:
        case EntryKind::ElseIf:
            if (condition(n)) {
                order.push_back(i);
                legacyRecords(children(indexOf(n)), order, records);
            }
            break;
        case EntryKind::Else:
            order.push_back(i);
            legacyRecords(children(indexOf(n)), order, records);
            break;
        case EntryKind::EndIf:
            order.push_back(i);
            break;
        case EntryKind::OptionList: {
            lw::OptionList o;
            for (const QStringList &names : reversed(optionGroups(statementOf(n))))
                o.options.push_back(reversed(names));
            for (const QStringList &names : o.options)
                for (const QString &name : names)
                    checkName(indexOf(n), name);
            order.push_back(-int(records.size()));
            records.push_back(o);
            break;
        }
        default: {
            const std::size_t before = records.size();
            legacyFile(n, records);
            if (records.size() > before)
                order.push_back(-int(before));
            break;
        }
        }
    }
}

lw::Record Builder::legacyRecord(int entry, const std::vector<lw::Record> &records) const
{
    if (entry <= 0)
        return records[std::size_t(-entry)];
    const Node &n = node(entry);
    switch (n.kind) {
    case EntryKind::If:
    case EntryKind::ElseIf: {
        // Parsed as the walk found it.
        const ConditionParse c = parseCondition(conditionOfLine(statementOf(n)), 0);
        return lw::Condition{n.kind == EntryKind::ElseIf, toLegacy(c.root)};
    }
    case EntryKind::Else:
        return lw::Else{};
    default:
        return lw::EndIf{};
    }
}

namespace {

// Why the reader the explorer uses refuses an embedded older-format file
// ("" when it reads it whole): a package the phone would take apart no
// better.
QString legacyReadFault(const QByteArray &bytes)
{
    sis::legacy::ReadOptions o;
    o.SisBaseName = QStringLiteral("embedded");
    o.outputFolder = QStringLiteral("/");
    const sis::legacy::LegacySisRead r = sis::legacy::readLegacySis(bytes, o);
    if (r.outcome != sis::legacy::ReadOutcome::Read)
        return r.damageReason.isEmpty() ? QStringLiteral("our reader cannot read it") : r.damageReason;
    // Our reader shows a name outside the file as none; other readers stop
    // there, or read what lies at the pointer.
    if (!r.fieldOutsideFile.isEmpty())
        return r.fieldOutsideFile;
    // The records read whole say nothing of the blocks they point to: each
    // must lie within the file and, compressed, inflate to its stated size.
    for (const sis::legacy::StoredBlockRow &b : r.storedBlocks) {
        if (b.outsideFile)
            return QStringLiteral("the stored data of file record %1 runs past the end of the file").arg(b.index);
        if (r.blocksCompressed && sis::legacy::storesData(b, true)
            && !sis::inflatesTo(QByteArrayView(bytes).sliced(b.offset, b.length), b.uncompress))
            return QStringLiteral("the stored data of file record %1 does not inflate to its stated size").arg(b.index);
    }
    return {};
}

// An older-format SIS file by its header: the format's third UID, and the
// fourth the checksum of the first three.
bool isLegacySis(const QByteArray &bytes)
{
    return bytes.size() >= 16 && sisx::word32(bytes, 8) == sis::legacy::kUid3OldFormat
        && sisx::word32(bytes, 12) == lw::uidChecksum(bytes.left(12));
}

} // namespace

void Builder::legacyFile(const Node &n, std::vector<lw::Record> &records)
{
    const FileNode kind = fileNode(n.kind);
    if (!kind.file)
        return;
    const bool languageDependent = kind.languageDependent;
    const bool embedded = kind.embedded;
    lw::FileRecord r;
    r.multiLanguage = languageDependent;
    QStringList sources;
    if (embedded) {
        const std::optional<EmbeddedStatement> read = readEmbeddedStatement(n);
        if (!read)
            return;
        sources = read->sources;
        r.kind = 2;
        r.details = read->uid;
    } else {
        const std::optional<FileStatement> read = readFileStatement(n, languageDependent);
        if (!read)
            return;
        const FileStatement &f = *read;
        if (!checkTarget(indexOf(n), f))
            return;
        r.kind = legacyKind(f.options.kind);
        r.details = legacyDetails(f.options);
        r.target = f.target;
        r.mime = f.options.mime;
        sources = f.sources;
        if (!checkName(indexOf(n), r.target))
            return;
    }
    // The blocks are stored last language first, and the readers name the
    // first block after the record's source: the source of that language.
    r.source = storedSourceName(sources.isEmpty() ? QString() : languageDependent ? sources.back() : sources.front());
    if (!checkName(indexOf(n), r.source))
        return;
    if (languageDependent && sources.size() != qsizetype(languages.size())) {
        error(indexOf(n), QStringLiteral("the number of source files does not match the number of languages"));
        return;
    }
    if (r.kind == 4) {
        r.blocks.push_back({});
        records.push_back(std::move(r));
        return;
    }
    for (const QString &source : sources) {
        const auto bytes = readSource(indexOf(n), source);
        if (!bytes)
            return;
        if (embedded && !isLegacySis(*bytes)) {
            error(indexOf(n), QStringLiteral("the embedded file \"%1\" is no SIS file of the older format").arg(source));
            return;
        }
        if (embedded && quint32(sisx::word32(*bytes, 0)) != r.details) {
            error(indexOf(n), QStringLiteral("the embedded SIS file's UID differs from the statement's"));
            return;
        }
        if (embedded) {
            if (const QString why = legacyReadFault(*bytes); !why.isEmpty()) {
                error(indexOf(n), QStringLiteral("the embedded SIS file \"%1\" is damaged: %2").arg(source, why));
                return;
            }
        }
        r.blocks.push_back(*bytes);
        packed();
    }
    r.blocks = reversed(r.blocks);
    records.push_back(std::move(r));
}

} // namespace makesis
