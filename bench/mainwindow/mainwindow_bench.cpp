// Form1.Render of generated 100 KB and 1 MB scripts end to end (worker
// thread, tree mirror, text view) against the bare compile of the same
// script in the same run: at most three times as long. The start of a
// program to the main window's first show (offscreen, no splash) against a
// floor built in the same run: a program that shows a Qt main window of the
// same size with the same menu bar, a toolbar of as many (blank) buttons and
// an empty status bar: at most a quarter longer. The ratio to a bare Qt
// main window is reported beside it.

#include "ScriptGenerator.h"

#include "mainwindow/ui/Form1.h"
#include "pkg/compiler/ScriptCompiler.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QStatusBar>
#include <QToolBar>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

double bareCompile(const QString &script)
{
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
        cv::compiler::ScriptCompiler c;
        cv::compiler::CompileInput in;
        in.script = script;
        in.TargetPlatform = 1;
        QElapsedTimer t;
        t.start();
        (void)c.compile(in);
        best = std::min(best, t.nsecsElapsed() / 1e9);
    }
    return best;
}

double renderOnce(Form1 &f, const QString &script)
{
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
        f.Render(QString()); // from an empty session each time
        QElapsedTimer t;
        t.start();
        f.Render(script);
        QApplication::processEvents();
        best = std::min(best, t.nsecsElapsed() / 1e9);
    }
    return best;
}

// The floor's outline, taken from the main window: its size, its menus
// (texts and shortcuts, separators, sub-menus) and its toolbar's buttons and
// separators, one line each.
void describeMenu(const QList<QAction *> &actions, int depth, QStringList &out)
{
    for (QAction *a : actions) {
        if (a->isSeparator()) {
            out << QStringLiteral("S\t%1").arg(depth);
            continue;
        }
        out << QStringLiteral("%1\t%2\t%3\t%4")
                   .arg(a->menu() ? "M" : "A")
                   .arg(depth)
                   .arg(a->text(), a->shortcut().toString());
        if (a->menu())
            describeMenu(a->menu()->actions(), depth + 1, out);
    }
}

QByteArray floorOutline(Form1 &f)
{
    QStringList out;
    out << QStringLiteral("W\t%1\t%2").arg(f.width()).arg(f.height());
    describeMenu(f.menuBar()->actions(), 0, out);
    for (QAction *a : f.tbToolBar->actions())
        out << (a->isSeparator() ? QStringLiteral("TS") : QStringLiteral("T\t") + a->toolTip());
    return out.join('\n').toUtf8();
}

QMainWindow *buildFloor(const QString &outlineFile)
{
    QFile file(outlineFile);
    file.open(QIODevice::ReadOnly);
    auto *w = new QMainWindow;
    auto *bar = w->addToolBar(QString());
    bar->setIconSize(QSize(16, 16));
    bar->setMovable(false);
    QPixmap blank(16, 16);
    blank.fill(Qt::transparent);
    QList<QMenu *> open; // the menu at each depth
    for (const QString &line : QString::fromUtf8(file.readAll()).split('\n')) {
        const QStringList f = line.split('\t');
        if (f[0] == "W") {
            w->resize(f.value(1).toInt(), f.value(2).toInt());
        } else if (f[0] == "M" || f[0] == "A" || f[0] == "S") {
            const int depth = f.value(1).toInt();
            open.resize(depth + 1);
            QMenu *parent = depth > 0 ? open[depth - 1] : nullptr;
            if (f[0] == "S") {
                if (parent)
                    parent->addSeparator();
            } else if (f[0] == "M") {
                open[depth] = parent ? parent->addMenu(f.value(2)) : w->menuBar()->addMenu(f.value(2));
            } else {
                QAction *a = parent ? parent->addAction(f.value(2)) : w->menuBar()->addAction(f.value(2));
                if (!f.value(3).isEmpty())
                    a->setShortcut(QKeySequence(f.value(3)));
            }
        } else if (f[0] == "T") {
            bar->addAction(QIcon(blank), QString())->setToolTip(f.value(1));
        } else if (f[0] == "TS") {
            bar->addSeparator();
        }
    }
    w->setStatusBar(new QStatusBar);
    return w;
}

// Child modes: show a window and end at its first show.
int child(int argc, char **argv, const QByteArray &mode)
{
    QApplication app(argc, argv);
    QWidget *w = nullptr;
    if (mode == "--child-main") {
        Form1::endProgram = [] {};
        // The mode flag is this bench's, not a file for the window to open:
        // the start measured is the one without a command line.
        Form1::hooks.commandLine = [] { return QString(); };
        w = &Form1::instance();
    } else if (mode == "--child-floor") {
        w = buildFloor(QString::fromLocal8Bit(argv[2]));
    } else {
        w = new QMainWindow;
        w->resize(724, 449);
    }
    w->show();
    QTimer::singleShot(0, &app, [] { QCoreApplication::exit(0); });
    return app.exec();
}

double startOnce(const QString &program, const QStringList &arguments, const QString &home)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("CORVANE_NONINTERACTIVE", "1");
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/.config");
    env.insert("XDG_DATA_HOME", home + "/.local/share");
    env.insert("XDG_CACHE_HOME", home + "/.cache");
    p.setProcessEnvironment(env);
    QElapsedTimer t;
    t.start();
    p.start(program, arguments);
    p.waitForFinished(60000);
    return t.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && QByteArray(argv[1]).startsWith("--child-"))
        return child(argc, argv, argv[1]);

    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("CORVANE_NONINTERACTIVE", "1");
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/.local/share").toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + "/.cache").toUtf8());
    const QString outlineFile = home.path() + "/floor-outline.txt";
    int failures = 0;
    {
        QApplication app(argc, argv);
        Form1::endProgram = [] {};
        Form1 &f = Form1::instance();
        f.show();
        for (int size : {100 * 1024, 1024 * 1024}) {
            const QString script = cvbench::flatScript(size);
            const double bare = bareCompile(script);
            const double full = renderOnce(f, script);
            const double ratio = full / bare;
            const bool ok = ratio <= 3.0;
            failures += ok ? 0 : 1;
            std::printf("Render %8lld chars %7d nodes: %.4f s, bare compile %.4f s, x%.2f %s\n",
                        static_cast<long long>(script.size()), f.session.tree.count(), full, bare, ratio,
                        ok ? "(within x3)" : "TOO SLOW (over x3)");
        }
        QFile outline(outlineFile);
        if (outline.open(QIODevice::WriteOnly))
            outline.write(floorOutline(f));
        Form1::unload();
    }
    const QString self = QDir::current().absoluteFilePath(QString::fromLocal8Bit(argv[0]));
    // The three starts take turns, the best of each kept: a machine that
    // speeds up or slows down during the runs weighs on all three alike.
    double bare = 1e9, floor = 1e9, main = 1e9;
    for (int round = 0; round < 40; ++round) {
        bare = std::min(bare, startOnce(self, {"--child-bare"}, home.path()));
        floor = std::min(floor, startOnce(self, {"--child-floor", outlineFile}, home.path()));
        main = std::min(main, startOnce(self, {"--child-main"}, home.path()));
    }
    const double ratio = main / floor;
    const bool ok = ratio <= 1.25;
    failures += ok ? 0 : 1;
    std::printf("Start to first show: main window %.4f s, floor (same menus, toolbar, status bar) %.4f s, x%.2f %s;"
                " bare main window %.4f s, x%.2f\n",
                main, floor, ratio, ok ? "(within x1.25)" : "TOO SLOW (over x1.25)", bare, main / bare);
    return failures == 0 ? 0 : 1;
}
