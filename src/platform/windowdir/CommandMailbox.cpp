#include "platform/windowdir/CommandMailbox.h"

#include "platform/windowdir/WindowHelpers.h"

using windowdir::WindowDirectory;
using windowdir::WindowHandle;

WindowHandle CommandMailbox::FindTextBox(const QString &caption, Qt::CaseSensitivity cs)
{
    const WindowHandle top = WindowDirectory::instance()->findWindow(QString(), caption, cs);
    const WindowHandle frame = windowdir::FindChildControl(top, kFrameText, cs);
    return windowdir::FindChildByClassPrefixAndPostfix(frame, kBoxClassPrefix, kBoxClassPostfix, cs);
}

bool CommandMailbox::Send(const QString &caption, const QString &text, Qt::CaseSensitivity cs, int timeoutMs)
{
    const WindowHandle box = FindTextBox(caption, cs);
    if (box.isNull())
        return false;
    return WindowDirectory::instance()->sendSetText(box, text, timeoutMs);
}
