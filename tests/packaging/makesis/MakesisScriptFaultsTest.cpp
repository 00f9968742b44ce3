// makesis on scripts and inputs that once built a wrong package or ended
// in an abort: condition blocks that do not balance, a key that is not the
// certificate's, sources larger than the format or the memory holds,
// inputs that are no regular files, counts past the readers' bounds, and
// embedded files our own readers refuse.
#include "HeldFolder.h"
#include "MakesisSupport.h"

#include "RefusedLineCases.h"
#include "TestKeys.h"
#include "TestSupport.h"
#include "sis/sisx/SisxCodec.h"
#include "sis/sisx/writer/SisxWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <cstdio>
#include <functional>

#include <sys/stat.h>
#include <sys/time.h>

using namespace mktest;

namespace {

const char *const kHeader = "&EN\r\n#{\"App\"},(0x10203040),1,0,0\r\n";
const QString kFile = QStringLiteral("\"a.txt\"-\"!:\\a.txt\"\r\n");

QString lines(std::initializer_list<const char *> words)
{
    QString s;
    for (const char *w : words)
        s += w == nullptr ? kFile : QString::fromLatin1(w) + QStringLiteral("\r\n");
    return s;
}

// A sparse file of the size (no disk blocks behind it).
bool sparseFile(const QString &path, qint64 size)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.resize(size);
}

} // namespace

// Every ELSEIF, ELSE and ENDIF stands in a block an IF opened, and every
// IF is closed: otherwise the statements after the fault would stand in or
// out of a condition the script did not mean. Both builders refuse by one
// rule, at the line that breaks it.
TEST(MakesisScriptFaults, UnbalancedConditionBlocksAreRefusedAtTheirLine)
{
    struct Case { QString body; int line; const char *message; };
    const Case cases[] = {
        {lines({"ELSE", nullptr, "ENDIF"}), 3, "ELSE without IF"},
        {lines({"ELSEIF 1", nullptr, "ENDIF"}), 3, "ELSEIF without IF"},
        {lines({nullptr, "ENDIF", nullptr}), 4, "ENDIF without IF"},
        {lines({"IF 1", nullptr, "ENDIF", "ENDIF"}), 6, "ENDIF without IF"},
        {lines({"IF 1", nullptr}), 3, "IF without ENDIF"},
        {lines({"IF 1", "IF 2", nullptr, "ENDIF", nullptr}), 3, "IF without ENDIF"},
        {lines({"IF 1", nullptr, "ELSE", nullptr, "ELSEIF 2", nullptr, "ENDIF"}), 7, "ELSEIF after the block's ELSE"},
        {lines({"IF 1", nullptr, "ELSE", nullptr, "ELSE", nullptr, "ENDIF"}), 7, "ELSE after the block's ELSE"},
    };
    for (int platform : {0, 1}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(QStringLiteral("platform %1:\n%2").arg(platform).arg(c.body).toStdString());
            const makesis::BuildOutput out = buildWithStandIns(QString::fromLatin1(kHeader) + c.body, platform);
            ASSERT_FALSE(out.errors.empty()) << "built";
            EXPECT_EQ(out.errors.front().line, c.line);
            EXPECT_EQ(out.errors.front().message, QLatin1String(c.message));
            EXPECT_TRUE(out.sis.isEmpty());
        }
        // Blocks that balance, nested and with every part, build as before.
        const QString balanced = lines({"IF 1", "IF 2", nullptr, "ELSEIF 3", nullptr, "ENDIF", "ELSEIF 4", nullptr,
                                        "ELSE", nullptr, "ENDIF", nullptr});
        const makesis::BuildOutput out = buildWithStandIns(QString::fromLatin1(kHeader) + balanced, platform);
        ASSERT_TRUE(out.errors.empty()) << qPrintable(out.errors.front().message);
        EXPECT_FALSE(rebuiltScript(out.sis, platform).isEmpty());
    }
}

