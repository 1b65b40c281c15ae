#pragma once
// What the audio code needs to know about the machine it runs on: whether
// it is Windows or Linux, the system's name for log lines, and the Core
// Audio runtime.
// Passed in, so tests run the Windows branches over a fake runtime.
#include <memory>
#include <string>

namespace platform::core_audio {
class ComRuntime;
}

namespace corvane::audio {

struct AudioHost {
  bool is_windows = false;
  std::string system_name;  // "Windows", "Linux", ...
  std::shared_ptr<platform::core_audio::ComRuntime> com;
  bool is_linux = false;
};

// This machine: host_platform's answer and this OS's runtime.
AudioHost this_host();

}  // namespace corvane::audio
