#include "runner/input/hid/hid_devices.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "runner/log/native_log.h"
#include "uiruntime/channel/method_channel.h"

namespace runner::input::hid {

namespace {

constexpr std::size_t kRawSignatureLimit = 240;

bool isKeyboard(const HidInterfaceInfo& info) { return info.usage_page == 0x0001 && info.usage == 0x0006; }
bool isMouse(const HidInterfaceInfo& info) { return info.usage_page == 0x0001 && info.usage == 0x0002; }
bool isVendorSpecific(std::uint16_t usage_page) { return usage_page >= 0xFF00; }

bool matches(const HIDDeviceReader& reader, const HidInterfaceInfo& info) {
  return info.vendor_id == reader.vendorId && (reader.productId == 0 || reader.productId == info.product_id);
}

const KnownHidDevice* knownDevice(std::uint16_t vendor_id, std::uint16_t product_id) {
  for (const KnownHidDevice& device : KnownHidDevices()) {
    if (device.vendorId == vendor_id && device.productId == product_id) return &device;
  }
  return nullptr;
}

bool registered(const HidInterfaceInfo& info) {
  return std::any_of(kRawInputRegistrationList.begin(), kRawInputRegistrationList.end(),
                     [&](const HidUsagePair& pair) { return pair.usagePage == info.usage_page && pair.usage == info.usage; });
}

const char* openErrorSuffix(int error) {
  if (error == EACCES) return " (ACCESS_DENIED)";
  if (error == EBUSY) return " (SHARING_VIOLATION)";
  return "";
}

}  // namespace

const char* HidActionKindName(int code) {
  static constexpr const char* kNames[] = {"start",         "stop",          "pressHold",      "cancel",  "acceptDefaults",
                                           "nextField",     "previousField", "contextualEdit", "noAction"};
  if (code < 0 || code >= static_cast<int>(std::size(kNames))) return "unknown";
  return kNames[code];
}

const std::vector<KnownHidDevice>& KnownHidDevices() {
  static const std::vector<KnownHidDevice> table = [] {
    const std::vector<HidButtonMapping> record{{1, 0x01, HidActionKind::pressHold, "Record"}};
    return std::vector<KnownHidDevice>{
        {0x0911, 0x149A, "Philips SpeechMike Premium", record},
        {0x0911, 0x1496, "Philips SpeechMike III", record},
        {0x0911, 0x0C1C, "Philips SpeechMike III", record},
    };
  }();
  return table;
}

std::string HashDevicePath(std::string_view path) {
  std::uint64_t hash = 0xCBF29CE484222325ULL;
  for (const char c : path) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001B3ULL;
  }
  char text[20];
  std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(hash));
  return text;
}

HidDevices::HidDevices(NativeLog& log, HidBackend& backend, PostTask post)
    : log_(log), backend_(backend), post_(std::move(post)) {
  readers_[0] = std::make_unique<HIDDeviceReader>(
      ReaderIdentity{"Nuance PowerMic III", "PowerMic3", HidFamily::PowerMic3, 0x0554, 0x1001}, false);
  readers_[1] = std::make_unique<HIDDeviceReader>(
      ReaderIdentity{"Nuance PowerMic 4", "PowerMic4", HidFamily::PowerMic4, 0x0554, 0x0064}, true);
  readers_[2] = std::make_unique<HIDDeviceReader>(
      ReaderIdentity{"Philips SpeechMike", "SpeechMike", HidFamily::SpeechMike, 0x0911, 0}, true);
}

HidDevices::~HidDevices() {
  *alive_ = false;
  StopReaders();
}

