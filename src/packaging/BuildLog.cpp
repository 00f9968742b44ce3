/*
 * Formats one build's values as a text record and appends it to the log by reading the old file,
 * joining the texts in memory and replacing the whole file. SaveLog does the file work and gets
 * its text from BuildLogRecord, which touches no file. Nothing is kept between calls.
 */
#include "packaging/BuildLog.h"

#include "platform/files/FileWriter.h"

#include <QFile>
#include <QFileInfo>

namespace build {

namespace {
const QString kCrLf = QStringLiteral("\r\n");
const QString kStars = QStringLiteral("********************");
} // namespace

QString madeOutcome(const QString &target)
{
    return QStringLiteral("File ") + target + QStringLiteral(" created");
}

QString BuildLogRecord(const LogRecordValues &v, const QDateTime &when)
{
    QString r = kCrLf;
    r += kStars + kCrLf;
    r += QStringLiteral("Corvane version:") + v.programVersion + QLatin1Char(' ') + v.buildText + kCrLf;
    r += QStringLiteral("Built date: ") + when.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" time: ")
         + when.toString(QStringLiteral("HH:mm:ss")) + kCrLf;
    r += QStringLiteral("Session file: ") + v.sessionFilePath + kCrLf;
    r += kStars + kCrLf;
    r += v.logBoxText + kCrLf;
    if (!v.outcome.isEmpty())
        r += v.outcome + kCrLf;
    if (!v.errorLine.isEmpty())
        r += QStringLiteral("Error Line: ") + v.errorLine + kCrLf;
    return r;
}

SaveLogOutcome SaveLog(const QString &logPath, const LogRecordValues &values, int limit,
                       const std::function<QDateTime()> &clock)
{
    QString old;
    if (QFileInfo::exists(logPath)) {
        QFile f(logPath);
        // Stop here: going on with an empty old text would replace the existing log with just this
        // record.
        if (!f.open(QIODevice::ReadOnly))
            return SaveLogOutcome::Unreadable;
        old = QString::fromUtf8(f.readAll());
    }
    // Counts decoded UTF-16 units, not bytes: with limit 1000, 1001 units stay and 1002 are
    // dropped.
    if (old.size() > qsizetype(limit) + 1)
        old.clear();
    // The extra line break and the one that opens the next record leave two blank lines between
    // records.
    const QString text = old + BuildLogRecord(values, clock ? clock() : QDateTime::currentDateTime()) + kCrLf;
    return fileid::replaceFile(logPath, text.toUtf8()) ? SaveLogOutcome::Written : SaveLogOutcome::NotWritten;
}

} // namespace build
