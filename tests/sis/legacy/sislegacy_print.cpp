// Prints what the old-format reader makes of a SIS file: the outcome, the
// information rows, the file table, the stored blocks and the rebuilt script.
// Usage: sislegacy_print FILE [OUTPUT_FOLDER] [--stored-sources]

#include "sis/legacy/LegacySisReader.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTextStream>

using namespace sis::legacy;

// Exits with 0 when the package was read, 1 for any other outcome and 2 when no file is named.
// Every section is printed whatever the outcome, so a failed read still shows the rows it left in
// the result.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    ReadOptions options;
    options.outputFolder = QStringLiteral("/tmp/out/");
    // Taking the flag out of the list lets it stand anywhere on the command line, and leaves the
    // file at index 0 and the folder at index 1.
    if (args.removeAll(QStringLiteral("--stored-sources")) > 0)
        options.UseExtractPathSources = false;
    if (args.isEmpty()) {
        QTextStream(stderr) << "usage: sislegacy_print FILE [OUTPUT_FOLDER] [--stored-sources]\n";
        return 2;
    }
    if (args.size() > 1)
        options.outputFolder = args.at(1);
    const LegacySisRead r = openLegacySisFile(args.at(0), options);
    QTextStream out(stdout);
    // Indexed by the numeric value of the outcome, so the strings must keep the order of the
    // enumerators, and a new outcome needs its string here.
    static const char *const outcomes[] = {"read", "damaged", "not old format", "invalid"};
    out << "outcome: " << outcomes[int(r.outcome)];
    if (!r.damageReason.isEmpty())
        out << " (" << r.damageReason << ")";
    out << "\n";
    if (r.unknownVersion)
        out << kUnknownVersionMessage << "\n";
    out << "stub: " << (r.IsStubSis ? "yes" : "no") << ", compressed blocks: " << (r.blocksCompressed ? "yes" : "no")
        << "\n\n[information]\n";
    for (const InfoRow &row : r.PackageInfoRows)
        out << row.label << ": " << row.value << "\n";
    for (const InfoRow &row : r.PackageOffsetRows)
        out << row.label << ": " << row.value << "\n";
    // Name rows print value first and label second, the reverse of the two loops above.
    for (const InfoRow &row : r.PackageNameRows)
        out << row.value << ": " << row.label << "\n";
    out << "\n[files]\n";
    int i = 0;
    for (const FileListRow &f : r.fileList) {
        // The counter is raised before printing, so file numbers start at 1.
        out << ++i << "\t" << f.original << "\t" << f.target << "\t" << f.type << "\t" << f.option << "\t" << f.ratio
            << "\t" << f.mime << "\t" << f.uid << "\t" << f.multiSizes << "\t" << f.offset << "\n";
    }
    out << "\n[stored blocks]\n";
    for (const StoredBlockRow &b : r.storedBlocks) {
        out << b.name << "\t" << b.uncompress << "\t" << b.compress << "\t" << b.offset << "\t" << b.length << "\t"
            << b.index << (b.outsideFile ? "\toutside the file" : "") << "\n";
    }
    // replace() changes the string it is called on, so it works on a copy of the const result.
    out << "\n[script]\n" << QString(r.RebuiltScript).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return r.outcome == ReadOutcome::Read ? 0 : 1;
}
