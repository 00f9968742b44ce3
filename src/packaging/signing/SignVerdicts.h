#pragma once
// What the signing runs' reports mean once a run has ended: the signature
// listing's panel text, the verdict of a signing run (from the dialog or
// after a build), and the one safe way a signed package reaches its
// target: a temporary file beside the target, renamed over it, so a
// failed or abandoned signing leaves the old target as it was.
//
//   const SignRunVerdict v = judgeEndedSignRun(report);
//   if (v.failureMessage) showCritical(*v.failureMessage);
//   const fileid::WriteResult w = replaceTarget(tools + files::kSignOut, target);
//   if (v.success && !w) showCritical(cannotWriteMessage(target, w.message()));

#include "platform/files/FileWriter.h"

#include <QList>
#include <QString>

#include <optional>

namespace build::signing {

// The Signature panel's text for a listing report: the report without its
// first CR LF; "No signatures in sis file" for a report that says "No
// primary signatures." (any letter case); nothing (the panel stays as it
// is) when the report holds "error" in any letter case or is empty.
std::optional<QString> signatureListingText(const QString &report);

struct SignRunVerdict
{
    std::optional<QString> failureMessage;  // shown first (critical, "Corvane")
    bool success = false;                   // then the run completes
};

// The verdict once the run has ended: SignsisResultTable on the whole
// report; a run that ended with no report at all failed with "Signing
// Error: Unknown Error".
SignRunVerdict judgeEndedSignRun(const QString &report);

// The user's key and certificate as a signing job takes them, before it
// copies them for signsis: a pair a killed run left half replaced in their
// folders is put whole first (and said so); a folder that cannot be looked
// into for one is the failure ("Signing Error: Cannot look in D for an
// interrupted replacement: REASON"). Then the job's failure, if it
// must not go on: "Signing Error: the key K does not match the certificate
// C" for a key that opens (with password, when it needs one) and belongs
// to none of the certificates of its file, which signsis could only call a
// verification failure of its work copies. A file that cannot be read, or
// a key the password does not open, is left to signsis and its markers.
std::optional<QString> pairRefusal(const QString &key, const QString &certificate, const QString &password);

// The key and certificate as a signing job needs them before it copies
// them: "Signing Error: cannot read the key file K: REASON" (or the
// certificate file) for one that is missing or cannot be read, named as
// the user's file rather than as the work copy that was not made.
std::optional<QString> pairUnreadable(const QString &key, const QString &certificate);

// A work copy of a signing job and the user's file it stands for.
struct WorkName
{
    QString work, user;
};

// A tool's text (a reason, or a report whose notes name its input) with
// each work copy named as the user's file it stands for.
QString namedAsUsers(QString text, const QList<WorkName> &names);

// What a tool said of its failure on its own lines ("signsis: ..."), with
// each work copy named as the user's file it stands for; "" when it said
// nothing of its own.
QString toolReason(const QByteArray &said, const QString &tool, const QList<WorkName> &names);

// The box of a signing that failed: the verdict, the tool's reason on a
// line of its own (when it gave one), and what became of the target:
// "No SIS file made: T was not written" or, where one was there before,
// "T was not replaced; it is left as it was".
QString signFailureMessage(const QString &verdict, const QString &reason, const QString &target, bool targetExisted);

// Copies signedFile over target through a temporary file in the target's
// folder; a failure (the target untouched) names the file and the reason.
fileid::WriteResult replaceTarget(const QString &signedFile, const QString &target);

// The same for files that belong together (a new key and its certificate):
// every target is written in full before any is put in place, and a failed
// rename puts the old ones back, so a failure leaves all of them as they
// were. The failure, if any: the target that failed and what was said
// ("Cannot write T: REASON; K and T are left as they were").
struct TargetCopy
{
    QString from, to;
    bool ownerOnly = false;   // a private key: readable by its owner only, from its first byte
};
struct TargetCopyFailure
{
    QString target;
    QString reason;
    // Every target was replaced all the same; what failed was the removal
    // of a kept copy of an old file (the reason says so).
    bool inPlace = false;
};
[[nodiscard]] std::optional<TargetCopyFailure> replaceTargets(const QList<TargetCopy> &copies);

// "<path> already exists.\r\nDo you want to replace it?"
QString replaceQuestion(const QString &path);

// "<first> and <second> are the same file\r\nPlease choose other <second>":
// a job refuses to write one of its files over another.
QString sameFileMessage(const QString &first, const QString &second);
// What a job refuses with when paths a and b are one file (sameText), or
// when the look that would tell could not be made (that failure, naming the
// file and the reason); nullopt when they are two files.
std::optional<QString> oneFileRefusal(const QString &a, const QString &b, const QString &sameText);
// Whether work is, or may be, one of the user's files: a look that fails
// counts as the user's, so that a work file's removal never takes one.
bool mayBeUsersFile(const QString &work, const QStringList &users);

// "Error makekeys returns code <code>", and for a code above 0 what makekeys
// said of its failure: its "makekeys: ..." line, from the last line of its
// console (which may begin with a question the answer did not end).
QString makekeysFailedMessage(int code, const QString &said);

// The message of a target that could not be written.
// "File <path> can not be written", then on a line of its own what the
// writer said: the file that failed and the system's reason.
QString cannotWriteMessage(const QString &path, const QString &why);
QString signedMessage(const QString &target);      // "Signing <target> completed"
QString createdMessage(const QString &target);     // "File <target> created"

} // namespace build::signing
