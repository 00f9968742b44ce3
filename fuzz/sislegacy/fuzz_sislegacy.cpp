// libFuzzer target of the old-format SIS reader. Seed it with the files of
// ../shared/fixtures/sis/ (copied into a corpus folder outside the project).
// Besides crashes and hangs it checks that every extraction path stays under
// the output folder, whatever the names in the file say. With
// CV_FUZZ_SOURCE=file each input is also read from a file, and both reads
// must list the same.

#include "../common/FuzzFileInput.h"
#include "sis/common/PathSanitizer.h"
#include "sis/legacy/LegacySisReader.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

bool sameListing(const sis::legacy::LegacySisRead &a, const sis::legacy::LegacySisRead &b)
{
    if (a.outcome != b.outcome || a.RebuiltScript != b.RebuiltScript || a.damageReason != b.damageReason
        || a.storedBlocks.size() != b.storedBlocks.size() || a.fileList.size() != b.fileList.size()
        || a.PackageInfoRows != b.PackageInfoRows)
        return false;
    for (std::size_t i = 0; i < a.storedBlocks.size(); ++i) {
        const auto &x = a.storedBlocks[i];
        const auto &y = b.storedBlocks[i];
        if (x.name != y.name || x.offset != y.offset || x.length != y.length || x.outsideFile != y.outsideFile)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    sis::legacy::ReadOptions options;
    options.SisBaseName = QStringLiteral("Fuzz");
    options.outputFolder = QStringLiteral("/out/");
    options.UseExtractPathSources = (size & 1) != 0;
    const sis::legacy::LegacySisRead r = sis::legacy::readLegacySis(bytes, options);
    for (const sis::legacy::StoredBlockRow &b : r.storedBlocks) {
        if (!sis::liesUnder(QStringLiteral("/out/bin/Fuzz/"), b.name) && b.name != QStringLiteral("/out/bin/Fuzz/"))
            std::abort();
        if (b.outsideFile != (quint64(b.offset) + b.length > quint64(size)))
            std::abort();
    }
    if (r.outcome == sis::legacy::ReadOutcome::Damaged && r.message != sis::legacy::kDamagedMessage)
        std::abort();
    if (fuzzinput::throughFile()) {
        const sis::legacy::LegacySisRead f = sis::legacy::openLegacySisFile(fuzzinput::writeInput(bytes), options);
        if (!sameListing(r, f))
            std::abort();
    }
    return 0;
}
