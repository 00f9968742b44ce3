// The makekeys stand-in: names, keys, certificates, requests, prompts and
// exit codes, run as a real program.
#include "MakekeysTool.h"
#include "PseudoTerminal.h"
#include "TestKeys.h"
#include "TestSupport.h"

#include "sis/sisx/signing/SigningCrypto.h"
#include "sis/sisx/writer/SisxWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <openssl/pem.h>
#include <openssl/x509.h>

using namespace sisx::signing;

namespace {

// Result of one finished run: everything the program wrote, and how it ended. The negative values
// of exit lie outside what a program can return, so a run that never ended properly cannot pass
// for one that gave a code.
struct ToolRun
{
    QByteArray out;
    // -2 stays when the program did not finish within the time limit; tool() puts -3 here when it
    // ended other than by a normal exit, such as by a signal.
    int exit = -2;
};

// Where the tool's standard input comes from: a pipe nobody reads the
// questions of, or the program's console window (a pipe, marked as such).
enum class Input { Pipe, ConsoleWindow };

// envPassword: the key password the way our programs hand it over.
ToolRun tool(const QString &name, const QStringList &args, const QByteArray &input = {}, Input from = Input::Pipe,
             const std::optional<QString> &envPassword = std::nullopt)
{
    // Runs one program to its end with a fixed input. The process object is local, so on the
    // time-out return its destructor kills a program that is still running.
    QProcess p;
    p.setWorkingDirectory(cvtest::testDir());
    // The test's own environment is passed on and only added to. An envPassword that is set but
    // empty still makes the variable, which is a different case from std::nullopt, where it is not
    // added.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (from == Input::ConsoleWindow)
        env.insert(QStringLiteral("CV_CONSOLE_INPUT"), QStringLiteral("1"));
    if (envPassword)
        env.insert(QStringLiteral("CV_KEY_PASSWORD"), *envPassword);
    p.setProcessEnvironment(env);
    // Questions and error messages come back as one stream in the order they were written, which
    // lets the tests compare the whole output, line breaks between the two included.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(cvtest::binDir() + QLatin1Char('/') + name, args);
    p.waitForStarted();
    p.write(input);
    // The program meets the end of its input right after the given bytes. With an empty input that
    // is at the first read, which is how the tests play a question left unanswered.
    p.closeWriteChannel();
    if (!p.waitForFinished(300000))
        return {};
    return {p.readAll(), p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -3};
}

QString path(const QString &name)
{
    return cvtest::testDir() + QLatin1Char('/') + name;
}

QString subjectOf(const QString &certPath)
{
    // A file with no certificate, or with more than one, gives "(none)", so a test that compares
    // the subject also checks that exactly one certificate was written.
    const std::vector<QByteArray> certs = loadCertificates(cvtest::readFile(certPath));
    return certs.size() == 1 ? describeCertificate(certs[0]).subject : QStringLiteral("(none)");
}

int bitsOf(const QString &keyPath, const std::optional<QByteArray> &password)
{
    // A key that does not load gives its negated load status in place of a size, so a failed
    // comparison shows why the key could not be read.
    const LoadedKey k = loadPrivateKey(cvtest::readFile(keyPath), password);
    return k.status == KeyLoad::Ok ? EVP_PKEY_get_bits(k.key.get()) : -int(k.status);
}

// Compared byte for byte with what makekeys prints. It has no line break at its end, so where the
// input ends unanswered the expected output adds "\n" before whatever comes next.
const char kPrompt[] = "Do you want to use a password (y/n)? ";

} // namespace

// Calls the parser directly, without running the program. A label counts only at the start of the
// text or of a word: in "CN=OU=first OU=second" the first OU= follows CN= without a blank and
// stays in the common name, while the second one opens the unit.
TEST(Makekeys, DistinguishedNamesAreCutAtTheirLabels)
{
    // The wanted values are given by position, in the order CN, OU, OR, CO, EM, whatever the order
    // of the labels in dn. A label that is missing and one that is empty both give an empty value.
    const struct
    {
        const char *dn;
        makekeys::DistinguishedName want;
    } cases[] = {
        {"CN=Ann OU=Dev OR=Acme CO=FI EM=a@b.c", {"Ann", "Dev", "Acme", "FI", "a@b.c"}},
        {"CN=Ann Lee OU=Dev Team OR=Acme Oy Ab CO=FI EM=", {"Ann Lee", "Dev Team", "Acme Oy Ab", "FI", ""}},
        {"CN= OU= OR= CO=EN EM=", {"", "", "", "EN", ""}},
        {"CN=X CO=EN", {"X", "", "", "EN", ""}},
        {"CN=A=B OU=x=y OR= CO=EN EM=m", {"A=B", "x=y", "", "EN", "m"}},
        {"CN=OU=first OU=second", {"OU=first", "second", "", "", ""}},
        // In any order, each label where it begins the text or a word.
        {"EM=late CN=early", {"early", "", "", "", "late"}},
        {"CN=A OU=x CO=GB EM=a@b", {"A", "x", "", "GB", "a@b"}},
        {"EM=a@b CO=GB CN=A B OU=x OR=Y", {"A B", "x", "Y", "GB", "a@b"}},
        {"CN=A xOU=y", {"A xOU=y", "", "", "", ""}},
        // The blanks around a value part it from its labels only.
        {"CN=A  EM=x", {"A", "", "", "", "x"}},
        {"CN=  Ann Lee   OU= Dev ", {"Ann Lee", "Dev", "", "", ""}},
        {"", {}},
    };
    for (const auto &c : cases) {
        // Starts non-empty, so the check below holds only if parseDname() clears it for a good
        // name; an untouched string would fail.
        QString fault = "unset";
        const makekeys::DistinguishedName d = makekeys::parseDname(QString::fromUtf8(c.dn), &fault);
        EXPECT_TRUE(fault.isEmpty()) << c.dn;
        EXPECT_EQ(d.commonName, c.want.commonName) << c.dn;
        EXPECT_EQ(d.unit, c.want.unit) << c.dn;
        EXPECT_EQ(d.organisation, c.want.organisation) << c.dn;
        EXPECT_EQ(d.country, c.want.country) << c.dn;
        EXPECT_EQ(d.email, c.want.email) << c.dn;
    }
}

