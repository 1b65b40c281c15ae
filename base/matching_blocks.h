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
#include <functional>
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

// Stretches [alo, ahi) of `a` and [blo, bhi) of `b`.
struct SequenceRanges {
  std::size_t alo = 0, ahi = 0, blo = 0, bhi = 0;
};

// How a block is looked for. With `leave_out_popular`, once the second
// sequence has kPopularFromLength elements or more, an element that occurs in
// it more than (its length / 100) + 1 times finds no block by itself; a block
// found through other elements may still grow over it at either end. Off by
// default: every element counts.
struct MatchOptions {
  bool leave_out_popular = false;
};
inline constexpr std::size_t kPopularFromLength = 200;

// Core over interned element ids. Blocks come back ordered by `a` (and so by
// `b`), with no closing empty block and no two blocks that touch end to
// start (touching blocks, which only leaving popular elements out can give,
// are merged).
std::vector<MatchingBlock> matching_blocks_of_ids(std::span<const std::uint32_t> a,
                                                  std::span<const std::uint32_t> b, MatchOptions options = {});

// One edit of `a` into `b` over half-open ranges of both. `delete_` removes
// a[a_start, a_end); `insert` adds b[b_start, b_end); `replace` does both.
enum class EditTag { equal, replace, insert, delete_ };
struct EditOpcode {
  EditTag tag = EditTag::equal;
  std::size_t a_start = 0, a_end = 0;
  std::size_t b_start = 0, b_end = 0;
  bool operator==(const EditOpcode&) const = default;
};

// The opcodes of `blocks` (ordered, as the functions here give them) over
// sequences of `a_size` and `b_size` elements: they cover both sequences in
// order without gap or overlap, with at most one other opcode before the
// first block, between two blocks and after the last. Two empty sequences
// give none.
std::vector<EditOpcode> edit_opcodes(std::span<const MatchingBlock> blocks, std::size_t a_size, std::size_t b_size);

// 2·M / T: M the elements in all blocks, T the sum of both lengths; 1.0
// when both are empty.
double match_ratio(std::span<const MatchingBlock> blocks, std::size_t a_size, std::size_t b_size);

// Only the blocks that hold one of `wanted` (ascending indices into `a`),
// each exactly as matching_blocks_of_ids finds it, and possibly some
// others: the split into boxes skips every box that holds none of them, so
// mapping a few positions costs little more than the first split.
std::vector<MatchingBlock> matching_blocks_of_ids(std::span<const std::uint32_t> a,
                                                  std::span<const std::uint32_t> b,
                                                  std::span<const std::size_t> wanted);

// The same blocks, for a caller that already knows common runs of the two
// sequences, such as the stretches an edit of `a` into `b` left as they
// were: `known` is a list of candidate blocks, ordered by `a`, each of which
// is checked (one whose elements differ, or that leaves the sequences, is
// ignored). They spare the search the work of finding the long runs along
// them; the result does not depend on them.
std::vector<MatchingBlock> matching_blocks_of_ids(std::span<const std::uint32_t> a,
                                                  std::span<const std::uint32_t> b,
                                                  std::span<const std::size_t> wanted,
                                                  std::span<const MatchingBlock> known);

// The same blocks without the proof that no long run lies off `kept`, for
// a caller that knows every change an edit of `a` into `b` made: `kept`
// (ordered by `a`) are all the stretches it left as they were
// (base/rewrite_trail.h), and every other element of `a` gave way to a
// replacement. Each is grown to the maximal run it lies on and the boxes
// are split along the long ones as above; a box without one gets the full
// search over its own stretches, the edit's changed windows and what lies
// between them. The sequences are read only through `same` (whether a[i]
// equals b[j]) and `search` (matching_blocks_of_ids of the stretches on
// their own, for the wanted indices inside them, in the coordinates of the
// whole sequences), so the cost follows the changes, not the length.
// Differs from the blocks above only where text that the edit left is
// repeated off its place by at least the length of a long run.
using ElementsEqual = std::function<bool(std::size_t, std::size_t)>;
using StretchSearch =
    std::function<std::vector<MatchingBlock>(const SequenceRanges&, std::span<const std::size_t> wanted)>;
std::vector<MatchingBlock> matching_blocks_along_edit(std::size_t a_size, std::size_t b_size,
                                                      std::span<const std::size_t> wanted,
                                                      std::span<const MatchingBlock> kept, const ElementsEqual& same,
                                                      const StretchSearch& search);

// Any sequence of hashable, equality-comparable elements.
template <class Seq>
std::vector<MatchingBlock> matching_blocks(const Seq& a, const Seq& b, MatchOptions options = {}) {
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
  return matching_blocks_of_ids(ia, ib, options);
}

// The ratio of the blocks of `a` and `b`.
template <class Seq>
double match_ratio(const Seq& a, const Seq& b, MatchOptions options = {}) {
  const auto blocks = matching_blocks(a, b, options);
  return match_ratio(blocks, a.size(), b.size());
}

}  // namespace base
