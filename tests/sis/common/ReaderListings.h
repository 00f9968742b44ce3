/*
 * Turns the result of a read into labelled plain text, one function for each reader, so that whole
 * results can be compared as strings. Both functions walk the result in a fixed order and write
 * through a text stream into one string, which they return. dumpListing can store such a text on
 * disk under a name derived from the input bytes. Labels, separators and order are part of the
 * compared text, so changing one makes earlier recorded listings differ even when the reader gives
 * the same values.
 */
#pragma once
// Everything a read of either SIS reader gives, as one text: two reads that
// list the same text gave the same rows, tables, scripts and outcome.

#include "sis/legacy/LegacySisReader.h"
#include "sis/sisx/SisxReader.h"

#include <QCryptographicHash>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTextStream>

namespace sislisting {

// With CV_DUMP_LISTINGS set to a folder, the reader tests record the
// listing of every writer-made file they read there, named after the input,
// so that two builds of a reader can be compared with diff -r.
inline void dumpListing(const QByteArray &key, const QString &listing)
{
    const QString dir = qEnvironmentVariable("CV_DUMP_LISTINGS");
    // An unset variable reads as empty too, so ordinary test runs write nothing.
    if (dir.isEmpty())
        return;
    // The name is the SHA-1 of the key as 40 hex digits, so two builds given the same input write
    // the same file name. Dumping the same key again into one folder replaces the earlier text.
    QFile f(dir + QLatin1Char('/') + QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex()) + QStringLiteral(".txt"));
    // A folder that cannot be written to is passed over silently; the dump never fails the calling
    // test.
    if (f.open(QIODevice::WriteOnly))
        f.write(listing.toUtf8());
}

inline QString legacyListing(const sis::legacy::LegacySisRead &r)
{
    using namespace sis::legacy;
    QString text;
    QTextStream out(&text);
    // The outcome is written as its number, so renumbering the enumerators changes the listing.
    // Brackets around texts keep empty values and blanks at either end visible.
    out << "outcome " << int(r.outcome) << " [" << r.message << "] [" << r.damageReason << "]"
        << " unknownVersion " << r.unknownVersion << " stub " << r.IsStubSis << " compressed " << r.blocksCompressed
        << " length " << r.FileLength << " base [" << r.SisBaseName << "]\n";
    const LegacyHeader &h = r.header;
    out << "header " << h.uid1 << ' ' << h.uid2 << ' ' << h.uid3 << ' ' << h.uid4 << ' ' << h.optionsWord << ' '
        << h.packageType << ' ' << h.release6 << ' ' << h.unicodeNames << '\n';
    // The order here fixes each text's place in the joined line, so a value that moves from one
    // field to another shows as a difference. Append or reorder only together with the recorded
    // listings.
    const QStringList texts = {h.SisAppUidText,          h.SisUid2Text,           h.SisUid3Text,
                               h.SisUidChecksumText,     h.SisCrcText,            h.SisMajorVersionText,
                               h.SisMinorVersionText,    h.SisVariantText,        h.SisOptionsText,
                               h.SisTypeText,            h.SisTypeLabel,          h.SisInstallFileCountText,
                               h.SisInstallDriveText,    h.SisVersionText,        h.SisInstallerVersionText,
                               h.SisInstalledSpaceText,  h.SisMaxInstallSpaceText, h.SisCertYearText,
                               h.SisCertMonthText,       h.SisCertDayText,        h.SisCertHourText,
                               h.SisCertMinuteText,      h.SisCertSecondText};
    out << "texts [" << texts.join(QStringLiteral("][")) << "]\n";
    out << "counts " << h.SisLanguageCount << ' ' << h.PackageFileCount << ' ' << h.SisRequisiteCount << ' '
        << h.SisCapabilityCount << ' ' << h.SisCertificateCount << '\n';
    // Offsets are listed beside the decoded rows, so a reader that finds the same rows at other
    // positions still differs.
    out << "offsets " << h.LanguagesOffset << ' ' << h.FilesOffset << ' ' << h.RequisitesOffset << ' '
        << h.CertificatesOffset << ' ' << h.ComponentNamesOffset << ' ' << h.SignatureOffset << ' '
        << h.CapabilitiesOffset << '\n';
    for (const LanguageRow &l : r.SisLanguageTable)
        out << "language " << l.number << ' ' << l.code << ' ' << l.name << '\n';
    out << "components [" << r.SisComponentNames.join(QStringLiteral("][")) << "]\n";
    out << "requisites [" << r.SisRequisiteLines.join(QStringLiteral("][")) << "]\n";
    out << "capabilities [" << r.SisCapabilityLine << "] package [" << r.packageName << "]\n";
    for (const InfoRow &row : r.PackageInfoRows)
        out << "info " << row.label << ": " << row.value << '\n';
    for (const InfoRow &row : r.PackageOffsetRows)
        out << "offset " << row.label << ": " << row.value << '\n';
    for (const InfoRow &row : r.PackageNameRows)
        out << "name " << row.label << ": " << row.value << '\n';
    // Tabs separate the columns because names and details may hold blanks; an empty column still
    // leaves its tab, so later columns keep their place.
    for (const FileListRow &f : r.fileList) {
        out << "file " << f.original << '\t' << f.target << '\t' << f.type << '\t' << f.option << '\t' << f.ratio << '\t'
            << f.mime << '\t' << f.uid << '\t' << f.multiSizes << '\t' << f.offset << '\t' << f.recordType << '\t'
            << f.kind << '\t' << f.details << '\n';
    }
    for (const StoredBlockRow &b : r.storedBlocks) {
        out << "block " << b.name << '\t' << b.uncompress << '\t' << b.compress << '\t' << b.offset << '\t' << b.length
            << '\t' << b.index << '\t' << b.outsideFile << '\n';
    }
    for (const QString &row : r.scriptBodyRows)
        out << "body " << row << '\n';
    out << "recordAreaEnd " << r.recordAreaEnd << " options " << r.OptionListCount << '\n';
    // Each option gets a line of its own, with its names side by side in brackets.
    for (const QStringList &names : r.OptionNames)
        out << "option [" << names.join(QStringLiteral("][")) << "]\n";
    out << "counts " << r.ExtractableFileCount << ' ' << r.SisRemoveFileCount << ' ' << r.SisTextFileCount << ' '
        << r.SisEmbeddedSisCount << ' ' << r.LanguageBlockCount << '\n';
    // Works on a copy, since replace changes the string in place and r is const. The marker makes
    // line ends comparable by eye: "a\r\nb\nc" lists as a<CRLF>, b and c on three lines, so a bare
    // line feed is told from a full pair.
    out << "script\n" << QString(r.RebuiltScript).replace(QStringLiteral("\r\n"), QStringLiteral("<CRLF>\n")) << '\n';
    // Flushed before the string is returned, so nothing can remain in the stream's buffer.
    out.flush();
    return text;
}