// A line no statement begins is the one error: the lines after it are
// judged as they stand, whatever words it holds (an "endif" that ends no
// block, an "if" or "else" that opens or splits none), after a statement
// of any kind and wherever a block puts it; the same script without it
// builds. The open's own table of such lines.
TEST(MakesisScriptFaults, ALineNoStatementBeginsIsTheOnlyLineNamed)
{
    const QString notUnderstood = QStringLiteral("this line is no statement makesis understands");
    const QString head = "&EN\r\n#{\"Pkg\"},(0xE0000001),1,0,0\r\n!({\"o1\"},{\"o2\"})\r\n";
    for (const cvtest::RefusedLineCase &c : cvtest::refusedLineCases()) {
        SCOPED_TRACE(c.name.toStdString());
        const QString script = head + c.text;
        const int line = int(script.left(script.indexOf(c.refused)).count(QStringLiteral("\r\n"))) + 1;
        const makesis::BuildOutput out = buildWithStandIns(script, 1);
        QStringList errors;
        for (const makesis::BuildError &e : out.errors)
            errors << QStringLiteral("%1: %2").arg(e.line).arg(e.message);
        EXPECT_EQ(errors, QStringList{QStringLiteral("%1: ").arg(line) + notUnderstood});
        const makesis::BuildOutput without = buildWithStandIns(head + c.kept, 1);
        EXPECT_TRUE(without.errors.empty()) << qPrintable(without.errors.front().message);
    }

    // Through both programs: "endif" among the words of a line in an ELSE,
    // a nested block with its own ELSE after it.
    const QString dir = workDir();
    const QString script = lines({"!({\"Opt\"})", "IF option1", nullptr, "ELSE", "junk holding endif here",
                                  "IF MachineUID=0x1", nullptr, "ELSE", nullptr, "ENDIF", "ENDIF", nullptr});
    cvtest::writeFile(dir + "junk.pkg", (QString::fromLatin1(kHeader) + script).toLatin1());
    cvtest::writeFile(dir + "a.txt", "a");
    for (int platform : {0, 1}) {
        const ToolRun r = run(platform, {"junk.pkg", "junk.sis"}, dir);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.lines(), (QStringList{"Processing junk.pkg...", "junk.pkg(7) : error: " + notUnderstood}));
    }
}

// The lines makesis names are the lines the open names, whatever their
// number: past a thousand refused lines as below it, a refused line before
// valid statements is named and those statements are not.
TEST(MakesisScriptFaults, TheLinesNamedAreTheOpensAtEveryCount)
{
    const QString valid = "#{\"Pkg\"},(0xE0000001),1,0,0\r\n%{\"V\"}\r\n:\"V\"\r\n\"a.txt\"-\"!:\\a.txt\"\r\n";
    for (int junk : {999, 1001, 3000}) {
        SCOPED_TRACE(junk);
        QString script = "&\r\n" + valid;
        for (int k = 1; k <= junk; ++k)
            script += QStringLiteral("junk%1\r\n").arg(k);
        const makesis::BuildOutput out = buildWithStandIns(script, 1);
        EXPECT_EQ(out.errorCount, std::size_t(junk) + 1);
        ASSERT_EQ(out.errors.size(), std::min(std::size_t(junk) + 1, makesis::kMaxKeptErrors));
        EXPECT_EQ(out.errors.front().line, 1);
        for (std::size_t k = 1; k < out.errors.size(); ++k)
            EXPECT_EQ(out.errors[k].line, int(k) + 5);
    }
}

// An older-format signature made with a key that is not the certificate's
// fails every check against the certificate the block carries: the pair is
// checked before anything is signed.
TEST(MakesisScriptFaults, OlderFormatRefusesAKeyThatIsNotTheCertificates)
{
    const QString dir = workDir();
    cvtest::writeFile(dir + "a.txt", "a");
    cvtest::makeKeyFiles(dir, "rsa", cvtest::KeyKind::Rsa, "Rsa");
    cvtest::makeKeyFiles(dir, "dsa", cvtest::KeyKind::Dsa, "Dsa");
    writeKeyPair(dir + "other.key", dir + "other.cer", QByteArray());
    struct Case { const char *key, *cert; int code; };
    const Case cases[] = {
        {"rsa.key", "dsa.cer", 1},
        {"dsa.key", "rsa.cer", 1},
        {"other.key", "rsa.cer", 1},
        {"rsa.key", "rsa.cer", 0},
        {"dsa.key", "dsa.cer", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.key) + " with " + c.cert);
        cvtest::writeFile(dir + "app.pkg", QByteArray(kHeader) + kFile.toLatin1()
                                                + QStringLiteral("*\"%1\",\"%2\"\r\n").arg(c.key, c.cert).toLatin1());
        QFile::remove(dir + "out.sis");
        const ToolRun r = run(0, {"app.pkg", "out.sis"}, dir, "");
        EXPECT_EQ(r.exitCode, c.code) << qPrintable(r.out + r.err);
        EXPECT_EQ(QFileInfo::exists(dir + "out.sis"), c.code == 0);
        if (c.code != 0) {
            EXPECT_TRUE(r.out.contains(QStringLiteral("app.pkg(4) : error: the key %1%2 does not match the certificate %1%3")
                                           .arg(dir, c.key, c.cert)))
                << qPrintable(r.out);
        }
    }
}

