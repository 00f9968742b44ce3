/*
 * Reads a decompressed controller out of a byte buffer into the structures of the model. Parser
 * goes down the nested fields recursively: each method gets a position and the end of the
 * enclosing value, checks the field's header against that end, reads the members in their stored
 * order and moves the position past the padding. Damage is thrown from wherever it is found and
 * caught in the two entry functions at the end, which turn it into a ParseError and false.
 * ParseLimits bounds nesting and counts, and its strict flag decides whether missing, extra or
 * oddly sized members are damage or are tolerated.
 */
#include "sis/sisx/SisxParser.h"

#include "sis/sisx/SisxCodec.h"

#include <QSysInfo>

namespace sisx {

namespace {

// Carries the byte position and text of a fault up through the recursion; the entry functions copy
// both into the caller's ParseError.
struct Damage
{
    qint64 pos;
    QString what;
};

// Being noreturn, it lets callers use a value straight after the check that guards it, with no
// else branch.
[[noreturn]] void fail(qint64 pos, const QString &what)
{
    throw Damage{pos, what};
}

// What the format gives each operator: a text, and how many operands of
// which kinds. A property or a package is named by its numbers; the
// operands of a comparison or of and, or and not are any expression (a
// number or an option stands for a truth, as a bare ELSE is stored "not
// 0", and makesis compares conditions in parentheses).
struct OperatorRule
{
    // Serves the fault messages only; conditions are printed with the texts in SisxNames.cpp.
    const char *name;
    // Binding both ways: the text must be there when true and must be absent when false.
    bool text;
    int operands;
    bool numbers; // its operands are numbers
};

// The rows must stay in the order of ExprOp, because the operator number is the index: OpPackage
// is 12 and finds row 11, PACKAGE. Zero and numbers above OpNumber give null.
const OperatorRule *operatorRule(quint32 op)
{
    static const OperatorRule rules[] = {
        {"=", false, 2, false},       {"<>", false, 2, false},     {">", false, 2, false},
        {"<", false, 2, false},       {">=", false, 2, false},     {"<=", false, 2, false},
        {"AND", false, 2, false},     {"OR", false, 2, false},     {"NOT", false, 1, false},
        {"EXISTS", true, 0, false},   {"APPPROP", false, 2, true}, {"PACKAGE", false, 1, true},
        {"text", true, 0, false},     {"option", false, 0, false}, {"variable", false, 0, false},
        {"number", false, 0, false},
    };
    return op >= OpEqual && op <= OpNumber ? &rules[op - OpEqual] : nullptr;
}

class Parser
{
public:
    Parser(const QByteArray &buf, const ParseLimits &limits, sis::TextArena *texts = nullptr)
        : b(buf), lim(limits), texts(texts)
    {
    }

    // Field of the given type at pos inside [.., limit).
    // padded: its padding lies inside limit too, when read strictly.
    // The faults' texts are made out of line: a field is read for every
    // member of every file.
    [[gnu::always_inline]] FieldHeader field(qint64 pos, qint64 limit, quint32 type, const char *name,
                                             bool padded = true)
    {
        FieldHeader f;
        // The limit is cut to the buffer's size, so a parent that claims more than the buffer
        // holds cannot lead a read outside it.
        if (!detail::wholeHeaderAt(b.constData(), pos, qMin<qint64>(limit, b.size()), true, f)) [[unlikely]]
            runsPast(pos, name);
        // A type of 0 accepts whatever field stands there; controller() uses that for the members
        // after the install block.
        if (type && f.type != type) [[unlikely]]
            wrongType(pos, name, f.type);
        if (padded && lim.strict)
            padsWithin(f, limit, name);
        return f;
    }

    [[noreturn, gnu::noinline, gnu::cold]] static void runsPast(qint64 pos, const char *name)
    {
        fail(pos, QStringLiteral("%1 field runs past its parent").arg(QLatin1String(name)));
    }

    [[noreturn, gnu::noinline, gnu::cold]] static void wrongType(qint64 pos, const char *name, quint32 found)
    {
        fail(pos, QStringLiteral("expected %1 field, found type %2").arg(QLatin1String(name)).arg(found));
    }

