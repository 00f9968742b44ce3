// Compile times of generated scripts of 10 KB, 100 KB and 1 MB, flat and
// with nested condition blocks. The compile is linear in the script's
// length: the 1 MB time stays about ten times the 100 KB time. Each
// generated script must also compile to itself.

#include "ScriptGenerator.h"

#include "pkg/compiler/ScriptCompiler.h"

#include <QElapsedTimer>
#include <cstdio>

using namespace cv::compiler;

namespace {

double compileSeconds(const QString &script, CompileResult *out)
{
    ScriptCompiler compiler;
    CompileInput in;
    in.script = script;
    in.TargetPlatform = 1;
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer t;
        t.start();
        CompileResult r = compiler.compile(in);
        best = std::min(best, double(t.nsecsElapsed()) / 1e9);
        if (run == 0 && out)
            *out = std::move(r);
    }
    return best;
}

} // namespace

int main()
{
    int failures = 0;
    for (const char *kind : {"flat", "nested"}) {
        double previous = 0;
        for (int size : {10 * 1024, 100 * 1024, 1024 * 1024}) {
            const QString script = QByteArray(kind) == "flat" ? cvbench::flatScript(size) : cvbench::nestedScript(size);
            CompileResult r;
            const double secs = compileSeconds(script, &r);
            ScriptCompiler again;
            CompileInput in;
            in.script = r.SessionScript;
            in.TargetPlatform = 1;
            const bool same = again.compile(in).SessionScript == r.SessionScript;
            failures += same ? 0 : 1;
            std::printf("%-6s %8lld chars %7d nodes %9.4f s", kind, static_cast<long long>(script.size()),
                        r.tree.count(), secs);
            if (previous > 0)
                std::printf("  x%.1f of the previous size", secs / previous);
            std::printf("  %s\n", same ? "compiles to itself" : "DIFFERS WHEN COMPILED AGAIN");
            previous = secs;
        }
    }
    return failures == 0 ? 0 : 1;
}
