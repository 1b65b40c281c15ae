// The catalogue over the real PortAudio, against a private PulseAudio
// daemon with one null sink whose monitor is the default source: the ALSA
// "pulse" and "default" devices then exist on any machine, sound card or
// not. Skips when the daemon cannot start here.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "corvane/audio/device_catalog.h"
#include "corvane/audio/mic_capture.h"
#include "platform/portaudio/guarded_portaudio.h"
#include "platform/portaudio/portaudio.h"

extern char** environ;

namespace corvane::audio {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Polls `ready` until it holds or `limit` passes.
template <class F>
bool wait_until(F ready, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (!ready()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

class PulseDaemon {
 public:
  // Empty on success, else why the daemon did not come up.
  std::string start() {
    char pattern[] = "/tmp/corvane-pulse.XXXXXX";
    if (mkdtemp(pattern) == nullptr) return "no private runtime folder";
    dir_ = pattern;
    {
      std::ofstream script(dir_ / "default.pa");
      script << "load-module module-null-sink sink_name=corvane_null\n"
                "load-module module-native-protocol-unix auth-anonymous=1\n"
                "set-default-source corvane_null.monitor\n";
    }
    // Root may run a per-user daemon when it neither forks nor exits idle;
    // everything it writes stays in the private folder.
    const std::string script = (dir_ / "default.pa").string();
    std::vector<std::string> args = {"pulseaudio", "-n", "-F", script, "--daemonize=no", "--exit-idle-time=-1",
                                     "--use-pid-file=no", "--disable-shm=yes", "--log-target=stderr"};
    std::vector<std::string> env = {"HOME=" + dir_.string(), "XDG_RUNTIME_DIR=" + dir_.string(),
                                    "PULSE_RUNTIME_PATH=" + (dir_ / "pulse").string(),
                                    "PULSE_STATE_PATH=" + (dir_ / "state").string()};
    if (const char* path = std::getenv("PATH")) env.push_back(std::string("PATH=") + path);

    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string log = (dir_ / "daemon.log").string();
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const int spawned = posix_spawnp(&pid_, "pulseaudio", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
      pid_ = -1;
      return "pulseaudio could not be started";
    }
    const fs::path socket = dir_ / "pulse" / "native";
    bool exited = false;
    const bool up = wait_until(
        [&] {
          int status = 0;
          if (waitpid(pid_, &status, WNOHANG) == pid_) exited = true;
          return exited || fs::exists(socket);
        },
        std::chrono::seconds(10));
    if (exited) pid_ = -1;
    if (!up || exited) return "pulseaudio did not come up (see its log in a kept run)";
    server_ = "unix:" + socket.string();
    return {};
  }

  void stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      if (!wait_until([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, std::chrono::seconds(5))) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
      }
      pid_ = -1;
    }
    if (!dir_.empty()) {
      std::error_code ignored;
      fs::remove_all(dir_, ignored);
      dir_.clear();
    }
  }

  ~PulseDaemon() { stop(); }
  const std::string& server() const { return server_; }

 private:
  fs::path dir_;
  pid_t pid_ = -1;
  std::string server_;
};

class LivePortAudio : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = daemon_.start(); !why.empty()) GTEST_SKIP() << why;
    if (const char* previous = std::getenv("PULSE_SERVER")) previous_server_ = previous;
    setenv("PULSE_SERVER", daemon_.server().c_str(), 1);
#if defined(__SANITIZE_ADDRESS__)
    // ALSA's PulseAudio plugin keeps allocations past its unloading; they
    // are not ours to free.
    __lsan_disable();
    lsan_disabled_ = true;
#endif
    pa_ = platform::portaudio::make_portaudio();
    pa_->initialize();
  }
  void TearDown() override {
    if (pa_) pa_->terminate();
    pa_.reset();
#if defined(__SANITIZE_ADDRESS__)
    if (lsan_disabled_) __lsan_enable();
#endif
    if (previous_server_) {
      setenv("PULSE_SERVER", previous_server_->c_str(), 1);
    } else {
      unsetenv("PULSE_SERVER");
    }
    daemon_.stop();
  }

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
    EXPECT_NE(a, nullptr);
    EXPECT_NE(b, nullptr);
    if (a == nullptr || b == nullptr) return nullptr;
    EXPECT_EQ(a->device_id, b->device_id);
    return a;
  }

  PulseDaemon daemon_;
  std::optional<std::string> previous_server_;
  std::unique_ptr<platform::portaudio::PortAudio> pa_;
  bool lsan_disabled_ = false;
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
    EXPECT_EQ(find_device_by_id(*pa_, a->device_id), a->index);
    EXPECT_EQ(find_device_by_id(*pa_, std::to_string(a->index)), a->index);
    EXPECT_EQ(find_device_by_name(*pa_, name), a->index);
  }
}

TEST_F(LivePortAudio, TheCaptureListsAndSelectsThePulseAndDefaultInputs) {
  platform::portaudio::GuardedPortAudio guarded(platform::portaudio::make_portaudio());
  guarded.initialize();
  {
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
      capture.reset_to_default();

      ASSERT_TRUE(capture.select_device(name, std::nullopt, std::nullopt));
      EXPECT_EQ(capture.device_index(), a->index) << "selected " << capture.device_name().value_or("");
    }
  }
  guarded.terminate();
}

}  // namespace
}  // namespace corvane::audio
