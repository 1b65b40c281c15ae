#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/json.h"
#include "base/log.h"
#include "corvane/audio/capture_chain.h"

namespace corvane::audio {
namespace {

// Cancels in whole frames: hands back every complete frame (halved, so a
// test sees that it ran) and keeps the rest.
class FramedCanceller final : public NoiseCanceller {
 public:
  explicit FramedCanceller(std::size_t frame) : frame_(frame) {}
  void reset() override { pending_.clear(); }
  base::Json stats() const override { return base::Json::object(); }
  PcmBlock process(std::span<const std::int16_t> pcm) override {
    heard.insert(heard.end(), pcm.begin(), pcm.end());
    pending_.insert(pending_.end(), pcm.begin(), pcm.end());
    const std::size_t whole = pending_.size() / frame_ * frame_;
    PcmBlock out;
    for (std::size_t i = 0; i < whole; ++i) out.push_back(static_cast<std::int16_t>(pending_[i] / 2));
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(whole));
    return out;
  }
  PcmBlock flush() {
    if (pending_.empty()) return {};
    PcmBlock tail(frame_, 0);
    for (std::size_t i = 0; i < pending_.size(); ++i) tail[i] = static_cast<std::int16_t>(pending_[i] / 2);
    pending_.clear();
    return tail;
  }
  std::vector<std::int16_t> heard;

 private:
  std::size_t frame_;
  PcmBlock pending_;
};

PcmBlock doubled(std::span<const std::int16_t> pcm) {
  PcmBlock out;
  for (const std::int16_t s : pcm) out.push_back(static_cast<std::int16_t>(s * 2));
  return out;
}

PcmBlock filled(std::size_t samples, std::int16_t value) { return PcmBlock(samples, value); }

TEST(CallbackStatusText, NamesTheSetFlagsInPortAudiosOrder) {
  const struct {
    CallbackStatus status;
    const char* text;
  } cases[] = {
      {0, ""},
      {STATUS_INPUT_OVERFLOW, "input overflow"},
      {STATUS_INPUT_UNDERFLOW | STATUS_INPUT_OVERFLOW, "input overflow, input underflow"},
      {STATUS_PRIMING_OUTPUT | STATUS_OUTPUT_UNDERFLOW | STATUS_OUTPUT_OVERFLOW,
       "output overflow, output underflow, priming output"},
  };
  for (const auto& c : cases) EXPECT_EQ(callback_status_text(c.status), c.text) << c.status;
}

TEST(BlockEnergy, IsTheRmsOnAFullScaleOfOne) {
  EXPECT_EQ(block_energy(filled(512, 0)), 0.0);
  EXPECT_EQ(block_energy(filled(512, -32768)), 1.0);
  EXPECT_NEAR(block_energy(filled(4, 16384)), 0.5, 1e-12);
}

struct ConditionerFixture : testing::Test {
  FramedCanceller canceller{320};
  std::vector<PcmBlock> gain_inputs;
  ChunkConditioner conditioner{ChunkConditioner::Stages{&canceller, [this] { return canceller.flush(); },
                                                        [this](std::span<const std::int16_t> pcm) {
                                                          gain_inputs.emplace_back(pcm.begin(), pcm.end());
                                                          return doubled(pcm);
                                                        }}};
};

TEST_F(ConditionerFixture, NoiseCancellationHoldsShortBlocksAndRunsBeforeGainControl) {
  EXPECT_FALSE(conditioner.condition_chunk(filled(200, 1000)).has_value());
  EXPECT_TRUE(gain_inputs.empty());
  // The second block completes one frame; what is out is longer than it.
  const auto out = conditioner.condition_chunk(filled(200, 1000));
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(out->size(), 320u);
  // Gain control heard the cancelled audio (halved), not the raw.
  ASSERT_EQ(gain_inputs.size(), 1u);
  EXPECT_EQ(gain_inputs[0].front(), 500);
  EXPECT_EQ(out->front(), 1000);
}

TEST_F(ConditionerFixture, SwitchedOffTheCancellerIsBypassedAndItsPartialFrameStays) {
  (void)conditioner.condition_chunk(filled(100, 1000));
  conditioner.set_krisp_enabled(false);
  EXPECT_FALSE(conditioner.krisp_active());
  const auto out = conditioner.condition_chunk(filled(10, 7));
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(*out, filled(10, 14));
  std::vector<PcmBlock> written;
  conditioner.flush_capture_tail([&](std::span<const std::int16_t> pcm) { written.emplace_back(pcm.begin(), pcm.end()); });
  EXPECT_TRUE(written.empty());
  EXPECT_EQ(canceller.heard.size(), 100u);
}

TEST_F(ConditionerFixture, TheTailPassesGainControlOnlyAndOnlyWhenThereIsOne) {
  std::vector<PcmBlock> written;
  const ChunkSink sink = [&](std::span<const std::int16_t> pcm) { written.emplace_back(pcm.begin(), pcm.end()); };
  conditioner.flush_capture_tail(sink);
  EXPECT_TRUE(written.empty());
  (void)conditioner.condition_chunk(filled(100, 1000));
  conditioner.flush_capture_tail(sink);
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0].size(), 320u);
  EXPECT_EQ(written[0].front(), 1000);  // halved by the canceller once, doubled by gain control
  EXPECT_EQ(written[0].back(), 0);
}

