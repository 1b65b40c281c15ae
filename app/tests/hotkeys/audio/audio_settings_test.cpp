// The saved microphone choice over a real credential store: its two stored
// forms, what a broken stored text reads as, and a save that meets the
// store's id-sequence error; and the recorder's device list as the app's.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "app/core/logging/logging_service.h"
#include "app/dictation/mic_preference_cache.h"
#include "app/hotkeys/audio/local_audio_settings.h"
#include "app/hotkeys/audio/local_input_devices.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/store/db/support/signed_in_store.h"
#include "uiruntime/plugins/audio_recorder/fake_audio_recorder.h"

namespace app::test {
namespace {

SelectedMicrophonePreference engineChoice() {
  return SelectedMicrophonePreference({.localEndpointId = LocalMicEndpointId({.value = U"usb-1"}),
                                       .localLabel = U"USB Mic",
                                       .engineMicRef = EngineMicRef({.value = U"ref-9"}),
                                       .engineDeviceName = U"USB Mic (engine)",
                                       .engineWindowsEndpointId = U"{0.0.1}.usb-1",
                                       .engineHostApi = U"ALSA"});
}

class AudioSettingsTest : public ::testing::Test {
 protected:
  AudioSettingsTest() { store.init(); }

  void put(const char* key, const char* value) {
    if (value != nullptr) store.secure.write(key, value);
  }

  SignedInStore store;
  uiruntime::FakeAudioRecorders recorders;
  RecordedLogging logging;
  LocalAudioSettings settings{store.secure, recorders.factory(), logging.service};
};

TEST_F(AudioSettingsTest, TheSavedChoiceReadsFromEitherStoredForm) {
  const std::string full = preferenceJsonText(engineChoice());
  const struct {
    const char* name;
    const char* v2;
    const char* legacy;
    std::optional<SelectedMicrophonePreference> expected;
  } cases[] = {
      {"the JSON form", full.c_str(), "older-id", engineChoice()},
      {"an empty object falls back to the older id", "{}", "mic-7", preferenceFromLegacyId(U"mic-7")},
      {"a blank local id falls back", R"({"local_endpoint_id":"  "})", "mic-7", preferenceFromLegacyId(U"mic-7")},
      {"a blank text", "   ", "mic-7", preferenceFromLegacyId(U"mic-7")},
      {"a blank older id", nullptr, "  ", std::nullopt},
      {"nothing stored", nullptr, nullptr, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    store.secure.delete_(kPreferenceKey);
    store.secure.delete_(kLegacyDeviceKey);
    put(kPreferenceKey, c.v2);
    put(kLegacyDeviceKey, c.legacy);
    const MicResolution read = runTask(settings.getPreference());
    ASSERT_TRUE(read.ok()) << toUtf8(read.failure().message());
    EXPECT_EQ(read.value(), c.expected);
    const Outcome<std::optional<Text>> id = runTask(settings.getSelectedDeviceId());
    ASSERT_TRUE(id.ok());
    if (c.expected) {
      EXPECT_EQ(id.value(), (*c.expected)->localEndpointId->value);
    }
  }
}

// A newer form that is no JSON object fails the read, though the older key
// names a device.
TEST_F(AudioSettingsTest, ANewerFormThatIsNoJsonObjectFailsTheRead) {
  for (const char* v2 : {"not json", "[1,2]"}) {
    SCOPED_TRACE(v2);
    put(kPreferenceKey, v2);
    put(kLegacyDeviceKey, "mic-7");
    logging.records().clear();
    const MicResolution read = runTask(settings.getPreference());
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.failure().message().rfind(U"Failed to load microphone preference: ", 0), 0u)
        << toUtf8(read.failure().message());
    EXPECT_EQ(logging.messages("AudioSettings", LogLevel::severe).size(), 1u);
    EXPECT_FALSE(runTask(settings.getSelectedDeviceId()).ok());
  }
}

TEST_F(AudioSettingsTest, ASaveWritesBothFormsAndAClearRemovesThem) {
  ASSERT_TRUE(runTask(settings.savePreference(engineChoice())).ok());
  EXPECT_EQ(store.secure.read(kLegacyDeviceKey), "usb-1");
  const std::string stored =
      R"j({"local_endpoint_id":"usb-1","local_label":"USB Mic","engine_mic_ref":"ref-9",)j"
      R"j("engine_device_name":"USB Mic (engine)","engine_windows_endpoint_id":"{0.0.1}.usb-1",)j"
      R"j("engine_host_api":"ALSA"})j";
  EXPECT_EQ(store.secure.read(kPreferenceKey), stored);
  EXPECT_EQ(runTask(settings.getPreference()).value(), engineChoice());
  EXPECT_EQ(logging.messages("AudioSettings", LogLevel::info).back(), "Saved microphone preference: usb-1");

  ASSERT_TRUE(runTask(settings.clearPreference()).ok());
  EXPECT_EQ(store.secure.read(kLegacyDeviceKey), std::nullopt);
  EXPECT_EQ(runTask(settings.getPreference()).value(), std::nullopt);
}

// The store keeps failing the preference's rows with its id-sequence error:
// the save fails, and the sign-in and every other stored value stay.
TEST_F(AudioSettingsTest, ASaveThatMeetsTheIdSequenceErrorFailsAndKeepsTheOtherKeys) {
  store.signIn(41);
  store.secure.write("jwt_token", "token");
  ASSERT_EQ(sqlite3_exec(store.opened().connection(),
                         "CREATE TRIGGER broken_sequence BEFORE INSERT ON AuthStorageEntity "
                         "WHEN NEW.key = 'selected_microphone_preference_v2' "
                         "BEGIN SELECT RAISE(ABORT, 'ID is higher or equal to internal ID sequence'); END",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);

  const Outcome<Unit> saved = runTask(settings.savePreference(engineChoice()));
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.failure().kindName(), "StorageFailure");
  EXPECT_TRUE(toUtf8(saved.failure().message()).starts_with("Failed to save microphone preference: "))
      << toUtf8(saved.failure().message());
  EXPECT_EQ(store.secure.read("jwt_token"), "token");
  EXPECT_EQ(store.secure.accountId(), 41);
  const std::vector<std::string> errors = logging.messages("AudioSettings", LogLevel::severe);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].starts_with("Failed to save microphone preference: ")) << errors[0];
}