// A name's labels are taken in any order into the certificate; a label
// given twice is refused and nothing is written.
TEST(Makekeys, NameLabelsInAnyOrder)
{
    // The subject comes out in one fixed order, CN, OU, C, emailAddress, although EM= was given
    // first, and the missing OR= leaves no entry for O.
    const QString key = path(QStringLiteral("o.key")), cert = path(QStringLiteral("o.cer"));
    const ToolRun made = tool(QStringLiteral("makekeys"),
                              {QStringLiteral("-cert"), QStringLiteral("-len"), QStringLiteral("512"),
                               QStringLiteral("-password"), QStringLiteral("p"), QStringLiteral("-dname"),
                               QStringLiteral("EM=a@b CO=GB CN=A OU=x"), key, cert});
    ASSERT_EQ(made.exit, 0) << made.out.toStdString();
    EXPECT_EQ(subjectOf(cert), QStringLiteral("CN = A, OU = x, C = GB, emailAddress = a@b"));
    // The pair of the first run has to go before the second run uses the same names; otherwise the
    // checks that nothing was written would find the old files.
    QFile::remove(key);
    QFile::remove(cert);
    const ToolRun twice = tool(QStringLiteral("makekeys"),
                               {QStringLiteral("-cert"), QStringLiteral("-len"), QStringLiteral("512"),
                                QStringLiteral("-password"), QStringLiteral("p"), QStringLiteral("-dname"),
                                QStringLiteral("CN=A OU=x CN=B"), key, cert});
    EXPECT_NE(twice.exit, 0);
    EXPECT_TRUE(twice.out.contains("makekeys: the label CN= stands twice in the name")) << twice.out.toStdString();
    EXPECT_FALSE(QFileInfo::exists(key));
    EXPECT_FALSE(QFileInfo::exists(cert));
}

TEST(Makekeys, CertificatesAtEachLengthWithAndWithoutPasswords)
{
    // Each row names the options, the input and where it comes from, then the key to expect: its
    // length, the password that must open it (std::nullopt for a key without one) and the complete
    // output.
    const struct
    {
        const char *what;
        QStringList extra;       // before -dname
        QByteArray input;
        Input from;
        int bits;
        std::optional<QByteArray> password;
        // Compared as a whole, so a question too many or too few fails the row. Typed answers are
        // not in it, since a pipe echoes nothing: after "y" the two password questions stand
        // directly behind the first one.
        QByteArray output;
        // Left out by most rows, which then run without the variable. The last row sets it to an
        // empty string, and there the question is asked as if it were not set.
        std::optional<QString> envPassword = std::nullopt;
    } cases[] = {
        {"512, password option", {"-len", "512", "-password", "pw 1"}, {}, Input::Pipe, 512, "pw 1", ""},
        {"default length, answer n", {}, "n\n", Input::ConsoleWindow, 1024, std::nullopt, kPrompt},
        {"1024, answer y", {"-len", "1024"}, "y\nsecret\nsecret\n", Input::ConsoleWindow, 1024, "secret",
         QByteArray(kPrompt) + "Enter password: Enter password: "},
        // The input ends unanswered: the next output starts a line of its own.
        {"2048, end of input", {"-len", "2048"}, {}, Input::ConsoleWindow, 2048, std::nullopt, QByteArray(kPrompt) + "\n"},
        {"answer Y is not y", {"-len", "512"}, "Y\n", Input::ConsoleWindow, 512, std::nullopt, kPrompt},
        // Nobody reads a question on a pipe: none is asked, and no password.
        {"pipe, not asked", {"-len", "512"}, "y\nsecret\nsecret\n", Input::Pipe, 512, std::nullopt, ""},
        // The password in the environment, as our programs give it: used
        // unasked; -password, as people type it, wins; empty is none.
        {"environment, not asked", {"-len", "512"}, {}, Input::ConsoleWindow, 512, "env pw", "", "env pw"},
        {"option over environment", {"-len", "512", "-password", "typed"}, {}, Input::Pipe, 512, "typed", "", "env"},
        {"empty environment, asked", {"-len", "512"}, "n\n", Input::ConsoleWindow, 512, std::nullopt, kPrompt, ""},
    };
    // Numbers the files k0.key, k1.key and so on, so no row can pass on a pair that an earlier row
    // made.
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString key = path(QStringLiteral("k%1.key").arg(n)), cert = path(QStringLiteral("k%1.cer").arg(n));
        ++n;
        const ToolRun r = tool(QStringLiteral("makekeys"),
                               QStringList{QStringLiteral("-cert")} + c.extra
                                   + QStringList{QStringLiteral("-dname"),
                                                 QStringLiteral("CN=Ann Lee OU=Dev Team OR=Acme Oy CO=FI EM=ann@acme.fi"),
                                                 key, cert},
                               c.input, c.from, c.envPassword);
        EXPECT_EQ(r.exit, 0) << r.out.toStdString();
        EXPECT_EQ(r.out, c.output);
        EXPECT_EQ(subjectOf(cert),
                  QStringLiteral("CN = Ann Lee, OU = Dev Team, O = Acme Oy, C = FI, emailAddress = ann@acme.fi"));
        EXPECT_EQ(bitsOf(key, c.password), c.bits);
        // Loaded once more to look at the key itself: it has to be DSA at every length in the
        // table, and the certificate has to carry its public half.
        const LoadedKey k = loadPrivateKey(cvtest::readFile(key), c.password);
        ASSERT_EQ(k.status, KeyLoad::Ok);
        EXPECT_TRUE(isDsa(k.key.get()));
        EXPECT_TRUE(certificateMatchesKey(loadCertificates(cvtest::readFile(cert)).at(0), k.key.get()));
        // Opening the key with the right password does not show that it is protected, as a loader
        // may ignore a password the key does not need. Only the refusal without one proves the
        // file is encrypted.
        if (c.password) {
            EXPECT_EQ(loadPrivateKey(cvtest::readFile(key), std::nullopt).status, KeyLoad::NeedsPassword);
        }
    }
}

