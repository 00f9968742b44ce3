// The Digitally Sign Tools dialog offscreen, with the real Ambrik writing
// signsis and makekeys and the real signing robot answering makekeys:
// opening and its pages, key and request creation, signing with DSA and
// RSA keys, and unsigning one and all signatures.
#include "packaging/ui/Form15.h"
#include "packaging/signing/SigningTables.h"

#include "packaging/ui/AutoSign.h"
#include "packaging/ui/BuildCommands.h"
#include "packaging/ui/ConsoleWindow.h"
#include "MakesisSupport.h"
#include "ScreenShot.h"
#include "mainwindow/ui/Form1.h"
#include "mainwindow/ui/TabStrip.h"
#include "platform/UserInteraction.h"
#include "platform/ui/WidgetInteraction.h"
#include "platform/windowdir/CommandMailbox.h"
#include "platform/windowdir/WindowDirectory.h"
#include "shell/Module1.h"
#include "shell/ui/Form4.h"
#include "sis/sisx/signing/SigningCrypto.h"
#include "sis/sisx/signing/SisxSignatures.h"
#include "MainWindowTest.h"
#include "TestKeys.h"
#include "TestSupport.h"
#include "ToolWorld.h"
#include "WindowTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using cvtest::spinUntil;
using uitest::chainsOf;
using uitest::messageSeen;

class SignTools : public cvtest::MainWindowTest
{
protected:
    void SetUp() override
    {
        cvtest::MainWindowTest::SetUp();
        ASSERT_TRUE(uitest::setUpToolWorld());
        dir = cvtest::testDir() + "/my files/";
        QDir().mkpath(dir);
        ASSERT_TRUE(uitest::deployRobot());
        Form1 &f = Form1::instance();
        signui::RegisterSigningCommands(f);
        f.runCommand("mnMK_Click");
        ASSERT_TRUE(Form15::loaded());
    }
    void TearDown() override
    {
        signui::closeRobot();
        if (Form15 *d = Form15::loaded()) {
            spinUntil([d] { return !d->busy(); }, 20000);
            d->close();
        }
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        cvtest::MainWindowTest::TearDown();
        buildui::hooks = {};
        Module1::AgentsDisabled = true;
    }
    Form15 &d() { return *Form15::loaded(); }
    // A Symbian 9 package, unsigned.
    QString package(const QString &name)
    {
        cvtest::writeFile(dir + name, mktest::smallPackage(0x10203040, 1));
        return dir + name;
    }
    // Signs through the Sign page and waits for the run's end.
    void sign(ScriptedInteraction &boxes, const QString &in, const QString &out, const QString &cert,
              const QString &key, const QString &password, int algorithm)
    {
        d().XTab1->setCurrentTab(1);
        d().Text11->setText(in);
        d().Text36->setText(out);
        d().Text37->setText(cert);
        d().Text38->setText(key);
        d().Text42->setText(password);
        d().Combo7->setCurrentIndex(algorithm);
        const qsizetype before = boxes.messages.size();
        d().Command24->click();
        ASSERT_TRUE(spinUntil([&] { return !d().busy() && boxes.messages.size() > before; }, 60000));
    }
    // Typing into a box as a user does: all selected, then the new text.
    static void type(QLineEdit *e, const QString &text)
    {
        QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(e, Qt::Key_Delete);
        QTest::keyClicks(e, text);
    }
    // A row of a drop-down box, chosen with the arrow keys.
    static void chooseRow(QComboBox *c, int row)
    {
        for (int i = 0; i < 10 && signui::chosenRow(c) != row; ++i)
            QTest::keyClick(c, signui::chosenRow(c) < row ? Qt::Key_Down : Qt::Key_Up);
        ASSERT_EQ(signui::chosenRow(c), row);
    }
    static void clickOption(QRadioButton *o)
    {
        QTest::mouseClick(o, Qt::LeftButton, {}, QPoint(6, o->height() / 2));
        ASSERT_TRUE(o->isChecked());
    }
    // Every file of a folder with its bytes.
    static QMap<QString, QByteArray> filesIn(const QString &folder)
    {
        QMap<QString, QByteArray> m;
        for (const QString &name : QDir(folder).entryList(QDir::Files))
            m.insert(name, cvtest::readFile(folder + name));
        return m;
    }
    // What the job tables start from: a DSA pair, a package, and that
    // package signed with the pair.
    void makeJobInputs(ScriptedInteraction &boxes)
    {
        const cvtest::KeyFiles pair = cvtest::makeKeyFiles(dir, "pair", cvtest::KeyKind::Dsa, "Pair");
        sign(boxes, package("in.sisx"), dir + "signed.sisx", pair.cert, pair.key, "", 0);
        ASSERT_EQ(chainsOf(dir + "signed.sisx"), 1);
    }
    // A folder of its own for a table row, holding copies of those inputs.
    QString jobRow(const QString &name)
    {
        const QString row = dir + name + "/";
        QDir().mkpath(row + "sub");
        for (const char *input : {"pair.key", "pair.cer", "in.sisx", "signed.sisx"})
            EXPECT_TRUE(QFile::copy(dir + input, row + input));
        return row;
    }
    // Each job as a user starts it: its boxes typed, its button clicked.
    void typeCreate(bool request, const QString &key, const QString &cert, const QString &requestFile)
    {
        d().XTab1->setCurrentTab(0);
        clickOption(request ? d().Option2 : d().Option1);
        type(d().Text17, key);
        type(d().Text18, cert);
        if (request)
            type(d().Text19, requestFile);
        type(d().Text20, "Jo Doe");
        chooseRow(d().Combo3, 0); // 512 bits
        QTest::mouseClick(d().Command28, Qt::LeftButton);
    }
    void typeSign(const QString &in, const QString &out, const QString &cert, const QString &key)
    {
        d().XTab1->setCurrentTab(1);
        type(d().Text11, in);
        type(d().Text36, out);
        type(d().Text37, cert);
        type(d().Text38, key);
        chooseRow(d().Combo7, 0); // DSA
        QTest::mouseClick(d().Command24, Qt::LeftButton);
    }
    // The source is picked, the target typed.
    void typeUnsign(ScriptedInteraction &boxes, const QString &source, const QString &target)
    {
        d().XTab1->setCurrentTab(2);
        boxes.fileAnswers = {FileDialogAnswer{true, {source}, 0}};
        QTest::mouseClick(d().Command32, Qt::LeftButton);
        EXPECT_EQ(d().Text46->text(), source);
        type(d().Text45, target);
        chooseRow(d().Combo9, 0); // the most recent signature
        QTest::mouseClick(d().Command29, Qt::LeftButton);
    }
    static QString replaceQuestion(const QString &path)
    {
        return path + " already exists.\r\nDo you want to replace it?";
    }
    QString dir;
};

} // namespace

