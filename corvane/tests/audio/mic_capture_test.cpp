// The capture's selection, device list, payloads, endpoint sync and
// catalogue refresh over a scripted PortAudio with Windows host APIs (and,
// for the sync and the refresh, a Linux machine's ALSA).
#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/json.h"
#include "base/log.h"
#include "corvane/audio/device_catalog.h"
#include "corvane/audio/device_lookups.h"
#include "corvane/audio/mic_capture.h"
#include "corvane/audio/mic_primer.h"
#include "corvane/audio/open_policy.h"
#include "corvane/audio/ring_buffer.h"
#include "corvane/audio/stream_setup.h"
#include "corvane/tests/fakes/capture_fakes.h"
#include "platform/portaudio/fake_portaudio.h"
#include "platform/tests/fakes/fake_environment.h"

namespace corvane::audio {
namespace {

using platform::portaudio::DeviceInfo;
using platform::portaudio::FakePortAudio;
using platform::portaudio::GuardedPortAudio;
using Text = std::optional<std::string>;

// These are positions in the host API list that windows_host_apis() scripts. Because office() adds
// each named microphone once per host API in that order, they also serve as offsets inside a
// microphone's group of four: SPEECHMIKE starts at 4, so its MME entry is 4 + 0 and its WASAPI
// entry is 4 + 2 = 6.
constexpr int MME = 0;
constexpr int WASAPI = 2;

const std::string REALTEK = "Microphone (Realtek(R) Audio)";
const std::string SPEECHMIKE = "SpeechMike III";
const std::string POWERMIC = "PowerMic 4";

// Each microphone once per host API, in host order: Realtek 0-3, SpeechMike
// 4-7, PowerMic 8-11 (WASAPI entries 2, 6, 10); then a WASAPI headset the
// app does not list (12) and an MME-only line input (13).
FakePortAudio::Scripted office() {
  // A device's position in set.devices is its PortAudio index, and the tests below write those
  // indices as literals (0, 2, 4, 6, 10, 12, 13, and 99 as one past the end). Reordering or
  // inserting entries here changes what those literals name.
  FakePortAudio::Scripted set = FakePortAudio::windows_host_apis();
  for (const std::string& name : {REALTEK, SPEECHMIKE, POWERMIC}) FakePortAudio::add_on_every_host(set, name, 48000, 1);
  set.devices.push_back(DeviceInfo{"USB Headset", WASAPI, 1, 48000});
  set.devices.push_back(DeviceInfo{"Line In (Studio)", MME, 2, 44100});
  // Index 0 is the MME entry of REALTEK, an ordinary microphone. Tests whose fallback must land on
  // some other device move the default to 12, the headset.
  set.default_input = 0;
  return set;
}

FakePortAudio::Scripted office_without(const std::string& name) {
  FakePortAudio::Scripted set = office();
  // Erasing closes the gap, so later devices take over the erased indices. Without SPEECHMIKE, the
  // POWERMIC entries move from 8-11 to 4-7, and index 6 then names POWERMIC. default_input stays
  // at 0.
  std::erase_if(set.devices, [&](const DeviceInfo& device) { return device.name == name; });
  return set;
}

base::Json office_endpoints() {
  // The literal needs the j delimiter because a label ending in a parenthesis puts )" inside the
  // text, which would end a plain raw string early. The headset is left out on purpose, so that
  // one WASAPI entry has no endpoint to join.
  return base::Json::parse(R"j([{"id":"ep-realtek","label":"Microphone (Realtek(R) Audio)"},
                                {"id":"ep-speechmike","label":"SpeechMike III"},
                                {"id":"ep-powermic","label":"PowerMic 4"}])j");
}

// Counts the lines that start with prefix. rfind with position 0 can match only at the very
// beginning, so a test can give the fixed head of a message and ignore a variable tail, but a
// message that merely contains the text is not counted.
int count_of(const std::vector<std::string>& lines, const std::string& prefix) {
  return static_cast<int>(
      std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.rfind(prefix, 0) == 0; }));
}

class CountingReader final : public EndpointCapabilityReader {
 public:
  std::optional<EndpointCapabilities> read(const std::string& endpoint_id) override {
    // Recorded before the throw, so a failed read shows up in reads too, and an empty reads proves
    // that the capture did not ask at all.
    reads.push_back(endpoint_id);
    if (fail) throw std::runtime_error("property store unavailable");
    EndpointCapabilities caps{endpoint_id};
    caps.enumerator = "USB";
    return caps;
  }
  std::vector<std::string> reads;
  bool fail = false;
};

// Blocks of rising level, so that live validation passes at once: three
// blocks of the stream's rate and channels.
void deliver_speech(test::StreamingFakePortAudio::Stream& stream) {
  // The block size follows from the rate the stream was really opened with, so the same helper
  // serves devices of different rates.
  const auto frames = static_cast<std::size_t>(capture_block_frames(static_cast<std::int64_t>(stream.parameters.sample_rate)));
  const auto channels = static_cast<std::size_t>(stream.parameters.channel_count);
  for (const std::int16_t level : {2000, 6000, 12000}) {
    std::vector<std::int16_t> block(frames * channels);
    // Neighbouring samples flip sign at the same magnitude, so a block of level 2000 holds 2000,
    // -2000, 2000 and so on, and the peak equals the level.
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::int16_t>(i % 2 == 0 ? level : -level);
    stream.deliver(block);
  }
}

// One capture over a scripted machine whose streams keep their callbacks:
// every started stream delivers three blocks of sound, unless its device is
// silent (it opens, starts and never calls back).
class Rig {
 public:
  explicit Rig(FakePortAudio::Scripted set = office(), AudioHost host = AudioHost{true, "Windows", nullptr},
               std::function<void(MicCaptureOptions&)> adjust = {})
      : host_(std::move(host)), adjust_(std::move(adjust)) {
    fake_ = std::make_unique<FakePortAudio>(std::move(set));
    auto streaming = std::make_unique<test::StreamingFakePortAudio>(*fake_);
    streaming_ = streaming.get();
    // silent_devices is looked up at each start and not copied here, so a test may fill it after
    // building the rig. A warm resume starts its stream again and so gets another three blocks.
    streaming_->on_start = [this](test::StreamingFakePortAudio::Stream& stream) {
      if (!silent_devices.contains(stream.parameters.device)) deliver_speech(stream);
    };
    // The name is read while the stream is closing, which lets a test tell whether a hold was
    // released before or after a new selection was stored. A close without a selected name is
    // recorded as an empty string.
    streaming_->on_close = [this](test::StreamingFakePortAudio::Stream&) {
      closed_while_selected.push_back(capture_->device_name().value_or(""));
    };
    // The guarded wrapper takes ownership of the streaming fake here, so from now on the rig
    // reaches the fake through the raw pointer saved above. The callbacks had to be set through
    // that pointer or before this move.
    pa_ = std::make_unique<GuardedPortAudio>(std::move(streaming));
    // This is the first initialisation, so initialize_count() is 1 in a rig that has not refreshed
    // and 2 after one refresh. Many expectations below rest on that baseline.
    pa_->initialize();
    rebuild_capture();
  }

  // A new capture over the same PortAudio, reading the environment anew.
  void rebuild_capture() {
    // The old capture is destroyed before its successor is built, so two captures do not share the
    // ring, the clock and PortAudio at the same time. On the constructor's call there is nothing
    // to destroy yet.
    capture_.reset();
    MicCaptureOptions options;
    options.host = host_;
    options.capability_reader = &reader;
    options.environment = &env;
    options.ring_buffer = &ring;
    options.clock = &clock;
    // Applied last, so a test's adjustment wins over the defaults set above. It is kept as a
    // member because a rebuilt capture needs the same adjustment again.
    if (adjust_) adjust_(options);
    capture_ = std::make_unique<MicCapture>(*pa_, std::move(options));
  }

  FakePortAudio& fake() { return *fake_; }
  test::StreamingFakePortAudio& streams() { return *streaming_; }
  void fail_initialize(bool fail) { streaming_->fail_initialize = fail; }
  MicCapture& capture() { return *capture_; }
  // Asks the scripted machine directly and not the capture, so the answer does not depend on the
  // catalogue or the selection under test.
  std::string name_of(std::optional<int> index) const {
    return index ? fake_->device_info(*index).name : std::string("<none>");
  }
  // The -1 for a missing index equals neither MME nor WASAPI, so an expectation about the host API
  // fails cleanly when the index was dropped.
  int host_of(std::optional<int> index) const { return index ? fake_->device_info(*index).host_api : -1; }
  // The devices of the streams opened so far, in order.
  std::vector<int> opened_devices() const {
    // Closed streams stay in the list, and a warm resume adds none because it starts the stream it
    // already has. The size therefore counts successful opens, not the streams open now.
    std::vector<int> devices;
    for (const auto& stream : streaming_->streams()) devices.push_back(stream->parameters.device);
    return devices;
  }

  // The capture gets plain pointers to reader, env, ring and clock. They are declared before
  // capture_, so they are destroyed after it.
  CountingReader reader;
  platform::env::FakeEnvironment env;
  AudioRingBuffer ring;
  test::ScriptedValidationClock clock;
  std::set<int> silent_devices;
  // The selection's name each time a stream closed.
  std::vector<std::string> closed_while_selected;

 private:
  AudioHost host_;
  std::function<void(MicCaptureOptions&)> adjust_;
  // Members are destroyed in reverse order: capture_ goes first, then pa_ with the streaming fake
  // it owns, then fake_, to which the streaming fake keeps a reference. Moving one of these three
  // lines would leave a user alive after what it uses.
  std::unique_ptr<FakePortAudio> fake_;
  // Borrowed from pa_, which owns the object, so it is valid for as long as pa_ is.
  test::StreamingFakePortAudio* streaming_ = nullptr;
  std::unique_ptr<GuardedPortAudio> pa_;
  std::unique_ptr<MicCapture> capture_;
};

// A Linux machine: its ALSA inputs, which the app lists from its own
// PortAudio, each with its name as the label.
const std::string ONBOARD = "HDA Intel PCH: ALC257 Analog (hw:0,0)";
const std::string USB_MIC = "Jabra Speak 510 USB: Audio (hw:1,0)";

// Not Windows, yet a host whose catalogue the capture may refresh. The FreeBSD hosts used below
// leave the last field at its default, and there a refresh is turned down.
AudioHost linux_host() { return AudioHost{false, "Linux", nullptr, true}; }

