// The signing jobs' core: signsis's result table, the Country rows, the
// batches (run for real with paths that hold blanks and quotes), the
// makekeys command and the unsigning job's log and endings.
#include "packaging/signing/SigningCommands.h"
#include "packaging/signing/SigningTables.h"
#include "packaging/signing/UnsignJob.h"

#include "TestSupport.h"
#include "WindowTestSupport.h"

#include <QDir>
#include <QSet>
#include <QFile>
#include <QFileInfo>

using namespace build::signing;

TEST(SignsisResultTable, EveryRowInOrderAndAnyLetterCase)
{
    const struct
    {
        const char *text;
        const char *message; // nullptr: none
        bool success;
    } cases[] = {
        {"SISfile error\r\n", "Signing Error: Bad SIS File", false},
        {"sisFILE ERROR", "Signing Error: Bad SIS File", false},
        {"bad password readerror", "Signing Error: Password Read Error", false},
        {"BAD DECRYPTERROR", "Signing Error: Decryption Error", false},
        {"invalid signature", "Signing Error: Invalid Signature", false},
        {"Verification Failure", "Signing Error: Invalid Signature", false},
        {"expecting an rsa keyerror", "Signing Error: RSA Algorithm Error", false},
        {"encryption error, cannot read", "Signing Error: Encryption Error", false},
        {"\r\nPrimary signature 1\r\n    Issued by: CN = A\r\n", nullptr, true},
        {"ISSUED BY: X", nullptr, true},
        // A failure marker with "Issued by": the message, then success.
        {"invalid signature ... Issued by: CN = A", "Signing Error: Invalid Signature", true},
        // The earlier row wins.
        {"bad decrypterror SISfile error", "Signing Error: Bad SIS File", false},
        // Not in the table: the last row.
        {"expecting a dsa keyerror", "Signing Error: Unknown Error", false},
        {"something else", "Signing Error: Unknown Error", false},
        {"", nullptr, false},
    };
    for (const auto &c : cases) {
        const SignsisVerdict v = judgeSignsisOutput(QString::fromUtf8(c.text));
        EXPECT_EQ(v.failureMessage.value_or(QString()), c.message ? QString::fromUtf8(c.message) : QString()) << c.text;
        EXPECT_EQ(v.success, c.success) << c.text;
    }
    EXPECT_EQ(SignsisResultTable().size(), 7u);
}

// The Country list offers countries: a certificate's C is a country code,
// and "EN - English" made it say C = EN, which names none.
TEST(SigningTables, CountryRowsAreCountryCodes)
{
    EXPECT_EQ(CountryRows().at(kDefaultCountryRow), QStringLiteral("GB - United Kingdom"));
    QSet<QString> codes;
    for (const QString &row : CountryRows()) {
        EXPECT_TRUE(row.size() > 5 && row.mid(2, 3) == QLatin1String(" - ")) << row.toStdString();
        EXPECT_TRUE(row.at(0).isUpper() && row.at(1).isUpper()) << row.toStdString();
        EXPECT_FALSE(codes.contains(row.left(2))) << "two rows of " << row.left(2).toStdString();
        codes.insert(row.left(2));
    }
    EXPECT_GE(codes.size(), 240);
    // Language codes that are no country (or another one) are gone.
    for (const char *row : {"EN - English", "AM - American English", "SF - Swiss French", "SW - Swedish"})
        EXPECT_FALSE(CountryRows().contains(QLatin1String(row))) << row;
    for (const auto &[row, code] : {std::pair{"US - United States", "US"}, {"FI - Finland", "FI"}, {"DE - Germany", "DE"}})
        EXPECT_EQ(countryCode(CountryRows().indexOf(QLatin1String(row))), QLatin1String(code)) << row;
    EXPECT_EQ(countryCode(-1), "GB") << "a typed country selects no row";
    EXPECT_EQ(countryCode(int(CountryRows().size())), "GB");
    EXPECT_EQ(KeyLengthRows(), QStringList({"512", "1024", "2048", "4096"}));
}

