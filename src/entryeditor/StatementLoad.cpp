/*
 * Turns the text of one package statement into an ordered list of steps that refill its editor
 * page. loaderOfKind picks the loader for a display tag. The loader scans the text for quotes,
 * braces or commas and appends steps, and a part it cannot find mostly yields no step instead of
 * an error. No control is touched here, so the order of the steps is the whole result and must be
 * kept when a loader changes. The option label functions at the end share one brace scan,
 * optionGroupTable, so that showing and storing labels agree on which group belongs to which
 * option.
 */
#include "entryeditor/StatementLoad.h"

#include "pkg/compiler/EntryTree.h"
#include "pkg/parsers/StatementTables.h"

#include <QRegularExpression>

namespace entryeditor {

namespace {

const QChar Quote = QLatin1Char('"');

using cv::parsers::trimBlanks;

bool containsCi(const QString &s, const QString &what) { return s.contains(what, Qt::CaseInsensitive); }

// The text between the quote at or after `from` and the next quote, with
// the closing quote's position; none when either is missing.
struct Quoted {
    QString text;
    qsizetype close = -1;
};
std::optional<Quoted> quotedAt(const QString &s, qsizetype from)
{
    const qsizetype open = s.indexOf(Quote, from);
    if (open < 0)
        return std::nullopt;
    // The search starts right after the opening quote, so "" gives an empty text that is present,
    // which callers tell apart from no text at all.
    const qsizetype close = s.indexOf(Quote, open + 1);
    if (close < 0)
        return std::nullopt;
    return Quoted{s.mid(open + 1, close - open - 1), close};
}

// Fields that an action does not use keep their defaults, which matters because operator==
// compares all of them.
LoadStep step(LoadStep::Action action, const QString &control)
{
    LoadStep s;
    s.action = action;
    s.control = control;
    return s;
}
LoadStep tick(const char *control, bool on)
{
    LoadStep s = step(LoadStep::Action::Tick, QLatin1String(control));
    s.on = on;
    return s;
}
LoadStep choose(const char *control, bool on = true)
{
    LoadStep s = step(LoadStep::Action::Choose, QLatin1String(control));
    s.on = on;
    return s;
}
LoadStep row(const char *control, int r)
{
    LoadStep s = step(LoadStep::Action::Row, QLatin1String(control));
    s.row = r;
    return s;
}
LoadStep text(const char *control, const QString &t)
{
    LoadStep s = step(LoadStep::Action::Text, QLatin1String(control));
    s.text = t;
    return s;
}
LoadStep run(const char *routine) { return step(LoadStep::Action::Run, QLatin1String(routine)); }

// A per-language list: row i holds value i and language i's name.
LoadStep languageRows(const char *control, const QStringList &values, const QStringList &languages)
{
    LoadStep s = step(LoadStep::Action::Rows, QLatin1String(control));
    // values.value(i) gives an empty string past the end, so a short list still fills one row per
    // language: one value "a" for English and French gives a|English and |French.
    for (qsizetype i = 0; i < languages.size(); ++i)
        s.rows << QStringList{values.value(i), languages.at(i)};
    return s;
}

// Quotes counted as the form test counts them: the scan resumes two
// characters after each, so the closing quote of an empty "" is skipped.
int formQuoteCount(const QString &s)
{
    int count = 0;
    // In {"a" "b"}-"",FILETEXT the quotes stand at 1, 3, 5, 7, 10 and 11. After 10 the scan
    // resumes at 12, so the count is 5. The plain form "a"-"",FILETEXT counts 3.
    for (qsizetype at = s.indexOf(Quote); at >= 0; at = s.indexOf(Quote, at + 2))
        ++count;
    return count;
}

// One name per language; a language past the last name starts again from
// the first character.
QStringList languageFormNames(const QString &s, qsizetype languageCount)
{
    QStringList names;
    qsizetype pos = 0;
    for (qsizetype i = 0; i < languageCount; ++i) {
        const qsizetype open = s.indexOf(Quote, pos);
        // With the names "a" and "b" and four languages the result is a, b, an empty name, then a
        // again: the miss itself uses up one language before the scan restarts.
        if (open < 0) {
            names << QString();
            pos = 0;
            continue;
        }
        const qsizetype close = s.indexOf(Quote, open + 1);
        if (close < 0) {
            names << QString();
            // An unclosed quote is stepped over, so the next language does not stop at it again.
            pos = open + 1;
            continue;
        }
        names << s.mid(open + 1, close - open - 1);
        pos = close + 1;
    }
    return names;
}

bool matchesCi(const QString &s, const QString &pattern)
{
    return QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption).match(s).hasMatch();
}

// The run choice of a copy statement's option text (ending in one blank).
const char *runChoice(const QString &options)
{
    const QString run = QStringLiteral(",(?:FR|FILERUN),");
    // The number of commas tells how many words follow: ",FR,RI " has two and can only be Option3,
    // ",FR,RB,RW " has three and is looked up as a pair. Any other count gives no run choice.
    switch (options.count(QLatin1Char(','))) {
    case 2:
        return matchesCi(options, run + QStringLiteral("(?:RI|RUNINSTALL) ")) ? "Option3" : nullptr;
    case 3: {
        static const struct {
            const char *second, *third, *choice;
        } table[] = {
            {"(?:RR|RUNREMOVE)", "(?:RW|RUNWAITEND)", "Option4"},
            {"(?:RB|RUNBOTH)", "(?:RW|RUNWAITEND)", "Option5"},
            {"(?:RI|RUNINSTALL)", "(?:RS|RUNSENDEND)", "Option6"},
            {"(?:RI|RUNINSTALL)", "(?:RW|RUNWAITEND)", "Option11"},
        };
        // The blank closing the pattern is the one loadCopyStatement appends. It makes the last
        // word complete; without it RI would also match the start of a longer word.
        for (const auto &t : table)
            if (matchesCi(options, run + QLatin1String(t.second) + QLatin1Char(',') + QLatin1String(t.third)
                                       + QLatin1Char(' ')))
                return t.choice;
        return nullptr;
    }
    default: return nullptr;
    }
}

const QStringList &languageCopyTags()
{
    // loadCopyStatement compares these with the kind case-sensitively, so they must be spelled
    // exactly as the tags that callers pass.
    static const QStringList tags = {QStringLiteral("Copy Language Dependent File:"),
                                     QStringLiteral("Execute Language Dependent File:"),
                                     QStringLiteral("Open Language Dependent File:")};
    return tags;
}

} // namespace

