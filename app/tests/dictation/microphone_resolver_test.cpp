/*
 * Runs the microphone resolver against scripted settings, device monitor and engine, and checks
 * which engine requests go out and what is kept afterwards. A resolution starts from the saved
 * choice, syncs the local devices to the engine, then either selects directly by the stored engine
 * reference or lists the engine's devices and matches one. The tests compare the exact order of
 * engine.requests because that shows which of the two routes was taken. settings.writes and the
 * cache show whether the outcome was kept for later or used for this session only.
 */
#include "app/dictation/microphone_resolver.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/tests/dictation/fakes/microphone_values.h"
#include "app/tests/dictation/fakes/scripted_microphones.h"
#include "app/tests/store/db/fakes/capturing_logger.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app {
namespace {

using Requests = std::vector<std::string>;

// Leaving out the engine arguments gives a choice without a stored engine identity, which sends
// the resolver to the device list instead of the direct selection.
SelectedMicrophonePreference pref(Text localId, Text label, Text engineRef = {}, Text engineEndpoint = {}) {
  return test::micPreference(std::move(localId), std::move(label), std::move(engineRef), std::move(engineEndpoint));
}

LocalInputDevice local(std::u32string id, std::u32string label) {
  return LocalInputDevice({.id = std::move(id), .label = std::move(label)});
}

EngineAudioDevice engineDevice(Text id, Text name, Text endpoint) {
  return test::engineAudioDevice(std::move(id), std::move(name), U"Windows WASAPI", std::move(endpoint));
}

// The resolver is declared last because it is built from the other members, and members are
// initialised in declaration order. gtest builds a new fixture for each test, so the cache starts
// out empty every time.
struct MicrophoneResolverTest : ::testing::Test {
  test::ScriptedAudioSettings settings;
  test::ScriptedRecentlyAddedDevices monitor;
  test::ScriptedEngineMicrophones engine;
  MicPreferenceCache cache;
  test::CapturingLogger logger;
  std::vector<std::string> debugLines;
  // The resolver reads this through its deviceGeneration callback, and the same 4 is expected in
  // the cache entry.
  std::int64_t generation = 4;
  MicrophoneResolver resolver{MicrophoneResolverDeps{
      .settings = settings,
      .monitor = monitor,
      .engine = engine,
      .cache = cache,
      .deviceGeneration = [this] { return generation; },
      .log = TaggedLogger(logger, "Dareduziv"),
      .debug = [this](std::string_view line) { debugLines.emplace_back(line); },
  }};

