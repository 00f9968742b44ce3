#pragma once
// The command box through which our programs speak to each other: a sender
// finds the receiver's top-level window by its caption, in it the child
// window whose text is "Command", in that the text box whose class begins
// with "Thunder" and ends with "TextBox", and sets the box's text. There is
// no reply, no queue and no acknowledgement; every failure is silent.
//
//   CommandMailbox::Send("Quillon", CommandMailbox::kClose);
//   CommandMailbox::Send("Corvane", CommandMailbox::kFinish, Qt::CaseSensitive);

#include "platform/windowdir/WindowDirectory.h"

#include <QString>

class CommandMailbox
{
public:
    // Words of the protocol (any other text to "Corvane" is emptied and does
    // nothing: files are handed over by an offer, WindowDirectory::offerText).
    static inline const QString kDownload = QStringLiteral("Download");
    static inline const QString kFinish = QStringLiteral("Finish");
    static inline const QString kRun = QStringLiteral("run");
    static inline const QString kClose = QStringLiteral("close");
    static inline const QString kIdle = QStringLiteral("proc_ok");

    static inline const QString kFrameText = QStringLiteral("Command");
    static inline const QString kBoxClassPrefix = QStringLiteral("Thunder");
    static inline const QString kBoxClassPostfix = QStringLiteral("TextBox");

    // The receiver's text box: that of the first window with that caption
    // that has a "Command" child holding a text box; null when none has. cs applies to the
    // caption, the frame's text and the box's class alike.
    static windowdir::WindowHandle FindTextBox(const QString &caption, Qt::CaseSensitivity cs = Qt::CaseInsensitive);

    // Sets the receiver's text. Returns false when nothing was sent, or the
    // receiver did not take the text within the time limit; callers go on as
    // if it had been sent.
    static bool Send(const QString &caption, const QString &text, Qt::CaseSensitivity cs = Qt::CaseInsensitive,
                     int timeoutMs = windowdir::WindowDirectory::kSendTimeoutMs);
};
