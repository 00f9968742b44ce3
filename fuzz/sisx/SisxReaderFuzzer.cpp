// libFuzzer target of the Symbian 9 SIS reader. The first input byte picks
// how the rest is fed: as a whole file, or wrapped as the stored controller
// of a SIS file (so that the controller walk is reached without a valid
// deflate stream). Seeds: seeds.sh. Run: fuzz_sisx_reader corpus/
// With CV_FUZZ_SOURCE=file each input is also read from a file, and both
// reads must list the same.
// Every row with data is then extracted into a byte-counting writer (no
// more bytes than recorded, exactly as many when written), and a package
// whose rows record little is extracted whole into a scratch folder: every
// file must lie under it and be no larger than its row's recorded length.

#include "../common/FuzzFileInput.h"
#include "../common/QuietExtraction.h"
#include "explorer/SisxExtraction.h"
#include "shell/desktop/OpenWith.h"
#include "sis/common/PathSanitizer.h"
#include "sis/sisx/SisxReader.h"
#include "sis/sisx/writer/SisxWriter.h"
#include "WrapStored.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>

#include <cstdint>

using fuzzsisx::wrapStored;

// The fuzzer opens no extracted file: the host never asks, and the
// desktop's opener is not linked in.
int Module1::OpenWithAssociatedApp(QString &)
{
    return 0;
}

namespace {

using fuzzinput::QuietHost;

QString scratchFolder()
{
    return fuzzinput::scratchFolder(QStringLiteral("cv-fuzz-sisx"));
}

// Only packages recording at most this much in all are written to disk.
constexpr qint64 kDiskBudget = 4 * 1024 * 1024;

void extract(const QByteArray &file, const sisx::SisxReadResult &r, bool flat)
{
    auto source = std::make_shared<sis::MemoryByteSource>(file);
    explorer::ExtractionState state;
    qint64 recorded = 0;
    qint64 largest = 0;
    for (const sisx::SisxFileRow &row : r.fileTable) {
        if (row.offset.isEmpty())
            continue;
        const explorer::Form13::RowBlock b = explorer::Form13::blockOfRow(row);
        if (!b.ok)
            continue;
        explorer::BlockWrite w;
        w.offset = b.offset;
        w.zlib = b.zlib;
        w.length = b.zlib ? b.compressed : b.uncompressed;
        // The cap keeps a bomb's inflation short; it stays a hard cap.
        w.uncompressed = std::min<qint64>(b.zlib ? b.uncompressed : w.length, 64 * 1024 * 1024);
        if (!b.zlib)
            w.length = w.uncompressed;
        qint64 counted = 0;
        const explorer::WriteResult res = explorer::decodeBlock(
            *source, w, [&](const char *, qint64 n) { counted += n; return true; }, state);
        if (counted > w.uncompressed || (res == explorer::WriteResult::Written && counted != w.uncompressed))
            std::abort();
        recorded += w.uncompressed;
        largest = std::max(largest, w.uncompressed);
    }
    if (recorded > kDiskBudget)
        return;
    const QString root = scratchFolder();
    explorer::SisxPackage package;
    package.SisxFileTable = r.fileTable;
    package.source = source;
    package.SisBaseName = QStringLiteral("Input");
    explorer::ExtractSettings settings;
    settings.extpath = root;
    settings.extractAllToOne = flat;
    settings.tempFolder = root + QStringLiteral("tmp/");
    QuietHost host;
    explorer::Form13::ExtractOne(package, explorer::ExtractOneRequest{}, settings, state, host);
    if (state.IsExtracting)
        std::abort();
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!sis::liesUnder(root + QStringLiteral("bin/"), path) || it.fileInfo().size() > largest)
            std::abort();
    }
    fuzzinput::emptyScratch(root);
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
    // The tools' read: every stored file inflated and hashed.
    in.checkFileData = (data[0] & 32) != 0;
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
    extract(in.bytes, r, in.extractAllToOne);
    return total < 0 ? 1 : 0;
}
