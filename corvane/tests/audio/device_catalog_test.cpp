/*
 * Runs device listing, reference building, the lookups by id, name and Windows endpoint, and the
 * host API search against a scripted PortAudio machine. A device's index is its position in the
 * scripted list, and its second field is the index of its host API, so the order of both lists
 * decides the expected numbers. Endpoint ids come from a separate JSON list and are joined to
 * devices by canonical name. The last test covers the fake itself: queries need initialize(), and
 * a new device list takes effect only after terminate() and another initialize().
 */
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/json.h"
#include "base/log.h"
#include "corvane/audio/device_catalog.h"
#include "corvane/audio/portaudio_host.h"
#include "platform/portaudio/fake_portaudio.h"

namespace corvane::audio {
namespace {

using platform::portaudio::DeviceInfo;
using platform::portaudio::FakePortAudio;
using platform::portaudio::HostApiInfo;

// These must follow the order in which windows_host_apis() lists the host APIs, because the
// devices below refer to them by number.
constexpr int MME = 0;
constexpr int DSOUND = 1;
constexpr int WASAPI = 2;
constexpr int WDMKS = 3;

// No Core Audio object is passed: these tests get their endpoint ids from the JSON list instead.
AudioHost windows() { return AudioHost{true, "Windows", nullptr}; }
AudioHost linux_host() { return AudioHost{false, "Linux", nullptr}; }

// A scripted Windows machine, initialised.
struct WindowsPa {
  FakePortAudio pa;
  explicit WindowsPa(std::vector<DeviceInfo> devices, int default_input = platform::portaudio::NO_DEVICE) {
    FakePortAudio::Scripted set = FakePortAudio::windows_host_apis();
    set.devices = std::move(devices);
    set.default_input = default_input;
    pa.current() = std::move(set);
    // Comes last in the constructor, so a test can query at once; before initialize() the queries
    // throw.
    pa.initialize();
  }
};

std::vector<LocalEndpointEntry> locals(const char* json) {
  return sanitize_local_windows_devices(base::Json::parse(json));
}

TEST(DeviceCatalog, CanonicalNamesAndReferences) {
  // Canonical names are trimmed and lower-cased, runs of spaces shrink to one, and the number
  // Windows puts after the bracket (\"2- \") is dropped, so a renumbered microphone keeps its
  // name.
  for (const char* name : {"Microphone (2- SpeechMike III)", " microphone (speechmike   iii) ",
                           "MICROPHONE (SpeechMike III)"}) {
    EXPECT_EQ(canonical_device_name(name), "microphone (speechmike iii)") << name;
  }
  EXPECT_EQ(canonical_device_name("Mic (12 -  USB)"), "mic (usb)");
  EXPECT_EQ(canonical_device_name(""), "");

  WindowsPa w({{"Microphone (2- SpeechMike III)", WASAPI, 1, 48000.0}, {"A:B", MME, 2, 44100.7}, {"X", MME, 0, 0.0}});
  // A reference is the lower-case host API name, canonical device name, whole-number rate and
  // channel count. The rate is cut, not rounded (44100.7 gives 44100), and a colon in the name is
  // not escaped, so splitting at the first colons would misread \"mme:a:b:44100:2\".
  EXPECT_EQ(build_device_ref(w.pa, w.pa.device_info(0)), "windows wasapi:microphone (speechmike iii):48000:1");
  EXPECT_EQ(build_device_ref(w.pa, w.pa.device_info(1)), "mme:a:b:44100:2");
  EXPECT_EQ(build_device_ref(w.pa, w.pa.device_info(2)), "mme:x:0:0");
}

TEST(DeviceCatalog, ListingKeepsInputDevicesMarksTheDefaultAndKeepsRawFields) {
  WindowsPa w({{"Speakers", WASAPI, 0, 48000.0}, {"Mic", WASAPI, 2, 44100.0}, {"NoRate", MME, 1, 0.0}}, 1);
  const auto entries = list_audio_devices(w.pa, windows());
  ASSERT_EQ(entries.size(), 2U);
  // The entry keeps the PortAudio index 1 although it is first in the listing; the output-only
  // device at 0 is left out without renumbering the rest.
  EXPECT_EQ(entries[0].index, 1);
  EXPECT_EQ(entries[0].hostapi, "Windows WASAPI");
  EXPECT_EQ(entries[0].device_id, "windows wasapi:mic:44100:2");
  EXPECT_EQ(entries[0].default_samplerate, 44100.0);
  EXPECT_TRUE(entries[0].is_default);
  EXPECT_EQ(entries[1].index, 2);
  // A rate of 0.0 counts as unknown here, whereas a reference writes it as 0.
  EXPECT_FALSE(entries[1].default_samplerate.has_value());
  EXPECT_FALSE(entries[1].is_default);

  const base::Json json = entries[0];
  // The exact text pins key order, the decimal in 44100.0 and an explicit null for a missing
  // endpoint id, so renaming or reordering a field fails here.
  EXPECT_EQ(json.dump(),
            R"({"index":1,"device_id":"windows wasapi:mic:44100:2","name":"Mic","match_key":"mic",)"
            R"("hostapi":"Windows WASAPI","max_input_channels":2,"default_samplerate":44100.0,"is_default":true,)"
            R"("windows_endpoint_id":null})");
}

TEST(DeviceCatalog, SanitisingTakesFallbackKeysDropsIncompleteItemsAndRejectsNonObjects) {
  // The raw string needs the j delimiter because labels such as \"Mic (USB)\" contain a bracket
  // followed by a quote, which would end a plain raw string early.
  const auto kept = locals(R"j([{"id":" ep1 ","label":" Mic (2- USB) "},{"id":"","endpoint_id":"ep2","name":"Two"},
                              {"id":"ep3"},{"label":"no id"},{"id":"ep1","label":"Mic (USB)"}])j");
  // The second item takes its id from endpoint_id and its label from name; the items lacking a
  // label or an id are dropped. Labels keep their \"2-\" while the match key loses it, and the
  // repeated ep1 is kept.
  const std::vector<LocalEndpointEntry> expected = {
      {"ep1", "Mic (2- USB)", "mic (usb)"}, {"ep2", "Two", "two"}, {"ep1", "Mic (USB)", "mic (usb)"}};
  EXPECT_EQ(kept, expected);
  // One non-object rejects the whole list, and so does a top level that is not an array; only
  // objects with missing values are dropped quietly.
  EXPECT_THROW(locals(R"j([{"id":"a","label":"b"}, 3])j"), std::invalid_argument);
  EXPECT_THROW(locals(R"j({"id":"a"})j"), std::invalid_argument);
}

TEST(DeviceCatalog, EndpointIdsJoinOnlyOneToOneOntoWasapiOnWindows) {
  FakePortAudio::Scripted set = FakePortAudio::windows_host_apis();
  // Adds one copy per host API, at indices 0 to 3 in host API order, so the WASAPI copy is at
  // speechmike + WASAPI. The two USB Mic devices then take 4 and 5.
  const int speechmike = FakePortAudio::add_on_every_host(set, "Microphone (SpeechMike III)", 48000.0, 1);
  set.devices.push_back({"USB Mic", WASAPI, 1, 48000.0});
  set.devices.push_back({"USB Mic", WASAPI, 1, 48000.0});
  FakePortAudio pa(std::move(set));
  pa.initialize();
  // ep-sm matches despite its \"2-\" because both sides are compared by canonical name. Two
  // endpoints and two devices are called USB Mic, so nothing tells which belongs to which and
  // neither device gets an id.
  const auto local = locals(R"j([{"id":"ep-sm","label":"Microphone (2- SpeechMike III)"},
                               {"id":"ep-u1","label":"USB Mic"},{"id":"ep-u2","label":"USB Mic"},
                               {"id":"ep-none","label":"Elsewhere"}])j");

