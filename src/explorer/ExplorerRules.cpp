#include "explorer/ExplorerRules.h"

namespace explorer {

QString acceptOutputText(const QString &text, const QString &defaultFolder)
{
    QString t = text.startsWith(QLatin1Char('/')) ? text : defaultFolder;
    if (!t.endsWith(QLatin1Char('/')))
        t += QLatin1Char('/');
    return t;
}

std::optional<QString> acceptBrowsedFolder(const QString &chosen)
{
    if (chosen.isEmpty() || chosen.endsWith(QLatin1Char('/')))
        return std::nullopt;
    return chosen + QLatin1Char('/');
}

QString pendingFileFrom(const QStringList &arguments, bool mainWindowVisible, const QString &loadform)
{
    if (mainWindowVisible || loadform.trimmed() != QLatin1String("1") || arguments.size() != 1)
        return {};
    return arguments.first();
}

std::vector<TreeNode> explorerTree(const sis::legacy::LegacySisRead &read)
{
    std::vector<TreeNode> nodes;
    const auto add = [&](const QString &key, const QString &parent, const QString &text, int r, int g, int b) {
        nodes.push_back({key, parent, text, r, g, b, parent.isEmpty()});
    };
    add(QStringLiteral("header"), {}, QStringLiteral("SIS Header"), 0, 0, 255);
    for (std::size_t i = 0; i < read.PackageInfoRows.size(); ++i) {
        const auto &row = read.PackageInfoRows[i];
        add(QStringLiteral("header%1").arg(i + 1), QStringLiteral("header"), row.label + QStringLiteral(": ") + row.value,
            160, 47, 240);
    }
    add(QStringLiteral("lang"), {}, QStringLiteral("SIS Language"), 0, 0, 255);
    for (std::size_t i = 0; i < read.PackageNameRows.size(); ++i) {
        const auto &row = read.PackageNameRows[i];
        add(QStringLiteral("lang%1").arg(i + 1), QStringLiteral("lang"), row.value + QStringLiteral(": ") + row.label,
            160, 143, 64);
    }
    add(QStringLiteral("siscont"), {}, QStringLiteral("SIS File Contents"), 0, 0, 255);
    for (std::size_t i = 0; i < read.fileList.size(); ++i) {
        const auto &row = read.fileList[i];
        const QString key = QStringLiteral("fileno%1").arg(i + 1);
        add(key, QStringLiteral("siscont"), QStringLiteral("File Index %1").arg(i + 1), 255, 0, 0);
        const struct { const char *label; const QString &value; const char *suffix; int r, g, b; } children[] = {
            {"Source: ", row.original, "source", 160, 47, 240},
            {"Target: ", row.target, "target", 32, 207, 240},
            {"Type: ", row.type, "type", 32, 207, 48},
            {"Option:", row.option, "option", 64, 175, 48},
            {"Original/Compressed Size: ", row.ratio, "ratio", 64, 175, 160},
            {"MIME: ", row.mime, "mime", 64, 175, 17},
            {"UID: ", row.uid, "uid", 128, 143, 68},
            {"Original Size for Multilanguage File: ", row.multiSizes, "multi", 192, 175, 153},
            {"Offset: ", row.offset, "offset", 176, 34, 120},
        };
        for (const auto &c : children)
            add(key + QLatin1String(c.suffix), key, QLatin1String(c.label) + c.value, c.r, c.g, c.b);
    }
    return nodes;
}

} // namespace explorer
