/*
 * Wraps one run of the makekeys tool: checks the user's fields, sets up the files the tool works
 * on, and turns its exit code into a message. The tool is given work files instead of the user's
 * paths; prepare() fills them and finished() carries the results to the user's paths. The order is
 * check(), prepare(), the run with commandFields(), then finished(), with replacedFiles() asked
 * before finished() overwrites anything. The methods are const, so what passes between the steps
 * lies on disk.
 */
#include "build/signing/MakekeyJob.h"

#include "build/signing/SignVerdicts.h"
#include "build/signing/SigningTables.h"

#include <QFile>
#include <QFileInfo>

namespace build::signing {

namespace {

JobMessage critical(const QString &text)
{
    return {text, JobMessage::Icon::Critical};
}

// A missing source is skipped without a message, since a key that is still to be made has no file
// yet.
void copyIfThere(const QString &from, const QString &to)
{
    if (QFileInfo(from).isFile())
        replaceTarget(from, to);
}

} // namespace

MakekeyJob::MakekeyJob(Fields fields, QString toolFolder, QString makekeysPath)
    : m_f(std::move(fields)), m_tools(std::move(toolFolder)), m_makekeys(std::move(makekeysPath))
{
}

std::optional<JobMessage> MakekeyJob::check() const
{
    if (m_f.keyPath.isEmpty())
        return critical(QStringLiteral("Please specify private key file"));
    if (m_f.certificatePath.isEmpty())
        return critical(QStringLiteral("Please specify certificate file"));
    if (m_f.request && m_f.requestPath.isEmpty())
        return critical(QStringLiteral("Please specify certificate request file"));
    return std::nullopt;
}

QStringList MakekeyJob::replacedFiles() const
{
    // A request run only reads the key and certificate, so the request file is the one output it
    // can overwrite.
    const QStringList outputs = m_f.request ? QStringList{m_f.requestPath}
                                            : QStringList{m_f.keyPath, m_f.certificatePath};
    QStringList replaced;
    // The contains() test lists a path once when key and certificate name the same file.
    for (const QString &path : outputs)
        if (replacesAnotherFile(path) && !replaced.contains(path))
            replaced << path;
    return replaced;
}

std::optional<JobMessage> MakekeyJob::prepare() const
{
    if (!QFileInfo(m_makekeys).isFile())
        return critical(QStringLiteral("Please do not move or delete makekeys file from temp folder"));
    // Stale results of an earlier run must not pass for this run's; a
    // user's own file that happens to lie there is never deleted.
    const QStringList users{QFileInfo(m_f.keyPath).absoluteFilePath(), QFileInfo(m_f.certificatePath).absoluteFilePath(),
                            QFileInfo(m_f.requestPath).absoluteFilePath()};
    for (const QString &work : {workKey(), workCertificate(), workRequest()})
        if (!users.contains(QFileInfo(work).absoluteFilePath()))
            QFile::remove(work);
    // The copies come after the removal above, which would otherwise delete them again.
    copyIfThere(m_f.keyPath, workKey());
    copyIfThere(m_f.certificatePath, workCertificate());
    return std::nullopt;
}

MakekeysFields MakekeyJob::commandFields() const
{
    MakekeysFields c;
    c.request = m_f.request;
    c.keyLength = m_f.keyLength;
    c.password = m_f.password;
    c.commonName = m_f.commonName;
    c.unit = m_f.unit;
    c.organisation = m_f.organisation;
    c.countryCode = countryCode(m_f.countryRow);
    c.email = m_f.email;
    c.key = workKey();
    c.certificate = workCertificate();
    c.requestFile = workRequest();
    return c;
}

JobMessage MakekeyJob::finished(int exitCode) const
{
    const QString failed = QStringLiteral("Error makekeys returns code ");
    if (exitCode != 0)
        return critical(failed + QString::number(exitCode));
    if (!m_f.request) {
        // Exit code 0 alone does not count as success: if either file is missing, the message ends
        // in "code 0".
        if (!QFileInfo(workKey()).isFile() || !QFileInfo(workCertificate()).isFile())
            return critical(failed + QLatin1Char('0'));
        // Inside this branch failed is the path that could not be written and hides the message
        // prefix of the same name. Returning here keeps the work files, as they are removed only
        // after both targets are written.
        if (const auto failed = replaceTargets({{workKey(), m_f.keyPath}, {workCertificate(), m_f.certificatePath}}))
            return critical(cannotWriteMessage(*failed));
        QFile::remove(workCertificate());
        QFile::remove(workKey());
        return {QStringLiteral("Key file, ") + m_f.keyPath + QStringLiteral(" is created.\r\nCertificate file, ")
                    + m_f.certificatePath + QStringLiteral(" is created."),
                JobMessage::Icon::Information};
    }
    if (!QFileInfo(workRequest()).isFile())
        return critical(failed + QLatin1Char('0'));
    if (!replaceTarget(workRequest(), m_f.requestPath))
        return critical(cannotWriteMessage(m_f.requestPath));
    // For a request, the work key and certificate were only input copies, so they go together with
    // the delivered request.
    QFile::remove(workCertificate());
    QFile::remove(workKey());
    QFile::remove(workRequest());
    return {QStringLiteral("Certificate request file, ") + m_f.requestPath + QStringLiteral(" is created."),
            JobMessage::Icon::Information};
}

} // namespace build::signing
