// Text conversions around the compile: line ends at its entry, the session
// character filter at its end, the filter warning and the dialogs' input
// filter.

#include "pkg/compiler/ScriptCompiler.h"

namespace cv::compiler {

QString normalizeLineEnds(const QString &text)
{
    // Fast path: nothing to do when every CR is followed by LF and every LF
    // preceded by CR.
    const qsizetype n = text.size();
    const QChar *d = text.constData();
    bool clean = true;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = d[i].unicode();
        if (c == u'\r') {
            if (i + 1 >= n || d[i + 1] != u'\n') {
                clean = false;
                break;
            }
            ++i;
        } else if (c == u'\n') {
            clean = false;
            break;
        }
    }
    if (clean)
        return text;

    QString out;
    out.reserve(n + n / 16 + 2);
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = d[i];
        if (c == u'\r') {
            out += QLatin1String("\r\n");
            if (i + 1 < n && d[i + 1] == u'\n')
                ++i;
        } else if (c == u'\n') {
            out += QLatin1String("\r\n");
        } else {
            out += c;
        }
    }
    return out;
}

namespace {

// Characters below U+00A0 that the session text keeps: TAB and the printable
// ASCII range (CR and LF are handled as pairs by the caller).
struct LowTable {
    bool keep[0xA0];
    constexpr LowTable() : keep()
    {
        for (int c = 0; c < 0xA0; ++c)
            keep[c] = (c == 9) || (c >= 0x20 && c < 0x7F);
    }
};
constexpr LowTable kLow;

bool isNoncharacter(char32_t cp)
{
    return (cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFE) == 0xFFFE;
}

} // namespace

QString filterSessionText(const QString &text)
{
    const qsizetype n = text.size();
    const QChar *d = text.constData();
    QString out;
    out.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = d[i].unicode();
        if (c < 0xA0) {
            if (c == u'\r') {
                if (i + 1 < n && d[i + 1] == u'\n') {
                    out += QLatin1String("\r\n");
                    ++i;
                }
                continue;
            }
            if (kLow.keep[c])
                out += QChar(c);
            continue;
        }
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 < n && QChar::isLowSurrogate(d[i + 1].unicode())) {
                const char32_t cp = QChar::surrogateToUcs4(c, d[i + 1].unicode());
                if (!isNoncharacter(cp)) {
                    out += QChar(c);
                    out += d[i + 1];
                }
                ++i;
            }
            continue;
        }
        if (QChar::isLowSurrogate(c) || isNoncharacter(c))
            continue;
        out += QChar(c);
    }
    return out;
}

QString featureCheckText(const SessionFilters &filters, int targetPlatform)
{
    const bool symbian9 = targetPlatform == 1;
    const int limit = symbian9 ? 15 : 12;
    // The vendor and logo kinds exist only from Symbian OS 9 on: counting
    // their filters in an older session would hide a dropped kind, and a
    // comment filter turned off alone would lose the comments unannounced.
    int count = filters.countOn();
    if (!symbian9)
        count -= int(filters.IsUniqueVendorCompiled) + int(filters.IsLocalVendorCompiled) + int(filters.IsLogoCompiled);
    if (count >= limit)
        return QString();
    const QString first = count == 0
        ? QStringLiteral("All sessions were ignored to compile.")
        : QStringLiteral("Atleast ") + QString::number(limit - count)
            + QStringLiteral(" sessions were ignored to compile.");
    return first + QStringLiteral("\n\nThis cause the information loss.\n\n")
        + QStringLiteral("To config, go to \"Extras\" ---> \"Configurations\".");
}

QString RepText(QString &text)
{
    static const char16_t kRemoved[] = u"\"'@,#!*();[]{}|";
    for (const char16_t *p = kRemoved; *p; ++p)
        text.remove(QChar(*p));
    return text;
}

} // namespace cv::compiler