    // Strict reading: a field's padding lies inside what holds it, as real
    // writers count it; a parent that ends inside it is cut.
    void padsWithin(const FieldHeader &f, qint64 limit, const char *name) const
    {
        // A value that ends at 22 has padding up to 24. Inside a parent that ends at 22 this is a
        // fault of 2 bytes when strict, while a lenient read goes on and next() stops at 22.
        if (lim.strict && align4(f.valueEnd) > limit)
            fail(f.start, QStringLiteral("%1 field's padding runs %2 bytes past what holds it")
                              .arg(QLatin1String(name))
                              .arg(align4(f.valueEnd) - limit));
    }

    // Tells whether an optional member is present by its type word alone. The length is not looked
    // at, so a field() call must follow before the value is used.
    bool peekType(qint64 pos, qint64 limit, quint32 type) const
    {
        return pos >= 0 && pos + 4 <= limit && pos + 4 <= b.size() && detail::le32(b.constData() + pos) == type;
    }

    // Start of the following member. Cutting it to the limit keeps the position inside the parent
    // when the parent's length leaves out its last member's padding.
    static qint64 next(const FieldHeader &f, qint64 limit) { return qMin(align4(f.valueEnd), limit); }

    // Strict reading: the members read up to pos (padded) end the
    // structure named `what`, whose value ends at end.
    void closes(qint64 pos, qint64 end, const char *what) const
    {
        // A lenient read ignores what is left over. Since next() never goes past the limit, the
        // difference in the message is a count of bytes still unread.
        if (lim.strict && pos != end)
            fail(pos, QStringLiteral("%1 holds %2 bytes after its last member").arg(QLatin1String(what)).arg(end - pos));
    }

    // Strict reading: a fixed-size value has exactly its size.
    void exactly(const FieldHeader &f, quint64 length, const char *what) const
    {
        // Only a strict read refuses a value that is too long, so callers run atLeast() first,
        // which guards the reads in both modes.
        if (lim.strict && f.length != length)
            fail(f.start, QStringLiteral("%1 is %2 bytes, not %3").arg(QLatin1String(what)).arg(f.length).arg(length));
    }

    // Elements of an array field; calls fn(element header) for each.
    template <typename Fn>
    void elements(const FieldHeader &array, quint32 elemType, const char *name, Fn fn)
    {
        // A lenient read takes an array of length 0, without even its element type, as empty. When
        // strict it falls through to the check below and is damage; an empty array then still
        // needs its 4-byte type word.
        if (array.length == 0 && !lim.strict)
            return;
        if (array.length < 4)
            fail(array.start, QStringLiteral("%1 array too short").arg(QLatin1String(name)));
        // The element type is stored once, ahead of the elements, which is why each header below
        // has its type filled in by hand before it goes to fn.
        const quint32 t = word32(b, array.value);
        if (t != elemType)
            fail(array.value, QStringLiteral("%1 array holds type %2").arg(QLatin1String(name)).arg(t));
        qint64 pos = array.value + 4;
        // Up to three bytes left at the end are not taken for an element; a strict read reports
        // them in closes().
        while (array.valueEnd - pos >= 4) {
            FieldHeader e;
            if (!readElementHeader(b, pos, array.valueEnd, e))
                fail(pos, QStringLiteral("%1 element runs past its array").arg(QLatin1String(name)));
            e.type = elemType;
            padsWithin(e, array.valueEnd, name);
            fn(e);
            pos = align4(e.valueEnd);
        }
        // Padding of the last element can carry pos past the array in a lenient read, so it is cut
        // back before the comparison.
        closes(qMin(pos, array.valueEnd), array.valueEnd, name);
    }

    // An array field at pos: calls fn for each element, then moves pos past
    // the field.
    template <typename Fn>
    void arrayField(qint64 &pos, qint64 limit, quint32 elemType, const char *name, Fn fn)
    {
        // The position moves by the array's own length and not by where the last element ended, so
        // leftovers in a lenient read do not shift the members that follow.
        const FieldHeader a = field(pos, limit, TArray, name);
        elements(a, elemType, name, fn);
        pos = next(a, limit);
    }

