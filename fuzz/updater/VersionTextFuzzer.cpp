// libFuzzer target of the update agent's version reader. Any bytes read
// without a crash; a version read back from its "0.0" form is the same
// version; the ordering agrees with the formatted numbers; and for texts
// short enough for whole-number arithmetic the rounding agrees with
// (hundredths + 5) / 10 worked out independently.

#include "agents/updater/VersionText.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace {

// Tenths of a text of digits with at most one point, by arithmetic on whole
// numbers; nullopt when the text is not one or too long for it.
std::optional<unsigned long long> referenceTenths(const QString &text)
{
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    const QString whole = dot < 0 ? text : text.left(dot);
    const QString fraction = dot < 0 ? QString() : text.mid(dot + 1);
    if ((whole.isEmpty() && fraction.isEmpty()) || whole.size() > 15)
        return std::nullopt;
    unsigned long long hundredths = 0;
    for (const QChar c : whole) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        hundredths = hundredths * 10 + unsigned(c.unicode() - '0');
    }
    for (int i = 0; i < fraction.size(); ++i) {
        const QChar c = fraction[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    hundredths *= 100;
    if (fraction.size() > 0)
        hundredths += 10ULL * unsigned(fraction[0].unicode() - '0');
    if (fraction.size() > 1)
        hundredths += unsigned(fraction[1].unicode() - '0');
    return (hundredths + 5) / 10;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = updater::CleanVersionText(bytes);
    if (text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n')) || text != text.trimmed())
        std::abort();
    (void)updater::RunningVersion(&bytes);

    const updater::Version v = updater::ReadVersion(text);
    const QString formatted = v.format();
    if (updater::ReadVersion(formatted) != v)
        std::abort();
    if (v.isZero() != (formatted == QLatin1String("0.0")))
        std::abort();
    if (const auto tenths = referenceTenths(text); tenths && v.tenths() != (*tenths ? QByteArray::number(*tenths) : QByteArray()))
        std::abort();

    // Split in two: the ordering is antisymmetric and matches the digits.
    const qsizetype half = text.size() / 2;
    const updater::Version a = updater::ReadVersion(text.left(half));
    const updater::Version b = updater::ReadVersion(text.mid(half));
    if ((a < b) != (b > a) || (a == b) != (a.tenths() == b.tenths()))
        std::abort();
    return 0;
}
