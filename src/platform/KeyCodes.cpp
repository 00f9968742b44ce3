/*
 * Turns four special Qt keys into control codes first, since their own numbers exceed 255 and
 * would give -1.
 */
#include "platform/KeyCodes.h"

#include <Qt>

namespace keys {

int characterCode(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Escape:
        return 27;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Backspace:
        return 8;
    default:
        break;
    }
    return qtKey >= 0 && qtKey <= 255 ? qtKey : -1;
}

} // namespace keys
