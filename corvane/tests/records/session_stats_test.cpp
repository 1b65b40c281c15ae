/*
 * Checks how a SessionStats record turns request results into counters and the counters into JSON.
 * Results enter through accumulate_post_edit and accumulate_llm, either as a PostEditResult or as
 * loose JSON; to_dict then writes the counters in a fixed key order together with a cost worked
 * out from the token counts. The two accumulate calls fill separate counter families, llm_ and
 * post_edit_, and read the same result by different rules, so a change to one has to be held
 * against the other. The last case covers the JSON form of PostEditResult itself.
 */
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/json.h"
#include "base/text_forms.h"
#include "corvane/records/models.h"

namespace corvane {
namespace {

// Gives the keys in the order in which base::Json iterates them. The list below is not
// alphabetical (llm_request_count stands before llm_edits_applied), so comparing against it also
// requires that base::Json keeps insertion order.
std::vector<std::string> keys_of(const base::Json& json) {
  std::vector<std::string> keys;
  for (const auto& item : json.items()) keys.push_back(item.key());
  return keys;
}

// Names and order are both the expected output of to_dict for a record without a failover. A new
// key has to be entered here at the place where to_dict writes it, and the literal sizes 30 and 31
// in the cases below have to move with it.
const std::vector<std::string> kBaseKeys = {
    "llm_request_count",
    "llm_edits_applied",
    "llm_prompt_tokens",
    "llm_output_tokens",
    "llm_cached_tokens",
    "llm_thinking_tokens",
    "post_edit_request_count",
    "post_edit_edits_applied",
    "post_edit_requests_ok",
    "post_edit_requests_failed",
    "post_edit_requests_provider_error",
    "post_edit_requests_timeout",
    "post_edit_prompt_tokens",
    "post_edit_output_tokens",
    "post_edit_cached_tokens",
    "post_edit_server_latency_ms_total",
    "post_edit_server_latency_ms_max",
    "post_edit_server_latency_ms_count",
    "post_edit_provider_latency_ms_total",
    "post_edit_provider_latency_ms_max",
    "post_edit_provider_latency_ms_count",
    "post_edit_server_latency_ms_samples",
    "post_edit_provider_latency_ms_samples",
    "estimated_cost_usd",
    "raw_stt_text",
    "spellcheck_audit",
    "phonetic_stats",
    "no_auto_punct_stats",
    "structural_command_stats",
    "dez_pure_incomplete_command_drops",
};

// The result differs from a default one only in holding n empty edits, for cases where the number
// of spans counts and not their content. n must not be negative: the cast would turn -1 into a
// huge size.
PostEditResult spans(int n) {
  PostEditResult result;
  result.edits.resize(static_cast<std::size_t>(n));
  return result;
}

// ---------------------------------------------------------------------------
// to_dict

TEST(SessionStatsDict, FreshRecordHasThirtyKeysInOrderWithZeroValues) {
  const base::Json dict = SessionStats{}.to_dict();
  ASSERT_EQ(dict.size(), 30u);
  EXPECT_EQ(keys_of(dict), kBaseKeys);
  for (const auto& key : kBaseKeys) {
    const auto& value = dict[key];
    // The branches pick the expected value by the key's name. Lists start as empty arrays and the
    // _stats observations as null, while whatever falls through to the last branch must be an
    // integer zero. A new key of another type needs its own branch ahead of that one.
    if (key.ends_with("_samples") || key == "spellcheck_audit") {
      EXPECT_EQ(value, base::Json::array()) << key;
    } else if (key.ends_with("_stats")) {
      EXPECT_TRUE(value.is_null()) << key;
    } else if (key == "raw_stt_text") {
      EXPECT_EQ(value, "") << key;
    } else if (key == "estimated_cost_usd") {
      // Zero must still be a floating-point JSON number, so that the key has one type whether or
      // not a cost has arisen.
      EXPECT_TRUE(value.is_number_float());
      EXPECT_EQ(value.get<double>(), 0.0);
    } else {
      EXPECT_TRUE(value.is_number_integer()) << key;
      EXPECT_EQ(value.get<std::int64_t>(), 0) << key;
    }
  }
}

TEST(SessionStatsDict, ObservationsAndFailoverAreWrittenAsGiven) {
  SessionStats stats;
  stats.raw_stt_text = U"caf\u00E9 ok";
  stats.spellcheck_audit = {base::parse_json(R"({"emit_seq": 1, "started_at_ms": 5})"),
                            base::parse_json(R"({"emit_seq": 2})")};
  stats.phonetic_stats = base::parse_json(R"({"corrections": 3})");
  stats.dez_pure_incomplete_command_drops = 2;
  stats.post_edit_server_latency_ms_samples = {5, 7};
  stats.stt_provider_failover =
      SttProviderFailover{.from_provider = "primary", .to_provider = "fallback", .attempts = 2};
  const base::Json dict = stats.to_dict();
  // The failover key appears when a failover is set: 30 base keys plus this one make 31. It goes
  // last, so the base keys keep their places. Its message was not set and is still written, as an
  // empty string.
  ASSERT_EQ(dict.size(), 31u);
  EXPECT_EQ(keys_of(dict).back(), "stt_provider_failover");
  EXPECT_EQ(dict["stt_provider_failover"].dump(),
            R"({"from_provider":"primary","to_provider":"fallback","attempts":2,"message":""})");
  // The text is held as UTF-32 and written as UTF-8, so the one character U+00E9 becomes the two
  // bytes C3 A9.
  EXPECT_EQ(dict["raw_stt_text"], "caf\xC3\xA9 ok");
  EXPECT_EQ(dict["spellcheck_audit"].dump(),
            R"([{"emit_seq":1,"started_at_ms":5},{"emit_seq":2}])");
  EXPECT_EQ(dict["phonetic_stats"].dump(), R"({"corrections":3})");
  EXPECT_TRUE(dict["no_auto_punct_stats"].is_null());
  EXPECT_EQ(dict["dez_pure_incomplete_command_drops"], 2);
  EXPECT_EQ(dict["post_edit_server_latency_ms_samples"], base::Json::array({5, 7}));
  // to_json is the same map.
  EXPECT_EQ(base::Json(stats), dict);
}

TEST(SessionStatsDict, CopiesCompareByValue) {
  SessionStats a;
  a.phonetic_stats = base::parse_json(R"({"x": 1})");
  SessionStats b = a;
  EXPECT_EQ(a, b);
  // Equality goes by the JSON content, so changing one number in the copy must make the records
  // differ. The change must also not reach back into a, which still has to hold 1.
  b.phonetic_stats = base::parse_json(R"({"x": 2})");
  EXPECT_NE(a, b);
  EXPECT_EQ(a.phonetic_stats->get().dump(), R"({"x":1})");
}

// ---------------------------------------------------------------------------
// Cost

TEST(SessionStatsCost, MirroredFamiliesAndRounding) {
  // The same token counts go into both families, so the expected cost is that of one family and
  // not of the sum. thinking is set on the llm side only.
  struct Case {
    std::int64_t prompt, cached, output, thinking;
    double rounded;
  };
  // The amounts follow from 0.50 per million uncached input tokens, 0.05 per million cached ones
  // and 3.00 per million output tokens, with thinking charged as output. First row: 800,000
  // uncached give 0.40, 200,000 cached 0.01 and 100,000 output 0.30, together 0.71. In the third
  // row cached exceeds prompt: the uncached part stops at zero instead of going to -200, and 300
  // cached tokens cost 0.000015.
  const std::array<Case, 4> cases{{
      {1'000'000, 200'000, 100'000, 0, 0.71},
      {1234, 0, 567, 89, 0.002585},
      {100, 300, 0, 0, 0.000015},
      // 13 cached tokens cost 6.5e-7: six decimals round it up.
      {13, 13, 0, 0, 0.000001},
  }};
  for (const auto& c : cases) {
    SessionStats stats;
    stats.llm_prompt_tokens = stats.post_edit_prompt_tokens = c.prompt;
    stats.llm_cached_tokens = stats.post_edit_cached_tokens = c.cached;
    stats.llm_output_tokens = stats.post_edit_output_tokens = c.output;
    stats.llm_thinking_tokens = c.thinking;
    const base::Json dict = stats.to_dict();
    EXPECT_EQ(dict["estimated_cost_usd"].get<double>(), c.rounded) << c.prompt;
    // Rounding belongs to to_dict alone. Both sides end in the same six-decimal rounding, which is
    // why they can be compared exactly.
    EXPECT_EQ(dict["estimated_cost_usd"].get<double>(),
              base::round_half_even(stats.estimated_cost_usd(), 6));
  }
  // The llm family stays at zero here, so the post_edit counts alone must give the cost: 13 cached
  // tokens at 0.05 per million are 6.5e-7.
  SessionStats small;
  small.post_edit_cached_tokens = small.post_edit_prompt_tokens = 13;
  EXPECT_NEAR(small.estimated_cost_usd(), 6.5e-7, 1e-15);  // not rounded
}

// The larger count is chosen per bucket, not per family: input comes from post_edit and output
// from llm. Adding the families would give 4.5, and taking the dearer family as a whole would give
// 3.5.
TEST(SessionStatsCost, EachBucketTakesTheLargerFamily) {
  SessionStats stats;
  stats.llm_prompt_tokens = 1'000'000;
  stats.post_edit_prompt_tokens = 2'000'000;
  stats.llm_output_tokens = 1'000'000;
  stats.post_edit_output_tokens = 0;
  // 2M uncached input at 0.50 plus 1M output at 3.00.
  EXPECT_DOUBLE_EQ(stats.estimated_cost_usd(), 4.0);
}

// ---------------------------------------------------------------------------
// accumulate_post_edit

TEST(SessionStatsPostEdit, OutcomesByErrorKind) {
  struct Case {
    const char* name;
    bool ok;
    std::string error_kind;
    std::int64_t ok_count, failed, provider_error, timeout;
  };
  // timeout and provider_error have their own counters beside failed; proxy_error or an empty kind
  // raises failed alone, so the two specific counters can add up to less than failed. When ok is
  // true the error kind has no effect, as the last row shows.
  const std::array<Case, 6> cases{{
      {"ok", true, "", 1, 0, 0, 0},
      {"timeout", false, "timeout", 0, 1, 0, 1},
      {"provider_error", false, "provider_error", 0, 1, 1, 0},
      {"proxy_error", false, "proxy_error", 0, 1, 0, 0},
      {"empty_kind", false, "", 0, 1, 0, 0},
      {"ok_wins_over_kind", true, "timeout", 1, 0, 0, 0},
  }};
  for (const auto& c : cases) {
    SessionStats stats;
    PostEditResult result;
    result.ok = c.ok;
    result.error_kind = c.error_kind;
    result.prompt_tokens = 10;
    result.output_tokens = 4;
    result.cached_tokens = 2;
    stats.accumulate_post_edit(result);
    EXPECT_EQ(stats.post_edit_request_count, 1) << c.name;
    EXPECT_EQ(stats.post_edit_requests_ok, c.ok_count) << c.name;
    EXPECT_EQ(stats.post_edit_requests_failed, c.failed) << c.name;
    EXPECT_EQ(stats.post_edit_requests_provider_error, c.provider_error) << c.name;
    EXPECT_EQ(stats.post_edit_requests_timeout, c.timeout) << c.name;
    // Tokens of failed requests count too.
    EXPECT_EQ(stats.post_edit_prompt_tokens, 10) << c.name;
    EXPECT_EQ(stats.post_edit_output_tokens, 4) << c.name;
    EXPECT_EQ(stats.post_edit_cached_tokens, 2) << c.name;
  }
}

TEST(SessionStatsPostEdit, UndispatchedResultCountsNothingButTheLlmRequest) {
  PostEditResult result = spans(2);
  result.dispatched = false;
  result.changed = true;
  result.prompt_tokens = 50;
  result.server_latency_ms = 10;
  SessionStats stats;
  stats.accumulate_post_edit(result);
  // Comparing with a fresh record covers the whole struct at once, so a stray update to a field
  // not named here would show too. accumulate_llm, called next with the same result, does not look
  // at dispatched.
  EXPECT_EQ(stats, SessionStats{});
  stats.accumulate_llm(result);
  EXPECT_EQ(stats.llm_request_count, 1);
  EXPECT_EQ(stats.llm_edits_applied, 2);
  EXPECT_EQ(stats.llm_prompt_tokens, 50);
}

// An absent ok or dispatched reads as true, so an empty object counts as one successful request.
// With ok false and a null error_kind the request fails without a kind. The third result is not
// dispatched: the count stays at 2 and its 9 prompt tokens are not added.
TEST(SessionStatsPostEdit, MissingAttributesTakeTheirDefaults) {
  SessionStats stats;
  stats.accumulate_post_edit(base::parse_json("{}"));
  EXPECT_EQ(stats.post_edit_request_count, 1);
  EXPECT_EQ(stats.post_edit_requests_ok, 1);
  stats.accumulate_post_edit(base::parse_json(R"({"ok": false, "error_kind": null})"));
  EXPECT_EQ(stats.post_edit_requests_failed, 1);
  EXPECT_EQ(stats.post_edit_requests_timeout + stats.post_edit_requests_provider_error, 0);
  stats.accumulate_post_edit(base::parse_json(R"({"dispatched": false, "prompt_tokens": 9})"));
  EXPECT_EQ(stats.post_edit_request_count, 2);
  EXPECT_EQ(stats.post_edit_prompt_tokens, 0);
}

// This family goes by the length of edits alone. accumulate_llm differs: for JSON that says
// changed but brings no edits list it counts one edit.
TEST(SessionStatsPostEdit, EditsCountSpansNotTheChangedFlag) {
  SessionStats stats;
  PostEditResult changed_only;
  changed_only.changed = true;
  stats.accumulate_post_edit(changed_only);
  EXPECT_EQ(stats.post_edit_edits_applied, 0);
  stats.accumulate_post_edit(spans(3));
  EXPECT_EQ(stats.post_edit_edits_applied, 3);
}

// Zero is a real measurement and raises the count, which is how it differs from no report at all.
// A missing, null, negative or fractional value leaves count, total and samples untouched.
TEST(SessionStatsPostEdit, OnlyNonNegativeIntegerLatenciesAreReports) {
  struct Case {
    const char* json;
    std::int64_t count, total;
  };
  const std::array<Case, 6> cases{{
      {R"({"server_latency_ms": 0})", 1, 0},
      {R"({"server_latency_ms": 42})", 1, 42},
      {R"({})", 0, 0},
      {R"({"server_latency_ms": null})", 0, 0},
      {R"({"server_latency_ms": -1})", 0, 0},
      {R"({"server_latency_ms": 12.5})", 0, 0},
  }};
  for (const auto& c : cases) {
    SessionStats stats;
    stats.accumulate_post_edit(base::parse_json(c.json));
    EXPECT_EQ(stats.post_edit_server_latency_ms_count, c.count) << c.json;
    EXPECT_EQ(stats.post_edit_server_latency_ms_total, c.total) << c.json;
    EXPECT_EQ(stats.post_edit_server_latency_ms_samples.size(),
              static_cast<std::size_t>(c.count))
        << c.json;
    EXPECT_EQ(stats.post_edit_provider_latency_ms_count, 0) << c.json;
  }
}

TEST(SessionStatsPostEdit, SampleListsStopAtTheCapWhileTotalsGoOn) {
  SessionStats stats;
  PostEditResult result;
  // Fills both lists exactly to the cap. The server values run from 0 to 99 fifty times, so the
  // total reaches 50 * 4950 = 247,500 and the last sample is 99.
  for (std::int64_t i = 0; i < static_cast<std::int64_t>(POST_EDIT_LATENCY_SAMPLES_CAP); ++i) {
    result.server_latency_ms = i % 100;
    result.provider_latency_ms = 1;
    stats.accumulate_post_edit(result);
  }
  ASSERT_EQ(stats.post_edit_server_latency_ms_samples.size(), 5000u);
  const std::int64_t total_before = stats.post_edit_server_latency_ms_total;
  result.server_latency_ms = 9999;
  // One result past the cap: count, total and max take the 9999, the list does not. The last
  // sample staying 99 shows that the list keeps its first 5000 entries, not the latest ones, so an
  // average over the whole session has to come from total and count.
  stats.accumulate_post_edit(result);
  EXPECT_EQ(stats.post_edit_server_latency_ms_samples.size(), 5000u);
  EXPECT_EQ(stats.post_edit_server_latency_ms_samples.back(), 99);
  EXPECT_EQ(stats.post_edit_server_latency_ms_total, total_before + 9999);
  EXPECT_EQ(stats.post_edit_server_latency_ms_count, 5001);
  EXPECT_EQ(stats.post_edit_server_latency_ms_max, 9999);
  EXPECT_EQ(stats.post_edit_provider_latency_ms_samples.size(), 5000u);
  EXPECT_EQ(stats.post_edit_provider_latency_ms_count, 5001);
  EXPECT_EQ(stats.post_edit_provider_latency_ms_max, 1);
}

// ---------------------------------------------------------------------------
// accumulate_llm

TEST(SessionStatsLlm, ReadsAnyResultByAttributeName) {
  struct Case {
    const char* json;
    std::int64_t edits, output, cached;
  };
  // The length of an edits list wins over changed, even when changed is false; without a list,
  // changed counts as one edit. candidates_tokens takes precedence over output_tokens by being
  // present, so a 0 there hides the 40. The two cache keys are added: 5 + 7 = 12.
  const std::array<Case, 8> cases{{
      {R"({})", 0, 0, 0},
      {R"({"changed": true})", 1, 0, 0},
      {R"({"changed": true, "edits": [{}, {}, {}]})", 3, 0, 0},
      {R"({"changed": false, "edits": [{}, {}, {}]})", 3, 0, 0},
      {R"({"changed": true, "edits": null})", 1, 0, 0},
      {R"({"candidates_tokens": 0, "output_tokens": 40})", 0, 0, 0},
      {R"({"output_tokens": 40})", 0, 40, 0},
      {R"({"cached_tokens": 5, "cache_hit_tokens": 7})", 0, 0, 12},
  }};
  for (const auto& c : cases) {
    SessionStats stats;
    stats.accumulate_llm(base::parse_json(c.json));
    EXPECT_EQ(stats.llm_request_count, 1) << c.json;
    EXPECT_EQ(stats.llm_edits_applied, c.edits) << c.json;
    EXPECT_EQ(stats.llm_output_tokens, c.output) << c.json;
    EXPECT_EQ(stats.llm_cached_tokens, c.cached) << c.json;
  }
  SessionStats stats;
  stats.accumulate_llm(base::parse_json(R"({"prompt_tokens": 3, "thinking_tokens": 8})"));
  EXPECT_EQ(stats.llm_prompt_tokens, 3);
  EXPECT_EQ(stats.llm_thinking_tokens, 8);
}

// The families agree here because the result is dispatched and has a filled edits list. With
// dispatched false the post_edit counters would stay at zero while the llm ones rose.
TEST(SessionStatsLlm, PostEditResultFeedsBothFamiliesAlike) {
  PostEditResult result = spans(2);
  result.prompt_tokens = 100;
  result.output_tokens = 30;
  result.cached_tokens = 20;
  result.server_latency_ms = 15;
  SessionStats stats;
  stats.accumulate_post_edit(result);
  stats.accumulate_llm(result);
  EXPECT_EQ(stats.llm_edits_applied, stats.post_edit_edits_applied);
  EXPECT_EQ(stats.llm_prompt_tokens, stats.post_edit_prompt_tokens);
  EXPECT_EQ(stats.llm_output_tokens, stats.post_edit_output_tokens);
  EXPECT_EQ(stats.llm_cached_tokens, stats.post_edit_cached_tokens);
  EXPECT_EQ(stats.llm_request_count, stats.post_edit_request_count);
}

// ---------------------------------------------------------------------------
// PostEditResult JSON

TEST(PostEditResultJson, RoundTripsAndReadsLeniently) {
  PostEditResult result = spans(1);
  result.edits[0] = {.start = 2, .end = 5, .replacement_text = U"caf\u00E9", .reason = "grammar"};
  result.model = "m";
  result.server_latency_ms = 12;
  result.ok = false;
  result.error_kind = "timeout";
  const base::Json json = result;
  // The full key list is expected although several fields were never set; an unset latency is
  // written as null instead of being left out.
  EXPECT_EQ(keys_of(json),
            (std::vector<std::string>{"changed", "edits", "model", "provider", "dispatch_id",
                                      "target_revision", "target_hash", "prompt_tokens",
                                      "output_tokens", "cached_tokens", "server_latency_ms",
                                      "provider_latency_ms", "ok", "error_kind", "dispatched"}));
  EXPECT_TRUE(json["provider_latency_ms"].is_null());
  EXPECT_EQ(json.get<PostEditResult>(), result);
  // A value of the wrong type reads like a missing key: the number for edits, the text for ok and
  // the number for model each give the field's default, and nothing is thrown.
  EXPECT_EQ(base::parse_json(R"({"edits": 3, "ok": "yes", "model": 1})").get<PostEditResult>(),
            PostEditResult{});
}

}  // namespace
}  // namespace corvane
