#pragma once
// The fixed tables of the signing jobs: signsis's output markers and what
// they mean, the Country rows of the certificate dialogs, the key lengths
// and the names of the work files.
//
//   const SignsisVerdict v = judgeSignsisOutput(report);
//   if (v.failureMessage) showCritical(*v.failureMessage);
//   if (v.success) complete();

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace build::signing {

// One row of SignsisResultTable: markers sought without regard to case,
// in the order of the rows; the first row whose marker is found decides.
struct SignsisResultRow
{
    QStringList markers;
    QString message;   // "" for the success row
};

// The ordered table; the last row ("Issued by") is the success row.
const std::vector<SignsisResultRow> &SignsisResultTable();

struct SignsisVerdict
{
    // The failure row's message (critical, "Corvane"); a text that is not
    // empty and holds no marker gives "Signing Error: Unknown Error".
    std::optional<QString> failureMessage;
    // The text holds "Issued by" (any letter case): the run succeeded, also
    // after a failure message (the message is shown, then the run counts).
    bool success = false;
};

// The verdict on a whole signsis report. An empty text gives neither.
SignsisVerdict judgeSignsisOutput(const QString &text);

// The 95 Country rows ("EN - English", ...), in the dialogs' order.
const QStringList &CountryRows();
// The certificate's country code: the first two characters of the
// selected row, "EN" when no row is selected (row -1, also for a typed
// text of the user's own) or the row does not exist.
QString countryCode(int selectedRow);
// The row the Certificate Query dialog selects at load: "EN - English".
inline constexpr int kEnglishCountryRow = 19;

// The Key Length rows; none selected means no -len for makekeys.
const QStringList &KeyLengthRows();

// Work files of the signing jobs in the tool folder. Each job has names
// of its own, so one job never works on another's copy or on a file that
// only shares a user's file name.
namespace files {
inline const QString kSignResult = QStringLiteral("op2.res");
inline const QString kSignBatch = QStringLiteral("sign.bat");
inline const QString kUnsignBatch = QStringLiteral("unsign.bat");
inline const QString kListBatch = QStringLiteral("getsign.bat");
inline const QString kListResult = QStringLiteral("sign.res");
inline const QString kListCopy = QStringLiteral("sign.sis");
// Automatic signing after a build.
inline const QString kAutoKey = QStringLiteral("def.key");
inline const QString kAutoCert = QStringLiteral("def.cer");
inline const QString kBuiltSis = QStringLiteral("cv.sis");
inline const QString kAutoSigned = QStringLiteral("cv_signed.sis");
// Key creation.
inline const QString kMakeKey = QStringLiteral("mk.key");
inline const QString kMakeCert = QStringLiteral("mk.cer");
inline const QString kMakeRequest = QStringLiteral("mk.p10");
// Signing from the dialog.
inline const QString kSignIn = QStringLiteral("sg_in.sis");
inline const QString kSignOut = QStringLiteral("sg_out.sis");
inline const QString kSignCert = QStringLiteral("sg.cer");
inline const QString kSignKey = QStringLiteral("sg.key");
// Unsigning.
inline const QString kUnsignIn = QStringLiteral("us_in.sis");
inline const QString kUnsignOut = QStringLiteral("us_out.sis");
} // namespace files

} // namespace build::signing
