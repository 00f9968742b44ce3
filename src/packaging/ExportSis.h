#pragma once
// Building one package as a SIS file of its own, through the one export
// gate below. The explorer's export commands use the job: the tab's script
// goes to exp.pkg, makesis runs through exp.bat,
// and when makesis reports "Created" the package is copied beside the
// target and renamed over it. The job never waits inside a call: it reports
// finished(ok) once the run has ended (its output read once more) or after
// its time limit. ok is true only when this job's copy reached the target.
// One export runs at a time; a second one finishes false at once.
//
//   auto *job = new build::ExportSisJob(this);
//   connect(job, &build::ExportSisJob::finished, this, [](bool ok) { ... });
//   job->start({toolFolder, tempFolder, tabScript, isStub, "/home/me/out.sis"});

#include "packaging/makesis/BuildInputs.h"
#include "platform/files/FileWriter.h"
#include "platform/toolrun/ToolBatchRun.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QTimer;

namespace build {

// ---- the one gate of every package export ----------------------------------
//
// Every job that writes a built package (the export commands, Extract All
// Files' and Batch Files' builds of embedded packages) passes here, before
// it builds and again just before it writes: what it builds must not go
// over a file the package rule guards (makesis::TargetGuard: the files the
// session's packages are built from, the session's file, the SIS file being
// read), and the target must be writable (the lock check, which creates
// nothing).
//
//   build::PackageExport order{guard, target, /*embeddedPlace*/ true};
//   if (const QString no = build::exportRefusal(order); !no.isEmpty()) refuse(no);
struct PackageExport
{
    makesis::TargetGuard guard; // guard.own: the package built
    QString target;
    // target is where the parent package's line names this package, which
    // that parent reads and this export may replace.
    bool embeddedPlace = false;
};

// "" when order's target may be written; else the message that names it
// and says why not.
QString exportRefusal(const PackageExport &order);

// A package built in this process (no tool folder) and written through the
// gate, asked before the build and again before the write: the way a job
// without the windows exports (Batch Files). `ask` is
// the replace question for a target already there: the path to write (the
// target, or one the user chose instead), or nullopt to keep the file.
struct HereExportResult
{
    enum End { Written, Refused, NotBuilt, Kept, NotWritten } end = NotWritten;
    QString path;    // the file written, or the one not written
    QString message; // why not (the gate's message, makesis's first error, the system's reason)
};
HereExportResult exportHere(const PackageExport &order,
                            const std::function<std::optional<QString>(const QString &target, qint64 size)> &ask);

class ExportSisJob : public QObject
{
    Q_OBJECT
public:
    static constexpr int kTimeLimitMs = 10 * 60 * 1000;

    struct Input
    {
        QString toolFolder;   // with its trailing "/"
        QString tempFolder;   // TMPDIR of the run
        QString script;       // the tab's script
        bool stub = false;    // makesis -s
        QString targetPath;
        int timeLimitMs = kTimeLimitMs;
        std::function<bool()> precedingRunEnded; // the tools being written
        QString searchFolder; // makesis -d: where relative sources are
        // What the package must not be written over (see exportRefusal):
        // checked at the start and again before the copy.
        makesis::TargetGuard guard;
        bool embeddedPlace = false;
    };

    explicit ExportSisJob(QObject *parent = nullptr);
    ~ExportSisJob() override;

    // Starts the export; finished() follows later in every case.
    void start(const Input &input);
    bool isRunning() const { return m_running; }
    // Why the export failed, once finished(false) came: the file that
    // could not be written and the system's reason, the gate's refusal, or
    // makesis's error lines; "" when nothing more is known.
    QString failure() const { return m_failure; }
    // The export ended false because the gate refused its target.
    bool refused() const { return m_refused; }
    // Whether any export runs in this program.
    static bool anyRunning();

signals:
    void finished(bool ok);

private:
    void onRunFinished();
    void finish(bool ok, const QString &failure = QString());

    Input m_in;
    QString m_failure;
    bool m_refused = false;
    bool m_running = false;
    toolrun::ToolBatchRun *m_run = nullptr;
    QTimer *m_limit = nullptr;
};

} // namespace build
