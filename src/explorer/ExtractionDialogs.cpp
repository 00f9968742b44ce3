/*
 * Builds the texts and requests for the replace question and the result display, and picks the
 * object that shows them. Callers go through instance(), which yields the installed dialogs or
 * else the message boxes, and these pass a MessageRequest to UserInteraction and map its answer
 * back.
 */
#include "explorer/ExtractionDialogs.h"

namespace explorer {

namespace {

MessageBoxDialogs g_messageBoxes;
// Not owned; null means g_messageBoxes answers.
ExtractionDialogs *g_instance = nullptr;

} // namespace

ResultFace resultFace(const QString &header, const QString &list, const QString &folder)
{
    ResultFace face{header, list, folder};
    // Takes off one line break at most: "a\r\nb\r\n" becomes "a\r\nb".
    if (face.list.endsWith(QStringLiteral("\r\n")))
        face.list.chop(2);
    return face;
}

QString fileExtension(const QString &path)
{
    // Without a slash lastIndexOf gives -1, so mid(0) keeps the whole path.
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // Only the last dot counts: "a.tar.gz" gives "gz", and "name." gives an empty string.
    return dot < 0 ? QString() : name.mid(dot + 1);
}

FileDialogRequest saveAsRequest(const QString &targetPath)
{
    FileDialogRequest r;
    r.mode = FileDialogRequest::Mode::Save;
    r.title = QStringLiteral("Save As...");
    r.fileName = targetPath;
    r.filterIndex = 0;
    const QString ext = fileExtension(targetPath);
    // A name ending in "." has no extension to offer a filter for.
    r.filter = ext.isEmpty() ? QStringLiteral("Any File (*)")
                             : ext.toUpper() + QStringLiteral(" File (*.") + ext + QStringLiteral(");;Any File (*)");
    return r;
}

QString displayText(const QString &text)
{
    // replace() edits in place, hence the copy.
    return QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

ExtractionDialogs &ExtractionDialogs::instance()
{
    return g_instance ? *g_instance : g_messageBoxes;
}

ExtractionDialogs *ExtractionDialogs::setInstance(ExtractionDialogs *dialogs)
{
    // Null on the first install; passing that back restores the message boxes.
    ExtractionDialogs *previous = g_instance;
    g_instance = dialogs;
    return previous;
}

ReplaceReply MessageBoxDialogs::askReplace(const ReplacePrompt &p)
{
    MessageRequest r;
    r.text = p.nameLine + QStringLiteral("\r\n\r\nWould you like to replace the existing file\r\n") + p.existingLine
             + QStringLiteral("\r\nwith this one?\r\n") + p.newLine;
    r.icon = MsgIcon::Exclamation;
    r.buttons = MsgButtons::YesNoCancel;
    r.title = kTitle;
    ReplaceReply reply;
    switch (UserInteraction::instance().message(r)) {
    case MsgAnswer::Yes: reply.answer = ReplaceAnswer::Yes; break;
    case MsgAnswer::No: reply.answer = ReplaceAnswer::No; break;
    // Cancel and any other answer land here, so nothing but an explicit Yes replaces the file.
    default: reply.answer = ReplaceAnswer::NoToAll; break;
    }
    return reply;
}

void MessageBoxDialogs::showResult(const ResultFace &face)
{
    MessageRequest r;
    r.text = face.header + QStringLiteral("\r\n\r\n") + face.list;
    r.icon = MsgIcon::Information;
    r.title = kTitle;
    UserInteraction::instance().message(r);
}

} // namespace explorer