// Whether to use a password is asked only where someone reads it: at a
// terminal, or in the program's console window. Elsewhere the key has none,
// and every message stands on a line of its own.
TEST(Makekeys, AsksForAPasswordOnlyWhereSomeoneAnswers)
{
    // The arguments shared by the runs below, without -password, so that each run has to decide by
    // its input whether to ask. The key and certificate paths are added per run.
    const QStringList name{QStringLiteral("-cert"), QStringLiteral("-len"), QStringLiteral("512"),
                           QStringLiteral("-dname"), QStringLiteral("CN=A CO=EN")};
    // The folder does not exist, so the run must fail, and its message shows whether the text
    // after an unanswered question starts on a new line.
    const QString unwritable = path(QStringLiteral("no such folder/a.cer"));
    // The full text of the refusal: it names the certificate path, its missing folder, and both
    // files of the pair, because neither is made when one of them cannot be.
    const QByteArray refusal = "makekeys: cannot write " + unwritable.toUtf8() + ": the folder "
                               + QFileInfo(unwritable).path().toUtf8() + " does not exist; "
                               + path(QStringLiteral("a.key")).toUtf8() + " and " + unwritable.toUtf8()
                               + " are not made\n";
    const struct
    {
        const char *what;
        Input from;
        QByteArray output;
    } cases[] = {
        {"pipe", Input::Pipe, refusal},
        {"console window, input ended", Input::ConsoleWindow,
         QByteArray(kPrompt) + "\n" + refusal},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const ToolRun r = tool(QStringLiteral("makekeys"), name + QStringList{path(QStringLiteral("a.key")), unwritable},
                               {}, c.from);
        EXPECT_EQ(r.exit, 2);
        EXPECT_EQ(r.out.toStdString(), c.output.toStdString());
        // The key's own folder can be written to, so a key found here would mean that half a pair
        // was left behind.
        EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("a.key"))));
    }

    // At a terminal the question is asked and its answers taken.
    cvtest::PseudoTerminal t;
    // The remaining part needs a real terminal on the program's input, which tool() does not
    // offer, so the process is set up by hand. The order is attach(), start, waitForStarted(),
    // then started().
    ASSERT_TRUE(t.isOpen());
    QProcess p;
    p.setWorkingDirectory(cvtest::testDir());
    t.attach(p);
    p.start(cvtest::binDir() + QStringLiteral("/makekeys"),
            name + QStringList{path(QStringLiteral("t.key")), path(QStringLiteral("t.cer"))});
    ASSERT_TRUE(p.waitForStarted());
    t.started();
    QByteArray out;
    // Waits up to 300 times 100 ms, half a minute, and collects the output, since the question may
    // arrive in pieces. The answers are typed only after it is complete.
    for (int i = 0; i < 300 && !out.contains(kPrompt); ++i) {
        p.waitForReadyRead(100);
        out += p.readAllStandardOutput();
    }
    EXPECT_EQ(out.toStdString(), kPrompt);
    ASSERT_TRUE(t.type("y\nsecret\nsecret\n"));
    bool ended = false;
    // Up to 600 waits of 100 ms, one minute in all, with the terminal drained after each wait
    // while the key is being made.
    for (int i = 0; i < 600 && !ended; ++i) {
        ended = p.waitForFinished(100);
        t.drainEcho();
    }
    ASSERT_TRUE(ended);
    EXPECT_EQ(p.exitCode(), 0);
    // Opening with "secret" shows that all three typed lines were taken as answers; the next check
    // shows that the key does not open without it.
    EXPECT_EQ(bitsOf(path(QStringLiteral("t.key")), QByteArray("secret")), 512);
    EXPECT_EQ(loadPrivateKey(cvtest::readFile(path(QStringLiteral("t.key"))), std::nullopt).status,
              KeyLoad::NeedsPassword);
}

