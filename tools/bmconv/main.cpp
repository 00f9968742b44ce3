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
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    std::fflush(stdout);
    // An error is the output's last line; without arguments the output is
    // the usage alone.
    if (code != 0) {
        if (args.isEmpty())
            toolreport::tell("bmconv", QStringLiteral("nothing to do: no arguments were given"));
        else
            toolreport::tellAlso("bmconv", toolreport::lastLine(out));
    }
    return code;
}
