#include "sis/sisx/SisxReader.h"

#include "pkg/parsers/LanguageTables.h"
#include "sis/common/Deflate.h"
#include "sis/common/PathSanitizer.h"
#include "sis/common/SisText.h"
#include "sis/common/TextArena.h"
#include "sis/sisx/SisxCodec.h"
#include "sis/sisx/SisxMainWindowSink.h"
#include "sis/sisx/SisxNames.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <optional>
#include <type_traits>
#include <QSet>

#include <zlib.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sisx {

const char *const kNotValidSisMessage = "This is not the valid SIS file!";
const char *const kDamagedMessage = "SIS file is corrupted or dammaged!";
const char *const kStubMessage = "This is a stub sis file which contains no file inside";

namespace {

constexpr quint32 kSisxUid1 = 0x10201A7A;
const QString kPlaceholder = QStringLiteral("$TEMP_TAG_TO_REMOVE$");
const QChar kQuote = QLatin1Char('"');
const QString kCrLf = QStringLiteral("\r\n");

// Fills a string made large enough with pieces, then cuts it to what was
// written: no check of room, no growth, per piece.
class TextFill
{
public:
    explicit TextFill(QString &text) : m_text(text), m_at(reinterpret_cast<char16_t *>(text.data())) {}
    TextFill &operator<<(QStringView piece)
    {
        m_at = sis::TextArena::put(m_at, piece);
        return *this;
    }
    void end() { m_text.truncate(m_at - reinterpret_cast<const char16_t *>(m_text.constData())); }

private:
    QString &m_text;
    char16_t *m_at;
};

QString quoted(const QString &s)
{
    return kQuote + s + kQuote;
}

QString depth3(int depth)
{
    return QStringLiteral("%1").arg(depth, 3, 10, QLatin1Char('0'));
}

// Input of a zlib stream read through the source in chunks, so that no
// more than a chunk of the stored bytes is held at a time. Bytes the
// source holds in memory are given to the stream where they stand: no
// copy, no buffer.
class SourceInput
{
public:
    SourceInput(sis::ByteSource &src, qint64 pos, qint64 len, qint64 chunk)
        : m_src(src), m_pos(pos), m_left(len), m_held(src.heldAt(pos, len))
    {
        if (!m_held)
            m_buf.resize(qsizetype(qMin(chunk, qMax<qint64>(len, 1))));
    }

    // The stream's next bytes: where they stand when held in memory, else
    // the next chunk read into the buffer (which the call before gave).
    // Empty when nothing is left or the source cannot be read.
    QByteArrayView next()
    {
        if (m_held) {
            const qint64 n = qMin<qint64>(m_left, qint64(1) << 30);
            if (n <= 0)
                return {};
            const char *at = m_held;
            m_held += n;
            m_pos += n;
            m_left -= n;
            return QByteArrayView(at, n);
        }
        const qint64 n = qMin<qint64>(m_left, m_buf.size());
        if (n <= 0 || !m_src.read(m_pos, n, m_buf.data()))
            return {};
        m_pos += n;
        m_left -= n;
        return QByteArrayView(m_buf.constData(), n);
    }

    // Gives the stream its next chunk once it has used the last; false when
    // nothing is left or the source cannot be read.
    bool feed(z_stream &zs)
    {
        if (zs.avail_in > 0)
            return true;
        const QByteArrayView piece = next();
        if (piece.isEmpty())
            return false;
        zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(piece.data()));
        zs.avail_in = uInt(piece.size());
        return true;
    }

    qint64 left() const { return m_left; }

private:
    sis::ByteSource &m_src;
    qint64 m_pos;
    qint64 m_left;
    const char *m_held; // the rest of the stream, when held in memory
    QByteArray m_buf;
};

// The first `want` bytes of the zlib stream of srcLen bytes at pos, without
// reading or inflating the rest.
bool inflateHead(sis::ByteSource &src, qint64 pos, qint64 srcLen, int want, QByteArray &out)
{
    out.resize(want);
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        return false;
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = uInt(want);
    SourceInput input(src, pos, srcLen, 4096);
    while (zs.avail_out > 0 && input.feed(zs)) {
        const uInt before = zs.avail_out;
        const uInt inBefore = zs.avail_in;
        const int rc = inflate(&zs, Z_SYNC_FLUSH);
        if (rc != Z_OK && rc != Z_BUF_ERROR)
            break;
        // No progress with input still at hand: the stream is stuck.
        if (zs.avail_out == before && zs.avail_in == inBefore)
            break;
    }
    const bool ok = zs.total_out >= uLong(want);
    inflateEnd(&zs);
    return ok;
}

// Whether the stored file of srcLen bytes at pos is whole: a zlib stream
// (algorithm 1) inflates to exactly outLen bytes, stored bytes are outLen,
// and a SHA-1 hash, when the description holds one, is that of the
// content. An executable image ("EPOC" at 16) is the exception: its hash
// is that of the image as the phone unpacks it, which real packages show.
// Read and inflated in chunks: no copy of the file is held.
bool storedFileIsWhole(sis::ByteSource &src, qint64 pos, qint64 srcLen, quint32 algorithm, quint64 outLen,
                       quint32 hashAlgorithm, const QByteArray &hash)
{
    // Real packages leave a hash empty, or hold a SHA-1 digest: a hash of
    // another length or algorithm matches no content, and the phone's
    // check of the file fails.
    if (hashFault(hashAlgorithm, hash))
        return false;
    const bool hashed = !hash.isEmpty();
    QCryptographicHash sha1(QCryptographicHash::Sha1);
    QByteArray head;
    const auto take = [&](const char *data, qint64 n) {
        if (head.size() < 20)
            head += QByteArray(data, qMin<qint64>(n, 20 - head.size()));
        if (hashed)
            sha1.addData(QByteArrayView(data, n));
    };
    const auto hashMatches = [&] {
        return !hashed || (head.size() == 20 && head.endsWith("EPOC")) || sha1.result() == hash;
    };
    constexpr qint64 kChunk = 256 * 1024;
    if (algorithm == 0) {
        if (quint64(srcLen) != outLen)
            return false;
        if (!hashed)
            return true;
        QByteArray buf(qsizetype(qMin(kChunk, qMax<qint64>(srcLen, 1))), Qt::Uninitialized);
        for (qint64 at = 0; at < srcLen;) {
            const qint64 n = qMin<qint64>(srcLen - at, buf.size());
            if (!src.read(pos + at, n, buf.data()))
                return false;
            take(buf.constData(), n);
            at += n;
        }
        return hashMatches();
    }
    if (algorithm != 1)
        return false;
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        return false;
    QByteArray out(qsizetype(kChunk), Qt::Uninitialized);
    SourceInput input(src, pos, srcLen, kChunk);
    int rc = Z_OK;
    // A full output may leave more to give without new input.
    while (rc == Z_OK && (input.feed(zs) || zs.avail_out == 0)) {
        zs.next_out = reinterpret_cast<Bytef *>(out.data());
        zs.avail_out = uInt(out.size());
        rc = inflate(&zs, Z_NO_FLUSH);
        if ((rc != Z_OK && rc != Z_STREAM_END) || zs.total_out > outLen)
            break;
        take(out.constData(), out.size() - qsizetype(zs.avail_out));
    }
    // Nothing may follow the stream within the stored length.
    const bool ok = rc == Z_STREAM_END && zs.total_out == outLen && zs.avail_in == 0 && input.left() == 0;
    inflateEnd(&zs);
    return ok && hashMatches();
}

// Up to len bytes at pos through the source into dest; bytes outside the
// source (or that cannot be read) are zero, as the codec reads them.
void readClamped(sis::ByteSource &src, qint64 pos, qint64 len, char *dest)
{
    std::memset(dest, 0, size_t(len));
    if (pos < 0 || pos >= src.size())
        return;
    src.read(pos, qMin(len, src.size() - pos), dest);
}

// The len bytes at pos as readClamped reads them: where they stand when
// the source holds them in memory (a walk over thousands of stored files
// copies none of their headers), else read into buf.
const char *bytesAt(sis::ByteSource &src, qint64 pos, qint64 len, char *buf)
{
    if (const char *held = src.heldAt(pos, len))
        return held;
    readClamped(src, pos, len, buf);
    return buf;
}

quint32 srcWord32(sis::ByteSource &src, qint64 pos)
{
    char b[4];
    return word32(QByteArray::fromRawData(bytesAt(src, pos, 4, b), 4), 0);
}

// The field or element header at pos, read through the source: the type
// word (fields only) and the 4- or 8-byte length. The value must start at
// or before min(limit, size); strict also wants it to end there, else a
// longer value is cut to what is there and `cut` says so.
[[gnu::always_inline]] inline bool srcHeader(sis::ByteSource &src, qint64 pos, qint64 limit, bool element, bool strict,
                                             FieldHeader &f, bool &cut)
{
    const qint64 end = qMin<qint64>(limit, src.size());
    const qint64 lenAt = element ? pos : pos + 4;
    if (pos < 0 || lenAt + 4 > end)
        return false;
    if (const char *held = src.heldAt(0, src.size())) {
        // In place, with one bound for the header: asked for every stored file.
        if (!detail::headerAt(held, pos, end, !element, f))
            return false;
    } else {
        // The same decoding over the header's bytes read into b.
        char b[12];
        if (!detail::headerAt(bytesAt(src, pos, 12, b), 0, qMin<qint64>(12, end - pos), !element, f))
            return false;
        f.start += pos;
        f.value += pos;
    }
    const qint64 room = end - f.value;
    if (room < 0)
        return false;
    if (f.length > quint64(room)) {
        if (strict)
            return false;
        cut = true;
        f.length = quint64(room);
    }
    f.valueEnd = f.value + qint64(f.length);
    return true;
}

bool srcFieldHeader(sis::ByteSource &src, qint64 pos, qint64 limit, FieldHeader &f)
{
    bool cut = false;
    return srcHeader(src, pos, limit, false, true, f, cut);
}

