#pragma once
// Ambrik, the deployment agent: on one verb it writes the outside tools, the
// other agents, the file-type icons and the sounds out of its payloads into
// Corvane's work folders, then ends.
//   "init":    makekeys; err.wav, excl.wav, over.wav, click.wav, Quillon;
//              cpf.ico, csd.ico, pkg.ico, sis.ico, sisx.ico
//   "verify1": makekeys, signsis, makesis (older SIS format)
//   "verify2": makekeys, signsis, makesis (Symbian 9)
//   "Trovik":  Trovik
// A payload this build does not carry is skipped as if it were not in the
// table.

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace ambrik {

enum class Place {
    Windows,  // <Windows>/
    Tool,     // <Windows>/Corvane/bin/
    TempWork, // <TEMP>/Corvane/
};

struct Payload
{
    QString type; // resource type name
    int number;   // resource number
    Place place;
    QString fileName;
    bool deleteFirst; // an existing target is replaced rather than written over
    bool executable;
};

// All fifteen payloads, in the order of the table of resources.
const QList<Payload> &PayloadTable();
const Payload *FindPayload(const QString &type);

// The folders Ambrik works out at every run, each with a trailing "/";
// temp and tempWork are "" when the temp folder is not safe to use.
struct WorkFolders
{
    QString windows, application, tool, temp, tempWork;
};
WorkFolders WorkOutFolders();
QString TargetPath(const Payload &payload, const WorkFolders &folders);

// Supplies a payload's bytes, nullopt when the build does not carry it.
using PayloadSource = std::function<std::optional<QByteArray>(const QString &type)>;

// Writes the bytes to a uniquely named file in the target's folder and
// renames it over the target, so a longer older file leaves no stale tail
// and two runs at once never mix their bytes. When the write fails, a
// target that is replaced rather than written over is deleted, so that no
// stale tool of the other format stays behind. why (when given) names the
// file and the system's reason of a failure.
[[nodiscard]] bool WriteTarget(const QString &path, const QByteArray &bytes, bool deleteFirst, bool executable,
                               QString *why = nullptr);

// The temp folder's place, also when it cannot be made (no trailing "/").
QString TempWorkFolder();
// Whether the start of Corvane has said why the last failed write found
// its folder missing: its settings box names the user's folders that
// cannot be made, and a second box would say it again.
bool SaidAtTheStart();

enum class Verb { Init, Verify1, Verify2, Trovik, Unrecognised };
// The whole text, compared without regard to letter case.
Verb ParseVerb(const QString &commandText);

// The actions; false when a target could not be written (the later ones are
// then not written), why naming the file and the reason.
[[nodiscard]] bool Init(const WorkFolders &folders, const PayloadSource &source, QString *why = nullptr);
[[nodiscard]] bool VerifyResource(int format, const WorkFolders &folders, const PayloadSource &source,
                                  QString *why = nullptr);
[[nodiscard]] bool MakeDownloadAgent(const WorkFolders &folders, const PayloadSource &source, QString *why = nullptr);

// The whole run: folders, the dir\folder setting, the verb, its message
// (with the file and the reason of a failed write) when it fails or is not
// one of the four. The work folders are held first, for the rest of the
// process (platform/WorkFoldersHold.h); a hold that cannot be taken is said
// and nothing is written. Returns the exit code: 0, or 1 when the hold or a
// write failed.
int Run(const QString &commandText, const PayloadSource &source);

} // namespace ambrik
