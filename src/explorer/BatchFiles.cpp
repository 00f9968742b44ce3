#include "explorer/BatchFiles.h"

#include "explorer/MainCommands.h"
#include "packaging/ExportSis.h"
#include "explorer/SisxExtraction.h"
#include "session/FileSave.h"
#include "session/PkgTextFile.h"

#include <QDir>
#include <QFileInfo>

namespace explorer {

namespace {

// The file could be read at all (a refusal by the readers is not this).
bool fileRead(const OpenSisResult &r)
{
    return !r.SisOpenFailed
           && (r.outcome == OpenOutcome::OldFormat || r.outcome == OpenOutcome::Sisx);
}

OpenSisResult openRow(const BatchSettings &settings, const QString &path, ExtractionHost &host)
{
    OpenSisRequest rq = settings.open;
    rq.path = path;
    rq.explore = true;
    rq.mainWindow = nullptr;
    // Read in the layout the row's extraction writes: the PKG that Export
    // All writes names those files.
    rq.sisxInput.extractAllToOne = settings.extractAllToOne;
    // "Ignored process error": a package whose row says it is damaged shows
    // no box of the reader's.
    rq.holdDamageBoxes = host.ignoreProcessErrors();
    return OpenSISFile(rq, host);
}

// The reader's boxes held back for a row that does not say it is damaged.
void showHeldBoxes(const OpenSisResult &opened, ExtractionHost &host)
{
    for (const auto &[text, icon] : opened.heldBoxes)
        host.message(text, icon);
}

// A Symbian 9 row's embedded packages, built from the files its run just
// wrote (innermost first, as the scripts name them) where Export All's
// script names them, as "Extract All Files" builds them: a build of that
// script never takes a package an earlier run left there. Each goes
// through the one export gate: none is written over the row's own SIS
// file or a file a package of the row is built from. One that cannot be
// built or written is named with its reason; the first refusal is the
// row's to show ("" when none).
QString buildEmbeddedPackages(const QString &rowPath, const OpenSisResult &opened, ExtractionState &state,
                              ExtractionHost &host)
{
    const QStringList &scripts = opened.sisx.tabScripts;
    QList<std::optional<QString>> places;
    for (int n = 0; n < scripts.size(); ++n)
        places << exportTarget(opened.sisx.embeddedComponentsFolder, opened.sisx.packageFileNames.value(n));
    const auto input = [&](int n) {
        makesis::BuildInput in;
        in.text = scripts.value(n);
        // The package's sources are named in full; a relative one is taken
        // beside its place.
        in.pkgFolder = places.value(n) ? QFileInfo(*places.value(n)).path() : opened.sisx.embeddedComponentsFolder;
        in.targetPlatform = 1;
        return in;
    };
    QString rowNote;
    bool stopped = false;
    for (int n = 1; n < scripts.size() && !stopped; ++n) {
        const std::optional<QString> at = places.value(n);
        if (!at) {
            state.BatchNotWritten << opened.sisx.embeddedComponentsFolder + opened.sisx.packageFileNames.value(n)
                                         + QStringLiteral(": no file name");
            continue;
        }
        build::PackageExport order;
        order.guard.own = {input(n)};
        for (int other = 0; other < scripts.size(); ++other)
            if (other != n)
                order.guard.others << input(other);
        order.guard.files = {rowPath};
        order.target = *at;
        order.embeddedPlace = true;
        // A look at the target that failed: nothing written, the reason named.
        std::optional<QString> lookFailed;
        const build::HereExportResult r =
            build::exportHere(order, [&](const QString &target, qint64 size) -> std::optional<QString> {
                const ReplaceOutcome asked = confirmReplace(target, size, state, host);
                if (asked.decision == ReplaceDecision::Fail) {
                    lookFailed = asked.reason;
                    return std::nullopt;
                }
                if (asked.decision == ReplaceDecision::Stop)
                    stopped = true;
                if (asked.decision == ReplaceDecision::Stop || asked.decision == ReplaceDecision::Skip)
                    return std::nullopt;
                return asked.path.isEmpty() ? target : asked.path;
            });
        if (lookFailed) {
            state.BatchNotWritten << *lookFailed;
            continue;
        }
        switch (r.end) {
        case build::HereExportResult::Written:
            break;
        case build::HereExportResult::Kept:
            if (!stopped)
                ++state.KeptFileCount;
            break;
        case build::HereExportResult::Refused: {
            // The gate's message names the file.
            const QString why = r.message.section(QStringLiteral("\r\n"), 0, 0);
            if (rowNote.isEmpty())
                rowNote = QStringLiteral("not built: ") + why;
            state.BatchNotWritten << why;
            break;
        }
        case build::HereExportResult::NotBuilt:
        case build::HereExportResult::NotWritten:
            state.BatchNotWritten << r.path + QStringLiteral(": ") + r.message;
            break;
        }
    }
    return rowNote;
}

// The file is a package the readers found cut or damaged.
bool foundDamaged(const OpenSisResult &r)
{
    if (r.outcome == OpenOutcome::OldFormat)
        return r.package.read.outcome == sis::legacy::ReadOutcome::Damaged;
    if (r.outcome == OpenOutcome::Sisx)
        return r.sisx.outcome == sisx::SisxOutcome::Damaged || r.sisx.dataAreaDamaged;
    return false;
}

// The marker the explore-mode text puts before each embedded package's script.
const QString kEmbeddedMarker = QStringLiteral(";<---Embedded SIS File Index ");

// Export All's scripts of one package, each one makesis builds as written:
// the main script in `main`; a Symbian 9 package's embedded packages' each
// in a file of its own beside the SIS file the main script's embedded line
// names (".pkg" for ".sis"), which the main script's part for it names.
// False, with the file and the reason, when one could not be written.
bool writeScripts(const OpenSisResult &opened, const QString &main, QString *why, QStringList *embeddedWritten)
{
    if (!opened.IsSisxPackage || opened.sisx.sisxPackageCount < 2)
        return writePkgFile(main, opened.RebuiltScript, why);
    const qsizetype cut = opened.RebuiltScript.indexOf(QStringLiteral("\r\n") + kEmbeddedMarker);
    QString text = cut < 0 ? opened.RebuiltScript : opened.RebuiltScript.left(cut + 2);
    QStringList written;
    for (int n = 1; n < opened.sisx.sisxPackageCount; ++n) {
        const std::optional<QString> sis =
            exportTarget(opened.sisx.embeddedComponentsFolder, opened.sisx.packageFileNames.value(n));
        if (!sis) {
            if (why)
                *why = opened.sisx.embeddedComponentsFolder + opened.sisx.packageFileNames.value(n)
                       + QStringLiteral(": no file name");
            return false;
        }
        const QString pkg = sis->chopped(4) + QStringLiteral(".pkg");
        QDir().mkpath(QFileInfo(pkg).path());
        if (!writePkgFile(pkg, opened.sisx.tabScripts.value(n), why))
            return false;
        written << pkg;
        text += QStringLiteral("\r\n") + kEmbeddedMarker + QString::number(n) + QStringLiteral(" PKG---> ") + pkg
                + QStringLiteral("\r\n");
    }
    if (!writePkgFile(main, text, why))
        return false;
    *embeddedWritten << written;
    return true;
}

void endRun(ExtractionState &state)
{
    state.IsBatchExtracting = false;
    state.IsBatchStopRequested = false;
    state.IsExtracting = false;
}

} // namespace

BatchRunResult ExtractAll(const BatchSettings &settings, ExtractionState &state, ExtractionHost &host,
                          BatchList &list)
{
    BatchRunResult result;
    state.BatchSucceededCount = 0;
    if (list.rowCount() == 0) {
        result.end = BatchEnd::Empty;
        return result;
    }
    // Cleared before each row's extraction: still set at the end, no
    // package was extracted.
    state.IsExtractionAborted = true;
    state.BatchSummary.clear();
    state.BatchNotWritten.clear();
    state.BatchRenamed.clear();
    state.IsBatchExtracting = true;
    state.IsBatchFailed = false;

    ExtractSettings extract;
    extract.extpath = settings.extpath;
    extract.extractAllToOne = settings.extractAllToOne;
    extract.tempFolder = settings.tempFolder;

    const int rows = list.rowCount();
    for (int i = 1; i <= rows; ++i) {
        state.ExtractedFileCount = 0;
        state.HandledFileCount = 0;
        state.ExtractableFileCount = 0;
        if (state.IsBatchStopRequested)
            break;
        // A zlib failure or a closed window ends the run without a summary.
        if (state.IsBatchFailed || list.closed()) {
            result.end = state.IsBatchFailed ? BatchEnd::Failed : BatchEnd::Closed;
            endRun(state);
            return result;
        }
        if (list.rowCount() < i)
            break;
        state.BatchRow = i;
        const QString path = list.rowPath(i);
        const OpenSisResult opened = openRow(settings, path, host);
        // A file that cannot be opened, or that the readers refuse, is not
        // extracted; nor is one found cut or damaged (a Symbian 9 file whose
        // data area is cut reads its controller, but cannot be extracted
        // whole): its row says so, as the reader's box does.
        if (!fileRead(opened) || !opened.readable() || (opened.IsSisxPackage && opened.sisx.dataAreaDamaged)) {
            if (foundDamaged(opened)) {
                host.batchStatus(i, kDamagedStatus, kColourRed);
            } else {
                showHeldBoxes(opened, host);
                host.batchStatus(i, kProcessErrorStatus, kColourProcessError);
            }
            continue;
        }
        showHeldBoxes(opened, host);
        list.showRow(i);
        if (opened.SisInstallFileCountText.toLongLong() == opened.PackageFileCount) {
            state.BatchSummary += path + QStringLiteral(" is corrupted\r\nBatch extraction failed...\r\n");
            continue;
        }
        state.IsExtracting = true;
        state.ExtractableFileCount = opened.ExtractableFileCount;
        // The row's extraction starts unstopped, unless the window was
        // closed meanwhile: closing marks the list closed before it sets
        // the stop flag, so a close racing this clear is never lost.
        state.IsExtractionAborted = false;
        state.StoppedAtQuestion = false;
        state.KeptFileCount = 0;
        if (list.closed())
            state.IsExtractionAborted = true;
        int extracted = 1;
        const qsizetype notWrittenBefore = state.BatchNotWritten.size();
        QString rowNote; // an embedded package the export gate refused
        if (opened.IsSisxPackage) {
            ExtractOneRequest all;
            all.Explore = true;
            Form13::ExtractOne(sisxPackageOf(opened), all, extract, state, host);
        } else {
            extracted = BatchExtract(opened.package, path, extract, state, host);
        }
        if (opened.IsSisxPackage && extracted == 1 && !state.IsExtractionAborted
            && state.BatchNotWritten.size() == notWrittenBefore
            && state.ExtractedFileCount == state.ExtractableFileCount)
            rowNote = buildEmbeddedPackages(path, opened, state, host);
        state.IsExtracting = false;
        // A package some of whose files could not be written is not extracted:
        // its row shows what was, in red.
        const bool rowFailed = state.BatchNotWritten.size() > notWrittenBefore;
        if (extracted == 1 && rowFailed) {
            QString status =
                QStringLiteral("Extracted %1 of %2").arg(state.ExtractedFileCount).arg(state.ExtractableFileCount);
            if (!rowNote.isEmpty())
                status += QStringLiteral(", ") + rowNote;
            host.batchStatus(i, status, kColourRed);
        } else if (extracted == 1 && state.ExtractedFileCount != 0) {
            ++state.BatchSucceededCount;
            host.batchStatus(i,
                             QStringLiteral("Extracted %1 of %2").arg(state.ExtractedFileCount).arg(state.ExtractableFileCount),
                             kColourExtracted);
        } else if (extracted == 1 && (state.StoppedAtQuestion || state.KeptFileCount != 0)) {
            host.batchStatus(i, kKeptStatus, kColourNoFile);
        } else {
            const QString status = list.rowStatus(i);
            if (status.compare(kNoFileStatus, Qt::CaseInsensitive) != 0
                && !status.contains(QStringLiteral("Corrupted"), Qt::CaseInsensitive))
                host.batchStatus(i, kNoFileStatus, kColourNoFile);
        }
    }
    endRun(state);
    if (list.closed()) {
        result.end = BatchEnd::Closed;
        return result;
    }
    list.runEnded();

    if (!state.BatchNotWritten.isEmpty()) {
        // Never "completed" while a file was not written: each is named,
        // with its reason, in the one summary of the run (the packages found
        // corrupted too).
        list.hideMainProgress();
        RunSummary summary;
        summary.header = QStringLiteral("File extraction not completed, %1 of %2 sis file(s) extracted to ")
                             .arg(state.BatchSucceededCount)
                             .arg(list.rowCount())
                         + settings.extpath + QStringLiteral("bin");
        summary.notDone = state.BatchNotWritten;
        summary.notDone << state.BatchSummary.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        summary.done = state.BatchRenamed;
        summary.folder = settings.extpath + QStringLiteral("bin");
        showSummary(host, summary);
        result.message = summary.header + QStringLiteral("\r\n\r\n") + summary.list();
        return result;
    }
    if (state.BatchSucceededCount != 0 && !state.IsExtractionAborted)
        state.BatchSummary = QStringLiteral("File extraction completed, %1 of %2 sis file(s) extracted to ")
                                 .arg(state.BatchSucceededCount)
                                 .arg(list.rowCount())
                             + settings.extpath + QStringLiteral("bin");
    if (!state.BatchSummary.isEmpty() && state.BatchSucceededCount != 0) {
        list.hideMainProgress();
        result.message = state.BatchSummary;
        // A file written under another name than the package's is named.
        for (const QString &line : std::as_const(state.BatchRenamed))
            result.message += QStringLiteral("\r\n") + line;
    } else {
        result.message = QStringLiteral("No file extracted");
    }
    host.message(result.message, MsgIcon::Information);
    return result;
}

BatchRunResult ExportAll(const BatchSettings &settings, ExtractionState &state, ExtractionHost &host,
                         BatchList &list)
{
    BatchRunResult result;
    if (list.rowCount() == 0) {
        result.end = BatchEnd::Empty;
        return result;
    }
    state.BatchSucceededCount = 0;
    const QString folder = settings.extpath + QStringLiteral("bin/PKG Files/");
    QDir().mkpath(settings.extpath + QStringLiteral("bin"));
    QDir().mkpath(folder);

    QStringList notWritten;   // "Cannot write F: REASON", one per script
    QStringList embeddedScripts; // the embedded packages' scripts written
    const int rows = list.rowCount();
    for (int i = 1; i <= rows; ++i) {
        state.BatchRow = i;
        if (list.rowCount() < i || state.IsBatchStopRequested || list.closed())
            break;
        const QString path = list.rowPath(i);
        const OpenSisResult opened = openRow(settings, path, host);
        if (!fileRead(opened)) {
            showHeldBoxes(opened, host);
            host.batchStatus(i, kProcessErrorStatus, kColourProcessError);
            break;
        }
        // A package exported all the same shows the reader's boxes.
        if (opened.readable() || !foundDamaged(opened))
            showHeldBoxes(opened, host);
        list.showRow(i);
        host.batchStatus(i, QStringLiteral("Exporting"), -1);
        // Only a written script counts; a file the readers refuse has none
        // worth writing.
        QString why;
        if (opened.readable() && writeScripts(opened, folder + pkgFileNameFor(path), &why, &embeddedScripts)) {
            ++state.BatchSucceededCount;
            host.batchStatus(i, QStringLiteral("Exported"), -1);
        } else {
            // A script that could not be written is named with the reason;
            // a package found damaged is said to be so.
            if (!why.isEmpty())
                notWritten << why;
            if (!opened.readable() && foundDamaged(opened))
                host.batchStatus(i, kDamagedStatus, kColourRed);
            else
                host.batchStatus(i, kProcessErrorStatus, kColourProcessError);
        }
    }
    state.IsBatchStopRequested = false;
    if (list.closed()) {
        result.end = BatchEnd::Closed;
        return result;
    }
    list.runEnded();
    list.hideMainProgress();
    if (!notWritten.isEmpty()) {
        // The scripts that could not be written, with the reasons: the one
        // summary of the run, never "completed".
        RunSummary summary;
        summary.header = QStringLiteral("File exporting not completed, %1 of %2 sis file(s) exported to ")
                             .arg(state.BatchSucceededCount)
                             .arg(list.rowCount())
                         + folder;
        summary.notDone = notWritten;
        summary.notDoneVerb = QStringLiteral("Not exported");
        summary.folder = folder;
        showSummary(host, summary);
        result.message = summary.header + QStringLiteral("\r\n\r\n") + summary.list();
        return result;
    }
    result.message = state.BatchSucceededCount != 0
                         ? QStringLiteral("File exporting completed, %1 of %2 sis file(s) exported to ")
                                   .arg(state.BatchSucceededCount)
                                   .arg(list.rowCount())
                               + folder
                         : QStringLiteral("No file exported");
    if (!embeddedScripts.isEmpty())
        result.message += QStringLiteral("\r\n\r\nThe embedded packages' scripts, each beside the SIS file its "
                                         "main script names (build them first, innermost first):\r\n")
                          + embeddedScripts.join(QStringLiteral("\r\n"));
    host.message(result.message, MsgIcon::Information);
    return result;
}

QString pkgFileNameFor(const QString &sisPath)
{
    const QString name = QFileInfo(sisPath).fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return (dot < 0 ? name : name.left(dot)).trimmed() + QStringLiteral(".pkg");
}

bool writePkgFile(const QString &path, const QString &script, QString *why)
{
    return session::writeWholeFile(path, session::encodePkgText(script + QStringLiteral("\r\n")), why);
}

} // namespace explorer
