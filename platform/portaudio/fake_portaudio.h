#pragma once
// A scripted PortAudio: host APIs, devices and the default input as a test
// or benchmark sets them, a device set that takes effect at the next
// initialise (so indices renumber as on a real re-initialisation), and open
// or start errors per device. Queries before initialise fail as PortAudio's
// do. Not thread-safe: one thread drives it.
#include <map>
#include <string>
#include <vector>

#include "platform/portaudio/portaudio.h"

namespace platform::portaudio {

// Host-API names as PortAudio reports them on Windows, in its order.
inline constexpr const char* MME = "MME";
inline constexpr const char* DIRECTSOUND = "Windows DirectSound";
inline constexpr const char* WASAPI = "Windows WASAPI";
inline constexpr const char* WDMKS = "Windows WDM-KS";

class FakePortAudio final : public PortAudio {
 public:
  struct Scripted {
    std::vector<HostApiInfo> host_apis;
    std::vector<DeviceInfo> devices;
    int default_input = NO_DEVICE;
  };

  FakePortAudio() = default;
  explicit FakePortAudio(Scripted set) : current_(std::move(set)) {}

  // The four Windows host APIs, no devices yet.
  static Scripted windows_host_apis();
  // Appends one device per host API of `set`, in host-API order, and gives
  // the first new index.
  static int add_on_every_host(Scripted& set, const std::string& name, double rate, int channels);

  Scripted& current() { return current_; }
  // Replaces the device set at the next initialise.
  void set_after_reinitialize(Scripted set) { pending_ = std::move(set); }
  // The next open or start of `device` throws this error.
  void fail_open(int device, std::string message, int code);
  void fail_start(int device, std::string message, int code);
  // The next initialise throws this error and leaves PortAudio uninitialised.
  void fail_initialize(std::string message, int code);

  int initialize_count() const { return initialize_count_; }
  bool initialized() const { return initialized_ > 0; }
  const std::vector<InputStreamParameters>& opened() const { return opened_; }

  void initialize() override;
  void terminate() override;
  int device_count() const override;
  DeviceInfo device_info(int index) const override;
  int host_api_count() const override;
  HostApiInfo host_api_info(int index) const override;
  int default_input_device() const override;
  std::unique_ptr<InputStream> open_input_stream(const InputStreamParameters& parameters,
                                                 InputCallback callback) override;

 private:
  struct Failure {
    std::string message;
    int code = 0;
  };
  void require_initialized() const;

  Scripted current_;
  std::optional<Scripted> pending_;
  std::map<int, Failure> open_failures_;
  std::map<int, Failure> start_failures_;
  std::optional<Failure> initialize_failure_;
  std::vector<InputStreamParameters> opened_;
  int initialized_ = 0;
  int initialize_count_ = 0;
};

}  // namespace platform::portaudio
