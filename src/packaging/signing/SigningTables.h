#pragma once
// The fixed tables of the signing jobs: signsis's output markers and what
// they mean, the Country rows of the certificate dialogs, the key lengths
// and the names of the work files.
//
//   const SignsisVerdict v = judgeSignsisOutput(report);
//   if (v.failureMessage) showCritical(*v.failureMessage);
//   if (v.success) complete();

#include "platform/toolrun/JobWorkFiles.h"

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

// The Country rows: the two-letter country codes with the country's name
// ("GB - United Kingdom", ...), by name.
const QStringList &CountryRows();
// The certificate's country code: the first two characters of the
// selected row, the default row's when no row is selected (row -1, also
// for a typed text of the user's own) or the row does not exist.
QString countryCode(int selectedRow);
// The row the Certificate Query dialog selects at load: "GB - United Kingdom".
inline constexpr int kDefaultCountryRow = 234;

// The Key Length rows; none selected means no -len for makekeys.
const QStringList &KeyLengthRows();

// Work files of the signing jobs in the tool folder, named from the one
// list of the jobs' work files.
namespace files = toolrun::workfiles;

} // namespace build::signing