TEST(SigningCommands, MakekeysLinesAndArguments)
{
    MakekeysFields f;
    f.commonName = "Ann Lee";
    f.unit = "Dev";
    f.organisation = "Acme";
    f.countryCode = "FI";
    f.email = "";
    f.key = "/t/mk.key";
    f.certificate = "/t/mk.cer";
    f.requestFile = "/t/mk.p10";
    EXPECT_EQ(makekeysLine(f), "makekeys -cert  -v  -dname \"CN=Ann Lee OU=Dev OR=Acme CO=FI EM=\" /t/mk.key /t/mk.cer ");
    f.keyLength = "1024";
    EXPECT_EQ(makekeysLine(f),
              "makekeys -cert  -v -len 1024 -dname \"CN=Ann Lee OU=Dev OR=Acme CO=FI EM=\" /t/mk.key /t/mk.cer ");
    f.password = "pw";
    EXPECT_EQ(makekeysLine(f), "makekeys -cert  -v -len 1024 -password pw -dname \"CN=Ann Lee OU=Dev OR=Acme CO=FI "
                               "EM=\" /t/mk.key /t/mk.cer ");
    // The typed line keeps -password; the run's arguments never hold it.
    EXPECT_EQ(makekeysArguments(f),
              QStringList({"-cert", "-v", "-len", "1024", "-dname",
                           "CN=Ann Lee OU=Dev OR=Acme CO=FI EM=", "/t/mk.key", "/t/mk.cer"}));
    EXPECT_EQ(keyPasswordEnvironment(f.password), (QMap<QString, QString>{{"CV_KEY_PASSWORD", "pw"}}));
    f.request = true; // no length in request mode; the password opens the key
    EXPECT_EQ(makekeysLine(f), "makekeys -req  -v -password pw -dname \"CN=Ann Lee OU=Dev OR=Acme CO=FI EM=\" "
                               "/t/mk.key /t/mk.cer /t/mk.p10");
    EXPECT_EQ(makekeysArguments(f), QStringList({"-req", "-v", "-dname",
                                                 "CN=Ann Lee OU=Dev OR=Acme CO=FI EM=", "/t/mk.key", "/t/mk.cer",
                                                 "/t/mk.p10"}));
    f.password.clear();
    EXPECT_EQ(makekeysLine(f),
              "makekeys -req  -v -dname \"CN=Ann Lee OU=Dev OR=Acme CO=FI EM=\" /t/mk.key /t/mk.cer /t/mk.p10");
    EXPECT_EQ(makekeysArguments(f), QStringList({"-req", "-v", "-dname", "CN=Ann Lee OU=Dev OR=Acme CO=FI EM=",
                                                 "/t/mk.key", "/t/mk.cer", "/t/mk.p10"}));
    MakekeysFields empty;
    empty.countryCode = "EN";
    EXPECT_EQ(makekeysDname(empty), "CN= OU= OR= CO=EN EM=");
}

TEST(SigningCommands, BatchLinesKeepThePasswordOutOfTheFile)
{
    SignCommand c{"/t/", files::kSignIn, files::kSignOut, files::kSignCert, files::kSignKey, false, {}};
    EXPECT_EQ(signToolLine(c), "./signsis -cd -o -s '/t/sg_in.sis' '/t/sg_out.sis' '/t/sg.cer' '/t/sg.key'  > '/t/op2.res'");
    c.rsa = true;
    c.password = "top 'secret'";
    // signsis reads the password from its environment: neither the batch
    // nor signsis's arguments (which the shell would expand it into) hold it.
    EXPECT_EQ(signToolLine(c), "./signsis -cr -o -s '/t/sg_in.sis' '/t/sg_out.sis' '/t/sg.cer' '/t/sg.key'  > '/t/op2.res'");
    const toolrun::ToolBatchSpec s = signBatchSpec(c, "/tmp/x");
    EXPECT_EQ(s.batchPath, "/t/sign.bat");
    EXPECT_EQ(s.environment.value(kKeyPasswordVariable), "top 'secret'");
    EXPECT_FALSE(s.toolLine.contains("secret"));
    EXPECT_FALSE(signArguments(c).join(' ').contains("secret"));
    // Without a password the variable is set empty: a value the program
    // was started with does not reach signsis.
    c.password.clear();
    EXPECT_TRUE(signBatchSpec(c, "/tmp/x").environment.contains(kKeyPasswordVariable));
    EXPECT_EQ(unsignToolLine("/t/", files::kUnsignIn, files::kUnsignOut),
              "./signsis -u -o '/t/us_in.sis' '/t/us_out.sis' > '/t/op2.res'");
    EXPECT_EQ(listToolLine("/t/"), "./signsis  -o 'sign.sis' > '/t/sign.res'");
    EXPECT_EQ(listBatchSpec("/t/", "").batchPath, "/t/getsign.bat");
    EXPECT_EQ(unsignBatchSpec("/t/", "a", "b", "").batchPath, "/t/unsign.bat");
}

