/*
 * Turns a Package into the bytes of an old-format SIS file by running the same build routine
 * twice. The tables hold absolute file positions, so the first run measures tables and names and
 * queues the data blocks for packing, and the second writes the real block positions. Both runs
 * must meet the same records, names and blocks in the same order, since blocks are matched by
 * sequence alone. The size functions and the writing code mirror each other and have to change
 * together. Checksums go in last, over the finished bytes.
 */
#include "sis/legacy/writer/LegacySisWriter.h"

#include "platform/TextCodec.h"
#include "sis/common/Deflate.h"
#include "sis/common/SisChecksums.h"

#include <vector>

namespace sis::legacy::writer {

namespace {

Expr valueNode(Expr::Kind kind, quint32 value)
{
    Expr e;
    e.kind = kind;
    e.value = value;
    return e;
}

Expr textNode(Expr::Kind kind, const QString &text)
{
    Expr e;
    e.kind = kind;
    e.text = text;
    return e;
}

} // namespace

Expr Expr::attribute(quint32 number)
{
    return valueNode(Kind::Attribute, number);
}
Expr Expr::number(quint32 value)
{
    return valueNode(Kind::Number, value);
}
Expr Expr::string(const QString &text)
{
    return textNode(Kind::String, text);
}
Expr Expr::exists(const QString &name)
{
    return textNode(Kind::Exists, name);
}
Expr Expr::devcap(quint32 value)
{
    return valueNode(Kind::DevCap, value);
}
Expr Expr::appcap(quint32 first, quint32 second)
{
    Expr e;
    e.kind = Kind::AppCap;
    e.value = first;
    e.value2 = second;
    return e;
}
// The operator is not checked and goes into the file as it is. 6, 7 and 11 are the words written
// for And, Or and Not, so a comparison has to stay within 0 to 5.
Expr Expr::compare(quint32 op, Expr left, Expr right)
{
    Expr e;
    e.kind = Kind::Compare;
    e.op = op;
    e.children.push_back(std::move(left));
    e.children.push_back(std::move(right));
    return e;
}
Expr Expr::andOf(Expr left, Expr right)
{
    // The 0 is a placeholder: writeExpr writes a fixed word for And and Or and does not look at
    // op.
    Expr e = compare(0, std::move(left), std::move(right));
    e.kind = Kind::And;
    return e;
}
Expr Expr::orOf(Expr left, Expr right)
{
    Expr e = compare(0, std::move(left), std::move(right));
    e.kind = Kind::Or;
    return e;
}
Expr Expr::notOf(Expr operand)
{
    Expr e;
    e.kind = Kind::Not;
    e.children.push_back(std::move(operand));
    return e;
}
Expr Expr::rawWord(quint32 word)
{
    return valueNode(Kind::RawWord, word);
}

// A position at the end appends, an earlier one patches in place, and one past the end fills the
// gap with zero bytes.
void putU32(QByteArray &bytes, qint64 pos, quint32 value)
{
    if (bytes.size() < pos + 4)
        bytes.resize(pos + 4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[pos + i] = char((value >> (8 * i)) & 0xFF);
}

void putU16(QByteArray &bytes, qint64 pos, quint16 value)
{
    if (bytes.size() < pos + 2)
        bytes.resize(pos + 2, '\0');
    bytes[pos] = char(value & 0xFF);
    bytes[pos + 1] = char(value >> 8);
}

namespace {

// A table of (length, position) or (first, second) pairs is stored as all
// the first words, then all the second words.
void putFirstsThenSeconds(QByteArray &out, const std::vector<std::pair<quint32, quint32>> &pairs)
{
    // Two names of 8 and 6 bytes stored from position 200 become the words 8, 6, 200, 208.
    for (const auto &p : pairs)
        putU32(out, out.size(), p.first);
    for (const auto &p : pairs)
        putU32(out, out.size(), p.second);
}

// Bytes that writeExpr will put out for the expression, its texts not counted because they go to
// the pool. Comparing an attribute with a number takes 4 + 12 + 12 = 28.
quint32 exprSize(const Expr &e)
{
    switch (e.kind) {
    case Expr::Kind::Compare:
    case Expr::Kind::And:
    case Expr::Kind::Or:
    case Expr::Kind::Not: {
        quint32 size = 4;
        for (const Expr &c : e.children)
            size += exprSize(c);
        return size;
    }
    case Expr::Kind::Exists:
    case Expr::Kind::DevCap:
        return 16;
    case Expr::Kind::AppCap:
        return 28;
    case Expr::Kind::String:
    case Expr::Kind::Attribute:
    case Expr::Kind::Number:
        return 12;
    case Expr::Kind::RawWord:
        return 4;
    }
    // Only a kind outside the enumeration gets here.
    return 4;
}

// Holds the state of a single write: afterwards it stays in second-pass mode with its blocks
// emptied, so each file needs a new object. The package is held by reference and has to outlive
// it.
class Layout {
public:
    explicit Layout(const Package &p) : m_p(p), m_packer(p.packThreads) {}

    QByteArray write();

private:
    bool release6() const { return m_p.release >= 6; }
    bool unicode() const { return (m_p.options & 0x0001) != 0; }
    quint32 languageCount() const { return quint32(m_p.languages.size()); }
    bool compress() const
    {
        // An explicit setting wins over both the release and the option bit, so it can compress a
        // release 5 file too.
        return m_p.compressBlocks.value_or(release6() && (m_p.options & 0x0008) == 0);
    }
    quint32 recordSize(const Record &r) const;
    std::size_t recordCount() const { return m_p.recordSource ? m_p.recordSource->count : m_p.records.size(); }
    // Calls f with each record in file order.
    template <typename F>
    void forEachRecord(F f) const
    {
        // A record source replaces the list even when its count is 0. Each build comes through
        // here twice, to add up sizes and to write, so the source is asked for a record four times
        // per file and has to give the same contents each time.
        if (!m_p.recordSource) {
            for (const Record &r : m_p.records)
                f(r);
            return;
        }
        for (std::size_t i = 0; i < m_p.recordSource->count; ++i)
            f(m_p.recordSource->at(i));
    }
    std::pair<quint32, quint32> addName(const QString &text, bool wide);
    std::pair<quint32, quint32> addData(const QByteArray &data);
    void putNames(QByteArray &out, const QStringList &names);
    void writeExpr(QByteArray &out, const Expr &e);
    QByteArray build(quint32 dataStart);

    const Package &m_p;
    QByteArray m_pool;
    quint32 m_poolStart = 0;
    quint32 m_dataStart = 0;
    quint32 m_dataSize = 0; // of the blocks added so far
    quint32 m_dataTotal = 0; // of them all (the second pass)
    bool m_secondPass = false;
    // The blocks are handed to the packer as the first pass meets them and
    // deflated on the machine's cores while it goes on; their stored forms
    // (in the order they are added) are taken before the second.
    sis::FilePacker m_packer;
    std::vector<std::size_t> m_tickets;
    std::vector<QByteArray> m_stored;
    std::size_t m_nextBlock = 0;
};

quint32 Layout::recordSize(const Record &r) const
{
    if (const auto *f = std::get_if<FileRecord>(&r)) {
        const quint32 n = f->multiLanguage ? languageCount() : 1;
        // The 28 bytes are type, kind, details and the length and position of source and target.
        // Each block adds a length and a position, in release 6 also its unpacked size, and the
        // MIME name adds 8 more. One block makes 48 bytes in release 6 and 36 in release 5.
        return 28 + (release6() ? 12 * n + 8 : 8 * n);
    }
    // Three options in two languages take 8 + 48 + 16 = 72 bytes, the last 16 being the four
    // closing words.
    if (const auto *o = std::get_if<OptionList>(&r))
        return 8 + 8 * languageCount() * quint32(o->options.size()) + 16;
    if (const auto *c = std::get_if<Condition>(&r))
        return 8 + (c->expr ? exprSize(*c->expr) : 0);
    if (const auto *raw = std::get_if<RawRecord>(&r))
        return quint32(raw->bytes.size());
    return 4;
}

// Returns the length in bytes, not characters, and the absolute file position: "Game" counts 8
// when wide and 4 otherwise. Empty text adds nothing and gets length 0. Equal texts are stored
// again each time.
std::pair<quint32, quint32> Layout::addName(const QString &text, bool wide)
{
    QByteArray bytes;
    if (wide) {
        for (QChar ch : text) {
            bytes.append(char(ch.unicode() & 0xFF));
            bytes.append(char(ch.unicode() >> 8));
        }
    } else {
        bytes = cp1252::encode(text);
    }
    const quint32 pos = m_poolStart + quint32(m_pool.size());
    m_pool.append(bytes);
    return {quint32(bytes.size()), pos};
}

// One name per language, in the languages' stored order.
void Layout::putNames(QByteArray &out, const QStringList &names)
{
    std::vector<std::pair<quint32, quint32>> refs;
    // A list that is too short yields empty names and surplus names are ignored, so the table
    // keeps the size reserved for it.
    for (quint32 k = 0; k < languageCount(); ++k)
        refs.push_back(addName(names.value(int(k)), unicode()));
    putFirstsThenSeconds(out, refs);
}

std::pair<quint32, quint32> Layout::addData(const QByteArray &data)
{
    if (!m_secondPass) {
        // The first pass: only where the data starts is kept of it.
        m_tickets.push_back(m_packer.add(data, compress(), false));
        // The caller still writes these zeros, which keeps the first pass's tables as large as the
        // second's.
        return {0, 0};
    }
    // With data starting at 1000 and stored sizes of 300 and 50, the two blocks get positions 1000
    // and 1300.
    const QByteArray &stored = m_stored[m_nextBlock++];
    const quint32 pos = m_dataStart + m_dataSize;
    m_dataSize += quint32(stored.size());
    return {quint32(stored.size()), pos};
}

// Operators write their word and go on to the loop over their children, while leaves return early.
// Not(attribute 5 = number 1) gives 11, 0, 13, 5, 0, 14, 1, 0, the 32 bytes exprSize counts.
void Layout::writeExpr(QByteArray &out, const Expr &e)
{
    auto word = [&out](quint32 v) { putU32(out, out.size(), v); };
    switch (e.kind) {
    case Expr::Kind::Compare:
        word(e.op);
        break;
    case Expr::Kind::And:
        word(6);
        break;
    case Expr::Kind::Or:
        word(7);
        break;
    case Expr::Kind::Not:
        word(11);
        break;
    case Expr::Kind::Exists: {
        // A function node holding a string node.
        const auto [len, pos] = addName(e.text, unicode());
        word(8), word(12), word(len), word(pos);
        return;
    }
    case Expr::Kind::DevCap:
        word(9), word(14), word(e.value), word(0);
        return;
    case Expr::Kind::AppCap:
        word(10), word(14), word(e.value), word(0), word(14), word(e.value2), word(0);
        return;
    case Expr::Kind::String: {
        const auto [len, pos] = addName(e.text, unicode());
        word(12), word(len), word(pos);
        return;
    }
    case Expr::Kind::Attribute:
        word(13), word(e.value), word(0);
        return;
    case Expr::Kind::Number:
        word(14), word(e.value), word(0);
        return;
    case Expr::Kind::RawWord:
        word(e.value);
        return;
    }
    for (const Expr &c : e.children)
        writeExpr(out, c);
}

QByteArray Layout::build(quint32 dataStart)
{
    // Names left from the first pass would shift the positions handed out in the second.
    m_pool.clear();
    m_dataSize = 0;
    m_nextBlock = 0;
    m_dataStart = dataStart;
    const quint32 n = languageCount();
    const quint32 headerSize = release6() ? 100 : 68;
    const quint32 languagesAt = headerSize;
    // The parts follow each other without padding. In release 6, one language and one single-block
    // file record put the records at 102, the requisites and component names at 150 and, without
    // capabilities or certificates, the pool at 158.
    quint32 at = languagesAt + 2 * n;
    const quint32 recordsAt = at;
    forEachRecord([&](const Record &r) { at += recordSize(r); });
    const quint32 requisitesAt = at;
    at += quint32(m_p.requisites.size()) * (12 + 8 * n);
    const quint32 namesAt = at;
    at += 8 * n;
    const quint32 capabilitiesAt = at;
    at += release6() ? 8 * quint32(m_p.capabilities.size()) : 0;
    // Position 0 in the header stands for no certificates.
    const quint32 certificatesAt = m_p.certificates ? at : 0;
    if (m_p.certificates)
        at += 14;
    // Must be set before the first addName call, which adds it to the pool's length.
    m_poolStart = at;

    // Room for everything before the names, whose size is known (the second
    // time, for the whole file): a file of many records is not copied as it
    // grows.
    QByteArray out;
    out.reserve(qsizetype(m_secondPass ? dataStart + m_dataTotal : m_poolStart));
    // The zero fill also holds the places of the checksums at 12 and 16 until write() sets them.
    out.resize(qsizetype(headerSize), '\0');
    putU32(out, 0, m_p.uid1);
    putU32(out, 4, m_p.uid2.value_or(release6() ? 0x10003A12 : 0x1000006D));
    putU32(out, 8, 0x10000419);
    putU16(out, 18, quint16(n));
    // An explicit count is written as given, even if it differs from the number of records.
    putU16(out, 20, m_p.recordCount.value_or(quint16(recordCount())));
    putU16(out, 22, quint16(m_p.requisites.size()));
    putU16(out, 24, m_p.installLanguage);
    putU16(out, 26, m_p.installFiles);
    putU16(out, 28, m_p.installDrive);
    putU16(out, 30, quint16(m_p.capabilities.size()));
    putU32(out, 32, m_p.installerVersion.value_or(release6() ? 200 : 100));
    putU16(out, 36, m_p.options);
    putU16(out, 38, m_p.type);
    putU16(out, 40, m_p.major);
    putU16(out, 42, m_p.minor);
    putU32(out, 44, m_p.variant);
    putU32(out, 48, languagesAt);
    putU32(out, 52, recordsAt);
    putU32(out, 56, requisitesAt);
    putU32(out, 60, certificatesAt);
    putU32(out, 64, namesAt);
    if (release6()) {
        putU32(out, 68, m_p.signatureOffset);
        putU32(out, 72, capabilitiesAt);
        putU32(out, 76, m_p.installedSpace);
        putU32(out, 80, m_p.maxInstallSpace);
    }
    // From here on everything is appended, so the order of the statements is the file order and
    // must match the offsets computed above.
    for (quint16 lang : m_p.languages)
        putU16(out, out.size(), lang);

    forEachRecord([&](const Record &r) {
        if (const auto *f = std::get_if<FileRecord>(&r)) {
            const quint32 blocks = f->multiLanguage ? n : 1;
            putU32(out, out.size(), f->multiLanguage ? 1 : 0);
            putU32(out, out.size(), f->kind);
            putU32(out, out.size(), f->details);
            auto [sl, sp] = addName(f->source, unicode());
            putU32(out, out.size(), sl);
            putU32(out, out.size(), sp);
            auto [tl, tp] = addName(f->target, unicode());
            putU32(out, out.size(), tl);
            putU32(out, out.size(), tp);
            // A missing block is added as an empty one, not skipped, so the table keeps one entry
            // per language.
            std::vector<std::pair<quint32, quint32>> stored;
            for (quint32 i = 0; i < blocks; ++i)
                stored.push_back(addData(i < f->blocks.size() ? f->blocks[i] : QByteArray()));
            putFirstsThenSeconds(out, stored);
            if (release6()) {
                for (quint32 i = 0; i < blocks; ++i)
                    putU32(out, out.size(), i < f->blocks.size() ? quint32(f->blocks[i].size()) : 0);
                // Stored in code page 1252 even when the package's other names are Unicode.
                auto [ml, mp] = addName(f->mime, false);
                putU32(out, out.size(), ml);
                putU32(out, out.size(), mp);
            }
        } else if (const auto *o = std::get_if<OptionList>(&r)) {
            putU32(out, out.size(), 2);
            putU32(out, out.size(), quint32(o->options.size()));
            for (const QStringList &names : o->options)
                putNames(out, names);
            for (int i = 0; i < 4; ++i)
                putU32(out, out.size(), 0xFFFFFFFF);
        } else if (const auto *c = std::get_if<Condition>(&r)) {
            putU32(out, out.size(), c->elseIf ? 4 : 3);
            // The length precedes the expression, so it comes from exprSize and not from measuring
            // what was written.
            putU32(out, out.size(), c->expr ? exprSize(*c->expr) : 0);
            if (c->expr)
                writeExpr(out, *c->expr);
        } else if (std::holds_alternative<Else>(r)) {
            putU32(out, out.size(), 5);
        } else if (std::holds_alternative<EndIf>(r)) {
            putU32(out, out.size(), 6);
        } else if (const auto *raw = std::get_if<RawRecord>(&r)) {
            out.append(raw->bytes);
        }
    });

    for (const Requisite &req : m_p.requisites) {
        putU32(out, out.size(), req.uid);
        putU16(out, out.size(), req.major);
        putU16(out, out.size(), req.minor);
        putU32(out, out.size(), req.variant);
        putNames(out, req.names);
    }
    putNames(out, m_p.componentNames);
    if (release6())
        putFirstsThenSeconds(out, m_p.capabilities);
    if (m_p.certificates) {
        // Seven words are written whatever the list's length, zeros filling a short one, to match
        // the 14 bytes reserved.
        for (int i = 0; i < 7; ++i)
            putU16(out, out.size(), i < int(m_p.certificates->size()) ? (*m_p.certificates)[i] : 0);
    }
    // Name positions were handed out on the assumption that the pool starts exactly here; any
    // difference would make them all point to the wrong bytes.
    Q_ASSERT(quint32(out.size()) == m_poolStart);
    out.append(m_pool);
    return out;
}

QByteArray Layout::write()
{
    // The names' positions do not depend on where the data starts, so a
    // first pass finds the data start: only its size is kept. The second
    // writes the file into a buffer of its final size, each stored block
    // copied once, straight from the packer's hands.
    quint32 dataStart = 0;
    {
        // The inner scope frees this buffer before the packed blocks are collected.
        const QByteArray first = build(0);
        dataStart = quint32(first.size());
    }
    m_stored.reserve(m_tickets.size());
    for (std::size_t ticket : m_tickets) {
        m_stored.push_back(m_packer.take(ticket).stored);
        m_dataTotal += quint32(m_stored.back().size());
    }
    // Has to come before the build, or addData would queue the blocks a second time.
    m_secondPass = true;
    QByteArray out = build(dataStart);
    m_pool = QByteArray();
    // Same order as the positions addData gave out. Each block is released once copied, which
    // keeps peak memory down.
    for (QByteArray &stored : m_stored) {
        out.append(stored);
        stored = QByteArray();
    }
    // In release 5 the languages start at offset 68, so the field exists only in release 6. It is
    // set before the file checksum, which covers it.
    if (m_p.signatureFollows && release6())
        putU32(out, 68, quint32(out.size()));
    // Must precede the file checksum, which also covers these four bytes.
    putU32(out, 12, uidChecksum(out.left(12)));
    // The header checksum covers the whole file but its own two bytes.
    putU16(out, 16, sis::crc16Without(out, 16, 2));
    return out;
}

} // namespace

quint32 uidChecksum(const QByteArray &first12)
{
    return sis::uidChecksum(first12);
}

QByteArray writeLegacySis(const Package &package)
{
    return Layout(package).write();
}

QByteArray signatureBlock(SignatureAlgorithm algorithm, const QByteArray &signature, const QByteArray &certificate)
{
    QByteArray out;
    // Writing at 4 leaves four zero bytes in front for the block length, known only at the end. A
    // 3-byte signature and a 5-byte certificate give 24.
    putU32(out, 4, quint32(algorithm));
    putU32(out, 8, quint32(signature.size()));
    out.append(signature);
    putU32(out, out.size(), quint32(certificate.size()));
    out.append(certificate);
    putU32(out, 0, quint32(out.size()));
    return out;
}

} // namespace sis::legacy::writer
