/*
 * Reaches another window's command box by walking from the captioned top window through its frame
 * to the box, then sets the box's text.
 */
#include "shell/startup/CommandMailbox.h"

#include "shell/startup/WindowHelpers.h"

using windowdir::WindowDirectory;
using windowdir::WindowHandle;

WindowHandle CommandMailbox::FindTextBox(const QString &caption)
{
    const WindowHandle top = WindowDirectory::instance()->findWindow(QString(), caption);
    const WindowHandle frame = Module1::FindChildControl(top, kFrameText);
    return Module1::FindChildByClassPrefixAndPostfix(frame, kBoxClassPrefix, kBoxClassPostfix);
}

bool CommandMailbox::Send(const QString &caption, const QString &text, int timeoutMs)
{
    const WindowHandle box = FindTextBox(caption);
    // Nothing has been sent at this point; past it, the result is what sendSetText reports.
    if (box.isNull())
        return false;
    return WindowDirectory::instance()->sendSetText(box, text, timeoutMs);
}
