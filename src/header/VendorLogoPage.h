#pragma once
// The Vendor and Logo page (Symbian 9): unique vendor name, the vendor name
// per language, and the logo's file, MIME type and target. The boxes'
// texts go inside double quotes in the script, so each box loses only a
// typed double quote; the logo file chooses the MIME type by its ending.

#include <QList>
#include <QString>

namespace header {

struct VendorRow
{
    QString name;
    QString language;
    QString code; // the language's code, for showing it

    bool operator==(const VendorRow &) const = default;
};

class VendorLogoPage
{
public:
    void setUniqueVendor(const QString &text);  // Text35
    void setLogoFile(const QString &text);      // Text33: the MIME row follows its ending
    void setMimeType(const QString &text);      // Text32
    void setLogoTarget(const QString &text);    // Text34
    void chooseMimeRow(int row);                // Combo3
    void setVendorName(int row, const QString &name);
    // The "..." of the logo; Cancel changes nothing.
    void pickLogoFile();

    QString uniqueVendor, logoFile, mimeType, logoTarget;
    int mimeRow = -1;
    QList<VendorRow> vendors;
};

} // namespace header
