/*
 * Checks how a capture device is opened: which sample rates are tried, in what order, and what
 * happens when a rate fails. The ladder builder is tested directly with a table. The other tests
 * call try_open through FakeCaptureHost, which joins a fake PortAudio to the real stream set-up,
 * callback and validation. A scripted clock delivers the audio blocks, so timing is exact and
 * nothing waits in real time. Results are read from the attempt records, the captured log and the
 * state of the fake streams.
 */
#include <algorithm>
#include <array>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/log.h"
#include "corvane/audio/device_lookups.h"
#include "corvane/audio/open_attempt.h"
#include "corvane/audio/stream_setup.h"
#include "corvane/tests/fakes/capture_fakes.h"

namespace corvane::audio {
namespace {

namespace pa = platform::portaudio;
using test::ScriptedValidationClock;
using test::StreamingFakePortAudio;

// The ladder takes the device's default rate, then the capture rate, then 16000, and drops repeats
// and an unreadable default. With a default of 44100 and a capture rate of 48000 it gives 44100,
// 48000, 16000. The flag beside a rate is auto-convert, which is true here just for WASAPI in
// shared mode. The skinny form keeps the first step alone.
TEST(CaptureRateLadder, FollowsTheHostModeAndSetting) {
  const struct {
    const char* name;
    RateLadderInputs inputs;
    std::vector<RateStep> ladder;
  } cases[] = {
      {"MME, default and capture rate equal", {true, 0, "MME", false, false, 16000, 48000, 48000},
       {{48000, false}, {16000, false}}},
      {"default unreadable, 16 kHz", {true, 0, "MME", false, false, 16000, 16000, std::nullopt}, {{16000, false}}},
      {"WASAPI shared, automatic", {true, 2, "Windows WASAPI", false, false, 0, 44100, 44100},
       {{44100, true}, {16000, true}}},
      {"WASAPI shared, automatic, skinny", {true, 2, "Windows WASAPI", false, true, 0, 44100, 44100}, {{44100, true}}},
      {"WASAPI shared, fixed, skinny", {true, 2, "Windows WASAPI", false, true, 16000, 16000, 48000}, {{48000, true}}},
      {"WASAPI shared, fixed, skinny, no default", {true, 2, "Windows WASAPI", false, true, 16000, 22050, std::nullopt},
       {{22050, true}}},
      {"WASAPI shared, fixed", {true, 2, "Windows WASAPI", false, false, 16000, 16000, 48000},
       {{48000, true}, {16000, true}}},
      {"WASAPI exclusive", {true, 2, "Windows WASAPI", true, false, 0, 44100, 44100},
       {{44100, false}, {16000, false}}},
      {"no host API index", {true, std::nullopt, "Windows WASAPI", false, false, 0, 48000, 44100},
       {{44100, false}, {48000, false}, {16000, false}}},
      {"not Windows", {false, 0, "ALSA", false, false, 16000, 16000, 44100}, {{44100, false}, {16000, false}}},
  };
  for (const auto& c : cases) EXPECT_EQ(build_capture_rate_ladder(c.inputs), c.ladder) << c.name;
  // The capitalised True is part of the log text, which a test below matches exactly.
  EXPECT_EQ(render_rate_ladder({{48000, true}, {16000, true}}), "[(48000, True), (16000, True)]");
}

// How a stream behaves once started.
enum class Feed { speech, silence, nothing };

// The capture as an open attempt sees it, over the fake PortAudio with the
// Windows host APIs, the real stream set-up, handler and validation, and a
// scripted clock. Each opened stream takes the next feed in `feeds`
// (speech when the list runs out).
class FakeCaptureHost final : public OpenAttemptHost {
 public:
  // Puts the same microphone on each host API, so its device index equals its host API index. The
  // device list is set before initialize, the point at which PortAudio takes stock of devices.
  FakeCaptureHost() {
    auto set = pa::FakePortAudio::windows_host_apis();
    pa::FakePortAudio::add_on_every_host(set, "Microphone (USB Audio)", 48000, 1);  // 0 MME .. 3 WDM-KS
    fake.current() = set;
    fake.initialize();
    // Runs for each stream that opens and uses up one feed, so a retry of the same rate takes the
    // next entry. The deliveries hold a reference to the stream, which therefore has to outlive
    // them; the timer is declared after portaudio and so is destroyed first.
    portaudio.on_open = [this](StreamingFakePortAudio::Stream& stream) {
      const Feed feed = feeds.empty() ? Feed::speech : feeds.front();
      if (!feeds.empty()) feeds.pop_front();
      // With no delivery scheduled the callback never runs, which validation reports as
      // zero_callbacks.
      if (feed == Feed::nothing) return;
      // The block size follows the rate the stream was opened at, so the same loop serves each
      // step of the ladder.
      const std::size_t frames = capture_block_frames(static_cast<std::int64_t>(stream.parameters.sample_rate));
      for (int i = 0; i < 12; ++i) {
        PcmBlock block(frames);
        for (std::size_t s = 0; s < frames; ++s) {
          // Speech varies in level from block to block; a steady level reads
          // as a flat signal.
          const int amplitude = 500 * (i % 4 + 1);
          // A sawtooth between -1000 and 1000. Scaled by at most 2000/1000 it stays within 16
          // bits; sample 1 is -903, or -451 at amplitude 500.
          const int wave = static_cast<int>(s * 97 % 2001) - 1000;
          block[s] = feed == Feed::silence ? 0 : static_cast<std::int16_t>(wave * amplitude / 1000);
        }
        // Block i is due 32 ms times i + 1 after scheduling, so the first comes at 32 ms and the
        // twelfth at 384 ms. Each delivery owns a copy of its block.
        timer.after(0.032 * (i + 1), [&stream, block] {
          // Checked at delivery time, because a stream may have been aborted while blocks were
          // still due.
          if (stream.active) stream.deliver(block);
        });
      }
    };
  }

