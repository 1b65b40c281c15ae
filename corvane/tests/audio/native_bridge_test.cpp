/*
 * Runs the bridge functions that resolve, prewarm, resume and cold-open a native capture against a
 * fake Core Audio runtime. The fixture is also the host passed to those functions, so whatever the
 * bridge sets through the host interface lands in plain members that the tests then read. Audio
 * travels from packets queued on the fake endpoint through the capture client and the frame sink
 * into `ring`. A test first sets the selection, then queues packets or arms a failure, and then
 * calls the bridge, because a start that checks for a first frame needs its packet waiting. The
 * fixture's destructor drops the client and checks that the fake got everything back.
 */
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/log.h"
#include "corvane/audio/native_bridge.h"
#include "corvane/tests/fakes/fake_core_audio.h"

namespace corvane::audio {
namespace {

namespace ca = platform::core_audio;

const std::string kSpeechMike = "Microphone (SpeechMike III)";
const std::string kEndpoint = "{0.0.1.00000000}.{speechmike}";

// The capture as the bridge sees it, over the fake Core Audio runtime on a
// Windows host.
struct BridgeFixture : testing::Test, NativeBridgeHost {
  // The sink keeps a raw pointer to `conditioner` and writes to `ring` through `this`. Both
  // members are declared before `sink`, so they are destroyed after the fixture's own reference to
  // it.
  BridgeFixture() {
    com->endpoint(kEndpoint);
    CaptureCallbackSetup setup;
    setup.conditioner = &conditioner;
    setup.sink = [this](std::span<const std::int16_t> pcm) { ring.emplace_back(pcm.begin(), pcm.end()); };
    sink = std::make_shared<NativeFrameSink>(std::move(setup));
  }
  ~BridgeFixture() override {
    // The client must go before the counts are read, since the objects it holds would still be
    // counted as live. Members are destroyed only after this body has run, so `com` can still be
    // queried.
    capture_handles.native.reset();
    EXPECT_EQ(com->live_objects(), 0);
    EXPECT_EQ(com->task_blocks(), 0);
  }

  const AudioHost& audio_host() override { return host; }
  // Either source counts as running: the plain flag lets a test reach the running case without
  // opening a client, while an open client reports its own state.
  bool is_running() override { return running || (capture_handles.native && capture_handles.native->is_running()); }
  NativeSelection selection() override {
    // The warm id is taken from `hold` at each call, so a hold that was released or replaced shows
    // at once and no second copy has to be kept in step.
    NativeSelection s = chosen;
    s.warm_endpoint_id = hold.endpoint_id;
    return s;
  }
  void set_windows_endpoint_id(const std::string& endpoint) override { chosen.windows_endpoint_id = endpoint; }
  void set_sticky_native_endpoint_id(const std::optional<std::string>& endpoint) override {
    chosen.sticky_native_endpoint_id = endpoint;
  }
  void set_skip_portaudio_wasapi_endpoint_id(const std::optional<std::string>& endpoint) override {
    skip_endpoint = endpoint;
  }
  std::string device_display_name(std::optional<int> device) override {
    // A missing index, or one past the end of the list, gives an empty name instead of failing.
    return device && *device < static_cast<int>(devices.size()) ? devices[static_cast<std::size_t>(*device)].name : "";
  }
  std::vector<LocalEndpointEntry> local_windows_devices() override { return locals; }
  std::vector<DeviceCatalogEntry> list_audio_devices() override { return devices; }
  Capabilities endpoint_capabilities(const std::string&) override { return capabilities; }
  StreamCategory stream_category_for(const Capabilities& c) override { return resolve_stream_category(c); }
  WarmHold& warm_hold() override { return hold; }
  CaptureHandles& handles() override { return capture_handles; }
  void release_warm_hold() override {
    ++releases;
    // The qualification is needed: inside this class the unqualified name finds the member, which
    // takes no arguments and hides the namespace function. The callback stands for stopping the
    // idle pump.
    audio::release_warm_hold(hold, capture_handles, [this] { pump = false; });
  }
  void set_stream_format(std::int64_t rate, int channels) override {
    capture_rate = rate;
    capture_channels = channels;
  }
  std::int64_t effective_capture_rate() override { return capture_rate; }
  void register_native_idle_pump() override { pump = true; }
  void clear_native_idle_pump() override { pump = false; }
  void record_opened_device() override { ++opened_records; }
  std::shared_ptr<NativeFrameSink> frame_sink() override { return sink; }
  NativeWasapiCapture::PumpErrorCallback pump_error_callback() override {
    return [](std::exception_ptr) {};
  }
  NativeWasapiCapture::Options native_options() override {
    NativeWasapiCapture::Options options;
    options.host = host;
    // The client measures on the fake runtime's clock, separate from `now`, so its first-frame
    // time-out does not depend on real time.
    options.monotonic_s = com->clock();
    return options;
  }
  std::string new_attempt_id() override { return "warm-9"; }
  // Each reading first moves the clock on by 2 ms, so logged durations count readings: two
  // successive readings are 2 ms apart. An extra reading inside the bridge would change the exact
  // times expected below.
  double monotonic_s() override { return now += 0.002; }

