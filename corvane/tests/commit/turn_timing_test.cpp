/*
 * Checks turn timing without a tracker: how text is cut into comparable words, how word edits and
 * time differences are counted, and how one TurnTiming with its commits becomes a JSON row. The
 * small helpers are tested first, since the row's edit counts and legs rest on them. The row tests
 * then build on full_turn(), whose output must equal the golden text kFullRow to the letter. The
 * same golden text gives the key order for a nearly empty turn, and the last tests take one thing
 * away from the full turn and look at which values become null.
 */
#include "corvane/commit/turn_timing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/matching_blocks.h"
#include "base/utf.h"
#include "corvane/records/models.h"

namespace corvane {
namespace {

using base::Json;
using turn_timing::state_value;
using turn_timing::word_edit_count;

// Returns an optional because the functions under test tell an absent text from an empty one.
std::optional<std::u32string> u32(const char* utf8) { return base::utf8_to_u32(utf8); }

std::vector<std::string> words_of(const char* utf8) {
  std::vector<std::string> out;
  for (const std::u32string& w : turn_timing::words(u32(utf8))) out.push_back(base::u32_to_utf8(w));
  return out;
}

// Keys come in the map's own order, so comparing two of these lists checks the order as well as
// the names.
std::vector<std::string> keys_of(const Json& map) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : map.items()) keys.push_back(key);
  return keys;
}

struct WordCase {
  const char* text;
  std::vector<std::string> words;
};

TEST(TurnTimingWords, KeepInnerPunctuationAndEndAtNonAsciiLetters) {
  const WordCase cases[] = {
      {"Hello, World!", {"hello", "world"}},
      {"5 mg.", {"5", "mg"}},
      {"e.g. the dose", {"e.g", "the", "dose"}},
      {"don\u2019t don't", {"don\u2019t", "don't"}},
      {"lower-lobe 50%", {"lower-lobe", "50%"}},
      {"caf\u00e9", {"caf"}},
      {"\u00e9t\u00e9 \u00fcber", {"t", "ber"}},
      {"left,lower lobe", {"left", "lower", "lobe"}},
      {"-- ...", {}},
      {"ends-with- slash/ quote'", {"ends-with-", "slash/", "quote'"}},
      {"", {}},
  };
  for (const WordCase& c : cases) EXPECT_EQ(words_of(c.text), c.words) << c.text;
  EXPECT_TRUE(turn_timing::words(std::nullopt).empty());
}

struct EditCase {
  std::optional<std::u32string> before;
  std::optional<std::u32string> after;
  // Absent, not zero, when either text is absent.
  std::optional<std::int64_t> edits;
};

// Words outside the matching blocks are counted gap by gap, and a gap costs its longer side. From
// "a b c" to "a x y z c" the blocks are "a" and "c", and the gap holds one word against three, so
// 3. Swapping "a b" costs 2: one word can match, and the other is removed on one side of it and
// added on the other.
TEST(TurnTimingWordEdits, CountTheLargerSideOfEachGapBetweenMatchingBlocks) {
  const EditCase cases[] = {
      {u32("The patient is stable."), u32("the patient was stable"), 1},
      {u32("a b"), u32("b a"), 2},
      {u32(""), u32("left lower lobe"), 3},
      {u32("left lower lobe"), u32(""), 3},
      {u32(""), u32(""), 0},
      {u32("Hello, World!"), u32("hello world"), 0},
      {u32("5 mg."), u32("5 mg"), 0},
      {u32("a b c d"), u32("a x y d"), 2},  // two replaced by two
      {u32("a b c"), u32("a x y z c"), 3},  // one replaced by three
      {u32("left lower lobe clear"), u32("Left lower lobe is clear."), 1},
      {std::nullopt, u32("left"), std::nullopt},
      {u32("left"), std::nullopt, std::nullopt},
  };
  for (const EditCase& c : cases) {
    EXPECT_EQ(word_edit_count(c.before, c.after), c.edits)
        << (c.before ? base::u32_to_utf8(*c.before) : "<absent>") << " / "
        << (c.after ? base::u32_to_utf8(*c.after) : "<absent>");
  }
}

