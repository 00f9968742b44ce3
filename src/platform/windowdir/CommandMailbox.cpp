#include "platform/windowdir/CommandMailbox.h"

#include "platform/windowdir/WindowHelpers.h"

using windowdir::WindowDirectory;
using windowdir::WindowHandle;

WindowHandle CommandMailbox::FindTextBox(const QString &caption, Qt::CaseSensitivity cs)
{
    // Another window may carry the same caption (the signing robot titles
    // the consoles it answers "Quillon"): the first one that holds a command
    // box is the receiver.
    for (const windowdir::WindowInfo &top : WindowDirectory::instance()->topLevelWindows()) {
        if (top.text.compare(caption, cs) != 0)
            continue;
        const WindowHandle frame = windowdir::FindChildControl(top.handle, kFrameText, cs);
        const WindowHandle box = windowdir::FindChildByClassPrefixAndPostfix(frame, kBoxClassPrefix, kBoxClassPostfix, cs);
        if (!box.isNull())
            return box;
    }
    return {};
}

bool CommandMailbox::Send(const QString &caption, const QString &text, Qt::CaseSensitivity cs, int timeoutMs)
{
    const WindowHandle box = FindTextBox(caption, cs);
    if (box.isNull())
        return false;
    return WindowDirectory::instance()->sendSetText(box, text, timeoutMs);
}
