/*
 * Runs a command-line tool behind a window that shows its output and passes typed lines to its
 * standard input. ExecCmd creates the window and starts the run; the output bytes then go both to
 * the text pane and to m_typed, which knows whether the tool stands at a question. When the run
 * finishes, the window hides, schedules its own deletion and hands the exit code and the last
 * words to the caller's callback. endWhenItAsks arms an early end, which is checked at once and
 * again after each piece of output.
 */
#include "packaging/ui/ConsoleWindow.h"

#include "platform/toolrun/ToolBatchRun.h"

#include <QCloseEvent>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace signui {

ConsoleWindow::ConsoleWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("ConsoleWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(2, 2, 2, 2);
    box->setSpacing(2);
    m_output = new QPlainTextEdit(this);
    m_output->setObjectName(QStringLiteral("output"));
    m_output->setReadOnly(true);
    m_output->setStyleSheet(QStringLiteral("QPlainTextEdit { background: black; color: #c0c0c0; }"));
    QFont mono(QStringLiteral("Monospace"));
    mono.setStyleHint(QFont::TypeWriter);
    m_output->setFont(mono);
    m_input = new QLineEdit(this);
    m_input->setObjectName(QStringLiteral("input"));
    m_input->setFont(mono);
    box->addWidget(m_output, 1);
    box->addWidget(m_input);
    resize(640, 320);
    m_run = new toolrun::ToolBatchRun(this);
    connect(m_run, &toolrun::ToolBatchRun::output, this, [this](const QByteArray &bytes) {
        // m_typed has to see the bytes before endIfAsking reads its asking(), so that a question
        // in this very chunk can already end the run.
        m_typed.toolWrote(QString::fromUtf8(bytes));
        append(bytes);
        endIfAsking();
    });
    connect(m_run, &toolrun::ToolBatchRun::retitled, this, &QWidget::setWindowTitle);
    connect(m_input, &QLineEdit::returnPressed, this, [this] {
        const QString line = m_input->text();
        m_input->clear();
        // From here on endIfAsking leaves the run alone, at later questions too.
        m_answered = true;
        m_typed.userAnswered(line);
        append(line.toUtf8() + '\n');
        m_run->writeInput(line.toUtf8() + '\n');
    });
    connect(m_run, &toolrun::ToolBatchRun::finished, this, [this](int code) {
        const auto done = std::move(m_done);
        m_done = nullptr;
        QString said;
        const QStringList lines = m_output->toPlainText().split(u'\n');
        // Walks back to the last line with text: output "bad key\n\n" gives "bad key", and blank
        // lines alone give an empty string.
        for (auto it = lines.crbegin(); it != lines.crend() && said.isEmpty(); ++it)
            said = it->trimmed();
        // deleteLater destroys the window only once control is back in the event loop, so the
        // callback below can still read it, as Form15 does with endedAtQuestion.
        hide();
        deleteLater();
        if (done)
            done(code, said);
    });
}

void ConsoleWindow::append(const QByteArray &bytes)
{
    // insertPlainText writes at the cursor, which a click in the read-only pane can move.
    m_output->moveCursor(QTextCursor::End);
    m_output->insertPlainText(QString::fromUtf8(bytes));
    m_output->verticalScrollBar()->setValue(m_output->verticalScrollBar()->maximum());
}

void ConsoleWindow::endWhenItAsks()
{
    m_endWhenAsking = true;
    endIfAsking();
}

void ConsoleWindow::endIfAsking()
{
    if (m_endWhenAsking && !m_answered && m_typed.asking() && m_run->isRunning() && !m_endedAtQuestion) {
        // Set before close(), so that the finished callback sees it however soon the run ends.
        m_endedAtQuestion = true;
        m_run->close();
    }
}

void ConsoleWindow::closeEvent(QCloseEvent *event)
{
    // Closing a console ends its tool; the window goes once the tool has.
    if (m_run->isRunning()) {
        m_run->close();
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

ConsoleWindow *ConsoleWindow::ExecCmd(const QString &program, const QStringList &arguments, Done done,
                                      int timeLimitMs, const QMap<QString, QString> &environment)
{
    auto *w = new ConsoleWindow;
    w->setWindowTitle(program);
    w->m_done = std::move(done);
    toolrun::ToolBatchSpec order;
    order.program = program;
    order.arguments = arguments;
    order.workingFolder = QDir::currentPath();
    order.caption = program;
    order.consoleVisible = true;
    order.environment = environment;
    // Inserted after the caller's map was copied, so it replaces an entry of the same name there.
    order.environment.insert(QLatin1String(kConsoleInputVariable), QStringLiteral("1"));
    order.timeLimitMs = timeLimitMs;
    if (!w->m_run->start(order)) {
        // Reported like an ended run, but never from inside the call.
        const auto report = std::move(w->m_done);
        w->m_done = nullptr;
        w->deleteLater();
        QTimer::singleShot(0, [report] {
            if (report)
                report(toolrun::ToolBatchRun::kNoExitCode, QString());
        });
        return nullptr;
    }
    w->show();
    return w;
}

} // namespace signui
