/*
 * Decides whether a signing job may start, reads what an ended signsis run reported, and words the
 * outcome for the user. Before a run the key and certificate are read and matched; there nullopt
 * means the job may go on, and a string is the refusal to show. Afterwards the verdict comes from
 * the marker table, and the tool's own lines are stripped of those same markers, so that the
 * failure box can join both without repeating itself. The functions keep no state between calls.
 */
#include "packaging/signing/SignVerdicts.h"

#include "packaging/signing/SigningTables.h"
#include "platform/files/FileSetWriter.h"
#include "platform/files/SameFile.h"
#include "platform/files/SetReaders.h"
#include "InputFile.h"
#include "sis/sisx/signing/SigningCrypto.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace build::signing {

std::optional<QString> signatureListingText(const QString &report)
{
    // Tested before the no-signatures text, so a report holding both gives nullopt.
    if (report.isEmpty() || report.contains(QLatin1String("error"), Qt::CaseInsensitive))
        return std::nullopt;
    if (report.contains(QLatin1String("No primary signatures."), Qt::CaseInsensitive))
        return QStringLiteral("No signatures in sis file");
    QString text = report;
    const qsizetype at = text.indexOf(QLatin1String("\r\n"));
    if (at >= 0)
        text.remove(at, 2);
    return text;
}

SignRunVerdict judgeEndedSignRun(const QString &report)
{
    // judgeSignsisOutput() gives neither a message nor success for an empty text, so a run that
    // ended without a report gets its failure here.
    if (report.isEmpty())
        return {QStringLiteral("Signing Error: Unknown Error"), false};
    const SignsisVerdict v = judgeSignsisOutput(report);
    return {v.failureMessage, v.success};
}

std::optional<QString> pairRefusal(const QString &key, const QString &certificate, const QString &password)
{
    // A pair in a folder that cannot be looked into for a half replaced
    // set is not known to be whole: not read, and the run does not start.
    if (const std::optional<QString> notLooked = fileid::recoverBeforeReading({key, certificate}))
        return QStringLiteral("Signing Error: ") + *notLooked;
    // As the tools read them: regular files of a few kilobytes.
    const std::optional<QByteArray> keyBytes = toolinput::readInput(key, toolinput::kMaxSmallFileBytes, nullptr);
    const std::optional<QByteArray> certBytes =
        toolinput::readInput(certificate, toolinput::kMaxSmallFileBytes, nullptr);
    // Only a proven mismatch refuses. An unreadable file, a certificate file without certificates
    // or a key that does not open proves nothing, so each returns nullopt.
    if (!keyBytes || !certBytes)
        return std::nullopt;
    const std::vector<QByteArray> certs = sisx::signing::loadCertificates(*certBytes);
    const sisx::signing::LoadedKey loaded = sisx::signing::loadPrivateKey(*keyBytes, password.toUtf8());
    if (certs.empty() || loaded.status != sisx::signing::KeyLoad::Ok)
        return std::nullopt;
    for (const QByteArray &c : certs)
        if (sisx::signing::certificateMatchesKey(c, loaded.key.get()))
            return std::nullopt;
    return QStringLiteral("Signing Error: ") + sisx::signing::keyMismatchMessage(key, certificate);
}

std::optional<QString> pairUnreadable(const QString &key, const QString &certificate)
{
    // The key comes first, so when both files fail only the key is named.
    const struct { const QString &path; const char *what; } files[] = {{key, "key"}, {certificate, "certificate"}};
    for (const auto &f : files) {
        QString why;
        if (!toolinput::readInput(f.path, toolinput::kMaxSmallFileBytes, &why))
            return QStringLiteral("Signing Error: cannot read the %1 file %2: %3")
                .arg(QLatin1String(f.what), f.path, why);
    }
    return std::nullopt;
}

QString namedAsUsers(QString text, const QList<WorkName> &names)
{
    // The longer work names first: one may begin with another.
    QList<WorkName> byLength = names;
    // With work names "w/key" and "w/key.cer", replacing the shorter first would turn "w/key.cer"
    // into the user's key path followed by ".cer".
    std::sort(byLength.begin(), byLength.end(),
              [](const WorkName &a, const WorkName &b) { return a.work.size() > b.work.size(); });
    // An empty work name would match at every position of the text, and an empty user name would
    // delete the work name from it, so such pairs are skipped.
    for (const WorkName &n : std::as_const(byLength))
        if (!n.work.isEmpty() && !n.user.isEmpty())
            text.replace(n.work, n.user);
    return text;
}

