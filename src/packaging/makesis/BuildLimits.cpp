/*
 * Answers the builders' bound checks from one table of field ranges, and passes on the nesting,
 * option and condition limits that the readers' own headers define.
 */
#include "packaging/makesis/BuildLimits.h"

#include "pkg/conditions/ConditionReader.h"
#include "sis/common/ConditionPrinter.h"
#include "sis/sisx/SisxParser.h"

#include <limits>

namespace makesis {

namespace {

struct Range
{
    // Both ends are inclusive; 64 bits hold the signed 32-bit minimum and the unsigned maximum
    // alike.
    qint64 low, high;
};

Range rangeOf(FieldWidth width)
{
    switch (width) {
    case FieldWidth::Unsigned16: return {0, std::numeric_limits<quint16>::max()};
    case FieldWidth::Unsigned32: return {0, std::numeric_limits<quint32>::max()};
    case FieldWidth::Signed32: return {std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()};
    // So -1 and 4294967295 both fit, and a cast to quint32 stores them as the same word.
    case FieldWidth::Word32: return {std::numeric_limits<qint32>::min(), std::numeric_limits<quint32>::max()};
    }
    // Reached only by a value outside the enumerators; then 0 alone fits.
    return {0, 0};
}

} // namespace

bool fitsField(qint64 value, FieldWidth width)
{
    const Range r = rangeOf(width);
    return value >= r.low && value <= r.high;
}

QString fieldRange(FieldWidth width)
{
    const Range r = rangeOf(width);
    return QStringLiteral("%1 to %2").arg(r.low).arg(r.high);
}

int maxBlockDepth()
{
    return sisx::kMaxConditionDepth;
}

int maxOptions()
{
    return int(cv::conditions::kMaxOptionNumber);
}

int maxConditionHeight(int targetPlatform)
{
    return cv::conditions::maxConditionHeight(targetPlatform);
}

} // namespace makesis
