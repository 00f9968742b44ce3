/*
 * Does the file work around a run of makekeys, which sees only work files in the tool folder and
 * not the user's paths. The methods are const and the fields stay as given, so what passes from
 * one step to the next lies on disk: prepare fills the work files, the run changes them, and
 * finished carries the results to the user's paths and clears them away. The checks and the list
 * of files to be replaced come before that, because finished replaces its targets without asking.
 */
#include "packaging/signing/MakekeyJob.h"

#include "packaging/signing/SignVerdicts.h"
#include "packaging/signing/SigningTables.h"
#include "platform/files/OwnerOnlyFile.h"
#include "platform/files/SameFile.h"

#include <QFile>
#include <QFileInfo>

namespace build::signing {

namespace {

JobMessage critical(const QString &text)
{
    return {text, JobMessage::Icon::Critical};
}

// The work copy of a user's file; what failed, if the copy did.
std::optional<QString> copyIfThere(const QString &from, const QString &to, bool ownerOnly)
{
    // A source that is not there counts as success, so a new pair can start without an existing
    // key or certificate.
    if (!QFileInfo(from).isFile())
        return std::nullopt;
    QString failure;
    // Three answers: no value means the comparison itself failed, true means the user's file
    // already is the work file and needs no copy, false means copy.
    const std::optional<bool> same = fileid::checkSameFile(from, to, &failure);
    if (!same)
        return failure;
    if (*same)
        return std::nullopt;
    const fileid::WriteResult w = fileid::copyFile(from, to, fileid::WriteOptions{ownerOnly ? 0600 : -1, true});
    if (!w)
        return w.message();
    return std::nullopt;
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
    // One file cannot hold two of the job's files, however it is spelled.
    const QString key = QStringLiteral("Private key file"), cert = QStringLiteral("Certificate file"),
                  request = QStringLiteral("Certificate request file");
    // A new pair writes key and certificate, so those two must differ. A request only reads them
    // and writes the request file, so each is compared with that output and not with the other.
    std::optional<QString> refused;
    if (!m_f.request)
        refused = oneFileRefusal(m_f.keyPath, m_f.certificatePath, sameFileMessage(key, cert));
    if (m_f.request && !refused)
        refused = oneFileRefusal(m_f.keyPath, m_f.requestPath, sameFileMessage(key, request));
    if (m_f.request && !refused)
        refused = oneFileRefusal(m_f.certificatePath, m_f.requestPath, sameFileMessage(cert, request));
    if (refused)
        return critical(*refused);
    return std::nullopt;
}

QStringList MakekeyJob::replacedFiles(QString *failure) const
{
    const QStringList outputs = m_f.request ? QStringList{m_f.requestPath}
                                            : QStringList{m_f.keyPath, m_f.certificatePath};
    QStringList replaced;
    for (const QString &path : outputs) {
        // One failed look drops the paths gathered so far, so an empty list means "nothing to
        // replace" only when *failure is empty too.
        const fileid::ReplaceCheck there = fileid::replaceCheck(path);
        if (there.verdict == fileid::ReplaceCheck::Failed) {
            if (failure)
                *failure = there.failure;
            return {};
        }
        if (there.verdict == fileid::ReplaceCheck::Asks && !replaced.contains(path))
            replaced << path;
    }
    return replaced;
}

std::optional<JobMessage> MakekeyJob::prepare() const
{
    // Tested before removeWork, so a missing tool leaves the work files untouched.
    if (!QFileInfo(m_makekeys).isFile())
        return critical(QStringLiteral("Please do not move or delete makekeys file from temp folder"));
    // Stale results of an earlier run must not pass for this run's; a
    // user's own file that happens to lie there is never deleted.
    removeWork();
    if (const auto why = copyIfThere(m_f.keyPath, workKey(), true))
        return critical(cannotWriteMessage(workKey(), *why));
    if (const auto why = copyIfThere(m_f.certificatePath, workCertificate(), false))
        return critical(cannotWriteMessage(workCertificate(), *why));
    return std::nullopt;
}

// All three user paths count in both modes, so a new pair also spares a file named only as the
// request.
bool MakekeyJob::isUsersFile(const QString &work) const
{
    return mayBeUsersFile(work, {m_f.keyPath, m_f.certificatePath, m_f.requestPath});
}

void MakekeyJob::removeWork() const
{
    for (const QString &work : {workKey(), workCertificate(), workRequest()})
        if (!isUsersFile(work))
            QFile::remove(work);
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

JobMessage MakekeyJob::finished(int exitCode, const QString &said) const
{
    // The outcome has to come first: it copies the results out of the work files that removeWork
    // then deletes.
    const JobMessage m = outcome(exitCode, said);
    // No copy of a key outlives the job, whatever its end.
    removeWork();
    return m;
}

JobMessage MakekeyJob::outcome(int exitCode, const QString &said) const
{
    const QString failed = QStringLiteral("Error makekeys returns code ");
    if (exitCode != 0)
        return critical(makekeysFailedMessage(exitCode, said));
    if (!m_f.request) {
        // Exit code 0 is not enough: if either file is missing, the job still fails, with a
        // message ending in "code 0".
        if (!QFileInfo(workKey()).isFile() || !QFileInfo(workCertificate()).isFile())
            return critical(failed + QLatin1Char('0'));
        // This failed hides the text above and holds the replacement that went wrong. With inPlace
        // set its reason is the whole message; otherwise the message names the target as well.
        if (const auto failed = replaceTargets({{workKey(), m_f.keyPath, true}, {workCertificate(), m_f.certificatePath}}))
            return critical(failed->inPlace ? failed->reason : cannotWriteMessage(failed->target, failed->reason));
        return {QStringLiteral("Key file, ") + m_f.keyPath + QStringLiteral(" is created.\r\nCertificate file, ")
                    + m_f.certificatePath + QStringLiteral(" is created."),
                JobMessage::Icon::Information};
    }
    // Request mode looks for and delivers the request alone; the user's key and certificate are
    // not written back.
    if (!QFileInfo(workRequest()).isFile())
        return critical(failed + QLatin1Char('0'));
    if (const fileid::WriteResult w = replaceTarget(workRequest(), m_f.requestPath); !w)
        return critical(cannotWriteMessage(m_f.requestPath, w.message()));
    return {QStringLiteral("Certificate request file, ") + m_f.requestPath + QStringLiteral(" is created."),
            JobMessage::Icon::Information};
}

} // namespace build::signing
