#pragma once
// Keeping a window on the screen: a stored or design position that would
// put any part of a window outside the screen's available area is moved
// inside it, as little as possible.

#include <QPoint>
#include <QRect>

namespace platform {

// The top-left corner for `outer` (the window with its frame) that puts it
// inside `area`. A window larger than the area keeps its top-left corner in
// it, so that its title bar stays reachable.
QPoint keptOnScreen(const QRect &outer, const QRect &area);

} // namespace platform
