// Writes a few writer-made SIS files as a starting corpus for the fuzzer:
//   sisx_fuzz_seeds corpus/

#include "sis/sisx/writer/SisxWriter.h"

#include <QFile>

namespace w = sisx::writer;

namespace {

// The mode byte goes in front because the reader's fuzz target takes its settings from the first
// byte and reads only the rest as input. The folder must already exist, since QFile creates none.
void save(const QString &dir, const QString &name, const QByteArray &bytes, char mode)
{
    QFile f(dir + QLatin1Char('/') + name);
    if (f.open(QIODevice::WriteOnly))
        f.write(QByteArray(1, mode) + bytes);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    const QString dir = QString::fromLocal8Bit(argv[1]);
    w::Package pkg = w::basicPackage(0x10000001, QStringLiteral("Main"), {1, 2});
    w::addFile(pkg.controller.install, pkg.unit(0), QStringLiteral("!:\\sys\\bin\\a.exe"), QByteArray(64, 'a'));
    w::addFile(pkg.controller.install, pkg.unit(0), QString(), "text", 4, 0x400);
    sisx::Controller emb = w::basicController(0x10000002, QStringLiteral("Sub"));
    // Matches the unit(1) that receives this controller's file data below. Both are set before
    // push_back, which stores a copy.
    emb.dataIndex = 1;
    w::addFile(emb.install, pkg.unit(1), QStringLiteral("!:\\sub.txt"), "sub");
    pkg.controller.install.controllers.push_back(emb);
    sisx::IfBlock lang = w::languageBlock({1, 2}, true);
    w::addFile(lang.body, pkg.unit(0), QStringLiteral("!:\\l.txt"), "en");
    pkg.controller.install.ifs.push_back(lang);
    sisx::IfBlock opt;
    opt.condition = w::logical(sisx::OpAnd, w::option(1), w::negate(w::exists(QStringLiteral("c:\\x"))));
    pkg.controller.install.ifs.push_back(opt);
    pkg.controller.properties = {{1, 2}};
    pkg.controller.options = {QStringList{QStringLiteral("O1"), QStringLiteral("O2")}};
    save(dir, QStringLiteral("seed-deflated"), w::encodeSisx(pkg), 0);
    pkg.compressController = false;
    // Mode 2 leaves bit 0 clear, so the bytes are read as a whole file, and sets the explore flag.
    save(dir, QStringLiteral("seed-stored"), w::encodeSisx(pkg), 2);
    // Mode 1 has the target wrap these controller bytes itself, with an empty data area.
    save(dir, QStringLiteral("seed-wrapped"), w::encodeController(pkg.controller), 1);
    // The same bytes unwrapped: 4 leaves bit 0 clear and gives source name style (4 >> 2) & 3 = 1.
    save(dir, QStringLiteral("seed-bare"), w::encodeController(pkg.controller), 4);
    return 0;
}
