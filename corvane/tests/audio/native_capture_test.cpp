/*
 * Takes the native WASAPI capture client through its life on a fake Core Audio runtime:
 * construction, open, start, pumping, a stop with or without a warm hold, and release. The fixture
 * builds the client with callbacks that store blocks and count errors, while the fake records
 * calls, formats and outstanding objects for the tests to compare. Failures and packets are set up
 * before the call that should meet them. The last tests need no client: they feed raw bytes and
 * format blocks to the conversion functions and check exact samples.
 */
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <future>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/log.h"
#include "corvane/audio/native_capture.h"
#include "corvane/audio/serial_audio_thread.h"
#include "corvane/tests/fakes/fake_core_audio.h"

namespace corvane::audio {
namespace {

namespace ca = platform::core_audio;
using test::FakeEndpoint;
using test::FakePacket;

class NativeCaptureTest : public testing::Test {
 protected:
  NativeCaptureTest() { com->endpoint("ep1"); }
  ~NativeCaptureTest() override {
    // The client is destroyed first because its objects, event and task memory would otherwise
    // still be counted. The checks then apply to every test of this fixture, however the test left
    // the client.
    capture_.reset();
    EXPECT_EQ(com->live_objects(), 0);
    EXPECT_EQ(com->open_events(), 0);
    EXPECT_EQ(com->task_blocks(), 0);
    EXPECT_EQ(com->off_worker_calls(), 0);
  }
  // Replaces the previous client, so a reference returned by an earlier call is dead afterwards.
  // The options take the current `com`, and a test that wants a new fake must assign it before
  // calling this.
  NativeWasapiCapture& make(StreamCategory category = StreamCategory::OTHER, double timeout_s = 0.3,
                            std::optional<EndpointCapabilities> capabilities = std::nullopt) {
    NativeWasapiCapture::Options options;
    options.on_frames = [this](std::vector<std::int16_t> block, int rate) {
      blocks.push_back(std::move(block));
      rates.push_back(rate);
      ++delivered;
      // The hook runs after the count has gone up, so it can compare `delivered` with the number
      // it waits for. The throw comes last, so a block is recorded even when the callback fails.
      if (on_delivered) on_delivered();
      if (fail_frames) throw std::runtime_error("ring full");
    };
    options.on_pump_error = [this](std::exception_ptr) { ++pump_errors; };
    options.first_frame_timeout_s = timeout_s;
    options.stream_category = category;
    options.capabilities = std::move(capabilities);
    options.host = AudioHost{true, "Windows", com};
    options.monotonic_s = com->clock();
    // The id is padded on purpose: the fake knows "ep1", so an open works only if the client trims
    // what it is given.
    capture_ = std::make_unique<NativeWasapiCapture>("  ep1 ", std::move(options));
    return *capture_;
  }
  void queue(FakePacket packet) { com->endpoint("ep1").packets.push_back(std::move(packet)); }
  std::vector<std::string> lines() const { return capture.messages("corvane.wasapi_capture"); }
  bool logged(const std::string& prefix) const {
    for (const auto& l : lines()) {
      if (l.rfind(prefix, 0) == 0) return true;
    }
    return false;
  }

