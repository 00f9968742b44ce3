#include "packaging/ExportSis.h"

#include "packaging/BuildBatch.h"
#include "packaging/BuildMonitor.h"
#include "platform/files/FileWriter.h"
#include "platform/files/OwnerOnlyFile.h"
#include "session/FileLock.h"
#include "session/PkgTextFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

namespace build {

namespace {
bool g_exportRunning = false;
} // namespace

QString exportRefusal(const PackageExport &order)
{
    makesis::TargetGuard guard = order.guard;
    if (order.embeddedPlace)
        guard.ownPlace = order.target;
    QString failure;
    if (makesis::guardedFileAt(guard, order.target, &failure))
        return failure.isEmpty() ? makesis::guardedTargetMessage(order.target)
                                 : QStringLiteral("Cannot write %1: %2").arg(order.target, failure);
    if (const QString why = session::lockReason(order.target); !why.isEmpty())
        return session::lockedMessage(order.target, why);
    return {};
}

HereExportResult exportHere(const PackageExport &order,
                            const std::function<std::optional<QString>(const QString &target, qint64 size)> &ask)
{
    HereExportResult r;
    r.path = order.target;
    // The place of an embedded package may not be there yet; the gate's
    // lock check needs its folder.
    QDir().mkpath(QFileInfo(order.target).path());
    if (const QString no = exportRefusal(order); !no.isEmpty()) {
        r.end = HereExportResult::Refused;
        r.message = no;
        return r;
    }
    if (order.guard.own.isEmpty()) {
        r.end = HereExportResult::NotBuilt;
        r.message = QStringLiteral("the package could not be built");
        return r;
    }
    const makesis::BuildOutput built = makesis::buildPackage(order.guard.own.front());
    if (built.sis.isEmpty()) {
        r.end = HereExportResult::NotBuilt;
        r.message = built.errors.empty() ? QStringLiteral("the package could not be built")
                                         : built.errors.front().message;
        return r;
    }
    const std::optional<QString> to = ask ? ask(order.target, built.sis.size()) : std::optional(order.target);
    if (!to) {
        r.end = HereExportResult::Kept;
        return r;
    }
    PackageExport at = order;
    if (*to != order.target) {
        // Another name the user chose is no package's place.
        at.target = *to;
        at.embeddedPlace = false;
        QDir().mkpath(QFileInfo(at.target).path());
    }
    r.path = at.target;
    // The gate again: the target may have changed while the package was
    // built and the question was open.
    if (const QString no = exportRefusal(at); !no.isEmpty()) {
        r.end = HereExportResult::Refused;
        r.message = no;
        return r;
    }
    if (const fileid::WriteResult written = fileid::replaceFile(at.target, built.sis); !written) {
        r.end = HereExportResult::NotWritten;
        r.message = written.message();
        return r;
    }
    r.end = HereExportResult::Written;
    return r;
}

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
    m_refused = false;
    g_exportRunning = true;
    if (const QString no = exportRefusal({m_in.guard, m_in.targetPath, m_in.embeddedPlace}); !no.isEmpty()) {
        m_refused = true;
        QTimer::singleShot(0, this, [this, no] { finish(false, no); });
        return;
    }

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
    // The target passes the gate again: it may have changed while makesis ran.
    if (const QString no = exportRefusal({m_in.guard, m_in.targetPath, m_in.embeddedPlace}); !no.isEmpty()) {
        m_refused = true;
        finish(false, no);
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
