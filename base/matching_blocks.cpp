#include "base/matching_blocks.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace base {
namespace {

struct Box {
  std::size_t alo = 0, ahi = 0, blo = 0, bhi = 0;
};

// Where a box is this small, trying the pairs of equal elements costs less
// than building an automaton over it.
constexpr std::size_t kDirectSearchArea = 1u << 14;

constexpr std::uint32_t kNone = static_cast<std::uint32_t>(-1);

class Matcher {
 public:
  Matcher(std::span<const std::uint32_t> a, std::span<const std::uint32_t> b) {
    // Elements are renumbered densely by their first appearance in `b`; an
    // element of `a` that `b` lacks becomes kNone and never matches.
    std::unordered_map<std::uint32_t, std::uint32_t> dense;
    b_.reserve(b.size());
    for (const auto id : b) {
      const auto [it, inserted] = dense.try_emplace(id, static_cast<std::uint32_t>(dense.size()));
      b_.push_back(it->second);
    }
    a_.reserve(a.size());
    for (const auto id : a) {
      const auto it = dense.find(id);
      a_.push_back(it == dense.end() ? kNone : it->second);
    }
    b2j_.resize(dense.size());
    for (std::size_t j = 0; j < b_.size(); ++j) b2j_[b_[j]].push_back(j);
  }

  // The longest common block inside the box; among equally long blocks the
  // one that starts first in `a`, then first in `b`.
  MatchingBlock longest(const Box& box) {
    if ((box.ahi - box.alo) * (box.bhi - box.blo) <= kDirectSearchArea) return longest_by_pairs(box);
    return longest_by_automaton(box);
  }

 private:
  // Tries every pair of equal elements, extending runs row by row.
  MatchingBlock longest_by_pairs(const Box& box) {
    MatchingBlock best{box.alo, box.blo, 0};
    ++rows_;  // the previous box's last row must not read as this box's row before the first
    // Row i's run lengths, keyed by the end position j in `b` (counted from
    // the box's start), live in one of two buffers (by the parity of i); an
    // entry is valid only if stamped with the previous row's number, so
    // nothing is cleared between rows or boxes.
    const std::size_t width = box.bhi - box.blo;
    if (len_[0].size() < width) {
      for (int parity = 0; parity < 2; ++parity) {
        len_[parity].resize(width);
        row_[parity].resize(width);
      }
    }
    for (std::size_t i = box.alo; i < box.ahi; ++i) {
      const std::uint64_t this_row = ++rows_;
      const int cur = static_cast<int>(this_row & 1);
      const int prev = cur ^ 1;
      if (a_[i] == kNone) continue;
      const std::vector<std::size_t>& positions = b2j_[a_[i]];
      auto it = std::lower_bound(positions.begin(), positions.end(), box.blo);
      for (; it != positions.end() && *it < box.bhi; ++it) {
        const std::size_t j = *it;
        const std::size_t at = j - box.blo;
        std::size_t k = 1;
        if (at > 0 && row_[prev][at - 1] == this_row - 1) k = len_[prev][at - 1] + 1;
        len_[cur][at] = k;
        row_[cur][at] = this_row;
        if (k > best.size) best = MatchingBlock{i + 1 - k, j + 1 - k, k};
      }
    }
    return best;
  }

  // Builds the suffix automaton of the box's stretch of `b`, then walks the
  // box's stretch of `a` through it, keeping the longest common run that
  // ends at each position of `a`. The first position of `a` where the
  // longest run ends gives the earliest start in `a`; the state's first end
  // in `b` gives the earliest start in `b`. Linear in the box's sides.
  MatchingBlock longest_by_automaton(const Box& box) {
    build_automaton(box.blo, box.bhi);
    MatchingBlock best{box.alo, box.blo, 0};
    std::uint32_t state = 0;
    std::size_t run = 0;
    for (std::size_t i = box.alo; i < box.ahi; ++i) {
      const std::uint32_t symbol = a_[i];
      if (symbol == kNone) {
        state = 0;
        run = 0;
        continue;
      }
      std::uint32_t next = transition(state, symbol);
      while (next == kNone && state != 0) {
        state = states_[state].link;
        run = states_[state].len;
        next = transition(state, symbol);
      }
      if (next == kNone) {
        run = 0;
        continue;
      }
      state = next;
      ++run;
      if (run > best.size) {
        best = MatchingBlock{i + 1 - run, states_[state].first_end + 1 - run, run};
      }
    }
    return best;
  }