  const auto entries = list_audio_devices(pa, windows(), local);
  ASSERT_EQ(entries.size(), 6U);
  std::vector<std::string> refs;
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(entries[static_cast<std::size_t>(i)].windows_endpoint_id,
              i == WASAPI ? std::optional<std::string>("ep-sm") : std::nullopt)
        << i;
    refs.push_back(entries[static_cast<std::size_t>(i)].device_id);
  }
  // std::unique drops only neighbouring duplicates, so the references have to be sorted first.
  std::sort(refs.begin(), refs.end());
  EXPECT_EQ(std::unique(refs.begin(), refs.end()), refs.end()) << "one reference per host API";
  EXPECT_EQ(entries[4].windows_endpoint_id, std::nullopt);
  EXPECT_EQ(entries[5].windows_endpoint_id, std::nullopt);

  EXPECT_EQ(find_device_by_windows_endpoint_id(pa, windows(), " ep-sm ", local), speechmike + WASAPI);
  // The lookup keeps the one-to-one rule and answers none for an ambiguous name instead of picking
  // the first USB Mic.
  EXPECT_EQ(find_device_by_windows_endpoint_id(pa, windows(), "ep-u1", local), std::nullopt);
  EXPECT_EQ(find_device_by_windows_endpoint_id(pa, windows(), "  ", local), std::nullopt);
  // Away from Windows the endpoint list is ignored, even when one is passed in.
  for (const auto& entry : list_audio_devices(pa, linux_host(), local)) {
    EXPECT_EQ(entry.windows_endpoint_id, std::nullopt);
    EXPECT_TRUE(base::Json(entry)["windows_endpoint_id"].is_null());
  }

  EXPECT_EQ(device_snapshot_from_catalog_entry(entries[WASAPI]),
            (DeviceSnapshot{"windows wasapi:microphone (speechmike iii):48000:1", "Microphone (SpeechMike III)",
                            "ep-sm", "Windows WASAPI", false}));
}