void HidDevices::RegisterHIDDevices(const void* window) {
  const std::string rule(40, '=');
  log_.NativeLogPrintf("%s", rule.c_str());
  log_.NativeLogPrintf("[HID] RegisterHIDDevices called with hwnd=%p", window);
  log_.NativeLogPrintf("%s", rule.c_str());
  if (hid_registered_) {
    log_.NativeLogPrintf("[HID] Devices already registered");
    return;
  }
  log_.NativeLogPrintf("[HID] About to enumerate HID devices...");
  EnumerateHIDDevices();
  log_.NativeLogPrintf(
      "[HID] Raw Input has no form on this system: the registered usage pages of known microphones are read from "
      "hidraw");
  hid_registered_ = true;
  log_.NativeLogPrintf("[HID] HID device registration complete: %d usage pages registered",
                       static_cast<int>(kRawInputRegistrationList.size()));
  for (auto& reader : readers_) {
    if (!reader->devicePath.empty()) {
      log_.NativeLogPrintf("[HID] Starting %s direct reader...", reader->displayName.c_str());
      StartReader(*reader, reader->devicePath);
    } else {
      log_.NativeLogPrintf("[HID] %s not found, skipping reader", reader->displayName.c_str());
    }
  }
  updateRawInputReaders();
}

void HidDevices::EnumerateHIDDevices() {
  std::fputs("[HID] EnumerateHIDDevices starting...\n", stderr);
  enumerated_ = backend_.enumerate();
  std::fprintf(stderr, "[HID] numDevices = %zu\n", enumerated_.size());
  if (enumerated_.empty()) {
    log_.NativeLogPrintf("[HID] No raw input devices found");
    return;
  }
  const auto count = static_cast<unsigned>(enumerated_.size());
  log_.NativeLogPrintf("[HID] Listing ALL %u raw input devices (HID + Keyboard + Mouse):", count);
  log_.NativeLogPrintf("[HID] === Enumerating %u raw input devices ===", count);
  int hid_count = 0;
  int keyboard_count = 0;
  for (const HidInterfaceInfo& info : enumerated_) {
    const bool keyboard = isKeyboard(info);
    const bool mouse = isMouse(info);
    if (keyboard) {
      ++keyboard_count;
      log_.NativeLogPrintf("[KBD] Keyboard %d: VID=0x%04X PID=0x%04X UsagePage=0x%04X Usage=0x%04X", keyboard_count,
                           info.vendor_id, info.product_id, info.usage_page, info.usage);
      log_.NativeLogPrintf("[KBD]   Path: %s", info.path.c_str());
    } else if (!mouse) {
      ++hid_count;
      log_.NativeLogPrintf("[HID] Device %d: VID=0x%04X PID=0x%04X UsagePage=0x%04X Usage=0x%04X", hid_count,
                           info.vendor_id, info.product_id, info.usage_page, info.usage);
      log_.NativeLogPrintf("[HID]   Path: %s", info.path.c_str());
    }
    for (auto& reader_ptr : readers_) {
      HIDDeviceReader& reader = *reader_ptr;
      // A keyboard interface is known by its vendor alone.
      if (mouse || (keyboard ? info.vendor_id != reader.vendorId : !matches(reader, info))) continue;
      log_.NativeLogPrintf("[!!!] ^^^ This is a %s interface ^^^", reader.displayName.c_str());
      // Keyboard interfaces are never kept: the keys they send are the
      // system's.
      if (keyboard) continue;
      const bool vendor_specific = isVendorSpecific(info.usage_page);
      if (reader.devicePath.empty()) {
        log_.NativeLogPrintf("[%s] Saved device path (UsagePage=0x%04X, vendorSpecific=%d)", reader.tag.c_str(),
                             info.usage_page, vendor_specific ? 1 : 0);
      } else if (reader.preferVendorSpecific && vendor_specific) {
        log_.NativeLogPrintf("[%s] Replacing with vendor-specific interface (UsagePage=0x%04X)", reader.tag.c_str(),
                             info.usage_page);
      } else {
        continue;
      }
      reader.devicePath = info.path;
      reader.foundVendorId = info.vendor_id;
      reader.foundProductId = info.product_id;
      reader.devicePathHash = HashDevicePath(info.parent_path);
    }
  }
  log_.NativeLogPrintf("[HID] === Found %d HID devices, %d keyboards ===", hid_count, keyboard_count);
}

