#pragma once
// A private PulseAudio daemon for tests: its own runtime folder, one null
// sink whose monitor is the default source, stopped by its pid. With
// PULSE_SERVER pointing at it, the ALSA "pulse" and "default" devices exist
// on any machine, sound card or not, and what is played into the null sink
// is what a capture of the default source hears.
#include <sys/types.h>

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

 private:
  std::filesystem::path dir_;
  pid_t pid_ = -1;
  std::string server_;
};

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
