// The compile's position indexes answer as a sorted list of the same
// positions does, while few (a list) and once many (a bit map).
#include "pkg/parsers/PositionSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

using cv::parsers::PositionSet;

namespace {

void expectSame(const std::vector<int> &ref, const PositionSet &set, int universe)
{
    ASSERT_EQ(set.size(), ref.size());
    std::vector<int> seen;
    set.forEach([&](int p) { seen.push_back(p); });
    EXPECT_EQ(seen, ref);
    for (std::size_t k = 0; k < ref.size(); ++k)
        ASSERT_EQ(set.at(k), ref[k]) << k;
    for (int pos = -1; pos <= universe + 2; ++pos) {
        const auto lower = std::lower_bound(ref.begin(), ref.end(), pos);
        const auto upper = std::upper_bound(ref.begin(), ref.end(), pos);
        ASSERT_EQ(set.rank(pos), std::size_t(lower - ref.begin())) << pos;
        ASSERT_EQ(set.first(pos), lower == ref.end() ? 0 : *lower) << pos;
        ASSERT_EQ(set.last(pos), upper == ref.begin() ? 0 : *(upper - 1)) << pos;
        ASSERT_EQ(set.contains(pos), lower != ref.end() && *lower == pos) << pos;
    }
}

} // namespace

TEST(PositionSetTest, AnswersAsASortedListAtEveryDensity)
{
    std::mt19937 random(92);
    const int universe = 20000;
    // From a few positions (kept as a list) to every position (a bit map),
    // with long gaps that the map crosses through its block counts.
    for (int everyNth : {5000, 40, 31, 7, 2, 1}) {
        for (bool gaps : {false, true}) {
            std::vector<int> ref;
            PositionSet set(universe);
            for (int pos = 1; pos <= universe; ++pos) {
                if (gaps && pos > 3000 && pos < 12000)
                    continue;
                if (random() % unsigned(everyNth) == 0) {
                    ref.push_back(pos);
                    set.push_back(pos);
                }
            }
            SCOPED_TRACE(testing::Message() << "one in " << everyNth << (gaps ? ", with a gap" : ""));
            expectSame(ref, set, universe);
        }
    }
    expectSame({}, PositionSet(universe), universe);
    expectSame({}, PositionSet(), 10);
}
