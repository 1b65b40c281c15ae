/*
 * Drives the audio feed and its pressure probe with in-memory fakes and checks what comes out at
 * the far side. PCM chunks pass through measure_amplitude and AmplitudeMeter to the recorder and
 * the amplitude hook, while phone frames pass to the ingest when the hooks allow it. The probe
 * tests poll lambda sources through one CounterDeltas, which carries the previous counter values
 * from sample to sample, so the order of the samples matters. The last test turns pressure
 * transitions into log lines and emitted events.
 */
#include "corvane/session/audio_feed.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/log.h"
#include "corvane/tests/fakes/stop_fakes.h"

namespace corvane {
namespace {

using base::Json;

// With every sample equal, rms and peak are the same number, so a case needs only one expected
// value for both.
std::vector<std::int16_t> constant_chunk(std::int16_t value, std::size_t size = 512) {
  return std::vector<std::int16_t>(size, value);
}

TEST(Amplitude, ScalesAndCapsTheLevel) {
  struct Case {
    std::vector<std::int16_t> chunk;
    double gain;
    double rms;
    double peak;
  };
  // The level is a sample over 32768, times the gain, capped at 1.0. For 3277 that is 0.100006 *
  // 2.5 = 0.250015, within the 1e-4 tolerance. The lone -32768 among four samples gives an rms of
  // sqrt(1/4) = 0.5, which the gain takes to 1.25 before the cap; its magnitude does not fit in an
  // int16. The empty chunk must read as zero rather than divide by its size.
  const std::array<Case, 5> cases = {{
      {constant_chunk(0), 2.5, 0.0, 0.0},
      {{-32768, 0, 0, 0}, 2.5, 1.0, 1.0},            // rms 0.5 and peak 1.0, both capped
      {constant_chunk(13107), 2.5, 1.0, 1.0},        // a raw rms of 0.4 shows as full scale
      {constant_chunk(3277), 2.5, 0.25002, 0.25002},
      {{}, 2.5, 0.0, 0.0},
  }};
  for (const Case& c : cases) {
    const AmplitudeReading reading = measure_amplitude(c.chunk, c.gain);
    EXPECT_NEAR(reading.rms, c.rms, 1e-4);
    EXPECT_NEAR(reading.peak, c.peak, 1e-4);
  }
}

TEST(Amplitude, OneReadingPerThreeChunksCarriedAcrossSessions) {
  AmplitudeMeter meter;
  const auto chunk = constant_chunk(100);
  int readings = 0;
  // The meter answers on chunks 3, 6 and so on up to 30, which leaves its count at a boundary.
  // That is why the next two calls give nothing and the third gives a reading.
  for (int i = 0; i < 30; ++i) readings += meter.on_chunk(chunk) ? 1 : 0;
  EXPECT_EQ(readings, 10);
  EXPECT_FALSE(meter.on_chunk(chunk));
  EXPECT_FALSE(meter.on_chunk(chunk));
  EXPECT_TRUE(meter.on_chunk(chunk));
}

// Stands in for the phone ingest. Depth and capacity are fixed, while running and dropped are
// plain fields a test changes between samples.
class FakeIngest : public PhoneAudioIngestView {
 public:
  bool submit(std::span<const std::uint8_t> frame) override {
    // Only the length is kept: the span is a view of the caller's bytes and may not outlive the
    // call.
    frames.push_back(frame.size());
    return true;
  }
  bool is_running() const override { return running; }
  std::int64_t queue_depth() const override { return 3; }
  std::int64_t queue_capacity() const override { return 64; }
  std::int64_t dropped_chunks() const override { return dropped; }
  std::vector<std::size_t> frames;
  bool running = true;
  std::int64_t dropped = 0;
};

// Wires a feed to fakes that live in the same object. The hooks hold pointers to these members and
// to the fixture itself, so it must stay at one address while the feed is in use. The feed is
// declared last and is therefore destroyed before anything it points to.
struct FeedFixture {
  FeedFixture() {
    AudioFeed::Hooks hooks;
    hooks.recorder = &recording;
    hooks.ingest = &ingest;
    // The hooks read the fields at the time of the call, so a test can switch phone or running
    // after the feed is built.
    hooks.use_websocket_audio = [this] { return phone; };
    hooks.pipeline_running = [this] { return running; };
    hooks.submit_amplitude = [this](double rms, double peak) { submitted.push_back({rms, peak}); };
    feed = std::make_unique<AudioFeed>(hooks);
  }
  test::FakeRecording recording;
  FakeIngest ingest;
  bool phone = true;
  bool running = true;
  std::vector<AmplitudeReading> submitted;
  std::unique_ptr<AudioFeed> feed;
};

TEST(AudioFeed, EveryChunkIsRecordedAndEveryThirdIsMetered) {
  FeedFixture f;
  const auto chunk = constant_chunk(0);
  for (int i = 0; i < 6; ++i) f.feed->on_audio_chunk(chunk);
  EXPECT_EQ(f.recording.written.size(), 6u);
  // Six chunks give two readings, on the third and the sixth; silence is submitted as a zero
  // reading, not skipped.
  EXPECT_EQ(f.submitted, (std::vector<AmplitudeReading>{{0.0, 0.0}, {0.0, 0.0}}));
  const std::vector<std::int16_t> raw(441, 5);
  f.feed->on_raw_audio(raw, 44100);
  EXPECT_EQ(f.recording.raw_written, (std::vector<std::pair<std::size_t, std::int64_t>>{{441, 44100}}));
  // The recorder's own flag stops both the processed and the raw path, so the counts below stay at
  // 6 and 1.
  f.recording.recording = false;
  f.feed->on_audio_chunk(chunk);
  f.feed->on_raw_audio(raw, 44100);
  EXPECT_EQ(f.recording.written.size(), 6u);
  EXPECT_EQ(f.recording.raw_written.size(), 1u);
}

TEST(AudioFeed, PhoneFramesReachTheIngestOnlyDuringAPhoneSession) {
  struct Case {
    bool phone;
    bool running;
    bool delivered;
  };
  const std::array<Case, 4> cases = {{{true, true, true}, {true, false, false}, {false, true, false}, {false, false, false}}};
  for (const Case& c : cases) {
    // A fresh fixture per case starts the frame count at zero.
    FeedFixture f;
    f.phone = c.phone;
    f.running = c.running;
    const std::vector<std::uint8_t> frame(640, 1);
    base::log::Capture capture;
    f.feed->on_websocket_audio_bytes(frame);
    EXPECT_EQ(f.ingest.frames.size(), c.delivered ? 1u : 0u);
    // A frame that is turned away leaves no log line either, in any of the four combinations.
    EXPECT_TRUE(capture.messages().empty());
  }
}

TEST(PressureProbe, ReadsEveryActiveStage) {
  FakeIngest ingest;
  ingest.dropped = 7;
  std::int64_t dropped_ms = 480;
  std::optional<JsonValue> krisp = JsonValue(Json{{"process_ms_avg", 1.25}, {"frame_duration_ms", 10}});
  PressureProbeSources sources;
  sources.loop_lag_p95_ms = [] { return 12.34; };
  sources.stt_backlog_seconds = [] { return 0.456; };
  // Captured by reference, as krisp is below, so that changing the local between samples moves the
  // source.
  sources.stt_dropped_ms_total = [&] { return dropped_ms; };
  sources.vad_latency_p95_ms = [] { return std::optional<double>(3.26); };
  sources.active_krisp_stats = [&] { return krisp; };
  CounterDeltas deltas;

  const PressureSample first = sample_pipeline_pressure(sources, &ingest, deltas);
  EXPECT_EQ(first.stt_dropped_ms_delta, 0);  // the first tick after a reset
  EXPECT_EQ(first.ingest_dropped_delta, 0);
  EXPECT_EQ(first.ingest_queue_depth, 3);
  EXPECT_EQ(first.ingest_queue_capacity, 64);
  EXPECT_EQ(first.krisp_process_ms_avg, 1.25);
  EXPECT_EQ(first.krisp_frame_ms, 10.0);

  // The second sample reports only the growth since the first: 512 - 480 = 32 ms and 9 - 7 = 2
  // chunks.
  dropped_ms = 512;
  ingest.dropped = 9;
  const PressureSample second = sample_pipeline_pressure(sources, &ingest, deltas);
  EXPECT_EQ(second.stt_dropped_ms_delta, 32);
  EXPECT_EQ(second.ingest_dropped_delta, 2);
  // The metrics are rounded for display: 12.34 to 12.3, 0.456 to 0.46 and 3.26 to 3.3. The whole
  // object is compared, so it also shows that queue capacity and frame length are left out.
  EXPECT_EQ(as_metrics(second), (Json{{"loop_lag_p95_ms", 12.3},
                                      {"stt_backlog_s", 0.46},
                                      {"stt_dropped_ms_delta", 32},
                                      {"ingest_queue_depth", 3},
                                      {"ingest_dropped_delta", 2},
                                      {"vad_latency_p95_ms", 3.3},
                                      {"krisp_process_ms_avg", 1.25}}));

  // Local microphone, noise cancellation off, no inference yet.
  ingest.running = false;
  // Stats without a frame duration give a frame length of 0.0, which differs from the empty value
  // that follows when there are no stats at all.
  krisp = JsonValue(Json{{"process_ms_avg", 1.0}});
  const PressureSample no_frame = sample_pipeline_pressure(sources, &ingest, deltas);
  EXPECT_EQ(no_frame.krisp_frame_ms, 0.0);
  krisp.reset();
  sources.vad_latency_p95_ms = [] { return std::optional<double>(); };
  const PressureSample local = sample_pipeline_pressure(sources, &ingest, deltas);
  // Once the ingest is not running its three fields are empty, although the fake still returns a
  // depth of 3. A stage that is off is thereby told apart from one that reads zero.
  EXPECT_FALSE(local.ingest_queue_depth);
  EXPECT_FALSE(local.ingest_queue_capacity);
  EXPECT_FALSE(local.ingest_dropped_delta);
  EXPECT_FALSE(local.krisp_process_ms_avg);
  EXPECT_FALSE(local.krisp_frame_ms);
  EXPECT_FALSE(local.vad_latency_p95_ms);
  EXPECT_TRUE(as_metrics(local)["ingest_queue_depth"].is_null());
}

TEST(PressureProbe, CounterDeltasNeverGoBelowZero) {
  CounterDeltas deltas;
  EXPECT_EQ(deltas.delta("k", 10), 0);
  // A fall gives 0 and also moves the baseline to 4, so the next value gives 6 - 4 = 2. Against
  // the old baseline of 10 it would give 0.
  EXPECT_EQ(deltas.delta("k", 4), 0);  // a counter reset elsewhere
  EXPECT_EQ(deltas.delta("k", 6), 2);
  deltas.reset();
  // After the reset, 100 is a first sight of the key again and gives 0, not 94.
  EXPECT_EQ(deltas.delta("k", 100), 0);
}

TEST(PressureTransition, IsLoggedAtItsLevelAndSent) {
  struct Sent {
    std::string state;
    std::vector<std::string> reasons;
    Json metrics;
    std::int64_t at_ms = 0;
  };
  std::vector<Sent> sent;
  const EmitPipelinePressure emit = [&](std::string_view state, const std::vector<std::string>& reasons,
                                        const Json& metrics, std::int64_t at_ms) {
    // The state arrives as a view, so it is copied into a string before it is stored.
    sent.push_back({std::string(state), reasons, metrics, at_ms});
  };
  base::log::Capture capture;
  report_pressure_transition({1500, "degraded", {"loop_lag_p95_ms=120.0", "stt_backlog_s=1.50"}}, {}, "s_1", emit);
  report_pressure_transition({4200, "ok", {}}, {}, "s_1", emit);
  const auto records = capture.records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].level, base::log::Level::warning);
  EXPECT_EQ(records[0].message,
            "Pipeline pressure DEGRADED: loop_lag_p95_ms=120.0; stt_backlog_s=1.50 (session_id=s_1, t+1500ms)");
  EXPECT_EQ(records[1].level, base::log::Level::info);
  EXPECT_EQ(records[1].message, "Pipeline pressure OK: all stages within budget (session_id=s_1, t+4200ms)");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].state, "degraded");
  EXPECT_EQ(sent[0].reasons.size(), 2u);
  EXPECT_EQ(sent[0].at_ms, 1500);
  EXPECT_TRUE(sent[1].reasons.empty());
  // The sample passed in is a default one, and the metrics still carry the key.
  EXPECT_TRUE(sent[1].metrics.contains("loop_lag_p95_ms"));
}

}  // namespace
}  // namespace corvane