void HidDevices::StartReader(HIDDeviceReader& reader, const std::string& path) {
  if (reader.thread.joinable()) {
    log_.NativeLogPrintf("[%s] Reader already running", reader.tag.c_str());
    return;
  }
  reader.devicePath = path;
  reader.stopRequested = false;
  reader.decoder.setFound(reader.foundVendorId, reader.foundProductId, reader.devicePathHash);
  try {
    reader.thread = std::thread([this, &reader] { HIDDeviceReaderThread(reader); });
  } catch (const std::system_error& error) {
    // Out of threads: the microphone stays unread until the next device
    // change.
    log_.NativeLogPrintf("[%s] Reader thread could not be created: %s", reader.tag.c_str(), error.what());
    return;
  }
  log_.NativeLogPrintf("[%s] Reader thread launched", reader.tag.c_str());
}

void HidDevices::StopReader(HIDDeviceReader& reader) {
  if (!reader.thread.joinable()) return;
  log_.NativeLogPrintf("[%s] Stopping reader...", reader.tag.c_str());
  reader.stopRequested = true;
  // The read returns within its timeout; no cancel is needed.
  reader.thread.join();
  log_.NativeLogPrintf("[%s] Reader stopped", reader.tag.c_str());
}

void HidDevices::ResetReader(HIDDeviceReader& reader) {
  StopReader(reader);
  reader.devicePath.clear();
  reader.foundVendorId = 0;
  reader.foundProductId = 0;
  reader.devicePathHash.clear();
  // A thread that never ran left no button held; the state is cleared.
  reader.decoder.end();
}

void HidDevices::RestartHIDReaders() {
  for (auto& reader : readers_) ResetReader(*reader);
  EnumerateHIDDevices();
  for (auto& reader : readers_) {
    if (!reader->devicePath.empty()) {
      log_.NativeLogPrintf("[DeviceChange] %s found \u2014 starting reader", reader->displayName.c_str());
      StartReader(*reader, reader->devicePath);
    } else {
      log_.NativeLogPrintf("[DeviceChange] %s not present", reader->displayName.c_str());
    }
  }
  if (hid_registered_) updateRawInputReaders();
}

void HidDevices::StopReaders() {
  for (auto& reader : readers_) StopReader(*reader);
  for (auto& raw : raw_readers_) stopRawReader(*raw);
  raw_readers_.clear();
}

void HidDevices::readInterface(const std::string& tag, const std::string& path, std::atomic<bool>& stop,
                               const std::function<void(const std::uint8_t*, std::size_t)>& on_report) {
  const char* name = tag.c_str();
  log_.NativeLogPrintf("[%s] Reader thread started", name);
  if (path.empty()) {
    log_.NativeLogPrintf("[%s] No device path set, exiting", name);
    return;
  }
  HidOpenResult opened = backend_.open(path);
  if (!opened.source) {
    log_.NativeLogPrintf("[%s] Failed to open device: error=%lu%s", name, static_cast<unsigned long>(opened.error),
                         openErrorSuffix(opened.error));
    return;
  }
  if (opened.descriptor_unreadable) {
    log_.NativeLogPrintf("[%s] Report descriptor unreadable; reports taken as without report id", name);
  }
  log_.NativeLogPrintf("[%s] Device opened, starting read loop", name);
  Report buffer{};
  while (!stop.load()) {
    errno = 0;
    const int n = opened.source->read(buffer.data(), buffer.size(), kReadTimeout);
    if (n < 0) {
      log_.NativeLogPrintf("[%s] ReadFile failed: error=%lu", name, static_cast<unsigned long>(errno));
      break;
    }
    if (n == 0) continue;
    on_report(buffer.data(), std::min(static_cast<std::size_t>(n), buffer.size()));
  }
  log_.NativeLogPrintf("[%s] Reader thread exiting", name);
}

