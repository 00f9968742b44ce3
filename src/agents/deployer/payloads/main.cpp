// Draws and synthesises Ambrik's payloads at build time, so that no picture
// or sound is copied from anywhere: the five file-type icons, the four
// sounds, the "CV" window icon and the 396 x 298 splash picture.
//   cv_payloadgen OUTPUT_FOLDER
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Replaces a file's whole content; a failed open or a short write gives false. The folder must
// exist already, so main makes it before the first call.
bool save(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Appends the low byte first, as icon and WAV files need, and drops bits above the sixteenth:
// 22050 (0x5622) becomes 22 56.
void put16(QByteArray &b, unsigned v)
{
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}

void put32(QByteArray &b, uint32_t v)
{
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// An icon file holding each image as a 32-bit DIB with its (empty) AND mask.
QByteArray icoFile(const std::vector<QImage> &images)
{
    // The pictures are encoded before the directory is written, because each directory entry holds
    // the byte size and offset of its picture.
    std::vector<QByteArray> dibs;
    for (const QImage &src : images) {
        // The canvases are premultiplied; converting to plain ARGB32 restores the straight colour
        // values the file stores and lets each scan line be read as QRgb.
        const QImage img = src.convertToFormat(QImage::Format_ARGB32);
        const int w = img.width(), h = img.height();
        QByteArray d;
        put32(d, 40);
        put32(d, uint32_t(w));
        // The header's height covers the colour rows and the mask rows stacked together, so a
        // 16-pixel icon says 32.
        put32(d, uint32_t(h * 2));
        put16(d, 1);
        put16(d, 32);
        put32(d, 0);
        // Mask rows hold one bit per pixel, padded to whole 4-byte units: 16 pixels take 4 bytes,
        // 48 take 8.
        const int maskStride = ((w + 31) / 32) * 4;
        put32(d, uint32_t(w * h * 4 + maskStride * h));
        put32(d, 0);
        put32(d, 0);
        put32(d, 0);
        put32(d, 0);
        // DIB rows run bottom to top, so the last scan line goes first.
        for (int y = h - 1; y >= 0; --y) {
            const QRgb *line = reinterpret_cast<const QRgb *>(img.constScanLine(y));
            for (int x = 0; x < w; ++x) {
                d.append(char(qBlue(line[x])));
                d.append(char(qGreen(line[x])));
                d.append(char(qRed(line[x])));
                d.append(char(qAlpha(line[x])));
            }
        }
        // All mask bits stay zero, which leaves transparency to the alpha bytes.
        d.append(QByteArray(maskStride * h, '\0'));
        dibs.push_back(d);
    }
    QByteArray out;
    put16(out, 0);
    put16(out, 1);
    put16(out, unsigned(images.size()));
    // Picture data starts after the 6-byte header and 16 bytes per entry. With three icons that is
    // 54; a 16-pixel DIB of 40 + 1024 + 64 = 1128 bytes puts the next at 1182.
    uint32_t offset = 6 + 16 * uint32_t(images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        const int w = images[i].width(), h = images[i].height();
        // One byte cannot hold 256, so the format writes that size as 0.
        out.append(char(w >= 256 ? 0 : w));
        out.append(char(h >= 256 ? 0 : h));
        out.append(char(0));
        out.append(char(0));
        put16(out, 1);
        put16(out, 32);
        put32(out, uint32_t(dibs[i].size()));
        put32(out, offset);
        offset += uint32_t(dibs[i].size());
    }
    // Must keep the order of the directory loop, or the offsets would point at the wrong pictures.
    for (const QByteArray &d : dibs)
        out.append(d);
    return out;
}

QImage canvas(int size)
{
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it is cleared before anything is drawn.
    img.fill(Qt::transparent);
    return img;
}

// The "CV" mark drawn from strokes (no font needed), in a 100 x 100 box.
void drawMark(QPainter &p, const QColor &colour, qreal pen)
{
    QPen stroke(colour, pen, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(stroke);
    // Without this the caller's brush, such as the gradient in windowIcon, would fill the open V.
    // Pen and brush stay changed after the call.
    p.setBrush(Qt::NoBrush);
    // Qt counts angles in sixteenths of a degree, anticlockwise from three o'clock: from 50 to 310
    // degrees, which leaves the C open on the right.
    p.drawArc(QRectF(8, 22, 46, 56), 50 * 16, 260 * 16);
    QPainterPath v;
    v.moveTo(54, 24);
    v.lineTo(72, 78);
    v.lineTo(92, 24);
    p.drawPath(v);
}

// A document page with a folded corner, a coloured band and its file type.
QImage fileIcon(int size, const QColor &band, const QString &label)
{
    QImage img = canvas(size);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Everything below is laid out on a 48 x 48 grid; at size 16 each unit is a third of a pixel,
    // pen widths and font size included.
    p.scale(size / 48.0, size / 48.0);
    QPainterPath page;
    page.moveTo(8, 2);
    page.lineTo(31, 2);
    page.lineTo(41, 12);
    page.lineTo(41, 46);
    page.lineTo(8, 46);
    page.closeSubpath();
    QLinearGradient paper(8, 2, 41, 46);
    paper.setColorAt(0, QColor(255, 255, 255));
    paper.setColorAt(1, QColor(222, 228, 236));
    p.setPen(QPen(QColor(90, 100, 115), 1.2));
    p.setBrush(paper);
    p.drawPath(page);
    QPainterPath fold;
    fold.moveTo(31, 2);
    fold.lineTo(31, 12);
    fold.lineTo(41, 12);
    fold.closeSubpath();
    p.setBrush(QColor(200, 208, 220));
    p.drawPath(fold);
    p.setPen(QPen(QColor(160, 170, 185), 1));
    for (int y = 16; y <= 22; y += 3)
        p.drawLine(QLineF(13, y, 35, y));
    p.setPen(Qt::NoPen);
    p.setBrush(band);
    p.drawRoundedRect(QRectF(3, 27, 42, 15), 3, 3);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    // Four letters ("SISX") need the smaller size to fit the 42-unit band.
    font.setPixelSize(label.size() > 3 ? 9 : 11);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(3, 27, 42, 15), Qt::AlignCenter, label);
    p.end();
    return img;
}

QImage windowIcon(int size)
{
    QImage img = canvas(size);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 100.0, size / 100.0);
    QLinearGradient g(0, 0, 100, 100);
    g.setColorAt(0, QColor(38, 92, 160));
    g.setColorAt(1, QColor(18, 40, 84));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(2, 2, 96, 96), 18, 18);
    drawMark(p, QColor(240, 200, 80), 11);
    p.end();
    return img;
}

