/*
 * Checks which devices are tried, and in what order, when a microphone has to be opened.
 * ScriptedCapture answers the lookups from small tables and takes names, rates and host APIs from
 * a fake PortAudio. build_open_candidates reads the selection and those lookups, and steps reduces
 * its result to device and reason for comparison. The last tests cover the identity carried by a
 * candidate and the classification of open errors.
 */
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvane/audio/open_ladder.h"
#include "corvane/audio/open_policy.h"
#include "platform/portaudio/fake_portaudio.h"

namespace corvane::audio {
namespace {

using platform::portaudio::FakePortAudio;

// Devices 0..5 on the fake; the lookups answer from scripted tables.
struct ScriptedCapture final : LadderLookups {
  FakePortAudio pa;
  LadderSelection state;
  std::optional<int> default_input;
  // Device index to sibling index. This table and the next three are empty by default, so a lookup
  // finds nothing until a case fills it in.
  std::map<int, int> mme_sibling;
  // Device index to host API index, scripted apart from the fake's own data: a device without an
  // entry here has no host API as far as the same-host search can tell.
  std::map<int, int> host_of;
  std::map<int, int> host_default;
  std::map<int, int> alternative_unless_excluded;  // host -> first input
  // Mutable because the lookup that records it is const.
  mutable std::set<int> last_exclude;

  ScriptedCapture() {
    FakePortAudio::Scripted set = FakePortAudio::windows_host_apis();
    // Position is the device index. Devices 0 and 2 share a name on hosts 2 and 0, WASAPI and MME;
    // 1 and 5 are the handheld microphones, recognised by their names.
    set.devices = {{"Mic A", 2, 1, 48000.0},        {"Microphone (PowerMic IV)", 2, 1, 48000.0},
                   {"Mic A", 0, 1, 44100.0},        {"Host Default Mic", 2, 1, 48000.0},
                   {"Other Mic", 2, 1, 48000.0},    {"Microphone (SpeechMike III)", 2, 1, 48000.0}};
    pa.current() = std::move(set);
    pa.initialize();
  }

