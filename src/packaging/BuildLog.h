#pragma once
// The build log: built_log.txt in the Windows folder, one record appended
// after each build that came to a result. The old content is dropped whole
// (never cut) when it is longer than the limit plus one.
//
//   build::LogRecordValues v{version, buildText, sessionPath, logBoxText, errorLine};
//   build::SaveLog(windowsFolder + "built_log.txt", v, limit, [] { return QDateTime::currentDateTime(); });

#include <QDateTime>
#include <QString>

#include <functional>

namespace build {

struct LogRecordValues
{
    QString programVersion;
    QString buildText;
    QString sessionFilePath; // or the default package name of a new session
    QString logBoxText;      // the rewritten makesis output
    QString errorLine;       // "" after a successful build
    // What the build came to, when the log box does not say it (makesis's
    // "Created" names its own work file even where no target was written):
    // one of the texts below; "" writes no line.
    QString outcome;
};

// The outcomes a record names.
QString madeOutcome(const QString &target);           // "File <target> created"
inline const char *const kNotSignedOutcome = "No SIS file made (not signed)";
inline const char *const kNotMadeOutcome = "No SIS file made";
inline const char *const kStoppedOutcome = "Build stopped: no SIS file made";

// The characters of one record: CR LF, 20 asterisks, the version line, the
// date and time line, the session line, 20 asterisks, the log box text, the
// outcome line and the "Error Line: " line when there are. The file's final CR LF is not part
// of it. Dates are written yyyy-MM-dd, times HH:mm:ss.
QString BuildLogRecord(const LogRecordValues &values, const QDateTime &when);

enum class SaveLogOutcome {
    Written,
    Unreadable, // the old log could not be read: left as it was, no record
    NotWritten, // the new log could not be written (the old one stays)
};

// Appends one record. The file is written whole through a temporary file
// beside it and renamed over it; UTF-8.
SaveLogOutcome SaveLog(const QString &logPath, const LogRecordValues &values, int limit,
                       const std::function<QDateTime()> &clock);

} // namespace build
