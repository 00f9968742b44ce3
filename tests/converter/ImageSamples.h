#pragma once
// Image files of every format the import takes, made here byte by byte or
// written by the image library: sound ones, each with the sizes at which a
// cut leaves it damaged, and small ones whose headers declare pictures far
// beyond what a multi-bitmap file holds.

#include "converter/mbm/Bmp.h"

#include <FreeImage.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace imagetest {

// The picture of every sample: kWidth x kHeight, 0xAARRGGBB.
constexpr int kWidth = 24;
constexpr int kHeight = 16;

inline quint32 colourAt(int x, int y)
{
    return 0xFF000000u | quint32(x * 10) << 16 | quint32(y * 15) << 8 | quint32((x * y * 3) & 0xFF);
}

// Sixteen colours, and a pattern of them with runs in every row.
inline quint32 paletteColour(int i)
{
    return 0xFF000000u | quint32((i * 53) & 0xFF) << 16 | quint32((i * 97 + 30) & 0xFF) << 8 | quint32((i * 17) & 0xFF);
}

inline int indexAt(int x, int y)
{
    return x < 8 ? (y % 16) : ((x / 2 + y) % 16);
}

struct Sample {
    QString name;     // file name with the import's ending
    QByteArray bytes; // the sound file
    QList<qint64> cuts; // lengths at which the file is cut short
};

// --- byte helpers -------------------------------------------------------------------

inline void le16(QByteArray &b, quint32 v)
{
    b.append(char(v));
    b.append(char(v >> 8));
}
inline void le32(QByteArray &b, quint32 v)
{
    le16(b, v & 0xFFFF);
    le16(b, v >> 16);
}
inline void be16(QByteArray &b, quint32 v)
{
    b.append(char(v >> 8));
    b.append(char(v));
}
inline void be32(QByteArray &b, quint32 v)
{
    be16(b, v >> 16);
    be16(b, v & 0xFFFF);
}
inline void setLe32(QByteArray &b, qint64 at, quint32 v)
{
    for (int k = 0; k < 4; ++k)
        b[at + k] = char(v >> (8 * k));
}
inline void setBe32(QByteArray &b, qint64 at, quint32 v)
{
    for (int k = 0; k < 4; ++k)
        b[at + k] = char(v >> (24 - 8 * k));
}
inline void setLe16(QByteArray &b, qint64 at, quint32 v)
{
    b[at] = char(v);
    b[at + 1] = char(v >> 8);
}
inline void setBe16(QByteArray &b, qint64 at, quint32 v)
{
    b[at] = char(v >> 8);
    b[at + 1] = char(v);
}

