#include "base/common_runs.h"

#include <algorithm>
#include <bit>

namespace base {
namespace {

constexpr std::uint32_t kNone = static_cast<std::uint32_t>(-1);
constexpr std::uint64_t kBase = 0x9E3779B97F4A7C15ull;

// Where windows of `b` are taken: every `step` elements from the start of
// its range, `width` elements long, with width + step - 1 <= the shortest
// run looked for, so that every such run holds one whole window. Indexing
// one window in `step` keeps the table small enough to stay in cache.
struct Sampling {
  std::size_t step;
  std::size_t width;
};

Sampling sampling_for(std::size_t min_run) {
  const std::size_t step = std::max<std::size_t>(1, min_run / 2);
  return Sampling{step, min_run - step + 1};
}

// The polynomial hash of a window of `width` elements, rolled one element
// at a time: `prime` the first width - 1, then each `roll` adds one and
// drops the one `width` before it.
class RollingHash {
 public:
  RollingHash(std::span<const std::uint32_t> s, std::size_t width) : s_(s), width_(width) {
    for (std::size_t k = 1; k < width; ++k) top_ *= kBase;
  }
  void prime(std::size_t lo) {
    h_ = 0;
    for (std::size_t i = lo; i + 1 < lo + width_; ++i) h_ = h_ * kBase + element(i);
  }
  // The hash of s[end + 1 - width, end], given the one ending at end - 1
  // (or the primed start when end is the first window's end).
  std::uint64_t roll(std::size_t end, bool drop) {
    if (drop) h_ -= element(end - width_) * top_;
    h_ = h_ * kBase + element(end);
    return h_;
  }

 private:
  std::uint64_t element(std::size_t i) const { return static_cast<std::uint64_t>(s_[i]) + 1; }

  std::span<const std::uint32_t> s_;
  std::size_t width_;
  std::uint64_t top_ = 1;  // kBase to the power width - 1
  std::uint64_t h_ = 0;
};

// The hash of every sampled window of b[lo, hi), in order.
std::vector<std::uint64_t> sampled_hashes(std::span<const std::uint32_t> b, std::size_t lo, std::size_t hi,
                                          const Sampling& sampling) {
  std::vector<std::uint64_t> out;
  if (hi - lo < sampling.width) return out;
  out.reserve((hi - lo - sampling.width) / sampling.step + 1);
  RollingHash hash(b, sampling.width);
  hash.prime(lo);
  std::size_t until_sample = 0;  // windows to roll past before the next sampled one
  for (std::size_t end = lo + sampling.width - 1; end < hi; ++end) {
    const std::uint64_t h = hash.roll(end, end >= lo + sampling.width);
    if (until_sample == 0) {
      out.push_back(h);
      until_sample = sampling.step;
    }
    --until_sample;
  }
  return out;
}

// Windows by hash: an open-addressing table from a hash to its first
// window, and a chain through the windows of equal hash. A bit per hash
// class, in a far smaller array than the table, answers most probes of a
// hash no window has (most windows of the other text, as only one window in
// `step` is indexed) without touching the table.
class WindowTable {
 public:
  explicit WindowTable(const std::vector<std::uint64_t>& hashes) : next_(hashes.size(), kNone) {
    std::size_t capacity = 16;
    while (capacity < 2 * hashes.size()) capacity *= 2;
    shift_ = 64 - std::countr_zero(capacity);
    slots_.assign(capacity, Slot{0, kNone});
    const std::size_t filter_bits = capacity * kFilterBitsPerSlot;
    filter_shift_ = 64 - std::countr_zero(filter_bits);
    filter_.assign(filter_bits / 64, 0);
    // From the last window back, so that each chain runs forward.
    for (std::size_t w = hashes.size(); w-- > 0;) {
      Slot& slot = slots_[slot_of(hashes[w])];
      next_[w] = slot.first;
      slot = Slot{hashes[w], static_cast<std::uint32_t>(w)};
      const std::size_t bit = filter_bit(hashes[w]);
      filter_[bit / 64] |= std::uint64_t{1} << (bit % 64);
    }
  }
  // The first window with `hash`, or kNone.
  std::uint32_t first(std::uint64_t hash) const {
    const std::size_t bit = filter_bit(hash);
    if (((filter_[bit / 64] >> (bit % 64)) & 1) == 0) return kNone;
    return slots_[slot_of(hash)].first;
  }
  std::uint32_t next(std::uint32_t window) const { return next_[window]; }