namespace {

// A tool folder whose path holds blanks and quotes, with the real signsis.
QString toolFolderWithSignsis()
{
    const QString tools = cvtest::testDir() + QStringLiteral("/it's a \"tool\" folder/");
    QDir().mkpath(tools);
    QFile::copy(cvtest::binDir() + QStringLiteral("/signsis"), tools + QStringLiteral("signsis"));
    return tools;
}

QByteArray runBatch(const toolrun::ToolBatchSpec &order, const QString &result)
{
    toolrun::ToolBatchRun run;
    if (!run.start(order))
        return "(did not start)";
    cvtest::spinUntil([&] { return !run.isRunning(); }, 30000);
    return cvtest::readFile(result);
}

} // namespace

TEST(SigningCommands, BatchesRunSignsisInAFolderWithBlanksAndQuotes)
{
    CV_REQUIRE_FIXTURES();
    windowdir::WindowDirectory::setInstance(nullptr);
    const QString tools = toolFolderWithSignsis();
    QFile::copy(cvtest::fixture("sisx/signed-3chains-somevalidchain.sis"), tools + files::kListCopy);
    EXPECT_TRUE(runBatch(listBatchSpec(tools, QString()), tools + files::kListResult)
                    .contains("Primary signature 3: RSA with SHA-1, signature matches"));

    QFile::copy(cvtest::fixture("sisx/signed-3chains-somevalidchain.sis"), tools + files::kUnsignIn);
    const QByteArray report = runBatch(unsignBatchSpec(tools, files::kUnsignIn, files::kUnsignOut, QString()),
                                       tools + files::kSignResult);
    EXPECT_EQ(report.count("Primary signature "), 2);
    EXPECT_TRUE(QFileInfo::exists(tools + files::kUnsignOut));

    // A key that needs its password: the password reaches signsis from the
    // run's environment, with its blank and quotes intact.
    SignCommand c{tools, files::kUnsignOut, files::kSignOut, QStringLiteral("none.cer"), QStringLiteral("none.key"), false, {}};
    c.password = "pass 'word'";
    EXPECT_EQ(runBatch(signBatchSpec(c, QString()), tools + files::kSignResult), "encryption error, Cannot read\r\n");
    EXPECT_FALSE(cvtest::readFile(tools + files::kSignBatch).contains("pass"));
    windowdir::WindowDirectory::setInstance(nullptr);
}

