#pragma once
// Building one package tab as a SIS file of its own (the explorer's export
// commands): the tab's script goes to exp.pkg, makesis runs through exp.bat,
// and when makesis reports "Created" the package is copied beside the
// target and renamed over it. The job never waits inside a call: it reports
// finished(ok) once the run has ended (its output read once more) or after
// its time limit. ok is true only when this job's copy reached the target.
// One export runs at a time; a second one finishes false at once.
//
//   auto *job = new build::ExportSisJob(this);
//   connect(job, &build::ExportSisJob::finished, this, [](bool ok) { ... });
//   job->start({toolFolder, tempFolder, tabScript, isStub, "/home/me/out.sis"});

#include "platform/toolrun/ToolBatchRun.h"

#include <QObject>
#include <QString>

#include <functional>

class QTimer;

namespace build {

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
    };

    explicit ExportSisJob(QObject *parent = nullptr);
    ~ExportSisJob() override;

    // Starts the export; finished() follows later in every case.
    void start(const Input &input);
    bool isRunning() const { return m_running; }
    // Why the export failed, once finished(false) came: the file that
    // could not be written and the system's reason, or makesis's error
    // lines; "" when nothing more is known.
    QString failure() const { return m_failure; }
    // Whether any export runs in this program.
    static bool anyRunning();

signals:
    void finished(bool ok);

private:
    void onRunFinished();
    void finish(bool ok, const QString &failure = QString());

    Input m_in;
    QString m_failure;
    bool m_running = false;
    toolrun::ToolBatchRun *m_run = nullptr;
    QTimer *m_limit = nullptr;
};

} // namespace build
