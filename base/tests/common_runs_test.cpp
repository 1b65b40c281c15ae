#include "base/common_runs.h"

#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace {

using base::MatchingBlock;
using base::SequenceRanges;
using Ids = std::vector<std::uint32_t>;

// Every maximal run of at least `min_run` equal elements inside the ranges,
// found by walking every diagonal, ordered by start in `a`, then in `b`.
std::vector<MatchingBlock> every_run(const Ids& a, const Ids& b, const SequenceRanges& r, std::size_t min_run) {
  std::vector<MatchingBlock> out;
  for (std::size_t i = r.alo; i < r.ahi; ++i) {
    for (std::size_t j = r.blo; j < r.bhi; ++j) {
      if (a[i] != b[j]) continue;
      if (i > r.alo && j > r.blo && a[i - 1] == b[j - 1]) continue;
      std::size_t k = 0;
      while (i + k < r.ahi && j + k < r.bhi && a[i + k] == b[j + k]) ++k;
      if (k >= min_run) out.push_back(MatchingBlock{i, j, k});
    }
  }
  return out;
}

// Texts over small alphabets with copied stretches give runs at every
// offset against the sampled windows, runs that touch the ranges' edges,
// runs just at and just under the length looked for, and repeats.
TEST(CommonRuns, EveryMaximalRunOnceAgainstEveryDiagonal) {
  std::mt19937 rng(2024);
  const std::size_t lengths[] = {1, 2, 3, 5, 8, 13, 32};
  for (int round = 0; round < 600; ++round) {
    const std::size_t min_run = lengths[static_cast<std::size_t>(round) % std::size(lengths)];
    const std::uint32_t alphabet = 2 + static_cast<std::uint32_t>(round % 4);
    std::uniform_int_distribution<std::uint32_t> letter(0, alphabet - 1);
    std::uniform_int_distribution<std::size_t> length(0, 160);
    Ids a(length(rng));
    for (auto& e : a) e = letter(rng);
    // Mostly an edited copy of `a`, so long runs occur.
    Ids b = a;
    if (round % 3 == 0) {
      b.resize(length(rng));
      for (auto& e : b) e = letter(rng);
    } else {
      std::uniform_int_distribution<std::size_t> edits(0, 6);
      for (std::size_t n = edits(rng); n > 0 && !b.empty(); --n) {
        std::uniform_int_distribution<std::size_t> at(0, b.size() - 1);
        b[at(rng)] = alphabet + static_cast<std::uint32_t>(n);
      }
    }
    std::uniform_int_distribution<std::size_t> a_cut(0, a.size() / 4);
    std::uniform_int_distribution<std::size_t> b_cut(0, b.size() / 4);
    const std::size_t alo = a_cut(rng);
    const std::size_t blo = b_cut(rng);
    const SequenceRanges ranges{alo, a.size() - a_cut(rng), blo, b.size() - b_cut(rng)};
    if (ranges.ahi < ranges.alo || ranges.bhi < ranges.blo) continue;
    const auto found = base::maximal_common_runs(a, b, ranges, min_run, a.size() * b.size() + 1);
    ASSERT_TRUE(found.has_value()) << "round " << round;
    ASSERT_EQ(*found, every_run(a, b, ranges, min_run)) << "round " << round << " min_run " << min_run;
  }
}

TEST(CommonRuns, GivesUpWhenWindowsPairUpTooOften) {
  const Ids a(200, 7);
  const Ids b(200, 7);
  EXPECT_FALSE(base::maximal_common_runs(a, b, SequenceRanges{0, 200, 0, 200}, 8, 100).has_value());
  const auto found = base::maximal_common_runs(a, b, SequenceRanges{0, 200, 0, 200}, 8, 200 * 200);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(*found, every_run(a, b, SequenceRanges{0, 200, 0, 200}, 8));
}

}  // namespace
