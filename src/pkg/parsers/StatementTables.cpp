#include "pkg/parsers/StatementTables.h"

#include <algorithm>

namespace cv::parsers {

QString replaceFoldOutsideQuotes(QStringView text, QStringView from, QStringView to); // TextHelpers.cpp

const KeywordTable &StatementTokens()
{
    static const KeywordTable table(QStringList{
        u"&"_qs, u"#"_qs, u"@"_qs, u"{"_qs, u"("_qs, u";"_qs, u"\""_qs, u"!"_qs, u"*"_qs,
        u"elseif "_qs, u"else "_qs, u"endif "_qs, u"if "_qs,
        u"elseif\r\n"_qs, u"else\r\n"_qs, u"endif\r\n"_qs, u"if\r\n"_qs,
        u"\r\nelseif"_qs, u"\r\nelse"_qs, u"\r\nendif"_qs, u"\r\nif"_qs,
        u"(0x"_qs, u"%"_qs, u":"_qs, u"["_qs,
    });
    return table;
}

const KeywordTable &ConditionKeywords()
{
    static const KeywordTable table([] {
        const QString keywords[] = {u"if"_qs, u"elseif"_qs, u"else"_qs, u"endif"_qs};
        const QString frames[12][2] = {
            {u" "_qs, u" "_qs},     {u" "_qs, u"\r\n"_qs},     {u" "_qs, u"\t"_qs},
            {u"\r\n"_qs, u" "_qs},  {u"\r\n"_qs, u"\r\n"_qs},  {u"\r\n"_qs, u"\t"_qs},
            {u"\t"_qs, u" "_qs},    {u"\t"_qs, u"\r\n"_qs},    {u"\t"_qs, u"\t"_qs},
            {u" "_qs, u";"_qs},     {u"\r\n"_qs, u";"_qs},     {u"\t"_qs, u";"_qs},
        };
        QStringList entries;
        for (const QString &k : keywords)
            for (const auto &f : frames)
                entries << f[0] + k + f[1];
        return entries;
    }());
    return table;
}

bool isKeywordToken(int tokenIndex)
{
    return tokenIndex >= 10 && tokenIndex <= 17;
}

// ---------------------------------------------------------------------------

EndTokens::EndTokens(std::initializer_list<int> tokenIndexes, const QStringList &extras, bool lineRules)
    : EndTokens(std::vector<int>(tokenIndexes), extras, lineRules)
{
}

EndTokens::EndTokens(const std::vector<int> &tokenIndexes, const QStringList &extras, bool lineRules)
    : m_lineRules(lineRules)
{
    for (int i : tokenIndexes) {
        const QString t = StatementTokens().at(i);
        if (t.isEmpty())
            continue;
        m_texts << t;
        m_indexes.push_back(i);
    }
    for (const QString &e : extras) {
        if (e.isEmpty())
            continue;
        m_texts << asciiLower(e);
        m_indexes.push_back(0);
    }
    build();
}

void EndTokens::build()
{
    m_hasKeywordTokens = false;
    for (int i : m_indexes)
        if (i >= 10 && i <= 21)
            m_hasKeywordTokens = true;
    m_firstChars.clear();
    for (const QString &t : m_texts)
        if (!m_firstChars.contains(t.at(0)))
            m_firstChars.append(t.at(0));
}

bool EndTokens::mayStartWith(QChar c) const
{
    return m_firstChars.contains(asciiLower(c));
}

static std::vector<int> indexRange(int from, int to, int skip = 0)
{
    std::vector<int> v;
    for (int i = from; i <= to; ++i)
        if (i != skip)
            v.push_back(i);
    return v;
}

const EndTokens &EndTokens::Languages()
{
    // Without 17, "if" and a line break: that is the list's last item when
    // it is International French ("&EN,IF"); a condition line after the
    // list is found by its line break (21) and the line rules.
    static const EndTokens t = [] {
        std::vector<int> tokens = indexRange(1, 24, 5);
        tokens.erase(std::find(tokens.begin(), tokens.end(), 17));
        return EndTokens(tokens, QStringList{u"+"_qs, u"&"_qs});
    }();
    return t;
}

const EndTokens &EndTokens::Header()
{
    static const EndTokens t(indexRange(1, 25));
    return t;
}

const EndTokens &EndTokens::Statement()
{
    static const EndTokens t(indexRange(1, 24), QStringList{u"+"_qs});
    return t;
}

static bool tokenAt(const ScriptText &script, int pos, const QString &token)
{
    for (int k = 0; k < token.size(); ++k)
        if (asciiLower(script.at(pos + k)) != token.at(k))
            return false;
    return true;
}

// Whether the line holding `pos` has only blanks and TABs before it. Looks
// back from `pos`, so the cost is the run of white space, not the line.
static bool onlyBlanksAndTabsBefore(const ScriptText &script, int pos)
{
    int i = pos - 1;
    while (i >= 1 && (script.at(i) == u' ' || script.at(i) == u'\t'))
        --i;
    return i < 1 || script.at(i) == u'\n';
}

static bool isWhite(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// Whether the text before the line that starts at `lineStart` ends, white
// space aside, in a ",": a list that goes on over the line break. Looks
// back over the white space of the searched region only (from `from`).
static bool goesOnOverBreak(const ScriptText &script, int lineStart, int from)
{
    int i = lineStart - 1;
    while (i >= std::max(from, 1) && isWhite(script.at(i)))
        --i;
    return i >= 1 && script.at(i) == u',';
}

// Whether a condition keyword word (if, elseif, else, endif, any letter
// case) starts at `pos`, followed by a blank, TAB, ";" or CR LF: one of the
// written forms of the condition-keyword table, whatever stands before it.
static bool conditionWordAt(const ScriptText &script, int pos)
{
    static const QString words[] = {u"elseif"_qs, u"else"_qs, u"endif"_qs, u"if"_qs};
    for (const QString &w : words) {
        if (!tokenAt(script, pos, w))
            continue;
        const int after = pos + int(w.size());
        const QChar c = script.at(after);
        if (c == u' ' || c == u'\t' || c == u';' || (c == u'\r' && script.at(after + 1) == u'\n'))
            return true;
    }
    return false;
}

int findNearestToken(const ScriptText &script, int from, const EndTokens &tokens, int *tokenIndex)
{
    const QStringList &texts = tokens.texts();
    for (int p = std::max(from, 1); p <= script.length(); ++p) {
        if (!tokens.mayStartWith(script.at(p)))
            continue;
        for (int k = 0; k < texts.size(); ++k) {
            if (tokenAt(script, p, texts.at(k))) {
                if (tokenIndex)
                    *tokenIndex = tokens.indexes()[k];
                return p;
            }
        }
    }
    if (tokenIndex)
        *tokenIndex = 0;
    return 0;
}

StatementEnd findStatementEnd(const ScriptText &script, int from, const EndTokens &tokens)
{
    StatementEnd end;
    end.stop = script.length() + 1;
    const QStringList &texts = tokens.texts();
    // Parentheses the searched region opened before p: it goes on over a
    // line break inside them (a language's dialect number, "EN(" then
    // "1024)").
    OpenParentheses open;
    for (int p = std::max(from, 1); p <= script.length() && !end.found(); ++p) {
        const QChar c = script.at(p);
        if (tokens.mayStartWith(c)) {
            for (int k = 0; k < texts.size(); ++k) {
                if (tokenAt(script, p, texts.at(k))) {
                    end.tokenPosition = p;
                    end.tokenIndex = tokens.indexes()[k];
                    break;
                }
            }
        }
        if (end.found() || !tokens.lineRules())
            continue;
        // A "=" opening a line opens a logo statement; a "[" opening a line
        // opens a Symbian 9 dependency or product line.
        if ((c == u'=' || c == u'[') && onlyBlanksAndTabsBefore(script, p)) {
            end.tokenPosition = p;
            end.tokenIndex = c == u'=' ? kLogoLine : kBracketLine;
        } else if (tokens.hasKeywordTokens() && (asciiLower(c) == u'i' || asciiLower(c) == u'e')
                   && conditionWordAt(script, p) && onlyBlanksAndTabsBefore(script, p)) {
            // A condition line opening with the keyword, indented or not, in
            // any of its written forms ("IF" then a TAB, "ELSE;" ...): the
            // keyword tokens alone miss those the table writes with a TAB or
            // ";" after the word.
            end.tokenPosition = p;
            end.tokenIndex = kConditionLine;
        } else if (c != u',' && c != u'+' && !isWhite(c) && open.count == 0 && onlyBlanksAndTabsBefore(script, p)
                   && script.lineStartOf(p) > from && !goesOnOverBreak(script, script.lineStartOf(p), from)) {
            // What no statement part begins with, on a line of its own: the
            // statement ended with the line before. (A "+" line is found
            // by the token after it, below.)
            end.tokenPosition = p;
            end.tokenIndex = kOwnLine;
        }
        open.pass(c);
    }
    if (!end.found())
        return end;
    end.stop = end.tokenPosition;
    if (!tokens.lineRules())
        return end;

    const int lineStart = script.lineStartOf(end.tokenPosition);
    const bool endsAtLineBreak = isKeywordToken(end.tokenIndex) || end.tokenIndex == kConditionLine
        || end.tokenIndex == kBracketLine || end.tokenIndex == kOwnLine;
    if (endsAtLineBreak && lineStart > 1 && onlyBlanksAndTabsBefore(script, end.tokenPosition)) {
        // End at the line break in front of the keyword's line.
        int lineBreak = lineStart - 1;
        if (script.at(lineBreak - 1) == u'\r')
            --lineBreak;
        end.stop = std::max(lineBreak, from);
        return end;
    }
    // A line holding only "+" or "=" before the token: that character opens
    // the next statement.
    int opener = 0;
    for (int i = lineStart; i < end.tokenPosition; ++i) {
        const QChar ch = script.at(i);
        if (ch == u' ' || ch == u'\t')
            continue;
        if ((ch == u'+' || ch == u'=') && opener == 0) {
            opener = i;
            continue;
        }
        opener = -1;
        break;
    }
    if (opener > 0 && opener >= from)
        end.stop = opener;
    return end;
}

// ---------------------------------------------------------------------------

namespace {

// The position of the next character other than a blank or TAB after
// `pos`, on its line (0 past the line's end).
int nextOnLine(const ScriptText &s, int pos)
{
    int i = pos + 1;
    while (s.writtenAt(i) == u' ' || s.writtenAt(i) == u'\t')
        ++i;
    const QChar c = s.writtenAt(i);
    return c.isNull() || c == u'\r' || c == u'\n' ? 0 : i;
}

// The first `c` after `pos` on its line; 0 when none.
int nextOnLineOf(const ScriptText &s, int pos, QChar c)
{
    for (int i = pos + 1;; ++i) {
        const QChar ch = s.writtenAt(i);
        if (ch.isNull() || ch == u'\r' || ch == u'\n')
            return 0;
        if (ch == c)
            return i;
    }
}

// A quoted text closing on its line with a "-" after it: a file line
// (file, text, removed file, open file) begins there.
bool fileLineAt(const ScriptText &s, int head)
{
    const int close = nextOnLineOf(s, head, u'"');
    const int after = close ? nextOnLine(s, close) : 0;
    return after && s.writtenAt(after) == u'-';
}

// "{" then "@", or a brace closing on its line with a "-" after it: a
// language-dependent embedded package or file line begins there.
bool languageLineAt(const ScriptText &s, int head)
{
    const int first = nextOnLine(s, head);
    if (first && s.writtenAt(first) == u'@')
        return true;
    const int close = nextOnLineOf(s, head, u'}');
    const int after = close ? nextOnLine(s, close) : 0;
    return after && s.writtenAt(after) == u'-';
}

} // namespace

bool beginsOwnStatement(const ScriptText &s, int head, OpenParts kind)
{
    using K = OpenParts;
    auto oneOf = [kind](std::initializer_list<OpenParts> kinds) {
        return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
    };
    switch (s.writtenAt(head).unicode()) {
    case u'"':
        return fileLineAt(s, head) || oneOf({K::Languages, K::Properties});
    case u'{':
        return languageLineAt(s, head) || !oneOf({K::Header, K::Vendors, K::Dependency, K::Options});
    case u'(': // "(0x": a UID
        return !oneOf({K::Header, K::EmbeddedSis, K::LanguageFiles});
    case u'=': // a pair's value
        return kind != K::Properties;
    default: // a condition keyword, a comment, another statement's character
        return true;
    }
}

int ownStatementLineWithin(const ScriptText &s, int from, int to, OpenParts kind)
{
    for (int head = s.nextStatementLine(from + 1); head != 0 && head <= to; head = s.nextStatementLine(head + 1))
        if (beginsOwnStatement(s, head, kind))
            return head;
    return 0;
}

// ---------------------------------------------------------------------------

const QList<ShorteningRow> &Symbian9ShorteningTable()
{
    using G = ShorteningRows;
    static const QList<ShorteningRow> rows{
        {u"F1"_qs, u", FILERUN"_qs, u", FR"_qs, G::File},
        {u"F2"_qs, u", FILEMIME"_qs, u", FM"_qs, G::File},
        {u"F3"_qs, u", RUNBOTH"_qs, u", RB"_qs, G::File},
        {u"F4"_qs, u", RUNSENDEND"_qs, u", RS"_qs, G::File},
        {u"F5"_qs, u", RUNREMOVE"_qs, u", RR"_qs, G::File},
        {u"F6"_qs, u", RUNWAITEND"_qs, u", RW"_qs, G::File},
        {u"F7"_qs, u", RUNINSTALL"_qs, u", RI"_qs, G::File},
        {u"F8"_qs, u", FILE"_qs, u", FF"_qs, G::File},
        {u"F9"_qs, u",FILERUN"_qs, u",FR"_qs, G::File},
        {u"F10"_qs, u",FILEMIME"_qs, u",FM"_qs, G::File},
        {u"F11"_qs, u",RUNBOTH"_qs, u",RB"_qs, G::File},
        {u"F12"_qs, u",RUNSENDEND"_qs, u",RS"_qs, G::File},
        {u"F13"_qs, u",RUNREMOVE"_qs, u",RR"_qs, G::File},
        {u"F14"_qs, u",RUNWAITEND"_qs, u",RW"_qs, G::File},
        {u"F15"_qs, u",RUNINSTALL"_qs, u",RI"_qs, G::File},
        {u"F16"_qs, u",FILE"_qs, u",FF"_qs, G::File},
        {u"T1"_qs, u", FILETEXT"_qs, u", FT"_qs, G::Text},
        {u"T2"_qs, u", TEXTEXIT"_qs, u", TE"_qs, G::Text},
        {u"T3"_qs, u", TEXTABORT"_qs, u", TA"_qs, G::Text},
        {u"T4"_qs, u", TEXTCONTINUE"_qs, u", TC"_qs, G::Text},
        {u"T5"_qs, u", TEXTSKIP"_qs, u", TS"_qs, G::Text},
        {u"T6"_qs, u",FILETEXT"_qs, u", FT"_qs, G::Text},
        {u"T7"_qs, u",TEXTEXIT"_qs, u", TE"_qs, G::Text},
        {u"T8"_qs, u",TEXTABORT"_qs, u", TA"_qs, G::Text},
        {u"T9"_qs, u",TEXTCONTINUE"_qs, u", TC"_qs, G::Text},
        {u"T10"_qs, u",TEXTSKIP"_qs, u", TS"_qs, G::Text},
        {u"R1"_qs, u"FILENULL"_qs, u"FN"_qs, G::RemovedFile},
        {u"H1"_qs, u"SISAPP"_qs, u"SA"_qs, G::Header},
        {u"H2"_qs, u"SISPATCH"_qs, u"SP"_qs, G::Header},
        {u"H3"_qs, u"PARTIALUPGRADE"_qs, u"PU"_qs, G::Header},
        {u"H4"_qs, u"SHUTDOWNAPPS"_qs, u"SH"_qs, G::Header},
        {u"H5"_qs, u"IUNICODE"_qs, u"IU"_qs, G::Header},
        {u"H6"_qs, u"NOCOMPRESS"_qs, u"NC"_qs, G::Header},
    };
    return rows;
}

QString applySymbian9Shortening(const QString &text, ShorteningRows group)
{
    QString out = text;
    for (const ShorteningRow &row : Symbian9ShorteningTable())
        if (row.group == group)
            out = replaceFoldOutsideQuotes(out, row.longForm, row.shortForm);
    return out;
}

// ---------------------------------------------------------------------------

const QStringList &HeaderOptionWords()
{
    static const QStringList words{
        u"TYPE=SISAPP"_qs, u"TYPE=SISSYSTEM"_qs, u"TYPE=SISCONFIG"_qs, u"TYPE=SISPATCH"_qs,
        u"TYPE=SISOPTION"_qs, u"TYPE=SISUPGRADE"_qs, u"IUNICODE"_qs, u"SHUTDOWNAPPS"_qs,
        u"NOCOMPRESS"_qs, u"IU"_qs, u"SH"_qs, u"NC"_qs,
        u"TYPE=SA"_qs, u"TYPE=SY"_qs, u"TYPE=SO"_qs, u"TYPE=SP"_qs,
        u"TYPE=SC"_qs, u"TYPE=SU"_qs, u"TYPE=PU"_qs, u"TYPE=PARTIALUPGRADE"_qs,
    };
    return words;
}

bool isHeaderOptionWord(const QString &word, int targetPlatform)
{
    if (HeaderOptionWords().contains(word))
        return true;
    // Preinstalled application and preinstalled patch: real Symbian 9
    // packages carry them and the SIS reader writes them back.
    return targetPlatform == 1 && (word == u"TYPE=PA" || word == u"TYPE=PP");
}

} // namespace cv::parsers

namespace cv::parsers {

bool scanToPartner(const ScriptText &script, int &cursor, QChar partner, QStringView refusing)
{
    // With indexed characters the scan is a few binary searches, so that a
    // partner that never comes costs nothing per call: the step-by-step scan
    // below would run to the end of the text from every leading character.
    bool indexed = ScriptText::isIndexed(partner);
    for (QChar r : refusing)
        indexed = indexed && ScriptText::isIndexed(r);
    if (indexed) {
        if (cursor > script.length() || script.at(cursor) == partner)
            return true;
        const int from = std::max(cursor, 0) + 1;
        int refused = 0;
        for (QChar r : refusing) {
            const int p = script.nextOf(r, from);
            if (p != 0 && (refused == 0 || p < refused))
                refused = p;
        }
        const int found = script.nextOf(partner, from);
        if (refused != 0 && (found == 0 || refused <= found)) {
            cursor = refused;
            return false;
        }
        cursor = found != 0 ? found : script.length() + 1;
        return true;
    }
    while (cursor <= script.length() && script.at(cursor) != partner) {
        ++cursor;
        const QChar c = script.at(cursor);
        if (!c.isNull() && refusing.contains(c))
            return false;
    }
    return true;
}

bool passWhiteSpace(const ScriptText &script, int &cursor, QStringView refusing)
{
    while (isWhiteSpace(script.at(cursor))) {
        ++cursor;
        const QChar c = script.at(cursor);
        if (!c.isNull() && refusing.contains(c))
            return false;
    }
    return true;
}

int firstOf(const ScriptText &script, int from, QChar partner, QStringView refusing)
{
    int first = script.nextOf(partner, from);
    for (QChar r : refusing) {
        const int p = script.nextOf(r, from);
        if (p != 0 && (first == 0 || p < first))
            first = p;
    }
    return first;
}

int findChar(const ScriptText &script, QChar c, int from)
{
    if (from < 1)
        from = 1;
    if (from > script.length())
        return 0;
    const qsizetype i = script.text().indexOf(c, from - 1);
    return i < 0 ? 0 : int(i) + 1;
}

int findCharBackward(const ScriptText &script, QChar c, int atOrBefore)
{
    if (atOrBefore > script.length())
        atOrBefore = script.length();
    if (atOrBefore < 1)
        return 0;
    const qsizetype i = script.text().lastIndexOf(c, atOrBefore - 1);
    return i < 0 ? 0 : int(i) + 1;
}

CompactFeatures compactFeatures(const ScriptText &script, int from, int to)
{
    CompactFeatures f;
    from = std::max(from, 1);
    to = std::min(to, script.length());
    for (int q = script.nextOf(u'"', from); q != 0 && q <= to; q = script.nextOf(u'"', q + 1)) {
        const int before = script.prevSolid(q);
        if (before >= from && script.at(before) == u'{')
            f.braceQuote = true;
        const int after = script.nextSolid(q);
        if (after == 0 || after > to)
            continue;
        const QChar c = script.at(after);
        if (c == u'"') {
            ++f.quotePairs;
        } else if (c == u'}') {
            f.quoteBrace = true;
        } else if (c == u'-') {
            const int next = script.nextSolid(after);
            if (next != 0 && next <= to && script.at(next) == u'"')
                f.junction = true;
        }
    }
    return f;
}

bool isUidText(QStringView uid)
{
    if (uid.size() < 2 || uid.size() > 10)
        return false;
    if (uid.at(0) != u'0' || asciiLower(uid.at(1)) != u'x')
        return false;
    for (qsizetype i = 2; i < uid.size(); ++i)
        if (!isHexDigit(uid.at(i)))
            return false;
    return true;
}

} // namespace cv::parsers
