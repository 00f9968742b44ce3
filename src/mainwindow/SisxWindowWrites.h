#pragma once
// What an open-mode SISX read writes into the main window, recorded: the
// window applies it only once the open is adopted, so nothing of a file
// that was not opened reaches it.
//
//     form.sisxWrites().clear();
//     in.mainWindow = &form.sisxWrites();          // the read records
//     ... the open is adopted: the window applies the record ...

#include "sis/sisx/SisxMainWindowSink.h"

#include <optional>

namespace mainwindow {

class SisxWindowWrites : public sisx::SisxMainWindowSink
{
public:
    void clearForRead() override { cleared = true; }
    void showPlatformCaption(const QString &caption) override { platformCaption = caption; }
    void showPackageInfoTree(const std::pair<QString, QString> &root,
                             const std::vector<std::pair<QString, QString>> &children) override
    {
        infoTree = InfoTree{root, children};
    }
    void showPackageTabs(const QStringList &captions) override { tabCaptions = captions; }
    void showEmbeddedPackageTree(const std::vector<sisx::SisxPackageNode> &nodes) override { packageTree = nodes; }

    bool empty() const
    {
        return !cleared && !platformCaption && !infoTree && !tabCaptions && !packageTree && !packageTabs;
    }
    void clear() { *this = SisxWindowWrites(); }

    struct InfoTree {
        std::pair<QString, QString> root;
        std::vector<std::pair<QString, QString>> children;
    };
    bool cleared = false;
    std::optional<QString> platformCaption;
    std::optional<InfoTree> infoTree;
    std::optional<QStringList> tabCaptions;
    std::optional<std::vector<sisx::SisxPackageNode>> packageTree;

    // The scripts and names behind the package tabs (TabScripts,
    // PackageNames, SisxPackageCount), set by the open itself.
    struct PackageTabs {
        QStringList scripts;
        QStringList names;
        int sisxPackageCount = 0;
    };
    std::optional<PackageTabs> packageTabs;
};

} // namespace mainwindow
