/*
 * Converts between package values and the XML body, knowing nothing of files or compression. For
 * writing, buildPackageXml emits the Info elements and then the PKG elements, passing text through
 * the escape functions. Reading takes two steps: parsePackageXml lets Loader collect the items in
 * document order, and applyInfoItems interprets the Info items by ID. That order matters, because
 * a count such as TotalLang decides whether and how far the lists after it are read. PKG
 * statements are unescaped in Loader, while Info lines stay escaped until applyInfoItems decodes
 * them.
 */
#include "session/PackageXml.h"

#include "pkg/parsers/StatementTables.h"
#include "session/CWXMLReader.h"

#include <QXmlStreamAttributes>

namespace session {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Characters XML 1.0 cannot carry at all; they are dropped on write.
QString dropXmlForbidden(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        QChar c = text[i];
        ushort u = c.unicode();
        if (c.isHighSurrogate()) {
            // A high surrogate survives only together with the low one after it, and the increment
            // consumes both. A lone half is no character and is dropped, here or by the
            // low-surrogate test below.
            if (i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
                out.append(c);
                out.append(text[++i]);
            }
            continue;
        }
        if (c.isLowSurrogate())
            continue;
        // Tab, LF and CR are the only characters below 0x20 that XML 1.0 allows.
        if (u < 0x20 && u != 0x09 && u != 0x0A && u != 0x0D)
            continue;
        if (u == 0xFFFE || u == 0xFFFF)
            continue;
        out.append(c);
    }
    return out;
}

// Every lone CR or LF becomes a CR LF pair.
QString normaliseLineBreaks(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        QChar c = text[i];
        // An existing CR LF is consumed as one break; without the skip its LF would add a second
        // pair.
        if (c == QLatin1Char('\r')) {
            out.append(kCrLf);
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('\n')) {
            out.append(kCrLf);
        } else {
            out.append(c);
        }
    }
    return out;
}

QString escapeAngles(QString s)
{
    // The two replacements cannot disturb each other, as neither inserted text holds an angle
    // bracket.
    s.replace(QLatin1Char('<'), QStringLiteral("{%lt;}"));
    s.replace(QLatin1Char('>'), QStringLiteral("{%gt;}"));
    return s;
}

QString escapeAmp(QString s)
{
    s.replace(QLatin1Char('&'), QStringLiteral("{%amp;}"));
    return s;
}

// An attribute value: the format's escapes, and a quote that the value does
// not hold (the parser never yields a value holding both kinds).
QString attribute(const QString &name, const QString &value)
{
    QString v = escapeAmp(escapeAngles(dropXmlForbidden(value)));
    // A value with a double quote is wrapped in apostrophes, and apostrophes inside it are removed
    // so that they cannot end the attribute early.
    QChar quote = v.contains(QLatin1Char('"')) ? QLatin1Char('\'') : QLatin1Char('"');
    if (quote == QLatin1Char('\''))
        v.remove(QLatin1Char('\''));
    return name + QLatin1Char('=') + quote + v + quote;
}

// Leading decimal digits of a text as a whole number (0 when none).
int leadingNumber(const QString &text)
{
    qint64 n = 0;
    for (QChar c : text) {
        // isDigit also accepts digits of other scripts, for which subtracting '0' would give a
        // wrong number, so non-ASCII characters end the scan as well.
        if (!c.isDigit() || c.unicode() > 0x7F)
            break;
        n = n * 10 + (c.unicode() - '0');
        // Stopping at the largest int keeps a long run of digits from overflowing either n or the
        // cast below.
        if (n > 0x7FFFFFFF)
            return 0x7FFFFFFF;
    }
    return static_cast<int>(n);
}

void addItem(QStringList &lines, const QString &id, const QStringList &values)
{
    lines.append(QStringLiteral("<Info ID=\"") + id + QStringLiteral("\">"));
    // One line per value. escapeInfoValue turns inner line breaks into an escape, so the reader
    // can split the element at its line breaks and get the same values back.
    for (const QString &v : values)
        lines.append(escapeInfoValue(v));
    lines.append(QStringLiteral("</Info>"));
}