// The hexadecimal text of the 4 bytes at pos; bytes beyond the source are
// left out, as the codec leaves them out.
QString srcHex4(sis::ByteSource &src, qint64 pos)
{
    QByteArray b;
    if (pos >= 0 && pos < src.size())
        src.read(pos, qMin<qint64>(4, src.size() - pos), b);
    return getData(b, 0, 4, true);
}

struct Package
{
    int depth = 1;
    int parent = -1;
    QString name;
    QString uid;
    QString fileName;       // the package's own file and folder name (embedded packages)
    QString folderInBase;   // "" for the main package, "Embedded Components/<fileName>" else
    QString binFolder;      // "bin/<base>" and the folder above, sanitised
    QString belowRoot;      // the extraction root, binFolder and "/": where its sources start
    bool hasFirstLanguage = false;
    quint32 firstLanguage = 0;
    std::vector<quint32> languages; // as its languages line gives them
    QStringList lines;
    quint32 dataIndex = 0;
    int dataUnit = 1;
    int number = 0;         // index in TabScripts
    // A preinstalled package (PA, PP) or one embedded in it: its files'
    // data is already on the phone, the SIS file need carry none.
    bool preinstalled = false;
};

struct RowRef
{
    int package = 0;
    int line = -1;          // the row's PKG line in its package, -1 none
    int scriptLine = -1;    // the same line in SisxScriptLines
    qint32 language = 0;    // the language block the file stands in, 0 none
    QString lineSource;     // the source the line names (flat mode: not the row's Source)
    int group = -1;         // the language-dependent line it is one source of, -1 none
    int item = 0;           // its place among that line's sources
};

// A language-dependent file's line, {"en" "fr"}-"target", FF: one source
// per language, each a row's.
struct LanguageLine
{
    QStringList sources;
    QString tail;           // from the closing brace on

    QString text() const
    {
        QStringList q;
        for (const QString &s : sources)
            q << kQuote + s + kQuote;
        return QLatin1Char('{') + q.join(QLatin1Char(' ')) + tail;
    }
};

// Copies the n characters at s to d, each "\\" turned into "/", and says
// whether they are made only of ordinary parts ("sys\\bin\\app.exe"): no
// empty, "." or ".." part, no "/", ":" or control character. Characters
// are copied and looked at eight at a time where the processor can, and
// only those that may matter one by one: this is done for every stored
// file. What is copied of a name that is not plain is of no use.
class PlainPath
{
public:
    explicit PlainPath(const char16_t *s) : s(s) {}

    // Whether the character at i may stand in a plain path, and a "\\"
    // there ends an ordinary part.
    bool pass(qsizetype i)
    {
        const char16_t c = s[i];
        if (c == u'\\') {
            if (!ordinary(partStart, i))
                return false;
            partStart = i + 1;
            return true;
        }
        return !(c < 0x20 || c == 0x7F || c == u':' || c == u'/');
    }

    // Whether the part from `from` to `to` is neither empty nor "." nor "..".
    bool ordinary(qsizetype from, qsizetype to) const
    {
        const qsizetype len = to - from;
        return !(len == 0 || (len <= 2 && s[from] == u'.' && s[to - 1] == u'.'));
    }

    bool endsOrdinary(qsizetype n) const { return ordinary(partStart, n); }

#if defined(__SSE2__)
    // The eight characters at `at` copied to d + at, and passed from `from`
    // on (those before were passed already). Those that may matter (and any
    // from 0x8000 on, which compare as negative) are passed one by one.
    [[gnu::always_inline]] bool eight(char16_t *d, qsizetype at, qsizetype from)
    {
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + at));
        const __m128i back = _mm_cmpeq_epi16(w, _mm_set1_epi16(u'\\'));
        const __m128i hit = _mm_or_si128(
            _mm_or_si128(_mm_or_si128(back, _mm_cmpeq_epi16(w, _mm_set1_epi16(u'/'))),
                         _mm_or_si128(_mm_cmpeq_epi16(w, _mm_set1_epi16(u':')),
                                      _mm_cmpeq_epi16(w, _mm_set1_epi16(0x7F)))),
            _mm_cmplt_epi16(w, _mm_set1_epi16(0x20)));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(d + at),
                         _mm_xor_si128(w, _mm_and_si128(back, _mm_set1_epi16(u'\\' ^ u'/'))));
        // Two bits a character.
        for (unsigned m = unsigned(_mm_movemask_epi8(hit)) & (0xFFFFu << (2 * (from - at))); m; m &= m - 1, m &= m - 1) {
            if (!pass(at + std::countr_zero(m) / 2))
                return false;
        }
        return true;
    }
#endif

private:
    const char16_t *s;
    qsizetype partStart = 0;
};

bool copyPlainPath(char16_t *d, const char16_t *s, qsizetype n)
{
    PlainPath path(s);
    qsizetype i = 0;
#if defined(__SSE2__)
    for (; i + 8 <= n; i += 8) {
        if (!path.eight(d, i, i))
            return false;
    }
    // The last few as the end of the last eight.
    if (i < n && n >= 8) {
        if (!path.eight(d, n - 8, i))
            return false;
        i = n;
    }
#endif
    for (; i < n; ++i) {
        if (!path.pass(i))
            return false;
        d[i] = s[i] == u'\\' ? u'/' : s[i];
    }
    return path.endsOrdinary(n);
}

// The pieces of start one after the other, then name with its "\\"
// turned into "/", when name is made only of ordinary parts
// (copyPlainPath). Such a name becomes a local relative path by changing
// its separators alone; for anything else the result is null, and the
// name goes through the shared sanitiser.
QString plainBelow(sis::TextArena &texts, std::initializer_list<QStringView> start, QStringView name)
{
    const qsizetype n = name.size();
    if (n == 0)
        return {};
    qsizetype size = n;
    for (QStringView piece : start)
        size += piece.size();
    bool plain = true;
    QString out = texts.make(size, [&](char16_t *d) {
        for (QStringView piece : start)
            d = sis::TextArena::put(d, piece);
        plain = copyPlainPath(d, name.utf16(), n);
    });
    return plain ? out : QString();
}

// The first component name of a package, as its header line gives it.
QString componentName(const Controller &c)
{
    return c.info.names.isEmpty() ? QString() : c.info.names.first().section(kQuote, 0, 0);
}

// The names of the embedded packages, in the order the walk meets them.
void embeddedNames(const InstallBlock &b, QStringList &names)
{
    for (const Controller &c : b.controllers) {
        names << componentName(c);
        embeddedNames(c.install, names);
    }
    for (const IfBlock &ib : b.ifs) {
        embeddedNames(ib.body, names);
        for (const ElseIfBranch &br : ib.elseIfs)
            embeddedNames(br.body, names);
    }
}

// One file name per embedded package, all in the one Embedded Components
// folder: two packages of one name (the two branches of a condition block,
// two versions of a runtime), or of names that become one once made safe
// ("A/B", "A:B"), would otherwise share one file and one folder, and the
// package built last would stand for both. The first keeps its name; each
// later one gets "_" and a running number, avoiding the names that other
// packages hold of their own. Names compare without regard to case, as the
// phone's and many PCs' file systems do.
QStringList distinctFileNames(const QStringList &names)
{
    QStringList safe;
    QSet<QString> own;
    for (const QString &n : names) {
        safe << sis::sanitizeComponent(n);
        own.insert(safe.back().toCaseFolded());
    }
    QSet<QString> taken;
    for (QString &n : safe) {
        QString name = n;
        for (int k = 2; taken.contains(name.toCaseFolded()) || (name != n && own.contains(name.toCaseFolded())); ++k)
            name = n + QStringLiteral("_%1").arg(k);
        taken.insert(name.toCaseFolded());
        n = name;
    }
    return safe;
}

class Walker
{
public:
    Walker(const SisxReadInput &in, SisxReadResult &out, QString headerOptions, sis::TextArena &texts)
        : in(in), out(out), firstHeaderOptions(std::move(headerOptions)), texts(texts)
    {
        base = sis::sanitizeComponent(out.sisBaseName);
        QString root = in.extPath;
        if (root.isEmpty())
            root = in.outputRoot;
        if (root.isEmpty())
            root = QFileInfo(in.filePath).absolutePath();
        if (!root.endsWith(QLatin1Char('/')))
            root += QLatin1Char('/');
        extractionRoot = root;
        out.extractionRoot = root;
        out.extractAllToOne = in.extractAllToOne;
        out.embeddedComponentsFolder = root + QStringLiteral("bin/") + base + QStringLiteral("/Embedded Components/");
    }

    void walk(const Controller &main)
    {
        QStringList names;
        embeddedNames(main.install, names);
        embeddedFileNames = distinctFileNames(names);
        controller(main, -1, 1);
    }

    std::vector<Package> pkgs;
    std::vector<RowRef> rowRefs;
    std::vector<LanguageLine> languageLines;

private:
    void addLine(const QString &line)
    {
        if (!pendingEndIfs.empty())
            flushEndIfs(-1);
        pkgs[cur].lines << line;
        out.scriptLines << line;
    }

    // Writes the EndIf lines of the blocks that ended before `keepAt`
    // (all of them for -1); those ending at keepAt wait for the condition
    // that starts there to be decoded.
    void flushEndIfs(qint64 keepAt)
    {
        std::size_t i = 0;
        for (; i < pendingEndIfs.size(); ++i) {
            if (keepAt >= 0 && pendingEndIfs[i] == keepAt)
                break;
            endIfLine();
        }
        pendingEndIfs.erase(pendingEndIfs.begin(), pendingEndIfs.begin() + qsizetype(i));
    }

    void endIfLine()
    {
        pkgs[cur].lines << QStringLiteral("EndIf ");
        out.scriptLines << QStringLiteral("EndIf ");
        if (!conditionUsesLanguage)
            currentLanguage = 0;
    }

