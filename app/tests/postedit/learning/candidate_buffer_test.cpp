/*
 * Checks which edits the candidate buffer accepts, replaces, drops or refuses. Time is an argument
 * of `add`, so the tests state each moment in milliseconds and never wait. Candidates wait in the
 * buffer until `takeAll`; refusals go by the key made from the original and edited text, while the
 * ids show which candidates are left.
 */
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/postedit/learning/candidate_buffer.h"
#include "app/postedit/learning/edit_regions.h"

namespace {

using namespace std::chrono_literals;
using app::LearnedEditCandidate;
using app::Text;

LearnedEditCandidate candidate(std::int64_t id, Text original, Text edited) {
  return LearnedEditCandidate(
      {.candidateId = id, .originalSpan = std::move(original), .editedSpan = std::move(edited)});
}

app::ClassifyEditVerdict verdict(std::int64_t id, Text decision) {
  return app::ClassifyEditVerdict({.candidateId = id, .decision = std::move(decision)});
}

// Ids in the buffer's own order, so a comparison checks the order as well as the content.
std::vector<std::int64_t> ids(const app::CandidateBuffer& buffer) {
  std::vector<std::int64_t> out;
  for (const auto& c : buffer.pending()) out.push_back(c->candidateId);
  return out;
}

TEST(CandidateBufferTest, TheSixthCandidateDropsTheOldest) {
  app::CandidateBuffer buffer;
  // Six different originals, so no candidate replaces another and the count alone decides.
  const Text words[] = {U"alpha", U"bravo", U"charlie", U"delta", U"echo", U"foxtrot"};
  for (int i = 0; i < 5; ++i) {
    const auto added = buffer.add(candidate(i + 1, words[i], words[i] + U"s"), 0ms);
    EXPECT_TRUE(added.added);
    EXPECT_FALSE(added.overflowed);
  }
  const auto sixth = buffer.add(candidate(6, words[5], U"foxtrots"), 0ms);
  EXPECT_TRUE(sixth.added);
  EXPECT_TRUE(sixth.overflowed);
  // Id 1 made room for id 6, and the rest kept their order.
  EXPECT_EQ(ids(buffer), (std::vector<std::int64_t>{2, 3, 4, 5, 6}));
}

TEST(CandidateBufferTest, RepeatsWithinHalfAnHourAreRefusedUnlessTheVerdictWasNotLearn) {
  app::CandidateBuffer buffer;
  const auto key = app::candidateKey(U"hypertention", U"hypertension");
  ASSERT_TRUE(buffer.add(candidate(1, U"hypertention", U"hypertension"), 0ms).added);
  // A newer edit of the same text replaces the older one.
  ASSERT_TRUE(buffer.add(candidate(2, U"occured", U"occurred"), 0ms).added);
  ASSERT_TRUE(buffer.add(candidate(3, U"occured", U"occurd"), 0ms).added);
  EXPECT_EQ(ids(buffer), (std::vector<std::int64_t>{1, 3}));

  // Empties the pending list, so the refusals below come from what the buffer remembers of key 1
  // and not from a waiting candidate.
  buffer.takeAll();
  buffer.markInFlight({key});
  // Half an hour has just passed, so the in-flight mark alone refuses this one.
  EXPECT_FALSE(buffer.add(candidate(4, U"hypertention", U"hypertension"), 1'800'000ms).added);
  buffer.clearInFlight({key});
  // One millisecond short of half an hour. The capital and the trailing blank do not make it a
  // different key.
  EXPECT_FALSE(buffer.add(candidate(5, U"hypertention", U"Hypertension "), 1'799'999ms).added);
  // Accepted at exactly 1,800,000 ms, counted from the first add: the refused tries did not
  // restart the wait.
  EXPECT_TRUE(buffer.add(candidate(6, U"hypertention", U"hypertension"), 1'800'000ms).added);

  // A cached "SKIP" is judged again at once; a cached "LEARN" is reused.
  buffer.takeAll();
  buffer.rememberVerdict(key, verdict(6, U"SKIP"));
  EXPECT_TRUE(buffer.add(candidate(7, U"hypertention", U"hypertension"), 1'800'001ms).added);
  // Accepting the candidate also forgot the "SKIP", so the old verdict cannot answer for the new
  // edit.
  EXPECT_EQ(buffer.cachedVerdict(key), nullptr);
  buffer.takeAll();
  buffer.rememberVerdict(key, verdict(7, U"LEARN"));
  // One millisecond after the last add, yet accepted, since a verdict is cached for the key.
  EXPECT_TRUE(buffer.add(candidate(8, U"hypertention", U"hypertension"), 1'800'002ms).added);
}

TEST(CandidateBufferTest, ABlockedKeyIsRefusedUntilTheBufferIsReset) {
  app::CandidateBuffer buffer;
  const auto key = app::candidateKey(U"hypertention", U"hypertension");
  ASSERT_TRUE(buffer.add(candidate(1, U"hypertention", U"hypertension"), 0ms).added);
  buffer.block(key);
  // Blocking also takes out a candidate that was already waiting.
  EXPECT_TRUE(buffer.pending().empty());
  // An hour is past the repeat wait, so the block itself is what refuses.
  EXPECT_FALSE(buffer.add(candidate(2, U"hypertention", U"hypertension"), 3'600'000ms).added);
  buffer.reset();
  EXPECT_TRUE(buffer.add(candidate(3, U"hypertention", U"hypertension"), 3'600'000ms).added);
}

}  // namespace
