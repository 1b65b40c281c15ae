#include "base/matching_blocks.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/common_runs.h"

namespace base {
namespace {

// A box: the stretches of both sequences a block is looked for in.
using Box = SequenceRanges;

std::size_t area(const Box& box) { return (box.ahi - box.alo) * (box.bhi - box.blo); }

// Where a box is this small, trying the pairs of equal elements costs less
// than building an automaton over it.
constexpr std::size_t kDirectSearchArea = 1u << 14;

constexpr std::uint32_t kNone = static_cast<std::uint32_t>(-1);

// Ids below this are renumbered through a table on the stack.
constexpr std::uint32_t kFlatIds = 256;

// The lengths of common runs looked for before a box gets its pass, longest
// first. Every block of a box that is at least that long lies on a maximal
// common run of that length of an enclosing box (the box where the runs
// were searched), so where a box holds one, its block is found among
// those runs without a pass over the box. A box without one searches its
// own runs of the next length; below the last, runs are common by chance
// (a space, a frequent word) and the box gets its pass.
constexpr std::size_t kRunLengths[] = {32, 8};

// The search for runs gives up, and the box gets its pass, when the
// windows pair up more often than this many times per element: texts that
// repeat themselves.
constexpr std::size_t kWindowPairsPerElement = 8;

class Matcher {
 public:
  Matcher(std::span<const std::uint32_t> a, std::span<const std::uint32_t> b) {
    // Elements are renumbered densely by their first appearance in `b`; an
    // element of `a` that `b` lacks becomes kNone and never matches. Small
    // ids (the characters of most text) are looked up in a flat table, the
    // rest in a map.
    std::array<std::uint32_t, kFlatIds> flat;
    flat.fill(kNone);
    std::unordered_map<std::uint32_t, std::uint32_t> dense;
    std::uint32_t count = 0;
    b_.reserve(b.size());
    for (const auto id : b) {
      if (id < kFlatIds) {
        if (flat[id] == kNone) flat[id] = count++;
        b_.push_back(flat[id]);
      } else {
        const auto [it, inserted] = dense.try_emplace(id, count);
        if (inserted) ++count;
        b_.push_back(it->second);
      }
    }
    a_.reserve(a.size());
    for (const auto id : a) {
      if (id < kFlatIds) {
        a_.push_back(flat[id]);
      } else {
        const auto it = dense.find(id);
        a_.push_back(it == dense.end() ? kNone : it->second);
      }
    }
    symbols_ = count;
  }

  // The texts as dense ids (what the run search reads).
  std::span<const std::uint32_t> a() const { return a_; }
  std::span<const std::uint32_t> b() const { return b_; }

