#pragma once
// Extraction of the stored files of an old-format SIS package, UI-free.
// One block writer serves every mode (into the extraction folder with the
// replace question, to a name chosen in a Save As dialog, into the temp
// folder to be opened); the explorer's "Extract File", the main window's
// extraction commands and the Batch Files tool drive it through
// `ExtractOne` and `BatchExtract`. Nothing here yields or runs an event
// loop: a run goes block by block, polls the stop flags between blocks and
// between chunks of a block, and reports through an `ExtractionHost`,
// which answers questions and shows messages (tests script it).
//
//   explorer::ExtractionState state;
//   explorer::ExtractionHost host;              // message boxes via UserInteraction
//   explorer::ExtractOneRequest all;            // every block, into the folder
//   auto r = explorer::ExtractOne(package, all, settings, state, host);

#include "platform/UserInteraction.h"
#include "platform/files/FileStamp.h"
#include "platform/files/NewFolders.h"
#include "sis/common/ByteSource.h"
#include "sis/legacy/LegacySisReader.h"

#include <QDateTime>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

namespace fileid {
class NewFolders;
}

namespace explorer {

inline const QString kTitle = QStringLiteral("Corvane");
inline const QString kCorruptedMessage = QStringLiteral("SIS file is corrupted or dammaged!");
inline const QString kNullFileMessage = QStringLiteral("The selected file is null and can not extract!");
inline const QString kRestartMessage =
    QStringLiteral("SIS files are corrupted, please restart Corvane and try again.        ");
inline const QString kPathInvalidMessage = QStringLiteral("Path not found or invalid!");
inline const QString kBufferTooSmallMessage = QStringLiteral("Extraction Error: Buffer to small");
inline const QString kNoMemoryMessage = QStringLiteral("Extraction Error: Insufficient memory");
inline const QString kInputCorruptedMessage = QStringLiteral("Extraction Error: Input file corrupted");
inline const QString kFileExtractedTo = QStringLiteral("File extracted to ");
inline const QString kNamelessSuffix = QStringLiteral(" (renamed file, original file name is null)");
// A file not written: one of these, its path, ": " and the reason.
inline const QString kExtractingErrorMessage = QStringLiteral("Error while extracting ");
inline const QString kCuttingErrorMessage = QStringLiteral("Error while cutting ");

// Status colours of the Batch Files list.
constexpr int kColourRed = 255;

// The values a run shares with the windows. The two stop flags may be set
// from another thread (the close prompt, "Stop") while a run works; every
// other value belongs to whoever runs the extraction. A run never clears
// IsExtractionAborted itself: whoever requests the run clears it first, so
// a stop given between the request and the run's first step still holds.
struct ExtractionState {
    bool IsExtracting = false;
    std::atomic<bool> IsExtractionAborted{false};
    qint64 ExtractedFileCount = 0;
    qint64 ExtractableFileCount = 0;
    // Files the run has gone through, written or not: what the progress
    // shows, so that it reaches its end also when a file could not be written.
    qint64 HandledFileCount = 0;
    qint64 NamelessFileCounter = 0;
    bool ReplaceYesToAll = false;
    // The run was stopped by the answer to the replace question ("No to
    // all", the question closed), not by a window or the program's end.
    bool StoppedAtQuestion = false;
    // Files kept as they were at the replace question ("No"); whoever
    // requests the run clears it.
    qint64 KeptFileCount = 0;

    bool IsBatchExtracting = false;
    bool IsBatchFailed = false;
    std::atomic<bool> IsBatchStopRequested{false};
    int BatchRow = 0;
    QString BatchFileName;
    int BatchSucceededCount = 0;
    QString BatchSummary;
    // The files a Batch Files run could not write, one line each (path and
    // reason), told once in its final message.
    QStringList BatchNotWritten;
    // The files a Batch Files run wrote under another name than the
    // package's (unreservedPath), one line each, told in its final message.
    QStringList BatchRenamed;
    // The folders the run in progress made, hidden until it ends
    // (RunFolders); null outside a run.
    fileid::NewFolders *MadeFolders = nullptr;

