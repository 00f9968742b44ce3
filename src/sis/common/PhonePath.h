#pragma once
// Where a file lands on the phone: a target names its drive, a letter or
// "!" (the drive the user chooses when installing), then ":\". The
// installer resolves nothing else, so a target without one is no target.
//
//   hasPhoneDrive("!:\\sys\\bin\\app.exe") == true
//   hasPhoneDrive("data.txt") == false
//
// One rule for every target a statement names, with the statement's kind
// as its input, for the entry editor and both makesis builders. A file
// (copied, run or opened) names a file the phone's file system can hold:
// after the drive come folders and last the file's own name; every name
// is there, none is "." or "..", none holds a wildcard, ":", another
// character the phone refuses in a name or a control character (a tab),
// none ends in a dot or a blank, and the whole target is at most 256
// characters. A removed file (a null record) follows the same rule but may
// name a folder ("\" at its end) or, by "*" and "?" in its last name, the
// files that match it, which is what real packages remove at uninstall. A
// logo, and a text shown while installing, may have no target at all;
// one they have is a file's.
//
//   phoneTargetFault(PhoneTargetKind::File, "!:\\sys\\bin\\app.exe") == PhoneTargetFault::None
//   phoneTargetFault(PhoneTargetKind::File, "!:\\private\\01000000\\") == PhoneTargetFault::NoFileName
//   phoneTargetFault(PhoneTargetKind::File, "e:\\games\\..\\x.dat") == PhoneTargetFault::DotName
//   phoneTargetFault(PhoneTargetKind::File, "!:\\*.txt") == PhoneTargetFault::BadCharacter
//   phoneTargetFault(PhoneTargetKind::RemovedFile, "!:\\private\\01000000\\") == PhoneTargetFault::None
//   phoneTargetFault(PhoneTargetKind::RemovedFile, "c:\\system\\data\\*.*") == PhoneTargetFault::None
//   phoneTargetFault(PhoneTargetKind::ShownFile, "") == PhoneTargetFault::None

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

enum class PhoneTargetKind {
    File,        // a file copied, run or opened, also one per language
    RemovedFile, // a null record: a file, a folder, or files by a wildcard name
    ShownFile,   // the logo, a text shown while installing: a file, or none
};

PhoneTargetFault phoneTargetFault(PhoneTargetKind kind, const QString &target);

} // namespace sis
