#pragma once
// Where a file lands on the phone: a target names its drive, a letter or
// "!" (the drive the user chooses when installing), then ":\". The
// installer resolves nothing else, so a target without one is no target.
//
//   hasPhoneDrive("!:\\sys\\bin\\app.exe") == true
//   hasPhoneDrive("data.txt") == false
//
// A file target (a copied, run or opened file) names a file too: after the
// drive come folders, each with a name and none of them "..", and last the
// file's own name. One rule for the entry editor and both makesis
// builders. Removed files, texts shown while installing and null records
// keep their own rules: they may name a folder.
//
//   phoneFileTargetFault("!:\\sys\\bin\\app.exe") == PhoneTargetFault::None
//   phoneFileTargetFault("!:\\private\\01000000\\") == PhoneTargetFault::NoFileName
//   phoneFileTargetFault("e:\\games\\..\\x.dat") == PhoneTargetFault::ParentFolder

#include <QString>

namespace sis {

bool hasPhoneDrive(const QString &target);

enum class PhoneTargetFault {
    None,
    NoDrive,      // no letter or "!" then ":\" at its start
    EmptyFolder,  // "\\" somewhere after the drive
    ParentFolder, // a ".." folder
    NoFileName,   // ends in "\": a folder
};

PhoneTargetFault phoneFileTargetFault(const QString &target);
inline bool isPhoneFileTarget(const QString &target)
{
    return phoneFileTargetFault(target) == PhoneTargetFault::None;
}

} // namespace sis