  // The longest common block inside the box; among equally long blocks the
  // one that starts first in `a`, then first in `b`.
  MatchingBlock longest(const Box& box) {
    if (area(box) <= kDirectSearchArea) return longest_by_pairs(box);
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
      const std::span<const std::uint32_t> positions = occurrences(a_[i]);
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

  // Where `symbol` occurs in `b`, ascending. The lists of all elements lie
  // end to end in one array, built on first use, which only the small
  // boxes' pair search makes.
  std::span<const std::uint32_t> occurrences(std::uint32_t symbol) {
    if (occurrence_starts_.empty()) {
      occurrence_starts_.assign(symbols_ + 1, 0);
      for (const std::uint32_t e : b_) ++occurrence_starts_[e + 1];
      for (std::size_t s = 1; s <= symbols_; ++s) occurrence_starts_[s] += occurrence_starts_[s - 1];
      occurrences_.resize(b_.size());
      std::vector<std::uint32_t> fill(occurrence_starts_.begin(), occurrence_starts_.end() - 1);
      for (std::size_t j = 0; j < b_.size(); ++j) occurrences_[fill[b_[j]]++] = static_cast<std::uint32_t>(j);
    }
    return std::span<const std::uint32_t>(occurrences_).subspan(occurrence_starts_[symbol],
                                                                 occurrence_starts_[symbol + 1] - occurrence_starts_[symbol]);
  }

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
    root_edges_.assign(symbols_, kNone);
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
  std::size_t symbols_ = 0;  // distinct elements of `b`
  std::vector<std::uint32_t> occurrence_starts_;  // by symbol, into occurrences_; symbols_ + 1 entries
  std::vector<std::uint32_t> occurrences_;
  std::vector<std::size_t> len_[2];
  std::vector<std::uint64_t> row_[2];
  std::uint64_t rows_ = 1;  // row numbers start above 0, the buffers' initial stamp
  std::vector<State> states_;
  std::vector<Edge> edges_;
  std::vector<std::uint32_t> root_edges_;
};

// The part of `run` inside `box` (size 0 when it misses the box): the part
// of its diagonal between the box's edges.
MatchingBlock clipped(const MatchingBlock& run, const Box& box) {
  const auto offset = static_cast<std::int64_t>(run.b) - static_cast<std::int64_t>(run.a);
  const std::int64_t start = std::max({static_cast<std::int64_t>(run.a), static_cast<std::int64_t>(box.alo),
                                       static_cast<std::int64_t>(box.blo) - offset});
  const std::int64_t end = std::min({static_cast<std::int64_t>(run.a + run.size), static_cast<std::int64_t>(box.ahi),
                                     static_cast<std::int64_t>(box.bhi) - offset});
  if (end <= start) return MatchingBlock{box.alo, box.blo, 0};
  return MatchingBlock{static_cast<std::size_t>(start), static_cast<std::size_t>(start + offset),
                       static_cast<std::size_t>(end - start)};
}

// A box still to split. `runs` are all the runs of at least `run_length`
// inside it, by index into the splitter's list of runs, the longest first;
// a run_length of 0 means the box gets its pass.
struct PendingBox {
  Box box;
  std::size_t run_length = 0;
  std::vector<std::uint32_t> runs;
};

// Splits boxes at their longest block: found among the runs of the box
// where they are long enough, by a pass over the box otherwise. When a
// box's block is long, the boxes beside it come out of its runs too; so a
// long text with many blocks of nearly one length, where each block leaves
// a box almost as large as the last, costs no pass per block.
class BoxSplitter {
 public:
  // With `wanted`, only boxes holding one of those indices into `a` are split.
  explicit BoxSplitter(Matcher& matcher, std::optional<std::span<const std::size_t>> wanted = std::nullopt)
      : matcher_(matcher), wanted_(wanted) {}

  std::vector<MatchingBlock> blocks(const Box& whole) {
    std::vector<MatchingBlock> out;
    PendingBox root{whole, 0, {}};
    if (!holds_wanted(whole)) return out;
    if (area(whole) > kDirectSearchArea && search_runs(root, 0)) root.run_length = kRunLengths[0];
    std::vector<PendingBox> pending;
    pending.push_back(std::move(root));
    while (!pending.empty()) {
      PendingBox entry = std::move(pending.back());
      pending.pop_back();
      if (!holds_wanted(entry.box)) continue;
      const MatchingBlock m = longest(entry);
      if (m.size == 0) continue;
      out.push_back(m);
      const Box& box = entry.box;
      if (box.alo < m.a && box.blo < m.b) pending.push_back(inside(entry, Box{box.alo, m.a, box.blo, m.b}));
      if (m.a + m.size < box.ahi && m.b + m.size < box.bhi) {
        pending.push_back(inside(entry, Box{m.a + m.size, box.ahi, m.b + m.size, box.bhi}));
      }
    }
    return out;
  }

 private:
  // The box's longest block: its longest clipped run while that reaches
  // the run length (ties to the earliest in `a`, then in `b`, as the passes
  // break them); else the runs of the next length, searched in this box;
  // else a pass.
  MatchingBlock longest(PendingBox& entry) {
    for (;;) {
      if (entry.run_length == 0) return matcher_.longest(entry.box);
      const MatchingBlock best = best_run(entry);
      if (best.size >= entry.run_length) return best;
      const std::size_t* next = std::find(std::begin(kRunLengths), std::end(kRunLengths), entry.run_length) + 1;
      if (next == std::end(kRunLengths) || area(entry.box) <= kDirectSearchArea ||
          !search_runs(entry, static_cast<std::size_t>(next - std::begin(kRunLengths)))) {
        entry.run_length = 0;
      } else {
        entry.run_length = *next;
      }
    }
  }

