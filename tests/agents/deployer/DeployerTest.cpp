/*
 * Drives ambrik::Run in process with a verb and a payload source, then checks what it left behind:
 * files under the test's data and cache folders, the stored folder setting, the message boxes and
 * the return code. Some tests feed it the real payloads through payloads::load; the others use
 * FakeSource, whose short texts show which payload landed in which file. Files stay between runs
 * within a test, so several tests depend on the order of their verbs. A ScriptedInteraction has to
 * exist before the run whose boxes it records.
 */
#include "agents/deployer/Deployer.h"
#include "agents/deployer/Payloads.h"

#include "platform/RegistryStore.h"
#include "platform/UserInteraction.h"
#include "PlainUser.h"
#include "ReadOnlyHome.h"
#include "TestSupport.h"

#include <QDir>
#include <QtEndian>
#include <QFileInfo>
#include <QMap>

#include <csignal>
#include <sys/resource.h>

using namespace ambrik;

namespace {

// Payloads of every type, each a distinct text, plus whatever a test sets.
struct FakeSource
{
    // Keys must be upper case, because source() looks up type.toUpper(): an entry stored as "mks1"
    // would not be found.
    QMap<QString, QByteArray> bytes;
    FakeSource()
    {
        // The text carries the type, so a makesis that reads "payload MKS1" tells which of its two
        // payloads was written last.
        for (const Payload &p : PayloadTable())
            bytes[p.type] = "payload " + p.type.toLatin1();
    }
    PayloadSource source() const
    {
        // The function holds a pointer to this object, not a copy of the map. The FakeSource must
        // outlive it, and a change to bytes between two runs is seen by the next one.
        return [this](const QString &type) -> std::optional<QByteArray> {
            auto it = bytes.find(type.toUpper());
            if (it == bytes.end())
                return std::nullopt;
            return *it;
        };
    }
};

// The folder helpers return paths ending in a slash, so a file name can be appended directly;
// where a message names the folder without it, the test chops it off.
QString root() { return cvtest::testDir(); }
QString windowsDir() { return root() + "/data/VelmoraTech/"; }
QString toolDir() { return windowsDir() + "Corvane/bin/"; }
QString tempWork() { return root() + "/cache/VelmoraTech/tmp/Corvane/"; }

// Hidden files are included so that a leftover dot file shows up. Subfolders are not listed, and
// the case-sensitive name order puts "Quillon" before "click.wav" in the expected lists.
QStringList filesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

TEST(Deployer, InitWritesTheCarriedPayloadsWhereTheyBelong)
{
    ScriptedInteraction boxes;
    ambrik::Run(QStringLiteral("init"), payloads::load);
    EXPECT_TRUE(boxes.messages.isEmpty());

    struct Case { QString path; const char *type; };
    const Case cases[] = {
        {toolDir() + "err.wav", "ERRWAV"},     {toolDir() + "excl.wav", "EXCLWAV"},
        {toolDir() + "over.wav", "OVERWAV"},   {toolDir() + "click.wav", "CLICKWAV"},
        {windowsDir() + "cpf.ico", "CPFICO"},  {windowsDir() + "csd.ico", "CSDICO"},
        {windowsDir() + "pkg.ico", "PKGICO"},  {windowsDir() + "sis.ico", "SISICO"},
        {windowsDir() + "sisx.ico", "SISXICO"},
    };
    for (const Case &c : cases) {
        const std::optional<QByteArray> payload = payloads::load(c.type);
        // Stops the test here when a payload is absent, since the next line dereferences the
        // optional.
        ASSERT_TRUE(payload) << c.type;
        EXPECT_EQ(cvtest::readFile(c.path), *payload) << c.path.toStdString();
        // Sounds and icons are plain data and must not get the execute bit that the tools get.
        EXPECT_FALSE(QFileInfo(c.path).isExecutable()) << c.path.toStdString();
    }
    // Payloads not built yet are skipped without a word.
    EXPECT_EQ(filesIn(toolDir()), QStringList({"Quillon", "click.wav", "err.wav", "excl.wav", "over.wav"}));
    // init puts makekeys in the temp work folder but not Trovik, which has a verb of its own.
    EXPECT_EQ(filesIn(tempWork()), QStringList({"makekeys"}));
    EXPECT_EQ(AppSettings::GetSetting("Corvane", "dir", "folder"), windowsDir() + "Corvane/");
}

TEST(Deployer, PayloadsAreWellFormed)
{
    for (const char *ico : {"CPFICO", "CSDICO", "PKGICO", "SISICO", "SISXICO", "CV"}) {
        const QByteArray b = payloads::load(ico).value_or(QByteArray());
        // An icon file starts with a 6-byte header; the size is asserted first so that reading
        // b[4] stays inside the data.
        ASSERT_GE(b.size(), 6) << ico;
        // The length is given because the text begins with a zero byte and would otherwise end at
        // once. These bytes are the reserved word 0 and the type 1, an icon.
        EXPECT_EQ(b.left(4), QByteArray("\0\0\1\0", 4)) << ico;
        EXPECT_GE(quint8(b[4]), 1) << ico;
    }
    for (const char *wav : {"ERRWAV", "EXCLWAV", "OVERWAV", "CLICKWAV"}) {
        const QByteArray b = payloads::load(wav).value_or(QByteArray());
        ASSERT_GT(b.size(), 44) << wav;
        EXPECT_EQ(b.left(4), "RIFF");
        EXPECT_EQ(b.mid(8, 8), "WAVEfmt ");
        // The RIFF size leaves out its own first 8 bytes, and the data size at offset 40 leaves
        // out the 44-byte header: a file of 1044 bytes must state 1036 and 1000.
        EXPECT_EQ(qFromLittleEndian<quint32>(b.constData() + 4), quint32(b.size() - 8)) << wav;
        EXPECT_EQ(qFromLittleEndian<quint32>(b.constData() + 40), quint32(b.size() - 44)) << wav;
    }
    const QByteArray splash = payloads::load("splash").value_or(QByteArray());
    ASSERT_GT(splash.size(), 24);
    EXPECT_EQ(splash.left(8), QByteArray("\x89PNG\r\n\x1a\n"));
    // In a PNG the width is at offset 16 and the height at 20, both big-endian, hence the check
    // for more than 24 bytes above.
    EXPECT_EQ(qFromBigEndian<quint32>(splash.constData() + 16), 396u);
    EXPECT_EQ(qFromBigEndian<quint32>(splash.constData() + 20), 298u);
    // An unknown or empty name gives no value at all, which a caller can tell from a payload of
    // zero bytes.
    EXPECT_EQ(payloads::load("nothing"), std::nullopt);
    EXPECT_EQ(payloads::load(""), std::nullopt);
}

TEST(Deployer, VerbsCompareWholeAndWithoutCase)
{
    struct Case { const char *text; Verb verb; };
    const Case cases[] = {
        {"init", Verb::Init},           {"INIT", Verb::Init},         {"Verify1", Verb::Verify1},
        {"VERIFY2", Verb::Verify2},     {"trovik", Verb::Trovik},     {"Trovik", Verb::Trovik},
        {"", Verb::Unrecognised},       {"ini", Verb::Unrecognised},  {"init ", Verb::Unrecognised},
        {"init now", Verb::Unrecognised}, {"verify", Verb::Unrecognised}, {"verify3", Verb::Unrecognised},
        {"foo", Verb::Unrecognised},
    };
    // Neither a prefix ("ini") nor a trailing space ("init ") matches; only letter case is
    // ignored.
    for (const Case &c : cases)
        EXPECT_EQ(ParseVerb(QString::fromLatin1(c.text)), c.verb) << '"' << c.text << '"';

    // Any other text, an empty one too, still makes the folders and the setting first.
    for (const char *text : {"", "foo"}) {
        // A new recorder for each text, so the count of 1 covers this run alone.
        ScriptedInteraction boxes;
        // The temporary FakeSource lives until the end of this statement, so the pointer inside
        // its source stays valid for the whole run.
        ambrik::Run(QString::fromLatin1(text), FakeSource().source());
        ASSERT_EQ(boxes.messages.size(), 1);
        EXPECT_EQ(boxes.messages[0].text, QStringLiteral("Unrecognised command"));
        EXPECT_EQ(boxes.messages[0].title, QStringLiteral("Ambrik"));
        EXPECT_EQ(boxes.messages[0].icon, MsgIcon::Exclamation);
        EXPECT_EQ(boxes.messages[0].buttons, MsgButtons::Ok);
        EXPECT_TRUE(QFileInfo(toolDir()).isDir());
        EXPECT_TRUE(QFileInfo(tempWork()).isDir());
        EXPECT_EQ(AppSettings::GetSetting("Corvane", "dir", "folder"), windowsDir() + "Corvane/");
    }
}

TEST(Deployer, LastVerifyDecidesWhichMakesisStays)
{
    FakeSource fake;
    ScriptedInteraction boxes;
    ambrik::Run("verify1", fake.source());
    ambrik::Run("verify2", fake.source());
    // Both formats share the one path makesis: verify1 fills it from MKS, verify2 from MKS1, and
    // each run replaces what the other left.
    EXPECT_EQ(cvtest::readFile(toolDir() + "makesis"), "payload MKS1");
    ambrik::Run("VERIFY1", fake.source());
    EXPECT_EQ(cvtest::readFile(toolDir() + "makesis"), "payload MKS");
    EXPECT_EQ(cvtest::readFile(toolDir() + "signsis"), "payload SS");
    EXPECT_EQ(cvtest::readFile(tempWork() + "makekeys"), "payload MKK");
    EXPECT_TRUE(QFileInfo(toolDir() + "makesis").isExecutable());
    EXPECT_TRUE(QFileInfo(tempWork() + "makekeys").isExecutable());
    EXPECT_FALSE(QFile::exists(tempWork() + "Trovik"));
    ambrik::Run("Trovik", fake.source());
    EXPECT_EQ(cvtest::readFile(tempWork() + "Trovik"), "payload TROVIK");
    EXPECT_TRUE(boxes.messages.isEmpty());
}

TEST(Deployer, RewritingNeverLeavesAStaleTail)
{
    // makekeys and Trovik were once written over in place, so an older,
    // longer file kept its tail; now every target ends up exactly the payload.
    FakeSource fake;
    ScriptedInteraction boxes;
    // "payload MKK" is 11 bytes, so writing over these 5000 without truncating would leave 4989
    // old ones behind it.
    ASSERT_TRUE(cvtest::writeFile(tempWork() + "makekeys", QByteArray(5000, 'x')));
    ASSERT_TRUE(cvtest::writeFile(tempWork() + "Trovik", QByteArray(5000, 'y')));
    ASSERT_TRUE(cvtest::writeFile(toolDir() + "err.wav", QByteArray(90000, 'z')));
    ambrik::Run("init", fake.source());
    ambrik::Run("trovik", fake.source());
    EXPECT_EQ(cvtest::readFile(tempWork() + "makekeys"), "payload MKK");
    EXPECT_EQ(cvtest::readFile(tempWork() + "Trovik"), "payload TROVIK");
    EXPECT_EQ(cvtest::readFile(toolDir() + "err.wav"), "payload ERRWAV");
    // A second run leaves the same files, and no temporary file anywhere.
    ambrik::Run("init", fake.source());
    EXPECT_EQ(cvtest::readFile(toolDir() + "Quillon"), "payload QUILLON");
    for (const QString &dir : {windowsDir(), toolDir(), tempWork()})
        for (const QString &name : filesIn(dir))
            EXPECT_FALSE(name.startsWith('.')) << name.toStdString();
}

TEST(Deployer, InitStopsAtTheFirstTargetItCannotWrite)
{
    FakeSource fake;
    ScriptedInteraction boxes;
    // A folder where Quillon belongs cannot be replaced by a file.
    ASSERT_TRUE(QDir().mkpath(toolDir() + "Quillon"));
    ambrik::Run("init", fake.source());
    ASSERT_EQ(boxes.messages.size(), 1);
    // The box's own words, then the file and the system's reason.
    EXPECT_EQ(boxes.messages[0].text, QStringLiteral("Corvane Init() process::Error_Msg : Loading failed\r\nCannot write ")
                                          + toolDir() + "Quillon: it is a folder");
    EXPECT_EQ(boxes.messages[0].icon, MsgIcon::None);
    EXPECT_EQ(boxes.messages[0].title, QStringLiteral("Ambrik"));
    // The four sounds are written before Quillon and the icons after it, so the sounds are there
    // and cpf.ico is not.
    EXPECT_EQ(cvtest::readFile(toolDir() + "click.wav"), "payload CLICKWAV");
    EXPECT_FALSE(QFile::exists(windowsDir() + "cpf.ico"));
    EXPECT_EQ(filesIn(toolDir()), QStringList({"click.wav", "err.wav", "excl.wav", "over.wav"}));
}

// At Corvane's start Ambrik's init said "Corvane Init() process::Error_Msg :
// Loading failed" and "there is no safe temp folder to write to", naming no
// folder, after the start's own box. A folder it cannot make is named with
// why; and when the start's box names it already (a home that takes
// nothing), the init ends with status 1 and shows no second box.
TEST(Deployer, AFolderThatCannotBeMadeIsNamedOnceAtTheStart)
{
    FakeSource fake;
    const QString init = QStringLiteral("Corvane Init() process::Error_Msg : Loading failed\r\n");
    {
        cvtest::ReadOnlyHome home;
        ASSERT_TRUE(home.made());
        // This is the condition for the silent init below: the start already has a notice to show
        // about this home.
        ASSERT_FALSE(RegistryStore::currentUser().startNotice("Corvane").isEmpty());
        ScriptedInteraction boxes;
        EXPECT_EQ(ambrik::Run("init", fake.source()), 1);
        EXPECT_TRUE(boxes.messages.isEmpty()) << qPrintable(boxes.messages.value(0).text);
        // Not at a start: a build's verify says it, naming the folder.
        EXPECT_EQ(ambrik::Run("verify1", fake.source()), 1);
        ASSERT_EQ(boxes.messages.size(), 1);
        EXPECT_EQ(boxes.messages[0].text, "Corvane Resource() process::Error_Msg : Loading failed\r\nThe folder "
                                              + home.path() + "/.cache/VelmoraTech/tmp cannot be made: Permission denied");
    }
    // The settings can be kept, the tools' folder cannot be made: the
    // start said nothing, so the init names it.
    QDir(windowsDir()).removeRecursively();
    const QString data = root() + "/data";
    ASSERT_TRUE(QDir().mkpath(data));
    // Without the write bit the folder can be entered but nothing can be created in it. Root is
    // not held back by these bits, so the part below needs an ordinary user.
    ASSERT_TRUE(QFile::setPermissions(data, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    {
        cvtest::PlainUser plain;
        ScriptedInteraction boxes;
        ASSERT_EQ(RegistryStore::currentUser().startNotice("Corvane"), "");
        EXPECT_EQ(ambrik::Run("init", fake.source()), 1);
        ASSERT_EQ(boxes.messages.size(), 1);
        EXPECT_EQ(boxes.messages[0].text,
                  init + "The folder " + toolDir().chopped(1) + " cannot be made: Permission denied");
    }
    QFile::setPermissions(data, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST(Deployer, AFailedVerifyLeavesNoToolOfTheOtherFormat)
{
    FakeSource fake;
    ScriptedInteraction boxes;
    ambrik::Run("verify1", fake.source());
    ASSERT_EQ(cvtest::readFile(toolDir() + "makesis"), "payload MKS");
    const QByteArray before = cvtest::readFile(tempWork() + "makekeys");

    // The next makesis cannot be written whole: a file-size limit cuts the
    // write short after makekeys and signsis are done.
    fake.bytes["MKS1"] = QByteArray(64 * 1024, 'n');
    // By default SIGXFSZ kills the process that passes the limit. Ignored, it lets the write fail
    // with "File too large", which Run can then report.
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit old;
    ::getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit small = old;
    // Only the soft limit drops, so the process may raise it again afterwards. The short texts for
    // makekeys and signsis fit within 4096 bytes; the 64 KiB makesis does not.
    small.rlim_cur = 4096;
    ::setrlimit(RLIMIT_FSIZE, &small);
    // The result is kept and the limit restored before anything is checked, so the test's own
    // output is not cut by it.
    const int rc = ambrik::Run("verify2", fake.source());
    ::setrlimit(RLIMIT_FSIZE, &old);

    EXPECT_EQ(rc, 1) << "a failed write ends the agent with an error";
    ASSERT_EQ(boxes.messages.size(), 1);
    EXPECT_EQ(boxes.messages[0].text, QStringLiteral("Corvane Resource() process::Error_Msg : Loading failed\r\nCannot write ")
                                          + toolDir() + "makesis: File too large");
    // The makesis from verify1 must be gone too: left in place, it would stand beside the signsis
    // of the other format.
    EXPECT_FALSE(QFile::exists(toolDir() + "makesis"));
    EXPECT_EQ(cvtest::readFile(toolDir() + "signsis"), "payload SS");
    EXPECT_EQ(cvtest::readFile(tempWork() + "makekeys"), before);
    EXPECT_EQ(filesIn(toolDir()), QStringList({"signsis"}));

    // A failed Trovik write says nothing; an in-place target keeps its old file.
    ASSERT_TRUE(cvtest::writeFile(tempWork() + "Trovik", "old"));
    fake.bytes["TROVIK"] = QByteArray(64 * 1024, 't');
    ::setrlimit(RLIMIT_FSIZE, &small);
    ambrik::Run("Trovik", fake.source());
    ::setrlimit(RLIMIT_FSIZE, &old);
    // Still the one box from the failed verify2 above.
    EXPECT_EQ(boxes.messages.size(), 1);
    EXPECT_EQ(cvtest::readFile(tempWork() + "Trovik"), "old");
}

TEST(Deployer, VerifyWritesTheBuiltToolStandIns)
{
    struct Case { const char *verb; const char *file; const char *built; bool tempWork; };
    const Case cases[] = {
        {"verify2", "signsis", "signsis", false},
        {"verify2", "makekeys", "makekeys", true},
        {"verify2", "makesis", "makesis-sisx", false},
        {"verify1", "makesis", "makesis-legacy", false},
    };
    // Each row is checked right after its own run, because the last two rows write different
    // programs to the same makesis path.
    for (const Case &c : cases) {
        ambrik::Run(QLatin1String(c.verb), payloads::load);
        const QString written = (c.tempWork ? tempWork() : toolDir()) + QLatin1String(c.file);
        const QByteArray built = cvtest::readFile(cvtest::binDir() + QLatin1Char('/') + QLatin1String(c.built));
        // Two empty results would compare equal, so the built program must have content before the
        // comparison means anything.
        ASSERT_FALSE(built.isEmpty()) << c.built;
        EXPECT_EQ(cvtest::readFile(written), built) << c.built;
        EXPECT_TRUE(QFileInfo(written).isExecutable()) << c.file;
    }
}