  base::log::Capture capture;
  std::shared_ptr<test::FakeCoreAudio> com = std::make_shared<test::FakeCoreAudio>();
  std::vector<std::vector<std::int16_t>> blocks;
  std::vector<int> rates;
  int pump_errors = 0;
  std::atomic<int> delivered{0};
  std::function<void()> on_delivered;
  bool fail_frames = false;
  // Declared last and therefore destroyed first, before the vectors and counters that its
  // callbacks write to.
  std::unique_ptr<NativeWasapiCapture> capture_;
};

TEST_F(NativeCaptureTest, ConstructionChecksTheHostFirstThenTheId) {
  NativeWasapiCapture::Options options;
  options.host = AudioHost{false, "Linux", com};
  try {
    // Both arguments are wrong here, and the message shows which check comes first. The id's own
    // error is an invalid_argument, which this handler for runtime_error would not catch.
    NativeWasapiCapture("", options);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "NativeWasapiCapture is Windows-only");
  }
  options.host.is_windows = true;
  EXPECT_THROW(NativeWasapiCapture(" \t", options), std::invalid_argument);
  // Construction makes no Core Audio call, so rejected arguments leave nothing to release.
  EXPECT_TRUE(com->call_log().empty());
}

TEST_F(NativeCaptureTest, ThePreferredFormatOpensWithoutTheMixFormat) {
  auto& native = make();
  native.open();
  native.open();  // a second open changes nothing
  EXPECT_EQ(native.endpoint_id(), "ep1");
  EXPECT_EQ(native.mix_rate(), 16000);
  EXPECT_EQ(native.channels(), 1);
  EXPECT_FALSE(native.is_running());
  EXPECT_EQ(com->calls("Activate(IAudioClient)"), 1);
  EXPECT_EQ(com->calls("GetMixFormat"), 0);
  const auto formats = com->initialize_formats();
  ASSERT_EQ(formats.size(), 1u);
  EXPECT_EQ(formats[0].samples_per_sec, 16000u);
  // 16000 frames of one 16-bit channel: 16000 x 2 bytes = 32000.
  EXPECT_EQ(formats[0].avg_bytes_per_sec, 32000u);
  // With the category OTHER no client properties are set at all.
  EXPECT_TRUE(com->client_categories().empty());
  EXPECT_EQ(lines(), (std::vector<std::string>{"NativeWasapiCapture initialized endpoint=ep1 rate=16000 channels=1 "
                                               "float=False used_mix_format=False category=other "
                                               "capabilities=unavailable"}));
}

TEST_F(NativeCaptureTest, SetUpPaths) {
  struct Case {
    const char* name;
    StreamCategory category;
    std::vector<std::pair<std::string, ca::Hresult>> failures;
    bool client2 = true;
    int mix_rate = 16000;
    std::vector<std::string> expected_lines;
  };
  // S_FALSE counts as success, so the first case stays on the preferred format. A category that is
  // refused or unsupported costs a log line but not the capture. In the retry case the category
  // line appears twice, since it is applied again before the second Initialize.
  const Case cases[] = {
      {"s_false", StreamCategory::OTHER, {{"Initialize", ca::S_FALSE}}, true, 16000, {}},
      {"category", StreamCategory::COMMUNICATIONS, {}, true, 16000, {"WASAPI capture category=communications"}},
      {"category refused",
       StreamCategory::COMMUNICATIONS,
       {{"SetClientProperties", ca::E_FAIL}},
       true,
       16000,
       {"IAudioClient2.SetClientProperties communications failed hr=0x80004005 \u2014 capturing on the default chain"}},
      {"no client2",
       StreamCategory::COMMUNICATIONS,
       {},
       false,
       16000,
       {"IAudioClient2 unavailable \u2014 activating IAudioClient (other)"}},
      {"mix-format retry",
       StreamCategory::COMMUNICATIONS,
       {{"Initialize", static_cast<ca::Hresult>(0x88890008u)}},
       true,
       48000,
       {"WASAPI capture category=communications",
        "NativeWasapiCapture preferred-format Initialize failed hr=0x88890008 \u2014 retrying with GetMixFormat",
        "WASAPI capture category=communications"}},
  };
  for (const Case& c : cases) {
    // A new fake for each case keeps call counts and unused failures from reaching the next one.
    com = std::make_shared<test::FakeCoreAudio>();
    com->endpoint("ep1").supports_client2 = c.client2;
    for (const auto& [call, hr] : c.failures) com->fail(call, hr);
    capture.clear();
    auto& native = make(c.category);
    native.open();
    EXPECT_EQ(native.mix_rate(), c.mix_rate) << c.name;
    auto got = lines();
    ASSERT_FALSE(got.empty()) << c.name;
    // The last line is the summary of a successful open. It is taken off so that the rest can be
    // compared whole, and then checked for the requested category, which it names even where
    // Windows did not accept it.
    const std::string initialized = got.back();
    got.pop_back();
    EXPECT_EQ(got, c.expected_lines) << c.name;
    EXPECT_NE(initialized.find(std::string(" category=") + std::string(label(c.category)) + " "), std::string::npos)
        << initialized;
    native.release();
    EXPECT_EQ(com->live_objects(), 0) << c.name;
    EXPECT_EQ(com->open_events(), 0) << c.name;
    EXPECT_EQ(com->task_blocks(), 0) << c.name;
  }
}

TEST_F(NativeCaptureTest, TheMixFormatIsReadAndDefaultsFillZeroFields) {
  auto& e = com->endpoint("ep1");
  // Zero channels and a zero block size stand for a mix format with unfilled fields. The open
  // still succeeds and takes the channel count as one.
  e.mix_format = FakeEndpoint::extensible(44100, 0, 24, ca::KSDATAFORMAT_SUBTYPE_PCM);
  e.mix_format.format.block_align = 0;
  // One failure is enough to push the open from the preferred format to the mix format.
  com->fail("Initialize", ca::E_FAIL);
  auto& native = make();
  native.open();
  EXPECT_EQ(native.mix_rate(), 44100);
  EXPECT_EQ(native.channels(), 1);
  EXPECT_TRUE(logged("NativeWasapiCapture initialized endpoint=ep1 rate=44100 channels=1 float=False "
                     "used_mix_format=True"));
}

TEST_F(NativeCaptureTest, FailedSetUpsHoldNothingAndALaterOpenStartsOver) {
  struct Case {
    const char* name;
    std::vector<std::string> failing;
    bool no_event;
    std::string error;
  };
  // "Initialize" is listed twice where both formats have to fail, because a single failure is
  // absorbed by the mix-format retry. The mix-format case needs one Initialize failure just to
  // reach GetMixFormat.
  const Case cases[] = {
      {"enumerator", {"CoCreateInstance"}, false, "CoCreateInstance(MMDeviceEnumerator) failed hr=0x80004005"},
      {"device", {"GetDevice"}, false, "IMMDeviceEnumerator.GetDevice failed hr=0x80004005"},
      {"second initialize", {"Initialize", "Initialize"}, false, "IAudioClient.Initialize failed hr=0x80004005"},
      {"mix format", {"Initialize", "GetMixFormat"}, false, "IAudioClient.GetMixFormat failed hr=0x80004005"},
      {"event", {}, true, "CreateEventW failed for WASAPI capture"},
      {"event handle", {"SetEventHandle"}, false, "IAudioClient.SetEventHandle failed hr=0x80004005"},
      {"service", {"GetService"}, false, "IAudioClient.GetService failed hr=0x80004005"},
  };
  for (const Case& c : cases) {
    com = std::make_shared<test::FakeCoreAudio>();
    com->endpoint("ep1");
    for (const auto& call : c.failing) com->fail(call, ca::E_FAIL);
    com->create_event_fails = c.no_event;
    auto& native = make();
    try {
      native.open();
      ADD_FAILURE() << c.name;
    } catch (const std::exception& e) {
      EXPECT_EQ(e.what(), c.error) << c.name;
    }
    // Checked before the second open, so it is the failed open itself that has to return what it
    // acquired up to the failing step.
    EXPECT_EQ(com->live_objects(), 0) << c.name;
    EXPECT_EQ(com->open_events(), 0) << c.name;
    EXPECT_EQ(com->task_blocks(), 0) << c.name;
    com->create_event_fails = false;
    native.open();
    // Only the service case reaches GetService in the failed open, giving 1 + 1 = 2 calls; the
    // others stop earlier and make their single call in the second open.
    EXPECT_EQ(com->calls("GetService"), static_cast<int>(c.failing.size() == 1 && c.failing[0] == "GetService") + 1)
        << c.name;
    native.release();
  }
}

TEST_F(NativeCaptureTest, AFormatThatCannotBeDecodedFailsTheOpen) {
  auto& e = com->endpoint("ep1");
  // 8-bit PCM has no decoder here. The format is checked before the client is initialized with it,
  // so the error names the format instead of appearing later while pumping.
  e.mix_format = FakeEndpoint::extensible(48000, 2, 8, ca::KSDATAFORMAT_SUBTYPE_PCM);
  com->fail("Initialize", ca::E_FAIL);
  auto& native = make();
  try {
    native.open();
    FAIL();
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Unsupported WASAPI sample format bits=8 channels=2 float=False");
  }
  EXPECT_EQ(com->initialize_formats().size(), 1u);  // the mix format was never initialised
}

TEST_F(NativeCaptureTest, StartDeliversTheFirstPacketAndPumpsSilentAndEmptyPackets) {
  auto& native = make();
  // Queued before the start because `start` itself pumps for a first frame and fails if none comes
  // within the time-out.
  queue(test::int16_packet({1, 2, 3}, 1));
  native.start();
  EXPECT_TRUE(native.is_running());
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0], (std::vector<std::int16_t>{1, 2, 3}));
  EXPECT_TRUE(logged("NativeWasapiCapture started endpoint=ep1 rate=16000 channels=1 float=False"));
  FakePacket silent;
  // The packet has a frame count but no samples: with the silent flag set, the client makes 480
  // zeros from the count alone.
  silent.frames = 480;
  silent.flags = ca::AUDCLNT_BUFFERFLAGS_SILENT;
  queue(silent);
  EXPECT_TRUE(native.pump_once());
  EXPECT_EQ(blocks.back(), std::vector<std::int16_t>(480, 0));
  EXPECT_EQ(rates.back(), 16000);
  FakePacket empty;
  // The runtime announces ten frames, but the buffer then holds none. Such a packet does not count
  // as delivered, yet its buffer is still released, which is the final 0 in the list below.
  empty.next_size = 10;
  queue(empty);
  EXPECT_FALSE(native.pump_once());
  EXPECT_EQ(com->released_frames(), (std::vector<std::uint32_t>{3, 480, 0}));
  native.start();  // running: nothing more
  EXPECT_EQ(com->calls("Start"), 1);
  native.release();
}