 private:
  struct Slot {
    std::uint64_t hash;
    std::uint32_t first;  // kNone: the slot is empty
  };
  // The slot holding `hash`, or the empty slot where it would go.
  std::size_t slot_of(std::uint64_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = static_cast<std::size_t>((hash * kBase) >> shift_);; at = (at + 1) & mask) {
      if (slots_[at].first == kNone || slots_[at].hash == hash) return at;
    }
  }

  static constexpr std::size_t kFilterBitsPerSlot = 4;
  static constexpr std::uint64_t kFilterMix = 0xD6E8FEB86659FD93ull;
  std::size_t filter_bit(std::uint64_t hash) const { return static_cast<std::size_t>((hash * kFilterMix) >> filter_shift_); }

  std::vector<Slot> slots_;
  std::vector<std::uint32_t> next_;
  int shift_ = 0;
  std::vector<std::uint64_t> filter_;
  int filter_shift_ = 0;
};

bool equal_stretch(std::span<const std::uint32_t> a, std::size_t i, std::span<const std::uint32_t> b, std::size_t j,
                   std::size_t length) {
  return std::equal(a.begin() + static_cast<std::ptrdiff_t>(i), a.begin() + static_cast<std::ptrdiff_t>(i + length),
                    b.begin() + static_cast<std::ptrdiff_t>(j));
}

}  // namespace

std::optional<std::vector<MatchingBlock>> maximal_common_runs(std::span<const std::uint32_t> a,
                                                              std::span<const std::uint32_t> b,
                                                              const SequenceRanges& r, std::size_t min_run,
                                                              std::size_t max_pairs) {
  std::vector<MatchingBlock> runs;
  const Sampling sampling = sampling_for(min_run);
  if (r.ahi - r.alo < min_run || r.bhi - r.blo < min_run) return runs;
  const std::vector<std::uint64_t> b_hashes = sampled_hashes(b, r.blo, r.bhi, sampling);
  // Equal windows hash alike; the checks below compare every element, so a
  // collision costs time, never a wrong run.
  const WindowTable table(b_hashes);
  RollingHash a_hash(a, sampling.width);
  a_hash.prime(r.alo);
  std::size_t pairs = 0;
  for (std::size_t end = r.alo + sampling.width - 1; end < r.ahi; ++end) {
    const std::uint64_t h = a_hash.roll(end, end >= r.alo + sampling.width);
    const std::size_t i = end + 1 - sampling.width;
    for (std::uint32_t w = table.first(h); w != kNone; w = table.next(w)) {
      if (++pairs > max_pairs) return std::nullopt;
      const std::size_t j = r.blo + w * sampling.step;
      if (!equal_stretch(a, i, b, j, sampling.width)) continue;
      // A run is taken once, from its first sampled window: skip this one
      // when the run also covers the sampled window before it.
      if (i >= r.alo + sampling.step && j >= r.blo + sampling.step &&
          equal_stretch(a, i - sampling.step, b, j - sampling.step, sampling.step)) {
        continue;
      }
      std::size_t start = 0;  // how far the run reaches back from the window
      while (i - start > r.alo && j - start > r.blo && a[i - start - 1] == b[j - start - 1]) ++start;
      std::size_t k = sampling.width;
      while (i + k < r.ahi && j + k < r.bhi && a[i + k] == b[j + k]) ++k;
      if (start + k >= min_run) runs.push_back(MatchingBlock{i - start, j - start, start + k});
    }
  }
  // In the order of their starts, as a scan over every window would give.
  std::sort(runs.begin(), runs.end(),
            [](const MatchingBlock& l, const MatchingBlock& rr) { return l.a < rr.a || (l.a == rr.a && l.b < rr.b); });
  return runs;
}

}  // namespace base
