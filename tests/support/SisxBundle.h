#pragma once
// A small Symbian 9 package for tests (header-only; the test links
// cv_sisx_writer): Main (0x10000001) carrying Alpha (0x10000002), each with
// a file of its own, "main file" at !:\main.txt and "alpha file" at
// !:\alpha.txt.

#include "sis/sisx/writer/SisxWriter.h"

#include <QByteArray>

namespace sisxtest {

inline QByteArray mainWithAlpha()
{
    namespace sw = sisx::writer;
    sw::Package pkg = sw::basicPackage(0x10000001, QStringLiteral("Main"));
    pkg.data.resize(2);
    sw::addFile(pkg.controller.install, pkg.data[0], QStringLiteral("!:\\main.txt"), "main file");
    sisx::Controller alpha = sw::basicController(0x10000002, QStringLiteral("Alpha"));
    alpha.dataIndex = 1;
    sw::addFile(alpha.install, pkg.data[1], QStringLiteral("!:\\alpha.txt"), "alpha file");
    pkg.controller.install.controllers = {alpha};
    return sw::encodeSisx(pkg);
}

} // namespace sisxtest
