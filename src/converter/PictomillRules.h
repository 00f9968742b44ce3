#pragma once
// Pictomill's rules as pure functions: folders, the instance file, command
// lines and drops, bmconv's command texts and listing, box and preview
// fits, the Setup and edit values, depth options, names, import endings and
// colour names.
//
//   const pictomill::ListingParse l = pictomill::parseListing(opRes);
//   if (l.complete) for (const auto &row : l.rows) table.push_back(row);

#include <QByteArray>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

namespace pictomill {

// The program's file name; Corvane starts the converter from the folder in
// locate\exe + "/" + this.
inline const QString kProgramName = QStringLiteral("Pictomill");
inline const QString kTitle = QStringLiteral("Pictomill");

// --- folders ----------------------------------------------------------------

struct InstallChoice {
    QString installFolder; // with its trailing "/" unless the setting lacks it
    QString binFolder;     // installFolder + "bin/"
    bool writeBack = false; // the setting was empty and gets installFolder
};

// dir\folder when set, as is; else windowsFolder + "/Pictomill/".
InstallChoice chooseInstallFolder(const QString &setting, const QString &windowsFolder);

// locate\exe: the program's folder + "/Pictomill".
QString programPathSetting(const QString &programFolder);

// --- the instance file pi.tmp -------------------------------------------------

// The handle text with every CR, LF, tab and blank removed ("" when none).
QString instanceFileHandle(const QByteArray &content);

// --- command line and drops -------------------------------------------------

struct LoadAction {
    enum Kind { Nothing, OpenMbm, Import } kind = Nothing;
    QString mbmPath;    // OpenMbm
    QStringList paths;  // Import: every path, in order
};

// Each argument is one path; the last one ending in ".mbm" (any case) opens
// alone, otherwise all are imported. No path, or an empty last one, does
// nothing.
LoadAction decideLoad(const QStringList &paths);

bool endsWithMbm(const QString &path);

// The local files of a text/uri-list, in order; other URLs are left out.
QStringList localFilesFromUriList(const QByteArray &uriList);

// --- bmconv's work files ----------------------------------------------------

inline const QString kBmconvFile = QStringLiteral("bmconv");
// Tool lines of the batch files (run in the work folder).
inline const QString kListingToolLine = QStringLiteral("./bmconv /v in.mbm  > op.res");
inline const QString kUnpackToolLine = QStringLiteral("./bmconv cont.txt > op.res");
inline const QString kWriteToolLine = QStringLiteral("./bmconv  cont2.txt  > op.res");

// The fixed work files that DeleteFile removes, in order.
const QStringList &fixedWorkFiles();
// "file" + i + ".bmp" and "thumb" + i + ".bmp".
QString bitmapFileName(int i);
QString thumbFileName(int i);
// True for "file<i>.bmp" and "thumb<i>.bmp" (i a decimal number from 1).
bool isNumberedWorkFile(const QString &name);

// cont.txt: "/u in.mbm " then " file<i>.bmp " for each bitmap, CR LF.
QByteArray unpackCommandText(int count);

// The depth option of a row's bits per pixel and colour texts: a grey
// bitmap of 4 or 8 bits keeps its grey depth, as those of 1 and 2 do;
// everything else takes the colour depth of its bits per pixel.
QString depthOption(const QString &bppText, const QString &colourText = QString());


// The save dialog's name with ".mbm" appended unless it ends in it (any
// case), and the question asked when that file exists.
QString targetMbmPath(const QString &chosen);
QString replaceQuestion(const QString &chosen);

// --- listing ----------------------------------------------------------------

// One row of the bitmap table: the nine columns as text.
struct BitmapRow {
    enum Column { PixelWidth, PixelHeight, TwipWidth, TwipHeight, Bpp, Colour, Compression, Ratio, Name, Count };
    std::array<QString, Count> col;
    QString &operator[](int c) { return col[size_t(c)]; }
    const QString &operator[](int c) const { return col[size_t(c)]; }
    friend bool operator==(const BitmapRow &, const BitmapRow &) = default;
};

// cont2.txt: the palette line, "out.mbm", and one line per row with the
// row's depth option.
QByteArray writeCommandText(const std::vector<BitmapRow> &rows);

struct ListingParse {
    bool found = false;    // "File store containing" and the count were there
    int count = 0;
    bool complete = false; // the last bitmap's header is there too
    std::vector<BitmapRow> rows;
    std::vector<int> widths, heights;
};

// Reads bmconv's listing as the listing poll does: the count after the last
// "File store containing", the rows of every complete block.
ListingParse parseListing(const QByteArray &text);

// The line to show when bmconv ended without the awaited text: its last
// non-empty line, or a fixed text when it wrote nothing.
QString toolErrorLine(const QByteArray &output);

// bmconv only knows the work copies it was given (in.mbm, out.mbm); the user
// knows the file behind them. Puts userPath where workName stands as a whole
// file name in line; the rest of the line stays as the tool wrote it.
QString namingUserFile(const QString &line, const QString &workName, const QString &userPath);

// The same for the bitmaps of a set: file<i>.bmp becomes "bitmap i" and the
// name of the file bitmap i came from (sources[i-1], when there is one).
QString namingBitmaps(const QString &line, const QStringList &sources);

// --- fits -------------------------------------------------------------------

// Whole number nearest to v, a half to the even neighbour.
qint64 roundHalfEven(double v);

struct Fit {
    float width = 0, height = 0;
};

// The thumbnail box fit: the longer side fills the box, a bitmap smaller
// than the box in both directions keeps its size.
Fit boxFit(qint64 w, qint64 h, qint64 boxW, qint64 boxH);

// The preview size in twips: the longer side fitted to 2000, never enlarged.
Fit previewFit(qint64 wTwips, qint64 hTwips);

// --- numbers of the Setup and edit boxes ------------------------------------

// A number typed with the given locale's decimal point (or a "."); nothing
// when the text is no number.
std::optional<double> parseNumber(const QString &text, const QLocale &locale = QLocale::system());

// Setup: a number from 10 to 500; OK saves it rounded, a half to even.
bool setupValueValid(const QString &text, const QLocale &locale = QLocale::system());
// A thumbnail side the Setup dialog accepts: 10 to 500 pixels.
inline bool thumbSideAllowed(double side) { return side >= 10 && side <= 500; }

// Percent box: a number from 0 to 5000.
bool percentValid(const QString &text, const QLocale &locale = QLocale::system());

// old x p / 100 as decimal text with the locale's decimal point.
QString percentText(qint64 old, qint64 percent, const QLocale &locale = QLocale::system());

// A side of an edit: 1 to 32767 pixels.
inline bool sideAllowed(qint64 side) { return side >= 1 && side <= 32767; }

// --- import -----------------------------------------------------------------

// The image library's format number of a path's ending (any case), -1 when
// the ending is not in the import table.
int importFormat(const QString &path);

// The import table's endings, for the Open Image dialog's filter.
const QStringList &importEndings();

// Qt file dialog filter whose patterns match any letter case.
QString importDialogFilter();

// A path that names a regular file whose name does not start with a dot.
bool isImportCandidate(const QString &path);

// The colour column of an imported image, by the library's colour type.
QString colourTypeName(int colourType);

// --- items of the thumbnail list --------------------------------------------

// After an open: "12. (120 x 80)"; after an import or an edit: "12.".
QString openedItemText(int i, qint64 w, qint64 h);
QString importedItemText(int i);

} // namespace pictomill
