#pragma once
// What an open-mode read sets up in the main window. The main window
// implements it; the reader calls it only after a read that gave a script.

#include "sis/sisx/SisxReader.h"

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace sisx {

class SisxMainWindowSink
{
public:
    virtual ~SisxMainWindowSink() = default;
    // Empties the signature panel's text and the entry tree.
    virtual void clearForRead() = 0;
    // The platform caption box ("        Series60 3rd Edition").
    virtual void showPlatformCaption(const QString &caption) = 0;
    // The package tree of the side panel: the root and its children, as
    // (key, text) pairs.
    virtual void showPackageInfoTree(const std::pair<QString, QString> &root,
                                     const std::vector<std::pair<QString, QString>> &children) = 0;
    // One tab per package, captioned name + ".sis".
    virtual void showPackageTabs(const QStringList &captions) = 0;
    // The embedded-package panel (root text: the file's base name).
    virtual void showEmbeddedPackageTree(const std::vector<SisxPackageNode> &nodes) = 0;
};

} // namespace sisx