TEST_F(SignTools, FirstOpeningAndReopening)
{
    Form15 &w = d();
    EXPECT_EQ(w.windowTitle(), "Digitally Sign Tools");
    EXPECT_EQ(w.XTab1->currentTab(), 0);
    EXPECT_EQ(w.XTab1->caption(0), "Create Self-Signed Certificate");
    EXPECT_EQ(w.XTab1->caption(2), "UnSign SIS File");
    EXPECT_TRUE(w.Frame7->isVisible());
    EXPECT_FALSE(w.Frame2->isVisible());
    EXPECT_FALSE(w.Frame4->isVisible());
    EXPECT_TRUE(w.Option1->isChecked());
    EXPECT_FALSE(w.Text19->isEnabled());
    EXPECT_FALSE(w.Command14->isEnabled());
    EXPECT_EQ(w.Combo3->currentText(), "1024");
    EXPECT_EQ(signui::chosenRow(w.Combo3), -1);
    EXPECT_EQ(w.Combo4->currentText(), "Select country");
    EXPECT_EQ(w.Combo8->currentText(), "DSA Algorithm");
    EXPECT_EQ(w.Combo7->currentText(), "Select");
    EXPECT_EQ(w.Combo9->currentText(), "Select");
    EXPECT_FALSE(w.Label35->isVisible());
    cvtest::shot(&w, "sign-tools-create");
    // Request mode, then a second opening: self-signed again, the typed
    // paths kept, the rows not doubled.
    w.Option2->setChecked(true);
    EXPECT_TRUE(w.Text19->isEnabled());
    EXPECT_TRUE(w.Command14->isEnabled());
    w.Text19->setText(dir + "req.p10");
    w.XTab1->setCurrentTab(2);
    EXPECT_TRUE(w.Frame4->isVisible());
    EXPECT_FALSE(w.Frame7->isVisible());
    Form1::instance().runCommand("mnMK_Click");
    EXPECT_EQ(w.XTab1->currentTab(), 0);
    EXPECT_TRUE(w.Option1->isChecked());
    EXPECT_FALSE(w.Text19->isEnabled());
    EXPECT_EQ(w.Text19->text(), dir + "req.p10");
    EXPECT_EQ(w.Combo7->count(), 2);
    EXPECT_EQ(w.Combo8->count(), 1);
    EXPECT_EQ(w.Combo9->count(), 2);
    EXPECT_EQ(w.Combo3->count(), 4);
    EXPECT_EQ(w.Combo4->count(), build::signing::CountryRows().size());
    // An activation returns the Create page to self-signed mode and puts
    // the splash and about window away.
    w.Option2->setChecked(true);
    Form4 *splash = Form4::Show();
    ASSERT_TRUE(splash);
    w.Form_Activate();
    EXPECT_TRUE(w.Option1->isChecked());
    EXPECT_FALSE(splash->isVisible());
    Form4::Unload();
}

TEST_F(SignTools, PickersOpenOrSaveByModeAndCancelKeepsTheBox)
{
    ScriptedInteraction boxes;
    Form15 &w = d();
    w.Text17->setText("kept");
    w.Command12->click();                      // cancelled
    EXPECT_EQ(w.Text17->text(), "kept");
    ASSERT_EQ(boxes.fileDialogs.size(), 1);
    EXPECT_EQ(boxes.fileDialogs[0].mode, FileDialogRequest::Mode::Save);
    EXPECT_EQ(boxes.fileDialogs[0].title, "Save Key File As");
    EXPECT_EQ(boxes.fileDialogs[0].fileName, "kept");
    w.Option2->setChecked(true);
    boxes.fileAnswers = {FileDialogAnswer{true, {dir + "k.key"}, 0}, FileDialogAnswer{true, {dir + "r.p10"}, 0}};
    w.Command13->click();
    w.Command14->click();
    EXPECT_EQ(boxes.fileDialogs[1].mode, FileDialogRequest::Mode::Open);
    EXPECT_EQ(boxes.fileDialogs[1].title, "Open Certificate File");
    EXPECT_EQ(boxes.fileDialogs[2].mode, FileDialogRequest::Mode::Save);
    EXPECT_EQ(w.Text18->text(), dir + "k.key");
    EXPECT_EQ(w.Text19->text(), dir + "r.p10");
    // The Sign page's source picker takes Symbian 9 packages only.
    cvtest::writeFile(dir + "old.sis", mktest::smallPackage(0x10203040, 0));
    boxes.fileAnswers = {FileDialogAnswer{true, {dir + "old.sis"}, 0},
                         FileDialogAnswer{true, {package("new.sisx")}, 0}};
    w.Command16->click();
    EXPECT_EQ(boxes.messages.back().text, "Can not sign to this Pre-Symbian9.x sis file");
    EXPECT_TRUE(w.Text11->text().isEmpty());
    w.Command16->click();
    EXPECT_EQ(w.Text11->text(), dir + "new.sisx");
}

TEST_F(SignTools, CreateChecksItsFields)
{
    struct Case { bool request; const char *key, *cert, *req, *message; };
    for (const Case &c : {Case{false, "", "", "", "Please specify private key file"},
                          Case{false, "k.key", "", "", "Please specify certificate file"},
                          Case{true, "k.key", "c.cer", "", "Please specify certificate request file"},
                          Case{true, "", "c.cer", "", "Please specify private key file"}}) {
        ScriptedInteraction boxes;
        Form15 &w = d();
        (c.request ? w.Option2 : w.Option1)->setChecked(true);
        w.Text17->setText(c.key);
        w.Text18->setText(c.cert);
        w.Text19->setText(c.req);
        w.Command28->click();
        ASSERT_EQ(boxes.messages.size(), 1) << c.message;
        EXPECT_EQ(boxes.messages[0].text, c.message);
        EXPECT_EQ(boxes.messages[0].icon, MsgIcon::Critical);
        EXPECT_FALSE(w.busy());
    }
}