inline quint32 crc32(const QByteArray &bytes)
{
    quint32 c = 0xFFFFFFFFu;
    for (const char ch : bytes) {
        c ^= uchar(ch);
        for (int k = 0; k < 8; ++k)
            c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return ~c;
}

// A PNG-style chunk: length, type, data, checksum.
inline QByteArray chunk(const char *type, const QByteArray &data)
{
    QByteArray out;
    be32(out, quint32(data.size()));
    const QByteArray body = QByteArray(type, 4) + data;
    out += body;
    be32(out, crc32(body));
    return out;
}

inline QList<qint64> thirds(qint64 n)
{
    return {n / 3, n / 2, n * 2 / 3, n - 1};
}

// --- BMP ----------------------------------------------------------------------------

// A BMP file header and the start of an info header of `headerSize` bytes.
inline QByteArray bmpHead(int headerSize, quint32 bpp, quint32 compression, quint32 paletteBytes, quint32 dataBytes)
{
    QByteArray b("BM");
    const quint32 offset = 14 + quint32(headerSize) + paletteBytes;
    le32(b, offset + dataBytes);
    le32(b, 0);
    le32(b, offset);
    le32(b, quint32(headerSize));
    le32(b, kWidth);
    le32(b, kHeight);
    le16(b, 1);
    le16(b, bpp);
    le32(b, compression);
    le32(b, dataBytes);
    le32(b, 2835);
    le32(b, 2835);
    le32(b, paletteBytes / 4);
    le32(b, 0);
    return b;
}

// The masks, colour space and (for 124 bytes) the rest of a later header.
inline void laterHeader(QByteArray &b, int headerSize, quint32 r, quint32 g, quint32 bl, quint32 a)
{
    le32(b, r);
    le32(b, g);
    le32(b, bl);
    le32(b, a);
    b.append("BGRs", 4); // the colour space tag as written, little-endian "sRGB"
    b.append(QByteArray(36 + 12, '\0'));
    if (headerSize == 124)
        b.append(QByteArray(16, '\0'));
}

inline QByteArray bmpPalette()
{
    QByteArray p;
    for (int i = 0; i < 16; ++i)
        le32(p, paletteColour(i) & 0xFFFFFF);
    return p;
}

// 24 bits with a 108-byte header.
inline QByteArray bmpV4()
{
    const int stride = kWidth * 3;
    QByteArray b = bmpHead(108, 24, 0, 0, quint32(stride * kHeight));
    laterHeader(b, 108, 0, 0, 0, 0);
    for (int y = kHeight - 1; y >= 0; --y)
        for (int x = 0; x < kWidth; ++x) {
            const quint32 c = colourAt(x, y);
            b.append(char(c));
            b.append(char(c >> 8));
            b.append(char(c >> 16));
        }
    return b;
}

// 32 bits with colour masks and alpha in a 124-byte header, rows top first.
inline quint32 alphaColourAt(int x, int y)
{
    return (colourAt(x, y) & 0xFFFFFF) | quint32((x * 11 + y) & 0xFF) << 24;
}

inline QByteArray bmpV5()
{
    QByteArray b = bmpHead(124, 32, 3, 0, quint32(kWidth * 4 * kHeight));
    setLe32(b, 22, quint32(-kHeight));
    laterHeader(b, 124, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            le32(b, alphaColourAt(x, y));
    return b;
}

// 8 bits run-length packed, every row closed by an end-of-line code and no
// end-of-bitmap code after the last: runs for the first 8 pixels, the rest
// as they are.
inline QByteArray bmpRle8()
{
    QByteArray data;
    for (int y = kHeight - 1; y >= 0; --y) {
        data.append(char(8));
        data.append(char(indexAt(0, y)));
        data.append(char(0));
        data.append(char(kWidth - 8));
        for (int x = 8; x < kWidth; ++x)
            data.append(char(indexAt(x, y)));
        data.append(char(0));
        data.append(char(0));
    }
    QByteArray b = bmpHead(40, 8, 1, 64, quint32(data.size()));
    return b + bmpPalette() + data;
}

// 4 bits run-length packed, ended by an end-of-bitmap code.
inline QByteArray bmpRle4()
{
    QByteArray data;
    for (int y = kHeight - 1; y >= 0; --y) {
        data.append(char(8));
        data.append(char(indexAt(0, y) << 4 | indexAt(0, y)));
        data.append(char(0));
        data.append(char(kWidth - 8));
        for (int x = 8; x < kWidth; x += 2)
            data.append(char(indexAt(x, y) << 4 | indexAt(x + 1, y)));
        data.append(char(0));
        data.append(char(0));
    }
    data.append(char(0));
    data.append(char(1));
    QByteArray b = bmpHead(40, 4, 2, 64, quint32(data.size()));
    return b + bmpPalette() + data;
}

inline std::vector<quint32> colourPixels()
{
    std::vector<quint32> px;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            px.push_back(colourAt(x, y));
    return px;
}

inline std::vector<quint32> indexedPixels()
{
    std::vector<quint32> px;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            px.push_back(paletteColour(indexAt(x, y)));
    return px;
}

// --- formats made byte by byte ----------------------------------------------------

inline QByteArray targa(bool packed)
{
    QByteArray b;
    b.append(char(0));
    b.append(char(0));
    b.append(char(packed ? 10 : 2));
    b.append(QByteArray(9, '\0'));
    le16(b, kWidth);
    le16(b, kHeight);
    b.append(char(24));
    b.append(char(0x20)); // rows top first
    const auto pixel = [&](int x, int y) {
        const quint32 c = colourAt(x, y);
        b.append(char(c));
        b.append(char(c >> 8));
        b.append(char(c >> 16));
    };
    for (int y = 0; y < kHeight; ++y) {
        if (!packed) {
            for (int x = 0; x < kWidth; ++x)
                pixel(x, y);
            continue;
        }
        // A run of the first pixel 4 times, then the row as it is.
        b.append(char(0x80 | 3));
        pixel(0, y);
        b.append(char(kWidth - 4 - 1));
        for (int x = 4; x < kWidth; ++x)
            pixel(x, y);
    }
    return b;
}

// Packed rows of a PCX file: a byte of two high bits set repeats the next.
inline void pcxLine(QByteArray &b, const QByteArray &line)
{
    for (qsizetype i = 0; i < line.size();) {
        qsizetype n = 1;
        while (i + n < line.size() && n < 63 && line[i + n] == line[i])
            ++n;
        if (n > 1 || (uchar(line[i]) & 0xC0) == 0xC0)
            b.append(char(0xC0 | n));
        b.append(line[i]);
        i += n;
    }
}

inline QByteArray pcxHeader(int bits, int planes, int lineBytes)
{
    QByteArray b;
    b.append(char(0x0A));
    b.append(char(5));
    b.append(char(1));
    b.append(char(bits));
    le16(b, 0);
    le16(b, 0);
    le16(b, kWidth - 1);
    le16(b, kHeight - 1);
    le16(b, 72);
    le16(b, 72);
    b.append(QByteArray(48, '\0'));
    b.append(char(0));
    b.append(char(planes));
    le16(b, quint32(lineBytes));
    le16(b, 1);
    b.append(QByteArray(128 - b.size(), '\0'));
    return b;
}

inline QByteArray pcx24()
{
    QByteArray b = pcxHeader(8, 3, kWidth);
    for (int y = 0; y < kHeight; ++y)
        for (int shift : {16, 8, 0}) {
            QByteArray line;
            for (int x = 0; x < kWidth; ++x)
                line.append(char(colourAt(x, y) >> shift));
            pcxLine(b, line);
        }
    return b;
}

inline QByteArray pcx8()
{
    QByteArray b = pcxHeader(8, 1, kWidth);
    for (int y = 0; y < kHeight; ++y) {
        QByteArray line;
        for (int x = 0; x < kWidth; ++x)
            line.append(char(indexAt(x, y)));
        pcxLine(b, line);
    }
    b.append(char(0x0C));
    for (int i = 0; i < 256; ++i) {
        const quint32 c = paletteColour(i % 16);
        b.append(char(c >> 16));
        b.append(char(c >> 8));
        b.append(char(c));
    }
    return b;
}

// Netpbm, "P1" to "P6".
inline QByteArray netpbm(int kind)
{
    QByteArray b = "P" + QByteArray::number(kind) + "\n# made for a test\n" + QByteArray::number(kWidth) + " "
                   + QByteArray::number(kHeight) + "\n";
    if (kind != 1 && kind != 4)
        b += "255\n";
    const auto grey = [](int x, int y) { return (colourAt(x, y) >> 8) & 0xFF; };
    for (int y = 0; y < kHeight; ++y) {
        if (kind == 4) {
            for (int x = 0; x < kWidth; x += 8) {
                uchar v = 0;
                for (int k = 0; k < 8; ++k)
                    v |= uchar(((x + k + y) % 3 == 0) << (7 - k));
                b.append(char(v));
            }
            continue;
        }
        for (int x = 0; x < kWidth; ++x) {
            const quint32 c = colourAt(x, y);
            if (kind == 1)
                b += (x + y) % 3 == 0 ? "1 " : "0 ";
            else if (kind == 2)
                b += QByteArray::number(grey(x, y)) + " ";
            else if (kind == 3)
                b += QByteArray::number((c >> 16) & 0xFF) + " " + QByteArray::number((c >> 8) & 0xFF) + " "
                     + QByteArray::number(c & 0xFF) + " ";
            else if (kind == 5)
                b.append(char(grey(x, y)));
            else {
                b.append(char(c >> 16));
                b.append(char(c >> 8));
                b.append(char(c));
            }
        }
        if (kind <= 3)
            b += "\n";
    }
    return b;
}

// Sun raster: 24 bits plain, or 8 bits run-length packed with a colour map.
inline QByteArray sunRaster(bool packed)
{
    QByteArray data;
    if (!packed) {
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const quint32 c = colourAt(x, y);
                data.append(char(c));
                data.append(char(c >> 8));
                data.append(char(c >> 16));
            }
    } else {
        // 0x80 n v repeats v n + 1 times.
        for (int y = 0; y < kHeight; ++y) {
            data.append(char(0x80));
            data.append(char(7));
            data.append(char(indexAt(0, y)));
            for (int x = 8; x < kWidth; ++x)
                data.append(char(indexAt(x, y)));
        }
    }
    QByteArray b;
    be32(b, 0x59A66A95);
    be32(b, kWidth);
    be32(b, kHeight);
    be32(b, packed ? 8 : 24);
    be32(b, quint32(data.size()));
    be32(b, packed ? 2 : 1);
    be32(b, packed ? 1 : 0);
    be32(b, packed ? 48 : 0);
    if (packed)
        for (int shift : {16, 8, 0})
            for (int i = 0; i < 16; ++i)
                b.append(char(paletteColour(i) >> shift));
    return b + data;
}

inline bool bitAt(int x, int y)
{
    return (x * 3 + y) % 5 < 2;
}

inline QByteArray xbm()
{
    QByteArray b = "#define x_width " + QByteArray::number(kWidth) + "\n#define x_height " + QByteArray::number(kHeight)
                   + "\nstatic char x_bits[] = {\n";
    QStringList values;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; x += 8) {
            int v = 0;
            for (int k = 0; k < 8; ++k)
                v |= int(bitAt(x + k, y)) << k;
            values << QStringLiteral("0x%1").arg(v, 2, 16, QLatin1Char('0'));
        }
    return b + "  " + values.join(QStringLiteral(", ")).toLatin1() + "};\n";
}

