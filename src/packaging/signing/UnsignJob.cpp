/*
 * Strips signatures from a SIS file by telling the caller one step at a time what to do and
 * reading the text each tool run leaves. Control goes from start through runEnded, which either
 * asks for another run or settles the outcome in ending. A good outcome asks for a copy to the
 * target, and copied then closes the job. The log, the run count and the last report carry over
 * between calls, and m_done makes calls after the end harmless.
 */
#include "packaging/signing/UnsignJob.h"

#include "packaging/signing/SignVerdicts.h"

#include "packaging/signing/SigningTables.h"

namespace build::signing {

namespace {

const QString kSeparator = QStringLiteral(" ********************");

} // namespace

// An empty report sets no flag, just like a run that removed a signature, so runEnded tests for
// emptiness separately.
UnsignMarkers unsignMarkers(const QString &report)
{
    UnsignMarkers m;
    m.error = report.contains(QLatin1String("SISfile error"), Qt::CaseInsensitive)
              || report.contains(QLatin1String("file I/O fault"), Qt::CaseInsensitive);
    m.noPrimary = report.contains(QLatin1String("No primary signatures"), Qt::CaseSensitive);
    m.notSigned = report.contains(QLatin1String("not signed, input file"), Qt::CaseSensitive);
    return m;
}

UnsignJob::UnsignJob(Setup setup) : m_setup(std::move(setup)) {}

void UnsignJob::append(const QString &line)
{
    // The line break goes in front, so the log never ends in a blank line and kWaitLine stays its
    // first line.
    m_log += QStringLiteral("\r\n") + line;
}

UnsignJob::Step UnsignJob::start()
{
    m_log = kWaitLine;
    return nextRun();
}

UnsignJob::Step UnsignJob::nextRun()
{
    Step s;
    s.kind = Step::Run;
    // The first run reads the copy of the source; every later one works on
    // the previous run's output in place.
    s.input = m_runs == 0 ? files::kUnsignIn : files::kUnsignOut;
    s.output = files::kUnsignOut;
    ++m_runs;
    return s;
}

UnsignJob::Step UnsignJob::runEnded(const QString &report)
{
    // A late report gets a default Step, which is Finished without a message, and leaves the log
    // untouched.
    if (m_done)
        return {};
    m_last = report;
    const UnsignMarkers m = unsignMarkers(report);
    // A run that ended without a report cannot be judged: it failed.
    if (report.isEmpty() || m.error) {
        append(QStringLiteral("   UnSigning Interrupted"));
        return ending(true);
    }
    if (m.noPrimary)
        append(QStringLiteral("   UnSigning Interrupted"));
    else if (!m.notSigned)
        append(QStringLiteral("   Signature Removed"));
    if (!m_setup.removeAll || m.noPrimary || m.notSigned)
        return ending(false);
    // With sourceChains 2, three runs are allowed; if the third report still holds no marker, the
    // job ends as failed instead of looping.
    if (m_runs >= m_setup.sourceChains + 1)
        return ending(true); // more signatures removed than the file held
    return nextRun();
}

UnsignJob::Step UnsignJob::ending(bool failed)
{
    // The flags are read again from m_last, so runEnded must store the report before calling this.
    const UnsignMarkers m = unsignMarkers(m_last);
    if (m.notSigned)
        return finish(JobMessage{QStringLiteral("No Signatures found in sis file"), JobMessage::Icon::Exclamation});
    if (failed && !m.noPrimary)
        return finish(JobMessage{QStringLiteral("File ") + m_setup.source + QStringLiteral(" can not open"),
                                 JobMessage::Icon::Critical});
    // The completed lines wait for the copy to the target: a copy that
    // fails is no completed job.
    m_completed = {QStringLiteral("   UnSigning Completed"), QString(), kSeparator};
    if (m_setup.removeAll)
        m_completed << QStringLiteral("   All Signatures Removed") << kSeparator;
    else
        m_completed << QStringLiteral("   Remaining Signature") << kSeparator << m_last;
    Step s;
    // m_done stays false here, because copied must still be able to act.
    s.kind = Step::CopyToTarget;
    return s;
}

UnsignJob::Step UnsignJob::copied(bool ok, const QString &why)
{
    if (m_done)
        return {};
    if (!ok) {
        append(QStringLiteral("   File ") + m_setup.target + QStringLiteral(" can not be written"));
        if (!why.isEmpty())
            append(QStringLiteral("   ") + why);
        return finish(JobMessage{cannotWriteMessage(m_setup.target, why), JobMessage::Icon::Critical});
    }
    for (const QString &line : std::as_const(m_completed))
        append(line);
    return finish(JobMessage{QStringLiteral("UnSign completed and save to ") + m_setup.target,
                             JobMessage::Icon::Information});
}

UnsignJob::Step UnsignJob::abandon()
{
    if (m_done)
        return {};
    append(QStringLiteral("   UnSigning Interrupted"));
    return finish(JobMessage{QStringLiteral("File ") + m_setup.source + QStringLiteral(" can not open"),
                             JobMessage::Icon::Critical});
}

UnsignJob::Step UnsignJob::finish(std::optional<JobMessage> message)
{
    m_done = true;
    // The log still equals the waiting line when, for example, the first report says the file is
    // not signed, as runEnded appends nothing for that.
    if (m_log == kWaitLine)
        m_log.clear();
    Step s;
    s.kind = Step::Finished;
    s.message = std::move(message);
    return s;
}

} // namespace build::signing
