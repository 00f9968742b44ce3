#pragma once
// The window directory: how our programs find each other's windows and send
// them the few messages they exchange (set a text, cancel a mode, close,
// activate).
//
// Each running program publishes one entry file per instance in a private
// folder of the user's graphical session: its top-level windows with their
// child windows (class name, window text, visibility), in a stable order.
// Lookups read these files and never wait for the owner, so a busy or
// starting program is still found. Messages go to the owner's local socket
// and are handled on its user-interface thread through the event loop.
//
// The owner holds an exclusive lock on its lock file while it runs; an entry
// whose lock is free belongs to a dead process and is removed by the next
// reader, so neither a crash nor a reused process id confuses a lookup.

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QLocalServer;
class QLocalSocket;
class QTimer;
class QDeadlineTimer;

namespace windowdir {

// A window of any of our programs: the publishing instance and the window's
// number inside it. Instance ids are never reused.
struct WindowHandle
{
    QString instance;
    quint32 number = 0;

    bool isNull() const { return instance.isEmpty() || number == 0; }
    QString toString() const;
    static WindowHandle fromString(const QString &text);
    friend bool operator==(const WindowHandle &, const WindowHandle &) = default;
};

// A program's top-level windows are met in this order: its main window
// first, then its application window, then every other window in the order
// it was published. "The window just above the application window" is thus
// the program's main window.
enum class WindowRole { Main, Application, Other };

struct WindowInfo
{
    WindowHandle handle;
    QString className;
    QString text;
    bool visible = false;
    WindowRole role = WindowRole::Other;
    qint64 pid = 0;
    QString program;
    QList<WindowInfo> children;
};

// What the owner does with a message for one of its windows; called on the
// owner's user-interface thread.
class WindowEndpoint
{
public:
    virtual ~WindowEndpoint() = default;
    virtual void setText(const QString &text) = 0;
    virtual QString text() const = 0;
    virtual void cancelMode() {}
    virtual void close() {}
    // Raise the window when it is shown; a hidden window stays hidden.
    virtual void activate(const QString &token) { Q_UNUSED(token); }
    // Keys typed into the window ("\n" for Enter); a console hands them to
    // its program's standard input, other windows ignore them.
    virtual void keystrokes(const QString &keys) { Q_UNUSED(keys); }
};

// What became of a text sent to another program's window.
enum class SendOutcome {
    Taken,     // the owner holds the text (an offer: the owner has done what it was offered for)
    Ending,    // the owner has begun to end and takes no more texts
    NoAnswer,  // no such window or owner, or no answer within the time limit
    Refused,   // the owner said it cannot take this text (an offer's why says)
    Cancelled, // an offer the owner took: the owner's user cancelled what it was for
};

// A text offered to a window whose owner answers in two steps: a file a
// second start hands over is first taken into the running copy's queue
// (the sender hears so at once), then opened when its turn comes, however
// long the questions before it take; the sender hears the outcome. While
// a taken text waits, the owner tells its sender now and then that it
// still waits (also from inside its modal boxes), so only an owner that
// says nothing for the sender's whole patience counts as not answering.
// A text whose sender has gone is still dealt with; it is told nothing.
class Offer
{
public:
    QString text() const { return m_text; }
    // The sender still waits and nothing final has been answered.
    bool isOpen() const;
    // Tells the sender the text waits in this owner's queue. False (not
    // taken) when the sender has gone or its time limit has passed, or when
    // it was answered already.
    bool queue();
    // The owner deals with the text now: an ending owner no longer hands
    // it back to its sender.
    void begin() { if (m_state == State::Queued) m_state = State::Begun; }
    // The final answers; nothing when the sender has gone.
    void done();
    void refuse(const QString &why);
    void cancel();
    // The owner ends without having dealt with the text (what it had begun
    // was cut short by its end): the sender takes it back, as with a text
    // that waited when the owner began to end.
    void handBack();
    // The owner began to end while the text waited: its sender was told so
    // and has taken it back (it offers it again, or runs itself).
    bool handedBack() const { return m_handedBack; }

private:
    friend class WindowDirectory;
    enum class State { Offered, Queued, Begun, Answered };
    void answer(const QJsonObject &reply);
    // A line that is no answer: the text still waits.
    void stillWaiting();

