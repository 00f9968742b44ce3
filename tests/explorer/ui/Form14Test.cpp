// The replace prompt and result window (Form14) offscreen, button by
// button: the answers it returns, Save As with its filter and a cancelled
// dialog, the close box, the sounds, the result face's texts and View File,
// and both faces answering a real extraction run.
#include "explorer/ui/Form14.h"

#include "explorer/OpenSis.h"
#include "ExplorerPackages.h"
#include "platform/UserInteraction.h"
#include "platform/desktop/UrlOpener.h"
#include "ScreenShot.h"
#include "shell/Module1.h"
#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

using explorer::ReplaceAnswer;

namespace {

// A stand-in sound player on a PATH of its own that logs what it plays.
struct FakePlayer {
    // The fake player appends one line here for each call, and played() polls it.
    QString log = cvtest::testDir() + "/player.log";
    // Default member initializers run before the constructor body, so this holds the PATH as it
    // was before the body replaces it.
    QByteArray oldPath = qgetenv("PATH");
    FakePlayer()
    {
        const QString bin = cvtest::testDir() + "/fakebin";
        QDir().mkpath(bin);
        const QString script = bin + "/aplay";
        // "$*" puts all arguments of one call on one line, and >> adds to the log, so the number
        // of lines is the number of sounds. The script needs nothing from PATH: the shell is named
        // in full and echo is built into it.
        cvtest::writeFile(script, QStringLiteral("#!/bin/sh\necho \"$*\" >> '%1'\n").arg(log).toUtf8());
        QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // The folder replaces PATH instead of going in front of it, so a lookup by name cannot
        // reach a real player.
        qputenv("PATH", bin.toUtf8());
    }
    ~FakePlayer() { qputenv("PATH", oldPath); }
    // The files played so far (waits for count of them).
    QStringList played(int count) const
    {
        // The player is a process of its own and may log after the form has gone, so the log is
        // read again every 10 ms for up to 5 seconds. On a timeout the lines found so far come
        // back, so callers must check the size before they index.
        QElapsedTimer t;
        t.start();
        QStringList lines;
        while (t.elapsed() < 5000) {
            // Each logged line ends in a newline; without SkipEmptyParts two sounds would split
            // into three parts.
            lines = QString::fromUtf8(cvtest::readFile(log)).split('\n', Qt::SkipEmptyParts);
            if (lines.size() >= count)
                break;
            QThread::msleep(10);
        }
        return lines;
    }
};

// Gives each test a tool folder with the two sound files, an existing three-byte app.exe and a
// prompt about replacing it. A test steers the form through Form14::onShown, which has to be set
// before the call that shows the form, because that call returns only once the form is answered or
// closed.
class Form14Test : public ::testing::Test
{
protected:
    QString existing;
    explorer::ReplacePrompt prompt;

    void SetUp() override
    {
        Module1::ToolFolder = cvtest::testDir() + "/bin/";
        QDir().mkpath(Module1::ToolFolder);
        for (const char *wav : {"excl.wav", "err.wav"})
            cvtest::writeFile(Module1::ToolFolder + wav, "RIFF");
        existing = cvtest::testDir() + "/out/app.exe";
        QDir().mkpath(cvtest::testDir() + "/out");
        cvtest::writeFile(existing, "old");
        // Only the new file's size and time are passed in; the "3 bytes" the prompt shows for the
        // old one comes from the disk, so the file is written first. The 2048 bytes show as 2.00
        // KB.
        prompt = explorer::replacePrompt(existing, 2048, QDateTime::currentDateTime());
    }
    void TearDown() override
    {
        // The handler is static and mostly captures a test's locals by reference; left in place,
        // it would run on dead variables when a later test shows the form.
        Form14::onShown = nullptr;
        Module1::ToolFolder.clear();
    }
};

} // namespace

