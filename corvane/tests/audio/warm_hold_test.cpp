/*
 * Checks how a microphone stream that is stopped but still open can serve the next dictation: when
 * a request may reuse it, how it is released and how it is resumed. The match test works on plain
 * values; the others run a capture callback and stream over a fake PortAudio. There open_running
 * fills the handles, hold_it stops the stream and marks the hold, and the code under test then
 * changes both. Results are read from the fake stream's counters and the captured log.
 */
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/log.h"
#include "corvane/audio/warm_hold.h"
#include "corvane/tests/fakes/capture_fakes.h"

namespace corvane::audio {
namespace {

namespace pa = platform::portaudio;

TEST(WarmExtraSettingsFingerprint, NamesBothFlags) {
  EXPECT_EQ(warm_extra_settings_fingerprint(false, true), "exclusive=False:auto_convert=True");
  EXPECT_EQ(warm_extra_settings_fingerprint(true, false), "exclusive=True:auto_convert=False");
}

// Indexes 0 and 2 match without an endpoint, so their labels agree in spite of the 2- in front of
// USB Audio. PowerMic 4 and PowerMicII-NS match as one family, while a held SpeechMike does not
// serve a PowerMic request.
TEST(WarmHoldMatch, SameIndexEndpointCanonicalLabelOrHandheldFamily) {
  // Index 2 is a WASAPI entry, 0 its MME sibling.
  const std::map<int, std::string> names = {{0, "Microphone (2- USB Audio)"},
                                            {2, "Microphone (USB Audio)"},
                                            {5, "Microphone (PowerMic 4)"},
                                            {6, "Microphone (PowerMicII-NS)"},
                                            {7, "Microphone (SpeechMike III)"},
                                            {8, "Headset (Jabra Evolve)"}};
  // An unknown index gives an empty label, just as no device does. The last case relies on this: 9
  // and 11 both come back empty, and two empty labels must not count as equal.
  const DeviceDisplayName display = [&](std::optional<int> d) {
    if (!d) return std::string();
    const auto found = names.find(*d);
    return found == names.end() ? std::string() : found->second;
  };
  const auto held = [](std::optional<int> index, std::optional<std::string> endpoint, std::string name) {
    WarmHold hold;
    hold.held = true;
    hold.backend = std::string(WARM_BACKEND_PORTAUDIO);
    hold.device_index = index;
    hold.endpoint_id = std::move(endpoint);
    hold.device_name = std::move(name);
    return hold;
  };
  const struct {
    const char* name;
    WarmHold hold;
    WarmMatchRequest request;
    bool matches;
  } cases[] = {
      {"system default both", held(std::nullopt, std::nullopt, ""), {std::nullopt, std::nullopt, std::nullopt}, true},
      {"MME sibling, same endpoint", held(0, "{ep-usb}", "x"), {2, "{ep-usb}", std::nullopt}, true},
      {"MME sibling, labels agree", held(0, std::nullopt, ""), {2, std::nullopt, std::nullopt}, true},
      {"other endpoint, other label", held(8, "{ep-jabra}", ""), {2, "{ep-usb}", std::nullopt}, false},
      {"PowerMic of another model", held(6, std::nullopt, ""), {5, std::nullopt, std::nullopt}, true},
      {"PowerMic request, SpeechMike held", held(7, std::nullopt, ""), {5, std::nullopt, std::nullopt}, false},
      {"request label from the selection", held(7, std::nullopt, ""), {9, std::nullopt, "SpeechMike III"}, true},
      {"no labels", held(9, std::nullopt, ""), {11, std::nullopt, std::nullopt}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(warm_hold_matches_request(c.hold, c.request, display), c.matches) << c.name;
}

// A capture's handles over the fake PortAudio: one opened stream, running.
struct HandlesFixture : testing::Test {
  // The device table is swapped in before initialize. The microphone is added under every host
  // API, so one device has several indexes: 0 is its MME entry, 2 its WASAPI one.
  HandlesFixture() {
    auto set = pa::FakePortAudio::windows_host_apis();
    pa::FakePortAudio::add_on_every_host(set, "Microphone (USB Audio)", 48000, 1);
    fake.current() = set;
    fake.initialize();
  }
  // Pass false to leave the stream opened but not started, so that a scripted start failure is met
  // by the resume and not by this helper.
  void open_running(bool start = true) {
    CaptureCallbackSetup setup;
    setup.conditioner = &conditioner;
    setup.sink = [this](std::span<const std::int16_t> pcm) { ring.emplace_back(pcm.begin(), pcm.end()); };
    setup.capture_rate = 48000;
    capture_handles.portaudio.callback = std::make_shared<CaptureCallback>(std::move(setup));
    pa::InputStreamParameters parameters;
    parameters.device = 0;
    parameters.sample_rate = 48000;
    capture_handles.portaudio.stream = portaudio.open_input_stream(
        parameters, [cb = capture_handles.portaudio.callback](std::span<const std::int16_t> pcm, unsigned long,
                                                                pa::StreamStatus status) {
          cb->on_block(pcm, status);
        });
    if (start) capture_handles.portaudio.stream->start();
  }
  // Needs an earlier open_running, since it goes straight to the stream. It stops without closing,
  // which adds one to the stream's stop counter.
  void hold_it() {
    capture_handles.portaudio.stream->stop();
    hold.held = true;
    hold.backend = std::string(WARM_BACKEND_PORTAUDIO);
    hold.device_index = 0;
    hold.rate = 48000;
    hold.channels = 1;
    hold.endpoint_id = "{0.0.1.00000000}.{held-endpoint-id-that-is-longer-than-forty-eight}";
    hold.device_name = "Microphone (USB Audio)";
    hold.extra_settings_key = warm_extra_settings_fingerprint(false, false);
  }
  // Gives the stream opened last. It stays readable after a close, so its counters can be checked
  // once the handles are empty.
  test::StreamingFakePortAudio::Stream& stream() { return *portaudio.streams().back(); }

  base::log::Capture log;
  pa::FakePortAudio fake;
  // Built from fake, so it must be declared after it. capture_handles stands below conditioner,
  // ring and both fakes and is therefore destroyed before them.
  test::StreamingFakePortAudio portaudio{fake};
  ChunkConditioner conditioner{ChunkConditioner::Stages{}};
  std::vector<PcmBlock> ring;
  WarmHold hold;
  CaptureHandles capture_handles;
  int pump_clears = 0;
  std::function<void()> clear_pump = [this] { ++pump_clears; };
};

// The rate of 44100 survives here, where the handles have no stream; with one, the next test finds
// the whole hold back at its defaults. The pump is cleared once even so.
TEST_F(HandlesFixture, ReleasingWithoutAHoldOrStreamOnlyResetsTheFlagAndBackend) {
  hold.backend = "portaudio";
  hold.rate = 44100;
  release_warm_hold(hold, capture_handles, clear_pump);
  EXPECT_FALSE(hold.held);
  EXPECT_EQ(hold.backend, "");
  EXPECT_EQ(hold.rate, 44100);
  EXPECT_EQ(pump_clears, 1);
}

TEST_F(HandlesFixture, ReleasingARunningStreamStopsThenClosesItAndAHeldOneIsOnlyClosed) {
  for (const bool held : {false, true}) {
    SCOPED_TRACE(held);
    open_running();
    if (held) hold_it();
    // In the second pass hold_it has already stopped the stream, so counting from here isolates
    // the stops made by the release: one for a running stream, none for a held one.
    const int stops_before = stream().stops;
    release_warm_hold(hold, capture_handles, clear_pump);
    EXPECT_EQ(stream().stops - stops_before, held ? 0 : 1);
    EXPECT_EQ(stream().closes, 1);
    EXPECT_TRUE(stream().closed);
    EXPECT_EQ(hold, WarmHold{});
    EXPECT_FALSE(capture_handles.portaudio.stream);
    EXPECT_FALSE(capture_handles.portaudio.callback);
  }
}

TEST_F(HandlesFixture, AFailingStopOrCloseNeverStopsTheRelease) {
  open_running();
  stream().fail_stop = true;
  stream().fail_close = true;
  const base::log::Level before = base::log::threshold();
  // The threshold is not part of the fixture, so the earlier level is saved and put back right
  // after the release; otherwise later tests would run at debug level.
  base::log::set_threshold(base::log::Level::debug);
  release_warm_hold(hold, capture_handles, clear_pump);
  base::log::set_threshold(before);
  EXPECT_TRUE(stream().closed);
  EXPECT_EQ(portaudio.open_streams(), 0);
  EXPECT_FALSE(capture_handles.portaudio.stream);
  EXPECT_EQ(log.messages("corvane.audio.warm_hold"),
            (std::vector<std::string>{
                "Ignoring stream.stop() during warm-hold release: Stream stop failed [PaErrorCode -9999]",
                "Ignoring stream.close() during warm-hold release: Stream close failed [PaErrorCode -9999]"}));
}

// A missing id means something only when there is something to compare: an empty catalogue or a
// blank held id keeps the hold. Blanks around the held id are ignored, so they do not make it look
// gone.
TEST_F(HandlesFixture, TheHoldOutlivesCatalogueChangesUnlessItsEndpointIsGone) {
  const std::string held_id = "{0.0.1.00000000}.{held-endpoint-id-that-is-longer-than-forty-eight}";
  const struct {
    const char* name;
    std::vector<LocalEndpointEntry> catalogue;
    std::optional<std::string> held_endpoint;
    bool released;
  } cases[] = {
      {"empty catalogue", {}, held_id, false},
      {"held id present", {{"{other}", "Other", "other"}, {held_id, "Mic", "mic"}}, held_id, false},
      {"held id with blanks present", {{held_id, "Mic", "mic"}}, "  " + held_id + " ", false},
      {"held id blank", {{"{other}", "Other", "other"}}, "   ", false},
      {"held id gone", {{"{other}", "Other", "other"}}, held_id, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    open_running();
    hold_it();
    hold.endpoint_id = c.held_endpoint;
    EXPECT_EQ(release_warm_hold_if_endpoint_gone(hold, capture_handles, c.catalogue, clear_pump), c.released);
    EXPECT_EQ(hold.held, !c.released);
    EXPECT_EQ(portaudio.open_streams(), c.released ? 0 : 1);
    if (c.released) {
      // The log shows the first 48 characters of the id: 17 up to the dot before the second brace,
      // then 31 more, ending inside the word longer.
      EXPECT_EQ(log.messages("corvane.audio.warm_hold"),
                std::vector<std::string>{"Warm mic hold released — held endpoint gone from local catalog "
                                         "(endpoint={0.0.1.00000000}.{held-endpoint-id-that-is-longe)"});
    }
    release_warm_hold(hold, capture_handles, clear_pump);
  }
}

// The capture as the warm resume sees it.
struct ResumeFixture : HandlesFixture, WarmResumeHost {
  WarmHold& warm_hold() override { return hold; }
  CaptureHandles& handles() override { return capture_handles; }
  WarmMatchRequest match_request(std::optional<int> requested) override {
    return {requested, selected_endpoint, "Microphone (USB Audio)"};
  }
  std::string device_display_name(std::optional<int> device) override {
    return device ? fake.device_info(*device).name : "";
  }
  std::string host_api_name_for_device(std::optional<int> device) override {
    return device ? fake.host_api_info(fake.device_info(*device).host_api).name : "default";
  }
  std::optional<std::string> sticky_open_endpoint_id() override { return std::nullopt; }
  std::string device_name() override { return "Microphone (USB Audio)"; }
  std::string new_attempt_id() override { return "warm-1"; }
  // Each reading moves the clock on by 4 ms, so the expected total of 4 means two readings in a
  // row; one more in between would make it 8.
  double monotonic_s() override { return now += 0.004; }
  void resume_stream_format(std::int64_t rate, int ch) override {
    if (fail_format) throw std::runtime_error("resampler set-up failed");
    resumed_rate = rate;
    channels = ch;
  }
  bool try_warm_resume_native() override {
    ++native_resumes;
    return native_answer;
  }
  void clear_native_idle_pump() override { ++pump_clears; }
  void record_warm_open(std::optional<int> opened, const std::optional<std::string>& endpoint) override {
    recorded_device = opened;
    recorded_endpoint = endpoint;
  }

  std::optional<std::string> selected_endpoint;
  double now = 0.0;
  bool fail_format = false;
  std::int64_t resumed_rate = 0;
  int channels = 0;
  int native_resumes = 0;
  bool native_answer = true;
  std::optional<int> recorded_device;
  std::optional<std::string> recorded_endpoint;
};

TEST_F(ResumeFixture, AMatchingHoldResumesWithOneSummaryAndKeepsItsFields) {
  open_running();
  hold_it();
  // A block of the previous dictation is still inside the resampler.
  capture_handles.portaudio.callback->on_block(PcmBlock(1536, 9000));
  ASSERT_TRUE(try_warm_resume(*this, 2));  // the WASAPI entry of the held MME device
  EXPECT_TRUE(stream().active);
  EXPECT_FALSE(hold.held);
  // A resume clears the held flag and leaves these fields, unlike a release, which resets the
  // whole struct. The device recorded is the held 0, not the requested 2, because its stream is
  // the one now running.
  EXPECT_EQ(hold.device_index, 0);
  EXPECT_EQ(hold.rate, 48000);
  EXPECT_EQ(hold.backend, "portaudio");
  EXPECT_EQ(resumed_rate, 48000);
  EXPECT_EQ(recorded_device, 0);
  EXPECT_EQ(recorded_endpoint, hold.endpoint_id);
  const auto lines = log.messages("corvane.audio.warm_hold");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0],
            "mic_open_summary {'attempt_id': 'warm-1', 'chosen_host': 'MME', 'chosen_device_index': 0, 'attempts': [], "
            "'total_ms': 4, 'warm_resume': True, 'fallback': '', 'user_visible': 'none'}");
  EXPECT_EQ(lines[1],
            "mic_opened warm_resume=true device=Microphone (USB Audio) device_index=0 capture_rate=48000 "
            "request_to_open_ms=4");
  // The resumed stream starts from silence, like a fresh one.
  ring.clear();
  // 1536 samples at 48000 Hz are 32 ms. The same block goes through the resumed stream and a new
  // callback; a remainder of the earlier block in the resampler would make the two outputs differ.
  const PcmBlock block(1536, 1200);
  stream().deliver(block);
  std::vector<PcmBlock> fresh_ring;
  CaptureCallbackSetup setup;
  setup.conditioner = &conditioner;
  setup.capture_rate = 48000;
  setup.sink = [&](std::span<const std::int16_t> pcm) { fresh_ring.emplace_back(pcm.begin(), pcm.end()); };
  CaptureCallback fresh(std::move(setup));
  fresh.on_block(block);
  EXPECT_EQ(ring, fresh_ring);
}

TEST_F(ResumeFixture, AMismatchReleasesTheHoldForAColdOpen) {
  auto set = fake.current();
  set.devices.push_back(pa::DeviceInfo{"Headset (Jabra Evolve)", 2, 1, 16000});
  fake.current() = set;
  open_running();
  hold_it();
  // match_request still names the USB microphone whatever device is requested, so this also shows
  // that the label in the request does not outweigh the headset's own name and the different
  // endpoint.
  selected_endpoint = "{0.0.1.00000000}.{jabra}";
  EXPECT_FALSE(try_warm_resume(*this, 4));
  EXPECT_FALSE(hold.held);
  EXPECT_EQ(portaudio.open_streams(), 0);
  EXPECT_EQ(log.messages("corvane.audio.warm_hold").front().rfind("Warm hold mismatch (requested=4 held=0 ", 0), 0u);
}

TEST_F(ResumeFixture, AFailedResumeLeavesNoHoldAndNoStream) {
  for (const bool format_fails : {false, true}) {
    SCOPED_TRACE(format_fails);
    fail_format = format_fails;
    // The fake's scripted start failure belongs to the next stream opened.
    if (!format_fails) fake.fail_start(0, "Device unavailable", pa::PA_DEVICE_UNAVAILABLE);
    // The first pass opens without starting, so the scripted failure waits for the start made by
    // the resume. The second starts normally and fails in resume_stream_format instead.
    open_running(format_fails);
    hold_it();
    EXPECT_FALSE(try_warm_resume(*this, 0));
    EXPECT_EQ(hold, WarmHold{});
    EXPECT_EQ(portaudio.open_streams(), 0);
    const auto lines = log.messages("corvane.audio.warm_hold");
    EXPECT_EQ(lines.back().rfind("Warm mic resume failed — falling back to cold open\n", 0), 0u);
    log.clear();
  }
}

TEST_F(ResumeFixture, ANativeHoldIsTheNativeBridgesToResumeAndTouchesNoStream) {
  open_running();
  hold_it();
  hold.backend = std::string(WARM_BACKEND_NATIVE);
  // Both passes reach the bridge, so a true answer does not make try_warm_resume itself drop the
  // hold. A false answer is returned as it is, without turning to the PortAudio stream, whose
  // single start comes from open_running.
  for (const bool answer : {true, false}) {
    native_answer = answer;
    EXPECT_EQ(try_warm_resume(*this, 0), answer);
  }
  EXPECT_EQ(native_resumes, 2);
  EXPECT_FALSE(stream().active);
  EXPECT_EQ(stream().starts, 1);
  EXPECT_EQ(portaudio.open_streams(), 1);
}

TEST_F(ResumeFixture, NoHoldOrNoStreamMeansAColdOpen) {
  EXPECT_FALSE(try_warm_resume(*this, 0));
  // A hold marked as held while the handles have no stream must end in a cold open and not in a
  // call through a null stream.
  hold.held = true;
  hold.backend = std::string(WARM_BACKEND_PORTAUDIO);
  EXPECT_FALSE(try_warm_resume(*this, 0));
  EXPECT_EQ(native_resumes, 0);
}

}  // namespace
}  // namespace corvane::audio
