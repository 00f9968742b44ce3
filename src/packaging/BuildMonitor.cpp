#include "packaging/BuildMonitor.h"

#include <QRegularExpression>

namespace build {

namespace {

const QLatin1String kPrompt("Writing digital signature");

void replaceFold(QString &text, const QString &find, const QString &with)
{
    if (!find.isEmpty())
        text.replace(find, with, Qt::CaseInsensitive);
}

bool containsFold(const QString &text, QLatin1String what)
{
    return text.contains(what, Qt::CaseInsensitive);
}

} // namespace

QString BuildMonitor::rewriteOutput(const QString &text, const QString &toolFolder, const QString &outputSisPath)
{
    // Only the parentheses of the line number after the session's script
    // go: "cv.pkg(3)" reads "Session 3". Brackets anywhere else belong to
    // a path or to makesis's own words ("(a letter or !, then :\)").
    const QString sisMark(QChar(0xE001));
    QString t = text;
    t.remove(QChar(0xE001));
    const QRegularExpression lineNumber(QRegularExpression::escape(toolFolder + QStringLiteral("cv.pkg"))
                                            + QStringLiteral("\\(([^()\r\n]*)\\)"),
                                        QRegularExpression::CaseInsensitiveOption);
    t.replace(lineNumber, QStringLiteral("Session \\1"));
    replaceFold(t, toolFolder + QStringLiteral("cv.pkg"), QStringLiteral("Session"));
    // The work copy reads as the target, except in a line that reports an
    // error: a cv.sis that could not be written is named as itself, never
    // as a target on another disk that was not even tried.
    QStringList lines = t.split(QLatin1Char('\n'));
    for (QString &line : lines)
        if (!containsFold(QString(line).remove(toolFolder, Qt::CaseInsensitive), QLatin1String("error")))
            replaceFold(line, toolFolder + QStringLiteral("cv.sis"), sisMark);
    t = lines.join(QLatin1Char('\n'));
    replaceFold(t, QStringLiteral("Processing PKG Line"), QStringLiteral("Processing PKG File"));
    t.replace(sisMark, outputSisPath);
    return t;
}

QString BuildMonitor::errorLines(const QString &text)
{
    QStringList said;
    for (QString line : text.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (containsFold(line, QLatin1String("error")) || containsFold(line, QLatin1String("cannot open file")))
            said << line;
    }
    return said.join(QStringLiteral("\r\n"));
}

int BuildMonitor::errorLine(const QString &rewritten, QString *errorMessage)
{
    const qsizetype p = rewritten.indexOf(QLatin1String(" : error"), 0, Qt::CaseInsensitive);
    if (p < 0)
        return 0;
    const qsizetype s = rewritten.lastIndexOf(QLatin1String("Session "), p, Qt::CaseInsensitive);
    if (s < 0)
        return 0;
    const QString digits = rewritten.mid(s + 8, p - s - 8);
    bool ok = false;
    const int n = digits.toInt(&ok, 10);
    if (!ok || digits.isEmpty() || !digits.front().isDigit() || n < 0)
        return 0;
    if (errorMessage)
        *errorMessage = rewritten.mid(p + 10);
    return n;
}

MonitorVerdict BuildMonitor::evaluate(const QString &text, std::optional<qint64> cvSisSize, MonitorCounters &counters,
                                      const MonitorContext &context)
{
    MonitorVerdict v;
    v.text = rewriteOutput(text, context.toolFolder, context.outputSisPath);

    // Standing at the password prompt: the phrase is the output's last words.
    const qsizetype at = v.text.indexOf(kPrompt, 0, Qt::CaseInsensitive);
    if (at >= 0) {
        QString tail = v.text.mid(at);
        tail.remove(u'\r');
        tail.remove(u'\n');
        if (tail == kPrompt)
            ++counters.signaturePromptPolls;
    }
    v.passwordRefused = counters.signaturePromptPolls > kPasswordPolls;

    v.hasErrorText = containsFold(v.text, QLatin1String("error"));
    v.errorStop = v.hasErrorText
        || (context.isBuilding && containsFold(v.text, QLatin1String("cannot open file, check filename and access right")));

    const bool named = v.text.contains(QStringLiteral("Created ") + context.outputSisPath, Qt::CaseInsensitive);
    v.success = (named || cvSisSize.has_value()) && cvSisSize.value_or(0) > 0;

    if (v.hasErrorText)
        v.errorLine = errorLine(v.text, &v.errorMessage);
    return v;
}

TickOutcome tickOutcome(const TickInput &in)
{
    if (!in.resultRead)
        return in.runEnded ? TickOutcome::NoResult : TickOutcome::Wait;
    const MonitorVerdict &v = in.verdict;
    // makesis writes its package before its last line: the verdict waits
    // for the run's end, or closes a run that lingers.
    if (v.success && !in.runEnded)
        return in.madeWaitOver ? TickOutcome::CloseRun : TickOutcome::Wait;
    // Only a package makesis said it made counts once its run is cut.
    if (in.runClosed && v.success
        && !v.text.contains(QStringLiteral("Created ") + in.target, Qt::CaseInsensitive))
        return TickOutcome::CutShort;
    if (v.passwordRefused)
        return TickOutcome::PasswordRefused;
    if (v.errorStop && v.errorLine != 0)
        return TickOutcome::ErrorAtLine;
    if (v.success)
        return TickOutcome::Made;
    if (v.errorStop)
        return TickOutcome::ErrorWithoutLine;
    return in.runEnded ? TickOutcome::NoResult : TickOutcome::Wait;
}

bool isPreviousBuildUnfinished(const QString &opResText)
{
    return containsFold(opResText, QLatin1String("Processing")) && !containsFold(opResText, QLatin1String("Created"));
}

LineSelection selectLine(const QString &text, int lineNumber)
{
    LineSelection s;
    int start = 0;
    for (int line = 1; line < lineNumber; ++line) {
        const qsizetype br = text.indexOf(QLatin1String("\r\n"), start);
        if (br < 0)
            break;
        start = int(br) + 2;
    }
    const qsizetype br = text.indexOf(QLatin1String("\r\n"), start);
    s.start = start;
    if (br < 0)
        s.length = int(text.size()) - start;               // the last line
    else if (start == 0)
        s.length = int(br);                                 // line 1: exactly the line
    else
        s.length = int(br) - start + 1;                     // a later line and its CR
    s.text = text.mid(s.start, s.length);
    return s;
}

int errorNodeIndex(int lineNumber, int nodeCount)
{
    if (nodeCount <= 0 || lineNumber < 1)
        return 0;
    return std::min(lineNumber, nodeCount);
}

} // namespace build
