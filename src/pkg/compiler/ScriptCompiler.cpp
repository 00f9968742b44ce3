#include "pkg/compiler/ScriptCompiler.h"

#include "pkg/compiler/CompileText.h"
#include "pkg/compiler/StatementCheck.h"
#include "pkg/parsers/ScriptLines.h"
#include "pkg/conditions/ConditionReader.h"
#include "pkg/parsers/Parsers.h"
#include "pkg/parsers/StatementTables.h"

#include <QElapsedTimer>
#include <QSet>

#include <algorithm>
#include <map>

namespace cv::compiler {

using parsers::ParseContext;
using parsers::ParseResult;
using parsers::ScriptText;
using parsers::ScriptLines;

SessionFilters SessionFilters::allOff()
{
    SessionFilters f;
    f.IsLanguageCompiled = f.IsHeaderCompiled = f.IsCapabilityCompiled = f.IsDependencyCompiled
        = f.IsEmbeddedSisCompiled = f.IsConditionCompiled = f.IsFileCompiled
        = f.IsSignatureCompiled = f.IsOptionCompiled = f.IsRemoveFileCompiled
        = f.IsTextFileCompiled = f.IsCommentCompiled = f.IsUniqueVendorCompiled
        = f.IsLocalVendorCompiled = f.IsLogoCompiled = false;
    return f;
}

int SessionFilters::countOn() const
{
    const bool all[] = {IsLanguageCompiled, IsHeaderCompiled, IsCapabilityCompiled,
                        IsDependencyCompiled, IsEmbeddedSisCompiled, IsConditionCompiled,
                        IsFileCompiled, IsSignatureCompiled, IsOptionCompiled,
                        IsRemoveFileCompiled, IsTextFileCompiled, IsCommentCompiled,
                        IsUniqueVendorCompiled, IsLocalVendorCompiled, IsLogoCompiled};
    int n = 0;
    for (bool b : all)
        n += b ? 1 : 0;
    return n;
}

namespace {

const QString kCrLf = QStringLiteral("\r\n");

bool containsFold(const QString &hay, QLatin1String needle)
{
    return hay.contains(needle, Qt::CaseInsensitive);
}

QString withoutBlanksAndTabs(const QString &s)
{
    QString out;
    out.reserve(s.size());
    for (QChar c : s)
        if (c != u' ' && c != u'\t')
            out += c;
    return out;
}

// The kind of a language-dependent file statement by its options.
EntryKind langFileKind(const QString &statement)
{
    const QString s = withoutBlanksAndTabs(statement);
    if (containsFold(s, QLatin1String(",FILERUN")) || containsFold(s, QLatin1String(",FR")))
        return EntryKind::ExecuteLangFile;
    if (containsFold(s, QLatin1String(",FILEMIME")) || containsFold(s, QLatin1String(",FM")))
        return EntryKind::OpenLangFile;
    return EntryKind::CopyLangFile;
}

// A file statement runs its file when FILERUN or FR follows its last quote.
EntryKind fileKind(const QString &statement)
{
    const qsizetype q = statement.lastIndexOf(QLatin1Char('"'));
    const QString tail = q < 0 ? statement : statement.mid(q);
    if (containsFold(tail, QLatin1String("FILERUN")) || containsFold(tail, QLatin1String("FR")))
        return EntryKind::ExecuteFile;
    return EntryKind::CopyFile;
}

EntryKind dependencyKind(const QString &statement)
{
    return containsFold(statement, QLatin1String("ProductID")) ? EntryKind::ProductId
                                                               : EntryKind::Dependency;
}

// Removes trailing characters equal to ch.
void chopAll(QString &s, QChar ch)
{
    while (s.endsWith(ch))
        s.chop(1);
}

// The script with its line ends converted (normalizeLineEnds) and a CR LF
// before and after, in one allocation of its final size: a converted copy
// kept beside it would cost twice a script of lone line feeds.
QString convertedWithLineBreakAtEachEnd(const QString &s)
{
    const qsizetype n = s.size();
    const QChar *d = s.constData();
    qsizetype size = n + 2 * kCrLf.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (d[i] == u'\n' && (i == 0 || d[i - 1] != u'\r'))
            ++size; // a lone LF becomes CR LF
        else if (d[i] == u'\r' && (i + 1 >= n || d[i + 1] != u'\n'))
            ++size; // a lone CR too
    }
    QString t(size, Qt::Uninitialized);
    QChar *o = t.data();
    *o++ = u'\r';
    *o++ = u'\n';
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = d[i];
        if (c == u'\r' || c == u'\n') {
            *o++ = u'\r';
            *o++ = u'\n';
            if (c == u'\r' && i + 1 < n && d[i + 1] == u'\n')
                ++i;
        } else {
            *o++ = c;
        }
    }
    *o++ = u'\r';
    *o++ = u'\n';
    Q_ASSERT(o == t.data() + size);
    return t;
}

// Each run of white space that holds a line break becomes one blank; runs
// of blanks and TABs alone stay as written.
QString oneBlankForEachBreak(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        if (!parsers::isWhiteSpace(text[i])) {
            out += text[i++];
            continue;
        }
        qsizetype e = i;
        bool lineBreak = false;
        for (; e < text.size() && parsers::isWhiteSpace(text[e]); ++e)
            lineBreak = lineBreak || text[e] == u'\r' || text[e] == u'\n';
        if (lineBreak)
            out += u' ';
        else
            out += text.mid(i, e - i);
        i = e;
    }
    return out;
}

// A character the session's text never holds (a control character, a
// noncharacter): the character filter drops it, so it is no word after a
// statement. Half of a surrogate pair is a word's.
bool droppedByFilter(QChar c)
{
    return !c.isSurrogate() && filterSessionText(QString(c)).isEmpty();
}

QString formatSeconds(double s)
{
    return QString::number(s, 'f', 2);
}

// Where a refused line begins: its script line (1-based) and the column
// (0-based) of its first character. Lines are cut from there to their end,
// never before, so a line keeps its number and a head its column from one
// pass to the next.
struct RefusedAt {
    int line = 0;
    int column = 0;
    bool operator<(const RefusedAt &o) const { return line != o.line ? line < o.line : column < o.column; }
    bool operator==(const RefusedAt &o) const = default;
};

// Pairs of numbers (a refused line's place, a cut's place and what the
// cuts took out up to it) held as bytes: each number as the varint of its
// distance from the one before, zigzagged, so that a script of refused
// lines holds about two bytes a line, not a record of eight or sixteen
// bytes each in a list grown by doubling.
class PairList {
public:
    void push_back(qint64 a, qint64 b)
    {
        put(a - m_a);
        put(b - m_b);
        m_a = a;
        m_b = b;
        ++m_count;
    }
    std::size_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }

    // Reads the pairs in the order they were added.
    class Reader {
    public:
        explicit Reader(const PairList &l) : m_l(l) {}
        bool next(qint64 &a, qint64 &b)
        {
            if (m_at >= m_l.m_bytes.size())
                return false;
            a = m_a += get();
            b = m_b += get();
            return true;
        }

    private:
        qint64 get()
        {
            quint64 z = 0;
            for (int shift = 0;; shift += 7) {
                const unsigned char c = m_l.m_bytes[m_at++];
                z |= quint64(c & 0x7F) << shift;
                if (!(c & 0x80))
                    break;
            }
            return qint64(z >> 1) ^ -qint64(z & 1);
        }
        const PairList &m_l;
        std::size_t m_at = 0;
        qint64 m_a = 0, m_b = 0;
    };

private:
    void put(qint64 d)
    {
        quint64 z = (quint64(d) << 1) ^ quint64(d >> 63);
        for (; z >= 0x80; z >>= 7)
            m_bytes.push_back((unsigned char)(z | 0x80));
        m_bytes.push_back((unsigned char)z);
    }
    std::vector<unsigned char> m_bytes;
    qint64 m_a = 0, m_b = 0;
    std::size_t m_count = 0;
};

// Refused heads as pairs of line and column.
using Refused = PairList;

struct BlockRow {
    int level = 0;
    QString key;         // the key of the block's latest condition node
    int node = 0;        // and its number (-1: it was not made)
    QString lastKeyword; // "if", "elseif" or "else": kept per block
};

// The node a new node goes under: its key, by which the session's tree
// finds it, and its number, by which a build's list does (0: the root; -1:
// a node that was not made, whose statements are not made either).
struct Parent {
    QString key;
    int node = 0;
};

// One compile. Holds the copy of the state the walk changes; nothing outside
// is touched until the caller takes the result.
class Compilation {
public:
    explicit Compilation(const CompileInput &in);

