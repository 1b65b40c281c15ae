/*
 * Parses a text fixture into recorded devices and plays their reports back through the HID backend
 * interface. makeReplayBackend builds the device list, the backend lists and opens those devices,
 * and each opened source paces and delivers reports from its read. Playback position and the
 * unplugged state live in the device, under the backend's mutex, so a reopened device carries on
 * where the last source stopped. Sources refer to the backend and its device, so the backend must
 * outlive them.
 */
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <limits>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include "runner/tests/support/hid_replay_backend.h"

namespace runner::input::hid {

namespace {

// Ids makes read tell NormaliseReport that reports carry ids. Unreadable is normalised like NoIds
// and differs only in the flag that open returns.
enum class DescriptorKind { Ids, NoIds, Unreadable };

struct RecordedReport {
  std::chrono::milliseconds delay{0};
  std::vector<std::uint8_t> bytes;
  // The read fails here instead.
  bool fails = false;
};

struct RecordedDevice {
  HidInterfaceInfo info;
  DescriptorKind descriptor = DescriptorKind::NoIds;
  int open_error = 0;
  std::vector<RecordedReport> reports;
  // Takes effect only after the last report has been played, wherever the unplug line stands among
  // the device's lines.
  bool unplugs = false;
  // Shared by the device's opens: a report is played once.
  std::size_t next = 0;
  bool gone = false;
};

// The whole text must be hex digits and fit T, and value is left alone on failure. For a one-byte
// T, "ff" gives 255, "1ff" (511) is out of range, and "0x10" fails because parsing stops at the x.
template <class T>
bool parseHex(const std::string& text, T& value) {
  unsigned long parsed = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed, 16);
  if (ec != std::errc() || end != text.data() + text.size() || parsed > std::numeric_limits<T>::max()) return false;
  value = static_cast<T>(parsed);
  return true;
}

class ReplayBackend;

class ReplaySource : public HidReportSource {
 public:
  ReplaySource(ReplayBackend& backend, RecordedDevice& device)
      : backend_(backend), device_(device), due_(std::chrono::steady_clock::now()) {}
  int read(std::uint8_t* buffer, std::size_t size, std::chrono::milliseconds timeout) override;

 private:
  ReplayBackend& backend_;
  RecordedDevice& device_;
  std::chrono::steady_clock::time_point due_;
  // Tells whether due_ already includes the next report's delay, so that a read which times out
  // before the report doesn't add it again.
  bool due_set_ = false;
  bool started_ = false;
};

class ReplayBackend : public HidBackend {
 public:
  ReplayBackend(std::vector<RecordedDevice> devices, std::function<bool()> started)
      : devices_(std::move(devices)), started_(std::move(started)) {}

  // Once true, true for good.
  bool started() {
    // Without a start condition playback is open at once; after the condition has held, the stored
    // flag answers in its place.
    if (!started_ || has_started_.load()) return true;
    if (started_()) has_started_ = true;
    return has_started_.load();
  }

  std::vector<HidInterfaceInfo> enumerate() override {
    std::lock_guard lock(mutex_);
    std::vector<HidInterfaceInfo> interfaces;
    for (const RecordedDevice& device : devices_) {
      if (!device.gone) interfaces.push_back(device.info);
    }
    return interfaces;
  }

  HidOpenResult open(const std::string& path) override {
    std::lock_guard lock(mutex_);
    for (RecordedDevice& device : devices_) {
      // Skipping unplugged entries lets a later device line with the same path take over once the
      // first is gone.
      if (device.info.path != path || device.gone) continue;
      if (device.open_error != 0) return {nullptr, device.open_error};
      return {std::make_unique<ReplaySource>(*this, device), 0, device.descriptor == DescriptorKind::Unreadable};
    }
    return {nullptr, ENOENT};
  }

  // Public because ReplaySource::read locks it too; it guards each device's next and gone.
  std::mutex mutex_;