TEST_F(NativeCaptureTest, AQuietDeviceTimesOutAndIsReleased) {
  auto& native = make();
  try {
    native.start();
    FAIL();
  } catch (const std::runtime_error& e) {
    // The time-out of 0.3 is printed with three decimals.
    EXPECT_STREQ(e.what(), "native_wasapi_zero_frames after 0.300s");
  }
  EXPECT_TRUE(logged("NativeWasapiCapture started"));
  EXPECT_EQ(com->live_objects(), 0);
  EXPECT_EQ(com->open_events(), 0);
  const auto before = com->call_log().size();
  // The failed start has already released everything, so a further release must not touch Core
  // Audio again.
  native.release();
  EXPECT_EQ(com->call_log().size(), before);
}

TEST_F(NativeCaptureTest, ADeviceErrorDuringTheFirstPacketCheckFailsStartWithThatError) {
  auto& native = make();
  // Without a waiting packet the check would end in a time-out and GetBuffer would never be
  // called.
  queue(test::int16_packet({1}, 1));
  com->fail("GetBuffer", static_cast<ca::Hresult>(0x88890004u));
  try {
    native.start();
    FAIL();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "IAudioCaptureClient.GetBuffer failed hr=0x88890004");
  }
  // The failure reaches the caller as an exception, so it is not also reported through the pump
  // error callback.
  EXPECT_EQ(pump_errors, 0);
  EXPECT_EQ(com->live_objects(), 0);
}