TEST(UnsignJob, TheLogOfTheAllSignaturesExample)
{
    UnsignJob job({"/u/src.sis", "/u/dst.sis", true, 2});
    UnsignJob::Step s = job.start();
    ASSERT_EQ(s.kind, UnsignJob::Step::Run);
    EXPECT_EQ(s.input, files::kUnsignIn);
    EXPECT_EQ(s.output, files::kUnsignOut);
    s = job.runEnded("\r\nPrimary signature 1: RSA with SHA-1, signature matches\r\n");
    ASSERT_EQ(s.kind, UnsignJob::Step::Run);
    EXPECT_EQ(s.input, files::kUnsignOut) << "later runs work on the last output";
    s = job.runEnded("\r\nNo primary signatures.\r\n");
    ASSERT_EQ(s.kind, UnsignJob::Step::CopyToTarget);
    s = job.copied(true);
    EXPECT_EQ(job.log(), "   UnSigning please wait...\r\n   Signature Removed\r\n   UnSigning Interrupted\r\n"
                         "   UnSigning Completed\r\n\r\n ********************\r\n   All Signatures Removed\r\n"
                         " ********************");
    ASSERT_EQ(s.kind, UnsignJob::Step::Finished);
    EXPECT_EQ(s.message->text, "UnSign completed and save to /u/dst.sis");
    EXPECT_EQ(s.message->icon, JobMessage::Icon::Information);
}

TEST(UnsignJob, OneSignatureEndings)
{
    const QString report = "\r\nPrimary signature 1: DSA with SHA-1, signature matches\r\n";
    struct Case
    {
        const char *what;
        QString report;
        UnsignJob::Step::Kind kind;
        QString log;
        QString message;
    } cases[] = {
        {"a signature removed", report, UnsignJob::Step::CopyToTarget,
         "   UnSigning please wait...\r\n   Signature Removed\r\n   UnSigning Completed\r\n\r\n ********************\r\n"
         "   Remaining Signature\r\n ********************\r\n" + report,
         ""},
        {"the last signature removed", "\r\nNo primary signatures.\r\n", UnsignJob::Step::CopyToTarget,
         "   UnSigning please wait...\r\n   UnSigning Interrupted\r\n   UnSigning Completed\r\n\r\n"
         " ********************\r\n   Remaining Signature\r\n ********************\r\n\r\nNo primary signatures.\r\n",
         ""},
        {"unsigned input", "not signed, input file\r\n", UnsignJob::Step::Finished, "",
         "No Signatures found in sis file"},
        {"error in capitals", "FILE I/O FAULT", UnsignJob::Step::Finished,
         "   UnSigning please wait...\r\n   UnSigning Interrupted", "File /u/src.sis can not open"},
        {"no report at all", "", UnsignJob::Step::Finished, "   UnSigning please wait...\r\n   UnSigning Interrupted",
         "File /u/src.sis can not open"},
        {"other letter case is no marker", "no primary signatures", UnsignJob::Step::CopyToTarget,
         "   UnSigning please wait...\r\n   Signature Removed\r\n   UnSigning Completed\r\n\r\n ********************\r\n"
         "   Remaining Signature\r\n ********************\r\nno primary signatures",
         ""},
    };
    for (const Case &c : cases) {
        UnsignJob job({"/u/src.sis", "/u/dst.sis", false, 1});
        job.start();
        const UnsignJob::Step s = job.runEnded(c.report);
        EXPECT_EQ(s.kind, c.kind) << c.what;
        if (s.kind == UnsignJob::Step::CopyToTarget)
            job.copied(true);
        EXPECT_EQ(job.log(), c.log) << c.what;
        if (!c.message.isEmpty()) {
            EXPECT_EQ(s.message.value_or(JobMessage{}).text, c.message) << c.what;
        }
        EXPECT_EQ(job.runs(), 1) << c.what;
    }
}