  // Blocks until the coroutine has finished. The result has two layers: ok() tells success from
  // failure, and on success value() can still be empty, which stands for the system default.
  MicResolution resolve() { return *uiruntime::testing::awaitTask(resolver.resolveSelectedMicrophone()); }
  bool logged(const std::string& line) const {
    const auto messages = logger.messages();
    return std::find(messages.begin(), messages.end(), line) != messages.end();
  }
};

TEST_F(MicrophoneResolverTest, NoSavedChoiceSendsNothing) {
  const MicResolution result = resolve();
  ASSERT_TRUE(result.ok());
  EXPECT_FALSE(result.value());
  // With nothing to select, not even the device sync is sent.
  EXPECT_TRUE(engine.requests.empty());
  EXPECT_EQ(debugLines, (std::vector<std::string>{"No mic preference saved — using system default"}));
}

TEST_F(MicrophoneResolverTest, AStoredReferenceSelectsOnceAndIsSavedAndCached) {
  // Reference 7 together with endpoint {usb} is enough for a direct selection, so devices.list
  // must be absent from the requests below.
  settings.saved = pref(U"{usb}", U"USB Headset", U"7", U"{usb}");
  settings.devices = {local(U"{array}", U"Microphone Array"), local(U"{usb}", U"USB Headset")};
  const MicResolution result = resolve();
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(engine.requests, (Requests{"audio.sync_local_devices", "audio.select_device"}));
  ASSERT_EQ(engine.syncs.size(), 1u);
  // The engine is told about both local devices, not just the chosen one.
  EXPECT_EQ(engine.syncs[0].size(), 2u);
  EXPECT_EQ(engine.choices[0].deviceId, "7");
  EXPECT_EQ(engine.choices[0].windowsEndpointId, "{usb}");
  EXPECT_TRUE(engine.choices[0].requireExactOpen);
  ASSERT_EQ(settings.writes.size(), 1u);
  // What is saved must equal what the caller gets, or the next resolution would start from a
  // different preference than the one just used.
  EXPECT_EQ(settings.writes[0], *result.value());
  ASSERT_TRUE(cache.entry());
  EXPECT_EQ(cache.entry()->generation, 4);
  EXPECT_EQ((*result.value())->engineHostApi, Text(U"Windows WASAPI"));
}

TEST_F(MicrophoneResolverTest, ARefusedFastSelectionFallsBackToTheDeviceList) {
  settings.saved = pref(U"{usb}", U"USB Headset", U"7", U"{usb}");
  settings.devices = {local(U"{usb}", U"USB Headset")};
  engine.devices = {engineDevice(U"12", U"Headset", U"{usb}")};
  // One queued failure refuses the first selection only. The second finds the queue empty and
  // succeeds.
  engine.selectFailures = {std::string("Device not found")};
  const MicResolution result = resolve();
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(engine.requests,
            (Requests{"audio.sync_local_devices", "audio.select_device", "devices.list", "audio.select_device"}));
  // Endpoint {usb} is what ties the saved choice to engine device 12: the stored reference was 7,
  // and the engine's name "Headset" differs from the local label "USB Headset".
  EXPECT_EQ(engine.choices[1].deviceId, "12");
  EXPECT_EQ(engine.choices[1].deviceName, "Headset");
  EXPECT_TRUE(engine.choices[1].requireExactOpen);
  // The resolved preference carries the new reference 12 in place of the refused 7.
  EXPECT_EQ((*result.value())->engineMicRef, EngineMicRef({.value = U"12"}));
  EXPECT_TRUE(logged("Fast mic pre-selection failed; falling back to engine device resolution (localLabel=\"USB "
                     "Headset\", engineRef=\"7\", engineEndpointId=\"{usb}\", error=\"Device not found\")"));
}

// {gone} is not among the connected devices, so another one is used for now. Nothing is written,
// which keeps the saved choice in place for when that device comes back.
TEST_F(MicrophoneResolverTest, AnUnpluggedChoiceFallsBackForTheSessionOnly) {
  struct Row {
    const char* name;
    std::vector<Text> recent;
    std::u32string chosen;
  };
  // Both rows end on {new}, by different routes. In the first the monitor reports it as recent; in
  // the second {array} comes first in the list but is passed over as a built-in array.
  const std::array rows{
      Row{"the device plugged in a moment ago", {U"{new}"}, U"{new}"},
      Row{"without a recent plug, the first that is no built-in array", {}, U"{new}"},
  };
  for (const auto& row : rows) {
    settings.saved = pref(U"{gone}", U"Old Headset", U"7", U"{gone}");
    settings.devices = {local(U"{array}", U"Microphone Array (Realtek)"), local(U"{new}", U"Desk Mic")};
    // Both rows run on the same fixture, so the records are cleared; otherwise the second row
    // would also see the first row's requests.
    settings.writes.clear();
    engine.requests.clear();
    monitor.recent = row.recent;
    engine.devices = {engineDevice(U"3", U"Microphone Array (Realtek)", U"{array}"),
                      engineDevice(U"5", U"Desk Mic", U"{new}")};
    const MicResolution result = resolve();
    ASSERT_TRUE(result.ok()) << row.name;
    EXPECT_EQ((*result.value())->localEndpointId->value, row.chosen) << row.name;
    // The fallback has no engine identity: no fast selection.
    EXPECT_EQ(engine.requests, (Requests{"audio.sync_local_devices", "devices.list", "audio.select_device"}))
        << row.name;
    EXPECT_TRUE(settings.writes.empty()) << row.name;
  }
  // Three built-in arrays and nothing recent: the first device.
  const std::vector<LocalInputDevice> arrays{local(U"{a}", U"Microphone Array 1"), local(U"{b}", U"microphone array 2")};
  // The second label is in lower case. If the built-in check minded case, {b} would count as an
  // ordinary microphone and be picked instead of the first device.
  EXPECT_EQ(selectRecentlyPluggedMic(arrays, {}, TaggedLogger(logger, "Dareduziv")), arrays[0]);
  EXPECT_FALSE(selectRecentlyPluggedMic({}, {}, TaggedLogger(logger, "Dareduziv")));
}

TEST_F(MicrophoneResolverTest, Failures) {
  struct Row {
    const char* name;
    std::vector<LocalInputDevice> devices;
    std::vector<EngineAudioDevice> engineDevices;
    std::deque<std::optional<std::string>> selectFailures;
    std::optional<std::string> listFailure;
    std::string message;
  };
  // The last row matches device 12 by endpoint and then meets the one scripted refusal. A
  // selection made from the device list has no further fallback, so that refusal becomes the
  // result.
  const std::vector<Row> rows{
      {"saved device gone and nothing left", {}, {}, {}, std::nullopt,
       "Saved microphone \"USB Headset\" is not connected and no fallback devices are available."},
      {"local list fails", {}, {}, {}, std::string("no audio service"),
       "Failed to load audio devices: no audio service"},
      {"the engine lists nothing", {local(U"{usb}", U"USB Headset")}, {}, {}, std::nullopt,
       "The dictation engine reported no audio devices."},
      {"the matched device does not open", {local(U"{usb}", U"USB Headset")},
       {engineDevice(U"12", U"USB Headset", U"{usb}")}, {std::string("Engine request timed out")}, std::nullopt,
       "Could not activate microphone \"USB Headset\": Engine request timed out"},
  };
  for (const auto& row : rows) {
    settings.saved = pref(U"{usb}", U"USB Headset");
    settings.devices = row.devices;
    settings.listFailure = row.listFailure;
    engine.devices = row.engineDevices;
    engine.selectFailures = row.selectFailures;
    const MicResolution result = resolve();
    ASSERT_FALSE(result.ok()) << row.name;
    EXPECT_EQ(result.failure().code(), "audio") << row.name;
    EXPECT_EQ(toUtf8(result.failure().message()), row.message) << row.name;
  }
  // Checked once after the loop because neither record is cleared between rows: a write or cache
  // entry left by any of the failures would show here.
  EXPECT_TRUE(settings.writes.empty());
  EXPECT_FALSE(cache.entry());
}

TEST_F(MicrophoneResolverTest, APickDuringTheResolutionIsNotOverwritten) {
  settings.saved = pref(U"{usb}", U"USB Headset", U"7", U"{usb}");
  settings.devices = {local(U"{usb}", U"USB Headset"), local(U"{desk}", U"Desk Mic")};
  const SelectedMicrophonePreference picked = pref(U"{desk}", U"Desk Mic");
  // The hook runs inside the engine selection, after the resolver has started out from {usb}. The
  // resolver has to notice that the saved choice changed meanwhile, or its write of {usb} would
  // replace the newer pick of {desk}.
  engine.duringSelect = [&] { settings.saved = picked; };
  const MicResolution result = resolve();
  ASSERT_TRUE(result.ok());
  EXPECT_TRUE(settings.writes.empty());
  EXPECT_EQ(settings.saved, picked);
}

TEST_F(MicrophoneResolverTest, BootPrewarmLogsItsOutcome) {
  settings.saved = pref(U"{usb}", U"USB Headset", U"7", U"{usb}");
  settings.devices = {local(U"{usb}", U"USB Headset")};
  // The closure is a temporary that lives until the end of this full expression, so the captured
  // pointer stays valid while awaitTask drives the coroutine.
  uiruntime::testing::awaitTask([this]() -> QCoro::Task<bool> {
    co_await resolver.prewarmBootMicrophone();
    co_return true;
  }());
  EXPECT_TRUE(logged("Boot mic prewarm select ok: \"Engine mic\" (endpoint=\"{usb}\")"));
  EXPECT_TRUE(cache.entry());

  // The cache still holds {usb} from the first half. A different saved choice must be resolved
  // anew rather than answered from that entry.
  settings.saved = pref(U"{gone}", U"Old");
  settings.devices = {};
  uiruntime::testing::awaitTask([this]() -> QCoro::Task<bool> {
    co_await resolver.prewarmBootMicrophone();
    co_return true;
  }());
  // The failure ends up in the log only; the prewarm coroutine itself completes normally.
  EXPECT_TRUE(logged(
      "Boot mic prewarm select failed: Saved microphone \"Old\" is not connected and no fallback devices are available."));
}

}  // namespace
}  // namespace app