// Ids shared by several texts count the same edits as the word lists split
// one pair at a time (the row compares four texts through one numbering).
TEST(TurnTimingWordEdits, SharedIdsCountAsSplitWordLists) {
  // The plain reference count: it splits both texts for each pair and walks the matching blocks,
  // with no ids involved.
  const auto split_count = [](const std::optional<std::u32string>& before, const std::optional<std::u32string>& after) {
    const std::vector<std::u32string> a = turn_timing::words(before);
    const std::vector<std::u32string> b = turn_timing::words(after);
    if (a == b) return std::int64_t{0};
    std::int64_t edits = 0;
    std::size_t next_a = 0;
    std::size_t next_b = 0;
    for (const base::MatchingBlock& block : base::matching_blocks(a, b)) {
      // The subtractions are unsigned, so this relies on the blocks coming in rising order in both
      // lists.
      edits += static_cast<std::int64_t>(std::max(block.a - next_a, block.b - next_b));
      next_a = block.a + block.size;
      next_b = block.b + block.size;
    }
    // Adds the gap after the last block; with no match at all it is the whole longer list.
    return edits + static_cast<std::int64_t>(std::max(a.size() - next_a, b.size() - next_b));
  };
  // Several pieces differ only in case or punctuation and must share one id, such as "the" and
  // "The". Others hold no word at all and must not get one.
  constexpr std::u32string_view kPieces[] = {U"the", U"The", U"PATIENT", U"patient.", U"mg", U"5", U" ", U"  ",
                                             U",",   U"caf\u00e9", U"don't", U"-", U"\n", U"stable!", U"e.g."};
  // The fixed seed makes a failing pair come back on the next run.
  std::mt19937 random(41);
  const auto text = [&] {
    std::u32string out;
    const int length = static_cast<int>(random() % 60);
    for (int i = 0; i < length; ++i) {
      out += kPieces[random() % std::size(kPieces)];
      out += U' ';
    }
    return out;
  };
  for (int round = 0; round < 400; ++round) {
    const std::optional<std::u32string> texts[] = {text(), text(), text(), text()};
    // One numbering for all four texts: ids can be compared only when they come from the same
    // WordIds.
    turn_timing::WordIds ids;
    std::vector<std::vector<std::uint32_t>> numbered;
    for (const auto& t : texts) numbered.push_back(ids.of(t));
    for (std::size_t i = 0; i < std::size(texts); ++i) {
      // Takes both orders of a pair and each text against itself, which must give zero.
      for (std::size_t j = 0; j < std::size(texts); ++j) {
        EXPECT_EQ(word_edit_count(numbered[i], numbered[j]), split_count(texts[i], texts[j]))
            << base::u32_to_utf8(*texts[i]) << " / " << base::u32_to_utf8(*texts[j]);
        EXPECT_EQ(word_edit_count(texts[i], texts[j]), split_count(texts[i], texts[j]));
      }
    }
  }
}

TEST(TurnTimingStateValue, TrimsLowerCasesAndSpellsEnumerations) {
  EXPECT_EQ(state_value("  Hard_Pause \t"), "hard_pause");
  EXPECT_EQ(state_value(""), "");
  EXPECT_EQ(state_value("MAX_AGE"), "max_age");
  EXPECT_EQ(state_value(PauseState::SOFT_PAUSE), "soft_pause");
  // Ties the constant to the spelling of the enumerator, so that the two cannot drift apart.
  EXPECT_EQ(state_value(BoundaryKind::MAX_AGE), turn_timing::MAX_AGE_BOUNDARY);
}

TEST(TurnTimingDelta, IsNullWithoutBothStampsAndMayBeNegative) {
  // The first argument is the later end: 900 - 1000 = -100.
  EXPECT_EQ(turn_timing::delta(900, 1000), -100);
  EXPECT_EQ(turn_timing::delta(1000, 1000), 0);
  EXPECT_EQ(turn_timing::delta(std::nullopt, 1000), std::nullopt);
  EXPECT_EQ(turn_timing::delta(1000, std::nullopt), std::nullopt);
  // Stamps from the app may be anywhere in 64 bits.
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  // One more than the largest value does not fit, so the result is absent and not wrapped.
  EXPECT_EQ(turn_timing::delta(kMax, -1), std::nullopt);
  EXPECT_EQ(turn_timing::delta(kMin, 1'700'000'000'000), std::nullopt);
  EXPECT_EQ(turn_timing::delta(kMax, 0), kMax);
  // The largest difference need not come from small numbers: -1 - (kMin + 1) is kMax - 1, which
  // still fits, so the check has to look at the result and not at the size of the inputs.
  EXPECT_EQ(turn_timing::delta(-1, kMin + 1), kMax - 1);
}

CommitTiming commit_with(const char* id, std::optional<std::u32string> text, std::optional<std::int64_t> injected) {
  CommitTiming c;
  c.commit_id = id;
  c.boundary_kind = "comma";
  c.text = std::move(text);
  c.injected_ts_ms = injected;
  return c;
}

