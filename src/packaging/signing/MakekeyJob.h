#pragma once
// Key and certificate creation of the Digitally Sign Tools dialog as a job:
// the dialog's fields in; the checks' messages, the makekeys arguments (on
// fixed work files in the tool folder), and once makekeys has ended the
// copies to the user's paths and the closing message out. The robot and
// the run itself are the window's; nothing here waits.
//
//   MakekeyJob job(fields, toolFolder, makekeysPath);
//   if (auto refusal = job.check()) return show(*refusal);
//   QString failure;
//   const QStringList replaced = job.replacedFiles(&failure);
//   if (!failure.isEmpty()) return show(failure);
//   for (const QString &f : replaced) if (!askReplace(f)) return;
//   if (auto missing = job.prepare()) return show(*missing);
//   execCmd(makekeysPath, job.arguments(), job.environment(), [&](int code, const QString &said) { show(job.finished(code, said)); });

#include "packaging/signing/SigningCommands.h"
#include "packaging/signing/SigningTables.h"
#include "packaging/signing/UnsignJob.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace build::signing {

class MakekeyJob
{
public:
    struct Fields
    {
        bool request = false;                 // Option2 chosen
        QString keyPath, certificatePath, requestPath;     // Text17, Text18, Text19
        QString commonName, unit, organisation, email;     // Text20, Text21, Text22, Text26
        int countryRow = -1;                  // Combo4's selected row
        std::optional<QString> keyLength;     // Combo3's selected row text
        QString password;                     // Text27
    };

    MakekeyJob(Fields fields, QString toolFolder, QString makekeysPath);

    // The field checks, in order; the first failing one's message. Two of
    // the job's files that are one file are refused here, before anything
    // is written.
    std::optional<JobMessage> check() const;
    // The user's files that the run's results would replace, in the order
    // they are asked about: the key, then the certificate (a new pair), or
    // the request. A private key cannot be made again: each needs a yes.
    // A look that fails gives none, *failure naming it and the reason:
    // the run is refused.
    QStringList replacedFiles(QString *failure = nullptr) const;
    // Refuses a missing key tool; otherwise puts the user's existing key
    // (owner-only) and certificate into the work copies (request mode
    // reads them).
    std::optional<JobMessage> prepare() const;
    MakekeysFields commandFields() const;
    QStringList arguments() const { return makekeysArguments(commandFields()); }
    // The run's environment: the password goes there, not in the arguments.
    QMap<QString, QString> environment() const { return keyPasswordEnvironment(m_f.password); }
    QString line() const { return makekeysLine(commandFields()); }

    // makekeys has ended with exitCode (-1: it could not start or was
    // ended), said being its last line of output: copies the results to
    // the user's paths (a new key and its certificate both or neither, each
    // whole, the key owner-only), removes the work copies whatever the end,
    // and says how it went (a failure with what makekeys said). A user's
    // file is never deleted.
    JobMessage finished(int exitCode, const QString &said = QString()) const;

    QString workKey() const { return m_tools + files::kMakeKey; }
    QString workCertificate() const { return m_tools + files::kMakeCert; }
    QString workRequest() const { return m_tools + files::kMakeRequest; }

private:
    JobMessage outcome(int exitCode, const QString &said) const;
    // A work path that is one of the user's own files (it lies in the tool
    // folder) is left alone.
    bool isUsersFile(const QString &work) const;
    void removeWork() const;

    Fields m_f;
    QString m_tools;
    QString m_makekeys;
};

} // namespace build::signing
