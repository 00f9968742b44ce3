/*
 * Checks whether a picture file is whole without decoding it: it reads the sides and depth from
 * the header and measures how much pixel data the file ought to hold. inspectFile picks a routine
 * by format number, and the routine returns one of three kinds of answer: empty facts when the
 * file is not of that kind or is not judged, damage without sides when the header is unusable, or
 * sides with or without damage. The byte reader does not check its number reads, so bounds are
 * tested before them. Sizes claimed by headers go through capped arithmetic, so an absurd claim
 * compares as larger than the file instead of wrapping to a small number.
 */
#include "converter/image/FileFacts.h"

#include "converter/mbm/Bmp.h"

#include <QList>

#include <algorithm>
#include <cstring>

namespace image {

namespace {

// Products of header fields stop here, far beyond any file: a side of 2^32
// times another must not wrap.
constexpr qint64 kHuge = qint64(1) << 60;

// A negative factor counts as huge as well. 2^32 times 2^32 overflows and gives kHuge; 2^31 times
// 2^30 fits in 64 bits but passes the limit, so it gives kHuge too.
qint64 mul(qint64 a, qint64 b)
{
    qint64 r = 0;
    return a < 0 || b < 0 || __builtin_mul_overflow(a, b, &r) || r > kHuge ? kHuge : r;
}

// There is no overflow test: both arguments must be near kHuge at most, so that their sum still
// fits in 64 bits.
qint64 add(qint64 a, qint64 b)
{
    return std::min(kHuge, a + b);
}

// The bytes that `count` values of `bits` each take, the last byte partly.
qint64 bytesOfBits(qint64 count, qint64 bits)
{
    // 10 values of 3 bits are 30 bits: 3 full bytes and 6 bits over, so 4 bytes.
    const qint64 total = mul(count, bits);
    return total / 8 + (total % 8 ? 1 : 0);
}

// Bounds-checked reads of the file's bytes.
class Bytes {
public:
    // Keeps a bare pointer into the array, which must outlive this object and stay unchanged.
    explicit Bytes(const QByteArray &file)
        : m_d(reinterpret_cast<const uchar *>(file.constData())), m_n(file.size())
    {
    }
    qint64 size() const { return m_n; }
    // Compares by subtraction, because at + len could overflow with lengths taken from a file.
    // With 10 bytes and at 8, a len of 2 passes and 3 fails.
    bool has(qint64 at, qint64 len) const { return at >= 0 && len >= 0 && at <= m_n && len <= m_n - at; }
    // This and the wider number reads test nothing; the caller must know from has() or the size
    // that the bytes exist.
    uchar u8(qint64 at) const { return m_d[at]; }
    // Returns 32 bits so that le32 can shift the upper half into the top bit without meeting a
    // sign. Bytes 0x34 0x12 give 0x1234.
    quint32 le16(qint64 at) const { return quint32(m_d[at]) | quint32(m_d[at + 1]) << 8; }
    quint32 le32(qint64 at) const { return le16(at) | le16(at + 2) << 16; }
    quint32 be16(qint64 at) const { return quint32(m_d[at]) << 8 | m_d[at + 1]; }
    quint32 be32(qint64 at) const { return be16(at) << 16 | be16(at + 2); }
    quint64 be64(qint64 at) const { return quint64(be32(at)) << 32 | be32(at + 4); }
    bool startsWith(qint64 at, const char *text) const
    {
        // The text ends at its first zero byte, so a signature holding one cannot be tested with
        // this. Too short a file gives false.
        const qint64 len = qint64(std::strlen(text));
        return has(at, len) && std::memcmp(m_d + at, text, size_t(len)) == 0;
    }

private:
    const uchar *m_d;
    qint64 m_n;
};

// A zero side is damage, yet the facts still count as sized. Callers return on that damage before
// their size arithmetic, which can then rely on sides of at least 1.
FileFacts sized(qint64 w, qint64 h, int bpp)
{
    FileFacts f;
    f.sized = true;
    f.width = w;
    f.height = h;
    f.bitsPerPixel = bpp;
    if (w == 0)
        f.damage = QStringLiteral("width 0");
    else if (h == 0)
        f.damage = QStringLiteral("height 0");
    return f;
}

// Keeps the sides already found, unlike damaged(), which starts from empty facts.
FileFacts withDamage(FileFacts f, const QString &why)
{
    f.damage = why;
    return f;
}

FileFacts damaged(const QString &why)
{
    return withDamage(FileFacts(), why);
}

QString headerCut()
{
    return QStringLiteral("header cut short");
}

QString bytesCut(qint64 have, qint64 need)
{
    // have is negative when the data should start past the end of the file; it is shown as 0.
    return QStringLiteral("pixel data cut short (%1 of %2 bytes)").arg(std::max<qint64>(0, have)).arg(need);
}

// Plain pixel data of `need` bytes from `start`.
void needBytes(FileFacts &f, const Bytes &b, qint64 start, qint64 need)
{
    // Damage found earlier is kept. A file of 100 bytes with 60 needed from 54 reports 46 of 60;
    // bytes left over after the data are no damage.
    if (f.damage.isEmpty() && b.size() - start < need)
        f.damage = bytesCut(b.size() - start, need);
}

// --- formats --------------------------------------------------------------------

FileFacts bmp(const QByteArray &file)
{
    qint64 w = 0, h = 0;
    quint32 bpp = 0;
    FileFacts f;
    // Sides and damage are asked for separately, so a damaged file can still report its sides.
    if (mbm::bmpSides(file, &w, &h, &bpp)) {
        f.sized = true;
        f.width = w;
        f.height = h;
        f.bitsPerPixel = int(bpp);
    }
    f.damage = mbm::bmpDamage(file);
    return f;
}

FileFacts targa(const Bytes &b)
{
    if (!b.has(0, 18))
        return damaged(headerCut());
    // No signature is tested here, so 18 bytes of anything are read as a header.
    const qint64 idLength = b.u8(0), mapType = b.u8(1), type = b.u8(2);
    const qint64 mapLength = b.le16(5), mapBits = b.u8(7);
    FileFacts f = sized(b.le16(12), b.le16(14), b.u8(16));
    // Rounded up to whole bytes: 15 bits take 2. A depth of 0 leaves no size to compute, so the
    // sides go back without a check.
    const qint64 pixelBytes = (f.bitsPerPixel + 7) / 8;
    if (!f.damage.isEmpty() || pixelBytes == 0)
        return f;
    // The colour map counts only when its type is 1. With no id and 256 entries of 24 bits the
    // pixels start at 18 + 768 = 786.
    const qint64 start = 18 + idLength + (mapType == 1 ? mapLength * ((mapBits + 7) / 8) : 0);
    if (start > b.size())
        return damaged(headerCut());
    const qint64 pixels = mul(f.width, f.height);
    // Types in neither group are not judged: their sides go back without damage.
    if (type == 1 || type == 2 || type == 3) {
        needBytes(f, b, start, mul(pixels, pixelBytes));
    } else if (type == 9 || type == 10 || type == 11) {
        // Packets of up to 128 pixels: a run (one value) or that many values.
        qint64 pos = start, done = 0;
        while (done < pixels) {
            if (pos >= b.size()) {
                f.damage = QStringLiteral("run-length pixel data cut short (%1 of %2 pixels)").arg(done).arg(pixels);
                break;
            }
            const uchar p = b.u8(pos++);
            // The low seven bits hold the count less one. At 3 bytes a pixel, 0x85 is a run of 6
            // pixels from 3 bytes, and 0x05 is 6 pixels from 18 bytes.
            const qint64 n = (p & 0x7F) + 1;
            const qint64 bytes = p & 0x80 ? pixelBytes : n * pixelBytes;
            // Tested before done moves, so the message counts only pixels of complete packets.
            if (b.size() - pos < bytes) {
                f.damage = QStringLiteral("run-length pixel data cut short (%1 of %2 pixels)").arg(done).arg(pixels);
                break;
            }
            pos += bytes;
            done += n;
        }
    }
    return f;
}

FileFacts pcx(const Bytes &b)
{
    if (!b.has(0, 128))
        return damaged(headerCut());
    if (b.u8(0) != 0x0A)
        return {};
    const qint64 version = b.u8(1), encoding = b.u8(2), bits = b.u8(3);
    const qint64 xmin = b.le16(4), ymin = b.le16(6), xmax = b.le16(8), ymax = b.le16(10);
    const qint64 planes = b.u8(65), lineBytes = b.le16(66);
    // The corners are inclusive: 0 to 639 is 640 pixels. Corners in the wrong order are raised to
    // 0 and so reported as a zero side.
    FileFacts f = sized(std::max<qint64>(0, xmax - xmin + 1), std::max<qint64>(0, ymax - ymin + 1), int(bits * planes));
    if (!f.damage.isEmpty())
        return f;
    // The size after unpacking, from the stored line length and not the width: 80 bytes a line in
    // 4 planes make 320 bytes a row.
    const qint64 need = mul(mul(lineBytes, planes), f.height);
    qint64 pos = 128;
    if (encoding == 1) {
        // A byte of two high bits set repeats the next byte; any other stands
        // for itself.
        qint64 done = 0;
        while (done < need) {
            if (pos >= b.size()) {
                f.damage = QStringLiteral("run-length pixel data cut short (%1 of %2 bytes)").arg(done).arg(need);
                return f;
            }
            const uchar c = b.u8(pos++);
            if ((c & 0xC0) == 0xC0) {
                if (pos >= b.size()) {
                    f.damage = QStringLiteral("run-length pixel data cut short (%1 of %2 bytes)").arg(done).arg(need);
                    return f;
                }
                ++pos;
                // 0xC5 followed by 7 stands for five bytes of 7. A count of 0 adds nothing, but
                // the position has still moved, so the loop ends.
                done += c & 0x3F;
            } else {
                ++done;
            }
        }
    } else {
        needBytes(f, b, pos, need);
        // Both branches must leave pos behind the pixels, because the palette check below measures
        // from there.
        pos = add(pos, need);
    }
    // 256 colours keep their palette after the pixels: a marker byte and
    // 768 bytes.
    if (f.damage.isEmpty() && version == 5 && bits == 8 && planes == 1 && b.size() - pos < 769)
        f.damage = QStringLiteral("palette cut short (%1 of 769 bytes)").arg(std::max<qint64>(0, b.size() - pos));
    return f;
}

// Netpbm: "P1" to "P6", width, height and (but for bitmaps) the largest
// value as text, comments from "#" to the line's end.
FileFacts pnm(const Bytes &b)
{
    // Another letter or digit means a different kind of file, not a damaged one.
    if (!b.has(0, 2) || b.u8(0) != 'P' || b.u8(1) < '1' || b.u8(1) > '6')
        return {};
    const int kind = b.u8(1) - '0';
    qint64 pos = 2;
    const auto space = [](uchar c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
    // The next number; -1 at the end of the file, -2 for anything else.
    const auto number = [&]() -> qint64 {
        // Blanks and comments may alternate any number of times before a number. The line end that
        // closes a comment is left for the blank test.
        while (pos < b.size()) {
            const uchar c = b.u8(pos);
            if (c == '#') {
                while (pos < b.size() && b.u8(pos) != '\n' && b.u8(pos) != '\r')
                    ++pos;
            } else if (space(c)) {
                ++pos;
            } else {
                break;
            }
        }
        if (pos >= b.size())
            return -1;
        if (b.u8(pos) < '0' || b.u8(pos) > '9')
            return -2;
        // Once past a tenth of kHuge the value sticks at kHuge, so a long row of digits cannot
        // overflow.
        qint64 v = 0;
        for (; pos < b.size() && b.u8(pos) >= '0' && b.u8(pos) <= '9'; ++pos)
            v = v > kHuge / 10 ? kHuge : v * 10 + (b.u8(pos) - '0');
        // A number the file's end cuts may have lost digits.
        return pos < b.size() ? v : -1;
    };
    const bool bitmap = kind == 1 || kind == 4;
    // The third field stays 1 for bitmaps, which have no largest value in their header; that gives
    // them one byte a sample below.
    qint64 fields[3] = {0, 0, 1};
    for (int k = 0; k < (bitmap ? 2 : 3); ++k) {
        fields[k] = number();
        // The two failures differ: an end of file is a cut header, any other character means the
        // file is not judged.
        if (fields[k] == -1)
            return damaged(headerCut());
        if (fields[k] < 0)
            return {};
    }
    const qint64 w = fields[0], h = fields[1], maxValue = fields[2];
    const qint64 channels = kind == 3 || kind == 6 ? 3 : 1;
    // A largest value above 255 needs two bytes a sample, so a P6 file with 65535 has 3 * 2 * 8 =
    // 48 bits a pixel.
    const qint64 sampleBytes = maxValue > 255 ? 2 : 1;
    FileFacts f = sized(w, h, int(bitmap ? 1 : channels * sampleBytes * 8));
    if (!f.damage.isEmpty())
        return f;
    // Kinds 4 to 6 are binary. A P4 row fills whole bytes, so 10 pixels take 2; a P6 picture of 4
    // x 2 with a largest value of 255 needs 4 * 2 * 3 = 24 bytes.
    if (kind >= 4) {
        // One whitespace byte, then the raw samples.
        const qint64 need = kind == 4 ? mul((w + 7) / 8, h) : mul(mul(mul(w, h), channels), sampleBytes);
        needBytes(f, b, pos + 1, need);
        return f;
    }
    // Text samples: bitmaps may run their digits together.
    const qint64 values = mul(mul(w, h), channels);
    qint64 found = 0;
    while (found < values) {
        if (kind == 1) {
            while (pos < b.size() && b.u8(pos) != '0' && b.u8(pos) != '1')
                ++pos;
            if (pos >= b.size())
                break;
            ++pos;
        } else if (number() < 0) {
            // A stray character ends the count just as the end of the file does; both are reported
            // as data cut short.
            break;
        }
        ++found;
    }
    if (found < values)
        f.damage = QStringLiteral("pixel data cut short (%1 of %2 values)").arg(found).arg(values);
    return f;
}

FileFacts ras(const Bytes &b)
{
    if (!b.has(0, 32))
        return damaged(headerCut());
    // Numbers in this format have their high byte first.
    if (b.be32(0) != 0x59A66A95u)
        return {};
    const qint64 depth = b.be32(12), type = b.be32(20), mapLength = b.be32(28);
    FileFacts f = sized(b.be32(4), b.be32(8), int(depth));
    if (!f.damage.isEmpty())
        return f;
    const qint64 start = 32 + mapLength;
    if (start > b.size())
        return damaged(QStringLiteral("colour map cut short"));
    // Rows are padded to 16 bits.
    const qint64 need = mul((bytesOfBits(f.width, depth) + 1) / 2 * 2, f.height);
    // need counts unpacked, padded bytes in both forms: 5 pixels of 24 bits are 15 bytes, padded
    // to 16 a row. Only type 2 is walked as packed.
    if (type != 2) {
        needBytes(f, b, start, need);
        return f;
    }
    // 0x80 0 is a 0x80 byte, 0x80 n v repeats v n + 1 times.
    qint64 pos = start, done = 0;
    while (done < need) {
        if (pos >= b.size())
            break;
        if (b.u8(pos++) != 0x80) {
            ++done;
            continue;
        }
        if (pos >= b.size())
            break;
        const qint64 n = b.u8(pos++);
        if (n == 0) {
            ++done;
            continue;
        }
        if (pos >= b.size())
            break;
        ++pos;
        // 0x80 4 7 gives five bytes of 7, hence the one more.
        done += n + 1;
    }
    if (done < need)
        f.damage = QStringLiteral("run-length pixel data cut short (%1 of %2 bytes)").arg(done).arg(need);
    return f;
}

FileFacts wbmp(const Bytes &b)
{
    qint64 pos = 0;
    // Numbers of 7 bits a byte, the high bit set on all but the last; the
    // library keeps 16 bits of the sides.
    const auto number = [&]() -> qint64 {
        // 0x81 0x20 is 1 * 128 + 32 = 160. A file ending on a byte with its high bit set gives -1,
        // as the number is not finished.
        qint64 v = 0;
        while (pos < b.size()) {
            const uchar c = b.u8(pos++);
            v = v > (kHuge >> 7) ? kHuge : (v << 7) | (c & 0x7F);
            if (!(c & 0x80))
                return v;
        }
        return -1;
    };
    const qint64 type = number();
    // The position is tested along with the type because the next header byte is read without a
    // check.
    if (type < 0 || pos >= b.size())
        return damaged(headerCut());
    if (type != 0)
        return {};
    const uchar fixed = b.u8(pos++);
    // A set high bit announces more header bytes. The loop works in its condition alone and stops
    // behind the first byte whose high bit is clear.
    if (fixed & 0x80)
        while (pos < b.size() && (b.u8(pos++) & 0x80)) {
        }
    // The two calls move the same position; the declarations run in order, so the width is read
    // first.
    const qint64 w = number(), h = number();
    if (w < 0 || h < 0)
        return damaged(headerCut());
    // A stored width of 65537 becomes 1, and 65536 becomes 0 and is reported as such.
    FileFacts f = sized(w & 0xFFFF, h & 0xFFFF, 1);
    needBytes(f, b, pos, mul((f.width + 7) / 8, f.height));
    return f;
}

FileFacts dds(const Bytes &b)
{
    // Tested before the length, so a short file without the signature is not called a damaged one.
    if (!b.startsWith(0, "DDS "))
        return {};
    if (!b.has(0, 128))
        return damaged(headerCut());
    // Offsets count from the start of the file and so include the four signature bytes.
    const qint64 flags = b.le32(8), pitch = b.le32(20);
    const qint64 formatFlags = b.le32(80), rgbBits = b.le32(88);
    const bool fourCc = formatFlags & 0x4;
    FileFacts f = sized(b.le32(16), b.le32(12), fourCc ? 32 : int(rgbBits));
    if (!f.damage.isEmpty())
        return f;
    // Compressed pictures are stored in blocks of 4 x 4 pixels, part blocks counted whole: 10 x 6
    // pixels make 3 * 2 = 6 blocks, which is 48 bytes at 8 a block.
    const qint64 blocks = mul((f.width + 3) / 4, (f.height + 3) / 4);
    if (fourCc) {
        if (b.startsWith(84, "DXT1"))
            needBytes(f, b, 128, mul(blocks, 8));
        else if (b.startsWith(84, "DXT3") || b.startsWith(84, "DXT5"))
            needBytes(f, b, 128, mul(blocks, 16));
        // Other four-letter codes reach this without a size check.
        return f;
    }
    // The library reads each row and skips to the declared pitch.
    const qint64 line = bytesOfBits(f.width, rgbBits);
    // The pitch counts only when its flag is set and it is longer than the row itself.
    const qint64 rowStep = (flags & 0x8) && pitch > line ? pitch : line;
    // The last row needs no padding: 4 rows of 30 bytes at a pitch of 32 need 3 * 32 + 30 = 126.
    // The height is at least 1 here, so the subtraction cannot go negative.
    needBytes(f, b, 128, add(mul(rowStep, f.height - 1), line));
    return f;
}

FileFacts psd(const Bytes &b)
{
    if (!b.startsWith(0, "8BPS"))
        return {};
    if (!b.has(0, 26))
        return damaged(headerCut());
    const qint64 version = b.be16(4);
    if (version != 1 && version != 2)
        return {};
    const qint64 channels = b.be16(12), depth = b.be16(22);
    // The reported depth counts four channels at most, whereas the size below counts them all.
    FileFacts f = sized(b.be32(18), b.be32(14), int(std::min<qint64>(channels, 4) * depth));
    if (!f.damage.isEmpty())
        return f;
    // Three sections of their own length: colour mode data, image
    // resources, layers and masks (a 64-bit length in the large form).
    qint64 pos = 26;
    for (int section = 0; section < 3; ++section) {
        const int lengthBytes = section == 2 && version == 2 ? 8 : 4;
        if (!b.has(pos, lengthBytes))
            return withDamage(f, QStringLiteral("sections cut short"));
        // The 64-bit length is capped while still unsigned; converted first, a value with the top
        // bit set would turn negative and move the position backwards.
        const qint64 len = lengthBytes == 8 ? qint64(std::min<quint64>(b.be64(pos), quint64(kHuge))) : qint64(b.be32(pos));
        pos = add(pos + lengthBytes, len);
        // A section may end exactly at the end of the file; the missing compression word is then
        // caught after the loop.
        if (pos > b.size())
            return withDamage(f, QStringLiteral("sections cut short"));
    }
    if (!b.has(pos, 2))
        return withDamage(f, bytesCut(0, 2));
    const qint64 compression = b.be16(pos);
    pos += 2;
    const qint64 rowBytes = bytesOfBits(f.width, depth);
    // The channels are stored one after another, so 3 channels of 100 lines are 300 rows.
    const qint64 rows = mul(channels, f.height);
    if (compression == 0) {
        needBytes(f, b, pos, mul(rows, rowBytes));
    } else if (compression == 1) {
        // A table of every row's packed length, then the rows.
        const qint64 countBytes = version == 2 ? 4 : 2;
        const qint64 table = mul(rows, countBytes);
        // This test must come before the loop: it keeps the table reads inside the file and limits
        // the number of rounds by the file's size.
        if (b.size() - pos < table)
            return withDamage(f, bytesCut(b.size() - pos, table));
        qint64 need = 0;
        for (qint64 r = 0; r < rows; ++r)
            need = add(need, countBytes == 4 ? b.be32(pos + r * 4) : b.be16(pos + r * 2));
        needBytes(f, b, pos + table, need);
    }
    return f;
}

// X bitmaps are C source: "#define NAME_width W", "#define NAME_height H",
// then an array of hexadecimal bytes (or 16-bit words) in braces. The
// library loops without end on an array cut short, so the array is counted
// here whole, up to its closing brace.
FileFacts xbm(const QByteArray &file)
{
    qint64 w = -1, h = -1;
    qint64 pos = 0;
    const qint64 n = file.size();
    // A last line without a line end runs to the end of the file, so the scan below still
    // finishes.
    const auto lineEnd = [&](qint64 from) {
        const qint64 e = file.indexOf('\n', from);
        return e < 0 ? n : e;
    };
    // The defines come before the array.
    const qint64 brace = file.indexOf('{');
    const qint64 head = brace < 0 ? n : brace;
    while (pos < head) {
        const qint64 end = lineEnd(pos);
        // Runs of blanks and tabs become one space, which puts the name at word 1 and the number
        // at word 2.
        const QByteArray line = file.mid(pos, end - pos).simplified();
        if (line.startsWith("#define ")) {
            const QList<QByteArray> words = line.split(' ');
            if (words.size() >= 3) {
                bool ok = false;
                const qint64 v = words[2].toLongLong(&ok);
                // Only the end of the name is compared, so the picture's own name in front does
                // not matter.
                if (ok && words[1].endsWith("width"))
                    w = v;
                else if (ok && words[1].endsWith("height"))
                    h = v;
            }
        }
        pos = end + 1;
    }
    // With no array yet the file may have been cut before its defines; with an array but no sides
    // it is not judged.
    if (w < 0 || h < 0)
        return brace < 0 ? damaged(headerCut()) : FileFacts();
    FileFacts f = sized(w, h, 1);
    if (!f.damage.isEmpty())
        return f;
    // The word "short" before the brace marks 16-bit values. A row 20 pixels wide then takes 2
    // values, and 3 as bytes.
    const bool words16 = file.left(head).contains("short");
    const qint64 values = mul((w + (words16 ? 15 : 7)) / (words16 ? 16 : 8), h);
    if (brace < 0)
        return withDamage(f, QStringLiteral("pixel data cut short (0 of %1 values)").arg(values));
    const auto separator = [](char c) { return c == ',' || c == '}' || c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    qint64 found = 0;
    pos = brace + 1;
    bool closed = false;
    while (pos < n) {
        const char c = file[pos];
        // Tested before the separators, which include the brace so that a value directly in front
        // of it ends there.
        if (c == '}') {
            closed = true;
            break;
        }
        if (c != '}' && separator(c)) {
            ++pos;
            continue;
        }
        // A value: 0x and up to 4 hexadecimal digits.
        qint64 e = pos;
        // The first character is no separator, so the token has at least one character and the
        // position moves on.
        while (e < n && !separator(file[e]))
            ++e;
        const QByteArray token = file.mid(pos, e - pos);
        bool ok = false;
        if (!token.startsWith("0x") && !token.startsWith("0X"))
            return withDamage(f, QStringLiteral("unreadable value \"%1\"").arg(QString::fromLatin1(token.left(16))));
        token.mid(2).toUInt(&ok, 16);
        // Six characters are the prefix and four digits. A bare prefix fails the conversion.
        if (!ok || token.size() > 6)
            return withDamage(f, QStringLiteral("unreadable value \"%1\"").arg(QString::fromLatin1(token.left(16))));
        ++found;
        pos = e;
    }
    // All values may be present and only the brace missing; that is reported as well, with two
    // equal counts.
    if (found < values || !closed)
        f.damage = QStringLiteral("pixel data cut short (%1 of %2 values)").arg(found).arg(values);
    return f;
}

FileFacts koala(const Bytes &b)
{
    // 10001 bytes of the picture, after a two-byte load address when the
    // file starts with that of the usual place (0x6000).
    FileFacts f = sized(320, 200, 4);
    // The length test keeps an empty file from being read. With the load address the file needs
    // 10003 bytes, without it 10001.
    const qint64 start = b.has(0, 2) && b.le16(0) == 0x6000 ? 2 : 0;
    needBytes(f, b, start, 10001);
    return f;
}

// A width, a height and a reserved word, then lines: a two-byte length and
// runs, where a count with the high bit set repeats the next byte, a lower
// count that many bytes follow, and 0 ends the line.
FileFacts cut(const Bytes &b)
{
    if (!b.has(0, 6))
        return damaged(headerCut());
    FileFacts f = sized(b.le16(0), b.le16(2), 8);
    if (!f.damage.isEmpty())
        return f;
    const qint64 need = mul(f.width, f.height);
    // Starts at 8, not 6, because the first line's two-byte length is skipped; the line lengths
    // are never used.
    qint64 pos = 8, done = 0;
    while (done < need) {
        if (pos >= b.size())
            break;
        const uchar c = b.u8(pos++);
        if (c == 0) {
            // Steps over the length of the next line.
            pos += 2;
        } else if (c & 0x80) {
            if (pos >= b.size())
                break;
            ++pos;
            // The count is taken as it stands, without one added: 0x85 repeats the next byte 5
            // times.
            done += c & 0x7F;
        } else {
            if (b.size() - pos < c)
                break;
            pos += c;
            done += c;
        }
    }
    if (done < need)
        f.damage = QStringLiteral("run-length pixel data cut short (%1 of %2 pixels)").arg(done).arg(need);
    return f;
}

// Interchange files: a FORM of chunks, BMHD with the sides and BODY with
// the rows (bit planes, or one byte a pixel in the PBM form), packed or not.
FileFacts iff(const Bytes &b)
{
    if (!b.startsWith(0, "FORM"))
        return {};
    if (!b.has(0, 12))
        return damaged(headerCut());
    // One byte a pixel in this form; the other form stores bit planes.
    const bool chunky = b.startsWith(8, "PBM ");
    if (!chunky && !b.startsWith(8, "ILBM"))
        return {};
    FileFacts f;
    qint64 planes = 0, masking = 0, compression = 0;
    qint64 pos = 12;
    while (true) {
        // Each round moves on by at least a chunk header, so a file without a BODY chunk ends
        // here. What is missing depends on whether the sides were already found.
        if (!b.has(pos, 8))
            return withDamage(f, f.sized ? QStringLiteral("pixel data cut short (no BODY chunk)") : headerCut());
        const qint64 len = b.be32(pos + 4);
        const qint64 data = pos + 8;
        if (b.startsWith(pos, "BMHD")) {
            if (len < 20 || !b.has(data, 20))
                return damaged(headerCut());
            planes = b.u8(data + 8);
            masking = b.u8(data + 9);
            compression = b.u8(data + 10);
            const FileFacts s = sized(b.be16(data), b.be16(data + 2), int(planes));
            if (!s.damage.isEmpty())
                return s;
            f = s;
        } else if (b.startsWith(pos, "BODY")) {
            // The header chunk must come before the pixels, since the row size depends on it.
            if (!f.sized)
                return damaged(headerCut());
            // The smaller of the declared length and what the file holds, so a chunk that declares
            // too little counts as cut too.
            const qint64 have = std::min(len, b.size() - data);
            // Plane rows are padded to 16 bits: 10 pixels take 2 bytes a plane, so 4 planes take 8
            // bytes, or 10 with a mask plane. One-byte pixels are padded to an even count, 5 to 6.
            const qint64 rowBytes = chunky ? f.width + (f.width & 1)
                                           : mul((f.width + 15) / 16 * 2, planes + (masking == 1 ? 1 : 0));
            const qint64 need = mul(rowBytes, f.height);
            if (compression == 0) {
                if (have < need)
                    f.damage = bytesCut(have, need);
                return f;
            }
            // Packed bits: n + 1 bytes follow for n of 0 to 127, the next
            // byte repeats 1 - n times for n of -1 to -127, -128 is nothing.
            qint64 p = data, done = 0;
            const qint64 end = data + have;
            while (done < need && p < end) {
                // The signed reading matters: 0xFE is -2 and repeats the next byte 1 + 2 = 3
                // times.
                const qint64 c = qint8(b.u8(p++));
                if (c >= 0) {
                    if (end - p < c + 1)
                        break;
                    p += c + 1;
                    done += c + 1;
                } else if (c != -128) {
                    if (p >= end)
                        break;
                    ++p;
                    done += 1 - c;
                }
            }
            if (done < need)
                f.damage = QStringLiteral("packed pixel data cut short (%1 of %2 bytes)").arg(done).arg(need);
            return f;
        }
        // Chunks start at even distances: one of 5 bytes is followed by a filler byte.
        pos = add(data, len + (len & 1));
    }
}

FileFacts pcd(const Bytes &b)
{
    // The base picture, 768 x 512 pixels of luma and half-sized chroma, at a
    // fixed place.
    FileFacts f = sized(768, 512, 24);
    // The rows of luma and the quarter-sized pair of chroma planes come to 589824 bytes, so the
    // file needs at least 196608 + 589824 = 786432.
    needBytes(f, b, 0x30000, 768 * 512 * 3 / 2);
    return f;
}

// PNG and its animated and JPEG-holding relatives: a signature, then chunks
// of a length, a type, the data and a checksum, up to the end chunk. The
// sides are those of the first picture's header.
FileFacts chunks(const Bytes &b, const char *signature, const char *endChunk)
{
    if (!b.startsWith(0, signature))
        return {};
    FileFacts f;
    // The three signatures passed in are 8 bytes long; another length would need another start.
    qint64 pos = 8;
    while (true) {
        // 12 bytes are the length, type and checksum, which is all that an empty chunk such as
        // IEND holds.
        if (!b.has(pos, 12))
            return withDamage(f, QStringLiteral("cut short before its %1 chunk").arg(QLatin1String(endChunk)));
        const qint64 len = b.be32(pos);
        if (b.size() - pos - 12 < len)
            return withDamage(f, QStringLiteral("cut short before its %1 chunk").arg(QLatin1String(endChunk)));
        const qint64 data = pos + 8;
        // Once sides are known, later headers are passed over. Colour type 2 at 8 bits gives 3 * 8
        // = 24; a type above 6 gives 0 bits and does not index the table.
        if (!f.sized && len >= 13 && b.startsWith(pos + 4, "IHDR")) {
            static const int channels[7] = {1, 0, 3, 1, 2, 0, 4};
            const int colourType = b.u8(data + 9);
            const FileFacts s = sized(b.be32(data), b.be32(data + 4), colourType <= 6 ? b.u8(data + 8) * channels[colourType] : 0);
            if (!s.damage.isEmpty())
                return s;
            f = s;
        } else if (!f.sized && len >= 16 && b.startsWith(pos + 4, "JHDR")) {
            const FileFacts s = sized(b.be32(data), b.be32(data + 4), b.u8(data + 8) == 8 ? 8 : 24);
            if (!s.damage.isEmpty())
                return s;
            f = s;
        } else if (b.startsWith(pos + 4, endChunk)) {
            // Reached only when all chunks up to and including this one fit in the file. If no
            // picture header came before, the facts hold neither sides nor damage.
            return f;
        }
        pos += 12 + len;
    }
}

// TIFF: the first directory and every byte it points at (strips, tiles,
// colour map, tables) must lie inside the file.
FileFacts tiff(const Bytes &b)
{
    // A file too short for the header is damaged only if it begins with one of the two byte order
    // marks.
    if (!b.has(0, 8))
        return b.startsWith(0, "II") || b.startsWith(0, "MM") ? damaged(headerCut()) : FileFacts();
    const bool little = b.startsWith(0, "II");
    if (!little && !b.startsWith(0, "MM"))
        return {};
    // The byte order mark decides how all later numbers are read, so reads below go through these
    // two.
    const auto u16 = [&](qint64 at) { return little ? b.le16(at) : b.be16(at); };
    const auto u32 = [&](qint64 at) { return little ? b.le32(at) : b.be32(at); };
    if (u16(2) != 42)
        return {}; // the large form is left to the library
    const qint64 ifd = u32(4);
    if (!b.has(ifd, 2))
        return damaged(headerCut());
    const qint64 entries = u16(ifd);
    if (!b.has(ifd + 2, entries * 12))
        return damaged(headerCut());
    // Bytes a value takes, indexed by the type number. The loop skips types outside 1 to 13, which
    // keeps the index inside the table.
    static const int typeBytes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
    qint64 w = -1, h = -1, bitsPerSample = 1, samples = 1;
    // Offsets and lengths of the strips or tiles, as (count, where) pairs.
    struct Array {
        qint64 count = 0, type = 0, at = 0;
    } offsets, lengths;
    for (qint64 i = 0; i < entries; ++i) {
        const qint64 e = ifd + 2 + i * 12;
        const qint64 tag = u16(e), type = u16(e + 2), count = u32(e + 4);
        if (type < 1 || type > 13)
            continue;
        const qint64 bytes = mul(count, typeBytes[type]);
        // Values of 4 bytes or fewer sit in the entry itself; for more, the entry holds their
        // place. Two 16-bit values are inline, three are elsewhere.
        const qint64 at = bytes <= 4 ? e + 8 : qint64(u32(e + 8));
        const auto value = [&](qint64 k) -> qint64 { return type == 3 ? u16(at + 2 * k) : u32(at + 4 * k); };
        // Tags whose values the picture needs: sides, samples, strips and
        // tiles, colour map, JPEG tables.
        static const qint64 needed[] = {256, 257, 258, 273, 277, 279, 320, 324, 325, 347};
        // Skipped before the bounds test, so a bad offset in a tag the picture does not need is no
        // damage.
        if (std::find(std::begin(needed), std::end(needed), tag) == std::end(needed))
            continue;
        // The later reads of single values and of the strip lists rely on this test.
        if (!b.has(at, bytes))
            return damaged(QStringLiteral("directory entry %1 points past the end of the file").arg(tag));
        // Only 16-bit and 32-bit values are read, and with a count of 0 there is no first value.
        if (count == 0 || (type != 3 && type != 4))
            continue;
        if (tag == 256)
            w = value(0);
        else if (tag == 257)
            h = value(0);
        else if (tag == 258)
            bitsPerSample = value(0);
        else if (tag == 277)
            samples = value(0);
        else if (tag == 273 || tag == 324)
            offsets = {count, type, at};
        else if (tag == 279 || tag == 325)
            lengths = {count, type, at};
    }
    FileFacts f;
    if (w >= 0 && h >= 0)
        f = sized(w, h, int(std::min<qint64>(mul(bitsPerSample, samples), 1 << 16)));
    if (!f.damage.isEmpty())
        return f;
    const auto item = [&](const Array &a, qint64 k) -> qint64 {
        return a.type == 3 ? u16(a.at + 2 * k) : u32(a.at + 4 * k);
    };
    // A strip needs both its place and its length. If either list is missing there are no pieces,
    // and no damage is reported.
    const qint64 pieces = std::min(offsets.count, lengths.count);
    for (qint64 k = 0; k < pieces; ++k) {
        const qint64 at = item(offsets, k), len = item(lengths, k);
        if (!b.has(at, len)) {
            f.damage = QStringLiteral("pixel data cut short (strip %1 of %2 ends past the file)").arg(k + 1).arg(pieces);
            break;
        }
    }
    return f;
}

FileFacts ico(const Bytes &b)
{
    if (!b.has(0, 6))
        return damaged(headerCut());
    if (b.le16(0) != 0 || (b.le16(2) != 1 && b.le16(2) != 2) || b.le16(4) == 0)
        return {};
    const qint64 count = b.le16(4);
    // The whole directory must be present, although only its first entry is used.
    if (!b.has(6, count * 16))
        return damaged(headerCut());
    // The first picture is the one read.
    const qint64 bytes = b.le32(6 + 8), at = b.le32(6 + 12);
    if (!b.has(at, bytes))
        return damaged(QStringLiteral("picture data cut short (%1 of %2 bytes)")
                           .arg(std::max<qint64>(0, b.size() - at))
                           .arg(bytes));
    // An entry may hold a complete PNG: 8 bytes of signature and 8 of chunk length and type put
    // the width at 16 and the height at 20.
    if (b.startsWith(at, "\x89PNG") && b.has(at, 24))
        return sized(b.be32(at + 16), b.be32(at + 20), 32);
    if (!b.has(at, 16))
        return damaged(headerCut());
    // A BMP header without its file header; its height counts the mask too.
    const qint64 w = qint32(b.le32(at + 4)), h = qint32(b.le32(at + 8)) / 2;
    // A negative height only marks the order of the rows, so its sign is dropped. An icon of 32 x
    // 32 stores 64, which was halved above.
    FileFacts f = sized(std::max<qint64>(0, w), std::max<qint64>(0, h < 0 ? -h : h), int(b.le16(at + 14)));
    if (!f.damage.isEmpty())
        return f;
    // The header, the palette and the colour rows (the mask rows after them
    // some writers leave out).
    const qint64 depth = f.bitsPerPixel;
    // A full palette of 4 bytes a colour is assumed for depths up to 8: 4 bits give 64 bytes.
    const qint64 palette = depth <= 8 ? (qint64(1) << depth) * 4 : 0;
    const qint64 colourRows = mul((mul(f.width, depth) + 31) / 32 * 4, f.height);
    // The header's first number is its own length. A 32 x 32 icon of 4 bits with a 40-byte header
    // needs 40 + 64 + 16 * 32 = 616 bytes.
    needBytes(f, b, at, add(add(b.le32(at), palette), colourRows));
    return f;
}

// GIF: the sides of the first picture, whose descriptor follows the screen,
// its colour table and any extension blocks. The library reports a picture
// cut short itself.
FileFacts gif(const Bytes &b)
{
    if (!b.startsWith(0, "GIF87a") && !b.startsWith(0, "GIF89a"))
        return {};
    if (!b.has(0, 13))
        return damaged(headerCut());
    const uchar flags = b.u8(10);
    // The low three bits give the table size: 7 means 2 << 7 = 256 colours of 3 bytes, so the
    // first block is at 13 + 768 = 781.
    qint64 pos = 13 + (flags & 0x80 ? 3 * (qint64(2) << (flags & 7)) : 0);
    while (true) {
        if (pos >= b.size())
            return damaged(QStringLiteral("cut short before its first picture"));
        const uchar block = b.u8(pos);
        if (block == 0x2C) {
            if (!b.has(pos, 10))
                return damaged(QStringLiteral("cut short before its first picture"));
            return sized(b.le16(pos + 5), b.le16(pos + 7), 8);
        }
        // An end marker before any picture is damage; an unknown block leaves the file unjudged.
        if (block != 0x21)
            return block == 0x3B ? damaged(QStringLiteral("no picture")) : FileFacts();
        // Steps over the marker and the label, then over blocks that each begin with their length,
        // up to one of length 0. A length may lead past the end, which the test at the top of the
        // loop catches.
        pos += 2;
        while (pos < b.size() && b.u8(pos) != 0)
            pos += b.u8(pos) + 1;
        ++pos;
    }
}

// Radiance pictures: text lines up to an empty one, the resolution line
// ("-Y 480 +X 640"), then scan lines flat or run-length packed.
FileFacts hdr(const QByteArray &file, const Bytes &b)
{
    if (!file.startsWith("#?"))
        return {};
    qint64 pos = 0;
    while (true) {
        const qint64 e = file.indexOf('\n', pos);
        if (e < 0)
            return damaged(headerCut());
        // Two line ends in a row close the header.
        const bool empty = e == pos;
        pos = e + 1;
        if (empty)
            break;
    }
    const qint64 e = file.indexOf('\n', pos);
    if (e < 0)
        return damaged(headerCut());
    const QList<QByteArray> words = file.mid(pos, e - pos).simplified().split(' ');
    pos = e + 1;
    if (words.size() != 4)
        return {};
    qint64 w = -1, h = -1;
    // The letter decides which side a number is, so "+X 640 -Y 480" gives the same sides.
    for (int k = 0; k < 4; k += 2) {
        bool ok = false;
        const qint64 v = words[k + 1].toLongLong(&ok);
        if (!ok || v < 0 || words[k].size() != 2)
            return {};
        (words[k].endsWith('X') ? w : h) = v;
    }
    // A side that no word named is still -1 and becomes 0, which is reported as a zero side.
    FileFacts f = sized(std::max<qint64>(w, 0), std::max<qint64>(h, 0), 96);
    if (!f.damage.isEmpty())
        return f;
    const auto cutAt = [&](qint64 row) {
        f.damage = QStringLiteral("pixel data cut short (at row %1 of %2)").arg(row + 1).arg(f.height);
        return f;
    };
    for (qint64 row = 0; row < f.height; ++row) {
        // Decided for each row afresh, so packed and flat rows may follow each other in one file.
        const bool packed = f.width >= 8 && f.width < 0x8000 && b.has(pos, 4) && b.u8(pos) == 2 && b.u8(pos + 1) == 2
                            && !(b.u8(pos + 2) & 0x80);
        if (packed) {
            pos += 4;
            // Four components, each in runs (count above 128) or literals.
            for (int c = 0; c < 4; ++c) {
                qint64 done = 0;
                while (done < f.width) {
                    if (pos >= b.size())
                        return cutAt(row);
                    const qint64 n = b.u8(pos++);
                    if (n == 0)
                        return withDamage(f, QStringLiteral("bad run at row %1").arg(row + 1));
                    // A count of 131 is a run of 3 from one byte; a count of 5 is followed by 5
                    // bytes of their own.
                    const qint64 bytes = n > 128 ? 1 : n;
                    if (b.size() - pos < bytes)
                        return cutAt(row);
                    pos += bytes;
                    done += n > 128 ? n - 128 : n;
                }
            }
            continue;
        }
        // Flat pixels, where 1, 1, 1, n repeats the pixel before.
        qint64 done = 0;
        int shift = 0;
        while (done < f.width) {
            if (!b.has(pos, 4))
                return cutAt(row);
            if (b.u8(pos) == 1 && b.u8(pos + 1) == 1 && b.u8(pos + 2) == 1) {
                // Repeats in direct succession supply higher bytes of the count: 44 and then 1
                // make 44 + 256 = 300 pixels. A normal pixel starts again at the lowest byte.
                done = add(done, qint64(b.u8(pos + 3)) << shift);
                shift = std::min(shift + 8, 24);
            } else {
                ++done;
                shift = 0;
            }
            pos += 4;
        }
    }
    return f;
}

} // namespace

// Formats with no case here, JPEG and XPM among them, give empty facts. The reader points into
// file, so it must not be kept beyond the call.
FileFacts inspectFile(int format, const QByteArray &file)
{
    const Bytes b(file);
    switch (format) {
    case formats::Bmp: return bmp(file);
    case formats::Ico: return ico(b);
    case formats::Jng: return chunks(b, "\x8BJNG\r\n\x1A\n", "IEND");
    case formats::Koala: return koala(b);
    case formats::Iff: return iff(b);
    // An animation holds whole pictures with end chunks of their own, so the walk has to run on to
    // MEND.
    case formats::Mng: return chunks(b, "\x8AMNG\r\n\x1A\n", "MEND");
    case formats::Pbm:
    case formats::PbmRaw:
    case formats::Pgm:
    case formats::PgmRaw:
    case formats::Ppm:
    // Text and raw kinds share one routine, which goes by the digit in the file and not by the
    // format number.
    case formats::PpmRaw: return pnm(b);
    case formats::Pcd: return pcd(b);
    case formats::Pcx: return pcx(b);
    case formats::Png: return chunks(b, "\x89PNG\r\n\x1A\n", "IEND");
    case formats::Ras: return ras(b);
    case formats::Targa: return targa(b);
    case formats::Tiff: return tiff(b);
    case formats::Wbmp: return wbmp(b);
    case formats::Psd: return psd(b);
    case formats::Cut: return cut(b);
    case formats::Xbm: return xbm(file);
    case formats::Dds: return dds(b);
    case formats::Gif: return gif(b);
    case formats::Hdr: return hdr(file, b);
    default: return {};
    }
}

// Text and raw kinds share a name, and a number without a case gives the plain word "image", so
// the result is never empty.
QString formatName(int format)
{
    switch (format) {
    case formats::Bmp: return QStringLiteral("BMP");
    case formats::Ico: return QStringLiteral("ICO");
    case formats::Jpeg: return QStringLiteral("JPEG");
    case formats::Jng: return QStringLiteral("JNG");
    case formats::Koala: return QStringLiteral("Koala");
    case formats::Iff: return QStringLiteral("IFF");
    case formats::Mng: return QStringLiteral("MNG");
    case formats::Pbm:
    case formats::PbmRaw: return QStringLiteral("PBM");
    case formats::Pcd: return QStringLiteral("PCD");
    case formats::Pcx: return QStringLiteral("PCX");
    case formats::Pgm:
    case formats::PgmRaw: return QStringLiteral("PGM");
    case formats::Png: return QStringLiteral("PNG");
    case formats::Ppm:
    case formats::PpmRaw: return QStringLiteral("PPM");
    case formats::Ras: return QStringLiteral("Sun raster");
    case formats::Targa: return QStringLiteral("TGA");
    case formats::Tiff: return QStringLiteral("TIFF");
    case formats::Wbmp: return QStringLiteral("WBMP");
    case formats::Psd: return QStringLiteral("PSD");
    case formats::Cut: return QStringLiteral("CUT");
    case formats::Xbm: return QStringLiteral("XBM");
    case formats::Xpm: return QStringLiteral("XPM");
    case formats::Dds: return QStringLiteral("DDS");
    case formats::Gif: return QStringLiteral("GIF");
    case formats::Hdr: return QStringLiteral("HDR");
    default: return QStringLiteral("image");
    }
}

} // namespace image