    bool walk(); // false when cancelled
    bool stopped = false; // in.nodeMade said stop
    // The script line of the node in.nodeMade stopped at.
    int stoppedLine() const { return std::max(stoppedAtLine, 1); }
    int stoppedAtLine = 0;
    // `length`: the length of the script the caller handed in (a pass
    // without the refused lines compiles a shorter one); -1: this one's.
    void complete(CompileResult &r, double elapsed, int length = -1);
    Refused takeRefused() { return std::move(refused); }
    std::map<int, QString> takeReasons() { return std::move(reasons); }
    int scriptLength() const { return int(script().size()); }

private:
    const CompileInput &in;
    const SessionFilters &f;
    // Positions. T is the converted script with a line break (CR LF) added
    // at each end: every keyword form and statement head then has white
    // space before it, also at the script's first character, and the walk
    // finds each the same way. Position p of T (1-based) is the script's
    // character p - 2 (0-based: p - 3), and T's line n is the script's line
    // n - 1. A block body is compiled as a text of its own, padded with two
    // blanks at each end (padded()): its position k is T's position
    // bodyOrigin + k - 3, bodyOrigin being where its first character
    // stands in T.
    CompileText T;
    static constexpr int kAddedLines = 1;  // the line break before the script
    static constexpr int kBodyPadding = 2; // the blanks before a body
    // The script's line (1-based) that position pos of T stands on.
    int scriptLineAt(int pos) const { return T.script().lineNumberOf(pos) - kAddedLines; }
    // The position in T of position k of the body being compiled.
    int textPositionOfBody(int k) const { return bodyOrigin + k - (kBodyPadding + 1); }
    // The converted script: T without the line breaks it adds.
    QStringView script() const { return QStringView(T.text()).mid(2, T.length() - 4); }
    parsers::PackageState st;
    HeldStatements held;
    StatementCounts counts;
    EntryTree tree;         // the session's
    std::vector<BuildNode> built; // a build's, in place of the tree
    QString builtText;            // and their statements
    QString lastStatement;  // of the node made last
    QStringList errors;

    // Lines beginning a statement that no parser took (see CompileResult),
    // by where they begin in the script.
    const bool reportRefused;
    Refused refused;
    // While a body is rendered: where its first character stands in T.
    int bodyOrigin = 0;
    bool tookStatement = false; // set by the dispatch that took its statement
    // Set by the dispatch that took a statement the walk goes over itself
    // (the languages list): its last position.
    int walkedOverTo = 0;
    // Set by the dispatch that took a statement: its last position.
    int tookTo = 0;
    bool grammarRefused = false; // set by a refusal of readsWhole
    // The statement taken last on the text being walked (null: none since
    // a refusal or a body's start): where it begins and ends. Words after
    // it on its last line that no statement takes refuse it whole.
    const ScriptText *afterIn = nullptr;
    int afterFrom = 0;
    int afterTo = 0;
    // Why a line was left out, where its statement's grammar says so (by
    // its script line, 1-based).
    std::map<int, QString> reasons;
    // The first non-blank position of the current line, found by a scan that
    // passes each character once.
    struct LineHeads {
        int scanned = 0;
        int head = 0;
        // The last position of a statement the walk goes over itself: a
        // line that begins up to there goes on that statement.
        int coveredTo = 0;
        bool atHead(const QString &text, int pos);
        // What follows `pos` on its line begins a line of its own (after
        // an ENDIF standing on the same line).
        void lineStartsAfter(int pos);
    };
    // `pos` is a position of T, or of the body being rendered.
    void noteRefused(int pos, bool inBody);
    // Dispatch at c, noting the line when c begins it and nothing was taken.
    void dispatchNoting(const ScriptText &t, int &c, const Parent &parent, const QString *body,
                        LineHeads &heads, bool headsCount);

    // forBuild: the comments taken without a node, by the script offset of
    // their ";" (1-based), and the start of the script line the last one
    // was found on (`scriptLine`, 1-based).
    parsers::PositionSet droppedComments;
    int scriptLine = 1;
    qsizetype scriptLineStart = 0;
    // The position in T of the condition line's word whose node is being
    // made (0: none), else of the statement being dispatched: where the
    // node's line is.
    int makingAt = 0;
    int statementAt = 0;
    int level = 0;
    int nodeCounter = 0;
    bool nestedDispatch = false;
    QVector<BlockRow> stack;
    int dispatchSuppressedUntil = 0;

    int heldLanguagesNode = 0;        // node of the held languages statement
    QString heldLanguagesText;
    // While a signature is held, the held one stands for the script's: no
    // "*" statement of this compile is parsed, also after the insertion.
    bool signatureHeldAtStart = false;

    // Adds a node; the statement becomes the line it gives the script.
    // Returns its number, 0 when none was made.
    int addNode(EntryKind kind, const QString &statement, const Parent &parent,
                const QString &key = QString(), const QString &image = ImageFile);
    // The parent a node's statements go under.
    static Parent parentOf(const QString &key, int node) { return Parent{key, node > 0 ? node : -1}; }
    void colourNode(int index);

    // The nodes so far, a build's dropped comments counted as well: what a
    // node's text and the language state depend on stays as in the session.
    int nodeCount() const
    {
        return (in.forBuild ? int(built.size()) : tree.count()) + int(droppedComments.size());
    }
    ParseContext ctx(const ScriptText &t, int pos) const
    {
        return ParseContext{t, pos, in.TargetPlatform, nodeCount()};
    }
    // A build's comment at pos of the whole text, taken without a node;
    // false when the node's character filter would change it (the node is
    // made then, so that its line matches as it always has).
    bool dropComment(int pos, const QString &statement);

    // Dispatch of one pass of a walk (rows 1-19) at c of t: the whole text
    // (body null, parent the root) or a block body (body is t's text).
    void dispatch(const ScriptText &t, int &c, const Parent &parent, const QString *body);
    // Where the dispatch stands, as each of its rows meets it: the cursor a
    // row that takes its statement moves on, and the parent of its node.
    struct At {
        const ScriptText &t;
        int &c;
        const Parent &parent;
        const QString *body;       // null at the root level
        bool langAndHeader = false; // both known, once rows 2 and 3 have run
    };
    using Parse = ParseResult (*)(const ParseContext &, parsers::PackageState &);
    // The row took r: its end is where the next row looks.
    void take(At &a, const ParseResult &r);
    // Whether the statement a row took, from `at` to `last` of the text,
    // reads whole by its kind's grammar (StatementCheck); when it does
    // not, its lines are refused and no node is made.
    bool readsWhole(const At &a, int at, int last, EntryKind kind, const QString &statement);
    // Refuses each line of t from `from` to `to` that holds a character
    // of them, `why` given for the first.
    void refuseLines(const ScriptText &t, int from, int to, bool inBody, const QString &why);
    // The common row: a statement the filter lets through that begins with
    // `first`, read by `parse`, counted when `count` is given, and made a
    // node of `kind` under the parent. True when it took one.
    bool takePlain(At &a, bool compiled, QChar first, Parse parse, int *count, EntryKind kind);
    void takeComment(At &a);
    void takeLanguages(At &a);
    void takeHeader(At &a);
    void takeLocalizedVendor(At &a);
    void takeUniqueVendor(At &a);
    void takeLogo(At &a);
    void insertHeldProductLine(At &a);
    void takeDependency(At &a);
    void takeLanguageBlocks(At &a);
    void takeQuoted(At &a);
    void takeSignature(At &a);
    void takeCapabilities(At &a);
    // The block body renderer; the body's first `conditionChars`
    // characters are its condition line's too.
    // `bodyStart`: where the body's first character stands in the whole
    // text, for the line a build's bound stops at and a refused line's place.
    void renderBody(const QString &body, const Parent &parent, int conditionChars, int bodyStart);
    // The body with the kBodyPadding blanks the renderer reads before and
    // after it, made in one piece.
    static QString padded(QStringView body)
    {
        QString out;
        out.reserve(body.size() + 4);
        out += QLatin1String("  ");
        out += body;
        out += QLatin1String("  ");
        return out;
    }
    // A header ("#") at pos of t with no languages statement before it.
    ParseResult headerWithoutLanguages(const ScriptText &t, int pos, const Parent &parent);