  void select_speechmike() {
    chosen.device_index = 0;
    chosen.device_name = kSpeechMike;
    chosen.windows_endpoint_id = kEndpoint;
  }
  void queue_packets(int n) {
    // 480 mono frames are 30 ms at the 16 kHz preferred format.
    for (int i = 0; i < n; ++i) com->endpoint(kEndpoint).packets.push_back(test::int16_packet(std::vector<std::int16_t>(480, 700), 1));
  }
  std::vector<std::string> lines() const { return log.messages("corvane.audio.native_bridge"); }
  bool logged(const std::string& prefix) const {
    const auto l = lines();
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    return std::any_of(l.begin(), l.end(), [&](const std::string& m) { return m.rfind(prefix, 0) == 0; });
  }

  base::log::Capture log;
  std::shared_ptr<test::FakeCoreAudio> com = std::make_shared<test::FakeCoreAudio>();
  // Copies `com`, so it has to be declared after it; members are initialized in declaration order.
  AudioHost host{true, "Windows", com};
  ChunkConditioner conditioner{ChunkConditioner::Stages{}};
  // Holds one element per sink call, so tests can check the number of blocks as well as their
  // samples.
  std::vector<PcmBlock> ring;
  std::shared_ptr<NativeFrameSink> sink;
  NativeSelection chosen;
  std::vector<LocalEndpointEntry> locals;
  std::vector<DeviceCatalogEntry> devices;
  Capabilities capabilities;
  WarmHold hold;
  CaptureHandles capture_handles;
  std::optional<std::string> skip_endpoint;
  bool running = false;
  bool pump = false;
  int releases = 0;
  int opened_records = 0;
  std::int64_t capture_rate = 16000;
  int capture_channels = 1;
  double now = 0.0;
};

TEST_F(BridgeFixture, TheDefaultCaptureEndpointComesFromWindowsTrimmedAndFreed) {
  EXPECT_EQ(default_capture_endpoint_id(host), kEndpoint);
  EXPECT_EQ(default_capture_endpoint_id(AudioHost{false, "Linux", com}), "");
  // An armed failure covers one call, so a test that needs the lookup to fail twice arms it twice.
  // The failure comes back as an empty id, the same answer as on a host that is not Windows.
  com->fail("GetDefaultAudioEndpoint", ca::E_FAIL);
  EXPECT_EQ(default_capture_endpoint_id(host), "");
}

DeviceCatalogEntry device(std::string name, std::string hostapi, std::string endpoint) {
  DeviceCatalogEntry entry;
  entry.name = std::move(name);
  entry.hostapi = std::move(hostapi);
  entry.windows_endpoint_id = std::move(endpoint);
  return entry;
}

// `name` is copied into the second field because the third still needs it. Braced initializers run
// left to right, so moving it earlier would leave nothing to canonicalize.
LocalEndpointEntry local(std::string id, std::string name) {
  return LocalEndpointEntry{std::move(id), name, canonical_mic_name(name)};
}

TEST_F(BridgeFixture, ResolutionPrefersTheWindowsDefaultThenStoredIdsThenNames) {
  // No selection: the Windows default wins over stored ids.
  chosen.sticky_open_endpoint_id = "{sticky}";
  EXPECT_EQ(resolve_handheld_windows_endpoint(*this), kEndpoint);
  // ...and without it the stored ids follow, trimmed, blank ones passed over.
  com->fail("GetDefaultAudioEndpoint", ca::E_FAIL);
  chosen.windows_endpoint_id = "   ";
  chosen.sticky_native_endpoint_id = "  {native} ";
  // `sticky_open_endpoint_id` still holds "{sticky}" here, so this also fixes the order among the
  // stored ids: the native one comes before the open one.
  EXPECT_EQ(resolve_handheld_windows_endpoint(*this), "{native}");
  com->fail("GetDefaultAudioEndpoint", ca::E_FAIL);
  chosen = NativeSelection{};
  EXPECT_EQ(resolve_handheld_windows_endpoint(*this), "");
}

TEST_F(BridgeFixture, NamesMatchByCanonicalLabelAndHandheldsAlsoByFamily) {
  // Each case gives a selected name, the two lists to search and the expected id. List order
  // matters within a family: for "Microphone (2- SpeechMike III)" the earlier Premium entry {sm4}
  // is taken although {sm3}, further down, has the matching label.
  const struct {
    const char* name;
    std::string selection;
    std::vector<LocalEndpointEntry> locals;
    std::vector<DeviceCatalogEntry> devices;
    std::string endpoint;
  } cases[] = {
      {"renumbered handheld label", "Microphone (2- SpeechMike III)",
       {local("{pm}", "Microphone (PowerMicII-NS)"), local("{sm3}", "Microphone (SpeechMike III)")}, {}, "{sm3}"},
      {"an earlier entry of the family wins", "Microphone (2- SpeechMike III)",
       {local("{sm4}", "Microphone (SpeechMike Premium)"), local("{sm3}", "Microphone (SpeechMike III)")}, {}, "{sm4}"},
      {"never another family", "Microphone (SpeechMike III)", {local("{pm}", "Microphone (PowerMicII-NS)")}, {}, ""},
      {"a non-handheld takes no other microphone", "Microphone (USB Audio)",
       {local("{jabra}", "Headset (Jabra Evolve)")}, {device("Headset (Jabra Evolve)", "Windows WASAPI", "{jabra}")},
       ""},
      {"a non-handheld by its own label", "Microphone (USB Audio)",
       {local("{jabra}", "Headset (Jabra Evolve)"), local("{usb}", "Microphone (2- USB Audio)")}, {}, "{usb}"},
      {"a device by canonical name on any host", "Microphone (USB Audio)", {},
       {device("Microphone (USB Audio)", "MME", "{usb}")}, "{usb}"},
      {"a device by family only on WASAPI", "Microphone (SpeechMike III)", {},
       {device("Microphone (SpeechMike Premium)", "MME", "{mme}"),
        device("Microphone (SpeechMike Premium)", "Windows WASAPI", "{wasapi}")},
       "{wasapi}"},
  };
  for (const auto& c : cases) {
    // The bridge can write ids back into `chosen` through the host setters, and a leftover id
    // could answer in place of the name. The fake's default endpoint stays available throughout,
    // so the cases expecting an empty id show that a named selection does not fall back to the
    // Windows default.
    chosen = NativeSelection{};
    chosen.device_name = c.selection;
    locals = c.locals;
    devices = c.devices;
    EXPECT_EQ(resolve_handheld_windows_endpoint(*this), c.endpoint) << c.name;
  }
}

// The result tells whether capture is already provided for: running and already warm give true
// although nothing is opened, while an unsuitable device or a missing endpoint gives false.
TEST_F(BridgeFixture, PrewarmSkipsWhileRunningOrWarmAndWithoutANativeEndpoint) {
  running = true;
  EXPECT_TRUE(prewarm(*this));
  running = false;
  hold.held = true;
  EXPECT_TRUE(prewarm(*this));
  hold.held = false;
  chosen.device_name = "CABLE Output (VB-Audio Virtual Cable)";
  chosen.windows_endpoint_id = "{cable}";
  EXPECT_FALSE(prewarm(*this));
  // The default has to fail as well as the selection being empty, otherwise the Windows default
  // would supply an endpoint and this case would not be reached.
  com->fail("GetDefaultAudioEndpoint", ca::E_FAIL);
  chosen = NativeSelection{};
  EXPECT_FALSE(prewarm(*this));
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         "mic_prewarm skipped reason=running", "mic_prewarm skipped reason=already_warm",
                         "mic_prewarm skipped reason=not_native_candidate device=CABLE Output (VB-Audio Virtual "
                         "Cable) capabilities=unavailable",
                         "mic_prewarm skipped reason=no_endpoint device="}));
  EXPECT_FALSE(capture_handles.native);
}

