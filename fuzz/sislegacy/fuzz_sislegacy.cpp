// libFuzzer target of the old-format SIS reader. Seed it with the files of
// ../shared/fixtures/sis/ (copied into a corpus folder outside the project).
// Besides crashes and hangs it checks that every extraction path stays under
// the output folder, whatever the names in the file say.

#include "sis/common/PathSanitizer.h"
#include "sis/legacy/LegacySisReader.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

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
    return 0;
}