// The key and certificate of a signature line are read as one pair: a pair
// a kill split between its two renames is put whole before either is read,
// and the package is signed with it.
TEST(MakesisScriptFaults, OlderFormatPutsASplitPairWholeBeforeItSigns)
{
    const QString dir = workDir();
    cvtest::writeFile(dir + "a.txt", "a");
    QDir().mkpath(dir + "k");
    const cvtest::KeyFiles old = cvtest::makeKeyFiles(dir + "k", "my", cvtest::KeyKind::Rsa, "Old");
    const cvtest::KeyFiles other = cvtest::makeKeyFiles(dir, "other", cvtest::KeyKind::Dsa, "Other");
    const QByteArray oldKey = cvtest::readFile(old.key);
    ASSERT_TRUE(cvtest::splitPairByKill(old.key, old.cert, cvtest::readFile(other.key), cvtest::readFile(other.cert)));
    cvtest::writeFile(dir + "app.pkg", QByteArray(kHeader) + kFile.toLatin1() + "*\"k/my.key\",\"k/my.cer\"\r\n");
    const ToolRun r = run(0, {"app.pkg", "out.sis"}, dir, "");
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.out + r.err);
    EXPECT_TRUE(r.err.contains("was undone")) << qPrintable(r.err);
    EXPECT_TRUE(QFileInfo::exists(dir + "out.sis"));
    EXPECT_EQ(cvtest::readFile(old.key), oldKey);
    EXPECT_EQ(QDir(dir + "k").entryList({".cv*"}, QDir::Files | QDir::Hidden), QStringList());
}

// The older format's signing reads a pair in a shared folder (1777)
// without waiting for another user's lock on the folder.
TEST(MakesisScriptFaults, OlderFormatSigningIsHeldOffByNoOtherUsersLock)
{
    const QString dir = workDir();
    cvtest::writeFile(dir + "a.txt", "a");
    QDir().mkpath(dir + "k");
    ASSERT_EQ(::chmod(QFile::encodeName(dir + "k").constData(), 01777), 0);
    cvtest::makeKeyFiles(dir + "k", "my", cvtest::KeyKind::Rsa, "Shared");
    cvtest::HeldFolder other = cvtest::HeldFolder::byAnotherUser(dir + "k");
    if (!other.held())
        GTEST_SKIP() << "only root can act as another user";
    cvtest::writeFile(dir + "app.pkg", QByteArray(kHeader) + kFile.toLatin1() + "*\"k/my.key\",\"k/my.cer\"\r\n");
    const ToolRun r = run(0, {"app.pkg", "out.sis"}, dir, "");
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.out + r.err);
    EXPECT_FALSE(r.err.contains("waiting")) << qPrintable(r.err);
    EXPECT_TRUE(QFileInfo::exists(dir + "out.sis"));
}

// The older format stores each file's length, its offset and the space
// installed in 32-bit fields: a source, or all of them together, past 4 GiB
// is refused with its line before it is read. A Symbian 9 build takes them.
TEST(MakesisScriptFaults, SourcesPastTheOlderFormatsFieldsAreRefusedBeforeTheyAreRead)
{
    constexpr qint64 kGiB = qint64(1) << 30;
    const QString script = QString::fromLatin1(kHeader) + QStringLiteral("\"a.bin\"-\"!:\\a.bin\"\r\n")
                           + QStringLiteral("\"b.bin\"-\"!:\\b.bin\"\r\n");
    struct Case { qint64 a, b; int line; const char *message; };
    const Case cases[] = {
        {4 * kGiB + 4096, 1, 3, "the source file \"a.bin\" is larger than an older-format package holds (4 GiB)"},
        {3 * kGiB, 2 * kGiB, 4, "the files of the package are larger together than an older-format package holds (4 GiB)"},
        {4 * kGiB - 2, 1, 0, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.a);
        for (int platform : {0, 1}) {
            QStringList read;
            makesis::BuildInput in;
            in.text = script;
            in.pkgFolder = QStringLiteral("/pkg");
            in.targetPlatform = platform;
            in.fileSize = [&](const QString &path) { return path.endsWith("a.bin") ? c.a : c.b; };
            in.readFile = [&](const QString &path) {
                read << path;
                return std::optional<QByteArray>("x");
            };
            const makesis::BuildOutput out = makesis::buildPackage(in);
            if (platform == 1 || !c.message) {
                EXPECT_TRUE(out.errors.empty()) << qPrintable(out.errors.front().message);
                continue;
            }
            ASSERT_EQ(out.errors.size(), 1u);
            EXPECT_EQ(out.errors.front().line, c.line);
            EXPECT_EQ(out.errors.front().message, QLatin1String(c.message));
            EXPECT_FALSE(read.contains(c.line == 3 ? "/pkg/a.bin" : "/pkg/b.bin")) << "the file past the bound is not read";
        }
    }
}

