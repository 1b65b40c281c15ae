/*
 * Compares the microphone the engine reports as opened with the one that was resolved, and checks
 * the verdict for each combination. A verdict can refuse the session, report that another
 * microphone is in use, or accept the device, and it names the device the session should treat as
 * active. Equality is judged on identity rather than on the engine reference alone, since one
 * microphone can be reached through several host interfaces under different references.
 */
#include "app/dictation/opened_microphone_check.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/tests/dictation/fakes/microphone_values.h"
#include "app/tests/store/db/fakes/capturing_logger.h"

namespace app {
namespace {

// No engine endpoint is passed, so the local id is what the opened endpoint can be compared with.
SelectedMicrophonePreference pref(Text localId, Text label, Text ref) {
  return test::micPreference(std::move(localId), std::move(label), std::move(ref));
}

// The host interface is the same for every opened device here, so the rows differ only in
// reference, name and endpoint.
EngineMicDevice opened(std::u32string ref, std::u32string name, std::u32string endpoint) {
  return EngineMicDevice({.deviceId = std::move(ref),
                          .deviceName = std::move(name),
                          .windowsEndpointId = std::move(endpoint),
                          .hostApi = U"MME",
                          .isDefault = false});
}

// One input combination followed by the expected verdict. An empty resolved preference means the
// system default. failClosed holds the message shown when the session must not start, while
// warning belongs to a session that goes on with another microphone.
struct OpenedCase {
  const char* name;
  std::optional<SelectedMicrophonePreference> resolved;
  bool phone;
  std::optional<EngineMicDevice> opened;
  std::u32string reason;
  std::optional<std::string> failClosed;
  bool alternate;
  std::optional<std::string> warning;
  std::optional<Text> localId;
  std::optional<Text> localLabel;
  std::optional<Text> engineId;
};

TEST(OpenedMicrophoneCheckTest, Table) {
  const auto usb = pref(U"{usb}", U"USB Headset", U"7");
  // Endpoint {usb} makes reference 9 the same microphone as reference 7, and the saved label is
  // kept over the engine's longer name. Without endpoints, reference 8 against 7 and a different
  // name count as another microphone. The two handheld models differ in endpoint and reference but
  // share a name part in different case, so they pass without a warning. The phone row skips the
  // comparison, which is why a preference for {usb} raises nothing there.
  const std::vector<OpenedCase> cases{
      {"nothing opened for a chosen microphone fails closed", usb, false, std::nullopt, U"",
       "Could not start dictation on \"USB Headset\". Please re-select the microphone and try again.", false,
       std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"an opened device without identity fails closed", pref(U"{usb}", U"", U"7"), false, opened(U"", U"", U""), U"",
       "Could not start dictation on \"the selected microphone\". Please re-select the microphone and try again.",
       false, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"the system default with nothing named", std::nullopt, false, std::nullopt, U"", std::nullopt, false,
       std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"the chosen microphone", usb, false, opened(U"7", U"USB Headset", U"{usb}"), U"", std::nullopt, false,
       std::nullopt, Text(U"{usb}"), Text(U"USB Headset"), Text(U"7")},
      {"the same endpoint through another host interface", usb, false, opened(U"9", U"USB Headset (MME)", U"{usb}"),
       U"wasapi_open_failed", std::nullopt, false, std::nullopt, Text(U"{usb}"), Text(U"USB Headset"), Text(U"9")},
      {"another microphone", usb, false, opened(U"3", U"Desk Mic", U"{desk}"), U"", std::nullopt, true,
       "Recording started on \"Desk Mic\" instead of \"USB Headset\".", Text(U"{desk}"), Text(U"Desk Mic"), Text(U"3")},
      {"another microphone after a fallback", usb, false, opened(U"3", U"Desk Mic", U"{desk}"), U"device_busy",
       std::nullopt, true, "Could not start on \"USB Headset\". Recording is using \"Desk Mic\" instead.",
       Text(U"{desk}"), Text(U"Desk Mic"), Text(U"3")},
      {"another engine reference without endpoints", pref(U"", U"USB Headset", U"7"), false,
       opened(U"8", U"Speakers Mic", U""), U"", std::nullopt, true,
       "Recording started on \"Speakers Mic\" instead of \"USB Headset\".", std::nullopt, Text(U"Speakers Mic"),
       Text(U"8")},
      {"handheld microphones of one family", pref(U"{pm}", U"PowerMic III", U"7"), false,
       opened(U"4", U"Nuance POWERMIC 4", U"{pm2}"), U"", std::nullopt, false, std::nullopt, Text(U"{pm2}"),
       Text(U"Nuance POWERMIC 4"), Text(U"4")},
      {"phone audio is not compared", usb, true, opened(U"p", U"Phone", U""), U"", std::nullopt, false, std::nullopt,
       std::nullopt, Text(U"Phone"), Text(U"p")},
  };
  for (const auto& row : cases) {
    test::CapturingLogger logger;
    const auto verdict =
        checkOpenedMicrophone(row.resolved, row.phone, row.opened, row.reason, TaggedLogger(logger, "Dareduziv"));
    EXPECT_EQ(verdict.failClosed, row.failClosed) << row.name;
    EXPECT_EQ(verdict.alternate, row.alternate) << row.name;
    EXPECT_EQ(verdict.warning, row.warning) << row.name;
    // Not a column of its own because it follows from two others: the cache entry is dropped when
    // the session is refused or runs on another microphone. Keeping it would offer the same failed
    // choice to the next session.
    EXPECT_EQ(verdict.invalidateCache, row.failClosed.has_value() || row.alternate) << row.name;
    EXPECT_EQ(verdict.activeLocalMicId, row.localId) << row.name;
    EXPECT_EQ(verdict.activeLocalMicLabel, row.localLabel) << row.name;
    EXPECT_EQ(verdict.activeEngineDeviceId, row.engineId) << row.name;
  }
}

// A fallback reason alone does not make a different microphone. Reference 9 was opened instead of
// 7, but the endpoint is still {usb}, so the change is logged at info level.
TEST(OpenedMicrophoneCheckTest, AHostInterfaceFallbackOfTheSameMicrophoneIsOnlyNoted) {
  test::CapturingLogger logger;
  checkOpenedMicrophone(pref(U"{usb}", U"USB Headset", U"7"), false, opened(U"9", U"USB Headset", U"{usb}"),
                        U"wasapi_open_failed", TaggedLogger(logger, "Dareduziv"));
  // Exactly two entries are expected: the note about the fallback, then the line naming the opened
  // device. An additional warning would break the count.
  ASSERT_EQ(logger.entries().size(), 2u);
  EXPECT_EQ(logger.entries()[0].level, test::LogEntry::Level::info);
  EXPECT_EQ(logger.entries()[0].message,
            "Engine opened same physical mic via host-API fallback (fallbackReason=\"wasapi_open_failed\", "
            "expectedEngineRef=\"7\", openedEngineRef=\"9\")");
  EXPECT_EQ(logger.entries()[1].message,
            "Engine opened mic: \"USB Headset\" (engineRef=\"9\", windowsEndpointId=\"{usb}\")");
}

}  // namespace
}  // namespace app