TEST(UnsignJob, FailedCopiesCapsAndAbandonment)
{
    UnsignJob copyFails({"/u/src.sis", "/no/dst.sis", false, 1});
    copyFails.start();
    ASSERT_EQ(copyFails.runEnded("\r\nNo primary signatures.\r\n").kind, UnsignJob::Step::CopyToTarget);
    const UnsignJob::Step s = copyFails.copied(false);
    EXPECT_EQ(s.message->text, "File /no/dst.sis can not be written");
    EXPECT_EQ(s.message->icon, JobMessage::Icon::Critical);
    // The log says so too, and nothing of a completed job.
    EXPECT_EQ(copyFails.log(), "   UnSigning please wait...\r\n   UnSigning Interrupted\r\n"
                               "   File /no/dst.sis can not be written");
    // With the writer's words, the box and the log name the file and the reason.
    UnsignJob full({"/u/src.sis", "/u/dst.sis", false, 1});
    full.start();
    ASSERT_EQ(full.runEnded("\r\nNo primary signatures.\r\n").kind, UnsignJob::Step::CopyToTarget);
    const UnsignJob::Step f = full.copied(false, "Cannot write /u/dst.sis: No space left on device");
    EXPECT_EQ(f.message->text, "File /u/dst.sis can not be written\r\nCannot write /u/dst.sis: No space left on device");
    EXPECT_TRUE(full.log().endsWith("   File /u/dst.sis can not be written\r\n"
                                    "   Cannot write /u/dst.sis: No space left on device"))
        << qPrintable(full.log());

    // Reports that never say the file is bare: the runs stop at chains + 1.
    UnsignJob capped({"/u/src.sis", "/u/dst.sis", true, 2});
    UnsignJob::Step step = capped.start();
    int runs = 0;
    while (step.kind == UnsignJob::Step::Run && runs < 100) {
        ++runs;
        step = capped.runEnded("usage text without markers");
    }
    EXPECT_EQ(runs, 3);
    EXPECT_EQ(step.kind, UnsignJob::Step::Finished);
    EXPECT_EQ(step.message->text, "File /u/src.sis can not open");

    UnsignJob slow({"/u/src.sis", "/u/dst.sis", true, 5});
    slow.start();
    const UnsignJob::Step ended = slow.abandon();
    EXPECT_EQ(ended.kind, UnsignJob::Step::Finished);
    EXPECT_EQ(ended.message->text, "File /u/src.sis can not open");
    EXPECT_EQ(slow.runEnded("late report").kind, UnsignJob::Step::Finished) << "nothing after the end";
    EXPECT_FALSE(slow.runEnded("late report").message.has_value());
}

TEST(UnsignJob, TwoSignaturesWithTheRealTool)
{
    CV_REQUIRE_FIXTURES();
    windowdir::WindowDirectory::setInstance(nullptr);
    const QString tools = toolFolderWithSignsis();
    QFile::copy(cvtest::fixture("sisx/signed-3chains-somevalidchain.sis"), tools + files::kUnsignIn);
    UnsignJob job({"/src.sis", "/dst.sis", true, 3});
    UnsignJob::Step s = job.start();
    while (s.kind == UnsignJob::Step::Run) {
        QFile::remove(tools + files::kSignResult);
        s = job.runEnded(QString::fromUtf8(
            runBatch(unsignBatchSpec(tools, s.input, s.output, QString()), tools + files::kSignResult)));
    }
    EXPECT_EQ(job.runs(), 3);
    EXPECT_EQ(s.kind, UnsignJob::Step::CopyToTarget);
    job.copied(true);
    EXPECT_EQ(job.log().count("Signature Removed"), 2);
    EXPECT_TRUE(job.log().contains("All Signatures Removed"));
    EXPECT_EQ(cvtest::readFile(tools + files::kSignResult), "\r\nNo primary signatures.\r\n");

    // An unsigned package: one run, "No Signatures found in sis file".
    QFile::remove(tools + files::kUnsignIn);
    QFile::copy(cvtest::fixture("sisx/tsignsis-simple.sis"), tools + files::kUnsignIn);
    UnsignJob bare({"/src.sis", "/dst.sis", true, 0});
    s = bare.start();
    QFile::remove(tools + files::kSignResult);
    s = bare.runEnded(QString::fromUtf8(
        runBatch(unsignBatchSpec(tools, s.input, s.output, QString()), tools + files::kSignResult)));
    EXPECT_EQ(s.kind, UnsignJob::Step::Finished);
    EXPECT_EQ(s.message->text, "No Signatures found in sis file");
    EXPECT_EQ(bare.log(), "");
    windowdir::WindowDirectory::setInstance(nullptr);
}