TEST_F(Form14Test, EachButtonReturnsItsAnswer)
{
    const struct { const char *button; ReplaceAnswer answer; } cases[] = {
        {"Command3", ReplaceAnswer::Yes},
        {"Command4", ReplaceAnswer::YesToAll},
        {"Command5", ReplaceAnswer::No},
        {"Command6", ReplaceAnswer::NoToAll},
    };
    for (const auto &c : cases) {
        QStringList seen;
        // Runs while AskReplace is still waiting; the click at its end is what lets that call
        // return.
        Form14::onShown = [&](Form14 &f) {
            seen << f.windowTitle() << f.Label2->text() << f.Label5->text() << f.Label6->text();
            EXPECT_TRUE(f.Picture1->isVisible());
            EXPECT_EQ(Form14::loaded(), &f);
            f.findChild<QPushButton *>(c.button)->click();
        };
        const explorer::ReplaceReply r = Form14::AskReplace(prompt);
        EXPECT_EQ(r.answer, c.answer) << c.button;
        EXPECT_TRUE(r.saveAsPath.isEmpty());
        // Four texts mean the handler ran once; a second showing would leave eight. It is an
        // ASSERT because the lines below index the list.
        ASSERT_EQ(seen.size(), 4);
        EXPECT_EQ(seen[0], "Confirm File Replace");
        EXPECT_EQ(seen[1], "File '" + explorer::shownPath(existing) + "'\nalready exist in the specific folder.");
        EXPECT_TRUE(seen[2].startsWith("3 bytes\nmodified: "));
        // 2048 / 1024 is 2.00; the decimal sign may be a point or a comma, depending on the
        // locale.
        EXPECT_TRUE(seen[3].startsWith("2.00 KB\nmodified: ") || seen[3].startsWith("2,00 KB\nmodified: "));
        EXPECT_EQ(Form14::loaded(), nullptr);
    }
}

TEST_F(Form14Test, TheCloseBoxIsNoToAll)
{
    Form14::onShown = [](Form14 &f) { f.close(); };
    // The form reports Closed, an answer distinct from NoToAll; it is confirmReplace below that
    // turns it into a stop.
    EXPECT_EQ(Form14::AskReplace(prompt).answer, ReplaceAnswer::Closed);
    // Through the extraction's question: a closed prompt stops the run.
    InstallReplaceDialog(true);
    explorer::ExtractionState state;
    explorer::ExtractionHost host;
    // The handler set above is still in place, so the prompt raised by this call is closed in the
    // same way.
    EXPECT_EQ(explorer::confirmReplace(existing, 5, state, host).decision, explorer::ReplaceDecision::Stop);
    EXPECT_TRUE(state.IsExtractionAborted);
    // The installed dialogs outlive the test and TearDown does not remove them, so they are taken
    // out here.
    explorer::ExtractionDialogs::setInstance(nullptr);
}

TEST_F(Form14Test, SaveAsCancelledKeepsThePromptThenChosenAnswers)
{
    // It is handed to nobody: being alive is enough for the form's dialogs to be answered from its
    // lists.
    ScriptedInteraction ui;
    const QString chosen = cvtest::testDir() + "/elsewhere.exe";
    // Answers are used in order: the first Save As is cancelled, the second picks a file.
    ui.fileAnswers.push_back({false, {}, 0});
    ui.fileAnswers.push_back({true, {chosen}, 0});
    bool stillOpen = false;
    Form14::onShown = [&](Form14 &f) {
        f.Command7->click();
        // Taken between the two clicks, as the second one answers the prompt and closes it.
        stillOpen = f.isVisible() && !f.answered();
        f.Command7->click();
    };
    const explorer::ReplaceReply r = Form14::AskReplace(prompt);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(r.answer, ReplaceAnswer::SaveAs);
    EXPECT_EQ(r.saveAsPath, chosen);
    ASSERT_EQ(ui.fileDialogs.size(), 2);
    EXPECT_EQ(ui.fileDialogs[0].title, "Save As...");
    // The first row of the filter follows the extension of the file being replaced, here app.exe.
    EXPECT_EQ(ui.fileDialogs[0].filter, "EXE File (*.exe);;Any File (*)");
    EXPECT_EQ(ui.fileDialogs[0].fileName, existing);
    EXPECT_EQ(ui.fileDialogs[0].mode, FileDialogRequest::Mode::Save);
}

