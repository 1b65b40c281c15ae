#include "base/common_runs.h"

#include <bit>

namespace base {
namespace {

constexpr std::uint32_t kNone = static_cast<std::uint32_t>(-1);

// The polynomial hash of every window of `length` elements of s[lo, hi),
// by its start counted from `lo` (none when the stretch is shorter).
std::vector<std::uint64_t> window_hashes(std::span<const std::uint32_t> s, std::size_t lo, std::size_t hi,
                                         std::size_t length) {
  constexpr std::uint64_t kBase = 0x9E3779B97F4A7C15ull;
  if (hi - lo < length) return {};
  std::uint64_t top = 1;  // kBase to the power length - 1
  for (std::size_t k = 1; k < length; ++k) top *= kBase;
  std::vector<std::uint64_t> out(hi - lo - length + 1);
  std::uint64_t h = 0;
  for (std::size_t i = lo; i < hi; ++i) {
    if (i >= lo + length) h -= (static_cast<std::uint64_t>(s[i - length]) + 1) * top;
    h = h * kBase + static_cast<std::uint64_t>(s[i]) + 1;
    if (i + 1 >= lo + length) out[i + 1 - lo - length] = h;
  }
  return out;
}

// Windows by hash: an open-addressing table from a hash to its first
// window, and a chain through the windows of equal hash.
class WindowTable {
 public:
  explicit WindowTable(const std::vector<std::uint64_t>& hashes) : next_(hashes.size(), kNone) {
    std::size_t capacity = 16;
    while (capacity < 2 * hashes.size()) capacity *= 2;
    shift_ = 64 - std::countr_zero(capacity);
    slots_.assign(capacity, Slot{0, kNone});
    // From the last window back, so that each chain runs forward.
    for (std::size_t j = hashes.size(); j-- > 0;) {
      Slot& slot = slots_[slot_of(hashes[j])];
      next_[j] = slot.first;
      slot = Slot{hashes[j], static_cast<std::uint32_t>(j)};
    }
  }
  // The first window with `hash`, or kNone.
  std::uint32_t first(std::uint64_t hash) const { return slots_[slot_of(hash)].first; }
  std::uint32_t next(std::uint32_t window) const { return next_[window]; }

 private:
  struct Slot {
    std::uint64_t hash;
    std::uint32_t first;  // kNone: the slot is empty
  };
  // The slot holding `hash`, or the empty slot where it would go.
  std::size_t slot_of(std::uint64_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = static_cast<std::size_t>((hash * 0x9E3779B97F4A7C15ull) >> shift_);; at = (at + 1) & mask) {
      if (slots_[at].first == kNone || slots_[at].hash == hash) return at;
    }
  }

  std::vector<Slot> slots_;
  std::vector<std::uint32_t> next_;
  int shift_ = 0;
};

}  // namespace

std::optional<std::vector<MatchingBlock>> maximal_common_runs(std::span<const std::uint32_t> a,
                                                              std::span<const std::uint32_t> b,
                                                              const SequenceRanges& r, std::size_t min_run,
                                                              std::size_t max_pairs) {
  std::vector<MatchingBlock> runs;
  const std::vector<std::uint64_t> b_hashes = window_hashes(b, r.blo, r.bhi, min_run);
  const std::vector<std::uint64_t> a_hashes = window_hashes(a, r.alo, r.ahi, min_run);
  if (a_hashes.empty() || b_hashes.empty()) return runs;
  // Equal windows hash alike; the extension below compares every element,
  // so a collision costs time, never a wrong run.
  const WindowTable table(b_hashes);
  std::size_t pairs = 0;
  for (std::size_t wi = 0; wi < a_hashes.size(); ++wi) {
    const std::size_t i = r.alo + wi;
    for (std::uint32_t wj = table.first(a_hashes[wi]); wj != kNone; wj = table.next(wj)) {
      if (++pairs > max_pairs) return std::nullopt;
      const std::size_t j = r.blo + wj;
      // A run is taken once, from its first pair.
      if (i > r.alo && j > r.blo && a[i - 1] == b[j - 1]) continue;
      std::size_t k = 0;
      while (i + k < r.ahi && j + k < r.bhi && a[i + k] == b[j + k]) ++k;
      if (k >= min_run) runs.push_back(MatchingBlock{i, j, k});
    }
  }
  return runs;
}

}  // namespace base
