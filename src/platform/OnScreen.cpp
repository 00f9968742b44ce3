/*
 * Clamps each axis separately with the same rule.
 */
#include "platform/OnScreen.h"

#include <algorithm>

namespace platform {

QPoint keptOnScreen(const QRect &outer, const QRect &area)
{
    const auto fit = [](int start, int length, int areaStart, int areaLength) {
        // The max comes last, so the near edge wins; start 900, length 300 in 0 to 1000 gives 700.
        return std::max(areaStart, std::min(start, areaStart + areaLength - length));
    };
    return {fit(outer.x(), outer.width(), area.x(), area.width()),
            fit(outer.y(), outer.height(), area.y(), area.height())};
}

} // namespace platform