TEST_F(AudioSettingsTest, RecorderFailuresBecomeTheirOwnFailures) {
  recorders.script().failures.fail("list_input_devices", "no sound server");
  recorders.script().failures.fail("has_permission", "portal gone");
  const auto listed = runTask(settings.listDevices());
  ASSERT_FALSE(listed.ok());
  EXPECT_EQ(listed.failure().kindName(), "AudioFailure");
  EXPECT_EQ(toUtf8(listed.failure().message()), "Failed to load audio devices: no sound server");
  const auto permission = runTask(settings.checkPermission());
  ASSERT_FALSE(permission.ok());
  EXPECT_EQ(permission.failure().kindName(), "PermissionFailure");
  EXPECT_EQ(toUtf8(permission.failure().message()), "Failed to check microphone permission");
}

TEST(LocalInputDevices, BadEntriesOfTheRecorderListAreMended) {
  const std::vector<uiruntime::AudioInputDevice> listed{
      {"alsa:a", "Headset"}, {"alsa:b", ""}, {"  ", "Blank id"}, {"", "No id"}, {"alsa:a", "Again"}, {"alsa:c", "Dock"}};
  const std::vector<LocalInputDevice> expected{LocalInputDevice({.id = U"alsa:a", .label = U"Headset"}),
                                               LocalInputDevice({.id = U"alsa:b", .label = U"Unknown Device"}),
                                               LocalInputDevice({.id = U"alsa:c", .label = U"Dock"})};
  EXPECT_EQ(localInputDevices(listed), expected);
}

}  // namespace
}  // namespace app::test