FakePortAudio::Scripted desk(bool usb_mic = false) {
  FakePortAudio::Scripted set;
  set.host_apis = {{"ALSA", 2}};
  set.devices = {{ONBOARD, 0, 2, 44100}, {"pulse", 0, 32, 44100}, {"default", 0, 32, 44100}};
  // Appended last, so the other inputs keep indices 0, 1 and 2 whether or not the USB microphone
  // is plugged in. It gets index 3, and default_input stays right in both cases.
  if (usb_mic) set.devices.push_back({USB_MIC, 0, 1, 16000});
  set.default_input = 2;
  return set;
}

base::Json desk_inputs(bool usb_mic) {
  base::Json list = base::Json::array();
  // The labels come from the same desk() that scripts the engine's devices, so they agree
  // character for character. Asking for usb_mic here while the engine still runs on plain desk()
  // gives exactly one name that the engine lacks.
  for (const FakePortAudio::Scripted set = desk(usb_mic); const DeviceInfo& device : set.devices) {
    list.push_back({{"id", "portaudio-alsa:" + device.name}, {"label", device.name}});
  }
  return list;
}

// Goes through the capture's own catalogue, so it tells what the capture currently knows, which
// may lag behind the set scripted for the next initialisation. The name must match exactly.
bool listed(MicCapture& capture, const std::string& name) {
  const std::vector<DeviceCatalogEntry> entries = capture.list_devices();
  return std::any_of(entries.begin(), entries.end(), [&](const DeviceCatalogEntry& e) { return e.name == name; });
}

WarmHold held(std::optional<int> device, std::int64_t rate, std::optional<std::string> endpoint, std::string name,
              std::string_view backend) {
  // A hold written down by hand has no stream behind it, which makes states reachable that the
  // rig's fakes would not produce by a start, such as a native hold without a PortAudio index. The
  // capture still reports such a hold as warm held.
  return WarmHold{true, std::string(backend), device, rate, 1, std::move(endpoint), std::move(name), ""};
}

// -- Resolution -------------------------------------------------------------------

TEST(MicCaptureSelection, ResolvesEndpointThenReferenceThenNamePreferringTheHostApi) {
  Rig rig;
  // The endpoint ids come from the app's list and are joined to the engine's WASAPI entries by
  // label. Without this sync, ep-speechmike would have no index to resolve to.
  rig.capture().sync_local_devices(office_endpoints());
  // Taken from index 0, the MME entry. A reference includes the host API, so it leads back to
  // index 0, whereas the bare name of the same microphone would prefer the WASAPI entry 2.
  const std::string realtek_mme_ref = build_device_ref(rig.fake(), rig.fake().device_info(0));
  struct Case {
    const char* what;
    Text name, device_id, endpoint;
    std::optional<int> expected;
  };
  // In the first case the three selectors name three different microphones: the name would give
  // 10, the reference 0 and the endpoint 6. The expected 6 therefore shows which one wins. An
  // unknown endpoint is no dead end, since the id is tried next. In the last case 99 lies beyond
  // the 14 devices, so neither the id nor the name can rescue it.
  const Case cases[] = {
      {"endpoint wins over the others", "PowerMic", realtek_mme_ref, "ep-speechmike", 6},
      {"unknown endpoint falls to the id", std::nullopt, "4", "ep-unknown", 4},
      {"unknown endpoint falls to the reference", std::nullopt, realtek_mme_ref, "ep-unknown", 0},
      {"a name on the preferred host API first", "speechmike", std::nullopt, std::nullopt, 6},
      {"a name found only on another host API", "line in", std::nullopt, std::nullopt, 13},
      {"empty texts count as absent", "", "", "", std::nullopt},
      // Not empty, so a name: its trimmed needle is in every device name.
      {"a blank name: the first input of the preferred host API", "   ", std::nullopt, std::nullopt, 2},
      {"nothing matches", "Dictaphone", "99", "ep-gone", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(rig.capture().resolve_device_index(c.name, c.device_id, c.endpoint), c.expected);
  }
}

TEST(MicCaptureSelection, StoresTheCatalogueMetadataAndTheResolvedPayload) {
  Rig rig;
  rig.capture().sync_local_devices(office_endpoints());
  ASSERT_TRUE(rig.capture().select_device("SpeechMike", std::nullopt, std::nullopt, true));
  EXPECT_EQ(rig.capture().device_name(), SPEECHMIKE);
  // The reference is built from the host API name, the device name, the rate and the channel
  // count, in lower case and joined by colons. It holds no index, so it still fits after PortAudio
  // renumbers its devices.
  EXPECT_EQ(rig.capture().device_id(), "windows wasapi:speechmike iii:48000:1");
  EXPECT_EQ(rig.capture().windows_endpoint_id(), "ep-speechmike");
  EXPECT_TRUE(rig.capture().require_exact_open());
  const base::Json context = rig.capture().selection_context();
  // The host API is WASAPI although only a name was given, and is_default is false because the
  // default input is index 0, a different device.
  EXPECT_EQ(context["resolved_device"],
            base::Json::parse(R"j({"device_id":"windows wasapi:speechmike iii:48000:1","device_name":"SpeechMike III",
              "windows_endpoint_id":"ep-speechmike","hostapi":"Windows WASAPI","is_default":false})j"));
  EXPECT_EQ(context["opened_device"], context["resolved_device"]) << "nothing opened yet: the selection";
}

TEST(MicCaptureSelection, AnUnknownSelectorRefreshesOnceAndKeepsTheOldSelection) {
  Rig rig;
  // The id is an index written as decimal text: 2 is the WASAPI entry of REALTEK.
  ASSERT_TRUE(rig.capture().select_device(std::nullopt, "2", std::nullopt));
  const int inits = rig.fake().initialize_count();
  base::log::Capture log;
  EXPECT_FALSE(rig.capture().select_device("Dictaphone", std::nullopt, std::nullopt));
  // Exactly one more initialisation: the failed lookup refreshes the list and looks again, and a
  // second miss ends the attempt without another round.
  EXPECT_EQ(rig.fake().initialize_count(), inits + 1);
  const auto lines = log.messages("corvane.audio.mic_capture");
  EXPECT_EQ(count_of(lines, "Retrying device selection after PortAudio refresh"), 1);
  EXPECT_EQ(count_of(lines, "Device not found by selector"), 1);
  const auto retry = std::find_if(lines.begin(), lines.end(),
                                  [](const std::string& l) { return l.rfind("Retrying", 0) == 0; });
  const auto warning = std::find_if(lines.begin(), lines.end(),
                                    [](const std::string& l) { return l.rfind("Device not found", 0) == 0; });
  // Both iterators point into the same vector, so comparing them compares positions: the retry
  // line has to come before the warning. The two counts above establish that both lines exist.
  EXPECT_LT(retry, warning);
  // A failed selection empties the resolved payload, while the stored selection underneath stays.
  // The app can thus see that its request was not met even though a microphone is still selected.
  EXPECT_EQ(rig.capture().selection_context()["resolved_device"], base::Json::object());
  EXPECT_EQ(rig.capture().device_name(), REALTEK);
}

TEST(MicCaptureSelection, AMicrophonePluggedInAfterStartIsFoundOnTheRetry) {
  Rig rig;
  FakePortAudio::Scripted later = office();
  FakePortAudio::add_on_every_host(later, "Microphone (Jabra Speak 510)", 16000, 1);
  // The new list becomes visible at the next re-initialisation and not before, so the first lookup
  // misses and the one after the refresh succeeds. The new entries follow the office's 14 at
  // 14-17, with WASAPI at 16.
  rig.fake().set_after_reinitialize(later);
  ASSERT_TRUE(rig.capture().select_device("Jabra Speak", std::nullopt, std::nullopt));
  EXPECT_EQ(rig.capture().device_name(), "Microphone (Jabra Speak 510)");
  EXPECT_EQ(rig.capture().selection_context()["resolved_device"]["hostapi"], "Windows WASAPI");
}

TEST(MicCaptureSelection, OnLinuxAMicrophonePluggedInAfterStartIsFoundOnTheRetry) {
  Rig rig(desk(), linux_host());
  rig.fake().set_after_reinitialize(desk(true));
  // Confirms the starting point: without it, a microphone that had been listed from the beginning
  // would make the rest pass without a refresh.
  EXPECT_FALSE(listed(rig.capture(), USB_MIC));
  ASSERT_TRUE(rig.capture().select_device("Jabra Speak 510", std::nullopt, std::nullopt, true));
  EXPECT_EQ(rig.capture().device_name(), USB_MIC);
  EXPECT_EQ(rig.capture().device_id(), "alsa:jabra speak 510 usb: audio (hw:1,0):16000:1");
  EXPECT_TRUE(listed(rig.capture(), USB_MIC));
}

TEST(MicCaptureSelection, NoRefreshWhileCapturingOrOnAnotherHost) {
  {
    Rig rig;
    rig.capture().start();
    ASSERT_TRUE(rig.capture().is_running());
    base::log::Capture log;
    EXPECT_FALSE(rig.capture().select_device("Dictaphone", std::nullopt, std::nullopt));
    // Re-initialising PortAudio would end the running stream, so the lookup is not repeated while
    // capturing. The miss costs one log line and the selection simply fails.
    EXPECT_EQ(rig.fake().initialize_count(), 1);
    EXPECT_EQ(count_of(log.messages(), "Retrying device selection"), 0);
    EXPECT_EQ(count_of(log.messages(), "Skipping PortAudio device refresh while capture is active"), 1);
  }
  {
    Rig rig(desk(), linux_host());
    rig.capture().start();
    ASSERT_TRUE(rig.capture().is_running());
    EXPECT_FALSE(rig.capture().refresh_portaudio_device_catalog("select_device_retry"));
    EXPECT_EQ(rig.fake().initialize_count(), 1);
  }
  {
    Rig rig(desk(), AudioHost{false, "FreeBSD", nullptr});
    base::log::Capture log;
    EXPECT_FALSE(rig.capture().refresh_portaudio_device_catalog("select_device_retry"));
    EXPECT_EQ(rig.fake().initialize_count(), 1);
    // A host without refresh support is silent, unlike the active capture above, which logs why it
    // skipped.
    EXPECT_TRUE(log.messages("corvane.audio.mic_capture").empty());
  }
}

TEST(MicCaptureSelection, ARequestedEndpointTheCatalogueCouldNotJoinIsKeptForNativeOpens) {
  Rig rig;
  rig.capture().sync_local_devices(office_endpoints());
  // The name finds index 12, whose entry has no joined endpoint. The requested endpoint is then
  // stored with its blanks trimmed, while the resolved payload keeps showing what the catalogue
  // itself knows, an empty id.
  ASSERT_TRUE(rig.capture().select_device("USB Headset", std::nullopt, " ep-headset "));
  EXPECT_EQ(rig.capture().windows_endpoint_id(), "ep-headset");
  EXPECT_EQ(rig.capture().selection_context()["resolved_device"]["windows_endpoint_id"], "");
}

TEST(MicCaptureSelection, MatchesTheActiveSelection) {
  Rig rig;
  rig.capture().sync_local_devices(office_endpoints());
  ASSERT_TRUE(rig.capture().select_device(std::nullopt, "2", std::nullopt));  // Realtek on WASAPI, joined
  // The reference is read from the selection instead of being spelled out, so the cases below
  // compare it with the very text that was stored.
  const std::string ref = *rig.capture().device_id();
  struct Case {
    const char* what;
    Text name, device_id, endpoint;
    bool expected;
  };
  // A given endpoint settles the question by itself: in the third case the name and the reference
  // both fit, yet the answer is false. Without an endpoint, a matching id is enough, and a
  // different id passes the decision on to the name. That comparison overlooks the "2- " in the
  // name, so the sixth case is true although its id is 3, while the same id without a name is
  // false.
  const Case joined[] = {
      {"same endpoint", std::nullopt, std::nullopt, "ep-realtek", true},
      {"same endpoint, blanks around", std::nullopt, std::nullopt, "  ep-realtek ", true},
      {"another endpoint decides alone", REALTEK, ref, "ep-speechmike", false},
      {"same reference", std::nullopt, ref, std::nullopt, true},
      {"the index as decimal text", std::nullopt, "2", std::nullopt, true},
      {"another id falls to the name", "Microphone (2- Realtek(R) Audio)", "3", std::nullopt, true},
      {"another id and no name", std::nullopt, "3", std::nullopt, false},
      {"another name", POWERMIC, std::nullopt, std::nullopt, false},
      {"nothing given", std::nullopt, std::nullopt, std::nullopt, false},
  };
  for (const Case& c : joined) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(rig.capture().matches_selected_device(c.name, c.device_id, c.endpoint), c.expected);
  }
  // A selection without an endpoint (the MME entry) must run once more so
  // the endpoint gets attached.
  ASSERT_TRUE(rig.capture().select_device(std::nullopt, "0", std::nullopt));
  ASSERT_EQ(rig.capture().windows_endpoint_id(), std::nullopt);
  // The name and the id both fit, but a true answer would let a caller skip the selection and the
  // endpoint would remain missing.
  EXPECT_FALSE(rig.capture().matches_selected_device(REALTEK, "0", "ep-realtek"));
}

