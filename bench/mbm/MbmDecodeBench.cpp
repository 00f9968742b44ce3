// Decodes a generated multi-bitmap file of 2,000 bitmaps of mixed depths,
// half stored and half run-length encoded, and sets the time against the
// floor: a memcpy of the same pixel bytes into buffers of the same sizes.
// The codec side is unpackRows, checks and allocation included.
// Stored bitmaps must stay within 2x their floor, run-length encoded ones
// within 8x; the program exits with 1 otherwise. Times are the best of 15.

#include "converter/mbm/MbmCodec.h"
#include "platform/MemoryReuse.h"

#include <QElapsedTimer>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>


namespace {

constexpr int kBitmaps = 2000;

qint64 best(const std::vector<qint64> &v)
{
    return *std::min_element(v.begin(), v.end());
}

} // namespace

int main()
{
    // The memory policy Pictomill itself starts with.
    platform::keepLargeBuffersForReuse();
    static const quint32 depths[] = {1, 2, 4, 8, 12, 16, 24, 32};
    QRandomGenerator rng(2000);
    std::vector<mbm::BitmapToWrite> bitmaps;
    for (int i = 0; i < kBitmaps; ++i) {
        mbm::BitmapToWrite b;
        b.bpp = depths[i % 8];
        b.colourFlag = b.bpp == 32 ? mbm::ColourAlpha : mbm::Colour;
        b.width = 40 + int(rng.bounded(200));
        b.height = 40 + int(rng.bounded(200));
        const bool packed = (i / 8) % 2 == 0 && b.bpp < 32;
        b.rows = QByteArray(mbm::strideFor(b.width, b.bpp) * b.height, '\0');
        // Packable pictures are drawn as icons are: flat areas with edges;
        // the others are noise.
        char *d = b.rows.data();
        for (qsizetype k = 0; k < b.rows.size();) {
            const qsizetype len = packed ? 16 + rng.bounded(200) : 1;
            const char v = char(rng.bounded(256));
            for (qsizetype j = 0; j < len && k < b.rows.size(); ++j)
                d[k++] = v;
        }
        if (b.bpp == 12)
            for (qsizetype k = 1; k < b.rows.size(); k += 2)
                d[k] = char(d[k] & 0x0F);
        b.allowRle = packed;
        bitmaps.push_back(std::move(b));
    }
    const QByteArray file = mbm::encodeMbm(bitmaps);
    const mbm::Listing l = mbm::listMbm(file);
    if (l.outcome != mbm::Outcome::Read || l.bitmaps.size() != size_t(kBitmaps))
        return 2;
    std::vector<const mbm::BitmapInfo *> stored, rle;
    for (const mbm::BitmapInfo &b : l.bitmaps)
        (b.compression == mbm::NoCompression ? stored : rle).push_back(&b);

    // One buffer per bitmap, allocated once, so that both sides write into
    // warm memory of the same sizes.
    std::vector<QByteArray> floorBuffers, decodeBuffers;
    for (const mbm::BitmapInfo &b : l.bitmaps) {
        const qint64 size = mbm::strideFor(b.width, b.bpp) * b.height;
        floorBuffers.emplace_back(size, '\0');
        decodeBuffers.emplace_back(size, '\0');
    }
    const auto index = [&](const mbm::BitmapInfo *b) { return size_t(b - l.bitmaps.data()); };
    const auto measure = [&](const std::vector<const mbm::BitmapInfo *> &set, qint64 *floorNs, qint64 *codecNs) {
        std::vector<qint64> floors, codecs;
        for (int run = 0; run < 15; ++run) {
            QElapsedTimer t;
            t.start();
            for (const mbm::BitmapInfo *b : set) {
                QByteArray &out = floorBuffers[index(b)];
                std::memcpy(out.data(), bitmaps[index(b)].rows.constData(), size_t(out.size()));
            }
            floors.push_back(t.nsecsElapsed());
            t.restart();
            for (const mbm::BitmapInfo *b : set) {
                mbm::Unpacked u = mbm::unpackRows(file, *b);
                if (!u.ok)
                    return false;
                decodeBuffers[index(b)] = std::move(u.rows);
            }
            codecs.push_back(t.nsecsElapsed());
        }
        *floorNs = best(floors);
        *codecNs = best(codecs);
        return true;
    };
    qint64 storedFloor = 0, storedCodec = 0, rleFloor = 0, rleCodec = 0;
    if (!measure(stored, &storedFloor, &storedCodec) || !measure(rle, &rleFloor, &rleCodec))
        return 2;
    // The decoded rows must be the written ones.
    for (size_t i = 0; i < l.bitmaps.size(); ++i)
        if (decodeBuffers[i] != bitmaps[i].rows)
            return 2;

    const double storedRatio = double(storedCodec) / double(std::max<qint64>(storedFloor, 1));
    const double rleRatio = double(rleCodec) / double(std::max<qint64>(rleFloor, 1));
    std::printf("mbm decode: %zu stored bitmaps %.3f ms (floor %.3f ms, %.2fx, limit 2x)\n", stored.size(),
                storedCodec / 1e6, storedFloor / 1e6, storedRatio);
    std::printf("mbm decode: %zu RLE bitmaps %.3f ms (floor %.3f ms, %.2fx, limit 8x)\n", rle.size(), rleCodec / 1e6,
                rleFloor / 1e6, rleRatio);
    return storedRatio <= 2.0 && rleRatio <= 8.0 ? 0 : 1;
}