    // Condition routines at cursor c of the whole text; each returns the last
    // position of the keyword line it took, 0 when it took none.
    int conditionLine(ConditionGroup g, int c);
    // A condition line cut from its block part's body.
    struct ConditionCut {
        QString cond;           // the condition line as written, keyword and all
        QStringView body;       // the body, a view of T (a long body is copied once, padded)
        int bodyStart = 0;      // position in T of the body's first character
        int conditionChars = 0; // leading characters of the body the condition holds too
        int condEnd = 0;        // last position of the condition line in T
    };
    // The cut of an ELSE line at c, and of an IF or ELSEIF line at c whose
    // condition ends at e at the latest (lineLimit: its last line's end),
    // the block part ending at b.
    ConditionCut cutElse(int c, const KeywordMatch &m, int e, int b) const;
    ConditionCut cutCondition(int c, int e, int b, int lineLimit) const;
    // The condition's text as its node holds it.
    static QString conditionText(const QString &cond);
    // Refuses the condition line, and every line it goes on over, when
    // makesis' reader does not take its condition (why: its words).
    void refuseUnreadCondition(const KeywordMatch &m, const QString &line, int condEnd);
    // The block part's node, in its block, and its body under it.
    void makeConditionNode(ConditionGroup g, const KeywordMatch &m, const QString &line, const ConditionCut &cut);
    int endLine(int c);
    int conditionEnd(int pos, int b) const;
    int conditionLineLimit(const KeywordMatch &m, int wordLength) const;
    int findEndOfAttribute(int off, int bodyLen, int start) const;
    bool fourQuoteEnd(int from, int limit, int e, int *newE) const;

    static QString heldLine(const QString &s) { return parsers::trimBlanks(parsers::removeCrAndLf(s)); }
    bool heldProductLineReady() const;
};

Compilation::Compilation(const CompileInput &input)
    : in(input), f(input.filters), T(convertedWithLineBreakAtEachEnd(input.script)), st(input.state), held(input.held),
      reportRefused(featureCheckText(input.filters, input.TargetPlatform).isEmpty())
{
    for (QString *t : {&held.PendingLanguageStatement, &held.PendingHeaderStatement,
                       &held.PendingProductIdStatement})
        *t = normalizeLineEnds(*t);

    // What a compile resets; everything else of the state is kept.
    if (!held.IsLogoPending)
        st.LogoStatement.clear();
    else
        st.LogoStatement = normalizeLineEnds(st.LogoStatement);
    if (!held.IsUniqueVendorPending)
        st.UniqueVendorStatement.clear();
    else
        st.UniqueVendorStatement = normalizeLineEnds(st.UniqueVendorStatement);
    if (!held.IsLocalVendorPending)
        st.LocalizedVendorStatement.clear();
    else
        st.LocalizedVendorStatement = normalizeLineEnds(st.LocalizedVendorStatement);
    if (held.IsSignaturePending)
        st.SignatureStatement = normalizeLineEnds(st.SignatureStatement);
    st.LanguageNodeIndex = 0;
    st.LocalVendorCount = 0;
    if (!held.IsHeaderPending)
        st.HeaderCount = 0;
    st.DependencyCount = 0;
    st.DependencyStatements.clear();
    st.ProductIdStatement.clear();
    st.SignatureCount = 0;
    st.AppUid.clear();
    st.VersionBuild.clear();
    st.VersionMajor.clear();
    st.VersionMinor.clear();
    st.LanguageCount = 0;
    st.HeaderOptionCount = 0;

    signatureHeldAtStart = held.IsSignaturePending;
    // The list of a build's nodes is not sized ahead by the lines that may
    // begin a statement: room for millions of lines no parser takes would
    // be held for nothing.
    if (in.forBuild)
        droppedComments = parsers::PositionSet(int(in.script.size()));

    // A held product line the script already holds is not held any more:
    // the script's own copy stands, and a flag left set would insert a
    // second copy at a later compile.
    if (held.IsProductIdPending && !held.PendingProductIdStatement.isEmpty()
        && script().contains(held.PendingProductIdStatement, Qt::CaseInsensitive))
        held.IsProductIdPending = false;
}

int Compilation::addNode(EntryKind kind, const QString &statement, const Parent &parent,
                         const QString &key, const QString &image)
{
    if (stopped)
        return 0;
    // Node n is line n: the line has no line breaks, goes through the
    // character filter, and (except on the first line) loses its leading
    // blanks and then its leading TABs, as the collapse of the text does.
    QString line = filterSessionText(parsers::removeCrAndLf(statement));
    if (nodeCount() > 0) {
        qsizetype i = 0;
        while (i < line.size() && line.at(i) == u' ')
            ++i;
        while (i < line.size() && line.at(i) == u'\t')
            ++i;
        line.remove(0, i);
    }
    if (line.isEmpty())
        return 0; // an empty line would be collapsed away: node n is line n
    int index = 0;
    // The script line where the statement begins.
    const int scriptLineOfNode = scriptLineAt(makingAt > 0 ? makingAt : statementAt);
    if (in.forBuild) {
        // A build reads a node's kind, statement, parent and line only.
        if (parent.node < 0)
            return 0;
        built.push_back(BuildNode{int(builtText.size()), int(line.size()), parent.node, kind, scriptLineOfNode});
        builtText += line;
        index = int(built.size());
    } else {
        EntryNode n;
        n.kind = kind;
        n.statement = line;
        n.key = key;
        n.image = image;
        index = tree.add(std::move(n), parent.key);
        if (index == 0)
            return 0;
        colourNode(index);
    }
    lastStatement = line;
    if (in.nodeMade && !in.nodeMade(kind, line)) {
        stopped = true;
        stoppedAtLine = scriptLineOfNode;
    }
    return index;
}

bool Compilation::dropComment(int pos, const QString &statement)
{
    const QString unbroken = parsers::removeCrAndLf(statement);
    if (filterSessionText(unbroken).size() != unbroken.size())
        return false;
    // T holds the script's line breaks converted: the line and the column
    // give the offset in the script. Comments come in the order of the
    // text, so the script's lines are walked once.
    const ScriptText &t = T.script();
    const int line = scriptLineAt(pos);
    const QString &s = in.script;
    while (scriptLine < line && scriptLineStart <= s.size()) {
        ScriptLines::next(s, scriptLineStart);
        ++scriptLine;
    }
    const qsizetype offset = scriptLineStart + (pos - t.lineStartOf(pos)) + 1;
    if (scriptLine != line || offset > s.size() || offset <= (droppedComments.empty() ? 0 : droppedComments.back()))
        return false;
    droppedComments.push_back(int(offset));
    return true;
}

void Compilation::colourNode(int index)
{
    const EntryNode &n = tree.node(index);
    if (isConditionKind(n.kind)) {
        tree.setForeColour(index, ConditionNodeColour);
        return;
    }
    const KindColourTexts texts = colourTextsFor(n.kind, n.statement, in.colours);
    QString err;
    const NodeColour fore = parseColour(texts.fore, &err);
    if (!fore) {
        errors << QStringLiteral("Render Module Error") + err;
        return;
    }
    tree.setForeColour(index, fore);
    if (!texts.back.isEmpty()) {
        const NodeColour back = parseColour(texts.back, &err);
        if (!back)
            errors << QStringLiteral("Render Module Error") + err;
        else
            tree.setBackColour(index, back);
    }
}

bool Compilation::heldProductLineReady() const
{
    return held.IsProductIdPending && st.HeaderCount != 0 && st.LanguageCount != 0
        && !heldLine(held.PendingProductIdStatement).isEmpty();
}

ParseResult Compilation::headerWithoutLanguages(const ScriptText &t, int pos, const Parent &parent)
{
    // A script without a languages statement is English, as PKG compilers
    // take it. A held languages statement inserted in this walk gives the
    // language state instead.
    if (heldLanguagesNode != 0) {
        const ScriptText lt(heldLanguagesText);
        const int amp = int(heldLanguagesText.indexOf(QLatin1Char('&'))) + 1;
        if (amp > 0)
            parsers::LangCode(ParseContext{lt, amp, in.TargetPlatform, heldLanguagesNode - 1}, st);
        return parsers::HeaderCode(ctx(t, pos), st);
    }
    const parsers::PackageState saved = st;
    const ScriptText en(QStringLiteral("&EN"));
    const ParseResult lang = parsers::LangCode(ParseContext{en, 1, in.TargetPlatform, nodeCount()}, st);
    if (!lang.accepted())
        return {};
    const ParseResult header = parsers::HeaderCode(ctx(t, pos), st);
    if (!header.accepted()) {
        st = saved;
        return header;
    }
    addNode(EntryKind::Languages, lang.statement, parent);
    return header;
}

void Compilation::take(At &a, const ParseResult &r)
{
    tookStatement = true;
    tookTo = std::max(tookTo, r.ParseEndPosition);
    if (r.ParseEndPosition > a.c)
        a.c = r.ParseEndPosition;
}

bool Compilation::takePlain(At &a, bool compiled, QChar first, Parse parse, int *count, EntryKind kind)
{
    if (!compiled || a.t.at(a.c) != first)
        return false;
    const ParseResult r = parse(ctx(a.t, a.c), st);
    if (!r.accepted())
        return false;
    const int at = a.c;
    take(a, r);
    if (count)
        ++*count;
    const QString statement = parsers::trimBlanks(r.statement);
    if (readsWhole(a, at, r.ParseEndPosition, kind, statement))
        addNode(kind, statement, a.parent);
    return true;
}

