#pragma once
// Where the dictation microphones' HID reports come from: the system's
// hidraw interfaces (through hidapi) or a recorded replay. A report handed
// on by a source is normalised: byte 0 is its report id, a 0 put in front
// when the interface's report descriptor declares no Report ID.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace runner::input::hid {

inline constexpr std::size_t kHidReportSize = 64;

struct HidInterfaceInfo {
  // The path a source is opened with (/dev/hidrawN).
  std::string path;
  // The sysfs path of the HID device's parent (the USB interface): the same
  // across re-enumeration on one port, so the path hash is too.
  std::string parent_path;
  std::uint16_t vendor_id = 0;
  std::uint16_t product_id = 0;
  std::uint16_t usage_page = 0;
  std::uint16_t usage = 0;
};

class HidReportSource {
 public:
  virtual ~HidReportSource() = default;
  // One report into `buffer` (at most `size` bytes), waiting at most
  // `timeout`: its length, 0 when none came, -1 when the device failed (an
  // unplugged device fails its read).
  virtual int read(std::uint8_t* buffer, std::size_t size, std::chrono::milliseconds timeout) = 0;
};

struct HidOpenResult {
  std::unique_ptr<HidReportSource> source;
  // errno of a failed open.
  int error = 0;
  // The interface's report descriptor could not be read: its reports are
  // taken as having no report id.
  bool descriptor_unreadable = false;
};

class HidBackend {
 public:
  virtual ~HidBackend() = default;
  virtual std::vector<HidInterfaceInfo> enumerate() = 0;
  virtual HidOpenResult open(const std::string& path) = 0;
};

// Whether a report descriptor declares a Report ID item anywhere (long items
// skipped; a truncated item ends the walk).
bool DescriptorDeclaresReportIds(std::span<const std::uint8_t> descriptor);

// The normalised form of `n` bytes read from an interface into `out` (at
// most kHidReportSize bytes); its length.
std::size_t NormaliseReport(bool has_report_ids, const std::uint8_t* raw, std::size_t n,
                            std::uint8_t* out);

// The backend the program reads the microphones with.
std::unique_ptr<HidBackend> makeHidapiBackend();

}  // namespace runner::input::hid