TEST(Makekeys, FourThousandNinetySixBits)
{
    // The run has the five minutes of tool() to make a key of this length, and running out of them
    // shows as exit -2. The name gives only CN and CO, so the subject has just those two entries.
    const ToolRun r = tool(QStringLiteral("makekeys"),
                           {QStringLiteral("-cert"), QStringLiteral("-v"), QStringLiteral("-len"), QStringLiteral("4096"),
                            QStringLiteral("-password"), QStringLiteral("x"), QStringLiteral("-dname"),
                            QStringLiteral("CN=Big CO=EN"), path(QStringLiteral("big.key")), path(QStringLiteral("big.cer"))});
    EXPECT_EQ(r.exit, 0) << r.out.toStdString();
    EXPECT_EQ(bitsOf(path(QStringLiteral("big.key")), QByteArray("x")), 4096);
    EXPECT_EQ(subjectOf(path(QStringLiteral("big.cer"))), QStringLiteral("CN = Big, C = EN"));
}

TEST(Makekeys, RequestsForDsaAndRsaKeys)
{
    const QString dir = cvtest::testDir();
    // This pair comes from makekeys itself and is protected by "pw"; the rows that use d.key
    // depend on it, so a failure here ends the test.
    ASSERT_EQ(tool(QStringLiteral("makekeys"), {QStringLiteral("-cert"), QStringLiteral("-len"), QStringLiteral("512"),
                                                QStringLiteral("-password"), QStringLiteral("pw"), QStringLiteral("-dname"),
                                                QStringLiteral("CN=D CO=EN"), path(QStringLiteral("d.key")),
                                                path(QStringLiteral("d.cer"))})
                  .exit,
              0);
    const cvtest::KeyFiles rsa = cvtest::makeKeyFiles(dir, QStringLiteral("r"), cvtest::KeyKind::Rsa, QStringLiteral("R"));
    const cvtest::KeyFiles dsa = cvtest::makeKeyFiles(dir, QStringLiteral("ds"), cvtest::KeyKind::Dsa, QStringLiteral("D"));
    // Keys with the certificate's public half and another pair's private half.
    ASSERT_TRUE(cvtest::writeMismatchedKey(path(QStringLiteral("rmix.key")), cvtest::KeyKind::Rsa));
    // A check that compares only the public halves would accept these keys. The rows with rmix.key
    // and dmix.key expect exit 2, so the private half has to be tested as well.
    ASSERT_TRUE(cvtest::writeMismatchedKey(path(QStringLiteral("dmix.key")), cvtest::KeyKind::Dsa));
    const struct
    {
        const char *what;
        QString key, cert;
        QByteArray input;
        int exit;
        // What the output has to start with. In a failing row exactly one more line, the error
        // message, may follow it.
        QByteArray prompt;
        QStringList options;
        Input from = Input::Pipe;
    } cases[] = {
        // A script gives the password on the input, unasked.
        {"encrypted DSA key", path(QStringLiteral("d.key")), path(QStringLiteral("d.cer")), "pw\n", 0, "", {}},
        {"encrypted DSA key at the console", path(QStringLiteral("d.key")), path(QStringLiteral("d.cer")), "pw\n", 0,
         "Enter password: ", {}, Input::ConsoleWindow},
        {"RSA key", rsa.key, rsa.cert, {}, 0, "", {}},
        {"wrong password", path(QStringLiteral("d.key")), path(QStringLiteral("d.cer")), "nope\n", 2, "", {}},
        {"no answer at the console", path(QStringLiteral("d.key")), path(QStringLiteral("d.cer")), {}, 2,
         "Enter password: \n", {}, Input::ConsoleWindow},
        {"key of another certificate", rsa.key, path(QStringLiteral("d.cer")), {}, 2, "", {}},
        {"RSA key with another pair's private half", path(QStringLiteral("rmix.key")), rsa.cert, {}, 2, "", {}},
        {"DSA key with another pair's private half", path(QStringLiteral("dmix.key")), dsa.cert, {}, 2, "", {}},
        {"missing key", path(QStringLiteral("none.key")), rsa.cert, {}, 2, "", {}},
        // The password given on the line opens the key without a question.
        {"password option", path(QStringLiteral("d.key")), path(QStringLiteral("d.cer")), {}, 0, "",
         {QStringLiteral("-password"), QStringLiteral("pw")}},
        {"wrong password option", path(QStringLiteral("d.key")), path(QStringLiteral("d.cer")), {}, 2, "",
         {QStringLiteral("-password"), QStringLiteral("nope")}},
        {"password option, key without one", rsa.key, rsa.cert, {}, 0, "",
         {QStringLiteral("-password"), QStringLiteral("pw")}},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A name of its own for each row, so a request left by a row that succeeded cannot be
        // taken for one written by a row that should fail.
        const QString req = path(QStringLiteral("r%1.p10").arg(n++));
        const ToolRun r = tool(QStringLiteral("makekeys"),
                               QStringList{QStringLiteral("-req")} + c.options
                                   + QStringList{QStringLiteral("-dname"),
                                                 QStringLiteral("CN=Req Name OU= OR=Org CO=SF EM="), c.key, c.cert, req},
                               c.input, c.from);
        EXPECT_EQ(r.exit, c.exit) << r.out.toStdString();
        // An ASSERT, because the failure branch cuts this many bytes off the output and would
        // otherwise judge the wrong text.
        ASSERT_TRUE(r.out.startsWith(c.prompt)) << r.out.toStdString();
        if (c.exit != 0) {
            EXPECT_FALSE(QFileInfo::exists(req));
            // For "no answer at the console" the output begins "Enter password: \n"; with that cut
            // off, the rest must be a single line that starts with the program's name and ends in
            // a line break.
            const QByteArray told = r.out.mid(c.prompt.size());
            EXPECT_TRUE(told.startsWith("makekeys: ") && told.endsWith("\n") && told.count('\n') == 1)
                << "one line of its own: " << r.out.toStdString();
            continue;
        }
        const QByteArray pem = cvtest::readFile(req);
        // The BIO reads straight from the bytes of pem without copying them, so pem has to live
        // until the request is parsed.
        BIO *bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
        X509_REQ *x = PEM_read_bio_X509_REQ(bio, nullptr, nullptr, nullptr);
        // Freed before the ASSERT below, which leaves the function when parsing failed and would
        // skip a later free.
        BIO_free(bio);
        ASSERT_NE(x, nullptr);
        // A request is signed with the private key that belongs to the public key inside it, so
        // verifying it against its own key shows that the right key was opened and used.
        EXPECT_EQ(X509_REQ_verify(x, X509_REQ_get0_pubkey(x)), 1);
        char line[256];
        X509_NAME_oneline(X509_REQ_get_subject_name(x), line, sizeof line);
        // The name was given with empty OU= and EM= labels; neither may show up as an empty entry
        // in the subject.
        EXPECT_STREQ(line, "/CN=Req Name/O=Org/C=SF");
        X509_REQ_free(x);
    }
}