// 1 comment; in a body it is cut here: to the next line break or the body's end.
// A ";" inside a quoted text of its line starts none: the walk meets one
// only inside a statement that was refused or filtered out.
void Compilation::takeComment(At &a)
{
    if (!f.IsCommentCompiled || a.t.at(a.c) != u';' || a.t.isQuotedSemicolon(a.c))
        return;
    const int at = a.c;
    if (a.body) {
        const qsizetype br = a.body->indexOf(kCrLf, a.c - 1);
        const int last = br < 0 ? a.t.length() : int(br);
        const QString comment = parsers::trimBlanks(parsers::removeCrAndLf(a.t.range(a.c, last)));
        a.c = std::max(a.c, last);
        tookStatement = true;
        if (!in.forBuild || !dropComment(textPositionOfBody(at), comment))
            addNode(EntryKind::Comment, comment, a.parent);
        return;
    }
    const ParseResult r = parsers::CommentCode(ctx(a.t, a.c), st);
    if (r.accepted()) {
        take(a, r);
        ++counts.CommentCount;
        if (!in.forBuild || !dropComment(at, r.statement))
            addNode(EntryKind::Comment, r.statement, a.parent);
    }
}

// 2 languages: the held statement goes first, wherever the walk stands.
void Compilation::takeLanguages(At &a)
{
    if (held.IsLanguagePending && !heldLine(held.PendingLanguageStatement).isEmpty()) {
        held.IsLanguagePending = false;
        heldLanguagesText = heldLine(held.PendingLanguageStatement);
        heldLanguagesNode = addNode(EntryKind::Languages, held.PendingLanguageStatement, a.parent);
    } else if (f.IsLanguageCompiled && a.t.at(a.c) == u'&') {
        const ParseResult r = parsers::LangCode(ctx(a.t, a.c), st);
        if (r.accepted()) {
            take(a, r);
            walkedOverTo = r.walkedOverTo;
            if (readsWhole(a, a.c, r.walkedOverTo, EntryKind::Languages, r.statement))
                addNode(EntryKind::Languages, r.statement, a.parent);
        }
    }
}

// 3 header, once; the held one once the languages are known.
void Compilation::takeHeader(At &a)
{
    if (held.IsHeaderPending && st.LanguageCount != 0 && !heldLine(held.PendingHeaderStatement).isEmpty()) {
        st.HeaderCount = 1;
        held.IsHeaderPending = false;
        addNode(EntryKind::Header, held.PendingHeaderStatement, a.parent);
    } else if (f.IsHeaderCompiled && st.HeaderCount == 0 && a.t.at(a.c) == u'#') {
        const ParseResult r = st.LanguageCount == 0 ? headerWithoutLanguages(a.t, a.c, a.parent)
                                                    : parsers::HeaderCode(ctx(a.t, a.c), st);
        if (r.accepted()) {
            const int at = a.c;
            take(a, r);
            const QString statement = parsers::trimBlanks(r.statement);
            if (readsWhole(a, at, r.ParseEndPosition, EntryKind::Header, statement))
                addNode(EntryKind::Header, statement, a.parent);
        }
    }
}

// 4 localized vendor names; the held one goes to the root
void Compilation::takeLocalizedVendor(At &a)
{
    if (held.IsLocalVendorPending && a.langAndHeader && !heldLine(st.LocalizedVendorStatement).isEmpty()) {
        held.IsLocalVendorPending = false;
        addNode(EntryKind::LocalizedVendor, st.LocalizedVendorStatement, Parent());
    } else {
        takePlain(a, f.IsLocalVendorCompiled && in.TargetPlatform == 1, u'%', parsers::LocalVendorCode, nullptr,
                  EntryKind::LocalizedVendor);
    }
}

// 5 unique vendor name
void Compilation::takeUniqueVendor(At &a)
{
    if (held.IsUniqueVendorPending && a.langAndHeader && !heldLine(st.UniqueVendorStatement).isEmpty()) {
        held.IsUniqueVendorPending = false;
        addNode(EntryKind::UniqueVendor, st.UniqueVendorStatement, a.parent);
    } else {
        takePlain(a, f.IsUniqueVendorCompiled && in.TargetPlatform == 1, u':', parsers::UniqueVendorCode, nullptr,
                  EntryKind::UniqueVendor);
    }
}

// 6 logo
void Compilation::takeLogo(At &a)
{
    if (held.IsLogoPending && a.langAndHeader && st.LocalVendorCount != 0 && !heldLine(st.LogoStatement).isEmpty()) {
        held.IsLogoPending = false;
        addNode(EntryKind::Logo, st.LogoStatement, a.parent);
    } else {
        takePlain(a, f.IsLogoCompiled && in.TargetPlatform == 1, u'=', parsers::LogoCode, nullptr, EntryKind::Logo);
    }
}

// 7 held product line: once, at the root after the header, never inside
// a condition block. The inserted line is the session's product line
// from now on, so the next regeneration replaces it where it stands.
void Compilation::insertHeldProductLine(At &a)
{
    if (a.body || !heldProductLineReady())
        return;
    held.IsProductIdPending = false;
    if (addNode(EntryKind::ProductId, held.PendingProductIdStatement, a.parent)) {
        st.ProductIdStatement = lastStatement;
        st.LastPlatformStatement = st.ProductIdStatement;
    }
}

// 8 dependency or product line; in a body a product line does not move the cursor
void Compilation::takeDependency(At &a)
{
    if (!f.IsDependencyCompiled || (a.t.at(a.c) != u'(' && a.t.at(a.c) != u'['))
        return;
    const ParseResult r = parsers::DependencyCode(ctx(a.t, a.c), st);
    const int at = a.c;
    if (!a.body) {
        if (r.accepted()) {
            take(a, r);
            const QString s = parsers::trimBlanks(r.statement);
            if (readsWhole(a, at, r.ParseEndPosition, dependencyKind(s), s))
                addNode(dependencyKind(s), s, a.parent);
        }
    } else if (r.accepted() && dependencyKind(r.statement) == EntryKind::Dependency) {
        take(a, r);
        const QString s = parsers::trimBlanks(r.statement);
        if (readsWhole(a, at, r.ParseEndPosition, EntryKind::Dependency, s))
            addNode(EntryKind::Dependency, s, a.parent);
    } else if (!heldLine(r.statement).isEmpty()) {
        tookStatement = true;
        tookTo = std::max(tookTo, r.ParseEndPosition);
        const QString s = parsers::trimBlanks(r.statement);
        if (readsWhole(a, at, r.ParseEndPosition, EntryKind::ProductId, s))
            addNode(EntryKind::ProductId, s, a.parent);
    }
}

// 10-12 language-dependent file, text and embedded SIS, all at "{"
void Compilation::takeLanguageBlocks(At &a)
{
    if (f.IsFileCompiled && a.t.at(a.c) == u'{') {
        const ParseResult r = parsers::LangFileCode(ctx(a.t, a.c), st);
        if (r.accepted()) {
            const int at = a.c;
            take(a, r);
            ++counts.LangFileCount;
            const QString s = parsers::trimBlanks(r.statement);
            if (readsWhole(a, at, r.ParseEndPosition, langFileKind(s), s))
                addNode(langFileKind(s), s, a.parent);
        }
    }
    takePlain(a, f.IsTextFileCompiled, u'{', parsers::LangTextCode, nullptr, EntryKind::ShowLangText);
    takePlain(a, f.IsEmbeddedSisCompiled, u'{', parsers::LangSISCode, &counts.LangSisCount, EntryKind::LangEmbeddedSis);
}

// 13-16 statements at a double quote: show text, then file and removed
// file (a body tries the removed file first), then open file
void Compilation::takeQuoted(At &a)
{
    takePlain(a, f.IsTextFileCompiled, u'"', parsers::TextCode, &counts.ShowTextCount, EntryKind::ShowText);
    auto removedFile = [&] {
        takePlain(a, f.IsRemoveFileCompiled, u'"', parsers::RemoveCode, &counts.RemoveFileCount, EntryKind::RemovedFile);
    };
    if (a.body)
        removedFile();
    if (f.IsFileCompiled && a.t.at(a.c) == u'"') {
        const ParseResult r = parsers::FileCode(ctx(a.t, a.c), st);
        if (r.accepted()) {
            const int at = a.c;
            take(a, r);
            ++counts.FileCount;
            const QString trimmed = parsers::trimBlanks(r.statement);
            const QString s = a.body ? trimmed : parsers::removeCrAndLf(trimmed);
            if (readsWhole(a, at, r.ParseEndPosition, fileKind(s), s))
                addNode(fileKind(s), s, a.parent);
        }
    }
    if (!a.body)
        removedFile();
    takePlain(a, f.IsFileCompiled, u'"', parsers::FileMIMECode, &counts.MimeFileCount, EntryKind::OpenFile);
}