QImage splash()
{
    QImage img(396, 298, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient bg(0, 0, 0, 298);
    bg.setColorAt(0, QColor(24, 52, 96));
    bg.setColorAt(1, QColor(8, 18, 38));
    p.fillRect(img.rect(), bg);
    // Soft rings behind the mark.
    QRadialGradient glow(92, 92, 120);
    glow.setColorAt(0, QColor(70, 140, 210, 120));
    // Same colour at zero alpha, so the glow fades out exactly at the ellipse's edge and shows no
    // rim.
    glow.setColorAt(1, QColor(70, 140, 210, 0));
    p.setBrush(glow);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(92, 92), 120, 120);
    p.setBrush(Qt::NoBrush);
    // Radii 40, 72, 104, 136, 168 and 200; from 104 on the rings run past the left and top edges
    // and are clipped.
    for (int r = 40; r <= 200; r += 32) {
        p.setPen(QPen(QColor(120, 170, 230, 40), 1.5));
        p.drawEllipse(QPointF(92, 92), r, r);
    }
    // Saved so that the mark's shift and scale do not reach the text and line drawn later in plain
    // pixels.
    p.save();
    p.translate(28, 28);
    p.scale(1.25, 1.25);
    drawMark(p, QColor(240, 200, 80), 9);
    p.restore();
    QFont title(QStringLiteral("DejaVu Sans"));
    title.setBold(true);
    title.setPixelSize(34);
    p.setFont(title);
    p.setPen(QColor(236, 240, 248));
    p.drawText(QRectF(160, 44, 230, 44), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Corvane"));
    QFont sub(QStringLiteral("DejaVu Sans"));
    sub.setPixelSize(12);
    p.setFont(sub);
    p.setPen(QColor(170, 195, 225));
    p.drawText(QRectF(162, 88, 230, 20), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("SIS package tool set"));
    // A thin line above the version area (the window's label sits at 136, 144).
    p.setPen(QPen(QColor(240, 200, 80, 160), 1));
    p.drawLine(QLineF(136, 136, 370, 136));
    p.end();
    return img;
}

QByteArray png(const QImage &img)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    // A buffer has no file name to take the format from, so it is named here.
    img.save(&buf, "PNG");
    return bytes;
}

// 16-bit mono PCM at 22050 Hz.
QByteArray wav(const std::vector<int16_t> &samples)
{
    const uint32_t rate = 22050, dataBytes = uint32_t(samples.size() * 2);
    QByteArray out("RIFF");
    // The RIFF size leaves out its own first 8 bytes: 44 header bytes less 8, plus the samples.
    put32(out, 36 + dataBytes);
    out.append("WAVEfmt ");
    put32(out, 16);
    put16(out, 1);
    put16(out, 1);
    put32(out, rate);
    // Bytes per second: 22050 samples of 2 bytes each.
    put32(out, rate * 2);
    put16(out, 2);
    put16(out, 16);
    out.append("data");
    put32(out, dataBytes);
    for (int16_t s : samples)
        put16(out, uint16_t(s));
    return out;
}