// For tool "signsis", the line "signsis: bad decrypterror: wrong key" loses the marker and its
// colon and comes back as "signsis: wrong key". Lines without the tool's prefix are dropped, as
// are lines that held a marker and nothing more.
QString toolReason(const QByteArray &said, const QString &tool, const QList<WorkName> &names)
{
    const QString head = tool + QStringLiteral(": ");
    QStringList lines;
    for (QString line : QString::fromUtf8(said).split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (!line.startsWith(head))
            continue;
        // The marker the verdict was read from is said already: the
        // reason alone follows the tool's name.
        QString rest = line.mid(head.size()).trimmed();
        // rest is shortened while the loops go on, so a marker further down the table is stripped
        // too if removing an earlier one leaves it in front.
        for (const SignsisResultRow &row : SignsisResultTable())
            for (const QString &marker : row.markers)
                if (rest.startsWith(marker, Qt::CaseInsensitive)) {
                    rest = rest.mid(marker.size()).trimmed();
                    if (rest.startsWith(u':'))
                        rest = rest.mid(1).trimmed();
                }
        if (rest.isEmpty())
            continue;
        line = namedAsUsers(head + rest, names);
        if (lines.contains(line))
            continue;
        lines << line;
    }
    return lines.join(QStringLiteral("\r\n"));
}

QString signFailureMessage(const QString &verdict, const QString &reason, const QString &target, bool targetExisted)
{
    QString text = verdict;
    if (!reason.isEmpty())
        text += QStringLiteral("\r\n") + reason;
    if (!target.isEmpty())
        text += QStringLiteral("\r\n")
                + (targetExisted ? target + QStringLiteral(" was not replaced; it is left as it was")
                                 : QStringLiteral("No SIS file made: ") + target + QStringLiteral(" was not written"));
    return text;
}

fileid::WriteResult replaceTarget(const QString &signedFile, const QString &target)
{
    return fileid::copyFile(signedFile, target);
}

std::optional<TargetCopyFailure> replaceTargets(const QList<TargetCopy> &copies)
{
    // Each target is written whole and synced beside itself before any is
    // put in place; the old ones come back when a rename fails.
    fileid::FileSetReplacement set;
    // Targets are added in the order of copies, because write() below addresses them by that
    // index.
    for (const TargetCopy &c : copies)
        set.add(c.to, fileid::WriteOptions{c.ownerOnly ? 0600 : -1, true});
    for (qsizetype i = 0; i < copies.size(); ++i) {
        const TargetCopy &c = copies[i];
        QFile in(c.from);
        QByteArray bytes;
        if (in.open(QIODevice::ReadOnly))
            bytes = in.readAll();
        // A failed open leaves isOpen() false; the error check catches a read that broke off part
        // way, which would otherwise put a cut file in place.
        if (!in.isOpen() || in.error() != QFileDevice::NoError)
            return TargetCopyFailure{c.to, QStringLiteral("Cannot read %1: %2").arg(c.from, in.errorString())};
        // This only ends the loop: the failure is reported below, which relies on commit()
        // returning false after a failed write.
        if (!set.write(i, bytes))
            break;
    }
    if (!set.commit())
        return TargetCopyFailure{set.result().path, set.message(), set.inPlace()};
    return std::nullopt;
}

std::optional<QString> oneFileRefusal(const QString &a, const QString &b, const QString &sameText)
{
    QString failure;
    const std::optional<bool> same = fileid::checkSameFile(a, b, &failure);
    if (!same)
        return failure;
    if (*same)
        return sameText;
    return std::nullopt;
}

bool mayBeUsersFile(const QString &work, const QStringList &users)
{
    QString failure;
    // The look has three outcomes: same, different and unknown. Only a definite "different" moves
    // on to the next file, since an empty optional compares unequal to optional(false). An empty
    // user list gives false.
    for (const QString &user : users)
        if (fileid::checkSameFile(user, work, &failure) != std::optional<bool>(false))
            return true;
    return false;
}

QString replaceQuestion(const QString &path)
{
    return path + QStringLiteral(" already exists.\r\nDo you want to replace it?");
}

QString sameFileMessage(const QString &first, const QString &second)
{
    const QString other = second.left(1).toLower() + second.mid(1);
    return first + QStringLiteral(" and ") + other + QStringLiteral(" are the same file\r\nPlease choose other ") + other;
}

QString makekeysFailedMessage(int code, const QString &said)
{
    QString message = QStringLiteral("Error makekeys returns code ") + QString::number(code);
    const qsizetype at = said.indexOf(QLatin1String("makekeys: "));
    // Code 1 with "Password: makekeys: bad key" adds just "makekeys: bad key". Without that prefix
    // the whole text is added; for codes of 0 or below nothing is.
    if (code > 0 && !said.isEmpty())
        message += QStringLiteral("\r\n") + (at >= 0 ? said.mid(at) : said);
    return message;
}

QString cannotWriteMessage(const QString &path, const QString &why)
{
    QString text = QStringLiteral("File ") + path + QStringLiteral(" can not be written");
    if (!why.isEmpty())
        text += QStringLiteral("\r\n") + why;
    return text;
}

QString signedMessage(const QString &target)
{
    return QStringLiteral("Signing ") + target + QStringLiteral(" completed");
}

QString createdMessage(const QString &target)
{
    return QStringLiteral("File ") + target + QStringLiteral(" created");
}

} // namespace build::signing