TEST(TurnTimingViews, InjectedTextJoinsTrimmedNonEmptyTexts) {
  TurnTiming turn;
  // The empty and the absent text are skipped, so they leave no double space. When nothing
  // remains, as in the second list, the result is absent and not an empty string.
  turn.commits = {commit_with("k_1", u32("Left lung"), {}), commit_with("k_2", u32(""), {}),
                  commit_with("k_3", std::nullopt, {}), commit_with("k_4", u32("  clear. \n"), {})};
  EXPECT_EQ(turn.injected_text(), u32("Left lung clear."));
  turn.commits = {commit_with("k_1", u32(""), {})};
  EXPECT_EQ(turn.injected_text(), std::nullopt);
}

TEST(TurnTimingViews, ScreenStampIsTheLatestDocumentStamp) {
  TurnTiming turn;
  turn.eot_ts_ms = 500;
  turn.speech_end_ts_ms = 100;
  // The latest stamp is on the first commit, so taking the last commit's stamp would give 900 or
  // nothing.
  turn.commits = {commit_with("k_1", {}, 1000), commit_with("k_2", {}, 900), commit_with("k_3", {}, std::nullopt)};
  EXPECT_EQ(turn.screen_ts_ms(), 1000);
  EXPECT_EQ(turn.to_row()["eot_to_screen_ms"], 500);

  // Every commit diverted by the app: never on screen.
  turn.commits = {commit_with("k_1", {}, std::nullopt)};
  // The turn still has its speech end and end of turn, but a leg with one end missing is null.
  const Json row = turn.to_row();
  EXPECT_TRUE(row["screen_ts_ms"].is_null());
  EXPECT_TRUE(row["speech_end_to_screen_ms"].is_null());
  EXPECT_TRUE(row["eot_to_screen_ms"].is_null());
}

TEST(TurnTimingViews, MaxAgeCutWhenAnyCommitWasCutAtMaximumAge) {
  TurnTiming turn;
  // The id k_1 appears twice: the lookup returns the first entry, while the list of kinds keeps
  // one for each commit, in order.
  turn.commits = {commit_with("k_1", {}, {}), commit_with("k_2", {}, {}), commit_with("k_1", {}, {})};
  turn.commits[1].boundary_kind = "max_age";
  EXPECT_TRUE(turn.max_age_cut());
  EXPECT_EQ(turn.boundary_kinds(), (std::vector<std::string>{"comma", "max_age", "comma"}));
  EXPECT_EQ(turn.commit("k_1"), &turn.commits[0]);
  EXPECT_EQ(turn.commit("k_9"), nullptr);
}

// A turn with every stamp, two commits and a reconcile, and its row.
TurnTiming full_turn() {
  TurnTiming t;
  t.session_id = "s_1";
  t.turn_order = 4;
  t.commit_mode = "partial";
  t.force_policy = "vad";
  t.turn_protocol_v2 = true;
  t.confirm_turn_head = false;
  t.stt_model = "u3-pro";
  t.medical_mode = true;
  t.turn_lifecycle_telemetry = true;
  t.head_warmup_held_words = 2;
  // The three legs from here end at different stamps: 600 to the end of turn at 1600, 750 to the
  // last emit at 1750 and 730 to the screen at 1730.
  t.speech_end_ts_ms = 1000;
  t.hard_pause_ts_ms = 1300;
  t.request_rx_ts_ms = 1100;
  t.request_reason = "max_age";
  t.force_sent_ts_ms = 1350;
  t.force_state = "hard_pause";
  t.first_partial_ts_ms = 500;
  t.last_partial_ts_ms = 900;
  t.partial_count = 3;
  t.eot_ts_ms = 1600;
  // Reported from outside and passed on as given; the leg from force_sent_ts_ms is worked out
  // separately, 1600 - 1350 = 250, so the row shows both.
  t.force_to_eot_ms = 240;
  t.force_reason = "vad_pause";
  t.turn_open_ms = 2100;
  t.request_to_report_ms = 250;
  t.report_to_force_ms = 10;
  t.streamed_text = u32("left lower lobe clear");
  t.final_text = u32("Left lower lobe is clear.");
  t.final_word_count = 5;
  t.first_emit_ts_ms = 1700;
  t.last_emit_ts_ms = 1750;
  CommitTiming c1;
  c1.commit_id = "k_1";
  c1.boundary_kind = "comma";
  c1.word_count = 3;
  c1.dispatch_ts_ms = 1650;
  c1.text = u32("Left lower lobe,");
  c1.spellcheck_ms = 12;
  c1.spellcheck_changed = 0;
  c1.spellcheck_source = "proxy";
  c1.pre_inject_ms = 30;
  c1.pre_inject_status = "ok";
  c1.pre_inject_transport = "socket";
  c1.postprocess_ms = 2;
  c1.gate_wait_ms = 1;
  c1.emit_ts_ms = 1700;
  c1.arrival_ts_ms = 1710;
  // Later than the 1720 of the second commit, so this is the turn's screen stamp.
  c1.injected_ts_ms = 1730;
  c1.ack_ts_ms = 1740;
  c1.planning_ms = 5;
  c1.native_insert_ms = 8;
  c1.tail_restore_ms = 1;
  CommitTiming c2;
  c2.commit_id = "k_2";
  c2.boundary_kind = "max_age";
  c2.word_count = 2;
  c2.dispatch_ts_ms = 1690;
  c2.text = u32(" is clear. ");
  // Differs from the text above only in the outer spaces, and that already sets
  // pre_inject_changed. The first commit has no such text, so its flag is false.
  c2.pre_inject_text = u32("is clear.");
  c2.emit_ts_ms = 1750;
  // Before its own emit at 1750, which gives the leg of -30.
  c2.injected_ts_ms = 1720;
  t.commits = {c1, c2};
  t.reconcile = "replaced";
  t.reconcile_replaced_words = 1;
  // One word, "now", more than the injected texts joined together, so reconcile_word_edits is 1.
  t.reconcile_text = u32("Left lower lobe is now clear.");
  t.reconcile_emit_ts_ms = 1800;
  t.reconcile_applied_ts_ms = 1900;
  t.sealed = true;
  return t;
}

