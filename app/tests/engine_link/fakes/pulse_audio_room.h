#pragma once
// The room the tests over the real engine child dictate in.
#include <QProcess>
#include <QProcessEnvironment>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "corvane/tests/support/pulse_daemon.h"

namespace app::test {

// The private PulseAudio daemon whose null sink the engine's default
// microphone hears, faint room noise playing into it (a monitor of nothing
// delivers the exact zeros the engine takes for a dead microphone), and
// the players of what the test plays into it.
class PulseAudioRoom {
 public:
  explicit PulseAudioRoom(const std::filesystem::path& folder) : folder_(folder) {
    error_ = daemon_.start();
    if (!error_.empty()) return;
    std::filesystem::create_directories(folder_);
    corvane::test::write_room_noise(folder_ / "noise.wav", 600);
    play(folder_ / "noise.wav");
  }
  ~PulseAudioRoom() {
    for (auto& player : players_) {
      player->kill();
      player->waitForFinished(5000);
    }
  }
  const std::string& error() const { return error_; }
  const std::string& server() const { return daemon_.server(); }
  const corvane::test::PulseDaemon& daemon() const { return daemon_; }
  // Plays a WAV file into the sink in real time, in blocks as small as a
  // microphone's: the null sink renders in blocks of up to two seconds
  // while nothing asks for less, and a stream that starts recording its
  // monitor then waits that long for its first block.
  void play(const std::filesystem::path& wav) {
    auto player = std::make_unique<QProcess>();
    QProcessEnvironment env;
    env.insert("PATH", "/usr/bin:/bin");
    env.insert("PULSE_SERVER", QString::fromStdString(server()));
    player->setProcessEnvironment(env);
    player->start("paplay", {"--device=corvane_null", "--latency-msec=20", QString::fromStdString(wav.string())});
    players_.push_back(std::move(player));
  }

 private:
  std::filesystem::path folder_;
  corvane::test::PulseDaemon daemon_;
  std::string error_;
  std::vector<std::unique_ptr<QProcess>> players_;
};

}  // namespace app::test