void HidDevices::HIDDeviceReaderThread(HIDDeviceReader& reader) {
  readInterface(reader.tag, reader.devicePath, reader.stopRequested,
                [&](const std::uint8_t* report, std::size_t n) { postEvents(reader.decoder.process(report, n, log_)); });
  // An unplugged or stopped microphone whose button was down: without the
  // release the app would keep it held.
  postEvents(reader.decoder.end());
}

void HidDevices::postEvents(std::vector<HidButtonEvent> events) {
  for (HidButtonEvent& event : events) {
    post_([this, alive = alive_, event = std::move(event)] {
      if (*alive) NotifyHIDButtonEvent(event, "direct_reader");
    });
  }
}

void HidDevices::NotifyHIDButtonEvent(const HidButtonEvent& e, const char* source) {
  if (channel_ == nullptr) {
    log_.NativeLogPrintf("[HID] onHIDButtonEvent %s dropped: channel not initialized", e.hidEventId.c_str());
    return;
  }
  log_.NativeLogPrintf(
      "[HID] Notifying Skein onHIDButtonEvent: action=%s, pressed=%d, device=%s, button=%s, source=%s, "
      "hidEventId=%s, vid=0x%04X, pid=0x%04X, pathHash=%s, sig=%s, nativeHint=%s",
      e.action.c_str(), e.pressed ? 1 : 0, e.deviceName.c_str(), e.buttonName.c_str(), source, e.hidEventId.c_str(),
      static_cast<unsigned>(e.vendorId), static_cast<unsigned>(e.productId), e.devicePathHash.c_str(),
      e.reportSignature.c_str(), e.nativeHint.c_str());
  channel_->send("onHIDButtonEvent", uiruntime::ChannelMap{
                                         {"action", e.action},
                                         {"pressed", e.pressed},
                                         {"deviceName", e.deviceName},
                                         {"buttonName", e.buttonName},
                                         {"source", std::string(source)},
                                         {"vendorId", e.vendorId},
                                         {"productId", e.productId},
                                         {"devicePathHash", e.devicePathHash},
                                         {"reportSignature", e.reportSignature},
                                         {"nativeHint", e.nativeHint},
                                         {"hidEventId", e.hidEventId},
                                     });
}

void HidDevices::HandleRawInputHidReport(const RawHidReport& report) {
  const std::string hash = HashDevicePath(report.parentPath);
  const std::size_t n = report.bytes.size();
  const std::string hex = ReportHexText(report.bytes.data(), n, kHidReportSize);
  const std::string signature = hex.substr(0, kRawSignatureLimit);
  log_.NativeLogPrintf("[HID] Device VID=0x%04X PID=0x%04X, Report[%lu]: %s", report.vendorId, report.productId,
                       static_cast<unsigned long>(n), hex.c_str());
  const KnownHidDevice* device = knownDevice(report.vendorId, report.productId);
  if (device == nullptr) {
    log_.NativeLogPrintf("[HID] Unknown device - add mapping for VID=0x%04X PID=0x%04X to enable", report.vendorId,
                         report.productId);
    return;
  }
  raw_input_ids_[report.devicePath] = {report.vendorId, report.productId};
  for (const HidButtonMapping& mapping : device->buttons) {
    if (mapping.byteIndex >= n) continue;
    const bool pressed = (report.bytes[mapping.byteIndex] & mapping.mask) != 0;
    char key[24];
    std::snprintf(key, sizeof key, "%04X:%04X:%d:%02X", report.vendorId, report.productId, mapping.byteIndex,
                  mapping.mask);
    bool& previous = raw_input_states_[key];
    if (pressed == previous) continue;
    previous = pressed;
    if (mapping.action == HidActionKind::ignored) continue;
    HidButtonEvent event{HidActionKindName(static_cast<int>(mapping.action)),
                         pressed,
                         device->name,
                         mapping.buttonName,
                         signature,
                         "",
                         hash,
                         report.vendorId,
                         report.productId,
                         NextHidEventId()};
    NotifyHIDButtonEvent(event, "raw_input");
  }
}