// The pieces join into one line without white space, and key order counts. A new or renamed key in
// the row has to be changed here and in the key counts below.
constexpr const char* kFullRow = R"({"event":"turn.timing","session_id":"s_1","turn_order":4,"commit_mode":"partial",)"
    R"("force_policy":"vad","turn_protocol_v2":true,"confirm_turn_head":false,"stt_model":"u3-pro",)"
    R"("medical_mode":true,"turn_lifecycle_telemetry":true,"head_warmup_held_words":2,"speech_end_ts_ms":1000,)"
    R"("hard_pause_ts_ms":1300,"request_rx_ts_ms":1100,"request_reason":"max_age","force_sent_ts_ms":1350,)"
    R"("force_state":"hard_pause","first_partial_ts_ms":500,"last_partial_ts_ms":900,"partial_count":3,)"
    R"("eot_ts_ms":1600,"first_emit_ts_ms":1700,"last_emit_ts_ms":1750,"screen_ts_ms":1730,"force_to_eot_ms":240,)"
    R"("force_reason":"vad_pause","turn_open_ms":2100,"request_to_report_ms":250,"report_to_force_ms":10,)"
    R"("speech_end_to_eot_ms":600,"speech_end_to_emit_ms":750,"speech_end_to_screen_ms":730,)"
    R"("hard_pause_to_eot_ms":300,"request_to_eot_ms":500,"force_sent_to_eot_ms":250,)"
    R"("first_partial_to_eot_ms":1100,"eot_to_emit_ms":150,"eot_to_screen_ms":130,"commit_count":2,)"
    R"("commit_ids":["k_1","k_2"],"word_count":5,"boundary_kinds":["comma","max_age"],"max_age_cut":true,)"
    R"("commits":[{"commit_id":"k_1","boundary_kind":"comma","word_count":3,"pre_inject_changed":false,)"
    R"("dispatch_ts_ms":1650,"spellcheck_ms":12,"spellcheck_changed":0,"spellcheck_source":"proxy",)"
    R"("pre_inject_ms":30,"pre_inject_status":"ok","pre_inject_transport":"socket","postprocess_ms":2,)"
    R"("gate_wait_ms":1,"emit_ts_ms":1700,"arrival_ts_ms":1710,"injected_ts_ms":1730,"ack_ts_ms":1740,)"
    R"("planning_ms":5,"native_insert_ms":8,"tail_restore_ms":1,"dispatch_to_emit_ms":50,)"
    R"("emit_to_arrival_ms":10,"emit_to_injected_ms":30},)"
    R"({"commit_id":"k_2","boundary_kind":"max_age","word_count":2,"pre_inject_changed":true,)"
    R"("dispatch_ts_ms":1690,"spellcheck_ms":null,"spellcheck_changed":null,"spellcheck_source":null,)"
    R"("pre_inject_ms":null,"pre_inject_status":null,"pre_inject_transport":null,"postprocess_ms":null,)"
    R"("gate_wait_ms":null,"emit_ts_ms":1750,"arrival_ts_ms":null,"injected_ts_ms":1720,"ack_ts_ms":null,)"
    R"("planning_ms":null,"native_insert_ms":null,"tail_restore_ms":null,"dispatch_to_emit_ms":60,)"
    R"("emit_to_arrival_ms":null,"emit_to_injected_ms":-30}],)"
    R"("final_word_count":5,"streamed_vs_final_word_edits":1,"injected_vs_final_word_edits":0,)"
    R"("reconcile_word_edits":1,"reconcile":"replaced","reconcile_replaced_words":1,)"
    R"("reconcile_emit_ts_ms":1800,"reconcile_applied_ts_ms":1900,"eot_to_reconcile_applied_ms":300})";

