// libFuzzer target of the Symbian 9 SIS reader. The first input byte picks
// how the rest is fed: as a whole file, or wrapped as the stored controller
// of a SIS file (so that the controller walk is reached without a valid
// deflate stream). Run: fuzz_sisx_reader -max_total_time=600 corpus/

#include "sis/sisx/SisxReader.h"

#include <QByteArray>

#include <cstdint>

namespace {

QByteArray u32(quint32 v)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char((v >> (8 * i)) & 0xFF);
    return b;
}

QByteArray padded(QByteArray b)
{
    while (b.size() % 4)
        b.append('\0');
    return b;
}

QByteArray wrapStored(const QByteArray &controller)
{
    const QByteArray compressed =
        padded(u32(3) + u32(quint32(controller.size() + 12)) + u32(0) + u32(quint32(controller.size())) + u32(0)
               + controller);
    const QByteArray data = u32(0x1E) + u32(12) + u32(2) + u32(4) + u32(0x1F);
    const QByteArray contents = u32(0x0C) + u32(quint32(compressed.size() + data.size())) + compressed + data;
    return u32(0x10201A7A) + u32(0) + u32(1) + u32(0) + contents;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0 || size > (1u << 20))
        return 0;
    const QByteArray rest(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    sisx::SisxReadInput in;
    in.filePath = QStringLiteral("/fuzz/Input.sis");
    in.extPath = QStringLiteral("/out");
    in.explore = (data[0] & 2) != 0;
    in.sourceNameStyle = (data[0] >> 2) & 3;
    in.extractAllToOne = (data[0] & 16) != 0;
    in.sourceExtensions = {QStringLiteral("txt"), QStringLiteral("r")};
    in.bytes = (data[0] & 1) ? wrapStored(rest) : rest;
    const sisx::SisxReadResult r = sisx::readSisx(in);
    // Touch every column so that each text is made.
    qsizetype total = r.rebuiltScript.size();
    for (const auto &row : r.fileTable)
        for (int c = 0; c < sisx::SisxFileRow::kColumnCount; ++c)
            total += row.column(c).size();
    return total < 0 ? 1 : 0;
}
