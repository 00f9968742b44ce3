#include "agents/updater/UpdateAgent.h"

#include "platform/Folders.h"
#include "platform/UserInteraction.h"
#include "platform/desktop/Connectivity.h"
#include "platform/files/FileWriter.h"
#include "platform/windowdir/CommandMailbox.h"
#include "platform/windowdir/WindowHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace updater {

namespace {

const QString kNewInstanceTitle = kTitle + QStringLiteral(" New Instance");
// An end-of-central-directory record is 22 bytes plus a comment of at most
// 65535.
constexpr qint64 kZipTailKeep = 22 + 65535;
// Set on a reply ended by its fetch's time limit.
constexpr char kOverTime[] = "cvOverTime";

// The first limit + 1 bytes of a version file, no more: more than limit
// bytes read is a file longer than any text the agent takes (a planted
// file of gigabytes ended the agent for want of memory). nullopt when there
// is no regular file to read (a FIFO or a device is no version text).
std::optional<QByteArray> readVersionFile(const QString &path, qint64 limit = kMaxVersionBody)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    QByteArray bytes(limit + 1, Qt::Uninitialized);
    qsizetype got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        got += n;
    }
    ::close(fd);
    bytes.truncate(got);
    return bytes;
}

quint16 le16(const QByteArray &b, qsizetype at)
{
    return quint16(quint8(b[at])) | quint16(quint8(b[at + 1])) << 8;
}

} // namespace

QUrl ServerBase()
{
    const QString env = qEnvironmentVariable("CORVANE_UPDATE_URL");
    return QUrl(env.isEmpty() ? QString::fromLatin1(kDefaultServer) : env);
}

bool LooksLikeWholeZip(const QByteArray &head, const QByteArray &tail, qint64 size)
{
    if (size < 22 + 4 || !head.startsWith(QByteArrayLiteral("PK\x03\x04")))
        return false;
    // The record's comment length must reach exactly to the end, so a
    // signature that happens to lie in the data is not taken for it.
    for (qsizetype at = tail.lastIndexOf(QByteArrayLiteral("PK\x05\x06")); at >= 0;
         at = at > 0 ? tail.lastIndexOf(QByteArrayLiteral("PK\x05\x06"), at - 1) : -1) {
        if (at + 22 <= tail.size() && at + 22 + le16(tail, at + 20) == tail.size())
            return true;
    }
    return false;
}

UpdateAgent::UpdateAgent(AgentOptions options, QObject *parent)
    : QObject(parent), m_options(std::move(options))
{
    if (!m_options.sendMsg)
        m_options.sendMsg = [](const QString &word) {
            CommandMailbox::Send(QStringLiteral("Corvane"), word, Qt::CaseSensitive);
        };
    if (!m_options.isConnected)
        m_options.isConnected = [] { return desktop::Connectivity::instance().isOnline(); };
    m_timer1.setInterval(m_options.timer1Ms);
    m_timer2.setInterval(m_options.timer2Ms);
    m_timer3.setInterval(m_options.timer3Ms);
    connect(&m_timer1, &QTimer::timeout, this, &UpdateAgent::Timer1_Timer);
    connect(&m_timer2, &QTimer::timeout, this, &UpdateAgent::Timer2_Timer);
    connect(&m_timer3, &QTimer::timeout, this, &UpdateAgent::Timer3_Timer);
}

UpdateAgent::~UpdateAgent()
{
    // Replies belong to the manager (a child); an unfinished archive is
    // dropped without touching an older one.
    if (m_archive)
        m_archive->discard();
}

QString UpdateAgent::workFolder() const
{
    return m_options.tempFolder + QStringLiteral("Corvane/");
}

QString UpdateAgent::updateFolder() const
{
    return m_options.tempFolder + QStringLiteral("Corvane Update/");
}

QUrl UpdateAgent::serverFile(const QString &name) const
{
    QString base = m_options.server.toString();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return QUrl(base + QLatin1String(kServerPath) + name);
}

QUrl UpdateAgent::versionUrl() const
{
    return serverFile(QStringLiteral("corvane_version.txt"));
}