// 17 signature, always at the root
void Compilation::takeSignature(At &a)
{
    if (held.IsSignaturePending) {
        if (a.langAndHeader && !heldLine(st.SignatureStatement).isEmpty()) {
            held.IsSignaturePending = false;
            st.SignatureCount = 1;
            addNode(EntryKind::Signature, st.SignatureStatement, Parent());
        }
    } else if (f.IsSignatureCompiled && !signatureHeldAtStart && a.t.at(a.c) == u'*') {
        const ParseResult r = parsers::KeyCode(ctx(a.t, a.c), st);
        if (r.accepted()) {
            const int at = a.c;
            take(a, r);
            const QString s = parsers::trimBlanks(r.statement);
            if (readsWhole(a, at, r.ParseEndPosition, EntryKind::Signature, s))
                addNode(EntryKind::Signature, s, Parent());
        }
    }
}

// 19 capabilities or properties; a body takes any platform but 0 as 9.x
void Compilation::takeCapabilities(At &a)
{
    if (!f.IsCapabilityCompiled || a.t.at(a.c) != u'+')
        return;
    const bool v9 = a.body ? in.TargetPlatform != 0 : in.TargetPlatform == 1;
    const ParseResult r = v9 ? parsers::PropertyCode(ctx(a.t, a.c), st) : parsers::CapCode(ctx(a.t, a.c), st);
    if (r.accepted()) {
        const int at = a.c;
        take(a, r);
        ++counts.CapabilityCount;
        const EntryKind kind = v9 ? EntryKind::Properties : EntryKind::Capabilities;
        const QString s = parsers::trimBlanks(r.statement);
        if (readsWhole(a, at, r.ParseEndPosition, kind, s))
            addNode(kind, s, a.parent);
    }
}

void Compilation::dispatch(const ScriptText &t, int &c, const Parent &parent, const QString *body)
{
    // Every row is tried in turn at the cursor: one that took its
    // statement moves the cursor on, and the next row looks there.
    At a{t, c, parent, body};
    takeComment(a);
    takeLanguages(a);
    takeHeader(a);
    a.langAndHeader = st.LanguageCount != 0 && st.HeaderCount != 0;
    takeLocalizedVendor(a);
    takeUniqueVendor(a);
    takeLogo(a);
    insertHeldProductLine(a);
    takeDependency(a);
    // 9 embedded SIS
    takePlain(a, f.IsEmbeddedSisCompiled, u'@', parsers::EmbeddedSISCode, &counts.EmbeddedSisCount,
              EntryKind::EmbeddedSis);
    takeLanguageBlocks(a);
    takeQuoted(a);
    takeSignature(a);
    // 18 option list
    takePlain(a, f.IsOptionCompiled, u'!', parsers::OptionCode, &counts.OptionListCount, EntryKind::OptionList);
    takeCapabilities(a);
}

void Compilation::renderBody(const QString &body, const Parent &parent, int conditionChars, int bodyStart)
{
    const ScriptText t(body);
    bodyOrigin = bodyStart;
    afterIn = nullptr;
    LineHeads heads;
    // Every line of the body begins statements of its own, the first one
    // too (the line after an ELSE, or what stands after a condition on its
    // line): what no parser takes there is lost like anywhere else. Only
    // the blanks put in front and the characters the condition holds are
    // passed over.
    heads.scanned = std::min(kBodyPadding + conditionChars, t.length());
    // A build's bound ends the compile inside a body as well.
    for (int c = 1; c <= t.length() && !stopped; ++c)
        dispatchNoting(t, c, parent, &body, heads, true);
    bodyOrigin = 0;
    afterIn = nullptr;
}

bool Compilation::LineHeads::atHead(const QString &text, int pos)
{
    while (scanned < pos) {
        const QChar ch = text.at(scanned++); // position scanned, 1-based
        if (ch == u'\n')
            head = 0;
        else if (head == 0 && ch != u' ' && ch != u'\t' && ch != u'\r')
            head = scanned;
    }
    return head == pos;
}

void Compilation::LineHeads::lineStartsAfter(int pos)
{
    if (scanned <= pos) {
        scanned = pos;
        head = 0;
    }
}

bool Compilation::readsWhole(const At &a, int at, int last, EntryKind kind, const QString &statement)
{
    if (!reportRefused)
        return true;
    // Read as its node holds it, and as makesis reads it: the character
    // filter has taken out what the session never holds.
    const QString why = statementFault(kind, filterSessionText(parsers::removeCrAndLf(statement)));
    if (why.isEmpty())
        return true;
    refuseLines(a.t, at, std::max(at, last), a.body != nullptr, why);
    grammarRefused = true;
    return false;
}

void Compilation::refuseLines(const ScriptText &t, int from, int to, bool inBody, const QString &why)
{
    // The words are the line's only where the line begins there: words
    // before it that no statement takes are what makesis names first.
    auto refuse = [&](int pos) {
        int head = t.lineStartOf(pos);
        while (head < pos && (t.at(head) == u' ' || t.at(head) == u'\t'))
            ++head;
        if (head == pos)
            reasons.try_emplace(scriptLineAt(inBody ? textPositionOfBody(pos) : pos), why);
        noteRefused(pos, inBody);
    };
    refuse(from);
    for (int lf = t.nextOf(u'\n', from); lf != 0 && lf < to; lf = t.nextOf(u'\n', lf + 1)) {
        int head = lf + 1;
        while (head <= to && (t.at(head) == u' ' || t.at(head) == u'\t'))
            ++head;
        if (head <= to && t.at(head) != u'\r' && t.at(head) != u'\n')
            refuse(head);
    }
}

void Compilation::noteRefused(int pos, bool inBody)
{
    int p = inBody ? textPositionOfBody(pos) : pos;
    const ScriptText &s = T.script();
    const int lineStart = s.lineStartOf(p);
    // Words after a condition keyword on its line ("else junk", "endif
    // junk") refuse the line whole, keyword and all: makesis reads no
    // words there, and a keyword kept alone would open, split or close a
    // block the line did not.
    int head = lineStart;
    while (head < p && (s.at(head) == u' ' || s.at(head) == u'\t'))
        ++head;
    if (head < p) {
        for (const QLatin1String word : {QLatin1String("elseif"), QLatin1String("else"), QLatin1String("endif"),
                                         QLatin1String("if")}) {
            const int after = head + int(word.size());
            if (after < p && s.rangeView(head, after - 1).compare(word, Qt::CaseInsensitive) == 0
                && (s.at(after) == u' ' || s.at(after) == u'\t')) {
                p = head;
                break;
            }
        }
    }
    refused.push_back(scriptLineAt(p), p - lineStart);
}

void Compilation::dispatchNoting(const ScriptText &t, int &c, const Parent &parent, const QString *body,
                                 LineHeads &heads, bool headsCount)
{
    const int at = c;
    tookStatement = false;
    walkedOverTo = 0;
    tookTo = 0;
    grammarRefused = false;
    statementAt = body ? textPositionOfBody(at) : at;
    dispatch(t, c, parent, body);
    heads.coveredTo = std::max(heads.coveredTo, walkedOverTo);
    if (tookStatement && grammarRefused) {
        afterIn = nullptr;
    } else if (tookStatement) {
        afterIn = &t;
        afterFrom = at;
        afterTo = std::max({c, walkedOverTo, tookTo});
    } else if (reportRefused && headsCount && afterIn == &t && at > afterTo && !parsers::isWhiteSpace(t.at(at))
               && at <= t.lineEndOf(afterTo) && !droppedByFilter(t.at(at))) {
        // Words after a statement's last part, on its line: the statement
        // is not held as written, so its lines go whole.
        refuseLines(t, afterFrom, at, body != nullptr, QStringLiteral("words after the statement on its line"));
        afterIn = nullptr;
        return;
    }
    if (!reportRefused || tookStatement || !headsCount || at <= heads.coveredTo || !heads.atHead(t.text(), at))
        return;
    // A signature held by the header stands for the script's own on purpose.
    if (signatureHeldAtStart && t.at(at) == u'*')
        return;
    noteRefused(at, body != nullptr);
}

// The four-quote rule from `from`: with q1 < e and three more quotes up to
// limit, and no source-target junction among them, the condition runs to
// two characters past the second quote.
bool Compilation::fourQuoteEnd(int from, int limit, int e, int *newE) const
{
    const QChar q(u'"');
    const int q1 = T.next(q, from, limit);
    if (q1 == 0 || q1 >= e)
        return false;
    const int q2 = T.next(q, q1 + 1, limit);
    const int q3 = q2 ? T.next(q, q2 + 1, limit) : 0;
    const int q4 = q3 ? T.next(q, q3 + 1, limit) : 0;
    if (q4 == 0)
        return false;
    // Quotes before q4 are q1, q2, q3: a '"-"' there is a junction at q1 or q2.
    if (T.isJunctionQuote(q1) || T.isJunctionQuote(q2))
        return false;
    *newE = q2 + 2;
    return true;
}

