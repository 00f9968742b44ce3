#include "sis/sisx/SisxParser.h"

#include "sis/sisx/SisxCodec.h"

namespace sisx {

namespace {

struct Damage
{
    qint64 pos;
    QString what;
};

[[noreturn]] void fail(qint64 pos, const QString &what)
{
    throw Damage{pos, what};
}

class Parser
{
public:
    Parser(const QByteArray &buf, const ParseLimits &limits) : b(buf), lim(limits) {}

    // Field of the given type at pos inside [.., limit).
    FieldHeader field(qint64 pos, qint64 limit, quint32 type, const char *name)
    {
        FieldHeader f;
        if (!readFieldHeader(b, pos, limit, f))
            fail(pos, QStringLiteral("%1 field runs past its parent").arg(QLatin1String(name)));
        if (type && f.type != type)
            fail(pos, QStringLiteral("expected %1 field, found type %2").arg(QLatin1String(name)).arg(f.type));
        return f;
    }

    bool peekType(qint64 pos, qint64 limit, quint32 type) const
    {
        return pos + 4 <= limit && pos + 4 <= b.size() && word32(b, pos) == type;
    }

    static qint64 next(const FieldHeader &f, qint64 limit) { return qMin(align4(f.valueEnd), limit); }

    // Elements of an array field; calls fn(element header) for each.
    template <typename Fn>
    void elements(const FieldHeader &array, quint32 elemType, const char *name, Fn fn)
    {
        if (array.length == 0)
            return;
        if (array.length < 4)
            fail(array.start, QStringLiteral("%1 array too short").arg(QLatin1String(name)));
        const quint32 t = word32(b, array.value);
        if (t != elemType)
            fail(array.value, QStringLiteral("%1 array holds type %2").arg(QLatin1String(name)).arg(t));
        qint64 pos = array.value + 4;
        while (array.valueEnd - pos >= 4) {
            FieldHeader e;
            if (!readElementHeader(b, pos, array.valueEnd, e))
                fail(pos, QStringLiteral("%1 element runs past its array").arg(QLatin1String(name)));
            e.type = elemType;
            fn(e);
            pos = align4(e.valueEnd);
        }
    }

    // An array field at pos: calls fn for each element, then moves pos past
    // the field.
    template <typename Fn>
    void arrayField(qint64 &pos, qint64 limit, quint32 elemType, const char *name, Fn fn)
    {
        const FieldHeader a = field(pos, limit, TArray, name);
        elements(a, elemType, name, fn);
        pos = next(a, limit);
    }

    // A field of the given type that holds nothing but an array.
    template <typename Fn>
    void wrappedArray(qint64 &pos, qint64 limit, quint32 type, const char *name, quint32 elemType,
                      const char *arrayName, Fn fn)
    {
        const FieldHeader f = field(pos, limit, type, name);
        qint64 inner = f.value;
        arrayField(inner, f.valueEnd, elemType, arrayName, fn);
        pos = next(f, limit);
    }

    // A fixed-size value shorter than its format needs is damage.
    static void atLeast(const FieldHeader &f, quint64 length, const char *what)
    {
        if (f.length < length)
            fail(f.start, QStringLiteral("%1 too short").arg(QLatin1String(what)));
    }

    quint32 uidField(qint64 &pos, qint64 limit, const char *name)
    {
        const FieldHeader f = field(pos, limit, TUid, name);
        atLeast(f, 4, "UID field");
        pos = next(f, limit);
        return word32(b, f.value);
    }

    QString stringField(qint64 &pos, qint64 limit, const char *name)
    {
        const FieldHeader f = field(pos, limit, TString, name);
        pos = next(f, limit);
        return getText(b, f.value, qint64(f.length));
    }

    QStringList stringArray(qint64 &pos, qint64 limit, const char *name)
    {
        QStringList out;
        arrayField(pos, limit, TString, name, [&](const FieldHeader &e) { out << getText(b, e.value, qint64(e.length)); });
        return out;
    }