inline QByteArray wbmp()
{
    QByteArray b;
    b.append(char(0));
    b.append(char(0));
    b.append(char(kWidth));
    b.append(char(kHeight));
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; x += 8) {
            uchar v = 0;
            for (int k = 0; k < 8; ++k)
                v |= uchar(bitAt(x + k, y) << (7 - k));
            b.append(char(v));
        }
    return b;
}

// DirectDraw surfaces: 32 bits plain, or DXT1 blocks of one colour each.
inline QByteArray dds(bool blocks)
{
    QByteArray b("DDS ");
    le32(b, 124);
    le32(b, 0x1 | 0x2 | 0x4 | 0x1000 | (blocks ? 0x80000 : 0x8));
    le32(b, kHeight);
    le32(b, kWidth);
    le32(b, blocks ? quint32(kWidth / 4 * kHeight / 4 * 8) : quint32(kWidth * 4));
    le32(b, 0);
    le32(b, 0);
    b.append(QByteArray(44, '\0'));
    le32(b, 32);
    le32(b, blocks ? 0x4 : 0x41);
    if (blocks)
        b.append("DXT1", 4);
    else
        le32(b, 0);
    le32(b, blocks ? 0 : 32);
    for (quint32 m : {0x00FF0000u, 0x0000FF00u, 0x000000FFu, blocks ? 0u : 0xFF000000u})
        le32(b, m);
    le32(b, 0x1000);
    b.append(QByteArray(16, '\0'));
    if (!blocks) {
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                le32(b, colourAt(x, y));
        return b;
    }
    for (int by = 0; by < kHeight / 4; ++by)
        for (int bx = 0; bx < kWidth / 4; ++bx) {
            const quint32 c = colourAt(bx * 4, by * 4);
            le16(b, ((c >> 19) & 0x1F) << 11 | ((c >> 10) & 0x3F) << 5 | ((c >> 3) & 0x1F));
            le16(b, 0);
            le32(b, 0);
        }
    return b;
}

