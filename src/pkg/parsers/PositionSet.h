#pragma once
// A sorted set of 1-based text positions, as the compile's indexes keep
// them (every line break, every quote, ...). A list of ints costs four
// bytes a position: a script of blank lines or lone quotes would hold
// several times its own size in such lists. While the positions are few
// they are a list; once the list would cost more than a bit per position of
// the text, they become a bit map with a count per block, which answers the
// same questions (next, previous, how many before, the k-th) at about an
// eighth of a byte per character, whatever the script holds.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace cv::parsers {

class PositionSet
{
public:
    PositionSet() = default;
    // Positions from 1 through `universe`.
    explicit PositionSet(int universe) : m_universe(universe) {}

    // Adds a position greater than every one added before.
    void push_back(int pos);

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    // The k-th position (0-based), k < size().
    int at(std::size_t k) const;
    int back() const { return at(m_size - 1); }
    // How many positions are below `pos`: the index of the first at or
    // after it.
    std::size_t rank(int pos) const;
    // First position at or after `from`; 0 when none.
    int first(int from) const;
    // Last position at or before `upTo`; 0 when none.
    int last(int upTo) const;
    bool contains(int pos) const;
    // How many positions from `from` through `to`.
    std::size_t countWithin(int from, int to) const
    {
        return to < from ? 0 : rank(to + 1) - rank(from);
    }

    // Calls f(pos) for every position in order.
    template <class F>
    void forEach(F f) const
    {
        if (m_words.empty()) {
            for (int p : m_list)
                f(p);
            return;
        }
        for (std::size_t w = 0; w < m_words.size(); ++w) {
            std::uint64_t bits = m_words[w];
            while (bits) {
                const int b = __builtin_ctzll(bits);
                f(int(w * 64 + std::size_t(b)));
                bits &= bits - 1;
            }
        }
    }

private:
    static constexpr int kBlockWords = 8; // a count per 512 positions
    void toBitMap();
    std::size_t countBeforeBlock(std::size_t block) const
    {
        return block < m_blockCounts.size() ? m_blockCounts[block] : m_size;
    }

    int m_universe = 0;
    std::size_t m_size = 0;
    std::vector<int> m_list;               // while few
    std::vector<std::uint64_t> m_words;    // bit p set: position p is in the set
    std::vector<std::uint32_t> m_blockCounts; // positions before each block, blocks so far
};

} // namespace cv::parsers