TEST_F(SignTools, CreatesAKeyAndARequestThenSignsWithIt)
{
    ScriptedInteraction boxes;
    Form15 &w = d();
    // Self-signed mode: a DSA key and certificate, the robot answering
    // makekeys' password question.
    w.Text17->setText(dir + "my.key");
    w.Text18->setText(dir + "my.cer");
    w.Text20->setText("Jo Doe");
    w.Text21->setText("R and D");
    w.Combo4->setCurrentIndex(int(build::signing::CountryRows().indexOf("FI - Finland")));
    w.Combo3->setCurrentIndex(0);  // 512 bits
    w.Command28->click();
    EXPECT_FALSE(w.Command28->isEnabled()) << "Create stays off while makekeys runs";
    EXPECT_TRUE(w.Label35->isVisible());
    ASSERT_TRUE(messageSeen(boxes, "Key file, ", 120000)) << qPrintable(boxes.messages.isEmpty() ? QString() : boxes.messages.back().text);
    EXPECT_EQ(boxes.messages.back().text, "Key file, " + dir + "my.key is created.\r\nCertificate file, " + dir + "my.cer is created.");
    EXPECT_TRUE(cvtest::readFile(dir + "my.cer").contains("BEGIN CERTIFICATE"));
    EXPECT_TRUE(w.Command28->isEnabled());
    EXPECT_FALSE(w.Label35->isVisible());
    EXPECT_FALSE(QFileInfo::exists(Module1::ToolFolder + "mk.key")) << "work copies go after a success";
    // The robot is told to close at the end of the job.
    EXPECT_TRUE(spinUntil([] { return CommandMailbox::FindTextBox("Quillon").isNull(); }, 10000));

    // Request mode on that pair.
    w.Option2->setChecked(true);
    w.Text19->setText(dir + "my.p10");
    w.Command28->click();
    ASSERT_TRUE(messageSeen(boxes, "Certificate request file, ", 60000));
    EXPECT_EQ(boxes.messages.back().text, "Certificate request file, " + dir + "my.p10 is created.");
    EXPECT_TRUE(cvtest::readFile(dir + "my.p10").contains("CERTIFICATE REQUEST"));

    // Signing with the new DSA key.
    sign(boxes, package("in.sisx"), dir + "signed.sisx", dir + "my.cer", dir + "my.key", "", 0);
    EXPECT_EQ(boxes.messages.back().text, "Signing " + dir + "signed.sisx completed");
    EXPECT_EQ(chainsOf(dir + "signed.sisx"), 1);
    EXPECT_TRUE(w.Text39->toPlainText().contains("Issued by")) << qPrintable(w.Text39->toPlainText());
    EXPECT_TRUE(w.Text39->toPlainText().contains("Jo Doe"));
    EXPECT_TRUE(w.XTab1->isEnabled());
    EXPECT_TRUE(w.Label33->text().isEmpty());
    for (const char *work : {"sg_in.sis", "sg_out.sis", "sg.cer", "sg.key"})
        EXPECT_FALSE(QFileInfo::exists(Module1::ToolFolder + work)) << work;
}

// The dialog stands over the main window, which owns it, and the message
// that ends a key creation belongs to the dialog, also when the main window
// was the active one meanwhile; the dialog is the active window after it.
TEST_F(SignTools, TheDialogStaysInFrontAfterItsMessages)
{
    WidgetInteraction shown(WidgetInteraction::Mode::AlwaysShow);
    UserInteraction *previous = UserInteraction::setInstance(&shown);
    Form1::instance().show();
    Form15 &w = d();
    EXPECT_EQ(w.parentWidget(), &Form1::instance());
    QPointer<QWidget> owner;
    QString text;
    QTimer user; // answers each box with a click on its OK button
    QObject::connect(&user, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->button(QMessageBox::Ok))
            return;
        owner = box->parentWidget();
        text = box->text();
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    user.start(50);
    w.Text20->setText("Jo Doe"); // makekeys refuses a name without a common name
    w.Text17->setText(dir + "front.key");
    w.Text18->setText(dir + "front.cer");
    w.Combo3->setCurrentIndex(0);
    QTest::mouseClick(w.Command28, Qt::LeftButton);
    // Meanwhile the main window becomes the active one (a click on it, or
    // the window manager's choice once the console window has gone).
    Form1::instance().activateWindow();
    EXPECT_TRUE(spinUntil([&] { return QApplication::activeWindow() == &Form1::instance(); }, 5000));
    EXPECT_TRUE(spinUntil([&] { return !text.isEmpty() && !w.busy(); }, 120000));
    EXPECT_TRUE(text.startsWith("Key file, ")) << qPrintable(text);
    EXPECT_EQ(owner, &w) << "the box belongs to " << (owner ? qPrintable(owner->objectName()) : "no window");
    EXPECT_TRUE(spinUntil([&] { return QApplication::activeWindow() == &w; }, 2000))
        << "active: " << (QApplication::activeWindow() ? qPrintable(QApplication::activeWindow()->objectName()) : "none");
    user.stop();
    UserInteraction::setInstance(previous);
}

// Request mode on a key that has a password: the Password box opens it.
TEST_F(SignTools, RequestModeOpensAPasswordProtectedKey)
{
    ScriptedInteraction boxes;
    mktest::writeKeyPair(dir + "locked.key", dir + "locked.cer", "secret");
    Form15 &w = d();
    QTest::mouseClick(w.Option2, Qt::LeftButton, {}, QPoint(6, w.Option2->height() / 2));
    ASSERT_TRUE(w.Option2->isChecked());
    w.Text17->setText(dir + "locked.key");
    w.Text18->setText(dir + "locked.cer");
    w.Text19->setText(dir + "locked.p10");
    w.Text20->setText("Jo Doe");
    QTest::keyClicks(w.Text27, "secret");
    QTest::mouseClick(w.Command28, Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return !w.busy() && !boxes.messages.isEmpty(); }, 60000));
    EXPECT_EQ(boxes.messages.back().text, "Certificate request file, " + dir + "locked.p10 is created.");
    EXPECT_TRUE(cvtest::readFile(dir + "locked.p10").contains("CERTIFICATE REQUEST"));
}

