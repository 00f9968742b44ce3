// The window directory: lookups, ordering, stale entries and messages
// between two directory users (one owner, one sender on another thread, as
// two programs would be).
#include "platform/windowdir/WindowDirectory.h"

#include "Patience.h"
#include "TestSupport.h"
#include "WindowTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QDateTime>
#include <QStandardPaths>

#include <algorithm>
#include <atomic>
#include <future>
#include <vector>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace windowdir;

namespace {

struct RecordingEndpoint : WindowEndpoint
{
    QString current;
    QStringList calls;
    std::function<void()> onSetText;
    void setText(const QString &text) override
    {
        current = text;
        calls << QStringLiteral("settext:") + text;
        if (onSetText)
            onSetText();
    }
    QString text() const override { return current; }
    void cancelMode() override { calls << QStringLiteral("cancelmode"); }
    void close() override { calls << QStringLiteral("close"); }
    void activate(const QString &token) override { calls << QStringLiteral("activate:") + token; }
};

QString rootDir()
{
    const QString root = cvtest::testDir() + QStringLiteral("/windows");
    QDir().mkpath(root);
    return root;
}

void spin(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace

TEST(WindowDirectory, LookupsMeetMainWindowFirstAndIgnoreCase)
{
    WindowDirectory owner(rootDir(), QStringLiteral("Corvane"));
    WindowDirectory other(rootDir(), QStringLiteral("Quillon"));
    WindowDirectory reader(rootDir(), QStringLiteral("reader"));

    // Published out of order on purpose: the application window and a dialog
    // with the same caption exist before the main window.
    const WindowHandle app = owner.publish({}, WindowRole::Application, "ThunderRT6Main", "Corvane", false, nullptr);
    const WindowHandle dialog = owner.publish({}, WindowRole::Other, "#32770", "corvane", true, nullptr);
    const WindowHandle quillon = other.publish({}, WindowRole::Main, "ThunderRT6FormDC", "Quillon", false, nullptr);
    ASSERT_FALSE(app.isNull());
    EXPECT_EQ(reader.findWindow({}, "CORVANE"), app) << "before the main window exists";

    const WindowHandle main = owner.publish({}, WindowRole::Main, "ThunderRT6FormDC", "Corvane", false, nullptr);

    struct Case { const char *cls; const char *caption; WindowHandle expected; };
    const Case cases[] = {
        {"", "Corvane", main},
        {"", "cORVANE", main},
        {"thunderrt6main", "corvane", app},
        {"#32770", "Corvane", dialog},
        {"", "Quillon", quillon},
        {"", "Corvane New Instance", {}},
        {"ThunderRT6Main", "Quillon", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(reader.findWindow(c.cls, c.caption), c.expected) << c.cls << " / " << c.caption;

    EXPECT_EQ(reader.windowAbove(app), main);
    EXPECT_TRUE(reader.windowAbove(main).isNull());

    // A retitled window is found by its new caption at once.
    owner.setWindowText(main, "Corvane - a.pkg");
    EXPECT_EQ(reader.findWindow({}, "Corvane"), app);
    EXPECT_EQ(reader.findWindow({}, "corvane - A.PKG"), main);

    owner.withdraw(dialog);
    EXPECT_FALSE(reader.info(dialog).has_value());
}

TEST(WindowDirectory, ChildrenKeepTheirOrderAndChangesAreVisibleAtOnce)
{
    WindowDirectory owner(rootDir(), QStringLiteral("Corvane"));
    WindowDirectory reader(rootDir(), QStringLiteral("reader"));
    const WindowHandle main = owner.publish({}, WindowRole::Main, "ThunderRT6FormDC", "Corvane", true, nullptr);
    const WindowHandle a = owner.publish(main, WindowRole::Other, "ThunderRT6PictureBoxDC", "", true, nullptr);
    const WindowHandle frame = owner.publish(main, WindowRole::Other, "ThunderRT6Frame", "Command", false, nullptr);
    const WindowHandle box = owner.publish(frame, WindowRole::Other, "ThunderRT6TextBox", "", false, nullptr);

    const QList<WindowInfo> kids = reader.children(main);
    ASSERT_EQ(kids.size(), 2);
    EXPECT_EQ(kids[0].handle, a);
    EXPECT_EQ(kids[1].handle, frame);
    EXPECT_EQ(kids[1].text, "Command");
    ASSERT_EQ(reader.children(frame).size(), 1);
    EXPECT_EQ(reader.children(frame)[0].className, "ThunderRT6TextBox");

    owner.update(box, "ThunderRT6TextBox", "proc_ok", true);
    EXPECT_EQ(reader.info(box)->text, "proc_ok");
    EXPECT_TRUE(reader.info(box)->visible);

    {
        WindowDirectory::Batch batch(&owner);
        owner.setWindowText(a, "one");
        owner.setWindowText(a, "two");
    }
    EXPECT_EQ(reader.info(a)->text, "two");

    // Withdrawing a window withdraws its children.
    owner.withdraw(frame);
    EXPECT_FALSE(reader.info(box).has_value());
    EXPECT_EQ(reader.children(main).size(), 1);
}

TEST(WindowDirectory, DeadOrLeftoverEntriesNeverMatchAndAreRemoved)
{
    const QString root = rootDir();
    auto writeEntry = [&](const QString &id, const QString &caption) {
        QJsonObject w{{"n", 1}, {"class", "ThunderRT6Main"}, {"text", caption}, {"role", "application"}};
        QJsonObject entry{{"version", 1}, {"pid", 999999}, {"program", "Corvane"},
                          {"socket", root + "/" + id + ".sock"}, {"windows", QJsonArray{w}}};
        cvtest::writeFile(root + "/" + id + ".entry", QJsonDocument(entry).toJson());
        // A socket left behind by a process that died.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(root + "/" + id + ".sock");
        qstrncpy(addr.sun_path, path.constData(), sizeof addr.sun_path);
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
        ::close(fd);
    };
    // A process that died (its lock file is there but nobody holds it) and
    // one whose lock file is gone.
    writeEntry("111-dead", "Corvane");
    cvtest::writeFile(root + "/111-dead.lock", "");
    writeEntry("222-nolock", "Corvane");
    // A file that is not a socket is never removed through an entry.
    cvtest::writeFile(root + "/333-other.sock", "keep");
    QJsonObject w{{"n", 1}, {"class", "ThunderRT6Main"}, {"text", "Corvane"}, {"role", "application"}};
    cvtest::writeFile(root + "/333-other.entry",
                      QJsonDocument(QJsonObject{{"version", 1}, {"socket", root + "/333-other.sock"},
                                                {"windows", QJsonArray{w}}})
                          .toJson());

    WindowDirectory reader(root, QStringLiteral("reader"));
    EXPECT_TRUE(reader.findWindow({}, "Corvane").isNull());
    for (const char *f : {"111-dead.entry", "111-dead.lock", "111-dead.sock", "222-nolock.entry", "222-nolock.sock",
                          "333-other.entry"})
        EXPECT_FALSE(QFile::exists(root + "/" + f)) << f;
    EXPECT_EQ(cvtest::readFile(root + "/333-other.sock"), "keep");
    QFile::remove(root + "/333-other.sock");

    // A live owner is found; once it is gone its files are gone too.
    {
        WindowDirectory owner(root, QStringLiteral("Corvane"));
        const WindowHandle h = owner.publish({}, WindowRole::Main, "ThunderRT6FormDC", "Corvane", true, nullptr);
        EXPECT_EQ(reader.findWindow({}, "Corvane"), h);
    }
    EXPECT_TRUE(reader.findWindow({}, "Corvane").isNull());
    EXPECT_EQ(QDir(root).entryList(QDir::Files | QDir::System).size(), 0);
}

// A reader that cannot open an owner's lock file (no descriptor left)
// cannot tell whether the owner lives: it neither takes the owner for gone
// nor removes its files, and finds it again once it can look.
TEST(WindowDirectory, ALockThatCannotBeOpenedIsNotTakenForGone)
{
    const QString root = rootDir();
    WindowDirectory owner(root, QStringLiteral("Corvane"));
    const WindowHandle h = owner.publish({}, WindowRole::Application, "ThunderRT6Main", "Corvane", false, nullptr);
    ASSERT_FALSE(h.isNull());
    WindowDirectory reader(root, QStringLiteral("reader"));
    ASSERT_EQ(reader.findWindow("ThunderRT6Main", "Corvane"), h);

    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
    rlimit low = old;
    low.rlim_cur = std::min<rlim_t>(old.rlim_cur, 1024);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> spent;
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
        spent.push_back(fd);
    const int why = errno;
    const bool running = reader.isRunning(h.instance);
    (void)reader.info(h); // a read of its entry, which clears away a dead owner's files
    for (int fd : spent)
        ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &old);

    ASSERT_EQ(why, EMFILE);
    EXPECT_TRUE(running);
    for (const char *suffix : {".lock", ".entry"})
        EXPECT_TRUE(QFile::exists(root + "/" + h.instance + suffix)) << suffix;
    EXPECT_EQ(reader.findWindow("ThunderRT6Main", "Corvane"), h);
}

TEST(WindowDirectory, MessagesReachTheOwnerThroughItsEventLoop)
{
    WindowDirectory owner(rootDir(), QStringLiteral("Corvane"));
    WindowDirectory sender(rootDir(), QStringLiteral("Corvane"));
    RecordingEndpoint endpoint;
    const WindowHandle main = owner.publish({}, WindowRole::Main, "ThunderRT6FormDC", "Corvane", true, nullptr);
    const WindowHandle box = owner.publish(main, WindowRole::Other, "ThunderRT6TextBox", "", false, &endpoint);
    // The owner reports the text itself, as the widget adapter does.
    endpoint.onSetText = [&] { owner.setWindowText(box, endpoint.current); };

    const QString path = QStringLiteral("\"/home/u/My Files/ä b.pkg\"");
    const bool sent = cvtest::fromOtherThread([&] {
        const bool ok = sender.sendSetText(box, path);
        // Answered only after the owner's entry holds the new text.
        return ok && sender.info(box)->text == path;
    });
    EXPECT_TRUE(sent);
    EXPECT_EQ(endpoint.calls, QStringList{"settext:" + path});

    const auto live = cvtest::fromOtherThread([&] { return sender.queryText(box); });
    ASSERT_TRUE(live.has_value());
    EXPECT_EQ(*live, path);

    EXPECT_TRUE(sender.postCancelMode(box));
    EXPECT_TRUE(sender.postActivate(box, "token-1"));
    EXPECT_TRUE(sender.postClose(box));
    spin(300);
    EXPECT_EQ(endpoint.calls.mid(1), (QStringList{"cancelmode", "activate:token-1", "close"}));
    EXPECT_EQ(cvtest::fromOtherThread([&] { return sender.queryActivations(box); }), std::optional<int>(1));

    // A window that is not (or no longer) published receives nothing.
    EXPECT_FALSE(cvtest::fromOtherThread([&] { return sender.sendSetText(WindowHandle{box.instance, 99}, "x"); }));
    EXPECT_FALSE(sender.sendSetText(WindowHandle{"123-gone", 1}, "x"));
}

TEST(WindowDirectory, ABusyOwnerDoesNotHangTheSender)
{
    WindowDirectory owner(rootDir(), QStringLiteral("Corvane"));
    WindowDirectory sender(rootDir(), QStringLiteral("Corvane"));
    RecordingEndpoint endpoint;
    const WindowHandle box = owner.publish({}, WindowRole::Main, "ThunderRT6TextBox", "", true, &endpoint);

    // This thread never returns to its event loop while the send runs.
    QElapsedTimer t;
    t.start();
    auto future = std::async(std::launch::async, [&] { return sender.sendSetText(box, "late", 300); });
    EXPECT_FALSE(future.get());
    EXPECT_LT(t.elapsed(), 5000);
    // Back in its loop, the owner meets the request too late: a text the
    // sender counts as not sent never arrives.
    spin(300);
    EXPECT_TRUE(endpoint.calls.isEmpty());
    EXPECT_EQ(endpoint.current, QString());
}

TEST(WindowDirectory, AnEndingOwnerRefusesTextsAndSaysSo)
{
    WindowDirectory owner(rootDir(), QStringLiteral("Corvane"));
    WindowDirectory sender(rootDir(), QStringLiteral("Corvane"));
    RecordingEndpoint endpoint;
    const WindowHandle box = owner.publish({}, WindowRole::Main, "ThunderRT6TextBox", "", true, &endpoint);
    EXPECT_FALSE(sender.isEnding(box.instance));

    owner.setEnding(true);
    // Seen in the entry without asking the owner (which may no longer answer).
    EXPECT_TRUE(sender.isEnding(box.instance));
    EXPECT_TRUE(sender.isRunning(box.instance));
    EXPECT_EQ(cvtest::fromOtherThread([&] { return sender.sendText(box, "/tmp/a.pkg"); }), SendOutcome::Ending);
    EXPECT_EQ(owner.sendText(box, "/tmp/b.pkg"), SendOutcome::Ending) << "nor from its own windows";
    EXPECT_TRUE(endpoint.calls.isEmpty());

    // Going on after all (a close cancelled): texts are taken again.
    owner.setEnding(false);
    EXPECT_FALSE(sender.isEnding(box.instance));
    EXPECT_EQ(cvtest::fromOtherThread([&] { return sender.sendText(box, "/tmp/a.pkg"); }), SendOutcome::Taken);
    EXPECT_EQ(endpoint.calls, QStringList{"settext:/tmp/a.pkg"});

    // An instance that is gone: neither running nor ending, and no answer.
    EXPECT_EQ(sender.sendText(WindowHandle{"123-gone", 1}, "x"), SendOutcome::NoAnswer);
    EXPECT_FALSE(sender.isRunning("123-gone"));
    EXPECT_FALSE(sender.isEnding("123-gone"));
}

namespace {

QString socketOf(const WindowHandle &box)
{
    return QJsonDocument::fromJson(cvtest::readFile(rootDir() + "/" + box.instance + ".entry"))
        .object()
        .value("socket")
        .toString();
}

QByteArray offerLine(const WindowHandle &box, const QString &text)
{
    const QJsonObject request{{"op", "offer"}, {"instance", box.instance}, {"window", qint64(box.number)},
                              {"text", text}, {"until", QDateTime::currentMSecsSinceEpoch() + 600000}};
    return QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n';
}

// An owner with a command box whose offers go to the handler.
struct OfferOwner
{
    WindowDirectory dir{rootDir(), QStringLiteral("Corvane")};
    cvtest::CommandBox command;
    explicit OfferOwner(OfferHandler handler = {})
    {
        command.publish(&dir, "Corvane");
        if (handler)
            dir.setOfferHandler(command.handle, std::move(handler));
    }
};

// Serves this thread's event loop until every answer is in.
template <typename T>
bool allReady(std::vector<std::future<T>> &futures, int ms = 60000)
{
    return cvtest::spinUntil(
        [&] {
            for (auto &f : futures)
                if (f.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
                    return false;
            return true;
        },
        ms);
}

} // namespace

// Offers from several senders at once, each on its own connection: the
// owner queues each at once (its sender hears so), tells the senders of
// queued offers now and then that they still wait, and answers each with
// its outcome; a sender gone before its offer was queued has it not taken.
TEST(WindowDirectory, AnOfferIsQueuedAtOnceAndAnsweredWithItsOutcome)
{
    OfferOwner copy;
    WindowDirectory &owner = copy.dir;
    const cvtest::CommandBox &command = copy.command;
    const WindowHandle box = command.handle;
    {
        WindowDirectory sender(rootDir(), QStringLiteral("Corvane"));
        EXPECT_EQ(cvtest::fromOtherThread([&] { return sender.offerText(box, "/a.pkg").outcome; }),
                  SendOutcome::NoAnswer)
            << "a window without a handler takes no offer";
    }

    std::vector<std::shared_ptr<Offer>> held;
    owner.setOfferHandler(box, [&held](const std::shared_ptr<Offer> &o) {
        held.push_back(o);
        if (o->text() != "/gone.pkg")
            EXPECT_TRUE(o->queue());
    });
    const QStringList files{"/a.pkg", "/b.pkg", "/c.pkg"};
    std::vector<std::future<OfferAnswer>> answers;
    std::atomic<int> queuedTold{0};
    // Each sender its own directory user, as each start is its own program.
    std::vector<std::unique_ptr<WindowDirectory>> senders;
    for (int i = 0; i < 3; ++i) {
        senders.push_back(std::make_unique<WindowDirectory>(rootDir(), QStringLiteral("Corvane")));
        // The sender itself, not its place in the list, which grows meanwhile.
        answers.push_back(std::async(std::launch::async, [&, i, sender = senders.back().get()] {
            return sender->offerText(box, files[i], 30000, 30000, [&] { ++queuedTold; });
        }));
    }
    // One offers as a start does and hangs up before the owner looks.
    {
        QLocalSocket gone;
        gone.connectToServer(socketOf(box));
        ASSERT_TRUE(gone.waitForConnected(30000));
        gone.write(offerLine(box, "/gone.pkg"));
        ASSERT_TRUE(gone.waitForBytesWritten(30000));
        gone.disconnectFromServer();
    }
    // One reads the answer lines itself: "queued", then "still waiting".
    auto lines = std::async(std::launch::async, [&] {
        QLocalSocket raw;
        raw.connectToServer(socketOf(box));
        QByteArray got;
        if (!raw.waitForConnected(30000))
            return got;
        raw.write(offerLine(box, "/d.pkg"));
        raw.waitForBytesWritten(30000);
        while (got.count('\n') < 2 && raw.waitForReadyRead(60000))
            got += raw.readAll();
        return got;
    });
    ASSERT_TRUE(cvtest::spinUntil([&] { return held.size() == 5 && queuedTold == 3; }));
    ASSERT_TRUE(cvtest::spinUntil([&] { return lines.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(lines.get(), "{\"queued\":true}\n{\"waiting\":true}\n");
    for (const auto &o : held)
        if (o->text() == "/gone.pkg") {
            ASSERT_TRUE(cvtest::spinUntil([&] { return !o->isOpen(); }));
            EXPECT_FALSE(o->queue()) << "its sender has gone";
        }

    // The outcomes: opened, refused with the owner's reason, cancelled.
    for (const auto &o : held) {
        if (o->text() == "/a.pkg")
            o->done();
        else if (o->text() == "/b.pkg")
            o->refuse("This is not\x1b[2J\nthe valid SIS file!");
        else if (o->text() == "/c.pkg")
            o->cancel();
    }
    ASSERT_TRUE(allReady(answers));
    const OfferAnswer a = answers[0].get(), b = answers[1].get(), c = answers[2].get();
    EXPECT_EQ(a.outcome, SendOutcome::Taken);
    EXPECT_TRUE(a.queued);
    EXPECT_EQ(b.outcome, SendOutcome::Refused);
    EXPECT_EQ(b.why, "This is not [2J the valid SIS file!") << "one line, no control characters";
    EXPECT_TRUE(b.queued);
    EXPECT_EQ(c.outcome, SendOutcome::Cancelled);
    EXPECT_TRUE(command.received.isEmpty()) << "the box's text is not touched";

    // An owner that begins to end hands the offers it has not begun back
    // to their senders; the one it deals with gets its own answer.
    held.clear();
    answers.clear();
    for (int i = 0; i < 2; ++i)
        answers.push_back(std::async(std::launch::async, [&, i, sender = senders[i].get()] {
            return sender->offerText(box, files[i], 30000, 30000);
        }));
    ASSERT_TRUE(cvtest::spinUntil([&] { return held.size() == 2; }));
    std::shared_ptr<Offer> begun = held[0]->text() == "/a.pkg" ? held[0] : held[1];
    std::shared_ptr<Offer> waiting = begun == held[0] ? held[1] : held[0];
    begun->begin();
    owner.setEnding(true);
    EXPECT_TRUE(waiting->handedBack());
    EXPECT_FALSE(begun->handedBack());
    begun->done();
    ASSERT_TRUE(allReady(answers));
    EXPECT_EQ(answers[0].get().outcome, SendOutcome::Taken);
    const OfferAnswer back = answers[1].get();
    EXPECT_EQ(back.outcome, SendOutcome::Ending);
    EXPECT_TRUE(back.queued);
}

// A sender waits for a queued offer as long as the owner says it still
// waits; an owner that says nothing for the sender's whole patience counts
// as not answering, the offer having been queued.
TEST(WindowDirectory, ASenderGivesUpOnAQueuedOfferOnlyWhenTheOwnerFallsSilent)
{
    OfferOwner owner([](const std::shared_ptr<Offer> &o) { o->queue(); });
    WindowDirectory sender(rootDir(), QStringLiteral("Corvane"));
    std::atomic<bool> queued{false};
    auto answer = std::async(std::launch::async, [&] {
        return sender.offerText(owner.command.handle, "/a.pkg", 30000, 500, [&] { queued = true; });
    });
    ASSERT_TRUE(cvtest::spinUntil([&] { return queued.load(); }));
    // This thread, the owner's, now serves nothing: the owner is silent.
    const OfferAnswer a = answer.get();
    EXPECT_EQ(a.outcome, SendOutcome::NoAnswer);
    EXPECT_TRUE(a.queued);
}

// Many senders at once while the owner is busy (not looking at its
// socket): each connection waits in the listening queue, and once the
// owner looks each is answered, queued or refused with a reason, none
// left without an answer.
TEST(WindowDirectory, ABurstOfOffersWhileTheOwnerIsBusyIsAnsweredWhole)
{
    std::vector<std::shared_ptr<Offer>> queued;
    constexpr std::size_t kBound = 64;
    OfferOwner owner([&queued](const std::shared_ptr<Offer> &o) {
        if (queued.size() >= kBound)
            o->refuse("too many files are waiting to be opened");
        else if (o->queue())
            queued.push_back(o);
    });
    constexpr int kSenders = 70;
    ASSERT_EQ(cvtest::connectionsTo(QCoreApplication::applicationPid()), 0);
    std::vector<std::unique_ptr<WindowDirectory>> senders;
    std::vector<std::future<OfferAnswer>> answers;
    for (int i = 0; i < kSenders; ++i) {
        senders.push_back(std::make_unique<WindowDirectory>(rootDir(), QStringLiteral("Corvane")));
        // The sender itself, not its place in the list, which grows meanwhile.
        answers.push_back(std::async(std::launch::async, [&, i, sender = senders.back().get()] {
            return sender->offerText(owner.command.handle, QStringLiteral("/%1.pkg").arg(i), 120000, 120000);
        }));
    }
    // Busy until every sender has connected.
    EXPECT_TRUE(cvtest::waitUntil([&] { return cvtest::connectionsTo(QCoreApplication::applicationPid()) == kSenders; }))
        << cvtest::connectionsTo(QCoreApplication::applicationPid());
    ASSERT_TRUE(cvtest::spinUntil([&] { return queued.size() == kBound; }, 120000));
    for (const auto &o : queued)
        o->done();
    ASSERT_TRUE(allReady(answers, 120000));
    int taken = 0, refused = 0;
    for (auto &f : answers) {
        const OfferAnswer a = f.get();
        if (a.outcome == SendOutcome::Taken && a.queued)
            ++taken;
        else if (a.outcome == SendOutcome::Refused && a.why == "too many files are waiting to be opened")
            ++refused;
        else
            ADD_FAILURE() << "outcome " << int(a.outcome) << " " << a.why.toStdString();
    }
    EXPECT_EQ(taken, int(kBound));
    EXPECT_EQ(refused, kSenders - int(kBound));
}

// An entry file is read back from a folder other programs of the user can
// write: one far larger than any our programs write is read as no entry.
TEST(WindowDirectory, AnOversizedEntryIsNoEntry)
{
    const QString root = rootDir();
    WindowDirectory owner(root, QStringLiteral("Corvane"));
    owner.publish({}, WindowRole::Main, "ThunderRT6FormDC", "Corvane", true, nullptr);
    const QString id = owner.instanceId();
    QJsonObject entry = QJsonDocument::fromJson(cvtest::readFile(root + "/" + id + ".entry")).object();
    WindowDirectory reader(root, QStringLiteral("reader"));
    ASSERT_FALSE(reader.findWindow({}, "Corvane").isNull());
    entry.insert("padding", QString(8 * 1024 * 1024, 'x'));
    ASSERT_TRUE(cvtest::writeFile(root + "/" + id + ".entry", QJsonDocument(entry).toJson()));
    EXPECT_TRUE(reader.findWindow({}, "Corvane").isNull());
    EXPECT_TRUE(reader.isRunning(id)) << "its owner still runs";
}

// An entry is read by its own size, not by the bound: under a tight limit
// on the address space (a start with little memory to spare) a small entry
// is still read, where a read of the bound would ask for megabytes at once.
TEST(WindowDirectory, ASmallEntryIsReadUnderATightMemoryLimit)
{
    if (cvtest::kAddressSanitizer)
        GTEST_SKIP() << "the sanitizer's shadow memory takes no bound on the address space";
    const QString root = rootDir();
    WindowDirectory owner(root, QStringLiteral("Corvane"));
    owner.publish({}, WindowRole::Main, "ThunderRT6FormDC", "Corvane", true, nullptr);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        // What the process has mapped now, and three megabytes more.
        qint64 mappedKiB = 0;
        QFile status(QStringLiteral("/proc/self/status"));
        if (status.open(QIODevice::ReadOnly))
            for (const QByteArray &line : status.readAll().split('\n'))
                if (line.startsWith("VmSize:"))
                    mappedKiB = line.mid(7).trimmed().split(' ').first().toLongLong();
        const rlim_t bound = rlim_t(mappedKiB + 3 * 1024) * 1024;
        const struct rlimit limit{bound, bound};
        if (mappedKiB <= 0 || ::setrlimit(RLIMIT_AS, &limit) != 0)
            ::_exit(2);
        try {
            WindowDirectory reader(root, QStringLiteral("reader"));
            ::_exit(reader.findWindow({}, "Corvane").isNull() ? 1 : 0);
        } catch (...) {
            ::_exit(3);   // out of memory
        }
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(WindowDirectory, SocketPathStaysWithinTheLimitForADeepFolder)
{
    const QString deep = cvtest::testDir() + "/" + QString(60, 'd') + "/" + QString(60, 'e');
    QDir().mkpath(deep);
    WindowDirectory sender(deep, QStringLiteral("Corvane"));
    QString socket;
    {
        WindowDirectory owner(deep, QStringLiteral("Corvane"));
        RecordingEndpoint endpoint;
        const WindowHandle box = owner.publish({}, WindowRole::Main, "ThunderRT6TextBox", "", true, &endpoint);
        socket = owner.socketPath();
        ASSERT_FALSE(socket.isEmpty());
        EXPECT_LT(QFile::encodeName(socket).size(), 108);
        EXPECT_FALSE(socket.startsWith(deep));
        EXPECT_TRUE(cvtest::fromOtherThread([&] { return sender.sendSetText(box, "hello"); }));
        EXPECT_EQ(endpoint.current, "hello");
    }
    EXPECT_FALSE(QFile::exists(socket));
}

// The socket's own folder, when the root's path is too long for a socket:
// a folder another local user made first under the old guessable name (or
// one open to others, or a link) is never used nor changed; the folder is
// the user's alone, of a name nobody knew beforehand, and goes with the
// owner.
TEST(WindowDirectory, TheSocketsOwnFolderIsPrivateAndUnguessable)
{
    const QString deep = cvtest::testDir() + "/" + QString(60, 'd') + "/" + QString(60, 'e');
    QDir().mkpath(deep);
    const QString elsewhere = cvtest::testDir() + "/elsewhere";
    QDir().mkpath(elsewhere);
    const QString uid = QString::number(::getuid());
    const QStringList guessable = {QDir::tempPath() + "/cvw-" + uid, "/tmp/cvw-" + uid};
    enum class Kind { Foreign, OpenToOthers, Link };
    for (Kind kind : {Kind::Foreign, Kind::OpenToOthers, Kind::Link}) {
        SCOPED_TRACE(int(kind));
        if (kind == Kind::Foreign && ::getuid() != 0)
            continue;
        // Planted in the test's own temp folder, the first place looked at.
        const QString planted = guessable.first();
        QFile::remove(planted);
        QDir(planted).removeRecursively();
        if (kind == Kind::Link) {
            ASSERT_TRUE(QFile::link(elsewhere, planted));
        } else {
            ASSERT_TRUE(QDir().mkpath(planted));
            const QByteArray p = QFile::encodeName(planted);
            ASSERT_EQ(::chmod(p.constData(), kind == Kind::OpenToOthers ? 0777 : 0700), 0);
            if (kind == Kind::Foreign)
                ASSERT_EQ(::chown(p.constData(), 65534, 65534), 0);
        }

        WindowDirectory sender(deep, QStringLiteral("Corvane"));
        QString socket;
        QString folder;
        {
            WindowDirectory owner(deep, QStringLiteral("Corvane"));
            RecordingEndpoint endpoint;
            const WindowHandle box = owner.publish({}, WindowRole::Main, "ThunderRT6TextBox", "", true, &endpoint);
            socket = owner.socketPath();
            ASSERT_FALSE(socket.isEmpty());
            folder = QFileInfo(socket).path();
            EXPECT_FALSE(guessable.contains(folder)) << folder.toStdString();
            EXPECT_TRUE(folder.startsWith(QDir::tempPath() + "/")) << folder.toStdString();
            struct stat st;
            ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &st), 0);
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            EXPECT_EQ(st.st_uid, ::getuid());
            EXPECT_EQ(st.st_mode & 0777, 0700u);
            EXPECT_TRUE(cvtest::fromOtherThread([&] { return sender.sendSetText(box, "hello"); }));
            EXPECT_EQ(endpoint.current, "hello");
        }
        EXPECT_FALSE(QFileInfo::exists(socket));
        EXPECT_FALSE(QFileInfo::exists(folder));
        // Nothing of someone else's was changed or filled.
        struct stat st;
        ASSERT_EQ(::lstat(QFile::encodeName(planted).constData(), &st), 0);
        if (kind == Kind::OpenToOthers)
            EXPECT_EQ(st.st_mode & 0777, 0777u);
        if (kind == Kind::Foreign)
            EXPECT_EQ(st.st_uid, 65534u);
        EXPECT_TRUE(QDir(elsewhere).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
        QFile::remove(planted);
        QDir(planted).removeRecursively();
    }
}

TEST(WindowDirectory, RootIsPrivateAndNamedAfterTheDisplay)
{
    const QByteArray savedDisplay = qgetenv("DISPLAY");
    const QByteArray savedWayland = qgetenv("WAYLAND_DISPLAY");
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    qunsetenv("WAYLAND_DISPLAY");

    qputenv("DISPLAY", ":0");
    const QString a = WindowDirectory::defaultRoot();
    qputenv("DISPLAY", ":0.0");
    const QString b = WindowDirectory::defaultRoot();
    qputenv("DISPLAY", ":1");
    const QString c = WindowDirectory::defaultRoot();
    EXPECT_FALSE(a.isEmpty());
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_TRUE(a.startsWith(QString::fromUtf8(savedRuntime) + "/"));

    // Without a runtime folder: a private folder below the temp folder.
    qunsetenv("XDG_RUNTIME_DIR");
    const QString fallback = WindowDirectory::defaultRoot();
    ASSERT_FALSE(fallback.isEmpty());
    EXPECT_TRUE(fallback.startsWith(QDir::tempPath() + "/"));
    for (QString dir = fallback; dir != QDir::tempPath(); dir = QFileInfo(dir).path()) {
        struct stat st;
        ASSERT_EQ(::stat(QFile::encodeName(dir).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << dir.toStdString();
    }

    qputenv("XDG_RUNTIME_DIR", savedRuntime);
    savedDisplay.isNull() ? qunsetenv("DISPLAY") : qputenv("DISPLAY", savedDisplay);
    if (!savedWayland.isNull())
        qputenv("WAYLAND_DISPLAY", savedWayland);
}

namespace {

// Whether a folder and every folder up to its base is the user's alone.
void expectPrivateUpTo(const QString &folder, const QString &base)
{
    for (QString dir = folder; dir.size() > base.size(); dir = QFileInfo(dir).path()) {
        struct stat st;
        ASSERT_EQ(::lstat(QFile::encodeName(dir).constData(), &st), 0) << dir.toStdString();
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << dir.toStdString();
        EXPECT_EQ(st.st_uid, ::getuid()) << dir.toStdString();
        EXPECT_EQ(st.st_mode & 0777, 0700u) << dir.toStdString();
    }
}

} // namespace

// A folder another local user made first (or one open to others, or a link)
// is never the robots' folder: the runtime folder and the temp folder's are
// used only when they are the user's own, else one in the user's cache.
TEST(WindowDirectory, AFolderThatIsNotTheUsersOwnIsPassedOver)
{
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QString runtime = QString::fromUtf8(savedRuntime);
    const QString planted = QDir::tempPath() + "/velmoratech-" + QString::number(::getuid());
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    const QString elsewhere = cvtest::testDir() + "/elsewhere";
    QDir().mkpath(elsewhere);
    ::chmod(QFile::encodeName(elsewhere).constData(), 0700);
    const uid_t other = ::getuid() == 0 ? 65534 : ::getuid();

    enum class Kind { Own, OpenToOthers, Foreign, Link };
    const auto plant = [&](const QString &path, Kind kind) {
        QFile::remove(path);
        QDir(path).removeRecursively();
        if (kind == Kind::Link) {
            QFile::link(elsewhere, path);
            return;
        }
        QDir().mkpath(path);
        const QByteArray p = QFile::encodeName(path);
        ::chmod(p.constData(), kind == Kind::OpenToOthers ? 0777 : 0700);
        if (kind == Kind::Foreign)
            EXPECT_EQ(::chown(p.constData(), other, other), 0);
    };
    const struct
    {
        const char *what;
        Kind runtimeKind;   // XDG_RUNTIME_DIR
        Kind tempKind;      // the temp folder's velmoratech-UID
        QString base;       // where the root must be
    } cases[] = {
        {"both the user's own", Kind::Own, Kind::Own, runtime},
        {"runtime open to others", Kind::OpenToOthers, Kind::Own, planted},
        {"runtime a link", Kind::Link, Kind::Own, planted},
        {"runtime foreign, temp open to others", Kind::Foreign, Kind::OpenToOthers, cache + "/velmoratech-runtime"},
        {"runtime foreign, temp foreign", Kind::Foreign, Kind::Foreign, cache + "/velmoratech-runtime"},
        {"runtime foreign, temp a link", Kind::Foreign, Kind::Link, cache + "/velmoratech-runtime"},
    };
    const bool canChown = ::getuid() == 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (!canChown && (c.runtimeKind == Kind::Foreign || c.tempKind == Kind::Foreign))
            continue;
        const QString fakeRuntime = cvtest::testDir() + "/runtime";
        plant(fakeRuntime, c.runtimeKind);
        plant(planted, c.tempKind);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(c.runtimeKind == Kind::Own ? runtime : fakeRuntime));
        const QString root = WindowDirectory::defaultRoot();
        ASSERT_FALSE(root.isEmpty());
        EXPECT_TRUE(root.startsWith(c.base + "/")) << root.toStdString();
        expectPrivateUpTo(root, c.base == runtime ? runtime : QFileInfo(c.base).path());
        // Nothing of someone else's was changed.
        if (c.tempKind == Kind::OpenToOthers)
            EXPECT_EQ(QFileInfo(planted).permissions() & QFile::WriteOther, QFile::WriteOther);
        EXPECT_TRUE(QDir(elsewhere).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    }
    QFile::remove(planted);
    QDir(planted).removeRecursively();
    qputenv("XDG_RUNTIME_DIR", savedRuntime);
}

TEST(WindowDirectory, AnUnusableRootPublishesNothing)
{
    WindowDirectory unusable(QString(), "x");
    EXPECT_TRUE(unusable.publish({}, WindowRole::Main, "c", "t", true, nullptr).isNull());
    EXPECT_TRUE(unusable.findWindow({}, "t").isNull());
}

// A program's claim in the session: one holder at a time, across processes
// too (a forked child tries while the parent holds it), given up only with
// its directory; a link or another's file planted in its place is no claim.
TEST(WindowDirectory, OneHolderOfAClaimUntilItsDirectoryGoes)
{
    const QString root = rootDir();
    auto first = std::make_unique<WindowDirectory>(root, "first");
    WindowDirectory second(root, "second");
    EXPECT_TRUE(first->claim("Corvane"));
    EXPECT_TRUE(first->claim("Corvane")) << "held already";
    EXPECT_FALSE(second.claim("Corvane"));
    EXPECT_TRUE(second.claim("Quillon")) << "another name is another claim";
    const pid_t child = ::fork();
    if (child == 0) {
        // The child inherits nothing of the claim (close-on-exec aside, a
        // lock of its own is refused while the parent holds it).
        const int fd = ::open(QFile::encodeName(root + "/Corvane.claim").constData(), O_RDWR);
        ::_exit(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "another process could take it";
    first.reset();
    EXPECT_TRUE(second.claim("Corvane")) << "free once its holder has gone";

    const QString other = cvtest::testDir() + "/other";
    QDir().mkpath(other);
    QFile::setPermissions(other, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    WindowDirectory plain(other, "plain");
    ASSERT_TRUE(plain.open()) << "the folder itself is usable";
    ASSERT_TRUE(QFile::link(cvtest::testDir() + "/elsewhere", other + "/Corvane.claim"));
    EXPECT_FALSE(WindowDirectory(other, "third").claim("Corvane")) << "a link is no claim";
}