  // Replaces the box's runs with its runs of kRunLengths[level]; false
  // when the search gave up.
  bool search_runs(PendingBox& entry, std::size_t level) {
    const Box& box = entry.box;
    const std::size_t budget = kWindowPairsPerElement * ((box.ahi - box.alo) + (box.bhi - box.blo));
    std::optional<std::vector<MatchingBlock>> found =
        maximal_common_runs(matcher_.a(), matcher_.b(), box, kRunLengths[level], budget);
    if (!found) return false;
    std::sort(found->begin(), found->end(),
              [](const MatchingBlock& l, const MatchingBlock& r) { return l.size > r.size; });
    entry.runs.clear();
    for (const MatchingBlock& run : *found) {
      entry.runs.push_back(static_cast<std::uint32_t>(runs_.size()));
      runs_.push_back(run);
    }
    return true;
  }

  // The longest clipped run. Runs come longest first, and a run clips to
  // no more than its length, so the scan ends at the first run shorter
  // than the best so far.
  MatchingBlock best_run(const PendingBox& entry) const {
    MatchingBlock best{entry.box.alo, entry.box.blo, 0};
    for (const std::uint32_t r : entry.runs) {
      if (runs_[r].size < std::max(best.size, entry.run_length)) break;
      const MatchingBlock m = clipped(runs_[r], entry.box);
      if (m.size < entry.run_length) continue;
      if (m.size > best.size || (m.size == best.size && (m.a < best.a || (m.a == best.a && m.b < best.b)))) best = m;
    }
    return best;
  }

  // A box split from `parent`, with the parent's runs that stay long
  // enough in it: a block of the box at least that long lies on one of
  // them. A small box that no such run fits gets its pass straight away.
  PendingBox inside(const PendingBox& parent, const Box& box) const {
    const bool no_run_fits = box.ahi - box.alo < parent.run_length || box.bhi - box.blo < parent.run_length;
    if (no_run_fits && area(box) <= kDirectSearchArea) return PendingBox{box, 0, {}};
    PendingBox out{box, parent.run_length, {}};
    for (const std::uint32_t r : parent.runs) {
      if (clipped(runs_[r], box).size >= parent.run_length) out.runs.push_back(r);
    }
    return out;
  }

  bool holds_wanted(const Box& box) const {
    if (!wanted_) return true;
    const auto it = std::lower_bound(wanted_->begin(), wanted_->end(), box.alo);
    return it != wanted_->end() && *it < box.ahi;
  }

