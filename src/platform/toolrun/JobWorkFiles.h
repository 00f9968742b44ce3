#pragma once
// The names of the jobs' work files in the tool folder, in one list: the
// jobs that make them (builds, exports, signing, key creation, the update
// agent's start) name them from here, and the shutdown and the next start
// remove exactly these. Each job has names of its own, so one job never
// works on another's copy or on a file that only shares a user's file name.

#include <QString>
#include <QStringList>

namespace toolrun::workfiles {

// A build, and a package tab's export.
inline const QString kBuildPkg = QStringLiteral("cv.pkg");
inline const QString kBuildBatch = QStringLiteral("cv.bat");
inline const QString kBuildResult = QStringLiteral("op.res");
inline const QString kBuiltSis = QStringLiteral("cv.sis");
inline const QString kExportPkg = QStringLiteral("exp.pkg");
inline const QString kExportBatch = QStringLiteral("exp.bat");
inline const QString kExportResult = QStringLiteral("exp.res");
inline const QString kExportSis = QStringLiteral("exp.sis");
// Signing: its result, the batches.
inline const QString kSignResult = QStringLiteral("op2.res");
inline const QString kSignBatch = QStringLiteral("sign.bat");
inline const QString kUnsignBatch = QStringLiteral("unsign.bat");
inline const QString kListBatch = QStringLiteral("getsign.bat");
inline const QString kListResult = QStringLiteral("sign.res");
inline const QString kListCopy = QStringLiteral("sign.sis");
// Automatic signing after a build.
inline const QString kAutoKey = QStringLiteral("def.key");
inline const QString kAutoCert = QStringLiteral("def.cer");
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
// The update agent's start.
inline const QString kCompanionBatch = QStringLiteral("ccn.bat");

// Every one of them.
inline const QStringList &all()
{
    static const QStringList names = {
        kBuildPkg,  kBuildBatch, kBuildResult, kBuiltSis,    kExportPkg,  kExportBatch,  kExportResult, kExportSis,
        kSignBatch, kSignResult, kAutoKey,     kAutoCert,    kAutoSigned, kSignIn,       kSignOut,      kSignKey,
        kSignCert,  kUnsignBatch, kUnsignIn,   kUnsignOut,   kListBatch,  kListResult,   kListCopy,     kMakeKey,
        kMakeCert,  kMakeRequest, kCompanionBatch,
    };
    return names;
}

} // namespace toolrun::workfiles