    Version version(const FieldHeader &f)
    {
        atLeast(f, 12, "version field");
        return Version{qint32(word32(b, f.value)), qint32(word32(b, f.value + 4)), qint32(word32(b, f.value + 8))};
    }

    void info(qint64 &pos, qint64 limit, Info &out)
    {
        const FieldHeader f = field(pos, limit, TInfo, "SISInfo");
        qint64 p = f.value;
        const qint64 end = f.valueEnd;
        out.uid = uidField(p, end, "SISUid");
        out.uniqueVendor = stringField(p, end, "unique vendor");
        out.names = stringArray(p, end, "component names");
        out.vendorNames = stringArray(p, end, "vendor names");
        const FieldHeader v = field(p, end, TVersion, "SISVersion");
        out.version = version(v);
        p = next(v, end);
        const FieldHeader dt = field(p, end, TDateTime, "SISDateTime");
        qint64 q = dt.value;
        const FieldHeader d = field(q, dt.valueEnd, TDate, "SISDate");
        atLeast(d, 4, "date field");
        out.year = int(word32(b, d.value) & 0xFFFF);
        out.month = uchar(b[d.value + 2]);
        out.day = uchar(b[d.value + 3]);
        q = next(d, dt.valueEnd);
        const FieldHeader t = field(q, dt.valueEnd, TTime, "SISTime");
        atLeast(t, 3, "time field");
        out.hours = uchar(b[t.value]);
        out.minutes = uchar(b[t.value + 1]);
        out.seconds = uchar(b[t.value + 2]);
        // The two bytes after the date and time follow without field
        // headers; some files carry only the install type.
        p = dt.valueEnd;
        if (p >= end)
            fail(p, QStringLiteral("install type missing"));
        out.installType = uchar(b[p]);
        out.hasFlags = p + 1 < end;
        out.installFlags = out.hasFlags ? uchar(b[p + 1]) : 0;
        pos = next(f, limit);
    }

    FileDescription fileDescription(qint64 value, qint64 end)
    {
        if (++fileCount > lim.maxFileDescriptions)
            fail(value, QStringLiteral("too many file descriptions"));
        FileDescription out;
        out.pos = value;
        qint64 p = value;
        out.target = stringField(p, end, "file target");
        out.mime = stringField(p, end, "MIME type");
        if (peekType(p, end, TCapabilities)) {
            const FieldHeader c = field(p, end, TCapabilities, "SISCapabilities");
            out.hasCapabilities = true;
            out.capabilities = c.length >= 4 ? word32(b, c.value) : 0;
            out.capabilityBytes = b.mid(c.value, qsizetype(c.length));
            p = next(c, end);
        }
        const FieldHeader h = field(p, end, THash, "SISHash");
        atLeast(h, 4, "hash field");
        out.hashAlgorithm = word32(b, h.value);
        const FieldHeader blob = field(h.value + 4, h.valueEnd, TBlob, "SISBlob");
        out.hash = b.mid(blob.value, qsizetype(blob.length));
        p = next(h, end);
        if (p + 28 > end)
            fail(p, QStringLiteral("file description ends early"));
        out.operation = word32(b, p);
        out.options = word32(b, p + 4);
        out.length = word64(b, p + 8);
        out.uncompressedLength = word64(b, p + 16);
        out.fileIndex = word32(b, p + 24);
        return out;
    }

    Expression expression(qint64 pos, qint64 limit, int depth)
    {
        if (depth > lim.maxExpressionDepth)
            fail(pos, QStringLiteral("condition nested too deep"));
        if (++exprCount > lim.maxExpressionNodes)
            fail(pos, QStringLiteral("condition too large"));
        const FieldHeader f = field(pos, limit, TExpression, "SISExpression");
        atLeast(f, 8, "expression field");
        Expression out;
        out.op = word32(b, f.value);
        out.value = word32(b, f.value + 4);
        qint64 p = f.value + 8;
        while (f.valueEnd - p >= 8) {
            FieldHeader m;
            if (!readFieldHeader(b, p, f.valueEnd, m))
                fail(p, QStringLiteral("expression member runs past its node"));
            if (m.type == TString && !out.hasText && out.children.empty()) {
                out.hasText = true;
                out.text = getText(b, m.value, qint64(m.length));
            } else if (m.type == TExpression) {
                out.children.push_back(expression(p, f.valueEnd, depth + 1));
            }
            p = next(m, f.valueEnd);
        }
        return out;
    }

