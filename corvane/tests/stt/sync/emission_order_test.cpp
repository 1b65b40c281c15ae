#include "corvane/stt/sync/emission_order.h"

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <vector>

#include "base/json.h"
#include "corvane/records/models.h"
#include "corvane/stt/sync/slice_closer.h"
#include "corvane/tests/stt/sync/closer_rig.h"

namespace corvane {
namespace {

TEST(EmissionOrderTest, TurnsRunBySliceNumberWhateverOrderRepliesArriveIn) {
  EmissionOrder order;
  std::vector<int> emitted;
  for (int seq : {3, 1, 2}) order.arrive(0, seq, [&emitted, seq] { emitted.push_back(seq); });
  EXPECT_EQ(emitted, (std::vector{1, 2, 3}));
  EXPECT_EQ(order.next(), 4);
  EXPECT_EQ(order.waiting(), 0u);
}

TEST(EmissionOrderTest, AJobThatEndsWithoutItsTurnReleasesItAndAThrowingTurnPassesItOn) {
  EmissionOrder order;
  std::vector<int> emitted;
  order.arrive(0, 3, [&emitted] { emitted.push_back(3); });
  order.arrive(0, 2, [] { throw std::runtime_error("token sink failed"); });
  {
    EmissionTicket abandoned(order, 0, 1);  // the job was cancelled before its reply
  }
  EXPECT_EQ(emitted, std::vector{3});
  EXPECT_EQ(order.next(), 4);
}

TEST(EmissionOrderTest, JobsOfAnEarlierRunNeitherEmitNorMoveTheTurn) {
  EmissionOrder order;
  std::vector<int> emitted;
  order.arrive(0, 2, [&emitted] { emitted.push_back(2); });
  order.reset(1);
  order.arrive(0, 1, [&emitted] { emitted.push_back(-1); });
  EXPECT_EQ(order.next(), 1);
  order.arrive(1, 1, [&emitted] { emitted.push_back(1); });
  EXPECT_EQ(emitted, std::vector{1});
}

// A failed slice goes back only when it is still the newest once its turn
// comes; a failed middle one is dropped, so nothing is posted out of order.
TEST(EmissionOrderTest, FailedSlicesAreHandedBackInTheirTurn) {
  struct Case {
    std::int64_t failing;
    std::int64_t buffered_ms;  // after every turn has run
  };
  constexpr std::array<Case, 2> kCases{{{2, 0}, {3, 300}}};
  for (const Case& c : kCases) {
    test::CloserRig rig;
    for (int i = 0; i < 3; ++i) {
      rig.closer.on_pcm(test::pcm_of(300, test::kLoud));
      rig.closer.flush(CloseReason::hard_pause);
    }
    ASSERT_EQ(rig.slices.size(), 3u);
    EmissionOrder order;
    for (std::int64_t seq : {3, 1, 2}) {
      const SyncSlice& slice = rig.slices[static_cast<std::size_t>(seq - 1)];
      EmissionTicket ticket(order, 0, seq);
      if (seq == c.failing) ticket.arrive([&rig, &slice] { rig.closer.rebuffer_failed_slice(slice); });
    }
    EXPECT_EQ(rig.closer.pcm_duration_ms(), c.buffered_ms) << c.failing;
  }
}

TEST(EmissionOrderTest, TokenTakesTheProxyResultLeniently) {
  base::Json pre{{"status", "ok"},
                 {"reason", 5},
                 {"mode", "verbatim"},
                 {"disable_verbatim", "yes"},
                 {"user_message", nullptr},
                 {"ambiguous_command_positions", {0, 3, 3, true, -1, 7, 2.0, "1", 18446744073709551615ull}},
                 {"applied_leading_join", " Comma "}};
  SttToken token = sync_slice_token("s-1", ", then more", true, pre);
  EXPECT_EQ(token.session_id, "s-1");
  EXPECT_EQ(token.text, U", then more");
  EXPECT_TRUE(token.is_final);
  EXPECT_TRUE(token.spoken_period);
  EXPECT_EQ(token.pre_inject_status, "ok");
  EXPECT_EQ(token.pre_inject_reason, "");
  EXPECT_EQ(token.pre_inject_mode, "verbatim");
  EXPECT_TRUE(token.pre_inject_disable_verbatim);
  EXPECT_EQ(token.pre_inject_user_message, "");
  EXPECT_EQ(token.ambiguous_command_positions, (std::set<std::int64_t>{0, 3, 7}));
  EXPECT_EQ(token.applied_leading_join, "comma");

  SttToken short_text = sync_slice_token("s-1", "abc", false, base::Json{{"ambiguous_command_positions", {0, 3}}});
  EXPECT_EQ(short_text.ambiguous_command_positions, std::set<std::int64_t>{0});
  EXPECT_EQ(sync_slice_token("s-1", "then", false, base::Json{{"applied_leading_join", "comma"}}).applied_leading_join,
            "");
  SttToken bare = sync_slice_token("s-1", "words", false, std::nullopt);
  EXPECT_FALSE(bare.pre_inject_disable_verbatim);
  EXPECT_TRUE(bare.ambiguous_command_positions.empty());
}

}  // namespace
}  // namespace corvane
