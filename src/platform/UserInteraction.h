#pragma once
// Every message box, question and file dialog of the programs goes through
// this interface, so that tests answer them and a run where no person can
// answer never blocks on a modal box.
//
//   MsgBox("Unknown file type.", MsgButtons::Ok, MsgIcon::Critical, "Corvane");
//
// The process-wide instance starts as the non-interactive one (text to
// standard error, default answer). Programs with windows install the widget
// adapter (platform/ui/WidgetInteraction.h), which itself falls back to the
// non-interactive answer when no person can answer; tests install a
// ScriptedInteraction.

#include <QList>
#include <QString>
#include <QStringList>

#include <deque>
#include <optional>

enum class MsgButtons { Ok, OkCancel, AbortRetryIgnore, YesNoCancel, YesNo, RetryCancel };
enum class MsgIcon { None, Critical, Question, Exclamation, Information };
// The numbers are the classic message-box results.
enum class MsgAnswer { Ok = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };

struct MessageRequest
{
    QString text;
    MsgButtons buttons = MsgButtons::Ok;
    MsgIcon icon = MsgIcon::None;
    QString title;
    int defaultButton = 0; // 0-based index into the buttons, as shown left to right
};

struct InputRequest
{
    QString prompt;
    QString title;
    QString defaultText;
};

struct FileDialogRequest
{
    enum class Mode { Open, OpenMany, Save, Folder };
    Mode mode = Mode::Open;
    QString title;
    QString folder;   // initial folder ("" = current)
    QString fileName; // initial file name
    QString filter;   // Qt form: "PKG Files (*.pkg);;All Files (*)"
    int filterIndex = 0;
    // Save mode: the title of the replace question (finishSaveAnswer).
    QString replaceTitle = QStringLiteral("Corvane");
    // Save mode: a name's own extension that is not one of the chosen
    // type's is replaced by the type's ("Game.txt" becomes "Game.sis"),
    // for a dialog that writes one kind of file whatever the name says.
    bool replacesOtherType = false;
};

struct FileDialogAnswer
{
    bool accepted = false;
    QStringList paths; // one path, or several for OpenMany; a folder for Folder
    int filterIndex = 0;
};

// The colour dialog: a Windows colour value (0x00BBGGRR, red in the low
// byte) in and out.
struct ColourRequest
{
    std::optional<qint32> initialColour;
};

struct ColourAnswer
{
    bool accepted = false;
    qint32 colour = 0;
};

// The font dialog with its effects (underline, strike-through).
struct FontRequest
{
    QString family;
    double pointSize = 0; // 0: the dialog's own size
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikethrough = false;
};

struct FontAnswer
{
    bool accepted = false;
    QString family;
    double pointSize = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikethrough = false;
};

class UserInteraction
{
public:
    virtual ~UserInteraction() = default;
    virtual MsgAnswer message(const MessageRequest &request) = 0;
    // std::nullopt when the question was cancelled.
    virtual std::optional<QString> input(const InputRequest &request) = 0;
    virtual FileDialogAnswer fileDialog(const FileDialogRequest &request) = 0;
    // Both are cancelled unless an instance shows them.
    virtual ColourAnswer colourDialog(const ColourRequest &request);
    virtual FontAnswer fontDialog(const FontRequest &request);

    // The process-wide instance (never null).
    static UserInteraction &instance();
    // Installs an instance the caller keeps alive; nullptr restores the
    // non-interactive one. Returns the previous instance.
    static UserInteraction *setInstance(UserInteraction *interaction);

    // The buttons of a set, left to right.
    static QList<MsgAnswer> answersOf(MsgButtons buttons);
    // The answer a box gives when nobody answers it: its default button
    // (the first one when the index is out of range).
    static MsgAnswer defaultAnswer(const MessageRequest &request);
    // True when no person can answer a box: the program is ending,
    // CORVANE_NONINTERACTIVE=1, the Qt
    // platform is offscreen or minimal, or there is neither DISPLAY nor
    // WAYLAND_DISPLAY.
    static bool noPersonCanAnswer();
};