// A request reads the key and its certificate as one pair: a pair a kill
// split between its two renames is put whole first, and a key that belongs
// to none of the certificates is named as such.
TEST(Makekeys, ARequestPutsASplitPairWholeFirstAndNamesAKeyOfAnotherCertificate)
{
    const QString key = path(QStringLiteral("k/my.key")), cert = path(QStringLiteral("k/my.cer"));
    // makekeys does not make missing folders but refuses them, so the folder has to be there
    // first. Keeping the pair in a folder of its own also lets the search for leftovers below look
    // at nothing else.
    QDir().mkpath(path(QStringLiteral("k")));
    ASSERT_EQ(tool(QStringLiteral("makekeys"), {QStringLiteral("-cert"), QStringLiteral("-len"), QStringLiteral("512"),
                                                QStringLiteral("-password"), QStringLiteral("pw"), QStringLiteral("-dname"),
                                                QStringLiteral("CN=Old CO=EN"), key, cert})
                  .exit,
              0);
    // The bytes of the whole pair, kept to show later that the request brought back exactly these
    // files and not merely some pair that matches.
    const QByteArray oldKey = cvtest::readFile(key), oldCert = cvtest::readFile(cert);
    const cvtest::KeyFiles other = cvtest::makeKeyFiles(cvtest::testDir(), QStringLiteral("other"),
                                                        cvtest::KeyKind::Rsa, QStringLiteral("Other"));
    ASSERT_TRUE(cvtest::splitPairByKill(key, cert, cvtest::readFile(other.key), cvtest::readFile(other.cert)));
    // Makes sure the setup worked: the key file is already the new one. Without this, finding the
    // old key at the end would prove nothing, as it might never have been replaced.
    ASSERT_NE(cvtest::readFile(key), oldKey) << "the kill split the pair";

    // The password is given each time, also for the RSA key that has none; a password a key does
    // not need does no harm, as the table of requests above checks.
    const auto request = [&](const QString &k, const QString &c, const QString &req) {
        return tool(QStringLiteral("makekeys"), {QStringLiteral("-req"), QStringLiteral("-password"), QStringLiteral("pw"),
                                                 QStringLiteral("-dname"), QStringLiteral("CN=Req"), k, c, req});
    };
    // The split pair is repaired backwards: the interrupted change is undone, the old key returns
    // beside the old certificate, and only then is the request made. The output has to tell the
    // user so.
    const ToolRun whole = request(key, cert, path(QStringLiteral("r.p10")));
    EXPECT_EQ(whole.exit, 0) << whole.out.toStdString();
    EXPECT_TRUE(whole.out.contains("was undone")) << whole.out.toStdString();
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("r.p10"))));
    EXPECT_EQ(cvtest::readFile(key), oldKey);
    EXPECT_EQ(cvtest::readFile(cert), oldCert);
    // No helper file of the interrupted change may stay behind. Names that begin with a dot are
    // listed only with QDir::Hidden, without which this check would always find an empty list.
    EXPECT_EQ(QDir(path(QStringLiteral("k"))).entryList({QStringLiteral(".cv*")}, QDir::Files | QDir::Hidden),
              QStringList());

    // Uses the certificate that was just restored with a key from the other pair. There is nothing
    // to undo here, so the whole output must be the one line that names both files.
    const ToolRun mismatch = request(other.key, cert, path(QStringLiteral("m.p10")));
    EXPECT_EQ(mismatch.exit, 2);
    EXPECT_EQ(mismatch.out,
              QStringLiteral("makekeys: the key %1 does not match the certificate %2\n").arg(other.key, cert).toUtf8());
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("m.p10"))));
}

