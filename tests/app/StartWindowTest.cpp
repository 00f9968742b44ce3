// A real Corvane whose first window is the Batch Files tool, on an X
// server of the test's own, answered through the keyboard and the mouse as
// a person would: the replace questions of an extraction and the boxes that
// follow them close without ending the program.
#include "shell/Module1.h"

#include "Patience.h"
#include "StoredSettings.h"
#include "TestSupport.h"
#include "XScreen.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <memory>

namespace {

using cvtest::setSetting;

// Places in the windows, from their design sizes (15 twips a pixel).
// "Extract All": the fourth of five buttons below the list, in a frame at
// 120, 200 twips that spans the window less 120 twips a side.
QPoint extractAllButton(const QRect &batchFiles)
{
    const int w = batchFiles.width() - 16;
    const int bw = (w - 4 * 6) / 5;
    return {8 + 3 * (bw + 6) + bw / 2, 13 + 352 + 14};
}

// The replace question's answer buttons, 1215 x 345 twips at top 3240.
enum class Answer { Yes, YesToAll, NoToAll };
QPoint answerButton(Answer a)
{
    const int left = a == Answer::Yes ? 240 : a == Answer::YesToAll ? 1680 : 5040;
    return {(left + 1215 / 2) / 15, (3240 + 345 / 2) / 15};
}

const char *nameOf(Answer a)
{
    return a == Answer::Yes ? "Yes" : a == Answer::YesToAll ? "Yes to all" : "No to all";
}

class StartWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!QFile::exists(cvtest::binDir() + "/Corvane"))
            GTEST_SKIP() << "Corvane is not built";
        if (!cvtest::XScreen::available())
            GTEST_SKIP() << "Xvfb or xdotool is not installed";
        CV_REQUIRE_FIXTURES();
        ASSERT_TRUE(screen.start()) << "no X server came up";
    }
    void TearDown() override
    {
        if (corvane) {
            corvane->kill();
            corvane->waitForFinished(cvtest::kPatienceMs);
        }
    }
    bool running() const { return corvane && corvane->state() == QProcess::Running; }

    // Clicks "Extract All" and answers every question and box of the run
    // until it has shown a box and nothing more comes; false when the
    // program ended meanwhile.
    bool extractAll(Answer answer)
    {
        const QString batch = screen.windows("Batch Files").value(0);
        if (batch.isEmpty())
            return false;
        screen.click(batch, extractAllButton(screen.geometry(batch)));
        bool boxSeen = false;
        QDeadlineTimer quiet(-1);
        QDeadlineTimer limit(cvtest::patience(180000));
        while (!limit.hasExpired()) {
            QThread::msleep(300);
            corvane->waitForFinished(0);
            if (!running())
                return false;
            if (const QString q = screen.windows("Confirm File Replace").value(0); !q.isEmpty()) {
                screen.click(q, answerButton(answer));
                quiet.setRemainingTime(-1);
                continue;
            }
            if (const QString box = screen.windows("Corvane").value(0); !box.isEmpty()) {
                screen.key(box, {20, 20}, "Return");
                boxSeen = true;
                quiet.setRemainingTime(2000);
                continue;
            }
            if (boxSeen && quiet.hasExpired())
                return running();
        }
        ADD_FAILURE() << "the run did not end within its time";
        return running();
    }

    cvtest::XScreen screen;
    std::unique_ptr<QProcess> corvane;
};

} // namespace

TEST_F(StartWindow, BatchFilesOutlivesTheQuestionsOfAnExtraction)
{
    const QString out = cvtest::testDir() + "/out/";
    QDir().mkpath(out);
    setSetting("splash", "False");
    setSetting("loadform", "2");
    setSetting("extpath", out);
    corvane = std::make_unique<QProcess>();
    corvane->setProcessEnvironment(screen.environment());
    corvane->setProcessChannelMode(QProcess::ForwardedChannels);
    corvane->start(cvtest::binDir() + "/Corvane",
                   {cvtest::fixture("sisx/eka2l1-ifblock.sis"), cvtest::fixture("sis/er5-IMAP4.SIS")});
    ASSERT_TRUE(corvane->waitForStarted(cvtest::kPatienceMs));
    QDeadlineTimer shown(cvtest::kPatienceMs);
    while (screen.windows("Batch Files").isEmpty() && !shown.hasExpired())
        QThread::msleep(100);
    ASSERT_FALSE(screen.windows("Batch Files").isEmpty()) << "Batch Files is the first window";
    QThread::msleep(500);

    // Extracted once: nothing to ask, the summary box.
    ASSERT_TRUE(extractAll(Answer::Yes));
    const QString extracted = out + "bin/eka2l1-ifblock/eka2l1test/base.txt";
    ASSERT_TRUE(QFileInfo::exists(extracted));
    ASSERT_GT(cvtest::filesBelow(out + "bin/er5-IMAP4"), 1);

    // Again, every file already there: each answer closes the question, the
    // run goes on to its summary, and the program keeps running with its
    // list after it.
    for (Answer a : {Answer::Yes, Answer::YesToAll, Answer::NoToAll}) {
        ASSERT_TRUE(extractAll(a)) << "Corvane ended itself after the answer " << nameOf(a)
                                   << " (exit code " << corvane->exitCode() << ")";
        EXPECT_FALSE(screen.windows("Batch Files").isEmpty()) << nameOf(a);
        EXPECT_TRUE(QFileInfo::exists(extracted)) << nameOf(a);
    }
    QThread::msleep(1000);
    corvane->waitForFinished(0);
    EXPECT_TRUE(running());
}
