#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/json.h"
#include "base/log.h"
#include "corvane/audio/mic_primer.h"
#include "corvane/audio/ring_buffer.h"
#include "corvane/tests/fakes/engine_fakes.h"

namespace corvane::audio {
namespace {

using test::MicScript;

struct PrimerFixture : testing::Test {
  base::Json prime() { return MicCapturePrimer(mic, ring).prime(); }
  static base::Json result(bool success, bool warm_resume, bool already_running) {
    base::Json json = base::Json::object();
    json["success"] = success;
    json["warm_resume"] = warm_resume;
    json["already_running"] = already_running;
    return json;
  }
  base::log::Capture log;
  AudioRingBuffer ring;
  std::shared_ptr<MicScript> script = std::make_shared<MicScript>();
  test::ScriptedMic mic{script, ring};
};

// Capture that runs after the call is reported as resumed, whether a held
// stream resumed or the microphone opened cold.
TEST_F(PrimerFixture, CaptureRunningAfterThePrimeIsAWarmResume) {
  const struct {
    const char* name;
    bool held;
    MicScript::Open open;
    base::Json expected;
    const char* line;
  } cases[] = {
      {"held stream", true, MicScript::Open::ok, result(true, true, false),
       "mic_prime_capture ok running=True warm_held=False"},
      {"cold open", false, MicScript::Open::ok, result(true, true, false),
       "mic_prime_capture ok running=True warm_held=False"},
      {"nothing runs", false, MicScript::Open::dead, result(false, false, false),
       "mic_prime_capture ok running=False warm_held=False"},
  };
  for (const auto& c : cases) {
    script->running = false;
    script->warm_held = c.held;
    script->open = c.open;
    const std::int64_t generation = ring.generation();
    EXPECT_EQ(prime(), c.expected) << c.name;
    EXPECT_EQ(ring.generation(), generation + 1) << c.name;
    EXPECT_EQ(log.messages("corvane.audio.capture_primer").back(), c.line) << c.name;
  }
}

TEST_F(PrimerFixture, ASecondPrimeFindsCaptureRunningAndLeavesTheRingAlone) {
  EXPECT_EQ(prime(), result(true, true, false));
  const std::int64_t generation = ring.generation();
  EXPECT_EQ(prime(), result(true, false, true));
  EXPECT_EQ(ring.generation(), generation);
  EXPECT_EQ(script->starts, 1);
  EXPECT_EQ(log.messages("corvane.audio.capture_primer").back(), "mic_prime_capture skipped reason=already_running");
}

TEST_F(PrimerFixture, AFailedStartReachesTheCallerAfterTheReset) {
  script->open = MicScript::Open::fail;
  const std::int64_t generation = ring.generation();
  EXPECT_THROW(prime(), std::runtime_error);
  EXPECT_EQ(ring.generation(), generation + 1);
}

}  // namespace
}  // namespace corvane::audio