// A source changed while makesis reads it (cut, grown, written over in
// place, replaced by a rename), or between the two reads of a source the
// script names twice, is refused with its line and name in both formats:
// no part of a file is packed as the file, nor two versions of one file.
// A source left alone builds.
TEST(MakesisScriptFaults, ASourceChangedWhileItIsReadIsRefused)
{
    const QString dir = workDir();
    const QString source = dir + "a.bin";
    const QByteArray original(200000, 'a');
    // The source as the user left it, written a while ago: a write now
    // gives it another modification time.
    const auto writeSource = [&](const QString &path, const QByteArray &bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
        f.close();
        const struct timeval old[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(::utimes(QFile::encodeName(path).constData(), old), 0);
    };
    using Change = std::function<void(const QString &)>;
    const Change cut = [](const QString &path) { ASSERT_TRUE(QFile::resize(path, 50000)); };
    const Change grow = [](const QString &path) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::Append) && f.write(QByteArray(5000, 'b')) == 5000);
    };
    const Change overwrite = [](const QString &path) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite) && f.write(QByteArray(1000, 'w')) == 1000);
    };
    const Change rename = [&](const QString &path) {
        writeSource(path + ".new", QByteArray(200000, 'r'));
        ASSERT_EQ(std::rename(QFile::encodeName(path + ".new").constData(), QFile::encodeName(path).constData()), 0);
    };
    const QString once = QString::fromLatin1(kHeader) + QStringLiteral("\"a.bin\"-\"!:\\a.bin\"\r\n");
    const QString twice = once + QStringLiteral("\"a.bin\"-\"!:\\b.bin\"\r\n");
    const struct {
        const char *name;
        QString script;
        Change whileRead, betweenReads;
        int line; // 0: the package builds
    } cases[] = {
        {"left alone", twice, nullptr, nullptr, 0},
        {"cut while read", once, cut, nullptr, 3},
        {"grown while read", once, grow, nullptr, 3},
        {"written over while read", once, overwrite, nullptr, 3},
        {"replaced by a rename while read", once, rename, nullptr, 3},
        {"grown between its two reads", twice, nullptr, grow, 4},
        {"replaced between its two reads", twice, nullptr, rename, 4},
    };
    for (const auto &c : cases) {
        for (int platform : {0, 1}) {
            SCOPED_TRACE(QStringLiteral("platform %1: %2").arg(platform).arg(c.name).toStdString());
            writeSource(source, original);
            makesis::BuildInput in;
            in.text = c.script;
            in.pkgFolder = dir;
            in.targetPlatform = platform;
            int held = 0;
            in.whileReading = [&](const QString &path) {
                EXPECT_EQ(path, source);
                if (c.whileRead && held++ == 0)
                    c.whileRead(path);
            };
            in.progress = [&](int n, int) {
                if (c.betweenReads && n == 1)
                    c.betweenReads(source);
            };
            const makesis::BuildOutput out = makesis::buildPackage(in);
            if (c.line == 0) {
                EXPECT_TRUE(out.errors.empty()) << qPrintable(out.errors.front().message);
                EXPECT_EQ(out.fileCount, 2);
                continue;
            }
            EXPECT_EQ(out.errors.size(), 1u);
            if (!out.errors.empty()) {
                EXPECT_EQ(out.errors.front().line, c.line);
                EXPECT_EQ(out.errors.front().message, QStringLiteral("source changed while read: \"a.bin\""));
            }
            EXPECT_TRUE(out.sis.isEmpty());
        }
    }
}

