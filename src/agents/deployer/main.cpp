// Ambrik's program entry: the whole argument text (arguments joined by one
// blank) is the verb. Writing the payloads needs no window toolkit, so one
// is started only when a message box must be shown to a person.
#include "agents/deployer/Deployer.h"
#include "agents/deployer/Payloads.h"
#include "platform/start/ProgramStart.h"
#include "platform/ui/DesignFonts.h"
#include "platform/ui/WidgetInteraction.h"

#include <QApplication>
#include <QStringList>

#include <memory>

namespace {

class BoxesOnDemand : public UserInteraction
{
public:
    BoxesOnDemand(int &argc, char **argv)
        : m_argc(argc), m_argv(argv)
    {
    }
    MsgAnswer message(const MessageRequest &request) override { return target().message(request); }
    std::optional<QString> input(const InputRequest &request) override { return target().input(request); }
    FileDialogAnswer fileDialog(const FileDialogRequest &request) override { return target().fileDialog(request); }

private:
    UserInteraction &target()
    {
        if (UserInteraction::noPersonCanAnswer())
            return m_fallback;
        if (!m_app) {
            m_app = std::make_unique<QApplication>(m_argc, m_argv);
            m_boxes = std::make_unique<WidgetInteraction>();
            registerDesignFonts();
        }
        return *m_boxes;
    }

    int &m_argc;
    char **m_argv;
    std::unique_ptr<QApplication> m_app;
    std::unique_ptr<WidgetInteraction> m_boxes;
    NonInteractiveInteraction m_fallback;
};

} // namespace

int main(int argc, char **argv)
{
    platform::startProgram();
    QStringList words;
    for (int i = 1; i < argc; ++i)
        words << QString::fromLocal8Bit(argv[i]);
    BoxesOnDemand boxes(argc, argv);
    UserInteraction::setInstance(&boxes);
    const int rc = ambrik::Run(words.join(QLatin1Char(' ')), payloads::load);
    UserInteraction::setInstance(nullptr);
    return rc;
}