inline QString sisxListing(const sisx::SisxReadResult &r)
{
    using namespace sisx;
    QString text;
    QTextStream out(&text);
    // Takes its text by value for the same reason: the result being listed must stay unchanged.
    auto crlf = [](QString s) { return s.replace(QStringLiteral("\r\n"), QStringLiteral("<CRLF>\n")); };
    out << "outcome " << int(r.outcome) << " [" << r.damage << "]\n";
    for (const QString &w : r.warnings)
        out << "warning " << w << '\n';
    for (const SisxMessage &m : r.messages)
        out << "message " << int(m.icon) << ' ' << m.text << '\n';
    for (const QString &l : r.headerLines)
        out << "header " << l << '\n';
    // Script lines can hold line breaks themselves, so they go through crlf as well.
    for (const QString &l : r.scriptLines)
        out << "line " << crlf(l) << '\n';
    for (const SisxFileRow &row : r.fileTable) {
        QStringList cols;
        // Runs to kColumnCount, so a column added to the row type is listed without a change here.
        for (int c = 0; c < SisxFileRow::kColumnCount; ++c)
            cols << row.column(c);
        out << "row " << cols.join(QLatin1Char('|')) << " shared " << row.sharedWith << '\n';
    }
    // tabScripts sets how many packages are listed. The other lists are read with value(i), which
    // gives an empty text where a list is shorter, so a mismatch shows as [] instead of stopping
    // the test.
    for (int i = 0; i < r.tabScripts.size(); ++i) {
        out << "package " << i << " [" << r.packageNames.value(i) << "] [" << r.packageUids.value(i) << "] ["
            << r.tabCaptions.value(i) << "]\n"
            << crlf(r.tabScripts[i]) << '\n';
    }
    for (const SisxPackageNode &n : r.packageTree) {
        // Package and parent numbers are written with the depth, so a changed nesting shows even
        // when names and order stay the same.
        out << "node " << n.package << ' ' << n.parent << ' ' << n.name << ' ' << n.uid << ' ' << n.depth << ' '
            << n.dataIndex << ' ' << n.dataUnit << '\n';
    }
    // The two long texts come under headings of their own, which shows which of them a differing
    // line belongs to.
    out << "explore\n" << crlf(r.exploreText) << "\nrebuilt\n" << crlf(r.rebuiltScript) << '\n';
    out << "values " << r.embeddedComponentsFolder << ' ' << r.isBareController << ' ' << r.isStubSis << ' '
        << r.sisxPackageCount << ' ' << r.packageFileCount << ' ' << r.extractableFileCount << ' '
        << r.sisInstallFileCountText << ' ' << r.targetPlatform << ' ' << r.openedSisPath << ' ' << r.sisBaseName
        << ' ' << r.packageBaseName << '\n';
    out.flush();
    return text;
}

} // namespace sislisting
