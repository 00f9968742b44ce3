#include "sis/common/Deflate.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <vector>

using namespace sis;

namespace {

// The stream given in pieces of at most `step` bytes.
StreamPieces inPieces(const QByteArray &stored, qsizetype step)
{
    return [stored, step, at = qsizetype(0)]() mutable -> QByteArrayView {
        const QByteArrayView piece = QByteArrayView(stored).sliced(at, qMin(step, stored.size() - at));
        at += piece.size();
        return piece;
    };
}

} // namespace

// A stream is taken only when it is one whole zlib stream that gives
// exactly the stated size and ends where its stored bytes end, whether it
// is held whole, given in pieces of any size, or only counted.
TEST(Deflate, InflateExactlyTakesOneWholeStreamOfTheStatedSize)
{
    QByteArray mixed(200 * 1024, 'x');
    QRandomGenerator rng(7);
    rng.fillRange(reinterpret_cast<quint32 *>(mixed.data()), mixed.size() / 8);
    const QByteArray contents[] = {QByteArray(), QByteArray("a short text, a short text, a short text"), mixed};
    for (const QByteArray &content : contents) {
        const QByteArray stream = deflateDefault(content);
        ASSERT_FALSE(stream.isEmpty());
        const quint64 size = quint64(content.size());
        const struct
        {
            const char *what;
            QByteArray stored;
            quint64 size;
            bool taken;
        } cases[] = {
            {"the stream", stream, size, true},
            {"a size one larger", stream, size + 1, false},
            {"a size one smaller", stream, size - 1, false}, // for nothing: 2^64 - 1
            {"one zero byte after it", stream + QByteArray(1, '\0'), size, false},
            {"the stream twice", stream + stream, size, false},
            {"cut by a byte", stream.chopped(1), size, false},
            {"nothing", QByteArray(), size, false},
        };
        for (const auto &c : cases) {
            const std::string what = std::string(c.what) + " of " + std::to_string(size) + " bytes";
            QByteArray out;
            EXPECT_EQ(inflateExactly(c.stored, c.size, out), c.taken) << what;
            if (c.taken) {
                EXPECT_EQ(out, content) << what;
            }
            EXPECT_EQ(inflatesTo(c.stored, c.size), c.taken) << what;
            for (qsizetype step : {qsizetype(1), qsizetype(7), qsizetype(4096)}) {
                QByteArray pieced;
                EXPECT_EQ(inflateExactly(inPieces(c.stored, step), c.size, pieced), c.taken) << what << ", " << step;
                if (c.taken) {
                    EXPECT_EQ(pieced, content) << what << ", pieces of " << step;
                }
            }
        }
    }
}

// Bytes after the stream are seen wherever a piece ends: inside the piece
// that ends the stream, or in the next one.
TEST(Deflate, BytesAfterTheStreamAreSeenAtEveryPieceBoundary)
{
    const QByteArray content("a text that is deflated, a text that is deflated");
    const QByteArray stream = deflateDefault(content);
    const QByteArray stored = stream + QByteArray("\0\0", 2);
    for (qsizetype split = 1; split < stored.size(); ++split) {
        std::vector<QByteArrayView> pieces{QByteArrayView(stored).first(split), QByteArrayView(stored).sliced(split)};
        std::size_t next = 0;
        QByteArray out;
        EXPECT_FALSE(inflateExactly([&] { return next < pieces.size() ? pieces[next++] : QByteArrayView(); },
                                    quint64(content.size()), out))
            << "split at " << split;
    }
}
