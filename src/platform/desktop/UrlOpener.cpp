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