TEST_F(BridgeFixture, PrewarmHoldsAnOpenedClientThatTheNextStartResumesWithOnlyAStart) {
  select_speechmike();
  com->fail("Initialize", static_cast<ca::Hresult>(0x88890008u));  // the 16 kHz format: the 48 kHz mix format opens
  ASSERT_TRUE(prewarm(*this));
  // Prewarming stops short of starting the stream. The client is opened and kept, and Start is
  // left to the resume.
  EXPECT_EQ(com->calls("Start"), 0);
  EXPECT_TRUE(hold.held);
  EXPECT_EQ(hold.backend, "native");
  EXPECT_EQ(hold.rate, 48000);
  EXPECT_EQ(hold.channels, 2);
  EXPECT_EQ(hold.endpoint_id, kEndpoint);
  EXPECT_EQ(hold.device_name, kSpeechMike);
  EXPECT_EQ(hold.extra_settings_key, "native_wasapi");
  EXPECT_EQ(chosen.sticky_native_endpoint_id, kEndpoint);
  EXPECT_TRUE(logged("mic_prewarm ok backend=native_wasapi device=Microphone (SpeechMike III) endpoint={0.0.1."));

  // 960 stereo frames at 48 kHz are 20 ms, which is 320 samples once mixed to mono and brought to
  // 16 kHz. The packet is queued before the resume because starting the client waits for a first
  // frame.
  com->endpoint(kEndpoint).packets.push_back(test::float_packet(std::vector<float>(960 * 2, 0.25f), 2));
  const int activations = com->calls("Activate(IAudioClient)");
  ASSERT_TRUE(try_warm_resume_native(*this));
  EXPECT_EQ(com->calls("Start"), 1);
  EXPECT_EQ(com->calls("Activate(IAudioClient)"), activations);
  // A resume uses up the hold: the client is now running, and the same hold must not be resumed
  // twice.
  EXPECT_FALSE(hold.held);
  EXPECT_TRUE(pump);
  // The host is told the device's rate, 48000, not the 16 kHz rate at which the sink delivers.
  EXPECT_EQ(capture_rate, 48000);
  EXPECT_EQ(opened_records, 1);
  EXPECT_TRUE(logged("mic_open_summary {'attempt_id': 'warm-9', 'chosen_host': 'native_wasapi', "
                     "'chosen_device_index': 0, 'attempts': [], 'total_ms': 2, 'warm_resume': True"));
  EXPECT_TRUE(logged("mic_opened warm_resume=true backend=native_wasapi device=Microphone (SpeechMike III) "
                     "capture_rate=48000 request_to_open_ms=2"));
  // The first packet went through the frame sink at 16 kHz.
  std::size_t samples = 0;
  for (const auto& b : ring) samples += b.size();
  EXPECT_GT(samples, 300u);
  EXPECT_LE(samples, 320u);
}

