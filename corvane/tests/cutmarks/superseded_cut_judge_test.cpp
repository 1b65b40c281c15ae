/*
 * Checks how a final that arrives after its take was stopped gets its cut mark and is counted.
 * take_stopped ties a client to its take's tally, judge_final looks that tally up by the client's
 * address and applies the verdict to the commit, and take_finalized ends the tie. Placing the mark
 * does not depend on the tie, only where the count goes does.
 */
#include "corvane/cutmarks/superseded_cut_judge.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>

#include "base/json.h"

namespace corvane {
namespace {

// The token carries the verdict inside its audio clock. With with_cut false the forced cut time
// stays unset while the verdict is still there, which lets a test show that a verdict without a
// cut is ignored.
SttToken late_final(std::optional<ProxyCutMark> verdict, bool with_cut = true) {
  SttToken token;
  token.is_final = true;
  token.turn_order = 9;
  TurnAudioClock clock;
  clock.generation = 2;
  if (with_cut) clock.force_cut_ms = 3000;
  clock.cut_mark = std::move(verdict);
  token.turn_audio = clock;
  return token;
}

// A superseded take's final as the engine commits it: no provenance.
InjectCommit orphan(std::u32string text, bool at_turn_end = true) {
  InjectCommit commit;
  commit.final_text = std::move(text);
  commit.at_turn_end = at_turn_end;
  return commit;
}

TEST(SupersededCutJudge, RecognizerTextTakesTheMarkWithProvenanceForItAlone) {
  struct Case {
    const char32_t* text;
    const char* action;
    const char32_t* result;
    bool provenance;
  };
  const std::array<Case, 4> cases = {{
      {U" chills", "inserted", U" chills.", true},
      {U" chills,", "replaced", U" chills.", true},
      // Every mark of such a commit is the recogniser's, so never
      // "already_voiced".
      {U" chills.", "kept", U" chills.", true},
      {U" see (", "unplaceable", U" see (", false},
  }};
  for (const Case& c : cases) {
    SupersededCutJudge judge;
    auto tally = std::make_shared<CutMarkTally>();
    const int client = 0;
    // The client is a stack variable, so the shared pointer gets a deleter that does nothing; the
    // default one would call delete on memory that never came from new.
    judge.take_stopped(std::shared_ptr<const void>(&client, [](const void*) {}), tally);
    InjectCommit commit = orphan(c.text);
    judge.judge_final(commit, late_final(ProxyCutMark{"match", U"."}), &client);
    EXPECT_EQ(commit.final_text, c.result);
    // This has to be an ASSERT, because the lines below dereference the optional.
    ASSERT_EQ(commit.formatted.has_value(), c.provenance) << c.action;
    if (c.provenance) {
      EXPECT_EQ(commit.formatted->text, c.result);
      // The position is the mark's index in the resulting text: in " chills." the space is 0, the
      // letters are 1 to 6 and the period is 7. Only that index is listed, as the rest of the text
      // has no provenance.
      EXPECT_EQ(commit.formatted->command_positions, (std::set<std::int64_t>{7}));
    }
    // A mark that cannot be placed still counts as a judged turn.
    EXPECT_EQ(tally->cut_turns, 1);
    EXPECT_EQ(tally->as_dict()["matched_marks"]["period"][c.action], 1);
  }
}

TEST(SupersededCutJudge, OnlyATurnEndWithACutIsJudged) {
  SupersededCutJudge judge;
  auto tally = std::make_shared<CutMarkTally>();
  const auto client = std::make_shared<int>(0);
  judge.take_stopped(client, tally);
  // A commit that does not end its turn is left alone even with a matching verdict, and is not
  // counted as a turn either.
  InjectCommit partial = orphan(U" chills", false);
  judge.judge_final(partial, late_final(ProxyCutMark{"match", U"."}), client.get());
  InjectCommit no_cut = orphan(U" chills");
  judge.judge_final(no_cut, late_final(ProxyCutMark{"match", U"."}, false), client.get());
  EXPECT_EQ(partial.final_text, U" chills");
  EXPECT_EQ(no_cut.final_text, U" chills");
  EXPECT_EQ(tally->cut_turns, 0);

  // A cut turn end without a match is counted as a turn and under its outcome, but the text stays
  // as it was and no provenance is attached.
  InjectCommit no_match = orphan(U" chills");
  judge.judge_final(no_match, late_final(ProxyCutMark{"no_anchor"}), client.get());
  EXPECT_EQ(no_match.final_text, U" chills");
  EXPECT_FALSE(no_match.formatted);
  EXPECT_EQ(tally->cut_turns, 1);
  EXPECT_EQ(tally->cut_no_anchor, 1);
}

TEST(SupersededCutJudge, EachDrainingTakeCountsIntoItsOwnTally) {
  SupersededCutJudge judge;
  const auto first = std::make_shared<int>(1);
  const auto second = std::make_shared<int>(2);
  auto first_tally = std::make_shared<CutMarkTally>();
  auto second_tally = std::make_shared<CutMarkTally>();
  judge.take_stopped(first, first_tally);
  judge.take_stopped(second, second_tally);
  // Each call builds a fresh commit, since judging edits the text; the edited text is returned so
  // that the mark can be checked apart from the counts.
  const auto judge_on = [&](const void* client) {
    InjectCommit commit = orphan(U" chills");
    judge.judge_final(commit, late_final(ProxyCutMark{"match", U"."}), client);
    return commit.final_text;
  };
  judge_on(first.get());
  judge_on(second.get());
  judge_on(second.get());
  EXPECT_EQ(first_tally->cut_inserted, 1);
  EXPECT_EQ(second_tally->cut_inserted, 2);

  // Ending the first take must leave the second one's tie intact, so the next final still raises
  // the second tally from 2 to 3.
  judge.take_finalized(first.get());
  judge_on(second.get());
  EXPECT_EQ(second_tally->cut_inserted, 3);
  // A final after its take was finalized still gets its mark; its count
  // goes nowhere the statistics read.
  EXPECT_EQ(judge_on(first.get()), U" chills.");
  EXPECT_EQ(first_tally->cut_inserted, 1);
  EXPECT_EQ(judge_on(nullptr), U" chills.");
}

TEST(SupersededCutJudge, ClientReportedTwiceCountsIntoItsFirstReport) {
  SupersededCutJudge judge;
  const auto client = std::make_shared<int>(0);
  auto first_tally = std::make_shared<CutMarkTally>();
  auto second_tally = std::make_shared<CutMarkTally>();
  judge.take_stopped(client, first_tally);
  judge.take_stopped(client, second_tally);
  InjectCommit commit = orphan(U" chills");
  judge.judge_final(commit, late_final(ProxyCutMark{"match", U"."}), client.get());
  EXPECT_EQ(first_tally->cut_turns, 1);
  EXPECT_EQ(second_tally->cut_turns, 0);
  // One call is enough to bring the draining count to zero, so the second report must not have
  // left an entry of its own.
  judge.take_finalized(client.get());
  EXPECT_EQ(judge.draining(), 0u);
}

TEST(SupersededCutJudge, DrainingTakeKeepsItsClientAlive) {
  SupersededCutJudge judge;
  auto client = std::make_shared<int>(0);
  const std::weak_ptr<int> watch = client;
  // The address is read before the move, because the moved-from pointer is empty. Holding the
  // client matters since takes are told apart by address, and a freed address could be given to a
  // later client.
  const void* address = client.get();
  judge.take_stopped(std::move(client), std::make_shared<CutMarkTally>());
  EXPECT_FALSE(watch.expired());
  judge.take_finalized(address);
  EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace corvane