  LadderSelection selection() const override { return state; }
  const platform::portaudio::PortAudio& portaudio() const override { return pa; }
  std::string device_display_name(int device) const override {
    return device < pa.device_count() ? pa.device_info(device).name : "Gone Mic";
  }
  std::optional<int> default_input_device_index() const override { return default_input; }
  // Turns a missing key into an empty result, the way the lookups say that there is no such
  // device.
  static std::optional<int> at(const std::map<int, int>& table, int key) {
    const auto found = table.find(key);
    return found == table.end() ? std::nullopt : std::optional<int>(found->second);
  }
  std::optional<int> find_same_mic_mme_sibling(int device) const override { return at(mme_sibling, device); }
  std::optional<int> resolve_host_api_index_for_device(int device) const override { return at(host_of, device); }
  std::optional<int> default_input_device_for_host(int host) const override { return at(host_default, host); }
  // Knows a single candidate per host. When that one is excluded the answer is empty, not the next
  // device.
  std::optional<int> first_input_device_for_host(int host, const std::set<int>& exclude) const override {
    last_exclude = exclude;
    const std::optional<int> first = at(alternative_unless_excluded, host);
    return first && !exclude.contains(*first) ? first : std::nullopt;
  }
  std::string host_api_name_for_device(std::optional<int> device) const override {
    return device ? pa.host_api_info(pa.device_info(*device).host_api).name : "default";
  }
};

using Step = std::pair<std::optional<int>, std::string>;

// Keeps the device and the reason, the two things the order table is about; the other fields are
// checked in their own test.
std::vector<Step> steps(const std::vector<MicOpenCandidate>& ladder) {
  std::vector<Step> out;
  for (const auto& c : ladder) out.emplace_back(c.device_index, c.fallback_reason);
  return out;
}

const std::string SAME_MME(FALLBACK_SAME_MIC_MME);
const std::string HOST_DEFAULT(FALLBACK_SAME_HOST_DEFAULT);
const std::string HOST_ALT(FALLBACK_SAME_HOST_ALT);
const std::string SYSTEM(FALLBACK_SYSTEM_DEFAULT);
const std::string STICKY(FALLBACK_STICKY_LAST_GOOD);

TEST(OpenLadder, OrdersTable) {
  struct Case {
    const char* what;
    std::function<void(ScriptedCapture&)> script;
    std::optional<int> requested;
    std::vector<Step> expected;
  };
  // The full chain for device 0: sibling 2, then host 2 with default 3 and alternative 4. Other
  // cases start from it and change one thing.
  auto ordinary = [](ScriptedCapture& c) {
    c.mme_sibling = {{0, 2}};
    c.host_of = {{0, 2}};
    c.host_default = {{2, 3}};
    c.alternative_unless_excluded = {{2, 4}};
  };
  // The usual order is the requested device with an empty reason, its MME sibling, the default of
  // its host, another input on that host, and last the system default, which has no index. A
  // device that would appear under two reasons is normally kept at its first place.
  const std::vector<Case> cases = {
      {"no device", [](ScriptedCapture&) {}, std::nullopt, {{std::nullopt, ""}}},
      {"ordinary", ordinary, 0, {{0, ""}, {2, SAME_MME}, {3, HOST_DEFAULT}, {4, HOST_ALT}, {std::nullopt, SYSTEM}}},
      {"requested is the default input",
       [](ScriptedCapture& c) { c.default_input = 0; },
       0,
       {{0, ""}, {std::nullopt, SYSTEM}}},
      {"same-host default equal to R",
       [](ScriptedCapture& c) {
         // The host's default is device 0 itself, so it is not listed again, while the alternative
         // 4 still follows.
         c.host_of = {{0, 2}};
         c.host_default = {{2, 0}};
         c.alternative_unless_excluded = {{2, 4}};
       },
       0,
       {{0, ""}, {4, HOST_ALT}, {std::nullopt, SYSTEM}}},
      {"no host API for R", [](ScriptedCapture& c) { c.mme_sibling = {{0, 2}}; }, 0,
       {{0, ""}, {2, SAME_MME}, {std::nullopt, SYSTEM}}},
      {"handheld walks no same-host device",
       [&](ScriptedCapture& c) {
         // Host 2 keeps its default 3 and alternative 4, so both could be offered; they are
         // missing from the result because device 1 is a handheld.
         ordinary(c);
         c.mme_sibling = {{1, 2}};
         c.host_of = {{1, 2}};
       },
       1,
       {{1, ""}, {2, SAME_MME}, {std::nullopt, SYSTEM}}},
      {"handheld by the selected name",
       [&](ScriptedCapture& c) {
         ordinary(c);
         // Device 0 is plain Mic A, so the handheld rule is set off here by the selection's name
         // and not by the device's.
         c.state.device_name = "SpeechMike III";
       },
       0,
       {{0, ""}, {2, SAME_MME}, {std::nullopt, SYSTEM}}},
      {"sticky device of the same endpoint heads the list",
       [&](ScriptedCapture& c) {
         // Device 3 is also the host's default. It moves to the head as sticky and is gone from
         // its usual place, so the list goes from 2 to 4.
         ordinary(c);
         c.state.windows_endpoint_id = "ep";
         c.state.sticky_open_endpoint_id = "ep";
         c.state.sticky_open_device_index = 3;
       },
       0,
       {{3, STICKY}, {0, ""}, {2, SAME_MME}, {4, HOST_ALT}, {std::nullopt, SYSTEM}}},
      {"sticky that is the MME sibling is listed once",
       [&](ScriptedCapture& c) {
         ordinary(c);
         c.state.windows_endpoint_id = "ep";
         c.state.sticky_open_endpoint_id = "ep";
         c.state.sticky_open_device_index = 2;
       },
       0,
       {{2, STICKY}, {0, ""}, {3, HOST_DEFAULT}, {4, HOST_ALT}, {std::nullopt, SYSTEM}}},
      {"sticky of another endpoint or equal to R is left out",
       [&](ScriptedCapture& c) {
         // The sticky device was recorded for a different endpoint, so 3 does not appear.
         c.state.windows_endpoint_id = "ep";
         c.state.sticky_open_endpoint_id = "other";
         c.state.sticky_open_device_index = 3;
       },
       0,
       {{0, ""}, {std::nullopt, SYSTEM}}},
      {"skipped PowerMic whose sticky is its sibling",
       [](ScriptedCapture& c) {
         // The skip entry matches the current endpoint, so device 1 is left out. The sibling comes
         // first, and the sticky entry follows instead of heading the list; device 2 is expected
         // twice, once for each reason.
         c.state.windows_endpoint_id = "ep";
         c.state.skip_portaudio_wasapi_endpoint_id = "ep";
         c.state.sticky_open_endpoint_id = "ep";
         c.state.sticky_open_device_index = 2;
         c.mme_sibling = {{1, 2}};
       },
       1,
       {{2, SAME_MME}, {2, STICKY}, {std::nullopt, SYSTEM}}},
      {"PowerMic skip needs a non-empty endpoint",
       [](ScriptedCapture& c) { c.state.skip_portaudio_wasapi_endpoint_id = ""; },
       1,
       {{1, ""}, {std::nullopt, SYSTEM}}},
      {"a SpeechMike is never skipped",
       [](ScriptedCapture& c) {
         // The same skip state that removes the PowerMic leaves device 5 in place.
         c.state.windows_endpoint_id = "ep";
         c.state.skip_portaudio_wasapi_endpoint_id = "ep";
       },
       5,
       {{5, ""}, {std::nullopt, SYSTEM}}},
  };
  for (const Case& c : cases) {
    // A fresh object for each case, so tables and selection do not carry over.
    ScriptedCapture capture;
    c.script(capture);
    EXPECT_EQ(steps(build_open_candidates(capture, c.requested)), c.expected) << c.what;
  }
}

TEST(OpenLadder, AlternativeSearchExcludesRequestDefaultAndSibling) {
  ScriptedCapture capture;
  capture.mme_sibling = {{0, 2}};
  capture.host_of = {{0, 2}};
  capture.host_default = {{2, 3}};
  (void)build_open_candidates(capture, 0);
  // No alternative is scripted, so the search finds nothing, but the set it was given is recorded:
  // the request 0, the sibling 2 and the host default 3.
  EXPECT_EQ(capture.last_exclude, (std::set<int>{0, 2, 3}));
}

TEST(OpenLadder, CandidatesCarryTheDeviceIdentity) {
  ScriptedCapture capture;
  capture.state.windows_endpoint_id = "ep";
  capture.state.device_id = "sel-ref";
  const auto ladder = build_open_candidates(capture, 1);
  // With no tables filled in, just the request and the system default remain.
  ASSERT_EQ(ladder.size(), 2U);
  EXPECT_EQ(ladder[0].host_api, "Windows WASAPI");
  // The canonical name is the device name in lower case.
  EXPECT_EQ(ladder[0].canonical_name, "microphone (powermic iv)");
  EXPECT_FALSE(ladder[0].allow_low_cv_pass);
  EXPECT_FALSE(ladder[0].skinny_wasapi_ladder);
  EXPECT_EQ(ladder[1].host_api, "default");
  EXPECT_EQ(ladder[1].canonical_name, "");

  // For a real device the last field is built from host API, name, default rate and input
  // channels, even though the selection has an id of its own.
  EXPECT_EQ(device_ref_for_candidate(capture, capture.state, 1),
            (MicDeviceRef{1, "Windows WASAPI", "microphone (powermic iv)", "ep",
                          "windows wasapi:microphone (powermic iv):48000:1"}));
  // Without an index there is nothing to build an id from, so the selection's sel-ref is used.
  EXPECT_EQ(device_ref_for_candidate(capture, capture.state, std::nullopt),
            (MicDeviceRef{std::nullopt, "default", "", "ep", "sel-ref"}));
}

TEST(OpenLadder, FailureTests) {
  // The lower-case word alone does not count as a pin error.
  EXPECT_TRUE(is_transient_wdm_ks_pin_error("Unanticipated host error [PaErrorCode -9999]: WdmSyncIoctl failed"));
  EXPECT_FALSE(is_transient_wdm_ks_pin_error("wdmsyncioctl"));
  // The zero_callbacks reason is enough whatever the message says, and a pin error text is enough
  // without a reason. An invalid device, alone or with another reason, does not skip the refresh.
  EXPECT_TRUE(should_skip_catalog_refresh_for_open_failure("Invalid device", std::string("zero_callbacks")));
  EXPECT_TRUE(should_skip_catalog_refresh_for_open_failure("x WdmSyncIoctl y"));
  EXPECT_FALSE(should_skip_catalog_refresh_for_open_failure("Invalid device [PaErrorCode -9996]"));
  EXPECT_FALSE(should_skip_catalog_refresh_for_open_failure("Invalid device", std::string("validation_failed")));
}

}  // namespace
}  // namespace corvane::audio