TEST(ChunkConditioner, WithoutStagesTheBlockPassesUnchanged) {
  ChunkConditioner conditioner{ChunkConditioner::Stages{}};
  const PcmBlock block{1, -2, 3};
  EXPECT_EQ(conditioner.condition_chunk(block), block);
  EXPECT_EQ(conditioner.apply_noise_suppression(block), block);
}

// One capture callback writing into a list, with its status texts and raw
// tap recorded.
struct CallbackFixture : testing::Test {
  CaptureCallbackSetup setup(std::int64_t rate, std::size_t channels) {
    CaptureCallbackSetup s;
    s.capture_rate = rate;
    s.channels = channels;
    s.conditioner = &conditioner;
    s.sink = [this](std::span<const std::int16_t> pcm) {
      if (sink_fails) throw std::runtime_error("ring closed");
      written.emplace_back(pcm.begin(), pcm.end());
    };
    s.status_handler = [this](const std::string& text) { statuses.push_back(text); };
    s.raw_tap = [this](std::span<const std::int16_t> pcm, std::int64_t rate_hz) {
      tapped.emplace_back(pcm.begin(), pcm.end());
      tap_rates.push_back(rate_hz);
      if (tap_fails) throw std::runtime_error("recorder gone");
    };
    return s;
  }
  std::size_t written_samples() const {
    std::size_t total = 0;
    for (const auto& b : written) total += b.size();
    return total;
  }

  base::log::Capture log;
  ChunkConditioner conditioner{ChunkConditioner::Stages{}};
  std::vector<PcmBlock> written;
  std::vector<std::string> statuses;
  std::vector<PcmBlock> tapped;
  std::vector<std::int64_t> tap_rates;
  bool sink_fails = false;
  bool tap_fails = false;
};

TEST_F(CallbackFixture, EveryRateYieldsExactlyThePipelineSamplesOfItsInput) {
  const struct {
    std::int64_t rate;
    std::size_t channels;
    std::size_t frames;
  } cases[] = {{16000, 1, 512}, {48000, 2, 1536}, {44100, 1, 1411}, {8000, 1, 256}};
  for (const auto& c : cases) {
    written.clear();
    CaptureCallback callback(setup(c.rate, c.channels));
    constexpr int kBlocks = 10;
    for (int b = 0; b < kBlocks; ++b) callback.on_block(filled(c.frames * c.channels, 1000));
    // Each block yields ceil(n x up / down) samples as it arrives; nothing
    // is owed at the end.
    EXPECT_EQ(written.size(), static_cast<std::size_t>(kBlocks)) << c.rate;
    callback.flush_tail();
    const std::size_t per_block =
        static_cast<std::size_t>((static_cast<std::int64_t>(c.frames) * 16000 + c.rate - 1) / c.rate);
    EXPECT_EQ(written_samples(), per_block * kBlocks) << c.rate;
  }
}