// Start and length are in seconds, frequency in hertz; volume scales the wave before the sum is
// clamped.
struct Tone { double start, length, frequency, volume; };

// Sums the tones sounding at each sample, with optional noise. The seconds argument alone sets the
// length, so a tone running past it is cut off.
std::vector<int16_t> synth(double seconds, const std::vector<Tone> &tones, double noise = 0)
{
    const double rate = 22050, pi = 3.14159265358979323846;
    std::vector<int16_t> out(size_t(seconds * rate));
    // A fixed seed gives the same noise on every run.
    uint32_t seed = 12345;
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = i / rate;
        double v = 0;
        for (const Tone &tone : tones) {
            const double u = t - tone.start;
            if (u < 0 || u > tone.length)
                continue;
            // Fades in over 5 ms, since a sudden start would be heard as a click.
            const double attack = std::min(1.0, u / 0.005);
            // Falls to exp(-4), about 2 percent, by the tone's end, so stopping there is barely
            // audible.
            const double decay = std::exp(-4.0 * u / tone.length);
            v += tone.volume * attack * decay
                 * (std::sin(2 * pi * tone.frequency * u) + 0.3 * std::sin(4 * pi * tone.frequency * u));
        }
        if (noise > 0) {
            seed = seed * 1664525u + 1013904223u;
            // The upper 24 bits of the seed, scaled to the range from -1 up to just below 1.
            const double n = (seed >> 8) / double(1 << 24) * 2 - 1;
            v += noise * n * std::exp(-t / 0.006);
        }
        // Overlapping tones can add up beyond 1; clamping first keeps the result within 32000
        // either way, inside int16_t.
        out[i] = int16_t(std::clamp(v, -1.0, 1.0) * 32000);
    }
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    // Must precede the QGuiApplication, which picks its platform plugin when constructed;
    // offscreen lets the build run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2)
        return 2;
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    // Results are gathered with &=, which does not short-circuit, so one failed file still lets
    // the others be written and only the exit code tells.
    bool ok = true;

    struct Kind { const char *file, *label; QColor band; };
    const Kind kinds[] = {
        {"cpf.ico", "CPF", QColor(40, 120, 200)},  {"csd.ico", "CSD", QColor(40, 150, 90)},
        {"pkg.ico", "PKG", QColor(210, 120, 30)},  {"sis.ico", "SIS", QColor(170, 50, 60)},
        {"sisx.ico", "SISX", QColor(120, 60, 170)},
    };
    for (const Kind &k : kinds) {
        std::vector<QImage> sizes;
        // Ascending order matters: sizes.back() below must be the 48-pixel picture.
        for (int s : {16, 32, 48})
            sizes.push_back(fileIcon(s, k.band, QString::fromLatin1(k.label)));
        ok &= save(out + QLatin1Char('/') + QLatin1String(k.file), icoFile(sizes));
        // The same picture as a PNG for the desktop's icon theme.
        ok &= save(out + QLatin1Char('/') + QString::fromLatin1(k.file).replace(QLatin1String(".ico"), QLatin1String(".png")),
                   png(sizes.back()));
    }
    ok &= save(out + QStringLiteral("/cv.ico"), icoFile({windowIcon(16), windowIcon(32), windowIcon(48)}));
    ok &= save(out + QStringLiteral("/cv.png"), png(windowIcon(64)));
    ok &= save(out + QStringLiteral("/splash.png"), png(splash()));

    // The second, lower tone starts 0.03 s before the first ends and stops with the file at 0.6 s.
    ok &= save(out + QStringLiteral("/err.wav"),
               wav(synth(0.6, {{0.0, 0.28, 440, 0.45}, {0.25, 0.35, 330, 0.45}})));
    ok &= save(out + QStringLiteral("/excl.wav"),
               wav(synth(0.55, {{0.0, 0.5, 660, 0.3}, {0.05, 0.45, 830, 0.25}, {0.1, 0.4, 990, 0.2}})));
    ok &= save(out + QStringLiteral("/over.wav"), wav(synth(0.05, {{0.0, 0.05, 1200, 0.25}})));
    ok &= save(out + QStringLiteral("/click.wav"), wav(synth(0.07, {{0.0, 0.03, 2200, 0.2}}, 0.5)));
    return ok ? 0 : 1;
}
