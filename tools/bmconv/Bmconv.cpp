#include "Bmconv.h"
#include "OutputSet.h"

#include "InputFile.h"
#include "OutputCheck.h"
#include "converter/image/FreeImageLayer.h"
#include "converter/mbm/Bmp.h"
#include "converter/mbm/MbmCodec.h"
#include "converter/mbm/MbmColour.h"
#include "converter/mbm/MbmText.h"
#include "platform/files/FileSetWriter.h"
#include "platform/files/FileWriter.h"

#include <QFile>
#include <QFileInfo>

#include <new>
#include <optional>
#include <stdexcept>

namespace bmconv {

namespace {

// An error that ends the run: its one line is printed, nothing is written.
struct Failure : std::runtime_error {
    explicit Failure(const QString &line) : std::runtime_error(line.toStdString()) {}
};

const char kUsage[] =
    "bmconv: compiles, lists and unpacks multi-bitmap (MBM) files\r\n"
    "\r\n"
    "  bmconv [/pPALETTE] OUT.mbm /DEPTHBMP1 [/DEPTHBMP2 ...]\r\n"
    "      writes OUT.mbm from the BMP files; DEPTH is 1, 2, 4 or 8 (grey)\r\n"
    "      or c4, c8, c12, c16, c24, c32 (colour); PALETTE is a file of 256\r\n"
    "      lines 0x00BBGGRR whose colours c8 chooses from (else from the\r\n"
    "      device palette)\r\n"
    "  bmconv /v MBM\r\n"
    "      lists the bitmaps of MBM\r\n"
    "  bmconv /u MBM BMP1 [BMP2 ...]\r\n"
    "      unpacks bitmap i of MBM to BMPi\r\n"
    "  bmconv CMDFILE\r\n"
    "      takes the arguments from CMDFILE, separated by blanks, tabs or lines\r\n"
    "\r\n"
    "Options may begin with \"/\" or \"-\". Paths may begin with \"/\" too: the\r\n"
    "first argument is an option only when it is /v, /u or /pPALETTE, and\r\n"
    "/pPALETTE only when PALETTE is a file or no /DEPTH option follows it;\r\n"
    "any other first argument is OUT.mbm, or CMDFILE when it stands alone.\r\n"
    "MBM and the BMP files after /u are always paths.\r\n";

bool isOption(const QString &a)
{
    return a.startsWith(QLatin1Char('/')) || a.startsWith(QLatin1Char('-'));
}

// /v or /u (either opening, either case) as the first argument.
bool isCommand(const QString &a, char letter)
{
    return a.size() == 2 && isOption(a) && a[1].toLower() == QLatin1Char(letter);
}

// No picture bmconv takes (256 MiB as 32-bit pixels) fills more than half
// of this in an image file of a binary form; a larger file is not read.
constexpr qint64 kMaxImageFileBytes = qint64(1) << 30;

[[noreturn]] void cannotOpen(const char *what, const QString &path, const QString &why)
{
    throw Failure(QStringLiteral("Error: cannot open %1 %2: %3").arg(QLatin1String(what), path, why));
}

// Only a regular file within the bound is read (a FIFO or a device would
// hold the run forever).
std::unique_ptr<sis::FileByteSource> openInput(const QString &path, const char *what, qint64 maxBytes)
{
    QString why;
    std::unique_ptr<sis::FileByteSource> source = toolinput::openInput(path, maxBytes, &why);
    if (!source)
        cannotOpen(what, path, why);
    return source;
}

QByteArray readOpened(sis::FileByteSource &source, const QString &path, const char *what)
{
    QString why;
    std::optional<QByteArray> bytes = toolinput::readOpened(source, &why);
    if (!bytes)
        cannotOpen(what, path, why);
    return *std::move(bytes);
}

QByteArray readWhole(const QString &path, const char *what, qint64 maxBytes)
{
    return readOpened(*openInput(path, what, maxBytes), path, what);
}

void writeAtomically(const QString &path, const QByteArray &bytes)
{
    const fileid::WriteResult written = fileid::replaceFile(path, bytes);
    if (!written)
        throw Failure(QStringLiteral("Error: cannot write %1: %2").arg(path, written.reason));
}

QByteArray readMbm(const QString &path, mbm::Listing *listing)
{
    const char what[] = "multi-bitmap file";
    const std::unique_ptr<sis::FileByteSource> source = openInput(path, what, mbm::kMaxFileStoreBytes);
    // A file that is no file store at all is told so from its first bytes,
    // before gigabytes of it are read.
    constexpr qint64 kHead = 20;
    QByteArray head;
    if (source->size() > kHead && source->read(0, kHead, head)) {
        *listing = mbm::listMbm(head);
        if (listing->outcome == mbm::Outcome::NotMbm || listing->outcome == mbm::Outcome::RomImage)
            throw Failure(QStringLiteral("Error: %1: %2").arg(path, listing->error));
    }
    QByteArray bytes = readOpened(*source, path, what);
    *listing = mbm::listMbm(bytes);
    if (listing->outcome != mbm::Outcome::Read)
        throw Failure(QStringLiteral("Error: %1: %2").arg(path, listing->error));
    return bytes;
}

void list(const QStringList &args, QByteArray *out)
{
    if (args.size() != 2)
        throw Failure(QStringLiteral("Error: /v takes one multi-bitmap file"));
    mbm::Listing l;
    readMbm(args[1], &l);
    *out += mbm::listingText(l.bitmaps);
}

// Refuses, before anything is written, an output that is one of the files
// the run reads (or another output), however the two are spelled.
void refuseOutputsOverInputs(const QList<toolreport::RoleFile> &outputs, QList<toolreport::RoleFile> inputs,
                             const QString &commandFile)
{
    if (!commandFile.isEmpty())
        inputs.append({QStringLiteral("command file"), commandFile});
    if (const auto clash = toolreport::outputClash(outputs, inputs))
        throw Failure(QStringLiteral("Error: ") + *clash);
}

// Bitmap i goes to the i-th BMP file: all are written or none, and only
// one bitmap is held at a time (a table may list one large bitmap many
// times).
void unpack(const QStringList &args, QByteArray *out, const QString &commandFile)
{
    if (args.size() < 3)
        throw Failure(QStringLiteral("Error: /u takes a multi-bitmap file and at least one BMP file"));
    mbm::Listing l;
    const QByteArray bytes = readMbm(args[1], &l);
    const qsizetype wanted = args.size() - 2;
    // One set of files all or none: no more than a set holds.
    if (wanted > fileid::kMaxSetFiles)
        throw Failure(QStringLiteral("Error: /u writes at most %1 BMP files at once, %2 were named")
                          .arg(fileid::kMaxSetFiles)
                          .arg(wanted));
    if (wanted > qsizetype(l.bitmaps.size()))
        throw Failure(QStringLiteral("Error: %1 holds %2 bitmaps, %3 BMP files were named")
                          .arg(args[1]).arg(l.bitmaps.size()).arg(wanted));
    QList<toolreport::RoleFile> bmps;
    for (qsizetype i = 0; i < wanted; ++i)
        bmps.append({QStringLiteral("BMP file"), args[2 + i]});
    refuseOutputsOverInputs(bmps, {{QStringLiteral("multi-bitmap file"), args[1]}}, commandFile);
    OutputSet files(args.mid(2));
    QString why;
    if (!files.prepare(&why))
        throw Failure(why);
    for (qsizetype i = 0; i < wanted; ++i) {
        const mbm::BitmapInfo &b = l.bitmaps[size_t(i)];
        QByteArray bmp;
        {
            const mbm::Unpacked u = mbm::unpackRows(bytes, b);
            if (!u.ok)
                throw Failure(QStringLiteral("Error: %1: bitmap %2: %3").arg(args[1]).arg(i + 1).arg(u.error));
            bmp = mbm::encodeBmp(mbm::toArgb(b, u.rows), b.width, b.height, b.colourFlag == mbm::ColourAlpha,
                                 mbm::pixelsPerMetre(b.width, b.twipsWidth),
                                 mbm::pixelsPerMetre(b.height, b.twipsHeight));
        }
        if (!files.write(i, bmp, &why))
            throw Failure(why);
    }
    if (!files.commit(&why))
        throw Failure(why);
    *out += "Success.\r\n";
}

struct Source {
    quint32 bpp = 0;
    bool colour = false;
    QString path;
};

Source parseSource(const QString &arg)
{
    Source s;
    if (!isOption(arg))
        throw Failure(QStringLiteral("Error: %1 has no colour depth option").arg(arg));
    QString rest = arg.mid(1);
    s.colour = rest.startsWith(QLatin1Char('c'), Qt::CaseInsensitive);
    if (s.colour)
        rest = rest.mid(1);
    static const char *const colourDepths[] = {"32", "24", "16", "12", "8", "4"};
    static const char *const greyDepths[] = {"1", "2", "4", "8"};
    const auto match = [&](const char *d) {
        if (!rest.startsWith(QLatin1String(d)))
            return false;
        s.bpp = QByteArray(d).toUInt();
        s.path = rest.mid(int(qstrlen(d)));
        return true;
    };
    bool found = false;
    if (s.colour) {
        for (const char *d : colourDepths)
            if ((found = match(d)))
                break;
    } else {
        for (const char *d : greyDepths)
            if ((found = match(d)))
                break;
    }
    if (!found)
        throw Failure(QStringLiteral("Error: unknown colour depth in %1").arg(arg));
    if (s.path.isEmpty())
        throw Failure(QStringLiteral("Error: no BMP file after %1").arg(arg));
    return s;
}

bool isSource(const QString &arg)
{
    try {
        parseSource(arg);
        return true;
    } catch (const Failure &) {
        return false;
    }
}

// A first argument of /pPALETTE form is the palette option unless it reads
// better as an output path such as /pub/out.mbm: PALETTE is no file and a
// depth option follows (an output must be followed by one, a palette by
// the output).
bool isPaletteOption(const QStringList &args)
{
    const QString &a = args[0];
    if (a.size() < 3 || !isOption(a) || a[1].toLower() != QLatin1Char('p'))
        return false;
    return QFileInfo(a.mid(2)).isFile() || args.size() < 2 || !isSource(args[1]);
}

void compile(QStringList args, QByteArray *out, qint64 largestStore, const QString &commandFile)
{
    // 8-bit colour picks from the palette file's colours when one is named,
    // else from the device palette itself.
    std::optional<mbm::Palette256> palette;
    QList<toolreport::RoleFile> read;
    if (!args.isEmpty() && isPaletteOption(args)) {
        const QString path = args[0].mid(2);
        read.append({QStringLiteral("palette file"), path});
        if (!mbm::parsePaletteText(readWhole(path, "palette file", toolinput::kMaxSmallFileBytes), &palette.emplace()))
            throw Failure(QStringLiteral("Error: %1 is not a palette file of 256 colours").arg(path));
        args.removeFirst();
    }
    if (args.isEmpty())
        throw Failure(QStringLiteral("Error: no output file given"));
    const QString target = args.takeFirst();
    if (args.isEmpty())
        throw Failure(QStringLiteral("Error: no bitmaps given for %1").arg(target));
    std::vector<mbm::StoredBitmap> bitmaps;
    qint64 dataBytes = 0;
    for (const QString &arg : args) {
        const Source s = parseSource(arg);
        read.append({QStringLiteral("BMP file"), s.path});
        // Read here, so that a read that fails says why; the declared size
        // is checked before the pixels are decoded (a few bytes of header
        // can claim gigabytes), and the picture made again.
        const QByteArray imageBytes = readWhole(s.path, "image file", kMaxImageFileBytes);
        const image::Pixels px = image::loadPixelsFrom(imageBytes, s.path, [&](qint64 w, qint64 h, int) {
            return mbm::beyondFileStore(w, h, s.bpp);
        });
        if (!px.ok)
            throw Failure(QStringLiteral("Error: ") + px.error);
        mbm::BitmapToWrite b;
        b.width = px.width;
        b.height = px.height;
        b.bpp = s.bpp;
        b.colourFlag = !s.colour ? mbm::Greyscale : (s.bpp == 32 && px.hasAlpha) ? mbm::ColourAlpha : mbm::Colour;
        b.twipsWidth = mbm::twipsFor(px.width, px.pixelsPerMetreX);
        b.twipsHeight = mbm::twipsFor(px.height, px.pixelsPerMetreY);
        b.rows = mbm::fromArgb(px.argb, b.width, b.height, b.bpp, b.colourFlag, palette ? &*palette : nullptr);
        bitmaps.push_back(mbm::storeBitmap(b));
        // The file's offsets are 32-bit: a store that would pass them is
        // refused as soon as its size is known to, before anything is
        // written.
        dataBytes += bitmaps.back().data.size();
        const qint64 size = mbm::fileStoreBytes(qint64(bitmaps.size()), dataBytes);
        if (size > largestStore)
            throw Failure(QStringLiteral("Error: %1 would be larger than a multi-bitmap file can be (%2 bytes)")
                              .arg(target)
                              .arg(largestStore));
    }
    refuseOutputsOverInputs({{QStringLiteral("multi-bitmap file"), target}}, read, commandFile);
    writeAtomically(target, mbm::encodeStore(bitmaps));
    *out += "Success.\r\n";
}

} // namespace

QStringList commandFileWords(const QByteArray &text)
{
    QStringList words;
    QString word;
    bool quoted = false, any = false;
    for (const QChar c : QString::fromLocal8Bit(text)) {
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
            any = true;
        } else if (!quoted && (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r')
                               || c == QLatin1Char('\n'))) {
            if (any)
                words << word;
            word.clear();
            any = false;
        } else {
            word += c;
            any = true;
        }
    }
    if (any)
        words << word;
    return words;
}

