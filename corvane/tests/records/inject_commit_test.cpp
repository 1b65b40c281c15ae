/*
 * Checks the commit record from its creation to its JSON payload and back, along with the
 * leading-join check and the spellcheck verdict. full_commit fills the optional parts, and the
 * payload tests compare it with nearly bare records to show which keys disappear. Most payload
 * tests pass the emission time in, so their results do not depend on the clock. The readers are
 * lenient: a missing or mistyped value leaves the field as it was, so what a record held before
 * the read matters.
 */
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "base/json.h"
#include "corvane/records/models.h"
#include "corvane/records/stream_spellcheck.h"

namespace corvane {
namespace {

// Lists keys in iteration order. The expected lists are not alphabetical, so they match only while
// base::Json keeps the order of insertion.
std::vector<std::string> keys_of(const base::Json& json) {
  std::vector<std::string> keys;
  for (const auto& item : json.items()) keys.push_back(item.key());
  return keys;
}

// ---------------------------------------------------------------------------
// validated_applied_leading_join

struct JoinCase {
  const char* name;
  // An absent text and an empty one are separate cases, though both end in a refusal.
  std::optional<std::u32string> text;
  std::optional<std::string> declared;
  // The token in its plain lower-case spelling, never the mark itself; empty when the declared
  // join is refused.
  std::string expected;
};

// The size must follow the rows: one row too many does not compile, and a spare slot would run as
// a nameless case with neither text nor token. In the second row "  COMMA\t" is trimmed and folded
// to "comma", and the first character of "  ,x" after its spaces is a comma, so the token is
// accepted.
const std::array<JoinCase, 14> kJoinCases{{
    {"comma_before_comma", U", and then", "comma", "comma"},
    {"capitals_and_spaces_normalised", U"  ,x", "  COMMA\t", "comma"},
    {"period_after_leading_spaces", U"   . next", "period", "period"},
    {"period_before_a_letter", U"next", "period", ""},
    {"colon_and_semicolon_differ", U"; more", "colon", ""},
    {"semicolon", U"\n; more", "Semicolon", "semicolon"},
    {"colon", U":", "colon", "colon"},
    {"unknown_token", U"- more", "dash", ""},
    {"mark_itself_is_not_a_token", U", more", ",", ""},
    {"declared_not_text", U", more", std::nullopt, ""},
    {"absent_text", std::nullopt, "comma", ""},
    {"empty_text", U"", "comma", ""},
    {"whitespace_only_text", U" \u00A0\n", "comma", ""},
    {"case_folding_not_just_lowering", U".", "PERIOD", "period"},
}};

TEST(ValidatedAppliedLeadingJoin, AcceptsOnlyAKnownTokenWhoseMarkLeadsTheText) {
  for (const auto& c : kJoinCases) {
    // The views borrow from the table, which lives as long as the program. An absent string has to
    // stay an absent view, or the cases for missing and empty input would become the same.
    std::optional<std::u32string_view> text;
    if (c.text) text = *c.text;
    std::optional<std::string_view> declared;
    if (c.declared) declared = *c.declared;
    EXPECT_EQ(validated_applied_leading_join(text, declared), c.expected) << c.name;
  }
}

// This lookup neither trims nor folds, so "Colon" and " comma" name no mark, while
// validated_applied_leading_join accepts "  COMMA\t".
TEST(LeadingJoinChar, NamesTheMarkOfEachTokenSpelledExactly) {
  struct Case {
    std::string_view token;
    std::optional<char32_t> mark;
  };
  const std::array<Case, 8> cases{{
      {"comma", U','},
      {"semicolon", U';'},
      {"colon", U':'},
      {"period", U'.'},
      {"Colon", std::nullopt},
      {" comma", std::nullopt},
      {",", std::nullopt},
      {"dash", std::nullopt},
  }};
  for (const auto& c : cases) EXPECT_EQ(leading_join_char(c.token), c.mark) << c.token;
}

// ---------------------------------------------------------------------------
// InjectCommit record

TEST(InjectCommit, FreshRecordsGetDistinctIdsAndTheirCreationTime) {
  // Reading the clock on both sides brackets the creation time without assuming how long it takes.
  // All readings may fall in the same millisecond, hence the inclusive bounds below.
  const std::int64_t before = now_ms();
  const InjectCommit a;
  const InjectCommit b;
  const std::int64_t after = now_ms();
  for (const InjectCommit* c : {&a, &b}) {
    // Two characters of prefix and eight hex digits.
    ASSERT_EQ(c->commit_id.size(), 10u);
    EXPECT_EQ(c->commit_id.substr(0, 2), "k_");
    // The search starts at 2 because the prefix is not hex; npos means that only lower-case hex
    // digits follow.
    EXPECT_EQ(c->commit_id.find_first_not_of("0123456789abcdef", 2), std::string::npos);
    EXPECT_GE(c->created_ts_ms, before);
    EXPECT_LE(c->created_ts_ms, after);
  }
  EXPECT_NE(a.commit_id, b.commit_id);
}

// ---------------------------------------------------------------------------
// inject.commit payload

InjectCommit full_commit() {
  // Fixed ids keep the expected payload constant. created_ts_ms is left at its creation time, so
  // two of these records need not be equal as a whole.
  InjectCommit commit{.commit_id = "k_0000abcd", .session_id = "s_12345678"};
  commit.boundary_kind = BoundaryKind::SENTENCE_END;
  commit.final_text = U"Caf\u00E9, ok.";
  // Nine characters, the é counting as one, and two words. The counts below are set by hand and
  // must be changed along with the text.
  commit.char_count = 9;
  commit.word_count = 2;
  commit.prefix_action = PrefixAction::DELETE_SPACE;
  commit.delete_preceding_count = 1;
  commit.delete_preceding_char = U",";
  commit.corrections = {{"teh", "the", "symspell"}};
  commit.phonetic_corrections = {{"metoprolol", "Metoprolol", "phonetic"}};
  // The comma at 4 is a wire mark; the 'o' at 6 is not one the app acts on.
  commit.formatted = FormattedText{commit.final_text, {4, 6}, {}};
  commit.emit_seq = 7;
  commit.turn_order = 3;
  commit.last_token_ts_ms = 1000;
  commit.buffer_age_ms_at_dispatch = 250;
  commit.pause_state_at_emit = "soft_pause";
  commit.last_speech_frame_ts_ms = 990;
  // Internal fields never reach the wire.
  commit.head_lookahead = U"later";
  commit.applied_leading_join = "comma";
  return commit;
}

TEST(InjectCommitPayload, FullPayloadKeysInWireOrder) {
  // The emission time is an argument, so t_emit_ms can be compared exactly.
  const base::Json payload = inject_commit_payload(full_commit(), 123456);
  EXPECT_EQ(keys_of(payload),
            (std::vector<std::string>{"commit_id", "boundary_kind", "text", "char_count",
                                      "word_count", "prefix_action", "delete_preceding_count",
                                      "delete_preceding_char", "session_id", "emit_seq",
                                      "turn_order", "command_positions", "corrections",
                                      "phonetic_corrections", "t_emit_ms", "last_token_ts_ms",
                                      "buffer_age_ms_at_dispatch", "pause_state_at_emit",
                                      "last_speech_frame_ts_ms"}));
  EXPECT_EQ(payload["commit_id"], "k_0000abcd");
  EXPECT_EQ(payload["boundary_kind"], "sentence_end");
  // The é leaves as two UTF-8 bytes, while char_count still says 9.
  EXPECT_EQ(payload["text"], "Caf\xC3\xA9, ok.");
  EXPECT_EQ(payload["char_count"], 9);
  EXPECT_EQ(payload["word_count"], 2);
  EXPECT_EQ(payload["prefix_action"], "delete_space");
  EXPECT_EQ(payload["delete_preceding_count"], 1);
  EXPECT_EQ(payload["delete_preceding_char"], ",");
  EXPECT_EQ(payload["session_id"], "s_12345678");
  EXPECT_EQ(payload["emit_seq"], 7);
  EXPECT_EQ(payload["turn_order"], 3);
  // Positions count characters, not bytes: C, a, f and é are 0 to 3, so the comma is at 4, though
  // its byte offset in the UTF-8 text is 5.
  EXPECT_EQ(payload["command_positions"], base::Json::array({4}));
  // Comparing the dumped text also fixes the order of the keys inside each correction.
  EXPECT_EQ(payload["corrections"].dump(),
            R"([{"original":"teh","corrected":"the","reason":"symspell"}])");
  EXPECT_EQ(payload["phonetic_corrections"].dump(),
            R"([{"original":"metoprolol","corrected":"Metoprolol","reason":"phonetic"}])");
  EXPECT_EQ(payload["t_emit_ms"], 123456);
  EXPECT_EQ(payload["last_token_ts_ms"], 1000);
  EXPECT_EQ(payload["buffer_age_ms_at_dispatch"], 250);
  EXPECT_EQ(payload["pause_state_at_emit"], "soft_pause");
  EXPECT_EQ(payload["last_speech_frame_ts_ms"], 990);
}

TEST(InjectCommitPayload, OptionalKeysLeftOutWhenTheyCarryNothing) {
  InjectCommit commit{.commit_id = "k_1"};
  commit.final_text = U"hi";
  commit.char_count = 2;
  commit.word_count = 1;
  const base::Json payload = inject_commit_payload(commit, 5);
  // Six keys of the full payload are gone: the two about deleting, turn_order, command_positions
  // and both correction lists. The timing keys stay although nothing set them.
  EXPECT_EQ(keys_of(payload),
            (std::vector<std::string>{"commit_id", "boundary_kind", "text", "char_count",
                                      "word_count", "prefix_action", "session_id", "emit_seq",
                                      "t_emit_ms", "last_token_ts_ms",
                                      "buffer_age_ms_at_dispatch", "pause_state_at_emit",
                                      "last_speech_frame_ts_ms"}));
  // session_id is sent even when empty; the prefix action as its wire value.
  EXPECT_EQ(payload["session_id"], "");
  EXPECT_EQ(payload["prefix_action"], "keep_space");
  EXPECT_EQ(payload["boundary_kind"], "comma");
}

TEST(InjectCommitPayload, NegativeDeleteCountAndUnorderedSeqAreCarriedAsTheySay) {
  InjectCommit commit{.commit_id = "k_1"};
  commit.delete_preceding_count = -2;
  commit.emit_seq = -1;
  const base::Json payload = inject_commit_payload(commit, 5);
  // A count below zero asks for no deletion, so its key is left out, while an emit_seq of -1 is
  // still written.
  EXPECT_FALSE(payload.contains("delete_preceding_count"));
  EXPECT_EQ(payload["emit_seq"], -1);
}

TEST(InjectCommitPayload, CommandPositionsOnlyWhenTheWireSelectionKeepsSome) {
  struct Case {
    const char* name;
    std::optional<FormattedText> formatted;
    bool has_key;
  };
  const std::u32string text = U"a, b";
  // In "a, b" position 0 is a letter and 1 is the comma. Provenance whose text differs from
  // final_text is dropped, although "a; b" has a mark at 1 too. One bad position spoils the whole
  // list: 9 lies outside the four characters, so the valid 1 goes with it.
  const std::array<Case, 6> cases{{
      {"no_provenance", std::nullopt, false},
      {"no_positions", FormattedText{text, {}, {}}, false},
      {"no_position_the_app_acts_on", FormattedText{text, {0}, {}}, false},
      {"wire_mark", FormattedText{text, {1}, {}}, true},
      {"out_of_sync_text_rejected", FormattedText{U"a; b", {1}, {}}, false},
      {"out_of_range_rejected", FormattedText{text, {1, 9}, {}}, false},
  }};
  for (const auto& c : cases) {
    InjectCommit commit{.commit_id = "k_1"};
    commit.final_text = text;
    commit.formatted = c.formatted;
    const base::Json payload = inject_commit_payload(commit, 1);
    EXPECT_EQ(payload.contains("command_positions"), c.has_key) << c.name;
    // The commit is emitted either way.
    EXPECT_EQ(payload["text"], "a, b") << c.name;
  }
}

TEST(InjectCommitPayload, ToJsonStampsTheEmissionTime) {
  const std::int64_t before = now_ms();
  // The conversion to JSON has no argument for the time, so the writer reads the clock itself and
  // the test can only bracket the result.
  const base::Json payload = full_commit();
  EXPECT_GE(payload["t_emit_ms"].get<std::int64_t>(), before);
  EXPECT_LE(payload["t_emit_ms"].get<std::int64_t>(), now_ms());
}

TEST(InjectCommitPayload, ReadsBackLeniently) {
  const InjectCommit original = full_commit();
  // The fields are compared one by one because the round trip is not complete: internal fields
  // such as head_lookahead are not in the payload.
  const InjectCommit read = inject_commit_payload(original, 1).get<InjectCommit>();
  EXPECT_EQ(read.commit_id, original.commit_id);
  EXPECT_EQ(read.boundary_kind, original.boundary_kind);
  EXPECT_EQ(read.final_text, original.final_text);
  EXPECT_EQ(read.char_count, 9);
  EXPECT_EQ(read.word_count, 2);
  EXPECT_EQ(read.prefix_action, PrefixAction::DELETE_SPACE);
  EXPECT_EQ(read.delete_preceding_count, 1);
  EXPECT_EQ(read.delete_preceding_char, U",");
  EXPECT_EQ(read.session_id, original.session_id);
  EXPECT_EQ(read.emit_seq, 7);
  EXPECT_EQ(read.turn_order, 3);
  ASSERT_TRUE(read.formatted.has_value());
  // Position 6 was filtered out on writing, so only 4 returns, and the provenance is rebuilt
  // around the payload's text.
  EXPECT_EQ(*read.formatted, (FormattedText{original.final_text, {4}, {}}));
  EXPECT_EQ(read.corrections, original.corrections);
  EXPECT_EQ(read.phonetic_corrections, original.phonetic_corrections);
  EXPECT_EQ(read.last_token_ts_ms, 1000);
  EXPECT_EQ(read.buffer_age_ms_at_dispatch, 250);
  EXPECT_EQ(read.pause_state_at_emit, "soft_pause");
  EXPECT_EQ(read.last_speech_frame_ts_ms, 990);

  // Missing, mistyped and unknown values keep the defaults.
  const base::Json odd = base::parse_json(
      R"({"boundary_kind": "sideways", "char_count": "9", "turn_order": null,
          "prefix_action": 3, "corrections": [1, {"original": "a"}], "text": 5})");
  // The record is made first and read into, so that an id the JSON lacks can be seen to survive.
  InjectCommit lenient{.commit_id = "k_keep"};
  from_json(odd, lenient);
  EXPECT_EQ(lenient.commit_id, "k_keep");
  EXPECT_EQ(lenient.boundary_kind, BoundaryKind::COMMA);
  EXPECT_EQ(lenient.prefix_action, PrefixAction::KEEP_SPACE);
  // The text "9" is not converted to a number here; a mistyped count is ignored.
  EXPECT_EQ(lenient.char_count, 0);
  EXPECT_FALSE(lenient.turn_order.has_value());
  EXPECT_EQ(lenient.final_text, U"");
  // The bare 1 is skipped, while the object with only "original" is kept, its other two parts
  // empty.
  EXPECT_EQ(lenient.corrections, (std::vector<CorrectionDetail>{{"a", "", ""}}));
  EXPECT_FALSE(lenient.formatted.has_value());
}

TEST(InjectCommitPayload, APayloadWithoutKnownKeysLeavesEveryFieldAlone) {
  for (const char* json : {R"({})", R"({"unknown": 1})", "[1, 2]", "null", R"("k_1")"}) {
    // Both the id and the creation time are fixed, since each fresh record gets its own and the
    // whole-record comparison below would then fail. The inputs include JSON that is not an
    // object, which must neither throw nor change anything.
    InjectCommit read{.commit_id = "k_fixed", .created_ts_ms = 5};
    from_json(base::parse_json(json), read);
    EXPECT_EQ(read, (InjectCommit{.commit_id = "k_fixed", .created_ts_ms = 5})) << json;
  }
}

// ---------------------------------------------------------------------------
// ProxySpellcheck

TEST(ProxySpellcheckJson, WritesStatusCorrectionsAndOptionalRequestTime) {
  const ProxySpellcheck verdict{.status = "ok",
                                .corrections = {{"recieve", "receive", "symspell"}}};
  EXPECT_EQ(base::Json(verdict).dump(),
            R"({"status":"ok","corrections":[{"original":"recieve","corrected":"receive","reason":"symspell"}]})");
  // request_ms appears only when it was set, whereas corrections is written even when empty.
  const ProxySpellcheck asked{.status = "timeout", .request_ms = 12.5};
  EXPECT_EQ(base::Json(asked).dump(), R"({"status":"timeout","corrections":[],"request_ms":12.5})");
  EXPECT_EQ(base::Json(asked).get<ProxySpellcheck>(), asked);
  EXPECT_EQ(base::Json(verdict).get<ProxySpellcheck>(), verdict);
}

TEST(ProxySpellcheckJson, ReaderIsLenient) {
  struct Case {
    const char* json;
    ProxySpellcheck expected;
  };
  // An empty expectation is the default verdict. A mistyped field falls back to its default
  // without spoiling the others, an entry that is not an object is dropped from the corrections,
  // and the integer 40 is accepted as 40.0.
  const std::array<Case, 5> cases{{
      {R"({})", {}},
      {R"({"status": 3, "corrections": "x", "request_ms": "fast"})", {}},
      {R"({"status": "ok", "corrections": [{"original": "a", "corrected": "b"}, 7]})",
       {.status = "ok", .corrections = {{"a", "b", ""}}}},
      {R"({"status": "not_ready", "request_ms": 40})", {.status = "not_ready", .request_ms = 40.0}},
      {R"([1, 2])", {}},
  }};
  for (const auto& c : cases) {
    EXPECT_EQ(base::parse_json(c.json).get<ProxySpellcheck>(), c.expected) << c.json;
  }
}

}  // namespace
}  // namespace corvane
