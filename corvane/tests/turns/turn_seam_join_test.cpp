// The seam cases at a pause: which seam a turn's head sits on after an
// unpunctuated tail, and the two contracts that turn the hop's answer into
// the reconcile text (join marks stay off in the product, so the join
// contract is driven directly).
#include "corvane/turns/turn_seam_join.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

#include "base/utf.h"
#include "corvane/turns/turn_head_words.h"
#include "corvane/turns/turn_seam_words.h"

namespace corvane {
namespace {

// The tables compare UTF-8 so that a failure prints readable text.
std::string u8(std::u32string_view text) { return base::u32_to_utf8(text); }

// The turn order of 2 matches the decisions in the carry test below. The context stays at its
// default, so a test that reads the tail has to set one.
TurnSeamRequest request_for(std::u32string text, std::set<std::int64_t> positions = {}) {
  TurnSeamRequest request;
  request.turn_order = 2;
  request.text = std::move(text);
  request.command_positions = std::move(positions);
  request.reason = std::string(SEAM_OPEN_CLAUSE);
  return request;
}

// Stands for a hop that succeeded. The latency of 412.4 appears as 412 in the expected log fields,
// which print whole milliseconds.
SeamHopAnswer reply(std::u32string text, double latency_ms = 412.4) {
  return SeamHopAnswer{.text = std::move(text), .status = "ok", .latency_ms = latency_ms, .model_formatted = true};
}

TEST(TurnSeamJoin, SeamKindsAfterAnUnpunctuatedTail) {
  struct Case {
    const char32_t* before;
    const char32_t* turn;
    // Empty where the pause is expected to form no seam.
    std::string_view seam;
  };
  // A seam needs a Title-case head: With and A qualify, while I, CT and a lowercase with do not.
  // The tail then decides the kind. A clause mark is found behind a closing bracket ("patient,)")
  // or in the turn's own lead (", With it"), whereas a finished sentence, a list marker or a line
  // break leaves no seam. The size is written out, so removing a row without lowering it leaves a
  // Case of null pointers that the loop would read as text.
  const std::array<Case, 16> cases = {{
      {U"patient", U"With multi-system disease", SEAM_OPEN_CLAUSE},
      {U"patient", U"A medically complex patient", SEAM_OPEN_CLAUSE},
      {U"patient", U"I think", ""},
      {U"patient", U"with multi-system disease", ""},
      {U"patient", U"CT chest", ""},
      {U"patient;", U"With it", SEAM_TITLE_HEAD_AFTER_CLAUSE_MARK},
      {U"patient;", U"with it", ""},
      {U"patient", U", With it", SEAM_TITLE_HEAD_AFTER_CLAUSE_MARK},
      {U"patient,)", U"With it", SEAM_TITLE_HEAD_AFTER_CLAUSE_MARK},
      {U")\" ", U"With it", SEAM_OPEN_CLAUSE},
      {U"plan\n1.", U"With it", ""},
      {U"plan\n  \u2022 ", U"With it", ""},
      {U"follow-", U"With it", SEAM_OPEN_CLAUSE},
      {U"said \"stop.\")", U"With it", ""},
      {U"findings\n \t", U"With it", ""},
      {U"patient", U"Add {{allergy}} here", ""},
  }};
  for (const Case& c : cases) {
    EXPECT_EQ(classify_turn_seam(c.before, c.turn), c.seam) << u8(c.before) << " | " << u8(c.turn);
  }
}

TEST(TurnSeamJoin, HeadTests) {
  EXPECT_TRUE(head_streams_title_case(U"A"));
  EXPECT_TRUE(head_streams_title_case(U"An"));
  for (const char32_t* text : {U"I", U"a", U"ED", U"--"}) EXPECT_FALSE(head_streams_title_case(text));
  // A lead that ends the sentence and starts a paragraph fixes the casing of the head; a comma
  // does not.
  EXPECT_TRUE(head_settled_by_turn_lead(U".\n\nChief concern"));
  EXPECT_FALSE(head_settled_by_turn_lead(U", With it"));
  // The arguments are the text before, the text after, the source and the boundary. With an
  // ambiguous boundary the head needs judging even in lowercase, unless the turn's lead starts a
  // new line.
  const InjectionContext ambiguous(U"Plan.", U"", "caret", std::string(BOUNDARY_AMBIGUOUS));
  EXPECT_FALSE(head_casing_needs_judgement(U"\nWith it", ambiguous));
  EXPECT_TRUE(head_casing_needs_judgement(U"with it", ambiguous));
  // The same left text without the ambiguous boundary needs no judgement, because "Plan." ends its
  // sentence.
  const InjectionContext ended(U"Plan.", U"", "caret");
  EXPECT_FALSE(head_casing_needs_judgement(U"With it", ended));
}

TEST(TurnSeamJoin, TailBeforeIsTheLastFourWordsSingleSpaced) {
  TurnSeamRequest request = request_for(U"With it");
  // Five words, so Patient falls out, and the double blank and the newline each become one space.
  request.context = InjectionContext(U"Patient was  seen\ntoday for", U"", "transcript");
  EXPECT_EQ(u8(request.tail_before()), "was seen today for");
  request.context = InjectionContext(U"two words", U"", "transcript");
  EXPECT_EQ(u8(request.tail_before()), "two words");
  // Blank text has no words, and the tail is empty rather than a run of spaces.
  request.context = InjectionContext(U"  ", U"", "transcript");
  EXPECT_EQ(u8(request.tail_before()), "");
}

TEST(TurnSeamJoin, HeadCasingContractTakesOnlyTheHeadsCase) {
  struct Case {
    const char* name;
    const char32_t* text;
    const char32_t* answer;
    const char32_t* result;
    // One string pins status, join mark, recased flag, reason and latency together. A dash stands
    // for no mark or an empty reason.
    const char* log_fields;
  };
  // The contract compares heads only. ", with multi-system disease." supplies a lowercase head,
  // and its comma and period are dropped. "Within it" has another first word and is rejected,
  // while "With them" has the same head and counts as unchanged, although a later word differs. A
  // request without a word is rejected even when the answer repeats it exactly.
  const std::array<Case, 4> cases = {{
      {"recased", U"With multi-system disease", U", with multi-system disease.", U"with multi-system disease",
       "status=applied join='-' head_recased=True reason=- latency_ms=412"},
      {"another word", U"With it", U"Within it", U"With it",
       "status=rejected join='-' head_recased=False reason=unexpected_edit latency_ms=412"},
      {"other words changed", U"With it", U"With them", U"With it",
       "status=unchanged join='-' head_recased=False reason=- latency_ms=412"},
      {"no word in the request", U".\n", U".\n", U".\n",
       "status=rejected join='-' head_recased=False reason=unexpected_edit latency_ms=412"},
  }};
  for (const Case& c : cases) {
    const TurnSeamResolution got = resolve_head_casing_only(request_for(c.text), reply(c.answer));
    EXPECT_EQ(u8(got.text), u8(c.result)) << c.name;
    EXPECT_EQ(got.as_log_fields(), c.log_fields) << c.name;
  }
  // The dispatcher takes this contract while join marks are off.
  EXPECT_EQ(resolve_turn_seam_outcome(request_for(U"With it"), reply(U", with it")),
            resolve_head_casing_only(request_for(U"With it"), reply(U", with it")));
}

TEST(TurnSeamJoin, JoinContractTakesOneLeadingMarkAndCaseChanges) {
  struct Case {
    const char* name;
    const char32_t* text;
    const char32_t* answer;
    const char32_t* result;
    // Where the last character of the request, marked as a command position, must end up in the
    // result.
    std::set<std::int64_t> positions;
    const char* log_fields;
  };
  // In "With x" the last character is at 5. The prefix ", " moves it by two to 7, and "." alone by
  // one to 6. In " With x" it starts at 6, and the mark goes in after the leading blank, giving 8.
  // A rejected answer leaves text and positions as they were. Unlike the head-only contract, this
  // one rejects an added final period and accepts a new case on a later word, so status=applied
  // can come with head_recased=False.
  const std::array<Case, 9> cases = {{
      {"comma and space", U"With x", U", with x", U", with x", {7},
       "status=applied join=',' head_recased=True reason=- latency_ms=412"},
      {"mark without space", U"With x", U".With x", U".With x", {6},
       "status=applied join='.' head_recased=False reason=- latency_ms=412"},
      {"two marks", U"With x", U", , with x", U"With x", {5},
       "status=rejected join='-' head_recased=False reason=unexpected_edit latency_ms=412"},
      {"two spaces", U"With x", U",  with x", U"With x", {5},
       "status=rejected join='-' head_recased=False reason=unexpected_edit latency_ms=412"},
      {"later word recased", U"With X", U"With x", U"With x", {5},
       "status=applied join='-' head_recased=False reason=- latency_ms=412"},
      {"trailing period added", U"With x", U"With x.", U"With x", {5},
       "status=rejected join='-' head_recased=False reason=unexpected_edit latency_ms=412"},
      {"word dropped", U"With x", U", with", U"With x", {5},
       "status=rejected join='-' head_recased=False reason=unexpected_edit latency_ms=412"},
      {"leading space stays in front", U" With x", U", with x", U" , with x", {8},
       "status=applied join=',' head_recased=True reason=- latency_ms=412"},
      {"unchanged", U"With x", U"With x", U"With x", {5},
       "status=unchanged join='-' head_recased=False reason=- latency_ms=412"},
  }};
  for (const Case& c : cases) {
    // The size is made signed before 1 is taken off, so the subtraction cannot wrap around.
    const std::int64_t last = static_cast<std::int64_t>(std::u32string_view(c.text).size()) - 1;
    const TurnSeamResolution got = resolve_with_join_marks(request_for(c.text, {last}), reply(c.answer));
    EXPECT_EQ(u8(got.text), u8(c.result)) << c.name;
    EXPECT_EQ(got.command_positions, c.positions) << c.name;
    EXPECT_EQ(got.as_log_fields(), c.log_fields) << c.name;
  }
  // An answer without text: unchanged only for a blank request.
  EXPECT_EQ(resolve_with_join_marks(request_for(U"  "), reply(U"")).status, SEAM_STATUS_UNCHANGED);
  EXPECT_EQ(resolve_with_join_marks(request_for(U"With x"), reply(U"")).status, SEAM_STATUS_REJECTED);
}

TEST(TurnSeamJoin, AnswersThatAreNotModelFormattedAreUnavailable) {
  // With no answer at all the reason is "skipped" and the latency 0.
  EXPECT_EQ(resolve_turn_seam_outcome(request_for(U"With x"), std::nullopt).as_log_fields(),
            "status=unavailable join='-' head_recased=False reason=skipped latency_ms=0");
  // An answer that did arrive but is not model-formatted gives its own status as the reason and
  // keeps its latency. The request's text and positions come back unchanged.
  const SeamHopAnswer timeout{.text = U"", .status = "timeout", .latency_ms = 800.0, .model_formatted = false};
  const TurnSeamResolution got = resolve_turn_seam_outcome(request_for(U"With x", {5}), timeout);
  EXPECT_EQ(got.as_log_fields(), "status=unavailable join='-' head_recased=False reason=timeout latency_ms=800");
  EXPECT_EQ(got.command_positions, (std::set<std::int64_t>{5}));
  EXPECT_FALSE(got.changed());
}

TEST(TurnSeamJoin, RecaseHeadMovesOnlyPositionsPastTheHead) {
  // The lead "\n. " takes indices 0 to 2 and the head 3 to 6. The new head has the same length, so
  // no position moves.
  const auto [text, positions] = recase_head(U"\n. With x", {0, 6, 7}, U"with");
  EXPECT_EQ(u8(text), "\n. with x");
  EXPECT_EQ(positions, (std::set<std::int64_t>{0, 6, 7}));
  // A new head of another length moves the positions from the head's end.
  const auto [longer, moved] = recase_head(U"With x", {3, 4, 5}, U"Withx");
  EXPECT_EQ(u8(longer), "Withx x");
  // The old head ends at 4 and the new one is a character longer. Position 3 lies inside the head
  // and stays; 4 and 5 move to 5 and 6.
  EXPECT_EQ(moved, (std::set<std::int64_t>{3, 5, 6}));
  // Without a word there is no head to replace, so the new head is ignored and both values come
  // back as given.
  const auto [none, same] = recase_head(U"-- ..", {1}, U"x");
  EXPECT_EQ(u8(none), "-- ..");
  EXPECT_EQ(same, (std::set<std::int64_t>{1}));
}

TEST(TurnSeamJoin, HeadDecisionsNameWhatSettledThem) {
  // The word The is settled without any hop answer, and the reason says so.
  const std::optional<TurnSeamResolution> lowered = resolve_function_word_head(request_for(U"The patient"));
  ASSERT_TRUE(lowered);
  EXPECT_EQ(u8(lowered->text), "the patient");
  EXPECT_EQ(lowered->reason, "function_word");
  EXPECT_TRUE(lowered->head_recased);
  // An empty result means the word list does not settle this head and the caller needs another
  // source.
  EXPECT_FALSE(resolve_function_word_head(request_for(U"Patient reports")));

  struct Case {
    const char* name;
    TurnHeadDecision decision;
    const char32_t* text;
    const char32_t* result;
    std::string_view status;
    // Built from the decision's source, so the log shows what first settled the head.
    const char* reason;
  };
  // A lowercase verdict acts only on a Title-case head that continues the line: Patients and a
  // lone A are lowered, while ED and a head after a new line keep their capitals. A capital
  // verdict changes nothing.
  const std::array<Case, 5> cases = {{
      {"lowercase verdict", {2, U"patients", std::string(HEAD_SOURCE_COMMIT_HOP)}, U"Patients were seen",
       U"patients were seen", SEAM_STATUS_APPLIED, "carried_from_commit_hop"},
      {"lone A", {2, U"a", std::string(HEAD_SOURCE_FUNCTION_WORD)}, U"A cough", U"a cough", SEAM_STATUS_APPLIED,
       "carried_from_function_word"},
      {"capital verdict", {2, U"Patients", std::string(HEAD_SOURCE_COMMIT_HOP)}, U"Patients were", U"Patients were",
       SEAM_STATUS_UNCHANGED, "carried_from_commit_hop"},
      {"all capitals", {2, U"ed", std::string(HEAD_SOURCE_COMMIT_HOP)}, U"ED visit", U"ED visit",
       SEAM_STATUS_UNCHANGED, "carried_from_commit_hop"},
      {"voiced new line", {2, U"patients", std::string(HEAD_SOURCE_COMMIT_HOP)}, U"\nPatients", U"\nPatients",
       SEAM_STATUS_UNCHANGED, "carried_from_commit_hop"},
  }};
  for (const Case& c : cases) {
    const TurnSeamResolution got = carry_head_case(c.decision, request_for(c.text));
    EXPECT_EQ(u8(got.text), u8(c.result)) << c.name;
    EXPECT_EQ(got.status, c.status) << c.name;
    EXPECT_EQ(got.reason, c.reason) << c.name;
    // The verdict is reused without a new call, so no time is charged to it.
    EXPECT_EQ(got.latency_ms, 0.0) << c.name;
  }
}

}  // namespace
}  // namespace corvane