 private:
  // Must not grow or shrink after construction, since open sources hold references to its
  // elements.
  std::vector<RecordedDevice> devices_;
  std::function<bool()> started_;
  std::atomic<bool> has_started_{false};
};

// Returns the bytes copied, 0 on timeout and -1 on failure. With a delay of 50 ms and reads of 20
// ms, the reads starting at 0 and 20 return 0, and the one starting at 40 sleeps until 50 and
// delivers the report.
int ReplaySource::read(std::uint8_t* buffer, std::size_t size, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  if (!backend_.started()) {
    std::this_thread::sleep_until(deadline);
    return 0;
  }
  if (!started_) {
    started_ = true;
    // Delays count from the first read after the start condition holds, not from the time of
    // opening.
    due_ = std::chrono::steady_clock::now();
  }
  std::unique_lock lock(backend_.mutex_);
  if (device_.next >= device_.reports.size()) {
    if (device_.unplugs) {
      device_.gone = true;
      return -1;
    }
    lock.unlock();
    std::this_thread::sleep_until(deadline);
    return 0;
  }
  const RecordedReport& report = device_.reports[device_.next];
  if (!due_set_) {
    // Adding to the previous due time rather than to now keeps the recorded pace: delays of 10 and
    // 30 fall due at 10 and 40 ms even if the first report was read late.
    due_ += report.delay;
    due_set_ = true;
  }
  if (due_ > deadline) {
    lock.unlock();
    std::this_thread::sleep_until(deadline);
    return 0;
  }
  // The sleep happens unlocked so that enumerate, open and other devices' reads aren't held up
  // meanwhile.
  lock.unlock();
  std::this_thread::sleep_until(due_);
  lock.lock();
  // Advancing before the failure check makes a recorded failure happen once; the next read goes on
  // to the following report.
  ++device_.next;
  due_set_ = false;
  if (report.fails) return -1;
  std::array<std::uint8_t, kHidReportSize> normalised{};
  const std::size_t length = NormaliseReport(device_.descriptor == DescriptorKind::Ids, report.bytes.data(),
                                             report.bytes.size(), normalised.data());
  const std::size_t copied = std::min(length, size);
  std::copy_n(normalised.begin(), copied, buffer);
  return static_cast<int>(copied);
}

bool parseDevice(std::istringstream& words, RecordedDevice& device) {
  std::string vid, pid, page, usage;
  if (!(words >> device.info.path >> vid >> pid >> page >> usage)) return false;
  if (!parseHex(vid, device.info.vendor_id) || !parseHex(pid, device.info.product_id) ||
      !parseHex(page, device.info.usage_page) || !parseHex(usage, device.info.usage)) {
    return false;
  }
  device.info.parent_path = device.info.path;
  // Options may come in any order and a later one overrides an earlier one; an unknown word
  // rejects the device.
  for (std::string option; words >> option;) {
    if (option == "ids") {
      device.descriptor = DescriptorKind::Ids;
    } else if (option == "no-ids") {
      device.descriptor = DescriptorKind::NoIds;
    } else if (option == "unreadable") {
      device.descriptor = DescriptorKind::Unreadable;
    } else if (option.rfind("parent=", 0) == 0) {
      device.info.parent_path = option.substr(7);
    } else if (option.rfind("open-error=", 0) == 0) {
      const std::string value = option.substr(11);
      const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), device.open_error);
      if (ec != std::errc() || end != value.data() + value.size()) return false;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

std::unique_ptr<HidBackend> makeReplayBackend(const std::string& fixture_text, std::string& error,
                                              std::function<bool()> started) {
  std::vector<RecordedDevice> devices;
  std::istringstream lines(fixture_text);
  int number = 0;
  for (std::string line; std::getline(lines, line);) {
    ++number;
    // Cuts at the first '#', even inside a path; without one, find gives npos and the whole line
    // stays.
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    std::string first;
    // Blank and comment-only lines are skipped but already counted, so error messages give the
    // fixture's real line number.
    if (!(words >> first)) continue;
    const auto fail = [&] {
      error = "line " + std::to_string(number) + ": " + line;
      return nullptr;
    };
    if (first == "device") {
      RecordedDevice device;
      if (!parseDevice(words, device)) return fail();
      devices.push_back(std::move(device));
      continue;
    }
    if (devices.empty()) return fail();
    if (first == "unplug") {
      devices.back().unplugs = true;
      continue;
    }
    if (first == "fail") {
      // With no delay of its own, the failure falls due together with the report before it.
      devices.back().reports.push_back(RecordedReport{std::chrono::milliseconds(0), {}, true});
      continue;
    }
    RecordedReport report;
    int delay = 0;
    // The delay is decimal while the bytes are hex: "10 10" is one byte of value 16 after 10 ms.
    const auto [end, ec] = std::from_chars(first.data(), first.data() + first.size(), delay);
    if (ec != std::errc() || end != first.data() + first.size() || delay < 0) return fail();
    report.delay = std::chrono::milliseconds(delay);
    for (std::string byte; words >> byte;) {
      std::uint8_t value = 0;
      if (!parseHex(byte, value) || report.bytes.size() >= kHidReportSize) return fail();
      report.bytes.push_back(value);
    }
    devices.back().reports.push_back(std::move(report));
  }
  return std::make_unique<ReplayBackend>(std::move(devices), std::move(started));
}

}  // namespace runner::input::hid