    // A field of the given type that holds nothing but an array.
    template <typename Fn>
    void wrappedArray(qint64 &pos, qint64 limit, quint32 type, const char *name, quint32 elemType,
                      const char *arrayName, Fn fn)
    {
        // Two positions are kept: inner runs through the wrapped value, while pos moves past the
        // wrapper as a whole, however much of it was used.
        const FieldHeader f = field(pos, limit, type, name);
        qint64 inner = f.value;
        arrayField(inner, f.valueEnd, elemType, arrayName, fn);
        closes(inner, f.valueEnd, name);
        pos = next(f, limit);
    }

    // A fixed-size value shorter than its format needs is damage.
    static void atLeast(const FieldHeader &f, quint64 length, const char *what)
    {
        // Checked in both modes, because the callers go on to read that many bytes of the value
        // directly; without it they would read into the next field.
        if (f.length < length)
            fail(f.start, QStringLiteral("%1 too short").arg(QLatin1String(what)));
    }

    quint32 uidField(qint64 &pos, qint64 limit, const char *name)
    {
        const FieldHeader f = field(pos, limit, TUid, name);
        atLeast(f, 4, "UID field");
        exactly(f, 4, "UID field");
        pos = next(f, limit);
        return word32(b, f.value);
    }

    [[gnu::always_inline]] QString stringField(qint64 &pos, qint64 limit, const char *name)
    {
        const FieldHeader f = field(pos, limit, TString, name);
        wholeCharacters(f, name);
        pos = next(f, limit);
        return text(f.value, qint64(f.length));
    }

    // getText's text, cut from the arena when there is one: a whole
    // number of characters inside the buffer is the same bytes.
    QString text(qint64 at, qint64 length)
    {
        if (length <= 0)
            return QString();
        // The characters are stored as little-endian 16-bit units, so the bytes can be viewed as
        // char16_t only on a host of the same order. Other hosts, odd lengths and parses without
        // an arena take the getText path below.
        if constexpr (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
            if (texts && length > 0 && length % 2 == 0 && at >= 0 && at + length <= b.size())
                return texts->copy(QStringView(reinterpret_cast<const char16_t *>(b.constData() + at), length / 2));
        }
        return getText(b, at, length);
    }

    // Lengths count bytes and a character takes two, so an odd length is a fault when strict; a
    // lenient read leaves it to getText.
    void wholeCharacters(const FieldHeader &f, const char *name) const
    {
        if (lim.strict && f.length % 2 != 0)
            fail(f.start, QStringLiteral("%1 holds half a character").arg(QLatin1String(name)));
    }

    QStringList stringArray(qint64 &pos, qint64 limit, const char *name)
    {
        QStringList out;
        arrayField(pos, limit, TString, name, [&](const FieldHeader &e) {
            wholeCharacters(e, name);
            out << getText(b, e.value, qint64(e.length));
        });
        return out;
    }

    // Takes a header that is already read, as the caller needs it afterwards to step past the
    // field. The value is three 32-bit words: major, minor and build.
    Version version(const FieldHeader &f)
    {
        atLeast(f, 12, "version field");
        exactly(f, 12, "version field");
        return Version{qint32(word32(b, f.value)), qint32(word32(b, f.value + 4)), qint32(word32(b, f.value + 8))};
    }

    // The members carry no index and are told apart by their order alone, so the calls below must
    // keep the order of the format.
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
        exactly(d, 4, "date field");
        // The year is the low half of the word, then come the month, counted from 0, and the day.
        // The bytes D7 07 00 0F give 2007, month 0 and day 15, which is 15 January.
        out.year = int(word32(b, d.value) & 0xFFFF);
        out.month = uchar(b[d.value + 2]);
        out.day = uchar(b[d.value + 3]);
        q = next(d, dt.valueEnd);
        // The date and time's length may leave out its time's padding.
        const FieldHeader t = field(q, dt.valueEnd, TTime, "SISTime", false);
        atLeast(t, 3, "time field");
        exactly(t, 3, "time field");
        closes(next(t, dt.valueEnd), dt.valueEnd, "SISDateTime");
        out.hours = uchar(b[t.value]);
        out.minutes = uchar(b[t.value + 1]);
        out.seconds = uchar(b[t.value + 2]);
        // The two bytes after the date and time follow without field
        // headers, after its padding like any field (its length may count
        // its time's padding, as real signers write it, or not): read at
        // the unpadded end, a padding byte passed for the install type.
        // Some files carry only the install type; where nothing follows
        // the padding, the lenient reading takes the byte before it.
        p = next(dt, end);
        // If the date and time end unpadded at 43 and SISInfo ends at 44, the padded position is
        // already the end, so the install type is taken from byte 43. With SISInfo ending at 46,
        // it is read from byte 44 and the flags from 45.
        if (!lim.strict && p >= end)
            p = dt.valueEnd;
        if (p >= end)
            fail(p, QStringLiteral("install type missing"));
        if (lim.strict && end - p > 2)
            fail(p, QStringLiteral("SISInfo holds %1 bytes after its date and time, not 1 or 2").arg(end - p));
        out.installType = uchar(b[p]);
        // The flags byte is optional. When it is missing, hasFlags keeps that apart from a stored
        // 0.
        out.hasFlags = p + 1 < end;
        out.installFlags = out.hasFlags ? uchar(b[p + 1]) : 0;
        pos = next(f, limit);
    }

