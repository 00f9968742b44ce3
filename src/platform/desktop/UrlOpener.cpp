/*
 * Opens files and addresses by starting xdg-open through ProgramLauncher, and can first ask
 * xdg-mime whether a local file has a program to open it. Callers reach the opener through one
 * process-wide instance, which falls back to a static xdg-open one. A recording opener takes that
 * place when constructed and puts the previous one back when destroyed, so nested ones must end in
 * reverse order.
 */
#include "platform/desktop/UrlOpener.h"

#include "platform/desktop/ProgramLauncher.h"

#include "platform/desktop/Override.h"

namespace desktop {

namespace {
Override<UrlOpener> g_instance;
} // namespace

UrlOpener &UrlOpener::instance()
{
    static XdgOpenUrlOpener xdgOpen;
    return g_instance.get(xdgOpen);
}

UrlOpener *UrlOpener::setInstance(UrlOpener *opener)
{
    return g_instance.exchange(opener);
}

bool XdgOpenUrlOpener::open(const QUrl &url)
{
    if (!url.isValid())
        return false;
    const QString target = url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded);
    return ProgramLauncher::instance().startDetached({QStringLiteral("xdg-open"), {target}, {}}) != nullptr;
}

QString XdgOpenUrlOpener::missingOpener(const QUrl &url)
{
    if (!url.isLocalFile())
        return {};
    const QString path = url.toLocalFile();
    // Each question blocks for up to 5 seconds, and two may be asked, so a call can take about 10.
    const auto ask = [](const QStringList &arguments) {
        return ProgramLauncher::instance().run({QStringLiteral("xdg-mime"), arguments, {}}, 5000);
    };
    const RunResult type = ask({QStringLiteral("query"), QStringLiteral("filetype"), path});
    if (!type.started)
        return QStringLiteral("the desktop's opener (xdg-mime, xdg-open) is not installed");
    const QString mime = QString::fromLocal8Bit(type.output).trimmed();
    if (!type.finished || type.exitCode != 0 || mime.isEmpty())
        return QStringLiteral("the desktop cannot tell what kind of file it is");
    const RunResult program = ask({QStringLiteral("query"), QStringLiteral("default"), mime});
    if (!program.finished || program.exitCode != 0 || program.output.trimmed().isEmpty())
        return QStringLiteral("no program is set to open files of type %1").arg(mime);
    return {};
}

RecordingUrlOpener::RecordingUrlOpener()
    : m_previous(UrlOpener::setInstance(this))
{
}

RecordingUrlOpener::~RecordingUrlOpener()
{
    UrlOpener::setInstance(m_previous);
}

bool RecordingUrlOpener::open(const QUrl &url)
{
    std::lock_guard lock(m_mutex);
    m_opened.append(url);
    return true;
}

QList<QUrl> RecordingUrlOpener::opened() const
{
    std::lock_guard lock(m_mutex);
    return m_opened;
}

} // namespace desktop
