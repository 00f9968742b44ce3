/*
 * Decodes an old-format SIS file into header fields, listing rows, stored-block rows and a rebuilt
 * package script. readLegacySis tests UID3 and gives the source to one Reader, whose run reads the
 * header and its blocks, walks the records, then adds the summary and the script body. Languages,
 * names, requisites, options and statements are reversed on the way, as the file holds them back
 * to front. The header must come first, since record sizes and text decoding depend on its
 * language count, release and Unicode flag. The first failure sets the reason, and rows made
 * before it stay in the result.
 */
#include "sis/legacy/LegacySisReader.h"

#include "sis/common/ConditionPrinter.h"
#include "sis/common/PathSanitizer.h"
#include "sis/common/SisText.h"
#include "sis/legacy/ByteCursor.h"
#include "pkg/parsers/LanguageTables.h"
#include "sis/legacy/LanguageLookup.h"

#include <QFileInfo>
#include <QSet>

namespace sis::legacy {

namespace {

using Kind = ConditionNode::Kind;

constexpr qint64 kHeaderSize = 68;          // every release
constexpr qint64 kRelease6FieldsEnd = 84;   // signature, capabilities, two space words
const QString kCrLf = QStringLiteral("\r\n");
const QString kRelease5Text = QStringLiteral("EPOC relese 3,4 or 5");
const QString kRelease6Text = QStringLiteral("EPOC relese 6");

QString hex8(quint32 v)
{
    return sis::fixedHex(v, 8);
}

QString hex4(quint32 v)
{
    return sis::fixedHex(v, 4);
}

// Not padded, unlike hex8, and the "0x" is added apart from the digits so that its x stays lower
// case: 172 gives "0xAC".
QString hexShort(quint32 v)
{
    return QStringLiteral("0x") + QString::number(v, 16).toUpper();
}

QString quoted(const QString &s)
{
    return QLatin1Char('"') + s + QLatin1Char('"');
}

QString dec(quint64 v)
{
    return QString::number(v);
}

// A value above 2^31 written as the negative number it stands for.
QString signedDec(quint32 v)
{
    // The comparison is strict: 0xFFFFFFFF gives "-1", while 0x80000000 itself stays "2147483648".
    if (v > 0x80000000u)
        return QString::number(qint64(v) - 4294967296LL);
    return QString::number(v);
}

// Serves one read. It writes straight into the caller's result and keeps references to the source,
// the options and that result, so all three must outlive it. Rows are appended and never cleared,
// so a second run would list them twice.
class Reader {
public:
    Reader(ByteSource &source, const ReadOptions &options, LegacySisRead &out)
        : m_view(source), m_opt(options), m_r(out), m_h(out.header)
    {
    }

    void run();

private:
    // Keeps the first reason: once the outcome is Damaged, later calls change nothing. It returns
    // false in every case, so a check can end in "return fail(...)".
    bool fail(const QString &reason)
    {
        if (m_r.outcome != ReadOutcome::Damaged) {
            m_r.outcome = ReadOutcome::Damaged;
            m_r.message = kDamagedMessage;
            m_r.damageReason = reason;
        }
        return false;
    }
    bool u16(qint64 pos, quint32 &v, const char *what)
    {
        return m_view.u16(pos, v) || fail(QStringLiteral("%1 at %2 lies past the end of the file").arg(QLatin1String(what)).arg(pos));
    }
    // A failed read marks the file damaged and names the field and its position, which a bare
    // m_view.u32 would not do. The bare form stands where a fits or size check has already covered
    // the field.
    bool u32(qint64 pos, quint32 &v, const char *what)
    {
        return m_view.u32(pos, v) || fail(QStringLiteral("%1 at %2 lies past the end of the file").arg(QLatin1String(what)).arg(pos));
    }
    bool fits(qint64 pos, quint64 len, const char *what)
    {
        // The length is compared unsigned first, so a huge value is refused before the cast to
        // qint64 could make it negative.
        if (len <= quint64(m_view.size()) && m_view.holds(pos, qint64(len)))
            return true;
        return fail(QStringLiteral("%1 at %2 (%3 bytes) does not fit the file").arg(QLatin1String(what)).arg(pos).arg(len));
    }
    // A name given by its length and position (the length stored at
    // lenField); out of range gives "", and is noted.
    QString name(quint32 len, quint32 pos, qint64 lenField, bool wide)
    {
        // A stray name is only noted and the read goes on, since the outcome is left alone. The
        // note keeps the first stray field, which may already be the signature offset from
        // readHeader. A name of length 0 is not judged, wherever it points.
        if (len != 0 && !m_view.holds(pos, len) && m_r.fieldOutsideFile.isEmpty())
            m_r.fieldOutsideFile = QStringLiteral("a name of %1 bytes at %2 (its length stored at %3) runs past "
                                                  "the end of the file")
                                       .arg(len)
                                       .arg(pos)
                                       .arg(lenField);
        return m_view.text(pos, len, wide);
    }
    QString name(quint32 len, quint32 pos, qint64 lenField) { return name(len, pos, lenField, m_h.unicodeNames); }
    // Takes the two field positions separately because the blocks with a name per language store
    // all lengths first and all positions after them. If either field cannot be read the name is
    // "" and nothing is noted.
    QString nameAt(qint64 lenField, qint64 posField)
    {
        quint32 len = 0, pos = 0;
        if (!m_view.u32(lenField, len) || !m_view.u32(posField, pos))
            return {};
        return name(len, pos, lenField);
    }

    bool readHeader();
    bool readLanguages();
    bool readRequisites();
    bool readComponentNames();
    bool readCapabilities();
    void writeHeaderLines();
    void addHeaderRows();
    bool walk();
    bool readCondition(qint64 &c, quint32 type);
    bool readOptionList(qint64 &c);
    bool readFileRecord(qint64 &c, quint32 type);
    ConditionNode node(qint64 &p, qint64 end, int depth);
    void addSummaryRows();
    void composeScript();
    QString blockRoot() const;
    // A block's name in the one-folder layout, distinct from the names of
    // the blocks before it that store data.
    QString flatName(const QString &relative, bool stored);

