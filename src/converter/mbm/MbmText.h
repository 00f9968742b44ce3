#pragma once
// The listing text of a file store, as bmconv prints it for "/v".

#include "converter/mbm/MbmCodec.h"

#include <QByteArray>

namespace mbm {

// "Byte RLE", "12-bit RLE", ... or "No" for a stored bitmap.
QByteArray compressionName(quint32 compression);

// "Colour", "Greyscale" or "ColourAlpha" for a colour flag.
QByteArray colourWord(quint32 colourFlag);

// The stored data as a percentage of the unpacked rows, two decimals.
QByteArray ratioText(const BitmapInfo &info);

// The whole listing, lines ending in CR LF.
QByteArray listingText(const std::vector<BitmapInfo> &bitmaps);

} // namespace mbm
