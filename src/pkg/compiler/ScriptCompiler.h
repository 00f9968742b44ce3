#pragma once
// The script compiler: one synchronous call turns a whole PKG script into the
// entry tree, the normalized script and the parsed package state.
//
// Everything the compile needs comes in one CompileInput value and everything
// it produces goes out in one CompileResult value; no program-wide value is
// read during the walk. The compile never runs an event loop and never
// yields: callers read the new session script as soon as the call returns.
// Message boxes (the filter warning, "Render Module Error" texts) are the
// caller's to show, before or after the call.

#include "pkg/compiler/EntryTree.h"
#include "pkg/compiler/NodeColours.h"
#include "pkg/parsers/PackageState.h"
#include "pkg/parsers/PositionSet.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <map>
#include <vector>

namespace cv::compiler {

// The fifteen session filters: a kind whose filter is off makes no node, so
// its statements leave the normalized script.
struct SessionFilters {
    bool IsLanguageCompiled = true;
    bool IsHeaderCompiled = true;
    bool IsCapabilityCompiled = true;
    bool IsDependencyCompiled = true;
    bool IsEmbeddedSisCompiled = true;
    bool IsConditionCompiled = true;
    bool IsFileCompiled = true;
    bool IsSignatureCompiled = true;
    bool IsOptionCompiled = true;
    bool IsRemoveFileCompiled = true;
    bool IsTextFileCompiled = true;
    bool IsCommentCompiled = true;
    bool IsUniqueVendorCompiled = true;
    bool IsLocalVendorCompiled = true;
    bool IsLogoCompiled = true;

    static SessionFilters allOn() { return {}; }
    static SessionFilters allOff();
    int countOn() const;
    bool operator==(const SessionFilters &) const = default;
};

// Statements composed by the header editor (or the vendor auto-fill) for a
// kind the script lacks. The compile inserts each at the first point of the
// walk where its conditions hold and clears its flag. The texts of the
// localized vendor, unique vendor, logo and signature statements are held in
// the package state (LocalizedVendorStatement, UniqueVendorStatement,
// LogoStatement, SignatureStatement).
struct HeldStatements {
    bool IsLanguagePending = false;
    QString PendingLanguageStatement;
    bool IsHeaderPending = false;
    QString PendingHeaderStatement;
    bool IsLocalVendorPending = false;
    bool IsUniqueVendorPending = false;
    bool IsLogoPending = false;
    bool IsProductIdPending = false;
    QString PendingProductIdStatement;
    bool IsSignaturePending = false;

    bool operator==(const HeldStatements &) const = default;
};

// The statement counters of a compile (the counters the parsed state keeps
// besides its own counts).
struct StatementCounts {
    int OptionListCount = 0;
    int EmbeddedSisCount = 0;
    int ShowTextCount = 0;
    int LangFileCount = 0;
    int LangSisCount = 0;
    int CommentCount = 0;
    int RemoveFileCount = 0;
    int FileCount = 0;
    int MimeFileCount = 0;
    int CapabilityCount = 0;

    bool operator==(const StatementCounts &) const = default;
};

struct CompileInput {
    QString script;          // the whole script; any line ends
    int TargetPlatform = 0;  // 1: Symbian OS 9.x session
    SessionFilters filters;
    EntryColours colours;
    HeldStatements held;     // line ends of the held texts are converted too
    parsers::PackageState state; // the state the last compile (or load) left
    int SelectedNodeIndex = 0;
    int ScriptLengthBaseline = 0; // 0: take this script's length
    // Polled once per pass of the walk; when it reads true the compile ends
    // with status Cancelled and changes nothing.
    const std::atomic<bool> *cancelRequested = nullptr;
    // A build's compile (makesis): a comment makes no node but a dropped
    // comment (unless the character filter would change its text), the
    // nodes are kept as BuildNodes instead of a tree, and no session script
    // is written. A script of comment lines or condition lines would
    // otherwise cost a node of hundreds of bytes and a line of script each,
    // many times the file. The session never sets it: its comments are
    // nodes it shows and saves.
    bool forBuild = false;
    // A build's bound on what the script holds, asked as each node is made:
    // false ends the compile there (status Cancelled, stoppedAtLine set to
    // the node's line), so that a script past the readers' bounds costs no
    // more than the part read up to the bound.
    std::function<bool(EntryKind kind, const QString &statement)> nodeMade;
    // Called before each pass after the first: the script is compiled again
    // without the lines the pass before refused (see refusedLines), and
    // what nodeMade counted counts from nothing again.
    std::function<void()> passStarts;
};

// A node of a build's compile: what a build reads of it, in a few bytes
// (a tree node holds its key, image and colours as well, and its statement
// as a string of its own).
struct BuildNode {
    int start = 0;  // where its statement stands in the result's buildText
    int length = 0;
    int parent = 0; // 1-based, 0: the root
    EntryKind kind = EntryKind::Other;
    int line = 0;   // the script line (1-based) where its statement, or its condition keyword, stands
};

enum class CompileStatus {
    Done,
    Cancelled, // nothing changed: keep the last compiled state
    Busy,      // a compile was already running: nothing done
};

struct CompileResult {
    CompileStatus status = CompileStatus::Busy;
    int stoppedAtLine = 0;         // nodeMade ended the compile: the script line then