QUrl UpdateAgent::archiveUrl(const QString &versionText) const
{
    return serverFile(QStringLiteral("Corvane") + versionText + QStringLiteral(".zip"));
}

bool UpdateAgent::Load()
{
    windowdir::SetAppTitle(kNewInstanceTitle);
    // Nothing is ever made relative to the working folder.
    if (m_options.tempFolder.isEmpty() || !QDir::isAbsolutePath(m_options.tempFolder)) {
        end(false);
        return false;
    }
    folders::ensureFolder(updateFolder());
    if (!windowdir::FindApplicationWindow(kTitle, Qt::CaseSensitive).isNull()) {
        end(false);
        return false;
    }
    windowdir::SetAppTitle(kTitle);
    QFile::remove(workFolder() + QStringLiteral("navs.dat"));
    m_versionWaitTicks = 0;
    return true;
}

void UpdateAgent::startTimers()
{
    m_timersLive = true;
    if (m_timer1On)
        m_timer1.start();
    if (m_timer2On)
        m_timer2.start();
    if (m_timer3On)
        m_timer3.start();
}

void UpdateAgent::setTimer(QTimer &timer, bool &flag, bool on)
{
    flag = on;
    if (!on)
        timer.stop();
    else if (m_timersLive && !timer.isActive())
        timer.start();
}

void UpdateAgent::SendMsg(int number)
{
    m_options.sendMsg(number == 1 ? CommandMailbox::kDownload : CommandMailbox::kFinish);
}

void UpdateAgent::Timer1_Timer()
{
    if (!m_timer1On || m_state != State::Loaded)
        return;
    const QFileInfo navs(workFolder() + QStringLiteral("navs.dat"));
    if (!navs.exists()) {
        if (!m_versionReply && m_options.isConnected())
            DownloadVersionFile();
    } else if (navs.size() > 0) {
        setTimer(m_timer1, m_timer1On, false);
        CheckVersion();
    }
}

void UpdateAgent::Timer2_Timer()
{
    if (!m_timer2On || m_state == State::Ended)
        return;
    // An empty version file is never acted on (Timer1 waits for bytes in
    // it): it counts as none, or the agent would wait for ever.
    if (QFileInfo(workFolder() + QStringLiteral("navs.dat")).size() > 0)
        return;
    if (++m_versionWaitTicks > m_options.versionWaitTicks)
        Unload();
}

void UpdateAgent::Timer3_Timer()
{
    if (m_timer3On && m_state != State::Ended)
        SendMsg(1);
}

QNetworkReply *UpdateAgent::get(const QUrl &url, int limitMs)
{
    if (!m_network) {
        m_network = new QNetworkAccessManager(this);
        // Straight to the update server, whatever proxy the environment names.
        m_network->setProxy(QNetworkProxy::NoProxy);
    }
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setTransferTimeout(m_options.transferTimeoutMs);
    // The archive is checked against its length as sent.
    request.setRawHeader("Accept-Encoding", "identity");
    QNetworkReply *reply = m_network->get(request);
    // Ends as a stalled transfer does: finished, with the cancel's error.
    QTimer::singleShot(limitMs, reply, [reply] {
        reply->setProperty(kOverTime, true);
        reply->abort();
    });
    return reply;
}

void UpdateAgent::DownloadVersionFile()
{
    m_versionBody.clear();
    m_versionTooLong = false;
    m_versionReply = get(versionUrl(), m_options.versionFetchLimitMs);
    connect(m_versionReply, &QNetworkReply::readyRead, this, [this] {
        m_versionBody += m_versionReply->read(kMaxVersionBody + 1 - m_versionBody.size());
        if (m_versionBody.size() > kMaxVersionBody) {
            m_versionTooLong = true;
            m_versionReply->abort();
        }
    });
    connect(m_versionReply, &QNetworkReply::finished, this, &UpdateAgent::onVersionFinished);
}