    // NOT 0: the condition an ELSE is stored as.
    static bool isNotZero(const Expression &e)
    {
        return e.op == OpNot && e.children.size() == 1 && e.children[0].op == OpNumber && e.children[0].value == 0
               && !e.children[0].hasText && e.children[0].children.empty();
    }

    // An If or ElseIf line; the last branch of a block whose condition is
    // NOT 0 is the block's ELSE and is written as one.
    void conditionLine(const QString &word, const Expression &cond, qint64 startsAt, bool lastBranch = false)
    {
        flushEndIfs(startsAt);
        const ConditionText ct = conditionText(cond);
        conditionUsesLanguage = ct.usesLanguage;
        if (!ct.languages.isEmpty())
            currentLanguage = qint32(ct.languages.back());
        flushEndIfs(-1);
        QString suffix;
        const Package &p = pkgs[cur];
        const bool notZero = ct.text.trimmed().compare(QStringLiteral("NOT 0x00000000"), Qt::CaseInsensitive) == 0;
        // The other branch of a language block: its files are named after
        // the package's first language.
        if (notZero && currentLanguage != 0 && p.hasFirstLanguage) {
            const qint32 f = qint32(p.firstLanguage);
            suffix = QLatin1Char(';') + languageName(f, langStr(f)) + QStringLiteral(" Language");
            currentLanguage = f;
        }
        if (lastBranch && isNotZero(cond)) {
            addLine(QStringLiteral("Else"));
            return;
        }
        addLine(word + ct.text + ct.languageComment + suffix);
    }

    // rel below the package's folder as a local relative path. The folder
    // is made of sanitised parts already, so only rel needs cleaning.
    QString localRel(QStringView rel) const { return localRelIn(pkgs[cur].binFolder, rel); }

    QString localRelIn(const QString &folder, QStringView rel) const
    {
        QString plain = plainBelow(texts, {folder, u"/"}, rel);
        if (!plain.isNull())
            return plain;
        const QString clean = sis::sanitizeRelativePath(rel.toString());
        if (clean.isEmpty())
            return sis::sanitizeRelativePath(folder + QLatin1Char('/') + rel.toString());
        return folder + QLatin1Char('/') + clean;
    }

    // rel as a path below the extraction root: "bin/<package folder>/<rel>".
    // A file in a language block is marked with the language while the
    // package folder is still a placeholder, so that a "." in the folder
    // (a SIS file named "My.App.sis") is never taken for the extension:
    // the folder is the same for every language, and the PKG source and
    // the file table's extract path name the same file.
    QString packagePath(const QString &rel, bool marked) { return packagePathIn(pkgs[cur].binFolder, rel, marked); }

    QString packagePathIn(const QString &folder, const QString &rel, bool marked)
    {
        if (!marked || currentLanguage == 0)
            return localRelIn(folder, rel);
        QString s = replaceText(kPlaceholder + QLatin1Char('\\') + rel, currentLanguage, in.sourceNameStyle,
                                in.sourceExtensions);
        s.replace(kPlaceholder, folder);
        return sis::sanitizeRelativePath(s);
    }

    // The folder the PKG sources name files in: the package's own, or with
    // every file extracted to one folder, the main package's, where the
    // extraction writes the embedded packages' files too.
    const QString &sourceFolder() const { return in.extractAllToOne ? pkgs.front().binFolder : pkgs[cur].binFolder; }

    // The PKG source: the package path under the extraction root.
    QString pkgSource(const QString &rel, bool marked)
    {
        return extractionRoot + packagePathIn(sourceFolder(), rel, marked);
    }

    static bool hasDrive(const QString &target)
    {
        return target.size() >= 3 && target[1] == QLatin1Char(':') && target[2] == QLatin1Char('\\');
    }

    static QString dropDrive(const QString &target)
    {
        return hasDrive(target) ? target.mid(3) : target;
    }

    // A null file, or one that stores nothing at all (no length, no hash:
    // a file the package creates when installed): no data to extract, so
    // its line is a null line, as a PKG author writes such a file.
    static bool holdsNoData(const FileDescription &f)
    {
        return f.operation == 8 || (f.length == 0 && f.uncompressedLength == 0 && f.hash.isEmpty());
    }

    // A row for the file of the PKG line written last, which names
    // lineSource, made where it stays: a row is made for every stored file.
    SisxFileRow &addRow(const FileDescription &f, qint64 fieldPos, qint32 language, const QString &lineSource)
    {
        rowRefs.push_back(
            RowRef{cur, int(pkgs[cur].lines.size()) - 1, int(out.scriptLines.size()) - 1, language, lineSource});
        SisxFileRow &r = out.fileTable.emplace_back();
        r.compression = f.length == f.uncompressedLength ? QStringLiteral("0") : QStringLiteral("1");
        r.mime = f.mime;
        r.hash = f.hash;
        r.capabilities = f.capabilities;
        r.hashAlgorithm = f.hashAlgorithm;
        r.fieldPos = fieldPos;
        r.fileIndex = f.fileIndex;
        r.length = f.length;
        r.uncompressedLength = f.uncompressedLength;
        return r;
    }

    void logo(const Logo &logo)
    {
        const FileDescription &f = logo.file;
        const QString mime = f.mime.toLower();
        static const char *const kinds[][2] = {{"gif", ".gif"}, {"png", ".png"},   {"jpeg", ".jpeg"},
                                               {"jpg", ".jpg"}, {"wbmp", ".wbmp"}, {"bmp", ".bmp"},
                                               {"taga", ".taga"}, {"mbm", ".mbm"}};
        QString ext = QStringLiteral(".bmp");
        for (const auto &k : kinds) {
            if (mime.contains(QLatin1String(k[0]))) {
                ext = QLatin1String(k[1]);
                break;
            }
        }
        const QString tag = QStringLiteral("LogoFileIndex") + QString::number(controllerNumber)
                            + QString::number(f.fileIndex) + ext;
        const QString logoName = f.target + QLatin1Char('\\') + tag;
        const QString rel = in.extractAllToOne ? tag : dropDrive(logoName);
        const QString source = pkgSource(rel, false);
        addLine(QLatin1Char('=') + quoted(source) + QStringLiteral(", ") + quoted(f.mime) + QLatin1Char(',')
                + quoted(f.target));
        if (holdsNoData(f))
            return;
        SisxFileRow &r = addRow(f, logo.pos, 0, source);
        r.target = logoName;
        r.extractPath = packagePath(dropDrive(logoName), false);
        r.source = source;
    }

    static QString runWords(quint32 options, const QString &mime)
    {
        QStringList words;
        if (options & 0x08) {
            words << QStringLiteral("FM") << quoted(mime);
        } else {
            words << QStringLiteral("FR");
            const quint32 when = options & 0x06;
            if (when == 0x02)
                words << QStringLiteral("RI");
            else if (when == 0x04)
                words << QStringLiteral("RR");
            else if (when == 0x06)
                words << QStringLiteral("RB");
        }
        if (options & 0x10)
            words << QStringLiteral("RW");
        if (options & 0x20)
            words << QStringLiteral("RS");
        return words.join(QStringLiteral(", "));
    }

    // into: the file is one source of a language-dependent line, written
    // when all its sources are known.
    void fileLine(const FileDescription &f, qint64 blockPos, int into = -1)
    {
        const bool textFile = f.operation == 4;
        auto textName = [&] {
            return QStringLiteral("TextFileIndex") + QString::number(controllerNumber) + QString::number(f.fileIndex)
                   + QStringLiteral(".txt");
        };
        // Views into the target where possible: most files need no copy of
        // it before their paths are made.
        QString textTail;
        QString noDriveTail;
        QStringView tail;
        if (!f.target.isEmpty()) {
            tail = hasDrive(f.target) ? QStringView(f.target).mid(3) : QStringView(f.target);
        } else if (textFile) {
            textTail = textName();
            tail = textTail;
        }
        QStringView rel;
        if (textFile && f.target.isEmpty())
            rel = tail;
        else if (in.extractAllToOne)
            rel = QStringView(f.target).mid(f.target.lastIndexOf(QLatin1Char('\\')) + 1);
        else if (hasDrive(f.target))
            rel = tail;
        else
            rel = noDriveTail = sis::withoutDrivePart(f.target);
        QString extract;
        QString source;
        // Most often the very view: no need to compare the characters.
        const bool relIsTail = (rel.data() == tail.data() && rel.size() == tail.size()) || rel == tail;
        if (currentLanguage == 0 && relIsTail && (cur == 0 || !in.extractAllToOne)) {
            // The source is the extraction root and the extraction path:
            // made once, the path the end of it.
            source = plainBelow(texts, {pkgs[cur].belowRoot}, tail);
            if (!source.isNull()) {
                extract = sis::TextArena::tail(source, extractionRoot.size());
            } else {
                extract = localRel(tail);
                source = texts.joined({extractionRoot, extract});
            }
        } else if (currentLanguage == 0 && relIsTail) {
            extract = localRel(tail);
            source = pkgSource(rel.toString(), true);
        } else {
            source = pkgSource(rel.toString(), true);
        }
        // One string per line, in one allocation.
        QString line;
        if (holdsNoData(f)) {
            line = texts.joined({u"\"\"-\"", f.target, u"\", FN"});
        } else {
            const QStringView target = textFile ? QStringView() : QStringView(f.target);
            switch (f.operation) {
            case 2:
                line = texts.joined({u"\"", source, u"\"-\"", target, u"\", ", runWords(f.options, f.mime), kCrLf});
                break;
            case 4: {
                QStringView text;
                switch (f.options) {
                case 0x400: text = u", TS"; break;
                case 0x800: text = u", TA"; break;
                // Continue is stored as 0x200, as real packages show; 0
                // is what earlier builds of ours stored for it.
                case 0x200:
                case 0: text = u", TC"; break;
                case 0x1000: text = u", TE"; break;
                default: break;
                }
                line = texts.joined({u"\"", source, u"\"-\"", target, u"\", FT", text, kCrLf});
                break;
            }
            default:
                line = ffLine(source, target);
                break;
            }
        }
        if (into >= 0)
            languageLines[size_t(into)].sources << source;
        else
            addLine(line);
        if (holdsNoData(f))
            return;
        SisxFileRow &r = addRow(f, blockPos, currentLanguage, source);
        r.target = f.target;
        // The Source the explorer lists is where the extraction writes the
        // file: with every file in one folder, the path its PKG line names.
        if (extract.isEmpty()) {
            r.extractPath = packagePath(tail.toString(), true);
            r.source = in.extractAllToOne ? std::move(source) : extractionRoot + r.extractPath;
        } else {
            r.extractPath = std::move(extract);
            r.source = std::move(source);
        }
        if (into >= 0) {
            rowRefs.back().group = into;
            rowRefs.back().item = int(languageLines[size_t(into)].sources.size()) - 1;
        }
    }

