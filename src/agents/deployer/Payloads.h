#pragma once
// Ambrik's embedded payloads, addressed by resource type name ("ERRWAV",
// "CPFICO", ...; letter case does not matter). Besides Ambrik's own table
// the library carries Corvane's window icon ("CV", an icon file; "CVPNG", a
// 64 x 64 PNG), its 396 x 298 splash picture ("SPLASH", PNG) and the five
// file-type icons as 48 x 48 PNGs for the desktop's icon theme ("CPFPNG",
// "CSDPNG", "PKGPNG", "SISPNG", "SISXPNG").

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace payloads {

// The bytes of one payload; nullopt when this build does not carry it.
std::optional<QByteArray> load(const QString &type);

// The type names this build carries.
QStringList available();

} // namespace payloads
