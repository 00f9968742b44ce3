/*
 * Keeps ascending positions in one of two forms and answers the same questions from either.
 * Positions arrive through push_back, first into a list; when that grows too long, toBitMap
 * replays it into bit words with running block counts. An empty m_words means list form. In bit
 * form rank counts up from a block count, at inverts it, and first and last use that pair for far
 * positions.
 */
#include "pkg/parsers/PositionSet.h"

#include <algorithm>

namespace cv::parsers {

namespace {

// The n-th (0-based) set bit of a word that has more than n.
int nthBit(std::uint64_t bits, std::size_t n)
{
    // Each pass clears the lowest set bit: for binary 10110 and n = 1, bit 1 goes and bit 2 is
    // returned.
    for (; n > 0; --n)
        bits &= bits - 1;
    return __builtin_ctzll(bits);
}

} // namespace

void PositionSet::push_back(int pos)
{
    if (m_words.empty()) {
        // With a universe of 3000 the limit is 100 + 64, so the 165th position brings the change;
        // without a universe the set stays a list.
        m_list.push_back(pos);
        ++m_size;
        // A bit a position of the text, with its block counts, costs less
        // than four bytes a position once one in thirty is listed.
        if (m_universe > 0 && m_list.size() > std::size_t(m_universe) / 30 + 64)
            toBitMap();
        return;
    }
    const std::size_t w = std::size_t(pos) / 64;
    if (w >= m_words.size())
        m_words.resize(w + 1, 0);
    const std::size_t block = w / kBlockWords;
    // Skipped blocks get a count too, taken before m_size grows because it covers only the
    // positions before the block.
    while (m_blockCounts.size() <= block)
        m_blockCounts.push_back(std::uint32_t(m_size));
    m_words[w] |= std::uint64_t(1) << (pos % 64);
    ++m_size;
}

void PositionSet::toBitMap()
{
    std::vector<int> list;
    list.swap(m_list);
    // At least one word, so that push_back below takes the bit branch; list.back() covers a
    // position beyond the universe.
    const std::size_t words = std::size_t(std::max(m_universe, list.back())) / 64 + 1;
    m_words.assign(words, 0);
    m_blockCounts.reserve(words / kBlockWords + 1);
    m_size = 0;
    for (int p : list)
        push_back(p);
}

std::size_t PositionSet::rank(int pos) const
{
    if (m_words.empty())
        return std::size_t(std::lower_bound(m_list.begin(), m_list.end(), pos) - m_list.begin());
    if (pos <= 0)
        return 0;
    const std::size_t w = std::size_t(pos) / 64;
    if (w >= m_words.size())
        return m_size;
    const std::size_t block = w / kBlockWords;
    if (block >= m_blockCounts.size())
        return m_size;
    std::size_t r = m_blockCounts[block];
    for (std::size_t i = block * kBlockWords; i < w; ++i)
        r += std::size_t(__builtin_popcountll(m_words[i]));
    // Only the bits below pos: for 130, bits 0 and 1 of word 2, after words 0 and 1 were counted
    // whole.
    r += std::size_t(__builtin_popcountll(m_words[w] & ((std::uint64_t(1) << (pos % 64)) - 1)));
    return r;
}

int PositionSet::at(std::size_t k) const
{
    if (m_words.empty())
        return m_list[k];
    // Finds the last block whose count is at most k. Empty blocks repeat a count: with counts 0,
    // 3, 3 and k = 3 this takes block 2, not the empty block 1.
    const auto it = std::upper_bound(m_blockCounts.begin(), m_blockCounts.end(), std::uint32_t(k));
    const std::size_t block = std::size_t(it - m_blockCounts.begin()) - 1;
    std::size_t r = m_blockCounts[block];
    for (std::size_t w = block * kBlockWords; w < m_words.size(); ++w) {
        const std::size_t here = std::size_t(__builtin_popcountll(m_words[w]));
        if (r + here > k)
            return int(w * 64) + nthBit(m_words[w], k - r);
        r += here;
    }
    return 0; // k >= size()
}

int PositionSet::first(int from) const
{
    from = std::max(from, 0);
    if (m_words.empty()) {
        const auto it = std::lower_bound(m_list.begin(), m_list.end(), from);
        return it == m_list.end() ? 0 : *it;
    }
    std::size_t w = std::size_t(from) / 64;
    if (w >= m_words.size())
        return 0;
    // Near positions are read from the map; far ones through the counts.
    std::uint64_t bits = m_words[w] & (~std::uint64_t(0) << (from % 64));
    for (int step = 0;; ++step) {
        if (bits)
            return int(w * 64) + __builtin_ctzll(bits);
        if (++w >= m_words.size() || step == kBlockWords)
            break;
        bits = m_words[w];
    }
    if (w >= m_words.size())
        return 0;
    // Word w is the first one not read, so the number of positions below it is the index of the
    // next position.
    const std::size_t r = rank(int(w * 64));
    return r < m_size ? at(r) : 0;
}

int PositionSet::last(int upTo) const
{
    if (m_words.empty()) {
        const auto it = std::upper_bound(m_list.begin(), m_list.end(), upTo);
        return it == m_list.begin() ? 0 : *(it - 1);
    }
    if (upTo < 0)
        return 0;
    std::size_t w = std::size_t(upTo) / 64;
    std::uint64_t bits;
    if (w >= m_words.size()) {
        w = m_words.size() - 1;
        bits = m_words[w];
    } else {
        const int b = upTo % 64;
        // Keeps bits 0 through b, upTo included: b = 3 gives the mask 15.
        bits = m_words[w] & (b == 63 ? ~std::uint64_t(0) : (std::uint64_t(2) << b) - 1);
    }
    for (int step = 0;; ++step) {
        if (bits)
            return int(w * 64) + 63 - __builtin_clzll(bits);
        if (w == 0 || step == kBlockWords)
            break;
        bits = m_words[--w];
    }
    if (w == 0)
        return 0;
    // Every position below word w + 1 was looked at down to word w.
    const std::size_t r = rank(int(w * 64));
    return r == 0 ? 0 : at(r - 1);
}

bool PositionSet::contains(int pos) const
{
    if (m_words.empty())
        return std::binary_search(m_list.begin(), m_list.end(), pos);
    const std::size_t w = std::size_t(std::max(pos, 0)) / 64;
    return pos >= 0 && w < m_words.size() && (m_words[w] >> (pos % 64)) & 1;
}

} // namespace cv::parsers