TEST(TurnTimingRow, AFullTurnGivesTheGoldenRowWithoutTranscriptText) {
  const std::string row = full_turn().to_row().dump();
  EXPECT_EQ(row, kFullRow);
  // Both words occur in the turn's texts, so finding either would mean that transcript text got
  // into the row, which may carry only counts.
  for (const char* text : {"lobe", "clear"}) EXPECT_EQ(row.find(text), std::string::npos) << text;
}

TEST(TurnTimingRow, HasFiftyThreeKeysAndEachCommitTwentyThreeInOrderWithNulls) {
  const Json golden = Json::parse(kFullRow);
  TurnTiming empty;
  empty.session_id = "s_1";
  empty.turn_order = 0;
  empty.commits = {CommitTiming{.commit_id = "k_1", .boundary_kind = "manual", .word_count = 1}};
  const Json row = empty.to_row();
  ASSERT_EQ(keys_of(row).size(), 53u);
  EXPECT_EQ(keys_of(row), keys_of(golden));
  ASSERT_EQ(keys_of(row["commits"][0]).size(), 23u);
  EXPECT_EQ(keys_of(row["commits"][0]), keys_of(golden["commits"][0]));
  // The keys skipped here have a value even on an empty turn: its identity, counts, lists and a
  // flag. The others must be present and null, not left out.
  for (const auto& [key, value] : row.items()) {
    if (key == "event" || key == "session_id" || key == "turn_order" || key == "partial_count" ||
        key == "commit_count" || key == "commit_ids" || key == "word_count" || key == "boundary_kinds" ||
        key == "max_age_cut" || key == "commits") {
      continue;
    }
    EXPECT_TRUE(value.is_null()) << key;
  }
  for (const auto& [key, value] : row["commits"][0].items()) {
    if (key == "commit_id" || key == "boundary_kind" || key == "word_count" || key == "pre_inject_changed") continue;
    EXPECT_TRUE(value.is_null()) << key;
  }
}

TEST(TurnTimingRow, ATurnWithoutCommitsHasEmptyListsAndNullTextCounts) {
  TurnTiming turn = full_turn();
  // Only the commits go; the turn's own stamps stay. Without injected text the two counts that
  // need it are null, not zero, while the streamed text against the final still gives 1.
  turn.commits.clear();
  const Json row = turn.to_row();
  EXPECT_EQ(row["commit_count"], 0);
  EXPECT_EQ(row["commit_ids"], Json::array());
  EXPECT_EQ(row["boundary_kinds"], Json::array());
  EXPECT_EQ(row["commits"], Json::array());
  EXPECT_EQ(row["word_count"], 0);
  EXPECT_EQ(row["max_age_cut"], false);
  EXPECT_TRUE(row["screen_ts_ms"].is_null());
  EXPECT_TRUE(row["injected_vs_final_word_edits"].is_null());
  EXPECT_TRUE(row["reconcile_word_edits"].is_null());
  EXPECT_EQ(row["streamed_vs_final_word_edits"], 1);
}

TEST(TurnTimingRow, AWithdrawnSpeechEndNullsItsLegsOnly) {
  TurnTiming turn = full_turn();
  turn.speech_end_ts_ms.reset();
  const Json row = turn.to_row();
  for (const char* key : {"speech_end_to_eot_ms", "speech_end_to_emit_ms", "speech_end_to_screen_ms"}) {
    EXPECT_TRUE(row[key].is_null()) << key;
  }
  EXPECT_EQ(row["eot_ts_ms"], 1600);
  // Starts at the hard pause, 1600 - 1300, so losing the speech end does not touch it.
  EXPECT_EQ(row["hard_pause_to_eot_ms"], 300);
}

}  // namespace
}  // namespace corvane