int Compilation::conditionEnd(int pos, int b) const
{
    int e = T.length();
    auto stop = [&](QChar ch) {
        const int found = T.next(ch, pos);
        if (found != 0 && found < e)
            e = found - 1;
    };
    for (QChar ch : {u'&', u'#', u'@', u'{'})
        stop(ch);
    stop(u';');
    stop(u'%');
    stop(u'!');
    stop(u'[');
    stop(u';');
    // The quote rules look no further than the block: quotes of later
    // blocks belong to other statements.
    int fq = 0;
    if (fourQuoteEnd(pos, b, e, &fq))
        e = fq;
    stop(u'+');
    const int ex = T.nextExists(pos);
    if (!(ex != 0 && ex <= b))
        stop(u'"');
    stop(u'*');
    stop(u'%');
    const int q = T.next(u'"', pos);
    if (q != 0 && q < e) {
        int p = 0;
        if (T.findJunctionAfter(pos, b, 1, e, &p))
            e = p;
    }
    stop(u'{');
    // Nor a comment after it on its line: the quote rules above can raise
    // the end past the ";" ("IF exists(...) ; why" before a file line).
    stop(u';');
    // A condition never takes in a line that begins a statement or a
    // comment: the quote rules above can raise the end past such lines (a
    // comment between "IF exists(...)" and the file it guards), and "("
    // is no stop, since conditions use parentheses, though "(0x" opening a
    // line begins a dependency.
    const int next = T.nextStatementLine(pos + 1, b);
    if (next != 0 && next - 1 < e)
        e = next - 1;
    return e;
}

