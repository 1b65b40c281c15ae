// The recognition latency telemetry: the journal only in evaluation mode,
// its rows in their key order on a fixed clock, the bounded samples and the
// figures that outlive the writer's close.
#include "corvane/stt/stt_latency_telemetry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "platform/tests/fakes/scoped_env.h"
#include "platform/tests/fakes/temp_dir.h"

namespace corvane {
namespace {

using base::Json;

// A file that is missing or cannot be opened gives an empty list, and a last line without a
// newline still counts.
std::vector<std::string> lines_of(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The journal needs both a recognised switch value and an output folder. " On " is accepted
// despite its case and blanks, while "2" counts as off.
TEST(SttLatencyTelemetry, NoFolderOrFileUnlessEnabledWithAnOutputFolder) {
  struct Case {
    const char* name;
    std::optional<std::string> enabled;
    bool with_dir;
    bool journal;
  };
  const std::vector<Case> cases{
      {"unset", std::nullopt, true, false},      {"zero", "0", true, false},
      {"unrecognised", "2", true, false},        {"enabled without a folder", "1", false, false},
      {"enabled, any case, padded", " On ", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const platform::testing::TempDir temp;
    // Neither level exists yet, so finding the folder afterwards proves that the telemetry created
    // it, parents included.
    const std::filesystem::path folder = temp.path() / "eval" / "run";
    // Set before the telemetry is constructed, because the constructor below is given no options
    // and the settings can come only from the environment.
    platform::env::ScopedEnv env{{"LATENCY_TELEMETRY_ENABLED", c.enabled},
                                 {"EVAL_OUTPUT_DIR", c.with_dir ? std::optional<std::string>(folder.string()) : std::nullopt},
                                 {"EVAL_SHARD_ID", std::nullopt}};
    SttLatencyTelemetry telemetry("s-1", 100);
    telemetry.on_chunk_sent(3200);
    telemetry.on_text_delta(4);
    telemetry.close();
    // The aggregates work either way.
    EXPECT_EQ(telemetry.total_chunks_sent(), 1);
    EXPECT_EQ(telemetry.total_tokens(), 1);
    EXPECT_EQ(std::filesystem::exists(folder), c.journal);
    if (c.journal) {
      const auto lines = lines_of(folder / "s-1__stt_latency.jsonl");
      ASSERT_EQ(lines.size(), 5u);  // start, chunk, first token, delta, end
      EXPECT_EQ(Json::parse(lines.front())["event"], "session_start");
      EXPECT_EQ(Json::parse(lines.back())["event"], "session_end");
    }
  }
}

TEST(SttLatencyTelemetry, RowsInTheirKeyOrderOnAFixedClock) {
  const platform::testing::TempDir temp;
  // The wall clock stands still, while the test moves this monotonic one by hand, so each latency
  // in the rows can be worked out from the steps below.
  double mono = 1000.0;
  SttLatencyTelemetryOptions options;
  options.enabled = true;
  options.output_dir = temp.path().string();
  options.shard_id = "";
  options.wall_ms = [] { return std::int64_t{1700000000000}; };
  options.mono_ms = [&] { return mono; };
  {
    // An earlier run's row stays; this writer's rows follow it.
    std::ofstream earlier(temp.path() / "s-7__stt_latency.jsonl");
    // The enclosing braces close the stream, which puts this row on disk before the telemetry
    // opens the same file.
    earlier << "{\"event\":\"earlier\"}\n";
  }
  SttLatencyTelemetry telemetry("s-7", 100, options);
  telemetry.on_chunk_sent(3200);
  mono = 1100.25;
  telemetry.on_chunk_sent(3200);
  mono = 1150.5;
  // The first token is timed from the first chunk, 1150.5 - 1000, written as 150; the delta is
  // timed from the latest chunk, 1150.5 - 1100.25, written as 50. The negative proxy_ms is left
  // out of the row.
  telemetry.on_text_delta(5, Json{{"upstream_lag_ms", 40}, {"proxy_ms", -1}});
  // The phase whose value is not a number is dropped from the row and the others stay.
  telemetry.on_server_startup(Json{{"startup", {{"auth", 12}, {"setup", "x"}, {"forward", 3}}}, {"loop_stall_max_ms", 7}});
  // Only the first startup report is journalled, so 99 appears nowhere in the expected rows.
  telemetry.on_server_startup(Json{{"startup", {{"auth", 99}}}});
  telemetry.on_provider_word_lag(420, std::nullopt, "end_of_turn");
  // A kind that is not recognised writes no row.
  telemetry.on_provider_word_lag(5, 10, "guessed");
  telemetry.on_upstream_connected(250, 40);
  // Without an open time the row has no ws_open_ms key at all, unlike word_audio_end_ms above,
  // which is written as null.
  telemetry.on_upstream_connected(900);
  telemetry.on_reconnect(2, "3", "stream_closed", "transport", "mid_session", 12.34, 9);
  // The detail is cut to 300 characters, as the expected row shows.
  telemetry.on_terminal_failure("stt_unreachable", "stop_drain", false, 0, "client", std::string(400, 'x'));
  telemetry.on_session_model(std::string("u3-pro"), std::nullopt, true);
  // The compiler turns this escape into the accented letter, whereas in the raw string of the
  // expected row it stays a backslash sequence. The journal therefore has to escape characters
  // outside ASCII.
  telemetry.on_proxy_error("c", "r", "caf\u00e9", Json(true));
  mono = 2000.0;
  telemetry.close();

  const std::vector<std::string> expected{
      R"({"event":"earlier"})",
      R"({"event":"session_start","session_id":"s-7","shard_id":"","stt_chunk_duration_ms":100,"wall_ms":1700000000000,"mono_ms":1000.0})",
      R"({"event":"chunk_send","wall_ms":1700000000000,"mono_ms":1000.0,"chunk_idx":1,"chunk_bytes":3200,"audio_ms_sent_total":100})",
      R"({"event":"chunk_send","wall_ms":1700000000000,"mono_ms":1100.25,"chunk_idx":2,"chunk_bytes":3200,"audio_ms_sent_total":200})",
      R"({"event":"first_token","wall_ms":1700000000000,"mono_ms":1150.5,"first_token_latency_ms":150,"audio_ms_sent_at_first_token":200,"stt_chunk_duration_ms":100})",
      R"({"event":"text_delta","wall_ms":1700000000000,"mono_ms":1150.5,"token_idx":1,"text_len":5,"since_last_chunk_send_ms":50,"audio_ms_sent_total":200,"provider_lag_ms":40})",
      R"({"event":"server_startup","wall_ms":1700000000000,"mono_ms":1150.5,"phases_ms":{"auth":12,"forward":3},"loop_stall_max_ms":7})",
      R"({"event":"word_lag","wall_ms":1700000000000,"mono_ms":1150.5,"word_lag_ms":420,"word_audio_end_ms":null,"kind":"end_of_turn","audio_ms_sent_total":200})",
      R"({"event":"ws_handshake","wall_ms":1700000000000,"mono_ms":1150.5,"ws_handshake_ms":250,"ws_open_ms":40})",
      R"({"event":"ws_handshake","wall_ms":1700000000000,"mono_ms":1150.5,"ws_handshake_ms":250})",
      R"({"event":"reconnect","wall_ms":1700000000000,"mono_ms":1150.5,"attempt":2,"cap":"3","reason":"stream_closed","source":"transport","phase":"mid_session","uptime_s":12.3,"tokens":9})",
      R"({"event":"terminal_failure","wall_ms":1700000000000,"mono_ms":1150.5,"code":"stt_unreachable","reason":"stop_drain","retryable":false,"attempts":0,"source":"client","detail":")" +
          std::string(300, 'x') + R"("})",
      R"({"event":"stt_session_model","wall_ms":1700000000000,"mono_ms":1150.5,"speech_model":"u3-pro","medical_mode":null,"announced":true})",
      R"({"event":"proxy_error","wall_ms":1700000000000,"mono_ms":1150.5,"code":"c","reason":"r","message":"caf\u00e9","retryable":true,"source":"backend"})",
      R"({"event":"session_end","wall_ms":1700000000000,"mono_ms":2000.0,"total_chunks_sent":2,"total_tokens":1,"audio_ms_sent_total":200})",
  };
  // Whole lines are compared as text, so key order and number format count as well: 1000.0 keeps
  // its decimal and the cap "3" stays a string.
  EXPECT_EQ(lines_of(temp.path() / "s-7__stt_latency.jsonl"), expected);
}

TEST(SttLatencyTelemetry, SamplesAreCappedAndTheFiguresOutliveTheClose) {
  double mono = 0.0;
  SttLatencyTelemetryOptions options;
  // Without a journal the counters and samples still have to work, and this test reads nothing
  // else.
  options.enabled = false;
  options.mono_ms = [&] { return mono; };
  SttLatencyTelemetry telemetry("", 50, options);
  // No frame sent yet: no lag to measure.
  telemetry.on_text_delta(3);
  EXPECT_EQ(telemetry.last_text_delta_lag_ms(), std::nullopt);
  EXPECT_EQ(telemetry.first_token_latency_ms(), std::nullopt);
  telemetry.on_chunk_sent(1600);
  // Goes three steps past the cap. The clock is one ahead of i, so the lags run 1, 2, 3 and so on,
  // and the last one kept equals the cap itself.
  for (std::size_t i = 0; i < STREAMING_LAG_SAMPLES_CAP + 3; ++i) {
    mono += 1.0;
    telemetry.on_text_delta(1);
    telemetry.on_provider_word_lag(static_cast<std::int64_t>(i), std::nullopt, "partial");
  }
  const std::vector<std::int64_t> samples = telemetry.streaming_lag_ms_samples();
  ASSERT_EQ(samples.size(), STREAMING_LAG_SAMPLES_CAP);
  EXPECT_EQ(samples.front(), 1);  // the earliest are kept
  EXPECT_EQ(samples.back(), static_cast<std::int64_t>(STREAMING_LAG_SAMPLES_CAP));
  // The cap holds for the list of each kind, and a kind that was never reported gives an empty
  // list.
  EXPECT_EQ(telemetry.word_lag_ms_samples("partial").size(), STREAMING_LAG_SAMPLES_CAP);
  EXPECT_TRUE(telemetry.word_lag_ms_samples("end_of_turn").empty());
  // The chunk went out at 0 and the next delta came at 1. The delta before any chunk did not use
  // up the first-token measurement.
  EXPECT_EQ(telemetry.first_token_latency_ms(), 1);
  telemetry.on_upstream_connected(321);
  telemetry.close();
  // After close() further events change nothing: the figures below still show one chunk and 50 ms.
  // A second close() is accepted too.
  telemetry.on_chunk_sent(1600);
  telemetry.on_text_delta(1);
  telemetry.close();
  const SttLatencyFigures figures = telemetry.figures();
  EXPECT_EQ(figures.total_chunks_sent, 1);
  EXPECT_EQ(figures.audio_ms_sent_total, 50.0);
  EXPECT_EQ(figures.first_token_latency_ms, 1.0);
  // The latest lag is kept apart from the capped samples, so it follows the last delta before the
  // close, three past the cap.
  EXPECT_EQ(figures.last_text_delta_lag_ms, static_cast<double>(STREAMING_LAG_SAMPLES_CAP + 3));
  EXPECT_EQ(figures.ws_handshake_ms, 321.0);
  EXPECT_EQ(figures.streaming_lag_ms_samples.size(), STREAMING_LAG_SAMPLES_CAP);
  EXPECT_FALSE(telemetry.enabled());
}

}  // namespace
}  // namespace corvane
