// makesis's work on a long script grows linearly with it: a Symbian 9
// package of 65,536 dependency lines against one of 16,384, best of three
// rounds each, taken in turn. Its instructions grow four times; its time a
// little more (memory traffic). Fails past eight times, halfway to the
// sixteen of a copy of the list per dependency. The same for a dependency
// line behind a run of "(" of 100,000 against 400,000, which makesis refuses
// at its line: a copy of the rest of the run per bracket read made it
// quadratic (12 s for 400,000).
#include "BestOf.h"

#include "packaging/makesis/PackageBuilder.h"

#include <QString>

#include <cstdio>

namespace {

constexpr int kSmall = 16384;
constexpr int kFactor = 4;
constexpr double kLimit = 8.0;
constexpr int kSmallRun = 100000;

makesis::BuildInput input(int dependencies)
{
    makesis::BuildInput in;
    in.text = QStringLiteral("&EN\r\n#{\"Bench\"},(0x10203040),1,0,0\r\n")
              + QStringLiteral("(0x10203041),1,0,0,{\"Dependency\"}\r\n").repeated(dependencies);
    in.pkgFolder = QStringLiteral("/bench");
    in.targetPlatform = 1;
    return in;
}

makesis::BuildInput bracketRun(int brackets, int platform)
{
    makesis::BuildInput in;
    in.text = QStringLiteral("&EN\r\n#{\"Bench\"},(0x10203040),1,0,0\r\n") + QString(brackets, u'(')
              + QStringLiteral("0x1),1,0,0,{\"Dependency\"}\r\n");
    in.pkgFolder = QStringLiteral("/bench");
    in.targetPlatform = platform;
    return in;
}

} // namespace

int main()
{
    const makesis::BuildInput small = input(kSmall), large = input(kSmall * kFactor);
    bool built = true;
    const auto [smallNs, largeNs] = bench::bestOf(
        3, [&] { built = built && makesis::buildPackage(small).errors.empty(); },
        [&] { built = built && makesis::buildPackage(large).errors.empty(); });
    const double ratio = double(largeNs) / double(smallNs);
    const bool pass = built && ratio <= kLimit;
    std::printf("%d dependency lines: %.3f s; %d: %.3f s; %.2f x for %d x the lines (limit %.1f) %s\n", kSmall,
                double(smallNs) / 1e9, kSmall * kFactor, double(largeNs) / 1e9, ratio, kFactor, kLimit,
                pass ? "ok" : "FAILED");
    bool allPass = pass;
    for (int platform : {0, 1}) {
        const makesis::BuildInput shortRun = bracketRun(kSmallRun, platform),
                                  longRun = bracketRun(kSmallRun * kFactor, platform);
        bool refused = true;
        const auto [shortNs, longNs] = bench::bestOf(
            3, [&] { refused = refused && !makesis::buildPackage(shortRun).errors.empty(); },
            [&] { refused = refused && !makesis::buildPackage(longRun).errors.empty(); });
        const double runRatio = double(longNs) / double(shortNs);
        const bool runPass = refused && runRatio <= kLimit;
        allPass = allPass && runPass;
        std::printf("%s, a run of %d \"(\": %.3f s; %d: %.3f s; %.2f x for %d x the run (limit %.1f) %s\n",
                    platform == 1 ? "Symbian 9" : "older format", kSmallRun, double(shortNs) / 1e9,
                    kSmallRun * kFactor, double(longNs) / 1e9, runRatio, kFactor, kLimit,
                    runPass ? "ok" : "FAILED");
    }
    return allPass ? 0 : 1;
}
