#include "build/signing/SignVerdicts.h"

#include "build/signing/SigningTables.h"

#include <QFile>
#include <QSaveFile>

namespace build::signing {

std::optional<QString> signatureListingText(const QString &report)
{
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
    if (report.isEmpty())
        return {QStringLiteral("Signing Error: Unknown Error"), false};
    const SignsisVerdict v = judgeSignsisOutput(report);
    return {v.failureMessage, v.success};
}

bool replaceTarget(const QString &signedFile, const QString &target)
{
    QFile in(signedFile);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError)
        return false;
    QSaveFile out(target);
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit();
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
