/*
 * Shuttles language rows between an available and a supported list and translates them to and from
 * the parallel per-language lists of the parsed package state. updateLangTable() fills both lists
 * from the state and has to run first; the move and name methods then change the two lists alone.
 * saveHeader() writes the supported rows back, so an edit reaches the state only when it is
 * called. Rows are identified by language code, compared without regard to case.
 */
#include "header/PackageNamePage.h"

#include "header/HeaderTables.h"
#include "platform/UserInteraction.h"

namespace header {

using namespace Qt::StringLiterals;
using cv::parsers::PackageState;

namespace {

// Returns an index from 0, or -1 when the code is absent. moveIn() and moveOut() ignore -1, so a
// search result can be handed to them unchecked.
int findCode(const QList<LanguageRow> &rows, const QString &code)
{
    for (int i = 0; i < rows.size(); ++i) {
        if (rows[i].code.compare(code, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// A list refuses a second row under a key it holds already.
void appendUnique(QList<LanguageRow> &rows, const LanguageRow &row)
{
    if (findCode(rows, row.code) < 0)
        rows << row;
}

} // namespace

PackageNamePage::PackageNamePage(PackageState &state, QString defaultPackageName)
    : m_state(state), m_defaultPackageName(std::move(defaultPackageName))
{
}

int PackageNamePage::findAvailable(const QString &code) const { return findCode(available, code); }
int PackageNamePage::findSupported(const QString &code) const { return findCode(supported, code); }

void PackageNamePage::updateLangTable()
{
    available.clear();
    supported.clear();
    for (const LanguageChoice &l : languageChoiceTable())
        available << LanguageRow{l.code, undefinedPackageName(l.code), l.name};

    auto &st = m_state;
    // Without a header the names are made up from the codes, one per language. This has to come
    // before the supported list is filled, because that loop reads ComponentNames. It also changes
    // the state itself, before any saveHeader().
    if (st.HeaderCount == 0) {
        st.ComponentNames.clear();
        for (int i = 1; i <= st.LanguageCount; ++i)
            st.ComponentNames << undefinedPackageName(PackageState::row(st.LanguageCodes, i));
    }
    for (int i = 1; i <= st.LanguageCount; ++i) {
        appendUnique(supported, {PackageState::row(st.LanguageCodes, i), PackageState::row(st.ComponentNames, i),
                                 PackageState::row(st.LanguageNames, i)});
    }
    for (int i = 1; i <= st.LanguageCount; ++i) {
        // A code that the language table lacks gives -1 here; its row is then simply in the
        // supported list alone.
        const int r = findCode(available, PackageState::row(st.LanguageCodes, i));
        if (r >= 0)
            available.removeAt(r);
    }
}

void PackageNamePage::saveHeader()
{
    auto &st = m_state;
    // The package's own name, for the one language a package keeps when
    // every language was removed: the English one, else the first.
    QString packageName = m_defaultPackageName;
    // This must run before the lists below are cleared, since the name is read from them. With
    // codes FR, EN and names "Jeu", "Game", row becomes 2 and "Game" is kept; with FR alone row
    // stays 1. An empty name leaves the default package name in place.
    if (supported.isEmpty() && st.LanguageCount > 0) {
        int row = 1;
        for (int i = 1; i <= st.LanguageCount; ++i) {
            if (PackageState::row(st.LanguageCodes, i).compare(u"EN"_s, Qt::CaseInsensitive) == 0) {
                row = i;
                break;
            }
        }
        if (const QString name = PackageState::row(st.ComponentNames, row); !name.isEmpty())
            packageName = name;
    }
    // The count and the three lists are rebuilt from the same rows in the same order, so that
    // position i means the same language in each of them.
    st.LanguageCount = int(supported.size());
    st.ComponentNames.clear();
    st.LanguageCodes.clear();
    st.LanguageNames.clear();
    for (const LanguageRow &row : supported) {
        st.ComponentNames << row.packageName;
        st.LanguageCodes << row.code;
        st.LanguageNames << row.language;
    }
    if (st.LanguageCount == 0) {
        // The languages statement stays the regeneration's search key, so
        // "&EN" takes its place instead of joining it.
        st.LanguageCount = 1;
        st.LanguageCodes = {u"EN"_s};
        st.LanguageNames = {u"British English"_s};
        st.ComponentNames = {packageName};
        st.SignatureStatement.clear();
        st.SignatureCount = 0;
    }
}

void PackageNamePage::moveIn(int availableRow)
{
    if (availableRow < 0 || availableRow >= available.size())
        return;
    // The row leaves the available list even if the supported list refuses it as a duplicate. It
    // travels whole, package name included, so a name edited before moveOut() is still there when
    // the language is moved in again.
    appendUnique(supported, available.takeAt(availableRow));
}

void PackageNamePage::moveOut(int supportedRow)
{
    if (supportedRow < 0 || supportedRow >= supported.size())
        return;
    appendUnique(available, supported.takeAt(supportedRow));
}

void PackageNamePage::moveAllIn()
{
    for (const LanguageRow &row : available)
        appendUnique(supported, row);
    available.clear();
}

void PackageNamePage::moveAllOut()
{
    for (const LanguageRow &row : supported)
        appendUnique(available, row);
    supported.clear();
}

void PackageNamePage::setPackageName(int supportedRow, const QString &name)
{
    if (supportedRow >= 0 && supportedRow < supported.size())
        supported[supportedRow].packageName = name;
}

void PackageNamePage::fillEmptyName(int supportedRow)
{
    // Only a truly empty name is filled; one made of spaces stays as typed.
    if (supportedRow >= 0 && supportedRow < supported.size() && supported[supportedRow].packageName.isEmpty())
        supported[supportedRow].packageName = u"Undefined"_s;
}

void PackageNamePage::showCaution()
{
    UserInteraction::instance().message(
        {u"When you change the language count by adding or removing the language, \r\n"
         "entries that depend on language will affected that may cause the language \r\n"
         "count not match to that entry and Corvane will ignore the compilation with \r\n"
         "that entry."_s,
         MsgButtons::Ok, MsgIcon::None, u"Corvane"_s, 0});
}

} // namespace header
