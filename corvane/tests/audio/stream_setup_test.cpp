/*
 * Checks how a capture stream is set up, from the choice of rate to the parameters PortAudio
 * receives. The rules for block size, rate, resampling, channels, WASAPI settings and latency are
 * first tested as plain calls with fixed inputs. The last two tests open a stream through
 * open_capture_stream on a streaming fake and look at the recorded parameters, which shows several
 * of those rules combined. Several tests also compare log lines word for word, so a change of
 * wording breaks them.
 */
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/log.h"
#include "corvane/audio/stream_setup.h"
#include "corvane/tests/fakes/capture_fakes.h"

namespace corvane::audio {
namespace {

namespace pa = platform::portaudio;

TEST(CaptureBlockFrames, CarryOneVoiceChunkAtEveryRate) {
  // A block holds 32 ms, which is 512 frames at 16 kHz. The product is cut, not rounded: 22050 ×
  // 0.032 = 705.6 gives 705.
  const std::pair<std::int64_t, unsigned long> cases[] = {{8000, 256},   {16000, 512},  {22050, 705}, {32000, 1024},
                                                          {44100, 1411}, {48000, 1536}, {96000, 3072}};
  for (const auto& [rate, frames] : cases) EXPECT_EQ(capture_block_frames(rate), frames) << rate;
}

TEST(ResolveCaptureRate, ExclusiveFollowsTheDeviceSharedFollowsTheSetting) {
  base::log::Capture log;
  // The inputs read as device, its native rate if known, exclusive mode and the configured rate,
  // where 0 means auto. Auto in shared mode takes the native rate, or 16000 when that is unknown;
  // exclusive mode takes a known native rate over the setting. Exclusive mode with 0 expects no
  // line, as no configured rate is overridden.
  const struct {
    CaptureRateInputs inputs;
    std::int64_t rate;
    const char* line;
  } cases[] = {
      {{std::nullopt, 48000, true, 16000}, 16000, nullptr},  // the system default always follows the shared rule
      {{4, 48000, false, 0}, 48000, "AUDIO_CAPTURE_RATE=0 (auto): using device default 48000 Hz"},
      {{4, std::nullopt, false, 0}, 16000, nullptr},
      {{4, 48000, false, 44100}, 44100, nullptr},
      {{4, std::nullopt, true, 16000}, 16000, "Could not query native sample rate for device 4 — falling back to 16 kHz"},
      {{4, 48000, true, 16000}, 48000, "WASAPI exclusive: capture rate 16000 Hz → device native 48000 Hz"},
      {{4, 48000, true, 0}, 48000, nullptr},
  };
  for (const auto& c : cases) {
    log.clear();
    EXPECT_EQ(resolve_capture_rate(c.inputs), c.rate);
    const auto lines = log.messages("corvane.audio.stream_setup");
    if (c.line) {
      EXPECT_EQ(lines, std::vector<std::string>{c.line});
    } else {
      EXPECT_TRUE(lines.empty());
    }
  }
}

TEST(SetupResampling, FactorsForOtherRatesAndTheEarlierOnesKeptAt16k) {
  const ResamplingSetup at48 = setup_resampling(48000);
  EXPECT_TRUE(at48.needs_resample);
  // 16000 / 48000 reduces to 1/3, and 16000 / 44100, divided through by 100, to 160/441.
  EXPECT_EQ(at48.factors, (ResampleFactors{1, 3}));
  EXPECT_EQ(setup_resampling(44100).factors, (ResampleFactors{160, 441}));
  // At 16 kHz nothing is resampled and the factors of the setup passed in stay as they were, so
  // needs_resample has to be looked at before the factors are used.
  const ResamplingSetup at16 = setup_resampling(16000, at48);
  EXPECT_FALSE(at16.needs_resample);
  EXPECT_EQ(at16.factors, (ResampleFactors{1, 3}));
  EXPECT_EQ(setup_resampling(8000).factors, (ResampleFactors{2, 1}));
}

// Devices get their index from the order of the pushes, and the tests below use those numbers. The
// second field is the host API index, the third the input channel count.
struct DevicesFixture : testing::Test {
  DevicesFixture() {
    auto set = pa::FakePortAudio::windows_host_apis();
    set.devices.push_back(pa::DeviceInfo{"Microphone Array (Realtek Audio)", 0, 4, 48000});  // 0 MME
    set.devices.push_back(pa::DeviceInfo{"Line In (Focusrite USB)", 2, 2, 48000});          // 1 WASAPI
    set.devices.push_back(pa::DeviceInfo{"Microphone (USB Audio)", 1, 1, 44100});           // 2 DirectSound
    fake.current() = set;
    fake.initialize();
  }
  base::log::Capture log;
  pa::FakePortAudio fake;
};

TEST_F(DevicesFixture, ChannelsAreOneUnlessThePolicyAsksForAStereoMixDown) {
  const auto none = [] { return Capabilities{}; };
  EXPECT_EQ(resolve_capture_channels(fake, std::nullopt, "", none), 1);
  EXPECT_EQ(resolve_capture_channels(fake, 0, "", none), 1);
  // The exact match also shows that the call without a device logged nothing. Four channels are
  // opened as one, while the two of device 1 are kept.
  EXPECT_EQ(log.messages("corvane.audio.stream_setup"),
            std::vector<std::string>{
                "Device 0 (Microphone Array (Realtek Audio)) reports 4 channels — opening mono so WASAPI downmixes"});
  EXPECT_EQ(resolve_capture_channels(fake, 1, "", none), 2);
  EXPECT_EQ(resolve_capture_channels(fake, 2, "", none), 1);
  EXPECT_EQ(resolve_capture_channels(fake, 99, "", none), 1);  // unreadable
}

TEST_F(DevicesFixture, WasapiSettingsOnlyForAWasapiHostOnWindows) {
  const AudioHost windows{true, "Windows", nullptr};
  const AudioHost linux_host{false, "Linux", nullptr};
  EXPECT_EQ(build_extra_settings(windows, fake, 0, false, true), std::nullopt);
  EXPECT_EQ(build_extra_settings(windows, fake, std::nullopt, false, true), std::nullopt);
  EXPECT_EQ(build_extra_settings(linux_host, fake, 2, false, true), std::nullopt);
  // Device 2, at host API index 1, is the one that yields WASAPI settings. Auto conversion is
  // requested in both calls but survives only in shared mode.
  const auto shared = build_extra_settings(windows, fake, 2, false, true);
  ASSERT_TRUE(shared.has_value());
  EXPECT_FALSE(shared->exclusive);
  EXPECT_TRUE(shared->auto_convert);
  log.clear();
  const auto exclusive = build_extra_settings(windows, fake, 2, true, true);
  ASSERT_TRUE(exclusive.has_value());
  EXPECT_TRUE(exclusive->exclusive);
  EXPECT_FALSE(exclusive->auto_convert);
  EXPECT_EQ(log.messages("corvane.audio.stream_setup"),
            std::vector<std::string>{"WASAPI extra_settings: exclusive=True auto_convert=False"});
}

TEST(StreamLatencySetting, NumbersAreSecondsAndOtherTextsKeywords) {
  EXPECT_EQ(parse_stream_latency("0.04").seconds, 0.04);
  EXPECT_EQ(parse_stream_latency("low").keyword, "low");
  EXPECT_EQ(parse_stream_latency("high").seconds, std::nullopt);
  EXPECT_EQ(parse_stream_latency("0.04s").keyword, "0.04s");
  for (const char* not_finite : {"nan", "inf", "-infinity", "1e999"}) {
    // A new capture for each input keeps the count at one warning per text. 1e999 is too large for
    // a double and is treated like an infinity.
    base::log::Capture warned;
    const StreamLatency latency = parse_stream_latency(not_finite);
    EXPECT_EQ(latency.seconds, std::nullopt) << not_finite;
    EXPECT_EQ(latency.keyword, "low") << not_finite;
    EXPECT_EQ(warned.messages("corvane.audio.stream_setup").size(), 1u) << not_finite;
  }
}

// What the capture's settings make of the stream PortAudio opens, and the
// host's status flags reaching the block handler.
TEST_F(DevicesFixture, LatencyDitherAndTheCallbacksStatusFlagsReachTheStream) {
  struct Case {
    std::string latency;
    bool dither_off;
    std::optional<double> latency_s;
    bool high_latency;
  };
  // A number sets latency_s and leaves high_latency false; a keyword leaves latency_s empty, and
  // only "high" sets high_latency.
  const std::array cases{
      Case{"0.04", true, 0.04, false},
      Case{"low", true, std::nullopt, false},
      Case{"high", false, std::nullopt, true},
      Case{"normal", false, std::nullopt, false},  // an unknown keyword is the low latency
  };
  fake.current().default_input = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.latency);
    test::StreamingFakePortAudio streams(fake);
    CaptureStreamRequest request;
    request.latency = c.latency;
    request.dither_off = c.dither_off;
    std::vector<CallbackStatus> statuses;
    auto stream = open_capture_stream(streams, request,
                                      [&](std::span<const std::int16_t>, unsigned long, CallbackStatus status) {
                                        statuses.push_back(status);
                                      });
    ASSERT_EQ(streams.streams().size(), 1u);
    const pa::InputStreamParameters& opened = streams.streams()[0]->parameters;
    EXPECT_EQ(opened.latency_s, c.latency_s);
    EXPECT_EQ(opened.high_latency, c.high_latency);
    EXPECT_EQ(opened.dither_off, c.dither_off);
    const std::vector<std::int16_t> block(512, 1);
    streams.streams()[0]->deliver(block, STATUS_INPUT_OVERFLOW);
    streams.streams()[0]->deliver(block);
    // The second delivery carries no flag and arrives as 0, so a status belongs to its own block
    // only.
    EXPECT_EQ(statuses, (std::vector<CallbackStatus>{STATUS_INPUT_OVERFLOW, 0}));
  }
}

