/*
 * Turns the reports of signing runs into texts and verdicts, copies finished files over their
 * targets, and words the related questions and messages. An ended run with an empty report is
 * settled here; any other goes to judgeSignsisOutput. Copying has two passes, staging every file
 * before committing the first, and a single copy takes the same path as a list.
 */
#include "build/signing/SignVerdicts.h"

#include "build/SisTargetName.h"
#include "build/signing/SigningTables.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <memory>
#include <vector>

namespace build::signing {

std::optional<QString> signatureListingText(const QString &report)
{
    // Tested before the no-signatures phrase, so a report holding both yields nothing to show.
    if (report.isEmpty() || report.contains(QLatin1String("error"), Qt::CaseInsensitive))
        return std::nullopt;
    if (report.contains(QLatin1String("No primary signatures."), Qt::CaseInsensitive))
        return QStringLiteral("No signatures in sis file");
    QString text = report;
    // Only the first line break goes, wherever it stands: "\r\nA\r\nB" becomes "A\r\nB".
    const qsizetype at = text.indexOf(QLatin1String("\r\n"));
    if (at >= 0)
        text.remove(at, 2);
    return text;
}

SignRunVerdict judgeEndedSignRun(const QString &report)
{
    // judgeSignsisOutput gives neither message nor success for an empty text, which would leave an
    // ended run without any outcome.
    if (report.isEmpty())
        return {QStringLiteral("Signing Error: Unknown Error"), false};
    const SignsisVerdict v = judgeSignsisOutput(report);
    return {v.failureMessage, v.success};
}

bool replaceTarget(const QString &signedFile, const QString &target)
{
    // nullopt means that no target failed, hence the negation.
    return !replaceTargets({{signedFile, target}});
}

std::optional<QString> replaceTargets(const QList<TargetCopy> &copies)
{
    // A QSaveFile destroyed without a commit discards what was written, so an early return from
    // the staging loop leaves every target as it was.
    std::vector<std::unique_ptr<QSaveFile>> outs;
    for (const TargetCopy &c : copies) {
        QFile in(c.from);
        if (!in.open(QIODevice::ReadOnly))
            return c.to;
        const QByteArray bytes = in.readAll();
        if (in.error() != QFileDevice::NoError)
            return c.to;
        auto out = std::make_unique<QSaveFile>(c.to);
        if (!out->open(QIODevice::WriteOnly) || out->write(bytes) != bytes.size())
            return c.to;
        outs.push_back(std::move(out));
    }
    for (qsizetype i = 0; i < copies.size(); ++i)
        if (!outs[size_t(i)]->commit())
            return copies[i].to;
    return std::nullopt;
}

bool replacesAnotherFile(const QString &target, const QString &source)
{
    return !target.isEmpty() && QFileInfo::exists(target) && !build::isSameTarget(target, source);
}

QString replaceQuestion(const QString &path)
{
    return path + QStringLiteral(" already exists.\r\nDo you want to replace it?");
}

QString cannotWriteMessage(const QString &path)
{
    return QStringLiteral("File ") + path + QStringLiteral(" can not be written");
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
