// bmconv: see Bmconv.h.

#include "Bmconv.h"
#include "FailureReport.h"
#include "platform/start/ProgramStart.h"

#include <QString>

#include <cstdio>

int main(int argc, char **argv)
{
    platform::startProgram();
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    QByteArray out;
    const int code = bmconv::run(args, &out);
    toolreport::writeOutput(out);
    // An error is the output's last line; without arguments the output is
    // the usage alone.
    if (code != 0) {
        if (args.isEmpty())
            toolreport::tell("bmconv", QStringLiteral("nothing to do: no arguments were given"));
        else
            toolreport::tellAlso("bmconv", toolreport::lastLine(out));
    }
    return toolreport::endOutput("bmconv", code);
}