QString LoadStep::describe() const
{
    switch (action) {
    case Action::Tick: return (on ? QStringLiteral("tick ") : QStringLiteral("untick ")) + control;
    case Action::Choose: return (on ? QStringLiteral("choose ") : QStringLiteral("deselect ")) + control;
    case Action::Row: return QStringLiteral("row %1 %2").arg(control).arg(row);
    case Action::Text: return QStringLiteral("text ") + control + QLatin1Char(' ') + text;
    case Action::Rows: {
        QStringList cells;
        for (const QStringList &r : rows)
            cells << r.join(QLatin1Char('|'));
        return QStringLiteral("rows ") + control + QLatin1Char(' ') + cells.join(QStringLiteral("; "));
    }
    case Action::Run: return QStringLiteral("run ") + control;
    }
    // Every action returns inside the switch. Having no default label lets a compiler warn when an
    // action is added without a case.
    return {};
}

QStringList PageLoad::describe() const
{
    QStringList out;
    for (const LoadStep &s : steps)
        out << s.describe();
    return out;
}

QString RemoveTag(const QString &nodeText)
{
    for (cv::compiler::EntryKind kind : cv::compiler::statementKinds()) {
        const QString tag = cv::compiler::EntryKindLabel(kind);
        // The function returns at the first tag that fits, so at most one tag is removed and a
        // text that repeats its tag keeps the second.
        if (nodeText.startsWith(tag, Qt::CaseInsensitive))
            return trimBlanks(nodeText.mid(tag.size()));
    }
    return trimBlanks(nodeText);
}