// -- Same physical microphone -------------------------------------------------------

TEST(MicCaptureSelection, KeepsTheWarmHoldAndStickyOpenOnlyForTheSameMicrophone) {
  struct Case {
    const char* what;
    WarmHold hold;
    StickyOpen sticky;
    Text name, device_id, endpoint;
    bool kept;
  };
  // Index 4 is the MME entry of SPEECHMIKE, the state after its WASAPI entry 6 gave way to MME on
  // the same microphone.
  const StickyOpen sticky_mme{4, "ep-speechmike", "ep-speechmike", "ep-speechmike"};
  // The request and the hold may describe one microphone in different terms. A hold on index 4
  // survives a request for 6, since both entries have the same name, and a hold on another model
  // of the same handheld family survives a request by name. A different family, or an ordinary
  // microphone after a handheld, drops the hold even where the sticky open would have worked.
  const Case cases[] = {
      {"the held endpoint", held(6, 48000, "ep-speechmike", SPEECHMIKE, WARM_BACKEND_PORTAUDIO), {}, {}, {},
       "ep-speechmike", true},
      {"the sticky native endpoint", {}, {std::nullopt, std::nullopt, "ep-speechmike", std::nullopt}, {}, {},
       "ep-speechmike", true},
      {"the held index", held(6, 48000, std::nullopt, "", WARM_BACKEND_PORTAUDIO), {}, {}, "6", {}, true},
      {"the sticky index", {}, sticky_mme, {}, "4", {}, true},
      {"the held MME entry of the requested WASAPI device", held(4, 44100, std::nullopt, "", WARM_BACKEND_PORTAUDIO),
       {}, {}, "6", {}, true},
      {"another family member by name", held(std::nullopt, 16000, "ep-old", "PowerMic II", WARM_BACKEND_NATIVE), {},
       POWERMIC, {}, {}, true},
      {"a SpeechMike after a PowerMic", held(10, 48000, "ep-powermic", POWERMIC, WARM_BACKEND_NATIVE), {}, SPEECHMIKE,
       {}, {}, false},
      {"a PowerMic after a SpeechMike, by endpoint", held(6, 48000, "ep-speechmike", SPEECHMIKE, WARM_BACKEND_NATIVE),
       sticky_mme, {}, {}, "ep-powermic", false},
      {"an ordinary microphone after a handheld", held(6, 48000, "ep-speechmike", SPEECHMIKE, WARM_BACKEND_PORTAUDIO),
       sticky_mme, {}, "2", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    rig.capture().sync_local_devices(office_endpoints());
    rig.capture().set_warm_hold(c.hold);
    rig.capture().set_sticky_open(c.sticky);
    ASSERT_TRUE(rig.capture().select_device(c.name, c.device_id, c.endpoint));
    if (c.kept) {
      // The whole records are compared, so keeping a hold also means leaving it unchanged: a hold
      // on 4 stays on 4 although the selection is now 6.
      EXPECT_EQ(rig.capture().warm_hold(), c.hold);
      EXPECT_EQ(rig.capture().sticky_open(), c.sticky);
    } else {
      // The hold and the sticky open are cleared together. A sticky index left behind would put
      // the previous microphone at the head of the next open.
      EXPECT_EQ(rig.capture().warm_hold(), WarmHold{});
      EXPECT_FALSE(rig.capture().is_warm_held());
      EXPECT_EQ(rig.capture().sticky_open(), StickyOpen{});
    }
  }
}

TEST(MicCaptureSelection, ReleasesTheHoldBeforeStoringAnotherMicrophone) {
  Rig rig;
  rig.capture().sync_local_devices(office_endpoints());
  ASSERT_TRUE(rig.capture().select_device(std::nullopt, std::nullopt, "ep-speechmike"));
  rig.capture().start();
  // Stopping with true pauses the stream without closing it, so on_close has not run and
  // closed_while_selected is still empty just below.
  rig.capture().stop(true);
  ASSERT_TRUE(rig.capture().is_warm_held());
  ASSERT_TRUE(rig.closed_while_selected.empty());
  ASSERT_TRUE(rig.capture().select_device(std::nullopt, std::nullopt, "ep-realtek"));
  // One close, recorded under the old name: the stream went away while SPEECHMIKE was still
  // selected. If the new selection were stored first, the entry would read REALTEK.
  EXPECT_EQ(rig.closed_while_selected, std::vector<std::string>{SPEECHMIKE});
  EXPECT_FALSE(rig.capture().is_warm_held());
  EXPECT_EQ(rig.streams().open_streams(), 0);
  EXPECT_EQ(rig.capture().device_name(), REALTEK);
}

// A warm resume whose selection cannot be read again afterwards (the
// device went away as the stream started) is a failed resume: the hold is
// released and the microphone opens cold.
TEST(MicCaptureSelection, AResumeWhoseSelectionCannotBeReadOpensCold) {
  Rig rig;
  ASSERT_TRUE(rig.capture().select_device(SPEECHMIKE, std::nullopt, std::nullopt));
  rig.capture().start();
  rig.capture().stop(true);
  ASSERT_TRUE(rig.capture().is_warm_held());
  ASSERT_EQ(rig.streams().streams().size(), 1u);
  // The rig's own handler is kept and called from the wrapper, because it delivers the blocks
  // without which the cold open could not pass its validation.
  const auto deliver = rig.streams().on_start;
  bool resumed = false;
  rig.streams().on_start = [&](test::StreamingFakePortAudio::Stream& stream) {
    // The summary's host name, then the selection's refresh.
    if (!resumed) rig.streams().failing_device_info_reads = 2;
    resumed = true;
    deliver(stream);
  };
  base::log::Capture log;
  rig.capture().start();
  rig.streams().failing_device_info_reads = 0;
  const auto lines = log.messages("corvane.audio.warm_hold");
  EXPECT_EQ(count_of(lines, "Warm mic resume failed"), 1) << ::testing::PrintToString(lines);
  EXPECT_EQ(count_of(lines, "mic_opened warm_resume=true"), 0);
  // Two streams in total but one open: the held stream was closed and the cold open added a
  // second. A resume that had worked would have left the total at 1.
  EXPECT_EQ(rig.streams().streams().size(), 2u);
  EXPECT_EQ(rig.streams().open_streams(), 1);
  EXPECT_TRUE(rig.capture().is_running());
  EXPECT_FALSE(rig.capture().is_warm_held());
}

// -- Payloads, reset and the open-failure path ------------------------------------------

TEST(MicCaptureSelection, PayloadsOfAFreshCaptureAfterResetAndOfAVanishedDevice) {
  // With no selection the system default counts as opened: the texts are empty and is_default is
  // true. It is compared twice below, for a fresh capture and again after a reset.
  const base::Json stored_default = base::Json::parse(
      R"j({"device_id":"","device_name":"","windows_endpoint_id":"","hostapi":"","is_default":true})j");
  Rig rig;
  const base::Json fresh = rig.capture().selection_context();
  EXPECT_EQ(fresh["requested_device"], base::Json::object());
  EXPECT_EQ(fresh["resolved_device"], base::Json::object());
  EXPECT_EQ(fresh["fallback_reason"], "");
  EXPECT_EQ(fresh["opened_device"], stored_default);
  EXPECT_EQ(rig.capture().capture_rate(), 16000);
  EXPECT_FALSE(rig.capture().is_running());

  ASSERT_TRUE(rig.capture().select_device(SPEECHMIKE, std::nullopt, std::nullopt));
  rig.capture().set_last_requested_device(MicCapture::requested_device_payload(SPEECHMIKE, std::nullopt, ""));
  // From here the opened device differs from the selected one, so selection_context() has to
  // report this record and no longer mirror the selection.
  rig.capture().record_opened_device(DeviceSnapshot{"x", "Opened", "", "MME", false}, FALLBACK_SAME_MIC_MME.data());
  rig.capture().set_sticky_open(StickyOpen{4, "ep", "ep", "ep"});
  EXPECT_EQ(rig.capture().selection_context()["opened_device"]["device_name"], "Opened");
  EXPECT_EQ(rig.capture().selection_context()["fallback_reason"], FALLBACK_SAME_MIC_MME);

  rig.capture().set_warm_hold(held(4, 48000, std::nullopt, SPEECHMIKE, WARM_BACKEND_PORTAUDIO));
  // Clears the selection, the opened device, the fallback reason, the sticky open and the hold
  // together. The request stays, so the app can still see what it had asked for.
  rig.capture().reset_to_default();
  const base::Json reset = rig.capture().selection_context();
  EXPECT_EQ(reset["opened_device"], stored_default);
  EXPECT_EQ(reset["resolved_device"], base::Json::object());
  EXPECT_EQ(reset["fallback_reason"], "");
  EXPECT_EQ(reset["requested_device"]["device_name"], SPEECHMIKE) << "what the app asked for stays";
  EXPECT_EQ(rig.capture().sticky_open(), StickyOpen{});
  EXPECT_FALSE(rig.capture().is_warm_held());
  EXPECT_EQ(rig.capture().device_name(), std::nullopt);

  // The selected microphone is unplugged and PortAudio enumerates again.
  ASSERT_TRUE(rig.capture().select_device(std::nullopt, "12", std::nullopt));
  FakePortAudio::Scripted unplugged = office();
  // Two pops remove index 13, the line input, and then 12, the selected headset. The headset is
  // not last in the list, so one pop would not be enough.
  unplugged.devices.pop_back();
  unplugged.devices.pop_back();
  rig.fake().set_after_reinitialize(unplugged);
  ASSERT_TRUE(rig.capture().refresh_portaudio_device_catalog("test"));
  // The texts stored with the selection outlive the device, but the host API is looked up in the
  // catalogue and is therefore empty. is_default stays false, because the headset is still
  // selected although it is gone.
  EXPECT_EQ(rig.capture().current_device_payload(),
            base::Json::parse(R"j({"device_id":"windows wasapi:usb headset:48000:1","device_name":"USB Headset",
              "windows_endpoint_id":"","hostapi":"","is_default":false})j"));
}

TEST(MicCaptureSelection, OpenFailureReResolvesOnlyASelectedMicrophone) {
  Rig rig;
  base::log::Capture log;
  EXPECT_EQ(rig.capture().refresh_selected_device_after_open_failure(std::nullopt, "boom"), std::nullopt);
  EXPECT_EQ(rig.capture().refresh_selected_device_after_open_failure(0, "boom"), std::nullopt)
      << "the system default is selected";
  // Neither call refreshed anything: without a selected microphone there is nothing to find again,
  // whether the failed index is absent or 0.
  EXPECT_EQ(rig.fake().initialize_count(), 1);

  ASSERT_TRUE(rig.capture().select_device(POWERMIC, std::nullopt, std::nullopt));
  // The refreshed list moves the PowerMic to the front.
  FakePortAudio::Scripted moved = FakePortAudio::windows_host_apis();
  // Added first, POWERMIC gets 0-3 and REALTEK 4-7. The failed index 10 no longer exists in this
  // list of eight, so the answer 2 can only come from the stored selection.
  FakePortAudio::add_on_every_host(moved, POWERMIC, 48000, 1);
  FakePortAudio::add_on_every_host(moved, REALTEK, 48000, 1);
  rig.fake().set_after_reinitialize(moved);
  // Its WASAPI entry is now index 2.
  EXPECT_EQ(rig.capture().refresh_selected_device_after_open_failure(10, "Unanticipated host error"), 2);
  EXPECT_EQ(rig.capture().device_name(), POWERMIC);
  EXPECT_EQ(count_of(log.messages(), "Re-resolved selected mic after open failure"), 1);

  // Gone altogether: nothing resolves.
  rig.fake().set_after_reinitialize(office_without(POWERMIC));
  // Index 2 exists in the new list but now names REALTEK. Returning nothing, and not the old
  // index, keeps the caller from opening a different microphone.
  EXPECT_EQ(rig.capture().refresh_selected_device_after_open_failure(2, "gone"), std::nullopt);
  EXPECT_EQ(count_of(log.messages(), "Requested mic could not be re-resolved after open failure"), 1);
}

// -- Endpoint sync and catalogue refresh --------------------------------------------------

// The app's list with one endpoint the engine's WASAPI entries do not carry.
base::Json endpoints_with_new_handheld() {
  // The engine's scripted devices are not changed to match, so ep-new stays missing even after a
  // refresh. This lets a test see that the capture refreshes once and does not keep trying.
  base::Json list = office_endpoints();
  list.push_back(base::Json::parse(R"j({"id":"ep-new","label":"SpeechMike Premium Air"})j"));
  return list;
}

TEST(MicCaptureSync, StoresTheListAndRefreshesOnlyForAMissingEndpointWhileIdle) {
  struct Case {
    const char* what;
    base::Json devices;
    bool windows;
    bool running;
    std::int64_t count;
    bool refreshed;
  };
  // A refresh takes a missing endpoint, an idle capture and a supported host together, and one
  // case leaves out each condition in turn. In the last case the first entry has an empty id and
  // the third has no label, so one remains. It uses the other key names and has blanks around its
  // label, and as nothing is refreshed it must still have joined.
  const Case cases[] = {
      {"an empty list", base::Json::array(), true, false, 0, false},
      {"every endpoint joined", office_endpoints(), true, false, 3, false},
      {"an endpoint missing", endpoints_with_new_handheld(), true, false, 4, true},
      {"an endpoint missing while capturing", endpoints_with_new_handheld(), true, true, 4, false},
      {"neither Windows nor Linux", endpoints_with_new_handheld(), false, false, 4, false},
      {"unusable entries are dropped and not counted",
       base::Json::parse(R"j([{"id":"","label":"x"},
                              {"endpoint_id":"ep-realtek","name":" Microphone (Realtek(R) Audio) "},
                              {"id":"ep-label-less"}])j"),
       true, false, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig(office(), AudioHost{c.windows, c.windows ? "Windows" : "FreeBSD", nullptr});
    if (c.running) rig.capture().start();
    ASSERT_EQ(rig.capture().is_running(), c.running);
    // The list is stored and counted in each case, also where the refresh is skipped.
    EXPECT_EQ(rig.capture().sync_local_devices(c.devices), c.count);
    EXPECT_EQ(rig.capture().local_windows_devices().size(), static_cast<std::size_t>(c.count));
    EXPECT_EQ(rig.fake().initialize_count(), c.refreshed ? 2 : 1);
  }
}

TEST(MicCaptureSync, AMissingEndpointWhileCapturingIsLoggedAsSkipped) {
  Rig rig;
  rig.capture().start();
  base::log::Capture log;
  rig.capture().sync_local_devices(endpoints_with_new_handheld());
  const auto lines = log.messages("corvane.audio.mic_capture");
  ASSERT_EQ(count_of(lines, "Local Windows device sync saw missing endpoint IDs in engine catalog but capture is "
                            "active; skipping PortAudio refresh"),
            1);
  // The ids are listed alphabetically and not in the app's order, where ep-new comes last, so the
  // text is the same for every order of the input. The missing set is the local set minus the
  // engine's.
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "Local Windows device sync saw missing endpoint IDs in engine catalog but capture is active; "
                      "skipping PortAudio refresh (missing=['ep-new'], local=['ep-new', 'ep-powermic', "
                      "'ep-realtek', 'ep-speechmike'], engine=['ep-powermic', 'ep-realtek', 'ep-speechmike'])"),
            lines.end());
  // Skipping the refresh does not reject the sync: the new endpoint is stored and counted even
  // though no engine entry carries it yet.
  EXPECT_EQ(count_of(lines, "Synced 4 local audio devices into engine catalog"), 1);
}