TEST_F(Form14Test, IconsOfTheExistingFileInBothBoxes)
{
    // Filled directly and never shown, so no button has to end it.
    Form14 f;
    f.fillPrompt(prompt);
    ASSERT_FALSE(f.Picture2->pixmap().isNull());
    // Compared as images because QPixmap has no comparison of its contents.
    EXPECT_EQ(f.Picture2->pixmap().toImage(), f.Picture3->pixmap().toImage());
    EXPECT_FALSE(f.Picture5->pixmap().isNull());
    EXPECT_FALSE(f.Picture4->isVisible());
    EXPECT_FALSE(f.Text2->isVisible());
}

TEST_F(Form14Test, SoundsOfBothFaces)
{
    // Must exist before the first form is shown, so that the sound is looked up on the replaced
    // PATH.
    FakePlayer player;
    Form14::onShown = [](Form14 &f) { f.Command5->click(); };
    Form14::AskReplace(prompt);
    // A new sound cuts off the one still playing: let the first be logged.
    ASSERT_EQ(player.played(1).size(), 1);
    Form14::onShown = [](Form14 &f) { f.Command1->click(); };
    Form14::ShowResult(explorer::resultFace("h", "l", "/f"));
    const QStringList played = player.played(2);
    ASSERT_EQ(played.size(), 2);
    // Only the end of the line is compared, since the player may be given options before the file
    // name.
    EXPECT_TRUE(played[0].endsWith(Module1::ToolFolder + "excl.wav")) << played[0].toStdString();
    EXPECT_TRUE(played[1].endsWith(Module1::ToolFolder + "err.wav")) << played[1].toStdString();
}

TEST_F(Form14Test, ResultFaceShowsTheRunAndOpensItsFolder)
{
    desktop::RecordingUrlOpener opener;
    const QString folder = cvtest::testDir() + "/out/bin/MyApp";
    QStringList seen;
    Form14::onShown = [&](Form14 &f) {
        EXPECT_FALSE(f.Picture1->isVisible());
        EXPECT_TRUE(f.Frame1->isVisible());
        EXPECT_TRUE(f.Command2->isVisible());
        seen << f.windowTitle() << f.Label1->text() << f.Text1->toPlainText();
        EXPECT_TRUE(f.Text1->isReadOnly());
        cvtest::shot(&f, "form14-result");
        f.Command2->click();
        // Opening the folder leaves the window up; the next click is what ends ShowResult.
        EXPECT_TRUE(f.isVisible());
        f.Command1->click();
    };
    Form14::ShowResult(explorer::resultFace("The following files were extracted to " + folder,
                                            "app.exe\r\n001 (renamed file, original file name is null)\r\n", folder));
    ASSERT_EQ(seen.size(), 3);
    EXPECT_EQ(seen[0], "Corvane");
    EXPECT_EQ(seen[1], "The following files were extracted to " + folder);
    // The list went in with CRLF line ends and one at its end; the text box gives back plain
    // newlines and no empty last line.
    EXPECT_EQ(seen[2], "app.exe\n001 (renamed file, original file name is null)");
    ASSERT_EQ(opener.opened().size(), 1);
    EXPECT_EQ(opener.opened()[0], QUrl::fromLocalFile(folder));
    EXPECT_EQ(Form14::loaded(), nullptr);
}

// View File on a desktop with nothing to open the folder with says so in
// a box naming it and why (it did nothing visible: only standard error
// heard of it); nothing is handed to the opener.
TEST_F(Form14Test, ViewFileWithNoOpenerSaysSoInABox)
{
    desktop::RecordingUrlOpener opener;
    // A reason set here makes the opener report that it cannot open the folder, and the box must
    // repeat it word for word.
    opener.missing = QStringLiteral("no program is set to open files of type inode/directory");
    ScriptedInteraction boxes;
    const QString folder = cvtest::testDir() + "/out";
    Form14::onShown = [&](Form14 &f) {
        QTest::mouseClick(f.Command2, Qt::LeftButton);
        f.Command1->click();
    };
    Form14::ShowResult(explorer::resultFace("Extracted to " + folder, "a.txt\r\n", folder));
    EXPECT_TRUE(opener.opened().isEmpty());
    ASSERT_EQ(boxes.messages.size(), 1);
    EXPECT_EQ(boxes.messages[0].text, "Cannot open " + folder + ": " + opener.missing);
}