    QString m_text;
    qint64 m_until = 0; // ms since the epoch; 0: no limit given
    QPointer<QLocalSocket> m_socket;
    State m_state = State::Offered;
    bool m_handedBack = false;
};
using OfferHandler = std::function<void(const std::shared_ptr<Offer> &)>;

struct OfferAnswer
{
    SendOutcome outcome = SendOutcome::NoAnswer;
    QString why;         // with Refused
    bool queued = false; // the owner had taken the text into its queue
    // The owner's line was closed without a final answer (refused at the
    // connect, or hung up): a live owner listens and answers before it
    // closes, so it was ended at once and may not be gone yet.
    bool lineClosed = false;
};

class WindowDirectory : public QObject
{
    Q_OBJECT
public:
    // How long a sender waits for the owner to take a text before it gives up.
    static constexpr int kSendTimeoutMs = 3000;
    // How long a posted message may take to be handed to the owner's socket.
    static constexpr int kPostTimeoutMs = 1000;
    // How often an owner tells the senders of the texts it holds that they
    // still wait.
    static constexpr int kStillWaitingMs = 2000;

    // The folder of this user's graphical session: under $XDG_RUNTIME_DIR, or
    // a private 0700 folder below the temp folder, or one in the user's cache
    // folder, the first that is the user's own (a folder, no link, owned by
    // the user, mode 0700); its name holds the display. "" when no private
    // folder can be had.
    static QString defaultRoot();

    // The process-wide directory (created on first use at defaultRoot()).
    static WindowDirectory *instance();
    // Replaces the process-wide directory (tests); the caller keeps ownership.
    static void setInstance(WindowDirectory *directory);

    WindowDirectory(const QString &root, const QString &program, QObject *parent = nullptr);
    ~WindowDirectory() override;

    QString root() const { return m_root; }
    QString instanceId() const { return m_id; }
    // True once the lock is held and the entry written (on the first publish).
    bool isPublishing() const { return m_lockFd >= 0; }
    // Takes the lock, writes the (empty) entry and starts answering messages;
    // done on the first publish. False when the folder cannot be used.
    bool open() { return ensureOpen(); }
    QString socketPath() const { return m_socketPath; }

    // Takes the claim of this name in the session for as long as this
    // directory lives (at most as long as this process): true when this
    // directory holds it, now or already; false when another process of the
    // session holds it or the folder cannot be used. One running copy of a
    // program holds its name's claim from before it shows anything until
    // after its end has removed what it removes, so that of many starts
    // that find no copy exactly one goes on as the copy.
    bool claim(const QString &name);

    // ---- owner side ----------------------------------------------------
    // Publishes a window; parent null makes it a top-level window. The
    // endpoint (may be null) must outlive the window's publication.
    WindowHandle publish(const WindowHandle &parent, WindowRole role, const QString &className,
                         const QString &text, bool visible, WindowEndpoint *endpoint);
    // Rewrites the entry when anything changed.
    void update(const WindowHandle &window, const QString &className, const QString &text, bool visible);
    void setWindowText(const WindowHandle &window, const QString &text);
    // Removes a window and its children.
    void withdraw(const WindowHandle &window);
    // This program has begun to end (or, with false, goes on after all): the
    // entry says so at once, so that others see it even when this program no
    // longer answers, and every text sent from now on is refused.
    void setEnding(bool ending);
    bool isEnding() const { return m_ending; }
    // Who answers the texts offered to this window (offerText); a window
    // without a handler takes no offer.
    void setOfferHandler(const WindowHandle &window, OfferHandler handler);
    // Activation requests this window received (a test reads them through
    // queryActivations()).
    int activationCount(const WindowHandle &window) const;
    // Whether this window is one of ours and still published.
    bool owns(const WindowHandle &window) const { return window.instance == m_id && m_windows.count(window.number); }

    // Groups several changes into one rewrite of the entry.
    class Batch
    {
    public:
        explicit Batch(WindowDirectory *d) : m_d(d) { ++m_d->m_batchDepth; }
        ~Batch();
        Batch(const Batch &) = delete;
        Batch &operator=(const Batch &) = delete;
    private:
        WindowDirectory *m_d;
    };

    // ---- lookups (read the entries; never wait for an owner) --------------
    QList<WindowInfo> topLevelWindows() const;
    // First top-level window whose class (when not empty) and caption (when
    // not null) match, both ignoring letter case unless told otherwise.
    WindowHandle findWindow(const QString &className, const QString &caption,
                            Qt::CaseSensitivity cs = Qt::CaseInsensitive) const;
    std::optional<WindowInfo> info(const WindowHandle &window) const;
    // Direct children in their stable order.
    QList<WindowInfo> children(const WindowHandle &parent) const;
    // The window just above in its program's order (null when first).
    WindowHandle windowAbove(const WindowHandle &window) const;
    // Whether the instance still runs (its lock is held), and whether its
    // entry says it has begun to end.
    bool isRunning(const QString &instance) const;
    bool isEnding(const QString &instance) const;

