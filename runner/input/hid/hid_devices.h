#pragma once
// The handheld dictation microphones: the known-microphone table, the three
// direct readers (one per family, each on a thread of its own), the
// enumeration that chooses each reader's interface, and the button events
// they send the module as "onHIDButtonEvent" on "com.ovelin/ui_automation".
//
// The system has no background raw-input registration: in its place every
// hidraw interface of a table device whose usage pair is in the
// registration list, and that no direct reader holds, is read by a thread
// of its own, and its reports are decoded on the GUI thread (source
// "raw_input").
//
// Everything but the reader threads runs on the GUI thread.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "runner/input/hid/hid_backend.h"
#include "runner/input/hid/hid_report_parsing.h"

namespace uiruntime {
class MethodChannel;
}

namespace runner {
class NativeLog;
}

namespace runner::input::hid {

enum class HidActionKind : int {
  start = 0,
  stop = 1,
  pressHold = 2,
  cancel = 3,
  acceptDefaults = 4,
  nextField = 5,
  previousField = 6,
  contextualEdit = 7,
  noAction = 8,
  ignored = 9,
};

// The action text of a kind's code ("unknown" outside the enumeration).
const char* HidActionKindName(int code);

struct HidButtonMapping {
  std::uint8_t byteIndex;
  std::uint8_t mask;
  HidActionKind action;
  std::string buttonName;
};

struct KnownHidDevice {
  std::uint16_t vendorId;
  std::uint16_t productId;
  std::string name;
  std::vector<HidButtonMapping> buttons;
};

const std::vector<KnownHidDevice>& KnownHidDevices();

struct HidUsagePair {
  std::uint16_t usagePage;
  std::uint16_t usage;
};

inline constexpr std::array<HidUsagePair, 8> kRawInputRegistrationList{{
    {0x0001, 0x0000}, {0x0001, 0x0006}, {0x000C, 0x0001}, {0x000B, 0x0001},
    {0x0001, 0x0007}, {0xFF00, 0x0001}, {0xFF00, 0x0002}, {0xFF01, 0x0001},
}};

// 64-bit FNV-1a of the path, lower-case hex without leading zeros.
std::string HashDevicePath(std::string_view path);

// One report of a raw-input interface, as the GUI thread decodes it.
struct RawHidReport {
  std::string devicePath;
  std::string parentPath;
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  std::vector<std::uint8_t> bytes;
};

struct HIDDeviceReader {
  HIDDeviceReader(ReaderIdentity identity, bool prefer_vendor_specific)
      : displayName(identity.displayName),
        tag(identity.tag),
        vendorId(identity.vendorId),
        productId(identity.productId),
        preferVendorSpecific(prefer_vendor_specific),
        decoder(std::move(identity)) {}

  const std::string displayName;
  const std::string tag;
  const std::uint16_t vendorId;
  const std::uint16_t productId;
  const bool preferVendorSpecific;
  // lastReport lives here; the thread alone touches it while it runs.
  ReportDecoder decoder;
  std::thread thread;
  std::atomic<bool> stopRequested{false};
  std::string devicePath;
  std::uint16_t foundVendorId = 0;
  std::uint16_t foundProductId = 0;
  std::string devicePathHash;
};

class HidDevices {
 public:
  // How a reader thread reaches the GUI thread (PostUiTask).
  using PostTask = std::function<void(std::function<void()>)>;

  // How long a read waits before the thread looks at stopRequested again.
  static constexpr std::chrono::milliseconds kReadTimeout{100};

  HidDevices(NativeLog& log, HidBackend& backend, PostTask post);
  // Stops every reader.
  ~HidDevices();
  HidDevices(const HidDevices&) = delete;
  HidDevices& operator=(const HidDevices&) = delete;

  // Null until the main window made it, and again after its teardown.
  void setChannel(const uiruntime::MethodChannel* ui_automation) { channel_ = ui_automation; }

  void RegisterHIDDevices(const void* window);
  void EnumerateHIDDevices();
  void RestartHIDReaders();
  void StartReader(HIDDeviceReader& reader, const std::string& path);
  void StopReader(HIDDeviceReader& reader);
  void ResetReader(HIDDeviceReader& reader);
  // The three readers and the raw-input readers, in table order.
  void StopReaders();

  void NotifyHIDButtonEvent(const HidButtonEvent& event, const char* source);
  void HandleRawInputHidReport(const RawHidReport& report);
  // A raw-input interface ended: the buttons of its microphone that are
  // down are released.
  void RawInputDeviceRemoved(const std::string& path, const std::string& parent_path);

  bool hidRegistered() const { return hid_registered_; }
  HIDDeviceReader& reader(std::size_t index) { return *readers_[index]; }

 private:
  struct RawReader {
    HidInterfaceInfo info;
    std::thread thread;
    std::atomic<bool> stopRequested{false};
  };

  // The read loop of one interface: opened, read until stopped or failed.
  void readInterface(const std::string& tag, const std::string& path, std::atomic<bool>& stop,
                     const std::function<void(const std::uint8_t*, std::size_t)>& on_report);
  void HIDDeviceReaderThread(HIDDeviceReader& reader);
  void postEvents(std::vector<HidButtonEvent> events);
  // Raw-input readers for the interfaces enumerated now; those of gone
  // interfaces stop.
  void updateRawInputReaders();
  void stopRawReader(RawReader& reader);

  NativeLog& log_;
  HidBackend& backend_;
  PostTask post_;
  const uiruntime::MethodChannel* channel_ = nullptr;
  bool hid_registered_ = false;
  std::array<std::unique_ptr<HIDDeviceReader>, 3> readers_;
  std::vector<HidInterfaceInfo> enumerated_;
  std::vector<std::unique_ptr<RawReader>> raw_readers_;
  // The last pressed state of each button key ("0911:149A:1:01"): one
  // entry for identical microphones, kept across unplugging.
  std::map<std::string, bool> raw_input_states_;
  // The ids of each raw-input path that sent a report of a known microphone.
  std::map<std::string, std::pair<std::uint16_t, std::uint16_t>> raw_input_ids_;
  // Tasks queued for the GUI thread check it: they may outlive this.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace runner::input::hid