TEST_F(NativeCaptureTest, ZeroTimeOutStartsWithoutPumping) {
  // A time-out of zero turns the first-frame check off, so the start succeeds with no packet
  // queued and does not wait on the event.
  auto& native = make(StreamCategory::OTHER, 0.0);
  native.start();
  EXPECT_EQ(com->calls("WaitForSingleObject"), 0);
  native.release();
}

TEST_F(NativeCaptureTest, FrameCallbackFailuresAndLaterDeviceErrors) {
  auto& native = make(StreamCategory::OTHER, 0.0);
  native.start();
  fail_frames = true;
  queue(test::int16_packet({5}, 1));
  queue(test::int16_packet({6}, 1));
  // A throwing callback is logged and the pump carries on: both packets are fetched in one call,
  // both buffers are released and the result is still true.
  EXPECT_TRUE(native.pump_once());
  EXPECT_EQ(blocks.size(), 2u);
  EXPECT_EQ(com->released_frames(), (std::vector<std::uint32_t>{1, 1}));
  EXPECT_TRUE(logged("NativeWasapiCapture on_frames callback failed\n"));
  fail_frames = false;
  queue(test::int16_packet({7}, 1));
  queue(test::int16_packet({8}, 1));
  // The scripted results are used in order: the packet with 7 is read normally, and the read of
  // the one with 8 fails.
  com->script("GetBuffer", {ca::S_OK, ca::E_FAIL});
  EXPECT_FALSE(native.pump_once());  // the first was delivered, the second failed
  EXPECT_EQ(blocks.size(), 3u);
  EXPECT_EQ(pump_errors, 1);
  EXPECT_FALSE(native.is_running());
  EXPECT_TRUE(logged("NativeWasapiCapture pump error\n"));
  // After a hard error the pump returns false without any Core Audio call, so an idle pump that
  // keeps running does not repeat the error.
  const auto calls = com->call_log().size();
  EXPECT_FALSE(native.pump_once());
  EXPECT_EQ(com->call_log().size(), calls);
  native.start();  // clears the hard error on the same client
  EXPECT_EQ(com->calls("Activate(IAudioClient)"), 1);
  // The packet with 8 was never taken out by the failed read, so it is still there to be delivered
  // after the restart.
  EXPECT_TRUE(native.pump_once());
  native.release();
}