// Key creation, request creation, signing and unsigning ask before their
// result replaces a file the user has (the source of a signing in place
// aside). No leaves every file of the folder as it was; Yes puts the whole
// new file in its place.
TEST_F(SignTools, AsksBeforeReplacingAnotherFileAndNoKeepsEveryByte)
{
    ScriptedInteraction boxes;
    Form15 &w = d();
    makeJobInputs(boxes);

    enum class Job { Create, Request, Sign, SignInPlace, Unsign };
    const MsgAnswer Y = MsgAnswer::Yes, N = MsgAnswer::No;
    struct Case
    {
        const char *what;
        Job job;
        QStringList existing;        // user's files that stand where the job writes
        QList<MsgAnswer> answers;
        QStringList asked, replaced; // in the order asked
    };
    const Case cases[] = {
        {"new key pair", Job::Create, {}, {}, {}, {"my.key", "my.cer"}},
        {"key kept", Job::Create, {"my.key"}, {N}, {"my.key"}, {}},
        {"key replaced", Job::Create, {"my.key"}, {Y}, {"my.key"}, {"my.key", "my.cer"}},
        {"certificate kept", Job::Create, {"my.cer"}, {N}, {"my.cer"}, {}},
        {"pair, the certificate kept", Job::Create, {"my.key", "my.cer"}, {Y, N}, {"my.key", "my.cer"}, {}},
        {"pair replaced", Job::Create, {"my.key", "my.cer"}, {Y, Y}, {"my.key", "my.cer"}, {"my.key", "my.cer"}},
        {"new request", Job::Request, {}, {}, {}, {"my.p10"}},
        {"request kept", Job::Request, {"my.p10"}, {N}, {"my.p10"}, {}},
        {"request replaced", Job::Request, {"my.p10"}, {Y}, {"my.p10"}, {"my.p10"}},
        {"new signed package", Job::Sign, {}, {}, {}, {"out.sisx"}},
        {"signed target kept", Job::Sign, {"out.sisx"}, {N}, {"out.sisx"}, {}},
        {"signed target replaced", Job::Sign, {"out.sisx"}, {Y}, {"out.sisx"}, {"out.sisx"}},
        {"signed in place", Job::SignInPlace, {}, {}, {}, {"in.sisx"}},
        {"new unsigned package", Job::Unsign, {}, {}, {}, {"out.sisx"}},
        {"unsigned target kept", Job::Unsign, {"out.sisx"}, {N}, {"out.sisx"}, {}},
        {"unsigned target replaced", Job::Unsign, {"out.sisx"}, {Y}, {"out.sisx"}, {"out.sisx"}},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString row = jobRow(QStringLiteral("row %1").arg(++n));
        for (const QString &name : c.existing)
            cvtest::writeFile(row + name, "old " + name.toUtf8());
        const QMap<QString, QByteArray> before = filesIn(row);
        boxes.messageAnswers.assign(c.answers.begin(), c.answers.end());
        const qsizetype first = boxes.messages.size();

        switch (c.job) {
        case Job::Create:
            typeCreate(false, row + "my.key", row + "my.cer", {});
            break;
        case Job::Request:
            typeCreate(true, row + "pair.key", row + "pair.cer", row + "my.p10");
            break;
        case Job::Sign:
        case Job::SignInPlace:
            typeSign(row + "in.sisx", row + (c.job == Job::Sign ? "out.sisx" : "in.sisx"), row + "pair.cer",
                     row + "pair.key");
            break;
        case Job::Unsign:
            typeUnsign(boxes, row + "signed.sisx", row + "out.sisx");
            break;
        }
        ASSERT_TRUE(spinUntil([&] { return !w.busy(); }, 120000));

        QStringList asked;
        for (qsizetype i = first; i < boxes.messages.size(); ++i) {
            const MessageRequest &m = boxes.messages[i];
            if (m.buttons != MsgButtons::YesNo)
                continue;
            asked << m.text;
            EXPECT_EQ(m.defaultButton, 1) << "a box nobody answers keeps the file";
        }
        QStringList want;
        for (const QString &name : c.asked)
            want << replaceQuestion(row + name);
        EXPECT_EQ(asked.join("\n---\n"), want.join("\n---\n"));
        if (!c.replaced.isEmpty()) {
            ASSERT_GT(boxes.messages.size(), first);
            EXPECT_EQ(boxes.messages.back().icon, MsgIcon::Information) << qPrintable(boxes.messages.back().text);
        }

        const QMap<QString, QByteArray> after = filesIn(row);
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            EXPECT_TRUE(c.replaced.contains(it.key()) || after.value(it.key()) == it.value())
                << qPrintable(it.key()) << " changed";
        for (const QString &name : after.keys())
            EXPECT_TRUE(before.contains(name) || c.replaced.contains(name)) << qPrintable(name) << " written";
        for (const QString &name : c.replaced) {
            ASSERT_TRUE(after.contains(name)) << qPrintable(name);
            EXPECT_FALSE(after[name] == before.value(name)) << qPrintable(name) << " kept";
            const QByteArray &bytes = after[name];
            const char *begins = name.endsWith(".key")   ? "-----BEGIN PRIVATE KEY-----"
                                 : name.endsWith(".cer") ? "-----BEGIN CERTIFICATE-----"
                                 : name.endsWith(".p10") ? "-----BEGIN CERTIFICATE REQUEST-----"
                                                         : nullptr;
            if (begins) {
                EXPECT_TRUE(bytes.startsWith(begins)) << bytes.left(40).data();
            } else {
                EXPECT_EQ(chainsOf(row + name), c.job == Job::Unsign ? 0 : 1) << qPrintable(name);
            }
        }
    }
}

// The dialog's own message boxes are part of its work: after them request
// mode and its fields stay, so the next Create makes a request again (and
// asks before replacing it) instead of a new key. A return from another
// window of the program still brings self-signed mode back.
TEST_F(SignTools, ItsOwnMessagesKeepRequestMode)
{
    cvtest::makeKeyFiles(dir, "my", cvtest::KeyKind::Dsa, "Jo Doe");
    WidgetInteraction shown(WidgetInteraction::Mode::AlwaysShow);
    UserInteraction *previous = UserInteraction::setInstance(&shown);
    Form1::instance().show();
    Form15 &w = d();
    w.activateWindow();
    ASSERT_TRUE(spinUntil([&] { return QApplication::activeWindow() == &w; }, 5000));
    QStringList seen;
    QTimer user; // answers each box: No to a question, else OK
    QObject::connect(&user, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        QAbstractButton *answer = box->button(QMessageBox::No) ? box->button(QMessageBox::No) : box->button(QMessageBox::Ok);
        if (!answer)
            return;
        seen << box->text();
        QTest::mouseClick(answer, Qt::LeftButton);
    });
    user.start(50);
    clickOption(w.Option2);
    type(w.Text17, dir + "my.key");
    type(w.Text18, dir + "my.cer");
    type(w.Text19, dir + "my.p10");
    type(w.Text20, "Jo Doe");
    QTest::mouseClick(w.Command28, Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return !seen.isEmpty() && !w.busy(); }, 120000));
    EXPECT_EQ(seen.back(), "Certificate request file, " + dir + "my.p10 is created.");
    ASSERT_TRUE(spinUntil([&] { return QApplication::activeWindow() == &w; }, 5000));
    EXPECT_TRUE(w.Option2->isChecked()) << "back in self-signed mode after the dialog's own message";
    EXPECT_TRUE(w.Text19->isEnabled());
    EXPECT_TRUE(w.Command14->isEnabled());
    EXPECT_EQ(w.Text19->text(), dir + "my.p10");

    // Create once more: the request would be replaced, the key never.
    const QMap<QString, QByteArray> before = filesIn(dir);
    QTest::mouseClick(w.Command28, Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return seen.size() >= 2 && !w.busy(); }, 120000));
    EXPECT_EQ(seen.mid(1), QStringList{replaceQuestion(dir + "my.p10")});
    EXPECT_EQ(filesIn(dir), before);
    ASSERT_TRUE(spinUntil([&] { return QApplication::activeWindow() == &w; }, 5000));
    EXPECT_TRUE(w.Option2->isChecked()) << "the question is the dialog's own as well";

    // Over to the main window and back: an activation, self-signed mode.
    Form1::instance().activateWindow();
    ASSERT_TRUE(spinUntil([&] { return QApplication::activeWindow() == &Form1::instance(); }, 5000));
    w.activateWindow();
    ASSERT_TRUE(spinUntil([&] { return QApplication::activeWindow() == &w; }, 5000));
    EXPECT_TRUE(w.Option1->isChecked());
    EXPECT_FALSE(w.Text19->isEnabled());
    EXPECT_EQ(w.Text19->text(), dir + "my.p10");
    user.stop();
    UserInteraction::setInstance(previous);
}