    // Filled when status is Done (otherwise left default: keep your own).
    EntryTree tree;
    QString SessionScript;         // the normalized script, node n = line n
    parsers::PackageState state;
    HeldStatements held;           // flags cleared for what was inserted
    StatementCounts counts;
    int SelectedNodeIndex = 0;     // clamped to the node count
    int ScriptLengthBaseline = 0;  // the new baseline (the final cursor)
    bool grown = false;            // mark the session tab as grown
    int compiledCharacters = 0;    // characters the walk went through
    double elapsedSeconds = 0.0;
    QString statusText;            // "Compiled 1234 bytes in 0.57 Seconds"
    QStringList errors;            // "Render Module Error13: Type mismatch", ...
    // The statements the session cannot hold: lines of the script that begin
    // a statement no parser took, so the session (and the next save) leaves
    // them out; wherever they stand, at the root or in a block body of any
    // kind and depth (its first line, on an ELSE's or ENDIF's line too).
    // Each is left out whole, from where it begins to its line's end: the
    // tree and the script are those of the script without them, so no word
    // of a refused line ever comes back as a statement or a condition line.
    // At most kRefusedShown of them (each cut after 200 characters), in
    // script order, with the whole count. Left empty while a filter is off
    // (the filter warning covers that loss) and in a build's compile, which
    // leaves them out all the same (see buildRefusedLines).
    static constexpr int kRefusedShown = 10;
    QStringList refusedLines;
    int refusedLineCount = 0;
    // The refused lines as every message that names them lists them: one a
    // line (CR LF between), "... and N more" after the last one named.
    QString refusedLineList() const;
    // forBuild only: where each comment taken without a node has its ";",
    // as a 1-based offset in the script (a bit a character at most).
    parsers::PositionSet droppedComments;
    // forBuild only: the nodes, node n at n - 1 (the tree stays empty), and
    // their statements one after the other.
    std::vector<BuildNode> buildNodes;
    QString buildText;
    // forBuild only: the script lines (1-based, in order) the compile left
    // out, every one of them: the lines an open of the script names, and
    // makesis names the same, whatever their number.
    // A bit a line once they are many: a script of refused lines does not
    // cost an int a line.
    parsers::PositionSet buildRefusedLines;
    // Why a refused line was left out, by its script line (1-based), where
    // its statement's own grammar says so (see StatementCheck): makesis
    // gives these words for the line.
    std::map<int, QString> refusedReasons;

    // Filled for every status but Busy: the filter warning to show before
    // the compile, "" when every relevant filter is on.
    QString featureCheckText;
};

class ScriptCompiler {
public:
    // Compiles in.script. Returns Busy at once while another compile of this
    // compiler runs (the guard is released on every way out).
    CompileResult compile(const CompileInput &in);
    bool isCompiling() const { return m_busy.load(); }

private:
    std::atomic<bool> m_busy{false};
};

// CR LF, a lone LF and a lone CR all become CR LF.
QString normalizeLineEnds(const QString &text);

// The warning shown when session filters are off; "" when there is none.
QString featureCheckText(const SessionFilters &filters, int targetPlatform);

// The character filter of the session text: keeps every character except C0
// controls other than TAB (and CR LF pairs), DEL, the C1 controls, Unicode
// noncharacters and unpaired surrogates. Lone CR and LF are dropped.
QString filterSessionText(const QString &text);

// Removes the fifteen PKG syntax characters (" ' @ , # ! * ( ) ; [ ] { } |)
// from a value typed into a dialog; the argument is cleaned too.
QString RepText(QString &text);

} // namespace cv::compiler