    void installBlock(qint64 pos, qint64 limit, InstallBlock &out, int embedDepth, int ifDepth)
    {
        const FieldHeader f = field(pos, limit, TInstallBlock, "SISInstallBlock");
        out.pos = pos;
        out.lastWord = f.valueEnd - 4;
        qint64 p = f.value;
        const qint64 end = f.valueEnd;
        arrayField(p, end, TFileDescription, "file descriptions",
                   [&](const FieldHeader &e) { out.files.push_back(fileDescription(e.value, e.valueEnd)); });
        arrayField(p, end, TController, "embedded controllers", [&](const FieldHeader &e) {
            if (embedDepth + 1 > lim.maxEmbeddingDepth)
                fail(e.start, QStringLiteral("packages embedded too deep"));
            out.controllers.emplace_back();
            controller(e.value, e.valueEnd, out.controllers.back(), embedDepth + 1, ifDepth);
        });
        const FieldHeader ifs = field(p, end, TArray, "If blocks");
        out.ifsStart = ifs.value;
        elements(ifs, TIf, "If blocks", [&](const FieldHeader &e) {
            if (ifDepth + 1 > lim.maxConditionDepth)
                fail(e.start, QStringLiteral("conditions nested too deep"));
            out.ifs.emplace_back();
            out.ifs.back().lastWord = e.valueEnd - 4;
            ifBlock(e.value, e.valueEnd, out.ifs.back(), embedDepth, ifDepth + 1);
        });
    }

    // The condition that opens an If block or an ElseIf branch.
    Expression condition(qint64 &pos, qint64 limit, const char *name)
    {
        const FieldHeader f = field(pos, limit, TExpression, name);
        Expression out = expression(pos, limit, 0);
        pos = next(f, limit);
        return out;
    }

    void ifBlock(qint64 value, qint64 end, IfBlock &out, int embedDepth, int ifDepth)
    {
        qint64 p = value;
        out.condition = condition(p, end, "If condition");
        const FieldHeader body = field(p, end, TInstallBlock, "If body");
        installBlock(p, end, out.body, embedDepth, ifDepth);
        p = next(body, end);
        arrayField(p, end, TElseIf, "ElseIf branches", [&](const FieldHeader &e) {
            out.elseIfs.emplace_back();
            ElseIfBranch &br = out.elseIfs.back();
            br.lastWord = e.valueEnd - 4;
            qint64 q = e.value;
            br.condition = condition(q, e.valueEnd, "ElseIf condition");
            installBlock(q, e.valueEnd, br.body, embedDepth, ifDepth);
        });
    }

    Dependency dependency(const FieldHeader &e)
    {
        Dependency d;
        qint64 p = e.value;
        const qint64 end = e.valueEnd;
        d.uid = uidField(p, end, "dependency UID");
        d.hasRange = peekType(p, end, TVersionRange);
        if (d.hasRange) {
            const FieldHeader range = field(p, end, TVersionRange, "version range");
            qint64 q = range.value;
            const FieldHeader from = field(q, range.valueEnd, TVersion, "from-version");
            d.from = version(from);
            q = next(from, range.valueEnd);
            if (peekType(q, range.valueEnd, TVersion))
                d.to = version(field(q, range.valueEnd, TVersion, "to-version"));
            p = next(range, end);
        }
        d.names = stringArray(p, end, "dependency names");
        return d;
    }