TEST_F(NativeCaptureTest, AFailingEventWaitReturnsFalseQuietly) {
  auto& native = make(StreamCategory::OTHER, 0.0);
  native.start();
  queue(test::int16_packet({1}, 1));
  // A failed wait is not a hard error: the packet stays queued, the client keeps running and the
  // next pump delivers it.
  com->wait_results.push_back(ca::WAIT_FAILED);
  capture.clear();
  EXPECT_FALSE(native.pump_once());
  EXPECT_TRUE(lines().empty());
  EXPECT_TRUE(native.pump_once());
  native.release();
}

TEST_F(NativeCaptureTest, StopDrainsWarmHoldResumesWithOnlyStartAndReleaseIsIdempotent) {
  auto& native = make(StreamCategory::OTHER, 0.0);
  native.start();
  for (int i = 0; i < 3; ++i) queue(test::int16_packet({static_cast<std::int16_t>(i)}, 1));
  // Stopping drains before it pauses, so the three waiting packets arrive although the test never
  // pumped. With the hold requested, the client's objects stay alive for the next start.
  native.stop(true);
  EXPECT_EQ(blocks.size(), 3u);  // nothing already captured is lost
  EXPECT_TRUE(native.is_warm_held());
  EXPECT_FALSE(native.is_running());
  EXPECT_TRUE(logged("NativeWasapiCapture paused (warm hold) endpoint=ep1"));
  EXPECT_GT(com->live_objects(), 0);
  EXPECT_EQ(native.drain_remaining(), 0);
  native.start();
  EXPECT_EQ(com->calls("Start"), 2);
  EXPECT_EQ(com->calls("Initialize"), 1);
  EXPECT_FALSE(native.is_warm_held());
  // Without the hold argument a stop releases the client completely.
  native.stop();
  EXPECT_EQ(com->live_objects(), 0);
  native.release();
  native.release();
  // A released client has nothing to keep, so asking for a warm hold must not mark it as held.
  native.stop(true);
  EXPECT_FALSE(native.is_warm_held());
  // One Stop is for the pause and one for the final stop; the repeated releases and the last stop
  // add none.
  EXPECT_EQ(com->calls("Stop"), 2);
}

TEST_F(NativeCaptureTest, DrainEndsAtTheFirstPumpWithNothingAndAtItsBound) {
  auto& native = make(StreamCategory::OTHER, 0.0);
  native.start();
  for (int i = 0; i < 12; ++i) queue(test::int16_packet({1}, 1));
  // The argument limits the number of pumps, so zero leaves the packets waiting. The result counts
  // pumps too, not packets: below, twelve packets in one pump give 1.
  EXPECT_EQ(native.drain_remaining(0), 0);
  EXPECT_TRUE(blocks.empty());
  // One pump drains everything ready; the next finds nothing.
  EXPECT_EQ(native.drain_remaining(3), 1);
  EXPECT_EQ(blocks.size(), 12u);
  native.release();
}

