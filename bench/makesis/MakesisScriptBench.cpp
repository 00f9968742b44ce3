// makesis's work on a long script grows linearly with it: a Symbian 9
// package of 65,536 dependency lines against one of 16,384, best of three
// rounds each, taken in turn. Its instructions grow four times; its time a
// little more (memory traffic). Fails past eight times, halfway to the
// sixteen of a copy of the list per dependency.
#include "BestOf.h"

#include "build/makesis/PackageBuilder.h"

#include <QString>

#include <cstdio>

namespace {

constexpr int kSmall = 16384;
constexpr int kFactor = 4;
constexpr double kLimit = 8.0;

makesis::BuildInput input(int dependencies)
{
    makesis::BuildInput in;
    in.text = QStringLiteral("&EN\r\n#{\"Bench\"},(0x10203040),1,0,0\r\n")
              + QStringLiteral("(0x10203041),1,0,0,{\"Dependency\"}\r\n").repeated(dependencies);
    in.pkgFolder = QStringLiteral("/bench");
    in.targetPlatform = 1;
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
    return pass ? 0 : 1;
}
