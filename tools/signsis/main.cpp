// signsis: signs, unsigns and lists the signatures of Symbian 9 SIS files.
#include "FailureReport.h"
#include "KeyPassword.h"
#include "SignsisTool.h"
#include "platform/start/ProgramStart.h"

#include <QCoreApplication>

#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv)
{
    platform::startProgram();
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const signsis::Outcome out = signsis::run(args, toolreport::keyPasswordFromEnvironment());
    // One write at exit, so a reader polling the redirected file sees the
    // report whole or not at all (as far as one write allows). A terminal
    // ends each line itself: CR LF there would end it twice.
    QByteArray report = out.report;
    if (::isatty(STDOUT_FILENO) == 1)
        report.replace("\r\n", "\n");
    toolreport::writeOutput(report);
    // A refusal's report begins with its marker line; a listing of a damaged
    // package begins with its empty line.
    if (out.exitCode != 0) {
        const QString marker = QString::fromUtf8(out.report).section(QStringLiteral("\r\n"), 0, 0);
        // One line: the marker callers look for stays alone on the output,
        // the reason joins it where only standard error shows it.
        // Where standard error leads to the output (a terminal), the
        // marker is there already: the reason alone follows it.
        // A listing names each of its faults: where standard error leads to
        // the output, it is said there already.
        if (out.reason.isEmpty() || (marker.isEmpty() && !out.reasonAlone))
            toolreport::tellAlso("signsis", out.reason.isEmpty() ? marker : out.reason);
        else if (marker.isEmpty() || out.reasonAlone || toolreport::errorFollowsOutput())
            toolreport::tell("signsis", out.reason);
        else
            toolreport::tell("signsis", marker + QStringLiteral(": ") + out.reason);
    }
    return toolreport::endOutput("signsis", out.exitCode);
}
