// cv_toolrun_caller BATCH FOLDER TOOLLINE: a program that starts one tool
// run, as the programs start theirs, prints the run's process group and
// then only waits, so that a test can kill it outright under the run.
#include "platform/start/ProgramStart.h"
#include "platform/toolrun/ToolBatchRun.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    platform::startProgram();
    QCoreApplication app(argc, argv);
    if (argc != 4)
        return 2;
    toolrun::ToolBatchSpec order;
    order.batchPath = QString::fromLocal8Bit(argv[1]);
    order.workingFolder = QString::fromLocal8Bit(argv[2]);
    order.toolLine = QString::fromLocal8Bit(argv[3]);
    order.console = false;
    // makekeys asks its questions as in the program's console window.
    order.environment.insert(QStringLiteral("CV_CONSOLE_INPUT"), QStringLiteral("1"));
    toolrun::ToolBatchRun run;
    if (!run.start(order))
        return 1;
    std::printf("%lld\n", static_cast<long long>(run.processId()));
    std::fflush(stdout);
    return app.exec();
}
