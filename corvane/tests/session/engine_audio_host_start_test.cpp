// The microphone host initialises on the audio thread while the engine
// starts. A device command or a session start that comes first waits for
// it and is then answered; a failed initialise is reported to the command
// that needed it, and the link keeps serving.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "base/json.h"
#include "base/log.h"
#include "corvane/session/engine_microphone.h"
#include "corvane/tests/fakes/engine_fakes.h"
#include "corvane/tests/support/engine_harness.h"
#include "platform/portaudio/fake_portaudio.h"

namespace corvane::test {
namespace {

using namespace std::chrono_literals;
using platform::portaudio::DeviceInfo;
using platform::portaudio::FakePortAudio;
using platform::portaudio::HostApiInfo;
using platform::portaudio::PortAudio;

constexpr const char* kMicName = "USB Dictation Mic";

// A scripted PortAudio whose initialise (on the engine's audio thread)
// holds until the test releases it, and then succeeds or fails as scripted.
class GatedPortAudio final : public PortAudio {
 public:
  GatedPortAudio(Gate& release, bool fail) : release_(release) {
    inner_.current() = FakePortAudio::Scripted{{HostApiInfo{"ALSA", 0}}, {DeviceInfo{kMicName, 0, 1, 48000}}, 0};
    if (fail) inner_.fail_initialize("Host exploded", platform::portaudio::PA_UNANTICIPATED_HOST_ERROR);
  }

  void initialize() override {
    release_.wait(20s);
    inner_.initialize();
  }
  void terminate() override { inner_.terminate(); }
  int device_count() const override { return inner_.device_count(); }
  DeviceInfo device_info(int index) const override { return inner_.device_info(index); }
  int host_api_count() const override { return inner_.host_api_count(); }
  HostApiInfo host_api_info(int index) const override { return inner_.host_api_info(index); }
  int default_input_device() const override { return inner_.default_input_device(); }
  std::unique_ptr<platform::portaudio::InputStream> open_input_stream(
      const platform::portaudio::InputStreamParameters& parameters,
      platform::portaudio::InputCallback callback) override {
    return inner_.open_input_stream(parameters, std::move(callback));
  }

 private:
  Gate& release_;
  FakePortAudio inner_;
};

class AudioHostStartTest : public ::testing::Test {
 protected:
  void SetUp() override { base::log::set_threshold(base::log::Level::debug); }
  ~AudioHostStartTest() override {
    release_.open();
    harness_.reset();
    base::log::set_threshold(threshold_);
  }

  // An engine over the gated PortAudio, started, with one client.
  WsTestClient& start_engine(bool initialise_fails) {
    HarnessOptions options;
    options.tweak = [this, initialise_fails](EngineServices& services) {
      services.make_mic = [this, initialise_fails](const MicCaptureSetup& setup) {
        return make_portaudio_mic(std::make_unique<GatedPortAudio>(release_, initialise_fails), setup);
      };
    };
    harness_.emplace(std::move(options));
    EXPECT_TRUE(harness_->start());
    return harness_->connect();
  }

  // Sends `type` and waits until the engine holds it for the initialise.
  void send_while_initialising(WsTestClient& client, std::string_view type, std::string_view request_id) {
    ASSERT_TRUE(send_json(client, command(type, request_id)));
    const std::string waiting = std::string(type) + " waits for the audio host to finish initialising";
    ASSERT_TRUE(harness_->run_until([&] { return logged(waiting); }, 20s)) << waiting;
  }

  // The command's response once the initialise is released: null when
  // none came in time.
  std::optional<base::Json> answer_after_release(WsTestClient& client, const std::string& type,
                                                 const std::string& request_id) {
    release_.open();
    const auto frames = read_until(client, type + ".response", request_id);
    const base::Json* response = first_of(frames, type + ".response");
    if (response == nullptr) {
      ADD_FAILURE() << "no " << type << ".response; frames: " << ::testing::PrintToString(types_of(frames));
      return std::nullopt;
    }
    return *response;
  }

  bool logged(const std::string& prefix) const { return logged_with(prefix, ""); }
  bool logged_with(const std::string& prefix, const std::string& part) const {
    for (const std::string& line : log_.messages()) {
      if (line.rfind(prefix, 0) == 0 && line.find(part) != std::string::npos) return true;
    }
    return false;
  }

  Gate release_;
  base::log::Capture log_;
  base::log::Level threshold_ = base::log::threshold();
  std::optional<EngineHarness> harness_;
};

TEST_F(AudioHostStartTest, DeviceListBeforeTheInitialiseEndsWaitsAndAnswers) {
  WsTestClient& client = start_engine(false);
  send_while_initialising(client, "devices.list", "d1");
  const std::optional<base::Json> response = answer_after_release(client, "devices.list", "d1");
  ASSERT_TRUE(response);
  ASSERT_EQ((*response)["devices"].size(), 1u);
  EXPECT_EQ((*response)["devices"][0]["name"], kMicName);
}

TEST_F(AudioHostStartTest, SessionStartAfterAFailedInitialiseIsAnsweredWithTheFailure) {
  WsTestClient& client = start_engine(true);
  send_while_initialising(client, "session.start", "s1");
  const std::optional<base::Json> response = answer_after_release(client, "session.start", "s1");
  ASSERT_TRUE(response);
  EXPECT_FALSE((*response)["success"].get<bool>());
  EXPECT_EQ((*response)["error"], "Failed to start microphone. Check audio device and permissions.");
  EXPECT_TRUE(logged_with("Failed to start audio pipeline", "PortAudio failed to initialise: Host exploded"));
}

// The device list has no failure form: its handler's failure is the
// server's warning, and the next command on the link is answered.
TEST_F(AudioHostStartTest, DeviceListAfterAFailedInitialiseFailsAndTheLinkKeepsServing) {
  WsTestClient& client = start_engine(true);
  send_while_initialising(client, "devices.list", "d1");
  release_.open();
  ASSERT_TRUE(send_json(client, command("audio.sync_local_devices", "a1")));
  const auto frames = read_until(client, "audio.sync_local_devices.response", "a1");
  ASSERT_NE(first_of(frames, "audio.sync_local_devices.response"), nullptr)
      << ::testing::PrintToString(types_of(frames));
  EXPECT_EQ(first_of(frames, "devices.list.response"), nullptr);
  EXPECT_TRUE(logged("Command handler failed for devices.list: PortAudio failed to initialise: Host exploded"));
}

}  // namespace
}  // namespace corvane::test