    // "source"-"target", FF, the line of nearly every file: its few fixed
    // characters written as they are, not as pieces.
    QString ffLine(QStringView source, QStringView target)
    {
        return texts.make(source.size() + target.size() + 9, [&](char16_t *d) {
            *d++ = u'"';
            if (!source.isEmpty())
                std::memcpy(d, source.utf16(), size_t(source.size()) * sizeof(char16_t));
            d += source.size();
            d[0] = u'"', d[1] = u'-', d[2] = u'"';
            d += 3;
            if (!target.isEmpty())
                std::memcpy(d, target.utf16(), size_t(target.size()) * sizeof(char16_t));
            d += target.size();
            d[0] = u'"', d[1] = u',', d[2] = u' ', d[3] = u'F', d[4] = u'F';
        });
    }

    static bool isLanguageTest(const Expression &e, quint32 language)
    {
        return e.op == OpEqual && e.children.size() == 2 && e.children[0].op == OpVariable
               && e.children[0].value == kLanguageVariable && e.children[0].children.empty()
               && e.children[1].op == OpNumber && e.children[1].value == language && !e.children[1].hasText
               && e.children[1].children.empty();
    }

    // A block that holds one file per language of the package, in the
    // order of its languages line, each stored with operation 0: what a
    // language-dependent file statement is stored as, and nothing else
    // stores that operation. Written back as that statement, so that the
    // package built from the script stores it the same way; as IF blocks
    // of FF lines it would come back as ordinary files.
    bool languageDependentFile(const IfBlock &ib)
    {
        const std::vector<quint32> &languages = pkgs[cur].languages;
        if (languages.empty() || ib.elseIfs.size() + 1 != languages.size())
            return false;
        std::vector<std::pair<const InstallBlock *, quint32>> branches{{&ib.body, languages[0]}};
        if (!isLanguageTest(ib.condition, languages[0]))
            return false;
        for (std::size_t k = 0; k < ib.elseIfs.size(); ++k) {
            if (!isLanguageTest(ib.elseIfs[k].condition, languages[k + 1]))
                return false;
            branches.emplace_back(&ib.elseIfs[k].body, languages[k + 1]);
        }
        const QString &target = ib.body.files.empty() ? QString() : ib.body.files.front().target;
        for (const auto &[body, language] : branches) {
            if (body->files.size() != 1 || !body->controllers.empty() || !body->ifs.empty())
                return false;
            const FileDescription &f = body->files.front();
            if (f.operation != 0 || f.options != 0 || f.target != target || holdsNoData(f))
                return false;
        }
        const qint32 savedLanguage = currentLanguage;
        const bool savedUses = conditionUsesLanguage;
        addLine(QString());
        const int line = int(pkgs[cur].lines.size()) - 1;
        const int scriptLine = int(out.scriptLines.size()) - 1;
        const int group = int(languageLines.size());
        languageLines.push_back(LanguageLine{{}, QStringLiteral("}-") + quoted(target) + QStringLiteral(", FF")});
        for (const auto &[body, language] : branches) {
            currentLanguage = qint32(language);
            fileLine(body->files.front(), body->pos, group);
        }
        pkgs[cur].lines[line] = out.scriptLines[scriptLine] = languageLines[size_t(group)].text();
        currentLanguage = savedLanguage;
        conditionUsesLanguage = savedUses;
        return true;
    }

    void installBlock(const InstallBlock &b)
    {
        for (const FileDescription &f : b.files)
            fileLine(f, b.pos);
        for (const Controller &c : b.controllers)
            controller(c, cur, pkgs[cur].depth + 1);
        qint64 startsAt = b.ifsStart;
        for (const IfBlock &ib : b.ifs) {
            if (languageDependentFile(ib)) {
                startsAt = ib.lastWord;
                continue;
            }
            conditionLine(QStringLiteral("If "), ib.condition, startsAt);
            installBlock(ib.body);
            qint64 branchAt = ib.body.lastWord;
            for (const ElseIfBranch &br : ib.elseIfs) {
                conditionLine(QStringLiteral("ElseIf "), br.condition, branchAt, &br == &ib.elseIfs.back());
                installBlock(br.body);
                branchAt = br.lastWord;
            }
            pendingEndIfs.push_back(ib.lastWord);
            startsAt = ib.lastWord;
        }
    }

    QString languagesLine(const Controller &c)
    {
        QStringList codes;
        for (quint32 n : c.languages) {
            out.headerLines << QStringLiteral("Language: ") + languageName(n, languageCode(n));
            // A number without a code, or whose code would read as a
            // condition, is written as the number, so the line stays one
            // the languages parser takes.
            codes << cv::parsers::languagesLineItem(n);
        }
        return QLatin1Char('&') + codes.join(QStringLiteral(", "));
    }

    static QString quotedList(const QStringList &names, const QString &sep)
    {
        QStringList q;
        for (const QString &n : names)
            q << quoted(n);
        return q.join(sep);
    }

    QString dependencyLine(const Dependency &d, QChar open, QChar close)
    {
        const Version v = d.hasRange ? d.from : Version{};
        QString versions = versionText(v.major, v.minor, v.build);
        // The upper end of the range, as the script writes it: "0,0,0~3,0,0".
        if (d.hasRange && d.to)
            versions += QLatin1Char('~') + versionText(d.to->major, d.to->minor, d.to->build);
        return open + QStringLiteral("0x") + hex8(d.uid) + close + QStringLiteral(", ") + versions
               + QStringLiteral(", {") + quotedList(d.names, QStringLiteral(", ")) + QLatin1Char('}');
    }

    void controller(const Controller &c, int parent, int depth)
    {
        flushEndIfs(-1);
        const qint32 savedLanguage = currentLanguage;
        const bool savedUses = conditionUsesLanguage;
        currentLanguage = 0;
        ++controllerNumber;

        Package p;
        p.depth = depth;
        p.parent = parent;
        const Info &info = c.info;
        p.name = componentName(c);
        p.uid = hex8(info.uid);
        if (parent >= 0) {
            p.fileName = embeddedFileNames.value(nextEmbedded++, sis::sanitizeComponent(p.name));
            p.folderInBase = QStringLiteral("Embedded Components/") + p.fileName;
        } else {
            p.fileName = sis::sanitizeComponent(p.name);
        }
        p.binFolder = QStringLiteral("bin/") + base;
        if (!p.folderInBase.isEmpty())
            p.binFolder += QLatin1Char('/') + p.folderInBase;
        p.belowRoot = extractionRoot + p.binFolder + QLatin1Char('/');
        if (!c.languages.empty()) {
            p.hasFirstLanguage = true;
            p.firstLanguage = c.languages.front();
        }
        p.languages = c.languages;
        p.dataIndex = c.dataIndex;
        p.preinstalled = info.installType == 3 || info.installType == 4
                         || (parent >= 0 && pkgs[size_t(parent)].preinstalled);
        // Room for a line a file: grown line by line, a large package's
        // list was copied over and over.
        p.lines.reserve(qsizetype(c.install.files.size()) + 32);
        const QString uid = p.uid;
        pkgs.push_back(std::move(p));
        const int prev = cur;
        cur = int(pkgs.size()) - 1;
        out.scriptLines << QStringLiteral("<<<+++") + depth3(depth);

        // Package information.
        QString options = parent < 0 ? firstHeaderOptions : QString();
        out.headerLines << QStringLiteral("SIS UID: ") + uid;
        const QString version = versionText(info.version.major, info.version.minor, info.version.build);
        out.headerLines << QStringLiteral("SIS Version: ") + version;
        const QString date = dateText(info.year, info.month, info.day);
        const QString time = timeText(info.hours, info.minutes, info.seconds);
        out.headerLines << QStringLiteral("SIS Date: ") + date;
        addLine(QStringLiteral(";Date ") + date);
        out.headerLines << QStringLiteral("SIS Time: ") + time;
        addLine(QStringLiteral(";Time ") + time);
        static const char *const types[] = {",TYPE=SA", ",TYPE=SP", ",TYPE=PU", ",TYPE=PA", ",TYPE=PP"};
        const QString type = QLatin1String(info.installType < 5 ? types[info.installType] : types[0]);
        out.headerLines << QStringLiteral("SIS Type: ") + type;
        if (info.installFlags & 0x01)
            options += QStringLiteral(", SH");
        out.headerLines << QStringLiteral("SIS Install Flag: ") + options;

        QString header = QStringLiteral("#{");
        if (!info.names.isEmpty())
            header += quotedList(info.names, QStringLiteral(",")) + QStringLiteral("}, ");
        header += QStringLiteral("(0x") + uid + QStringLiteral("),") + version + options + type;
        // An empty vendor-name array gets one empty name per language, so
        // the line stays one the vendor parser takes.
        QStringList vendors = info.vendorNames;
        if (vendors.isEmpty()) {
            for (std::size_t i = 0; i < qMax<std::size_t>(1, c.languages.size()); ++i)
                vendors << QString();
        }

        addLine(languagesLine(c));
        addLine(header);
        addLine(QLatin1Char(':') + quoted(info.uniqueVendor));
        addLine(QStringLiteral("%{") + quotedList(vendors, QStringLiteral(",")) + QLatin1Char('}'));
        for (const Dependency &d : c.targetDevices) {
            if (!d.names.isEmpty())
                addLine(dependencyLine(d, QLatin1Char('['), QLatin1Char(']')));
        }
        for (const Dependency &d : c.dependencies) {
            if (!d.names.isEmpty())
                addLine(dependencyLine(d, QLatin1Char('('), QLatin1Char(')')));
        }
        if (!c.properties.empty()) {
            QStringList pairs;
            for (const auto &kv : c.properties)
                pairs << propertyText(kv.first, kv.second);
            addLine(QStringLiteral("+(") + pairs.join(QStringLiteral(", ")) + QLatin1Char(')') + kCrLf);
        }
        QStringList optionGroups;
        for (const QStringList &texts : c.options) {
            if (!texts.isEmpty())
                optionGroups << QLatin1Char('{') + quotedList(texts, QStringLiteral(",")) + QLatin1Char('}');
        }
        if (!optionGroups.isEmpty())
            addLine(QStringLiteral("!(") + optionGroups.join(QLatin1Char(',')) + QLatin1Char(')'));
        if (c.logo)
            logo(*c.logo);

        installBlock(c.install);

        flushEndIfs(-1);
        out.scriptLines << QStringLiteral("+++>>>") + depth3(depth);
        if (parent >= 0)
            pkgs[cur].number = nextPackageNumber++;
        const int me = cur;
        cur = prev;
        if (parent >= 0) {
            const Package &e = pkgs[me];
            pkgs[cur].lines << QStringLiteral("@\"") + out.embeddedComponentsFolder + e.fileName
                                   + QStringLiteral(".sis\", (0x") + e.uid + QLatin1Char(')');
        }
        currentLanguage = savedLanguage;
        conditionUsesLanguage = savedUses;
    }

