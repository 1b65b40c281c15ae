// The end-of-session payloads: the diagnostics keys each source decides,
// the summary's counters, and the turn rows' chunks.
#include "app/telemetry/session_event_payloads.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace app {
namespace {

List<std::int64_t> ms(std::vector<std::int64_t> samples) { return List<std::int64_t>(std::move(samples)); }

// Takes a list of pairs so that a test fixes the entry order, which the dumped payloads and the
// tie between target apps depend on.
template <class V>
Map<Text, V> byName(std::vector<std::pair<Text, V>> entries) {
  return Map<Text, V>(std::move(entries));
}

// Builds the payload from health fields alone, with no speech provider set. Without an identity
// the meditech_extension keys are absent.
base::Json diagnosticsOf(SessionHealthStateFields health,
                         std::optional<MeditechExtensionIdentity> identity = std::nullopt) {
  return sessionDiagnosticsPayload(SessionDiagnostics(SessionDiagnosticsFields{
      .health = SessionHealthState(std::move(health)), .sttProvider = {}, .meditechExtension = std::move(identity)}));
}

TEST(SessionDiagnosticsPayload, ASessionWithoutCommitsStillReportsItsAlwaysKeys) {
  const base::Json payload = diagnosticsOf({});
  EXPECT_EQ(payload["schema_version"], 3);
  EXPECT_EQ(payload["client_source"], "ovelin_dareduziv");
  EXPECT_EQ(payload["commit_count"], 0);
  EXPECT_EQ(payload["total_failures"], 0);
  // These keys are present but null when nothing was measured, so a reader must handle null as
  // well as a number. The second list below holds keys that are left out altogether.
  for (const char* key : {"commit_latency_p50_ms", "commit_latency_p90_ms", "commit_latency_p99_ms",
                          "commit_latency_voice_command_p95_ms", "time_to_start_ms", "duration_ms", "word_count",
                          "bpe_client_latency_p50_ms", "bpe_client_words_per_request", "bpe_client_requests_per_min"}) {
    ASSERT_TRUE(payload.contains(key)) << key;
    EXPECT_TRUE(payload[key].is_null()) << key;
  }
  // With no injected characters the rate is 0.0 rather than null or a division by zero.
  EXPECT_EQ(payload["edit_rate"], 0.0);
  for (const char* key : {"commit_latency_voice_command_hist_ms", "commit_latency_pct_by_category",
                          "commits_by_boundary_kind", "time_to_first_injection_ms", "injection_stage_pct",
                          "spellcheck_total", "voice_command_invocations", "dominant_target_app",
                          "meditech_extension_build", "krisp_status"}) {
    EXPECT_FALSE(payload.contains(key)) << key;
  }
}

TEST(SessionDiagnosticsPayload, LatenciesAreSummarisedPerCategoryStageAndBoundary) {
  SessionHealthStateFields health;
  // The commit count is set on its own and need not match the number of latency samples, of which
  // there are four here.
  health.commitCount = 5;
  health.commitLatencyMsByCategory = Map<CommitCategory, List<std::int64_t>>(
      {{CommitCategory::generalText, ms({10, 20, 30})}, {CommitCategory::voiceCommand, ms({40})}});
  // The part before the bar is the stage and the part after it the path. Histograms stay separate
  // per pair, while the percentages merge both paths into insert: 3, 5 and 90 give a p50 of 5, a
  // p90 of 90 and n of 3.
  health.injectionStageLatencyMs = byName<List<std::int64_t>>({{U"insert|uia", ms({3, 5})}, {U"insert|paste", ms({90})}});
  health.commitsByBoundaryKind = byName<std::int64_t>({{U"hard_pause", 4}, {U"sentence_end", 1}});
  health.commitLatencyMsByBoundaryKind = byName<List<std::int64_t>>({{U"hard_pause", ms({10, 20})}, {U"none", ms({})}});
  health.injectedChars = 300;
  health.changedChars = 100;
  const base::Json payload = diagnosticsOf(std::move(health));

  // The overall figures pool every category. Of 10, 20, 30 and 40 the p50 is 30, the upper of the
  // two middle samples; no average is taken.
  EXPECT_EQ(payload["commit_latency_p50_ms"], 30);
  EXPECT_EQ(payload["commit_latency_p99_ms"], 40);
  EXPECT_EQ(payload["commit_latency_voice_command_p95_ms"], 40);
  EXPECT_EQ(payload["commit_latency_general_text_p95_ms"], 30);
  // A bucket is named by its inclusive upper bound: 10 falls in 10, 20 in 25 and 30 in 50. All
  // twelve buckets are written, the empty ones too.
  EXPECT_EQ(payload["commit_latency_general_text_hist_ms"]["10"], 1);
  EXPECT_EQ(payload["commit_latency_general_text_hist_ms"]["25"], 1);
  EXPECT_EQ(payload["commit_latency_general_text_hist_ms"]["50"], 1);
  EXPECT_EQ(payload["commit_latency_general_text_hist_ms"].size(), 12u);
  // Both 3 and 5 land in bucket 5, since the bound itself belongs to the bucket.
  EXPECT_EQ(payload["injection_insert_uia_hist_ms"]["5"], 2);
  EXPECT_EQ(payload["injection_insert_paste_hist_ms"]["100"], 1);
  // One stage whatever path carried it.
  EXPECT_EQ(payload["injection_stage_pct"].dump(),
            R"({"insert":{"p50":5,"p90":90,"p95":90,"p99":90,"max":90,"n":3}})");
  EXPECT_EQ(payload["commit_latency_pct_by_category"]["voice_command"]["n"], 1);
  EXPECT_EQ(payload["commit_latency_pct_by_category"]["general_text"]["max"], 30);
  // A boundary kind without samples is left out.
  EXPECT_EQ(payload["commit_latency_pct_by_boundary"].size(), 1u);
  EXPECT_EQ(payload["commits_by_boundary_kind"]["hard_pause"], 4);
  // 100 changed of 300 injected characters is 0.333..., rounded to two decimals.
  EXPECT_DOUBLE_EQ(payload["edit_rate"].get<double>(), 0.33);
}

TEST(SessionDiagnosticsPayload, VoiceCommandsCountByActionAndFamily) {
  SessionHealthStateFields health;
  // shoutLoudly stands for an action that belongs to no known family; it is counted under other,
  // not dropped.
  health.voiceCommandInvokedByAction = byName<std::int64_t>({{U"undo", 2}, {U"shoutLoudly", 1}});
  // boldText has a failure but no invocation, which shows that the two maps are joined and neither
  // is treated as the full list.
  health.voiceCommandFailedByAction = byName<std::int64_t>({{U"boldText", 1}});
  const base::Json payload = diagnosticsOf(std::move(health));
  EXPECT_EQ(payload["voice_command_invocations"], 3);
  EXPECT_EQ(payload["voice_command_failures"], 1);
  // One failure over three invocations, as a percentage with two decimals. The failed action adds
  // nothing to the divisor.
  EXPECT_DOUBLE_EQ(payload["voice_command_failure_rate_pct"].get<double>(), 33.33);
  // An action found in just one map still gets both counters, the other being 0. Invoked actions
  // come first, then those that only failed.
  EXPECT_EQ(payload["voice_commands_by_action"].dump(),
            R"({"undo":{"invoked":2,"failed":0},"shoutLoudly":{"invoked":1,"failed":0},)"
            R"("boldText":{"invoked":0,"failed":1}})");
  EXPECT_EQ(payload["voice_commands_by_family"].dump(),
            R"({"clipboard":{"invoked":2,"failed":0},"other":{"invoked":1,"failed":0},)"
            R"("formatting":{"invoked":0,"failed":1}})");
}

// A rate whose divisor is missing or zero is null, while a count of zero over a real duration is a
// true 0.0.
TEST(SessionDiagnosticsPayload, ClientPostEditRatesNeedRequestsAndADuration) {
  struct Case {
    std::int64_t requests;
    std::optional<std::int64_t> durationMs;
    std::optional<std::int64_t> words;
    base::Json perMinute;
    base::Json perRequest;
  };
  // Four requests in 120000 ms are 2.0 a minute, and ten words over four requests are 2.5 each. A
  // duration of 0 or none removes only the rate per minute; no requests removes only the words per
  // request.
  const Case cases[] = {
      {4, 120000, 10, 2.0, 2.5},
      {4, 0, 10, nullptr, 2.5},
      {4, std::nullopt, std::nullopt, nullptr, nullptr},
      {0, 60000, 10, 0.0, nullptr},
  };
  for (const Case& c : cases) {
    SessionHealthStateFields health;
    health.bpeClientRequestCount = c.requests;
    // One failure in four gives 25.0. Without requests the failure rate is 0.0, not null, unlike
    // the words per request.
    health.bpeClientFailedCount = c.requests > 0 ? 1 : 0;
    health.durationMs = c.durationMs;
    health.wordCount = c.words;
    const base::Json payload = diagnosticsOf(std::move(health));
    EXPECT_EQ(payload["bpe_client_requests_per_min"], c.perMinute) << c.requests;
    EXPECT_EQ(payload["bpe_client_words_per_request"], c.perRequest) << c.requests;
    EXPECT_EQ(payload["bpe_client_failure_rate_pct"], c.requests > 0 ? 25.0 : 0.0) << c.requests;
  }
}

TEST(SessionDiagnosticsPayload, HarvestSpellcheckTargetAppsAndTheExtensionComeLastInOrder) {
  SessionHealthStateFields health;
  health.targetAppSamples = byName<std::int64_t>({{U"gedit", 3}, {U"chromium", 5}, {U"xterm", 5}});
  // Error and timeout rates divide by the 4 checks, giving 25 and 50. The apply rate divides
  // corrections by words instead: 3 of 9 is 33.33.
  SpellcheckAuditSummaryFields spell;
  spell.total = 4;
  spell.errors = 1;
  spell.timeouts = 2;
  spell.totalCorrectionsApplied = 3;
  spell.totalWordCount = 9;
  spell.latencyP95Ms = 12.5;
  SessionStatsHarvestFields harvest;
  // One of three requests failed, giving 33.33. No latency samples are set, so the p50 is null and
  // the histogram key is missing.
  harvest.bpeServerRequestCount = 3;
  harvest.bpeServerRequestsFailed = 1;
  harvest.spellcheck = Shared<SpellcheckAuditSummary>::make(SpellcheckAuditSummary(std::move(spell)));
  harvest.krispStatus = U"active";
  harvest.sttWsHandshakeMs = 80;
  health.statsHarvest = SessionStatsHarvest(std::move(harvest));
  MeditechExtensionIdentityFields identity;
  identity.build = U"2.4.1";
  identity.browser = U"chromium";
  // This capability is what turns meditech_extension_releases_on_click_out true; the identity
  // without it further down reads false.
  identity.capabilities = Set<Text>({U"user_input_blur"});
  const base::Json payload = diagnosticsOf(std::move(health), MeditechExtensionIdentity(std::move(identity)));

  EXPECT_DOUBLE_EQ(payload["bpe_server_failure_rate_pct"].get<double>(), 33.33);
  EXPECT_TRUE(payload["bpe_server_latency_p50_ms"].is_null());
  EXPECT_FALSE(payload.contains("bpe_server_latency_hist_ms"));
  EXPECT_FALSE(payload.contains("stt_first_token_latency_ms"));
  EXPECT_EQ(payload["stt_ws_handshake_ms"], 80);
  EXPECT_EQ(payload["krisp_initialized"], true);
  // A default-constructed status still counts as reported: its key stays and krisp_initialized is
  // false. With no status at all the krisp_status key is dropped.
  for (const std::optional<Text>& status : {std::optional<Text>(Text()), std::optional<Text>()}) {
    SessionHealthStateFields quiet;
    SessionStatsHarvestFields reported;
    reported.krispStatus = status;
    quiet.statsHarvest = SessionStatsHarvest(std::move(reported));
    const base::Json noise = diagnosticsOf(std::move(quiet), std::nullopt);
    EXPECT_EQ(noise.contains("krisp_status"), status.has_value());
    if (status) {
      EXPECT_EQ(noise["krisp_status"], "");
      EXPECT_EQ(noise["krisp_initialized"], false);
    }
  }
  EXPECT_EQ(payload["spellcheck_error_rate_pct"], 25.0);
  EXPECT_EQ(payload["spellcheck_timeout_rate_pct"], 50.0);
  EXPECT_DOUBLE_EQ(payload["spellcheck_apply_rate_pct"].get<double>(), 33.33);
  EXPECT_EQ(payload["spellcheck_latency_p95_ms"], 12.5);
  // A tie goes to the application sampled first.
  EXPECT_EQ(payload["dominant_target_app"], "chromium");
  EXPECT_EQ(payload["meditech_extension_build"], "2.4.1");
  EXPECT_EQ(payload["meditech_extension_releases_on_click_out"], true);
  EXPECT_EQ(payload["meditech_extension_browser"], "chromium");
  EXPECT_FALSE(payload.contains("meditech_extension_store"));

  std::vector<std::string> order;
  for (const auto& [key, value] : payload.items()) order.push_back(key);
  // Gives a key's position in the payload, or the length of the list when the key is absent.
  const auto at = [&](const std::string& key) { return std::find(order.begin(), order.end(), key) - order.begin(); };
  // The groups follow one another: client post-edit, server figures, noise filter, spellcheck,
  // target app, extension. A new key has to join its own group to keep this order.
  EXPECT_LT(at("bpe_client_requests_per_min"), at("bpe_server_request_count"));
  EXPECT_LT(at("krisp_initialized"), at("spellcheck_total"));
  EXPECT_LT(at("spellcheck_latency_p95_ms"), at("dominant_target_app"));
  EXPECT_EQ(order.back(), "meditech_extension_browser");
}

TEST(SessionDiagnosticsPayload, AnIdentityWithoutABuildReadsUnknown) {
  MeditechExtensionIdentityFields identity;
  // An identity with no field set is still an identity, so its keys are written with fallback
  // values.
  const base::Json payload = diagnosticsOf({}, MeditechExtensionIdentity(std::move(identity)));
  EXPECT_EQ(payload["meditech_extension_build"], "unknown");
  EXPECT_EQ(payload["meditech_extension_releases_on_click_out"], false);
}

TEST(SessionSummaryPayload, CountersAveragesAndCutMarks) {
  SessionStatsFields stats;
  // A zero in one prompt counter must not hide the other: 0 and 7 give a total of 7.
  stats.llmPromptTokens = 0;
  stats.postEditPromptTokens = 7;
  stats.llmOutputTokens = 9;
  // 1000 ms over 3 answers is reported as the whole number 333. The provider average has no
  // samples and reads 0, not null.
  stats.postEditServerLatencyMsTotal = 1000;
  stats.postEditServerLatencyMsCount = 3;
  // The same drug name is planted here and in the audit entry, so one search of the dumped payload
  // covers both ways it could leak.
  stats.rawSttText = U"Continue lisinopril";
  stats.spellcheckAudit = List<JsonMap>({JsonMap(base::Json{{"input_text", "lisinopril"}, {"status", "ok"}})});
  // Only numbers survive, cut to whole ones: 2.9 becomes 2. The text, the list and the boolean are
  // dropped, and the nested map is filtered by the same rule, keeping period and losing note.
  stats.cutMarks = JsonMap(base::Json::parse(
      R"({"placed": 2.9, "label": "x", "flags": [1], "by_kind": {"period": 3, "note": "y"}, "ok": true})"));
  const base::Json payload = sessionSummaryPayload(19, 1500, SessionStats(std::move(stats)), 2);
  EXPECT_EQ(payload["post_edit_failure_rate_pct"], 0.0);
  EXPECT_EQ(payload["post_edit_server_latency_ms_avg"], 333);
  EXPECT_EQ(payload["post_edit_provider_latency_ms_avg"], 0);
  EXPECT_EQ(payload["total_prompt_tokens"], 7);
  EXPECT_EQ(payload["total_output_tokens"], 9);
  EXPECT_EQ(payload["cut_marks"].dump(), R"({"placed":2,"by_kind":{"period":3}})");
  // Counters only: the recognised text and the audit stay home.
  EXPECT_EQ(payload.dump().find("lisinopril"), std::string::npos);
  // The exact size catches any added field. Adding a counter on purpose means changing this number
  // too.
  EXPECT_EQ(payload.size(), 32u);

  SessionStatsFields failing;
  failing.postEditRequestCount = 4;
  failing.postEditRequestsFailed = 1;
  // One failure in four requests is 25.0, while the session above, with no requests, reads 0.0.
  EXPECT_EQ(sessionSummaryPayload(0, 0, SessionStats(std::move(failing)), 0)["post_edit_failure_rate_pct"], 25.0);
}

TEST(TurnLifecycleChunks, ChunksCloseAtAHundredRowsOrTheByteLimit) {
  // Makes a row of an exact serialised size. Anything under 8 would wrap the unsigned subtraction,
  // so callers pass 8 or more.
  const auto rowOf = [](std::size_t bytes) {
    // {"p":"..."} is 8 bytes around the text.
    return JsonMap(base::Json{{"p", std::string(bytes - 8, 'x')}});
  };
  const auto sizes = [](const std::vector<std::vector<JsonMap>>& chunks) {
    std::vector<std::size_t> out;
    for (const auto& chunk : chunks) out.push_back(chunk.size());
    return out;
  };
  // No rows give no chunks, rather than one empty chunk.
  EXPECT_TRUE(turnLifecycleChunks({}).empty());
  // At 20 bytes a row only the row count matters, so 250 rows split as 100, 100 and 50.
  EXPECT_EQ(sizes(turnLifecycleChunks(std::vector<JsonMap>(250, rowOf(20)))), (std::vector<std::size_t>{100, 100, 50}));
  // Two rows make 120000 bytes and fit; a third would make 180000, so it opens a new chunk.
  EXPECT_EQ(sizes(turnLifecycleChunks(std::vector<JsonMap>(3, rowOf(60000)))), (std::vector<std::size_t>{2, 1}));
  // Exactly at the limit still fits; a row over it travels alone.
  EXPECT_EQ(sizes(turnLifecycleChunks({rowOf(76800), rowOf(76800), rowOf(10)})), (std::vector<std::size_t>{2, 1}));
  // The oversized row is neither dropped nor split. It closes the chunk before it, and the next
  // small row starts another.
  EXPECT_EQ(sizes(turnLifecycleChunks({rowOf(10), rowOf(200000), rowOf(10)})), (std::vector<std::size_t>{1, 1, 1}));
}

}  // namespace
}  // namespace app
