/*
 * Exercises the vendor and logo page by itself, without a session: its setters filter the text,
 * and the logo file's ending picks the MIME type. The answers for the file dialog are queued in
 * ScriptedInteraction before each pick.
 */
#include "header/VendorLogoPage.h"

#include "platform/UserInteraction.h"

#include <gtest/gtest.h>

using namespace header;
using namespace Qt::StringLiterals;

TEST(VendorLogoPage, BoxesLoseOnlyTheDoubleQuoteAndTheFileChoosesTheMimeType)
{
    VendorLogoPage page;
    // Brackets, comma and exclamation mark stay, since only a double quote would end the quoted
    // text early.
    page.setUniqueVendor(u"Acme (UK), \"Ltd\"!"_s);
    EXPECT_EQ(page.uniqueVendor, u"Acme (UK), Ltd!"_s);
    page.setLogoTarget(u"c:\\r\"es\\logo.png"_s);
    EXPECT_EQ(page.logoTarget, u"c:\\res\\logo.png"_s);

    // The ending is matched regardless of case, so .PNG selects row 7.
    page.setLogoFile(u"/img/logo.PNG"_s);
    EXPECT_EQ(page.mimeRow, 7);
    EXPECT_EQ(page.mimeType, u"image/png"_s);
    page.setLogoFile(u"/img/logo.jpeg"_s);
    EXPECT_EQ(page.mimeType, u"image/jpeg"_s);
    page.setMimeType(u"image/custom"_s);
    page.setLogoFile(u"/img/logo.svg"_s);
    EXPECT_EQ(page.mimeType, u"image/custom"_s) << "an unknown ending leaves the type";
    page.chooseMimeRow(8);
    EXPECT_EQ(page.mimeType, u"image/tiff"_s);

    page.vendors = {{u"Vendor EN"_s, u"UK English"_s}};
    page.setVendorName(0, u"A\"B"_s);
    EXPECT_EQ(page.vendors[0].name, u"AB"_s);

    ScriptedInteraction ui;
    // A refused dialog must leave the file as it was.
    ui.fileAnswers.push_back({false, {}, 0});
    page.pickLogoFile();
    EXPECT_EQ(page.logoFile, u"/img/logo.svg"_s);
    ui.fileAnswers.push_back({true, {u"/x/a.gif"_s}, 0});
    page.pickLogoFile();
    EXPECT_EQ(page.logoFile, u"/x/a.gif"_s);
    EXPECT_EQ(page.mimeType, u"image/gif"_s);
    EXPECT_EQ(ui.fileDialogs[0].title, u"Select Logo Image"_s);
}
