#pragma once
// Where a file lands on the phone: a target names its drive, a letter or
// "!" (the drive the user chooses when installing), then ":\". The
// installer resolves nothing else, so a target without one is no target.
//
//   hasPhoneDrive("!:\\sys\\bin\\app.exe") == true
//   hasPhoneDrive("data.txt") == false

#include <QString>

namespace sis {

bool hasPhoneDrive(const QString &target);

} // namespace sis