int run(const QStringList &argsIn, QByteArray *out, qint64 largestStore)
{
    try {
        QStringList args = argsIn;
        QString commandFile;
        if (args.isEmpty()) {
            *out += kUsage;
            return 1;
        }
        if (args.size() == 1 && (args[0] == QLatin1String("--help") || args[0] == QLatin1String("/?")
                                 || args[0] == QLatin1String("-h"))) {
            *out += kUsage;
            return 0;
        }
        // A lone argument that is no option is the command file, whatever
        // it begins with.
        if (args.size() == 1 && !isCommand(args[0], 'v') && !isCommand(args[0], 'u')) {
            commandFile = args[0];
            args = commandFileWords(readWhole(commandFile, "command file", toolinput::kMaxCommandFileBytes));
        }
        if (args.isEmpty())
            throw Failure(QStringLiteral("Error: the command file holds no arguments"));
        if (isCommand(args[0], 'v'))
            list(args, out);
        else if (isCommand(args[0], 'u'))
            unpack(args, out, commandFile);
        else
            compile(args, out, largestStore, commandFile);
        return 0;
    } catch (const Failure &f) {
        *out += QByteArray(f.what()) + "\r\n";
    } catch (const std::bad_alloc &) {
        *out += "Out of memory\r\n";
    }
    return 1;
}

} // namespace bmconv