TEST(DeviceCatalog, FindByIdAndByName) {
  WindowsPa w({{"Out", WASAPI, 0, 48000.0},
               {"Mic A", WASAPI, 1, 48000.0},
               {"Mic A", WASAPI, 1, 48000.0},
               {"", MME, 1, 44100.0},
               {"Headset Mic", MME, 1, 44100.0}});
  struct Case {
    const char* id;
    std::optional<int> expected;
  };
  // An id is either a plain index or a full reference. Index 0 is output-only and \"01\" is not a
  // plain index, so both give none. References are compared case-sensitively, and the two Mic A
  // devices share one, so the lower index wins.
  for (const Case& c : {Case{"1", 1}, Case{" 4 ", 4}, Case{"0", std::nullopt}, Case{"01", std::nullopt},
                        Case{"windows wasapi:mic a:48000:1", 1}, Case{"Windows WASAPI:mic a:48000:1", std::nullopt},
                        Case{"", std::nullopt}, Case{"  ", std::nullopt}}) {
    EXPECT_EQ(find_device_by_id(w.pa, c.id), c.expected) << c.id;
  }
  struct NameCase {
    const char* name;
    std::optional<int> expected;
  };
  // Unlike ids, names match in part, in either case and with outer spaces trimmed; \"out\" fits
  // only the output device and finds nothing.
  for (const NameCase& c : {NameCase{"mic a", 1}, NameCase{" HEADSET ", 4}, NameCase{"out", std::nullopt},
                            NameCase{"", std::nullopt}, NameCase{"   ", std::nullopt}}) {
    EXPECT_EQ(find_device_by_name(w.pa, c.name), c.expected) << c.name;
  }
}

TEST(HostApiSearch, ResolvesByPartialNameAndPrefersWasapiOnWindows) {
  FakePortAudio pa(FakePortAudio::Scripted{
      {{"MME", -1}, {"Windows DirectSound", -1}, {"Windows WASAPI", -1}, {"Windows WDM-KS", -1}, {"OtherMME", -1}},
      {},
      -1});
  pa.initialize();
  // \"OtherMME\" at index 4 contains the needle as well; the first match wins.
  EXPECT_EQ(resolve_host_api_index(pa, "mme"), 0);
  EXPECT_EQ(resolve_host_api_index(pa, "WDM"), 3);
  EXPECT_EQ(resolve_host_api_index(pa, "directsound"), 1);
  EXPECT_EQ(resolve_host_api_index(pa, ""), std::nullopt);
  EXPECT_EQ(resolve_host_api_index(pa, " mme"), std::nullopt) << "the needle is not trimmed";
  EXPECT_EQ(resolve_mme_host_index(pa), 0);

  // Created after the plain searches, so that only lines from preferred_host_api_index() are
  // compared.
  base::log::Capture capture;
  EXPECT_EQ(preferred_host_api_index(pa, windows(), ""), 2);
  EXPECT_EQ(preferred_host_api_index(pa, windows(), "wdm"), 3);
  // An override that is not found yields none; it does not go on to the automatic WASAPI choice.
  EXPECT_EQ(preferred_host_api_index(pa, windows(), "jack"), std::nullopt);
  EXPECT_EQ(preferred_host_api_index(pa, linux_host(), ""), std::nullopt);
  EXPECT_EQ(capture.messages("corvane.audio.portaudio_host"),
            (std::vector<std::string>{"Auto-selected WASAPI host API (index 2) on Windows",
                                      "Host API override: wdm (index 3)",
                                      "Host API 'jack' not found — falling back to default"}));

  FakePortAudio no_mme(FakePortAudio::Scripted{{{"ALSA", -1}}, {}, -1});
  no_mme.initialize();
  EXPECT_EQ(resolve_mme_host_index(no_mme), std::nullopt);
  EXPECT_EQ(preferred_host_api_index(no_mme, windows(), ""), std::nullopt);
}

