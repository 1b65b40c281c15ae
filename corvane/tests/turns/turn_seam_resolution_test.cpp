// The seam records: the hop's answer reduced to the head's letter case
// (nothing else it did to the text survives), the seam context from the
// frozen text and a fresh caret reading only, the closed-class head
// without the model, and the first verdict carried onto a rewritten head.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/utf.h"
#include "corvane/turns/turn_seam_resolution.h"

namespace corvane {
namespace {

std::string u8(std::u32string_view text) { return base::u32_to_utf8(text); }

// The turn order of 4 matches the carried decisions below, and the six-word context is long enough
// for tail_before to cut it.
TurnSeamRequest seam_request(std::u32string text, std::set<std::int64_t> positions = {}) {
  TurnSeamRequest request;
  request.turn_order = 4;
  request.text = std::move(text);
  request.command_positions = std::move(positions);
  request.context = InjectionContext(U"the scan showed a patient with", U"", "transcript");
  request.reason = "open_clause";
  return request;
}

SeamHopAnswer model_answer(std::u32string text) {
  return SeamHopAnswer{.text = std::move(text), .status = "ok", .latency_ms = 120.4, .model_formatted = true};
}

TEST(TurnSeamResolution, OnlyTheHeadsCaseIsTakenFromTheAnswer) {
  struct Case {
    const char* name;
    std::u32string text;
    std::optional<SeamHopAnswer> answer;
    std::string status;
    std::string reason;
    std::u32string want_text;
    std::set<std::int64_t> want_positions;
    // Compared exactly: the resolution must hand the answer's value on unrounded, and rounding
    // belongs to the log line.
    double latency_ms;
  };
  // "Multi-system" has 12 characters, so position 12 is the first one past the head and stays put
  // when only the case changes. Losing the hyphen makes "Multisystem" another word, which is
  // rejected. The last two rows leave model_formatted unset, and their text is ignored. The reason
  // is then the status, or the error detail when there is one: "http 502" instead of "error".
  const Case cases[] = {
      {"recased, no period added", U"Multi-system disease", model_answer(U"multi-system disease."), "applied", "",
       U"multi-system disease", {12}, 120.4},
      {"a leading join mark is dropped", U"Multi-system disease", model_answer(U" , multi-system disease"), "applied",
       "", U"multi-system disease", {12}, 120.4},
      {"another word", U"Multi-system disease", model_answer(U"Multisystem disease"), "rejected", "unexpected_edit",
       U"Multi-system disease", {12}, 120.4},
      {"a request without a word", U"...", model_answer(U"..."), "rejected", "unexpected_edit", U"...", {12}, 120.4},
      {"the same head", U"Multi-system disease", model_answer(U"Multi-system disease."), "unchanged", "",
       U"Multi-system disease", {12}, 120.4},
      {"no answer", U"Multi-system disease", std::nullopt, "unavailable", "skipped", U"Multi-system disease", {12}, 0.0},
      {"timed out", U"Multi-system disease",
       SeamHopAnswer{.text = U"Multi-system disease", .status = "timeout", .latency_ms = 800.0}, "unavailable",
       "timeout", U"Multi-system disease", {12}, 800.0},
      {"an error with its detail", U"Multi-system disease",
       SeamHopAnswer{.text = U"x", .status = "error", .error_detail = "http 502", .latency_ms = 5.0}, "unavailable",
       "http 502", U"Multi-system disease", {12}, 5.0},
  };
  for (const Case& c : cases) {
    const TurnSeamResolution out = resolve_turn_seam_outcome(seam_request(c.text, {12}), c.answer);
    EXPECT_EQ(out.status, c.status) << c.name;
    EXPECT_EQ(out.reason, c.reason) << c.name;
    EXPECT_EQ(u8(out.text), u8(c.want_text)) << c.name;
    EXPECT_EQ(out.command_positions, c.want_positions) << c.name;
    EXPECT_EQ(out.latency_ms, c.latency_ms) << c.name;
    EXPECT_EQ(out.changed(), c.status == "applied") << c.name;
    // Here applied and recased go together, because the head's case is the only thing this
    // contract can change.
    EXPECT_EQ(out.head_recased, c.status == "applied") << c.name;
  }
}

TEST(TurnSeamResolution, TheRequestsDerivedValuesAndTheLogFields) {
  const TurnSeamRequest request = seam_request(U"Multi-system disease");
  EXPECT_EQ(u8(request.head_word()), "Multi-system");
  // The context has six words and the tail keeps the last four, which drops "the scan".
  EXPECT_EQ(u8(request.tail_before()), "showed a patient with");
  // 812.6 is logged as 813, so the latency is rounded to the nearest millisecond and not cut off.
  TurnSeamResolution resolution = unchanged_resolution(request, SEAM_STATUS_UNAVAILABLE, "timeout", 812.6);
  EXPECT_EQ(resolution.as_log_fields(), "status=unavailable join='-' head_recased=False reason=timeout latency_ms=813");
  // The log shows the mark without its blank. The status stays "unavailable" because the line
  // prints the fields as they stand and does not work them out again from the prefix.
  resolution.prefix = U", ";
  resolution.head_recased = true;
  resolution.reason.clear();
  EXPECT_EQ(resolution.as_log_fields(), "status=unavailable join=',' head_recased=True reason=- latency_ms=813");
}

TEST(TurnSeamResolution, TheSeamContextTakesOnlyAFreshCaretReadingsRightSide) {
  struct Case {
    std::string source;
    std::string want_source;
    std::u32string want_after;
    std::string want_boundary;
  };
  // Only caret and mixed readings pass on the text after and the boundary. The other two lose
  // both, although the live context holds them, and "none" becomes "transcript" because the left
  // side still comes from the frozen text.
  const Case cases[] = {
      {"caret", "caret", U" and fever", "ambiguous"},
      {"mixed", "mixed", U" and fever", "ambiguous"},
      {"transcript", "transcript", U"", "unknown"},
      {"none", "transcript", U"", "unknown"},
  };
  for (const Case& c : cases) {
    // The left side differs from the frozen text on purpose: if it reached the seam context, the
    // first check below would fail.
    const InjectionContext live(U"live left side", U" and fever", c.source, "ambiguous");
    const InjectionContext seam = build_turn_seam_context(U"a patient with", live);
    EXPECT_EQ(u8(seam.text_before()), "a patient with") << c.source;
    EXPECT_EQ(seam.source(), c.want_source) << c.source;
    EXPECT_EQ(u8(seam.text_after()), u8(c.want_after)) << c.source;
    EXPECT_EQ(seam.boundary(), c.want_boundary) << c.source;
  }
}

TEST(TurnSeamResolution, ClosedClassHeadsAndCarriedVerdicts) {
  // By is a closed-class word, so it is lowered with no answer from the hop; Multi-system is not,
  // and yields no resolution.
  const std::optional<TurnSeamResolution> by = resolve_function_word_head(seam_request(U"By the nurse", {3}));
  ASSERT_TRUE(by);
  EXPECT_EQ(u8(by->text), "by the nurse");
  EXPECT_TRUE(by->changed());
  EXPECT_FALSE(resolve_function_word_head(seam_request(U"Multi-system disease")));

  struct Case {
    const char* name;
    std::u32string head;
    std::u32string text;
    std::u32string want;
  };
  // The decision's word differs from the request's, so the rows show that the verdict carries a
  // letter case and not a word: kidney turns Renal into renal and does not replace it. CKD and a
  // head that starts a line keep their capitals.
  const Case cases[] = {
      {"a lowercase verdict lowercases a Title-case head", U"kidney", U"Renal failure", U"renal failure"},
      {"a capital verdict leaves the text", U"Kidney", U"Renal failure", U"Renal failure"},
      {"a head that is not Title-case", U"kidney", U"renal failure", U"renal failure"},
      {"all capitals", U"kidney", U"CKD stage 3", U"CKD stage 3"},
      {"a lead that starts a line", U"kidney", U"\nRenal failure", U"\nRenal failure"},
  };
  for (const Case& c : cases) {
    const TurnHeadDecision decision{.turn_order = 4, .head = c.head};
    EXPECT_EQ(u8(carry_head_case(decision, seam_request(c.text)).text), u8(c.want)) << c.name;
  }
}

}  // namespace
}  // namespace corvane