TEST_F(NativeCaptureTest, EveryCallRunsOnTheAudioThreadWithThePumpAsIdleWork) {
  SerialAudioThread thread("AudioThread", AudioHost{false, "Linux", com});
  thread.start();
  std::promise<std::thread::id> worker;
  thread.run([&] { worker.set_value(std::this_thread::get_id()); });
  // The fake learns the worker's thread id before the client makes its first call, so the
  // destructor's check on calls from other threads has something to compare with.
  com->bind_worker(worker.get_future().get());
  for (int i = 0; i < 5; ++i) queue(test::int16_packet({static_cast<std::int16_t>(i)}, 1));
  std::promise<void> five;
  on_delivered = [&] {
    // Tests for exactly five because a promise can be fulfilled once; a second set_value would
    // throw.
    if (delivered == 5) five.set_value();
  };
  thread.run([&] {
    // With no first-frame check the start does not pump, so all five packets have to arrive
    // through the idle work, which is installed only once the client exists.
    make(StreamCategory::COMMUNICATIONS, 0.0).start();
    thread.set_idle_work([this] { capture_->pump_once(); });
  });
  auto all = five.get_future();
  ASSERT_EQ(all.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  std::promise<void> released;
  thread.run([&] {
    // The idle work goes first: it dereferences `capture_`, which the next line empties. Both
    // steps run on the worker, so no pump can slip in between, and the client is released on the
    // thread that used it.
    thread.set_idle_work({});
    capture_.reset();
    released.set_value();
  });
  // Waits for the release to finish before the thread is shut down.
  released.get_future().wait();
  thread.shutdown();
  EXPECT_GT(com->call_log().size(), 10u);
}

TEST_F(NativeCaptureTest, OpenWarnsAboutAMutedOrTurnedDownEndpoint) {
  struct Case {
    std::optional<double> level;
    std::optional<bool> muted;
    const char* warning;
  };
  // Muting comes first, so a muted endpoint at 50% gets one warning and not two. An unknown mute
  // state counts as not muted. The limit applies to the unrounded level: 0.749 warns although it
  // prints as 75%, while exactly 0.75 does not.
  const Case cases[] = {
      {0.5, true, "Capture endpoint ep1 is muted in Windows \u2014 no signal will arrive"},
      {0.5, false,
       "Capture endpoint ep1 level is 50% in Windows \u2014 raise the microphone slider; digital gain cannot recover "
       "the lost SNR"},
      {0.749, std::nullopt,
       "Capture endpoint ep1 level is 75% in Windows \u2014 raise the microphone slider; digital gain cannot "
       "recover the lost SNR"},
      {0.75, false, nullptr},
  };
  for (const Case& c : cases) {
    capture.clear();
    auto& native = make(StreamCategory::OTHER, 0.3, EndpointCapabilities{"ep1", 4, "USB", c.level, c.muted});
    native.open();
    std::vector<std::string> warnings;
    for (const auto& r : capture.records()) {
      // The summary line of the open is also captured, so only records at warning level are
      // compared.
      if (r.level == base::log::Level::warning) warnings.push_back(r.message);
    }
    EXPECT_EQ(warnings, c.warning ? std::vector<std::string>{c.warning} : std::vector<std::string>{});
    native.release();
  }
}

// ---- Packet conversion ------------------------------------------------------

template <class T>
std::vector<std::int16_t> convert(const std::vector<T>& samples, int channels, SampleEncoding encoding,
                                  int sample_bytes = sizeof(T)) {
  std::vector<unsigned char> bytes(samples.size() * sample_bytes);
  // Copies just the first `sample_bytes` of each value. For 24-bit samples these are the low three
  // bytes of an int32, which relies on a little-endian machine.
  for (std::size_t i = 0; i < samples.size(); ++i) std::memcpy(&bytes[i * sample_bytes], &samples[i], sample_bytes);
  const PacketFormat format{channels, sample_bytes * 8, channels * sample_bytes, encoding};
  return frames_to_int16_mono(bytes.data(), static_cast<std::uint32_t>(samples.size() / channels), format);
}

TEST(PacketConversion, FloatFramesAreAveragedScaledClippedAndTruncated) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Each pair is one stereo frame. The mean is scaled by 32767 and then clipped: -1.0 gives
  // -32767, while -2.0 gives -65534 and is clipped to -32768. A mean that is not a number becomes
  // 0.
  EXPECT_EQ(convert<float>({0.5f, -0.5f, 1.0f, 1.0f, 2.0f, 2.0f, -1.0f, -1.0f, -2.0f, -2.0f, nan, 0.0f}, 2,
                           SampleEncoding::float32),
            (std::vector<std::int16_t>{0, 32767, 32767, -32767, -32768, 0}));
  // 0.99999 x 32767 is about 32766.67, and the fraction is dropped, not rounded.
  EXPECT_EQ(convert<float>({0.99999f}, 1, SampleEncoding::float32), (std::vector<std::int16_t>{32766}));
}

