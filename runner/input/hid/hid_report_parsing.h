#pragma once
// The direct readers' decoding of one microphone family's input reports:
// which button a report holds down, what else changed in it (the native
// hint) and, for the PowerMic 4, whether it can be a button frame at all.
// Reports are normalised (byte 0 the report id); a byte at index n or beyond
// is absent.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "runner/input/hid/hid_backend.h"

namespace runner {
class NativeLog;
}

namespace runner::input::hid {

using Report = std::array<std::uint8_t, kHidReportSize>;

struct HidButtonInfo {
  const char* action;
  const char* buttonName;
};

enum class HidFrameClass : int {
  button_frame = 0,
  too_short = 1,
  telephony_latched = 2,
  vendor_status_frame = 3,
  implausible_button_bits = 4,
};

const char* HidFrameClassName(HidFrameClass frame_class);
bool IsSuppressedFrame(HidFrameClass frame_class);
HidFrameClass ClassifyPowerMic4Frame(const std::uint8_t* report, std::size_t n, std::uint8_t previous_byte1);

HidButtonInfo MapPowerMic3Buttons(const std::uint8_t* report, std::size_t n);
HidButtonInfo MapPowerMic4Buttons(const std::uint8_t* report, std::size_t n);
HidButtonInfo MapSpeechMikeButtons(const std::uint8_t* report, std::size_t n);
bool PowerMic3IsPressed(const std::uint8_t* report, std::size_t n);
bool PowerMic4IsPressed(const std::uint8_t* report, std::size_t n);
bool SpeechMikeIsPressed(const std::uint8_t* report, std::size_t n);

enum class HidFamily { PowerMic3, PowerMic4, SpeechMike };

// "button_only", "telephony_state_active", ... for a report against the
// last one.
std::string NativeHint(HidFamily family, const std::uint8_t* report, std::size_t n, const Report& last);

// A button event as the reader hands it to the GUI thread.
struct HidButtonEvent {
  std::string action;
  bool pressed = false;
  std::string deviceName;
  std::string buttonName;
  std::string reportSignature;
  std::string nativeHint;
  std::string devicePathHash;
  std::int32_t vendorId = 0;
  std::int32_t productId = 0;
  std::string hidEventId;
};

// One reader's identity, as the decoder needs it.
struct ReaderIdentity {
  std::string displayName;
  std::string tag;
  HidFamily family;
  std::uint16_t vendorId;
  std::uint16_t productId;
};

// The first min(n, max_bytes) bytes as "%02X " each.
std::string ReportHexText(const std::uint8_t* report, std::size_t n, std::size_t max_bytes);

// "hid_<n>", the process's next event id (any thread).
std::string NextHidEventId();

// The decoder of one reader: lastReport is its whole state. Used by the
// reader's thread alone while it runs.
class ReportDecoder {
 public:
  explicit ReportDecoder(ReaderIdentity identity) : identity_(std::move(identity)) {}

  // The ids and path hash of the chosen interface, for the events.
  void setFound(std::uint16_t vendor_id, std::uint16_t product_id, std::string path_hash);

  // One report of n bytes (n > 0): the events it makes, in order. A report
  // equal to the last one makes none and no log line. A change of held
  // button releases the first button before the second is pressed.
  std::vector<HidButtonEvent> process(const std::uint8_t* report, std::size_t n, NativeLog& log);

  // The reader ends: the release of a button still held (none otherwise);
  // the state is cleared either way.
  std::vector<HidButtonEvent> end();

  const Report& lastReport() const { return last_; }

 private:
  HidButtonInfo map(const std::uint8_t* report, std::size_t n) const;
  bool isPressed(const std::uint8_t* report, std::size_t n) const;
  HidButtonEvent event(const HidButtonInfo& info, bool pressed, std::string signature, std::string hint) const;

  ReaderIdentity identity_;
  std::uint16_t found_vendor_ = 0;
  std::uint16_t found_product_ = 0;
  std::string path_hash_;
  Report last_{};
  // Bytes of the last report taken as state.
  std::size_t last_n_ = 0;
};

}  // namespace runner::input::hid