TEST(MicCaptureSync, WarmHoldsAcrossASync) {
  struct Case {
    const char* what;
    base::Json devices;
    WarmHold hold;
    bool kept;
    bool refreshed;
  };
  const WarmHold portaudio_hold = held(6, 48000, "ep-speechmike", SPEECHMIKE, WARM_BACKEND_PORTAUDIO);
  const WarmHold native_hold = held(std::nullopt, 16000, "ep-speechmike", SPEECHMIKE, WARM_BACKEND_NATIVE);
  // An empty list is not read as every microphone being unplugged, so it releases nothing. A list
  // that lacks the held endpoint does release the hold, without a refresh, as its one entry is
  // known to the engine. Terminating PortAudio closes the streams PortAudio owns, so a PortAudio
  // hold has to be released before a refresh, while a native stream is not affected.
  const Case cases[] = {
      {"an empty list keeps the hold", base::Json::array(), portaudio_hold, true, false},
      {"the held endpoint unplugged",
       base::Json::parse(R"j([{"id":"ep-realtek","label":"Microphone (Realtek(R) Audio)"}])j"),
       native_hold, false, false},
      {"a PortAudio hold goes before a refresh", endpoints_with_new_handheld(), portaudio_hold, false, true},
      {"a native hold stays through a refresh", endpoints_with_new_handheld(), native_hold, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    rig.capture().set_warm_hold(c.hold);
    rig.capture().sync_local_devices(c.devices);
    EXPECT_EQ(rig.capture().is_warm_held(), c.kept);
    EXPECT_EQ(rig.capture().warm_hold(), c.kept ? c.hold : WarmHold{});
    EXPECT_EQ(rig.fake().initialize_count(), c.refreshed ? 2 : 1);
  }
}

// Linux has no endpoint ids: a name the app lists and the engine's
// catalogue lacks is a microphone plugged in after the engine's PortAudio
// enumerated, and an idle capture enumerates again.
TEST(MicCaptureSync, OnLinuxANameTheCatalogueLacksRefreshesItWhileIdle) {
  struct Case {
    const char* what;
    bool usb_mic_listed;
    bool running;
    std::optional<WarmHold> hold;
    bool refreshed;
    std::string line;  // the sync's line, empty for none
  };
  const WarmHold onboard_hold = held(0, 44100, std::nullopt, ONBOARD, WARM_BACKEND_PORTAUDIO);
  // Names are sorted by character code, so capitals come before lower case: "HDA" and "Jabra"
  // precede "default" and "pulse".
  const std::string sets =
      "(missing=['Jabra Speak 510 USB: Audio (hw:1,0)'], local=['HDA Intel PCH: ALC257 Analog (hw:0,0)', 'Jabra "
      "Speak 510 USB: Audio (hw:1,0)', 'default', 'pulse'], engine=['HDA Intel PCH: ALC257 Analog (hw:0,0)', "
      "'default', 'pulse'])";
  const std::string refreshing =
      "Local device sync saw devices missing from engine catalog; refreshing PortAudio " + sets;
  const std::string skipping =
      "Local device sync saw devices missing from engine catalog but capture is active; skipping PortAudio refresh " +
      sets;
  const Case cases[] = {
      {"every device known", false, false, std::nullopt, false, ""},
      {"a new microphone", true, false, std::nullopt, true, refreshing},
      {"a new microphone while capturing", true, true, std::nullopt, false, skipping},
      {"a new microphone with a PortAudio hold: the hold goes first", true, false, onboard_hold, true, refreshing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig(desk(), linux_host());
    // Scripted for each case, including those without a refresh. The new name must then stay
    // unlisted, which shows that the catalogue does not change unless PortAudio enumerates again.
    rig.fake().set_after_reinitialize(desk(true));
    if (c.running) rig.capture().start();
    ASSERT_EQ(rig.capture().is_running(), c.running);
    if (c.hold) rig.capture().set_warm_hold(*c.hold);
    base::log::Capture log;
    // The count is that of the app's list, three inputs plus the USB microphone where listed, and
    // does not depend on whether a refresh followed.
    EXPECT_EQ(rig.capture().sync_local_devices(desk_inputs(c.usb_mic_listed)), c.usb_mic_listed ? 4 : 3);
    EXPECT_EQ(rig.fake().initialize_count(), c.refreshed ? 2 : 1);
    EXPECT_EQ(listed(rig.capture(), USB_MIC), c.refreshed);
    if (c.hold) {
      EXPECT_FALSE(rig.capture().is_warm_held());
    }
    const auto lines = log.messages("corvane.audio.mic_capture");
    if (!c.line.empty()) {
      EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end());
    }
    // Looks for the common beginning of both messages, so a case with an empty line proves that
    // neither was written, and the others that just one was.
    EXPECT_EQ(count_of(lines, "Local device sync saw"), c.line.empty() ? 0 : 1);
  }
}

TEST(MicCaptureSync, TheReleaseAndRefreshRunAsOneAudioThreadJob) {
  // Declared before the rig because the capture's job callback refers to it, so the queue outlives
  // the capture.
  std::deque<std::function<void()>> queued;
  Rig rig(office(), AudioHost{true, "Windows", nullptr}, [&](MicCaptureOptions& options) {
    options.audio_jobs = [&](std::function<void()> job) {
      // The job is stored and not run, which freezes the moment between the sync's return and the
      // audio thread's work. Returning true reports the job as taken.
      queued.push_back(std::move(job));
      return true;
    };
  });
  rig.capture().set_warm_hold(held(6, 48000, "ep-speechmike", SPEECHMIKE, WARM_BACKEND_PORTAUDIO));
  EXPECT_EQ(rig.capture().sync_local_devices(endpoints_with_new_handheld()), 4);
  EXPECT_EQ(rig.capture().local_windows_devices().size(), 4U) << "stored at once";
  // The sync has returned, yet the old enumeration and the hold are both untouched. Running them
  // on the calling thread could pull PortAudio away from under the audio thread.
  EXPECT_EQ(rig.fake().initialize_count(), 1);
  EXPECT_TRUE(rig.capture().is_warm_held());
  // A single job holds both steps, so no other audio job can come in between and use a stream that
  // is already released or about to be closed by the refresh.
  ASSERT_EQ(queued.size(), 1U);
  queued.front()();
  EXPECT_EQ(rig.fake().initialize_count(), 2);
  EXPECT_FALSE(rig.capture().is_warm_held());
}

TEST(MicCaptureRefresh, RecomputesTheHostApiAndLogsTheWasapiNamesBeforeAndAfter) {
  Rig rig;
  rig.capture().sync_local_devices(office_endpoints());
  ASSERT_EQ(rig.capture().host_api_index(), WASAPI);
  // The new enumeration lists WASAPI first.
  FakePortAudio::Scripted later;
  // WASAPI moves from index 2 to 0 and MME from 0 to 1. A capture that kept the index found at its
  // construction would now prefer a host API that does not exist in this list.
  later.host_apis = {{platform::portaudio::WASAPI, -1}, {platform::portaudio::MME, -1}};
  later.devices = {{SPEECHMIKE, 0, 1, 48000}, {"SpeechMike Premium Air", 0, 1, 48000}, {SPEECHMIKE, 1, 1, 44100}};
  rig.fake().set_after_reinitialize(later);
  base::log::Capture log;
  ASSERT_TRUE(rig.capture().refresh_portaudio_device_catalog("sync_local_devices_endpoint_mismatch"));
  EXPECT_EQ(rig.capture().host_api_index(), 0);
  const auto lines = log.messages("corvane.audio.mic_capture");
  // before_inputs is 3 microphones times 4 host APIs plus the headset and the line input, 14 in
  // all. The WASAPI names appear in enumeration order, unlike the sorted sets in the sync's
  // messages.
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "Refreshed PortAudio device catalog (reason=sync_local_devices_endpoint_mismatch, "
                      "before_inputs=14, after_inputs=3, before_wasapi=['Microphone (Realtek(R) Audio)', "
                      "'SpeechMike III', 'PowerMic 4', 'USB Headset'], after_wasapi=['SpeechMike III', "
                      "'SpeechMike Premium Air'])"),
            lines.end());
}