TEST_F(DevicesFixture, OpeningUsesTheRatesBlockSizeAndTheDefaultInputWhenNoDeviceIsGiven) {
  fake.current().default_input = 2;
  test::StreamingFakePortAudio streams(fake);
  CaptureStreamRequest request;
  request.capture_rate = 44100;
  request.latency = "0.04";
  std::vector<CallbackStatus> statuses;
  auto stream = open_capture_stream(streams, request, [&](std::span<const std::int16_t>, unsigned long, CallbackStatus s) {
    statuses.push_back(s);
  });
  ASSERT_EQ(streams.streams().size(), 1u);
  const auto& opened = streams.streams()[0]->parameters;
  EXPECT_EQ(opened.device, 2);
  EXPECT_EQ(opened.frames_per_buffer, 1411u);
  EXPECT_EQ(opened.sample_rate, 44100.0);
  EXPECT_EQ(opened.channel_count, 1);
  EXPECT_FALSE(opened.wasapi.has_value());
  // The line shows the request as given, hence device=None although device 2 was opened. Only the
  // last message is compared, so lines logged before it do not matter.
  EXPECT_EQ(log.messages("corvane.audio.stream_setup").back(),
            "Opening InputStream: rate=44100 channels=1 blocksize=1411 latency=0.04 device=None dither_off=True "
            "extra_settings=None");
  const std::vector<std::int16_t> block(1411, 1);
  streams.streams()[0]->deliver(block);
  EXPECT_EQ(statuses, std::vector<CallbackStatus>{0});
}

}  // namespace
}  // namespace corvane::audio
