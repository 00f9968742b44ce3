// Form1.Render of generated 100 KB and 1 MB scripts end to end (worker
// thread, tree mirror, text view) against the bare compile of the same
// script in the same run: at most three times as long. The start of a
// program to the main window's first show (offscreen, no splash) against a
// program that shows a bare Qt main window: at most one and a half times.

#include "ScriptGenerator.h"

#include "mainwindow/ui/Form1.h"
#include "pkg/compiler/ScriptCompiler.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QMainWindow>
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

// Child modes: show a window and end at its first show.
int child(int argc, char **argv, bool main)
{
    QApplication app(argc, argv);
    QWidget *w = nullptr;
    if (main) {
        Form1::endProgram = [] {};
        // The mode flag is this bench's, not a file for the window to open:
        // the start measured is the one without a command line.
        Form1::hooks.commandLine = [] { return QString(); };
        w = &Form1::instance();
    } else {
        w = new QMainWindow;
        w->resize(724, 449);
    }
    w->show();
    QTimer::singleShot(0, &app, [] { QCoreApplication::exit(0); });
    return app.exec();
}

double startSeconds(const QString &program, const QString &mode, const QString &home)
{
    double best = 1e9;
    for (int run = 0; run < 5; ++run) {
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
        p.start(program, {mode});
        p.waitForFinished(60000);
        best = std::min(best, t.nsecsElapsed() / 1e9);
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && QByteArray(argv[1]) == "--child-main")
        return child(argc, argv, true);
    if (argc > 1 && QByteArray(argv[1]) == "--child-bare")
        return child(argc, argv, false);

    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("CORVANE_NONINTERACTIVE", "1");
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/.local/share").toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + "/.cache").toUtf8());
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
        Form1::unload();
    }
    const QString self = QDir::current().absoluteFilePath(QString::fromLocal8Bit(argv[0]));
    const double bare = startSeconds(self, "--child-bare", home.path());
    const double main = startSeconds(self, "--child-main", home.path());
    const double ratio = main / bare;
    const bool ok = ratio <= 1.5;
    failures += ok ? 0 : 1;
    std::printf("Start to first show: main window %.4f s, bare main window %.4f s, x%.2f %s\n", main, bare, ratio,
                ok ? "(within x1.5)" : "TOO SLOW (over x1.5)");
    return failures == 0 ? 0 : 1;
}