// The key tool's console window is where a person reads its questions and
// answers them: makekeys asks there, and the typed answers reach it.
TEST_F(SignTools, MakekeysAsksInItsConsoleWindow)
{
    int code = -2;
    QPointer<signui::ConsoleWindow> console = signui::ConsoleWindow::ExecCmd(
        cvtest::binDir() + "/makekeys",
        {"-cert", "-len", "512", "-dname", "CN=Jo CO=EN", dir + "typed.key", dir + "typed.cer"},
        [&](int c, const QString &) { code = c; });
    ASSERT_TRUE(console);
    const auto shows = [&](const QString &text) {
        return spinUntil([&] { return console && console->output()->toPlainText().endsWith(text); }, 30000);
    };
    const auto answer = [&](const char *text) {
        QTest::keyClicks(console->input(), text);
        QTest::keyClick(console->input(), Qt::Key_Return);
    };
    ASSERT_TRUE(shows("Do you want to use a password (y/n)? "));
    answer("y");
    ASSERT_TRUE(shows("y\nEnter password: "));
    answer("secret");
    ASSERT_TRUE(shows("secret\nEnter password: "));
    answer("secret");
    ASSERT_TRUE(spinUntil([&] { return code != -2; }, 60000));
    EXPECT_EQ(code, 0);
    const QByteArray key = cvtest::readFile(dir + "typed.key");
    EXPECT_EQ(sisx::signing::loadPrivateKey(key, std::nullopt).status, sisx::signing::KeyLoad::NeedsPassword);
    EXPECT_EQ(sisx::signing::loadPrivateKey(key, QByteArray("secret")).status, sisx::signing::KeyLoad::Ok);
}

TEST_F(SignTools, SignsWithRsaAndReportsAFailureRow)
{
    ScriptedInteraction boxes;
    mktest::writeKeyPair(dir + "rsa.key", dir + "rsa.cer", "secret");
    Form15 &w = d();
    // Choosing RSA asks nothing: the DSA advice is the box's tip. It was
    // shown in a box at every choice of RSA.
    w.XTab1->setCurrentTab(1);
    chooseRow(w.Combo7, 1);
    EXPECT_EQ(w.Combo7->currentText(), "RSA Algorithm");
    EXPECT_TRUE(boxes.messages.isEmpty()) << qPrintable(boxes.messages.value(0).text);
    EXPECT_TRUE(w.Combo7->toolTip().startsWith("If you choosen certificate file which made by makekeys"));
    sign(boxes, package("in.sisx"), dir + "signed.sisx", dir + "rsa.cer", dir + "rsa.key", "secret", 1);
    EXPECT_EQ(boxes.messages.back().text, "Signing " + dir + "signed.sisx completed");
    EXPECT_EQ(chainsOf(dir + "signed.sisx"), 1);
    EXPECT_FALSE(cvtest::readFile(Module1::ToolFolder + "sign.bat").contains("secret"));
    cvtest::shot(&w, "sign-tools-sign");
    // A wrong password: the row's message, the target untouched, the page idle.
    cvtest::writeFile(dir + "kept.sisx", "old");
    boxes.messageAnswers = {MsgAnswer::Yes}; // replace it
    sign(boxes, dir + "in.sisx", dir + "kept.sisx", dir + "rsa.cer", dir + "rsa.key", "wrong", 1);
    // The row's words, signsis's own reason naming the user's key (not its
    // work copy), and what became of the target.
    EXPECT_EQ(boxes.messages.back().text, "Signing Error: Decryption Error\r\nsignsis: the password does not open "
                                              + dir + "rsa.key\r\n" + dir + "kept.sisx was not replaced; it is left as it was");
    EXPECT_EQ(cvtest::readFile(dir + "kept.sisx"), "old");
    for (const char *work : {"sg_in.sis", "sg_out.sis", "sg.cer", "sg.key"})
        EXPECT_FALSE(QFileInfo::exists(Module1::ToolFolder + work)) << work << ": no copy stays after a failure";
    EXPECT_TRUE(w.Frame2->isEnabled());
    EXPECT_TRUE(w.Command24->isEnabled());
    EXPECT_TRUE(w.Text39->toPlainText().isEmpty());
}