    // Room for the descriptions of the array at pos, counted by their
    // lengths alone: grown one by one, a large package's were moved over
    // and over. No more than could be whole descriptions (one holds at
    // least 68 bytes) nor than the limit allows.
    void reserveFiles(qint64 pos, qint64 limit, std::vector<FileDescription> &files) const
    {
        // A broken array is passed over silently here: this is only an estimate, and the real read
        // that follows reports the damage with its position.
        FieldHeader a;
        if (!readFieldHeader(b, pos, limit, a) || a.type != TArray || a.length < 4)
            return;
        // An array of 680 bytes could hold at most 10 descriptions, and the count stops there
        // whatever the elements claim. This keeps a damaged length from reserving memory far
        // beyond the data.
        const qint64 most = qMin<qint64>(qint64(a.length) / 68, qMax(0, lim.maxFileDescriptions - fileCount));
        qint64 n = 0;
        FieldHeader e;
        for (qint64 at = a.value + 4; n < most && a.valueEnd - at >= 4 && readElementHeader(b, at, a.valueEnd, e);
             at = align4(e.valueEnd))
            ++n;
        files.reserve(files.size() + std::size_t(n));
    }

    // Read into out where it stays: a package may hold many thousands.
    void fileDescription(qint64 value, qint64 end, FileDescription &out)
    {
        // Counts over the whole parse, with embedded packages, conditional blocks and logos
        // included, and stops before anything of the surplus description is read.
        if (++fileCount > lim.maxFileDescriptions)
            fail(value, QStringLiteral("too many file descriptions"));
        out.pos = value;
        qint64 p = value;
        out.target = stringField(p, end, "file target");
        out.mime = stringField(p, end, "MIME type");
        // Optional member, recognised by its type; without it the hash follows the MIME type
        // directly.
        if (peekType(p, end, TCapabilities)) {
            const FieldHeader c = field(p, end, TCapabilities, "SISCapabilities");
            out.hasCapabilities = true;
            // A capability set shorter than one word counts as 0 here, while the raw bytes below
            // keep whatever was stored.
            out.capabilities = c.length >= 4 ? word32(b, c.value) : 0;
            out.capabilityBytes = texts && c.length > 0
                                      ? texts->bytes(QByteArrayView(b).sliced(c.value, qsizetype(c.length)))
                                      : b.mid(c.value, qsizetype(c.length));
            if (lim.strict && c.length % 4 != 0)
                fail(c.start, QStringLiteral("capabilities hold part of a word"));
            p = next(c, end);
        }
        const FieldHeader h = field(p, end, THash, "SISHash");
        atLeast(h, 4, "hash field");
        out.hashAlgorithm = detail::le32(b.constData() + h.value);
        // The blob starts right after the 4-byte algorithm number, inside the hash field's own
        // value.
        const FieldHeader blob = field(h.value + 4, h.valueEnd, TBlob, "SISBlob");
        out.hash = texts && blob.length > 0 ? texts->bytes(QByteArrayView(b).sliced(blob.value, qsizetype(blob.length)))
                                            : b.mid(blob.value, qsizetype(blob.length));
        closes(next(blob, h.valueEnd), h.valueEnd, "SISHash");
        p = next(h, end);
        // The fixed tail is 4 + 4 + 8 + 8 + 4 = 28 bytes without field headers. This test holds in
        // both modes, because the reads below have no bounds check of their own.
        if (p + 28 > end)
            fail(p, QStringLiteral("file description ends early"));
        if (lim.strict && end - p != 28)
            fail(p, QStringLiteral("file description holds %1 bytes after its hash, not 28").arg(end - p));
        // Inside the description, itself inside the buffer.
        const char *words = b.constData() + p;
        out.operation = detail::le32(words);
        out.options = detail::le32(words + 4);
        out.length = detail::le64(words + 8);
        out.uncompressedLength = detail::le64(words + 16);
        out.fileIndex = detail::le32(words + 24);
    }

