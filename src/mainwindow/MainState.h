#pragma once
// The main window's own values beside the live session (which holds the
// script, tree, platform, saved and mode flags): one place for each.

#include "session/SessionState.h"
#include "shell/MainSettings.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace mainwindow {

struct MainState {
    shell::MainSettings settings;   // what the set-up read; written back at shutdown

    bool IsPkgEditorView = false;
    int ActiveTabIndex = 0;
    int SidePanelTab = 0;
    QStringList TabScripts{QString()};
    QStringList PackageNames;
    // Tab 0's package while another package tab is shown (PackageTabs.h).
    std::optional<session::SessionState> MainPackage;
    // An embedded package tab's script as a file holds it (PackageTabs.h).
    QHash<int, QString> KeptTabScripts;
    // ... as the embedded SIS file the main package names holds it.
    QHash<int, QString> BuiltTabScripts;
    // The files each embedded tab's package was saved to.
    QHash<int, QStringList> TabFiles;
    int SisxPackageCount = 0;
    // Which package the tabs show: a new value for every package the tabs
    // take, and when they are cleared. A job that writes files for a
    // package records it at its start, and touches the window's records
    // only while it is still the same.
    quint64 PackageIdentity = 0;
    // The embedded-package tree of the tabs: the tab each tab's package is
    // embedded in (0 the main package); tabs missing are embedded in tab 0.
    QHash<int, int> TabParents;
    int InfoNodeIndex = 0;
    int FindPosition = 0;
    bool IsSessionLoading = false;
    QString EditedStatement;
    QByteArray FileBytes;
    QString TempPkgPath;

    // From general\RepExt and general\RepName.
    QStringList SourceExtensions;
    int SourceNameStyle = 0;

    bool IsRendering = false;
    bool IsDraggingEntry = false;
    bool IsBuildActive = false;
    bool IsExtracting = false;
    // Files a build reads are being written: Extract All (its extraction
    // and the embedded packages it builds after it), an export of a package
    // tab, or the builds of edited tabs a build makes first. The commands
    // that read them wait (mainwindow::waitsForPackageFiles).
    bool IsWritingPackageFiles = false;
    bool IsBatchExtracting = false;
    bool IsUpdateDownloading = false;
    int DownloadDotCount = 0;
    QString BuildLogText;

    // Defaults of a new session.
    QString KeyFile = QStringLiteral("Private Key");
    QString CertificateFile = QStringLiteral("Public Key Certificate");
    QString KeyPassword;
    QString VersionMajor = QStringLiteral("1");
    QString VersionMinor = QStringLiteral("0");
    QString VersionBuild = QStringLiteral("0");
};

} // namespace mainwindow
