/*
 * Tests the decision whether a newly opened stream really delivers sound, mostly on a scripted
 * clock so that deadlines are met exactly. Blocks enter through CaptureCallback, which buffers
 * them in a shared LiveValidationState. validate_live_stream_health waits, judges that buffer, and
 * on acceptance the blocks are replayed through the conditioner into the sink; later blocks go
 * straight there. A rejected stream leaves the sink empty. The last tests cover the exclusive
 * probe, which opens its own stream, collects for 200 ms and judges the peak.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/json.h"
#include "base/log.h"
#include "corvane/audio/capture_chain.h"
#include "corvane/audio/stream_setup.h"
#include "corvane/audio/stream_validation.h"
#include "corvane/tests/fakes/capture_fakes.h"

namespace corvane::audio {
namespace {

namespace pa = platform::portaudio;
using test::ScriptedValidationClock;
using test::StreamingFakePortAudio;

// Constant samples make peak and rms equal for the levels used here, which the probe messages
// further down rely on.
PcmBlock filled(std::size_t samples, std::int16_t value) { return PcmBlock(samples, value); }

// A block whose energy is exactly `energy` (constant samples).
PcmBlock at_energy(double energy) { return filled(512, static_cast<std::int16_t>(energy * 32768.0)); }

TEST(AssessLiveStreamHealth, DecidesInOrderAndHoldsBackUndecidedCasesUntilAllowed) {
  const PcmBlock sound = filled(512, 100);
  // The last argument of the call tells whether an undecided case must be settled: strict holds
  // the result without it, allowed the result with it. Raw blocks and energies are separate
  // inputs, so one sounding block can go with three energies; fewer than three energies leave the
  // case open. A flat signal is rejected only when its mean is above 0.01, so a mean of exactly
  // 0.01 passes.
  const struct {
    const char* name;
    std::vector<PcmBlock> raw;
    std::vector<double> energies;
    StreamHealthDecision strict;
    StreamHealthDecision allowed;
  } cases[] = {
      {"no blocks", {}, {}, StreamHealthDecision::need_more, StreamHealthDecision::zero_callbacks},
      {"all zeros", {filled(512, 0), filled(512, 0), filled(512, 0)}, {0, 0, 0}, StreamHealthDecision::need_more,
       StreamHealthDecision::all_zeros},
      {"two energies", {sound, sound}, {0.2, 0.3}, StreamHealthDecision::need_more, StreamHealthDecision::pass},
      {"flat and loud", {sound}, {0.02, 0.02, 0.02}, StreamHealthDecision::low_cv, StreamHealthDecision::low_cv},
      {"flat and quiet", {sound}, {0.005, 0.005, 0.005}, StreamHealthDecision::pass, StreamHealthDecision::pass},
      {"mean at the floor", {sound}, {0.01, 0.01, 0.01}, StreamHealthDecision::pass, StreamHealthDecision::pass},
      // Either side of a cv of 0.05 (mean 0.6 and 0.4).
      {"cv just above the minimum", {sound}, {0.63, 0.57, 0.63, 0.57}, StreamHealthDecision::pass,
       StreamHealthDecision::pass},
      {"cv just below the minimum", {sound}, {0.42, 0.38, 0.42, 0.38}, StreamHealthDecision::low_cv,
       StreamHealthDecision::low_cv},
      {"varied", {sound}, {0.02, 0.2, 0.05}, StreamHealthDecision::pass, StreamHealthDecision::pass},
  };
  // Both cv cases come to 0.05 on paper, 0.03 / 0.6 and 0.02 / 0.4, and rounding in double puts
  // them on either side. The deviation divides by the number of energies: dividing by one less
  // would give about 0.058 for both, and the second case would no longer be low_cv.
  for (const auto& c : cases) {
    EXPECT_EQ(assess_live_stream_health(c.raw, c.energies, false), c.strict) << c.name;
    EXPECT_EQ(assess_live_stream_health(c.raw, c.energies, true), c.allowed) << c.name;
  }
}

// A validating stream: its capture callback buffering into the state, blocks
// scheduled on the scripted clock, the ring a list.
struct ValidationFixture : testing::Test {
  // The setup holds the conditioner by plain pointer and the sink captures this. callback is the
  // last member declared, so it is destroyed before the state, ring and conditioner it uses.
  ValidationFixture() {
    CaptureCallbackSetup setup;
    setup.conditioner = &conditioner;
    setup.sink = [this](std::span<const std::int16_t> pcm) { ring.emplace_back(pcm.begin(), pcm.end()); };
    callback = std::make_unique<CaptureCallback>(std::move(setup), state);
  }
  // The offset counts from the moment of scheduling. The lambda looks up callback when it runs, so
  // a block left over from one case would land in the callback of the next.
  void block_at(double offset_s, PcmBlock block) {
    clock.at(clock.now_s() + offset_s, [this, block = std::move(block)] { callback->on_block(block); });
  }
  LiveValidationResult validate(bool allow_low_cv = false) {
    return validate_live_stream_health(*state, LiveValidationRequest{3, 16000, allow_low_cv, &clock});
  }
  std::vector<std::string> lines() const { return log.messages("corvane.audio.stream_validation"); }
  bool logged_prefix(const std::string& prefix) const {
    const auto l = lines();
    return std::any_of(l.begin(), l.end(), [&](const std::string& m) { return m.rfind(prefix, 0) == 0; });
  }

  base::log::Capture log;
  ScriptedValidationClock clock;
  ChunkConditioner conditioner{ChunkConditioner::Stages{}};
  std::vector<PcmBlock> ring;
  // Shared by the callback, which fills it, and the validator, which judges it. Tests with several
  // runs need a new one for each, with a new callback bound to it.
  std::shared_ptr<LiveValidationState> state = std::make_shared<LiveValidationState>();
  std::unique_ptr<CaptureCallback> callback;
};

TEST_F(ValidationFixture, NoCallbackByTheZeroDeadlineIsZeroCallbacksWithoutAFailedLine) {
  const double start = clock.now_s();
  const auto result = validate();
  EXPECT_FALSE(result.accepted);
  EXPECT_EQ(result.failure, "zero_callbacks");
  // The validator gives up at 0.1 s, well before the 0.3 s probe deadline. The exact list below
  // shows that only one line is logged.
  EXPECT_NEAR(clock.now_s() - start, 0.1, 1e-9);
  EXPECT_EQ(lines(), std::vector<std::string>{"Live stream validation: zero callbacks in 100 ms (device=3)"});
  EXPECT_TRUE(ring.empty());
}

// A sound server that has just started holds a new stream's first block
// back for over a second; on Linux the capture waits for it rather than
// rejecting a stream that is about to deliver.
TEST_F(ValidationFixture, OnLinuxTheFirstBlockMayComeAsLateAsASoundServerHoldsIt) {
  struct Case {
    const char* system;
    double first_block_s;
    bool accepted;
    double waited_s;
  };
  // The wait starts with the deadline for a first block, taken from the host. A block at 0.035
  // gives one energy, too few to decide, so the run lasts until 0.3; a block at 1.45 is past that
  // point and is judged at once. On Windows the deadline is 0.1 s, so the same 1.45 is far too
  // late.
  const std::array cases{
      Case{"Linux", 1.45, true, 1.45},   // passes on its first block: the probe deadline is long past
      Case{"Linux", 0.035, true, 0.3},   // a running server: one block, then the probe deadline
      Case{"Linux", 9.0, false, SOUND_SERVER_ZERO_CALLBACK_TIMEOUT_SECONDS},
      Case{"Windows", 1.45, false, 0.1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.system) + " " + std::to_string(c.first_block_s));
    // The old state belongs to a finished validation. The new one has to be in place before the
    // callback is built on it.
    state = std::make_shared<LiveValidationState>();
    CaptureCallbackSetup setup;
    setup.conditioner = &conditioner;
    setup.sink = [](std::span<const std::int16_t>) {};
    callback = std::make_unique<CaptureCallback>(std::move(setup), state);
    block_at(c.first_block_s, at_energy(0.1));
    LiveValidationRequest request{3, 16000, false, &clock};
    request.zero_callback_timeout_s =
        zero_callback_timeout_s(AudioHost{c.system == std::string("Windows"), c.system, nullptr});
    const double start = clock.now_s();
    const LiveValidationResult result = validate_live_stream_health(*state, request);
    EXPECT_EQ(result.accepted, c.accepted);
    EXPECT_NEAR(clock.now_s() - start, c.waited_s, 1e-9);
    clock.sleep(10.0);  // what was scheduled and not delivered goes before the next case
  }
}

// A sound server starts a stream with a silent block; on a busy machine
// the next ones may come after the probe's deadline. Silence is judged on
// three blocks, or at the first block's own deadline, never on one block.
TEST_F(ValidationFixture, AFirstSilentBlockAloneIsNoDeadMicrophone) {
  struct Case {
    const char* name;
    const char* system;
    std::vector<std::pair<double, bool>> blocks;  // when, sounding
    bool accepted;
    double waited_s;
  };
  // Sound at 0.6 settles the first case there, past the 0.3 s deadline. Three silent blocks are
  // still held until 0.3 rather than failed at 0.099. A single one waits out the whole first-block
  // deadline on Linux, while on Windows it fails at 0.3 and the sound at 0.6 comes too late.
  const std::array cases{
      Case{"a silent block, then sound late", "Linux", {{0.035, false}, {0.6, true}}, true, 0.6},
      Case{"three silent blocks", "Linux", {{0.035, false}, {0.067, false}, {0.099, false}}, false, 0.3},
      Case{"one silent block and no more", "Linux", {{0.035, false}}, false, SOUND_SERVER_ZERO_CALLBACK_TIMEOUT_SECONDS},
      Case{"a silent block elsewhere", "Windows", {{0.035, false}, {0.6, true}}, false, 0.3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state = std::make_shared<LiveValidationState>();
    CaptureCallbackSetup setup;
    setup.conditioner = &conditioner;
    setup.sink = [](std::span<const std::int16_t>) {};
    callback = std::make_unique<CaptureCallback>(std::move(setup), state);
    for (const auto& [when, sounding] : c.blocks) block_at(when, sounding ? at_energy(0.1) : filled(512, 0));
    LiveValidationRequest request{3, 16000, false, &clock};
    request.zero_callback_timeout_s =
        zero_callback_timeout_s(AudioHost{c.system == std::string("Windows"), c.system, nullptr});
    const double start = clock.now_s();
    const LiveValidationResult result = validate_live_stream_health(*state, request);
    EXPECT_EQ(result.accepted, c.accepted);
    if (!c.accepted) {
      // The failure is all_zeros even for the run that lasts the full first-block deadline,
      // because one block did arrive.
      EXPECT_EQ(result.failure, "all_zeros");
    }
    EXPECT_NEAR(clock.now_s() - start, c.waited_s, 1e-9);
    clock.sleep(10.0);  // what was scheduled and not delivered goes before the next case
  }
}

TEST_F(ValidationFixture, ZeroBlocksUntilTheProbeDeadlineFailAsAllZeros) {
  // The blocks fall from 0.05 to 0.274, so the first beats the 0.1 s deadline and all eight are in
  // before 0.3.
  for (int i = 0; i < 8; ++i) block_at(0.05 + 0.032 * i, filled(512, 0));
  const double start = clock.now_s();
  const auto result = validate();
  EXPECT_EQ(result.failure, "all_zeros");
  EXPECT_NEAR(clock.now_s() - start, 0.3, 1e-9);
  EXPECT_TRUE(logged_prefix("Live stream validation (device=3, rate=16000): "));
  EXPECT_NE(lines().front().find("peak=0,"), std::string::npos);
  EXPECT_NE(lines().front().find("decision=all_zeros"), std::string::npos);
  EXPECT_TRUE(logged_prefix("Live stream validation FAILED: all zeros - device not delivering audio"));
  EXPECT_TRUE(ring.empty());
}

TEST_F(ValidationFixture, TwoSoundingBlocksPassAtTheProbeDeadline) {
  block_at(0.01, at_energy(0.1));
  // Two energies are one short of a verdict, so nothing is decided until 0.3, where the open case
  // is settled as a pass.
  block_at(0.2, at_energy(0.3));
  const double start = clock.now_s();
  const auto result = validate();
  EXPECT_TRUE(result.accepted);
  EXPECT_EQ(result.failure, std::nullopt);
  EXPECT_NEAR(clock.now_s() - start, 0.3, 1e-9);
  EXPECT_EQ(ring.size(), 2u);
}

TEST_F(ValidationFixture, ThreeVariedBlocksDecideAtTheThirdWithoutWaitingForTheDeadline) {
  block_at(0.032, at_energy(0.02));
  block_at(0.064, at_energy(0.2));
  block_at(0.096, at_energy(0.05));
  block_at(0.128, at_energy(0.07));
  const double start = clock.now_s();
  const auto result = validate();
  EXPECT_TRUE(result.accepted);
  EXPECT_NEAR(clock.now_s() - start, 0.096, 1e-9);
  // Each wait ends at a block or a 20 ms step: 0.02, 0.032, 0.052, 0.064,
  // 0.084, 0.096.
  EXPECT_EQ(clock.waits, 6);
  EXPECT_TRUE(logged_prefix("Live stream validation PASSED (device=3, rate=16000, waited_ms=96)"));
  // The fourth block is still to come and will go live.
  callback->on_block(at_energy(0.07));
  // Three blocks come from the replay, and one went straight to the sink because the state is live
  // after acceptance.
  EXPECT_EQ(ring.size(), 4u);
}

TEST_F(ValidationFixture, AFlatSignalFailsUnlessTheSameMicFallbackAcceptsIt) {
  for (const bool allow : {false, true}) {
    SCOPED_TRACE(allow);
    state = std::make_shared<LiveValidationState>();
    CaptureCallbackSetup setup;
    setup.conditioner = &conditioner;
    setup.sink = [this](std::span<const std::int16_t> pcm) { ring.emplace_back(pcm.begin(), pcm.end()); };
    callback = std::make_unique<CaptureCallback>(std::move(setup), state);
    ring.clear();
    log.clear();
    for (int i = 0; i < 3; ++i) block_at(0.01 * (i + 1), at_energy(0.02));
    const auto result = validate(allow);
    // The decision stays low_cv in both runs; the allowance changes only whether it is accepted
    // and whether a failure is reported.
    EXPECT_EQ(result.decision, StreamHealthDecision::low_cv);
    EXPECT_EQ(result.accepted, allow);
    EXPECT_NE(lines().front().find("decision=low_cv"), std::string::npos);
    if (allow) {
      EXPECT_EQ(result.failure, std::nullopt);
      EXPECT_TRUE(logged_prefix("Live stream validation: low_cv accepted (allow_low_cv_pass=True"));
      EXPECT_TRUE(logged_prefix("Live stream validation PASSED"));
      EXPECT_EQ(ring.size(), 3u);
    } else {
      EXPECT_EQ(result.failure, "low_cv");
      EXPECT_TRUE(logged_prefix("Live stream validation FAILED: low CV with elevated energy_mean"));
      EXPECT_TRUE(ring.empty());
    }
  }
}

TEST_F(ValidationFixture, StatusTextsOfBufferedBlocksAreLoggedThreeAtMost) {
  // Even blocks report an overflow and odd ones an underflow, so the order of the texts shows the
  // order of the blocks. The energies 0.05, 0.1 and 0.15 vary enough to pass.
  for (int i = 0; i < 4; ++i) {
    clock.at(clock.now_s() + 0.01 * (i + 1), [this, i] {
      callback->on_block(at_energy(0.05 * (i + 1)), i % 2 == 0 ? STATUS_INPUT_OVERFLOW : STATUS_INPUT_UNDERFLOW);
    });
  }
  ASSERT_TRUE(validate().accepted);
  EXPECT_TRUE(logged_prefix(
      "Live stream validation errors: input overflow; input underflow; input overflow"));
  const auto l = lines();
  EXPECT_TRUE(std::none_of(l.begin(), l.end(), [](const std::string& m) {
    return m.find("input overflow; input underflow; input overflow; ") != std::string::npos;
  }));
}

// With no clock given the validator runs on the steady clock, and blocks come from a second
// thread. The sink may run in the replay or on the stream thread, so the ring has its own lock.
TEST(LiveValidationOnTheSteadyClock, BlocksFromTheCallbackThreadWakeTheValidator) {
  ChunkConditioner conditioner{ChunkConditioner::Stages{}};
  std::mutex ring_lock;
  std::vector<PcmBlock> ring;
  auto state = std::make_shared<LiveValidationState>();
  CaptureCallbackSetup setup;
  setup.conditioner = &conditioner;
  setup.sink = [&](std::span<const std::int16_t> pcm) {
    std::lock_guard hold(ring_lock);
    ring.emplace_back(pcm.begin(), pcm.end());
  };
  CaptureCallback callback(std::move(setup), state);
  std::thread stream([&] {
    for (int i = 0; i < 3; ++i) callback.on_block(at_energy(0.05 * (i + 1)));
  });
  const auto result = validate_live_stream_health(*state, LiveValidationRequest{std::nullopt, 16000, false, nullptr});
  // After the join each block has been handed over, either buffered and replayed or sent live, so
  // the count of three does not depend on which way a block took.
  stream.join();
  EXPECT_TRUE(result.accepted);
  std::lock_guard hold(ring_lock);
  EXPECT_EQ(ring.size(), 3u);
}

// A canceller that keeps every other block: those are skipped in the replay.
class AlternateCanceller final : public NoiseCanceller {
 public:
  void reset() override {}
  base::Json stats() const override { return base::Json::object(); }
  PcmBlock process(std::span<const std::int16_t> pcm) override {
    // The count goes up before the test, so calls 1 and 3 pass and calls 2 and 4 return an empty
    // block, which stands for audio held back.
    if (++calls_ % 2 == 0) return {};
    return PcmBlock(pcm.begin(), pcm.end());
  }

 private:
  int calls_ = 0;
};

TEST_F(ValidationFixture, TheReplaySkipsBlocksConditioningHoldsAndKeepsBufferingOrder) {
  AlternateCanceller canceller;
  ChunkConditioner holding{ChunkConditioner::Stages{&canceller}};
  CaptureCallbackSetup setup;
  setup.conditioner = &holding;
  setup.sink = [this](std::span<const std::int16_t> pcm) { ring.emplace_back(pcm.begin(), pcm.end()); };
  // The old callback goes first; assignment alone would build the new one while the old still
  // existed on the same state.
  callback.reset();
  callback = std::make_unique<CaptureCallback>(std::move(setup), state);
  for (std::int16_t n = 1; n <= 4; ++n) {
    clock.at(clock.now_s() + 0.01 * n, [this, n] { callback->on_block(filled(512, static_cast<std::int16_t>(n * 1000))); });
  }
  ASSERT_TRUE(validate().accepted);
  // Conditioning happens in the replay: of the values 1000, 2000 and 3000 the second is held,
  // which leaves 1000 and 3000 in that order.
  ASSERT_EQ(ring.size(), 2u);
  EXPECT_EQ(ring[0].front(), 1000);
  EXPECT_EQ(ring[1].front(), 3000);
  // The state is read under its own lock. Acceptance marks it active and empties both buffers, so
  // no block can be replayed twice.
  std::lock_guard hold(state->lock);
  EXPECT_TRUE(state->active);
  EXPECT_TRUE(state->raw_chunks.empty());
  EXPECT_TRUE(state->frame_energies.empty());
}

// The exclusive probe over the fake PortAudio: blocks scheduled from the
// moment the stream opens.
struct ProbeFixture : testing::Test {
  ProbeFixture() {
    scripted.host_apis.push_back(pa::HostApiInfo{pa::WASAPI, 0});
    scripted.devices.push_back(pa::DeviceInfo{"Microphone (USB Audio)", 0, 2, 48000});
    inner.current() = scripted;
    inner.initialize();
    // Times count from the open, one block every 32 ms. blocks must be filled before probe() is
    // called, since its contents are copied here. The check on active drops blocks that come due
    // for a stream no longer active.
    portaudio.on_open = [this](StreamingFakePortAudio::Stream& stream) {
      for (std::size_t i = 0; i < blocks.size(); ++i) {
        clock.after(0.032 * static_cast<double>(i + 1), [&stream, block = blocks[i]] {
          if (stream.active) stream.deliver(block);
        });
      }
    };
  }
  ExclusiveProbeResult probe(std::int64_t rate = 48000, std::size_t channels = 2) {
    ExclusiveProbeRequest request;
    request.device = 0;
    request.capture_rate = rate;
    request.channels = channels;
    request.clock = &clock;
    request.open_stream = [this, rate, channels](std::optional<int> device, StreamBlockCallback cb) {
      CaptureStreamRequest stream;
      stream.device = device;
      stream.capture_rate = rate;
      stream.channels = static_cast<int>(channels);
      return open_capture_stream(portaudio, stream, std::move(cb));
    };
    return probe_exclusive_stream(request);
  }
  std::vector<std::string> warnings() const {
    std::vector<std::string> out;
    for (const auto& r : log.records()) {
      if (r.logger == "corvane.audio.stream_validation" && r.level == base::log::Level::warning) out.push_back(r.message);
    }
    return out;
  }

  base::log::Capture log;
  pa::FakePortAudio::Scripted scripted;
  pa::FakePortAudio inner;
  StreamingFakePortAudio portaudio{inner};
  ScriptedValidationClock clock;
  std::vector<PcmBlock> blocks;
};

TEST_F(ProbeFixture, JudgesThePeakOfTheCollectedAudio) {
  const struct {
    std::int16_t level;  // every sample of both channels
    bool passed;
    const char* warning;
  } cases[] = {
      {0, false,
       "WASAPI exclusive probe FAILED (9216 samples @ 48000 Hz): all zeros — driver rejected format or wrong endpoint. "
       "Falling back to WASAPI shared."},
      {99, false,
       "WASAPI exclusive probe FAILED (9216 samples @ 48000 Hz): peak=99 (rms=99.0) is below threshold 100 — only "
       "ADC/preamp noise, mic input not routed. Falling back to WASAPI shared."},
      {100, true, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    log.clear();
    // Six blocks end at 0.192 s, inside the 200 ms collection. Each has 1536 frames of two
    // channels, and the message counts 6 × 1536 = 9216 samples, so the channels are reduced to one
    // before the peak is judged. At 16 kHz that is about 3072 samples.
    blocks.assign(6, filled(1536 * 2, c.level));
    const auto result = probe();
    EXPECT_EQ(result.passed, c.passed);
    EXPECT_EQ(portaudio.open_streams(), 0);
    if (c.passed) {
      std::size_t samples = 0;
      for (const auto& b : result.chunks) samples += b.size();
      EXPECT_GT(samples, 6u * 512u - 20u);  // the 16 kHz audio, less the resampler's delay
      EXPECT_TRUE(warnings().empty());
    } else {
      EXPECT_TRUE(result.chunks.empty());
      EXPECT_EQ(warnings(), std::vector<std::string>{c.warning});
    }
  }
}

TEST_F(ProbeFixture, NoCallbackInTheCollectionTimeFails) {
  const auto result = probe();
  EXPECT_FALSE(result.passed);
  EXPECT_EQ(warnings(), std::vector<std::string>{"WASAPI exclusive probe: zero audio callbacks in 200 ms"});
  EXPECT_EQ(clock.sleeps, std::vector<double>{0.2});
}

TEST_F(ProbeFixture, AStreamThatFailsToOpenStartOrStopIsReportedAndAlwaysClosed) {
  const struct {
    const char* name;
    std::function<void()> script;
  } cases[] = {
      {"open", [this] { inner.fail_open(0, "Device unavailable", pa::PA_DEVICE_UNAVAILABLE); }},
      {"start", [this] { inner.fail_start(0, "Device unavailable", pa::PA_DEVICE_UNAVAILABLE); }},
      {"stop", [this] { portaudio.on_open = [](StreamingFakePortAudio::Stream& s) { s.fail_stop = true; }; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    c.script();
    const auto result = probe();
    EXPECT_FALSE(result.passed);
    EXPECT_EQ(portaudio.open_streams(), 0);
    const auto w = warnings();
    // Although no block arrives in any of the cases, the missing callbacks are not reported on top
    // of the failure.
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].rfind("WASAPI exclusive probe stream failed (device=0): ", 0), 0u) << w[0];
    // Only the first digits are matched, since the test does not choose the code that a failing
    // stop brings.
    EXPECT_NE(w[0].find("[PaErrorCode -99"), std::string::npos);
  }
}

TEST(ExclusiveProbe, StatusFlagsAreLoggedButAGoodSignalStillPasses) {
  base::log::Capture log;
  ScriptedValidationClock clock;
  class Stream final : public pa::InputStream {
   public:
    void start() override {}
    void stop() override {}
    void abort() override {}
    void close() override {}
    bool is_active() const override { return false; }
  };
  ExclusiveProbeRequest request;
  request.capture_rate = 16000;
  request.clock = &clock;
  request.open_stream = [&](std::optional<int>, StreamBlockCallback cb) {
    for (int i = 0; i < 4; ++i) {
      // All four blocks come by 0.12 s, inside the collection time. The callback is copied into
      // each lambda because cb itself ends with this function.
      clock.after(0.03 * (i + 1), [cb, i] { cb(filled(512, 2000), 512, i == 0 ? STATUS_INPUT_OVERFLOW : STATUS_INPUT_UNDERFLOW); });
    }
    return std::make_unique<Stream>();
  };
  const auto result = probe_exclusive_stream(request);
  EXPECT_TRUE(result.passed);
  EXPECT_EQ(result.chunks.size(), 4u);
  const auto lines = log.messages("corvane.audio.stream_validation");
  // Four blocks carry a flag, but only three texts are listed.
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "WASAPI exclusive probe reported errors: input overflow; input underflow; input underflow"),
            lines.end());
  // 4 × 512 = 2048 samples; at 16 kHz the audio needs no resampling, so the count stays as
  // delivered.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "WASAPI exclusive probe passed: 2048 samples, peak=2000, rms=2000.0 @ 16000 Hz"),
            lines.end());
}

}  // namespace
}  // namespace corvane::audio
