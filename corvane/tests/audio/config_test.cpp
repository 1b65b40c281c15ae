// The capture knobs as the environment sets them, and the load-time lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/log.h"
#include "corvane/audio/config.h"
#include "platform/tests/fakes/fake_environment.h"

namespace corvane::audio {
namespace {

// Loads the capture settings from a fake environment, then checks the returned AudioConfig and the
// log lines written during the load. Each call to with() builds its own environment, so no
// variable carries over between cases. The tests run from defaults through repaired values and
// derived chunk sizes to text, switches and logging. A log Capture has to exist before with()
// runs, or the load's lines are missed.
AudioConfig with(const platform::env::Snapshot& vars) {
  const platform::env::FakeEnvironment env(vars);
  return load_audio_config(env);
}

TEST(AudioConfig, NoKnobSetGivesTheDefaultsAndNoLines) {
  base::log::Capture capture;
  EXPECT_EQ(with({}), AudioConfig{});
  const AudioConfig defaults;
  // Comparing with AudioConfig{} would still pass if both sides changed together, so the sizes are
  // pinned too: 0.05 s * 16000 Hz = 800 samples.
  EXPECT_EQ(defaults.stt_source_samples, 800);
  EXPECT_EQ(defaults.stt_chunk_samples, 800);
  EXPECT_TRUE(capture.messages("corvane.audio.config").empty());
}

TEST(AudioConfig, KnobsAreClampedAndCheckedAgainstTheirAllowedValues) {
  struct Case {
    const char* name;
    std::string value;
    std::int64_t AudioConfig::*field;
    std::int64_t expected;
  };
  // Numbers outside the range move to its nearest end (96000 to 48000, 4000 to 8000). 12000 lies
  // inside the range but is no allowed rate, and it comes out as 16000, just as unparsable text
  // does.
  const std::vector<Case> cases = {
      {"STT_SAMPLE_RATE_HZ", "12000", &AudioConfig::stt_sample_rate_hz, 16000},
      {"STT_SAMPLE_RATE_HZ", "96000", &AudioConfig::stt_sample_rate_hz, 48000},
      {"STT_SAMPLE_RATE_HZ", "4000", &AudioConfig::stt_sample_rate_hz, 8000},
      {"STT_SAMPLE_RATE_HZ", "fast", &AudioConfig::stt_sample_rate_hz, 16000},
      {"STT_SAMPLE_RATE_HZ", " 22050 ", &AudioConfig::stt_sample_rate_hz, 22050},
      {"STT_CHUNK_DURATION_MS", "20", &AudioConfig::stt_chunk_duration_ms, 50},
      {"STT_CHUNK_DURATION_MS", "1000", &AudioConfig::stt_chunk_duration_ms, 480},
      {"AUDIO_CAPTURE_RATE", "-5", &AudioConfig::audio_capture_rate, 0},
      {"AUDIO_CAPTURE_RATE", "250000", &AudioConfig::audio_capture_rate, 192000},
  };
  for (const Case& c : cases) EXPECT_EQ(with({{c.name, c.value}}).*c.field, c.expected) << c.name << "=" << c.value;
}

TEST(AudioConfig, ChunkSizesFollowTheDoublePrecisionProduct) {
  struct Case {
    std::string duration_ms, rate_hz;
    std::int64_t source, wire;
  };
  // Milliseconds become seconds before the multiplication and the fraction is cut: 71 ms at 48000
  // Hz is exactly 3408, but 0.071 * 48000 falls just short in double and gives 3407. The source
  // size is counted at 16 kHz whatever the wire rate, so 50 ms stays 800 beside 1102.
  const std::vector<Case> cases = {{"480", "16000", 7680, 7680},
                                   {"100", "16000", 1600, 1600},
                                   {"50", "22050", 800, 1102},
                                   {"71", "48000", 1136, 3407},
                                   {"350", "44100", 5600, 15434}};
  for (const Case& c : cases) {
    const AudioConfig config = with({{"STT_CHUNK_DURATION_MS", c.duration_ms}, {"STT_SAMPLE_RATE_HZ", c.rate_hz}});
    EXPECT_EQ(config.stt_source_samples, c.source) << c.duration_ms << " ms";
    EXPECT_EQ(config.stt_chunk_samples, c.wire) << c.duration_ms << " ms at " << c.rate_hz;
  }
}

TEST(AudioConfig, TextAndSwitchKnobs) {
  EXPECT_EQ(with({{"AUDIO_HOST_API", "  WASAPI \t"}}).audio_host_api, "wasapi");
  EXPECT_EQ(with({{"AUDIO_LATENCY", " HIGH "}}).audio_latency, "high");
  EXPECT_TRUE(with({{"AUDIO_WASAPI_EXCLUSIVE", "yes"}}).audio_wasapi_exclusive);
  EXPECT_FALSE(with({{"AUDIO_WASAPI_EXCLUSIVE", "maybe"}}).audio_wasapi_exclusive);
  EXPECT_FALSE(with({{"AUDIO_DITHER_OFF", "off"}}).audio_dither_off);
  EXPECT_TRUE(with({{"AUDIO_DITHER_OFF", ""}}).audio_dither_off);
}

TEST(AudioConfig, OverriddenChunkDurationAndFixedCaptureRateAreLogged) {
  struct Case {
    platform::env::Snapshot vars;
    std::vector<std::string> lines;
  };
  // The logged duration is the clamped one (1000 shows as 480), and 20 ends at the default 50, so
  // it logs nothing. A capture rate equal to the 16000 Hz target needs no resampling line.
  const std::vector<Case> cases = {
      {{{"STT_CHUNK_DURATION_MS", "1000"}},
       {"STT chunk duration overridden via env: 480 ms (7680 source samples @ 16kHz)"}},
      {{{"STT_CHUNK_DURATION_MS", "100"}},
       {"STT chunk duration overridden via env: 100 ms (1600 source samples @ 16kHz)"}},
      {{{"STT_CHUNK_DURATION_MS", "20"}}, {}},
      {{{"AUDIO_CAPTURE_RATE", "48000"}}, {"Audio resampling enabled: 48000 Hz \u2192 16000 Hz (poly up=1 down=3)"}},
      {{{"AUDIO_CAPTURE_RATE", "0"}}, {}},
      {{{"AUDIO_CAPTURE_RATE", "16000"}}, {}},
  };
  for (const Case& c : cases) {
    base::log::Capture capture;
    with(c.vars);
    // The message reads the first variable, so each case must set at least one.
    EXPECT_EQ(capture.messages("corvane.audio.config"), c.lines) << c.vars.begin()->first << "=" << c.vars.begin()->second;
  }
}

}  // namespace
}  // namespace corvane::audio
