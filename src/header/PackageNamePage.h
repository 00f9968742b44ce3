#pragma once
// The Package Name page: the available languages (from the language table)
// and the supported ones with their package names, moved between the two
// lists and written back into the parsed package state by saveHeader().
//
//   header::PackageNamePage page(session.state, defaultPackageName);
//   page.updateLangTable();
//   page.moveIn(page.findAvailable(u"FR"_s));  // "Undefined FR" joins the package
//   page.saveHeader();

#include "pkg/parsers/PackageState.h"

#include <QList>
#include <QString>

namespace header {

struct LanguageRow
{
    QString code;
    QString packageName; // the row's text (supported) or hidden column (available)
    QString language;

    bool operator==(const LanguageRow &) const = default;
};

class PackageNamePage
{
public:
    PackageNamePage(cv::parsers::PackageState &state, QString defaultPackageName);

    void updateLangTable();
    void saveHeader();

    void moveIn(int availableRow);  // ">" and a double click on the available list
    void moveOut(int supportedRow); // "<"
    void moveAllIn();               // ">>"
    void moveAllOut();              // "<<"
    // The dialog's edit of a supported row's package name.
    void setPackageName(int supportedRow, const QString &name);
    // KeyUp, MouseUp and LostFocus of the supported list.
    void fillEmptyName(int supportedRow);
    void showCaution();

    int findAvailable(const QString &code) const;
    int findSupported(const QString &code) const;

    QList<LanguageRow> available;
    QList<LanguageRow> supported;

private:
    cv::parsers::PackageState &m_state;
    QString m_defaultPackageName;
};

} // namespace header