TEST(HostApiSearch, DeviceSearchPassesAndDefaults) {
  FakePortAudio::Scripted set = FakePortAudio::windows_host_apis();
  set.host_apis[WASAPI].default_input_device = 3;
  set.devices = {{"Out", WASAPI, 0, 48000.0},
                 {"Microphone (USB Audio Device)", WASAPI, 1, 48000.0},
                 {"Mic (Headset)", WASAPI, 1, 48000.0},
                 {"Headset Earphone Mic", WASAPI, 1, 48000.0},
                 {"Line", MME, 1, 44100.0},
                 {"   ", MME, 1, 44100.0}};
  FakePortAudio pa(std::move(set));
  pa.initialize();
  struct Case {
    std::optional<std::string> name;
    std::optional<int> host;
    std::optional<int> expected;
  };
  // Pass 1 looks for the request inside a device name, pass 2 for a device name inside the
  // request, and pass 3 compares words. In pass 3 half the words are enough (Headset of Headset
  // Foo, 1/2), a third is not (Headset Foo Bar, 1/3).
  const std::vector<Case> cases = {
      {"usb audio", WASAPI, 1},            // pass 1
      {"my line input", MME, 4},           // pass 2
      {"USB Microphone", WASAPI, 1},       // pass 3, both words
      {"Headset Mic 2", WASAPI, 2},        // '2' is dropped; two candidates score 1.0, the lower wins
      {"Headset Foo", WASAPI, 2},          // one of two words qualifies
      {"Headset Foo Bar", WASAPI, std::nullopt},  // one of three does not
      {"ab 12", WASAPI, std::nullopt},     // no request word
      {"Line", DSOUND, std::nullopt},      // host API without inputs
      {"   ", MME, 4},                     // a blank request's needle is empty: pass 1, the first input
      {"zzz", MME, 5},                     // a blank device name is in every needle: pass 2
      {std::nullopt, WASAPI, 3},           // the host API's default
      {"", MME, 4},                        // MME has no default: its first input
      {std::nullopt, std::nullopt, 1},     // whole list's first input
  };
  base::log::Capture capture;
  for (const Case& c : cases) {
    EXPECT_EQ(find_device_on_host_api(pa, c.name, c.host), c.expected) << c.name.value_or("<none>");
  }
  const auto lines = capture.messages("corvane.audio.portaudio_host");
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "Fuzzy device match: 'USB Microphone' → 'Microphone (USB Audio Device)' (100% word overlap)"),
            lines.end());
  // The candidates are the inputs of the requested host API: the WASAPI output \"Out\" and the MME
  // devices do not appear.
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "Device name 'Headset Foo Bar' did not match any Windows WASAPI candidate: "
                      "['Microphone (USB Audio Device)', 'Mic (Headset)', 'Headset Earphone Mic']"),
            lines.end());
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.find("Windows DirectSound") != std::string::npos; }),
            0)
      << "an empty host API logs nothing";
}

TEST(FakePortAudio, ReinitialisingRenumbersAndQueriesNeedInitialise) {
  FakePortAudio pa(FakePortAudio::Scripted{{{"MME", -1}}, {{"A", 0, 1, 48000.0}, {"B", 0, 1, 48000.0}}, 0});
  EXPECT_THROW(pa.device_count(), platform::portaudio::PortAudioError);
  pa.initialize();
  EXPECT_EQ(find_device_by_name(pa, "b"), 1);
  pa.set_after_reinitialize(FakePortAudio::Scripted{{{"MME", -1}}, {{"B", 0, 1, 48000.0}, {"A", 0, 1, 48000.0}}, 0});
  EXPECT_EQ(find_device_by_name(pa, "b"), 1) << "nothing changes before the next initialise";
  pa.terminate();
  pa.initialize();
  // The same name now resolves to 0 instead of 1, which is why an index must not be kept across a
  // reinitialise.
  EXPECT_EQ(find_device_by_name(pa, "b"), 0);
  pa.fail_open(0, "Unanticipated host error", platform::portaudio::PA_UNANTICIPATED_HOST_ERROR);
  platform::portaudio::InputStreamParameters first;
  first.device = 0;
  first.sample_rate = 48000.0;
  try {
    // The failure was scripted for device 0, so the parameters have to name that device.
    pa.open_input_stream(first, {});
    FAIL() << "open should fail";
  } catch (const platform::portaudio::PortAudioError& error) {
    EXPECT_STREQ(error.what(), "Unanticipated host error [PaErrorCode -9999]");
  }
  EXPECT_NO_THROW(pa.open_input_stream(first, {})) << "a scripted error fires once";
}

}  // namespace
}  // namespace corvane::audio