  Matcher& matcher_;
  std::optional<std::span<const std::size_t>> wanted_;
  std::vector<MatchingBlock> runs_;
};

// The common ones of `candidates` (ordered by `a`), each grown to the
// maximal run it lies on, ordered by `a` then `b`, each once. `same(i, j)`:
// whether a[i] equals b[j]. Unless `checked`, the candidates are taken to
// be common as they are (an edit's own account of what it kept).
template <class Same>
std::vector<MatchingBlock> maximal_runs(std::size_t a_size, std::size_t b_size,
                                        std::span<const MatchingBlock> candidates, const Same& same, bool checked) {
  std::vector<MatchingBlock> runs;
  for (const MatchingBlock& c : candidates) {
    if (c.size == 0 || c.a > a_size || c.size > a_size - c.a || c.b > b_size || c.size > b_size - c.b) {
      continue;
    }
    // A candidate inside the run the one before it grew to adds nothing
    // (an edit that only changed letter case leaves its neighbours on one
    // diagonal).
    if (!runs.empty()) {
      const MatchingBlock& last = runs.back();
      if (last.b - last.a == c.b - c.a && last.a <= c.a && c.a + c.size <= last.a + last.size) continue;
    }
    if (checked) {
      std::size_t k = 0;
      while (k < c.size && same(c.a + k, c.b + k)) ++k;
      if (k < c.size) continue;
    }
    MatchingBlock run = c;
    while (run.a > 0 && run.b > 0 && same(run.a - 1, run.b - 1)) {
      --run.a;
      --run.b;
      ++run.size;
    }
    while (run.a + run.size < a_size && run.b + run.size < b_size && same(run.a + run.size, run.b + run.size)) {
      ++run.size;
    }
    runs.push_back(run);
  }
  std::sort(runs.begin(), runs.end(),
            [](const MatchingBlock& l, const MatchingBlock& r) { return l.a < r.a || (l.a == r.a && l.b < r.b); });
  runs.erase(std::unique(runs.begin(), runs.end()), runs.end());
  return runs;
}

// The elements of `b` that occur more than (|b| / 100) + 1 times, once `b`
// is long enough for the rule to apply.
std::unordered_set<std::uint32_t> popular_elements(std::span<const std::uint32_t> b) {
  std::unordered_set<std::uint32_t> popular;
  if (b.size() < kPopularFromLength) return popular;
  std::unordered_map<std::uint32_t, std::size_t> counts;
  for (const auto id : b) ++counts[id];
  const std::size_t limit = b.size() / 100 + 1;
  for (const auto& [id, count] : counts) {
    if (count > limit) popular.insert(id);
  }
  return popular;
}

// The blocks when popular elements are left out of the search: the longest
// block through the other elements (earliest in `a`, then in `b`), grown
// over equal elements of any kind at both ends, then the same on both sides
// of it. Every element left in occurs at most |b| / 100 + 1 times in `b`, so
// a row of the search visits a bounded share of `b`.
std::vector<MatchingBlock> blocks_without_popular(std::span<const std::uint32_t> a, std::span<const std::uint32_t> b,
                                                  const std::unordered_set<std::uint32_t>& popular) {
  std::unordered_map<std::uint32_t, std::vector<std::size_t>> b2j;
  for (std::size_t j = 0; j < b.size(); ++j) {
    if (!popular.contains(b[j])) b2j[b[j]].push_back(j);
  }
  std::vector<MatchingBlock> out;
  std::vector<Box> pending{Box{0, a.size(), 0, b.size()}};
  std::unordered_map<std::size_t, std::size_t> run_ending, next_run_ending;
  while (!pending.empty()) {
    const Box box = pending.back();
    pending.pop_back();
    MatchingBlock best{box.alo, box.blo, 0};
    run_ending.clear();
    for (std::size_t i = box.alo; i < box.ahi; ++i) {
      next_run_ending.clear();
      const auto found = b2j.find(a[i]);
      if (found != b2j.end()) {
        const auto& positions = found->second;
        for (auto it = std::lower_bound(positions.begin(), positions.end(), box.blo);
             it != positions.end() && *it < box.bhi; ++it) {
          const std::size_t j = *it;
          std::size_t k = 1;
          if (j > 0) {
            const auto prev = run_ending.find(j - 1);
            if (prev != run_ending.end()) k = prev->second + 1;
          }
          next_run_ending[j] = k;
          if (k > best.size) best = MatchingBlock{i + 1 - k, j + 1 - k, k};
        }
      }
      std::swap(run_ending, next_run_ending);
    }
    while (best.a > box.alo && best.b > box.blo && a[best.a - 1] == b[best.b - 1]) {
      --best.a;
      --best.b;
      ++best.size;
    }
    while (best.a + best.size < box.ahi && best.b + best.size < box.bhi &&
           a[best.a + best.size] == b[best.b + best.size]) {
      ++best.size;
    }
    if (best.size == 0) continue;
    out.push_back(best);
    if (box.alo < best.a && box.blo < best.b) pending.push_back(Box{box.alo, best.a, box.blo, best.b});
    if (best.a + best.size < box.ahi && best.b + best.size < box.bhi) {
      pending.push_back(Box{best.a + best.size, box.ahi, best.b + best.size, box.bhi});
    }
  }
  std::sort(out.begin(), out.end(), [](const MatchingBlock& l, const MatchingBlock& r) { return l.a < r.a; });
  std::vector<MatchingBlock> merged;
  for (const MatchingBlock& m : out) {
    if (!merged.empty() && merged.back().a + merged.back().size == m.a && merged.back().b + merged.back().size == m.b) {
      merged.back().size += m.size;
    } else {
      merged.push_back(m);
    }
  }
  return merged;
}

// Blocks of a box are taken from the known runs down to this length; a box
// without one gets the full search.
constexpr std::size_t kKnownRunLength = kRunLengths[0];

// The proof that no other long run exists samples windows of both
// sequences, `a` every kStepA elements and `b` every kStepB: two coprime
// steps, so that any common run of kStepA * kStepB + kWindow - 1 elements
// holds a pair of sampled windows that line up.
constexpr std::size_t kStepA = 4;
constexpr std::size_t kStepB = 5;
constexpr std::size_t kWindow = 12;
static_assert(kStepA * kStepB + kWindow - 1 <= kKnownRunLength);

std::uint64_t window_hash(std::span<const std::uint32_t> s, std::size_t at) {
  std::uint64_t h = 0;
  for (std::size_t k = 0; k < kWindow; ++k) h = (h + s[at + k] + 1) * 0x9E3779B97F4A7C15ull;
  return h ^ (h >> 31);
}

// Whether `runs` (maximal common runs, ordered by `a`) hold every maximal
// common run of at least kKnownRunLength elements of the two sequences.
// False also when the sampled windows pair up off the runs too often to
// tell (texts that repeat themselves).
bool runs_hold_every_long_run(std::span<const std::uint32_t> a, std::span<const std::uint32_t> b,
                              std::span<const MatchingBlock> runs) {
  if (a.size() < kKnownRunLength || b.size() < kKnownRunLength) return true;
  // The runs by diagonal, then by start, to tell a pair that lies on one.
  std::vector<MatchingBlock> by_diagonal(runs.begin(), runs.end());
  const auto diagonal = [](const MatchingBlock& m) {
    return static_cast<std::int64_t>(m.b) - static_cast<std::int64_t>(m.a);
  };
  std::sort(by_diagonal.begin(), by_diagonal.end(), [&](const MatchingBlock& l, const MatchingBlock& r) {
    return diagonal(l) < diagonal(r) || (diagonal(l) == diagonal(r) && l.a < r.a);
  });
  const auto on_a_run = [&](std::size_t i, std::size_t j) {
    const std::int64_t d = static_cast<std::int64_t>(j) - static_cast<std::int64_t>(i);
    auto it = std::upper_bound(by_diagonal.begin(), by_diagonal.end(), std::pair<std::int64_t, std::size_t>{d, i},
                               [&](const std::pair<std::int64_t, std::size_t>& key, const MatchingBlock& m) {
                                 return key.first < diagonal(m) || (key.first == diagonal(m) && key.second < m.a);
                               });
    if (it == by_diagonal.begin()) return false;
    --it;
    return diagonal(*it) == d && it->a <= i && i < it->a + it->size;
  };

  // Sampled windows of `b` in an open-addressing table of (hash, start).
  const std::size_t samples = (b.size() - kWindow) / kStepB + 1;
  std::size_t capacity = 16;
  while (capacity < 2 * samples) capacity *= 2;
  const std::size_t mask = capacity - 1;
  struct Slot {
    std::uint64_t hash = 0;
    std::size_t start = 0;
    bool used = false;
  };
  std::vector<Slot> table(capacity);
  for (std::size_t j = 0; j + kWindow <= b.size(); j += kStepB) {
    const std::uint64_t h = window_hash(b, j);
    std::size_t at = static_cast<std::size_t>(h) & mask;
    while (table[at].used) at = (at + 1) & mask;
    table[at] = Slot{h, j, true};
  }

  std::size_t off_run_pairs = 0;
  const std::size_t budget = kWindowPairsPerElement * (a.size() + b.size()) / kStepA;
  for (std::size_t i = 0; i + kWindow <= a.size(); i += kStepA) {
    const std::uint64_t h = window_hash(a, i);
    for (std::size_t at = static_cast<std::size_t>(h) & mask; table[at].used; at = (at + 1) & mask) {
      if (table[at].hash != h) continue;
      const std::size_t j = table[at].start;
      if (on_a_run(i, j)) continue;
      if (++off_run_pairs > budget) return false;
      if (!std::equal(a.begin() + static_cast<std::ptrdiff_t>(i), a.begin() + static_cast<std::ptrdiff_t>(i + kWindow),
                      b.begin() + static_cast<std::ptrdiff_t>(j))) {
        continue;
      }
      std::size_t back = 0;
      while (back < i && back < j && a[i - back - 1] == b[j - back - 1]) ++back;
      std::size_t ahead = kWindow;
      while (i + ahead < a.size() && j + ahead < b.size() && a[i + ahead] == b[j + ahead]) ++ahead;
      if (back + ahead >= kKnownRunLength) return false;
    }
  }
  return true;
}

std::vector<MatchingBlock> split_blocks(std::span<const std::uint32_t> a, std::span<const std::uint32_t> b,
                                        std::optional<std::span<const std::size_t>> wanted);

// The split where `long_runs` (ordered by `a`) are every maximal common run
// of at least kKnownRunLength elements: a box's longest block, that long,
// is the longest of the runs clipped to it (ties to the earliest in `a`,
// then in `b`); a box without one gets the full search over its own
// stretches (`search`), which sees nothing outside them.
template <class Search>
std::vector<MatchingBlock> blocks_along_runs(std::size_t a_size, std::size_t b_size,
                                             std::span<const std::size_t> wanted,
                                             std::span<const MatchingBlock> long_runs, const Search& search) {
  const auto wanted_in = [&](const Box& box) {
    const auto first = std::lower_bound(wanted.begin(), wanted.end(), box.alo);
    return wanted.subspan(static_cast<std::size_t>(first - wanted.begin()),
                          static_cast<std::size_t>(std::lower_bound(first, wanted.end(), box.ahi) - first));
  };
  std::size_t longest = 0;
  for (const MatchingBlock& run : long_runs) longest = std::max(longest, run.size);
  // The runs that can reach into a box start in `a` no further back than
  // the longest run before its start, and before its end.
  const auto best_in = [&](const Box& box) {
    MatchingBlock best{box.alo, box.blo, 0};
    auto it = std::lower_bound(long_runs.begin(), long_runs.end(), box.ahi,
                               [](const MatchingBlock& run, std::size_t at) { return run.a < at; });
    while (it != long_runs.begin()) {
      --it;
      if (it->a + longest <= box.alo) break;
      const MatchingBlock m = clipped(*it, box);
      if (m.size < kKnownRunLength) continue;
      if (m.size > best.size || (m.size == best.size && (m.a < best.a || (m.a == best.a && m.b < best.b)))) best = m;
    }
    return best;
  };
  std::vector<MatchingBlock> out;
  std::vector<Box> pending{Box{0, a_size, 0, b_size}};
  while (!pending.empty()) {
    const Box box = pending.back();
    pending.pop_back();
    const std::span<const std::size_t> inside = wanted_in(box);
    if (inside.empty()) continue;
    const MatchingBlock best = best_in(box);
    if (best.size == 0) {
      if (box.alo < box.ahi && box.blo < box.bhi) {
        for (const MatchingBlock& m : search(box, inside)) out.push_back(m);
      }
      continue;
    }
    out.push_back(best);
    if (box.alo < best.a && box.blo < best.b) pending.push_back(Box{box.alo, best.a, box.blo, best.b});
    if (best.a + best.size < box.ahi && best.b + best.size < box.bhi) {
      pending.push_back(Box{best.a + best.size, box.ahi, best.b + best.size, box.bhi});
    }
  }
  std::sort(out.begin(), out.end(), [](const MatchingBlock& l, const MatchingBlock& r) { return l.a < r.a; });
  return out;
}

std::vector<MatchingBlock> long_ones(std::vector<MatchingBlock> runs) {
  std::erase_if(runs, [](const MatchingBlock& run) { return run.size < kKnownRunLength; });
  return runs;
}

}  // namespace

namespace {

std::vector<MatchingBlock> split_blocks(std::span<const std::uint32_t> a, std::span<const std::uint32_t> b,
                                        std::optional<std::span<const std::size_t>> wanted) {
  if (a.empty() || b.empty()) return {};
  Matcher matcher(a, b);
  std::vector<MatchingBlock> blocks = BoxSplitter(matcher, wanted).blocks(Box{0, a.size(), 0, b.size()});
  // Each block is maximal inside its box, so no two blocks touch end to start
  // and there is nothing to merge; only the order needs restoring.
  std::sort(blocks.begin(), blocks.end(), [](const MatchingBlock& l, const MatchingBlock& r) { return l.a < r.a; });
  return blocks;
}

}  // namespace

std::vector<MatchingBlock> matching_blocks_of_ids(std::span<const std::uint32_t> a, std::span<const std::uint32_t> b,
                                                  MatchOptions options) {
  if (a.empty() || b.empty()) return {};
  if (options.leave_out_popular) {
    const auto popular = popular_elements(b);
    if (!popular.empty()) return blocks_without_popular(a, b, popular);
  }
  return split_blocks(a, b, std::nullopt);
}

std::vector<MatchingBlock> matching_blocks_of_ids(std::span<const std::uint32_t> a,
                                                  std::span<const std::uint32_t> b,
                                                  std::span<const std::size_t> wanted) {
  return split_blocks(a, b, wanted);
}

std::vector<MatchingBlock> matching_blocks_of_ids(std::span<const std::uint32_t> a,
                                                  std::span<const std::uint32_t> b,
                                                  std::span<const std::size_t> wanted,
                                                  std::span<const MatchingBlock> known) {
  if (a.empty() || b.empty()) return {};
  // A small pair costs one pass whatever is known.
  if (area(Box{0, a.size(), 0, b.size()}) <= kDirectSearchArea) return split_blocks(a, b, wanted);
  const std::vector<MatchingBlock> runs =
      maximal_runs(a.size(), b.size(), known, [&](std::size_t i, std::size_t j) { return a[i] == b[j]; }, true);
  if (!runs_hold_every_long_run(a, b, runs)) return split_blocks(a, b, wanted);
  return blocks_along_runs(a.size(), b.size(), wanted, long_ones(runs),
                           [&](const Box& box, std::span<const std::size_t> inside) {
                             std::vector<std::size_t> relative;
                             relative.reserve(inside.size());
                             for (const std::size_t i : inside) relative.push_back(i - box.alo);
                             std::vector<MatchingBlock> found = split_blocks(a.subspan(box.alo, box.ahi - box.alo),
                                                                             b.subspan(box.blo, box.bhi - box.blo),
                                                                             relative);
                             for (MatchingBlock& m : found) {
                               m.a += box.alo;
                               m.b += box.blo;
                             }
                             return found;
                           });
}

std::vector<MatchingBlock> matching_blocks_along_edit(std::size_t a_size, std::size_t b_size,
                                                      std::span<const std::size_t> wanted,
                                                      std::span<const MatchingBlock> kept, const ElementsEqual& same,
                                                      const StretchSearch& search) {
  if (a_size == 0 || b_size == 0) return {};
  return blocks_along_runs(a_size, b_size, wanted, long_ones(maximal_runs(a_size, b_size, kept, same, false)), search);
}

std::vector<EditOpcode> edit_opcodes(std::span<const MatchingBlock> blocks, std::size_t a_size, std::size_t b_size) {
  std::vector<EditOpcode> out;
  std::size_t i = 0;
  std::size_t j = 0;
  auto gap_to = [&](std::size_t a_next, std::size_t b_next) {
    if (i < a_next && j < b_next) {
      out.push_back(EditOpcode{EditTag::replace, i, a_next, j, b_next});
    } else if (i < a_next) {
      out.push_back(EditOpcode{EditTag::delete_, i, a_next, j, j});
    } else if (j < b_next) {
      out.push_back(EditOpcode{EditTag::insert, i, i, j, b_next});
    }
  };
  for (const MatchingBlock& m : blocks) {
    if (m.size == 0) continue;
    gap_to(m.a, m.b);
    out.push_back(EditOpcode{EditTag::equal, m.a, m.a + m.size, m.b, m.b + m.size});
    i = m.a + m.size;
    j = m.b + m.size;
  }
  gap_to(a_size, b_size);
  return out;
}

double match_ratio(std::span<const MatchingBlock> blocks, std::size_t a_size, std::size_t b_size) {
  const std::size_t total = a_size + b_size;
  if (total == 0) return 1.0;
  std::size_t matched = 0;
  for (const MatchingBlock& m : blocks) matched += m.size;
  return 2.0 * static_cast<double>(matched) / static_cast<double>(total);
}

}  // namespace base
