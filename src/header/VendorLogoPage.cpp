/*
 * Keeps the page's texts, each passed through filterQuotedBox before it is stored, except a MIME
 * type taken from the table. A logo file, typed or picked, goes through setLogoFile, which may
 * also choose the MIME row.
 */
#include "header/VendorLogoPage.h"

#include "header/HeaderFields.h"
#include "header/HeaderTables.h"
#include "platform/UserInteraction.h"

namespace header {

using namespace Qt::StringLiterals;

void VendorLogoPage::setUniqueVendor(const QString &text) { uniqueVendor = filterQuotedBox(text); }
void VendorLogoPage::setMimeType(const QString &text) { mimeType = filterQuotedBox(text); }
void VendorLogoPage::setLogoTarget(const QString &text) { logoTarget = filterQuotedBox(text); }

void VendorLogoPage::setLogoFile(const QString &text)
{
    logoFile = filterQuotedBox(text);
    // Looked up from the filtered text; a negative row leaves the present MIME type and row as
    // they are.
    const int row = mimeRowForFile(logoFile);
    if (row >= 0)
        chooseMimeRow(row);
}

void VendorLogoPage::chooseMimeRow(int row)
{
    if (row < 0 || row >= mimeRows().size())
        return;
    // Row and text change together here, whereas setMimeType changes the text alone.
    mimeRow = row;
    mimeType = mimeRows()[row].mimeType;
}

void VendorLogoPage::setVendorName(int row, const QString &name)
{
    if (row >= 0 && row < vendors.size())
        vendors[row].name = filterQuotedBox(name);
}

void VendorLogoPage::pickLogoFile()
{
    FileDialogRequest r;
    r.mode = FileDialogRequest::Mode::Open;
    r.title = u"Select Logo Image"_s;
    r.filter = u"Image Files (*.mbm *.jpg *.jpe *.jpeg *.bmp *.gif *.wbmp *.png "
               "*.MBM *.JPG *.JPE *.JPEG *.BMP *.GIF *.WBMP *.PNG);;All Files (*)"_s;
    const FileDialogAnswer a = UserInteraction::instance().fileDialog(r);
    if (a.accepted && !a.paths.isEmpty())
        setLogoFile(a.paths.first());
}

} // namespace header
