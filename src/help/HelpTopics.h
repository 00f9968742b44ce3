#pragma once
// The help topics of the windows that open a page of their own with F1,
// beside the entry editor's (11 to 19, 39 to 95) and the Help menu's (1, 6,
// 23, 24). Each page is "<topic>.html" in the help file and names its
// window by its caption; a window of several faces finds its topic by the
// caption it shows, as the entry editor's Help does.
//
//   AddHelpKey(this, [] { return help::ExplorerTopic; });
//   help::topicOfCaption("Prerequisites") == help::PrerequisitesTopic

#include <QString>

namespace help {

enum WindowTopic : int {
    PackageInfoTopic = 101,      // header window, "Package Info"
    PackageNameTopic = 102,      // "Package Name"
    PrerequisitesTopic = 103,    // "Prerequisites"
    VendorLogoTopic = 104,       // "Vendor and Logo"
    CertificateQueryTopic = 105, // building and its "Certificate Query"
    SignToolsTopic = 106,        // "Digitally Sign Tools"
    ExplorerTopic = 107,         // "SIS Explorer" and extraction
    BatchFilesTopic = 108,       // "Batch Files"
    ConfigurationsTopic = 109,   // preferences, "Configurations"
    FontSettingTopic = 110,      // "Font Setting"
    PictomillTopic = 111,        // Pictomill's main window
    ProjectPropertiesTopic = 116, // "Project Properties"
    DevicePlatformTopic = 117,    // "Select Device Platform"
};

// Every command of the menus, the toolbar and the panels.
inline constexpr int kMenusTopic = 115;

struct WindowPage {
    int topic;
    const char *caption; // the window's caption, which its page names
};

inline constexpr WindowPage kWindowPages[] = {
    {PackageInfoTopic, "Package Info"},
    {PackageNameTopic, "Package Name"},
    {PrerequisitesTopic, "Prerequisites"},
    {VendorLogoTopic, "Vendor and Logo"},
    {CertificateQueryTopic, "Certificate Query"},
    {SignToolsTopic, "Digitally Sign Tools"},
    {ExplorerTopic, "SIS Explorer"},
    {BatchFilesTopic, "Batch Files"},
    {ConfigurationsTopic, "Configurations"},
    {FontSettingTopic, "Font Setting"},
    {PictomillTopic, "Pictomill"},
    {ProjectPropertiesTopic, "Project Properties"},
    {DevicePlatformTopic, "Select Device Platform"},
};

// The topic of a window by its caption, letter case ignored; a caption
// followed by " - " and a file's name ("SIS Explorer - app.sis") counts as
// the caption. 1 (the contents) for a caption without a page.
inline int topicOfCaption(const QString &caption)
{
    const QString name = caption.section(QStringLiteral(" - "), 0, 0).trimmed();
    for (const WindowPage &p : kWindowPages)
        if (name.compare(QLatin1String(p.caption), Qt::CaseInsensitive) == 0)
            return p.topic;
    return 1;
}

} // namespace help
