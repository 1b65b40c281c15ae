#pragma once
// Matching blocks of two sequences: the longest common contiguous block,
// then recursively on both sides of it. No element is treated as junk or as
// too frequent. Ties go to the earliest position in the first sequence, then
// in the second. Generic over the element type (characters, words, keys).
// A long block is taken from the maximal common runs of the texts (found by
// hashing windows, base/common_runs.h), so a long text whose edits leave
// many blocks of nearly one length costs no pass per block; a box without
// a long run gets a pass: the pairs of equal elements where the box is
// small, else a suffix automaton of its stretch of the second sequence,
// linear in the box's sides whatever the alphabet.
#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

namespace base {

struct MatchingBlock {
  std::size_t a = 0;     // start in the first sequence
  std::size_t b = 0;     // start in the second sequence
  std::size_t size = 0;  // length of the block
  bool operator==(const MatchingBlock&) const = default;
};

// Core over interned element ids. Blocks come back ordered by `a` (and so by
// `b`), with no closing empty block. There is no merge step: every block is
// the longest in its box, so no block ends where the next one starts.
std::vector<MatchingBlock> matching_blocks_of_ids(std::span<const std::uint32_t> a,
                                                  std::span<const std::uint32_t> b);

// Only the blocks that hold one of `wanted` (ascending indices into `a`),
// each exactly as matching_blocks_of_ids finds it, and possibly some
// others: the split into boxes skips every box that holds none of them, so
// mapping a few positions costs little more than the first split.
std::vector<MatchingBlock> matching_blocks_of_ids(std::span<const std::uint32_t> a,
                                                  std::span<const std::uint32_t> b,
                                                  std::span<const std::size_t> wanted);

// Any sequence of hashable, equality-comparable elements.
template <class Seq>
std::vector<MatchingBlock> matching_blocks(const Seq& a, const Seq& b) {
  using T = typename Seq::value_type;
  std::unordered_map<T, std::uint32_t> ids;
  auto intern = [&ids](const Seq& s) {
    std::vector<std::uint32_t> out;
    out.reserve(s.size());
    for (const auto& e : s) {
      auto [it, inserted] = ids.try_emplace(e, static_cast<std::uint32_t>(ids.size()));
      out.push_back(it->second);
    }
    return out;
  };
  const auto ia = intern(a);
  const auto ib = intern(b);
  return matching_blocks_of_ids(ia, ib);
}

}  // namespace base
