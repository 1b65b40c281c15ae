// The PortAudio recorder over a scripted PortAudio: which devices it lists
// and under what ids, a fresh initialise for every listing, the stream's
// list while it records, the stream it opens, and the peak level.
#include <cmath>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <gtest/gtest.h>

#include "platform/portaudio/fake_portaudio.h"
#include "uiruntime/plugins/audio_recorder/portaudio_audio_recorder.h"
#include "uiruntime/plugins/plugin_error.h"

namespace uiruntime {
namespace {

namespace pa = platform::portaudio;

// The scripted PortAudio, keeping the stream callback so that the test can
// play audio into it.
class CapturingPortAudio final : public pa::PortAudio {
 public:
  explicit CapturingPortAudio(pa::FakePortAudio& fake) : fake_(fake) {}
  void initialize() override { fake_.initialize(); }
  void terminate() override { fake_.terminate(); }
  int device_count() const override { return fake_.device_count(); }
  pa::DeviceInfo device_info(int index) const override { return fake_.device_info(index); }
  int host_api_count() const override { return fake_.host_api_count(); }
  pa::HostApiInfo host_api_info(int index) const override { return fake_.host_api_info(index); }
  int default_input_device() const override { return fake_.default_input_device(); }
  std::unique_ptr<pa::InputStream> open_input_stream(const pa::InputStreamParameters& parameters,
                                                     pa::InputCallback callback) override {
    auto stream = fake_.open_input_stream(parameters, callback);
    *callback_ = std::move(callback);
    return stream;
  }
  std::shared_ptr<pa::InputCallback> callback_ = std::make_shared<pa::InputCallback>();

 private:
  pa::FakePortAudio& fake_;
};

pa::FakePortAudio::Scripted deviceSet(std::vector<pa::DeviceInfo> devices) {
  pa::FakePortAudio::Scripted set;
  set.host_apis = {{"ALSA", pa::NO_DEVICE}, {"JACK Audio Connection Kit", pa::NO_DEVICE}};
  set.devices = std::move(devices);
  return set;
}

class PortAudioRecorderTest : public ::testing::Test {
 protected:
  PortAudioRecorderTest() {
    auto portaudio = std::make_unique<CapturingPortAudio>(fake);
    callback = portaudio->callback_;
    recorder = std::make_unique<PortAudioAudioRecorder>(std::move(portaudio));
  }
  void play(std::vector<std::int16_t> samples) { (*callback)(samples, samples.size(), 0); }

