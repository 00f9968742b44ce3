// Compiles a PKG file and prints the node list (tag, depth, kind, text) and
// the normalized script. Usage: pkg_print file.pkg [0|1]
// Without a platform argument, a file name beginning with "v9-" compiles as
// a Symbian 9 script, any other as an older one.

#include "CompilerTestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <cstdio>

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: pkg_print file.pkg [platform 0|1]\n");
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const QString text = cvtest::decodePkg(file.readAll());
    int platform = QFileInfo(file).fileName().startsWith(QLatin1String("v9-")) ? 1 : 0;
    if (argc > 2)
        platform = std::atoi(argv[2]);
    const cv::compiler::CompileResult r = cvtest::compileScript(text, platform);
    const cv::compiler::EntryTree &tree = r.tree;
    for (int i = 1; i <= tree.count(); ++i) {
        const auto &n = tree.node(i);
        const QString tag = cv::compiler::isConditionKind(n.kind) ? QString() : cv::compiler::EntryKindLabel(n.kind);
        std::printf("%4d %s%-40s depth=%d key=%s image=%s | %s\n", i,
                    QByteArray(tree.depth(i) * 2, ' ').constData(),
                    (tag.isEmpty() ? cv::compiler::entryKindId(n.kind) : tag).toUtf8().constData(),
                    tree.depth(i), n.key.toUtf8().constData(), n.image.toUtf8().constData(),
                    n.text().toUtf8().constData());
    }
    std::printf("---- normalized script (%s)\n", r.statusText.toUtf8().constData());
    std::fputs(QString(r.SessionScript).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).toUtf8().constData(), stdout);
    for (const QString &e : r.errors)
        std::fprintf(stderr, "%s\n", e.toUtf8().constData());
    for (const QString &line : r.refusedLines)
        std::fprintf(stderr, "refused: %s\n", line.toUtf8().constData());
    return 0;
}