TEST_F(BridgeFixture, AFailedPrewarmReleasesAndHoldsNothing) {
  select_speechmike();
  // Activation fails before there is a client to keep. The clean-up then goes through the host's
  // release, counted once below, so the hold and the handles are cleared together.
  com->fail("Activate(IAudioClient)", ca::E_FAIL);
  EXPECT_FALSE(prewarm(*this));
  EXPECT_FALSE(hold.held);
  EXPECT_FALSE(capture_handles.native);
  EXPECT_EQ(releases, 1);
  EXPECT_TRUE(logged("mic_prewarm failed endpoint={0.0.1.00000000}.{speechmike} err="));
}

TEST_F(BridgeFixture, WarmResumeWithoutAClientOrForAnotherEndpointOpensCold) {
  // A hold marked as held with no client behind it: the resume refuses, clears the stale mark and
  // logs nothing.
  hold.held = true;
  EXPECT_FALSE(try_warm_resume_native(*this));
  EXPECT_FALSE(hold.held);
  EXPECT_TRUE(lines().empty());

  select_speechmike();
  ASSERT_TRUE(prewarm(*this));
  // The selection changes after the prewarm, so the held client belongs to the wrong microphone.
  // It is dropped as well as refused, which leaves the cold open a free handle.
  chosen.windows_endpoint_id = "{another}";
  EXPECT_FALSE(try_warm_resume_native(*this));
  EXPECT_FALSE(capture_handles.native);
  EXPECT_FALSE(hold.held);
  EXPECT_TRUE(logged("Native warm hold endpoint mismatch (held={0.0.1.00000000}.{speechmike} req={another}) — cold open"));
}