  pa::FakePortAudio fake{deviceSet({{"HDA Intel PCH: ALC257 Analog (hw:0,0)", 0, 2, 48000},
                                    {"HDA Intel PCH: HDMI 0 (hw:0,3)", 0, 0, 48000},
                                    {"pulse", 0, 32, 44100},
                                    {"system", 1, 2, 48000}})};
  std::shared_ptr<pa::InputCallback> callback;
  std::unique_ptr<PortAudioAudioRecorder> recorder;
};

TEST_F(PortAudioRecorderTest, ListsTheAlsaInputsUnderTheEnginesNamesAfreshEachTime) {
  const std::vector<AudioInputDevice> expected{
      {"alsa:HDA Intel PCH: ALC257 Analog (hw:0,0)", "HDA Intel PCH: ALC257 Analog (hw:0,0)"}, {"alsa:pulse", "pulse"}};
  EXPECT_EQ(recorder->list_input_devices(), expected);
  EXPECT_FALSE(fake.initialized());
  fake.set_after_reinitialize(deviceSet({{"pulse", 0, 32, 44100}, {"USB Headset: Audio (hw:2,0)", 0, 1, 16000}}));
  const std::vector<AudioInputDevice> replugged{{"alsa:pulse", "pulse"},
                                                {"alsa:USB Headset: Audio (hw:2,0)", "USB Headset: Audio (hw:2,0)"}};
  EXPECT_EQ(recorder->list_input_devices(), replugged);
  EXPECT_EQ(fake.initialize_count(), 2);
  EXPECT_TRUE(recorder->has_permission());
}

// The app shows the first device as the chosen one until the user
// chooses, while the engine opens the default input: that one comes first,
// the others in PortAudio's order. A default of another host interface
// changes nothing.
TEST_F(PortAudioRecorderTest, TheDefaultInputIsListedFirst) {
  pa::FakePortAudio::Scripted set =
      deviceSet({{"pulse", 0, 32, 44100}, {"default", 0, 32, 44100}, {"USB Headset: Audio (hw:2,0)", 0, 1, 16000},
                 {"system", 1, 2, 48000}});
  set.default_input = 1;
  fake.set_after_reinitialize(set);
  const std::vector<AudioInputDevice> listed{{"alsa:default", "default"},
                                             {"alsa:pulse", "pulse"},
                                             {"alsa:USB Headset: Audio (hw:2,0)", "USB Headset: Audio (hw:2,0)"}};
  EXPECT_EQ(recorder->list_input_devices(), listed);
  set.default_input = 3;
  fake.set_after_reinitialize(set);
  EXPECT_EQ(recorder->list_input_devices()[0].id, "alsa:pulse");
}

TEST_F(PortAudioRecorderTest, AListingWhileStreamingGivesTheStreamsList) {
  RecordConfig config;
  config.device_id = "alsa:pulse";
  recorder->start_stream(config, {});
  ASSERT_EQ(fake.opened().size(), 1u);
  EXPECT_EQ(fake.opened()[0].device, 2);
  EXPECT_EQ(fake.opened()[0].sample_rate, 16000.0);
  EXPECT_EQ(fake.opened()[0].channel_count, 1);
  fake.set_after_reinitialize(deviceSet({}));
  EXPECT_EQ(recorder->list_input_devices().size(), 2u);
  EXPECT_EQ(fake.initialize_count(), 1);
  recorder->stop();
  EXPECT_FALSE(fake.initialized());
  EXPECT_TRUE(recorder->list_input_devices().empty());
}

TEST_F(PortAudioRecorderTest, AnUnknownDeviceOrAFailedStartIsAPluginErrorAndLeavesNothingOpen) {
  RecordConfig config;
  config.device_id = "alsa:gone";
  EXPECT_THROW(recorder->start_stream(config, {}), PluginError);
  EXPECT_FALSE(fake.initialized());
  config.device_id = "alsa:pulse";
  fake.fail_start(2, "Device unavailable", pa::PA_DEVICE_UNAVAILABLE);
  EXPECT_THROW(recorder->start_stream(config, {}), PluginError);
  EXPECT_FALSE(fake.initialized());
  EXPECT_EQ(recorder->current_amplitude_dbfs(), PortAudioAudioRecorder::kSilenceDbfs);
}

TEST_F(PortAudioRecorderTest, TheLevelIsThePeakOfTheLast100Ms) {
  EXPECT_EQ(recorder->current_amplitude_dbfs(), -160.0);
  RecordConfig config;
  config.device_id = "alsa:pulse";
  std::vector<QByteArray> delivered;
  recorder->start_stream(config, {.on_data = [&](const QByteArray& pcm) { delivered.push_back(pcm); }, .on_error = {}});
  EXPECT_EQ(recorder->current_amplitude_dbfs(), -160.0);
  play({100, -16384, 200});
  EXPECT_NEAR(recorder->current_amplitude_dbfs(), 20.0 * std::log10(0.5), 1e-9);
  // 100 ms at 16 kHz later the loud sample has left the window.
  play(std::vector<std::int16_t>(1600, 3277));
  EXPECT_NEAR(recorder->current_amplitude_dbfs(), 20.0 * std::log10(3277.0 / 32768.0), 1e-9);
  play(std::vector<std::int16_t>(1600, 0));
  EXPECT_EQ(recorder->current_amplitude_dbfs(), -160.0);

  QDeadlineTimer deadline(30000);
  while (delivered.size() < 3 && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  ASSERT_EQ(delivered.size(), 3u);
  EXPECT_EQ(delivered[0].size(), 6);
  recorder->stop();
  EXPECT_EQ(recorder->current_amplitude_dbfs(), -160.0);
}

}  // namespace
}  // namespace uiruntime