    // True when the run must write nothing more.
    bool stopped() const { return IsExtractionAborted.load(); }
};

// ---- The replace question -------------------------------------------------

enum class ReplaceAnswer { Yes, YesToAll, No, NoToAll, Closed, SaveAs };

struct ReplacePrompt {
    QString path;           // the file about to be written over
    QString saveAsPath;     // where the question's "Save As..." starts
    qint64 newSize = 0;
    QString caption;        // "Confirm File Replace"
    QString nameLine;       // "File '...'" CR LF "already exist in the specific folder."
    QString existingLine;   // size, CR LF, "modified: " date, time
    QString newLine;
};

struct ReplaceReply {
    ReplaceAnswer answer = ReplaceAnswer::Closed;
    QString saveAsPath;     // with SaveAs
};

// The folders a run over a package's files makes in its extraction
// folder: made under hidden names and put in place whole when the run ends
// (fileid::NewFolders), so that the run's new files are plain creates and
// a kill leaves none of them, whole or cut, under a real name.
class RunFolders {
public:
    explicit RunFolders(ExtractionState &state);
    ~RunFolders();   // place()
    RunFolders(const RunFolders &) = delete;
    RunFolders &operator=(const RunFolders &) = delete;
    // Puts them in place; returns the files that could not go in (anything
    // took their names meanwhile, or the disk refused the rename), which
    // are gone.
    QList<fileid::Unplaced> place();

private:
    ExtractionState &m_state;
    std::unique_ptr<fileid::NewFolders> m_made;
};

// Size text of the question: "1002 bytes", "1.00 KB", "1.00 MB" (the
// system's decimal separator).
QString sizeText(qint64 n);
// The path as the name line shows it: whole up to 60 characters, else cut
// between two folders, the cut shown as a folder "…" ("/home/u/ext/…/
// Documents/InstTest/file1.txt"), the file's name always whole.
QString shownPath(const QString &path);
// The question's texts for an existing file at path; Save As starts from
// saveAsPath ("" = path). The file is read at onDisk ("" = path) while its
// folder is hidden (RunFolders).
ReplacePrompt replacePrompt(const QString &path, qint64 newSize, const QDateTime &now,
                            const QString &saveAsPath = {}, const QString &onDisk = {});

// Fail: what is there could not be looked at (reason says why); nothing
// is asked and nothing written.
enum class ReplaceDecision { Write, Skip, Stop, WriteElsewhere, Fail };
struct ReplaceOutcome {
    ReplaceDecision decision = ReplaceDecision::Write;
    QString path;           // the path to write (the chosen one for Save As)
    QString reason;         // Fail: "cannot look at PATH: REASON"
};

class ExtractionHost;
// Decides whether to ask before path is written and asks. A stop already
// requested holds: the question is not asked and the answer is Stop.
ReplaceOutcome confirmReplace(const QString &path, qint64 newSize, ExtractionState &state, ExtractionHost &host,
                              const QString &saveAsPath = {});

// ---- What a run needs from the windows -------------------------------------

// The default answers every question through the user-interaction
// interface (so tests answer them with a ScriptedInteraction); the windows
// override what they show in their own way.
class ExtractionHost {
public:
    virtual ~ExtractionHost() = default;
    virtual MsgAnswer message(const QString &text, MsgIcon icon, MsgButtons buttons = MsgButtons::Ok);
    // The replace question: by default a Yes / No / Cancel box (Cancel is
    // "No to all").
    virtual ReplaceReply askReplace(const ReplacePrompt &prompt);
    // The Save As dialog of "Extract Selected File As...": "" when cancelled.
    virtual QString saveAsPath(const QString &suggestedName);
    // Opens an extracted file with its program ("Open...").
    virtual void openWithAssociatedApp(const QString &path);
    // The folder browser of an extraction started without a folder: the new
    // general\extpath ("/" at the end) or "" when none was chosen.
    virtual QString chooseExtractionFolder() { return {}; }
    // The progress bar (percent -1: nothing to draw).
    virtual void progress(int percent) { (void)percent; }
    // The result of an all-blocks run.
    virtual void showResult(const QString &header, const QString &list, const QString &folder);
    // "Ignored process error" of the Batch Files tool.
    virtual bool ignoreProcessErrors() { return false; }
    // The status cell of a Batch Files row (colour -1: unchanged).
    virtual void batchStatus(int row, const QString &status, int colour)
    {
        (void)row, (void)status, (void)colour;
    }
    // The clock of the question's "modified:" line of the new file.
    virtual QDateTime now() { return QDateTime::currentDateTime(); }
};

// Answers nothing and shows nothing: a read again of a package already
// shown (its messages were told at the first read; no rename offer is taken
// up a second time).
class QuietReadHost : public ExtractionHost {
public:
    MsgAnswer message(const QString &, MsgIcon, MsgButtons) override { return MsgAnswer::Cancel; }
};

// ---- The block writer -------------------------------------------------------

// Declined is the user's own No (the replace question, a cancelled Save As);
// NullEntry a block with nothing stored, which is never written;
// SourceChanged a package file changed since it was opened (nothing of
// the block is written).
enum class WriteResult {
    Written, Declined, NullEntry, Aborted, ZlibBufferTooSmall, ZlibNoMemory, ZlibCorrupt, Failed, SourceChanged
};
enum class WriteMode { ExtractionFolder, SaveAs, Open };
enum class NamelessStyle { Plain, ThreeDigits };

struct BlockWrite {
    qint64 offset = 0;        // in the source
    qint64 length = 0;        // stored bytes
    qint64 uncompressed = 0;  // the recorded length after inflation: a hard cap
    bool zlib = false;
    WriteMode mode = WriteMode::ExtractionFolder;
    // ExtractionFolder: the full local path ("/" at the end: a nameless
    // block, numbered by the writer). SaveAs and Open: the file's name.
    QString dest;
    // ExtractionFolder: the folder every destination must lie below.
    QString root;
    QString tempFolder;       // Open: TempFolder ("/" at the end)
    NamelessStyle nameless = NamelessStyle::Plain;
    // Old format: a zlib block recording no bytes is a null entry, never
    // written. A Symbian 9 file stored compressed may well be empty.
    bool emptyIsNullEntry = true;
};

struct WriteOutcome {
    WriteResult result = WriteResult::Failed;
    QString path;             // the file written (or the one meant)
    bool nameless = false;    // the writer gave it a number
    QString reason;           // Failed, SourceChanged: why ("No space left on device")
    // The path the package gave, when a name in it was one the writers
    // keep for their own files and the file went elsewhere (unreservedPath).
    QString renamedFrom;
};

// A package's file or folder never takes a name the writers keep for
// their own files (fileid::isReservedName), where a later sweep or the
// recovery of an interrupted set would take it for theirs: each such name
// of path below root gets "_" for its leading "." (".cvset12.AbCdEf" is
// written as "_cvset12.AbCdEf"), as the extraction writes "_" for what a
// name cannot hold. Other paths are returned as they are.
QString unreservedPath(const QString &root, const QString &path);
// What the summary says after the path of a file so renamed:
// " (renamed file, original name <original> is reserved for temporary files)".
QString renamedNote(const WriteOutcome &w);

// The line naming a file that was not written: "Error while cutting " (a
// stored block) or "Error while extracting " (an inflated one), the path,
// ": " and the reason.
QString notWrittenLine(bool zlib, const QString &path, const QString &reason);
// The reason of a block whose stored data could not be inflated ("" for
// any other result).
QString zlibReason(WriteResult result);
// One box naming every file of a one-file run that was not written
// (nothing when lines is empty). Very long lists end with a count of the rest.
void reportNotWritten(ExtractionHost &host, const QStringList &lines);
// The lines as that box shows them.
QString notWrittenText(const QStringList &lines);
// The line of a file the user chose to keep (No at the replace question).
QString keptLine(const QString &path);
// The summary's line after them: a build of the script made from the
// package packs those files as they are, each named.
QString keptPackedLine(const QStringList &kept);

// ---- The summary of a run ---------------------------------------------------

// What a run wrote and what it did not, told once at its end in the result
// window, whose list scrolls: the first line says whether the run was
// complete; the list names what was not written with the reasons, then what
// was written.
struct RunSummary {
    QString header;
    QStringList notDone;   // one line each, with the reason
    QStringList done;      // one line each
    QString folder;        // what the window's "View File" opens
    // The list's two parts are headed "<notDoneVerb>:" and "<doneVerb>:".
    QString notDoneVerb = QStringLiteral("Not extracted");
    QString doneVerb = QStringLiteral("Extracted");
    bool complete() const { return notDone.isEmpty(); }
    // The list as the window shows it (CR LF between the lines).
    QString list() const;
};
// Shows it once (ExtractionHost::showResult).
void showSummary(ExtractionHost &host, const RunSummary &summary);

// Writes one block: the data goes to a temporary file in the target's
// folder, which is renamed over the target once complete, or, in a folder
// the run made (RunFolders), to a new file under its own name there; a
// failure or a stop leaves no temporary or partial file. No message is
// shown here; the callers report zlib results.
WriteOutcome writeBlock(sis::ByteSource &source, const BlockWrite &block, ExtractionState &state,
                        ExtractionHost &host);

// The block's bytes, copied or inflated (capped by the recorded length,
// in chunks, the stop flag polled between them), handed piece by piece to
// write. Written only when everything arrived: a stream giving less than
// recorded is ZlibCorrupt, more ZlibBufferTooSmall; a refusing write is
// Failed. writeBlock's files are made through it.
WriteResult decodeBlock(sis::ByteSource &source, const BlockWrite &block,
                        const std::function<bool(const char *, qint64)> &write, ExtractionState &state);

// Creates the missing folders of folder below root, one level at a time,
// never through a symbolic link; with made, as a run's hidden folders
// (RunFolders). False when folder does not lie below (or at) root or a
// level cannot be made; a level that could not be looked at is no free
// name: *failure then says which and why.
bool makeFoldersBelow(const QString &root, const QString &folder, fileid::NewFolders *made = nullptr,
                      QString *failure = nullptr);

// ---- A package opened for extraction -----------------------------------------

// The SIS file a package was read from, as it was opened: its stamp (device,
// inode, size, modification time) and its first bytes, which hold what the
// formats carry to check themselves (the UIDs and their checksum, the older
// format's file checksum, the Symbian 9 controller and data checksums).
struct PackageIdentity {
    QString path;
    fileid::Stamp stamp;
    QByteArray head;

