#pragma once
// The Extras menu's header-page openers and its state rule, as data. The
// four openers are one routine over openerRows(); Edit Session and the
// Package palette run them by their handler names.

#include "mainwindow/CommandState.h"

#include <QList>
#include <QString>

namespace commands {

struct HeaderOpener {
    QString handler;        // "mnPI_Click" ...
    int page = 0;           // Form2Page: 1 Package Info ... 4 Vendor and Logo
    int startTab = 0;       // Form2StartTab
    bool vendorFrameShown = false;
    bool vendorLogoFirst = false; // SetupVendorLogoPage before SetUpForm2
    int tabAgain = -1;      // XTab1 tab selected once more after the set-up
};

// Package Info, Package Name, Prerequisites, Vendor Name / Logo.
const QList<HeaderOpener> &openerRows();
const HeaderOpener *openerOf(const QString &handler);

struct ExtrasInputs {
    QString SessionFilePath;
    int TargetPlatform = 0;
    bool IsCompiling = false;
    bool IsBuilding = false;
    bool IsBuildActive = false;
    bool IsExtracting = false;
};

// What opening the Extras menu sets: enable, disable or leave per item.
// "OK" of the preferences face is the pseudo-item kPreferencesOk.
inline const QString kPreferencesOk = QStringLiteral("Form2.OK");
mainwindow::CommandState extrasMenuState(const ExtrasInputs &in);

} // namespace commands
