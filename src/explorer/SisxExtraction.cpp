#include "explorer/SisxExtraction.h"

#include "sis/common/PathSanitizer.h"

#include <QDir>
#include <QFileInfo>

#include <limits>

namespace explorer {

namespace {

QString threeDigits(qint64 n)
{
    return QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0'));
}

bool fits(quint64 n)
{
    return n <= quint64(std::numeric_limits<qint64>::max());
}

QString zlibText(WriteResult r, bool sisxWriter)
{
    switch (r) {
    case WriteResult::ZlibBufferTooSmall: return kBufferTooSmallMessage;
    case WriteResult::ZlibNoMemory: return kNoMemoryMessage;
    case WriteResult::ZlibCorrupt: return sisxWriter ? kSisxInputCorruptedMessage : kInputCorruptedMessage;
    default: return {};
    }
}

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
    int candidate = 0;
    for (std::size_t i = 0; i < SisFileRecordTable.size(); ++i) {
        const auto &r = SisFileRecordTable[i];
        const bool matches = !r.original.isEmpty() && r.target.isEmpty()
                                 ? (!r.uid.isEmpty() && contains(r.uid)) || contains(r.type)
                                 : contains(r.type) && contains(r.target) && !r.original.isEmpty();
        if (matches) {
            candidate = int(i) + 1;
            break;
        }
    }
    for (std::size_t i = 0; i < SisxFileTable.size(); ++i) {
        if (contains(sourceTail(SisxFileTable[i].source)))
            return int(i) + 1;
    }
    return candidate;
}

namespace Form13 {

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
    BlockWrite b = blockWrite(offset, length, length, false, WriteMode::ExtractionFolder, dest);
    b.root = root;
    return writeBlock(source, b, state, host);
}

WriteOutcome ExtractData(sis::ByteSource &source, const QString &dest, const QString &root, qint64 compressed,
                         qint64 uncompressed, qint64 offset, ExtractionState &state, ExtractionHost &host)
{
    if (dest.isEmpty())
        return failed(dest, QStringLiteral("no file name"));
    if ((compressed == 0 && uncompressed != 0) || uncompressed < 0)
        return failed(dest, kNoStoredData);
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
    if (blk.compressed == 0 && blk.uncompressed != 0)
        return failed(name, kNoStoredData);
    if (!source.holds(blk.offset, blk.compressed))
        return failed(name, kBeyondTheEnd);
    BlockWrite b = blockWrite(blk.offset, blk.compressed, blk.uncompressed, blk.compressed != 0, mode, name);
    b.tempFolder = tempFolder;
    const WriteOutcome out = writeBlock(source, b, state, host);
    const QString text = zlibText(out.result, false);
    if (!text.isEmpty())
        host.message(text, MsgIcon::Exclamation);
    return out;
}

bool notWritten(const WriteOutcome &w)
{
    return w.result != WriteResult::Written && w.result != WriteResult::Declined && w.result != WriteResult::NullEntry
           && w.result != WriteResult::Aborted && w.result != WriteResult::SourceChanged;
}


} // namespace