void addItem(QStringList &lines, const QString &id, const QString &value)
{
    addItem(lines, id, QStringList{value});
}

QStringList elements(const QStringList &list, int count)
{
    QStringList out;
    // Pads with empty strings or cuts, so that the lines written agree with the count written
    // before them.
    for (int i = 0; i < count; ++i)
        out.append(i < list.size() ? list[i] : QString());
    return out;
}

// Collects Info and PKG elements with their character data.
class Loader : public CWXMLContentHandler
{
public:
    explicit Loader(PackageDocument *doc) : m_doc(doc) {}

    void startElement(const QString &qName, const QXmlStreamAttributes &attributes) override
    {
        // The first element is taken as the root whatever its name, and its first attribute as the
        // version. It is never collected as an item, even if it is called Info.
        if (!m_sawRoot) {
            m_sawRoot = true;
            if (!attributes.isEmpty())
                m_doc->version = attributes.first().value().toString();
            return;
        }
        // Containers such as Entry are passed over, so items are accepted at any depth below the
        // root.
        if (qName != QLatin1String("Info") && qName != QLatin1String("PKG"))
            return;
        // An item that starts inside another one ends it here, so the outer text collected so far
        // is stored and not lost.
        flush();
        m_open = true;
        m_kind = qName;
        QString id;
        // Without an attribute named ID the first attribute serves; with none at all the item gets
        // an empty ID.
        if (attributes.hasAttribute(QStringLiteral("ID")))
            id = attributes.value(QStringLiteral("ID")).toString();
        else if (!attributes.isEmpty())
            id = attributes.first().value().toString();
        m_id = normaliseId(id);
        m_text.clear();
    }

    void characters(const QString &text) override
    {
        // Appends, because a reader may deliver the text of one element in several pieces.
        if (m_open)
            m_text += text;
    }

    void endElement(const QString &qName) override
    {
        // The end of some other element nested in the item does not close it.
        if (m_open && qName == m_kind)
            flush();
    }

    void finish() { flush(); }

private:
    static QString normaliseId(const QString &raw)
    {
        // Unescaping comes first so that breaks hidden in an escape are caught too: A{%crlf;}B
        // becomes A, two spaces, B.
        QString id = unescapeValue(raw);
        for (QChar &c : id) {
            if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QLatin1Char('\t'))
                c = QLatin1Char(' ');
        }
        // Keeps the rule that an ID never holds both kinds of quote, which attribute relies on
        // when it picks one.
        if (id.contains(QLatin1Char('"')) && id.contains(QLatin1Char('\'')))
            id.remove(QLatin1Char('"'));
        return id;
    }

    static QStringList valueLines(QString text)
    {
        // XML parsers usually report CR LF as a single LF; reducing all forms to LF makes the
        // split below independent of that.
        text.replace(kCrLf, QStringLiteral("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        // The writer puts one break after the start tag and one before the end tag. Exactly one is
        // taken off at each end, so any further breaks still stand for empty values.
        bool leading = text.startsWith(QLatin1Char('\n'));
        if (leading)
            text.remove(0, 1);
        bool trailing = text.endsWith(QLatin1Char('\n'));
        if (trailing)
            text.chop(1);
        // Separates no value from one empty value. A list without elements is written with a
        // single break and gives no lines; one empty value is written with two breaks and gives
        // one empty line.
        if (text.isEmpty() && !(leading && trailing))
            return {};
        QStringList lines = text.split(QLatin1Char('\n'));
        for (QString &l : lines) {
            qsizetype b = 0, e = l.size();
            // Trims plain spaces only; tabs stay. Escapes are still in place at this point.
            while (b < e && l[b] == QLatin1Char(' '))
                ++b;
            while (e > b && l[e - 1] == QLatin1Char(' '))
                --e;
            l = l.mid(b, e - b);
        }
        return lines;
    }

    void flush()
    {
        if (!m_open)
            return;
        // Cleared first, so a later end tag or finish cannot store the same item twice.
        m_open = false;
        QStringList lines = valueLines(m_text);
        if (m_kind == QLatin1String("Info")) {
            m_doc->info.append(CpfInfoItem{m_id, lines});
        } else {
            // A statement is a single text and can be decoded at once. Info lines are stored
            // escaped because it depends on the ID whether they form a list, a text or a number.
            m_doc->entries.append(CpfEntry{m_id, unescapeValue(lines.join(kCrLf))});
        }
        m_text.clear();
    }

    PackageDocument *m_doc;
    bool m_sawRoot = false;
    bool m_open = false;
    QString m_kind;
    QString m_id;
    QString m_text;
};

bool readWhole(const QStringList &lines, int *out)
{
    // An item without lines gives an empty text, which is not a number and so fails.
    QString v = unescapeValue(lines.join(kCrLf));
    bool ok = false;
    int n = v.toInt(&ok, 10);
    if (!ok)
        return false;
    *out = n;
    return true;
}

QString readText(const QStringList &lines)
{
    return unescapeValue(lines.join(kCrLf));
}

QStringList readList(const QStringList &lines, int count)
{
    QStringList out;
    // Lines are decoded after the split, so an escaped break stays inside its element and does not
    // start a new one. Surplus lines are ignored and missing ones read as empty.
    for (int i = 0; i < count; ++i)
        out.append(i < lines.size() ? unescapeValue(lines[i]) : QString());
    return out;
}

} // namespace

