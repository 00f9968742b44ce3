/*
 * Turns the rows of an opened Symbian 9 package's file table into block writes and runs them
 * through the shared extraction loop. sisxPackageOf takes what a run needs out of the read;
 * ExtractOne wraps that in a SisxFiles, whose methods tell runExtraction which rows are meant,
 * what block and destination a row stands for, and how to write it. Each write goes to one of four
 * small writers, which check the block's range against the package file and then hand a BlockWrite
 * to writeBlock. The number for nameless files lives in the ExtractionState passed through these
 * calls, so one state has to serve a whole run.
 */
#include "explorer/SisxExtraction.h"

#include "sis/common/PathSanitizer.h"

#include <QDir>
#include <QFileInfo>

#include <limits>

namespace explorer {

namespace {

// Pads but does not cut: 7 gives "007", 1000 gives "1000".
QString threeDigits(qint64 n)
{
    return QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0'));
}

// Has to be asked before a table number is cast: 2^63 or more would turn negative as a qint64.
bool fits(quint64 n)
{
    return n <= quint64(std::numeric_limits<qint64>::max());
}

// Gives an empty text for a result that is no zlib failure. sisxWriter changes the wording of the
// corrupt-input case and nothing else.
QString zlibText(WriteResult r, bool sisxWriter)
{
    switch (r) {
    case WriteResult::ZlibBufferTooSmall: return kBufferTooSmallMessage;
    case WriteResult::ZlibNoMemory: return kNoMemoryMessage;
    case WriteResult::ZlibCorrupt: return sisxWriter ? kSisxInputCorruptedMessage : kInputCorruptedMessage;
    default: return {};
    }
}

// A failure found before the block writer was called; path is handed back as given, so it can be
// empty.
WriteOutcome failed(const QString &path, const QString &reason)
{
    WriteOutcome out;
    out.result = WriteResult::Failed;
    out.path = path;
    out.reason = reason;
    return out;
}

const QString kBeyondTheEnd = QStringLiteral("its data lies beyond the end of the package file");
const QString kNoStoredData = QStringLiteral("the package records no stored data for it");

// The writer's request for one block of the package.
BlockWrite blockWrite(qint64 offset, qint64 length, qint64 uncompressed, bool zlib, WriteMode mode, const QString &dest)
{
    // root and tempFolder stay unset here; the caller fills in the one its mode needs.
    BlockWrite b;
    b.offset = offset;
    b.length = length;
    b.uncompressed = uncompressed;
    b.zlib = zlib;
    // A Symbian 9 file stored compressed may be empty.
    b.emptyIsNullEntry = false;
    b.mode = mode;
    b.dest = dest;
    b.nameless = NamelessStyle::ThreeDigits;
    return b;
}

} // namespace

SisxPackage sisxPackageOf(const OpenSisResult &opened)
{
    SisxPackage p;
    // For another outcome the table stays empty and source null. SisxFiles::write dereferences
    // source untested, so rows and source have to be filled together.
    if (opened.outcome != OpenOutcome::Sisx)
        return p;
    p.SisxFileTable = opened.sisx.fileTable;
    p.source = opened.package.source;
    p.SisBaseName = opened.SisBaseName;
    p.OpenedSisPath = opened.pathRead;
    p.identity = opened.package.identity;
    p.extractAllToOne = opened.sisx.extractAllToOne;
    return p;
}

QString sourceTail(const QString &source)
{
    // The slash is kept on purpose: "app/readme.txt" gives "/readme.txt", so a node naming
    // "/oldreadme.txt" does not match it.
    const int i = source.lastIndexOf(QLatin1Char('/'));
    return i < 0 ? source : source.mid(i);
}

int FindFileRowForNode(const QString &nodeText, const std::vector<sis::legacy::FileListRow> &SisFileRecordTable,
                       const sisx::SisxFileTable &SisxFileTable)
{
    // An empty text is contained in any text but an empty one.
    const auto contains = [&](const QString &x) {
        return x.isEmpty() ? !nodeText.isEmpty() : nodeText.contains(x, Qt::CaseInsensitive);
    };
    // Counted from 1, as 0 means no match. The first old-format hit is only remembered, because
    // the second loop may still overrule it.
    int candidate = 0;
    for (std::size_t i = 0; i < SisFileRecordTable.size(); ++i) {
        const auto &r = SisFileRecordTable[i];
        // A row with an original but no target matches on its uid or its type alone; otherwise
        // type and target must both occur. A row without an original never matches. The uid is
        // tested for being empty first, since an empty one would match any non-empty node text.
        const bool matches = !r.original.isEmpty() && r.target.isEmpty()
                                 ? (!r.uid.isEmpty() && contains(r.uid)) || contains(r.type)
                                 : contains(r.type) && contains(r.target) && !r.original.isEmpty();
        if (matches) {
            candidate = int(i) + 1;
            break;
        }
    }
    // Tails carry no folder, so of two rows with the same file name the first one answers.
    for (std::size_t i = 0; i < SisxFileTable.size(); ++i) {
        if (contains(sourceTail(SisxFileTable[i].source)))
            return int(i) + 1;
    }
    return candidate;
}

namespace Form13 {

// An offset text of "1F4" gives 500. When ok is false the three numbers stay 0, so callers must
// look at ok before they use them.
RowBlock blockOfRow(const sisx::SisxFileRow &row)
{
    RowBlock b;
    bool ok = false;
    const quint64 offset = row.offset.trimmed().toULongLong(&ok, 16);
    b.zlib = row.compression == QLatin1String("1");
    b.ok = ok && fits(offset) && fits(row.length) && fits(row.uncompressedLength);
    if (b.ok) {
        b.offset = qint64(offset);
        b.compressed = qint64(row.length);
        b.uncompressed = qint64(row.uncompressedLength);
    }
    return b;
}

WriteOutcome CutFile(sis::ByteSource &source, const QString &dest, const QString &root, qint64 offset,
                     qint64 length, ExtractionState &state, ExtractionHost &host)
{
    // A block that does not lie inside the file is not written: no question first.
    if (dest.isEmpty())
        return failed(dest, QStringLiteral("no file name"));
    if (!source.holds(offset, length))
        return failed(dest, kBeyondTheEnd);
    // A stored block is copied byte for byte, hence the same number for both lengths and no
    // inflation.
    BlockWrite b = blockWrite(offset, length, length, false, WriteMode::ExtractionFolder, dest);
    b.root = root;
    return writeBlock(source, b, state, host);
}

WriteOutcome ExtractData(sis::ByteSource &source, const QString &dest, const QString &root, qint64 compressed,
                         qint64 uncompressed, qint64 offset, ExtractionState &state, ExtractionHost &host)
{
    if (dest.isEmpty())
        return failed(dest, QStringLiteral("no file name"));
    // 0 stored bytes for 10 recorded ones is refused here, while 0 for 0 goes on as an empty file.
    if ((compressed == 0 && uncompressed != 0) || uncompressed < 0)
        return failed(dest, kNoStoredData);
    // The stored length is what counts, as the inflated bytes do not lie in the package: 100 bytes
    // at offset 1000 that inflate to 400 need bytes 1000 to 1099.
    if (!source.holds(offset, compressed))
        return failed(dest, kBeyondTheEnd);
    // Nothing stored and nothing to inflate: an empty file, written empty.
    BlockWrite b = blockWrite(offset, compressed, uncompressed, compressed != 0, WriteMode::ExtractionFolder, dest);
    b.root = root;
    return writeBlock(source, b, state, host);
}

WriteOutcome CutFile2(sis::ByteSource &source, const QString &name, const QString &tempFolder, qint64 offset,
                      qint64 length, ExtractionState &state, ExtractionHost &host)
{
    // A nameless file is numbered before the range check, so that a failure can name it; the
    // number is used up even then.
    QString file = name;
    if (file.isEmpty() || file.endsWith(QLatin1Char('/')))
        file = threeDigits(++state.NamelessFileCounter);
    if (!source.holds(offset, length))
        return failed(file, kBeyondTheEnd);
    BlockWrite b = blockWrite(offset, length, length, false, WriteMode::Open, file);
    b.tempFolder = tempFolder;
    return writeBlock(source, b, state, host);
}

namespace {

// The compressed block of the selected-entry modes "open" and Save As,
// written without a question (the explorer's own writer).
WriteOutcome extractData2(sis::ByteSource &source, const RowBlock &blk, WriteMode mode, const QString &name,
                          const QString &tempFolder, ExtractionState &state, ExtractionHost &host)
{
    // name is not tested here as ExtractData tests dest: for Open the caller has already numbered
    // a nameless file.
    if (blk.compressed == 0 && blk.uncompressed != 0)
        return failed(name, kNoStoredData);
    if (!source.holds(blk.offset, blk.compressed))
        return failed(name, kBeyondTheEnd);
    BlockWrite b = blockWrite(blk.offset, blk.compressed, blk.uncompressed, blk.compressed != 0, mode, name);
    b.tempFolder = tempFolder;
    return writeBlock(source, b, state, host);
}

// The Symbian 9 file table, as a run writes it.
class SisxFiles : public RunFiles {
public:
    // FileName is lowered so that "Open" works like "open". A run over all files goes into the
    // folder whatever FileName says.
    SisxFiles(const SisxPackage &package, const ExtractOneRequest &request)
        : m_package(package), m_request(request), m_fileName(request.FileName.toLower()),
          m_intoFolder(!request.selectedOnly || m_fileName.isEmpty())
    {
    }
    std::size_t size() const override { return m_package.SisxFileTable.size(); }
    bool meant(std::size_t i) const override
    {
        // A row without an offset text has no stored block to write, so it is left out of both
        // kinds of run.
        const sisx::SisxFileRow &r = m_package.SisxFileTable[i];
        if (r.offset.isEmpty())
            return false;
        // A second description of one stored file names the file the first
        // one writes: every file is written once.
        if (!m_request.selectedOnly)
            return r.sharedWith < 0;
        // sharedWith is not looked at here, so a second description of a stored file can be picked
        // by its own name. An empty source is ruled out because its empty tail is contained in
        // every text.
        return !r.source.isEmpty() && m_request.nodeText.contains(sourceTail(r.source), Qt::CaseInsensitive);
    }
    RunFile file(std::size_t i, const ExtractSettings &settings) const override
    {
        const sisx::SisxFileRow &row = m_package.SisxFileTable[i];
        // A failed read leaves offset and lengths at 0, which would pass for an empty file at the
        // start of the package; the -1 set below prevents that.
        RowBlock blk = blockOfRow(row);
        // An unreadable number: no block inside the file.
        if (!blk.ok)
            blk.offset = -1;
        RunFile f;
        f.name = lastComponent(row.extractPath);
        f.shown = settings.extpath + row.extractPath;
        f.block = blockWrite(blk.offset, blk.compressed, blk.uncompressed, blk.zlib, WriteMode::ExtractionFolder, {});
        if (m_intoFolder) {
            const QString extpath = settings.extpath;
            // The base name becomes a folder name, so it is trimmed and made safe before it enters
            // a path.
            const QString base = sis::sanitizeComponent(m_package.SisBaseName.trimmed());
            if (settings.extractAllToOne) {
                // With extpath "E:/x/" and base "Game" the files go straight into
                // "E:/x/bin/Game/", without the folders of their own paths.
                f.block.root = extpath + QStringLiteral("bin/") + base + QLatin1Char('/');
                f.folder = f.block.root;
                // A nameless file leaves dest ending in "/", which the writer takes as the sign to
                // number it.
                f.block.dest = f.block.root + (f.name.isEmpty() ? QString() : sis::sanitizeComponent(f.name));
            } else {
                // The row's own path is kept below extpath. As the root is bin/, extractPath has
                // to begin with "bin/" for dest to lie below it.
                f.block.root = extpath + QStringLiteral("bin/");
                f.block.dest = extpath + row.extractPath;
                f.folder = folderOf(f.block.dest);
            }
            f.folderRoot = extpath;
        } else {
            // Any FileName but "open" means Save As, "null" included.
            f.block.mode = m_fileName == QLatin1String("open") ? WriteMode::Open : WriteMode::SaveAs;
            f.block.dest = f.name;
            f.block.tempFolder = settings.tempFolder;
            // A stored file opened is the explorer's copy, not counted.
            f.counted = f.block.mode == WriteMode::SaveAs || blk.zlib;
        }
        return f;
    }
    WriteOutcome write(const RunFile &f, ExtractionState &state, ExtractionHost &host) const override
    {
        sis::ByteSource &source = *m_package.source;
        const BlockWrite &b = f.block;
        // ok and zlib stay at their defaults: extractData2 reads the three numbers only.
        RowBlock blk;
        blk.offset = b.offset;
        blk.compressed = b.length;
        blk.uncompressed = b.uncompressed;
        // For a stored row the uncompressed length is the one copied; the compressed one counts
        // for zlib rows alone.
        const qint64 length = b.zlib ? b.length : b.uncompressed;
        switch (b.mode) {
        case WriteMode::ExtractionFolder:
            return b.zlib ? ExtractData(source, b.dest, b.root, b.length, b.uncompressed, b.offset, state, host)
                          : CutFile(source, b.dest, b.root, b.offset, length, state, host);
        case WriteMode::Open:
            if (b.zlib) {
                // Numbered here because extractData2 takes the name as it comes. CutFile2 below
                // numbers its own, so no file uses up two numbers.
                const QString file = f.name.isEmpty() ? threeDigits(++state.NamelessFileCounter) : f.name;
                return extractData2(source, blk, WriteMode::Open, file, b.tempFolder, state, host);
            }
            return CutFile2(source, f.name, b.tempFolder, b.offset, length, state, host);
        case WriteMode::SaveAs:
            // The proposal is the file's own name, untrimmed.
            if (b.zlib)
                return extractData2(source, blk, WriteMode::SaveAs, f.name, b.tempFolder, state, host);
            // The chosen file's own folder serves as root, so CutFile's rule that dest lies below
            // root holds wherever the user saves. An empty path ends as Declined, not as Failed.
            if (const QString chosen = host.saveAsPath(f.name); !chosen.isEmpty())
                return CutFile(source, chosen, folderOf(chosen), b.offset, length, state, host);
            WriteOutcome declined;
            declined.result = WriteResult::Declined;
            return declined;
        }
        return failed(b.dest, QStringLiteral("no file name"));
    }
    QString zlibBox(WriteResult result, const RunFile &f) const override
    {
        // The Symbian 9 writer's own text for a file into the folder.
        return zlibText(result, f.block.mode == WriteMode::ExtractionFolder);
    }
    QString packageFolder(const ExtractSettings &settings) const override
    {
        // Shown as the package names it; written under a name that cannot leave bin/.
        return settings.extpath + QStringLiteral("bin/") + m_package.SisBaseName.trimmed();
    }
    bool firstFileOnly() const override { return true; }
    bool listsNamesOnly(const ExtractSettings &settings) const override { return settings.extractAllToOne; }

private:
    const SisxPackage &m_package;
    const ExtractOneRequest &m_request;
    // Must stay declared before m_intoFolder, whose initializer reads it.
    QString m_fileName;
    bool m_intoFolder;
};

} // namespace

ExtractOneResult ExtractOne(const SisxPackage &package, const ExtractOneRequest &request, ExtractSettings settings,
                            ExtractionState &state, ExtractionHost &host)
{
    // The temporary SisxFiles refers to package and request without copying them; it lives until
    // runExtraction returns, which is as long as it is needed.
    return runExtraction(SisxFiles(package, request), package.identity, package.source, request, std::move(settings),
                         state, host);
}

} // namespace Form13

} // namespace explorer