ExtractOneResult ExtractOne(const SisxPackage &package, const ExtractOneRequest &request, ExtractSettings settings,
                            ExtractionState &state, ExtractionHost &host)
{
    ExtractOneResult result;
    const QString fileName = request.FileName.toLower();
    const bool selected = request.selectedOnly;
    const bool intoFolder = !selected || fileName.isEmpty();

    host.progress(-1);
    state.ExtractedFileCount = 0;
    if (!beginRun(settings, state, host, result))
        return result;
    state.ReplaceYesToAll = false;

    const QString &extpath = settings.extpath;
    const QString base = package.SisBaseName.trimmed();
    // Shown as the Part names it; written under a name that cannot leave bin/.
    const QString PackageFolder = extpath + QStringLiteral("bin/") + base;
    const QString packageRoot = extpath + QStringLiteral("bin/") + sis::sanitizeComponent(base) + QLatin1Char('/');
    const QString binRoot = extpath + QStringLiteral("bin/");
    QString chosenPath;
    QString madeFolder;
    int declinedFiles = 0, otherwiseUnwritten = 0;

    const auto end = [&] {
        state.IsExtracting = false;
        result.declined = declinedFiles > 0 && otherwiseUnwritten == 0;
        return result;
    };
    if (!package.source)
        return end();
    sis::ByteSource &source = *package.source;
    PackageWatch watch(package.identity, source);
    RunFolders runFolders(state);

    const bool batch = state.IsBatchExtracting;
    // A run over every file of the explorer or the main window tells what
    // went wrong once, in its summary at the end.
    const bool summarised = !selected && !batch;
    const auto &rows = package.SisxFileTable;
    // Whether the run writes row i (every file once).
    const auto meant = [&](std::size_t i) {
        const sisx::SisxFileRow &r = rows[i];
        if (r.offset.isEmpty())
            return false;
        if (!selected && r.sharedWith >= 0)
            return false;
        return !selected || (!r.source.isEmpty() && request.nodeText.contains(sourceTail(r.source), Qt::CaseInsensitive));
    };
    const auto filesFrom = [&](std::size_t from) {
        qint64 n = 0;
        for (std::size_t j = from; j < rows.size(); ++j)
            n += meant(j) ? 1 : 0;
        return n;
    };

    for (std::size_t i = 0; i < rows.size(); ++i) {
        const sisx::SisxFileRow &row = rows[i];
        if (state.stopped()) {
            if (summarised)
                result.notReached = filesFrom(i);
            break;
        }
        // A second description of one stored file names the file the first
        // one writes: every file is written once.
        if (!meant(i))
            continue;
        RowBlock blk = blockOfRow(row);
        if (!blk.ok) {
            // An unreadable number: no block inside the file.
            blk.offset = -1;
        }
        const qint64 length = blk.zlib ? blk.compressed : blk.uncompressed;
        const QString shownTarget = extpath + row.extractPath;
        const QString name = lastComponent(row.extractPath);

        WriteOutcome w;
        bool counted = true;
        const QString changed = watch.changed();
        if (!changed.isEmpty()) {
            w.result = WriteResult::SourceChanged;
            w.reason = changed;
        } else if (intoFolder) {
            QString folder, dest, root;
            if (settings.extractAllToOne) {
                root = packageRoot;
                folder = packageRoot;
                dest = packageRoot + (name.isEmpty() ? QString() : sis::sanitizeComponent(name));
            } else {
                root = binRoot;
                dest = extpath + row.extractPath;
                folder = folderOf(dest);
            }
            // A folder that cannot be made ends the run as in the older
            // format: told, and the window recovers. Files of one folder
            // mostly follow each other: a folder made for the row before is
            // not walked again.
            if (folder != madeFolder) {
                if (!makeFoldersBelow(extpath, folder, state.MadeFolders)) {
                    failurePath(state, host, result);
                    return end();
                }
                madeFolder = folder;
            }
            w = blk.zlib ? ExtractData(source, dest, root, blk.compressed, blk.uncompressed, blk.offset, state, host)
                         : CutFile(source, dest, root, blk.offset, length, state, host);
            // The writer's box for data that cannot be inflated, but where
            // the summary names the file with the reason.
            if (const QString text = zlibText(w.result, true); !text.isEmpty() && !summarised)
                host.message(text, MsgIcon::Exclamation);
        } else if (fileName == QLatin1String("open")) {
            if (blk.zlib) {
                QString file = name;
                if (file.isEmpty())
                    file = threeDigits(++state.NamelessFileCounter);
                w = extractData2(source, blk, WriteMode::Open, file, settings.tempFolder, state, host);
            } else {
                w = CutFile2(source, name, settings.tempFolder, blk.offset, length, state, host);
                counted = false;
            }
        } else {
            // Save As: the proposal is the file's own name, untrimmed.
            if (blk.zlib) {
                w = extractData2(source, blk, WriteMode::SaveAs, name, settings.tempFolder, state, host);
                if (w.result == WriteResult::Declined) {
                    ++declinedFiles;
                    break;
                }
            } else {
                const QString chosen = host.saveAsPath(name);
                if (chosen.isEmpty()) {
                    ++declinedFiles;
                    break;
                }
                w = CutFile(source, chosen, folderOf(chosen), blk.offset, length, state, host);
            }
            chosenPath = w.path;
        }

        if (w.result == WriteResult::SourceChanged) {
            // Another package's bytes under this one's names: nothing more.
            const QString text = packageChangedMessage(package.identity.path, w.reason);
            if (batch) {
                state.BatchNotWritten << text;
            } else if (summarised) {
                result.changedLine = text;
                result.notReached = filesFrom(i);
            } else {
                host.message(text, MsgIcon::Critical);
            }
            result.sourceChanged = true;
            ++otherwiseUnwritten;
            break;
        }
        if (w.result == WriteResult::Aborted && state.stopped()) {
            // Stopped at this file: it is the first of those not reached.
            if (summarised)
                result.notReached = filesFrom(i);
            break;
        }
        if (w.result == WriteResult::Declined) {
            ++declinedFiles;
            result.kept << w.path;
        } else if (w.result != WriteResult::Written) {
            ++otherwiseUnwritten;
        }
        if (w.result == WriteResult::Written) {
            result.written << w.path;
            if (counted)
                ++state.ExtractedFileCount;
            if (intoFolder) {
                result.resultList += w.nameless             ? threeDigits(state.NamelessFileCounter) + kNamelessSuffix
                                     : !w.renamedFrom.isEmpty() ? lastComponent(w.path) + renamedNote(w)
                                                                : name.trimmed();
                result.resultList += QStringLiteral("\r\n");
            }
        } else if (notWritten(w)) {
            const QString reason = w.reason.isEmpty() ? zlibReason(w.result) : w.reason;
            const QString line = notWrittenLine(blk.zlib, w.path.isEmpty() ? shownTarget : w.path, reason);
            result.notWritten << line;
            // One file: told at once. Every file: each named once, after the
            // run (a Batch Files run names them in its final summary).
            if (batch)
                state.BatchNotWritten << line;
            else if (selected)
                host.message(line, MsgIcon::Critical);
        }
        if (counted && !selected) {
            ++state.HandledFileCount;
            host.progress(percentDone(state));
        }
        if (selected)
            break;
    }

    const QStringList unplaced = dropUnplaced(runFolders.place(), result, state);
    otherwiseUnwritten += int(unplaced.size());
    if (batch) {
        state.BatchNotWritten << unplaced;
    } else if (selected) {
        for (const QString &line : unplaced)
            host.message(line, MsgIcon::Critical);
    }
    end();
    if (batch)
        return result;
    const bool any = state.ExtractedFileCount != 0;
    if (!selected) {
        // One account at the end: what was written, and what was not and why.
        if (tellsSummary(result, state, state.ExtractedFileCount))
            showSummary(host, extractionSummary(PackageFolder, result, state.ExtractedFileCount));
    } else if (any && fileName.isEmpty()) {
        // Each file named where it went: below its target's folders, or in
        // the package's folder when every file goes to one.
        const QStringList shown = result.resultList.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QString text;
        if (shown.size() == result.written.size()) {
            for (qsizetype i = 0; i < shown.size(); ++i)
                text += folderOf(result.written[i]) + shown[i] + QStringLiteral("\r\n");
        } else {
            text = PackageFolder + QLatin1Char('/') + result.resultList;
        }
        host.message(kFileExtractedTo + text, MsgIcon::Information);
    } else if (any && fileName != QLatin1String("open")) {
        host.message(kFileExtractedTo + chosenPath, MsgIcon::Information);
    }
    return result;
}

} // namespace Form13

} // namespace explorer