    ByteView m_view;
    const ReadOptions &m_opt;
    LegacySisRead &m_r;
    // The one-folder layout's names taken so far, case folded: the phone's
    // and many PCs' file systems take two names of one spelling for one.
    QSet<QString> m_flatNames;
    LegacyHeader &m_h;
    // Kept as a number beside its text form, for the stub test and for deciding whether the
    // "Executed PKG Line" row is shown.
    quint32 m_installFiles = 0;
    // Stays 0 for releases 3 to 5, whose headers have no such field, so 0 means an empty
    // installation only together with release6.
    quint32 m_installedSpace = 0;
    // node can only return a node, so it reports excess depth here; readCondition clears the flag
    // before each expression and tests it afterwards.
    bool m_exprTooDeep = false;
};

// The order counts: readHeader sets the first lines of the script and composeScript appends the
// body to them. A header failure ends the run without rows. A failure in walk does not: the
// summary and the script then cover the records read so far, with the outcome already Damaged.
void Reader::run()
{
    m_r.outcome = ReadOutcome::Read;
    if (!readHeader())
        return;
    addHeaderRows();
    const bool walked = walk();
    addSummaryRows();
    composeScript();
    (void)walked;
}

// Reads the fixed fields by byte position, then follows the stored offsets to the certificate,
// language, requisite, name and capability blocks. Most single reads ignore their result, because
// a size check ahead of them covers the bytes: 68 for every file, 84 for release 6, and fits for
// each block.
bool Reader::readHeader()
{
    if (m_view.size() < kHeaderSize)
        return fail(QStringLiteral("the header is cut short"));
    quint32 v = 0;
    m_view.u32(0, m_h.uid1);
    m_view.u32(4, m_h.uid2);
    m_view.u32(8, m_h.uid3);
    m_view.u32(12, m_h.uid4);
    m_h.SisAppUidText = QStringLiteral("0x") + hex8(m_h.uid1);
    m_h.SisUid2Text = QStringLiteral("0x") + hex8(m_h.uid2);
    m_h.SisUid3Text = QStringLiteral("0x") + hex8(m_h.uid3);
    m_h.SisUidChecksumText = QStringLiteral("0x") + hex8(m_h.uid4);
    m_view.u16(16, v);
    m_h.SisCrcText = QStringLiteral("0x") + hex4(v);

    m_view.u16(26, m_installFiles);
    m_h.SisInstallFileCountText = dec(m_installFiles);
    // The drive is stored as a character code, so 0x43 gives "C". 0 gives an empty text, which
    // makes addHeaderRows leave the row out.
    m_view.u16(28, v);
    m_h.SisInstallDriveText = v ? QString(QChar(char16_t(v))) : QString();

    m_view.u32(32, v);
    m_h.SisInstallerVersionText = dec(v);
    // Other values stay as the plain number. This text is for display only and does not choose the
    // layout.
    if (v == 68 || v == 100)
        m_h.SisInstallerVersionText = kRelease5Text;
    else if (v == 200)
        m_h.SisInstallerVersionText = kRelease6Text;

    // UID2 decides the layout for the rest of the read: with release6 set, the header has its
    // longer form, capabilities are read and file records carry original lengths and a MIME field.
    if (m_h.uid2 == kUid2Release6) {
        m_h.release6 = true;
        m_h.SisVersionText = kRelease6Text;
    } else if (m_h.uid2 == kUid2Release5) {
        m_h.SisVersionText = kRelease5Text;
    } else {
        // Read as release 3 to 5; the caller tells the user.
        m_r.unknownVersion = true;
    }
    if (m_h.release6) {
        if (m_view.size() < kRelease6FieldsEnd)
            return fail(QStringLiteral("the release 6 header is cut short"));
        m_view.u32(68, m_h.SignatureOffset);
        m_view.u32(72, m_h.CapabilitiesOffset);
        // Only noted, not failed: the reader takes nothing from the signature block, so the rest
        // of the listing does not depend on it.
        if (m_h.SignatureOffset > m_view.size())
            m_r.fieldOutsideFile = QStringLiteral("the signature block at %1 lies past the end of the file")
                                       .arg(m_h.SignatureOffset);
        m_view.u32(76, m_installedSpace);
        m_h.SisInstalledSpaceText = dec(m_installedSpace);
        m_view.u32(80, v);
        m_h.SisMaxInstallSpaceText = dec(v);
    }

    m_view.u32(60, m_h.CertificatesOffset);
    // 0 means that there is no block, and the count and time texts keep their initial values.
    if (m_h.CertificatesOffset != 0) {
        // The 14 bytes are six 16-bit date and time parts, then the 16-bit certificate count at
        // +12.
        if (!fits(m_h.CertificatesOffset, 14, "certificates block"))
            return false;
        QString *texts[] = {&m_h.SisCertYearText, &m_h.SisCertMonthText, &m_h.SisCertDayText,
                            &m_h.SisCertHourText, &m_h.SisCertMinuteText, &m_h.SisCertSecondText};
        for (int i = 0; i < 6; ++i) {
            m_view.u16(m_h.CertificatesOffset + 2 * i, v);
            *texts[i] = dec(v);
        }
        m_view.u16(m_h.CertificatesOffset + 12, m_h.SisCertificateCount);
    }

    m_view.u16(40, v);
    m_h.SisMajorVersionText = dec(v);
    m_view.u16(42, v);
    m_h.SisMinorVersionText = dec(v);
    m_view.u32(44, v);
    m_h.SisVariantText = dec(v);
    // These counts and offsets, and unicodeNames further down, must be set before the block
    // readers are called: they size the blocks and decide whether a name is decoded as UTF-16LE or
    // one byte a character.
    m_view.u16(20, m_h.PackageFileCount);
    m_view.u16(18, m_h.SisLanguageCount);
    m_view.u16(22, m_h.SisRequisiteCount);
    m_view.u16(30, m_h.SisCapabilityCount);
    m_view.u32(48, m_h.LanguagesOffset);
    m_view.u32(52, m_h.FilesOffset);
    m_view.u32(56, m_h.RequisitesOffset);
    m_view.u32(64, m_h.ComponentNamesOffset);

    // Only a release 6 file records installed space, so only it can be a stub.
    m_r.IsStubSis = m_h.release6 && m_installFiles == m_h.PackageFileCount && m_installedSpace == 0;

    m_view.u16(36, m_h.optionsWord);
    m_h.unicodeNames = (m_h.optionsWord & 0x0001) != 0;
    m_h.SisOptionsText = optionWordsText(m_h.optionsWord);
    // Release 6 stores its blocks deflated unless the no-compress option is set.
    m_r.blocksCompressed = m_h.release6 && (m_h.optionsWord & 0x0008) == 0;
    m_r.extractAllToOne = m_opt.extractAllToOne;

    m_view.u16(38, m_h.packageType);
    static const char *const typeTexts[] = {"TYPE=SISAPP", "TYPE=SISSYSTEM", "TYPE=SISOPTION",
                                            "TYPE=SISCONFIG", "TYPE=SISPATCH", "TYPE=SU"};
    static const char *const typeLabels[] = {"SIS App", "SIS System", "SIS Option", "SIS Config", "SIS Patch", ""};
    // A value above 5 leaves both texts unset; 5 has a script text but an empty label.
    if (m_h.packageType <= 5) {
        m_h.SisTypeText = QLatin1String(typeTexts[m_h.packageType]);
        m_h.SisTypeLabel = QLatin1String(typeLabels[m_h.packageType]);
    }

    // The chain stops at the first block that fails, and then neither script lines nor information
    // rows are made.
    if (!readLanguages() || !readRequisites() || !readComponentNames() || !readCapabilities())
        return false;
    writeHeaderLines();
    return true;
}

// Fills the table in reverse of the stored order. Names are reversed in the same way by the other
// readers, so one index means one language throughout, and readFileRecord relies on the table
// having SisLanguageCount rows.
bool Reader::readLanguages()
{
    const quint32 n = m_h.SisLanguageCount;
    if (n == 0)
        return true;
    if (!fits(m_h.LanguagesOffset, 2ull * n, "languages block"))
        return false;
    m_r.SisLanguageTable.reserve(n);
    for (quint32 i = 0; i < n; ++i) {
        quint32 number = 0;
        // With n = 3, rows 0, 1 and 2 read the words at +4, +2 and +0.
        m_view.u16(m_h.LanguagesOffset + 2ull * (n - 1 - i), number);
        LanguageRow row;
        row.number = number;
        row.code = languageCodeOf(QString::number(number));
        // A number without a code is still looked up, by what languageNameCode gives for it, while
        // row.code stays empty.
        row.name = languageNameOf(row.code.isEmpty() ? cv::parsers::languageNameCode(int(number)) : row.code);
        m_r.SisLanguageTable.push_back(row);
    }
    return true;
}

bool Reader::readRequisites()
{
    const quint32 count = m_h.SisRequisiteCount;
    const quint32 n = m_h.SisLanguageCount;
    // A record is a UID (4 bytes), major and minor version (2 each) and variant (4), then n name
    // lengths and n name positions. With two languages that makes 28 bytes.
    const quint64 recordSize = 12ull + 8ull * n;
    if (count == 0)
        return true;
    // Both counts come from 16-bit fields, so the 64-bit product cannot overflow. Having checked
    // the whole block here, the loop reads its fields without further tests.
    if (!fits(m_h.RequisitesOffset, recordSize * count, "requisites block"))
        return false;
    QStringList lines;
    qint64 c = m_h.RequisitesOffset;
    for (quint32 r = 0; r < count; ++r) {
        quint32 uid = 0, major = 0, minor = 0, variant = 0;
        m_view.u32(c, uid);
        m_view.u16(c + 4, major);
        m_view.u16(c + 6, minor);
        m_view.u32(c + 8, variant);
        QString line = QStringLiteral("(0x") + hex8(uid) + QStringLiteral("), ") + dec(major) + QStringLiteral(", ")
                       + dec(minor) + QStringLiteral(", ") + dec(variant) + QStringLiteral(", {");
        c += 12;
        QStringList names;
        // The position belonging to a length lies 4 * n bytes after it. Prepending turns the
        // stored order into that of the language table.
        for (quint32 i = 0; i < n; ++i)
            names.prepend(quoted(nameAt(c + 4ll * i, c + 4ll * n + 4ll * i)));
        line += names.join(QStringLiteral(", ")) + QLatin1Char('}');
        lines.prepend(line);
        c += 8ll * n;
    }
    m_r.SisRequisiteLines = lines;
    return true;
}

bool Reader::readComponentNames()
{
    const quint32 n = m_h.SisLanguageCount;
    if (n == 0)
        return true;
    // Each language takes 8 bytes: a length in the first half of the block and a position in the
    // second.
    if (!fits(m_h.ComponentNamesOffset, 8ull * n, "component-name block"))
        return false;
    const qint64 base = m_h.ComponentNamesOffset;
    QStringList names;
    for (quint32 i = 0; i < n; ++i) {
        const QString nm = nameAt(base + 4ll * i, base + 4ll * n + 4ll * i);
        names.prepend(nm);
        // Takes the first name in stored order that is not empty, which is the last such name in
        // the reversed list. If all are empty, so is packageName.
        if (m_r.packageName.isEmpty())
            m_r.packageName = nm;
    }
    m_r.SisComponentNames = names;
    return true;
}

bool Reader::readCapabilities()
{
    const quint32 k = m_h.SisCapabilityCount;
    // Only release 6 headers point to a capabilities block.
    if (!m_h.release6 || k == 0)
        return true;
    // All keys come first and all values after them: with three capabilities the first key is at
    // +0 and its value at +12.
    if (!fits(m_h.CapabilitiesOffset, 8ull * k, "capabilities block"))
        return false;
    QStringList pairs;
    // Unlike names and languages, the pairs keep their stored order.
    for (quint32 i = 0; i < k; ++i) {
        quint32 key = 0, value = 0;
        m_view.u32(m_h.CapabilitiesOffset + 4ll * i, key);
        m_view.u32(m_h.CapabilitiesOffset + 4ll * k + 4ll * i, value);
        pairs << dec(key) + QLatin1Char('=') + signedDec(value);
    }
    m_r.SisCapabilityLine = QStringLiteral("+(") + pairs.join(QStringLiteral(", ")) + QLatin1Char(')');
    return true;
}

// Writes the language line, the package line, the requisites and the capabilities, in that order.
// It assigns RebuiltScript rather than appending, so it must run before composeScript and after
// the block readers have filled their lists.
void Reader::writeHeaderLines()
{
    QStringList codes;
    // The number is passed, not row.code, which is empty for a language without a code.
    for (const LanguageRow &row : m_r.SisLanguageTable)
        codes << cv::parsers::languagesLineItem(row.number);
    QString script = QLatin1Char('&') + codes.join(QStringLiteral(", ")) + kCrLf;

    QStringList names;
    for (const QString &n : m_r.SisComponentNames)
        names << quoted(n);
    QString header = QStringLiteral("#{") + names.join(QStringLiteral(", ")) + QStringLiteral("}, (") + m_h.SisAppUidText
                     + QStringLiteral("), ") + m_h.SisMajorVersionText + QStringLiteral(", ") + m_h.SisMinorVersionText
                     + QStringLiteral(", ") + m_h.SisVariantText;
    // No options item at all when the package sets none of the words.
    if (!m_h.SisOptionsText.isEmpty())
        header += QStringLiteral(", ") + m_h.SisOptionsText;
    header += QStringLiteral(", ") + m_h.SisTypeText;
    script += header + kCrLf;
    for (const QString &line : m_r.SisRequisiteLines)
        script += line + kCrLf;
    if (m_h.SisCapabilityCount != 0 && !m_r.SisCapabilityLine.isEmpty())
        script += m_r.SisCapabilityLine + kCrLf;
    m_r.RebuiltScript = script;
}

// Returns the label and hands the value back through the reference, because the unit chosen for
// the value decides how the label ends: "2048" gives "2.0" with "(Kbytes)", "500" stays as it is
// with "(bytes)".
QString sizeRow(const QString &label, const QString &text, QString &value)
{
    bool kb = false;
    value = sizeRowValue(text, &kb);
    return label + (kb ? QStringLiteral("(Kbytes)") : QStringLiteral("(bytes)"));
}

void Reader::addHeaderRows()
{
    auto &rows = m_r.PackageInfoRows;
    auto add = [&rows](const QString &label, const QString &value) { rows.push_back({label, value}); };
    add(QStringLiteral("App UID"), m_h.SisAppUidText);
    add(QStringLiteral("UID2"), m_h.SisUid2Text);
    add(QStringLiteral("UID3"), m_h.SisUid3Text);
    add(QStringLiteral("Calculated CheckSum"), m_h.SisUidChecksumText);
    add(QStringLiteral("CheckSum"), m_h.SisCrcText);
    add(QStringLiteral("Major Version"), m_h.SisMajorVersionText);
    add(QStringLiteral("Minor Version"), m_h.SisMinorVersionText);
    add(QStringLiteral("Built Number"), m_h.SisVariantText);
    add(QStringLiteral("SIS Type"), m_h.SisTypeLabel);
    add(QStringLiteral("SIS Option"), m_h.SisOptionsText);
    add(QStringLiteral("Total PKG Line"), dec(m_h.PackageFileCount));
    if (m_installFiles != 0)
        add(QStringLiteral("Executed PKG Line"), m_h.SisInstallFileCountText);
    add(QStringLiteral("Requisite"), dec(m_h.SisRequisiteCount));
    add(QStringLiteral("Language"), dec(m_h.SisLanguageCount));
    // TargetPlatform changes the label alone; the count is the same header field either way.
    add(m_opt.TargetPlatform != 0 ? QStringLiteral("Properties") : QStringLiteral("Capabilities"),
        dec(m_h.SisCapabilityCount));
    add(QStringLiteral("Certificates"), dec(m_h.SisCertificateCount));
    if (m_h.CertificatesOffset != 0) {
        add(QStringLiteral("Certificate Time Stamp"), certificateTimeStamp(m_h));
    }
    if (!m_h.SisInstallDriveText.isEmpty())
        add(QStringLiteral("Installation Drive"), m_h.SisInstallDriveText);
    add(QStringLiteral("SIS Version"), m_h.SisVersionText);
    add(QStringLiteral("Installer Version"), m_h.SisInstallerVersionText);
    // Release 3 to 5 headers hold no space fields, so they get no space rows.
    if (m_h.release6) {
        QString value;
        QString label = sizeRow(QStringLiteral("Maximum Install Space"), m_h.SisMaxInstallSpaceText, value);
        add(label, value);
        // Compares the text that dec made of the number, so a change to that format would have to
        // be matched here.
        if (m_h.SisInstalledSpaceText != QLatin1String("0")) {
            label = sizeRow(QStringLiteral("Current Installed Space"), m_h.SisInstalledSpaceText, value);
            add(label, value);
        }
    }
    add(QStringLiteral("Language Dependent SIS File"), dec(m_h.SisLanguageCount));
}

// Reads PackageFileCount records one after the other from FilesOffset. Lengths differ by type and
// nothing marks where a record begins, so each branch must move c exactly past its own record or
// the next type word is read from the wrong place. Rows are gathered in file order and turned
// round later by composeScript.
bool Reader::walk()
{
    qint64 c = m_h.FilesOffset;
    for (quint32 i = 0; i < m_h.PackageFileCount; ++i) {
        quint32 type = 0;
        // c stays on the type word, so the record readers count their offsets from the start of
        // the record.
        if (!u32(c, type, "record type"))
            return false;
        bool ok = true;
        switch (type) {
        // EndIf and Else consist of the type word alone. An EndIf is met before its If here,
        // because the records run backwards.
        case 6:
            m_r.scriptBodyRows << QStringLiteral("EndIf");
            c += 4;
            break;
        case 5:
            m_r.scriptBodyRows << QStringLiteral("Else");
            c += 4;
            break;
        case 3:
        case 4:
            ok = readCondition(c, type);
            break;
        case 2:
            ok = readOptionList(c);
            break;
        case 0:
        case 1:
            ok = readFileRecord(c, type);
            break;
        // The length of an unknown record cannot be told, so there is no way to step over it and
        // go on.
        default:
            return fail(QStringLiteral("unknown record type %1 at %2").arg(type).arg(c));
        }
        if (!ok)
            return false;
    }
    // Set only when the walk got through all records; after a failure it keeps its initial value.
    m_r.recordAreaEnd = c;
    return true;
}

// One expression node in prefix order: operators come before their
// operands. Leaves are 12 bytes (type and two words); exists and
// device-capability nodes 16, application-capability nodes 28. What does not
// fit the expression reads as a missing operand.
ConditionNode Reader::node(qint64 &p, qint64 end, int depth)
{
    // The recursion follows the nesting in the file, so a limit keeps the call stack bounded.
    // Moving p to the end makes the operands still awaited further up read as missing at once, and
    // the parse unwinds quickly.
    if (depth > kMaxConditionDepth) {
        m_exprTooDeep = true;
        p = end;
        return ConditionNode::leaf(QString());
    }
    quint32 type = 0;
    // end is the limit of this expression, not of the file, so a cut-off expression never takes
    // words from the next record.
    if (p + 4 > end || !m_view.u32(p, type)) {
        p = end;
        return ConditionNode::leaf(QString());
    }
    // Called only from the make functions below, after leafOf has found that the node fits the
    // expression, so the result of the read is not tested.
    auto word = [&](qint64 at) {
        quint32 w = 0;
        m_view.u32(at, w);
        return w;
    };
    // make runs before p moves on, which is why the offsets in the lambdas count from the start of
    // the node. A node that does not fit uses up the rest of the expression, so nothing is read
    // from its remains.
    auto leafOf = [&](qint64 size, auto &&make) {
        if (p + size > end) {
            p = end;
            return ConditionNode::leaf(QString());
        }
        ConditionNode n = ConditionNode::leaf(make());
        p += size;
        return n;
    };
    static const char *const compareTexts[] = {" = ", " <> ", " > ", " < ", " >= ", " <= "};
    switch (type) {
    case 0: case 1: case 2: case 3: case 4: case 5:
    case 6: case 7: {
        p += 4;
        // Two named variables fix the order: each call moves p, and the order in which function
        // arguments are evaluated is not defined. With A, B and C as leaves, the sequence 6, 0, A,
        // B, C reads as And(Compare(A, B), C).
        ConditionNode left = node(p, end, depth + 1);
        ConditionNode right = node(p, end, depth + 1);
        if (type == 6)
            return ConditionNode::binary(Kind::And, QStringLiteral(" AND "), std::move(left), std::move(right));
        if (type == 7)
            return ConditionNode::binary(Kind::Or, QStringLiteral(" OR "), std::move(left), std::move(right));
        return ConditionNode::binary(Kind::Compare, QLatin1String(compareTexts[type]), std::move(left), std::move(right));
    }
    case 8:
        // The name's length is at +8 and its position at +12; the word at +4 is not used.
        return leafOf(16, [&] {
            return QStringLiteral("Exists(\"") + name(word(p + 8), word(p + 12), p + 8) + QStringLiteral("\")");
        });
    case 9:
        return leafOf(16, [&] { return QStringLiteral("devcap(0x") + hex8(word(p + 8)) + QLatin1Char(')'); });
    case 10:
        return leafOf(28, [&] {
            return QStringLiteral("appcap(0x") + hex8(word(p + 8)) + QStringLiteral(", 0x") + hex8(word(p + 20))
                   + QLatin1Char(')');
        });
    case 11: {
        p += 4;
        ConditionNode operand = node(p, end, depth + 1);
        return ConditionNode::unary(Kind::Not, QStringLiteral("Not "), std::move(operand));
    }
    case 12:
        return leafOf(12, [&] { return QStringLiteral(" \"") + name(word(p + 4), word(p + 8), p + 4) + QLatin1Char('"'); });
    case 13:
        // This is the overload of this namespace, which also names the option variables.
        return leafOf(12, [&] { return attributeName(word(p + 4)); });
    case 14:
        return leafOf(12, [&] { return numberText(word(p + 4)); });
    // Steps over the type word alone and stands for a missing operand, so p advances even on an
    // unknown type.
    default:
        p += 4;
        return ConditionNode::leaf(QString());
    }
}

// The record is the type word, a size s and s bytes of expression. The size is checked against the
// file before node runs, so node only has to keep to end.
bool Reader::readCondition(qint64 &c, quint32 type)
{
    quint32 s = 0;
    if (!u32(c + 4, s, "condition size") || !fits(c + 8, s, "condition expression"))
        return false;
    const qint64 end = c + 8 + s;
    QString text;
    // With fewer than 4 bytes there is no room even for a type word, and the statement gets an
    // empty condition.
    if (s >= 4) {
        qint64 p = c + 8;
        m_exprTooDeep = false;
        const ConditionNode root = node(p, end, 0);
        if (m_exprTooDeep)
            return fail(QStringLiteral("condition at %1 is nested too deeply").arg(c));
        text = printCondition(root);
    }
    m_r.scriptBodyRows << (type == 3 ? QStringLiteral("If ") : QStringLiteral("ElseIf ")) + text;
    // The stored size decides where the next record starts, not the place where node stopped, so
    // unused bytes at the end of the expression are skipped.
    c = end;
    return true;
}

bool Reader::readOptionList(qint64 &c)
{
    quint32 n = 0;
    if (!u32(c + 4, n, "option count"))
        return false;
    const quint64 l = m_h.SisLanguageCount;
    // Every option holds a name per language; with no languages the count
    // still cannot sensibly exceed the file.
    if (n > quint64(m_view.size()))
        return fail(QStringLiteral("option count %1 at %2 cannot fit the file").arg(n).arg(c));
    // Type and count take 8 bytes, each option 8 per language, and 16 more follow the names. With
    // two languages and three options that is 8 + 48 + 16 = 72. The language count is a 16-bit
    // value and n a 32-bit one, so the 64-bit sum cannot overflow.
    if (!fits(c, 8 + 8 * l * n + 16, "option-list record"))
        return false;
    // A later option record replaces the count and names of an earlier one in the result; the
    // script row of each is kept.
    m_r.OptionListCount = n;
    m_r.OptionNames.assign(n, QStringList());
    qint64 cur = c + 8;
    for (quint32 m = 0; m < n; ++m) {
        QStringList names;
        for (quint64 k = 0; k < l; ++k)
            names.prepend(nameAt(cur + 4 * k, cur + 4 * l + 4 * k));
        // Both levels are reversed: the first stored option lands in the last place, and the
        // prepend above turns the languages round.
        m_r.OptionNames[n - 1 - m] = names;
        cur += 8 * l;
    }
    QStringList groups;
    for (const QStringList &names : m_r.OptionNames) {
        QStringList q;
        for (const QString &nm : names)
            q << quoted(nm);
        groups << QLatin1Char('{') + q.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    m_r.scriptBodyRows << QStringLiteral("!(") + groups.join(QLatin1Char(',')) + QLatin1Char(')');
    // The 16 bytes after the names are stepped over without being read.
    c = cur + 16;
    return true;
}

// The folder "/out" and the base name "demo" give "/out/bin/demo/"; with no output folder the path
// stays relative. The base name passes through sanitizeComponent, so it makes exactly one folder
// level.
QString Reader::blockRoot() const
{
    QString root = m_opt.outputFolder;
    if (!root.isEmpty() && !root.endsWith(QLatin1Char('/')))
        root += QLatin1Char('/');
    return root + QStringLiteral("bin/") + sanitizeComponent(m_opt.SisBaseName) + QLatin1Char('/');
}

// A text without sep comes back whole, and one that ends in sep gives "".
QString afterLast(const QString &s, QChar sep)
{
    const int i = s.lastIndexOf(sep);
    return i < 0 ? s : s.mid(i + 1);
}

// Hands out names in call order and remembers them, so each stored block must ask exactly once; a
// second call for the same block would get a numbered name.
QString Reader::flatName(const QString &relative, bool stored)
{
    const QString name = sanitizeComponent(afterLast(QString(relative).replace(QLatin1Char('\\'), QLatin1Char('/')),
                                                     QLatin1Char('/')));
    // A block without a name is numbered when it is written; one that
    // stores nothing is never written and takes no name from another.
    if (name.isEmpty() || !stored)
        return name;
    QString taken = name;
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // Every candidate is tested, so with "a.txt" and "a_2.txt" taken, another "a.txt" becomes
    // "a_3.txt". The number goes before the extension; a name with no dot, or only a leading one,
    // gets it at the end, as in ".cfg_2".
    for (int k = 2; m_flatNames.contains(taken.toCaseFolded()); ++k)
        taken = dot <= 0 ? name + QStringLiteral("_%1").arg(k)
                         : name.left(dot) + QStringLiteral("_%1").arg(k) + name.mid(dot);
    // The folded form is stored because the loop tests that form; the returned name keeps its own
    // case.
    m_flatNames.insert(taken.toCaseFolded());
    return taken;
}

// Turns one record into a listing row, one block row per stored block and at most one script row.
// Its 28 fixed bytes hold type, kind, details and the length and position of source and target.
// Then come n stored lengths and n offsets, and in release 6 also n original lengths and the
// length and position of a MIME type.
bool Reader::readFileRecord(qint64 &c, quint32 recordType)
{
    // Type 0 has a single block; type 1 has one per language, which is none in a package without
    // languages.
    const quint64 n = recordType == 0 ? 1 : m_h.SisLanguageCount;
    // With three languages a record takes 28 + 36 + 8 = 72 bytes in release 6 and 28 + 24 = 52
    // before it.
    const quint64 size = 28 + (m_h.release6 ? 12 * n + 8 : 8 * n);
    if (!fits(c, size, "file record"))
        return false;
    quint32 kind = 0, details = 0;
    m_view.u32(c + 4, kind);
    m_view.u32(c + 8, details);

    FileListRow row;
    row.recordType = recordType;
    row.kind = kind;
    row.details = details;
    row.type = fileKindKeyword(kind);
    switch (kind) {
    case 1: ++m_r.SisTextFileCount; break;
    case 2: ++m_r.SisEmbeddedSisCount; break;
    case 4: ++m_r.SisRemoveFileCount; break;
    default: break;
    }
    row.option = fileOptionKeywords(kind, details);
    QString source = nameAt(c + 12, c + 16);
    QString target = nameAt(c + 20, c + 24);
    // A removed file gets no source and a text no target, whatever the record says. This must come
    // before the row and the block names are made, as both use the cleared values.
    if (kind == 4)
        source.clear();
    if (kind == 1)
        target.clear();
    row.original = source;
    row.target = target;
    // For an embedded package the details word is its UID, not an option.
    if (kind == 2)
        row.uid = QStringLiteral("0x") + hex8(details);
    m_r.fileList.push_back(row);
    // Taken after the push, so the index kept in the block rows starts at 1.
    const int rowIndex = int(m_r.fileList.size());

    const qint64 a = c + 28;
    const qint64 p = a + 4 * qint64(n);
    // Used in release 6 only: in the shorter record this position is already the start of the next
    // one.
    const qint64 u = a + 8 * qint64(n);
    const QString root = blockRoot();
    // Marks where this record's blocks begin, so that the statement below names these and none
    // from earlier records.
    const std::size_t firstBlock = m_r.storedBlocks.size();
    QStringList sizes;
    for (quint64 i = 0; i < n; ++i) {
        StoredBlockRow b;
        m_view.u32(a + 4 * i, b.compress);
        m_view.u32(p + 4 * i, b.offset);
        // Release 3 to 5 records hold no original length: the stored one stands for it.
        if (m_h.release6)
            m_view.u32(u + 4 * i, b.uncompress);
        else
            b.uncompress = b.compress;
        b.length = b.compress;
        b.index = rowIndex;
        // Added in 64 bits, since two 32-bit values could wrap round and seem to fit. A block
        // outside the file is only flagged; the walk goes on.
        b.outsideFile = quint64(b.offset) + b.length > quint64(m_view.size());
        QString relative;
        if (recordType == 0) {
            // A text has lost its target by now, so its block is named after its source.
            relative = withoutDrivePart(target.isEmpty() ? source : target);
        } else {
            // Counts across all records and is not reset, so the number put into the names below
            // differs from block to block.
            ++m_r.LanguageBlockCount;
            // The first stored block belongs to the last language of the table and keeps the plain
            // source name.
            if (i == 0) {
                relative = afterLast(source, QLatin1Char('\\'));
            } else {
                const int dot = source.lastIndexOf(QLatin1Char('.'));
                // Block i belongs to table row n - 1 - i, as the table is reversed. For the source
                // "info.txt", a language named "French" and a count of 2, the name is "French
                // Source file(2).txt".
                relative = m_r.SisLanguageTable[n - 1 - i].name + QStringLiteral(" Source file(")
                           + dec(m_r.LanguageBlockCount) + QLatin1Char(')') + (dot < 0 ? QString() : source.mid(dot));
            }
            sizes << dec(b.uncompress);
        }
        // Asked for in either layout, because the row carries the flat name as well as the path.
        // The offset and lengths must be filled in by now, since storesData judges the row by its
        // contents.
        b.flatName = flatName(relative, storesData(b, m_r.blocksCompressed));
        b.name = root + (m_opt.extractAllToOne ? b.flatName : sanitizeRelativePath(relative));
        // Overwritten on each pass, so the listing shows the offset of the last block.
        m_r.fileList.back().offset = QStringLiteral("0x") + hex8(b.offset);
        m_r.storedBlocks.push_back(b);
    }
    // The reference stays valid because nothing is added to fileList from here to the end of the
    // method.
    FileListRow &listed = m_r.fileList.back();
    if (recordType == 0) {
        const StoredBlockRow &b = m_r.storedBlocks.back();
        listed.ratio = dec(b.uncompress) + QStringLiteral(" / ") + dec(b.compress);
    } else {
        listed.multiSizes = sizes.join(QLatin1Char('/'));
    }
    if (m_h.release6 && kind == 5) {
        // The MIME type is 8-bit text in every file.
        quint32 len = 0, pos = 0;
        // The field follows the three arrays. With one block the length is at c + 40 and the
        // position at c + 44, and the record ends at c + 48.
        m_view.u32(c + 28 + 12 * qint64(n), len);
        m_view.u32(c + 32 + 12 * qint64(n), pos);
        listed.mime = name(len, pos, c + 28 + 12 * qint64(n), false);
    }

    // The record's statement, from the rows just made.
    const bool single = recordType == 0;
    QStringList sources;
    // Runs backwards so that the sources follow the order of the language table. The index is
    // unsigned, so it counts from the size down to firstBlock + 1 and i - 1 is used, which cannot
    // wrap below zero.
    for (std::size_t i = m_r.storedBlocks.size(); i > firstBlock; --i) {
        const QString &path = m_r.storedBlocks[i - 1].name;
        // The record holds one source name only, so without extraction paths the blocks of a
        // language record are listed by the last part of the names made above.
        if (m_opt.UseExtractPathSources)
            sources << path;
        else
            sources << (single ? listed.original : afterLast(path, QLatin1Char('/')));
    }
    // One block gives "a"; several give {"a" "b"}, parted by blanks. For an embedded package each
    // name is preceded by @.
    auto sourcePart = [&](bool embedded) {
        const QString at = embedded ? QStringLiteral("@") : QString();
        if (single)
            return at + quoted(sources.value(0));
        QStringList q;
        for (const QString &s : sources)
            q << at + quoted(s);
        return QLatin1Char('{') + q.join(QLatin1Char(' ')) + QLatin1Char('}');
    };
    const QString optionPart = listed.option.isEmpty() ? QString() : QStringLiteral(", ") + listed.option;
    const QString targetPart = QLatin1Char('-') + quoted(listed.target);
    QString line;
    // A record of more than one block in a package with no languages has no
    // block to name, so it gets no statement.
    if (!single && n == 0) {
        line.clear();
    } else {
        switch (kind) {
        case 0:
            line = sourcePart(false) + targetPart + QStringLiteral(", FILE");
            break;
        case 1:
            line = sourcePart(false) + QStringLiteral("-\"\",FILETEXT") + optionPart;
            break;
        case 2:
            line = sourcePart(true) + QStringLiteral(",(") + listed.uid + QLatin1Char(')');
            break;
        case 3:
            line = sourcePart(false) + targetPart + QStringLiteral(", FILERUN") + optionPart;
            break;
        // Only the single form has a removal statement; a language record of this kind adds no
        // line.
        case 4:
            if (single)
                line = QStringLiteral("\"\"") + targetPart + QStringLiteral(", FILENULL");
            break;
        case 5:
            // Before release 6 a record has no MIME field, and this kind gets no statement.
            if (m_h.release6) {
                line = sourcePart(false) + targetPart + QStringLiteral(", FILEMIME");
                if (!listed.mime.isEmpty())
                    line += QStringLiteral(", ") + quoted(listed.mime);
                line += optionPart;
            }
            break;
        default:
            break;
        }
    }
    // A kind without a statement adds no row, so composeScript writes no blank line for it. Its
    // listing and block rows are kept all the same.
    if (!line.isEmpty())
        m_r.scriptBodyRows << line;
    c += qint64(size);
    return true;
}

// Needs the counts that walk gathers, so it runs after it. After a failed walk the numbers cover
// only the records that were read.
void Reader::addSummaryRows()
{
    // Counts blocks, not records: one file record with three languages adds three.
    const qint64 total = qint64(m_r.storedBlocks.size());
    // Only blocks with data are written by an extraction, so only they are counted.
    m_r.ExtractableFileCount = 0;
    for (const StoredBlockRow &b : m_r.storedBlocks)
        m_r.ExtractableFileCount += storesData(b, m_r.blocksCompressed) ? 1 : 0;
    auto &rows = m_r.PackageInfoRows;
    rows.push_back({QStringLiteral("Total File"), dec(total)});
    rows.push_back({QStringLiteral("Extractable File"), QString::number(m_r.ExtractableFileCount)});
    rows.push_back({QStringLiteral("File To Remove"), dec(m_r.SisRemoveFileCount)});
    rows.push_back({QStringLiteral("Language Dependent File"), dec(m_r.LanguageBlockCount)});
    rows.push_back({QStringLiteral("Embedded SIS File"), dec(m_r.SisEmbeddedSisCount)});
    rows.push_back({QStringLiteral("Text File"), dec(m_r.SisTextFileCount)});

    auto &off = m_r.PackageOffsetRows;
    off.push_back({QStringLiteral("Language Offset"), hexShort(m_h.LanguagesOffset)});
    off.push_back({QStringLiteral("File Offset"), hexShort(m_h.FilesOffset)});
    off.push_back({QStringLiteral("Dependency Offset"), hexShort(m_h.RequisitesOffset)});
    // The certificate and signature rows appear only for an offset other than 0, which stands for
    // a missing block.
    if (m_h.CertificatesOffset != 0)
        off.push_back({QStringLiteral("Certificate Offset"), hexShort(m_h.CertificatesOffset)});
    off.push_back({QStringLiteral("App Name Offset"), hexShort(m_h.ComponentNamesOffset)});
    if (m_h.SignatureOffset != 0)
        off.push_back({QStringLiteral("Signature Offset"), hexShort(m_h.SignatureOffset)});
    if (m_h.release6 && m_h.SisCapabilityCount != 0) {
        off.push_back({m_opt.TargetPlatform != 0 ? QStringLiteral("Properties Offset") : QStringLiteral("Capabilities Offset"),
                       hexShort(m_h.CapabilitiesOffset)});
    }

    // Both lists were reversed while reading, so the same index pairs a language with its package
    // name.
    for (std::size_t i = 0; i < m_r.SisLanguageTable.size(); ++i)
        m_r.PackageNameRows.push_back({m_r.SisLanguageTable[i].name, m_r.SisComponentNames.value(int(i))});
}

void Reader::composeScript()
{
    QString body;
    // Reversing the rows restores the reading order: records found as EndIf, a file and If come
    // out as If, the file and EndIf.
    for (auto it = m_r.scriptBodyRows.crbegin(); it != m_r.scriptBodyRows.crend(); ++it)
        body += *it + kCrLf;
    m_r.RebuiltScript += body;
}

} // namespace

// Numbers 0x2000 to 0x2FFF share their upper bits, and the low 12 give the option's number: 0x2003
// is "Option3". The test comes first, so the attribute table is asked only about the others.
QString attributeName(quint32 number)
{
    // Old-format files name the option variables by number too.
    if ((number & 0xFFFFF000u) == 0x2000u)
        return QStringLiteral("Option") + QString::number(number & 0xFFF);
    return sis::attributeName(number, sis::AttributeNames::OldFormat);
}

// Unlike signedDec, writes values up to 2^31 as padded hexadecimal: 16 gives "0x00000010", while
// 0xFFFFFFFE gives "-2".
QString numberText(quint32 value)
{
    if (value > 0x80000000u)
        return QString::number(qint64(value) - 4294967296LL);
    return QStringLiteral("0x") + hex8(value);
}

// From 1024 on, the size is given in Kbytes with one decimal, so "1536" becomes "1.5" and "1023"
// stays. Text that is no number comes back unchanged, and kbytes may be null.
QString sizeRowValue(const QString &sizeText, bool *kbytes)
{
    bool ok = false;
    const double v = sizeText.toDouble(&ok);
    const bool kb = ok && v / 1024.0 >= 1.0;
    if (kbytes)
        *kbytes = kb;
    return kb ? QString::number(v / 1024.0, 'f', 1) : sizeText;
}

// The parts are joined as dec wrote them, without leading zeros.
QString certificateTimeStamp(const LegacyHeader &h)
{
    return h.SisCertYearText + QLatin1Char('-') + h.SisCertMonthText + QLatin1Char('-') + h.SisCertDayText
           + QStringLiteral("  ") + h.SisCertHourText + QLatin1Char(':') + h.SisCertMinuteText + QLatin1Char(':')
           + h.SisCertSecondText;
}

// The order of the words is fixed by the tests, not by the bit values: 0x0019 gives "IUNICODE,
// SHUTDOWNAPPS, NOCOMPRESS". Other bits add nothing.
QString optionWordsText(quint32 optionsWord)
{
    QStringList words;
    if (optionsWord & 0x0001)
        words << QStringLiteral("IUNICODE");
    if (optionsWord & 0x0010)
        words << QStringLiteral("SHUTDOWNAPPS");
    if (optionsWord & 0x0008)
        words << QStringLiteral("NOCOMPRESS");
    return words.join(QStringLiteral(", "));
}

QString fileKindKeyword(quint32 kind)
{
    static const char *const words[] = {"FILE", "FILETEXT", "EMBEDDED SIS", "FILERUN", "FILENULL", "FILEMIME"};
    return kind <= 5 ? QLatin1String(words[kind]) : QString();
}

// The same details value means different things by kind: 1 is "TEXTSKIP" for a text and
// "RUNREMOVE" for a run file. For run files the low digit says when to run and 0x100 or 0x200 adds
// the end word. A combination not listed gives "", and the statement then has no option.
QString fileOptionKeywords(quint32 kind, quint32 details)
{
    const char *text = nullptr;
    if (kind == 1) {
        static const char *const words[] = {"TEXTCONTINUE", "TEXTSKIP", "TEXTABORT", "TEXTEXIT"};
        if (details <= 3)
            text = words[details];
    } else if (kind == 3) {
        switch (details) {
        case 0x000: text = "RUNINSTALL"; break;
        case 0x001: text = "RUNREMOVE"; break;
        case 0x002: text = "RUNBOTH"; break;
        case 0x100: text = "RUNINSTALL, RUNSENDEND"; break;
        // Without these two the rebuilt script would run the file at install.
        case 0x101: text = "RUNREMOVE, RUNSENDEND"; break;
        case 0x102: text = "RUNBOTH, RUNSENDEND"; break;
        case 0x200: text = "RUNINSTALL, RUNWAITEND"; break;
        case 0x201: text = "RUNREMOVE,RUNWAITEND"; break;
        case 0x202: text = "RUNBOTH, RUNWAITEND"; break;
        default: break;
        }
    } else if (kind == 5) {
        if (details == 0x100)
            text = "RUNSENDEND";
        else if (details == 0x200)
            text = "RUNWAITEND";
    }
    return text ? QLatin1String(text) : QString();
}

LegacySisRead readLegacySis(ByteSource &source, const ReadOptions &options)
{
    LegacySisRead r;
    r.SisBaseName = options.SisBaseName;
    r.FileLength = source.size();
    if (source.size() == 0) {
        r.outcome = ReadOutcome::Invalid;
        return r;
    }
    ByteView view(source);
    quint32 uid3 = 0;
    // Also true for a file under 12 bytes, whose UID3 cannot be read. One with the right UID3 but
    // fewer than 68 bytes goes on to Reader and is reported as damaged.
    if (!view.u32(8, uid3) || uid3 != kUid3OldFormat) {
        r.outcome = ReadOutcome::NotOldFormat;
    } else {
        Reader(source, options, r).run();
    }
    // Bytes the system would not give are not judged: the failure is said.
    if (!source.verify() && source.unreadable()) {
        // Starts from a new result so that no row made before the failure is handed out; only the
        // base name and the length are carried over.
        LegacySisRead failed;
        failed.SisBaseName = r.SisBaseName;
        failed.FileLength = r.FileLength;
        failed.outcome = ReadOutcome::Unreadable;
        failed.message = failed.damageReason = source.readFailure();
        return failed;
    }
    // Rows read from two versions of a file are not a listing of either.
    if (!source.verify()) {
        // Replaces whatever outcome and reason were set above, NotOldFormat included; the rows
        // stay in the result.
        r.outcome = ReadOutcome::Damaged;
        r.message = kDamagedMessage;
        r.damageReason = source.damage();
    }
    return r;
}

LegacySisRead readLegacySis(const QByteArray &bytes, const ReadOptions &options)
{
    MemoryByteSource source(bytes);
    return readLegacySis(source, options);
}

// Takes the options by value, so the base name can be filled in from the path without changing the
// caller's copy. A name the caller has set is kept.
LegacySisRead openLegacySisFile(const QString &path, ReadOptions options)
{
    if (options.SisBaseName.isEmpty())
        options.SisBaseName = sisBaseNameOf(QFileInfo(path).fileName());
    const std::unique_ptr<FileByteSource> source = FileByteSource::open(path);
    // A file that cannot be opened gets the same outcome as an empty one.
    if (!source) {
        LegacySisRead r;
        r.outcome = ReadOutcome::Invalid;
        r.SisBaseName = options.SisBaseName;
        return r;
    }
    return readLegacySis(*source, options);
}

} // namespace sis::legacy
