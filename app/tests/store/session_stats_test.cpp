// Reading and writing the engine's session statistics and the counts of the
// no-auto-punctuation path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/store/records/session_stats_records.h"
#include "app/tests/store/session_stats_keys.h"
#include "base/json.h"

namespace app {
namespace {

using base::Json;

// Copies a record's list into a vector, so that one EXPECT_EQ compares length, order and values
// against a literal.
std::vector<std::int64_t> items(const List<std::int64_t>& list) { return {list.begin(), list.end()}; }

TEST(ReadSessionStatsTest, SampleListsKeepTheNumbersThatAreZeroOrMoreCutToIntegers) {
  struct Case {
    const char* value;
    std::vector<std::int64_t> expected;
  };
  // The sign is judged after the cut: 7.9 gives 7 and -0.5 gives 0, so both stay, while -1 goes.
  // 1e300 does not fit 64 bits and is dropped, as are null, true, text and maps. A value that is
  // no list gives an empty list, not a failed read.
  const Case cases[] = {
      {R"([5, -1, "x", 7.9])", {5, 7}},
      {R"([0, -0.5, 1e300, null, true, {"a":1}])", {0, 0}},
      {R"("not a list")", {}},
      {R"({"a":1})", {}},
      {"null", {}},
  };
  for (const Case& c : cases) {
    for (const char* key : {"post_edit_server_latency_ms_samples", "post_edit_provider_latency_ms_samples",
                            "stt_streaming_lag_ms_samples"}) {
      Json payload = Json::object();
      payload[key] = Json::parse(c.value);
      const Decoded<SessionStats> stats = readSessionStats(payload);
      ASSERT_TRUE(stats.ok()) << key << " " << c.value;
      const SessionStatsFields& f = stats.value().fields();
      // The "stt" prefix has to be tested first: that key holds no "server" either, so it would
      // otherwise fall through to the provider list.
      const List<std::int64_t>& list = std::string(key).starts_with("stt") ? f.sttStreamingLagMsSamples
                                       : std::string(key).find("server") != std::string::npos
                                           ? f.postEditServerLatencyMsSamples
                                           : f.postEditProviderLatencyMsSamples;
      EXPECT_EQ(items(list), c.expected) << key << " " << c.value;
    }
  }
}

TEST(ReadSessionStatsTest, MissingNullAndMistypedKeysFollowTheirOwnRules) {
  // An empty object is a valid payload and must give exactly the default record.
  const Decoded<SessionStats> empty = readSessionStats(Json::object());
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(empty.value(), SessionStats());

  // One payload mixes the rules: numbers are cut to integers (3.9 to 3, 412.7 to 412), a null
  // count becomes 0 and a null optional latency stays absent. The integer 2 is accepted for the
  // cost, which is a double.
  const Decoded<SessionStats> stats = readSessionStats(Json::parse(R"({
      "llm_request_count": 3.9, "llm_edits_applied": null, "estimated_cost_usd": 2,
      "stt_first_token_latency_ms": 412.7, "stt_ws_handshake_ms": null,
      "krisp": "disabled", "event_loop_lag": {"p95_ms": 3}, "cut_marks": [1],
      "spellcheck_audit": [{"word_count": 4}, "x", 5, {"word_count": 2}], "phonetic_stats": {},
      "no_auto_punct_stats": {}})"));
  ASSERT_TRUE(stats.ok()) << stats.failure().message();
  const SessionStatsFields& f = stats.value().fields();
  EXPECT_EQ(f.llmRequestCount, 3);
  EXPECT_EQ(f.llmEditsApplied, 0);
  EXPECT_EQ(f.estimatedCostUsd, 2.0);
  EXPECT_EQ(f.sttFirstTokenLatencyMs, 412);
  EXPECT_FALSE(f.sttWsHandshakeMs.has_value());
  EXPECT_FALSE(f.krispStats.has_value()) << "a krisp value that is not a map";
  // A list where a map belongs reads as absent. Map-valued keys forgive a wrong type, unlike the
  // scalars in the next test.
  EXPECT_FALSE(f.cutMarks.has_value());
  ASSERT_TRUE(f.eventLoopLag.has_value());
  EXPECT_EQ(f.eventLoopLag->get(), Json::parse(R"({"p95_ms": 3})"));
  ASSERT_TRUE(f.phoneticStats.has_value());
  // An empty map still counts as present here, so presence and emptiness are checked apart.
  EXPECT_TRUE(f.phoneticStats->empty());
  // Of the four audit entries only the two maps are kept; the text and the number are skipped
  // without failing the read.
  EXPECT_EQ(f.spellcheckAudit.size(), 2U);
  EXPECT_FALSE(f.noAutoPunctStats.has_value()) << "only a non-empty map is read";
}

TEST(ReadSessionStatsTest, AScalarOfTheWrongKindFailsTheRead) {
  struct Case {
    const char* payload;
    const char* key;
  };
  // Scalars are stricter than sample lists: 1e300 is merely dropped from a list but fails as a
  // count. 18446744073709551615 is 2^64 - 1, beyond the signed 64-bit range. In the last row the
  // bad value sits one level down.
  const Case cases[] = {
      {R"({"llm_request_count": "3"})", "llm_request_count"},
      {R"({"vad_speech_ms": true})", "vad_speech_ms"},
      {R"({"vad_audio_frames": 1e300})", "vad_audio_frames"},
      {R"({"stt_total_chunks_sent": 18446744073709551615})", "stt_total_chunks_sent"},
      {R"({"estimated_cost_usd": "0.01"})", "estimated_cost_usd"},
      {R"({"raw_stt_text": 5})", "raw_stt_text"},
      {R"({"stt_final_token_lag_ms": [1]})", "stt_final_token_lag_ms"},
      {R"({"no_auto_punct_stats": {"qwen_backend": 1}})", "no_auto_punct_stats"},
  };
  for (const Case& c : cases) {
    const Decoded<SessionStats> stats = readSessionStats(Json::parse(c.payload));
    ASSERT_FALSE(stats.ok()) << c.payload;
    EXPECT_EQ(stats.failure().type, "session.stats");
    // The failure names the top-level key. For the nested qwen_backend the expected key is
    // therefore no_auto_punct_stats, not the inner name.
    EXPECT_EQ(stats.failure().key, c.key);
  }
}

TEST(WriteSessionStatsTest, LeavesOutAbsentMapsAndCountsAndReadsBackEqual) {
  // Fills a few fields of each sort (count, cost, non-ASCII text, map, list, optional latency) and
  // leaves the others out, so one write shows both what appears and what is omitted.
  const Decoded<SessionStats> full = readSessionStats(Json::parse(R"({
      "llm_request_count": 2, "post_edit_requests_timeout": 1, "estimated_cost_usd": 0.0125, "raw_stt_text": "héllo",
      "krisp": {"status": "disabled"}, "pipeline_pressure": {"peak": "ok"}, "spellcheck_audit": [{"ok": true}],
      "stt_first_token_latency_ms": 300, "stt_streaming_lag_ms_samples": [3, 4], "vad_peak_energy_milli": 9,
      "no_auto_punct_stats": {"commits": 2, "by_mode": {"a": 1}}})"));
  ASSERT_TRUE(full.ok()) << full.failure().message();
  const Json written = writeSessionStats(full.value());
  EXPECT_EQ(written["krisp"], Json::parse(R"({"status": "disabled"})"));
  // The record's field is called krispStats, but the key on the wire is krisp; the field's name
  // must not leak into the output.
  EXPECT_FALSE(written.contains("krisp_stats"));
  EXPECT_FALSE(written.contains("event_loop_lag"));
  EXPECT_FALSE(written.contains("stt_ws_handshake_ms"));
  // Its thirteen counts and percentiles, and of the optional keys the one
  // map that holds something.
  EXPECT_EQ(written["no_auto_punct_stats"].size(), 14U);
  EXPECT_EQ(written["no_auto_punct_stats"]["by_mode"], Json::parse(R"({"a": 1})"));
  // Reading the written form back must give an equal record, so an omitted key and an absent value
  // have to mean the same to the reader.
  const Decoded<SessionStats> reread = readSessionStats(written);
  ASSERT_TRUE(reread.ok());
  EXPECT_EQ(reread.value(), full.value());

  const Json bare = writeSessionStats(SessionStats());
  EXPECT_FALSE(bare.contains("krisp"));
  EXPECT_FALSE(bare.contains("no_auto_punct_stats"));
  // An empty list is still written, as [], whereas an absent map has no key at all.
  EXPECT_EQ(bare["spellcheck_audit"], Json::array());
  // Of the 48 keys in kSessionStatsKeyOrder, 13 belong to optional values that a default record
  // lacks: 48 - 13 = 35.
  EXPECT_EQ(bare.size(), 35U);
}

TEST(WriteSessionStatsTest, TheCostAndRawTextFollowTheLastPostEditOutcome) {
  SessionStatsFields f;
  // Sets two optional values, so their keys must show up at their places in the order. That is why
  // neither is in the absent list below.
  f.sttProviderFailover = JsonMap(Json::parse(R"({"to_provider": "b"})"));
  f.sttWsHandshakeMs = 12;
  std::vector<std::string> keys;
  const Json written = writeSessionStats(SessionStats(std::move(f)));
  for (const auto& [key, value] : written.items()) keys.push_back(key);
  std::vector<std::string> expected;
  // The expected keys are the full order minus the optional ones left unset. A new optional key
  // has to be added to this condition as well as to the array, or the comparison fails.
  for (std::string_view key : test::kSessionStatsKeyOrder) {
    const bool absent = key == "krisp" || key == "event_loop_lag" || key == "websocket_audio_ingest" ||
                        key == "pipeline_pressure" || key == "cut_marks" || key == "phonetic_stats" ||
                        key == "structural_command_stats" || key == "stt_first_token_latency_ms" ||
                        key == "stt_first_token_since_speech_ms" || key == "stt_final_token_lag_ms" ||
                        key == "no_auto_punct_stats";
    if (!absent) expected.emplace_back(key);
  }
  // Vectors compare element by element, so a key that is present but out of place fails too.
  EXPECT_EQ(keys, expected);
}

TEST(NoAutoPunctStatsTest, ReadsLenientlyAndWritesTheOptionalKeysOnlyWhenTheyHoldSomething) {
  // Almost everything mistyped is forgiven here: "many" and 1e300 read as 0, a list in place of a
  // map reads as empty, and bad entries inside by_mode and the samples are dropped one at a time.
  const Decoded<NoAutoPunctStats> stats = noAutoPunctStatsFromJson(Json::parse(R"({
      "commits": 3.7, "changed": "many", "by_mode": {"a": 2, "b": "x"}, "by_status": [1],
      "latency_ms_samples": [5, "x", 7.2], "retry_latency_ms_samples": {"a": 1}, "latency_ms_p95": 1e300})"));
  ASSERT_TRUE(stats.ok()) << stats.failure().message();
  const NoAutoPunctStatsFields& f = stats.value().fields();
  EXPECT_EQ(f.commits, 3);
  EXPECT_EQ(f.changed, 0);
  EXPECT_EQ(f.latencyMsP95, 0);
  EXPECT_EQ(f.qwenBackend, U"");
  EXPECT_TRUE(sameValue(f.byMode, Map<Text, std::int64_t>{{U"a", 2}}));
  EXPECT_TRUE(f.byStatus.empty());
  EXPECT_EQ(items(f.latencyMsSamples), (std::vector<std::int64_t>{5, 7}));
  EXPECT_TRUE(f.retryLatencyMsSamples.empty());
  // These five counts are missing from the input; one sum checks that they stay at zero.
  EXPECT_EQ(f.passthrough + f.unavailable + f.retries + f.circuitOpens + f.killSwitchHits, 0);

  const Json written = toJson(stats.value());
  std::vector<std::string> keys;
  for (const auto& item : written.items()) keys.push_back(item.key());
  // The counts and percentiles always; of the text, the six maps and the
  // four sample lists only the non-empty by_mode and latency_ms_samples.
  EXPECT_EQ(keys, (std::vector<std::string>{"commits", "changed", "passthrough", "unavailable", "retries",
                                            "circuit_opens", "kill_switch_hits", "by_mode", "latency_ms_p50",
                                            "latency_ms_p95", "provider_latency_ms_p50", "provider_latency_ms_p95",
                                            "server_overhead_ms_p50", "server_overhead_ms_p95",
                                            "latency_ms_samples"}));
  EXPECT_EQ(written["by_mode"], Json::parse(R"({"a": 2})"));
  EXPECT_EQ(noAutoPunctStatsFromJson(written).value(), stats.value());
  const Json withBackend = toJson(
      noAutoPunctStatsFromJson(Json::parse(R"({"qwen_backend": "q", "by_status": {"ok": 3}})")).value());
  EXPECT_EQ(withBackend["qwen_backend"], "q");
  EXPECT_EQ(withBackend["by_status"], Json::parse(R"({"ok": 3})"));
  // The backend name is the exception to the lenient reading: a number there fails, and the
  // failure carries the inner key because this reader is called directly.
  EXPECT_EQ(noAutoPunctStatsFromJson(Json::parse(R"({"qwen_backend": 1})")).failure().key, "qwen_backend");
}

}  // namespace
}  // namespace app
