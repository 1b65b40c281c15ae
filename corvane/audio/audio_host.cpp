#include "corvane/audio/audio_host.h"

#include <sys/utsname.h>

#include "corvane/config/host_platform.h"
#include "platform/core_audio/core_audio.h"

namespace corvane::audio {

AudioHost this_host() {
  AudioHost host;
  host.is_windows = is_windows();
  host.is_linux = is_linux();
  if (host.is_windows) {
    host.system_name = "Windows";
  } else {
    struct utsname name {};
    host.system_name = ::uname(&name) == 0 ? name.sysname : "unknown";
  }
  host.com = platform::core_audio::make_com_runtime();
  return host;
}

}  // namespace corvane::audio