// Photoshop: three 8-bit channels, plain.
inline QByteArray psd()
{
    QByteArray b("8BPS");
    be16(b, 1);
    b.append(QByteArray(6, '\0'));
    be16(b, 3);
    be32(b, kHeight);
    be32(b, kWidth);
    be16(b, 8);
    be16(b, 3);
    be32(b, 0);
    be32(b, 0);
    be32(b, 0);
    be16(b, 0);
    for (int shift : {16, 8, 0})
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                b.append(char(colourAt(x, y) >> shift));
    return b;
}

// A Commodore picture: the load address 0x6000, then 10001 bytes.
inline QByteArray koala()
{
    QByteArray b;
    le16(b, 0x6000);
    for (int i = 0; i < 10001; ++i)
        b.append(char((i * 7 + i / 320) & 0xFF));
    return b;
}

// Dr. Halo: sides and a reserved word, then each line as its two-byte
// length, runs (a count with the high bit repeats the next byte) and
// literals, and a 0.
inline QByteArray halo()
{
    QByteArray b;
    le16(b, kWidth);
    le16(b, kHeight);
    le16(b, 0);
    for (int y = 0; y < kHeight; ++y) {
        QByteArray line;
        line.append(char(0x80 | 8));
        line.append(char(indexAt(0, y)));
        line.append(char(kWidth - 8));
        for (int x = 8; x < kWidth; ++x)
            line.append(char(indexAt(x, y)));
        line.append(char(0));
        le16(b, quint32(line.size()));
        b += line;
    }
    return b;
}