    const SisxReadInput &in;
    SisxReadResult &out;
    QString firstHeaderOptions;
    sis::TextArena &texts; // the texts made for every file
    QString base;
    QString extractionRoot;
    int cur = -1;
    int controllerNumber = 0;
    int nextPackageNumber = 1;
    QStringList embeddedFileNames; // by the order the walk meets the packages
    int nextEmbedded = 0;
    qint32 currentLanguage = 0;
    bool conditionUsesLanguage = false;
    std::vector<qint64> pendingEndIfs;
};

// Header of a field in the data area; a field cut by the end of the file
// keeps what is there, and `cut` says so.
bool dataHeader(sis::ByteSource &src, qint64 pos, qint64 limit, bool element, FieldHeader &f, bool &cut)
{
    return srcHeader(src, pos, limit, element, false, f, cut);
}

using FileVisit = std::function<void(const FileDescription &)>;

void eachFile(const InstallBlock &b, const FileVisit &visit);

// Every file description of a package and its embedded packages, the logos too.
void eachFile(const Controller &c, const FileVisit &visit)
{
    if (c.logo)
        visit(c.logo->file);
    eachFile(c.install, visit);
}

void eachFile(const InstallBlock &b, const FileVisit &visit)
{
    for (const FileDescription &f : b.files)
        visit(f);
    for (const Controller &c : b.controllers)
        eachFile(c, visit);
    for (const IfBlock &i : b.ifs) {
        eachFile(i.body, visit);
        for (const ElseIfBranch &e : i.elseIfs)
            eachFile(e.body, visit);
    }
}

struct Container
{
    bool bare = false;
    QByteArray controller;
    qint64 compressedEnd = 0;
    QString headerOptions;
};

enum class Step { Ok, NotSis, Damaged };

Step readContainer(const SisxReadInput &in, sis::ByteSource &b, SisxReadResult &out, Container &c)
{
    if (b.size() < 8)
        return Step::NotSis;
    const quint32 first = srcWord32(b, 0);
    if (first == TController) {
        c.bare = true;
        if (quint64(b.size()) > in.maxControllerSize) {
            out.damage = QStringLiteral("the controller is larger than %1 bytes").arg(in.maxControllerSize);
            return Step::Damaged;
        }
        if (!b.read(0, b.size(), c.controller)) {
            out.damage = b.damage();
            return Step::Damaged;
        }
        return Step::Ok;
    }
    if (first != kSisxUid1 || b.size() < 16)
        return Step::NotSis;
    out.headerLines << QStringLiteral("UID1: ") + srcHex4(b, 0) << QStringLiteral("UID2: ") + srcHex4(b, 4)
                    << QStringLiteral("UID3: ") + srcHex4(b, 8) << QStringLiteral("UID Checksum: ") + srcHex4(b, 12);
    // A file cut inside its data area still has a readable controller, so
    // the contents field may run past the end; the controller may not.
    FieldHeader contents;
    bool cut = false;
    if (!dataHeader(b, 16, b.size(), false, contents, cut) || contents.type != TContents) {
        out.damage = QStringLiteral("the contents field does not fit the file");
        return Step::Damaged;
    }
    qint64 p = contents.value;
    FieldHeader f;
    if (srcFieldHeader(b, p, contents.valueEnd, f) && f.type == TControllerChecksum) {
        out.headerLines << QStringLiteral("SIS Controller Checksum: ") + srcHex4(b, f.value);
        p = qMin(align4(f.valueEnd), contents.valueEnd);
    }
    if (srcFieldHeader(b, p, contents.valueEnd, f) && f.type == TDataChecksum) {
        out.headerLines << QStringLiteral("SIS Data Checksum: ") + srcHex4(b, f.value);
        p = qMin(align4(f.valueEnd), contents.valueEnd);
    }
    if (!srcFieldHeader(b, p, contents.valueEnd, f) || f.type != TCompressed || f.length < 12) {
        out.damage = QStringLiteral("the compressed controller is missing or cut");
        return Step::Damaged;
    }
    c.compressedEnd = f.valueEnd;
    char head[12];
    readClamped(b, f.value, 12, head);
    const QByteArray headBytes = QByteArray::fromRawData(head, 12);
    const quint64 size = word64(headBytes, 4);
    const quint64 stored = f.length - 12;
    out.headerLines << QStringLiteral("SISController Compression Algorithm: ") + getData(headBytes, 0, 4, true)
                    << QStringLiteral("SISController UnCompressed Data Size: ") + QString::number(size & 0xFFFFFFFFu)
                    << QStringLiteral("SISController Compress Data Size: ") + QString::number(stored);
    if (size > in.maxControllerSize) {
        out.damage = QStringLiteral("the controller is larger than %1 bytes").arg(in.maxControllerSize);
        return Step::Damaged;
    }
    const qint64 data = f.value + 12;
    if (size == stored) {
        if (!b.read(data, qint64(stored), c.controller)) {
            out.damage = b.damage();
            return Step::Damaged;
        }
        c.headerOptions = QStringLiteral(", NC");
    } else {
        c.headerOptions = QStringLiteral(", IU");
        // Read where it stands when held in memory, else in chunks: no
        // more than a chunk of the stored stream is held at a time.
        SourceInput input(b, data, qint64(stored), 256 * 1024);
        const auto nextPiece = [&input] { return input.next(); };
        if (!sis::inflateExactly(nextPiece, size, c.controller)) {
            out.damage = b.damaged() ? b.damage() : QStringLiteral("the controller does not inflate to its stated size");
            return Step::Damaged;
        }
    }
    return Step::Ok;
}

// The slots of an open table, n of them (a power of two), all empty (row
// -1): a large package's tables are cleared once, by their rows alone.
template <typename Slot>
class Slots
{
public:
    static_assert(std::is_trivial_v<Slot>);
    explicit Slots(std::size_t n) : m_slots(new Slot[n]), m_mask(n - 1)
    {
        for (std::size_t i = 0; i < n; ++i)
            m_slots[i].row = -1;
    }
    std::size_t size() const { return m_mask + 1; }
    // The slot `at` names, counted round the table.
    Slot &operator[](std::size_t at) { return m_slots[at & m_mask]; }
    const Slot &operator[](std::size_t at) const { return m_slots[at & m_mask]; }

private:
    std::unique_ptr<Slot[]> m_slots;
    std::size_t m_mask;
};

// Room for twice the entries expected, at least 16: a power of two.
std::size_t tableSize(std::size_t expected)
{
    std::size_t n = 16;
    while (n < expected * 2)
        n *= 2;
    return n;
}

// Rows that own a stored file, by (data unit, file index): the first row
// of each key, and for each row the next row of the same key. An open
// table of keys and row numbers: it is asked two or three times a file.
class RowIndex
{
public:
    explicit RowIndex(std::size_t rows) : next(rows, -1), m_slots(tableSize(rows)) {}

    // The first row entered with key, -1 for none.
    int first(quint64 key) const
    {
        for (std::size_t at = slotOf(key);; ++at) {
            const Slot &s = m_slots[at];
            if (s.row < 0 || s.key == key)
                return s.row;
        }
    }

    // Enters row as the first of key, which has none yet; at most one key
    // a row.
    void setFirst(quint64 key, int row)
    {
        std::size_t at = slotOf(key);
        while (m_slots[at].row >= 0)
            ++at;
        m_slots[at] = Slot{key, row};
    }

    std::vector<int> next;

private:
    struct Slot
    {
        quint64 key;
        int row; // -1: empty
    };

    std::size_t slotOf(quint64 key) const
    {
        return std::size_t((key * 0x9E3779B97F4A7C15ull) >> 32);
    }

    Slots<Slot> m_slots;
};

quint64 rowKey(const SisxFileRow &r)
{
    return (quint64(quint32(r.dataUnit)) << 32) | r.fileIndex;
}

