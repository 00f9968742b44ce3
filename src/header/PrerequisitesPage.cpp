/*
 * Edits dependency statements straight in the session script. updateDependencyTable() builds the
 * rows from the parsed package state, mouseUp() loads one of them into the fields, and
 * addOrApply() composes the fields into a statement that is appended or replaces the row's old
 * one. buttonCaption doubles as the mode: "Add New" appends, anything else applies to selectedRow.
 * Each written edit is also noted in unplaced, from which writeUnplacedInto() can repeat it on
 * another script text until deleteSelected() compiles and clears the list.
 */
#include "header/PrerequisitesPage.h"

#include "header/HeaderLine.h"
#include "header/HeaderTables.h"
#include "platform/UserInteraction.h"

#include <QStringTokenizer>

#include <algorithm>

namespace header {

using namespace Qt::StringLiterals;

namespace {

void plainMessage(const QString &text)
{
    UserInteraction::instance().message({text, MsgButtons::Ok, MsgIcon::None, u"Corvane"_s, 0});
}

// The UID of a dependency statement ("(0x10001234),1,0,0,{...}"); empty for
// any other line, the product line included.
QString dependencyUid(const QString &line)
{
    const QString t = line.trimmed();
    // A product line opens with the same brackets, so it is told apart by its "productid" text.
    if (t.isEmpty() || (t.at(0) != u'(' && t.at(0) != u'[') || t.contains(u"productid"_s, Qt::CaseInsensitive))
        return {};
    const QStringList f = splitDependency(t);
    // A dependency has at least five parts: the UID, three version numbers and one name.
    return f.size() >= 5 ? f[0] : QString();
}

struct LineSpan
{
    // A start of -1 means that no line was found.
    qsizetype start = -1, length = 0;
};

// The first line of `script` that is a dependency with `uid`.
LineSpan dependencyLine(const QString &script, const QString &uid)
{
    if (uid.isEmpty())
        return {};
    // The views point into script, so the pointer difference below is the line's offset: after a
    // first line "ab" with "\r\n" the second starts at 4. The "\r" is left out of the length, so
    // replacing the span keeps the line ending.
    for (QStringView line : QStringTokenizer{QStringView(script), u'\n'}) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (dependencyUid(line.toString()).compare(uid, Qt::CaseInsensitive) == 0)
            return {line.data() - script.constData(), line.size()};
    }
    return {};
}

// An applied statement the script holds neither as it was nor as applied.
bool changedIn(const QString &script, const std::pair<QString, QString> &edit)
{
    // An appended statement has an empty old text and so does not count as changed; it has no
    // earlier form the text could have altered.
    return !edit.first.isEmpty() && !script.contains(edit.first, Qt::CaseInsensitive)
        && !script.contains(edit.second, Qt::CaseInsensitive);
}

} // namespace

PrerequisitesPage::PrerequisitesPage(session::SessionState &session, PrerequisitesHooks hooks)
    : m_s(session), m_hooks(std::move(hooks))
{
}

QString PrerequisitesPage::language(int k) const
{
    const auto &st = m_s.state;
    return shownLanguage(cv::parsers::PackageState::row(st.LanguageCodes, k),
                         cv::parsers::PackageState::row(st.LanguageNames, k));
}

void PrerequisitesPage::emptyNames()
{
    names.clear();
    for (int k = 1; k <= m_s.state.LanguageCount; ++k)
        names << NameRow{{}, language(k)};
}

void PrerequisitesPage::updateDependencyTable()
{
    // The rows and the selection are emptied before the check for no languages, so a package
    // without languages shows an empty table instead of the previous rows.
    rows.clear();
    selectedRow = -1;
    emptyNames();
    const auto &st = m_s.state;
    if (st.LanguageCount == 0)
        return;
    columnHeaders = {u"UID"_s, u"Major"_s, u"Minor"_s, u"Build"_s};
    for (int k = 1; k <= st.LanguageCount; ++k)
        columnHeaders << u"Name ("_s + language(k) + u')';
    rows = dependencyRows(st.DependencyStatements.mid(0, st.DependencyCount), st.LanguageCount);
}

void PrerequisitesPage::resetFields()
{
    setUid(u"0x00000000"_s);
    setMajor(u"0"_s);
    setMinor(u"0"_s);
    setBuild(u"0"_s);
}