// Each failure of the Sign page names what happened to which file with
// signsis's own reason: a package cut short (it said "Bad SIS File" alone),
// a certificate given as the key ("Encryption Error" alone), a key file of
// the other kind; the target is not made.
TEST_F(SignTools, EachSigningFailureSaysWhyAndOfWhichFile)
{
    ScriptedInteraction boxes;
    mktest::writeKeyPair(dir + "rsa.key", dir + "rsa.cer", "");
    const QByteArray whole = mktest::smallPackage(0x10203040, 1);
    cvtest::writeFile(dir + "cut.sisx", whole.left(whole.size() / 2));
    const QString in = package("in.sisx");
    struct Case { const char *name; QString in, cert, key; int algorithm; QStringList said; };
    const Case cases[] = {
        {"cut", dir + "cut.sisx", dir + "rsa.cer", dir + "rsa.key", 1,
         {"Signing Error: Bad SIS File\r\nsignsis: " + dir + "cut.sisx"}},
        {"certificate as key", in, dir + "rsa.cer", dir + "rsa.cer", 1,
         {"Signing Error: Encryption Error\r\nsignsis: " + dir + "rsa.cer holds no private key (it is a certificate)"}},
        {"RSA key, DSA chosen", in, dir + "rsa.cer", dir + "rsa.key", 0,
         {"Signing Error: ", "signsis: expecting a DSA key", dir + "rsa.key"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sign(boxes, c.in, dir + "new.sisx", c.cert, c.key, "", c.algorithm);
        const QString box = boxes.messages.back().text;
        for (const QString &part : c.said)
            EXPECT_TRUE(box.contains(part)) << qPrintable(box) << "\n  lacks: " << qPrintable(part);
        EXPECT_TRUE(box.endsWith("\r\nNo SIS file made: " + dir + "new.sisx was not written")) << qPrintable(box);
        EXPECT_FALSE(box.contains(Module1::ToolFolder)) << "a work copy named: " << qPrintable(box);
        EXPECT_FALSE(QFileInfo::exists(dir + "new.sisx"));
    }
}

TEST_F(SignTools, SignChecksItsFields)
{
    ScriptedInteraction boxes;
    Form15 &w = d();
    const QString in = package("in.sisx");
    cvtest::writeFile(dir + "c.cer", "c");
    cvtest::writeFile(dir + "k.key", "k");
    struct Case { QString source, target, cert, key; int row; const char *message; };
    for (const Case &c : {Case{"", "t", "", "", -1, "Please specify sis file to be signed"},
                          Case{in, "", "", "", -1, "Please specify target signed sis file"},
                          Case{in, dir + "no/such/folder/t.sisx", dir + "none.cer", "", -1,
                               "Please specify certificate file for signing"},
                          Case{in, "t", dir + "c.cer", "", -1, "Please specify key file for signing"},
                          Case{in, "t", dir + "c.cer", dir + "k.key", -1, "Please specify signing algorithm"}}) {
        w.Text11->setText(c.source);
        w.Text36->setText(c.target);
        w.Text37->setText(c.cert);
        w.Text38->setText(c.key);
        w.Combo7->setCurrentIndex(c.row);
        const qsizetype before = boxes.messages.size();
        w.Command24->click();
        ASSERT_EQ(boxes.messages.size(), before + 1);
        EXPECT_EQ(boxes.messages.back().text, c.message);
        EXPECT_FALSE(w.busy());
    }
}

TEST_F(SignTools, UnsignsOneOrAllSignatures)
{
    ScriptedInteraction boxes;
    mktest::writeKeyPair(dir + "rsa.key", dir + "rsa.cer", "");
    Form15 &w = d();
    // A package with two signatures.
    sign(boxes, package("in.sisx"), dir + "once.sisx", dir + "rsa.cer", dir + "rsa.key", "", 1);
    sign(boxes, dir + "once.sisx", dir + "twice.sisx", dir + "rsa.cer", dir + "rsa.key", "", 1);
    ASSERT_EQ(chainsOf(dir + "twice.sisx"), 2);
    w.XTab1->setCurrentTab(2);
    struct Case { int option; int chainsLeft; QStringList log; };
    const QStringList one{"   UnSigning please wait...", "   Signature Removed", "   UnSigning Completed", "",
                          " ********************", "   Remaining Signature", " ********************"};
    const QStringList all{"   UnSigning please wait...", "   Signature Removed", "   UnSigning Interrupted", "   UnSigning Completed", "", " ********************",
                          "   All Signatures Removed", " ********************"};
    for (const Case &c : {Case{0, 1, one}, Case{1, 0, all}}) {
        w.Text46->setText(dir + "twice.sisx");
        w.Text45->setText(dir + "out.sisx");
        w.Combo9->setCurrentIndex(c.option);
        if (QFileInfo::exists(dir + "out.sisx"))
            boxes.messageAnswers = {MsgAnswer::Yes}; // the last case's result is replaced
        w.Command29->click();
        ASSERT_TRUE(spinUntil([&] { return !w.busy(); }, 60000));
        EXPECT_EQ(boxes.messages.back().text, "UnSign completed and save to " + dir + "out.sisx");
        EXPECT_EQ(chainsOf(dir + "out.sisx"), c.chainsLeft);
        const QStringList lines = w.Text40->toPlainText().split('\n');
        EXPECT_EQ(lines.mid(0, c.log.size()), c.log) << qPrintable(w.Text40->toPlainText());
        for (const char *work : {"us_in.sis", "us_out.sis", "op2.res", "unsign.bat"})
            EXPECT_FALSE(QFileInfo::exists(Module1::ToolFolder + work)) << work;
        EXPECT_TRUE(w.XTab1->isEnabled());
        EXPECT_TRUE(w.Command29->isEnabled());
    }
    cvtest::shot(&w, "sign-tools-unsign");
    // A target that cannot be written (its folder is a file): the Result
    // box tells so, and says nothing of a completed job.
    cvtest::writeFile(dir + "plain file", "x");
    w.Text46->setText(dir + "twice.sisx");
    w.Text45->setText(dir + "plain file/out.sisx");
    w.Combo9->setCurrentIndex(1);
    QTest::mouseClick(w.Command29, Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return !w.busy(); }, 60000));
    EXPECT_EQ(boxes.messages.back().text, "File " + dir + "plain file/out.sisx can not be written\r\nCannot write "
                                              + dir + "plain file/out.sisx: " + dir + "plain file is not a folder");
    EXPECT_FALSE(w.Text40->toPlainText().contains("Completed")) << qPrintable(w.Text40->toPlainText());
    EXPECT_FALSE(w.Text40->toPlainText().contains("All Signatures Removed"));
    EXPECT_TRUE(w.Text40->toPlainText().endsWith("   File " + dir + "plain file/out.sisx can not be written\n"
                                                 "   Cannot write " + dir + "plain file/out.sisx: " + dir
                                                 + "plain file is not a folder"))
        << qPrintable(w.Text40->toPlainText());
    // An unsigned package: the message, the Result box emptied, no target.
    QFile::remove(dir + "out.sisx");
    w.Text46->setText(package("plain.sisx"));
    w.Combo9->setCurrentIndex(0);
    w.Command29->click();
    ASSERT_TRUE(spinUntil([&] { return !w.busy(); }, 60000));
    EXPECT_EQ(boxes.messages.back().text, "No Signatures found in sis file");
    EXPECT_EQ(boxes.messages.back().icon, MsgIcon::Exclamation);
    EXPECT_TRUE(w.Text40->toPlainText().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dir + "out.sisx"));
}

// A package whose stored controller checksum does not match is signed
// and unsigned with a note saying so (real signers leave such checksums):
// the Sign page's listing and the Unsign page's log name the user's file,
// as the failures do. They named the work copy in the tool folder.
TEST_F(SignTools, ChecksumNotesNameTheUsersFile)
{
    ScriptedInteraction boxes;
    mktest::writeKeyPair(dir + "rsa.key", dir + "rsa.cer", "");
    // The controller checksum's two bytes, made stale.
    const auto stale = [](QByteArray file) {
        const qsizetype at = file.indexOf(QByteArray::fromHex("2200000002000000"), 16);
        EXPECT_GT(at, 0);
        if (at > 0)
            file[at + 8] = char(file[at + 8] ^ 0x5A);
        return file;
    };
    cvtest::writeFile(dir + "stale.sisx", stale(mktest::smallPackage(0x10203040, 1)));
    sign(boxes, dir + "stale.sisx", dir + "signed.sisx", dir + "rsa.cer", dir + "rsa.key", "", 1);
    ASSERT_EQ(boxes.messages.back().text, "Signing " + dir + "signed.sisx completed");
    const QString listing = d().Text39->toPlainText();
    EXPECT_TRUE(listing.contains("Note: in " + dir + "stale.sisx, the stored controller checksum")) << qPrintable(listing);
    EXPECT_FALSE(listing.contains(Module1::ToolFolder)) << qPrintable(listing);

    cvtest::writeFile(dir + "signed-stale.sisx", stale(cvtest::readFile(dir + "signed.sisx")));
    d().XTab1->setCurrentTab(2);
    d().Text46->setText(dir + "signed-stale.sisx");
    d().Text45->setText(dir + "unsigned.sisx");
    d().Combo9->setCurrentIndex(0);
    d().Command29->click();
    ASSERT_TRUE(spinUntil([&] { return !d().busy(); }, 60000));
    ASSERT_EQ(boxes.messages.back().text, "UnSign completed and save to " + dir + "unsigned.sisx");
    const QString log = d().Text40->toPlainText();
    EXPECT_TRUE(log.contains("Note: in " + dir + "signed-stale.sisx, the stored controller checksum")) << qPrintable(log);
    EXPECT_FALSE(log.contains(Module1::ToolFolder)) << qPrintable(log);
}

