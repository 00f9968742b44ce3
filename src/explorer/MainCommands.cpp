#include "explorer/MainCommands.h"

#include "platform/UserInteraction.h"
#include "platform/files/SameFile.h"
#include "session/FileLock.h"
#include "sis/common/PathSanitizer.h"

#include <QFileInfo>

namespace explorer {

namespace {

const QString kCorvane = QStringLiteral("Corvane");
const QString kCrLf = QStringLiteral("\r\n");

void call(const std::function<void()> &f)
{
    if (f)
        f();
}

// The extractor of the package's format; `done` follows its run.
void runExtractor(const MainExtractState &s, const MainExtractCalls &calls, const ExtractOneRequest &rq,
                  std::function<void()> done)
{
    const MainExtractor &extractor = s.TargetPlatform != 0 ? calls.extractSisx : calls.extractOldFormat;
    if (extractor)
        extractor(rq, std::move(done));
    else
        done();
}

// Why an export just ended false, as its calls say.
ExportFailure failureOf(const std::function<bool()> &told, const std::function<QString()> &reason)
{
    ExportFailure f;
    // Asked first: taking the reason clears what the export left.
    f.told = told && told();
    f.reason = reason ? reason() : QString();
    return f;
}

void exportFailed(const ExportFailure &failure)
{
    if (!failure.told)
        MsgBox(exportFailureMessage(failure.reason), MsgButtons::Ok, MsgIcon::Exclamation, kCorvane);
}

void exportFinished(const QString &path, bool ok, const ExportFailure &failure = {})
{
    if (ok)
        MsgBox(QStringLiteral("File ") + path + QStringLiteral(" ready exported."), MsgButtons::Ok,
               MsgIcon::Information, kCorvane);
    else
        exportFailed(failure);
}

void startExport(int n, const QString &path, const ExportCalls &calls)
{
    if (!calls.ExportSIS) {
        exportFinished(path, false);
        return;
    }
    calls.ExportSIS(n, path, [path, told = calls.failureTold, reason = calls.failureReason](bool ok) {
        exportFinished(path, ok, ok ? ExportFailure{} : failureOf(told, reason));
    });
}

// Builds the embedded packages from package n on, one after the other,
// then calls `done`. An existing file is replaced only on Yes.
void exportEmbedded(const MainExtractState &s, const MainExtractCalls &calls, int n, bool yesToAll,
                    std::function<void()> done)
{
    if (n >= s.PackageFileNames.size() || !calls.ExportSIS) {
        done();
        return;
    }
    const std::optional<QString> path = exportTarget(s.EmbeddedComponentsFolder, s.PackageFileNames.value(n));
    if (!path) {
        MsgBox(exportFailureText(), MsgButtons::Ok, MsgIcon::Exclamation, kCorvane);
        done();
        return;
    }
    const fileid::ReplaceCheck there = fileid::replaceCheck(*path);
    if (there.verdict == fileid::ReplaceCheck::Failed) {
        // What stands there could not be seen: nothing is built over it.
        MsgBox(exportFailureMessage(there.failure), MsgButtons::Ok, MsgIcon::Exclamation, kCorvane);
        done();
        return;
    }
    if (!yesToAll && there.verdict == fileid::ReplaceCheck::Asks
        && MsgBox(*path + QStringLiteral(" already exists.") + kCrLf + QStringLiteral("Do you want to replace it?"),
                  MsgButtons::YesNo, MsgIcon::Exclamation, kCorvane)
            != MsgAnswer::Yes) {
        exportEmbedded(s, calls, n + 1, yesToAll, done);
        return;
    }
    calls.ExportSIS(n, *path, [s, calls, n, yesToAll, done](bool ok) {
        if (!ok) {
            exportFailed(failureOf(calls.failureTold, calls.failureReason));
            done();
            return;
        }
        exportEmbedded(s, calls, n + 1, yesToAll, done);
    });
}

} // namespace

void mnExtract_Click(const MainExtractState &s, const MainExtractCalls &calls)
{
    call(calls.DisableMenu);
    call(calls.resetRunFlags);
    const auto end = [calls] {
        call(calls.ended);
        call(calls.EnableMenu);
        call(calls.focusEntryTree);
    };
    // The old format is read again first: its extractor works on what that
    // read leaves; a failed read extracts nothing.
    if (s.TargetPlatform == 0 && !(calls.readOldFormatAgain && calls.readOldFormatAgain())) {
        end();
        return;
    }
    if (s.TargetPlatform == 0 || s.PackageFileNames.size() < 2) {
        runExtractor(s, calls, ExtractOneRequest{}, end);
        return;
    }
    // The embedded packages are built from the files just written, where
    // the session names them now.
    runExtractor(s, calls, ExtractOneRequest{}, [s, calls, end] {
        if (!(calls.lastRunWhole && calls.lastRunWhole())) {
            end();
            return;
        }
        MainExtractState after = s;
        if (calls.embeddedComponentsFolderAfterRun)
            after.EmbeddedComponentsFolder = calls.embeddedComponentsFolderAfterRun();
        exportEmbedded(after, calls, 1, calls.lastRunYesToAll && calls.lastRunYesToAll(), end);
    });
}

void extractSelected(const MainExtractState &s, const MainExtractCalls &calls, const QString &fileName)
{
    ExtractOneRequest rq;
    rq.selectedOnly = true;
    rq.Id = s.SelectedNodeIndex;
    rq.nodeText = s.selectedNodeText;
    rq.FileName = fileName;
    runExtractor(s, calls, rq, [calls] { call(calls.focusEntryTree); });
}

void mnExtractFile2_Click(const MainExtractState &s, const MainExtractCalls &calls)
{
    if (s.SelectedNodeIndex != 0 && s.hasFileRows)
        extractSelected(s, calls, QString());
}

FileDialogRequest exportAsRequest(const QString &packageName)
{
    FileDialogRequest r;
    r.mode = FileDialogRequest::Mode::Save;
    r.title = QStringLiteral("Save SIS File As");
    r.fileName = packageName;
    r.filter = QStringLiteral("SIS File (.sis,.sisx) (*.sis *.sisx)");
    // Whatever the name says, the file is a SIS file.
    r.replacesOtherType = true;
    return r;
}

QString exportAsTarget(const QString &chosen)
{
    FileDialogAnswer a;
    a.accepted = true;
    a.paths = {chosen};
    return withTypeExtension(exportAsRequest(QString()), a).paths.value(0);
}

std::optional<QString> exportTarget(const QString &EmbeddedComponentsFolder, const QString &packageFileName)
{
    if (EmbeddedComponentsFolder.isEmpty())
        return std::nullopt;
    QString folder = EmbeddedComponentsFolder;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    const QString path = folder + sis::sanitizeComponent(packageFileName) + QStringLiteral(".sis");
    if (!sis::liesUnder(folder, path))
        return std::nullopt;
    return path;
}

QString exportFailureMessage(const QString &reason)
{
    // The cause known, it alone is given: the guesses below name causes
    // that were not it.
    if (!reason.isEmpty())
        return QStringLiteral("Error while export sis file") + kCrLf + kCrLf + reason;
    return exportFailureText();
}

QString exportFailureText()
{
    const QString gap = kCrLf + kCrLf;
    return QStringLiteral("Error while export sis file, make sure...") + gap
        + QStringLiteral("You already extract all file components.") + gap
        + QStringLiteral("Some components in pkg not found or renamed.") + gap
        + QStringLiteral("When you export multi-level embedded sis file,") + gap
        + QStringLiteral(" lower level embedded sis files were exported.");
}

void mnExportAs_Click(int n, const QStringList &PackageNames, const ExportCalls &calls)
{
    // The dialog gives the SIS name and has asked about an existing file of it.
    const FileDialogAnswer a = FileDialog(exportAsRequest(PackageNames.value(n)));
    if (!a.accepted || a.paths.isEmpty() || a.paths.first().isEmpty())
        return;
    const QString path = a.paths.first();
    if (calls.refusedTarget && calls.refusedTarget(n, path))
        return;
    const bool locked = calls.isFileLocked ? calls.isFileLocked(path) : session::IsFileLocked(path);
    if (locked) {
        MsgBox(session::lockedMessage(path, session::lockReason(path)), MsgButtons::Ok, MsgIcon::Critical, kCorvane);
        return;
    }
    startExport(n, path, calls);
}

void mnExportSIS_Click(int n, const QStringList &PackageFileNames, const QString &EmbeddedComponentsFolder,
                       const ExportCalls &calls)
{
    const std::optional<QString> path = exportTarget(EmbeddedComponentsFolder, PackageFileNames.value(n));
    if (!path)
        return;
    // The fixed place passes the package rule as a chosen name does: what
    // stands there now may lead to a file the session's packages read.
    if (calls.refusedTarget && calls.refusedTarget(n, *path))
        return;
    // No question: an existing file is replaced by the export.
    startExport(n, *path, calls);
}

void mnExplor_Click(const QString &SessionFilePath, const LaunchCalls &calls)
{
    if (!SessionFilePath.isEmpty()) {
        MsgBox(QStringLiteral("Please select menu File ---> Close Session before start SIS Explorer"), MsgButtons::Ok,
               MsgIcon::Exclamation, kCorvane);
        return;
    }
    if (calls.enableItem)
        calls.enableItem(QStringLiteral("mnBatchExtraction"), false);
    call(calls.DisableMenu);
    if (calls.enableItem)
        calls.enableItem(QStringLiteral("mnCL"), false);
    call(calls.explorerDefaultPointer);
    call(calls.LoadExplorerForm);
}

void mnBatchExtraction_Click(const LaunchCalls &calls)
{
    call(calls.LoadBatchForm);
    call(calls.hideBatchTabStrip);
}

} // namespace explorer