// An interchange file of 4 bit planes, each row of each plane packed.
inline QByteArray ilbm()
{
    QByteArray bmhd;
    be16(bmhd, kWidth);
    be16(bmhd, kHeight);
    be16(bmhd, 0);
    be16(bmhd, 0);
    bmhd.append(char(4));
    bmhd.append(char(0));
    bmhd.append(char(1));
    bmhd.append(char(0));
    be16(bmhd, 0);
    bmhd.append(char(1));
    bmhd.append(char(1));
    be16(bmhd, kWidth);
    be16(bmhd, kHeight);
    QByteArray cmap;
    for (int i = 0; i < 16; ++i) {
        cmap.append(char(paletteColour(i) >> 16));
        cmap.append(char(paletteColour(i) >> 8));
        cmap.append(char(paletteColour(i)));
    }
    QByteArray body;
    const int rowBytes = (kWidth + 15) / 16 * 2;
    for (int y = 0; y < kHeight; ++y)
        for (int plane = 0; plane < 4; ++plane) {
            QByteArray row(rowBytes, '\0');
            for (int x = 0; x < kWidth; ++x)
                if (indexAt(x, y) >> plane & 1)
                    row[x / 8] = char(uchar(row[x / 8]) | (0x80 >> (x % 8)));
            // All literal: n + 1 bytes follow a count n.
            body.append(char(rowBytes - 1));
            body += row;
        }
    const auto iffChunk = [](const char *type, const QByteArray &data) {
        QByteArray c(type, 4);
        be32(c, quint32(data.size()));
        c += data;
        if (data.size() % 2)
            c.append(char(0));
        return c;
    };
    const QByteArray inner = QByteArray("ILBM") + iffChunk("BMHD", bmhd) + iffChunk("CMAP", cmap) + iffChunk("BODY", body);
    QByteArray b("FORM");
    be32(b, quint32(inner.size()));
    return b + inner;
}

// A photo disc picture: its base picture of 768 x 512 at 0x30000, luma of
// two rows and the chroma they share.
inline QByteArray photoDisc()
{
    QByteArray b(0x30000, '\0');
    b.reserve(0x30000 + 768 * 512 * 3 / 2);
    for (int pair = 0; pair < 256; ++pair) {
        for (int row = 0; row < 2; ++row)
            for (int x = 0; x < 768; ++x)
                b.append(char((x / 3 + pair) & 0xFF));
        b.append(QByteArray(384, char(120)));
        b.append(QByteArray(384, char(140)));
    }
    return b;
}

// An icon of one 32-bit picture: the directory, a BMP header without its
// file header (the height counting the mask too), the rows and the mask.
inline QByteArray icon()
{
    QByteArray image;
    le32(image, 40);
    le32(image, kWidth);
    le32(image, kHeight * 2);
    le16(image, 1);
    le16(image, 32);
    le32(image, 0);
    le32(image, 0);
    image.append(QByteArray(16, '\0'));
    for (int y = kHeight - 1; y >= 0; --y)
        for (int x = 0; x < kWidth; ++x)
            le32(image, colourAt(x, y));
    image.append(QByteArray((kWidth + 31) / 32 * 4 * kHeight, '\0'));
    QByteArray b;
    le16(b, 0);
    le16(b, 1);
    le16(b, 1);
    b.append(char(kWidth));
    b.append(char(kHeight));
    b.append(char(0));
    b.append(char(0));
    le16(b, 1);
    le16(b, 32);
    le32(b, quint32(image.size()));
    le32(b, 22);
    return b + image;
}

