#include "agents/updater/VersionText.h"

namespace updater {

namespace {

// Adds one to a string of decimal digits.
void increment(QByteArray &digits)
{
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        if (digits[i] != '9') {
            ++digits[i];
            return;
        }
        digits[i] = '0';
    }
    digits.prepend('1');
}

} // namespace

QString Version::format() const
{
    const QByteArray t = m_tenths.isEmpty() ? QByteArray("0") : m_tenths;
    const QByteArray whole = t.size() > 1 ? t.left(t.size() - 1) : QByteArray("0");
    return QString::fromLatin1(whole + '.' + t.right(1));
}

std::strong_ordering operator<=>(const Version &a, const Version &b)
{
    // Both without leading zeros: the longer is larger, else digit by digit.
    if (a.m_tenths.size() != b.m_tenths.size())
        return a.m_tenths.size() <=> b.m_tenths.size();
    const int c = a.m_tenths.compare(b.m_tenths);
    return c < 0 ? std::strong_ordering::less : c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
}

QString CleanVersionText(const QByteArray &fileBytes)
{
    QString text = QString::fromUtf8(fileBytes);
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char('\n'));
    return text.trimmed();
}

Version ReadVersion(const QString &text)
{
    Version v;
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    const QString whole = dot < 0 ? text : text.left(dot);
    const QString fraction = dot < 0 ? QString() : text.mid(dot + 1);
    if (whole.isEmpty() && fraction.isEmpty())
        return v;
    for (const QString &part : {whole, fraction})
        for (const QChar c : part)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return v; // a second ".", a sign, a blank or any other character
    QByteArray tenths = whole.toLatin1() + (fraction.isEmpty() ? QByteArray("0") : fraction.left(1).toLatin1());
    // Half away from zero: only the second decimal decides, as the value is
    // never negative.
    if (fraction.size() > 1 && fraction[1] >= QLatin1Char('5'))
        increment(tenths);
    qsizetype lead = 0;
    while (lead < tenths.size() && tenths[lead] == '0')
        ++lead;
    v.m_tenths = tenths.mid(lead);
    return v;
}

Version RunningVersion(const QByteArray *fileBytes)
{
    if (!fileBytes)
        return {};
    const QString text = CleanVersionText(*fileBytes);
    return text.size() < 5 ? ReadVersion(text) : Version();
}

} // namespace updater
