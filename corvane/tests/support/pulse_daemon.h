#pragma once
// A private PulseAudio daemon for tests: its own runtime folder, one null
// sink whose monitor is the default source, stopped by its pid. With
// PULSE_SERVER pointing at it, the ALSA "pulse" and "default" devices exist
// on any machine, sound card or not, and what is played into the null sink
// is what a capture of the default source hears.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace corvane::test {

class PulseDaemon {
 public:
  // Empty on success, else why the daemon did not come up.
  std::string start();
  void stop();
  ~PulseDaemon() { stop(); }
  // "unix:<socket>", for PULSE_SERVER.
  const std::string& server() const { return server_; }
  // The daemon's private runtime folder.
  const std::filesystem::path& folder() const { return dir_; }
  // Waits until a fresh record stream of the default source delivers audio
  // (what a sound server that has been running a while does at once); a
  // daemon just started holds its first capture back for a second or two.
  // False when no audio came within `bound` or parec is missing.
  bool settle(std::chrono::milliseconds bound) const;

 private:
  std::filesystem::path dir_;
  pid_t pid_ = -1;
  std::string server_;
};

// `program` as found along PATH; empty when it is not there.
std::string find_on_path(const std::string& program);

// A 16 kHz mono 16-bit RIFF file of `seconds` of noise a few steps either
// side of zero, well below anything the voice-activity model calls speech.
// Played into the null sink, it keeps its monitor from delivering the exact
// zeros that the stream check takes for a dead microphone.
void write_room_noise(const std::filesystem::path& path, int seconds);

// Points PULSE_SERVER at `daemon` for the scope, and keeps the sanitizer's
// leak check off meanwhile: ALSA's PulseAudio plugin keeps allocations past
// its unloading, which are not ours to free.
class PulseClientScope {
 public:
  explicit PulseClientScope(const PulseDaemon& daemon);
  ~PulseClientScope();
  PulseClientScope(const PulseClientScope&) = delete;
  PulseClientScope& operator=(const PulseClientScope&) = delete;

 private:
  bool had_server_ = false;
  std::string previous_server_;
};

}  // namespace corvane::test