TEST(MicCaptureRefresh, AFailedReinitialisationCountsAsNoRefresh) {
  Rig rig;
  ASSERT_TRUE(rig.capture().select_device(REALTEK, std::nullopt, std::nullopt));
  // The fake refuses the initialise but lets the terminate before it succeed, so the refresh stops
  // halfway with PortAudio shut down.
  rig.fail_initialize(true);
  base::log::Capture log;
  EXPECT_FALSE(rig.capture().select_device("Dictaphone", std::nullopt, std::nullopt));
  const auto lines = log.messages("corvane.audio.mic_capture");
  EXPECT_EQ(count_of(lines, "Failed to refresh PortAudio device catalog (reason=select_device_retry): "
                            "Unanticipated host error [PaErrorCode -9999]"),
            1);
  // No second lookup follows a failed refresh. The selection fails at once, and the earlier one is
  // kept.
  EXPECT_EQ(count_of(lines, "Retrying device selection"), 0);
  EXPECT_EQ(rig.capture().device_name(), REALTEK);
  // Nothing initialises PortAudio again after the terminate went through.
  rig.fail_initialize(false);
  // Clearing the failure does not bring PortAudio back by itself, so a listing reports the error
  // instead of returning an empty list.
  EXPECT_THROW(rig.capture().list_devices(), platform::portaudio::PortAudioError);
}

TEST(MicCaptureRefresh, StoredIndicesNameTheSameMicrophonesAfterRenumbering) {
  Rig rig;
  rig.capture().sync_local_devices(office_endpoints());
  ASSERT_TRUE(rig.capture().select_device(std::nullopt, std::nullopt, "ep-speechmike"));  // WASAPI 6
  rig.capture().set_sticky_open(StickyOpen{4, "ep-speechmike", "ep-speechmike", std::nullopt});  // its MME entry
  // A native hold is not released ahead of the refresh, so its index is still there afterwards and
  // has to be translated like the other two.
  rig.capture().set_warm_hold(held(6, 16000, "ep-speechmike", SPEECHMIKE, WARM_BACKEND_NATIVE));

  // A new handheld arrives first in every host API's list: the old indices
  // name other microphones now.
  FakePortAudio::Scripted later = FakePortAudio::windows_host_apis();
  // The new order is the new handheld at 0-3, REALTEK at 4-7 and SPEECHMIKE at 8-11. The old
  // selection 6 and the old sticky index 4 would both name REALTEK now. They have to become 10 for
  // WASAPI and 8 for MME.
  FakePortAudio::add_on_every_host(later, "SpeechMike Premium Air", 16000, 1);
  FakePortAudio::add_on_every_host(later, REALTEK, 48000, 1);
  FakePortAudio::add_on_every_host(later, SPEECHMIKE, 48000, 1);
  rig.fake().set_after_reinitialize(later);
  base::Json endpoints = office_endpoints();
  endpoints.push_back(base::Json::parse(R"j({"id":"ep-new","label":"SpeechMike Premium Air"})j"));
  // ep-new is unknown to the engine's old list and the capture is idle, so this sync brings about
  // the refresh. The re-initialisation count on the next line confirms it.
  rig.capture().sync_local_devices(endpoints);
  ASSERT_EQ(rig.fake().initialize_count(), 2);

  const std::optional<int> selected = rig.capture().device_index();
  EXPECT_EQ(rig.name_of(selected), SPEECHMIKE);
  EXPECT_EQ(rig.host_of(selected), WASAPI);
  EXPECT_EQ(rig.capture().current_device_snapshot().hostapi, "Windows WASAPI")
      << "the stored index is the SpeechMike's again";
  EXPECT_EQ(rig.capture().current_device_snapshot().windows_endpoint_id, "ep-speechmike");
  const StickyOpen sticky = rig.capture().sticky_open();
  EXPECT_EQ(rig.name_of(sticky.device_index), SPEECHMIKE);
  // The host API is kept along with the name: the sticky index moves to the MME entry and not to
  // the preferred WASAPI one.
  EXPECT_EQ(rig.host_of(sticky.device_index), MME);
  EXPECT_EQ(sticky.endpoint_id, "ep-speechmike");
  EXPECT_EQ(rig.capture().warm_hold().device_index, 10);

  // The SpeechMike is unplugged: every index that named it is dropped, the
  // selection's texts stay for a later re-resolution.
  FakePortAudio::Scripted unplugged = FakePortAudio::windows_host_apis();
  FakePortAudio::add_on_every_host(unplugged, REALTEK, 48000, 1);
  rig.fake().set_after_reinitialize(unplugged);
  ASSERT_TRUE(rig.capture().refresh_portaudio_device_catalog("test"));
  EXPECT_EQ(rig.capture().device_index(), std::nullopt);
  EXPECT_EQ(rig.capture().sticky_open().device_index, std::nullopt);
  // The sticky open loses its endpoint along with its index, as an endpoint left there would still
  // steer the next open to a microphone that is gone.
  EXPECT_EQ(rig.capture().sticky_open().endpoint_id, std::nullopt);
  EXPECT_EQ(rig.capture().warm_hold().device_index, std::nullopt);
  EXPECT_EQ(rig.capture().current_device_snapshot().hostapi, "") << "no index, so no catalogue entry";
  EXPECT_EQ(rig.capture().device_name(), SPEECHMIKE);
}