// Named as the PKG file or as a source, a pipe, a device, a folder or a
// sparse file of gigabytes ends the run with a message and a failure: no
// wait, no abort, in an address space of 2 GB.
TEST(MakesisScriptFaults, InputsThatAreNoRegularFilesOrPastTheMemoryEndWithAMessage)
{
    const QString dir = workDir();
    cvtest::writeFile(dir + "a.txt", "a");
    cvtest::makeKeyFiles(dir, "rsa", cvtest::KeyKind::Rsa, "Rsa");
    QFile::remove(dir + "fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir + "fifo").constData(), 0600), 0);
    QDir().mkpath(dir + "folder");
    ASSERT_TRUE(sparseFile(dir + "big.bin", 3 * (qint64(1) << 30)));
    ASSERT_TRUE(sparseFile(dir + "huge.bin", (qint64(4) << 30) + 4096));
    const QString inputs[] = {dir + "fifo", QStringLiteral("/dev/zero"), dir + "folder", dir + "big.bin",
                              dir + "huge.bin"};
    for (int platform : {0, 1}) {
        for (const QString &input : inputs) {
            SCOPED_TRACE(QStringLiteral("platform %1: %2").arg(platform).arg(input).toStdString());
            QFile::remove(dir + "out.sis");
            const ToolRun asPkg = runBounded(platform, {input, "out.sis"}, dir);
            EXPECT_EQ(asPkg.exitCode, 1) << qPrintable(asPkg.out + asPkg.err);
            EXPECT_FALSE(asPkg.err.isEmpty());
            // A sparse source the format's fields hold (3 GiB in both, 4 GiB
            // and more in Symbian 9's) is refused by the memory bound alone:
            // without one it builds.
            const bool formatHoldsIt = input.endsWith(QLatin1String("big.bin"))
                || (platform == 1 && input.endsWith(QLatin1String("huge.bin")));
            if (addressSpaceIsBounded() || !formatHoldsIt) {
                cvtest::writeFile(dir + "app.pkg", QByteArray(kHeader) + "\"" + input.toUtf8() + "\"-\"!:\\a.bin\"\r\n");
                const ToolRun asSource = runBounded(platform, {"app.pkg", "out.sis"}, dir);
                EXPECT_EQ(asSource.exitCode, 1) << qPrintable(asSource.out + asSource.err);
                EXPECT_TRUE(asSource.out.contains("app.pkg(3) : error: ")) << qPrintable(asSource.out);
                EXPECT_FALSE(QFileInfo::exists(dir + "out.sis"));
            }
            if (platform == 1)
                continue;
            // The key and the certificate of an older-format signature line.
            for (const QString &line : {QStringLiteral("*\"%1\",\"rsa.cer\"\r\n").arg(input),
                                        QStringLiteral("*\"rsa.key\",\"%1\"\r\n").arg(input)}) {
                cvtest::writeFile(dir + "app.pkg", QByteArray(kHeader) + kFile.toLatin1() + line.toUtf8());
                const ToolRun asKey = runBounded(0, {"app.pkg", "out.sis"}, dir);
                EXPECT_EQ(asKey.exitCode, 1) << qPrintable(line + asKey.out + asKey.err);
                EXPECT_TRUE(asKey.out.contains("app.pkg(4) : error: cannot read the")) << qPrintable(asKey.out);
                EXPECT_FALSE(QFileInfo::exists(dir + "out.sis"));
            }
        }
    }
}

// A Symbian 9 script of more file lines than the readers take is refused
// at the line past the bound before a single source is read or packed.
TEST(MakesisScriptFaults, Symbian9CountsFilesBeforeReadingAny)
{
    const int files = 500001;
    int reads = 0;
    makesis::BuildInput in;
    in.text = QString::fromLatin1(kHeader) + kFile.repeated(files);
    in.pkgFolder = QStringLiteral("/pkg");
    in.targetPlatform = 1;
    in.readFile = [&](const QString &) {
        ++reads;
        return std::optional<QByteArray>("a");
    };
    const makesis::BuildOutput out = makesis::buildPackage(in);
    ASSERT_FALSE(out.errors.empty());
    EXPECT_EQ(out.errors.front().line, 2 + files);
    EXPECT_EQ(out.errors.front().message, "the package holds more file descriptions than the SIS readers take (500000)");
    EXPECT_EQ(reads, 0);
}

// The bound is counted while the script is parsed: what follows the file
// past it is never read, so a faulty line there gives no error of its own
// (a script of 60 MiB of file lines once cost its whole parse first).
TEST(MakesisScriptFaults, Symbian9StopsParsingAtTheFileBound)
{
    const int files = 500001;
    makesis::BuildInput in;
    in.text = QString::fromLatin1(kHeader) + kFile.repeated(files) + QStringLiteral("ENDIF\r\n");
    in.pkgFolder = QStringLiteral("/pkg");
    in.targetPlatform = 1;
    in.readFile = [](const QString &) { return std::optional<QByteArray>("a"); };
    const makesis::BuildOutput out = makesis::buildPackage(in);
    ASSERT_EQ(out.errors.size(), 1u) << qPrintable(out.errors.back().message);
    EXPECT_EQ(out.errors.front().line, 2 + files);
    EXPECT_EQ(out.errors.front().message, "the package holds more file descriptions than the SIS readers take (500000)");
}

// Inside a condition block as well: the block's body is not parsed past
// the bound, and the line named is the file's past it, not the block's
// IF line.
TEST(MakesisScriptFaults, Symbian9StopsParsingAtTheFileBoundInsideABlock)
{
    const int bound = 500000;
    makesis::BuildInput in;
    in.text = QString::fromLatin1(kHeader) + QStringLiteral("IF option1\r\n") + kFile.repeated(bound + 3)
              + QStringLiteral("ENDIF\r\nENDIF\r\n");
    in.pkgFolder = QStringLiteral("/pkg");
    in.targetPlatform = 1;
    in.readFile = [](const QString &) { return std::optional<QByteArray>("a"); };
    const makesis::BuildOutput out = makesis::buildPackage(in);
    ASSERT_EQ(out.errors.size(), 1u) << qPrintable(out.errors.back().message);
    EXPECT_EQ(out.errors.front().line, 3 + bound + 1);
    EXPECT_EQ(out.errors.front().message, "the package holds more file descriptions than the SIS readers take (500000)");
}

// The readers' bound on condition nodes is counted while the script is
// parsed, as the reader counts them (an IF's or ELSEIF's condition, two for
// an ELSE, three a language for a language-dependent file): the line past
// it is named and nothing after it is parsed (the ENDIF after it would be
// an error of its own).
TEST(MakesisScriptFaults, Symbian9StopsParsingAtTheConditionNodeBound)
{
    const QString header = QString::fromLatin1(kHeader);
    const QString endIf = QStringLiteral("ENDIF\r\n");
    const struct
    {
        const char *name;
        QString text;
        int line;
    } cases[] = {
        {"IF and ENDIF", header + QStringLiteral("IF 1\r\nENDIF\r\n").repeated(200001) + endIf, 2 + 2 * 200000 + 1},
        {"IF, ELSE and ENDIF", header + QStringLiteral("IF 1\r\nELSE\r\nENDIF\r\n").repeated(66667) + endIf,
         2 + 3 * 66666 + 2},
        {"a comparison", header + QStringLiteral("IF Manufacturer = 2\r\nENDIF\r\n").repeated(66667) + endIf,
         2 + 2 * 66666 + 1},
        {"language-dependent files", header + QStringLiteral("{\"a.txt\"}-\"!:\\a.txt\"\r\n").repeated(66667) + endIf,
         2 + 66667},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const makesis::BuildOutput out = buildWithStandIns(c.text, 1);
        ASSERT_EQ(out.errors.size(), 1u) << qPrintable(out.errors.back().message);
        EXPECT_EQ(out.errors.front().line, c.line);
        EXPECT_EQ(out.errors.front().message, "the package holds more condition nodes than the SIS readers take (200000)");
    }
}

// The older format's bound on records (16 bits) is counted while the
// script is parsed as well: the record past it (a file, or a condition
// line) is named and nothing after it is read, at the top or inside a
// block.
TEST(MakesisScriptFaults, OlderFormatStopsParsingAtTheRecordBound)
{
    const int bound = 65535;
    const QString ifLine = QStringLiteral("IF option1\r\n");
    const QString endIf = QStringLiteral("ENDIF\r\n");
    const QString header = QString::fromLatin1(kHeader);
    const struct
    {
        const char *name;
        QString text;
        int line;
        std::size_t errors;
    } cases[] = {
        {"top", header + kFile.repeated(bound + 1) + endIf, 2 + bound + 1, 1},
        {"in a block", header + ifLine + kFile.repeated(bound + 3) + endIf + endIf, 3 + bound, 1},
        {"an IF past the bound", header + kFile.repeated(bound) + ifLine + kFile + endIf, 2 + bound + 1, 1},
        {"IF and ENDIF", header + (ifLine + endIf).repeated(bound / 2 + 1) + endIf, 2 + bound + 1, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const makesis::BuildOutput out = buildWithStandIns(c.text, 0);
        ASSERT_EQ(out.errors.size(), c.errors) << qPrintable(out.errors.back().message);
        EXPECT_EQ(out.errors.front().line, c.line);
        EXPECT_EQ(out.errors.front().message, "the number of records 65536 does not fit its field (0 to 65535)");
    }
}

namespace {

// An option list of `options` options, each named once per language.
QString optionList(int options, int languages = 1)
{
    QStringList groups;
    for (int k = 1; k <= options; ++k) {
        QStringList names;
        for (int l = 1; l <= languages; ++l)
            names << QStringLiteral("\"Option %1-%2\"").arg(k).arg(l);
        groups << QLatin1Char('{') + names.join(u',') + QLatin1Char('}');
    }
    return QStringLiteral("!(") + groups.join(u',') + QStringLiteral(")\r\n");
}

} // namespace

// An option list holds no more options than a condition can name
// (option1 to option4095), in both formats: the list past it is refused at
// its line while the script is parsed, so nothing after it is read (the
// ENDIF after it would be an error of its own) and no list of millions of
// options is ever made.
TEST(MakesisScriptFaults, BothFormatsStopAtTheOptionBound)
{
    const QString header = QString::fromLatin1(kHeader);
    const QString twoLanguages = QStringLiteral("&EN,FR\r\n#{\"App\",\"Appli\"},(0x10203040),1,0,0\r\n");
    const QString endIf = QStringLiteral("ENDIF\r\n");
    const struct
    {
        const char *name;
        QString text;
        int line;
    } cases[] = {
        {"one past the bound", header + optionList(4096) + endIf, 3},
        {"two languages", twoLanguages + optionList(4096, 2) + endIf, 3},
        {"inside a block", header + QStringLiteral("IF 1\r\n") + optionList(4096) + endIf + endIf, 4},
        {"a second list past the bound", header + optionList(1) + optionList(5000) + endIf, 4},
    };
    for (int platform : {0, 1}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(QStringLiteral("%1, platform %2").arg(QLatin1String(c.name)).arg(platform).toStdString());
            const makesis::BuildOutput out = buildWithStandIns(c.text, platform);
            ASSERT_EQ(out.errors.size(), 1u) << qPrintable(out.errors.back().message);
            EXPECT_EQ(out.errors.front().line, c.line);
            EXPECT_EQ(out.errors.front().message, "the option list holds more options than a condition can name (4095)");
            EXPECT_TRUE(out.sis.isEmpty());
        }
        // As many as a condition names build, the last one named by one.
        SCOPED_TRACE(platform);
        const makesis::BuildOutput out = buildWithStandIns(
            twoLanguages + optionList(4095, 2) + QStringLiteral("IF option4095\r\n") + kFile + endIf, platform);
        ASSERT_TRUE(out.errors.empty()) << qPrintable(out.errors.front().message);
        const QString rebuilt = rebuiltScript(out.sis, platform);
        EXPECT_TRUE(rebuilt.contains(QLatin1String("\"Option 4095-2\"")));
        EXPECT_FALSE(rebuilt.contains(QLatin1String("\"Option 4096-1\"")));
    }
}

namespace {

// Where the size word of a Symbian 9 file's controller field stands.
qint64 controllerSizeWord(const QByteArray &b)
{
    sisx::FieldHeader contents;
    if (!sisx::readFieldHeader(b, 16, b.size(), contents))
        return -1;
    for (qint64 pos = contents.value; pos < contents.valueEnd;) {
        sisx::FieldHeader h;
        if (!sisx::readFieldHeader(b, pos, contents.valueEnd, h))
            break;
        if (h.type == sisx::TCompressed)
            return h.value + 4;
        pos = sisx::align4(h.valueEnd);
    }
    return -1;
}

makesis::BuildOutput buildEmbedding(int platform, const QByteArray &embedded)
{
    makesis::BuildInput in;
    in.text = QString::fromLatin1(kHeader) + QStringLiteral("@\"sub.sis\",(0x10208888)\r\n");
    in.pkgFolder = QStringLiteral("/pkg");
    in.targetPlatform = platform;
    in.readFile = [&](const QString &) { return std::optional<QByteArray>(embedded); };
    return makesis::buildPackage(in);
}

} // namespace

// An embedded package goes through the reader the explorer uses: what it
// refuses is refused, with the reader's reason.
TEST(MakesisScriptFaults, EmbeddedFilesOurReadersRefuseAreRefused)
{
    // Older format: the sixteen bytes of valid UIDs, then bytes that are no
    // package.
    const QByteArray legacy = smallPackage(0x10208888, 0);
    ASSERT_TRUE(buildEmbedding(0, legacy).errors.empty());
    const QByteArray cut = legacy.left(16) + QByteArray(200, '\xAB');
    // Symbian 9: a stored controller whose size word says 1.5 GiB.
    sisx::writer::Package pkg = sisx::writer::basicPackage(0x10208888, QStringLiteral("Sub"));
    pkg.compressController = false;
    const QByteArray stored = sisx::writer::encodeSisx(pkg);
    const makesis::BuildOutput intact = buildEmbedding(1, stored);
    ASSERT_TRUE(intact.errors.empty()) << qPrintable(intact.errors.front().message);
    const qint64 at = controllerSizeWord(stored);
    ASSERT_GT(at, 0);
    QByteArray stating = stored;
    qToLittleEndian<quint64>(quint64(3) << 29, stating.data() + at);
    for (const auto &[platform, bytes] : {std::pair{0, cut}, std::pair{1, stating}}) {
        SCOPED_TRACE(platform);
        const makesis::BuildOutput out = buildEmbedding(platform, bytes);
        ASSERT_FALSE(out.errors.empty()) << "built";
        EXPECT_EQ(out.errors.front().line, 3);
        EXPECT_TRUE(out.errors.front().message.startsWith("the embedded SIS file \"sub.sis\" is damaged: "))
            << qPrintable(out.errors.front().message);
        EXPECT_TRUE(out.sis.isEmpty());
    }
}

// A UID wider than 32 bits is said to be one; after the older format's
// 65,535 dependencies each refused line names its own count.
TEST(MakesisScriptFaults, MessagesNameTheUidAndTheCountAsWritten)
{
    for (int platform : {0, 1}) {
        SCOPED_TRACE(platform);
        const makesis::BuildOutput wide =
            buildWithStandIns(QStringLiteral("&EN\r\n#{\"App\"},(0x1FFFFFFFF),1,0,0\r\n") + kFile, platform);
        ASSERT_EQ(wide.errors.size(), 1u) << "the header is not said to be missing as well";
        EXPECT_EQ(wide.errors.front().line, 2);
        EXPECT_EQ(wide.errors.front().message, "the UID 0x1FFFFFFFF does not fit its field (0 to 4294967295)");
    }
    const makesis::BuildOutput many = buildWithStandIns(
        QString::fromLatin1(kHeader) + QStringLiteral("(0x10203041),1,0,0,{\"Dep\"}\r\n").repeated(65537), 0);
    ASSERT_GE(many.errors.size(), 2u);
    EXPECT_EQ(many.errors[0].line, 3 + 65535);
    EXPECT_TRUE(many.errors[0].message.contains("number of dependencies 65536")) << qPrintable(many.errors[0].message);
    EXPECT_EQ(many.errors[1].line, 3 + 65536);
    EXPECT_TRUE(many.errors[1].message.contains("number of dependencies 65537")) << qPrintable(many.errors[1].message);
}

// An older-format package holds one signature: a second signature line,
// whatever its key, is refused with its line rather than passed over.
TEST(MakesisScriptFaults, ASecondSignatureLineIsRefused)
{
    const QString dir = workDir();
    cvtest::writeFile(dir + "a.txt", "a");
    cvtest::makeKeyFiles(dir, "rsa", cvtest::KeyKind::Rsa, "Rsa");
    cvtest::makeKeyFiles(dir, "dsa", cvtest::KeyKind::Dsa, "Dsa");
    for (const char *second : {"*\"rsa.key\",\"rsa.cer\"", "*\"dsa.key\",\"rsa.cer\""}) {
        SCOPED_TRACE(second);
        cvtest::writeFile(dir + "app.pkg", QByteArray(kHeader) + kFile.toLatin1() + "*\"rsa.key\",\"rsa.cer\"\r\n"
                                               + second + "\r\n");
        QFile::remove(dir + "out.sis");
        const ToolRun r = run(0, {"app.pkg", "out.sis"}, dir, "");
        EXPECT_EQ(r.exitCode, 1) << qPrintable(r.out + r.err);
        EXPECT_TRUE(r.out.contains("app.pkg(5) : error: a package takes one signature line; the one on line 4 is taken"))
            << qPrintable(r.out);
        EXPECT_FALSE(QFileInfo::exists(dir + "out.sis"));
    }
}