    // The same file in the same state (the path aside: a rename keeps it).
    bool sameAs(const PackageIdentity &o) const { return stamp == o.stamp && head == o.head; }
};

// The identity of the file source reads now.
PackageIdentity identityOf(const QString &path, sis::ByteSource &source);
// "" while source still reads the file as it was when identity was taken,
// else what changed. Every extraction asks before each file it writes,
// through a PackageWatch.
QString packageChanged(const PackageIdentity &identity, sis::ByteSource &source);
// packageChanged asked before each file of one run, at the cost of one
// look at the open file a file. The first ask is packageChanged itself;
// once it held, the open file's own stamp (size, modification and change
// time, ByteSource::verify) tells that it is still the package it was.
// Where the times keep no fraction of a second, a rewrite within the
// second keeps them: there the first bytes are read again each time.
class PackageWatch {
public:
    PackageWatch(const PackageIdentity &identity, sis::ByteSource &source) : m_identity(identity), m_source(source) {}
    QString changed();

private:
    const PackageIdentity &m_identity;
    sis::ByteSource &m_source;
    bool m_held = false;
};
// The message of a package refused because it changed.
QString packageChangedMessage(const QString &path, const QString &why);

struct OpenedPackage {
    sis::legacy::LegacySisRead read;
    std::shared_ptr<sis::ByteSource> source;
    QString readOutputFolder;   // the output folder when it was read ("/" at the end)
    PackageIdentity identity;   // the file as it was opened
};

struct ExtractSettings {
    QString extpath;            // general\extpath, "/" at the end ("" = none chosen)
    bool extractAllToOne = false;
    QString tempFolder;         // TempFolder, "/" at the end
};

// ---- Form8.ExtractOne ---------------------------------------------------------

struct ExtractOneRequest {
    bool selectedOnly = false;  // Flag -1: the blocks of one entry
    int Id = 0;                 // non-zero: the entry is the main window's tree node
    QString nodeText;           // that node's text
    int selectedContentRow = -1; // 0-based selected row of the contents list (Id 0)
    QString FileName;           // "", "null", "open" (case ignored)
    bool Explore = false;
};

enum class RunEnd { Common, NoFolder, CorruptedBlock, Restart, FailurePath };

struct ExtractOneResult {
    RunEnd end = RunEnd::Common;
    QString resultList;         // one line per file written, CR LF after each
    QStringList written;        // the files written, in order
    bool nullBlock = false;
    // The user declined a file (No at the replace question, a Save As
    // cancelled) and nothing else kept one from being written.
    bool declined = false;
    QString extpath;            // the extraction folder the run used
    // The files that were not written, one line each with the reason.
    QStringList notWritten;
    // The package changed since it was opened: the run wrote nothing after.
    bool sourceChanged = false;
    // What the run's summary tells beside the files written and not written:
    // the files kept at the replace question ("No"), why the package
    // changed, and how many files a stop left unvisited.
    QStringList kept;
    QString changedLine;
    qint64 notReached = 0;
};

// The summary of a run over every file of a package into folder: complete,
// "The following files were extracted to " folder and the files written;
// else a first line saying the extraction was not complete, the files not
// written with the reasons, then the files written (written: how many).
RunSummary extractionSummary(const QString &folder, const ExtractOneResult &result, qint64 written);
// The files a run's folders could not take at its end (RunFolders::place),
// moved from what the run wrote to what it did not, with the reason; the
// lines added are returned.
QStringList dropUnplaced(const QList<fileid::Unplaced> &files, ExtractOneResult &result, ExtractionState &state);
// The line naming a file the run's folders could not take at its end.
QString unplacedLine(const fileid::Unplaced &file);
// Whether an all-files run has anything to tell at its end: a file written,
// or one not written for any reason but a stop from outside the run (the
// window closed, the program ending), after which it tells nothing.
bool tellsSummary(const ExtractOneResult &result, const ExtractionState &state, qint64 written);

// ---- One run over a package's files, either format ----------------------------

// One file of a run, as the format's reader gives it.
struct RunFile {
    BlockWrite block;      // the stored bytes, the write's mode and destination
    QString folder;        // into the extraction folder: the folder made for it ("" none)
    QString folderRoot;    // the folder it is made below
    QString shown;         // names the file where its writer named none
    QString name;          // the file's name, as a one-folder summary lists it
    bool corrupt = false;  // its block lies beyond the package's end: the run ends
    bool cutShort = false; // the package is cut before its last block: told, not written
    bool counted = true;   // counts among the files extracted and in the progress
};

// The format's reader behind a run: which files the run writes, where each
// goes and how its block is written. Everything else (the stops, the
// package's watch, the folders, the counts, the messages and the summary)
// is the one run's (runExtraction).
class RunFiles {
public:
    virtual ~RunFiles() = default;
    virtual std::size_t size() const = 0;
    // Whether the run writes file i.
    virtual bool meant(std::size_t i) const = 0;
    virtual RunFile file(std::size_t i, const ExtractSettings &settings) const = 0;
    // Writes it, the replace question included.
    virtual WriteOutcome write(const RunFile &file, ExtractionState &state, ExtractionHost &host) const = 0;
    // The box of a run not summarised for data that cannot be inflated.
    virtual QString zlibBox(WriteResult result, const RunFile &file) const = 0;
    // The folder an all-files run's summary names.
    virtual QString packageFolder(const ExtractSettings &settings) const = 0;
    // A one-entry run writes the first file meant only.
    virtual bool firstFileOnly() const { return false; }
    // The summary lists the files' names only (every file in one folder).
    virtual bool listsNamesOnly(const ExtractSettings &settings) const
    {
        (void)settings;
        return false;
    }
    // A one-entry run into the folder that wrote nothing, for no reason
    // told already: what the format says then.
    virtual void nothingWritten(ExtractOneResult &result, ExtractionHost &host) const
    {
        (void)result, (void)host;
    }
};

// Extracts the files of a package of either format (see ExtractOne).
ExtractOneResult runExtraction(const RunFiles &files, const PackageIdentity &identity,
                               const std::shared_ptr<sis::ByteSource> &source, const ExtractOneRequest &request,
                               ExtractSettings settings, ExtractionState &state, ExtractionHost &host);

ExtractOneResult ExtractOne(const OpenedPackage &package, const ExtractOneRequest &request,
                            ExtractSettings settings, ExtractionState &state, ExtractionHost &host);

// The start of a run of either format: the nameless numbers restart, the
// run is marked, and an extraction folder is settled ("/" at the end; the
// browser is asked when none is set). False when none was chosen: the run
// is then over (stopped, NoFolder).
bool beginRun(ExtractSettings &settings, ExtractionState &state, ExtractionHost &host, ExtractOneResult &result);
// The end of a run of either format whose folders cannot be made (an
// unusable extraction folder): "Path not found or invalid!" is told and the
// run is over (FailurePath); the window puts its output folder back to the
// program's folder. why: a look that failed there, told after it.
void failurePath(ExtractionState &state, ExtractionHost &host, ExtractOneResult &result, const QString &why = {});

// Path texts of local paths ("/" separators).
QString lastComponent(const QString &path);   // after the last "/"
QString folderOf(const QString &path);        // up to and with the last "/"; "" without one
QString withSlash(QString s);                 // a final "/" added to a non-empty text

// ---- Form8.BatchExtract --------------------------------------------------------

// Extracts every block of an old-format package for the Batch Files row
// state.BatchRow. 0 when a block lies beyond the file's end, else 1.
int BatchExtract(const OpenedPackage &package, const QString &FileName, const ExtractSettings &settings,
                 ExtractionState &state, ExtractionHost &host);

// ---- Form8.ProgressTask --------------------------------------------------------

struct ProgressDrawing {
    bool draw = false;
    int percent = 0;
    QString text;               // "Extract file 3 of 12"
};
ProgressDrawing ProgressTask(int percent, bool explorerVisible, const ExtractionState &state);
// HandledFileCount * 100 / ExtractableFileCount, the fraction cut off; -1 without files.
int percentDone(const ExtractionState &state);

} // namespace explorer
