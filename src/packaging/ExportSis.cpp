#include "packaging/ExportSis.h"

#include "packaging/BuildBatch.h"
#include "packaging/BuildMonitor.h"
#include "platform/files/FileWriter.h"
#include "platform/files/OwnerOnlyFile.h"
#include "session/PkgTextFile.h"

#include <QFile>
#include <QFileInfo>
#include <QTimer>

namespace build {

namespace {
bool g_exportRunning = false;
} // namespace

ExportSisJob::ExportSisJob(QObject *parent) : QObject(parent) {}

ExportSisJob::~ExportSisJob()
{
    if (m_running)
        g_exportRunning = false;
}

bool ExportSisJob::anyRunning()
{
    return g_exportRunning;
}

void ExportSisJob::start(const Input &input)
{
    if (m_running || g_exportRunning) {
        // The work files are shared: a second export would spoil the first.
        m_failure = QStringLiteral("Another SIS file is being exported; export this one once it is done.");
        QTimer::singleShot(0, this, [this] { emit finished(false); });
        return;
    }
    m_in = input;
    m_running = true;
    g_exportRunning = true;

    MakesisCommand c;
    c.toolFolder = m_in.toolFolder;
    c.job = MakesisCommand::Export;
    c.stub = m_in.stub;
    c.searchFolder = m_in.searchFolder;

    // Owner-only: the package's script may hold its key's password.
    QString why;
    const bool ok =
        fileid::writeOwnerOnly(c.pkgPath(), session::encodePkgText(m_in.script + QStringLiteral("\r\n")), &why);
    QFile::remove(c.resultPath());
    QFile::remove(c.sisPath());
    if (!ok) {
        QTimer::singleShot(0, this, [this, why] { finish(false, why); });
        return;
    }
    toolrun::ToolBatchSpec order = makesisBatchSpec(c, m_in.tempFolder);
    order.precedingRunEnded = m_in.precedingRunEnded;
    m_run = new toolrun::ToolBatchRun(this);
    connect(m_run, &toolrun::ToolBatchRun::finished, this, &ExportSisJob::onRunFinished);
    if (!m_run->start(order)) {
        QTimer::singleShot(0, this, [this, why = m_run->errorString()] { finish(false, why); });
        return;
    }
    m_limit = new QTimer(this);
    m_limit->setSingleShot(true);
    connect(m_limit, &QTimer::timeout, this, [this] {
        m_run->disconnect(this);
        m_run->close();
        finish(false);
    });
    m_limit->start(m_in.timeLimitMs);
}

void ExportSisJob::onRunFinished()
{
    MakesisCommand c;
    c.toolFolder = m_in.toolFolder;
    c.job = MakesisCommand::Export;
    QFile res(c.resultPath());
    const QString text = res.open(QIODevice::ReadOnly) ? QString::fromUtf8(res.readAll()) : QString();
    if (!text.contains(QLatin1String("Created"), Qt::CaseInsensitive)) {
        // makesis's own words of what went wrong (a work file it could not
        // write, say), else what the run said outside its result file.
        QString said = BuildMonitor::errorLines(text);
        if (said.isEmpty() && m_run)
            said = QString::fromLocal8Bit(m_run->diagnostics()).trimmed();
        finish(false, said);
        return;
    }
    // Copied beside the target and renamed over it: a failed copy leaves the
    // old target as it was.
    const fileid::WriteResult copied = fileid::copyFile(c.sisPath(), m_in.targetPath);
    finish(copied.ok, copied.ok ? QString() : copied.message());
}

void ExportSisJob::finish(bool ok, const QString &failure)
{
    if (!m_running)
        return;
    m_failure = ok ? QString() : failure;
    if (m_limit)
        m_limit->stop();
    m_running = false;
    g_exportRunning = false;
    emit finished(ok);
}

} // namespace build
