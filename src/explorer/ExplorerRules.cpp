/*
 * Turns user input and package data into plain values for a window to show: folder paths, a file
 * to open, list rows and tree nodes. An old-format read goes straight into explorerTree, while a
 * Symbian 9 table first passes through explorerFileList, whose rows sisxExplorerTree then takes
 * along with the header lines. Both builders return a flat list linked by key strings, with a
 * parent placed before its children, so nodes can be inserted in list order. No state is kept
 * between calls.
 */
#include "explorer/ExplorerRules.h"

namespace explorer {

// The text is not trimmed, so " /tmp" counts as relative and gives the default folder, while
// "/tmp" gives "/tmp/".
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

// The arguments must come without the program name: the size test would otherwise take that name
// for the file. Two or more arguments give an empty string, not the first one.
QString pendingFileFrom(const QStringList &arguments, bool mainWindowVisible, const QString &loadform)
{
    if (mainWindowVisible || loadform.trimmed() != QLatin1String("1") || arguments.size() != 1)
        return {};
    return arguments.first();
}

std::vector<TreeNode> explorerTree(const sis::legacy::LegacySisRead &read)
{
    std::vector<TreeNode> nodes;
    // Bold follows from the empty parent key, so the three roots are bold and their descendants
    // are not.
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
        // Value before label here, the reverse of the header rows above.
        add(QStringLiteral("lang%1").arg(i + 1), QStringLiteral("lang"), row.value + QStringLiteral(": ") + row.label,
            160, 143, 64);
    }
    add(QStringLiteral("siscont"), {}, QStringLiteral("SIS File Contents"), 0, 0, 255);
    for (std::size_t i = 0; i < read.fileList.size(); ++i) {
        const auto &row = read.fileList[i];
        // Keys count from 1 and double as a prefix: the first file is "fileno1" and its source
        // line "fileno1source".
        const QString key = QStringLiteral("fileno%1").arg(i + 1);
        add(key, QStringLiteral("siscont"), QStringLiteral("File Index %1").arg(i + 1), 255, 0, 0);
        // The values are references into row, which outlives the array within this pass.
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
        // An empty value still gets its node, so each file has the same nine children.
        for (const auto &c : children)
            add(key + QLatin1String(c.suffix), key, QLatin1String(c.label) + c.value, c.r, c.g, c.b);
    }
    return nodes;
}

namespace {

// Hexadecimal digits as a decimal number; any other text as it is.
QString decimalOfHex(const QString &hex)
{
    // ok turns false for empty text, a non-hexadecimal character or a number beyond 64 bits; the
    // text then comes back untrimmed. "1F4" gives "500".
    bool ok = false;
    const qulonglong v = hex.trimmed().toULongLong(&ok, 16);
    return ok ? QString::number(v) : hex;
}

} // namespace

TreeNode colouredNode(const QString &key, const QString &parentKey, const QString &text, quint32 colorRef, bool bold)
{
    // Red sits in the lowest byte: 0xF02FA0 gives 160, 47, 240, and bits above the third byte are
    // dropped.
    return {key, parentKey, text, int(colorRef & 0xFF), int((colorRef >> 8) & 0xFF), int((colorRef >> 16) & 0xFF),
            bold};
}

// The order must match the fields of ExplorerFileRow, which explorerFileList fills by position.
QStringList explorerFileColumns()
{
    return {QStringLiteral("Unexpected Source"), QStringLiteral("Target"), QStringLiteral("Offset"),
            QStringLiteral("Compressed Length"), QStringLiteral("Uncompressed Length")};
}

ExplorerFileList explorerFileList(const sisx::SisxFileTable &table)
{
    using C = sisx::SisxFileRow::Column;
    ExplorerFileList list;
    list.reserve(table.size());
    // Filled by position, and every field is a string, so a swapped pair would still compile.
    for (const auto &row : table)
        list.push_back({row.column(C::Source), row.column(C::Target), row.column(C::Offset),
                        row.column(C::CompressByte), row.column(C::UncompressByte)});
    return list;
}

std::vector<TreeNode> sisxExplorerTree(const QStringList &headerLines, const ExplorerFileList &files)
{
    constexpr quint32 kRoot = 0xFF0000, kLine = 0xF02FA0, kFile = 0xFF;
    std::vector<TreeNode> nodes;
    // Two roots, one node per header line and six per file (itself and five children): 3 lines and
    // 2 files make 17.
    nodes.reserve(2 + headerLines.size() + files.size() * 6);
    const QString header = QStringLiteral("header"), contents = QStringLiteral("siscont");
    nodes.push_back(colouredNode(header, {}, QStringLiteral("SIS Header"), kRoot, true));
    for (int n = 0; n < headerLines.size(); ++n)
        nodes.push_back(colouredNode(header + QString::number(n + 1), header, headerLines[n], kLine));
    nodes.push_back(colouredNode(contents, {}, QStringLiteral("SIS File Contents"), kRoot, true));
    for (std::size_t i = 0; i < files.size(); ++i) {
        const ExplorerFileRow &f = files[i];
        const QString key = QStringLiteral("fileno") + QString::number(i + 1);
        nodes.push_back(colouredNode(key, contents, QStringLiteral("File Index ") + QString::number(i + 1), kFile));
        // The table holds hexadecimal digits: lengths are shown in bytes as
        // every other size is, the offset marked as the hexadecimal it is.
        const QString compressed = decimalOfHex(f.compressedLength), uncompressed = decimalOfHex(f.uncompressedLength);
        // An empty offset stays empty, so that no bare "0x" is shown.
        const QString offset = f.offset.isEmpty() ? QString() : QStringLiteral("0x") + f.offset;
        const struct { const char *suffix, *label; const QString &value; quint32 colour; } children[] = {
            {"source", "Source: ", f.source, 0xF02FA0},
            {"target", "Target: ", f.target, 0xF0CF20},
            {"coml", "Compressed Length: ", compressed, 0x448F80},
            {"uncoml", "Uncompressed Length: ", uncompressed, 0x99AFC0},
            {"offset", "Offset: ", offset, 0x7822B0},
        };
        for (const auto &c : children)
            nodes.push_back(colouredNode(key + QLatin1String(c.suffix), key, QLatin1String(c.label) + c.value, c.colour));
    }
    return nodes;
}

} // namespace explorer
