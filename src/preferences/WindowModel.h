#pragma once
// What the preferences window's loading reads from the store and what its
// activation sets, as values the window applies to its controls.
//
//   const LoadValues l = readLoadValues(shell::storeReader());
//   Check9->setChecked(l.autosign);

#include "shell/MainSettings.h"

#include <QString>
#include <QStringList>

namespace preferences {

struct LoadValues {
    QString batchTargetFolder; // general\extpath + "bin"
    bool autosign = true;      // Check9
    bool platform9 = true;     // Check17
    bool shortcut = true;      // Check4
};
// Reads general\extpath, autosign, id and shortcut in that order (the
// store writes missing defaults back). Hand-edited values: an id that is no
// number clears Check17; shortcut ticks on "True" in any case or a non-zero
// number.
LoadValues readLoadValues(const shell::SettingReader &read);

// The MIME-type picker's rows of the Vendor and Logo face.
inline const QStringList kMimeRows{QStringLiteral("mbm image"), QStringLiteral("jpg image"),
                                   QStringLiteral("jpe image"), QStringLiteral("jpeg image"),
                                   QStringLiteral("bmp image"), QStringLiteral("gif image"),
                                   QStringLiteral("wbmp image"), QStringLiteral("png image"),
                                   QStringLiteral("tiff image")};
inline const QStringList kConfigurationTabs{QStringLiteral("General"), QStringLiteral("Symbian9.x Extraction"),
                                            QStringLiteral("Other")};

// What one activation sets besides the font tree.
struct ActivationPlan {
    QStringList headerTabs;     // XTab1's captions (3 or 4)
    bool showKeyPassword = false; // Frame58 made visible (older format); else left as it is
    bool productBoxes = false;  // Text29 to Text31 visible
    bool hideEditorButton = false; // Command21 hidden
};
ActivationPlan planActivation(int targetPlatform, bool batchFaceVisible, const QString &loadform);

} // namespace preferences