  bool is_windows() const override { return true; }
  bool use_exclusive() const override { return exclusive; }
  std::int64_t audio_capture_rate() const override { return capture_setting; }
  std::optional<std::string> windows_endpoint_id() const override { return "{0.0.1.00000000}.{mic}"; }
  // Keeps the count as well as returning it, since open_stream and its callback read the member.
  // It has to be called before a stream is opened.
  int resolve_capture_channels(std::optional<int> device) override {
    channels = resolve_capture_channels_of(device);
    return channels;
  }
  std::int64_t resolve_capture_rate(std::optional<int> device) override {
    // The audio:: prefix is needed: the bare name would find this member function and hide the
    // free one.
    return audio::resolve_capture_rate({device, lookups().get_device_default_rate(device), exclusive, capture_setting});
  }
  std::optional<int> device_default_rate(std::optional<int> device) override {
    return lookups().get_device_default_rate(device);
  }
  std::optional<int> host_api_index_for_device(std::optional<int> device) override {
    return lookups().resolve_host_api_index_for_device(device);
  }
  std::string host_api_name_for_device(std::optional<int> device) override {
    // No device means the system default, which has no index to look up.
    if (!device) return "default";
    return fake.host_api_info(fake.device_info(*device).host_api).name;
  }
  // Must run before open_stream and validate for a rate, as both read resampling.capture_rate. The
  // previous set-up is passed in and replaced by the result.
  void prepare_rate(std::int64_t rate_hz, bool auto_convert) override {
    resampling = setup_resampling(rate_hz, resampling);
    auto_convert_used = auto_convert;
  }
  std::optional<pa::WasapiSettings> build_extra_settings(bool auto_convert, std::optional<int> device) override {
    return audio::build_extra_settings(AudioHost{true, "Windows", nullptr}, fake, host_api_index_for_device(device),
                                       exclusive, auto_convert);
  }
  // The callback points at this host's conditioner and ring counter, so the host must outlive the
  // stream. The tests declare the host first, which destroys it last. The callback is shared
  // between the PortAudio side and the returned CaptureStream.
  CaptureStream open_stream(std::optional<int> device, std::shared_ptr<LiveValidationState> validation,
                            const std::optional<pa::WasapiSettings>& extra) override {
    CaptureCallbackSetup setup;
    setup.capture_rate = resampling.capture_rate;
    setup.channels = static_cast<std::size_t>(channels);
    setup.conditioner = &conditioner;
    // Counts the samples that get through instead of storing them, which is enough to show that
    // audio arrived.
    setup.sink = [this](std::span<const std::int16_t> pcm) { ring_samples += pcm.size(); };
    auto callback = std::make_shared<CaptureCallback>(std::move(setup), std::move(validation));
    CaptureStreamRequest request{device, resampling.capture_rate, channels, extra};
    auto stream = open_capture_stream(portaudio, request, stream_callback_of(callback));
    return CaptureStream{std::move(stream), callback};
  }
  // Runs the real validation against the scripted timer and counts the calls, so that a test can
  // tell a skipped validation from a passed one.
  LiveValidationResult validate(LiveValidationState& state, std::optional<int> device, bool allow_low_cv) override {
    ++validations;
    const auto result =
        validate_live_stream_health(state, LiveValidationRequest{device, resampling.capture_rate, allow_low_cv, &timer});
    last_validation_failure = result.failure;
    return result;
  }
  ValidationClock& clock() override { return timer; }