// No filter history carries from one block to the next: a block comes out
// as it would from a fresh handler, whatever came before it.
TEST_F(CallbackFixture, EachBlockIsResampledOnItsOwn) {
  PcmBlock stream(1536 * 2);
  for (std::size_t i = 0; i < stream.size(); ++i) stream[i] = static_cast<std::int16_t>((i * 37) % 2000 - 1000);
  const auto second = std::span<const std::int16_t>(stream).subspan(1536);
  CaptureCallback alone(setup(48000, 1));
  alone.on_block(second);
  const PcmBlock fresh = written.back();
  EXPECT_EQ(fresh.size(), 512u);
  written.clear();
  CaptureCallback split(setup(48000, 1));
  split.on_block(std::span<const std::int16_t>(stream).first(1536));
  split.on_block(second);
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(written[1], fresh);
}

TEST_F(CallbackFixture, StatusFlagsAndTheRawTapOnTheLivePath) {
  CaptureCallback callback(setup(48000, 2));
  tap_fails = true;
  callback.on_block(filled(1536 * 2, 100), STATUS_INPUT_OVERFLOW);
  EXPECT_EQ(statuses, std::vector<std::string>{"input overflow"});
  ASSERT_EQ(tapped.size(), 1u);
  EXPECT_EQ(tapped[0].size(), 1536u);  // mono, before resampling
  EXPECT_EQ(tap_rates[0], 48000);
  EXPECT_EQ(written.size(), 1u);  // the tap's failure does not stop the block
  const auto lines = log.messages("corvane.audio.capture_chain");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "on_raw_audio callback failed: recorder gone"), lines.end());
  EXPECT_FALSE(callback.failure_reported());
}

// Gain control that throws: the engine hears of it once and the audio goes
// on, unconditioned.
TEST_F(CallbackFixture, AConditioningFailureIsReportedOnceAndTheAudioPassesOnUnconditioned) {
  ChunkConditioner failing{ChunkConditioner::Stages{nullptr, {}, [](std::span<const std::int16_t>) -> PcmBlock {
                                                      throw std::runtime_error("gain state corrupt");
                                                    }}};
  CaptureCallbackSetup s = setup(16000, 1);
  s.conditioner = &failing;
  CaptureCallback callback(std::move(s));
  for (int b = 0; b < 5; ++b) callback.on_block(filled(512, static_cast<std::int16_t>(b + 1)));
  ASSERT_EQ(written.size(), 5u);
  for (int b = 0; b < 5; ++b) EXPECT_EQ(written[static_cast<std::size_t>(b)], filled(512, static_cast<std::int16_t>(b + 1)));
  EXPECT_EQ(statuses, std::vector<std::string>{"Capture callback failed: gain state corrupt"});
  EXPECT_TRUE(callback.failure_reported());
}

TEST_F(CallbackFixture, ARingWriteFailureNeverEscapesTheCallbackAndIsReportedOnce) {
  CaptureCallback callback(setup(16000, 1));
  sink_fails = true;
  EXPECT_NO_THROW(callback.on_block(filled(512, 1)));
  EXPECT_NO_THROW(callback.on_block(filled(512, 2)));
  sink_fails = false;
  callback.on_block(filled(512, 3));
  EXPECT_EQ(written, std::vector<PcmBlock>{filled(512, 3)});
  EXPECT_EQ(statuses, std::vector<std::string>{"Capture callback failed: ring closed"});
}

TEST_F(CallbackFixture, ABlockThatIsNotWholeFramesIsDroppedAndReported) {
  CaptureCallback callback(setup(16000, 2));
  callback.on_block(PcmBlock(3, 1));
  EXPECT_TRUE(written.empty());
  ASSERT_EQ(statuses.size(), 1u);
  EXPECT_EQ(statuses[0].rfind("Capture callback failed: ", 0), 0u);
}

