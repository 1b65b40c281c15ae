// The catalogue over the real PortAudio, against a private PulseAudio
// daemon with one null sink whose monitor is the default source: the ALSA
// "pulse" and "default" devices then exist on any machine, sound card or
// not. Skips when the daemon cannot start here.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvane/audio/device_catalog.h"
#include "corvane/audio/mic_capture.h"
#include "corvane/tests/support/pulse_daemon.h"
#include "platform/portaudio/guarded_portaudio.h"
#include "platform/portaudio/portaudio.h"

namespace corvane::audio {
namespace {

// Runs the device catalogue and the capture against the real PortAudio, with a private PulseAudio
// daemon providing the devices. SetUp starts the daemon, opens the client scope on it and only
// then initializes PortAudio, which gathers its devices at that point; TearDown undoes these steps
// in reverse. The tests compare two listings and then look up or select a device by its reference.
// The two capture tests use a guarded PortAudio of their own beside the fixture's.
class LivePortAudio : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip here leaves the other members unset. The test body does not run then, but TearDown
    // still does, which is why it tests pa_ first.
    if (const std::string why = daemon_.start(); !why.empty()) GTEST_SKIP() << why;
    client_.emplace(daemon_);
    pa_ = platform::portaudio::make_portaudio();
    pa_->initialize();
  }
  void TearDown() override {
    if (pa_) pa_->terminate();
    pa_.reset();
    client_.reset();
    daemon_.stop();
  }

  // Returns the first match as a pointer into the given listing, so the vector has to outlive it;
  // null means no such name.
  static const DeviceCatalogEntry* named(const std::vector<DeviceCatalogEntry>& entries, const std::string& name) {
    for (const auto& entry : entries) {
      if (entry.name == name) return &entry;
    }
    return nullptr;
  }

  // The entry of `name` in the first listing, once the second has listed it
  // under the same reference.
  static const DeviceCatalogEntry* listed_stably(const std::vector<DeviceCatalogEntry>& first,
                                                 const std::vector<DeviceCatalogEntry>& second,
                                                 const std::string& name) {
    const DeviceCatalogEntry* a = named(first, name);
    const DeviceCatalogEntry* b = named(second, name);
    // EXPECT reports a missing name and lets the function go on to return null, which the callers
    // turn into a fatal failure; an ASSERT would need a void function.
    EXPECT_NE(a, nullptr);
    EXPECT_NE(b, nullptr);
    if (a == nullptr || b == nullptr) return nullptr;
    EXPECT_EQ(a->device_id, b->device_id);
    return a;
  }

  test::PulseDaemon daemon_;
  std::optional<test::PulseClientScope> client_;
  std::unique_ptr<platform::portaudio::PortAudio> pa_;
};

TEST_F(LivePortAudio, ListsThePulseAndDefaultInputsStablyAndResolvesThem) {
  const AudioHost linux_host{false, "Linux", nullptr};
  const auto first = list_audio_devices(*pa_, linux_host);
  const auto second = list_audio_devices(*pa_, linux_host);
  for (const char* name : {"pulse", "default"}) {
    SCOPED_TRACE(name);
    const DeviceCatalogEntry* a = listed_stably(first, second, name);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->hostapi, "ALSA");
    EXPECT_EQ(a->device_id.rfind("alsa:" + std::string(name) + ":", 0), 0U) << a->device_id;
    EXPECT_GE(a->max_input_channels, 1);
    // Three ways in have to lead to one index: the stable reference, the bare index written as
    // text, and the name.
    EXPECT_EQ(find_device_by_id(*pa_, a->device_id), a->index);
    EXPECT_EQ(find_device_by_id(*pa_, std::to_string(a->index)), a->index);
    EXPECT_EQ(find_device_by_name(*pa_, name), a->index);
  }
}

TEST_F(LivePortAudio, TheCaptureListsAndSelectsThePulseAndDefaultInputs) {
  platform::portaudio::GuardedPortAudio guarded(platform::portaudio::make_portaudio());
  guarded.initialize();
  {
    // The inner scope destroys the capture before terminate ends the library it was given.
    MicCaptureOptions options;
    options.host = AudioHost{false, "Linux", nullptr};
    MicCapture capture(guarded, std::move(options));
    const auto first = capture.list_devices();
    const auto second = capture.list_devices();
    for (const char* name : {"pulse", "default"}) {
      SCOPED_TRACE(name);
      const DeviceCatalogEntry* a = listed_stably(first, second, name);
      ASSERT_NE(a, nullptr);

      ASSERT_TRUE(capture.select_device(std::nullopt, a->device_id, std::nullopt));
      EXPECT_EQ(capture.device_index(), a->index);
      EXPECT_EQ(capture.device_name(), name);
      EXPECT_EQ(capture.current_device_snapshot().hostapi, "ALSA");
      // Back to the default first; otherwise the device chosen by reference would still be
      // selected, and the check on the selection by name could pass without it.
      capture.reset_to_default();

      ASSERT_TRUE(capture.select_device(name, std::nullopt, std::nullopt));
      EXPECT_EQ(capture.device_index(), a->index) << "selected " << capture.device_name().value_or("");
    }
  }
  guarded.terminate();
}

// The catalogue refresh over the real library: PortAudio ends and starts
// again beside the capture, and the same devices keep their references.
TEST_F(LivePortAudio, TheCaptureEnumeratesAgainAndKeepsItsSelection) {
  platform::portaudio::GuardedPortAudio guarded(platform::portaudio::make_portaudio());
  guarded.initialize();
  {
    MicCaptureOptions options;
    options.host = AudioHost{false, "Linux", nullptr, true};
    MicCapture capture(guarded, std::move(options));
    const auto before = capture.list_devices();
    const DeviceCatalogEntry* pulse = named(before, "pulse");
    ASSERT_NE(pulse, nullptr);
    ASSERT_TRUE(capture.select_device(std::nullopt, pulse->device_id, std::nullopt));
    ASSERT_TRUE(capture.refresh_portaudio_device_catalog("test"));
    const auto after = capture.list_devices();
    ASSERT_NE(listed_stably(before, after, "pulse"), nullptr);
    EXPECT_EQ(capture.device_name(), "pulse");
    // The index is taken from the new listing, since a restart of the library may number the
    // devices differently; the reference and the name are what has to survive.
    EXPECT_EQ(capture.device_index(), static_cast<int>(named(after, "pulse")->index));
  }
  guarded.terminate();
}

}  // namespace
}  // namespace corvane::audio
