/*
 * Reads a microphone endpoint's properties, level and mute state through a fake Core Audio, raises
 * and unmutes it, and checks the resulting log lines. The fixture owns the fake and passes it to
 * readers and writers through host(); seed() gives it one known endpoint. Several tests replace
 * the fake for each case, so host() has to be called after the swap. TearDown then checks that the
 * current fake has no live objects, task memory or uncleared variants left. The closing tests
 * cover the volume arithmetic and the three-valued changed() without any fake.
 */
#include <cmath>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "base/log.h"
#include "corvane/audio/endpoint_info.h"
#include "corvane/audio/endpoint_volume.h"
#include "corvane/tests/fakes/fake_core_audio.h"

namespace corvane::audio {
namespace {

namespace ca = platform::core_audio;
using test::FakeProperty;

// The two ids belong to different maps: the form factor is seeded among the endpoint properties,
// the enumerator among the device properties.
constexpr std::uint32_t kFormFactorPid = 0;
constexpr std::uint32_t kEnumeratorPid = 24;

// A USB microphone at 42%, unmuted.
void seed(test::FakeEndpoint& e) {
  e.endpoint_properties[kFormFactorPid] = FakeProperty{ca::VT_UI4, 4};
  // The padding and lower case are deliberate input: the reader has to return \"USB\".
  e.device_properties[kEnumeratorPid] = FakeProperty{ca::VT_LPWSTR, 0, u"  usb "};
  e.level = 0.42f;
  e.muted = false;
}

class EndpointFixture : public testing::Test {
 protected:
  EndpointFixture() { seed(com->endpoint("ep1")); }
  // Checks whichever fake com points to when the test ends. A leaked interface, string or variant
  // fails the test even if all its values were right.
  void TearDown() override {
    EXPECT_EQ(com->live_objects(), 0);
    EXPECT_EQ(com->task_blocks(), 0);
    EXPECT_EQ(com->uncleared_variants(), 0);
  }
  AudioHost host() const { return AudioHost{true, "Windows", com}; }

