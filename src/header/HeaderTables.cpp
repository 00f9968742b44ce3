/*
 * Holds the fixed choices behind the package header pages and the small lookups over them. Each
 * table is a constant list private to this source, and the accessors return references to it, so
 * callers share one copy. Tables that depend on the platform come in two versions: targetPlatform
 * 0 gives the older one, any other value the Symbian 9 one. The lookups answer with row numbers,
 * so a row number has meaning only together with the targetPlatform it was found for, and moving a
 * row changes what its number selects.
 */
#include "header/HeaderTables.h"

#include "pkg/parsers/StatementTables.h"

#include <algorithm>

namespace header {

using namespace Qt::StringLiterals;

namespace {

// Order matters: the first row supplies the default product UID, and an indented row belongs to
// the nearest unindented row above it, so Nokia6600 goes with 2nd Edition. Several rows share
// Series60ProductID, so a row is identified by its UID and not by productIdName. Each uidText must
// keep its twelve-character shape, since the lookups cut it at fixed positions.
const QList<DevicePlatformRow> kOlder = {
    {false, u"Series60 Platform 0.9"_s, u"(0x101F6F88)"_s, u"Series60ProductID"_s},
    {true, u"Nokia7650"_s, u"(0x101F6F87)"_s, u"Nokia7650ProductID"_s},
    {false, u"Series 60 Platform 1.0"_s, u"(0x101F795F)"_s, u"Series60ProductID"_s},
    {false, u"Series 60 Platform 1.1"_s, u"(0x101F8201)"_s, u"Series60ProductID"_s},
    {false, u"Series 60 Platform 1.2"_s, u"(0x101F8202)"_s, u"Series60ProductID"_s},
    {true, u"Nokia3650"_s, u"(0x101F7962)"_s, u"Nokia3650ProductID"_s},
    {true, u"Siemens SX-1"_s, u"(0x101F9071)"_s, u"Siemens SX-1ProductID"_s},
    {false, u"Series 60 Platform, 2nd Edition"_s, u"(0x101F7960)"_s, u"Series60ProductID"_s},
    {true, u"Nokia6600"_s, u"(0x101F7963)"_s, u"Nokia6600ProductID"_s},
    {false, u"Series 60 Platform, 2nd Edition, Feature Pack 1"_s, u"(0x101F9115)"_s, u"Series60ProductID"_s},
    {true, u"Nokia3230"_s, u"(0x10200F97)"_s, u"Nokia3230ProductID"_s},
    {true, u"Nokia6260"_s, u"(0x101FB3F4)"_s, u"Nokia6260ProductID"_s},
    {true, u"Nokia6620"_s, u"(0x1020216B)"_s, u"Nokia6620ProductID"_s},
    {true, u"Nokia6670"_s, u"(0x101FD5DC)"_s, u"Nokia6670ProductID"_s},
    {true, u"Nokia7610"_s, u"(0x101FD5DB)"_s, u"Nokia7610ProductID"_s},
    {false, u"Series 60 Platform, 2nd Edition, Feature Pack 2"_s, u"(0x10200BAB)"_s, u"Series60ProductID"_s},
    {true, u"Nokia6630"_s, u"(0x101F7964)"_s, u"Nokia6630ProductID"_s},
    {true, u"Nokia6680"_s, u"(0x102078D1)"_s, u"Nokia6680ProductID"_s},
    {true, u"Nokia6681"_s, u"(0x102078D0)"_s, u"Nokia6681ProductID"_s},
    {true, u"Nokia6682"_s, u"(0x102078CF)"_s, u"Nokia6682ProductID"_s},
    {false, u"Series 60 Platform, 2nd Edition, Feature Pack 3"_s, u"(0x102032BD)"_s, u"Series60ProductID"_s},
    {true, u"Nokia N70"_s, u"(0x10200F9A)"_s, u"NokiaN70ProductID"_s},
    {true, u"Nokia N90"_s, u"(0x10200F98)"_s, u"NokiaN90ProductID"_s},
    {false, u"Nokia N-Gage"_s, u"(0x101F8A64)"_s, u"Nokia N-GageProductID"_s},
    {false, u"Series 80 Platform 2.0"_s, u"(0x101F8ED2)"_s, u"Series 80 Platform 2.0ProductID"_s},
    {true, u"Nokia 9300"_s, u"(0x101F8ED1)"_s, u"Nokia9300ProductID"_s},
    {true, u"Nokia 9500"_s, u"(0x101F8DDB)"_s, u"Nokia9500ProductID"_s},
    {false, u"Nokia 7710 Series 90"_s, u"(0x101FBE05)"_s, u"Series90ProductID"_s},
    {false, u"UIQ v2.0"_s, u"(0x101F617B)"_s, u"UIQ20ProductID"_s},
    {true, u"SonyEricsson P80X"_s, u"(0x101F80BE)"_s, u"SonyEricssonP80xPlatformProductID"_s},
    {false, u"UIQ v2.1"_s, u"(0x101F61CE)"_s, u"UIQ21ProductID"_s},
    {true, u"SonyEricsson P90X"_s, u"(0x101FBB35)"_s, u"SonyEricssonP90xPlatformProductID"_s},
    {false, u"UIQ v3.0"_s, u"(0x101F6300)"_s, u"UIQ30ProductID"_s},
    {false, u"BenQ P30"_s, u"(0x101FD279)"_s, u"BenQ P30ProductID"_s},
    {false, u"Sendo-X"_s, u"(0x101FA031)"_s, u"Sendo-XProductID"_s},
    {false, u"Samsung SGH-D720"_s, u"(0x10272F38)"_s, u"Samsung SGH-D720ProductID"_s},
    {false, u"Samsung SGH-D730"_s, u"(0x10272F39)"_s, u"Samsung SGH-D730ProductID"_s},
    {false, u"Samsung Series 60 2.1 phones"_s, u"(0x10272F37)"_s, u"Samsung Series 60 2.1 phonesProductID"_s},
    {false, u"Panasonic X700"_s, u"(0x101FF525)"_s, u"Panasonic X700ProductID"_s},
};
// The UIDs stand in square brackets here and in round ones in the older table; either bracket is
// one character, so the same cutting positions serve both.
const QList<DevicePlatformRow> kSymbian9 = {
    {false, u"Series 60 Platform, 3nd Edition"_s, u"[0x101F7961]"_s, u"Series60ProductID"_s},
    {true, u"Nokia 3250"_s, u"[0x200005F8]"_s, u"Nokia3250ProductID"_s},
    {true, u"Nokia E60"_s, u"[0x20001856]"_s, u"NokiaE60ProductID"_s},
    {true, u"Nokia E61"_s, u"[0x20001858]"_s, u"NokiaE61ProductID"_s},
    {true, u"Nokia E70"_s, u"[0x20001857]"_s, u"NokiaE70ProductID"_s},
    {true, u"Nokia N71"_s, u"[0x200005FF]"_s, u"NokiaN71ProductID"_s},
    {true, u"Nokia N73"_s, u"[0x200005FB]"_s, u"NokiaN73ProductID"_s},
    {true, u"Nokia N80"_s, u"[0x200005F9]"_s, u"NokiaN80ProductID"_s},
    {true, u"Nokia N91"_s, u"[0x200005FC]"_s, u"NokiaN91ProductID"_s},
    {true, u"Nokia N92"_s, u"[0x200005FA]"_s, u"NokiaN92ProductID"_s},
    {false, u"Series 60 Platform, 3nd Edition Feature Pack 1"_s, u"[0x102032BE]"_s, u"Series60ProductID"_s},
};

// The codes do not follow ISO 639 throughout: AM is American English while Amharic is AH, and GE
// is German while Georgian is KA. SF and SW each cover two languages, hence the slash in their
// names.
const QList<LanguageChoice> kLanguages = {
    {u"AF"_s, u"Afrikaans"_s},
    {u"SQ"_s, u"Albanian"_s},
    {u"AH"_s, u"Amharic"_s},
    {u"AR"_s, u"Arabic"_s},
    {u"HY"_s, u"Armenian"_s},
    {u"AU"_s, u"Australian"_s},
    {u"AS"_s, u"Austrian"_s},
    {u"BE"_s, u"Belarussian"_s},
    {u"BN"_s, u"Bengali"_s},
    {u"BG"_s, u"Bulgarian"_s},
    {u"MY"_s, u"Burmese"_s},
    {u"CA"_s, u"Catalan"_s},
    {u"TC"_s, u"Taiwan Chinese"_s},
    {u"HK"_s, u"Hong Kong Chinese"_s},
    {u"ZH"_s, u"PRC Chinese"_s},
    {u"HR"_s, u"Croatian"_s},
    {u"CS"_s, u"Czech"_s},
    {u"DA"_s, u"Danish"_s},
    {u"DU"_s, u"Dutch"_s},
    {u"EN"_s, u"British English"_s},
    {u"AM"_s, u"American English"_s},
    {u"CE"_s, u"Canadian English"_s},
    {u"IE"_s, u"International English"_s},
    {u"SF"_s, u"South African English/Swiss French"_s},
    {u"ET"_s, u"Estonian"_s},
    {u"FA"_s, u"Farsi"_s},
    {u"FI"_s, u"Finnish"_s},
    {u"BL"_s, u"Belgian Flemish"_s},
    {u"FR"_s, u"French"_s},
    {u"BF"_s, u"Belgian French"_s},
    {u"CF"_s, u"Canadian French"_s},
    {u"IF"_s, u"International French"_s},
    {u"GD"_s, u"Scots Gaelic"_s},
    {u"KA"_s, u"Georgian"_s},
    {u"GE"_s, u"German"_s},
    {u"SG"_s, u"Swiss German"_s},
    {u"EL"_s, u"Greek"_s},
    {u"GU"_s, u"Gujarati"_s},
    {u"HE"_s, u"Hebrew"_s},
    {u"HI"_s, u"Hindi"_s},
    {u"HU"_s, u"Hungarian"_s},
    {u"IC"_s, u"Icelandic"_s},
    {u"IN"_s, u"Indonesian"_s},
    {u"GA"_s, u"Irish"_s},
    {u"IT"_s, u"Italian"_s},
    {u"SZ"_s, u"Swiss Italian"_s},
    {u"JA"_s, u"Japanese"_s},
    {u"KN"_s, u"Kannada"_s},
    {u"KK"_s, u"Kazakh"_s},
    {u"KM"_s, u"Khmer"_s},
    {u"KO"_s, u"Korean"_s},
    {u"LO"_s, u"Laothian"_s},
    {u"LV"_s, u"Latvian"_s},
    {u"LT"_s, u"Lithuanian"_s},
    {u"MK"_s, u"Macedonian"_s},
    {u"MS"_s, u"Malay"_s},
    {u"ML"_s, u"Malayalam"_s},
    {u"MR"_s, u"Marathi"_s},
    {u"MO"_s, u"Moldovian"_s},
    {u"MN"_s, u"Mongolian"_s},
    {u"NZ"_s, u"New Zealand"_s},
    {u"NO"_s, u"Norwegian"_s},
    {u"NN"_s, u"Norwegian Nynorsk"_s},
    {u"PL"_s, u"Polish"_s},
    {u"PO"_s, u"Portuguese"_s},
    {u"BP"_s, u"Brazilian Portuguese"_s},
    {u"PA"_s, u"Punjabi"_s},
    {u"RO"_s, u"Romanian"_s},
    {u"RU"_s, u"Russian"_s},
    {u"SR"_s, u"Serbian"_s},
    {u"SI"_s, u"Sinhalese"_s},
    {u"SK"_s, u"Slovak"_s},
    {u"SL"_s, u"Slovenian"_s},
    {u"SO"_s, u"Somali"_s},
    {u"SP"_s, u"Spanish"_s},
    {u"OS"_s, u"International Spanish"_s},
    {u"LS"_s, u"Latin American Spanish"_s},
    {u"SW"_s, u"Swedish/Swahili"_s},
    {u"FS"_s, u"Finland Swedish"_s},
    {u"TL"_s, u"Tagalog"_s},
    {u"TA"_s, u"Tamil"_s},
    {u"TE"_s, u"Telugu"_s},
    {u"TH"_s, u"Thai"_s},
    {u"BO"_s, u"Tibetan"_s},
    {u"TI"_s, u"Tigrinya"_s},
    {u"TU"_s, u"Turkish"_s},
    {u"CT"_s, u"Cyprus Turkish"_s},
    {u"TK"_s, u"Turkmen"_s},
    {u"UK"_s, u"Ukrainian"_s},
    {u"UR"_s, u"Urdu"_s},
    {u"VI"_s, u"Vietnamese"_s},
    {u"CY"_s, u"Welsh"_s},
    {u"ZU"_s, u"Zulu"_s},
};

// Row 0 is what the Package Info page falls back to when the header gives no type, so the
// application type has to stay first.
const QList<PackageType> kOlderTypes = {
    {u"Contains the application"_s, u"TYPE=SISAPP"_s, u"TYPE=SA"_s},
    {u"Contains the shared component"_s, u"TYPE=SISSYSTEM"_s, u"TYPE=SY"_s},
    {u"Contains the optional component"_s, u"TYPE=SISOPTION"_s, u"TYPE=SO"_s},
    {u"Configures the existing component"_s, u"TYPE=SISCONFIG"_s, u"TYPE=SC"_s},
    {u"Patches the existing component"_s, u"TYPE=SISPATCH"_s, u"TYPE=SP"_s},
    {u"Upgrades the existing component"_s, u"TYPE=SISUPGRADE"_s, u"TYPE=SU"_s},
};

// Row numbers do not carry over from the older table: TYPE=SISPATCH is row 1 here and row 4 there,
// so a row has to be worked out anew when the platform changes.
const QList<PackageType> kSymbian9Types = {
    {u"Contains the application"_s, u"TYPE=SISAPP"_s, u"TYPE=SA"_s},
    {u"Patches the existing component"_s, u"TYPE=SISPATCH"_s, u"TYPE=SP"_s},
    {u"Partial Upgrades the existing component"_s, u"TYPE=PARTIALUPGRADE"_s, u"TYPE=PU"_s},
};

// The last value gives the direction of the box: IUNICODE and SHUTDOWNAPPS stand for a ticked box,
// while NOCOMPRESS states the opposite of its box and so carries false.
const QList<HeaderOption> kOptions = {
    {HeaderOptionBox::Unicode, u"IUNICODE"_s, u"IU"_s, true},
    {HeaderOptionBox::CloseApp, u"SHUTDOWNAPPS"_s, u"SH"_s, true},
    {HeaderOptionBox::Compress, u"NOCOMPRESS"_s, u"NC"_s, false},
};

// The point in each ending keeps similar names apart: logo.wbmp ends in "bmp" but not in ".bmp",
// so it passes the bmp row and reaches its own.
const QList<MimeRow> kMime = {
    {u"mbm image"_s, u"image/x-mbm"_s, {u".mbm"_s}},
    {u"jpg image"_s, u"image/jpg"_s, {u".jpg"_s}},
    {u"jpe image"_s, u"image/jpe"_s, {u".jpe"_s}},
    {u"jpeg image"_s, u"image/jpeg"_s, {u".jpeg"_s}},
    {u"bmp image"_s, u"image/bmp"_s, {u".bmp"_s}},
    {u"gif image"_s, u"image/gif"_s, {u".gif"_s}},
    {u"wbmp image"_s, u"image/vnd.wap.wbmp"_s, {u".wbmp"_s}},
    {u"png image"_s, u"image/png"_s, {u".png"_s}},
    {u"tiff image"_s, u"image/tiff"_s, {u".tif"_s, u".tiff"_s}},
};

} // namespace

// Negative values count as Symbian 9 too. The list has static storage, so the reference stays
// valid after the call.
const QList<DevicePlatformRow> &devicePlatformRows(int targetPlatform)
{
    return targetPlatform != 0 ? kSymbian9 : kOlder;
}

QString shownText(const DevicePlatformRow &row)
{
    return row.indented ? u"     "_s + row.name : row.name;
}

// Skipping one character and taking ten drops both brackets: "(0x101F6F88)" gives "0x101F6F88",
// the form findDevicePlatformRow() expects.
QString uidOf(const DevicePlatformRow &row)
{
    return row.uidText.mid(1, 10);
}

// Expects a UID without brackets. For "0x20001856" the cut at 2 leaves "20001856"; in
// "[0x20001856]" the cut at 3 passes bracket and prefix and leaves the same digits, so Symbian 9
// gives row 2. Empty or shorter input leaves fewer than eight digits and matches no row. The
// prefix itself is not checked, and text after the tenth character is ignored.
int findDevicePlatformRow(int targetPlatform, const QString &productUid)
{
    const QString digits = productUid.mid(2, 8);
    const auto &rows = devicePlatformRows(targetPlatform);
    for (int r = 0; r < rows.size(); ++r) {
        if (rows[r].uidText.mid(3, 8).compare(digits, Qt::CaseInsensitive) == 0)
            return r;
    }
    return -1;
}

QString defaultProductUid(int targetPlatform)
{
    // first() needs a list that is not empty, so both tables must keep at least one row.
    return uidOf(devicePlatformRows(targetPlatform).first());
}

const QList<LanguageChoice> &languageChoiceTable()
{
    return kLanguages;
}

QString undefinedPackageName(const QString &code)
{
    return u"Undefined "_s + code;
}

QString shownLanguage(const QString &code, const QString &name)
{
    // The empty test is needed because all_of is true for an empty range: without it an empty code
    // would show as a blank instead of the name. One character that is not a digit is enough to
    // show the name.
    const bool number = !code.isEmpty() && std::all_of(code.begin(), code.end(), cv::parsers::isAsciiDigit);
    return number ? code : name;
}

const QList<PackageType> &packageTypes(int targetPlatform)
{
    return targetPlatform != 0 ? kSymbian9Types : kOlderTypes;
}

const QList<HeaderOption> &headerOptions()
{
    return kOptions;
}

const QList<MimeRow> &mimeRows()
{
    return kMime;
}

int mimeRowForFile(const QString &fileName)
{
    // The first ending that fits decides: "LOGO.TIFF" fails ".tif", then matches ".tiff" and gives
    // row 8. Only the name is compared, the file is not opened, and an empty name gives -1.
    for (int r = 0; r < kMime.size(); ++r) {
        for (const QString &ending : kMime[r].endings) {
            if (fileName.endsWith(ending, Qt::CaseInsensitive))
                return r;
        }
    }
    return -1;
}

} // namespace header
