#pragma once
// The widget side of UserInteraction: real message boxes, questions and
// file dialogs. When no person can answer (see
// UserInteraction::noPersonCanAnswer, or a Qt platform that is offscreen or
// minimal) it answers like the non-interactive instance instead of showing
// a modal box.

#include "platform/UserInteraction.h"

#include <QPointer>
#include <QWidget>

class WidgetInteraction : public UserInteraction
{
public:
    enum class Mode { Auto, AlwaysShow };
    explicit WidgetInteraction(Mode mode = Mode::Auto);

    MsgAnswer message(const MessageRequest &request) override;
    std::optional<QString> input(const InputRequest &request) override;
    FileDialogAnswer fileDialog(const FileDialogRequest &request) override;
    ColourAnswer colourDialog(const ColourRequest &request) override;
    FontAnswer fontDialog(const FontRequest &request) override;

    // Whether boxes are shown (false: answered at once).
    bool showsBoxes() const;

    // The window a box or dialog is parented to, so that a window manager
    // keeps it above that window: a modal dialog that runs, else the window
    // that says it asks (AskingWindow), else the active window (a frameless
    // splash or About window is none), else the program's main window, else
    // any other visible window; nullptr when none is shown.
    static QWidget *ownerWindow();
    // The program's main window (kept until it is destroyed).
    static void setMainWindow(QWidget *window);
    // While it lives, boxes belong to window (when shown): for work a window
    // does from a timer or for another program, when it need not be active.
    class AskingWindow
    {
    public:
        explicit AskingWindow(QWidget *window);
        ~AskingWindow();
        AskingWindow(const AskingWindow &) = delete;
        AskingWindow &operator=(const AskingWindow &) = delete;

    private:
        QPointer<QWidget> m_previous;
    };

private:
    Mode m_mode;
    NonInteractiveInteraction m_fallback;
};

// Installs a process-wide WidgetInteraction (call after the QApplication
// exists). Safe to call more than once.
void installWidgetInteraction();
