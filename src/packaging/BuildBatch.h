#pragma once
// The makesis batch of a build (cv.bat) or a package-tab export (exp.bat):
// its tool line with the blanks the build has always written, every path
// single-quoted, and a key password passed only through the run's
// environment ("$CV_KEY_PASSWORD" in the file, the value never).
//
//   build::MakesisCommand c{toolFolder, build::MakesisCommand::Build};
//   c.stub = true;
//   c.searchFolder = build::sessionSourceFolder(sessionFilePath);
//   toolrun::ToolBatchSpec order = build::makesisBatchSpec(c, tempFolder);
//   run->start(order);

#include "platform/toolrun/JobWorkFiles.h"
#include "platform/toolrun/ToolBatchRun.h"

#include <QString>
#include <QStringList>

namespace build {

namespace workfiles = toolrun::workfiles;

// The variable that carries the key password into the batch.
inline constexpr const char *kPasswordVariable = "CV_KEY_PASSWORD";

struct MakesisCommand
{
    enum Job { Build, Export };
    QString toolFolder;   // with its trailing "/"
    Job job = Build;
    bool stub = false;        // -s
    QString keyPassword;      // older format only; never given for Symbian 9
    int targetPlatform = 0;
    QString searchFolder;     // -d: where relative sources are; "" beside the script

    QString batchName() const { return job == Build ? workfiles::kBuildBatch : workfiles::kExportBatch; }
    QString pkgPath() const { return toolFolder + (job == Build ? workfiles::kBuildPkg : workfiles::kExportPkg); }
    QString sisPath() const { return toolFolder + (job == Build ? workfiles::kBuiltSis : workfiles::kExportSis); }
    QString resultPath() const
    {
        return toolFolder + (job == Build ? workfiles::kBuildResult : workfiles::kExportResult);
    }
    bool passesPassword() const { return job == Build && targetPlatform == 0 && !keyPassword.isEmpty(); }
};

// The tool line: "./makesis -v " [" -s "] [" -p \"$CV_KEY_PASSWORD\" "]
// [" -d " 'folder' " "] 'pkg' " " 'sis' " " " > " 'result'.
QString makesisToolLine(const MakesisCommand &c);

// Where the relative sources of a session's script are: the folder of the
// session's own file (the PKG, package or session file it was opened from
// or saved as); "" for a session that has none (never saved, or made from
// a SIS file), whose sources keep being taken as they are.
QString sessionSourceFolder(const QString &sessionFilePath);

// The arguments makesis receives from that line.
QStringList makesisArguments(const MakesisCommand &c);

// The whole batch file's text.
QString makesisBatchText(const MakesisCommand &c);

// What the tool runner needs: the batch path and text, the working folder
// (the tool folder), TMPDIR and the password variable.
toolrun::ToolBatchSpec makesisBatchSpec(const MakesisCommand &c, const QString &tempFolder);

} // namespace build
