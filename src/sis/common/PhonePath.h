#pragma once
// Where a file lands on the phone: a target names its drive, a letter or
// "!" (the drive the user chooses when installing), then ":\". The
// installer resolves nothing else, so a target without one is no target.
//
//   hasPhoneDrive("!:\\sys\\bin\\app.exe") == true
//   hasPhoneDrive("data.txt") == false
//
// A file target (a copied, run or opened file) names a file the phone's
// file system can hold: after the drive come folders and last the file's
// own name; every name is there, none is "." or "..", none holds a
// wildcard, ":", another character the phone refuses in a name or a control
// character (a tab), none ends in a dot or a blank, and the whole target
// is at most 256 characters. One rule for the entry editor and both
// makesis builders. A removed file (a null record) follows the same rule
// but may name a folder; texts shown while installing have no target.
//
//   phoneFileTargetFault("!:\\sys\\bin\\app.exe") == PhoneTargetFault::None
//   phoneFileTargetFault("!:\\private\\01000000\\") == PhoneTargetFault::NoFileName
//   phoneFileTargetFault("e:\\games\\..\\x.dat") == PhoneTargetFault::DotName
//   phoneFileTargetFault("!:\\*.txt") == PhoneTargetFault::BadCharacter
//   phoneRemovedTargetFault("!:\\private\\01000000\\") == PhoneTargetFault::None

#include <QString>

namespace sis {

bool hasPhoneDrive(const QString &target);

// The longest target the phone's file system takes, drive included.
inline constexpr qsizetype kMaxPhoneTargetLength = 256;

enum class PhoneTargetFault {
    None,
    NoDrive,      // no letter or "!" then ":\" at its start
    TooLong,      // more than kMaxPhoneTargetLength characters
    EmptyFolder,  // "\\" somewhere after the drive
    DotName,      // a "." or ".." folder or name
    NoFileName,   // ends in "\": a folder
    BadCharacter, // "*", "?", ":", "<", ">", "|", "/" or a control character in a name
    BadNameEnd,   // a name ending in "." or a blank
};

PhoneTargetFault phoneFileTargetFault(const QString &target);
// A removed file or folder: the file rule, but a target ending in "\"
// names the folder to remove (not the drive's root, which names none).
PhoneTargetFault phoneRemovedTargetFault(const QString &target);
inline bool isPhoneFileTarget(const QString &target)
{
    return phoneFileTargetFault(target) == PhoneTargetFault::None;
}

} // namespace sis