TEST(PacketConversion, IntegerFramesKeepTheirTop16BitsAndTruncateTheMean) {
  // The means are 1.5 and -1.5, and both are cut towards zero; rounding down would give -2 for the
  // second.
  EXPECT_EQ(convert<std::int16_t>({3, 0, -3, 0}, 2, SampleEncoding::int16), (std::vector<std::int16_t>{1, -1}));
  EXPECT_EQ(convert<std::int16_t>({7, -9, 32767}, 1, SampleEncoding::int16), (std::vector<std::int16_t>{7, -9, 32767}));
  // 24-bit in three bytes: full scale, minus full scale, one 16-bit step, and below it.
  EXPECT_EQ(convert<std::int32_t>({0x7FFFFF, -0x800000, 0x100, 0xFF, -0x1FF}, 1, SampleEncoding::int24, 3),
            (std::vector<std::int16_t>{32767, -32768, 1, 0, -1}));
  // A 32-bit integer is never read as a float: this is half scale.
  EXPECT_EQ(convert<std::int32_t>({0x40000000, std::numeric_limits<std::int32_t>::min()}, 1, SampleEncoding::int32),
            (std::vector<std::int16_t>{16384, -32768}));
}

TEST(PacketConversion, FormatsThatDoNotFitTheirFramesAreConversionFailures) {
  const std::int16_t data[2] = {1, 2};
  // Two 16-bit channels need four bytes per frame, but the format claims two, so reading by it
  // would mix up frames.
  EXPECT_THROW(frames_to_int16_mono(data, 1, PacketFormat{2, 16, 2, SampleEncoding::int16}), std::invalid_argument);
  EXPECT_THROW(frames_to_int16_mono(nullptr, 1, PacketFormat{}), std::invalid_argument);
  // A null pointer is accepted when there are no frames to read, and the result is empty.
  EXPECT_TRUE(frames_to_int16_mono(nullptr, 0, PacketFormat{}).empty());
}

TEST(PacketConversion, SubFormatsDecideTheEncoding) {
  struct Case {
    const char* name;
    ca::WaveFormatExtensible block;
    bool is_float;
    std::optional<SampleEncoding> encoding;
  };
  auto plain = [](std::uint16_t tag, std::uint16_t bits) {
    ca::WaveFormatExtensible b;
    b.format.format_tag = tag;
    b.format.bits_per_sample = bits;
    return b;
  };
  // With an extension size of zero the sub-format cannot be relied on, although it is filled in
  // here. 32 bits are then taken as float, and 16 bits get no encoding at all.
  auto unreadable = [](std::uint16_t bits) {
    auto b = FakeEndpoint::extensible(48000, 2, bits, ca::KSDATAFORMAT_SUBTYPE_IEEE_FLOAT);
    b.format.cb_size = 0;
    return b;
  };
  const Case cases[] = {
      {"float tag", plain(ca::WAVE_FORMAT_IEEE_FLOAT, 32), true, SampleEncoding::float32},
      {"pcm 16", plain(ca::WAVE_FORMAT_PCM, 16), false, SampleEncoding::int16},
      {"pcm 8", plain(ca::WAVE_FORMAT_PCM, 8), false, std::nullopt},
      {"extensible float", FakeEndpoint::extensible(48000, 2, 32, ca::KSDATAFORMAT_SUBTYPE_IEEE_FLOAT), true,
       SampleEncoding::float32},
      {"extensible pcm 32", FakeEndpoint::extensible(48000, 2, 32, ca::KSDATAFORMAT_SUBTYPE_PCM), false,
       SampleEncoding::int32},
      {"extensible pcm 24", FakeEndpoint::extensible(48000, 2, 24, ca::KSDATAFORMAT_SUBTYPE_PCM), false,
       SampleEncoding::int24},
      {"unreadable 32", unreadable(32), true, SampleEncoding::float32},
      {"unreadable 16", unreadable(16), false, std::nullopt},
      {"other tag", plain(0x0055, 16), false, std::nullopt},
  };
  for (const Case& c : cases) {
    // Only the leading format is passed, yet the extensible cases differ just in the sub-format
    // behind it. An extensible format must therefore stay inside its full block, as it does here.
    EXPECT_EQ(wave_format_is_float(c.block.format), c.is_float) << c.name;
    EXPECT_EQ(wave_format_encoding(c.block.format), c.encoding) << c.name;
  }
}

}  // namespace
}  // namespace corvane::audio