const QStringList &driveRows()
{
    // The position in this list is the row number used for Combo3: "!" is 0, "A" is 1, "C" is 3
    // and "Z" is 26.
    static const QStringList rows = [] {
        QStringList r{QStringLiteral("!")};
        for (char c = 'A'; c <= 'Z'; ++c)
            r << QString(QLatin1Char(c));
        return r;
    }();
    return rows;
}

PageLoad loadCopyStatement(const LoadInput &in)
{
    const QString &s = in.statement;
    PageLoad load{1, {}};
    const bool languageForm = languageCopyTags().contains(in.kind, Qt::CaseSensitive);

    std::optional<QString> source, target;
    qsizetype targetClose = -1;
    QStringList sources;
    qsizetype pos = 0;
    if (!languageForm) {
        if (const auto src = quotedAt(s, 0)) {
            source = src->text;
            pos = src->close + 1;
        } else {
            // Marks that no source was found, so that no target is looked for either.
            pos = -1;
        }
    } else {
        // Takes one quoted name per language, and the next quoted text is then the target. The
        // statement must therefore hold as many names as there are languages: with one language
        // and two names, the second name would be read as the target.
        for (qsizetype i = 0; i < in.languages.size(); ++i) {
            const auto src = quotedAt(s, pos);
            if (!src)
                break;
            sources << src->text;
            pos = src->close + 1;
        }
    }
    // The test is needed because indexOf counts a negative start from the end of the string, so -1
    // would search from the last character.
    if (pos >= 0)
        if (const auto t = quotedAt(s, pos)) {
            target = t->text;
            targetClose = t->close;
        }

    // In the plain form sources is empty, so every language row gets an empty name and names from
    // an earlier statement do not stay in the list.
    load.steps << languageRows("ListView1", sources, in.languages);
    load.steps << tick("Check1", languageForm);

    const QString rest = targetClose >= 0 && targetClose < s.size() - 1 ? s.mid(targetClose + 1) : QString();
    const QString options = cv::parsers::removeWhiteSpace(rest) + QLatin1Char(' ');

    std::optional<QString> mime;
    const qsizetype fm = options.indexOf(QStringLiteral(",FM"), 0, Qt::CaseInsensitive);
    const qsizetype filemime = options.indexOf(QStringLiteral(",FILEMIME"), 0, Qt::CaseInsensitive);
    if (fm >= 0 || filemime >= 0) {
        // Read from rest, not from options, so the type keeps its text as written. The target's
        // closing quote lies before rest, so the first quoted text here is the type.
        if (const auto m = quotedAt(rest, 0))
            mime = m->text;
        // Skips the word and one character more: 3 + 1 for ",FM", 9 + 1 for ",FILEMIME". In
        // ,FM,"text/plain",RW the search starts at the quote and finds ,RW behind the type.
        const qsizetype from = fm >= 0 ? fm + 4 : filemime + 10;
        auto after = [&](const char *a, const char *b) {
            return options.indexOf(QLatin1String(a), from, Qt::CaseInsensitive) >= 0
                   || options.indexOf(QLatin1String(b), from, Qt::CaseInsensitive) >= 0;
        };
        if (after(",RW", ",RUNWAITEND"))
            load.steps << choose("Option15");
        if (after(",RS", ",RUNSENDEND"))
            load.steps << choose("Option16");
        load.steps << choose("Option1") << tick("Check3", true);
    }
    if (const char *choice = runChoice(options))
        load.steps << choose(choice);
    // Independent of runChoice: a lone ",FR" has one comma and gives no run choice, yet still
    // ticks Check3 and chooses Option2.
    if (containsCi(options, QStringLiteral(",FR")) || containsCi(options, QStringLiteral("FILERUN")))
        load.steps << tick("Check3", true) << choose("Option2");
    else
        load.steps << choose("Option2", false);

    // Only a path with ":\" after its first character moves the drive box: "!:\sys" gives row 0
    // and "c:\data" gives row 3. For other targets no step is added and the box keeps its row.
    if (target && target->mid(1, 2) == QStringLiteral(":\\")) {
        const int drive = driveRows().indexOf(target->left(1).toUpper());
        if (drive >= 0)
            load.steps << row("Combo3", drive);
    }

    // A missing source adds no step, while an empty "" writes an empty text.
    if (source)
        load.steps << text("Text1", *source);
    if (mime)
        load.steps << text("Text3", *mime);
    if (target)
        load.steps << text("EditedTargetPath", *target);
    return load;
}