TEST_F(SignTools, UnsignPathBoxesRefuseOldPackagesAndTheSourceAsTarget)
{
    ScriptedInteraction boxes;
    Form15 &w = d();
    w.XTab1->setCurrentTab(2);
    // A path is judged once it is typed whole (Enter, or the focus
    // leaving), never at a keystroke: its first letters name no package.
    const QString old = dir + "old.sis";
    cvtest::writeFile(old, mktest::smallPackage(0x10203040, 0));
    const qsizetype none = boxes.messages.size();
    type(w.Text46, old);
    EXPECT_EQ(w.Text46->text(), old);
    EXPECT_EQ(boxes.messages.size(), none) << "no box while typing";
    QTest::keyClick(w.Text46, Qt::Key_Return);
    EXPECT_TRUE(w.Text46->text().isEmpty());
    ASSERT_EQ(boxes.messages.size(), none + 1);
    EXPECT_EQ(boxes.messages.back().text, "Can not unsign to this Pre-Symbian9.x sis file");
    // Emptying a box by hand shows nothing.
    const qsizetype count = boxes.messages.size();
    type(w.Text45, "x");
    type(w.Text45, "");
    QTest::keyClick(w.Text45, Qt::Key_Return);
    EXPECT_EQ(boxes.messages.size(), count);
    // The source as target, typed.
    const QString src = package("s (1).sisx");
    type(w.Text46, src);
    QTest::keyClick(w.Text46, Qt::Key_Return);
    EXPECT_EQ(w.Text46->text(), src) << "path boxes are taken as typed";
    EXPECT_EQ(boxes.messages.size(), count);
    type(w.Text45, src);
    EXPECT_EQ(w.Text45->text(), src);
    QTest::keyClick(w.Text45, Qt::Key_Return);
    EXPECT_TRUE(w.Text45->text().isEmpty());
    EXPECT_EQ(boxes.messages.back().text, "Please choose other target file");
    // Picked: the dialog's replace question first, then the refusal.
    boxes.fileAnswers = {FileDialogAnswer{true, {src}, 0}};
    boxes.messageAnswers = {MsgAnswer::Yes};
    w.Command31->click();
    EXPECT_TRUE(w.Text45->text().isEmpty());
    EXPECT_EQ(boxes.messages.back().text, "Please choose other target file");
    // The checks of the UnSign button.
    struct Case { QString source, target; int option; const char *message; };
    for (const Case &c : {Case{"", "t", 0, "Please specify sis file to be unsigned"},
                          Case{old, dir + "t.sisx", 0, "Can not unsign to this Pre-Symbian9.x sis file"},
                          Case{src, "", 0, "Please specify target unsigned sis file"},
                          Case{src, dir + "t.sisx", -1, "Please select the unsign option"}}) {
        w.Text46->setText(c.source);
        w.Text45->setText(c.target);
        w.Combo9->setCurrentIndex(c.option);
        w.Command29->click();
        EXPECT_EQ(boxes.messages.back().text, c.message);
        EXPECT_FALSE(w.busy());
    }
}

namespace {
// The ways a user names one file: the other box's own text, "./", "..",
// a doubled separator, a symbolic link (made as the spelling is asked).
enum class Spelling { Same, Dot, DotDot, Double, Link };
QString spelled(const QString &folder, const QString &name, Spelling s)
{
    switch (s) {
    case Spelling::Same: return folder + name;
    case Spelling::Dot: return folder + "./" + name;
    case Spelling::DotDot: return folder + "sub/../" + name;
    case Spelling::Double: return folder + "/" + name;
    case Spelling::Link:
        QFile::link(folder + name, folder + "link." + name);
        return folder + "link." + name;
    }
    return folder + name;
}
} // namespace

// Every job of the dialog refuses, before it writes anything, an output
// that is one of its own files however the user spells it: a new key as
// its certificate, a request as the key or certificate it is made from, a
// signed package as the key or certificate that signs it, an unsigned
// package as its source. Every file of the folder stays as it was.
TEST_F(SignTools, EveryJobRefusesAnOutputThatIsOneOfItsFilesInAnySpelling)
{
    ScriptedInteraction boxes;
    Form15 &w = d();
    makeJobInputs(boxes);

    enum class Job { Create, Request, Sign, Unsign };
    struct Case
    {
        const char *what;
        Job job;
        const char *sameAs;  // the file the output is named as
        QString message;
    };
    const Case cases[] = {
        {"certificate as the new key", Job::Create, "new.key",
         "Private key file and certificate file are the same file\r\nPlease choose other certificate file"},
        {"request as the key", Job::Request, "pair.key",
         "Private key file and certificate request file are the same file\r\n"
         "Please choose other certificate request file"},
        {"request as the certificate", Job::Request, "pair.cer",
         "Certificate file and certificate request file are the same file\r\n"
         "Please choose other certificate request file"},
        {"signed package as the key", Job::Sign, "pair.key",
         "Key file and target signed SIS file are the same file\r\nPlease choose other target signed SIS file"},
        {"signed package as the certificate", Job::Sign, "pair.cer",
         "Certificate file and target signed SIS file are the same file\r\n"
         "Please choose other target signed SIS file"},
        {"unsigned package as its source", Job::Unsign, "signed.sisx", "Please choose other target file"},
    };
    const char *const names[] = {"same text", "./", "..", "doubled /", "symbolic link"};
    int n = 0;
    for (const Case &c : cases) {
        for (int s = 0; s < 5; ++s) {
            SCOPED_TRACE(std::string(c.what) + ", spelled with " + names[s]);
            const QString row = jobRow(QStringLiteral("same %1").arg(++n));
            const QString output = spelled(row, c.sameAs, Spelling(s));
            const QMap<QString, QByteArray> before = filesIn(row);
            const qsizetype first = boxes.messages.size();
            switch (c.job) {
            case Job::Create:
                typeCreate(false, row + "new.key", output, {});
                break;
            case Job::Request:
                typeCreate(true, row + "pair.key", row + "pair.cer", output);
                break;
            case Job::Sign:
                typeSign(row + "in.sisx", output, row + "pair.cer", row + "pair.key");
                break;
            case Job::Unsign:
                typeUnsign(boxes, row + "signed.sisx", output);
                EXPECT_TRUE(w.Text45->text().isEmpty()) << "the target box is emptied";
                break;
            }
            ASSERT_TRUE(spinUntil([&] { return !w.busy(); }, 60000));
            ASSERT_GT(boxes.messages.size(), first);
            EXPECT_EQ(boxes.messages[first].text, c.message);
            EXPECT_EQ(boxes.messages[first].icon, MsgIcon::Critical);
            for (qsizetype i = first; i < boxes.messages.size(); ++i)
                EXPECT_NE(boxes.messages[i].icon, MsgIcon::Information) << qPrintable(boxes.messages[i].text);
            EXPECT_EQ(filesIn(row), before) << "every file byte-identical, nothing new";
            EXPECT_FALSE(QFileInfo::exists(row + "new.key"));
        }
    }
}