int PrerequisitesPage::rowOf(const QString &statement) const
{
    if (statement.isEmpty())
        return -1;
    // The whole table is searched by text before the UID is tried. With two dependencies of the
    // same UID but different versions, this finds the right one instead of the first.
    for (int i = 0; i < rows.size(); ++i)
        if (sameStatement(rows[i].statement, statement))
            return i;
    const QString uid = dependencyUid(statement);
    for (int i = 0; i < rows.size(); ++i)
        if (!uid.isEmpty() && rows[i].uid.compare(uid, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void PrerequisitesPage::keepTyped(const PrerequisitesPage &before)
{
    // This page must already be loaded, since the old selection is looked up in its new rows. The
    // row number itself is not reused, because the reload may have reordered the table.
    if (before.selectedRow >= 0 && before.selectedRow < before.rows.size()) {
        const QString chosen = before.rows[before.selectedRow].statement;
        selectedRow = rowOf(chosen);
        // The row being edited ("Apply") stays in its edit while its
        // statement is as the edit found it.
        if (selectedRow >= 0 && before.buttonCaption == u"Apply"_s && sameStatement(rows[selectedRow].statement, chosen)
            && sameStatement(before.selectedStatement, chosen)) {
            // Taking over the caption also lets the typed fields through the comparison below. If
            // the statement has changed, this page keeps its own caption, and fields loaded for
            // "Apply" are not mistaken for a new dependency.
            buttonCaption = before.buttonCaption;
            selectedStatement = rows[selectedRow].statement;
            names = before.names;
        }
    }
    if (before.buttonCaption != buttonCaption)
        return;
    uid = before.uid;
    major = before.major;
    minor = before.minor;
    build = before.build;
    // Names are carried over by position, up to the shorter list; the language labels remain those
    // of this page.
    for (int k = 0; k < names.size() && k < before.names.size(); ++k)
        names[k].name = before.names[k].name;
}

void PrerequisitesPage::writeUnplacedInto(QString &script) const
{
    // The edits are repeated in the order they were made, because one may build on another: with
    // {A, B} and {B, C}, A first becomes B and then C.
    for (const auto &[before, after] : unplaced) {
        if (changedIn(script, {before, after})) {
            // Changed in the text too, and the window's change kept (the
            // caller asked): it replaces the text's line of that dependency.
            if (const LineSpan l = dependencyLine(script, dependencyUid(before)); l.start >= 0) {
                // The line is searched by the UID of the old statement, since the edit may have
                // changed the UID itself.
                script.replace(l.start, l.length, after);
                continue;
            }
        }
        // A script that already holds the new text is left alone. A statement found in neither
        // form, and without a line of its UID, is appended, after a line break if the script does
        // not end in one.
        if (!before.isEmpty() && script.contains(before, Qt::CaseInsensitive))
            script.replace(before, after, Qt::CaseInsensitive);
        else if (!script.contains(after, Qt::CaseInsensitive))
            script += (script.isEmpty() || script.endsWith(u'\n') ? QString() : u"\r\n"_s) + after + u"\r\n"_s;
    }
}

bool PrerequisitesPage::changedInText(const QString &script) const
{
    return std::any_of(unplaced.begin(), unplaced.end(), [&](const auto &edit) { return changedIn(script, edit); });
}

void PrerequisitesPage::dropChangedInText(const QString &script)
{
    // Appended statements survive this, as changedIn() is false for them.
    unplaced.removeIf([&](const std::pair<QString, QString> &edit) { return changedIn(script, edit); });
}

void PrerequisitesPage::setUid(const QString &text) { uid = filterDependencyUid(text); }
void PrerequisitesPage::setMajor(const QString &text) { major = filterDependencyVersion(text); }
void PrerequisitesPage::setMinor(const QString &text) { minor = filterDependencyVersion(text); }
// The build number joins the composed statement as well, so it takes the
// same rule: a typed "," "{" or quote would break the statement.
void PrerequisitesPage::setBuild(const QString &text) { build = filterDependencyVersion(text); }

void PrerequisitesPage::setName(int row, const QString &name)
{
    if (row >= 0 && row < names.size())
        names[row].name = name;
}

void PrerequisitesPage::mouseUp(int row)
{
    // A release outside the rows leaves the mode, the fields and the selection as they were.
    if (rows.isEmpty() || row < 0 || row >= rows.size())
        return;
    selectedRow = row;
    names.clear();
    buttonCaption = u"Apply"_s;
    const DependencyRow &r = rows[row];
    setUid(r.uid);
    setMajor(r.major);
    setMinor(r.minor);
    setBuild(r.build);
    selectedStatement = r.statement;
    for (int k = 0; k < r.names.size(); ++k) {
        if (r.names[k].isEmpty())
            continue;
        // The language is taken from the name's position in the statement, so a skipped empty name
        // does not shift the later ones: "A", empty, "C" gives rows for languages 1 and 3.
        names << NameRow{r.names[k], language(k + 1)};
    }
}

bool PrerequisitesPage::namesComplete()
{
    // Names are checked by position against the language count. Too few rows refuse silently, a
    // blank name with a message, and either way the button returns to "Add New".
    for (int k = 0; k < m_s.state.LanguageCount; ++k) {
        if (k >= names.size()) {
            buttonCaption = u"Add New"_s;
            return false;
        }
        if (names[k].name.trimmed().isEmpty()) {
            buttonCaption = u"Add New"_s;
            plainMessage(u"Please specify name for "_s + names[k].language + u" language"_s);
            return false;
        }
    }
    return true;
}

void PrerequisitesPage::addOrApply()
{
    // The check comes before the undo snapshot and any script change, so a refused edit leaves
    // both untouched.
    if (!namesComplete())
        return;
    // Boxes left empty get zeros before composing, so that the statement has a value in each
    // numeric place.
    if (uid.isEmpty())
        setUid(u"0x00000000"_s);
    if (major.isEmpty())
        setMajor(u"0"_s);
    if (minor.isEmpty())
        setMinor(u"0"_s);
    if (build.isEmpty())
        setBuild(u"0"_s);

    const int languages = m_s.state.LanguageCount;
    auto fillRow = [&](DependencyRow &row) {
        row.uid = uid;
        row.major = major;
        row.minor = minor;
        row.build = build;
        row.names.clear();
        for (const NameRow &n : names)
            row.names << n.name;
    };

    if (buttonCaption.compare(u"Add New"_s, Qt::CaseInsensitive) == 0) {
        // The snapshot has to be taken before the script is changed, or undo would restore the
        // edited text.
        if (m_hooks.saveUndo)
            m_hooks.saveUndo();
        DependencyRow row;
        fillRow(row);
        row.statement = composeDependency(row, languages);
        m_s.SessionScript += row.statement + u"\r\n"_s;
        // The empty first half marks an append. The row is added to the table by hand, as no
        // compile runs here to bring it in through the package state.
        unplaced.append({QString(), row.statement});
        rows << row;
    } else {
        if (m_hooks.saveUndo)
            m_hooks.saveUndo();
        // The mode is reset before the row is checked, so "Apply" without a usable row still ends
        // in "Add New", with the typed fields kept.
        buttonCaption = u"Add New"_s;
        if (rows.isEmpty() || selectedRow < 0 || selectedRow >= rows.size())
            return;
        DependencyRow &row = rows[selectedRow];
        fillRow(row);
        const QString composed = composeDependency(row, languages);
        if (!row.statement.isEmpty()) {
            // row.statement must still hold the old text at this point, as it is the search key;
            // it is updated only afterwards. Changing the build of "(0x10001234),1,0,0,{...}" to 7
            // swaps that text for the one with 1,0,7, and the pair is noted in unplaced.
            m_s.SessionScript.replace(row.statement, composed, Qt::CaseInsensitive);
            unplaced.append({row.statement, composed});
        }
        row.statement = composed;
    }
    emptyNames();
    resetFields();
}

void PrerequisitesPage::deleteSelected()
{
    if (rows.isEmpty())
        return;
    if (m_hooks.saveUndo)
        m_hooks.saveUndo();
    // Only the statement's text is removed; the line break that addOrApply() puts after a new one
    // stays in the script.
    if (selectedRow >= 0 && selectedRow < rows.size() && !rows[selectedRow].statement.isEmpty())
        m_s.SessionScript.remove(rows[selectedRow].statement, Qt::CaseInsensitive);
    // The table is read from the package state, which this method does not touch itself, so the
    // reload has to follow the compile. The notes in unplaced go as well, since they cover only
    // edits made since the last compile.
    if (m_hooks.compile)
        m_hooks.compile();
    unplaced.clear();
    updateDependencyTable();
    // The reload has set selectedRow to -1, so staying in "Apply" would leave the button without a
    // row to work on.
    buttonCaption = u"Add New"_s;
}

void PrerequisitesPage::showCaution()
{
    plainMessage(u"If you defined Prerequisites more than one place in the script, \r\n"
                 "it causes makesis do some mis-operation on making sis file."_s);
}

} // namespace header
