#pragma once
// What opening the SIS Explorer from the main window or at start-up sets,
// as data: the extract controls from the package opened last, and whether
// the explorer starts afresh (a first showing) or keeps its lists.
//
//   commands::ExplorerLaunch l = commands::explorerLaunch(in);
//   if (l.extractEnabled) setExtractControls(*l.extractEnabled);

#include <QString>

#include <optional>

namespace commands {

struct ExplorerLaunchInput {
    QString SisInstallFileCountText; // of the package opened last; "" = none
    qint64 PackageFileCount = 0;
    qint64 ExtractableFileCount = 0;
    int TargetPlatform = 0;
    bool explorerVisible = false;
};

struct ExplorerLaunch {
    // Form8.Command2, mnEtr and mnEtrA together; nullopt leaves them.
    std::optional<bool> extractEnabled;
    // ExtractableFileCount afterwards (0 for a package without file data).
    qint64 ExtractableFileCount = 0;
    // Not shown yet: its lists, RebuiltScript and buttons start afresh and
    // SavedExtractableFlag takes ExtractableFileCount.
    bool firstShowing = false;
};

ExplorerLaunch explorerLaunch(const ExplorerLaunchInput &in);

// The numeric value of a count text as the readers wrote it: leading
// blanks, an optional sign and the digits that follow; 0 without digits.
qint64 countValue(const QString &text);

} // namespace commands