// --- formats written by the image library -----------------------------------------

inline FIBITMAP *libraryPicture(int bpp)
{
    FIBITMAP *dib = FreeImage_Allocate(kWidth, kHeight, 24);
    for (int y = 0; y < kHeight; ++y) {
        BYTE *line = FreeImage_GetScanLine(dib, kHeight - 1 - y);
        for (int x = 0; x < kWidth; ++x) {
            const quint32 c = colourAt(x, y);
            line[3 * x + FI_RGBA_RED] = BYTE(c >> 16);
            line[3 * x + FI_RGBA_GREEN] = BYTE(c >> 8);
            line[3 * x + FI_RGBA_BLUE] = BYTE(c);
        }
    }
    if (bpp == 24)
        return dib;
    FIBITMAP *out = bpp == 8 ? FreeImage_ColorQuantize(dib, FIQ_WUQUANT)
                  : bpp == 32 ? FreeImage_ConvertTo32Bits(dib)
                              : FreeImage_ConvertToRGBF(dib);
    FreeImage_Unload(dib);
    return out;
}

// The bytes the library writes for the picture at the depth and flags.
inline QByteArray libraryFile(FREE_IMAGE_FORMAT format, int bpp, int flags = 0)
{
    FIBITMAP *dib = libraryPicture(bpp);
    FIMEMORY *mem = FreeImage_OpenMemory();
    QByteArray out;
    bool saved = false;
    {
#if defined(__SANITIZE_ADDRESS__)
        // The library's PSD writer never frees a buffer of its own: not a
        // leak of ours to report.
        const __lsan::ScopedDisabler libraryOwn;
#endif
        saved = FreeImage_SaveToMemory(format, dib, mem, flags);
    }
    if (saved) {
        BYTE *data = nullptr;
        DWORD size = 0;
        FreeImage_AcquireMemory(mem, &data, &size);
        out = QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
    }
    FreeImage_CloseMemory(mem);
    FreeImage_Unload(dib);
    return out;
}

// An animated network graphic holding the library's PNG as its one frame.
inline QByteArray mng()
{
    const QByteArray png = libraryFile(FIF_PNG, 24);
    QByteArray mhdr;
    for (quint32 v : {quint32(kWidth), quint32(kHeight), 1u, 1u, 1u, 0u, 1u})
        be32(mhdr, v);
    return QByteArray("\x8AMNG\r\n\x1A\n", 8) + chunk("MHDR", mhdr) + png.mid(8) + chunk("MEND", QByteArray());
}

// Uncompressed TIFF whose directory comes first, its rows in 4 strips.
inline QByteArray tiffDirectoryFirst()
{
    const int rowsPerStrip = 4, strips = kHeight / rowsPerStrip, stripBytes = kWidth * 3 * rowsPerStrip;
    const int entries = 11;
    const quint32 ifdEnd = 8 + 2 + entries * 12 + 4;
    const quint32 bitsAt = ifdEnd, offsetsAt = bitsAt + 6, countsAt = offsetsAt + 4 * strips,
                  dataAt = countsAt + 4 * strips;
    QByteArray b("II*\0", 4);
    le32(b, 8);
    le16(b, entries);
    const auto entry = [&](quint32 tag, quint32 type, quint32 count, quint32 value) {
        le16(b, tag);
        le16(b, type);
        le32(b, count);
        le32(b, value);
    };
    entry(256, 3, 1, kWidth);
    entry(257, 3, 1, kHeight);
    entry(258, 3, 3, bitsAt);
    entry(259, 3, 1, 1);
    entry(262, 3, 1, 2);
    entry(273, 4, quint32(strips), offsetsAt);
    entry(277, 3, 1, 3);
    entry(278, 3, 1, rowsPerStrip);
    entry(279, 4, quint32(strips), countsAt);
    entry(284, 3, 1, 1);
    entry(296, 3, 1, 1);
    le32(b, 0);
    for (int k = 0; k < 3; ++k)
        le16(b, 8);
    for (int s = 0; s < strips; ++s)
        le32(b, dataAt + quint32(s * stripBytes));
    for (int s = 0; s < strips; ++s)
        le32(b, quint32(stripBytes));
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const quint32 c = colourAt(x, y);
            b.append(char(c >> 16));
            b.append(char(c >> 8));
            b.append(char(c));
        }
    return b;
}

