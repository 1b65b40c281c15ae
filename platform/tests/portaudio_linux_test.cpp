// The real PortAudio's start over sound configurations of the test's own
// (ALSA_CONFIG_PATH, read again at each start).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include <unistd.h>

#ifdef CORVANE_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

#include <gtest/gtest.h>

#include "platform/portaudio/portaudio.h"

namespace platform::portaudio {
namespace {

// ALSA_CONFIG_PATH set to a file holding `text` while it lives.
class SoundConfiguration {
 public:
  // Each in a file of its own: ALSA reads a configuration again when its
  // files differ, not when one file was written anew within its second.
  explicit SoundConfiguration(const std::string& text)
      : path_(std::filesystem::temp_directory_path() /
              ("asound-" + std::to_string(::getpid()) + "-" + std::to_string(++made_) + ".conf")) {
    if (const char* before = std::getenv("ALSA_CONFIG_PATH")) before_ = before;
    std::ofstream(path_) << text;
    ::setenv("ALSA_CONFIG_PATH", path_.c_str(), 1);
  }
  ~SoundConfiguration() {
    if (before_) {
      ::setenv("ALSA_CONFIG_PATH", before_->c_str(), 1);
    } else {
      ::unsetenv("ALSA_CONFIG_PATH");
    }
    std::filesystem::remove(path_);
  }
  SoundConfiguration(const SoundConfiguration&) = delete;
  SoundConfiguration& operator=(const SoundConfiguration&) = delete;

 private:
  static inline int made_ = 0;
  std::filesystem::path path_;
  std::optional<std::string> before_;
};

// Whether the ALSA host lists a device named `name`.
bool alsaLists(const PortAudio& pa, const std::string& name) {
  for (int i = 0; i < pa.device_count(); ++i) {
    const DeviceInfo info = pa.device_info(i);
    if (info.name == name && pa.host_api_info(info.host_api).name == "ALSA") return true;
  }
  return false;
}

// A configuration that names no device would have PortAudio's ALSA host
// end the process while it lists them: the start is refused instead, and
// the program goes on without a microphone. One that names its default
// device starts and lists it.
TEST(PortAudioLinuxTest, AConfigurationNamingNoDeviceIsRefusedAndOneNamingTheDefaultStarts) {
  {
    const SoundConfiguration none("# No card and no device.\n");
    const std::unique_ptr<PortAudio> pa = make_portaudio();
    EXPECT_THROW(pa->initialize(), PortAudioError);
  }
  const SoundConfiguration named("pcm.default { type null }\n");
  const std::unique_ptr<PortAudio> pa = make_portaudio();
#ifdef CORVANE_LEAK_CHECK
  // ALSA's configuration and PortAudio's other hosts keep allocations past
  // their end; they are not ours to free.
  __lsan_disable();
#endif
  std::string failure;
  try {
    pa->initialize();
  } catch (const PortAudioError& error) {
    failure = error.what();
  }
#ifdef CORVANE_LEAK_CHECK
  __lsan_enable();
#endif
  ASSERT_EQ(failure, "");
  EXPECT_TRUE(alsaLists(*pa, "default"));
  pa->terminate();
}

// What the process writes to its standard error while it lives.
class StandardErrorCapture {
 public:
  StandardErrorCapture() : saved_(::dup(2)) {
    std::FILE* file = std::tmpfile();
    fd_ = ::dup(::fileno(file));
    std::fclose(file);
    std::fflush(stderr);
    ::dup2(fd_, 2);
  }
  ~StandardErrorCapture() { restore(); }
  StandardErrorCapture(const StandardErrorCapture&) = delete;
  StandardErrorCapture& operator=(const StandardErrorCapture&) = delete;

  std::string text() {
    restore();
    std::string out;
    char buffer[4096];
    ::lseek(fd_, 0, SEEK_SET);
    for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
    return out;
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    ::dup2(saved_, 2);
    ::close(saved_);
    saved_ = -1;
  }
  int saved_;
  int fd_ = -1;
};

// A start over the machine's own sound configuration, as the program's: on
// a machine without a sound card or a JACK server (the test machines), ALSA
// and JACK probe the standard devices and the server as PortAudio lists its
// hosts, and write some two dozen lines of it to standard error; none may
// reach it.
TEST(PortAudioLinuxTest, TheSoundLibrariesProbingWritesNothingToStandardError) {
  const std::unique_ptr<PortAudio> pa = make_portaudio();
#ifdef CORVANE_LEAK_CHECK
  __lsan_disable();
#endif
  StandardErrorCapture captured;
  try {
    pa->initialize();
    for (int i = 0; i < pa->device_count(); ++i) static_cast<void>(pa->device_info(i));
    pa->terminate();
  } catch (const PortAudioError&) {
    // A machine without a device to open still probed its libraries.
  }
  const std::string written = captured.text();
#ifdef CORVANE_LEAK_CHECK
  __lsan_enable();
#endif
  EXPECT_EQ(written.find("ALSA lib"), std::string::npos) << written;
  EXPECT_EQ(written.find("Cannot connect to server"), std::string::npos) << written;
  EXPECT_EQ(written.find("JackShm"), std::string::npos) << written;
}

}  // namespace
}  // namespace platform::portaudio