void softVersionFrom(const QString &programVersion, int *major, int *minor)
{
    // The minor number ends at the next non-digit: 2.15.3 gives 2 and 15. Without a dot, 7 gives 7
    // and 0.
    qsizetype dot = programVersion.indexOf(QLatin1Char('.'));
    if (dot < 0) {
        *major = leadingNumber(programVersion.trimmed());
        *minor = 0;
        return;
    }
    *major = leadingNumber(programVersion.left(dot).trimmed());
    *minor = leadingNumber(programVersion.mid(dot + 1));
}

QString statementLine(const QString &statement)
{
    return cv::parsers::trimBlanks(cv::parsers::removeCrAndLf(statement));
}

QString escapeStatement(const QString &statement)
{
    // Line breaks are removed rather than escaped, which leaves the statement on one line: A & B <
    // C becomes A {%amp;} B {%lt;} C.
    QString s = dropXmlForbidden(statement);
    s.remove(kCrLf);
    s.remove(QLatin1Char('\r'));
    s.remove(QLatin1Char('\n'));
    return escapeAmp(escapeAngles(s));
}

QString escapeInfoValue(const QString &value)
{
    // Breaks are made uniform first so that one replacement catches them all. A lone LF in a<LF>b
    // is written as a{%crlf;}b and therefore comes back as CR LF.
    QString s = normaliseLineBreaks(dropXmlForbidden(value));
    s = escapeAngles(s);
    s.replace(kCrLf, QStringLiteral("{%crlf;}"));
    // No escape contains an ampersand, so running this last leaves the earlier ones whole.
    return escapeAmp(s);
}

QString unescapeValue(const QString &value)
{
    if (!value.contains(QLatin1Char('{')))
        return value;
    QString s = value;
    // Escapes are recognised in any letter case. A decoded ampersand cannot complete another
    // escape, since none contains one.
    s.replace(QStringLiteral("{%amp;}"), QStringLiteral("&"), Qt::CaseInsensitive);
    s.replace(QStringLiteral("{%lt;}"), QStringLiteral("<"), Qt::CaseInsensitive);
    s.replace(QStringLiteral("{%gt;}"), QStringLiteral(">"), Qt::CaseInsensitive);
    s.replace(QStringLiteral("{%crlf;}"), kCrLf, Qt::CaseInsensitive);
    return s;
}

