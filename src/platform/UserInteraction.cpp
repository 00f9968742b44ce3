/*
 * Carries message, input, file, colour and font requests from the free functions to whichever
 * UserInteraction is installed, and holds the rules that complete a name chosen in a save dialog.
 * The shared state is one pointer, g_current; while it is null, a non-interactive instance answers
 * with defaults. A scripted instance puts itself into that pointer for its lifetime and answers
 * from its queues. Its file answers pass through finishSaveAnswer, which adds the extension before
 * it looks for an existing file, so the replace question is about the final name.
 */
#include "platform/UserInteraction.h"

#include "platform/EndSignals.h"
#include "platform/files/FileSetWriter.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>

#include <cstdio>

namespace {

// Built on first use, so it is there even when a box is asked for before anything was installed.
NonInteractiveInteraction &fallback()
{
    static NonInteractiveInteraction instance;
    return instance;
}

// Not owned. Whoever installs an object must swap it out before destroying it, because instance()
// dereferences this pointer.
UserInteraction *g_current = nullptr;

void writeStderr(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

const char *answerName(MsgAnswer a)
{
    switch (a) {
    case MsgAnswer::Ok: return "OK";
    case MsgAnswer::Cancel: return "Cancel";
    case MsgAnswer::Abort: return "Abort";
    case MsgAnswer::Retry: return "Retry";
    case MsgAnswer::Ignore: return "Ignore";
    case MsgAnswer::Yes: return "Yes";
    case MsgAnswer::No: return "No";
    }
    return "?";
}

// Leaves accepted false and paths empty, but hands back the request's filter row so the caller
// does not see it jump to 0.
FileDialogAnswer cancelled(const FileDialogRequest &request)
{
    FileDialogAnswer a;
    a.filterIndex = request.filterIndex;
    return a;
}

// The extension part of a "*.ext" pattern, "" for one that names no
// single extension ("*", "*.*", "a*"). A bracketed class ("[mM]") stands
// for its first letter.
QString patternExtension(const QString &pattern)
{
    if (!pattern.startsWith(QLatin1String("*.")))
        return {};
    QString ext;
    const QString rest = pattern.mid(2);
    for (qsizetype i = 0; i < rest.size(); ++i) {
        const QChar c = rest.at(i);
        // For "*.[pP][kK][gG]" the letter after each bracket is taken and i moves to the closing
        // one, giving "pkg". An empty class "[]" or a missing "]" (indexOf gives -1) makes the
        // whole pattern count as having no extension.
        if (c == u'[') {
            const qsizetype close = rest.indexOf(u']', i);
            if (close < i + 2)
                return {};
            ext += rest.at(i + 1);
            i = close;
        } else if (c.isLetterOrNumber() || c == u'_' || c == u'-') {
            ext += c;
        } else {
            // A further dot ends up here too, so "*.tar.gz" names no single extension.
            return {};
        }
    }
    return ext;
}

// Without any separator both searches give -1 and the whole string is the name; a path ending in a
// separator gives "".
QString fileNamePart(const QString &path)
{
    return path.mid(std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\')) + 1);
}

} // namespace

QStringList typeExtensions(const QString &filter, int row)
{
    const QStringList rows = filter.split(QStringLiteral(";;"));
    if (row < 0 || row >= rows.size())
        return {};
    const QString &text = rows.at(row);
    // The last pair of parentheses holds the patterns: "PKG File (.pkg) (*.pkg)" yields "*.pkg". A
    // row without parentheses is read as patterns itself.
    const qsizetype open = text.lastIndexOf(u'(');
    const qsizetype close = text.lastIndexOf(u')');
    const QString patterns = open >= 0 && close > open ? text.mid(open + 1, close - open - 1) : text;
    QStringList extensions;
    for (const QString &p : patterns.split(u' ', Qt::SkipEmptyParts))
        if (const QString ext = patternExtension(p.trimmed()); !ext.isEmpty())
            extensions << ext;
    return extensions;
}

QString typeExtension(const QString &filter, int row, const QString &initialName)
{
    const QStringList extensions = typeExtensions(filter, row);
    if (extensions.isEmpty())
        return {};
    const QString initial = fileNamePart(initialName);
    // With "*.sis *.sisx" and the initial name "Game.SISX" the result is "sisx", in the filter's
    // spelling, instead of the row's first extension.
    const qsizetype dot = initial.lastIndexOf(u'.');
    if (dot >= 0)
        for (const QString &ext : extensions)
            if (initial.mid(dot + 1).compare(ext, Qt::CaseInsensitive) == 0)
                return ext;
    return extensions.first();
}

FileDialogAnswer withTypeExtension(const FileDialogRequest &request, FileDialogAnswer answer)
{
    if (request.mode != FileDialogRequest::Mode::Save || !answer.accepted)
        return answer;
    // Empty for a row such as "All Files (*)" or a row index out of range: the name then stays as
    // typed.
    const QString ext = typeExtension(request.filter, answer.filterIndex, request.fileName);
    if (ext.isEmpty())
        return answer;
    const QStringList extensions = typeExtensions(request.filter, answer.filterIndex);
    // Every type the dialog offers: a name ending in one of them is that type.
    QStringList known;
    for (int row = 0, rows = int(request.filter.split(QStringLiteral(";;")).size()); row < rows; ++row)
        known << typeExtensions(request.filter, row);
    // A dot alone makes no extension ("game v1.3", "MyApp 2.0"): only one
    // the dialog knows keeps the name as typed.
    auto endsInOne = [](const QString &name, const QStringList &among) {
        // The size test asks for at least one character before the dot, so ".pkg" alone does not
        // count as ending in "pkg" and becomes ".pkg.pkg".
        return std::any_of(among.begin(), among.end(), [&name](const QString &e) {
            return name.size() > e.size() + 1 && name.endsWith(u'.' + e, Qt::CaseInsensitive);
        });
    };
    for (QString &path : answer.paths) {
        const QString name = fileNamePart(path);
        if (name.isEmpty() || endsInOne(name, extensions))
            continue;
        if (request.replacesOtherType) {
            // The file name's last dot starts its own type; a dot in a
            // folder name is none.
            const qsizetype dot = name.lastIndexOf(u'.');
            // The dot is counted within the name, so the cut is too: "/a.b/Game.txt" has a name of
            // 8 characters with its dot at 4, loses 4 and leaves "/a.b/Game".
            if (dot >= 0)
                path.chop(name.size() - dot);
            path += u'.' + extensions.first();
            continue;
        }
        // With the PKG row chosen, "s.cpf" stays when another row offers "*.cpf", while "game
        // v1.2" becomes "game v1.2.pkg".
        if (!endsInOne(name, known))
            path += u'.' + ext;
    }
    return answer;
}

QString replaceQuestionText(const QString &path)
{
    return path + QStringLiteral(" already exists.\r\nDo you want to replace it?");
}

FileDialogAnswer finishSaveAnswer(UserInteraction &asker, const FileDialogRequest &request, FileDialogAnswer answer)
{
    // Must come before the existence check: typing "game" may lead to "game.pkg", and that is the
    // file the write would replace.
    answer = withTypeExtension(request, std::move(answer));
    if (request.mode != FileDialogRequest::Mode::Save || !answer.accepted)
        return answer;
    for (const QString &path : answer.paths) {
        const QFileInfo info(path);
        // A link that points nowhere is still a name the write would follow.
        if (!info.exists() && !info.isSymLink())
            continue;
        MessageRequest q;
        q.text = replaceQuestionText(path);
        // Yes is index 0 and No index 1 in this set, which is what the default button below refers
        // to.
        q.buttons = MsgButtons::YesNo;
        q.icon = MsgIcon::Exclamation;
        q.title = request.replaceTitle;
        // Nobody answering keeps the file.
        q.defaultButton = 1;
        // The question goes to the asker and not to instance(), so the object that gave the file
        // answer also answers this. Anything but Yes cancels the whole answer, including paths
        // already confirmed in this loop.
        if (asker.message(q) != MsgAnswer::Yes)
            return cancelled(request);
    }
    return answer;
}

UserInteraction &UserInteraction::instance()
{
    return g_current ? *g_current : fallback();
}

// The previous pointer may be null, and passing it back later brings the fallback into use again,
// so installations can be nested.
UserInteraction *UserInteraction::setInstance(UserInteraction *interaction)
{
    UserInteraction *previous = g_current;
    g_current = interaction;
    return previous;
}

// The order matters: defaultButton is an index into this list. No path returns an empty list,
// which defaultAnswer relies on when it calls first().
QList<MsgAnswer> UserInteraction::answersOf(MsgButtons buttons)
{
    switch (buttons) {
    case MsgButtons::Ok: return {MsgAnswer::Ok};
    case MsgButtons::OkCancel: return {MsgAnswer::Ok, MsgAnswer::Cancel};
    case MsgButtons::AbortRetryIgnore: return {MsgAnswer::Abort, MsgAnswer::Retry, MsgAnswer::Ignore};
    case MsgButtons::YesNoCancel: return {MsgAnswer::Yes, MsgAnswer::No, MsgAnswer::Cancel};
    case MsgButtons::YesNo: return {MsgAnswer::Yes, MsgAnswer::No};
    case MsgButtons::RetryCancel: return {MsgAnswer::Retry, MsgAnswer::Cancel};
    }
    return {MsgAnswer::Ok};
}

MsgAnswer UserInteraction::defaultAnswer(const MessageRequest &request)
{
    const QList<MsgAnswer> answers = answersOf(request.buttons);
    if (request.defaultButton >= 0 && request.defaultButton < answers.size())
        return answers.at(request.defaultButton);
    return answers.first();
}

bool UserInteraction::noPersonCanAnswer()
{
    // A program asked to end (SIGTERM, SIGHUP) asks nobody anything more.
    if (platform::endRequested())
        return true;
    // Exactly "1" counts; other values, such as "true", do not switch this on.
    if (qgetenv("CORVANE_NONINTERACTIVE") == "1")
        return true;
    // Plugin options may follow a colon, so only the part before it is compared: "offscreen:x"
    // counts as "offscreen".
    const QByteArray qpa = qgetenv("QT_QPA_PLATFORM");
    const QByteArray plugin = qpa.left(qpa.indexOf(':') < 0 ? qpa.size() : qpa.indexOf(':')).trimmed();
    if (plugin == "offscreen" || plugin == "minimal")
        return true;
    // An unset variable and an empty one read the same here; one non-empty variable is enough to
    // assume a display.
    return qgetenv("DISPLAY").isEmpty() && qgetenv("WAYLAND_DISPLAY").isEmpty();
}

MsgAnswer NonInteractiveInteraction::message(const MessageRequest &request)
{
    // The line shows the answer given, for example "Corvane: Unknown file type. [OK]"; without a
    // title the "Corvane: " part is left out.
    const MsgAnswer answer = defaultAnswer(request);
    writeStderr((request.title.isEmpty() ? QString() : request.title + QStringLiteral(": ")) + request.text
                + QStringLiteral(" [") + QLatin1String(answerName(answer)) + QLatin1Char(']'));
    return answer;
}

std::optional<QString> NonInteractiveInteraction::input(const InputRequest &request)
{
    writeStderr((request.title.isEmpty() ? QString() : request.title + QStringLiteral(": ")) + request.prompt
                + QStringLiteral(" [") + request.defaultText + QLatin1Char(']'));
    // The default text is returned as a real answer, not nullopt, so the caller goes on as if it
    // had been confirmed.
    return request.defaultText;
}

FileDialogAnswer NonInteractiveInteraction::fileDialog(const FileDialogRequest &request)
{
    writeStderr(request.title + QStringLiteral(" [cancelled: no one to answer]"));
    return cancelled(request);
}

// Remembers the instance it displaces. Nested ones must be destroyed in reverse order, or the
// destructor would put back a pointer to one that is already gone.
ScriptedInteraction::ScriptedInteraction()
    : m_previous(UserInteraction::setInstance(this))
{
}

ScriptedInteraction::~ScriptedInteraction()
{
    UserInteraction::setInstance(m_previous);
}

MsgAnswer ScriptedInteraction::message(const MessageRequest &request)
{
    messages.append(request);
    if (messageAnswers.empty())
        return defaultAnswer(request);
    const MsgAnswer a = messageAnswers.front();
    messageAnswers.pop_front();
    return a;
}

std::optional<QString> ScriptedInteraction::input(const InputRequest &request)
{
    inputs.append(request);
    // Starts as the default text and is exchanged for the queued answer if there is one; a queued
    // nullopt therefore plays a cancelled question.
    std::optional<QString> answer(request.defaultText);
    if (!inputAnswers.empty()) {
        answer.swap(inputAnswers.front());
        inputAnswers.pop_front();
    }
    return answer;
}

FileDialogAnswer ScriptedInteraction::fileDialog(const FileDialogRequest &request)
{
    fileDialogs.append(request);
    if (fileAnswers.empty())
        return cancelled(request);
    FileDialogAnswer a = fileAnswers.front();
    fileAnswers.pop_front();
    // The replace question comes back to this object's message(): it is recorded in messages and
    // takes from messageAnswers. With that queue empty the default is No, so a save onto an
    // existing file is cancelled unless a Yes is queued.
    return finishSaveAnswer(*this, request, a);
}

MsgAnswer MsgBox(const QString &text, MsgButtons buttons, MsgIcon icon, const QString &title, int defaultButton)
{
    MessageRequest r;
    r.text = text;
    r.buttons = buttons;
    r.icon = icon;
    r.title = title;
    r.defaultButton = defaultButton;
    return UserInteraction::instance().message(r);
}

std::optional<QString> InputBox(const QString &prompt, const QString &title, const QString &defaultText)
{
    return UserInteraction::instance().input(InputRequest{prompt, title, defaultText});
}

FileDialogAnswer FileDialog(const FileDialogRequest &request)
{
    return UserInteraction::instance().fileDialog(request);
}

// A default-built answer has accepted false, so an instance that does not override this one
// reports a cancelled dialog and shows or writes nothing.
ColourAnswer UserInteraction::colourDialog(const ColourRequest &)
{
    return {};
}

FontAnswer UserInteraction::fontDialog(const FontRequest &)
{
    return {};
}

ColourAnswer ScriptedInteraction::colourDialog(const ColourRequest &request)
{
    colourDialogs.append(request);
    if (colourAnswers.empty())
        return {};
    // Handed out as queued, with no further processing, unlike the file answers.
    const ColourAnswer a = colourAnswers.front();
    colourAnswers.pop_front();
    return a;
}

FontAnswer ScriptedInteraction::fontDialog(const FontRequest &request)
{
    fontDialogs.append(request);
    if (fontAnswers.empty())
        return {};
    const FontAnswer a = fontAnswers.front();
    fontAnswers.pop_front();
    return a;
}

ColourAnswer ColourDialog(const ColourRequest &request)
{
    return UserInteraction::instance().colourDialog(request);
}

FontAnswer FontDialog(const FontRequest &request)
{
    return UserInteraction::instance().fontDialog(request);
}

void TellRecoveredFileSets(const QString &title)
{
    // The title is captured by copy because the reporter is called after this function has
    // returned.
    fileid::setRecoveryReporter([title](const QString &note) {
        // Without an application object there is no event loop to queue the box on, so the note
        // goes to standard error.
        QCoreApplication *app = QCoreApplication::instance();
        if (!app) {
            std::fprintf(stderr, "%s\n", note.toLocal8Bit().constData());
            return;
        }
        // The queued call runs in the application object's thread and returns at once, so the
        // writer does not wait for the box to be closed; note and title are copied since they must
        // outlive this call.
        QMetaObject::invokeMethod(
            app, [note, title] { MsgBox(note, MsgButtons::Ok, MsgIcon::Information, title); }, Qt::QueuedConnection);
    });
}