// The row's own PKG line (and its copy among the script lines) names
// `source` where it named the source of ref.
void renameLineSource(SisxReadResult &out, std::vector<Package> &pkgs, std::vector<LanguageLine> &groups,
                      RowRef &ref, const QString &source)
{
    if (ref.group >= 0) {
        LanguageLine &g = groups[size_t(ref.group)];
        g.sources[ref.item] = source;
        const QString text = g.text();
        if (ref.line >= 0)
            pkgs[size_t(ref.package)].lines[ref.line] = text;
        if (ref.scriptLine >= 0)
            out.scriptLines[ref.scriptLine] = text;
        ref.lineSource = source;
        return;
    }
    const QString token = quoted(ref.lineSource);
    const auto fix = [&](QString &line) {
        const int at = line.startsWith(QLatin1Char('=')) ? 1 : 0;
        if (line.mid(at, token.size()).compare(token, Qt::CaseInsensitive) == 0)
            line.replace(at, token.size(), quoted(source));
    };
    if (ref.line >= 0)
        fix(pkgs[size_t(ref.package)].lines[ref.line]);
    if (ref.scriptLine >= 0)
        fix(out.scriptLines[ref.scriptLine]);
    ref.lineSource = source;
}

// path with mark put before the extension of its last part ("lang.txt"
// and "_02" give "lang_02.txt").
QString markedName(const QString &path, const QString &mark)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot <= slash + 1)
        return path + mark;
    return path.left(dot) + mark + path.mid(dot);
}

// Rows by a path of theirs, compared without regard to case as the
// phone's paths are. Paths in packages are nearly always ASCII: those hash
// four characters at a time with bit 5 set, which lowers every ASCII
// letter (the few other characters it changes only make more hashes equal,
// and the comparison sorts those out); the rare others hash as their full
// case folding. The table holds row numbers only, so nothing is copied:
// folding and storing every path was most of a large package's read time.
class CaseBlindIndex
{
public:
    explicit CaseBlindIndex(std::size_t expected) : m_slots(tableSize(expected)) {}

    static quint64 hash(QStringView path)
    {
        quint64 any = 0;
        const quint64 h = asciiBlindHash(path, any);
        // Folding may turn a non-ASCII letter into an ASCII one (the Kelvin
        // sign into "k"), so such a path hashes as its folding does.
        return any & 0xFF80FF80FF80FF80ull ? asciiBlindHash(path.toString().toCaseFolded(), any) : h;
    }

    // pathOf(row) gives the path a row was entered with.
    template <typename PathOf>
    bool contains(QStringView path, quint64 h, const PathOf &pathOf) const
    {
        for (std::size_t at = h;; ++at) {
            const Slot &s = m_slots[at];
            if (s.row < 0)
                return false;
            if (s.hash == h && pathOf(s.row).compare(path, Qt::CaseInsensitive) == 0)
                return true;
        }
    }

    void insert(quint64 h, int row)
    {
        if ((m_count + 1) * 2 > m_slots.size()) {
            Slots<Slot> old(m_slots.size() * 2);
            std::swap(old, m_slots);
            for (std::size_t at = 0; at < old.size(); ++at) {
                if (old[at].row >= 0)
                    place(old[at].hash, old[at].row);
            }
        }
        place(h, row);
        ++m_count;
    }

private:
    static quint64 asciiBlindHash(QStringView path, quint64 &any)
    {
        quint64 h = 0x9E3779B97F4A7C15ull ^ quint64(path.size());
        const char *p = reinterpret_cast<const char *>(path.utf16());
        const qsizetype bytes = path.size() * 2;
        const auto mix = [&h](quint64 w) {
            h = (h ^ w) * 0xFF51AFD7ED558CCDull;
            h ^= h >> 32;
        };
        qsizetype i = 0;
        for (; i + 8 <= bytes; i += 8) {
            quint64 w;
            std::memcpy(&w, p + i, 8);
            any |= w;
            mix(w | 0x0020002000200020ull);
        }
        for (; i < bytes; i += 2) {
            quint16 c;
            std::memcpy(&c, p + i, 2);
            any |= c;
            mix(c | 0x20u);
        }
        return h;
    }

    struct Slot
    {
        quint64 hash;
        int row; // -1: empty
    };

    void place(quint64 h, int row)
    {
        std::size_t at = h;
        while (m_slots[at].row >= 0)
            ++at;
        m_slots[at] = Slot{h, row};
    }

    Slots<Slot> m_slots;
    std::size_t m_count = 0;
};

// Every stored file gets a path of its own. Files of one target (language
// variants, the alternatives of a condition block, a file of an embedded
// package with a target of the main package's) would otherwise share one
// source and one extraction path, and the later one would be written over
// the earlier. The first keeps its name; each later one gets "_" and its
// language's two-digit number, or failing that a running number, before
// its extension, in the file table and in its PKG line alike. Rows that
// share one stored file stay one file. Paths compare without regard to
// case; with all files extracted to one folder the file names alone must
// differ.
void distinctNames(SisxReadResult &out, std::vector<Package> &pkgs, std::vector<RowRef> &refs,
                   std::vector<LanguageLine> &groups, bool flat)
{
    CaseBlindIndex sources(out.fileTable.size()), extracts(out.fileTable.size());
    const auto extractKey = [flat](const QString &extractPath) {
        return flat ? QStringView(extractPath).mid(extractPath.lastIndexOf(QLatin1Char('/')) + 1)
                    : QStringView(extractPath);
    };
    // Sources begin with the extraction root: they are hashed from after
    // it (sources that are the same are so there too), and most are then
    // the extraction path, whose hash serves both.
    const qsizetype rootLength = out.extractionRoot.size();
    const auto sourceKey = [rootLength](QStringView source) { return source.mid(qMin(rootLength, source.size())); };
    const auto hashOfSource = [&](QStringView source, QStringView extract, quint64 extractHash) {
        const QStringView key = sourceKey(source);
        // Most often the very characters: no need to compare them.
        const bool same = (key.data() == extract.data() && key.size() == extract.size()) || key == extract;
        return same ? extractHash : CaseBlindIndex::hash(key);
    };
    const auto sourceOf = [&](int row) { return QStringView(refs[size_t(row)].lineSource); };
    const auto extractOf = [&](int row) { return extractKey(out.fileTable[size_t(row)].extractPath); };
    for (std::size_t i = 0; i < out.fileTable.size(); ++i) {
        SisxFileRow &r = out.fileTable[i];
        RowRef &ref = refs[i];
        if (r.sharedWith >= 0) {
            const SisxFileRow &first = out.fileTable[size_t(r.sharedWith)];
            renameLineSource(out, pkgs, groups, ref, refs[size_t(r.sharedWith)].lineSource);
            r.source = first.source;
            r.extractPath = first.extractPath;
            continue;
        }
        // A nameless file is numbered when it is written.
        if (r.extractPath.isEmpty() || r.extractPath.endsWith(QLatin1Char('/'))) {
            sources.insert(CaseBlindIndex::hash(sourceKey(ref.lineSource)), int(i));
            continue;
        }
        quint64 extractHash = CaseBlindIndex::hash(extractKey(r.extractPath));
        quint64 sourceHash = hashOfSource(ref.lineSource, extractKey(r.extractPath), extractHash);
        if (sources.contains(ref.lineSource, sourceHash, sourceOf)
            || extracts.contains(extractKey(r.extractPath), extractHash, extractOf)) {
            QString mark, source, extract;
            for (int n = ref.language != 0 ? 1 : 2;; ++n) {
                mark = ref.language != 0 && n == 1 ? QStringLiteral("_%1").arg(ref.language, 2, 10, QLatin1Char('0'))
                                                   : QStringLiteral("_%1").arg(n);
                source = markedName(ref.lineSource, mark);
                extract = markedName(r.extractPath, mark);
                extractHash = CaseBlindIndex::hash(extractKey(extract));
                sourceHash = hashOfSource(source, extractKey(extract), extractHash);
                if (!sources.contains(source, sourceHash, sourceOf)
                    && !extracts.contains(extractKey(extract), extractHash, extractOf))
                    break;
            }
            renameLineSource(out, pkgs, groups, ref, source);
            r.source = markedName(r.source, mark);
            r.extractPath = extract;
        }
        sources.insert(sourceHash, int(i));
        extracts.insert(extractHash, int(i));
    }
}

// Where the headers of the next stored files are expected. Each header
// says where the next one starts, so a walk that waits for one to learn
// the next waits on memory at every file of a large package; the
// controller's descriptions give each stored file's length, from which the
// headers ahead are guessed and fetched early. A wrong guess costs one
// wasted fetch: the walk itself still goes by the headers.
class HeadersAhead
{
public:
    HeadersAhead(sis::ByteSource &b, const RowIndex &index, const SisxFileTable &rows)
        : m_b(b), m_index(index), m_rows(rows)
    {
    }

    // The walk is at the header of `file` of data unit `unit`, found at pos.
    void at(int unit, quint32 file, qint64 pos)
    {
        if (unit != m_unit || file > m_file || m_file - file >= kDepth || m_guess[file % kDepth] != pos) {
            m_unit = unit;
            m_file = file;
            m_pos = pos;
            m_guess[file % kDepth] = pos;
            m_known = true;
        }
        while (m_known && m_file < file + kDepth) {
            const int row = m_index.first((quint64(quint32(unit)) << 32) | m_file);
            m_found[m_file % kDepth] = Found{unit, m_file, row};
            if (row < 0) {
                m_known = false;
                break;
            }
            // The file's element length, its compressed field's header and
            // the compressed field's algorithm and size words, all in the
            // short length form, then the stored bytes.
            m_pos = align4(m_pos + 24 + qint64(qMin<quint64>(m_rows[size_t(row)].length, quint64(m_b.size()))));
            ++m_file;
            m_guess[m_file % kDepth] = m_pos;
            m_b.prefetch(m_pos);
        }
    }