// A PNG holding a colour profile that is no profile: the library leaves it
// aside with a note, and the picture is sound.
inline QByteArray pngWithBadProfile()
{
    const QByteArray png = libraryFile(FIF_PNG, 24);
    const QByteArray ihdr = png.mid(8, 25);
    const QByteArray profile = QByteArray("odd\0\0", 5) + qCompress(QByteArray(40, 'x')).mid(4);
    return png.left(8) + ihdr + chunk("iCCP", profile) + png.mid(33);
}

// --- the tables ---------------------------------------------------------------------------

// One sound file of every format the import takes, with lengths at which a
// cut leaves it damaged (inside its header, and inside its pixels).
inline std::vector<Sample> soundSamples()
{
    std::vector<Sample> s;
    const auto add = [&](const char *name, const QByteArray &bytes, QList<qint64> cuts = {}) {
        if (cuts.isEmpty())
            cuts = thirds(bytes.size());
        s.push_back({QLatin1String(name), bytes, cuts});
    };
    add("plain.bmp", mbm::encodeBmp(colourPixels(), kWidth, kHeight, false, 0, 0), {40, 54 + 30, 700, 54 + 1100});
    add("v4.bmp", bmpV4());
    add("v5.bmp", bmpV5());
    add("rle8.bmp", bmpRle8());
    const QByteArray rle4 = bmpRle4(); // ends with an end-of-line and an end-of-bitmap code
    add("rle4.bmp", rle4, {rle4.size() / 3, rle4.size() / 2, rle4.size() - 3});
    add("plain.targa", targa(false), {10, 500, 1000});
    add("packed.targa", targa(true));
    add("colour.pcx", pcx24(), {100, 600, 1000});
    add("palette.pcx", pcx8());
    // Text rows end in a blank and a line break: the last value goes 4
    // bytes from the end.
    for (int kind = 1; kind <= 6; ++kind) {
        static const char *const names[] = {"text.pbm", "raw.pbmraw", "text.pgm", "raw.pgmraw", "text.ppm", "raw.ppmraw"};
        const QByteArray b = netpbm(kind);
        QList<qint64> cuts = thirds(b.size());
        if (kind <= 3)
            cuts.last() = b.size() - 4;
        add(names[(kind - 1) % 3 * 2 + (kind >= 4)], b, cuts);
    }
    add("plain.ras", sunRaster(false));
    add("packed.ras", sunRaster(true));
    const QByteArray x = xbm();
    add("x.xbm", x, {x.size() / 2, x.size() - 8});
    add("x.wbmp", wbmp(), {1, 20, 50});
    add("plain.dds", dds(false), {100, 700, 1500});
    add("blocks.dds", dds(true), {100, 150, 319});
    add("plain.psd", psd(), {20, 30, 600});
    add("c64.kola", koala(), {100, 5000, 10002});
    const QByteArray cutFile = halo(); // its last byte ends the last line
    add("halo.cut", cutFile, {cutFile.size() / 3, cutFile.size() / 2, cutFile.size() - 2});
    add("planes.iff", ilbm(), {30, 100, 300});
    add("planes.lbm", ilbm(), {60});
    add("disc.pcd", photoDisc(), {1000, 0x30000 + 1000, 0x30000 + 768 * 512});
    add("frame.mng", mng());
    add("first.tiff", tiffDirectoryFirst(), {8, 100, 500, 1000, 1200});
    add("lzw.tiff", libraryFile(FIF_TIFF, 24, TIFF_LZW));
    add("library.png", libraryFile(FIF_PNG, 24));
    add("profile.png", pngWithBadProfile());
    add("photo.jpg", libraryFile(FIF_JPEG, 24));
    add("photo.jpeg", libraryFile(FIF_JPEG, 24), {30, 200});
    add("photo.jpe", libraryFile(FIF_JPEG, 24), {400});
    add("photo.jng", libraryFile(FIF_JNG, 24));
    add("palette.gif", libraryFile(FIF_GIF, 8));
    add("icon.ico", icon(), {10, 40, 1000, 1500});
    add("radiance.hdr", libraryFile(FIF_HDR, 96));
    const QByteArray xpm = libraryFile(FIF_XPM, 8);
    add("palette.xpm", xpm, {xpm.size() / 2, xpm.size() - 12});
    add("library.psd", libraryFile(FIF_PSD, 24));
    return s;
}

