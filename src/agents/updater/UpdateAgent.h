#pragma once
// Trovik, the update agent, without its window: it fetches the published
// version text, compares it with the running Corvane's, asks whether to
// download a newer setup archive, downloads it into <TEMP>/Corvane Update/
// and tells Corvane through its command box how it goes ("Download" while
// the archive comes in, "Finish" when the check or the download is over).
//
//   updater::AgentOptions options;            // folders, server, seams
//   updater::UpdateAgent agent(options);
//   if (!agent.Load())                        // another Trovik runs
//       return 0;
//   QObject::connect(&agent, &updater::UpdateAgent::ended, &app, &QCoreApplication::quit);
//   agent.startTimers();                      // Timer1 and Timer2
//
// The three timers are ticks of this object (Timer1_Timer ...); a test calls
// them itself and leaves startTimers() out. Fetches are asynchronous: their
// answers arrive through the caller's event loop, which this class never
// runs.

#include "agents/updater/VersionText.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include "shell/WebAddresses.h"

#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

namespace fileid {
class FileReplacement;
}

namespace updater {

inline constexpr const char *kDefaultServer = web::kUpdateServer;
inline constexpr char kServerPath[] = "/VelmoraTech/Downloads/Software/Windows/Corvane/";
inline const QString kTitle = QStringLiteral("Corvane Download Agent");
// The version body is read up to this size; a longer one counts as a text
// above the 100-character limit.
inline constexpr qint64 kMaxVersionBody = 64 * 1024;

// The compiled-in server, or CORVANE_UPDATE_URL when set.
QUrl ServerBase();

struct AgentOptions
{
    QString tempFolder; // <TEMP>, ending in "/"; "" when there is no safe one
    QUrl server = ServerBase();
    int timer1Ms = 3000;
    int timer2Ms = 1000;
    int timer3Ms = 2000;
    int transferTimeoutMs = 30000; // a transfer with no bytes for this long fails
    // A fetch still running after this long fails however its bytes come
    // (a server that sends a byte now and then never meets the above).
    int versionFetchLimitMs = 60000;
    int archiveFetchLimitMs = 30 * 60 * 1000;
    // Timer2's ticks without a version file to act on (none, or an empty
    // one) after which the agent ends.
    int versionWaitTicks = 300;
    // Whether to try a fetch (default: the desktop's connection state, where
    // only a reported "disconnected" counts as offline).
    std::function<bool()> isConnected;
    // Sends a word into Corvane's command box (default: the mailbox,
    // comparing captions and classes exactly).
    std::function<void(const QString &word)> sendMsg;
};

class UpdateAgent : public QObject
{
    Q_OBJECT
public:
    enum class State { Loaded, Checking, Downloading, Presenting, Ended };

    explicit UpdateAgent(AgentOptions options, QObject *parent = nullptr);
    ~UpdateAgent() override;

    // The window's load: publishes the application window, makes the update
    // folder, removes a navs.dat left from before. False when another Trovik
    // runs (or there is no temp folder): the program ends at once, sending
    // nothing.
    bool Load();
    // Runs Timer1 and Timer2 on real timers (Timer3 follows the download).
    void startTimers();

    void Timer1_Timer();
    void Timer2_Timer();
    void Timer3_Timer();
    // Save: asks for a folder and copies the archive there.
    void Command1_Click();
    // The window unloads (Close, the title bar's button): "Finish", Timer3
    // stopped, the program ends.
    void Unload();

    State state() const { return m_state; }
    bool isFetching() const { return m_versionReply || m_archiveReply; }
    bool isTimer1Enabled() const { return m_timer1On; }
    bool isTimer3Enabled() const { return m_timer3On; }
    int versionWaitTicks() const { return m_versionWaitTicks; }
    QString publishedVersionText() const { return m_publishedVersionText; }
    QString setupFilePath() const { return m_setupFilePath; }
    QString label2Text() const { return m_label2; }
    QString label3Text() const { return m_label3; }

    QString workFolder() const;   // <TEMP>/Corvane/
    QString updateFolder() const; // <TEMP>/Corvane Update/
    QUrl versionUrl() const;
    QUrl archiveUrl(const QString &versionText) const;

signals:
    // The archive is in place: the window shows itself with the labels.
    void showWindow();
    // The program ends (the event loop's owner quits).
    void ended();

private:
    void DownloadVersionFile();
    void CheckVersion();
    void DownloadFile();
    void onVersionFinished();
    void onArchiveData();
    void onArchiveFinished();
    void downloadFailed(const QString &reason);
    void SendMsg(int number);
    void setTimer(QTimer &timer, bool &flag, bool on);
    // Ends the agent; with finish, "Finish" is sent and Timer3 stopped first.
    void end(bool finish);
    QNetworkReply *get(const QUrl &url, int limitMs);
    QUrl serverFile(const QString &name) const;

    AgentOptions m_options;
    State m_state = State::Loaded;
    QTimer m_timer1, m_timer2, m_timer3;
    bool m_timersLive = false;
    bool m_timer1On = true, m_timer2On = true, m_timer3On = false;
    int m_versionWaitTicks = 0;
    QString m_publishedVersionText;
    QString m_setupFilePath;
    QString m_label2 = QStringLiteral("File size:");
    QString m_label3 = QStringLiteral("File version: ");

    QNetworkAccessManager *m_network = nullptr;
    QNetworkReply *m_versionReply = nullptr;
    QByteArray m_versionBody;
    bool m_versionTooLong = false;

    QNetworkReply *m_archiveReply = nullptr;
    std::unique_ptr<fileid::FileReplacement> m_archive;
    QByteArray m_archiveHead, m_archiveTail;
    qint64 m_archiveSize = 0;
    bool m_archiveWriteFailed = false;
};

// Whether the bytes form a whole ZIP archive as far as its ends show: it
// begins with a local file header and its last 22 + comment bytes are the
// end-of-central-directory record. head holds the first bytes, tail the last
// (at least 65557 of them, or all), size the total.
bool LooksLikeWholeZip(const QByteArray &head, const QByteArray &tail, qint64 size);

} // namespace updater
