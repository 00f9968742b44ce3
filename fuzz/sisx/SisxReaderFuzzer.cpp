// libFuzzer target of the Symbian 9 SIS reader. The first input byte picks
// how the rest is fed: as a whole file, or wrapped as the stored controller
// of a SIS file (so that the controller walk is reached without a valid
// deflate stream). Run: fuzz_sisx_reader -max_total_time=600 corpus/
// With CV_FUZZ_SOURCE=file each input is also read from a file, and both
// reads must list the same.

#include "../common/FuzzFileInput.h"
#include "sis/sisx/SisxReader.h"
#include "sis/sisx/writer/SisxWriter.h"
#include "WrapStored.h"

#include <QByteArray>

#include <cstdint>

using fuzzsisx::wrapStored;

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
    if (fuzzinput::throughFile()) {
        const sisx::SisxReadResult f = sisx::openSisxFile(fuzzinput::writeInput(in.bytes), in);
        if (f.outcome != r.outcome || f.damage != r.damage || f.rebuiltScript != r.rebuiltScript
            || f.headerLines != r.headerLines || f.warnings != r.warnings || f.fileTable.size() != r.fileTable.size())
            std::abort();
        for (std::size_t i = 0; i < r.fileTable.size(); ++i) {
            for (int c = 0; c < sisx::SisxFileRow::kColumnCount; ++c) {
                if (f.fileTable[i].column(c) != r.fileTable[i].column(c))
                    std::abort();
            }
        }
    }
    return total < 0 ? 1 : 0;
}