  // Goes through try_open with this object as the host. Records pile up in attempts across rates
  // and retries, and an exception passes through to the test with the records made so far still
  // readable.
  std::optional<CaptureStream> open(std::optional<int> target, OpenAttemptOptions options = {}) {
    return try_open(*this, target, options, "a1", attempts);
  }
  std::vector<std::string> lines() const { return log.messages("corvane.audio.open_attempt"); }
  // Matches the start of a line, since rfind from position 0 can find the prefix only there. The
  // lines are copied once so that both iterators belong to the same vector.
  bool logged(const std::string& prefix) const {
    const auto l = lines();
    return std::any_of(l.begin(), l.end(), [&](const std::string& m) { return m.rfind(prefix, 0) == 0; });
  }

  base::log::Capture log;
  pa::FakePortAudio fake;
  // Holds on to fake, so it has to be declared after it.
  StreamingFakePortAudio portaudio{fake};
  ScriptedValidationClock timer;
  ChunkConditioner conditioner{ChunkConditioner::Stages{}};
  // Feeds for the coming streams, front first. An open that fails takes none.
  std::deque<Feed> feeds;
  bool exclusive = false;
  // A fixed rate in Hz; 0 stands for automatic.
  std::int64_t capture_setting = 16000;
  int channels = 1;
  ResamplingSetup resampling;
  bool auto_convert_used = false;
  int validations = 0;
  std::optional<std::string> last_validation_failure;
  std::size_t ring_samples = 0;
  std::vector<MicOpenAttempt> attempts;

