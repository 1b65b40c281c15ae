#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/json.h"
#include "base/log.h"
#include "corvane/audio/mic_primer.h"
#include "corvane/audio/ring_buffer.h"

namespace corvane::audio {
namespace {

// A capture whose start resumes its hold when it has one, opens cold when
// `opens` allows, and otherwise throws.
struct ScriptedCapture final : PrimeableCapture {
  bool is_running() const override { return running; }
  bool is_warm_held() const override { return held; }
  CaptureStartKind start_capture() override {
    ++starts;
    if (held) {
      held = false;
      running = true;
      return CaptureStartKind::warm_resume;
    }
    if (fails) throw std::runtime_error("Rate ladder exhausted");
    running = opens;
    return CaptureStartKind::cold_open;
  }
  bool running = false;
  bool held = false;
  bool opens = true;
  bool fails = false;
  int starts = 0;
};

struct PrimerFixture : testing::Test {
  base::Json prime() { return MicCapturePrimer(capture, ring).prime(); }
  static base::Json result(bool success, bool warm_resume, bool already_running) {
    base::Json json = base::Json::object();
    json["success"] = success;
    json["warm_resume"] = warm_resume;
    json["already_running"] = already_running;
    return json;
  }
  base::log::Capture log;
  ScriptedCapture capture;
  AudioRingBuffer ring;
};

TEST_F(PrimerFixture, AWarmResumeIsReportedOnlyWhenAHeldStreamResumed) {
  const struct {
    const char* name;
    bool held;
    bool opens;
    base::Json expected;
  } cases[] = {
      {"held stream", true, true, result(true, true, false)},
      {"cold open", false, true, result(true, false, false)},
      {"nothing runs", false, false, result(false, false, false)},
  };
  for (const auto& c : cases) {
    capture = ScriptedCapture{};
    capture.held = c.held;
    capture.opens = c.opens;
    const std::int64_t generation = ring.generation();
    EXPECT_EQ(prime(), c.expected) << c.name;
    EXPECT_EQ(ring.generation(), generation + 1) << c.name;
  }
  EXPECT_EQ(log.messages("corvane.audio.capture_primer").back(), "mic_prime_capture ok running=False warm_held=False");
}

TEST_F(PrimerFixture, ASecondPrimeFindsCaptureRunningAndLeavesTheRingAlone) {
  EXPECT_EQ(prime(), result(true, false, false));
  const std::int64_t generation = ring.generation();
  EXPECT_EQ(prime(), result(true, false, true));
  EXPECT_EQ(ring.generation(), generation);
  EXPECT_EQ(capture.starts, 1);
  EXPECT_EQ(log.messages("corvane.audio.capture_primer").back(), "mic_prime_capture skipped reason=already_running");
}

TEST_F(PrimerFixture, AFailedStartReachesTheCallerAfterTheReset) {
  capture.fails = true;
  const std::int64_t generation = ring.generation();
  EXPECT_THROW(prime(), std::runtime_error);
  EXPECT_EQ(ring.generation(), generation + 1);
}

}  // namespace
}  // namespace corvane::audio