    // ---- messages ----------------------------------------------------------
    // Sets the text and returns once the owner holds it; false when the owner
    // cannot be reached or does not answer within the time limit.
    bool sendSetText(const WindowHandle &window, const QString &text, int timeoutMs = kSendTimeoutMs);
    // The same, telling a refusal by an ending owner from no answer. An owner
    // that meets the request only after the time limit does not take it: a
    // text the sender counts as not sent never arrives later.
    SendOutcome sendText(const WindowHandle &window, const QString &text, int timeoutMs = kSendTimeoutMs);
    // Offers a text and waits for the owner's final answer. Until the owner
    // has queued the text it waits at most timeoutMs (an owner that meets
    // the offer only after that does not take it at all); once queued,
    // `queued` is called and the wait goes on as long as the owner says
    // every silenceMs that the text still waits. A queued text whose owner
    // falls silent or hangs up comes back as NoAnswer with `queued` set.
    OfferAnswer offerText(const WindowHandle &window, const QString &text, int timeoutMs = kSendTimeoutMs,
                          int silenceMs = kSendTimeoutMs, const std::function<void()> &queued = {});
    bool postCancelMode(const WindowHandle &window);
    bool postClose(const WindowHandle &window);
    // token: the desktop's activation or startup token, passed on to the owner.
    bool postActivate(const WindowHandle &window, const QString &token);
    // Types keys into a window ("\n" for Enter), as a keyboard would.
    bool postKeystrokes(const WindowHandle &window, const QString &keys);
    // Live text of a window, asked of its owner.
    std::optional<QString> queryText(const WindowHandle &window, int timeoutMs = kSendTimeoutMs);
    std::optional<int> queryActivations(const WindowHandle &window, int timeoutMs = kSendTimeoutMs);

private:
    struct Local
    {
        quint32 parent = 0;
        WindowRole role = WindowRole::Other;
        QString className;
        QString text;
        bool visible = false;
        WindowEndpoint *endpoint = nullptr;
        OfferHandler offerHandler;
        int activations = 0;
    };

    bool ensureOpen();
    // Removes the socket's own folder, when one was made (empty by then).
    void dropSocketFolder();
    void writeEntry();
    QList<WindowInfo> readEntry(const QString &id) const;
    bool isLive(const QString &id) const;
    void removeStale(const QString &id) const;
    // Connects to the window's owner and writes the request line, within
    // the deadline; false when there is no such owner or it takes too long.
    bool connectTo(const WindowHandle &window, QLocalSocket &socket, const QByteArray &line,
                   const QDeadlineTimer &deadline);
    std::optional<QByteArray> request(const WindowHandle &window, const QByteArray &line, bool wantReply,
                                      int timeoutMs);
    // Hands a message to the window's owner without waiting for it to be handled.
    bool post(const WindowHandle &window, const QString &op, const QString &text = {});
    // Asks the window's owner and waits for its answer; the answer when the
    // owner said "ok", otherwise nothing.
    std::optional<QJsonObject> ask(const WindowHandle &window, const QString &op, const QString &text, int timeoutMs);
    // The owner's answer, whatever it said.
    std::optional<QJsonObject> askOwner(const WindowHandle &window, const QString &op, const QString &text,
                                        int timeoutMs);
    // senderWaits: the sender still waits for the answer (false for what is
    // left when it has hung up: only a posted message is taken then).
    // Nothing: an offer now held on the socket, answered later.
    std::optional<QByteArray> handleRequest(const QByteArray &line, bool senderWaits, QLocalSocket *socket);
    void deliver(quint32 number, const QString &op, const QString &text);
    void onNewConnection();
    void tellStillWaiting();

    QString m_root;
    QString m_program;
    QString m_id;
    QString m_socketPath;
    QString m_socketFolder; // the folder made for the socket alone ("" = the root)
    int m_lockFd = -1;
    bool m_openFailed = false;
    bool m_ending = false;
    quint32 m_next = 1;
    std::map<quint32, Local> m_windows;
    int m_batchDepth = 0;
    bool m_dirty = false;
    qint64 m_started = 0;
    QLocalServer *m_server = nullptr;
    QHash<QLocalSocket *, QByteArray> m_pending;
    std::vector<std::weak_ptr<Offer>> m_offers; // held offers, answered "ending" when this program ends
    QTimer *m_stillWaiting = nullptr;           // tells the senders of queued offers that they still wait
    std::map<QString, int> m_claims;            // claims held: name, locked descriptor
};

} // namespace windowdir