TEST(MicCaptureRefresh, ListingsOnAnotherThreadNeverMixTwoEnumerations) {
  // Two enumerations that agree on no index: a listing that mixed them
  // would hold names of both.
  FakePortAudio::Scripted first = FakePortAudio::windows_host_apis();
  FakePortAudio::Scripted second = FakePortAudio::windows_host_apis();
  for (int i = 0; i < 8; ++i) {
    FakePortAudio::add_on_every_host(first, "Alpha " + std::to_string(i), 48000, 1);
    FakePortAudio::add_on_every_host(second, "Beta " + std::to_string(i), 48000, 1);
  }
  Rig rig(first);
  // The flag and both counters are shared with the reader thread, so they are atomic. They are
  // also declared before the thread that refers to them.
  std::atomic<bool> done{false};
  std::atomic<int> mixed{0};
  std::atomic<int> listings{0};
  std::thread reader([&] {
    while (!done) {
      const auto entries = rig.capture().list_devices();
      const auto alpha = std::count_if(entries.begin(), entries.end(),
                                       [](const DeviceCatalogEntry& e) { return e.name.rfind("Alpha", 0) == 0; });
      // Each scripted list has names of one kind, so a consistent listing has either no Alpha or
      // nothing but Alpha. A count in between means that the list changed while it was being read.
      if (alpha != 0 && alpha != static_cast<long>(entries.size())) ++mixed;
      ++listings;
    }
  });
  // Runs at least 200 refreshes and goes on until the reader has finished 20 listings, so a slowly
  // scheduled reader still overlaps with the refreshes. The upper bound of 100000 rounds keeps the
  // loop finite if the reader makes no progress.
  for (int round = 0; round < 200 || (listings < 20 && round < 100000); ++round) {
    // The rig starts with the first set, so round 0 has to bring the second. From there each
    // refresh swaps the whole list.
    rig.fake().set_after_reinitialize(round % 2 == 0 ? second : first);
    ASSERT_TRUE(rig.capture().refresh_portaudio_device_catalog("test"));
  }
  done = true;
  reader.join();
  EXPECT_EQ(mixed, 0);
}

// -- Lookups, ladder and endpoint queries -------------------------------------------------------

TEST(MicCaptureLadder, BuildsCandidatesFromTheSelectionAndTheLiveLookups) {
  Rig rig;
  rig.capture().sync_local_devices(office_endpoints());
  ASSERT_TRUE(rig.capture().select_device(std::nullopt, std::nullopt, "ep-speechmike"));
  using Step = std::pair<std::optional<int>, std::string>;
  // Reduces the candidates to index and reason, the two parts that define the order of the ladder.
  // A missing index stands for the system default.
  auto steps = [&](std::optional<int> requested) {
    std::vector<Step> out;
    for (const MicOpenCandidate& c : rig.capture().build_open_candidates(requested)) {
      out.emplace_back(c.device_index, c.fallback_reason);
    }
    return out;
  };
  // The requested WASAPI entry comes first and needs no reason. Then follows the same microphone's
  // MME entry, 4 for a request of 6, and the system default comes last.
  EXPECT_EQ(steps(6), (std::vector<Step>{{6, ""},
                                         {4, std::string(FALLBACK_SAME_MIC_MME)},
                                         {std::nullopt, std::string(FALLBACK_SYSTEM_DEFAULT)}}));
  rig.capture().set_sticky_open(StickyOpen{4, "ep-speechmike", std::nullopt, std::nullopt});
  // The last index that worked moves ahead of the requested one, and its reason changes from the
  // MME fallback to the sticky one although the index is the same 4.
  EXPECT_EQ(steps(6).front(), Step(4, std::string(FALLBACK_STICKY_LAST_GOOD)));
  EXPECT_EQ(rig.capture().host_api_name_for_device(6), "Windows WASAPI");
  // No index and an unknown index are told apart: the first is the default device, the second
  // yields an empty name.
  EXPECT_EQ(rig.capture().host_api_name_for_device(std::nullopt), "default");
  EXPECT_EQ(rig.capture().host_api_name_for_device(99), "");
  EXPECT_EQ(rig.capture().lookups().device_display_name(99), SPEECHMIKE) << "an unknown index names the selection";
}

TEST(MicCaptureEndpoints, ReadsTheGivenOrSelectedEndpointAndNeverThrows) {
  Rig rig;
  EXPECT_EQ(rig.capture().endpoint_capabilities(), std::nullopt);
  // With neither an argument nor a selected endpoint the reader is not called, so the empty answer
  // is not a failed read.
  EXPECT_TRUE(rig.reader.reads.empty()) << "nothing to read";
  rig.capture().sync_local_devices(office_endpoints());
  ASSERT_TRUE(rig.capture().select_device(std::nullopt, std::nullopt, "ep-speechmike"));
  EXPECT_EQ(rig.capture().endpoint_capabilities("   "), std::nullopt) << "blank is not the selection";
  EXPECT_TRUE(rig.reader.reads.empty());
  ASSERT_TRUE(rig.capture().endpoint_capabilities());
  // The id is trimmed before it reaches the reader, as the recorded reads below confirm.
  EXPECT_EQ(rig.capture().endpoint_capabilities(" ep-other ")->endpoint_id, "ep-other");
  EXPECT_EQ(rig.reader.reads, (std::vector<std::string>{"ep-speechmike", "ep-other"}));
  rig.reader.fail = true;
  // The reader throws here, and the caller sees the same empty answer as for an absent endpoint,
  // so it needs no handling of its own.
  EXPECT_EQ(rig.capture().endpoint_capabilities(), std::nullopt);
}

TEST(MicCaptureEndpoints, TheStreamCategorySettingPinsEveryEndpoint) {
  EndpointCapabilities built_in{"ep"};
  built_in.enumerator = "HDAUDIO";
  // Checks the precondition of the table: the expected COMMUNICATIONS applies to an integrated
  // device, so the endpoint has to count as one.
  ASSERT_TRUE(built_in.is_integrated());
  struct Case {
    std::optional<std::string> setting;
    StreamCategory expected;
  };
  // Unset, empty and auto in any case or with blanks leave the choice to the endpoint, and so does
  // an unknown word such as "loud".
  const Case cases[] = {
      {std::nullopt, StreamCategory::COMMUNICATIONS},
      {"", StreamCategory::COMMUNICATIONS},
      {" Auto ", StreamCategory::COMMUNICATIONS},
      {"speech", StreamCategory::SPEECH},
      {"loud", StreamCategory::COMMUNICATIONS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting.value_or("<unset>"));
    Rig rig;
    if (c.setting) rig.env.set("WASAPI_STREAM_CATEGORY", *c.setting);
    // The rig's first capture was built before the variable was set, so a new one is needed to
    // pick it up.
    rig.rebuild_capture();
    EXPECT_EQ(rig.capture().stream_category_for(built_in), c.expected);
    // With no endpoint to judge, the automatic choice is OTHER. A pinned category applies even
    // then, which separates a setting from a mere default.
    EXPECT_EQ(rig.capture().stream_category_for(std::nullopt),
              c.expected == StreamCategory::SPEECH ? StreamCategory::SPEECH : StreamCategory::OTHER);
  }
}

TEST(MicCaptureState, IsRunningOnlyWhileCapturingAndNotWarmHeld) {
  Rig rig;
  EXPECT_FALSE(rig.capture().is_running());
  rig.capture().start();
  EXPECT_TRUE(rig.capture().is_running());
  // The stream stays open after this stop, so an open stream alone does not mean that the capture
  // is running.
  rig.capture().stop(true);
  EXPECT_FALSE(rig.capture().is_running());
  EXPECT_TRUE(rig.capture().is_warm_held());
  rig.capture().start();
  EXPECT_TRUE(rig.capture().is_running());
  EXPECT_FALSE(rig.capture().is_warm_held());
  rig.capture().stop(false);
  EXPECT_FALSE(rig.capture().is_running());
  EXPECT_FALSE(rig.capture().is_warm_held());
}

// -- Start, stop, the switch and the primer over streams ------------------------------------

// The summary lines of the PortAudio ladder; a native open tried first
// writes its own.
std::vector<std::string> ladder_summaries(const std::vector<std::string>& lines) {
  // Skips summaries that mention native_wasapi, so that one start counts as one summary even where
  // a native open was tried before the ladder.
  std::vector<std::string> found;
  for (const std::string& line : lines) {
    if (line.rfind("mic_open_summary ", 0) == 0 && line.find("native_wasapi") == std::string::npos) {
      found.push_back(line);
    }
  }
  return found;
}
int summaries(const base::log::Capture& log) { return static_cast<int>(ladder_summaries(log.messages()).size()); }

// Throws PortAudio's error for every open of a device with one of `names`.
std::function<void(const platform::portaudio::InputStreamParameters&)> refuse(Rig& rig,
                                                                             std::vector<std::string> names) {
  return [&rig, names = std::move(names)](const platform::portaudio::InputStreamParameters& parameters) {
    // The name is looked up at each open in the enumeration valid at that moment. A refusal thus
    // follows the microphone through a renumbering, where a list of indices would hit whatever had
    // taken its place. The rig is held by reference and has to outlive the handler.
    const std::string name = rig.fake().device_info(parameters.device).name;
    if (std::find(names.begin(), names.end(), name) != names.end()) {
      throw platform::portaudio::PortAudioError("Invalid device", -9996);
    }
  };
}

