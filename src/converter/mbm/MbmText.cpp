/*
 * Builds the listing of a file store from bitmap headers alone; listingText() joins the wording
 * and ratio helpers into one block per bitmap.
 */
#include "converter/mbm/MbmText.h"

namespace mbm {

QByteArray compressionName(quint32 compression)
{
    switch (compression) {
    case ByteRle: return "Byte RLE";
    case TwelveBitRle: return "12-bit RLE";
    case SixteenBitRle: return "16-bit RLE";
    case TwentyFourBitRle: return "24-bit RLE";
    case ThirtyTwoBitRle: return "32-bit RLE";
    case ThirtyTwoAlphaRle: return "32-bit alpha RLE";
    // Taken for NoCompression and for values outside the enum alike.
    default: return "No";
    }
}

QByteArray colourWord(quint32 colourFlag)
{
    switch (colourFlag) {
    case Colour: return "Colour";
    case ColourAlpha: return "ColourAlpha";
    // Any flag other than the two above reads as greyscale.
    default: return "Greyscale";
    }
}

QByteArray ratioText(const BitmapInfo &b)
{
    const qint64 unpacked = rowsBytes(b.width, b.height, b.bpp);
    // Measured against the padded rows: 10 x 10 pixels at 8 bits unpack to 12 x 10 = 120 bytes, so
    // 30 stored bytes give 25.00%. A size of 0 or -1 gives 0.00% and avoids the division.
    const double pct = unpacked > 0 ? 100.0 * double(b.dataLength()) / double(unpacked) : 0.0;
    return QByteArray::number(pct, 'f', 2) + '%';
}

QByteArray listingText(const std::vector<BitmapInfo> &bitmaps)
{
    QByteArray out;
    const auto n = qint64(bitmaps.size());
    out += "File store containing " + QByteArray::number(n) + (n == 1 ? " bitmap\r\n" : " bitmaps\r\n");
    for (qint64 i = 0; i < n; ++i) {
        const BitmapInfo &b = bitmaps[size_t(i)];
        // Bitmaps are numbered from 1 in the text.
        out += "\r\nBitmap " + QByteArray::number(i + 1) + " information:\r\n";
        out += "Pixel size " + QByteArray::number(b.width) + " x " + QByteArray::number(b.height) + "\r\n";
        out += "Twips size " + QByteArray::number(b.twipsWidth) + " x " + QByteArray::number(b.twipsHeight)
               + "\r\n";
        out += QByteArray::number(b.bpp) + " Bpp " + colourWord(b.colourFlag) + "\r\n";
        // Uncompressed bitmaps get no ratio.
        if (b.compression == NoCompression)
            out += "No compression\r\n";
        else
            out += compressionName(b.compression) + " compression " + ratioText(b) + "\r\n";
    }
    return out;
}

} // namespace mbm