TEST(Makekeys, RefusalsWriteNothing)
{
    const QString key = path(QStringLiteral("k.key")), cert = path(QStringLiteral("k.cer"));
    // In order: one path too few, no -dname, a length of 768, -cert together with -req, a country
    // longer than two characters, a country with a digit, a certificate folder that does not
    // exist, a request for a key that does not exist, and an unknown option after otherwise good
    // arguments.
    const QStringList bad[] = {
        {QStringLiteral("-cert"), QStringLiteral("-dname"), QStringLiteral("CN=A CO=EN"), key},
        {QStringLiteral("-cert"), key, cert},
        {QStringLiteral("-cert"), QStringLiteral("-len"), QStringLiteral("768"), QStringLiteral("-dname"),
         QStringLiteral("CN=A CO=EN"), key, cert},
        {QStringLiteral("-cert"), QStringLiteral("-req"), QStringLiteral("-dname"), QStringLiteral("CN=A"), key, cert},
        {QStringLiteral("-cert"), QStringLiteral("-password"), QStringLiteral("p"), QStringLiteral("-dname"),
         QStringLiteral("CN=A CO=English"), key, cert},
        {QStringLiteral("-cert"), QStringLiteral("-password"), QStringLiteral("p"), QStringLiteral("-dname"),
         QStringLiteral("CN=A CO=G1"), key, cert},
        {QStringLiteral("-cert"), QStringLiteral("-password"), QStringLiteral("p"), QStringLiteral("-dname"),
         QStringLiteral("CN=A CO=EN"), key, path(QStringLiteral("missing/folder/k.cer"))},
        {QStringLiteral("-req"), QStringLiteral("-password"), QStringLiteral("p"), QStringLiteral("-dname"),
         QStringLiteral("CN=A CO=EN"), key, cert, path(QStringLiteral("r.p10"))},
        {QStringLiteral("-cert"), QStringLiteral("-password"), QStringLiteral("p"), QStringLiteral("-dname"),
         QStringLiteral("CN=A CO=EN"), key, cert, QStringLiteral("-x")},
    };
    for (const QStringList &args : bad) {
        const ToolRun r = tool(QStringLiteral("makekeys"), args, "y\na\nb\n");
        EXPECT_NE(r.exit, 0) << args.join(' ').toStdString();
        EXPECT_TRUE(r.out.contains("makekeys: ")) << r.out.toStdString();
        // Looks for any file at all in the test's folder, not just the two names, so nothing else
        // may be written there before or during this loop.
        EXPECT_TRUE(QDir(cvtest::testDir()).entryList(QDir::Files).isEmpty()) << args.join(' ').toStdString();
    }
    // Two differing passwords.
    const ToolRun r = tool(QStringLiteral("makekeys"),
                           {QStringLiteral("-cert"), QStringLiteral("-dname"), QStringLiteral("CN=A CO=EN"), key, cert},
                           "y\none\ntwo\n", Input::ConsoleWindow);
    // The input says yes and then gives "one" and "two". It has to come from the console window:
    // on a plain pipe no password is asked for, and the run would make an unprotected key instead
    // of failing.
    EXPECT_NE(r.exit, 0);
    // Only the end is compared, since the questions stand in front of the message in the same
    // output.
    EXPECT_TRUE(r.out.endsWith("makekeys: the two passwords differ\n"));
    EXPECT_FALSE(QFileInfo::exists(key));
    // Asking for help is no error, unlike the wrong command lines above, and exits 0.
    EXPECT_EQ(tool(QStringLiteral("makekeys"), {QStringLiteral("--help")}).exit, 0);
}

TEST(Makekeys, SignsisSignsWithItsKeys)
{
    const QString key = path(QStringLiteral("s.key")), cert = path(QStringLiteral("s.cer"));
    // Neither -password nor a console window is given, so the key has no password and signsis
    // below can be called without one.
    ASSERT_EQ(tool(QStringLiteral("makekeys"), {QStringLiteral("-cert"), QStringLiteral("-len"), QStringLiteral("512"),
                                                QStringLiteral("-dname"), QStringLiteral("CN=Self OU= OR= CO=EN EM="),
                                                key, cert},
                   "n\n")
                  .exit,
              0);
    sisx::writer::Package pkg = sisx::writer::basicPackage(0xA0000001, QStringLiteral("P"));
    cvtest::writeFile(path(QStringLiteral("in.sis")), sisx::writer::encodeSisx(pkg));
    const ToolRun r = tool(QStringLiteral("signsis"), {QStringLiteral("-cd"), QStringLiteral("-o"), QStringLiteral("-s"),
                                                       path(QStringLiteral("in.sis")), path(QStringLiteral("out.sis")),
                                                       cert, key});
    EXPECT_EQ(r.exit, 0) << r.out.toStdString();
    // These lines end in "\r\n" because signsis prints them; the messages of makekeys in the other
    // tests end in a plain "\n".
    EXPECT_TRUE(r.out.contains("Primary signature 1: DSA with SHA-1, signature matches\r\n"));
    // The certificate is self-signed, so its issuer is the name given above, with the empty OU=,
    // OR= and EM= left out.
    EXPECT_TRUE(r.out.contains("Issued by: CN = Self, C = EN\r\n"));
}