void UpdateAgent::onVersionFinished()
{
    QNetworkReply *reply = std::exchange(m_versionReply, nullptr);
    reply->deleteLater();
    if (m_state != State::Loaded)
        return;
    if (m_versionTooLong) {
        // Longer than any text that could still be read: as a text above the
        // limit, the agent ends without a word.
        end(false);
        return;
    }
    if (reply->error() == QNetworkReply::NoError)
        m_versionBody += reply->readAll();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Only a body the server calls a success is the version text; anything
    // else leaves navs.dat missing, so Timer1 tries again and the wait ends
    // after its 300 ticks.
    if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299 || m_versionBody.isEmpty())
        return;
    if (!folders::ensureFolder(workFolder()))
        return;
    // A version text that cannot be kept ends the quiet check at once (as
    // an unreachable server does) instead of waiting out its ticks; the
    // reason goes to the error output.
    if (const fileid::WriteResult w = fileid::replaceFile(workFolder() + QStringLiteral("navs.dat"), m_versionBody);
        !w) {
        qWarning("%s", qPrintable(w.message()));
        end(false);
    }
}

void UpdateAgent::CheckVersion()
{
    m_state = State::Checking;
    const std::optional<QByteArray> avs = readVersionFile(workFolder() + QStringLiteral("avs.dat"));
    // Longer than any version Corvane writes: as a text of five characters
    // or more, no running version.
    const Version running = avs && avs->size() <= kMaxVersionBody ? RunningVersion(&*avs) : Version();

    const QByteArray navs = readVersionFile(workFolder() + QStringLiteral("navs.dat")).value_or(QByteArray());
    // Above 64 KiB, as a fetched body above it: ended without a word.
    if (navs.size() > kMaxVersionBody) {
        end(false);
        return;
    }
    const QString publishedText = CleanVersionText(navs);
    if (publishedText.size() > kMaxPublishedLength) {
        end(false);
        return;
    }
    const Version published = ReadVersion(publishedText);
    if (published.isZero()) {
        end(false);
        return;
    }
    m_publishedVersionText = published.format();
    m_label3 = QStringLiteral("File version:") + m_publishedVersionText;

    if (!running.isZero() && running >= published) {
        Unload(); // up to date: "Finish", no question
        return;
    }
    const QString question = running.isZero()
        ? QStringLiteral("Corvane version ") + m_publishedVersionText + QStringLiteral(" is now available")
        : QStringLiteral("Corvane version ") + m_publishedVersionText
            + QStringLiteral(" is now available, your current version is ") + running.format();
    const MsgAnswer answer = MsgBox(question + QStringLiteral("\r\n\r\nClick OK to download new version of Corvane"),
                                    MsgButtons::OkCancel, MsgIcon::Information, kTitle);
    if (answer == MsgAnswer::Ok)
        DownloadFile();
    else
        Unload();
}

void UpdateAgent::DownloadFile()
{
    m_state = State::Downloading;
    SendMsg(1);
    setTimer(m_timer3, m_timer3On, true);

    m_setupFilePath = updateFolder() + QStringLiteral("Corvane") + m_publishedVersionText + QStringLiteral(".zip");
    folders::ensureFolder(updateFolder());
    // Streamed beside the older archive of that name, which the new one
    // replaces only once it is whole and checked.
    m_archive = std::make_unique<fileid::FileReplacement>(m_setupFilePath);
    if (!m_archive->open()) {
        downloadFailed(m_archive->message());
        return;
    }
    m_archiveHead.clear();
    m_archiveTail.clear();
    m_archiveSize = 0;
    m_archiveWriteFailed = false;
    m_archiveReply = get(archiveUrl(m_publishedVersionText), m_options.archiveFetchLimitMs);
    connect(m_archiveReply, &QNetworkReply::readyRead, this, &UpdateAgent::onArchiveData);
    connect(m_archiveReply, &QNetworkReply::finished, this, &UpdateAgent::onArchiveFinished);
}

void UpdateAgent::onArchiveData()
{
    const int status = m_archiveReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray chunk = m_archiveReply->readAll();
    // An error page is not written anywhere.
    if (status < 200 || status > 299 || m_archiveWriteFailed)
        return;
    if (!m_archive->write(chunk)) {
        m_archiveWriteFailed = true;
        m_archiveReply->abort();
        return;
    }
    m_archiveSize += chunk.size();
    if (m_archiveHead.size() < 4)
        m_archiveHead += chunk.left(4 - m_archiveHead.size());
    m_archiveTail += chunk;
    if (m_archiveTail.size() > 2 * kZipTailKeep)
        m_archiveTail.remove(0, m_archiveTail.size() - kZipTailKeep);
}

