#include "header/LanguageCarry.h"

#include "pkg/parsers/StatementTables.h"

#include <QHash>

namespace header {

using namespace Qt::StringLiterals;
using cv::compiler::EntryKind;

namespace {

// Position of `code` in `codes` ignoring case; -1 when absent.
int indexOfCode(const QStringList &codes, const QString &code)
{
    for (int i = 0; i < codes.size(); ++i)
        if (codes[i].trimmed().compare(code.trimmed(), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool isLanguageFileKind(EntryKind kind)
{
    switch (kind) {
    case EntryKind::ExecuteLangFile:
    case EntryKind::OpenLangFile:
    case EntryKind::CopyLangFile:
    case EntryKind::ShowLangText:
        return true;
    default:
        return false;
    }
}

// One brace list: the texts of its quoted items (quotes included) and what
// stands between them.
struct BraceList
{
    qsizetype open = 0;  // the "{"
    qsizetype close = 0; // the "}"
    QList<qsizetype> quoteOpen, quoteClose;
};

// The brace lists outside quoted texts, in order. A list that does not
// close is not one.
QList<BraceList> braceLists(const QString &s)
{
    QList<BraceList> lists;
    bool inQuote = false;
    BraceList current;
    bool inList = false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c == u'"') {
            if (inList)
                (inQuote ? current.quoteClose : current.quoteOpen) << i;
            inQuote = !inQuote;
        } else if (!inQuote && c == u'{') {
            current = BraceList{};
            current.open = i;
            inList = true;
        } else if (!inQuote && c == u'}' && inList) {
            current.close = i;
            inList = false;
            if (current.quoteOpen.size() == current.quoteClose.size())
                lists << current;
        }
    }
    return lists;
}

} // namespace

bool languagesChanged(const QStringList &oldCodes, const QStringList &newCodes)
{
    if (oldCodes.size() != newCodes.size())
        return true;
    for (int i = 0; i < oldCodes.size(); ++i)
        if (oldCodes[i].trimmed().compare(newCodes[i].trimmed(), Qt::CaseInsensitive) != 0)
            return true;
    return false;
}

bool holdsLanguageTexts(EntryKind kind)
{
    switch (kind) {
    case EntryKind::Dependency:
    case EntryKind::ProductId:
    case EntryKind::LocalizedVendor:
    case EntryKind::LangEmbeddedSis:
    case EntryKind::OptionList:
        return true;
    default:
        return isLanguageFileKind(kind);
    }
}

QString carryLanguageItems(const QString &statement, EntryKind kind, const QStringList &oldCodes,
                           const QStringList &newCodes)
{
    if (oldCodes.isEmpty() || newCodes.isEmpty() || !holdsLanguageTexts(kind) || !languagesChanged(oldCodes, newCodes))
        return statement;
    QList<int> source; // per new language: the old language whose text it takes
    for (const QString &code : newCodes)
        source << std::max(indexOfCode(oldCodes, code), 0);

    QString out;
    qsizetype done = 0;
    for (const BraceList &l : braceLists(statement)) {
        const qsizetype n = l.quoteOpen.size();
        if (n != oldCodes.size())
            continue; // not a list of this session's languages: as written
        QStringList items;
        for (qsizetype k = 0; k < n; ++k)
            items << statement.mid(l.quoteOpen[k], l.quoteClose[k] - l.quoteOpen[k] + 1);
        // The list keeps its own separator; a list of one text takes the
        // form's usual one.
        QString separator;
        if (n >= 2)
            separator = statement.mid(l.quoteClose[0] + 1, l.quoteOpen[1] - l.quoteClose[0] - 1);
        else if (statement.mid(l.open + 1, l.quoteOpen[0] - l.open - 1).trimmed() == u"@"_s)
            separator = u"@"_s;
        else
            separator = isLanguageFileKind(kind) ? u" "_s : u","_s;
        QStringList carried;
        for (int from : std::as_const(source))
            carried << items[from];
        out += statement.mid(done, l.quoteOpen[0] - done) + carried.join(separator);
        done = l.quoteClose[n - 1] + 1;
    }
    return out + statement.mid(done);
}

QString carryLanguages(const QString &script, const cv::compiler::EntryTree &tree, const QStringList &oldCodes,
                       const QStringList &newCodes)
{
    if (!languagesChanged(oldCodes, newCodes))
        return script;
    // Lines are found by their text: a script changed since the compile
    // (an entry removed or added above) still has its statements carried,
    // and so has a line typed with blanks around it.
    QHash<QString, cv::compiler::EntryKind> kinds;
    for (int n = 1; n <= tree.count(); ++n) {
        const cv::compiler::EntryNode &node = tree.node(n);
        if (holdsLanguageTexts(node.kind))
            kinds.insert(cv::parsers::trimBlanks(node.statement), node.kind);
    }
    QStringList lines = script.split(u"\r\n"_s);
    for (QString &line : lines)
        if (const auto it = kinds.constFind(cv::parsers::trimBlanks(line)); it != kinds.constEnd())
            line = carryLanguageItems(line, it.value(), oldCodes, newCodes);
    return lines.join(u"\r\n"_s);
}

} // namespace header