    // The first row of `file` of data unit `unit` (RowIndex::first), which
    // the guess looked up already when it went by.
    int firstRow(int unit, quint32 file) const
    {
        const Found &f = m_found[file % kDepth];
        return f.unit == unit && f.file == file ? f.row : m_index.first((quint64(quint32(unit)) << 32) | file);
    }

private:
    static constexpr quint32 kDepth = 16;
    struct Found
    {
        int unit = -1;
        quint32 file = 0;
        int row = -1;
    };
    Found m_found[kDepth];
    sis::ByteSource &m_b;
    const RowIndex &m_index;
    const SisxFileTable &m_rows;
    int m_unit = -1;
    quint32 m_file = 0;     // the last file whose header was guessed
    qint64 m_pos = 0;       // where it was guessed
    bool m_known = false;   // whether m_file's length is known
    qint64 m_guess[kDepth] = {};
};

// needsData: per row, whether its package must carry its data (not a
// preinstalled one).
void dataWalk(sis::ByteSource &b, qint64 start, const std::vector<bool> &needsData, bool checkData,
              const RowIndex &index, sis::TextArena &texts, SisxReadResult &out)
{
    const bool anyData = std::find(needsData.begin(), needsData.end(), true) != needsData.end();
    bool cut = false;
    bool damaged = false;
    // Rows whose stored file does not match their description (lengths,
    // inflation, hash).
    std::vector<int> wrong;
    auto finish = [&] {
        if (cut || damaged) {
            out.dataAreaDamaged = true;
            out.warnings << QStringLiteral("The data area of the file is cut or damaged; "
                                           "files found after that point have no data.");
            return;
        }
        // Every description that stores a file finds it in its data unit
        // (preinstalled packages carry none, embedded ones included).
        int missing = -1, count = 0;
        for (int row = 0; row < int(out.fileTable.size()); ++row) {
            const SisxFileRow &r = out.fileTable[size_t(row)];
            if (r.sharedWith < 0 && r.offset.isEmpty() && needsData[size_t(row)]) {
                missing = missing < 0 ? row : missing;
                ++count;
            }
        }
        if (count > 0) {
            out.dataAreaDamaged = true;
            out.warnings << QStringLiteral("The data area holds no data for %1 of the files the package lists "
                                           "(the first: %2).")
                                .arg(count)
                                .arg(out.fileTable[size_t(missing)].target);
        }
        if (!wrong.empty()) {
            out.dataAreaDamaged = true;
            out.warnings << QStringLiteral("The data of %1 of the files the package lists does not match its "
                                           "description (the first: %2).")
                                .arg(wrong.size())
                                .arg(out.fileTable[size_t(wrong.front())].target);
        }
    };
    FieldHeader data;
    const qint64 c = align4(start);
    if (c + 8 > b.size()) {
        // Preinstalled packages need carry no data at all.
        if (anyData) {
            out.dataAreaDamaged = true;
            out.warnings << QStringLiteral("The file has no data area.");
        }
        return;
    }
    if (!dataHeader(b, c, b.size(), false, data, cut) || data.type != TData) {
        damaged = true;
        return finish();
    }
    FieldHeader units;
    if (!dataHeader(b, data.value, data.valueEnd, false, units, cut) || units.type != TArray) {
        damaged = units.length > 0 || !cut;
        return finish();
    }
    if (units.length < 4)
        return finish();
    qint64 up = units.value + 4;
    int unit = 0;
    HeadersAhead ahead(b, index, out.fileTable);
    while (units.valueEnd - up >= 4) {
        FieldHeader u;
        if (!dataHeader(b, up, units.valueEnd, true, u, cut))
            break;
        ++unit;
        FieldHeader files;
        if (u.length > 0) {
            if (!dataHeader(b, u.value, u.valueEnd, false, files, cut) || files.type != TArray) {
                damaged = true;
                break;
            }
            qint64 fp = files.value + 4;
            quint32 file = 0;
            while (files.valueEnd - fp >= 4) {
                FieldHeader fd;
                if (!dataHeader(b, fp, files.valueEnd, true, fd, cut))
                    break;
                ahead.at(unit, file, fp);
                FieldHeader comp;
                if (!dataHeader(b, fd.value, fd.valueEnd, false, comp, cut) || comp.type != TCompressed
                    || comp.length < 12) {
                    damaged = !cut;
                    break;
                }
                char words[12];
                const QByteArray wordBytes = QByteArray::fromRawData(bytesAt(b, comp.value, 12, words), 12);
                const quint32 algorithm = word32(wordBytes, 0);
                const quint64 usize = word64(wordBytes, 4);
                const quint64 stored = comp.length - 12;
                const int firstRow = ahead.firstRow(unit, file);
                if (firstRow >= 0) {
                    int chosen = -1;
                    for (int row = firstRow; row >= 0; row = index.next[size_t(row)]) {
                        const SisxFileRow &r = out.fileTable[size_t(row)];
                        if (r.length == stored && r.uncompressedLength == usize) {
                            chosen = row;
                            break;
                        }
                    }
                    if (chosen < 0) {
                        chosen = firstRow;
                        wrong.push_back(chosen);
                    } else if (checkData) {
                        const SisxFileRow &r = out.fileTable[size_t(chosen)];
                        if (!storedFileIsWhole(b, comp.value + 12, qint64(stored), algorithm, usize, r.hashAlgorithm,
                                               r.hash))
                            wrong.push_back(chosen);
                    }
                    SisxFileRow &r = out.fileTable[size_t(chosen)];
                    r.offset = hexNoZeros(quint64(comp.value + 12), texts);
                    r.compression = algorithm == 0   ? QStringLiteral("0")
                                    : algorithm == 1 ? QStringLiteral("1")
                                                     : QString::number(algorithm);
                }
                ++file;
                fp = align4(fd.valueEnd);
            }
            if (cut)
                break;
        }
        up = align4(u.valueEnd);
    }
    finish();
}

// Whether the target, spaces after it aside, ends in ".exe" (any case).
// Asked of every row: looks at the end alone.
bool namesExecutable(QStringView target)
{
    qsizetype n = target.size();
    while (n > 0 && target[n - 1].isSpace())
        --n;
    if (n < 4)
        return false;
    // Only "E" and "X" fold to "e" and "x": the four compared as ASCII.
    const char16_t *t = target.utf16() + n - 4;
    return t[0] == u'.' && (t[1] | 0x20) == u'e' && (t[2] | 0x20) == u'x' && (t[3] | 0x20) == u'e';
}

void executableIdentity(sis::ByteSource &b, SisxReadResult &out)
{
    for (SisxFileRow &r : out.fileTable) {
        if (!namesExecutable(r.target))
            continue;
        QString offsetText = r.offset;
        if (offsetText.isEmpty() && r.sharedWith >= 0)
            offsetText = out.fileTable[size_t(r.sharedWith)].offset;
        if (offsetText.isEmpty())
            continue;
        bool ok = false;
        const qint64 at = qint64(offsetText.toULongLong(&ok, 16));
        const qint64 stored = qint64(qMin<quint64>(r.length, quint64(b.size())));
        if (!ok || at < 0 || at > b.size())
            continue;
        QByteArray head;
        if (r.compression == QStringLiteral("1")) {
            if (!inflateHead(b, at, qMin<qint64>(stored, b.size() - at), 12, head)) {
                out.warnings << QStringLiteral("The executable %1 could not be read.").arg(r.target);
                continue;
            }
        } else {
            if (at + 12 > b.size() || r.uncompressedLength < 12) {
                out.warnings << QStringLiteral("The executable %1 could not be read.").arg(r.target);
                continue;
            }
            b.read(at, 12, head);
        }
        r.secureId = getData(head, 8, 4, true);
    }
}

} // namespace



