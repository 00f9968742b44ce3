#pragma once
// The real bmconv program run in the test's own folder.

#include "TestSupport.h"

#include <QProcess>
#include <QStringList>

namespace mbmtest {

struct ToolRun {
    int code = -1;
    QByteArray out;
    QByteArray err;
};

inline ToolRun runBmconv(const QStringList &args)
{
    QProcess p;
    p.setWorkingDirectory(cvtest::testDir());
    p.start(cvtest::binDir() + QStringLiteral("/bmconv"), args);
    ToolRun r;
    if (!p.waitForFinished(60000))
        return r;
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

} // namespace mbmtest
