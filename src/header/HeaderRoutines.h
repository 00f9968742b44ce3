#pragma once
// The routines of the header editor that the pages call but do not own:
// the product-line updates, the vendor table rebuild, the header
// regeneration and the Vendor and Logo loader. The dialog hands the pages
// its own implementation; tests hand them a recorder.

namespace header {

class HeaderRoutines
{
public:
    virtual ~HeaderRoutines() = default;
    // "Product / Platform ID" was typed into: look the UID up, rewrite the product line.
    virtual void updatePlatform() = 0;
    // A Device Platform row was chosen: take its UID, rewrite the product line.
    virtual void updatePlatform2() = 0;
    virtual void updateVenderTable() = 0;
    // The header regeneration when the dialog changes tabs or closes.
    virtual void updatePkg() = 0;
    virtual void setupVendorLogoPage() = 0;
};

} // namespace header
