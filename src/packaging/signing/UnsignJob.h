#pragma once
// The unsigning job of the Digitally Sign Tools dialog as a state machine:
// the window starts each signsis run it asks for, and hands back the
// report once that run has ended; the job keeps the Result box's log and
// says how it ends. It never waits and runs no event loop.
//
//   UnsignJob job({source, target, removeAll, chainsInSource});
//   for (UnsignJob::Step s = job.start(); s.kind == UnsignJob::Step::Run; )
//       s = job.runEnded(reportOf(run(unsignBatchSpec(tools, s.input, s.output, temp))));
//   show(job.log()); ...
//
// A run whose report holds none of the markers removed one signature; the
// all-signatures option goes on until a report says none is left. Runs are
// capped at the source's chain count plus one, and a run that ended with
// no report ends the job as one that could not open the file.

#include <QString>
#include <QStringList>

#include <optional>

namespace build::signing {

// The markers of an unsign report: the error markers whatever their
// letter case, the other two in exactly this case.
struct UnsignMarkers
{
    bool error = false;       // "SISfile error" or "file I/O fault"
    bool noPrimary = false;   // "No primary signatures"
    bool notSigned = false;   // "not signed, input file"
};
UnsignMarkers unsignMarkers(const QString &report);

struct JobMessage
{
    enum class Icon { Critical, Exclamation, Information };
    QString text;
    Icon icon = Icon::Information;
};

class UnsignJob
{
public:
    static inline const QString kWaitLine = QStringLiteral("   UnSigning please wait...");

    struct Setup
    {
        QString source;   // the user's paths, as the boxes hold them
        QString target;
        bool removeAll = false;
        int sourceChains = 0;  // chains in the source (the run cap is this plus one)
    };

    struct Step
    {
        enum Kind { Run, CopyToTarget, Finished } kind = Finished;
        QString input, output;     // Run: file names in the tool folder
        std::optional<JobMessage> message; // Finished: what to show
    };

    explicit UnsignJob(Setup setup);

    // The first run: the copy of the source into a work output.
    Step start();
    // The report of the run that has just ended ("" when it wrote none).
    Step runEnded(const QString &report);
    // The answer to CopyToTarget: whether the work output now stands at
    // the target. Only then does the log say the job completed; a failed
    // copy keeps the work output and says so, with why (the file and the
    // system's reason), in the log and the message.
    Step copied(bool ok, const QString &why = QString());
    // The job's time is up: it ends as if the file could not be opened.
    Step abandon();

    // The Result box; emptied at the end when nothing was added to the
    // waiting line.
    QString log() const { return m_log; }
    int runs() const { return m_runs; }
    QString lastReport() const { return m_last; }

private:
    void append(const QString &line);
    Step nextRun();
    Step finish(std::optional<JobMessage> message);
    Step ending(bool failed);

    Setup m_setup;
    QString m_log;
    QString m_last;
    QStringList m_completed; // the log's lines once the copy has succeeded
    int m_runs = 0;
    bool m_done = false;
};

} // namespace build::signing