void HidDevices::RawInputDeviceRemoved(const std::string& path, const std::string& parent_path) {
  const auto found = raw_input_ids_.find(path);
  if (found == raw_input_ids_.end()) return;
  const auto [vendor, product] = found->second;
  raw_input_ids_.erase(found);
  const KnownHidDevice* device = knownDevice(vendor, product);
  if (device == nullptr) return;
  // A button held while its microphone goes would otherwise stay down for
  // the app (a press-and-hold dictation running on) until the microphone
  // comes back.
  for (const HidButtonMapping& mapping : device->buttons) {
    char key[24];
    std::snprintf(key, sizeof key, "%04X:%04X:%d:%02X", vendor, product, mapping.byteIndex, mapping.mask);
    const auto state = raw_input_states_.find(key);
    if (state == raw_input_states_.end() || !state->second) continue;
    state->second = false;
    if (mapping.action == HidActionKind::ignored) continue;
    HidButtonEvent event{HidActionKindName(static_cast<int>(mapping.action)),
                         false,
                         device->name,
                         mapping.buttonName,
                         "",
                         "",
                         HashDevicePath(parent_path),
                         static_cast<std::int32_t>(vendor),
                         static_cast<std::int32_t>(product),
                         NextHidEventId()};
    NotifyHIDButtonEvent(event, "raw_input");
  }
}

void HidDevices::updateRawInputReaders() {
  const auto held = [&](const std::string& path) {
    return std::any_of(readers_.begin(), readers_.end(),
                       [&](const auto& reader) { return reader->thread.joinable() && reader->devicePath == path; });
  };
  std::vector<HidInterfaceInfo> wanted;
  for (const HidInterfaceInfo& info : enumerated_) {
    if (isKeyboard(info) || isMouse(info) || knownDevice(info.vendor_id, info.product_id) == nullptr) continue;
    if (!registered(info) || held(info.path)) continue;
    const bool listed = std::any_of(wanted.begin(), wanted.end(),
                                    [&](const HidInterfaceInfo& other) { return other.path == info.path; });
    if (!listed) wanted.push_back(info);
  }
  // Readers of interfaces no longer wanted stop; their devices' states go.
  for (auto it = raw_readers_.begin(); it != raw_readers_.end();) {
    const bool keep = std::any_of(wanted.begin(), wanted.end(),
                                  [&](const HidInterfaceInfo& info) { return info.path == (*it)->info.path; });
    if (keep) {
      ++it;
      continue;
    }
    stopRawReader(**it);
    it = raw_readers_.erase(it);
  }
  for (const HidInterfaceInfo& info : wanted) {
    const bool running = std::any_of(raw_readers_.begin(), raw_readers_.end(),
                                     [&](const auto& raw) { return raw->info.path == info.path; });
    if (running) continue;
    auto raw = std::make_unique<RawReader>();
    raw->info = info;
    RawReader* reader = raw.get();
    reader->thread = std::thread([this, reader] {
      const HidInterfaceInfo info = reader->info;
      readInterface("WM_INPUT", info.path, reader->stopRequested, [&](const std::uint8_t* bytes, std::size_t n) {
        RawHidReport report{info.path, info.parent_path, info.vendor_id, info.product_id,
                            std::vector<std::uint8_t>(bytes, bytes + n)};
        post_([this, alive = alive_, report = std::move(report)] {
          if (*alive) HandleRawInputHidReport(report);
        });
      });
      post_([this, alive = alive_, path = info.path, parent = info.parent_path] {
        if (*alive) RawInputDeviceRemoved(path, parent);
      });
    });
    log_.NativeLogPrintf("[WM_INPUT] Reading %s (UsagePage=0x%04X Usage=0x%04X)", info.path.c_str(), info.usage_page,
                         info.usage);
    raw_readers_.push_back(std::move(raw));
  }
}

void HidDevices::stopRawReader(RawReader& reader) {
  if (!reader.thread.joinable()) return;
  reader.stopRequested = true;
  reader.thread.join();
}

}  // namespace runner::input::hid
