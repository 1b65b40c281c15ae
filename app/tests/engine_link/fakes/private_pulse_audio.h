#pragma once
// A private PulseAudio daemon, whatever server the machine has: its default
// source is a null sink's monitor, so what the test plays into the sink is
// what the engine's default microphone hears, and nothing else is. Faint
// room noise plays under it (a monitor of nothing delivers exact zeros,
// which the engine rightly takes for a dead microphone). Everything it
// starts ends with it.
#include <QProcess>
#include <QProcessEnvironment>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "uiruntime/tests/support/event_wait.h"

namespace app::test {

class PrivatePulseAudio {
 public:
  static constexpr const char* kSink = "corvane_null";

  explicit PrivatePulseAudio(const std::filesystem::path& folder) : folder_(folder) {
    std::filesystem::create_directories(folder_);
    std::ofstream(folder_ / "default.pa") << "load-module module-null-sink sink_name=" << kSink << "\n"
                                          << "load-module module-native-protocol-unix auth-anonymous=1\n"
                                          << "set-default-source " << kSink << ".monitor\n";
    QProcessEnvironment env;
    env.insert("PATH", "/usr/bin:/bin");
    env.insert("HOME", path("."));
    env.insert("XDG_RUNTIME_DIR", path("."));
    env.insert("PULSE_RUNTIME_PATH", path("run"));
    env.insert("PULSE_STATE_PATH", path("state"));
    daemon_.setProcessEnvironment(env);
    daemon_.setProcessChannelMode(QProcess::MergedChannels);
    daemon_.start("pulseaudio", {"-n", "-F", path("default.pa"), "--daemonize=no", "--exit-idle-time=-1",
                                 "--use-pid-file=no", "--disable-shm=yes", "--log-target=stderr"});
    using namespace std::chrono_literals;
    ready_ = uiruntime::testing::waitUntil(
        [&] { return std::filesystem::exists(folder_ / "run" / "native") || daemon_.state() == QProcess::NotRunning; },
        30s) &&
             std::filesystem::exists(folder_ / "run" / "native");
    if (ready_) noise_ = play(writeNoise());
  }
  ~PrivatePulseAudio() {
    for (auto& player : players_) stop(*player);
    stop(daemon_);
  }
  PrivatePulseAudio(const PrivatePulseAudio&) = delete;
  PrivatePulseAudio& operator=(const PrivatePulseAudio&) = delete;

  bool ready() const { return ready_; }
  std::string log() { return daemon_.readAll().toStdString(); }
  // The PULSE_SERVER value of the programs that use this daemon.
  std::string server() const { return "unix:" + (folder_ / "run" / "native").string(); }

  // Plays a WAV file into the sink in real time; the player is kept until
  // the end.
  QProcess* play(const std::filesystem::path& wav) {
    auto player = std::make_unique<QProcess>();
    QProcessEnvironment env;
    env.insert("PATH", "/usr/bin:/bin");
    env.insert("PULSE_SERVER", QString::fromStdString(server()));
    player->setProcessEnvironment(env);
    player->start("paplay", {QString("--device=") + kSink, QString::fromStdString(wav.string())});
    players_.push_back(std::move(player));
    return players_.back().get();
  }

 private:
  QString path(const char* name) const { return QString::fromStdString((folder_ / name).lexically_normal().string()); }

  static void stop(QProcess& process) {
    if (process.state() == QProcess::NotRunning) return;
    process.kill();
    process.waitForFinished(5000);
  }

  // Ten minutes of faint 16 kHz noise as a WAV file.
  std::filesystem::path writeNoise() const {
    const std::filesystem::path file = folder_ / "noise.wav";
    const std::uint32_t samples = 16000 * 600;
    std::vector<std::int16_t> pcm(samples);
    std::mt19937 generator(7);
    std::uniform_int_distribution<int> level(-64, 64);
    for (auto& sample : pcm) sample = static_cast<std::int16_t>(level(generator));
    std::ofstream out(file, std::ios::binary);
    const auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    u32(36 + samples * 2);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(16000);
    u32(32000);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(samples * 2);
    out.write(reinterpret_cast<const char*>(pcm.data()), static_cast<std::streamsize>(pcm.size() * 2));
    return file;
  }

  std::filesystem::path folder_;
  QProcess daemon_;
  bool ready_ = false;
  QProcess* noise_ = nullptr;
  std::vector<std::unique_ptr<QProcess>> players_;
};

}  // namespace app::test