void UpdateAgent::onArchiveFinished()
{
    QNetworkReply *reply = std::exchange(m_archiveReply, nullptr);
    reply->deleteLater();
    if (m_state != State::Downloading)
        return;
    if (reply->error() == QNetworkReply::NoError && reply->bytesAvailable() > 0)
        onArchiveData();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);

    QString reason;
    if (m_archiveWriteFailed)
        reason = m_archive->message();
    else if (status != 0 && (status < 200 || status > 299))
        reason = QStringLiteral("the server answered ") + QString::number(status);
    else if (reply->property(kOverTime).toBool())
        reason = QStringLiteral("it took longer than %1 minutes").arg(m_options.archiveFetchLimitMs / 60000.0);
    else if (reply->error() == QNetworkReply::OperationCanceledError)
        reason = QStringLiteral("the server stopped sending");
    else if (reply->error() != QNetworkReply::NoError)
        reason = reply->errorString();
    else if (m_archiveSize == 0)
        reason = QStringLiteral("the server sent nothing");
    else if (length.isValid() && length.toLongLong() != m_archiveSize)
        reason = QStringLiteral("the archive came incomplete");
    else if (!LooksLikeWholeZip(m_archiveHead, m_archiveTail, m_archiveSize))
        reason = QStringLiteral("the file received is not a whole ZIP archive");
    else if (!m_archive->commit())
        reason = m_archive->message();
    if (!reason.isEmpty()) {
        downloadFailed(reason);
        return;
    }
    m_archive.reset();
    m_label2 = QStringLiteral("File size: ") + QString::number(QFileInfo(m_setupFilePath).size())
        + QStringLiteral(" bytes");
    m_state = State::Presenting;
    emit showWindow();
    SendMsg(2);
    setTimer(m_timer3, m_timer3On, false);
}

void UpdateAgent::downloadFailed(const QString &reason)
{
    if (m_archive) {
        m_archive->discard();
        m_archive.reset();
    }
    // No more "Download" while the message waits for its answer.
    setTimer(m_timer3, m_timer3On, false);
    MsgBox(QStringLiteral("Download failed: ") + reason, MsgButtons::Ok, MsgIcon::Exclamation, kTitle);
    Unload();
}

void UpdateAgent::Command1_Click()
{
    FileDialogRequest request;
    request.mode = FileDialogRequest::Mode::Folder;
    request.title = QStringLiteral("Select folder to save file");
    const FileDialogAnswer answer = FileDialog(request);
    if (!answer.accepted || answer.paths.isEmpty())
        return;
    QString target = answer.paths.first();
    if (!target.endsWith(QLatin1Char('/')))
        target += QLatin1Char('/');
    target += QFileInfo(m_setupFilePath).fileName();

    // Copied whole into a new file that then replaces any file of that name,
    // so a failed copy leaves that file as it was.
    const fileid::WriteResult copied = fileid::copyFile(m_setupFilePath, target);
    if (!copied) {
        MsgBox(copied.message(), MsgButtons::Ok, MsgIcon::Critical, kTitle);
        return;
    }
    MsgBox(QStringLiteral("Downloaded file saved to ") + target, MsgButtons::Ok, MsgIcon::Information, kTitle);
}

void UpdateAgent::Unload()
{
    end(true);
}

void UpdateAgent::end(bool finish)
{
    if (m_state == State::Ended)
        return;
    if (finish) {
        SendMsg(2);
        setTimer(m_timer3, m_timer3On, false);
    }
    m_state = State::Ended;
    for (QTimer *t : {&m_timer1, &m_timer2, &m_timer3})
        t->stop();
    m_timer1On = m_timer2On = m_timer3On = false;
    if (m_versionReply)
        m_versionReply->abort();
    if (m_archiveReply)
        m_archiveReply->abort();
    if (m_archive) {
        m_archive->discard();
        m_archive.reset();
    }
    emit ended();
}

} // namespace updater