// The last position an IF or ELSEIF line may take: the end of the keyword's
// line, and of each line after it while the condition is not finished there
// (nothing after the keyword yet, a parenthesis it opened not closed, a last
// character "(", "=", "<", ">" or ",", or a last word AND, OR or NOT). A
// line after a finished condition is a line of its own: what no statement
// takes there is a refused line, never part of the condition.
int Compilation::conditionLineLimit(const KeywordMatch &m, int wordLength) const
{
    const ScriptText &s = T.script();
    const int wordLast = m.word + wordLength - 1;
    auto white = [](QChar ch) { return ch == u' ' || ch == u'\t' || ch == u'\r' || ch == u'\n'; };
    auto letter = [](QChar ch) { return (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z'); };
    int end = s.lineEndOf(m.word);
    // Parentheses the condition opened and has not closed yet, counted line
    // by line.
    parsers::OpenParentheses open;
    int counted = wordLast;
    for (;;) {
        for (; counted < end; ++counted)
            open.pass(s.at(counted + 1));
        int i = end;
        while (i > wordLast && white(s.at(i)))
            --i;
        bool unfinished = i <= wordLast || open.count > 0 || QStringView(u"(=<>,").contains(s.at(i));
        if (!unfinished && letter(s.at(i))) {
            int j = i;
            while (j > wordLast && letter(s.at(j)))
                --j;
            const QStringView word = s.rangeView(j + 1, i);
            unfinished = word.compare(u"and", Qt::CaseInsensitive) == 0 || word.compare(u"or", Qt::CaseInsensitive) == 0
                || word.compare(u"not", Qt::CaseInsensitive) == 0;
        }
        int next = end + 1;
        if (s.at(next) == u'\r')
            ++next;
        if (s.at(next) == u'\n')
            ++next;
        if (!unfinished || next > s.length())
            return end;
        end = s.lineEndOf(next);
    }
}

// The end of the condition text that begins at `start` of a body; the body
// is the text from off + 1 to off + bodyLen. Positions in and out are body
// positions.
int Compilation::findEndOfAttribute(int off, int bodyLen, int start) const
{
    const int limit = off + bodyLen;
    const int from = off + std::max(start, 1);
    int e = bodyLen;
    auto stop = [&](QChar ch) {
        const int found = T.next(ch, from, limit);
        if (found != 0 && found - off < e)
            e = found - off - 1;
    };
    for (QChar ch : {u'&', u'#', u'@', u'{'})
        stop(ch);
    stop(u'%');
    stop(u';');
    stop(u'!');
    stop(u'[');
    stop(u';');
    stop(u'{');
    int fq = 0;
    if (fourQuoteEnd(from, limit, e + off, &fq))
        e = fq - off;
    stop(u'+');
    int k = bodyLen;
    const int kw = T.nextKeyword(from, limit);
    if (kw != 0 && kw - off < k)
        k = kw - off - 1;
    const int ex = T.nextExists(from, limit);
    if (!(ex != 0 && ex - off <= k))
        stop(u'"');
    stop(u'*');
    stop(u'%');
    const int q = T.next(u'"', from, limit);
    if (q != 0 && q - off < e) {
        int p = 0;
        if (T.findJunctionAfter(from, limit, off + 1, e + off, &p))
            e = p - off;
    }
    stop(u'{');
    stop(u';');
    const int next = T.nextStatementLine(off + 2, limit);
    if (next != 0 && next - off - 1 < e)
        e = next - off - 1;
    return e;
}

Compilation::ConditionCut Compilation::cutElse(int c, const KeywordMatch &m, int e, int b) const
{
    ConditionCut cut;
    cut.cond = T.script().range(c, c + m.length - 1);
    cut.condEnd = c + m.length - 1;
    int k = e;
    const int kw = T.nextKeyword(c + m.length - 2);
    if (kw != 0 && kw < k)
        k = kw - 1;
    const int bodyFrom = c + m.length;
    if (k == e || k >= bodyFrom)
        cut.body = T.script().rangeView(bodyFrom, k == e ? b : k);
    // Blanks trimmed off both ends; those at its start are not the body's.
    cut.bodyStart = bodyFrom;
    while (!cut.body.isEmpty() && parsers::isBlank(cut.body.front())) {
        cut.body = cut.body.mid(1);
        ++cut.bodyStart;
    }
    while (!cut.body.isEmpty() && parsers::isBlank(cut.body.back()))
        cut.body.chop(1);
    return cut;
}

Compilation::ConditionCut Compilation::cutCondition(int c, int e, int b, int lineLimit) const
{
    ConditionCut cut;
    if (e >= b) {
        // The condition runs to the block's end: no body.
        cut.cond = T.script().range(c, b);
        cut.condEnd = b;
        return cut;
    }
    cut.cond = T.script().range(c, e);
    cut.condEnd = e;
    // The body starts on the condition's last character.
    cut.body = T.script().rangeView(e, std::min(b + 1, T.length()));
    cut.bodyStart = e;
    cut.conditionChars = 1;
    const QString compact = parsers::removeWhiteSpace(cut.body);
    if (!containsFold(compact, QLatin1String("exists(\"")) && !compact.contains(u'=') && !compact.contains(u'>')
        && !compact.contains(u'<') && !compact.contains(QLatin1String("(\"")))
        return cut;
    // The condition goes on in the body. The loop stops when the end
    // repeats, as well as after one round per body character.
    const int off = e - 1;
    const int len = int(cut.body.size());
    int s = 1;
    int x = 2;
    QSet<int> seen;
    for (int round = 0; x != s && round <= len + 1; ++round) {
        s = x;
        x = findEndOfAttribute(off, len, s);
        if (seen.contains(x))
            break;
        seen.insert(x);
    }
    // The condition takes the body's characters 2 to x; character
    // x + 1 begins the rest of the body. (Taking it into both would
    // write a statement's leading quote or "@" into the condition.)
    // Body character k stands at e + k - 1 of the text: no further
    // than the condition's last line.
    const int take = std::min(std::max(x, 0), std::max(lineLimit - e + 1, 1));
    if (take >= 2)
        cut.cond += parsers::trimBlanks(cut.body.mid(1, take - 1));
    cut.condEnd = e + std::max(take - 1, 0);
    cut.body = take + 1 <= len ? cut.body.mid(take) : QStringView();
    cut.bodyStart = e + take;
    cut.conditionChars = take == 0 ? 1 : 0;
    return cut;
}

QString Compilation::conditionText(const QString &cond)
{
    // Each line break the condition goes on over, with the blank lines,
    // blanks and TABs around it, is one blank: removed, it would glue the
    // words on either side into one ("IFoption1", "ANDoption2").
    QString line = parsers::trimBlanks(oneBlankForEachBreak(cond));
    chopAll(line, u'{');
    chopAll(line, u'%');
    chopAll(line, u':');
    chopAll(line, u'+');
    // The leading "*" of a signature line can end the cut like the
    // characters above; it belongs to the statement, not the condition.
    chopAll(line, u'*');
    return line;
}

void Compilation::refuseUnreadCondition(const KeywordMatch &m, const QString &line, int condEnd)
{
    // A condition makesis refuses is no line the session holds: judged by
    // the reader makesis reads it with. Every line it goes on over is
    // refused with it: one left in the script would be read as a line of
    // its own (a "," opening it as a list of the statement before). A
    // build names the lines of a condition over several lines the same way,
    // in one run; one on a single line it leaves to makesis, which says why.
    if (!reportRefused || (in.forBuild && T.script().lineEndOf(m.word) >= condEnd))
        return;
    const conditions::ConditionParse p
        = conditions::parseCondition(conditions::conditionOfLine(line), in.TargetPlatform == 1 ? 1 : 0);
    if (!p.ok)
        refuseLines(T.script(), m.word, condEnd, false, p.message);
}

void Compilation::makeConditionNode(ConditionGroup g, const KeywordMatch &m, const QString &line, const ConditionCut &cut)
{
    ++nodeCounter;
    const QString key = QString::number(level) + QLatin1Char('-') + QString::number(nodeCounter);
    // "plus" for a part that holds something: a body that begins with the
    // condition's last character and holds only white space after it (the
    // line break before the next keyword's indentation) is empty.
    bool holds = false;
    for (qsizetype i = cut.conditionChars; i < cut.body.size() && !holds; ++i)
        holds = cut.body.at(i) != u' ' && cut.body.at(i) != u'\t' && cut.body.at(i) != u'\r' && cut.body.at(i) != u'\n';
    const QString image = holds ? ImagePlus : ImageButton;
    static const char *const kWordsOf[] = {"if", "elseif", "else"};
    const QString word = QLatin1String(kWordsOf[int(g)]);
    const EntryKind kind = g == ConditionGroup::If ? EntryKind::If
        : g == ConditionGroup::ElseIf              ? EntryKind::ElseIf
                                                   : EntryKind::Else;
    // The parent of a block part: the block around its block, the root at the outermost.
    auto outerParent = [this] {
        return stack.size() >= 2 ? parentOf(stack.at(stack.size() - 2).key, stack.at(stack.size() - 2).node) : Parent();
    };

    // The node's line is the word's.
    makingAt = m.word;
    if (g == ConditionGroup::If) {
        stack.append({level, key, 0, word});
        stack.last().node = parentOf(key, addNode(kind, line, outerParent(), key, image)).node;
        makingAt = 0;
        if (!cut.body.isEmpty())
            renderBody(padded(cut.body), parentOf(key, stack.last().node), cut.conditionChars, cut.bodyStart);
        return;
    }
    // Each open block is one level deeper than the one before it: the
    // block of this level is found from the innermost one outwards.
    int row = -1;
    for (int i = int(stack.size()) - 1; i >= 0 && row < 0; --i)
        if (stack.at(i).level == level)
            row = i;
    if (row < 0) {
        // No open block: the line keeps its own node, without a body;
        // the statements after it are compiled at the root.
        addNode(kind, line, Parent(), key, ImageButton);
        makingAt = 0;
        dispatchSuppressedUntil = std::max(dispatchSuppressedUntil, cut.condEnd);
        return;
    }
    // An ELSEIF or ELSE after the block's ELSE is no valid block
    // part, but its line and body are kept all the same.
    stack[row].key = key;
    stack[row].lastKeyword = word;
    const int node = parentOf(key, addNode(kind, line, outerParent(), key, image)).node;
    stack[row].node = node;
    makingAt = 0;
    if (!cut.body.isEmpty())
        renderBody(padded(cut.body), parentOf(key, node), cut.conditionChars, cut.bodyStart);
}

int Compilation::conditionLine(ConditionGroup g, int c)
{
    const KeywordMatch m = matchKeywordForm(T.text(), c, g);
    if (!m.valid() || T.isExcludedWord(m.word))
        return 0;
    if (g == ConditionGroup::If)
        ++level;

    // The bounds, positions of T: b, the last the block part may take; e,
    // the last the condition may take.
    // The blank, TAB or line break that ends the form can also begin the
    // next form ("IF ELSEIF", an IF alone on its line before ENDIF): the
    // body ends there, or the text after it would be both in this body and
    // compiled again after the next keyword.
    const int wordEnd = m.word + (g == ConditionGroup::If ? 2 : g == ConditionGroup::ElseIf ? 6 : 4);
    const int kwAfter = T.nextKeyword(wordEnd);
    const int b = kwAfter ? kwAfter - 1 : T.length();
    // A condition takes no line after the one it is finished on.
    const int lineLimit = g == ConditionGroup::Else ? T.length() : conditionLineLimit(m, wordEnd - m.word);
    const int e = std::min(conditionEnd(c, b), lineLimit);

    const ConditionCut cut = g == ConditionGroup::Else ? cutElse(c, m, e, b) : cutCondition(c, e, b, lineLimit);
    const QString line = conditionText(cut.cond);
    if (g != ConditionGroup::Else)
        refuseUnreadCondition(m, line, cut.condEnd);
    makeConditionNode(g, m, line, cut);
    nestedDispatch = false;
    return std::max(cut.condEnd, c + m.length - 1);
}

int Compilation::endLine(int c)
{
    const KeywordMatch m = matchKeywordForm(T.text(), c, ConditionGroup::EndIf);
    if (!m.valid() || T.isExcludedWord(m.word))
        return 0;
    QString line;
    for (QChar ch : T.script().rangeView(c, c + m.length - 1))
        if (ch != u' ' && ch != u'\t' && ch != u'\r' && ch != u'\n' && ch != u';')
            line += ch;
    // The node's line is the word's.
    makingAt = m.word;
    if (stack.isEmpty()) {
        // No open block: the line keeps a node at the root.
        addNode(EntryKind::EndIf, line, Parent(), QString(), ImageButton2);
        makingAt = 0;
        return c + m.length - 1;
    }
    --level;
    const Parent parent = stack.size() >= 2 ? parentOf(stack.at(stack.size() - 2).key, stack.at(stack.size() - 2).node)
                                            : Parent();
    addNode(EntryKind::EndIf, line, parent, QString(), ImageButton2);
    makingAt = 0;
    stack.removeLast();
    nestedDispatch = level > 0;
    return c + m.length - 1;
}

bool Compilation::walk()
{
    const int n = T.length();
    LineHeads heads;
    int conditionLinesEnd = 0; // the condition and ENDIF lines are no statements
    for (int c = 1; c <= n; ++c) {
        if (in.cancelRequested && in.cancelRequested->load(std::memory_order_relaxed))
            return false;
        if (stopped)
            return false;
        if (f.IsConditionCompiled) {
            const QChar ch = T.at(c);
            if (ch == u' ' || ch == u'\t' || ch == u'\r') {
                for (ConditionGroup g : {ConditionGroup::If, ConditionGroup::ElseIf, ConditionGroup::Else})
                    conditionLinesEnd = std::max(conditionLinesEnd, conditionLine(g, c));
                if (const int endIf = endLine(c)) {
                    conditionLinesEnd = std::max(conditionLinesEnd, endIf);
                    heads.lineStartsAfter(endIf);
                }
            }
        }
        if (level != 0 && !nestedDispatch)
            continue;
        if (c <= dispatchSuppressedUntil)
            continue;
        dispatchNoting(T.script(), c, Parent(), nullptr, heads, c > conditionLinesEnd);
    }
    return true;
}

void Compilation::complete(CompileResult &r, double elapsed, int scriptLength)
{
    const int length = scriptLength >= 0 ? scriptLength : int(script().size());
    const int finalCursor = length + 1;
    int baseline = in.ScriptLengthBaseline == 0 ? length : in.ScriptLengthBaseline;
    r.grown = baseline < finalCursor - tree.count();
    baseline = finalCursor;

    r.compiledCharacters = length;
    r.elapsedSeconds = elapsed;
    r.statusText = QStringLiteral("Compiled ") + QString::number(length) + QStringLiteral(" bytes in ")
        + formatSeconds(elapsed) + QStringLiteral(" Seconds");

    if (!in.forBuild)
        r.SessionScript = tree.script();
    r.droppedComments = std::move(droppedComments);
    r.buildNodes = std::move(built);
    r.buildText = std::move(builtText);

    r.SelectedNodeIndex = in.SelectedNodeIndex;
    if (r.SelectedNodeIndex <= 0 || r.SelectedNodeIndex > tree.count())
        r.SelectedNodeIndex = tree.count();

    // Dependency tidy-up: the list keeps the ordinary dependencies only.
    QStringList kept;
    for (int i = 1; i <= st.DependencyCount; ++i) {
        const QString d = parsers::PackageState::row(st.DependencyStatements, i);
        if (!d.contains(QLatin1String("ProductID"), Qt::CaseInsensitive))
            kept << d;
    }
    st.DependencyStatements = kept;
    st.DependencyCount = int(kept.size());

    r.ScriptLengthBaseline = baseline;
    r.tree = std::move(tree);
    r.state = std::move(st);
    r.held = held;
    r.counts = counts;
    r.errors = errors;
}

// Calls f(number, line, lineBreak) for each line of the script, its number
// 1-based, the line and its line break viewed as written, until f gives
// false.
template <class F>
void forEachLine(const QString &script, F f)
{
    // One walk: no index of the lines is needed.
    qsizetype from = 0;
    for (int number = 1; from <= script.size(); ++number) {
        QStringView lineBreak;
        const QStringView line = ScriptLines::next(script, from, &lineBreak);
        if (!f(number, line, lineBreak))
            return;
    }
}

// What the cuts took out of the script, as pairs: where in the cut script
// (0-based) each was, and how many characters the cuts up to it took out
// in all.
using CutMarks = PairList;

// The script without the refused lines: each line from its refused head on
// (from its start when only blanks and TABs stand before the head) is cut,
// its line break kept as written, so lines keep their numbers and what
// stands before a head keeps its place.
QString withoutRefused(const QString &script, const Refused &cut, CutMarks *marks)
{
    QString out;
    out.reserve(script.size());
    Refused::Reader heads(cut);
    qint64 line = 0, column = 0;
    bool more = heads.next(line, column);
    qsizetype removed = 0;
    forEachLine(script, [&](int number, QStringView l, QStringView lineBreak) {
        // `cut` is sorted: the first head of a line is where it is cut.
        while (more && line < number)
            more = heads.next(line, column);
        qsizetype keep = l.size();
        if (more && line == number) {
            keep = std::min<qsizetype>(column, keep);
            // The blanks and TABs that indent a line go with it: left in the
            // script they would end up in the statement before it.
            if (std::all_of(l.begin(), l.begin() + keep, [](QChar c) { return c == u' ' || c == u'\t'; }))
                keep = 0;
        }
        out += l.left(keep);
        if (keep < l.size()) {
            removed += l.size() - keep;
            marks->push_back(out.size(), removed);
        }
        out += lineBreak;
        return true;
    });
    return out;
}

// The refused lines found by a pass added to those cut before it, in script
// order. One a line at most: a head further on the same line (the first
// line of a block its words opened) lies inside the cut from the first one.
void addCuts(Refused &cut, const Refused &found)
{
    if (found.empty())
        return;
    // Both in order (as a pass finds them, but for a block's own lines):
    // merged as they are read, never held as a record each.
    const auto inOrder = [](const Refused &list) {
        Refused::Reader r(list);
        qint64 line = 0, column = 0, lastLine = 0, lastColumn = -1;
        while (r.next(line, column)) {
            if (line < lastLine || (line == lastLine && column < lastColumn))
                return false;
            lastLine = line;
            lastColumn = column;
        }
        return true;
    };
    Refused merged;
    qint64 lastLine = 0;
    const auto take = [&](qint64 line, qint64 column) {
        if (merged.empty() || line != lastLine)
            merged.push_back(line, column);
        lastLine = line;
    };
    if (inOrder(found)) {
        Refused::Reader a(cut), b(found);
        qint64 al = 0, ac = 0, bl = 0, bc = 0;
        bool moreA = a.next(al, ac), moreB = b.next(bl, bc);
        while (moreA || moreB) {
            if (moreA && (!moreB || RefusedAt{int(al), int(ac)} < RefusedAt{int(bl), int(bc)})) {
                take(al, ac);
                moreA = a.next(al, ac);
            } else {
                take(bl, bc);
                moreB = b.next(bl, bc);
            }
        }
    } else {
        std::vector<RefusedAt> all;
        for (const Refused *list : std::initializer_list<const Refused *>{&cut, &found}) {
            Refused::Reader r(*list);
            qint64 line = 0, column = 0;
            while (r.next(line, column))
                all.push_back({int(line), int(column)});
        }
        std::sort(all.begin(), all.end());
        for (const RefusedAt &at : all)
            take(at.line, at.column);
    }
    cut = std::move(merged);
}

// A build's comments taken without a node, by their offsets in the cut
// script, moved to their offsets in the script as written.
parsers::PositionSet uncutOffsets(const parsers::PositionSet &comments, const CutMarks &marks, int universe)
{
    parsers::PositionSet out(universe);
    CutMarks::Reader next(marks);
    qint64 at = 0, soFar = 0;
    bool more = next.next(at, soFar);
    qsizetype removed = 0;
    comments.forEach([&](int offset) {
        // 1-based: the ";" stands at index offset - 1 of the cut script.
        while (more && at <= offset - 1) {
            removed = soFar;
            more = next.next(at, soFar);
        }
        out.push_back(int(offset + removed));
    });
    return out;
}

// The refused lines as the messages name them: from the head to the line's
// end, the first 200 characters (a file without line breaks is one line).
QStringList refusedNames(const QString &script, const Refused &cut, std::size_t count)
{
    constexpr qsizetype kShownCharacters = 200;
    QStringList names;
    Refused::Reader heads(cut);
    qint64 line = 0, column = 0;
    bool more = heads.next(line, column);
    forEachLine(script, [&](int number, QStringView l, QStringView) {
        if (!more || std::size_t(names.size()) >= count)
            return false;
        if (line != number)
            return true;
        const QStringView rest = l.mid(column);
        more = heads.next(line, column);
        QString name = parsers::trimBlanks(rest.left(kShownCharacters));
        if (rest.size() > kShownCharacters)
            name += QStringLiteral("...");
        names << name;
        return true;
    });
    return names;
}

} // namespace

QString CompileResult::refusedLineList() const
{
    QStringList list = refusedLines;
    if (refusedLineCount > list.size())
        list << QStringLiteral("... and %1 more").arg(refusedLineCount - list.size());
    return list.join(QStringLiteral("\r\n"));
}

CompileResult ScriptCompiler::compile(const CompileInput &in)
{
    CompileResult r;
    bool expected = false;
    if (!m_busy.compare_exchange_strong(expected, true)) {
        r.status = CompileStatus::Busy;
        return r;
    }
    struct Release {
        std::atomic<bool> &flag;
        ~Release() { flag.store(false); }
    } release{m_busy};

    r.featureCheckText = featureCheckText(in.filters, in.TargetPlatform);

    QElapsedTimer timer;
    timer.start();
    // A refused line is cut from the script whole: compiled again without
    // it, nothing of it is read as another statement (a keyword in its
    // words ending a block, a "file" in its quotes). Cutting can leave a
    // line refused that was not before (a block its words had ended runs
    // on), so the cut goes on while a pass refuses more; each pass cuts at
    // least one more line, and a few passes end even a script made to
    // refuse one line at a time.
    constexpr int kMaxPasses = 8;
    Refused cut;
    std::map<int, QString> reasons;
    CutMarks marks; // of the script the pass compiles
    CompileInput again;
    const CompileInput *pass = &in;
    int length = -1;
    for (int n = 1;; ++n) {
        Refused found;
        {
            Compilation c(*pass);
            if (length < 0)
                length = c.scriptLength();
            if (!c.walk()) {
                r.status = CompileStatus::Cancelled;
                if (c.stopped)
                    r.stoppedAtLine = c.stoppedLine();
                return r;
            }
            found = c.takeRefused();
            for (auto &[line, why] : c.takeReasons())
                reasons.try_emplace(line, std::move(why));
            if (found.empty() || n == kMaxPasses) {
                c.complete(r, double(timer.nsecsElapsed()) / 1e9, length);
                if (!marks.empty())
                    r.droppedComments = uncutOffsets(r.droppedComments, marks, int(in.script.size()));
                // The last pass's are named too, though not cut any more.
                addCuts(cut, found);
                break;
            }
        }
        // The pass is gone before the next script is made: one compile's
        // text and indexes at a time.
        addCuts(cut, found);
        if (pass == &in)
            again = in;
        if (in.passStarts)
            in.passStarts();
        marks = CutMarks();
        again.script = withoutRefused(in.script, cut, &marks);
        pass = &again;
    }
    if (in.forBuild && !cut.empty()) {
        Refused::Reader heads(cut);
        qint64 line = 0, column = 0, last = 0;
        while (heads.next(line, column))
            last = line;
        r.buildRefusedLines = parsers::PositionSet(int(last));
        for (Refused::Reader again(cut); again.next(line, column);)
            r.buildRefusedLines.push_back(int(line));
    }
    r.refusedReasons = std::move(reasons);
    r.refusedLineCount = in.forBuild ? 0 : int(cut.size());
    if (r.refusedLineCount > 0)
        r.refusedLines = refusedNames(in.script, cut, std::size_t(CompileResult::kRefusedShown));
    r.status = CompileStatus::Done;
    return r;
}

} // namespace cv::compiler