// A password of 1024 bytes (the most a key reader takes) makes a key that
// opens and signs; one byte more, given as an option or typed at the
// console, is refused and nothing is written. It used to exit 0 with a key
// that no reader could open.
TEST(Makekeys, PasswordsLongerThanReadersTakeAreRefused)
{
    // Exactly at the limit, so this pair must be made, open with the password, and sign a package;
    // the cases further down start one byte above it.
    const QByteArray longest(1024, 'p');
    const QString key = path(QStringLiteral("l.key")), cert = path(QStringLiteral("l.cer"));
    const QStringList dname{QStringLiteral("-dname"), QStringLiteral("CN=Long CO=EN")};
    const ToolRun made = tool(QStringLiteral("makekeys"),
                              QStringList{QStringLiteral("-cert"), QStringLiteral("-len"), QStringLiteral("512"),
                                          QStringLiteral("-password"), QString::fromLatin1(longest)}
                                  + dname + QStringList{key, cert});
    ASSERT_EQ(made.exit, 0) << made.out.toStdString();
    EXPECT_EQ(bitsOf(key, longest), 512);
    sisx::writer::Package pkg = sisx::writer::basicPackage(0xA0000001, QStringLiteral("P"));
    cvtest::writeFile(path(QStringLiteral("in.sis")), sisx::writer::encodeSisx(pkg));
    // The password is the last argument of signsis, after the key. This shows that a second
    // program, not only the loader used by bitsOf(), can open the key.
    const ToolRun signedRun = tool(QStringLiteral("signsis"),
                                   {QStringLiteral("-cd"), QStringLiteral("-s"), path(QStringLiteral("in.sis")),
                                    path(QStringLiteral("out.sis")), cert, key, QString::fromLatin1(longest)});
    EXPECT_EQ(signedRun.exit, 0) << signedRun.out.toStdString();

    const QByteArray tooLong = longest + 'p';
    // Names that the successful run above did not use, so that finding no file proves that the
    // refused runs wrote none.
    const QString key2 = path(QStringLiteral("m.key")), cert2 = path(QStringLiteral("m.cer"));
    // The limit counts bytes and not letters: 513 times U+00E4 is well below 1024 characters, but
    // each takes two bytes in UTF-8, which makes 1026.
    const struct
    {
        const char *what;
        QStringList extra;
        QByteArray input;
        Input from;
    } cases[] = {
        {"option", {QStringLiteral("-password"), QString::fromLatin1(tooLong)}, {}, Input::Pipe},
        {"typed", {}, "y\n" + tooLong + "\n" + tooLong + "\n", Input::ConsoleWindow},
        {"two-byte letters", {QStringLiteral("-password"), QString(513, QChar(0xE4))}, {}, Input::Pipe},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const ToolRun r = tool(QStringLiteral("makekeys"),
                               QStringList{QStringLiteral("-cert"), QStringLiteral("-len"), QStringLiteral("512")}
                                   + c.extra + dname + QStringList{key2, cert2},
                               c.input, c.from);
        EXPECT_NE(r.exit, 0);
        // The typed case prints its questions first, so only the end of the output is the same for
        // all rows.
        EXPECT_TRUE(r.out.endsWith("makekeys: the password is longer than 1024 bytes\n")) << r.out.toStdString();
        EXPECT_FALSE(QFileInfo::exists(key2));
        EXPECT_FALSE(QFileInfo::exists(cert2));
    }
}

// A name without a common name ("CO=GB", "EM=x", "", "CN=", a blank CN)
// is refused with a message, for a certificate and for a request, and
// nothing is written. Each used to make a certificate with an empty
// subject, exit 0.
TEST(Makekeys, NamesWithoutACommonNameAreRefused)
{
    // A good pair without a password, so that the requests below can fail only because of the name
    // and not because of the key or the certificate.
    const cvtest::KeyFiles rsa = cvtest::makeKeyFiles(cvtest::testDir(), QStringLiteral("rsa"), cvtest::KeyKind::Rsa,
                                                      QStringLiteral("R"));
    const QString key = path(QStringLiteral("k.key")), cert = path(QStringLiteral("k.cer")),
                  req = path(QStringLiteral("r.p10"));
    // The empty string reaches makekeys as an argument of its own, which is not the same as a
    // missing -dname. In the last name CN= is followed by blanks only; they are trimmed away and
    // leave nothing.
    for (const char *dn : {"CO=GB", "EM=x", "", "CN=", "CN=  OU=Dev CO=FI"}) {
        SCOPED_TRACE(dn);
        const ToolRun made = tool(QStringLiteral("makekeys"), {QStringLiteral("-cert"), QStringLiteral("-password"),
                                                               QStringLiteral("p"), QStringLiteral("-dname"),
                                                               QLatin1String(dn), key, cert});
        EXPECT_NE(made.exit, 0);
        EXPECT_TRUE(made.out.contains("makekeys: the name has no common name")) << made.out.toStdString();
        EXPECT_FALSE(QFileInfo::exists(key));
        EXPECT_FALSE(QFileInfo::exists(cert));
        // The same name is tried for a request, since both ways of using -dname have to refuse it.
        const ToolRun asked = tool(QStringLiteral("makekeys"), {QStringLiteral("-req"), QStringLiteral("-dname"),
                                                                QLatin1String(dn), rsa.key, rsa.cert, req});
        EXPECT_NE(asked.exit, 0);
        EXPECT_TRUE(asked.out.contains("makekeys: the name has no common name")) << asked.out.toStdString();
        EXPECT_FALSE(QFileInfo::exists(req));
    }
}

