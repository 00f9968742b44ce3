#pragma once
// Version texts as the update agent reads them: the running version from
// avs.dat and the published one from navs.dat.
//
//   const QString text = updater::CleanVersionText(fileBytes); // "4.06"
//   const updater::Version v = updater::ReadVersion(text);     // 4.1
//   v.format();                                                // "4.1"
//
// A text is decimal digits with at most one "." (always a point, whatever
// the user's number settings say) and at least one digit; anything else
// reads 0. The value is rounded to tenths, half away from zero, and held as
// a whole number of tenths in decimal digits, so a version of any length
// compares exactly and never overflows.

#include <QByteArray>
#include <QString>

#include <compare>

namespace updater {

class Version
{
public:
    Version() = default;
    bool isZero() const { return m_tenths.isEmpty(); }
    // The "0.0" form: "4.5", "0.4", "12.0"; "0.0" for zero.
    QString format() const;
    // The number of tenths in decimal digits without leading zeros ("" for 0).
    const QByteArray &tenths() const { return m_tenths; }

    friend std::strong_ordering operator<=>(const Version &a, const Version &b);
    friend bool operator==(const Version &a, const Version &b) = default;

private:
    friend Version ReadVersion(const QString &text);
    QByteArray m_tenths;
};

// The file's text with every carriage return and line feed removed and the
// blanks at both ends trimmed.
QString CleanVersionText(const QByteArray &fileBytes);

// The text read as a version (see above); not a number reads zero.
Version ReadVersion(const QString &text);

// The running version from avs.dat's bytes (nullopt bytes: no file). A text
// of five characters or more counts as no running version (zero).
Version RunningVersion(const QByteArray *fileBytes);

// Published texts longer than this end the agent before they are read.
inline constexpr int kMaxPublishedLength = 100;

} // namespace updater
