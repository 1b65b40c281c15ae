#include "base/matching_blocks.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace base {
namespace {

struct Box {
  std::size_t alo = 0, ahi = 0, blo = 0, bhi = 0;
};

class Matcher {
 public:
  Matcher(std::span<const std::uint32_t> a, std::span<const std::uint32_t> b)
      : len_{std::vector<std::size_t>(b.size()), std::vector<std::size_t>(b.size())},
        row_{std::vector<std::uint64_t>(b.size()), std::vector<std::uint64_t>(b.size())} {
    for (std::size_t j = 0; j < b.size(); ++j) b2j_[b[j]].push_back(j);
    // For each position of `a`, the ascending positions of the same id in `b`
    // (null when the id never occurs there).
    a_in_b_.reserve(a.size());
    for (const auto id : a) {
      const auto it = b2j_.find(id);
      a_in_b_.push_back(it == b2j_.end() ? nullptr : &it->second);
    }
  }

  // The longest common block inside the box; among equally long blocks the
  // one that starts first in `a`, then first in `b`.
  MatchingBlock longest(const Box& box) {
    MatchingBlock best{box.alo, box.blo, 0};
    ++rows_;  // the previous box's last row must not read as this box's row before the first
    // Row i's run lengths, keyed by the end position j in `b`, live in one of
    // two buffers (by the parity of i); an entry is valid only if stamped with
    // the previous row's number, so nothing is cleared between rows.
    for (std::size_t i = box.alo; i < box.ahi; ++i) {
      const std::uint64_t this_row = ++rows_;
      const int cur = static_cast<int>(this_row & 1);
      const int prev = cur ^ 1;
      const std::vector<std::size_t>* positions = a_in_b_[i];
      if (positions == nullptr) continue;
      auto it = std::lower_bound(positions->begin(), positions->end(), box.blo);
      for (; it != positions->end() && *it < box.bhi; ++it) {
        const std::size_t j = *it;
        std::size_t k = 1;
        if (j > box.blo && row_[prev][j - 1] == this_row - 1) k = len_[prev][j - 1] + 1;
        len_[cur][j] = k;
        row_[cur][j] = this_row;
        if (k > best.size) best = MatchingBlock{i + 1 - k, j + 1 - k, k};
      }
    }
    return best;
  }

 private:
  std::unordered_map<std::uint32_t, std::vector<std::size_t>> b2j_;
  std::vector<const std::vector<std::size_t>*> a_in_b_;
  std::vector<std::size_t> len_[2];
  std::vector<std::uint64_t> row_[2];
  std::uint64_t rows_ = 1;  // row numbers start above 0, the buffers' initial stamp
};

}  // namespace

std::vector<MatchingBlock> matching_blocks_of_ids(std::span<const std::uint32_t> a,
                                                  std::span<const std::uint32_t> b) {
  std::vector<MatchingBlock> blocks;
  if (a.empty() || b.empty()) return blocks;
  Matcher matcher(a, b);
  std::vector<Box> pending{Box{0, a.size(), 0, b.size()}};
  while (!pending.empty()) {
    const Box box = pending.back();
    pending.pop_back();
    const MatchingBlock m = matcher.longest(box);
    if (m.size == 0) continue;
    blocks.push_back(m);
    if (box.alo < m.a && box.blo < m.b) pending.push_back(Box{box.alo, m.a, box.blo, m.b});
    if (m.a + m.size < box.ahi && m.b + m.size < box.bhi)
      pending.push_back(Box{m.a + m.size, box.ahi, m.b + m.size, box.bhi});
  }
  // Each block is maximal inside its box, so no two blocks touch end to start
  // and there is nothing to merge; only the order needs restoring.
  std::sort(blocks.begin(), blocks.end(), [](const MatchingBlock& l, const MatchingBlock& r) { return l.a < r.a; });
  return blocks;
}

}  // namespace base