// Save dialogs: a name chosen that does not end in one of the chosen
// type's extensions gets that type's extension ("PKG File (.pkg) (*.pkg)"
// makes "game v1.2" "game v1.2.pkg"), so the file is what the type says
// and is found again under that type's filter. A name ending in the
// extension of another type the dialog offers is kept: it is written as
// that type ("s.cpf" with the PKG row chosen stays "s.cpf"). A request
// that replaces other types cuts the name's own extension, whatever it is,
// and puts the type's in its place ("Game.txt" becomes "Game.sis").
// Every dialog that answers a save request (the real one, the scripted
// one) gives its answer so. The row's extension is its first "*.ext"
// pattern, or the pattern the request's initial name carries; a row of
// any file ("*") adds none.
QString typeExtension(const QString &filter, int row, const QString &initialName = QString());
// Every "*.ext" pattern's extension of a filter row, in order.
QStringList typeExtensions(const QString &filter, int row);
FileDialogAnswer withTypeExtension(const FileDialogRequest &request, FileDialogAnswer answer);

// The one replace question of every save dialog: the answer with the
// type's extension added and then, when a file of that final name exists,
// "<name> already exists." / "Do you want to replace it?" asked through
// `asker`; No makes the answer a cancelled one. Every dialog that answers
// a save request gives its answer through this, so no command switches the
// question off, and a command that writes to the dialog's final name asks
// nothing more.
FileDialogAnswer finishSaveAnswer(UserInteraction &asker, const FileDialogRequest &request, FileDialogAnswer answer);
QString replaceQuestionText(const QString &path);

// Writes the text to standard error and gives the default answer: the
// default button, the default text of a question, a cancelled file dialog.
class NonInteractiveInteraction : public UserInteraction
{
public:
    MsgAnswer message(const MessageRequest &request) override;
    std::optional<QString> input(const InputRequest &request) override;
    FileDialogAnswer fileDialog(const FileDialogRequest &request) override;
};

// For tests: records every request and gives the queued answers in order;
// when a queue is empty it answers like NonInteractiveInteraction (without
// writing to standard error). Installs itself for its lifetime.
class ScriptedInteraction : public UserInteraction
{
public:
    ScriptedInteraction();
    ~ScriptedInteraction() override;

    std::deque<MsgAnswer> messageAnswers;
    std::deque<std::optional<QString>> inputAnswers;
    std::deque<FileDialogAnswer> fileAnswers;

    QList<MessageRequest> messages;
    QList<InputRequest> inputs;
    QList<FileDialogRequest> fileDialogs;
    std::deque<ColourAnswer> colourAnswers;
    std::deque<FontAnswer> fontAnswers;
    QList<ColourRequest> colourDialogs;
    QList<FontRequest> fontDialogs;

    MsgAnswer message(const MessageRequest &request) override;
    std::optional<QString> input(const InputRequest &request) override;
    FileDialogAnswer fileDialog(const FileDialogRequest &request) override;
    ColourAnswer colourDialog(const ColourRequest &request) override;
    FontAnswer fontDialog(const FontRequest &request) override;

private:
    UserInteraction *m_previous;
};

// Shorthands on the process-wide instance.
MsgAnswer MsgBox(const QString &text, MsgButtons buttons = MsgButtons::Ok, MsgIcon icon = MsgIcon::None,
                 const QString &title = QString(), int defaultButton = 0);
std::optional<QString> InputBox(const QString &prompt, const QString &title = QString(),
                                const QString &defaultText = QString());
FileDialogAnswer FileDialog(const FileDialogRequest &request);
ColourAnswer ColourDialog(const ColourRequest &request);
FontAnswer FontDialog(const FontRequest &request);

// What the one writer did with a set of files a killed run left half
// replaced (finished or undone, fileid::recoverInterruptedSets), told from
// now on as an information box with this title. The box is shown from the
// event loop: the writer may be on any thread, inside any job.
void TellRecoveredFileSets(const QString &title);
