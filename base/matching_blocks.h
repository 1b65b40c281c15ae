#pragma once
// Matching blocks of two sequences: the longest common contiguous block,
// then recursively on both sides of it. No element is treated as junk or as
// too frequent. Ties go to the earliest position in the first sequence, then
// in the second. Generic over the element type (characters, words, keys).
// The longest block of a large box is found with a suffix automaton of its
// stretch of the second sequence, so each box costs time linear in its sides
// whatever the alphabet, and a long text with scattered edits stays fast.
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