TEST(MicCaptureStart, AHeldStreamResumesBeforeAnyOpenAndAFullStopClosesIt) {
  Rig rig;
  rig.capture().sync_local_devices(office_endpoints());
  ASSERT_TRUE(rig.capture().select_device(std::nullopt, std::nullopt, "ep-realtek"));
  rig.capture().start();
  ASSERT_EQ(rig.opened_devices(), std::vector<int>{2});
  // No exact number here, because the resampler may still hold back samples of the last block. The
  // exact total is checked after the stop has drained it.
  const std::int64_t first = rig.ring.stt_backlog_samples();
  EXPECT_GT(first, 0);

  base::log::Capture log;
  rig.capture().stop(true);
  EXPECT_EQ(rig.ring.stt_backlog_samples(), 3 * 512)
      << "three blocks of 48 kHz reach the ring at 16 kHz once the stop drained the resampler";
  EXPECT_TRUE(rig.capture().is_warm_held());
  EXPECT_FALSE(rig.capture().is_running());
  EXPECT_EQ(rig.streams().open_streams(), 1) << "held open";
  const WarmHold hold = rig.capture().warm_hold();
  EXPECT_EQ(hold.backend, WARM_BACKEND_PORTAUDIO);
  EXPECT_EQ(hold.device_index, 2);
  EXPECT_EQ(hold.rate, 48000);
  EXPECT_EQ(hold.endpoint_id, "ep-realtek");
  // The stream's special settings belong to the hold, as a held stream keeps the settings it was
  // opened with.
  EXPECT_EQ(hold.extra_settings_key, "exclusive=False:auto_convert=True");
  EXPECT_EQ(count_of(log.messages(), "Mic capture paused (warm hold, until_event=mic_change|unplug|shutdown, "
                                     "device=2, endpoint="),
            1);

  rig.capture().start();
  EXPECT_TRUE(rig.capture().is_running());
  EXPECT_EQ(rig.opened_devices().size(), 1U) << "no second open";
  // The one stream object was started twice, which shows a resume and not a reopened device.
  EXPECT_EQ(rig.streams().streams().front()->starts, 2);
  EXPECT_EQ(count_of(log.messages(), "Starting mic capture"), 0);
  EXPECT_EQ(summaries(log), 1);
  EXPECT_EQ(count_of(log.messages(), "mic_opened warm_resume=true"), 1);
  EXPECT_GT(rig.ring.stt_backlog_samples(), 3 * 512) << "the resumed stream writes on";

  // Stopping with false releases the stream for good: nothing is open afterwards and the hold is
  // back to its empty state, so the next start has to open a device.
  rig.capture().stop(false);
  EXPECT_FALSE(rig.capture().is_warm_held());
  EXPECT_EQ(rig.streams().open_streams(), 0);
  EXPECT_EQ(rig.capture().warm_hold(), WarmHold{});
}

