// The Help's texts against the windows' own: the Certificate Query's page
// quotes the window's words whole and says what happens after "Proceed";
// the menu's captions, and the paths the pages give to them, are spelt as
// words are.
#include "packaging/ui/Form16.h"
#include "help/HelpLookup.h"
#include "help/HelpTopics.h"
#include "MainWindowFixture.h"
#include "mainwindow/ui/Form1.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QResource>

#include <gtest/gtest.h>

namespace {

class HelpTexts : public explorertest::MainWindowFixture
{
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        rcc = cvtest::binDir() + "/Corvane-help.rcc";
        ASSERT_TRUE(QResource::registerResource(rcc, help::kResourceRoot));
    }
    void TearDown() override
    {
        QResource::unregisterResource(rcc, help::kResourceRoot);
        if (Form16 *d = Form16::loaded()) {
            d->ProceedClicked = true;
            d->unload();
        }
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        MainWindowFixture::TearDown();
    }
    // A page as the reader sees it: without its tags, blanks simplified.
    static QString readerText(int id)
    {
        QFile f(help::PagePath(id));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QString html = QString::fromUtf8(f.readAll());
        html.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
        html.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
        html.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
        html.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        return html.simplified();
    }
    QString rcc;
};

} // namespace

// The window says its certificate signs "as default" and asks to wait for
// "Quillon Window"; the page said the certificate "serves this build only"
// and named neither. It quotes both texts as the window shows them and
// says what they mean: the certificate is made for a build of a session
// without a key, removed after signing, and the window captioned
// "Quillon" is makekeys' console.
TEST_F(HelpTexts, TheCertificateQuerysPageQuotesTheWindowAndSaysWhatHappens)
{
    Form16 &d = Form16::instance();
    const QString page = readerText(help::CertificateQueryTopic);
    ASSERT_FALSE(page.isEmpty());
    QStringList said{d.Label1->text().simplified()};
    for (const QString &line : d.Label35->text().split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        said << line.simplified();
    ASSERT_EQ(said.size(), 3);
    for (const QString &text : said)
        EXPECT_TRUE(page.contains("\"" + text + "\"")) << "the page does not quote: " << qPrintable(text);
    for (const char *what : {"removed after signing", "the next build of a session without a key of its own asks again",
                             "captions with its own name", "wait until that window has closed"})
        EXPECT_TRUE(page.contains(QLatin1String(what))) << what;
}

// "Tools > Batch FIles..." in the menu and "Tools > Batch FIles" in the
// Help. Every word of the main window's menu captions is spelt as a word
// (a capital first, or all capitals as SIS or MBM), and every menu path
// the pages give names the captions exactly, letter case included.
TEST_F(HelpTexts, MenuCaptionsAndThePathsThePagesGiveAreSpeltAlike)
{
    Form1 &m = Form1::instance();
    const QRegularExpression word(QStringLiteral("[A-Za-z]+"));
    const QRegularExpression badlySpelt(QStringLiteral("^[A-Z][A-Z]+[a-z]"));
    QMap<QString, QStringList> children; // path -> the captions under it
    const std::function<void(QMenu *, const QString &)> walk = [&](QMenu *menu, const QString &path) {
        for (QAction *a : menu->actions()) {
            if (a->isSeparator() || a->text().trimmed().isEmpty())
                continue;
            QString caption = a->text();
            caption.replace(QStringLiteral("&&"), QStringLiteral("&"));
            caption = caption.trimmed();
            for (auto w = word.globalMatch(caption); w.hasNext();) {
                const QString token = w.next().captured();
                EXPECT_FALSE(badlySpelt.match(token).hasMatch()) << "menu item \"" << qPrintable(caption) << "\"";
            }
            if (caption.endsWith(QLatin1String("...")))
                caption.chop(3);
            const QString here = path + QStringLiteral(" > ") + caption.trimmed();
            children[path] << caption.trimmed();
            if (a->menu())
                walk(a->menu(), here);
        }
    };
    for (QAction *a : m.menuBar()->actions())
        if (a->menu()) {
            children[QString()] << a->text();
            walk(a->menu(), a->text());
        }
    int paths = 0;
    const QRegularExpression quotedPath(QStringLiteral("\"((?:File|Edit|Mode|Tools|Extras|Help) > [^\"]+)\""));
    for (int id : {1, 23, 24, 105, 106, 107, 108, 109, 110, 112, 113, 114}) {
        const QString page = readerText(id);
        for (auto q = quotedPath.globalMatch(page); q.hasNext();) {
            const QStringList parts = q.next().captured(1).split(QStringLiteral(" > "));
            QString path = parts.first();
            ASSERT_TRUE(children[QString()].contains(path)) << path.toStdString();
            for (qsizetype i = 1; i < parts.size(); ++i) {
                EXPECT_TRUE(children[path].contains(parts[i]))
                    << "page " << id << " names \"" << qPrintable(parts[i]) << "\" under " << qPrintable(path);
                path += QStringLiteral(" > ") + parts[i];
            }
            ++paths;
        }
    }
    EXPECT_GT(paths, 5);
}
