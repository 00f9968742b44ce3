#pragma once
// The Batch Files tool's runs, UI-free: "Extract All" opens every listed
// SIS file in explore mode and extracts it (and builds a Symbian 9
// package's embedded packages through the one export gate, see
// build::exportHere), "Export All" writes every
// listed file's rebuilt PKG script into the extraction folder's
// "bin/PKG Files/". A run goes row by row and reads the list, writes the
// statuses and asks its questions through a BatchList and an
// ExtractionHost, so the window can drive it on a worker thread and tests
// can script it.
//
//   explorer::BatchSettings s;            // extraction folder, reader settings
//   explorer::ExtractionState state;
//   explorer::BatchRunResult r = explorer::ExtractAll(s, state, host, list);

#include "explorer/Extraction.h"
#include "explorer/OpenSis.h"

namespace explorer {

// Colours of the list (Windows colour values, 0x00BBGGRR).
constexpr int kColourRowText = 13421721;
constexpr int kColourExtracted = 14848159;
constexpr int kColourNoFile = 1241263;
constexpr int kColourProcessError = 0;

inline const QString kProcessErrorStatus = QStringLiteral("Internal process error");
inline const QString kNoFileStatus = QStringLiteral("No file");
// A package none of whose files was written because the files already there
// were kept ("No", "No to all"): not a package without files.
inline const QString kKeptStatus = QStringLiteral("Existing files kept");
// A package the readers found cut or damaged (in red, as the reader's box says).
inline const QString kDamagedStatus = QStringLiteral("Corrupted or damaged");

// The Batch Files list as a run sees it. Rows count from 1, as the list
// shows them; the list may lose rows while a run works.
class BatchList {
public:
    virtual ~BatchList() = default;
    virtual int rowCount() = 0;
    virtual QString rowPath(int row) = 0;
    virtual QString rowStatus(int row) = 0;
    // Brings the row into view as a run starts on it.
    virtual void showRow(int row) { (void)row; }
    // True once the window has been closed during the run.
    virtual bool closed() { return false; }
    // The main window's progress box is hidden before the final message.
    virtual void hideMainProgress() {}
    // The run is over but for its final message: the window's buttons are
    // back before it shows.
    virtual void runEnded() {}
};

struct BatchSettings {
    // The extraction folder ("/" at the end): extracted files go below its
    // "bin/", exported scripts into its "bin/PKG Files/".
    QString extpath;
    bool extractAllToOne = false;
    QString tempFolder;
    // The reader's settings; path and mode are set per row.
    OpenSisRequest open;
};

enum class BatchEnd { Empty, Finished, Failed, Closed };

struct BatchRunResult {
    BatchEnd end = BatchEnd::Finished;
    QString message;          // the final message ("" when none was shown)
};

// "Extract All" from its third step on (the caption, the buttons and the
// statuses are the window's). Every way out leaves IsBatchExtracting and
// IsBatchStopRequested cleared.
BatchRunResult ExtractAll(const BatchSettings &settings, ExtractionState &state, ExtractionHost &host,
                          BatchList &list);

// "Export All" from its third step on. A row counts as exported only once
// its files are written; a file the readers refuse is not exported. A
// Symbian 9 package's embedded packages' scripts go each into a file of its
// own beside the SIS file the main script names, so that every script
// builds with makesis as written.
BatchRunResult ExportAll(const BatchSettings &settings, ExtractionState &state, ExtractionHost &host,
                         BatchList &list);

// The exported script's file name: the file name up to its last ".",
// trimmed, and ".pkg".
QString pkgFileNameFor(const QString &sisPath);

// Writes script and CR LF as a PKG text file (temporary file, then
// rename); false when nothing was written.
[[nodiscard]] bool writePkgFile(const QString &path, const QString &script, QString *why = nullptr);

} // namespace explorer