// Under umask 022 a private key the dialog makes is its owner's only,
// also where it replaces a key others could read; its certificate keeps
// the usual mode. A request that makekeys cannot make says why.
TEST_F(SignTools, ANewPrivateKeyIsTheOwnersOnlyAndAFailureSaysWhy)
{
    struct Umask
    {
        mode_t before = ::umask(022);
        ~Umask() { ::umask(before); }
    } open;
    const auto modeOf = [](const QString &path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
    };
    ScriptedInteraction boxes;
    Form15 &w = d();
    cvtest::writeFile(dir + "old.key", "readable by all");
    ASSERT_EQ(modeOf(dir + "old.key"), 0644u);
    for (const char *key : {"new.key", "old.key"}) {
        SCOPED_TRACE(key);
        boxes.messageAnswers = {MsgAnswer::Yes}; // replace the old key
        const qsizetype first = boxes.messages.size();
        type(w.Text17, dir + key);
        type(w.Text18, dir + key + ".cer");
        type(w.Text20, "Jo Doe");
        chooseRow(w.Combo3, 0); // 512 bits
        QTest::mouseClick(w.Command28, Qt::LeftButton);
        ASSERT_TRUE(spinUntil([&] { return !w.busy() && boxes.messages.size() > first; }, 120000));
        ASSERT_TRUE(boxes.messages.back().text.startsWith("Key file, ")) << qPrintable(boxes.messages.back().text);
        EXPECT_EQ(modeOf(dir + key), 0600u);
        EXPECT_EQ(modeOf(dir + key + ".cer"), 0644u);
    }
    EXPECT_TRUE(QDir(Module1::ToolFolder).entryList({"mk.*", ".mk.*"}, QDir::Files | QDir::Hidden).isEmpty());

    // Request mode on a key with a password, the Password box empty: the
    // robot's answer does not open the key, and makekeys' reason is told.
    mktest::writeKeyPair(dir + "locked.key", dir + "locked.cer", "secret");
    clickOption(w.Option2);
    type(w.Text17, dir + "locked.key");
    type(w.Text18, dir + "locked.cer");
    type(w.Text19, dir + "locked.p10");
    type(w.Text27, "");
    const qsizetype first = boxes.messages.size();
    QTest::mouseClick(w.Command28, Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return !w.busy() && boxes.messages.size() > first; }, 120000));
    EXPECT_EQ(boxes.messages.back().text.toStdString(),
              "Error makekeys returns code 2\r\nmakekeys: the password does not open the key");
    EXPECT_FALSE(QFileInfo::exists(dir + "locked.p10"));
    EXPECT_TRUE(QDir(Module1::ToolFolder).entryList({"mk.*"}, QDir::Files | QDir::Hidden).isEmpty())
        << "no copy of the key stays";
}

// Create into a folder another program of the user's is writing in: the
// copies to the user's paths wait off the window's thread, the window says
// that it waits and goes on (a timer fires, the box is busy), each attempt
// waits on its own (no start remembered from the one before), and once the
// other program is done a Create writes the pair.
TEST_F(SignTools, CreateWaitsForAnotherWriterWithoutHoldingTheWindow)
{
    ScriptedInteraction boxes;
    qputenv("CORVANE_TEST_LOCK_WAIT_MS", "1500");
    // Another program's lock of the folder: its lock file, held.
    const QByteArray lock = QFile::encodeName(dir) + ".cvlock" + QByteArray::number(::geteuid());
    const int held = ::open(lock.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        const qsizetype before = boxes.messages.size();
        typeCreate(false, dir + "my.key", dir + "my.cer", {});
        ASSERT_TRUE(spinUntil([&] { return d().Label35->text().startsWith("Waiting for another program writing in"); },
                              120000))
            << qPrintable(d().Label35->text());
        EXPECT_TRUE(d().Label35->isVisible());
        EXPECT_TRUE(d().Label35->toolTip().endsWith(dir.chopped(1))) << qPrintable(d().Label35->toolTip());
        QElapsedTimer waited;
        waited.start();
        bool fired = false;
        QTimer::singleShot(50, &d(), [&fired] { fired = true; });
        ASSERT_TRUE(spinUntil([&] { return fired; }, 1000));
        EXPECT_LT(waited.elapsed(), 800) << "the window's thread was held";
        EXPECT_TRUE(d().busy());
        ASSERT_TRUE(spinUntil([&] { return boxes.messages.size() > before && !d().busy(); }, 60000));
        EXPECT_GE(waited.elapsed(), 1000) << "the attempt did not wait on its own";
        EXPECT_TRUE(boxes.messages.back().text.contains(
            QRegularExpression("another program kept writing in " + QRegularExpression::escape(dir.chopped(1))
                               + " for (1\\.[5-9]|2\\.\\d) seconds")))
            << qPrintable(boxes.messages.back().text);
        EXPECT_EQ(d().Label35->text(), "Please Wait Until Quillon Window Finished");
        EXPECT_FALSE(d().Label35->isVisible());
        EXPECT_FALSE(QFileInfo::exists(dir + "my.key"));
    }
    ::unlink(lock.constData());
    ::close(held);
    const qsizetype before = boxes.messages.size();
    typeCreate(false, dir + "my.key", dir + "my.cer", {});
    ASSERT_TRUE(spinUntil([&] { return boxes.messages.size() > before && !d().busy(); }, 120000));
    EXPECT_EQ(boxes.messages.back().text,
              "Key file, " + dir + "my.key is created.\r\nCertificate file, " + dir + "my.cer is created.");
    qunsetenv("CORVANE_TEST_LOCK_WAIT_MS");
}
