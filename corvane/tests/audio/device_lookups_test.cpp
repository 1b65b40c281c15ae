/*
 * Checks the small device questions that DeviceLookups answers from a PortAudio list plus a
 * context holding a preferred host API and a selected name. Machine scripts one fixed list whose
 * indices the expected values use, and lookups() builds the object under test on that same
 * PortAudio. Unknown indices and failing queries give an empty or fallback answer, not an
 * exception.
 */
#include <optional>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "corvane/audio/device_lookups.h"
#include "platform/portaudio/fake_portaudio.h"

namespace corvane::audio {
namespace {

using platform::portaudio::FakePortAudio;

constexpr int MME = 0;
constexpr int WASAPI = 2;

struct Machine {
  FakePortAudio pa;
  Machine() {
    FakePortAudio::Scripted set = FakePortAudio::windows_host_apis();
    set.devices = {{"Microphone (PowerMic IV)", MME, 1, 44100.0},      // 0
                   {"Microphone (PowerMic IV)", WASAPI, 1, 48000.0},   // 1
                   {"CABLE Output (VB-Audio Virtual Cable)", WASAPI, 2, 48000.0},  // 2
                   {"Speakers", WASAPI, 0, 48000.0},                   // 3
                   {"Headset Earpiece", WASAPI, 1, 16000.0},                // 4
                   {"Line In", MME, 2, 44100.0}};                      // 5
    // The three defaults differ on purpose of the checks: WASAPI points at the virtual cable, MME
    // at Line In, and the machine as a whole at device 4.
    set.host_apis[WASAPI].default_input_device = 2;
    set.host_apis[MME].default_input_device = 5;
    set.default_input = 4;
    pa.current() = std::move(set);
    pa.initialize();
  }
  // The result goes on querying this Machine's PortAudio, so the Machine must outlive it.
  DeviceLookups lookups(LookupContext context = {WASAPI, "Selected Mic", {}}) const {
    return DeviceLookups(pa, AudioHost{true, "Windows", nullptr}, std::move(context));
  }
};

TEST(DeviceLookups, RatesDefaultsAndHostApis) {
  Machine m;
  const DeviceLookups l = m.lookups();
  EXPECT_EQ(l.get_device_default_rate(1), 48000);
  EXPECT_EQ(l.get_device_default_rate(std::nullopt), std::nullopt);
  EXPECT_EQ(l.get_device_default_rate(99), std::nullopt);
  EXPECT_EQ(l.default_input_device_index(), 4);
  // A known device answers with its own host API. Without an index the default input's is used,
  // and an index that is not in the list gives the preferred host API from the context.
  EXPECT_EQ(l.resolve_host_api_index_for_device(0), MME);
  EXPECT_EQ(l.resolve_host_api_index_for_device(std::nullopt), WASAPI) << "the default input's host API";
  EXPECT_EQ(m.lookups({3, std::nullopt, {}}).resolve_host_api_index_for_device(99), 3) << "the preferred one";
  EXPECT_EQ(l.default_input_device_for_host(WASAPI), std::nullopt) << "a virtual cable is no fallback";
  EXPECT_EQ(l.default_input_device_for_host(MME), 5);
  EXPECT_EQ(l.default_input_device_for_host(1), std::nullopt);
  EXPECT_EQ(l.default_input_device_for_host(42), std::nullopt);
  // The set holds indices to leave out: with 1 excluded, 2 a cable and 3 an output, 4 is the first
  // left.
  EXPECT_EQ(l.first_input_device_for_host(WASAPI, {1}), 4) << "skips the cable and the output";
  EXPECT_EQ(l.first_input_device_for_host(WASAPI, {1, 4}), std::nullopt);
  EXPECT_EQ(l.first_input_device_for_host(42, {}), std::nullopt);
  EXPECT_EQ(l.device_display_name(4), "Headset Earpiece");
  EXPECT_EQ(l.device_display_name(99), "Selected Mic");
  EXPECT_EQ(m.lookups({std::nullopt, std::nullopt, {}}).device_display_name(std::nullopt), "");

  // Stays at the end because every later query on this PortAudio would fail.
  m.pa.terminate();
  EXPECT_EQ(l.default_input_device_index(), std::nullopt) << "a failing query answers none";
}

TEST(DeviceLookups, SameMicrophoneUnderMme) {
  Machine m;
  const DeviceLookups l = m.lookups();
  // The twin is found by name; the rates differ (48000 and 44100), so rate cannot be part of the
  // match.
  EXPECT_EQ(l.find_same_mic_mme_sibling(1), 0);
  EXPECT_EQ(l.find_same_mic_mme_sibling(0), std::nullopt) << "already MME";
  EXPECT_EQ(l.find_same_mic_mme_sibling(4), std::nullopt) << "no MME twin";

  FakePortAudio no_mme(FakePortAudio::Scripted{{{"ALSA", -1}}, {{"Mic", 0, 1, 48000.0}}, 0});
  no_mme.initialize();
  EXPECT_EQ(DeviceLookups(no_mme, AudioHost{}, {}).find_same_mic_mme_sibling(0), std::nullopt);
}

}  // namespace
}  // namespace corvane::audio