// Small files whose headers declare pictures far beyond what a
// multi-bitmap file holds, and the sides they declare.
struct Oversized {
    QString name;
    QByteArray bytes;
    qint64 width = 0, height = 0;
};

inline std::vector<Oversized> oversizedSamples()
{
    std::vector<Oversized> s;
    // A TGA header of 117 bytes claiming 65535 x 65535.
    QByteArray tga = targa(false).left(117);
    setLe16(tga, 12, 65535);
    setLe16(tga, 14, 65535);
    s.push_back({QStringLiteral("huge.targa"), tga, 65535, 65535});
    // A PNG of 100 bytes or so claiming 60000 x 60000.
    QByteArray ihdr;
    be32(ihdr, 60000);
    be32(ihdr, 60000);
    ihdr.append("\x08\x02\0\0\0", 5);
    const QByteArray png = QByteArray("\x89PNG\r\n\x1A\n", 8) + chunk("IHDR", ihdr)
                           + chunk("IDAT", qCompress(QByteArray(600, '\0')).mid(4)) + chunk("IEND", QByteArray());
    s.push_back({QStringLiteral("huge.png"), png, 60000, 60000});
    // A JPEG whose frame header says 60000 x 60000.
    QByteArray jpeg = libraryFile(FIF_JPEG, 24);
    const qsizetype sof = jpeg.indexOf("\xFF\xC0");
    setBe16(jpeg, sof + 5, 60000);
    setBe16(jpeg, sof + 7, 60000);
    s.push_back({QStringLiteral("huge.jpg"), jpeg, 60000, 60000});
    // A TIFF whose directory says 60000 x 60000.
    QByteArray tiff = tiffDirectoryFirst();
    setLe32(tiff, 10 + 8, 60000);
    setLe32(tiff, 22 + 8, 60000);
    s.push_back({QStringLiteral("huge.tiff"), tiff, 60000, 60000});
    // A BMP header claiming 60000 x 60000.
    QByteArray bmp = mbm::encodeBmp(colourPixels(), kWidth, kHeight, false, 0, 0).left(200);
    setLe32(bmp, 18, 60000);
    setLe32(bmp, 22, 60000);
    s.push_back({QStringLiteral("huge.bmp"), bmp, 60000, 60000});
    // A GIF whose screen and first picture are 60000 x 60000.
    QByteArray gif = libraryFile(FIF_GIF, 8);
    setLe16(gif, 6, 60000);
    setLe16(gif, 8, 60000);
    qsizetype at = 13 + (uchar(gif[10]) & 0x80 ? 3 * (2 << (uchar(gif[10]) & 7)) : 0);
    while (gif[at] == '\x21') {
        at += 2;
        while (gif[at] != 0)
            at += uchar(gif[at]) + 1;
        ++at;
    }
    setLe16(gif, at + 5, 60000);
    setLe16(gif, at + 7, 60000);
    s.push_back({QStringLiteral("huge.gif"), gif, 60000, 60000});
    // Sides an edit allows, a picture a multi-bitmap file cannot hold.
    QByteArray big = png;
    setBe32(big, 16, 20000);
    setBe32(big, 20, 20000);
    setBe32(big, 29, crc32(big.mid(12, 17)));
    s.push_back({QStringLiteral("big.png"), big, 20000, 20000});
    return s;
}

inline QString writeSample(const QString &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir + QLatin1Char('/') + name;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return {};
    return path;
}

} // namespace imagetest