TEST_F(Form14Test, ShowResultClosesAShownFormFirst)
{
    int shown = 0;
    // A QPointer turns null if the form is deleted, so the nested handler can test it without
    // touching a dead object.
    QPointer<Form14> first;
    bool firstGone = false;
    Form14::onShown = [&](Form14 &f) {
        // The handler is entered twice, one call inside the other: at 1 it shows the result face
        // from within the prompt, and that showing enters it again at 2.
        if (++shown == 1) {
            first = &f;
            Form14::ShowResult(explorer::resultFace("h", "l", "/f"));
            // By now the nested call has closed this prompt, so there is no button left to click.
            return;
        }
        // True only if the first form still exists but is hidden: it is closed before the second
        // one is shown, while its own AskReplace has yet to return.
        firstGone = first && !first->isVisible();
        EXPECT_FALSE(f.Picture1->isVisible());
        f.Command1->click();
    };
    // The prompt was closed from inside and not by a button, so the outer call reports Closed.
    EXPECT_EQ(Form14::AskReplace(prompt).answer, ReplaceAnswer::Closed);
    EXPECT_EQ(shown, 2);
    EXPECT_TRUE(firstGone);
}

TEST_F(Form14Test, ScreenshotOfThePromptFace)
{
    Form14::onShown = [](Form14 &f) {
        cvtest::shot(&f, "form14-prompt");
        f.Command5->click();
    };
    Form14::AskReplace(prompt);
    // A long path, shortened in the middle: nothing clipped.
    const QString deep = cvtest::testDir() + "/a_rather_long_folder_name/another_folder_name/WWWWWWWWWWWWWWWWWWWWWWW.exe";
    QDir().mkpath(QFileInfo(deep).path());
    cvtest::writeFile(deep, "x");
    Form14::onShown = [](Form14 &f) {
        cvtest::shot(&f, "form14-prompt-long");
        const QFontMetrics fm(f.Label2->font());
        // The label holds several lines, and each must fit its width by itself; measuring the
        // whole text at once would say nothing about clipping.
        for (const QString &line : f.Label2->text().split('\n'))
            EXPECT_LE(fm.horizontalAdvance(line), f.Label2->width());
        // The label's font is smaller than the form's, so the path is measured in the label's own
        // font above.
        EXPECT_LT(f.Label2->font().pointSizeF(), f.font().pointSizeF());
        f.Command5->click();
    };
    Form14::AskReplace(explorer::replacePrompt(deep, 1 << 20, QDateTime::currentDateTime()));
}