    // Reads one node and, by recursion, its operands. pos is the node's own type word, and the
    // position is passed by value, so the caller steps over the node with a header it has read
    // itself.
    Expression expression(qint64 pos, qint64 limit, int depth)
    {
        if (depth > lim.maxExpressionDepth)
            fail(pos, QStringLiteral("condition nested too deep"));
        // The count runs on over all conditions of one parse, so it bounds their total size and
        // not that of a single condition.
        if (++exprCount > lim.maxExpressionNodes)
            fail(pos, QStringLiteral("condition too large"));
        const FieldHeader f = field(pos, limit, TExpression, "SISExpression");
        atLeast(f, 8, "expression field");
        Expression out;
        out.op = word32(b, f.value);
        out.value = word32(b, f.value + 4);
        qint64 p = f.value + 8;
        if (lim.strict) {
            // Its text, if any, then at most two operands.
            if (peekType(p, f.valueEnd, TString)) {
                out.hasText = true;
                out.text = stringField(p, f.valueEnd, "expression text");
            }
            while (p < f.valueEnd) {
                if (out.children.size() == 2)
                    fail(p, QStringLiteral("%1 holds an expression of more than two operands").arg(conditionName));
                // The header is read here for its end alone; the recursive call reads it again as
                // the node's own.
                const FieldHeader m = field(p, f.valueEnd, TExpression, "expression operand");
                out.children.push_back(expression(p, f.valueEnd, depth + 1));
                p = next(m, f.valueEnd);
            }
            // Operands have passed this check by the time their parent gets here, so a fault is
            // reported for the innermost node first.
            if (const std::optional<QString> fault = expressionFault(out))
                fail(pos, QStringLiteral("%1 holds %2").arg(conditionName, *fault));
            return out;
        }
        // The lenient loop takes a text only ahead of the operands and only once, keeps any number
        // of operands and skips members of other types. Fewer than 8 bytes at the end are ignored.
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

    // Holds three arrays in fixed order: files, embedded controllers and If blocks. Controllers
    // and If blocks lead back to this method, so embedDepth and ifDepth are passed down and
    // checked before each new level; without them a crafted nesting could exhaust the stack.
    void installBlock(qint64 pos, qint64 limit, InstallBlock &out, int embedDepth, int ifDepth)
    {
        const FieldHeader f = field(pos, limit, TInstallBlock, "SISInstallBlock");
        out.pos = pos;
        out.lastWord = f.valueEnd - 4;
        qint64 p = f.value;
        const qint64 end = f.valueEnd;
        reserveFiles(p, end, out.files);
        arrayField(p, end, TFileDescription, "file descriptions",
                   [&](const FieldHeader &e) { fileDescription(e.value, e.valueEnd, out.files.emplace_back()); });
        arrayField(p, end, TController, "embedded controllers", [&](const FieldHeader &e) {
            // The outermost package is level 1, so a maximum of 2 allows one package inside it and
            // none inside that one.
            if (embedDepth + 1 > lim.maxEmbeddingDepth)
                fail(e.start, QStringLiteral("packages embedded too deep"));
            // The element is added first and filled in place. The reference stays valid, since the
            // recursive call adds only to vectors inside the new element.
            out.controllers.emplace_back();
            controller(e.value, e.valueEnd, out.controllers.back(), embedDepth + 1, ifDepth);
        });
        const FieldHeader ifs = field(p, end, TArray, "If blocks");
        // The array's value begins with its element type word, which is the position the model
        // asks for; this array is therefore read by hand and not through arrayField.
        out.ifsStart = ifs.value;
        elements(ifs, TIf, "If blocks", [&](const FieldHeader &e) {
            if (ifDepth + 1 > lim.maxConditionDepth)
                fail(e.start, QStringLiteral("conditions nested too deep"));
            out.ifs.emplace_back();
            out.ifs.back().lastWord = e.valueEnd - 4;
            ifBlock(e.value, e.valueEnd, out.ifs.back(), embedDepth, ifDepth + 1);
        });
        closes(next(ifs, end), end, "SISInstallBlock");
    }

    // The condition that opens an If block or an ElseIf branch.
    Expression condition(qint64 &pos, qint64 limit, const char *name)
    {
        const FieldHeader f = field(pos, limit, TExpression, name);
        // Set before the expression is read, so that strict faults name the condition they belong
        // to, such as "the If condition at byte 120 (in the controller)".
        conditionName = QStringLiteral("the %1 at byte %2 (%3)").arg(QLatin1String(name)).arg(pos).arg(controllerName);
        Expression out = expression(pos, limit, 0);
        pos = next(f, limit);
        return out;
    }

    void ifBlock(qint64 value, qint64 end, IfBlock &out, int embedDepth, int ifDepth)
    {
        qint64 p = value;
        out.condition = condition(p, end, "If condition");
        // installBlock does not move the position, so the body's header is read here as well to
        // find where the branches begin.
        const FieldHeader body = field(p, end, TInstallBlock, "If body");
        installBlock(p, end, out.body, embedDepth, ifDepth);
        p = next(body, end);
        arrayField(p, end, TElseIf, "ElseIf branches", [&](const FieldHeader &e) {
            out.elseIfs.emplace_back();
            ElseIfBranch &br = out.elseIfs.back();
            br.lastWord = e.valueEnd - 4;
            qint64 q = e.value;
            br.condition = condition(q, e.valueEnd, "ElseIf condition");
            const FieldHeader elseBody = field(q, e.valueEnd, TInstallBlock, "ElseIf body");
            // Branches stand beside the If body and not inside it, so they keep its depth: a long
            // ELSEIF chain does not use up the nesting limit.
            installBlock(q, e.valueEnd, br.body, embedDepth, ifDepth);
            closes(next(elseBody, e.valueEnd), e.valueEnd, "SISElseIf");
        });
        closes(p, end, "SISIf");
    }

    Dependency dependency(const FieldHeader &e)
    {
        Dependency d;
        qint64 p = e.value;
        const qint64 end = e.valueEnd;
        d.uid = uidField(p, end, "dependency UID");
        // Without a range, from keeps its zeros and hasRange is what tells this apart from a
        // stored version 0.0.0.
        d.hasRange = peekType(p, end, TVersionRange);
        if (d.hasRange) {
            const FieldHeader range = field(p, end, TVersionRange, "version range");
            qint64 q = range.value;
            const FieldHeader from = field(q, range.valueEnd, TVersion, "from-version");
            d.from = version(from);
            q = next(from, range.valueEnd);
            // The upper bound is optional within the range; left out, to stays empty.
            if (peekType(q, range.valueEnd, TVersion)) {
                const FieldHeader to = field(q, range.valueEnd, TVersion, "to-version");
                d.to = version(to);
                q = next(to, range.valueEnd);
            }
            closes(q, range.valueEnd, "version range");
            p = next(range, end);
        }
        d.names = stringArray(p, end, "dependency names");
        closes(p, end, "SISDependency");
        return d;
    }

    // ifDepth counts the If blocks around the controller too, so that the
    // nesting of blocks and packages together stays bounded.
    void controller(qint64 membersStart, qint64 end, Controller &out, int embedDepth, int ifDepth)
    {
        if (++controllerCount > lim.maxControllers)
            fail(membersStart, QStringLiteral("too many packages"));
        // An embedded controller is read before the If blocks of the package around it. The outer
        // name is put back at the data index, or those conditions would be reported under the
        // embedded package.
        const QString outerName = controllerName;
        // The first controller is the outer one and is not numbered: the third one read is "in
        // embedded controller 2".
        controllerName = controllerCount == 1 ? QStringLiteral("in the controller")
                                              : QStringLiteral("in embedded controller %1").arg(controllerCount - 1);
        qint64 p = membersStart;
        out.pos = p;
        info(p, end, out.info);

        wrappedArray(p, end, TSupportedOptions, "SISSupportedOptions", TSupportedOption, "options",
                     [&](const FieldHeader &e) {
                         qint64 q = e.value;
                         out.options.push_back(stringArray(q, e.valueEnd, "option names"));
                         closes(q, e.valueEnd, "option");
                     });

        wrappedArray(p, end, TSupportedLanguages, "SISSupportedLanguages", TLanguage, "languages",
                     [&](const FieldHeader &e) {
                         atLeast(e, 4, "language element");
                         exactly(e, 4, "language element");
                         out.languages.push_back(word32(b, e.value));
                     });

        // A strict read goes in without looking, so that field() reports a missing member; a
        // lenient one accepts its absence. The properties below work the same way, while the logo
        // is optional in both modes.
        out.hasPrerequisites = lim.strict || peekType(p, end, TPrerequisites);
        if (out.hasPrerequisites) {
            const FieldHeader pre = field(p, end, TPrerequisites, "SISPrerequisites");
            qint64 q = pre.value;
            arrayField(q, pre.valueEnd, TDependency, "target devices",
                       [&](const FieldHeader &e) { out.targetDevices.push_back(dependency(e)); });
            arrayField(q, pre.valueEnd, TDependency, "dependencies",
                       [&](const FieldHeader &e) { out.dependencies.push_back(dependency(e)); });
            closes(q, pre.valueEnd, "SISPrerequisites");
            p = next(pre, end);
        }

        if (lim.strict || peekType(p, end, TProperties)) {
            wrappedArray(p, end, TProperties, "SISProperties", TProperty, "properties", [&](const FieldHeader &e) {
                atLeast(e, 8, "property element");
                exactly(e, 8, "property element");
                out.properties.emplace_back(qint32(word32(b, e.value)), qint32(word32(b, e.value + 4)));
            });
        }

        if (peekType(p, end, TLogo)) {
            const FieldHeader logo = field(p, end, TLogo, "SISLogo");
            const FieldHeader fd = field(logo.value, logo.valueEnd, TFileDescription, "logo file");
            // The logo's position has to be stored before p moves past the field.
            out.logo = Logo{p, {}};
            fileDescription(fd.value, fd.valueEnd, out.logo->file);
            closes(next(fd, logo.valueEnd), logo.valueEnd, "SISLogo");
            p = next(logo, end);
        }

        const FieldHeader block = field(p, end, TInstallBlock, "SISInstallBlock");
        installBlock(p, end, out.install, embedDepth, ifDepth);
        p = next(block, end);

        // Signature chains, then the data index that ends the controller.
        for (;;) {
            // Each pass moves p past one whole field, and the loop ends either at the data index
            // or with damage when the end comes first.
            FieldHeader f = field(p, end, 0, "controller member");
            if (f.type == TDataIndex) {
                atLeast(f, 4, "data index field");
                exactly(f, 4, "data index field");
                closes(next(f, end), end, "SISController");
                out.dataIndex = word32(b, f.value);
                controllerName = outerName;
                break;
            }
            if (f.type == TSignatureCertificateChain) {
                chain(f);
                out.signatureChains.push_back(b.mid(f.value, qsizetype(f.length)));
            } else if (lim.strict) {
                // A lenient read steps over fields of other types here.
                fail(p, QStringLiteral("expected a signature chain or the data index, found type %1").arg(f.type));
            }
            p = next(f, end);
            if (p >= end)
                fail(p, QStringLiteral("controller has no data index"));
        }
    }

    // Strict reading: a signature chain holds its signatures (each an
    // algorithm name and a blob) and one certificate blob, and nothing else.
    void chain(const FieldHeader &f)
    {
        // Only checks the structure and keeps nothing; the caller stores the chain's raw bytes in
        // either mode.
        if (!lim.strict)
            return;
        qint64 p = f.value;
        arrayField(p, f.valueEnd, TSignature, "signatures", [&](const FieldHeader &e) {
            qint64 q = e.value;
            const FieldHeader alg = field(q, e.valueEnd, TSignatureAlgorithm, "signature algorithm");
            qint64 r = alg.value;
            stringField(r, alg.valueEnd, "algorithm name");
            closes(r, alg.valueEnd, "signature algorithm");
            q = next(alg, e.valueEnd);
            q = next(field(q, e.valueEnd, TBlob, "signature blob"), e.valueEnd);
            closes(q, e.valueEnd, "signature");
        });
        const FieldHeader certs = field(p, f.valueEnd, TCertificateChain, "certificate chain");
        closes(next(field(certs.value, certs.valueEnd, TBlob, "certificate blob"), certs.valueEnd), certs.valueEnd,
               "certificate chain");
        closes(next(certs, f.valueEnd), f.valueEnd, "signature chain");
    }

    // The buffer and limits are held by reference and the arena by pointer, so all must outlive
    // the parser. The entry functions create it as a local for one call.
    const QByteArray &b;
    const ParseLimits &lim;
    sis::TextArena *texts;
    QString controllerName;   // "in embedded controller 2", for the conditions' names
    QString conditionName = QStringLiteral("the condition"); // the one being read
    // The three counters are never reset: each covers one whole parse, so its limit holds for
    // everything nested in it together.
    int controllerCount = 0;
    int fileCount = 0;
    int exprCount = 0;
};

} // namespace

// Looks at one node and the operators of its direct operands, without going deeper; the strict
// read calls it for every node. The unknown operator must be ruled out first, as the later checks
// use the rule. A NOT with two operands gives "operator 9 (NOT) with 2 operands, not 1".
std::optional<QString> expressionFault(const Expression &e)
{
    const auto named = [](quint32 op) {
        const OperatorRule *rule = operatorRule(op);
        return rule ? QStringLiteral("operator %1 (%2)").arg(op).arg(QLatin1String(rule->name))
                    : QStringLiteral("operator %1").arg(op);
    };
    const OperatorRule *rule = operatorRule(e.op);
    if (!rule)
        return named(e.op) + QStringLiteral(", which the format does not give");
    if (e.hasText != rule->text)
        return named(e.op) + (rule->text ? QStringLiteral(" without its text") : QStringLiteral(" with a text"));
    if (int(e.children.size()) != rule->operands)
        return named(e.op) + QStringLiteral(" with %1 operands, not %2").arg(e.children.size()).arg(rule->operands);
    // Matters for APPPROP and PACKAGE, whose operands stand for plain numbers and cannot be
    // expressions.
    for (std::size_t i = 0; i < e.children.size(); ++i)
        if (rule->numbers && e.children[i].op != OpNumber)
            return named(e.op) + QStringLiteral(" whose operand %1 is ").arg(i + 1) + named(e.children[i].op);
    return std::nullopt;
}

std::optional<QString> hashFault(quint32 algorithm, const QByteArray &hash)
{
    constexpr quint32 kSha1 = 1;
    if (algorithm != kSha1)
        return QStringLiteral("its algorithm %1 is not SHA-1 (1), the one the format gives").arg(algorithm);
    // An empty hash passes as one that was not stored; any other length than 20 is a fault.
    if (!hash.isEmpty() && hash.size() != 20)
        return QStringLiteral("it is %1 bytes long: a SHA-1 hash is 20, or none is stored").arg(hash.size());
    return std::nullopt;
}

// membersStart is the type word of the Info field. On failure out holds what was read up to the
// damage, so a caller should use it only when the result is true; error is set only on failure.
bool parseController(const QByteArray &buf, qint64 membersStart, qint64 membersEnd, Controller &out,
                     ParseError &error, const ParseLimits &limits, sis::TextArena *texts)
{
    Parser p(buf, limits, texts);
    try {
        // Embedding starts at 1 because this package is itself a level; no If block is open yet.
        p.controller(membersStart, qMin<qint64>(membersEnd, buf.size()), out, 1, 0);
        return true;
    } catch (const Damage &d) {
        error = ParseError{d.pos, d.what};
        return false;
    }
}

// Reads a single condition on its own. Unlike parseController it leaves out untouched on failure,
// since the assignment happens only once the whole tree is read. Strict faults call it "the
// condition", as no block has given it a name.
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
