// The fake recorder the microphone settings' tests run their level test on.
#include <gtest/gtest.h>

#include "uiruntime/plugins/audio_recorder/fake_audio_recorder.h"
#include "uiruntime/plugins/plugin_error.h"

namespace uiruntime {
namespace {

class FakeAudioRecorderTest : public ::testing::Test {
 protected:
  FakeAudioRecorderTest() {
    recorders_.script().devices = {{"{0.0.1.00000000}.{mic-a}", "Headset"}, {"{0.0.1.00000000}.{mic-b}", "Desk"}};
    recorders_.script().amplitude_dbfs = -30.0;
  }

  FakeAudioRecorders recorders_;
};

TEST_F(FakeAudioRecorderTest, AStreamDeliversAudioUntilStopped) {
  auto recorder = recorders_.factory()();
  std::vector<QByteArray> received;
  RecordConfig config;
  config.device_id = "{0.0.1.00000000}.{mic-b}";
  recorder->start_stream(config, {[&](const QByteArray& pcm) { received.push_back(pcm); }, {}});
  auto* fake = recorders_.made().back();
  EXPECT_DOUBLE_EQ(recorder->current_amplitude_dbfs(), -30.0);
  EXPECT_TRUE(fake->feed(QByteArray(640, '\0')));
  recorder->stop();
  EXPECT_FALSE(fake->feed(QByteArray(640, '\0')));
  EXPECT_DOUBLE_EQ(recorder->current_amplitude_dbfs(), -160.0);
  EXPECT_EQ(received.size(), 1u);
  EXPECT_EQ(fake->last_config(), config);
}

TEST_F(FakeAudioRecorderTest, AStreamErrorReachesTheHandlerAndEndsTheStream) {
  auto recorder = recorders_.factory()();
  QString error;
  RecordConfig config;
  config.device_id = "{0.0.1.00000000}.{mic-a}";
  recorder->start_stream(config, {{}, [&](const QString& e) { error = e; }});
  auto* fake = recorders_.made().back();
  EXPECT_TRUE(fake->fail_stream("device unplugged"));
  EXPECT_EQ(error, "device unplugged");
  EXPECT_FALSE(fake->streaming());
}

TEST_F(FakeAudioRecorderTest, AnUnknownDeviceOrADisposedRecorderCannotStart) {
  auto recorder = recorders_.factory()();
  RecordConfig config;
  config.device_id = "{0.0.1.00000000}.{gone}";
  EXPECT_THROW(recorder->start_stream(config, {}), PluginError);
  config.device_id = "{0.0.1.00000000}.{mic-a}";
  recorder->dispose();
  EXPECT_THROW(recorder->start_stream(config, {}), PluginError);
}

TEST_F(FakeAudioRecorderTest, EachServiceHoldsItsOwnRecorderOverOneScript) {
  auto settings = recorders_.factory()();
  auto picker = recorders_.factory()();
  ASSERT_EQ(recorders_.made().size(), 2u);
  RecordConfig config;
  config.device_id = "{0.0.1.00000000}.{mic-a}";
  settings->start_stream(config, {});
  EXPECT_TRUE(recorders_.made()[0]->streaming());
  EXPECT_FALSE(recorders_.made()[1]->streaming());
  recorders_.script().permission = false;
  EXPECT_FALSE(picker->has_permission());
  recorders_.script().failures.fail("list_input_devices", "enumeration failed", 1);
  EXPECT_THROW(picker->list_input_devices(), PluginError);
  EXPECT_EQ(settings->list_input_devices().size(), 2u);
}

}  // namespace
}  // namespace uiruntime
