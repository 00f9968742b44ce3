// Prints what the reader makes of a Symbian 9 SIS file: outcome, header
// lines, the rebuilt script of every package and the file table.
//
//   sisx_print [--explore] [--extpath DIR] [--style N] file.sis

#include "sis/sisx/SisxReader.h"

#include <QCoreApplication>
#include <QTextStream>

// Turns the arguments into a SisxReadInput and a path, opens the file once, and prints the result
// to standard output section by section, from the outcome down to the file table. No section
// depends on the outcome, so a damaged file still shows whatever the reader filled in. The exit
// code is 2 without a path and 0 otherwise, so a caller has to look at the outcome line to tell a
// failed read.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    sisx::SisxReadInput in;
    QString path;
    const QStringList args = app.arguments().mid(1);
    // An option's value is consumed by the extra ++i; of several file names the last one counts.
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--explore"))
            in.explore = true;
        else if (args[i] == QLatin1String("--extpath") && i + 1 < args.size())
            in.extPath = args[++i];
        else if (args[i] == QLatin1String("--style") && i + 1 < args.size())
            in.sourceNameStyle = args[++i].toInt();
        else
            path = args[i];
    }
    QTextStream out(stdout);
    if (path.isEmpty()) {
        out << "usage: sisx_print [--explore] [--extpath DIR] [--style N] file.sis\n";
        return 2;
    }
    const sisx::SisxReadResult r = sisx::openSisxFile(path, in);
    // Indexed by the numeric value of the outcome, so the strings must stay in the enum's order.
    static const char *const outcomes[] = {"read", "damaged", "not a SIS file", "cannot be opened"};
    out << "outcome: " << outcomes[int(r.outcome)] << "\n";
    if (!r.damage.isEmpty())
        out << "damage: " << r.damage << "\n";
    for (const QString &w : r.warnings)
        out << "warning: " << w << "\n";
    for (const auto &m : r.messages)
        out << "message: " << m.text << "\n";
    out << "\n-- header lines\n";
    for (const QString &l : r.headerLines)
        out << l << "\n";
    // The scripts set the number of packages; value(i) gives a default where the names or UIDs are
    // fewer.
    for (int i = 0; i < r.tabScripts.size(); ++i) {
        out << "\n-- package " << i << " " << r.packageNames.value(i) << " (0x" << r.packageUids.value(i) << ")\n";
        QString s = r.tabScripts[i];
        s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        out << s << "\n";
    }
    out << "\n-- package tree\n";
    for (const auto &n : r.packageTree)
        out << "node package=" << n.package << " parent=" << n.parent << " depth=" << n.depth << " unit="
            << n.dataUnit << " " << n.name << "\n";
    out << "\n-- file table (" << r.fileTable.size() << " rows)\n";
    for (const auto &row : r.fileTable) {
        QStringList cols;
        for (int c = 0; c < sisx::SisxFileRow::kColumnCount; ++c) {
            const QString v = row.column(c);
            // The capability columns are shown by name below: "cap3" is
            // the table's third column, not bit 3.
            const bool hash = c >= sisx::SisxFileRow::Hash1 && c < sisx::SisxFileRow::Hash1 + 24;
            const bool cap = c >= sisx::SisxFileRow::Cap1 && c < sisx::SisxFileRow::Cap1 + 20;
            // Empty cells and the 24 hash columns are left out, so rows differ in length and each
            // cell carries its caption.
            if (!v.isEmpty() && !hash && !cap)
                cols << sisx::SisxFileRow::caption(c) + QLatin1Char('=') + v;
        }
        // Padded to eight hex digits: a mask of 0x13 ends in "(0x00000013)".
        if (row.capabilities != 0)
            cols << QStringLiteral("capabilities=") + row.capabilityNames().join(QLatin1Char(' '))
                        + QStringLiteral(" (0x%1)").arg(row.capabilities, 8, 16, QLatin1Char('0'));
        out << cols.join(QLatin1String(" | ")) << "\n";
    }
    return 0;
}
