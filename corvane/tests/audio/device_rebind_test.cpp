/*
 * Saves a device choice as a snapshot with bind_device() and finds the same microphone again with
 * rebind_device() after the device list has changed. Indices are not stable across a PortAudio
 * restart, so the snapshot carries a reference, an endpoint id, a name and a host API instead. The
 * tests swap in a new list through terminate() and initialize(), then check that a microphone is
 * found under its old host API or not at all.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/json.h"
#include "corvane/audio/device_catalog.h"
#include "corvane/audio/device_rebind.h"
#include "platform/portaudio/fake_portaudio.h"

namespace corvane::audio {
namespace {

using platform::portaudio::DeviceInfo;
using platform::portaudio::FakePortAudio;

constexpr int MME = 0;
constexpr int WASAPI = 2;

FakePortAudio::Scripted machine(std::vector<DeviceInfo> devices) {
  FakePortAudio::Scripted set = FakePortAudio::windows_host_apis();
  set.devices = std::move(devices);
  return set;
}

TEST(DeviceRebind, SelectionAndStickyNameTheSameMicrophoneAfterRenumbering) {
  const AudioHost windows{true, "Windows", nullptr};
  const auto local = sanitize_local_windows_devices(base::Json::parse(
      R"j([{"id":"ep-sm","label":"Microphone (SpeechMike III)"},{"id":"ep-pm","label":"Microphone (PowerMic IV)"}])j"));
  FakePortAudio pa(machine({{"Microphone (SpeechMike III)", WASAPI, 1, 48000.0},
                            {"Microphone (PowerMic IV)", WASAPI, 1, 48000.0},
                            {"Microphone (PowerMic IV)", MME, 1, 44100.0}}));
  pa.initialize();
  // Both snapshots describe the PowerMic, once under WASAPI and once under MME, so the rebinds
  // below must also keep the host APIs apart.
  const auto selection = bind_device(pa, windows, local, 1);
  const auto sticky = bind_device(pa, windows, local, 2);
  // The snapshots are dereferenced below, so an empty one has to stop the test here.
  ASSERT_TRUE(selection && sticky);
  EXPECT_EQ(selection->windows_endpoint_id, "ep-pm");
  EXPECT_EQ(bind_device(pa, windows, local, 7), std::nullopt);

  // Windows renumbered the endpoint and PortAudio lists the devices anew:
  // the old indices now name other microphones.
  pa.set_after_reinitialize(machine({{"Microphone (2- PowerMic IV)", MME, 1, 44100.0},
                                     {"Headset", WASAPI, 1, 48000.0},
                                     {"Microphone (2- PowerMic IV)", WASAPI, 1, 48000.0},
                                     {"Microphone (SpeechMike III)", WASAPI, 1, 48000.0}}));
  pa.terminate();
  pa.initialize();
  // The old index 1 now belongs to the Headset. The reference still matches because the canonical
  // name drops the new \"2- \", and its host API part picks 2 over the MME twin at 0.
  EXPECT_EQ(rebind_device(pa, windows, local, *selection), 2) << "by reference, across the renumbered label";
  EXPECT_EQ(rebind_device(pa, windows, local, *sticky), 0);

  // Gone from the list: nothing resolves, and no other microphone is taken.
  pa.set_after_reinitialize(machine({{"Headset", WASAPI, 1, 48000.0}}));
  pa.terminate();
  pa.initialize();
  EXPECT_EQ(rebind_device(pa, windows, local, *selection), std::nullopt);
}

TEST(DeviceRebind, FallsBackToEndpointThenExactNameOnTheSameHostApi) {
  const AudioHost windows{true, "Windows", nullptr};
  const auto local =
      sanitize_local_windows_devices(base::Json::parse(R"j([{"id":"ep-u","label":"USB Mic"}])j"));
  FakePortAudio pa(machine({{"Line", MME, 1, 44100.0}, {"USB Mic", WASAPI, 2, 44100.0}, {"Line", WASAPI, 1, 48000.0}}));
  pa.initialize();
  // The rate changed, so the reference no longer matches.
  EXPECT_EQ(rebind_device(pa, windows, local, {"windows wasapi:usb mic:48000:2", "ep-u", "USB Mic", "Windows WASAPI"}), 1);
  // With no endpoint id only the name is left, and the host API restricts it: the MME Line at 0 is
  // taken, not the WASAPI one at 2.
  EXPECT_EQ(rebind_device(pa, windows, local, {"mme:line:48000:1", "", "Line", "MME"}), 0);
  // Line exists under two other host APIs, yet none is returned, because the name step does not
  // cross host APIs.
  EXPECT_EQ(rebind_device(pa, windows, local, {"mme:line:48000:1", "", "Line", "Windows WDM-KS"}), std::nullopt);
  EXPECT_EQ(rebind_device(pa, windows, local, {"", "", "", ""}), std::nullopt);
}

}  // namespace
}  // namespace corvane::audio
