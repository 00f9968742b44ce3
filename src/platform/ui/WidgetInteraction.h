#pragma once
// The widget side of UserInteraction: real message boxes, questions and
// file dialogs. When no person can answer (see
// UserInteraction::noPersonCanAnswer, or a Qt platform that is offscreen or
// minimal) it answers like the non-interactive instance instead of showing
// a modal box.

#include "platform/UserInteraction.h"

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

private:
    Mode m_mode;
    NonInteractiveInteraction m_fallback;
};

// Installs a process-wide WidgetInteraction (call after the QApplication
// exists). Safe to call more than once.
void installWidgetInteraction();