  base::log::Capture capture;
  std::shared_ptr<test::FakeCoreAudio> com = std::make_shared<test::FakeCoreAudio>();
};

using EndpointReaderTest = EndpointFixture;

TEST_F(EndpointReaderTest, ReadsFormFactorBusLevelAndMuteOfTheTrimmedId) {
  MmDeviceEndpointCapabilityReader reader(host());
  const auto read = reader.read("  ep1 ");
  ASSERT_TRUE(read);
  // The level is stored as a float, and 0.42f widened to double is not equal to 0.42, so the
  // expected value takes the same cast.
  EXPECT_EQ(*read, (EndpointCapabilities{"ep1", 4, "USB", static_cast<double>(0.42f), false}));
  EXPECT_TRUE(read->is_external());
}

TEST_F(EndpointReaderTest, BlankIdsAndOtherHostsReadNothingWithoutACall) {
  MmDeviceEndpointCapabilityReader reader(host());
  EXPECT_EQ(reader.read(""), std::nullopt);
  EXPECT_EQ(reader.read(" \t "), std::nullopt);
  // The host carries a working fake, so the empty call log below shows that the platform flag
  // alone stops the reader.
  MmDeviceEndpointCapabilityReader off_windows(AudioHost{false, "Linux", com});
  EXPECT_EQ(off_windows.read("ep1"), std::nullopt);
  EXPECT_EQ(NullEndpointCapabilityReader().read("ep1"), std::nullopt);
  EXPECT_TRUE(com->call_log().empty());
  EXPECT_TRUE(capture.messages().empty());
  EXPECT_NE(dynamic_cast<NullEndpointCapabilityReader*>(make_endpoint_capability_reader(AudioHost{}).get()), nullptr);
}

TEST_F(EndpointReaderTest, PropertyKindsAndFailures) {
  struct Case {
    const char* name;
    FakeProperty form;
    FakeProperty bus;
    std::optional<std::int64_t> form_factor;
    std::string enumerator;
  };
  // Signed and unsigned integers are accepted as form factor, and 42 is passed on unclamped. A
  // value of the wrong type counts as absent: the text \"4\" is not parsed, and a number gives no
  // bus name.
  const Case cases[] = {
      {"i4", {ca::VT_I4, 5}, {ca::VT_LPWSTR, 0, u"HdAudio"}, 5, "HDAUDIO"},
      {"uint beyond the enumeration", {ca::VT_UINT, 42}, {ca::VT_LPWSTR, 0, u"HID"}, 42, "HID"},
      {"string form factor", {ca::VT_LPWSTR, 0, u"4"}, {ca::VT_UI4, 7}, std::nullopt, ""},
      {"empty", {ca::VT_EMPTY}, {ca::VT_LPWSTR, 0, u"", true}, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    auto& e = com->endpoint("ep1");
    e.endpoint_properties[kFormFactorPid] = c.form;
    e.device_properties[kEnumeratorPid] = c.bus;
    const auto read = MmDeviceEndpointCapabilityReader(host()).read("ep1");
    ASSERT_TRUE(read) << c.name;
    EXPECT_EQ(read->form_factor, c.form_factor) << c.name;
    EXPECT_EQ(read->enumerator, c.enumerator) << c.name;
    // Values of a rejected type must be cleared too, since a string variant owns memory whether or
    // not it is used.
    EXPECT_EQ(com->uncleared_variants(), 0) << c.name;
  }
}

TEST_F(EndpointReaderTest, EachFailingStepLeavesOnlyItsOwnFieldsAbsent) {
  struct Case {
    const char* call;
    bool resolved;
    bool properties;
    bool level;
    bool mute;
    const char* line;
  };
  // Without the enumerator or the device nothing can be read, so the whole result is empty. Later
  // failures cost only what depends on them: losing the volume interface removes level and mute
  // but keeps form factor and bus.
  const Case cases[] = {
      {"CoCreateInstance", false, false, false, false, "Failed to create MMDeviceEnumerator"},
      {"GetDevice", false, false, false, false, "Failed to resolve MMDevice for endpoint ep1"},
      {"OpenPropertyStore", true, false, true, true, "OpenPropertyStore failed"},
      {"Activate(IAudioEndpointVolume)", true, true, false, false, "IAudioEndpointVolume unavailable"},
      {"GetMasterVolumeLevelScalar", true, true, false, true, "GetMasterVolumeLevelScalar failed"},
      {"GetMute", true, true, true, false, "GetMute failed"},
      {"GetValue", true, false, true, true, ""},
  };
  // The failure lines are written at debug level and would not be captured at the info threshold
  // restored below.
  base::log::set_threshold(base::log::Level::debug);
  for (const Case& c : cases) {
    capture.clear();
    com = std::make_shared<test::FakeCoreAudio>();
    // The constructor seeded only the first fake, so each replacement has to be seeded again.
    seed(com->endpoint("ep1"));
    com->fail(c.call, ca::E_FAIL, 2);
    const auto read = MmDeviceEndpointCapabilityReader(host()).read("ep1");
    ASSERT_EQ(read.has_value(), c.resolved) << c.call;
    if (read) {
      EXPECT_EQ(read->form_factor.has_value(), c.properties) << c.call;
      EXPECT_EQ(read->enumerator.empty(), !c.properties) << c.call;
      EXPECT_EQ(read->volume_scalar.has_value(), c.level) << c.call;
      EXPECT_EQ(read->is_muted.has_value(), c.mute) << c.call;
    }
    if (*c.line) {
      const auto lines = capture.messages("corvane.wasapi_endpoint_info");
      ASSERT_EQ(lines.size(), 1u) << c.call;
      // rfind with position 0 tests for a prefix, which leaves the error detail after it unpinned.
      EXPECT_EQ(lines[0].rfind(c.line, 0), 0u) << lines[0];
    }
  }
  base::log::set_threshold(base::log::Level::info);
}

TEST_F(EndpointReaderTest, AStaleIdIsCutTo48CharactersInItsLine) {
  base::log::set_threshold(base::log::Level::debug);
  // The fake has no endpoint of this name, so resolving it fails. The id is longer than the limit,
  // and the newline expected after 48 characters proves the cut.
  const std::string id(60, 'x');
  EXPECT_EQ(MmDeviceEndpointCapabilityReader(host()).read(id), std::nullopt);
  base::log::set_threshold(base::log::Level::info);
  const auto lines = capture.messages("corvane.wasapi_endpoint_info");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("Failed to resolve MMDevice for endpoint " + std::string(48, 'x') + "\n", 0), 0u);
}

class VolumeWriterTest : public EndpointFixture {
 protected:
  // Builds a new writer on each call, so it uses the fake that com holds at that moment.
  EndpointVolumeWriteResult ensure(double minimum = 0.9, bool unmute = true, const std::string& id = "ep1") {
    return make_endpoint_volume_writer_for(host())->ensure_minimum_level(id, minimum, unmute);
  }
  std::optional<std::string> line_of(const EndpointVolumeWriteResult& result, const std::string& id = "ep1") {
    // The target printed in the line comes from this constant, not from the minimum given to
    // ensure(); the two agree only while both are 0.9.
    auto line = describe_write_result(result, id, "device_selected", RECOMMENDED_ENDPOINT_VOLUME_SCALAR);
    if (!line) return std::nullopt;
    return line->message;
  }
};

TEST_F(VolumeWriterTest, WriteOutcomesAndTheirLines) {
  struct Case {
    const char* name;
    float level;
    bool muted;
    bool unmute;
    std::vector<float> level_writes;
    std::size_t mute_writes;
    const char* line;
  };
  // The minimum is a floor: 0.95 is left alone. Small gaps are tolerated, 0.004 below (0.896) but
  // not 0.006 (0.894). The tolerance also covers float storage, since 0.9f is slightly under the
  // double 0.9 and would otherwise be written again on every call.
  const Case cases[] = {
      {"low level", 0.40f, false, true, {0.9f}, 0,
       "mic_auto_level reason=device_selected endpoint=ep1 outcome=wrote target_level=90% previous_level=40% "
       "current_level=90% previous_muted=False current_muted=False changed=True"},
      {"already high", 0.95f, false, true, {}, 0,
       "mic_auto_level reason=device_selected endpoint=ep1 outcome=already_at_target target_level=90% "
       "previous_level=95% current_level=95% previous_muted=False current_muted=False changed=False"},
      {"within tolerance", 0.896f, false, true, {}, 0, nullptr},
      {"just below", 0.894f, false, true, {0.9f}, 0, nullptr},
      {"muted at target", 0.9f, true, true, {}, 1,
       "mic_auto_level reason=device_selected endpoint=ep1 outcome=wrote target_level=90% previous_level=90% "
       "current_level=90% previous_muted=True current_muted=False changed=True"},
      {"muted, unmute not asked", 0.9f, true, false, {}, 0, nullptr},
  };
  for (const Case& c : cases) {
    auto com_case = std::make_shared<test::FakeCoreAudio>();
    com = com_case;
    com->endpoint("ep1").level = c.level;
    com->endpoint("ep1").muted = c.muted;
    const auto result = ensure(0.9, c.unmute);
    // Applied means the endpoint meets the request, so it is true even when nothing had to be
    // written; write_attempted tells the two apart.
    EXPECT_TRUE(result.applied) << c.name;
    EXPECT_EQ(result.write_attempted, !c.level_writes.empty() || c.mute_writes > 0) << c.name;
    EXPECT_EQ(com->level_writes(), c.level_writes) << c.name;
    EXPECT_EQ(com->mute_writes().size(), c.mute_writes) << c.name;
    if (c.line) {
      EXPECT_EQ(line_of(result), c.line) << c.name;
    }
  }
}

TEST_F(VolumeWriterTest, UnreadableLevelIsRaisedAndUnreadableMuteIsCleared) {
  com->fail("GetMasterVolumeLevelScalar", ca::E_FAIL);
  com->fail("GetMute", ca::E_FAIL);
  const auto result = ensure();
  EXPECT_TRUE(result.applied);
  // An unknown level is treated as too low and an unknown mute state as muted, so both are
  // written.
  EXPECT_EQ(com->level_writes(), std::vector<float>{0.9f});
  EXPECT_EQ(com->mute_writes(), std::vector<bool>{false});
  // Moved from unknown: cannot be known, yet nothing known moved.
  EXPECT_EQ(result.changed(), std::nullopt);
  EXPECT_EQ(line_of(result),
            "mic_auto_level reason=device_selected endpoint=ep1 outcome=wrote target_level=90% previous_level=? "
            "current_level=90% previous_muted=? current_muted=False changed=?");
}

TEST_F(VolumeWriterTest, RefusalsAndUnavailableEndpoints) {
  struct Case {
    const char* name;
    const char* failing;
    const char* id;
    bool muted;
    const char* error;
    bool attempted;
    std::size_t mute_writes;
    const char* warning;
  };
  const std::string long_id(60, 'e');
  // The level is written before the mute. When it is refused the muted endpoint gets no mute write
  // at all, while a refused unmute is still counted as one attempt.
  const Case cases[] = {
      {"level refused", "SetMasterVolumeLevelScalar", "ep1", true, "set_level_refused", true, 0,
       "SetMasterVolumeLevelScalar(0.90) refused for endpoint ep1\n"},
      {"unmute refused", "SetMute", "ep1", true, "unmute_refused", true, 1, "SetMute(False) refused for endpoint ep1\n"},
      {"blank id", nullptr, "  ", false, "endpoint_unavailable", false, 0, nullptr},
      {"stale id", nullptr, "gone", false, "endpoint_unavailable", false, 0, nullptr},
      {"no volume interface", "Activate(IAudioEndpointVolume)", "ep1", false, "volume_unavailable", false, 0, nullptr},
  };
  for (const Case& c : cases) {
    com = std::make_shared<test::FakeCoreAudio>();
    com->endpoint("ep1").level = 0.3f;
    com->endpoint("ep1").muted = c.muted;
    if (c.failing) com->fail(c.failing, ca::E_FAIL);
    capture.clear();
    const auto result = ensure(0.9, true, c.id);
    EXPECT_FALSE(result.applied) << c.name;
    EXPECT_EQ(result.error, c.error) << c.name;
    EXPECT_EQ(result.write_attempted, c.attempted) << c.name;
    // A previous state exists exactly when a write was attempted: the three unavailable cases end
    // before a usable first reading.
    EXPECT_EQ(result.previous.has_value(), c.attempted) << c.name;
    EXPECT_EQ(com->mute_writes().size(), c.mute_writes) << c.name;
    const auto line = describe_write_result(result, c.id, "session_start", 0.9);
    ASSERT_TRUE(line) << c.name;
    EXPECT_EQ(line->level, base::log::Level::warning);
    // The space after the code keeps a longer code with the same beginning from matching.
    EXPECT_NE(line->message.find(std::string(" outcome=failed error=") + c.error + " "), std::string::npos)
        << line->message;
    if (c.warning) {
      const auto lines = capture.messages("corvane.wasapi_endpoint_volume");
      ASSERT_EQ(lines.size(), 1u) << c.name;
      EXPECT_EQ(lines[0].rfind(c.warning, 0), 0u) << lines[0];
    }
  }
  // Without any reading each value prints as a question mark, and the endpoint id is cut to 48
  // characters here as well.
  const auto unavailable = EndpointVolumeWriteResult{.error = "endpoint_unavailable"};
  EXPECT_EQ(describe_write_result(unavailable, long_id, "session_start", 0.9)->message,
            "mic_auto_level reason=session_start endpoint=" + std::string(48, 'e') +
                " outcome=failed error=endpoint_unavailable target_level=90% previous_level=? current_level=? "
                "previous_muted=? current_muted=? changed=?");
}

TEST_F(VolumeWriterTest, NullWriterTouchesNothingAndLogsNothing) {
  const auto result = make_endpoint_volume_writer_for(AudioHost{false, "Linux", com})->ensure_minimum_level("ep1", 0.9, true);
  EXPECT_EQ(result.error, "unsupported");
  EXPECT_FALSE(result.applied);
  // \"unsupported\" is the one error here that gives no line; the failures above all give a
  // warning.
  EXPECT_EQ(describe_write_result(result, "ep1", "device_selected", 0.9), std::nullopt);
  EXPECT_TRUE(com->call_log().empty());
}

TEST(VolumeScalars, ClampingAndPercentages) {
  EXPECT_DOUBLE_EQ(clamp_volume_scalar(1.7), 1.0);
  EXPECT_DOUBLE_EQ(clamp_volume_scalar(-0.2), 0.0);
  EXPECT_DOUBLE_EQ(clamp_volume_scalar(std::string_view("0.5")), 0.5);
  // Unparsable text and NaN have no nearest bound and become 0.9, while minus infinity is ordered
  // and clamps to 0.
  EXPECT_DOUBLE_EQ(clamp_volume_scalar(std::string_view("loud")), 0.9);
  EXPECT_DOUBLE_EQ(clamp_volume_scalar(std::nan("")), 0.9);
  EXPECT_DOUBLE_EQ(clamp_volume_scalar(-HUGE_VAL), 0.0);
  // 0.125 is exact in binary, so this is a true tie: 12.5 percent gives 12, not 13. Levels above 1
  // are clamped before conversion, so 1.4 gives 100.
  EXPECT_EQ(level_percent_of(EndpointCapabilities{"e", {}, {}, 0.125}), 12);
  EXPECT_EQ(level_percent_of(EndpointCapabilities{"e", {}, {}, 1.4}), 100);
  EXPECT_EQ(level_percent_of(EndpointCapabilities{"e"}), std::nullopt);
  EXPECT_EQ(level_percent_of(std::nullopt), std::nullopt);
}

TEST(VolumeScalars, ChangedIsTrueOnceAKnownFieldMoved) {
  // Form factor and bus stay unset, because only level and mute decide changed().
  auto snap = [](std::optional<double> level, std::optional<bool> muted) {
    return EndpointCapabilities{.endpoint_id = "e", .volume_scalar = level, .is_muted = muted};
  };
  // One field known on both sides that moved is enough, even with the mute state unknown. False
  // needs both fields known and equal; with 0.4 to 0.4 and the earlier mute unknown, the answer
  // stays open.
  EXPECT_EQ((EndpointVolumeWriteResult{true, true, snap(0.4, std::nullopt), snap(0.9, std::nullopt)}.changed()), true);
  EXPECT_EQ((EndpointVolumeWriteResult{true, true, snap(0.4, false), snap(0.4, false)}.changed()), false);
  EXPECT_EQ((EndpointVolumeWriteResult{true, true, snap(0.4, std::nullopt), snap(0.4, true)}.changed()), std::nullopt);
  EXPECT_EQ((EndpointVolumeWriteResult{true, true, std::nullopt, snap(0.4, true)}.changed()), std::nullopt);
}

}  // namespace
}  // namespace corvane::audio
