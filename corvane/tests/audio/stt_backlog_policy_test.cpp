// The recognition backlog cap: what it keeps, what it drops, and its knob.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "corvane/audio/stt_backlog_policy.h"
#include "platform/tests/fakes/fake_environment.h"

namespace corvane::audio {
namespace {

// Blocks whose samples count up from 0 across the whole list.
std::deque<SampleBlock> blocks_of(const std::vector<std::size_t>& sizes) {
  std::deque<SampleBlock> blocks;
  std::int16_t next = 0;
  for (std::size_t size : sizes) {
    std::vector<std::int16_t> samples(size);
    // The counter runs on across blocks, so a sample's value is its position in the whole list and
    // the first sample left tells how many were dropped. Past 32767 it wraps to negative values,
    // which the cases don't reach: the largest position they check is 600.
    for (std::int16_t& s : samples) s = next++;
    blocks.push_back(SampleBlock::copy_of(samples));
  }
  return blocks;
}

std::vector<std::size_t> sizes_of(const std::deque<SampleBlock>& blocks) {
  std::vector<std::size_t> sizes;
  for (const SampleBlock& b : blocks) sizes.push_back(b.size());
  return sizes;
}

TEST(SttBacklogPolicy, DropsTheOldestAudioDownToTheCap) {
  struct Case {
    const char* name;
    std::vector<std::size_t> sizes;
    std::int64_t cap;
    std::vector<std::size_t> kept_sizes;
    TrimResult result;
    std::int16_t first_kept;  // the oldest sample left
  };
  // The result pair reads samples kept, then samples dropped. In the third case 1200 samples meet
  // a cap of 600: the block of 300 goes whole, 300 more come off the block of 500, and 200 and 400
  // stay with sample 600 in front.
  const std::vector<Case> cases = {
      {"at the cap stays whole", {64000}, 64000, {64000}, {64000, 0}, 0},
      {"one over loses one sample", {64000, 1}, 64000, {63999, 1}, {64000, 1}, 1},
      {"whole block, then the head of the next", {300, 500, 400}, 600, {200, 400}, {600, 600}, 600},
      {"exactly one whole block", {300, 500}, 500, {500}, {500, 300}, 300},
      {"an empty head block is dropped", {0, 300, 500}, 500, {500}, {500, 300}, 300},
      {"no cap trims nothing", {300, 500}, 0, {300, 500}, {800, 0}, 0},
  };
  for (const Case& c : cases) {
    std::deque<SampleBlock> blocks = blocks_of(c.sizes);
    std::int64_t total = 0;
    for (std::size_t s : c.sizes) total += static_cast<std::int64_t>(s);
    EXPECT_EQ(trim_oldest(blocks, total, c.cap), c.result) << c.name;
    EXPECT_EQ(sizes_of(blocks), c.kept_sizes) << c.name;
    // Both front() calls need something to be left, so a new case must keep a head block that
    // isn't empty.
    EXPECT_EQ(blocks.front().samples().front(), c.first_kept) << c.name;
  }
}

TEST(SttBacklogPolicy, TheDefaultKeepsTheNewestFourSeconds) {
  std::deque<SampleBlock> blocks = blocks_of({64000, 1});
  EXPECT_EQ(SttBacklogPolicy{}.trim_accumulator(blocks, 64001), (TrimResult{64000, 1}));
  EXPECT_EQ(sizes_of(blocks), (std::vector<std::size_t>{63999, 1}));
}

TEST(SttBacklogPolicy, TheKnobIsClampedAndTheCapTruncated) {
  struct Case {
    std::optional<std::string> value;
    double seconds;
    std::int64_t cap;
  };
  // Values outside 0.5 to 30 seconds are pulled to the nearer end, and text that is no number
  // gives the default. 2.01 has no exact double, so times 16000 it lands just under 32160 and is
  // cut to 32159.
  const std::vector<Case> cases = {{std::nullopt, 4.0, 64000}, {"0.1", 0.5, 8000},   {"100", 30.0, 480000},
                                   {"soon", 4.0, 64000},       {"2.01", 2.01, 32159}};
  for (const Case& c : cases) {
    platform::env::FakeEnvironment env;
    if (c.value) env.set("STT_BACKLOG_MAX_SECONDS", *c.value);
    const SttBacklogPolicy policy = default_stt_backlog_policy(env);
    EXPECT_DOUBLE_EQ(policy.max_seconds, c.seconds) << c.value.value_or("unset");
    EXPECT_EQ(policy.max_source_samples(), c.cap) << c.value.value_or("unset");
  }
}

}  // namespace
}  // namespace corvane::audio