// A real run answered by the window: an old-format package extracted over
// files that exist; the result face at the end stops nothing.
TEST_F(Form14Test, AnswersARunAndItsResultStopsNothing)
{
    InstallReplaceDialog(true);
    const QString out = cvtest::testDir() + "/run/";
    QDir().mkpath(out + "bin/pkg");
    // The package pkg.sis extracts to bin/pkg, so both of its targets exist beforehand and each
    // one raises a question.
    cvtest::writeFile(out + "bin/pkg/big.bin", "old big");
    cvtest::writeFile(out + "bin/pkg/small.txt", "old small");

    explorer::ExtractionHost host;
    explorer::OpenSisRequest rq;
    rq.path = explorertest::writePackage("pkg.sis", 100);
    rq.outputFolder = out;
    const explorer::OpenSisResult opened = explorer::OpenSISFile(rq, host);
    ASSERT_EQ(opened.outcome, explorer::OpenOutcome::OldFormat);
    explorer::ExtractSettings settings;
    settings.extpath = out;
    settings.tempFolder = cvtest::testDir() + "/tmp/";

    // "No" for the first, "Yes" for the second, then the result face closed.
    QStringList faces;
    Form14::onShown = [&](Form14 &f) {
        // The face is noted before the choice below, so a size of 1 means the first prompt, the
        // one for big.bin.
        faces << (f.Picture1->isVisible() ? "prompt" : "result");
        if (!f.Picture1->isVisible())
            f.Command1->click();
        else if (faces.size() == 1)
            f.Command5->click();
        else
            f.Command3->click();
    };
    explorer::ExtractionState state;
    state.ExtractableFileCount = opened.ExtractableFileCount;
    explorer::ExtractOne(opened.package, {}, settings, state, host);
    EXPECT_EQ(faces, QStringList({"prompt", "prompt", "result"}));
    // "No" kept the old big.bin, and "Yes" put the package's text into small.txt.
    EXPECT_EQ(cvtest::readFile(out + "bin/pkg/big.bin"), "old big");
    EXPECT_EQ(cvtest::readFile(out + "bin/pkg/small.txt"), "small");
    EXPECT_FALSE(state.IsExtractionAborted);

    // "No to all" at the first stops the run: nothing replaced, and the
    // result face says so.
    faces.clear();
    QString header;
    Form14::onShown = [&](Form14 &f) {
        faces << (f.Picture1->isVisible() ? "prompt" : "result");
        if (f.Picture1->isVisible()) {
            f.Command6->click();
        } else {
            header = f.Label1->text();
            f.Command1->click();
        }
    };
    // The first run replaced this file; with the old text back, an unwanted write by the second
    // run would show. The old big.bin is still there from the "No".
    cvtest::writeFile(out + "bin/pkg/small.txt", "old small");
    // A fresh state, so nothing carries over from the first run; only the file count is given
    // again.
    explorer::ExtractionState second;
    second.ExtractableFileCount = opened.ExtractableFileCount;
    explorer::ExtractOne(opened.package, {}, settings, second, host);
    // One prompt and not two: the stop at big.bin means small.txt is never asked about.
    EXPECT_EQ(faces, QStringList({"prompt", "result"}));
    EXPECT_EQ(header, "The extraction was not complete: 0 of 2 files were extracted to " + out + "bin/pkg");
    EXPECT_TRUE(second.IsExtractionAborted);
    EXPECT_EQ(cvtest::readFile(out + "bin/pkg/small.txt"), "old small");
    explorer::ExtractionDialogs::setInstance(nullptr);
}

// "Save As..." in the prompt: a name typed without its extension gets the
// row's, and when that file exists the dialog asks once; No keeps that file
// as it was and the prompt open for another answer.
TEST_F(Form14Test, SaveAsOntoAnExistingFileAsksFirst)
{
    const QString txt = cvtest::testDir() + "/out/readme.txt";
    cvtest::writeFile(txt, "old text");
    const QString folder = cvtest::testDir() + "/other/";
    QDir().mkpath(folder);
    const QString keep = folder + "keep.txt";
    cvtest::writeFile(keep, "keep me");
    ScriptedInteraction ui;
    // File and message answers are separate lists, used in turn: the first click takes the name
    // and then No, the second the same name and then Yes.
    ui.fileAnswers.push_back({true, {folder + "keep"}, 0});
    ui.messageAnswers.push_back(MsgAnswer::No);
    ui.fileAnswers.push_back({true, {folder + "keep"}, 0});
    ui.messageAnswers.push_back(MsgAnswer::Yes);
    bool stillOpen = false;
    Form14::onShown = [&](Form14 &f) {
        f.Command7->click();
        stillOpen = f.isVisible() && !f.answered();
        f.Command7->click();
    };
    const explorer::ReplaceReply r =
        Form14::AskReplace(explorer::replacePrompt(txt, 10, QDateTime::currentDateTime()));
    EXPECT_TRUE(stillOpen) << "No to the question leaves the prompt unanswered";
    // Holds even after the final Yes: the prompt only returns the chosen path and writes nothing
    // itself.
    EXPECT_EQ(cvtest::readFile(keep), "keep me");
    // One question for each click; a second one for the same choice would make the count larger.
    ASSERT_EQ(ui.messages.size(), 2);
    EXPECT_EQ(ui.messages[0].text, keep + " already exists.\r\nDo you want to replace it?");
    EXPECT_EQ(r.answer, ReplaceAnswer::SaveAs);
    EXPECT_EQ(r.saveAsPath, keep);
}
