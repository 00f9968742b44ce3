/*
 * Turns settings, paths, typed text and bmconv's output into the decisions, names and command
 * texts a caller acts on; isImportCandidate alone asks the file system. A set of bitmaps goes
 * round through text: unpackCommandText numbers the files to unpack, parseListing makes one row
 * per bitmap, and writeCommandText gives each row's depth and colour to depthOption and names its
 * file by position. Row order and file numbers must therefore stay in step, counted from 1. The
 * static lists and the work file pattern are built on first use and only read after that.
 */
#include "converter/PictomillRules.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <cmath>

namespace pictomill {

InstallChoice chooseInstallFolder(const QString &setting, const QString &windowsFolder)
{
    InstallChoice c;
    if (!setting.isEmpty()) {
        c.installFolder = setting;
    } else {
        c.installFolder = windowsFolder + QStringLiteral("/Pictomill/");
        c.writeBack = true;
    }
    // Joined without a separator, so a setting has to bring its own trailing "/": "/opt/pm/" gives
    // "/opt/pm/bin/".
    c.binFolder = c.installFolder + QStringLiteral("bin/");
    return c;
}

QString programPathSetting(const QString &programFolder)
{
    return programFolder.endsWith(QLatin1Char('/')) ? programFolder + kProgramName
                                                    : programFolder + QLatin1Char('/') + kProgramName;
}

QString instanceFileHandle(const QByteArray &content)
{
    QString t = QString::fromUtf8(content);
    // Blanks inside the text go too, not just those at its ends: "12 34\r\n" becomes "1234".
    t.remove(QLatin1Char('\r')).remove(QLatin1Char('\n')).remove(QLatin1Char('\t')).remove(QLatin1Char(' '));
    return t;
}

bool endsWithMbm(const QString &path)
{
    return path.endsWith(QLatin1String(".mbm"), Qt::CaseInsensitive);
}

LoadAction decideLoad(const QStringList &paths)
{
    LoadAction a;
    if (paths.isEmpty() || paths.last().isEmpty())
        return a;
    // The last path alone decides. "a.png", "b.mbm" opens b.mbm and drops a.png, while "b.mbm",
    // "a.png" imports both.
    if (endsWithMbm(paths.last())) {
        a.kind = LoadAction::OpenMbm;
        a.mbmPath = paths.last();
    } else {
        a.kind = LoadAction::Import;
        a.paths = paths;
    }
    return a;
}

QStringList localFilesFromUriList(const QByteArray &uriList)
{
    QStringList out;
    for (const QByteArray &raw : uriList.split('\n')) {
        // The lines of a uri-list end in CR LF; the split leaves the CR, which would otherwise
        // become part of the URL. Lines starting with "#" are comments in that format.
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QUrl url = QUrl::fromEncoded(line);
        if (url.isLocalFile())
            out << url.toLocalFile();
    }
    return out;
}

const QStringList &fixedWorkFiles()
{
    static const QStringList names = {
        QStringLiteral("op.res"),  QStringLiteral("bmconv"),   QStringLiteral("info.bat"),
        QStringLiteral("pal.txt"), QStringLiteral("in.mbm"),   QStringLiteral("out.mbm"),
        QStringLiteral("cont.txt"), QStringLiteral("cont2.txt"), QStringLiteral("preset.tmp"),
        QStringLiteral("make.bat"),
    };
    return names;
}

QString bitmapFileName(int i)
{
    return QStringLiteral("file%1.bmp").arg(i);
}

QString thumbFileName(int i)
{
    return QStringLiteral("thumb%1.bmp").arg(i);
}

bool isNumberedWorkFile(const QString &name)
{
    // Accepts just the numbers that bitmapFileName and thumbFileName write for i from 1:
    // "file0.bmp" and "file01.bmp" do not match, nor does "File1.bmp", as case counts.
    static const QRegularExpression re(QStringLiteral("^(file|thumb)[1-9][0-9]*\\.bmp$"));
    return re.match(name).hasMatch();
}

QByteArray unpackCommandText(int count)
{
    // For a count of 2 the text is "/u in.mbm  file1.bmp  file2.bmp " and CR LF, with two blanks
    // between names. A count of 0 leaves the command without any bitmap.
    QByteArray k = "/u in.mbm ";
    for (int i = 1; i <= count; ++i)
        k += " file" + QByteArray::number(i) + ".bmp ";
    return k + "\r\n";
}

// The order of the tests matters: grey and palette rows are caught first, because the plain ranges
// further down look at the bits alone. "8" with "Greyscale" gives "/8", "8" with "Colour" gives
// "/c8".
QString depthOption(const QString &bppText, const QString &colourText)
{
    bool ok = false;
    const qint64 b = bppText.trimmed().toLongLong(&ok);
    if (!ok)
        return QStringLiteral("/c16");
    // "Greyscale" from a listing or an import, "Inverted greyscale" from an
    // import: a colour depth would store device colours for grey levels.
    if (colourText.contains(QLatin1String("greyscale"), Qt::CaseInsensitive)) {
        // Grey depths outside 4 to 11 fall through to the plain ranges: 2 bits end at "/2", 16
        // bits at "/c16".
        if (b >= 8 && b <= 11)
            return QStringLiteral("/8");
        if (b >= 4 && b <= 7)
            return QStringLiteral("/4");
    }
    // A picture of a colour palette below 4 bits: the depths of 1 and 2 bits
    // are grey, and would write its colours as black and white. The write
    // finds the smallest colour depth that holds it; this one holds any.
    if (b >= 1 && b <= 3 && colourText.compare(QLatin1String("Palettized"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("/c24");
    // From here each range goes down to the depth it starts at: 15 bits give "/c12", 10 give
    // "/c8", 3 give "/2".
    if (b == 32)
        return QStringLiteral("/c32");
    if (b >= 24 && b <= 31)
        return QStringLiteral("/c24");
    if (b >= 16 && b <= 23)
        return QStringLiteral("/c16");
    if (b >= 12 && b <= 15)
        return QStringLiteral("/c12");
    if (b >= 8 && b <= 11)
        return QStringLiteral("/c8");
    if (b >= 4 && b <= 7)
        return QStringLiteral("/c4");
    if (b >= 2 && b <= 3)
        return QStringLiteral("/2");
    if (b == 1)
        return QStringLiteral("/1");
    // Reached by 0, negative numbers and anything above 32, which get the same option as a text
    // that is no number.
    return QStringLiteral("/c16");
}

QByteArray writeCommandText(const std::vector<BitmapRow> &rows)
{
    QByteArray t = "/p\"pal.txt\"\r\nout.mbm\r\n";
    // The option and the file name stand together without a blank, as in "/c8file1.bmp". Row 0
    // belongs to file1.bmp, hence the + 1.
    for (size_t i = 0; i < rows.size(); ++i)
        t += depthOption(rows[i][BitmapRow::Bpp], rows[i][BitmapRow::Colour]).toUtf8()
             + bitmapFileName(int(i) + 1).toUtf8() + "\r\n";
    return t;
}

QString targetMbmPath(const QString &chosen)
{
    return chosen.right(4).toLower() == QLatin1String(".mbm") ? chosen : chosen + QStringLiteral(".mbm");
}

QString replaceQuestion(const QString &chosen)
{
    return chosen + QStringLiteral(" already exists.\r\nDo you want to replace it?");
}

namespace {

// Positions of a lower-cased copy, so that a long listing is lowered once.
struct Text {
    // Lowering changes ASCII letters byte for byte, so both arrays have the same length and a
    // position found in lower is valid in raw.
    QByteArray raw, lower;
    qsizetype find(const char *needle, qsizetype from) const
    {
        // The needle is lowered here, so callers may write it in any case; one with capitals could
        // otherwise never match.
        return lower.indexOf(QByteArray(needle).toLower(), std::max<qsizetype>(from, 0));
    }
    // The position after the last CR LF before `pos` (0 when none).
    qsizetype lineStart(qsizetype pos) const
    {
        // Needs pos above 0: with 0 the start would be -1, which lastIndexOf takes as the end of
        // the text.
        const qsizetype at = raw.lastIndexOf("\r\n", pos - 1);
        return at < 0 ? 0 : at + 2;
    }
    qsizetype lineEnd(qsizetype from) const
    {
        // A last line without CR LF runs to the end of the text.
        const qsizetype at = raw.indexOf("\r\n", from);
        return at < 0 ? raw.size() : at;
    }
    QString mid(qsizetype from, qsizetype to) const // [from, to)
    {
        return from >= to ? QString() : QString::fromLatin1(raw.mid(from, to - from));
    }
};

// Closes up blanks within the value as well, unlike trimmedLine, which keeps inner blanks for
// texts of several words.
QString noBlanks(QString s)
{
    s.remove(QLatin1Char(' ')).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    return s;
}

QString trimmedLine(QString s)
{
    s.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    return s.trimmed();
}

} // namespace

ListingParse parseListing(const QByteArray &bytes)
{
    ListingParse p;
    Text t{bytes, bytes.toLower()};
    // The last occurrence counts, and 21 is the length of this phrase. In "File store containing 3
    // bitmaps" the text between the phrase and "bitmap" is " 3 ", which gives 3.
    const qsizetype at = t.lower.lastIndexOf("file store containing");
    if (at < 0)
        return p;
    const qsizetype q = t.find("bitmap", at + 21);
    if (q < 0)
        return p;
    QString n = t.mid(at + 21, q);
    n.remove(QLatin1Char('\r')).remove(QLatin1Char('\n')).remove(QLatin1Char(' ')).remove(QLatin1Char('\t'));
    bool ok = false;
    const int count = n.toInt(&ok);
    // An unreadable or negative count leaves found false, just as if the phrase were absent.
    if (!ok || count < 0)
        return p;
    p.found = true;
    p.count = count;
    // An empty store returns with found true but complete still false, so a caller has to look at
    // count as well.
    if (count == 0)
        return p;
    // Only the header of the last bitmap is asked for here. Its details may still be absent, so
    // rows can hold fewer than count entries even when complete is true.
    if (t.find(("bitmap " + QByteArray::number(count) + " information:").constData(), 0) < 0)
        return p;
    p.complete = true;
    qsizetype s = 0;
    while (s < t.raw.size() && int(p.rows.size()) < count) {
        // Each label is searched from the one before it, and a missing one passes -1 down the
        // chain, so the test of c covers all four.
        const qsizetype a = t.find("pixel size", s);
        const qsizetype tw = a < 0 ? -1 : t.find("twips size", a);
        const qsizetype b = tw < 0 ? -1 : t.find("bpp", tw);
        const qsizetype c = b < 0 ? -1 : t.find("compression", b);
        if (c < 0)
            break;
        BitmapRow row;
        // "pixel size" is 10 long and holds an "x" itself, so the search starts behind it. "Pixel
        // size 120 x 80" gives "120" and "80".
        const qsizetype x1 = t.find("x", a + 10);
        const qsizetype e1 = t.lineEnd(x1 < 0 ? a : x1);
        if (x1 < 0 || x1 > e1)
            break;
        row[BitmapRow::PixelWidth] = noBlanks(t.mid(a + 10, x1));
        row[BitmapRow::PixelHeight] = noBlanks(t.mid(x1 + 1, e1));
        const qsizetype x2 = t.find("x", tw + 10);
        const qsizetype e2 = t.lineEnd(x2 < 0 ? tw : x2);
        if (x2 < 0 || x2 > e2)
            break;
        row[BitmapRow::TwipWidth] = noBlanks(t.mid(tw + 10, x2));
        row[BitmapRow::TwipHeight] = noBlanks(t.mid(x2 + 1, e2));
        // The depth stands before its label and the colour after it: "8 bpp Colour" gives "8" and
        // "Colour". The - 1 drops the one character between number and label.
        row[BitmapRow::Bpp] = noBlanks(t.mid(t.lineStart(b), b - 1));
        row[BitmapRow::Colour] = noBlanks(t.mid(b + 3, t.lineEnd(b)));
        // Here too the value comes first. "no" in any case becomes the fixed text "No
        // compression"; other wording is kept and gets " compression" back.
        const QString m = trimmedLine(t.mid(t.lineStart(c), c - 1));
        row[BitmapRow::Compression] = m.compare(QLatin1String("no"), Qt::CaseInsensitive) == 0
                                          ? QStringLiteral("No compression")
                                          : m + QStringLiteral(" compression");
        const qsizetype e4 = t.lineEnd(c + 11);
        const QString ratio = trimmedLine(t.mid(c + 11, e4));
        row[BitmapRow::Ratio] = ratio.isEmpty() ? QStringLiteral("0%") : ratio;
        // toInt gives 0 for text that is no number, so widths, heights and rows keep the same
        // length and index. The Name column stays empty here.
        p.widths.push_back(row[BitmapRow::PixelWidth].toInt());
        p.heights.push_back(row[BitmapRow::PixelHeight].toInt());
        p.rows.push_back(row);
        // Steps over the CR LF so the next block is searched behind this one; at the end of the
        // text it passes the size and ends the loop.
        s = e4 + 2;
    }
    return p;
}

QString toolErrorLine(const QByteArray &output)
{
    const QList<QByteArray> lines = output.split('\n');
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        // Trimming also takes off the CR, so a line holding nothing else counts as empty.
        const QByteArray l = it->trimmed();
        if (!l.isEmpty())
            return QString::fromUtf8(l);
    }
    return QStringLiteral("bmconv ended without a message.");
}

namespace {

// Puts what `by` gives for each match of `name` in line, where the match is
// a whole file name: not within a longer name or path ("xin.mbm",
// "in.mbm.bak", "/a/in.mbm").
template <class By>
QString replaceWholeNames(const QString &line, const QString &name, By by)
{
    // name goes in as a pattern, so a literal name must be escaped by the caller. A dot after the
    // name blocks the match only when a word character follows: "in.mbm." at the end of a sentence
    // is still replaced.
    const QRegularExpression whole(
        QStringLiteral("(?<![\\w.\\-/\\\\])%1(?![\\w\\-/\\\\]|\\.\\w)").arg(name),
        QRegularExpression::CaseInsensitiveOption);
    QString out;
    qsizetype from = 0;
    for (auto it = whole.globalMatch(line); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // The result is put together from pieces of the original line, so inserted text is not
        // searched again: a path such as "/docs/in.mbm" stays as given.
        out += line.mid(from, m.capturedStart() - from) + by(m);
        from = m.capturedEnd();
    }
    return out + line.mid(from);
}

} // namespace

QString namingUserFile(const QString &line, const QString &workName, const QString &userPath)
{
    return replaceWholeNames(line, QRegularExpression::escape(workName),
                             [&](const QRegularExpressionMatch &) { return userPath; });
}

QString namingBitmaps(const QString &line, const QStringList &sources)
{
    return replaceWholeNames(line, QStringLiteral("file([1-9][0-9]{0,8})\\.bmp"), [&](const QRegularExpressionMatch &m) {
        // The pattern allows at most nine digits, so the number fits an int.
        const int i = m.captured(1).toInt();
        const QString source = i <= sources.size() ? QFileInfo(sources[i - 1]).fileName() : QString();
        // Both values go in with one arg call, so a "%1" within a file name is not taken for a
        // placeholder. With "/p/a.png" and "/p/b.png" as sources, file2.bmp becomes "bitmap 2
        // (b.png)"; a number past the list gives just "bitmap 3".
        return source.isEmpty() ? QStringLiteral("bitmap %1").arg(i) : QStringLiteral("bitmap %1 (%2)").arg(QString::number(i), source);
    });
}

qint64 roundHalfEven(double v)
{
    return qint64(std::nearbyint(v)); // the default rounding mode is to even
}

Fit boxFit(qint64 w, qint64 h, qint64 bw, qint64 bh)
{
    Fit f;
    // A side of 0 or less gives 0 x 0 and keeps the divisions below from dividing by zero.
    if (w <= 0 || h <= 0)
        return f;
    // For a box of 100 x 100, 400 x 200 becomes 100 x 50.
    if (w >= h) {
        f.width = float(bw);
        f.height = float(double(h * bh) / double(w));
    } else {
        f.width = float(double(w * bw) / double(h));
        f.height = float(bh);
    }
    // Undoes the enlargement just computed: 60 x 40 in that box had become 100 x 66.7 and goes
    // back to 60 x 40.
    if (w < bw && h < bh) {
        f.width = float(w);
        f.height = float(h);
    }
    return f;
}

Fit previewFit(qint64 w, qint64 h)
{
    Fit f;
    if (w <= 0 || h <= 0)
        return f;
    // 4000 x 1000 becomes 2000 x 500. 1500 x 500 is first enlarged here and then reset by the last
    // test.
    if (w > h) {
        f.width = 2000;
        f.height = float(double(h) * 2000 / double(w));
    } else if (w < h) {
        f.height = 2000;
        f.width = float(double(w) * 2000 / double(h));
    } else {
        f.width = f.height = 2000;
    }
    if (h < 2000 && w < 2000) {
        f.width = float(w);
        f.height = float(h);
    }
    return f;
}

std::optional<double> parseNumber(const QString &text, const QLocale &locale)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    bool ok = false;
    // The locale's reading wins and the C locale is only the fallback. Where "." groups thousands,
    // "1.500" is 1500.
    double v = locale.toDouble(t, &ok);
    if (!ok)
        v = QLocale::c().toDouble(t, &ok);
    // Qt also reads "inf" and "nan" as numbers; they are refused here, so the range checks of the
    // callers see finite values.
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

bool setupValueValid(const QString &text, const QLocale &locale)
{
    const auto v = parseNumber(text, locale);
    // The limits apply to the number as typed, before any rounding: 500.4 is refused although it
    // would round to 500.
    return v && thumbSideAllowed(*v);
}

bool percentValid(const QString &text, const QLocale &locale)
{
    const auto v = parseNumber(text, locale);
    return v && *v >= 0 && *v <= 5000;
}

QString percentText(qint64 old, qint64 percent, const QLocale &locale)
{
    const double v = double(old) * double(percent) / 100.0;
    // QString::number writes a "." and no grouping whatever the locale, so the point is all that
    // needs replacing. 250 at 33 percent gives "82.5", or "82,5" with a decimal comma; whole
    // results show no decimals.
    QString s = QString::number(v, 'g', 15);
    s.replace(QLatin1Char('.'), locale.decimalPoint());
    return s;
}

namespace {

struct Ending {
    // Kept with its dot, so that a name merely ending in the same letters does not match;
    // importDialogFilter cuts the dot off again.
    const char *ending;
    int format;
};

// FreeImage's format numbers; the image layer checks them against the
// library's header at compile time.
const Ending kEndings[] = {
    {".jpg", 2},     {".jpeg", 2},   {".jpe", 2},   {".bmp", 0},     {".gif", 25},   {".ico", 1},
    {".cut", 21},    {".dds", 24},   {".hdr", 26},  {".iff", 5},     {".jng", 3},    {".kola", 4},
    {".lbm", 5},     {".mng", 6},    {".pbm", 7},   {".pbmraw", 8},  {".pcd", 9},    {".pcx", 10},
    {".pgm", 11},    {".pgmraw", 12}, {".png", 13}, {".ppm", 14},    {".ppmraw", 15}, {".psd", 20},
    {".ras", 16},    {".targa", 17}, {".tiff", 18}, {".wbmp", 19},   {".xbm", 22},   {".xpm", 23},
};

} // namespace

int importFormat(const QString &path)
{
    // No ending in the table is the tail of another, so at most one matches and the table's order
    // does not affect the result. Only the listed spellings count.
    for (const Ending &e : kEndings)
        if (path.endsWith(QLatin1String(e.ending), Qt::CaseInsensitive))
            return e.format;
    return -1;
}

const QStringList &importEndings()
{
    static const QStringList list = [] {
        QStringList l;
        for (const Ending &e : kEndings)
            l << QLatin1String(e.ending);
        return l;
    }();
    return list;
}

QString importDialogFilter()
{
    QStringList patterns;
    for (const QString &e : importEndings()) {
        QString p = QStringLiteral("*.");
        // Both cases of each letter go into a set, so ".bmp" becomes "*.[bB][mM][pP]".
        for (const QChar c : e.mid(1))
            p += QStringLiteral("[%1%2]").arg(c.toLower()).arg(c.toUpper());
        patterns << p;
    }
    return QStringLiteral("All Supported Pictures (%1)").arg(patterns.join(QLatin1Char(' ')));
}

bool isImportCandidate(const QString &path)
{
    const QFileInfo fi(path);
    return fi.isFile() && !fi.fileName().startsWith(QLatin1Char('.'));
}

QString colourTypeName(int type)
{
    // depthOption looks for "greyscale" and "Palettized" in these texts, so rewording them changes
    // the depth an imported bitmap is written with. An unknown type gives an empty text, and the
    // bits alone decide.
    switch (type) {
    case 0: return QStringLiteral("Inverted greyscale");
    case 1: return QStringLiteral("Greyscale");
    case 2: return QStringLiteral("Colour");
    case 3: return QStringLiteral("Palettized");
    case 4: return QStringLiteral("Colour with alpha");
    case 5: return QStringLiteral("CMYK");
    default: return QString();
    }
}

QString openedItemText(int i, qint64 w, qint64 h)
{
    return QStringLiteral("%1. (%2 x %3)").arg(i).arg(w).arg(h);
}

QString importedItemText(int i)
{
    return QStringLiteral("%1.").arg(i);
}

} // namespace pictomill