PageLoad loadEmbeddedSisStatement(const LoadInput &in)
{
    const QString &s = in.statement;
    PageLoad load{2, {}};
    std::optional<QString> source;
    // One name counts at most 2 and two names count 4, so 3 separates the plain form from the
    // language form.
    if (formQuoteCount(s) < 3) {
        if (const auto q = quotedAt(s, 0))
            source = q->text;
    } else {
        load.steps << languageRows("ListView2", languageFormNames(s, in.languages.size()), in.languages);
        load.steps << tick("Check4", true);
    }
    if (source)
        load.steps << text("Text6", *source);
    // The UID stands in the parentheses after the last name: a name may
    // hold parentheses of its own.
    const qsizetype lastQuote = s.lastIndexOf(Quote);
    // Without any quote lastQuote is -1 and the search starts at 0. In "a(1).sis",(0x1234) it
    // starts behind the name and finds 0x1234, not 1.
    const qsizetype open = s.indexOf(QLatin1Char('('), lastQuote + 1);
    const qsizetype close = open >= 0 ? s.indexOf(QLatin1Char(')'), open + 1) : -1;
    if (close >= 0)
        load.steps << text("Text7", s.mid(open + 1, close - open - 1));
    return load;
}

PageLoad loadShowTextStatement(const LoadInput &in)
{
    const QString &s = in.statement;
    PageLoad load{3, {}};
    std::optional<QString> source;
    // The limit is higher than for embedded SIS statements because the empty "" target adds one to
    // the count.
    if (formQuoteCount(s) < 5) {
        if (const auto q = quotedAt(s, 0))
            source = q->text;
    } else {
        load.steps << languageRows("ListView3", languageFormNames(s, in.languages.size()), in.languages);
        load.steps << tick("Check5", true);
    }
    // Starts from a clear box; the steps below may tick it and clear it again, and the last one
    // decides.
    load.steps << tick("Check6", false);

    const qsizetype last = s.lastIndexOf(Quote);
    if (last >= 0) {
        const QString tail = s.mid(last);
        QString remainder = cv::parsers::removeCrLfPairs(QStringView(s).mid(last + 1));
        remainder.remove(QLatin1Char(' '));
        remainder.remove(QLatin1Char('\t'));
        if (!remainder.isEmpty())
            load.steps << tick("Check6", true);
        // Both spellings are tested because FILETEXT does not contain the letters FT in sequence.
        if (containsCi(tail, QStringLiteral("FT")) || containsCi(tail, QStringLiteral("FILETEXT"))) {
            static const struct {
                const char *word, *choice;
            } table[] = {
                {"TA", "Option8"},        {"TS", "Option7"},        {"TC", "Option10"},
                {"TEXTABORT", "Option8"}, {"TEXTSKIP", "Option7"},  {"TEXTCONTINUE", "Option10"},
                {"TEXTEXIT", "Option9"},
            };
            const char *choice = nullptr;
            // The first hit wins. A short word also matches inside its long one, as TS does in
            // TEXTSKIP, which is harmless because both lead to the same option.
            for (const auto &t : table)
                if (containsCi(tail, QLatin1String(t.word))) {
                    choice = t.choice;
                    break;
                }
            // TE cannot be a table word, since FILETEXT itself contains it. Only a TE right after
            // a comma, with blanks ignored, means Option9.
            if (!choice && containsCi(QString(tail).remove(QLatin1Char(' ')), QStringLiteral(",TE")))
                choice = "Option9";
            // A bare FILETEXT has ticked Check6 above because the tail is not empty; with no
            // choice found the box is cleared again.
            load.steps << (choice ? choose(choice) : tick("Check6", false));
        }
    }
    if (source)
        load.steps << text("Text5", *source);
    return load;
}