TEST_F(BridgeFixture, WarmResumeOfAHoldWithoutRateOrChannelsUsesTheMixRateAndMono) {
  select_speechmike();
  ASSERT_TRUE(prewarm(*this));
  // Zero means that the hold recorded no format. The rate then comes from the client, which opened
  // at the preferred 16000, and the channel count becomes one.
  hold.rate = 0;
  hold.channels = 0;
  queue_packets(1);
  ASSERT_TRUE(try_warm_resume_native(*this));
  EXPECT_EQ(capture_rate, 16000);
  EXPECT_EQ(capture_channels, 1);
  EXPECT_EQ(ring.size(), 1u);
}

TEST_F(BridgeFixture, AColdOpenRecordsItsAttemptFromItsOwnClockAndTheStartsRequestTime) {
  select_speechmike();
  queue_packets(2);
  // The request time 9.5 lies before the bridge's first reading. The total of 504 ms is the second
  // reading, 10.004, less 9.5, while the attempt's own 4 ms spans two steps of the clock.
  now = 10.0;
  ASSERT_TRUE(try_native_wasapi_open(*this, "start-1", 9.5));
  EXPECT_TRUE(pump);
  EXPECT_TRUE(capture_handles.native->is_running());
  EXPECT_EQ(opened_records, 1);
  const auto l = lines();
  ASSERT_GE(l.size(), 2u);
  EXPECT_EQ(l[0],
            "mic_open_summary {'attempt_id': 'start-1', 'chosen_host': 'native_wasapi', 'chosen_device_index': 0, "
            "'attempts': [{'attempt_id': 'start-1', 'device_index': 0, 'host_api': 'native_wasapi', 'endpoint_id': "
            "'{0.0.1.00000000}.{speechmike}', 'rate_hz': 16000, 'result': 'ok', 'elapsed_ms': 4}], 'total_ms': 504, "
            "'warm_resume': False, 'fallback': '', 'user_visible': 'none'}");
  EXPECT_EQ(l[1], "mic_opened backend=native_wasapi device=Microphone (SpeechMike III) capture_rate=16000 "
                  "request_to_open_ms=504");
}

