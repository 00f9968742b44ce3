/*
 * Finds the table row that belongs to an entry's node text and turns it into the panel's values.
 * lookupFileInfo picks the table by platform: 1 searches the SISX rows by the quoted source path,
 * any other value searches the old-format rows by testing whether the node text contains their
 * fields. Either way the first row that matches is taken, and without one the result keeps found
 * false and row -1. Capabilities are passed on as tree and position pairs, which count into the
 * lists of capabilityTree.
 */
#include "mainwindow/FileInfo.h"

#include <optional>

namespace mainwindow {

namespace {

using sisx::SisxFileRow;

// The name after the folder. Extraction paths on this system use slashes,
// so a slash ends a folder as a backslash does.
QString fileNameOf(const QString &path)
{
    // lastIndexOf gives -1 for a missing separator, so a path without a folder starts at 0 and
    // comes back whole. In "a\b/c.txt" the later separator is at 3, which leaves "c.txt"; a path
    // ending in a separator gives an empty name.
    return path.mid(qMax(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/'))) + 1);
}

bool contains(const QString &text, const QString &part)
{
    return text.contains(part, Qt::CaseInsensitive);
}

struct TypeRule {
    std::vector<std::vector<const char *>> anyOf; // alternatives, each all of its texts
    const char *type;
    const char *option;
};

const std::vector<TypeRule> &typeRules()
{
    // The order matters because the first match wins: "FR,RI" also occurs in "FR,RI,RS" and
    // "FR,RI,RW", so it must stand after them or their second option would be lost. For the same
    // reason bare "FILETEXT" and "FT" follow their longer forms. The FILEMIME rules hold two texts
    // each, which may stand apart in the statement.
    static const std::vector<TypeRule> rules = {
        {{{"FR,RR,RW"}}, "FILERUN", "RUNREMOVE,RUNWAITEND"},
        {{{"FR,RB,RW"}}, "FILERUN", "RUNBOTH,RUNWAITEND"},
        {{{"FR,RI,RS"}}, "FILERUN", "RUNINSTALL,RUNSENDEND"},
        {{{"FR,RI,RW"}}, "FILERUN", "RUNINSTALL,RUNWAITEND"},
        {{{"FR,RI"}}, "FILERUN", "RUNINSTALL"},
        {{{"FT,TS"}, {"FT,TEXTSKIP"}, {"FILETEXT,TS"}, {"FILETEXT,TEXTSKIP"}}, "FILETEXT", "TEXTSKIP"},
        {{{"FT,TA"}, {"FT,TEXTABORT"}, {"FILETEXT,TA"}, {"FILETEXT,TEXTABORT"}}, "FILETEXT", "ABORT"},
        {{{"FT,TC"}, {"FT,TEXTCONTINUE"}, {"FILETEXT,TC"}, {"FILETEXT,TEXTCONTINUE"}}, "FILETEXT", "TEXTCONTINUE"},
        {{{"FT,TE"}, {"FT,TEXTEXIT"}, {"FILETEXT,TE"}, {"FILETEXT,TEXTEXIT"}}, "FILETEXT", "TEXTEXIT"},
        {{{"FILETEXT"}}, "FILETEXT", ""},
        {{{"FT"}}, "FILETEXT", ""},
        {{{",FM", ",RS"}}, "FILEMIME", "RUNSENDEND"},
        {{{",FM", ",RUNSENDEND"}}, "FILEMIME", "RUNSENDEND"},
        {{{",FILEMIME", ",RS"}}, "FILEMIME", "RUNSENDEND"},
        {{{",FILEMIME", ",RUNSENDEND"}}, "FILEMIME", "RUNSENDEND"},
        {{{",FM", ",RW"}}, "FILEMIME", "RUNWAITEND"},
        {{{",FM", ",RUNWAITEND"}}, "FILEMIME", "RUNWAITEND"},
        {{{",FILEMIME", ",RW"}}, "FILEMIME", "RUNWAITEND"},
        {{{",FILEMIME", ",RUNWAITEND"}}, "FILEMIME", "RUNWAITEND"},
    };
    return rules;
}

// The file an entry installs: the first quoted text of its statement (the
// source, or the first variant's of a language block).
QString sourceOf(const QString &t)
{
    const qsizetype open = t.indexOf(QLatin1Char('"'));
    const qsizetype close = open < 0 ? -1 : t.indexOf(QLatin1Char('"'), open + 1);
    // An unclosed or missing quote gives an empty source, which sisxRowOf answers with no row.
    return close < 0 ? QString() : t.mid(open + 1, close - open - 1);
}

// The row of the entry's own file: its source path, else the first row of
// its file name. A name that only ends another ("file1.txt" in
// "sub-file1.txt") is another file.
std::optional<std::size_t> sisxRowOf(const QString &t, const sisx::SisxFileTable &table)
{
    const QString source = sourceOf(t).trimmed();
    const QString name = fileNameOf(source);
    // An empty name would otherwise equal that of a row whose source is empty.
    if (name.isEmpty())
        return std::nullopt;
    // The full path is tried over the whole table before names are compared, so with rows
    // "x\a.txt" and "y\a.txt" the source "y\a.txt" takes the second row, not the first one of that
    // name.
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].column(SisxFileRow::Source).trimmed().compare(source, Qt::CaseInsensitive) == 0)
            return i;
    for (std::size_t i = 0; i < table.size(); ++i)
        if (fileNameOf(table[i].column(SisxFileRow::Source)).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return std::nullopt;
}

FileInfoValues lookupSisx(const QString &t, const sisx::SisxFileTable &table)
{
    FileInfoValues v;
    if (const std::optional<std::size_t> i = sisxRowOf(t, table)) {
        const SisxFileRow &row = table[*i];
        const QString name = fileNameOf(row.column(SisxFileRow::Source));
        v.found = true;
        v.row = int(*i);
        v.fileName = name;
        // The uid stays empty unless the target ends in lower-case ".exe".
        if (row.column(SisxFileRow::Target).trimmed().endsWith(QLatin1String(".exe"), Qt::CaseSensitive))
            v.uid = QStringLiteral("0x") + row.column(SisxFileRow::SecureId);
        // Hash and capability cells are reached by offset from Hash1 and Cap1, so those columns
        // must stay consecutive in SisxFileRow.
        for (int h = 0; h < 24; ++h)
            v.hash[h] = row.column(SisxFileRow::Hash1 + h);
        // A cell that is not empty counts as ticked, whatever its text; c is 1-based, as
        // capabilityNodeOfColumn expects.
        for (int c = 1; c <= 20; ++c)
            if (!row.column(SisxFileRow::Cap1 + c - 1).isEmpty())
                v.checks.push_back(capabilityNodeOfColumn(c));
        v.mime = row.column(SisxFileRow::Mime);
        v.hashAlgorithm = row.column(SisxFileRow::HashAlgorithm);
        v.original = hexToDecimal(row.column(SisxFileRow::UncompressByte));
        v.compressed = hexToDecimal(row.column(SisxFileRow::CompressByte));
        const TypeOption to = decodeTypeOption(t);
        v.type = to.type;
        v.option = to.option;
        return v;
    }
    return v;
}

FileInfoValues lookupLegacy(const QString &t, const std::vector<sis::legacy::FileListRow> &rows)
{
    FileInfoValues v;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const sis::legacy::FileListRow &r = rows[i];
        bool match = false;
        // A row with a source but no target matches by its uid or its type; with a target, both
        // type and target must occur in the node text. A row without a source never matches. The
        // uid is tested for empty first because every text contains the empty string.
        if (!r.original.isEmpty() && r.target.isEmpty())
            match = (!r.uid.isEmpty() && contains(t, r.uid)) || contains(t, r.type);
        else
            match = !r.original.isEmpty() && contains(t, r.type) && contains(t, r.target);
        if (!match)
            continue;
        v.found = true;
        v.row = int(i);
        v.fileName = fileNameOf(r.target.isEmpty() ? r.original : r.target);
        v.type = r.type;
        v.option = r.option;
        if (!r.ratio.isEmpty()) {
            // A ratio of "120 / 80" gives original "120" and compressed "80". Without a slash,
            // left(-1) returns the whole text as the original and compressed stays empty.
            const int slash = r.ratio.indexOf(QLatin1Char('/'));
            v.original = r.ratio.left(slash).trimmed();
            v.compressed = slash < 0 ? QString() : r.ratio.mid(slash + 1).trimmed();
        } else {
            v.original = QStringLiteral("..");
            v.compressed = r.multiSizes;
        }
        v.mime = r.mime;
        v.uid = r.uid;
        return v;
    }
    return v;
}

} // namespace

// The order of the nodes is part of the contract: capabilityNodeOfColumn refers to them by
// position, so inserting or moving one here means changing its numbers too. The lists are static,
// so the returned reference stays valid; another tree number gets an empty list.
const std::vector<CapabilityTreeNode> &capabilityTree(int tree)
{
    static const std::vector<CapabilityTreeNode> four = {
        {"cap", "User-Grantable Capabilities"}, {"ReadUserData", "ReadUserData"},
        {"WriteUserData", "WriteUserData"},     {"NetworkServices", "NetworkServices"},
        {"LocalServices", "LocalServices"},     {"UserEnvironment", "UserEnvironment"},
    };
    static const std::vector<CapabilityTreeNode> five = {
        {"capa", "Symbian Signed Capabilities"}, {"Location", "Location"},
        {"ReadDeviceData", "ReadDeviceData"},    {"WriteDeviceData", "WriteDeviceData"},
        {"PowerMgmt", "PowerMgmt"},              {"SurroundingsDD", "SurroundingsDD"},
        {"ProtServ", "ProtServ"},                {"TrustedUI", "TrustedUI"},
        {"SwEvent", "SwEvent"},
    };
    static const std::vector<CapabilityTreeNode> six = {
        {"capa", "Licensee/Platform Capabilities"}, {"DRM", "DRM (Manufacturer)"},
        {"TCB", "TCB (Manufacturer)"},              {"DiskAdmin", "DiskAdmin (Platform)"},
        {"AllFiles", "AllFiles (Platform)"},        {"CommDD", "CommDD (Platform)"},
        {"MultimediaDD", "MultimediaDD (Platform)"}, {"NetworkControl", "NetworkControl (Platform)"},
    };
    static const std::vector<CapabilityTreeNode> none;
    return tree == 4 ? four : tree == 5 ? five : tree == 6 ? six : none;
}

CapabilityNode capabilityNodeOfColumn(int capColumn)
{
    // Indexed by column minus 1. Column 14 reads nodes[13], {6, 5}, the fifth node of tree 6,
    // which is AllFiles. No column maps to position 1, the root. A column outside 1 to 20 gives
    // tree 0, position 0.
    static const CapabilityNode nodes[20] = {
        {4, 5}, {5, 2}, {4, 4}, {5, 5}, {5, 7}, {4, 2}, {5, 6}, {5, 9}, {4, 6}, {4, 3},
        {5, 3}, {5, 8}, {5, 4}, {6, 5}, {6, 6}, {6, 4}, {6, 2}, {6, 7}, {6, 8}, {6, 3},
    };
    return capColumn >= 1 && capColumn <= 20 ? nodes[capColumn - 1] : CapabilityNode{};
}

TypeOption decodeTypeOption(const QString &nodeText)
{
    QString s = nodeText;
    s.remove(QLatin1Char(' '));
    for (const TypeRule &rule : typeRules())
        for (const auto &all : rule.anyOf) {
            // Each text of an alternative must occur, in whatever order; one complete alternative
            // is enough for the rule.
            bool ok = true;
            for (const char *part : all)
                ok = ok && contains(s, QLatin1String(part));
            if (ok)
                return {QLatin1String(rule.type), QLatin1String(rule.option)};
        }
    return {QStringLiteral("FILE"), QString()};
}

QString hexToDecimal(const QString &hex)
{
    bool ok = false;
    // "1F4" becomes "500". A value too large for 64 bits fails the conversion as well and gives
    // "0".
    const qulonglong v = hex.trimmed().toULongLong(&ok, 16);
    return QString::number(ok ? v : 0);
}

FileInfoValues lookupFileInfo(const QString &nodeText, int TargetPlatform, const PackageTables &tables)
{
    return TargetPlatform == 1 ? lookupSisx(nodeText, tables.sisx) : lookupLegacy(nodeText, tables.legacy);
}

} // namespace mainwindow
