#pragma once
// The one rule for a SIS target name typed or chosen by the user (the build's
// save dialog, the header editor's "Save SIS File As" box, the preferences'
// default name): blanks trimmed, and ".sisx" (Symbian 9) or ".sis" appended
// when the name ends in neither. No other character is removed: a path may
// hold brackets, quotes or commas.

#include <QString>

namespace build {

QString normalizeSisTargetName(const QString &name, int targetPlatform);

} // namespace build