  struct State {
    std::size_t len = 0;
    std::size_t first_end = 0;  // end (inclusive) in `b` of the state's first occurrence
    std::uint32_t link = kNone;
    std::uint32_t edges = kNone;  // head of the state's edge list; the root uses root_edges_
  };
  struct Edge {
    std::uint32_t symbol;
    std::uint32_t target;
    std::uint32_t next;
  };

  std::uint32_t transition(std::uint32_t state, std::uint32_t symbol) const {
    if (state == 0) return root_edges_[symbol];
    for (std::uint32_t e = states_[state].edges; e != kNone; e = edges_[e].next) {
      if (edges_[e].symbol == symbol) return edges_[e].target;
    }
    return kNone;
  }

  void add_edge(std::uint32_t state, std::uint32_t symbol, std::uint32_t target) {
    if (state == 0) {
      root_edges_[symbol] = target;
      return;
    }
    edges_.push_back(Edge{symbol, target, states_[state].edges});
    states_[state].edges = static_cast<std::uint32_t>(edges_.size() - 1);
  }

  void redirect_edge(std::uint32_t state, std::uint32_t symbol, std::uint32_t target) {
    if (state == 0) {
      root_edges_[symbol] = target;
      return;
    }
    for (std::uint32_t e = states_[state].edges; e != kNone; e = edges_[e].next) {
      if (edges_[e].symbol == symbol) {
        edges_[e].target = target;
        return;
      }
    }
  }

  std::uint32_t new_state(std::size_t len, std::size_t first_end) {
    states_.push_back(State{len, first_end, kNone, kNone});
    return static_cast<std::uint32_t>(states_.size() - 1);
  }

  void build_automaton(std::size_t blo, std::size_t bhi) {
    states_.clear();
    edges_.clear();
    root_edges_.assign(b2j_.size(), kNone);
    new_state(0, 0);
    std::uint32_t last = 0;
    for (std::size_t j = blo; j < bhi; ++j) {
      const std::uint32_t symbol = b_[j];
      const std::uint32_t cur = new_state(states_[last].len + 1, j);
      std::uint32_t p = last;
      while (p != kNone && transition(p, symbol) == kNone) {
        add_edge(p, symbol, cur);
        p = states_[p].link;
      }
      if (p == kNone) {
        states_[cur].link = 0;
      } else {
        const std::uint32_t q = transition(p, symbol);
        if (states_[p].len + 1 == states_[q].len) {
          states_[cur].link = q;
        } else {
          const std::uint32_t clone = new_state(states_[p].len + 1, states_[q].first_end);
          states_[clone].link = states_[q].link;
          for (std::uint32_t e = states_[q].edges; e != kNone; e = edges_[e].next) {
            add_edge(clone, edges_[e].symbol, edges_[e].target);
          }
          while (p != kNone && transition(p, symbol) == q) {
            redirect_edge(p, symbol, clone);
            p = states_[p].link;
          }
          states_[q].link = clone;
          states_[cur].link = clone;
        }
      }
      last = cur;
    }
  }

  std::vector<std::uint32_t> a_;
  std::vector<std::uint32_t> b_;
  std::vector<std::vector<std::size_t>> b2j_;
  std::vector<std::size_t> len_[2];
  std::vector<std::uint64_t> row_[2];
  std::uint64_t rows_ = 1;  // row numbers start above 0, the buffers' initial stamp
  std::vector<State> states_;
  std::vector<Edge> edges_;
  std::vector<std::uint32_t> root_edges_;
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
