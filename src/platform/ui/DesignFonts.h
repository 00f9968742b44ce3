#pragma once
// The windows are placed for Tahoma 8 pt and MS Sans Serif 8.25 pt; in a
// wider fallback font their captions are cut short. Debian's fonts-wine
// ships metric-compatible faces of both in a folder of its own, outside
// fontconfig's path: each program registers them with Qt at its start.

#include <QString>
#include <QStringList>

// The folder where fonts-wine puts its faces.
inline const QString kDesignFontFolder = QStringLiteral("/usr/share/wine/fonts");

// Registers the design's faces found in `folder` (Tahoma regular and bold,
// MS Sans Serif) for this program; a face already registered is not added
// twice. Returns the families now registered from there; none (and the
// fallback fonts as before) when the files are missing. Call after the
// QApplication exists.
QStringList registerDesignFonts(const QString &folder = kDesignFontFolder);
