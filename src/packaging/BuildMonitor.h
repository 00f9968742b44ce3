#pragma once
// The build monitor's verdict on one poll of makesis's output, without a
// window: the text to show, a refused key password, an error stop, success,
// and the failing line. The main window's timer reads op.res and the size
// of cv.sis, calls evaluate() and acts on the verdict in the Part's order.
//
//   build::MonitorCounters counters;               // one per build
//   build::MonitorContext ctx{toolFolder, target};
//   build::MonitorVerdict v = build::BuildMonitor::evaluate(text, cvSisSize, counters, ctx);
//   if (v.passwordRefused) ...; if (v.errorStop) ...; if (v.success) ...;

#include <QString>

#include <optional>

namespace build {

struct MonitorCounters
{
    int signaturePromptPolls = 0; // polls whose output stood at the password prompt
};

struct MonitorContext
{
    QString toolFolder;     // with its trailing "/"
    QString outputSisPath;  // the build's target
    bool isBuilding = true; // the build still runs (the error-stop test reads it)
};

struct MonitorVerdict
{
    QString text;               // the output in the user's terms
    bool passwordRefused = false; // more than kPasswordPolls polls at the prompt
    bool errorStop = false;     // "error", or makesis could not open the script
    bool hasErrorText = false;  // "error" anywhere (the error details apply)
    bool success = false;       // "Created <target>" or a cv.sis, and cv.sis not empty
    int errorLine = 0;          // N: the failing script line, 0 when none
    QString errorMessage;       // the text after " : error: "
};

// Polls at "Writing digital signature" after which the password counts as
// refused (the 11th such poll).
constexpr int kPasswordPolls = 10;

class BuildMonitor
{
public:
    // text: op.res as read; cvSisSize: the size of cv.sis, nullopt when
    // there is none. counters carry the password polls from poll to poll.
    static MonitorVerdict evaluate(const QString &text, std::optional<qint64> cvSisSize, MonitorCounters &counters,
                                   const MonitorContext &context);

    // The output with the tool's paths in the user's terms: the work
    // script becomes "Session", parentheses go, cv.sis becomes the target.
    static QString rewriteOutput(const QString &text, const QString &toolFolder, const QString &outputSisPath);

    // N between the last "Session " and the first " : error" of the
    // rewritten text, and the error text 10 characters after the latter;
    // 0 when either is missing or N is no whole number.
    static int errorLine(const QString &rewritten, QString *errorMessage = nullptr);
    // The lines of makesis's output that say what went wrong ("error"
    // anywhere, or makesis's "cannot open file"), trimmed, CR LF between.
    static QString errorLines(const QString &text);
};

// What one tick of the monitor comes to, from what it saw: wait for the
// next tick, close a run that lingers after its package, or one of the
// build's ends. Each end is one outcome; the window carries it out.
enum class TickOutcome {
    Wait,             // nothing decided yet
    CloseRun,         // the package is there but makesis goes on: close it, look again
    NoResult,         // the run ended without a result file, or with nothing decided in it
    CutShort,         // the run was closed and never said it created the package
    PasswordRefused,  // the key's password was refused
    Made,             // the package is made: write (or sign) the target
    ErrorAtLine,      // makesis refused a line of the script
    ErrorWithoutLine, // makesis stopped on an error that names no line
};

struct TickInput
{
    bool resultRead = false;  // op.res was there and could be read
    MonitorVerdict verdict;   // of what it held (when read)
    bool runEnded = false;    // the run had ended before op.res was read
    bool madeWaitOver = false; // the package has been there as long as makesis may go on after it
    bool runClosed = false;   // the run was closed after its package (its output may be cut)
    QString target;           // the build's target
};

// The outcome of one tick; UI-free, so every branch is tested alone. A
// package makesis made wins over the word "error" elsewhere in its output
// (a path may hold it); an error on a script line wins over the package.
TickOutcome tickOutcome(const TickInput &in);

// Step 6 of a new build: an earlier build's op.res that shows "Processing"
// without "Created" (both ignoring case) belongs to a run that has not
// finished.
bool isPreviousBuildUnfinished(const QString &opResText);

// The text of line N of the PKG view, as the monitor selects it: the first
// line exactly, a later line with the CR that ends it, the last line (with
// no line break after it) to the end; N beyond the last line takes the last.
struct LineSelection
{
    int start = 0;  // 0-based
    int length = 0;
    QString text;
};
LineSelection selectLine(const QString &text, int lineNumber);

// Node N of the entry tree in order of addition, or the last node when N is
// not less than the count; 0 when the tree is empty or N < 1.
int errorNodeIndex(int lineNumber, int nodeCount);

} // namespace build