PageLoad loadRemoveFileStatement(const LoadInput &in)
{
    PageLoad load{4, {}};
    QVector<qsizetype> quotes;
    // Steps by one, unlike formQuoteCount, because both quotes of the leading "" must count: in
    // ""-"path" the path lies between the third and fourth. With fewer than four, the page loads
    // without steps.
    for (qsizetype at = in.statement.indexOf(Quote); at >= 0 && quotes.size() < 4;
         at = in.statement.indexOf(Quote, at + 1))
        quotes << at;
    if (quotes.size() == 4)
        load.steps << text("Text8", in.statement.mid(quotes[2] + 1, quotes[3] - quotes[2] - 1));
    return load;
}

PageLoad loadOptionListStatement(const LoadInput &in)
{
    const QString &s = in.statement;
    PageLoad load{5, {}};
    LoadStep options = step(LoadStep::Action::Rows, QStringLiteral("ListView4"));
    for (qsizetype pos = 0;;) {
        const qsizetype open = s.indexOf(QLatin1Char('{'), pos);
        const qsizetype close = open >= 0 ? s.indexOf(QLatin1Char('}'), open + 1) : -1;
        // Covers both a missing "{" and one that is never closed; an unclosed group gets no row.
        if (close < 0)
            break;
        options.rows << QStringList{OptionRowPrefix + QString::number(options.rows.size() + 1)};
        pos = close + 1;
    }
    const bool anyOption = !options.rows.isEmpty();
    load.steps << options;
    // The edited list replaces whatever list the editor held before.
    load.steps << text("OptionListText", s);
    if (anyOption)
        load.steps << row("ListView4", 0);
    if (!in.languages.isEmpty())
        load.steps << row("ListView5", 0);
    // Comes last so that the list text and both chosen rows are in place when the routine runs.
    if (anyOption && !in.languages.isEmpty())
        load.steps << run("UpdateListview4");
    return load;
}

PageLoad loadCommentStatement(const LoadInput &in)
{
    const qsizetype semi = in.statement.indexOf(QLatin1Char(';'));
    // Only the first ";" goes, so ";one" followed by a line ";two" keeps the second line's ";",
    // the form buildCommentStatement works with in its box.
    return {7, {text("Text10", semi >= 0 ? in.statement.mid(semi + 1) : in.statement)}};
}

PageLoad loadCapabilitiesStatement(const LoadInput &in)
{
    QString work = in.statement;
    // Brings the text to one flat comma list: +(1=2,3=4) becomes ,1,2,3,4, and the loop reads the
    // pairs 1|2 and 3|4. The closing parenthesis supplies the comma that ends the last value.
    work.remove(QLatin1Char('+'));
    work.replace(QLatin1Char('('), QLatin1Char(','));
    work.replace(QLatin1Char(')'), QLatin1Char(','));
    work.remove(QLatin1Char(' '));
    work.remove(QStringLiteral("\r\n"));
    work.replace(QLatin1Char('='), QLatin1Char(','));

    LoadStep pairs = step(LoadStep::Action::Rows, QStringLiteral("ListView6"));
    qsizetype first = work.indexOf(QLatin1Char(','));
    while (first >= 0) {
        const qsizetype second = work.indexOf(QLatin1Char(','), first + 1);
        const qsizetype third = second >= 0 ? work.indexOf(QLatin1Char(','), second + 1) : -1;
        if (third < 0)
            break;
        pairs.rows << QStringList{work.mid(first + 1, second - first - 1), work.mid(second + 1, third - second - 1)};
        // The comma that ends one pair also opens the next, so the search goes on from it and not
        // behind it.
        first = third;
    }
    return {8, {pairs}};
}