    // ifDepth counts the If blocks around the controller too, so that the
    // nesting of blocks and packages together stays bounded.
    void controller(qint64 membersStart, qint64 end, Controller &out, int embedDepth, int ifDepth)
    {
        if (++controllerCount > lim.maxControllers)
            fail(membersStart, QStringLiteral("too many packages"));
        qint64 p = membersStart;
        out.pos = p;
        info(p, end, out.info);

        wrappedArray(p, end, TSupportedOptions, "SISSupportedOptions", TSupportedOption, "options",
                     [&](const FieldHeader &e) {
                         qint64 q = e.value;
                         out.options.push_back(stringArray(q, e.valueEnd, "option names"));
                     });

        wrappedArray(p, end, TSupportedLanguages, "SISSupportedLanguages", TLanguage, "languages",
                     [&](const FieldHeader &e) {
                         atLeast(e, 4, "language element");
                         out.languages.push_back(word32(b, e.value));
                     });

        out.hasPrerequisites = peekType(p, end, TPrerequisites);
        if (out.hasPrerequisites) {
            const FieldHeader pre = field(p, end, TPrerequisites, "SISPrerequisites");
            qint64 q = pre.value;
            arrayField(q, pre.valueEnd, TDependency, "target devices",
                       [&](const FieldHeader &e) { out.targetDevices.push_back(dependency(e)); });
            arrayField(q, pre.valueEnd, TDependency, "dependencies",
                       [&](const FieldHeader &e) { out.dependencies.push_back(dependency(e)); });
            p = next(pre, end);
        }

        if (peekType(p, end, TProperties)) {
            wrappedArray(p, end, TProperties, "SISProperties", TProperty, "properties", [&](const FieldHeader &e) {
                atLeast(e, 8, "property element");
                out.properties.emplace_back(qint32(word32(b, e.value)), qint32(word32(b, e.value + 4)));
            });
        }

        if (peekType(p, end, TLogo)) {
            const FieldHeader logo = field(p, end, TLogo, "SISLogo");
            const FieldHeader fd = field(logo.value, logo.valueEnd, TFileDescription, "logo file");
            out.logo = Logo{p, fileDescription(fd.value, fd.valueEnd)};
            p = next(logo, end);
        }

        const FieldHeader block = field(p, end, TInstallBlock, "SISInstallBlock");
        installBlock(p, end, out.install, embedDepth, ifDepth);
        p = next(block, end);

        // Signature chains, then the data index that ends the controller.
        for (;;) {
            FieldHeader f = field(p, end, 0, "controller member");
            if (f.type == TDataIndex) {
                atLeast(f, 4, "data index field");
                out.dataIndex = word32(b, f.value);
                break;
            }
            if (f.type == TSignatureCertificateChain)
                out.signatureChains.push_back(b.mid(f.value, qsizetype(f.length)));
            p = next(f, end);
            if (p >= end)
                fail(p, QStringLiteral("controller has no data index"));
        }
    }

    const QByteArray &b;
    const ParseLimits &lim;
    int controllerCount = 0;
    int fileCount = 0;
    int exprCount = 0;
};

} // namespace

bool parseController(const QByteArray &buf, qint64 membersStart, qint64 membersEnd, Controller &out,
                     ParseError &error, const ParseLimits &limits)
{
    Parser p(buf, limits);
    try {
        p.controller(membersStart, qMin<qint64>(membersEnd, buf.size()), out, 1, 0);
        return true;
    } catch (const Damage &d) {
        error = ParseError{d.pos, d.what};
        return false;
    }
}

bool parseExpression(const QByteArray &buf, qint64 pos, qint64 limit, Expression &out, ParseError &error,
                     const ParseLimits &limits)
{
    Parser p(buf, limits);
    try {
        out = p.expression(pos, qMin<qint64>(limit, buf.size()), 0);
        return true;
    } catch (const Damage &d) {
        error = ParseError{d.pos, d.what};
        return false;
    }
}

} // namespace sisx