 private:
  // Built afresh on each call, so it sees the fake as it is at that moment.
  DeviceLookups lookups() const { return DeviceLookups(fake, AudioHost{true, "Windows", nullptr}, LookupContext{}); }
  int resolve_capture_channels_of(std::optional<int> device) {
    return audio::resolve_capture_channels(fake, device, "", [] { return Capabilities{}; });
  }
};

constexpr int kMme = 0;
constexpr int kWasapi = 2;
const std::string kWdmKsError = "Error starting stream: WdmSyncIoctl: DeviceIoControl GLE = 0x0000001f";

// Reduces each record to its rate and either ok or its error text; a failed record without an
// error gives an empty string.
std::vector<std::pair<std::int64_t, std::string>> outcomes(const std::vector<MicOpenAttempt>& attempts) {
  std::vector<std::pair<std::int64_t, std::string>> out;
  for (const auto& a : attempts) out.emplace_back(a.rate_hz, a.result == AttemptResult::ok ? "ok" : a.err.value_or(""));
  return out;
}

TEST(OpenAttempt, TheFirstGoodRateOpensStartedAndLiveWithItsRecord) {
  FakeCaptureHost host;
  // Automatic setting, so the shared WASAPI ladder is 48000 then 16000, both with auto-convert.
  host.capture_setting = 0;
  auto opened = host.open(kWasapi);
  ASSERT_TRUE(opened.has_value());
  EXPECT_TRUE(opened->stream->is_active());
  // A single record shows that the ladder stops at the first rate that passes.
  ASSERT_EQ(host.attempts.size(), 1u);
  const MicOpenAttempt& attempt = host.attempts[0];
  EXPECT_EQ(attempt.attempt_id, "a1");
  EXPECT_EQ(attempt.device_index, kWasapi);
  EXPECT_EQ(attempt.host_api, "Windows WASAPI");
  EXPECT_EQ(attempt.endpoint_id, "{0.0.1.00000000}.{mic}");
  EXPECT_EQ(attempt.rate_hz, 48000);
  EXPECT_EQ(attempt.result, AttemptResult::ok);
  EXPECT_NEAR(attempt.elapsed_ms, 96, 1);  // three blocks of 32 ms decided it
  EXPECT_TRUE(host.auto_convert_used);
  ASSERT_TRUE(host.portaudio.streams()[0]->parameters.wasapi.has_value());
  EXPECT_TRUE(host.portaudio.streams()[0]->parameters.wasapi->auto_convert);
  EXPECT_TRUE(host.logged("Rate ladder for device 2: [(48000, True), (16000, True)]"));
  EXPECT_TRUE(host.logged("Opened device 2 at 48000 Hz (auto_convert=True)"));
  EXPECT_GT(host.ring_samples, 0u);  // the replay reached the ring
}

TEST(OpenAttempt, AZeroCallbackColdOpenIsRetriedOnceAfterTheSettleThenTheNextRateFollows) {
  FakeCaptureHost host;
  // One empty feed for the cold open and one for its retry. The third stream, at 16000, finds the
  // list empty and gets speech.
  host.feeds = {Feed::nothing, Feed::nothing};
  auto opened = host.open(kMme);
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(outcomes(host.attempts), (std::vector<std::pair<std::int64_t, std::string>>{
                                         {48000, "zero_callbacks"}, {48000, "zero_callbacks"}, {16000, "ok"}}));
  // Exactly one settle: the second silent open moves on to the next rate without another. Time
  // spent in validation does not show up in this list.
  EXPECT_EQ(host.timer.sleeps, std::vector<double>{WDM_SETTLE_SECONDS});
  EXPECT_TRUE(host.logged(
      "Zero-callback cold open at 48000 Hz (auto_convert=False) — settle 30ms then retry same device"));
  EXPECT_TRUE(host.logged("Skipping 48000 Hz (auto_convert=False): live stream validation failed (zero_callbacks)"));
  EXPECT_EQ(host.portaudio.open_streams(), 1);
}

// A rejected stream is aborted, not stopped: a stop of a stream that has
// delivered nothing waits for the host's first block, and the next attempt
// would wait with it.
TEST(OpenAttempt, EveryRejectedStreamIsAbortedSoTheNextAttemptDoesNotWaitForItsStop) {
  struct Case {
    const char* name;
    std::deque<Feed> feeds;
    // The silent case rejects one stream, not two, because all zeros moves on to the next rate
    // without a retry.
    std::size_t rejected;
  };
  const std::array cases{
      Case{"no callbacks", {Feed::nothing, Feed::nothing}, 2},
      Case{"all zeros", {Feed::silence}, 1},
  };
  for (const Case& c : cases) {
    FakeCaptureHost host;
    host.feeds = c.feeds;
    const std::optional<CaptureStream> opened = host.open(kMme);
    ASSERT_TRUE(opened.has_value()) << c.name;
    const auto& streams = host.portaudio.streams();
    // Stops the test before the indexing below if there are fewer streams than expected.
    ASSERT_EQ(streams.size(), c.rejected + 1) << c.name;
    for (std::size_t i = 0; i < c.rejected; ++i) {
      EXPECT_EQ(streams[i]->aborts, 1) << c.name << " " << i;
      EXPECT_EQ(streams[i]->stops, 0) << c.name << " " << i;
      EXPECT_TRUE(streams[i]->closed) << c.name << " " << i;
    }
    EXPECT_EQ(streams.back()->aborts, 0) << c.name;
    EXPECT_TRUE(streams.back()->active) << c.name;
  }
}

TEST(OpenAttempt, AWdmKsPinErrorIsRetriedOnceThenCountsAsAFailedRate) {
  FakeCaptureHost host;
  int failures = 2;
  // The count goes 2, 1, 0, so the first open and its retry fail at start and the third open goes
  // through.
  host.portaudio.before_open = [&](const pa::InputStreamParameters& p) {
    if (failures-- > 0) host.fake.fail_start(p.device, kWdmKsError, pa::PA_UNANTICIPATED_HOST_ERROR);
  };
  auto opened = host.open(kMme);
  ASSERT_TRUE(opened.has_value());
  const std::string err = pa::error_text(kWdmKsError, pa::PA_UNANTICIPATED_HOST_ERROR);
  EXPECT_EQ(outcomes(host.attempts),
            (std::vector<std::pair<std::int64_t, std::string>>{{48000, err}, {48000, err}, {16000, "ok"}}));
  EXPECT_EQ(host.timer.sleeps, std::vector<double>{WDM_SETTLE_SECONDS});
  EXPECT_TRUE(host.logged("Transient WDM-KS pin error on cold open at 48000 Hz (auto_convert=False) — settle 30ms "
                          "then retry: " + err));
  EXPECT_TRUE(host.logged("Failed to open at 48000 Hz (auto_convert=False): " + err));
  // The two streams that opened but could not start must have been closed as well.
  EXPECT_EQ(host.portaudio.open_streams(), 1);
}

TEST(OpenAttempt, TheSkinnyLadderGivesUpTheCandidateOnAWasapiHostError) {
  for (const bool skinny : {false, true}) {
    SCOPED_TRACE(skinny);
    FakeCaptureHost host;
    // Scripts a single failing open. The device is the MME one, so it is the option and not the
    // host API that decides between giving up and trying the next rate.
    host.fake.fail_open(kMme, "Unanticipated host error", pa::PA_UNANTICIPATED_HOST_ERROR);
    OpenAttemptOptions options;
    options.skinny_wasapi = skinny;
    if (skinny) {
      try {
        host.open(kMme, options);
        FAIL() << "the host error should end the candidate";
      } catch (const pa::PortAudioError& e) {
        EXPECT_EQ(e.code(), pa::PA_UNANTICIPATED_HOST_ERROR);
      }
      // The failed rate is recorded before the error leaves try_open.
      EXPECT_EQ(host.attempts.size(), 1u);
      EXPECT_EQ(host.portaudio.open_streams(), 0);
    } else {
      const auto opened = host.open(kMme, options);
      EXPECT_TRUE(opened.has_value());
      EXPECT_EQ(host.attempts.size(), 2u);
      EXPECT_EQ(host.portaudio.open_streams(), 1);
    }
  }
}

TEST(OpenAttempt, OnlyValidationFailuresGiveNothingAndAnEarlierErrorIsThrown) {
  {
    FakeCaptureHost host;
    // One feed for each rate. Both are rejected by validation, and without a PortAudio error the
    // result is empty and nothing is thrown.
    host.feeds = {Feed::silence, Feed::silence};
    EXPECT_FALSE(host.open(kMme).has_value());
    EXPECT_EQ(outcomes(host.attempts), (std::vector<std::pair<std::int64_t, std::string>>{{48000, "all_zeros"},
                                                                                         {16000, "all_zeros"}}));
    EXPECT_EQ(host.portaudio.open_streams(), 0);
  }
  {
    FakeCaptureHost host;
    host.fake.fail_open(kMme, "Invalid sample rate", pa::PA_INVALID_SAMPLE_RATE);
    // The failed open at 48000 uses no feed, so the silence goes to 16000. The last failure is
    // then a validation one, yet the earlier PortAudio error is what the caller gets.
    host.feeds = {Feed::silence};
    EXPECT_THROW(host.open(kMme), pa::PortAudioError);
    EXPECT_EQ(host.attempts.size(), 2u);
    EXPECT_EQ(host.portaudio.open_streams(), 0);
  }
}

TEST(OpenAttempt, ALongErrorIsCutInTheRecordButLoggedWhole) {
  FakeCaptureHost host;
  // Longer than the 240 characters a record keeps, so the cut falls inside the message, before any
  // text that error_text adds.
  const std::string message(300, 'x');
  host.fake.fail_open(kMme, message, pa::PA_DEVICE_UNAVAILABLE);
  ASSERT_TRUE(host.open(kMme).has_value());
  const std::string whole = pa::error_text(message, pa::PA_DEVICE_UNAVAILABLE);
  EXPECT_EQ(host.attempts[0].err, whole.substr(0, 240));
  EXPECT_TRUE(host.logged("Failed to open at 48000 Hz (auto_convert=False): " + whole));
}

TEST(OpenAttempt, AKnownGoodReopenSkipsValidation) {
  for (const bool exclusive : {false, true}) {
    FakeCaptureHost host;
    host.exclusive = exclusive;
    // A stream without callbacks would fail validation, so a successful open means that validation
    // was not applied.
    host.feeds = {Feed::nothing};
    OpenAttemptOptions options;
    options.skip_live_validation = true;
    ASSERT_TRUE(host.open(kWasapi, options).has_value());
    EXPECT_EQ(host.validations, 0);
    // Validation is not run in exclusive mode either, but the known-good line is logged in shared
    // mode alone.
    EXPECT_EQ(host.logged("Skipping live stream validation for known-good reopen (device=2)"), !exclusive);
  }
}

}  // namespace
}  // namespace corvane::audio