// What a name may hold: no control, format or separator character (it
// went into the subject raw, a line break, an escape sequence or a
// direction override in every listing), no blank at a
// value's end (a trailing blank stayed in the common name), and a label
// without a value is left out and said so (it was dropped silently; our own
// programs give every label, empty or not).
TEST(Makekeys, NamesArePrintableAndEmptyLabelsAreSaid)
{
    const QString key = path(QStringLiteral("n.key")), cert = path(QStringLiteral("n.cer"));
    // Control characters are reported apart from format and separator characters, each with its
    // code point. U+E0041 lies above U+FFFF, so a QString holds it as two units, and the message
    // must still name it as one character.
    const struct
    {
        // Given as UTF-8 bytes. In the row for U+202E the literal is split before "A", because A
        // is a hex digit and would otherwise be read as part of the escape.
        const char *dn;
        // An empty string is found in any output, so for that row only the exact comparison at the
        // end of the loop shows that nothing was said.
        const char *said; // in the output
        const char *subject; // nullptr: refused, nothing written
    } cases[] = {
        {"CN=A\tB", "makekeys: the name holds a control character (U+0009)", nullptr},
        {"CN=A\nOU=x", "makekeys: the name holds a control character (U+000A)", nullptr},
        {"CN=A\x1b[2J", "makekeys: the name holds a control character (U+001B)", nullptr},
        {"CN=A OU=\x7f", "makekeys: the name holds a control character (U+007F)", nullptr},
        {"CN=A\xc2\x85", "makekeys: the name holds a control character (U+0085)", nullptr},
        // A line or paragraph separator made a line of its own in a
        // listing, a direction override turned the rest around.
        {"CN=A\xe2\x80\xa8Primary signature 2", "makekeys: the name holds a format or separator character (U+2028)",
         nullptr},
        {"CN=A OU=\xe2\x80\xa9x", "makekeys: the name holds a format or separator character (U+2029)", nullptr},
        {"CN=\xe2\x80\xae" "A", "makekeys: the name holds a format or separator character (U+202E)", nullptr},
        {"CN=A\xf3\xa0\x81\x81", "makekeys: the name holds a format or separator character (U+E0041)", nullptr},
        {"CN=A  EM=x", "", "CN = A, emailAddress = x"},
        {"CN=A OU= CO=GB", "Note: OU= was empty in -dname: the subject leaves it out\n", "CN = A, C = GB"},
        {"CN=A OU= OR= CO=EN EM=", "Note: OU=, OR=, EM= were empty in -dname: the subject leaves them out\n",
         "CN = A, C = EN"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.dn);
        // All rows share the two file names. Without the removal, a certificate from a row that
        // succeeded would be found by a later row that expects a refusal.
        QFile::remove(key);
        QFile::remove(cert);
        const ToolRun made = tool(QStringLiteral("makekeys"), {QStringLiteral("-cert"), QStringLiteral("-len"),
                                                               QStringLiteral("512"), QStringLiteral("-password"),
                                                               QStringLiteral("p"), QStringLiteral("-dname"),
                                                               QString::fromUtf8(c.dn), key, cert});
        EXPECT_TRUE(made.out.contains(c.said)) << made.out.toStdString();
        // Exit code and certificate must agree: a row with a subject needs exit 0 and a file, a
        // refused row needs neither.
        EXPECT_EQ(made.exit == 0, c.subject != nullptr) << made.out.toStdString();
        EXPECT_EQ(QFileInfo::exists(cert), c.subject != nullptr);
        if (c.subject) {
            EXPECT_EQ(subjectOf(cert), QLatin1String(c.subject));
            EXPECT_EQ(made.out, QByteArray(c.said)) << "said last, alone";
        }
    }
}

// Answers are read no further than the longest password there is: an
// endless input ends the run with a message, not in all the memory there is.
TEST(Makekeys, AnswersFromAnEndlessInputAreBounded)
{
    const QString dir = cvtest::testDir();
    // Protected by "pw", so that the request has to read a password from its input and comes upon
    // the endless one.
    const cvtest::KeyFiles rsa
        = cvtest::makeKeyFiles(dir, QStringLiteral("r"), cvtest::KeyKind::Rsa, QStringLiteral("R"), "pw");
    const struct
    {
        const char *what;
        QStringList args;
        Input from;
        // The messages differ by what was being read: the request reads a password at once, while
        // the certificate run first reads the answer to the y/n question.
        const char *said;
    } cases[] = {
        {"request with a protected key",
         {QStringLiteral("-req"), QStringLiteral("-dname"), QStringLiteral("CN=R"), rsa.key, rsa.cert,
          path(QStringLiteral("r.p10"))},
         Input::Pipe, "makekeys: the password is longer than 1024 bytes\n"},
        {"certificate at the console window",
         {QStringLiteral("-cert"), QStringLiteral("-len"), QStringLiteral("512"), QStringLiteral("-dname"),
          QStringLiteral("CN=C"), path(QStringLiteral("c.key")), path(QStringLiteral("c.cer"))},
         Input::ConsoleWindow, "makekeys: the answer is longer than 1024 bytes\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QProcess p;
        p.setWorkingDirectory(dir);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (c.from == Input::ConsoleWindow)
            env.insert(QStringLiteral("CV_CONSOLE_INPUT"), QStringLiteral("1"));
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        // tool() can only send a fixed number of bytes, so here the device itself is the standard
        // input. It yields zero bytes without end and never a line break, so a read that waits for
        // the end of the line would never stop by itself.
        p.setStandardInputFile(QStringLiteral("/dev/zero"));
        p.start(cvtest::binDir() + QStringLiteral("/makekeys"), c.args);
        ASSERT_TRUE(p.waitForFinished(120000));
        // A run that used up its memory and was killed or aborted would show here as a crash; exit
        // code 2 then tells that makekeys itself gave up.
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 2);
        const QByteArray out = p.readAll();
        // At the console window the question comes before the message, so the two rows have only
        // the end of the output in common.
        EXPECT_TRUE(out.endsWith(c.said)) << out.toStdString();
        // Both names are checked after each row, although a row could make only one of them;
        // neither run may leave anything.
        EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("r.p10"))));
        EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("c.key"))));
    }
}