QByteArray buildPackageXml(const PackageInfoValues &v, const QList<CpfEntry> &entries,
                           const QString &programVersion)
{
    QStringList lines;
    lines.append(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    lines.append(QStringLiteral("<!--Corvane XML File-->"));
    lines.append(QStringLiteral("<Corvane_Package_File ") + attribute(QStringLiteral("Version"), programVersion)
                 + QLatin1Char('>'));

    addItem(lines, QStringLiteral("PlatformID"), QString::number(v.targetPlatform));
    // Counts go out before their lists, because applyInfoItems reads in document order and skips a
    // list while its count is 0. Keep this order when adding items.
    addItem(lines, QStringLiteral("TotalLang"), QString::number(v.languageCount));
    if (!v.languageStatement.isEmpty())
        addItem(lines, QStringLiteral("LanguageString"), v.languageStatement);
    if (v.languageCount > 0) {
        addItem(lines, QStringLiteral("LangList"), elements(v.languageCodes, v.languageCount));
        addItem(lines, QStringLiteral("LongLang"), elements(v.languageNames, v.languageCount));
        addItem(lines, QStringLiteral("HeaderList"), elements(v.componentNames, v.languageCount));
    }
    addItem(lines, QStringLiteral("TotalSISOption"), QString::number(v.headerOptionCount));
    if (v.headerOptionCount > 0)
        addItem(lines, QStringLiteral("SISOption"), elements(v.headerOptions, v.headerOptionCount));
    if (!v.headerStatement.isEmpty())
        addItem(lines, QStringLiteral("HeaderString"), v.headerStatement);
    addItem(lines, QStringLiteral("TotalHeader"), QString::number(v.headerCount));
    // The reader likewise ignores the three version items while the header count is 0.
    if (v.headerCount != 0) {
        addItem(lines, QStringLiteral("AppMajor"), v.versionMajor);
        addItem(lines, QStringLiteral("AppMinor"), v.versionMinor);
        addItem(lines, QStringLiteral("AppBuild"), v.versionBuild);
        addItem(lines, QStringLiteral("DevicePlatform"), v.productIdStatement);
        addItem(lines, QStringLiteral("ProductUID"), v.productUid);
    }
    addItem(lines, QStringLiteral("TotalDependency"), QString::number(v.dependencyCount));
    if (v.dependencyCount > 0)
        addItem(lines, QStringLiteral("DependencyStringList"), elements(v.dependencyStatements, v.dependencyCount));
    addItem(lines, QStringLiteral("TotalSignature"), QString::number(v.signatureCount));
    addItem(lines, QStringLiteral("SignatureAlgorithm"), QString::number(v.signatureAlgorithm));
    addItem(lines, QStringLiteral("StubSIS"), v.isStubSis ? QStringLiteral("True") : QStringLiteral("False"));
    // Empty texts are left out; for the build date, name, description and owner the reader clears
    // its fields first, so a missing item reads as empty.
    if (!v.lastBuilt.isEmpty())
        addItem(lines, QStringLiteral("LastBuilt"), v.lastBuilt);
    if (!v.projectName.isEmpty())
        addItem(lines, QStringLiteral("ProjectName"), v.projectName);
    if (!v.projectDescription.isEmpty())
        addItem(lines, QStringLiteral("ProjectDescription"), v.projectDescription);
    if (!v.appUid.isEmpty())
        addItem(lines, QStringLiteral("AppUID"), v.appUid);
    if (!v.projectOwner.isEmpty())
        addItem(lines, QStringLiteral("Owner"), v.projectOwner);
    addItem(lines, QStringLiteral("SoftMajor"), QString::number(v.fileSoftMajor));
    addItem(lines, QStringLiteral("SoftMinor"), QString::number(v.fileSoftMinor));
    addItem(lines, QStringLiteral("SoftBuilt"), QString::number(v.fileSoftBuild));

    lines.append(QStringLiteral("<Entry>"));
    for (const CpfEntry &e : entries) {
        lines.append(QStringLiteral("<PKG ") + attribute(QStringLiteral("ID"), e.id) + QLatin1Char('>'));
        lines.append(escapeStatement(e.statement));
        lines.append(QStringLiteral("</PKG>"));
    }
    lines.append(QStringLiteral("</Entry>"));
    lines.append(QStringLiteral("</Corvane_Package_File>"));
    // The bytes are UTF-8, as the declaration on the first line says.
    return (lines.join(kCrLf) + kCrLf).toUtf8();
}

bool parsePackageXml(const QByteArray &xml, PackageDocument *doc, QString *error)
{
    *doc = PackageDocument{};
    Loader loader(doc);
    CWXMLReader reader;
    reader.setContentHandler(&loader);
    if (!reader.parse(xml)) {
        // Items collected before the error remain in the document, so a caller must not use it
        // after a failure.
        if (error)
            *error = reader.errorString();
        return false;
    }
    // Stores an item that is still open; when its end tag has been seen this does nothing.
    loader.finish();
    return true;
}

// Applies the items one by one, a later duplicate replacing an earlier one. A failure returns at
// once and leaves the values partly changed, so callers should pass a copy, as readPackageBytes
// does.
bool applyInfoItems(const QList<CpfInfoItem> &items, PackageInfoValues *v, QString *badItem)
{
    v->lastBuilt.clear();
    v->projectName.clear();
    v->projectDescription.clear();
    v->projectOwner.clear();
    v->fileSoftMajor = 0;
    v->fileSoftMinor = 0;
    v->fileSoftBuild = 0;

    auto fail = [&](const QString &id) {
        if (badItem)
            *badItem = id;
        return false;
    };
    auto count = [&](const CpfInfoItem &it, int *out) {
        int n = 0;
        // The upper limit matters because lists are padded to their count: a tiny file with a huge
        // number could otherwise demand any amount of memory.
        if (!readWhole(it.lines, &n) || n < 0 || n > kMaxInfoListCount)
            return false;
        *out = n;
        return true;
    };
    auto whole = [&](const CpfInfoItem &it, int *out) { return readWhole(it.lines, out); };
    auto versionText = [&](const CpfInfoItem &it, QString *out) {
        // An empty field is no number and stays empty.
        if (readText(it.lines).isEmpty()) {
            // Clearing replaces whatever value the caller passed in, and the load goes on.
            out->clear();
            return true;
        }
        int n = 0;
        if (!readWhole(it.lines, &n))
            return false;
        *out = QString::number(n);
        return true;
    };

    for (const CpfInfoItem &it : items) {
        const QString &id = it.id;
        if (id == QLatin1String("PlatformID")) {
            int n = 0;
            if (!whole(it, &n))
                return fail(id);
            // Only 0 and 1 are platforms: any other value means Symbian 9.
            v->targetPlatform = n != 0 ? 1 : 0;
        } else if (id == QLatin1String("TotalLang")) {
            if (!count(it, &v->languageCount))
                return fail(id);
        } else if (id == QLatin1String("LanguageString")) {
            // With no languages declared so far, the statement and the language lists are ignored
            // and not treated as errors.
            if (v->languageCount != 0)
                v->languageStatement = readText(it.lines);
        } else if (id == QLatin1String("LangList")) {
            if (v->languageCount != 0)
                v->languageCodes = readList(it.lines, v->languageCount);
        } else if (id == QLatin1String("LongLang")) {
            if (v->languageCount != 0)
                v->languageNames = readList(it.lines, v->languageCount);
        } else if (id == QLatin1String("TotalSISOption")) {
            if (!count(it, &v->headerOptionCount))
                return fail(id);
        } else if (id == QLatin1String("HeaderList")) {
            if (v->languageCount != 0)
                v->componentNames = readList(it.lines, v->languageCount);
        } else if (id == QLatin1String("SISOption")) {
            if (v->headerOptionCount != 0)
                v->headerOptions = readList(it.lines, v->headerOptionCount);
        } else if (id == QLatin1String("HeaderString")) {
            v->headerStatement = readText(it.lines);
        } else if (id == QLatin1String("TotalHeader")) {
            // Read without the list limits, since no list is sized by it; it only switches the
            // version items on or off.
            if (!whole(it, &v->headerCount))
                return fail(id);
        } else if (id == QLatin1String("AppMajor")) {
            // The count is tested first, so a bad version text cannot fail the load when there is
            // no header. Accepted numbers are rewritten in plain form: 08 becomes 8.
            if (v->headerCount != 0 && !versionText(it, &v->versionMajor))
                return fail(id);
        } else if (id == QLatin1String("AppMinor")) {
            if (v->headerCount != 0 && !versionText(it, &v->versionMinor))
                return fail(id);
        } else if (id == QLatin1String("AppBuild")) {
            if (v->headerCount != 0 && !versionText(it, &v->versionBuild))
                return fail(id);
        } else if (id == QLatin1String("DevicePlatform")) {
            // Unlike the version items, this one and ProductUID are taken whatever the header
            // count is.
            v->productIdStatement = readText(it.lines);
        } else if (id == QLatin1String("ProductUID")) {
            v->productUid = readText(it.lines);
        } else if (id == QLatin1String("TotalDependency")) {
            if (!count(it, &v->dependencyCount))
                return fail(id);
        } else if (id == QLatin1String("DependencyStringList")) {
            if (v->dependencyCount != 0)
                v->dependencyStatements = readList(it.lines, v->dependencyCount);
        } else if (id == QLatin1String("TotalSignature")) {
            if (!whole(it, &v->signatureCount))
                return fail(id);
        } else if (id == QLatin1String("SignatureAlgorithm")) {
            if (!whole(it, &v->signatureAlgorithm))
                return fail(id);
        } else if (id == QLatin1String("StubSIS")) {
            // There is no default for other text: an empty item fails the whole load too.
            QString t = readText(it.lines);
            if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
                v->isStubSis = true;
            else if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
                v->isStubSis = false;
            else
                return fail(id);
        } else if (id == QLatin1String("LastBuilt")) {
            v->lastBuilt = readText(it.lines);
        } else if (id == QLatin1String("ProjectName")) {
            v->projectName = readText(it.lines);
        } else if (id == QLatin1String("ProjectDescription")) {
            v->projectDescription = readText(it.lines);
        } else if (id == QLatin1String("AppUID")) {
            v->appUid = readText(it.lines);
        } else if (id == QLatin1String("Owner")) {
            v->projectOwner = readText(it.lines);
        } else if (id == QLatin1String("SoftMajor")) {
            if (!whole(it, &v->fileSoftMajor))
                return fail(id);
        } else if (id == QLatin1String("SoftMinor")) {
            if (!whole(it, &v->fileSoftMinor))
                return fail(id);
        } else if (id == QLatin1String("SoftBuilt")) {
            // An ID that matches none of these branches is ignored, so unknown items do not stop a
            // load.
            if (!whole(it, &v->fileSoftBuild))
                return fail(id);
        }
    }
    // Every list holds exactly its count of elements, as the parsers keep them.
    auto fit = [](QStringList &list, int count) {
        // A negative count would otherwise keep the first loop running and call removeLast on an
        // empty list.
        count = std::max(count, 0);
        while (list.size() > count)
            list.removeLast();
        while (list.size() < count)
            list.append(QString());
    };
    // Needed although readList already sizes the lists: a count may be repeated after its list, or
    // a list may be absent. Two names followed by a new count of 3 get one empty name added.
    fit(v->languageCodes, v->languageCount);
    fit(v->languageNames, v->languageCount);
    fit(v->componentNames, v->languageCount);
    fit(v->headerOptions, v->headerOptionCount);
    fit(v->dependencyStatements, v->dependencyCount);
    return true;
}

} // namespace session
