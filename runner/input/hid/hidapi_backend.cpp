// The system's hidraw interfaces through hidapi's hidraw form (never its
// libusb form, which detaches the kernel's driver from the microphone).
#include <hidapi/hidapi.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>

#include "runner/input/hid/hid_backend.h"

namespace runner::input::hid {

namespace {

// /sys/class/hidraw/hidrawN/device for /dev/hidrawN.
std::filesystem::path hidDeviceFolder(const std::string& path) {
  return std::filesystem::path("/sys/class/hidraw") / std::filesystem::path(path).filename() / "device";
}

// Resolves the sysfs link to the real HID device folder and takes the folder above it, so
// interfaces under the same parent get the same string. When the link cannot be resolved, the path
// itself stands in.
std::string parentPath(const std::string& path) {
  std::error_code ec;
  const auto hid = std::filesystem::canonical(hidDeviceFolder(path), ec);
  if (ec) return path;
  return hid.parent_path().string();
}

// Owns the open handle and closes it on destruction; copying is deleted because two owners would
// close it twice.
class HidapiSource : public HidReportSource {
 public:
  HidapiSource(hid_device* device, bool has_report_ids) : device_(device), has_report_ids_(has_report_ids) {}
  ~HidapiSource() override { hid_close(device_); }
  HidapiSource(const HidapiSource&) = delete;
  HidapiSource& operator=(const HidapiSource&) = delete;

  // Returns the number of bytes copied, 0 when no report came within the timeout, or -1 on a read
  // error. The report is normalised in a local buffer of full size first, because the added id
  // byte may not fit in the caller's buffer; what exceeds size is cut off.
  int read(std::uint8_t* buffer, std::size_t size, std::chrono::milliseconds timeout) override {
    std::array<std::uint8_t, kHidReportSize> raw{};
    const int n = hid_read_timeout(device_, raw.data(), raw.size(), static_cast<int>(timeout.count()));
    if (n <= 0) return n < 0 ? -1 : 0;
    std::array<std::uint8_t, kHidReportSize> normalised{};
    const std::size_t length = NormaliseReport(has_report_ids_, raw.data(), static_cast<std::size_t>(n),
                                               normalised.data());
    const std::size_t copied = std::min(length, size);
    std::copy_n(normalised.begin(), copied, buffer);
    return static_cast<int>(copied);
  }

 private:
  hid_device* device_;
  bool has_report_ids_;
};

class HidapiBackend : public HidBackend {
 public:
  HidapiBackend() { hid_init(); }
  ~HidapiBackend() override { hid_exit(); }
  HidapiBackend(const HidapiBackend&) = delete;
  HidapiBackend& operator=(const HidapiBackend&) = delete;

  std::vector<HidInterfaceInfo> enumerate() override {
    std::vector<HidInterfaceInfo> interfaces;
    // Zero for both ids matches every vendor and product.
    hid_device_info* list = hid_enumerate(0, 0);
    for (const hid_device_info* info = list; info != nullptr; info = info->next) {
      if (info->path == nullptr) continue;
      interfaces.push_back(HidInterfaceInfo{info->path, parentPath(info->path), info->vendor_id, info->product_id,
                                            info->usage_page, info->usage});
    }
    // The entries and their strings belong to the list, so it is freed only after the loop has
    // read them.
    hid_free_enumeration(list);
    return interfaces;
  }

  HidOpenResult open(const std::string& path) override {
    // Cleared first so that an older error is not reported as this open's; if hidapi leaves it at
    // 0, EIO is given, and a failure never carries the code 0.
    errno = 0;
    hid_device* device = hid_open_path(path.c_str());
    if (device == nullptr) return {nullptr, errno != 0 ? errno : EIO};
    const std::optional<bool> ids = readReportIds(path);
    // When the descriptor cannot be read, the source treats reports as having no id and puts a 0
    // in front; the last member tells the caller that this was assumed.
    return {std::make_unique<HidapiSource>(device, ids.value_or(false)), 0, !ids.has_value()};
  }

 private:
  // An unreadable descriptor counts as one without report ids.
  static std::optional<bool> readReportIds(const std::string& path) {
    std::ifstream file(hidDeviceFolder(path) / "report_descriptor", std::ios::binary);
    if (!file) return std::nullopt;
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::vector<std::uint8_t> descriptor((std::istreambuf_iterator<char>(file)),
                                               std::istreambuf_iterator<char>());
    return DescriptorDeclaresReportIds(descriptor);
  }
};

}  // namespace

std::unique_ptr<HidBackend> makeHidapiBackend() { return std::make_unique<HidapiBackend>(); }

}  // namespace runner::input::hid