TEST_F(BridgeFixture, AFailedColdOpenReleasesTheClientAndMarksTheEndpointForPortAudioToSkip) {
  select_speechmike();
  // No packet arrives: the start's first-frame check fails after the open.
  EXPECT_FALSE(try_native_wasapi_open(*this, "start-2", 0.0));
  EXPECT_FALSE(capture_handles.native);
  EXPECT_FALSE(pump);
  EXPECT_EQ(skip_endpoint, kEndpoint);
  // The objects are gone while the fixture still lives, so the failing open itself released them,
  // leaving the endpoint free for the next backend.
  EXPECT_EQ(com->live_objects(), 0);
  EXPECT_TRUE(logged("native_wasapi_failed endpoint={0.0.1.00000000}.{speechmike} err=native_wasapi_zero_frames after"));
  EXPECT_TRUE(logged("mic_open_summary {'attempt_id': 'start-2', 'chosen_host': '', 'attempts': [{'attempt_id': "
                     "'start-2', 'device_index': 0, 'host_api': 'native_wasapi'"));
  // A later native success clears the mark.
  queue_packets(1);
  // The mark does not stop a native open of the same endpoint; it is meant for the PortAudio path.
  ASSERT_TRUE(try_native_wasapi_open(*this, "start-3", 0.0));
  EXPECT_EQ(skip_endpoint, std::nullopt);
}

TEST_F(BridgeFixture, NothingNativeOffWindows) {
  // `audio_host` returns a reference to this member, so the change is seen by the calls that
  // follow.
  host.is_windows = false;
  select_speechmike();
  EXPECT_FALSE(prewarm(*this));
  EXPECT_FALSE(try_native_wasapi_open(*this, "start-4", 0.0));
  EXPECT_EQ(com->calls("Activate(IAudioClient)"), 0);
}

TEST(NativeFrameSink, ResamplesEachBlockOnItsOwn) {
  ChunkConditioner conditioner{ChunkConditioner::Stages{}};
  std::vector<PcmBlock> ring;
  CaptureCallbackSetup setup;
  setup.conditioner = &conditioner;
  setup.sink = [&](std::span<const std::int16_t> pcm) { ring.emplace_back(pcm.begin(), pcm.end()); };
  NativeFrameSink sink(std::move(setup));
  for (int i = 0; i < 10; ++i) sink.on_frames(std::vector<std::int16_t>(441, 1000), 44100);
  // Flushing adds no block: the count below is still ten, so nothing was held back between calls.
  sink.flush_tail();
  // 441 samples at 44.1 kHz give ceil(441 x 160 / 441) = 160 each, at once.
  ASSERT_EQ(ring.size(), 10u);
  for (const PcmBlock& block : ring) EXPECT_EQ(block, ring.front());
  EXPECT_EQ(ring.front().size(), 160u);
  // What came before leaves no trace on the next block.
  ring.clear();
  sink.on_frames(std::vector<std::int16_t>(441, -800), 44100);
  sink.on_frames(std::vector<std::int16_t>(441, 1000), 44100);
  // Copied because `ring` is cleared before the fresh sink runs.
  const PcmBlock after_other = ring.back();
  ring.clear();
  // This sink has never seen other audio. Equal output from both means that the block of -800
  // before it left no filter state behind.
  NativeFrameSink fresh_sink(CaptureCallbackSetup{44100, 1, &conditioner, [&](std::span<const std::int16_t> pcm) {
                                                    ring.emplace_back(pcm.begin(), pcm.end());
                                                  }});
  fresh_sink.on_frames(std::vector<std::int16_t>(441, 1000), 44100);
  EXPECT_EQ(after_other, ring.back());
}

}  // namespace
}  // namespace corvane::audio