StatementLoader loaderOfKind(const QString &kind)
{
    static const struct {
        const char *tag;
        StatementLoader loader;
    } table[] = {
        {"Copy File:", &loadCopyStatement},
        {"Open File:", &loadCopyStatement},
        {"Execute File:", &loadCopyStatement},
        {"Copy Language Dependent File:", &loadCopyStatement},
        {"Execute Language Dependent File:", &loadCopyStatement},
        {"Open Language Dependent File:", &loadCopyStatement},
        {"Embedded SIS File:", &loadEmbeddedSisStatement},
        {"Language Dependent Embedded SIS File:", &loadEmbeddedSisStatement},
        {"Show Text File:", &loadShowTextStatement},
        {"Show Language Dependent Text File:", &loadShowTextStatement},
        {"Removed File:", &loadRemoveFileStatement},
        {"Option List:", &loadOptionListStatement},
        {"Comment:", &loadCommentStatement},
        {"Capabilities:", &loadCapabilitiesStatement},
        {"Properties:", &loadCapabilitiesStatement},
    };
    for (const auto &t : table)
        if (kind.compare(QLatin1String(t.tag), Qt::CaseInsensitive) == 0)
            return t.loader;
    // Callers must test for null before calling the result.
    return nullptr;
}

// ---------------------------------------------------------------- option labels

QStringList optionGroupTable(const OptionListText &text, int optionCount)
{
    QStringList table;
    const QString &s = text.text();
    for (qsizetype pos = 0; table.size() < optionCount;) {
        const qsizetype open = s.indexOf(QLatin1Char('{'), pos);
        const qsizetype close = open >= 0 ? s.indexOf(QLatin1Char('}'), open + 1) : -1;
        if (close < 0)
            break;
        table << s.mid(open + 1, close - open - 1);
        pos = close + 1;
    }
    // Padding guarantees one entry per option, so both callers can index the table with any
    // selected below optionCount.
    while (table.size() < optionCount)
        table << QString();
    return table;
}

std::optional<OptionLabelsShown> showOptionLabels(const OptionListText &text, int optionCount, int selected,
                                                  const QStringList &rows)
{
    // Must come before the table is indexed, since at() requires a valid index.
    if (optionCount <= 0 || selected < 0 || selected >= optionCount)
        return std::nullopt;
    const QString group = optionGroupTable(text, optionCount).at(selected);
    OptionLabelsShown shown{rows, QStringLiteral("Label for Option") + QString::number(selected + 1)};
    qsizetype pos = 0;
    for (int k = 0; k < shown.rows.size(); ++k) {
        const auto label = quotedAt(group, pos);
        if (!label)
            break;
        shown.rows[k] = label->text;
        // Moves past the closing quote; otherwise the text between two labels, such as the comma,
        // would be read as the next label.
        pos = label->close + 1;
    }
    return shown;
}

std::optional<OptionLabelsStored> storeOptionLabels(const OptionListText &text, int optionCount, int selected,
                                                    const QStringList &rows)
{
    if (optionCount <= 0 || selected < 0 || selected >= optionCount)
        return std::nullopt;
    QStringList table = optionGroupTable(text, optionCount);
    OptionLabelsStored stored;
    QStringList labels;
    for (QString r : rows) {
        // A double quote inside a label would end it early when quotedAt reads the group back.
        r.remove(Quote);
        stored.rows << r;
        labels << quoted(r);
    }
    table[selected] = labels.join(QLatin1Char(','));
    // The list text is rebuilt from the table alone, so optionCount must cover every group in the
    // text: groups past it are not in the table and are not passed on.
    stored.text = OptionListText::fromGroups(table);
    return stored;
}

} // namespace entryeditor