namespace {

SisxReadResult emptyResult(const SisxReadInput &in);

SisxReadResult readThrough(const SisxReadInput &in, sis::ByteSource &src)
{
    SisxReadResult out = emptyResult(in);

    Container container;
    const Step step = readContainer(in, src, out, container);
    if (step == Step::NotSis) {
        out.outcome = SisxOutcome::NotSis;
        out.headerLines.clear();
        out.messages.push_back({QLatin1String(kNotValidSisMessage), SisxMessage::Icon::Critical});
        return out;
    }
    auto damaged = [&](const QString &why) {
        out.outcome = SisxOutcome::Damaged;
        if (out.damage.isEmpty())
            out.damage = why;
        out.messages.push_back({QLatin1String(kDamagedMessage), SisxMessage::Icon::Critical});
        return out;
    };
    if (step == Step::Damaged)
        return damaged(out.damage);
    out.isBareController = container.bare;

    // The controller field, then its members from the Info field on.
    const QByteArray &ctrl = container.controller;
    FieldHeader cf;
    if (!readFieldHeader(ctrl, 0, ctrl.size(), cf) || cf.type != TController)
        return damaged(QStringLiteral("the controller field does not fit"));
    // The texts of every file (targets, hashes, paths, lines, offsets) are
    // cut from a few blocks rather than allocated one by one.
    sis::TextArena texts;
    Controller main;
    ParseError error;
    if (!parseController(ctrl, cf.value, cf.valueEnd, main, error, in.limits, &texts))
        return damaged(QStringLiteral("controller damaged at %1: %2").arg(error.pos).arg(error.what));

    std::size_t descriptions = 0;
    eachFile(main, [&](const FileDescription &) { ++descriptions; });
    out.fileTable.reserve(descriptions);
    out.scriptLines.reserve(qsizetype(descriptions) + 64);
    Walker w(in, out, container.headerOptions, texts);
    w.rowRefs.reserve(descriptions);
    w.walk(main);
    std::vector<Package> &pkgs = w.pkgs;
    out.sisxPackageCount = int(pkgs.size());

    // Data units: 1 plus the main package's data index, then the parent's
    // unit plus the package's own data index (parents come before their
    // children); an installer follows the main package's index too. An
    // index past every unit stays past them.
    constexpr qint64 kNoUnit = 1 << 30;
    for (Package &p : pkgs)
        p.dataUnit = int(qMin<qint64>(kNoUnit, (p.parent < 0 ? 1 : qint64(pkgs[size_t(p.parent)].dataUnit))
                                                  + qint64(p.dataIndex)));
    for (std::size_t i = 0; i < out.fileTable.size(); ++i) {
        SisxFileRow &r = out.fileTable[i];
        r.dataUnit = pkgs[size_t(w.rowRefs[i].package)].dataUnit;
    }

    // Descriptions of one stored file: same data unit and index, same
    // lengths and hash. Later rows take the first row's source, in the
    // table and in their own PKG line.
    RowIndex index(out.fileTable.size());
    for (int i = 0; i < int(out.fileTable.size()); ++i) {
        SisxFileRow &r = out.fileTable[size_t(i)];
        const int firstRow = index.first(rowKey(r));
        if (firstRow < 0) {
            index.setFirst(rowKey(r), i);
            continue;
        }
        int last = -1;
        for (int j = firstRow; j >= 0; last = j, j = index.next[size_t(j)]) {
            const SisxFileRow &first = out.fileTable[size_t(j)];
            if (first.length == r.length && first.uncompressedLength == r.uncompressedLength && first.hash == r.hash) {
                r.sharedWith = j;
                break;
            }
        }
        if (r.sharedWith < 0)
            index.next[size_t(last)] = i;
    }
    distinctNames(out, pkgs, w.rowRefs, w.languageLines, in.extractAllToOne);

    // One script per package: the main package first, embedded packages
    // by the order in which they end.
    out.tabScripts = QStringList();
    out.packageNames = QStringList();
    out.packageUids = QStringList();
    out.packageFileNames = QStringList();
    for (int i = 0; i < out.sisxPackageCount; ++i) {
        out.tabScripts << QString();
        out.packageNames << QString();
        out.packageUids << QString();
        out.packageFileNames << QString();
    }
    // Large texts are built in place, each in one allocation: copies of
    // them cost more than the rest of the read.
    for (const Package &p : pkgs) {
        qsizetype size = 4;
        for (const QString &l : p.lines)
            size += l.size() + 2;
        QString &text = out.tabScripts[p.number];
        text = QString(size, Qt::Uninitialized);
        TextFill fill(text);
        if (p.parent >= 0)
            fill << kCrLf;
        for (qsizetype i = 0; i < p.lines.size(); ++i) {
            fill << p.lines[i];
            if (p.parent < 0 || i + 1 < p.lines.size())
                fill << kCrLf;
        }
        fill << u"  ";
        fill.end();
        out.packageNames[p.number] = p.name;
        out.packageUids[p.number] = p.uid;
        out.packageFileNames[p.number] = p.fileName;
    }
    // An embedded package's tab is captioned with the file it is exported
    // to, so that two packages of one name can be told apart.
    for (int i = 0; i < out.sisxPackageCount; ++i)
        out.tabCaptions << (i == 0 ? out.packageNames[i] : out.packageFileNames[i]) + QStringLiteral(".sis");

    // Explore text.
    {
        qsizetype size = 64;
        for (const QString &t : out.tabScripts)
            size += t.size() + 64;
        out.exploreText = QString(size, Qt::Uninitialized);
        TextFill e(out.exploreText);
        e << u";<---Main SIS File PKG--->" << kCrLf << kCrLf << out.tabScripts[0] << kCrLf;
        for (int i = 1; i < out.sisxPackageCount; ++i) {
            e << kCrLf << u";<---Embedded SIS File Index " << QString::number(i) << u" PKG--->" << kCrLf
              << out.tabScripts[i] << kCrLf;
        }
        e << kCrLf;
        e.end();
    }

    // The package tree: the root, then packages from the last numbered
    // down to 1; every package comes after its parent.
    {
        std::vector<int> byNumber(pkgs.size());
        for (int i = 0; i < int(pkgs.size()); ++i)
            byNumber[size_t(pkgs[size_t(i)].number)] = i;
        std::vector<int> nodeOf(pkgs.size(), -1);
        SisxPackageNode root;
        root.name = out.sisBaseName;
        root.uid = pkgs[0].uid;
        out.packageTree.push_back(root);
        nodeOf[0] = 0;
        for (int k = out.sisxPackageCount - 1; k >= 1; --k) {
            const Package &p = pkgs[size_t(byNumber[size_t(k)])];
            SisxPackageNode n;
            n.package = k;
            n.parent = nodeOf[size_t(p.parent)];
            n.name = p.name;
            n.uid = p.uid;
            n.depth = p.depth;
            n.dataIndex = p.dataIndex;
            n.dataUnit = p.dataUnit;
            nodeOf[size_t(byNumber[size_t(k)])] = int(out.packageTree.size());
            out.packageTree.push_back(n);
        }
    }

    if (!container.bare) {
        std::vector<bool> needsData(out.fileTable.size());
        for (std::size_t i = 0; i < needsData.size(); ++i)
            needsData[i] = !pkgs[size_t(w.rowRefs[i].package)].preinstalled;
        dataWalk(src, container.compressedEnd, needsData, in.checkFileData, index, texts, out);
        // A hash the format does not give matches no content, whether or
        // not its file stores any.
        std::optional<QString> badHash;
        eachFile(main, [&](const FileDescription &f) {
            if (in.checkFileData && !badHash)
                if (const std::optional<QString> fault = hashFault(f.hashAlgorithm, f.hash))
                    badHash = QStringLiteral("The hash of the file %1 matches no content: %2.").arg(f.target, *fault);
        });
        if (badHash) {
            out.dataAreaDamaged = true;
            out.warnings << *badHash;
        }
        for (SisxFileRow &r : out.fileTable) {
            if (r.offset.isEmpty() && r.sharedWith >= 0)
                r.offset = out.fileTable[size_t(r.sharedWith)].offset;
        }
        executableIdentity(src, out);
    }

    // Data-area and executable warnings are shown once the read is done:
    // the script and the table stay usable.
    for (const QString &warning : out.warnings) {
        const bool exe = warning.startsWith(QLatin1String("The executable"));
        out.messages.push_back({warning, exe ? SisxMessage::Icon::None : SisxMessage::Icon::Exclamation});
    }
    out.outcome = SisxOutcome::Read;
    out.packageFileCount = int(out.fileTable.size());
    // What an extraction writes: each stored file whose data was found,
    // once, also when several descriptions share it.
    out.extractableFileCount = 0;
    if (!container.bare) {
        for (const SisxFileRow &r : out.fileTable)
            out.extractableFileCount += !r.offset.isEmpty() && r.sharedWith < 0 ? 1 : 0;
    }
    out.openedSisPath = in.filePath;
    out.sisInstallFileCountText = QStringLiteral("0");
    out.targetPlatform = in.explore ? 0 : 1;
    out.isStubSis = container.bare;
    out.rebuiltScript = in.explore ? out.exploreText : out.tabScripts[0];
    if (container.bare)
        out.messages.push_back({QLatin1String(kStubMessage), SisxMessage::Icon::Information});

    if (!in.explore && in.mainWindow) {
        SisxMainWindowSink &mw = *in.mainWindow;
        mw.clearForRead();
        mw.showPackageTabs(out.tabCaptions);
        mw.showEmbeddedPackageTree(out.packageTree);
        mw.showPlatformCaption(QStringLiteral("        Series60 3rd Edition"));
        mw.showPackageInfoTree({QStringLiteral("package"), QStringLiteral("Package")},
                               {{QStringLiteral("info"), QStringLiteral("Package Info")},
                                {QStringLiteral("name"), QStringLiteral("Package Name")},
                                {QStringLiteral("prerequisites"), QStringLiteral("Prerequisites")},
                                {QStringLiteral("logo"), QStringLiteral("Vendor / Logo")}});
    }
    return out;
}

SisxReadResult emptyResult(const SisxReadInput &in)
{
    SisxReadResult out;
    out.packageBaseName = sis::sisBaseNameOf(in.filePath);
    out.sisBaseName = out.packageBaseName;
    out.packageNames << QString();
    out.packageUids << QString();
    out.packageFileNames << QString();
    out.tabScripts << QString();
    return out;
}

} // namespace

SisxReadResult readSisx(const SisxReadInput &in, sis::ByteSource &source)
{
    SisxReadResult out = readThrough(in, source);
    // Bytes the system would not give are not judged: the failure is said.
    if (!source.verify() && source.unreadable()) {
        out = emptyResult(in);
        out.outcome = SisxOutcome::Unreadable;
        out.damage = source.readFailure();
        out.messages.push_back({out.damage, SisxMessage::Icon::Critical});
        return out;
    }
    // What was read from two versions of a file, or from a file that ended
    // early, is no listing of either.
    if (!source.verify()) {
        const bool wasDamaged = out.outcome == SisxOutcome::Damaged;
        out.outcome = SisxOutcome::Damaged;
        out.damage = source.damage();
        if (!wasDamaged)
            out.messages.push_back({QLatin1String(kDamagedMessage), SisxMessage::Icon::Critical});
    }
    return out;
}

SisxReadResult readSisx(const SisxReadInput &in)
{
    sis::MemoryByteSource source(in.bytes);
    return readSisx(in, source);
}

SisxReadResult openSisxFile(const QString &path, SisxReadInput in)
{
    if (in.filePath.isEmpty())
        in.filePath = path;
    const std::unique_ptr<sis::FileByteSource> source = sis::FileByteSource::open(path);
    if (!source) {
        SisxReadResult out = emptyResult(in);
        out.outcome = SisxOutcome::Invalid;
        return out;
    }
    return readSisx(in, *source);
}

} // namespace sisx
