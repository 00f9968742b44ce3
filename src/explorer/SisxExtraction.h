#pragma once
// Extraction of the packaged files of a Symbian 9 (SISX) package, UI-free.
// Form13 is no window here: its tables are the SISX reader's result and its
// routines are the functions below, all on the one block writer of the old
// format's extraction (temporary file renamed into place, 64-bit range
// checks, inflation in chunks capped by the recorded length). Questions,
// messages, progress and the result window go through an ExtractionHost;
// nothing here shows a window or yields.
//
//   explorer::SisxPackage pkg = explorer::sisxPackageOf(opened);  // after OpenSISFile
//   explorer::ExtractOneRequest all;                              // every file, into the folder
//   all.Explore = true;
//   auto r = explorer::Form13::ExtractOne(pkg, all, settings, state, host);
//
// The main window's "Extract Selected File" passes selectedOnly, the node's
// text and FileName "" / "null" (Save As) / "open".

#include "explorer/Extraction.h"
#include "explorer/OpenSis.h"
#include "sis/legacy/LegacySisReader.h"
#include "sis/sisx/SisxTables.h"

#include <memory>
#include <vector>

namespace explorer {

// The Symbian 9 writer's text keeps its two trailing blanks.
inline const QString kSisxInputCorruptedMessage = QStringLiteral("Extraction Error: Input file corrupted  ");

// The open Symbian 9 package as its extraction reads it: the file table
// (SisxFileTable) and the file's bytes (FileBytes) through the reader's
// byte source.
struct SisxPackage {
    sisx::SisxFileTable SisxFileTable;
    std::shared_ptr<sis::ByteSource> source;
    QString SisBaseName;
    QString OpenedSisPath;
    PackageIdentity identity;   // the file as it was opened
    // The layout the read named the package's files in: a run of the
    // windows writes them so (Form8), whatever the preference says now.
    bool extractAllToOne = false;
};

// The package of a Symbian 9 open (empty for any other outcome).
SisxPackage sisxPackageOf(const OpenSisResult &opened);

// The selected-file test: the number (from 1) of the row of either table
// that the entry-tree node's text names, 0 for none. Old-format records are
// tried first, but a Symbian 9 row that matches wins. Substring tests ignore
// letter case; a Symbian 9 source's tail runs from its last "/" on.
int FindFileRowForNode(const QString &nodeText, const std::vector<sis::legacy::FileListRow> &SisFileRecordTable,
                       const sisx::SisxFileTable &SisxFileTable);

// A Symbian 9 row's source tail: from the last "/" on (the whole text without one).
QString sourceTail(const QString &source);

namespace Form13 {

// The rows' numbers as the writers take them: the offset (0-based, read as
// hexadecimal) and the two lengths. ok is false when the offset text is not
// hexadecimal or a number does not fit in 63 bits.
struct RowBlock {
    bool ok = false;
    qint64 offset = 0;
    qint64 compressed = 0;
    qint64 uncompressed = 0;
    bool zlib = false;
};
RowBlock blockOfRow(const sisx::SisxFileRow &row);

// Form13.CutFile: copies a stored block to dest after the replace question.
// dest ending in "/" is named by the run's next number (001, 002, ...);
// root is the folder dest must lie below. Written, Declined ("No"),
// Aborted ("No to all", closed, stopped) or Failed (also for a block that
// does not lie wholly inside the file).
WriteOutcome CutFile(sis::ByteSource &source, const QString &dest, const QString &root, qint64 offset,
                     qint64 length, ExtractionState &state, ExtractionHost &host);

// Form13.ExtractData: inflates a zlib block to dest after the replace
// question. A file that stores nothing and inflates to nothing is written
// empty; a compressed length of 0 for a longer file, or an empty dest,
// fails without a question. zlib errors write nothing (the caller tells
// them); the old file survives every failure.
WriteOutcome ExtractData(sis::ByteSource &source, const QString &dest, const QString &root, qint64 compressed,
                         qint64 uncompressed, qint64 offset, ExtractionState &state, ExtractionHost &host);

// Form13.CutFile2: copies a stored block into tempFolder's "Corvane/"
// folder as name (a nameless file gets the run's next number), replacing a
// file there without asking, and opens it.
WriteOutcome CutFile2(sis::ByteSource &source, const QString &name, const QString &tempFolder, qint64 offset,
                      qint64 length, ExtractionState &state, ExtractionHost &host);

// Form13.ExtractOne: extracts every file of the package, or the one the
// selected node names (request.selectedOnly with request.nodeText),
// into the extraction folder (FileName ""), through Save As (any other
// FileName) or into the temp folder to be opened ("open"). The result's
// resultList holds one line per file written (CR LF after each); written
// the paths. IsExtracting is set for the run and cleared at every end.
ExtractOneResult ExtractOne(const SisxPackage &package, const ExtractOneRequest &request, ExtractSettings settings,
                            ExtractionState &state, ExtractionHost &host);

} // namespace Form13

} // namespace explorer