TEST_F(CallbackFixture, WhileValidatingBlocksAreBufferedAndGoNowhereElse) {
  auto state = std::make_shared<LiveValidationState>();
  CaptureCallback callback(setup(48000, 1), state);
  callback.on_block(filled(1536, 0), STATUS_INPUT_OVERFLOW);
  callback.on_block(filled(1536, -32768));
  EXPECT_TRUE(written.empty());
  EXPECT_TRUE(tapped.empty());
  EXPECT_TRUE(statuses.empty());
  std::lock_guard hold(state->lock);
  EXPECT_EQ(state->blocks_collected, 2u);
  EXPECT_EQ(state->raw_chunks.size(), 2u);
  EXPECT_EQ(state->raw_chunks[0].size(), 1536u);
  EXPECT_EQ(state->frame_energies, (std::vector<double>{0.0, 1.0}));
  EXPECT_EQ(state->errors, std::vector<std::string>{"input overflow"});
  ASSERT_EQ(state->pipeline_chunks.size(), 2u);
  EXPECT_EQ(state->pipeline_chunks[0].size(), 512u);  // the block resampled on its own
}

// Each block carries its number in every sample: the ring must see them in
// order, none missing, whichever thread delivers them.
std::int16_t number_of(const PcmBlock& block) { return block.front(); }

TEST_F(CallbackFixture, ALiveBlockArrivingDuringTheReplayIsHeldBackUntilTheReplayIsWritten) {
  auto state = std::make_shared<LiveValidationState>();
  CaptureCallbackSetup s = setup(16000, 1);
  CaptureCallback* self = nullptr;
  bool injected = false;
  s.sink = [&](std::span<const std::int16_t> pcm) {
    written.emplace_back(pcm.begin(), pcm.end());
    if (!injected) {
      injected = true;
      self->on_block(filled(512, 4));  // arrives while block 1 of the replay is being written
    }
  };
  CaptureCallback callback(std::move(s), state);
  self = &callback;
  for (std::int16_t n = 1; n <= 3; ++n) callback.on_block(filled(512, n));
  EXPECT_EQ(activate_and_replay(*state), 3u);
  callback.on_block(filled(512, 5));
  std::vector<std::int16_t> order;
  for (const auto& b : written) order.push_back(number_of(b));
  EXPECT_EQ(order, (std::vector<std::int16_t>{1, 2, 3, 4, 5}));
  ASSERT_EQ(tapped.size(), 2u);  // blocks 4 and 5 took the live path
}

TEST_F(CallbackFixture, ReplayAndLiveBlocksFromAnotherThreadStayInOrder) {
  auto state = std::make_shared<LiveValidationState>();
  std::mutex m;
  std::condition_variable cv;
  CaptureCallbackSetup s = setup(16000, 1);
  s.sink = [&](std::span<const std::int16_t> pcm) {
    std::lock_guard hold(m);
    written.emplace_back(pcm.begin(), pcm.end());
    cv.notify_all();
  };
  s.raw_tap = {};
  CaptureCallback callback(std::move(s), state);
  constexpr std::int16_t kBlocks = 400;
  std::atomic<bool> go{false};
  std::thread producer([&] {
    for (std::int16_t n = 1; n <= kBlocks; ++n) {
      callback.on_block(filled(16, n));
      if (n == 20) go = true;
    }
  });
  while (!go) std::this_thread::yield();
  activate_and_replay(*state);
  producer.join();
  std::unique_lock hold(m);
  ASSERT_TRUE(cv.wait_for(hold, std::chrono::seconds(10), [&] { return written.size() == kBlocks; }));
  for (std::size_t i = 0; i < written.size(); ++i) ASSERT_EQ(number_of(written[i]), static_cast<std::int16_t>(i + 1));
}

}  // namespace
}  // namespace corvane::audio
