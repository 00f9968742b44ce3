#pragma once
// The console window of a tool the user may have to answer (makekeys asks
// its questions here): the tool's output, and an input line whose text and
// Enter reach the tool's standard input. The tool runs in a process group of
// its own; closing the window ends it. The window is published in the
// window directory as "ConsoleWindowClass", captioned with the tool's path,
// so the signing robot finds it, retitles it and types its answer.
//
//   ConsoleWindow::ExecCmd(makekeys, args, [](int code, const QString &said) { ... });   // returns at once

#include "packaging/signing/ConsolePassword.h"

#include <QMap>
#include <QStringList>
#include <QWidget>

#include <functional>

class QLineEdit;
class QPlainTextEdit;

namespace toolrun {
class ToolBatchRun;
}

namespace signui {

class ConsoleWindow : public QWidget
{
    Q_OBJECT
public:
    // A tool still running after this long is ended (its code is then -1).
    static constexpr int kTimeLimitMs = 5 * 60 * 1000;
    // Set to "1" in the tool's environment: its standard input is this
    // window's input line, where someone reads its questions and answers
    // them, as at a terminal.
    static constexpr const char *kConsoleInputVariable = "CV_CONSOLE_INPUT";

    // What a run's end hands back: the exit code and the tool's last line
    // of output that is not blank (where a tool says why it failed).
    using Done = std::function<void(int code, const QString &said)>;

    // Form1.ExecCmd: runs program with arguments (each one word) in a new
    // console window and returns at once; done(exit code, last line)
    // follows once the tool has ended: -1 when it could not start, was
    // closed or overran the time limit. The window goes away with the tool.
    // environment: variables of this run only (a key password goes there,
    // never into the arguments).
    static ConsoleWindow *ExecCmd(const QString &program, const QStringList &arguments, Done done,
                                  int timeLimitMs = kTimeLimitMs, const QMap<QString, QString> &environment = {});

    QPlainTextEdit *output() const { return m_output; }
    QLineEdit *input() const { return m_input; }
    toolrun::ToolBatchRun *run() const { return m_run; }
    // What the user answered the tool's password question in this window,
    // if it asked one (the new key's password).
    std::optional<QString> typedPassword() const { return m_typed.password(); }
    // Ends the tool as soon as it waits at a question (now, or once it
    // asks), unless a person has answered it in this window: nobody else
    // is coming to answer it. A tool that asks nothing runs to its end.
    void endWhenItAsks();
    // The tool was ended so, at its question.
    bool endedAtQuestion() const { return m_endedAtQuestion; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    explicit ConsoleWindow(QWidget *parent = nullptr);
    void append(const QByteArray &bytes);
    void endIfAsking();

    QPlainTextEdit *m_output = nullptr;
    QLineEdit *m_input = nullptr;
    toolrun::ToolBatchRun *m_run = nullptr;
    Done m_done;
    build::signing::ConsolePassword m_typed;
    bool m_answered = false;      // a person typed an answer here
    bool m_endWhenAsking = false;
    bool m_endedAtQuestion = false;
};

} // namespace signui