TEST(MicCaptureStart, OneSummaryAndTheStickyDeviceOnSuccessAndOnFailure) {
  struct Case {
    const char* what;
    std::vector<std::string> refused;
    bool opens;
    std::string user_visible;
    std::string fallback;
  };
  const Case cases[] = {
      {"the requested device opens", {}, true, "'user_visible': 'none'", "'fallback': ''"},
      {"a fallback opens", {REALTEK}, true, "'user_visible': 'none'",
       "'fallback': 'requested_device_open_failed_fell_back_to_same_host_alternative'"},
      {"nothing opens", {REALTEK, SPEECHMIKE, POWERMIC, "USB Headset", "Line In (Studio)"}, false,
       "'user_visible': 'error'", "'fallback': 'requested_device_open_failed'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakePortAudio::Scripted set = office();
    // Moves the default away from REALTEK, so that the system default remains a usable way out
    // when that microphone is refused on all its host APIs.
    set.default_input = 12;  // the headset
    Rig rig(set);
    rig.capture().sync_local_devices(office_endpoints());
    ASSERT_TRUE(rig.capture().select_device(REALTEK, std::nullopt, std::nullopt));
    rig.streams().before_open = refuse(rig, c.refused);
    base::log::Capture log;
    if (c.opens) {
      rig.capture().start();
      EXPECT_TRUE(rig.capture().is_running());
      // The sticky index is taken from the stream that finally opened, which in the fallback case
      // is not the requested one.
      EXPECT_EQ(rig.capture().sticky_open().device_index, rig.opened_devices().back());
    } else {
      EXPECT_THROW(rig.capture().start(), platform::portaudio::PortAudioError);
      EXPECT_FALSE(rig.capture().is_running());
      EXPECT_EQ(rig.streams().open_streams(), 0);
    }
    const auto lines = ladder_summaries(log.messages());
    ASSERT_EQ(lines.size(), 1U) << ::testing::PrintToString(log.messages());
    const auto summary = lines.begin();
    // The native open the Windows endpoint was offered first shares the
    // start's attempt id.
    const std::string attempt = summary->substr(0, summary->find(','));
    EXPECT_EQ(count_of(log.messages(), attempt), 2) << attempt;
    EXPECT_NE(summary->find(c.user_visible), std::string::npos) << *summary;
    EXPECT_NE(summary->find(c.fallback), std::string::npos) << *summary;
    // The chosen index is written on success and left out when nothing opened, so its presence
    // alone tells the two apart.
    EXPECT_EQ(summary->find("chosen_device_index") != std::string::npos, c.opens) << *summary;
    // Strips the 13 characters of "'fallback': '" and the closing quote to get the bare reason.
    // For "'fallback': ''", 14 characters long, the remaining length is 14 - 13 - 1 = 0, an empty
    // reason.
    EXPECT_EQ(rig.capture().selection_context()["fallback_reason"],
              c.fallback.substr(std::string("'fallback': '").size(),
                                c.fallback.size() - std::string("'fallback': '").size() - 1));
  }
}

TEST(MicCaptureStart, ARefusedRequestRefreshesTheCatalogueOnceAndAZeroCallbackOneNever) {
  {
    FakePortAudio::Scripted set = office();
    set.default_input = 12;
    Rig rig(set);
    ASSERT_TRUE(rig.capture().select_device(REALTEK, std::nullopt, std::nullopt));
    const int requested = *rig.capture().device_index();
    // Refused opens leave no stream behind, so the attempts are recorded in the hook, before the
    // refusal can throw.
    std::vector<int> tried;
    const auto refuse_realtek = refuse(rig, {REALTEK});
    rig.streams().before_open = [&](const platform::portaudio::InputStreamParameters& parameters) {
      tried.push_back(parameters.device);
      refuse_realtek(parameters);
    };
    base::log::Capture log;
    rig.capture().start();
    // One refresh for the whole start, although the microphone is refused again after it. The
    // second refusal goes on to the fallbacks.
    EXPECT_EQ(rig.fake().initialize_count(), 2);
    EXPECT_EQ(count_of(log.messages(), "Refreshed PortAudio device catalog"), 1);
    EXPECT_EQ(count_of(log.messages(), "Re-resolved selected mic after open failure"), 1);
    EXPECT_GE(std::count(tried.begin(), tried.end(), requested), 2) << "tried again after the refresh";
    EXPECT_TRUE(rig.capture().is_running());
    EXPECT_NE(rig.capture().device_name(), REALTEK) << "a fallback opened";
    EXPECT_EQ(summaries(log), 1);
  }
  {
    Rig rig;
    ASSERT_TRUE(rig.capture().select_device(std::nullopt, "2", std::nullopt));  // Realtek on WASAPI
    // Device 2 opens and starts but delivers nothing, so validation fails without any error from
    // PortAudio. The device evidently exists, and enumerating again would not help, so the ladder
    // goes straight to the next candidate.
    rig.silent_devices = {2};
    base::log::Capture log;
    rig.capture().start();
    EXPECT_EQ(rig.fake().initialize_count(), 1);
    EXPECT_EQ(count_of(log.messages(), "Skipping PortAudio catalog refresh after transient host open failure "
                                       "(validation=zero_callbacks"),
              1);
    EXPECT_TRUE(rig.capture().is_running());
    EXPECT_NE(rig.opened_devices().back(), 2);
    EXPECT_FALSE(rig.capture().selection_context()["fallback_reason"].get<std::string>().empty());
  }
}

TEST(MicCaptureStart, AnExactOpenTriesOnlyTheRequestedMicrophone) {
  for (const bool exact : {true, false}) {
    SCOPED_TRACE(exact ? "exact" : "fallbacks allowed");
    Rig rig;
    rig.capture().sync_local_devices(office_endpoints());
    ASSERT_TRUE(rig.capture().select_device(std::nullopt, std::nullopt, "ep-speechmike", exact));
    std::vector<std::string> tried;
    const auto refuse_speechmike = refuse(rig, {SPEECHMIKE});
    rig.streams().before_open = [&](const platform::portaudio::InputStreamParameters& parameters) {
      tried.push_back(rig.fake().device_info(parameters.device).name);
      refuse_speechmike(parameters);
    };
    base::log::Capture log;
    // The start throws in both rounds. With fallbacks allowed the system default is tried as well,
    // but it is REALTEK, which is not of the requested handheld's family and is rejected.
    EXPECT_ANY_THROW(rig.capture().start());
    ASSERT_FALSE(tried.empty());
    const bool only_speechmike =
        std::all_of(tried.begin(), tried.end(), [](const std::string& name) { return name == SPEECHMIKE; });
    EXPECT_EQ(only_speechmike, exact) << ::testing::PrintToString(tried);
    // The comparison with 0 turns the count into a yes or no, so the line must appear in the exact
    // round and be absent from the other.
    EXPECT_EQ(count_of(log.messages(), "Skipping open candidate under require_exact_open (device=None, "
                                       "fallback_reason=selected_device_open_failed_fell_back_to_default)") > 0,
              exact);
  }
}

TEST(MicCaptureStart, ARefreshThatLosesTheSelectionDropsTheRenumberedCandidates) {
  Rig rig;
  rig.capture().sync_local_devices(office_endpoints());
  ASSERT_TRUE(rig.capture().select_device(std::nullopt, std::nullopt, "ep-speechmike"));
  std::vector<std::string> tried;
  rig.streams().before_open = [&](const platform::portaudio::InputStreamParameters& parameters) {
    // Noted before the throw, so refused attempts are listed as well.
    tried.push_back(rig.fake().device_info(parameters.device).name);
    if (tried.back() == SPEECHMIKE) throw platform::portaudio::PortAudioError("Invalid device", -9996);
  };
  // The SpeechMike is unplugged: at the refresh the PowerMic takes its
  // indices.
  rig.fake().set_after_reinitialize(office_without(SPEECHMIKE));
  EXPECT_THROW(rig.capture().start(), std::runtime_error);
  ASSERT_EQ(rig.fake().initialize_count(), 2);
  EXPECT_EQ(std::count(tried.begin(), tried.end(), POWERMIC), 0) << ::testing::PrintToString(tried);
  EXPECT_EQ(tried.back(), REALTEK) << "the system default, rejected as another family";
  EXPECT_EQ(rig.streams().open_streams(), 0);
}

// The switch outcome table, over a machine whose refused microphones throw
// PortAudio's error at every open.
TEST(MicCaptureSwitch, OutcomeTable) {
  struct Case {
    const char* what;
    Text previous_endpoint;  // the selection before; none: the system default
    bool running;
    Text name, device_id, endpoint;
    std::vector<std::string> refused;
    bool success;
    std::string device_name;
    bool fallback;
    bool no_op;
    std::string fallback_reason;
    std::optional<std::string> error;
    bool running_after;
  };
  // A success may carry a reason: POWERMIC opened through its MME entry is still the requested
  // microphone, so fallback stays false. When it does not open at all, the previous one is
  // restored, success is false and fallback true. When the restore fails too, fallback is false
  // and capture has stopped, but the name still shows the previous selection. While idle, a switch
  // stores the selection and opens nothing.
  const Case cases[] = {
      {"no selector", "ep-realtek", true, {}, "", {}, {}, false, REALTEK, false, false, "no_selector",
       "No device selector provided", true},
      {"the selected microphone", "ep-realtek", true, REALTEK, {}, {}, {}, true, REALTEK, false, true, "", std::nullopt,
       true},
      {"another microphone while idle", "ep-realtek", false, {}, {}, "ep-powermic", {}, true, POWERMIC, false, false,
       "", "", false},
      {"an unknown microphone while idle", "ep-realtek", false, "Dictaphone", {}, {}, {}, false, REALTEK, false, false,
       "requested_device_not_found", "Requested device could not be selected", false},
      {"another microphone while running", "ep-realtek", true, {}, {}, "ep-powermic", {}, true, POWERMIC, false, false,
       std::string(FALLBACK_SAME_MIC_MME), std::nullopt, true},
      {"an unknown microphone while running", "ep-realtek", true, "Dictaphone", {}, {}, {}, false, REALTEK, true,
       false, "requested_device_not_found", "Requested device could not be selected", true},
      {"a microphone that fails to open", "ep-realtek", true, {}, {}, "ep-powermic", {POWERMIC}, false, REALTEK, true,
       false, "requested_device_open_failed", "System default is not the requested handheld mic family", true},
      {"a microphone that fails to open, and the previous one too", "ep-realtek", true, {}, {}, "ep-powermic",
       {POWERMIC, REALTEK, SPEECHMIKE, "USB Headset", "Line In (Studio)"}, false, REALTEK, false, false,
       "requested_device_open_failed", "Invalid device [PaErrorCode -9996]; restore failed: Invalid device", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    rig.capture().sync_local_devices(office_endpoints());
    if (c.previous_endpoint) {
      ASSERT_TRUE(rig.capture().select_device(std::nullopt, std::nullopt, c.previous_endpoint));
    }
    if (c.running) {
      rig.capture().start();
      ASSERT_TRUE(rig.capture().is_running());
    }
    // Installed after the start above, so the previous microphone can open first even in the case
    // that refuses it later.
    rig.streams().before_open = refuse(rig, c.refused);
    const std::size_t opened_before = rig.opened_devices().size();
    const base::Json result = rig.capture().switch_device(c.name, c.device_id, c.endpoint, false);
    EXPECT_EQ(result["success"], c.success) << result.dump();
    EXPECT_EQ(result["device_name"], c.device_name) << result.dump();
    EXPECT_EQ(result["fallback"], c.fallback) << result.dump();
    EXPECT_EQ(result["no_op"], c.no_op) << result.dump();
    EXPECT_EQ(result["fallback_reason"], c.fallback_reason) << result.dump();
    if (c.error) {
      ASSERT_TRUE(result.contains("error")) << result.dump();
      // The expected error is compared as a beginning, so details that follow it may vary.
      EXPECT_EQ(result["error"].get<std::string>().rfind(*c.error, 0), 0U) << result.dump();
    } else {
      EXPECT_FALSE(result.contains("error")) << result.dump();
    }
    EXPECT_EQ(result["active_device"], rig.capture().current_device_payload());
    EXPECT_EQ(rig.capture().is_running(), c.running_after);
    // A running stream must not be interrupted by a request that names nothing or names the
    // microphone already in use.
    if (c.no_op || c.fallback_reason == "no_selector") {
      EXPECT_EQ(rig.opened_devices().size(), opened_before) << "nothing reopened";
    }
  }
}

TEST(MicCaptureSwitch, KeysComeInTheirOrder) {
  Rig rig;
  // Relies on the JSON object keeping its keys in insertion order. With sorted keys, active_device
  // would come first and both expectations would fail.
  const auto keys = [](const base::Json& result) {
    std::vector<std::string> names;
    for (const auto& [key, value] : result.items()) names.push_back(key);
    return names;
  };
  EXPECT_EQ(keys(rig.capture().switch_device({}, {}, {}, false)),
            (std::vector<std::string>{"success", "error", "device_name", "device_id", "windows_endpoint_id",
                                      "requested_device", "resolved_device", "active_device", "fallback", "no_op",
                                      "fallback_reason"}));
  // The error comes last here but second in the result without a selector, so the two results are
  // built along different paths and both orders are fixed.
  EXPECT_EQ(keys(rig.capture().switch_device("Dictaphone", {}, {}, false)),
            (std::vector<std::string>{"success", "device_name", "device_id", "windows_endpoint_id",
                                      "requested_device", "resolved_device", "active_device", "fallback", "no_op",
                                      "fallback_reason", "error"}));
}

// A noise canceller whose every block fails.
class BrokenCanceller final : public NoiseCanceller {
 public:
  void reset() override {}
  base::Json stats() const override { return base::Json::object(); }
  // Throws on each call, so the failure repeats with every block and a report per block would be
  // noticed.
  std::vector<std::int16_t> process(std::span<const std::int16_t>) override {
    throw std::runtime_error("model session lost");
  }
};

TEST(MicCaptureCallback, AFailingStageIsReportedOnceWhileTheAudioGoesOn) {
  BrokenCanceller canceller;
  Rig rig(office(), AudioHost{true, "Windows", nullptr},
          [&](MicCaptureOptions& options) { options.noise_canceller = &canceller; });
  std::vector<std::string> statuses;
  rig.capture().set_status_handler([&](const std::string& status) { statuses.push_back(status); });
  ASSERT_TRUE(rig.capture().select_device(std::nullopt, "2", std::nullopt));
  rig.capture().start();
  ASSERT_TRUE(rig.capture().is_running());
  // Three more blocks on the live path.
  deliver_speech(*rig.streams().streams().back());
  EXPECT_TRUE(rig.capture().is_running());
  rig.capture().stop(true);
  EXPECT_EQ(statuses, std::vector<std::string>{"Capture callback failed: model session lost"});
  EXPECT_EQ(rig.ring.stt_backlog_samples(), 6 * 512) << "every block reached the ring, unconditioned";
}

// The latency and dither settings reach the opened stream, and the host's
// overflow flag on a live block reaches the status handler, which turns it
// into the microphone's overflow report.
TEST(MicCaptureCallback, TheSettingsReachTheStreamAndAnOverflowReachesTheStatusHandler) {
  Rig rig(office(), AudioHost{false, "Linux", nullptr}, [](MicCaptureOptions& options) {
    // The setting is text and reaches the stream as a number of seconds.
    options.config.audio_latency = "0.05";
    options.config.audio_dither_off = false;
  });
  std::vector<std::string> statuses;
  rig.capture().set_status_handler([&](const std::string& status) { statuses.push_back(status); });
  rig.capture().start();
  ASSERT_TRUE(rig.capture().is_running());
  // The last stream is the one that passed validation. Earlier ones, if a candidate failed, would
  // already be closed.
  test::StreamingFakePortAudio::Stream& live = *rig.streams().streams().back();
  EXPECT_EQ(live.parameters.latency_s, 0.05);
  EXPECT_FALSE(live.parameters.dither_off);
  const std::vector<std::int16_t> block(512 * static_cast<std::size_t>(live.parameters.channel_count), 300);
  // The flag is set on one block and absent from the next, so a single status is expected and the
  // clean block must not add another.
  live.deliver(block, STATUS_INPUT_OVERFLOW);
  live.deliver(block);
  rig.capture().stop(false);
  EXPECT_EQ(statuses, std::vector<std::string>{"input overflow"});
}

// A cold open and the resume of the hold both leave capture running, which
// the primer reports as resumed; the resume opens nothing again.
TEST(MicCapturePrimer, ReportsCaptureRunningAfterAColdOpenAndAfterAResume) {
  Rig rig;
  MicCapturePrimer primer(rig.capture(), rig.ring);
  const base::Json cold = primer.prime();
  EXPECT_EQ(cold["success"], true);
  // The flag is true even though the stream was just opened cold, so it cannot be used to tell a
  // resume from an open. The number of opened devices at the end does that.
  EXPECT_EQ(cold["warm_resume"], true);
  // The capture is still running from the first call, so the primer reports that and leaves the
  // stream alone.
  EXPECT_EQ(primer.prime()["already_running"], true);
  rig.capture().stop(true);
  const base::Json warm = primer.prime();
  EXPECT_EQ(warm["success"], true);
  EXPECT_EQ(warm["warm_resume"], true);
  EXPECT_EQ(rig.opened_devices().size(), 1U);
}

}  // namespace
}  // namespace corvane::audio
