/*
 * Turns normalised microphone reports into button events by comparing each report with the state
 * kept from earlier ones. ReportDecoder::process logs the difference, drops PowerMic 4 frames that
 * cannot be button frames, then looks up the pressed button in the family's table of bit masks and
 * makes the presses and releases. A suppressed frame still updates the kept state, except for its
 * two button bytes. ReportDecoder::end releases what is still held and clears the state. The event
 * counter serves the whole process; the kept report belongs to one decoder.
 */
#include "runner/input/hid/hid_report_parsing.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdio>
#include <cstring>

#include "runner/log/native_log.h"

namespace runner::input::hid {

namespace {

// Stands for "no row matched" or "report too short", so that callers get non-null strings in those
// cases too.
constexpr HidButtonInfo kUnknown{"unknown", "Unknown"};
constexpr std::size_t kHexBytes = 32;
constexpr std::size_t kChangesLimit = 510;
constexpr std::size_t kSignatureLimit = 240;

// An absent byte reads as 0, which no mask matches.
std::uint8_t byteAt(const std::uint8_t* report, std::size_t n, std::size_t i) { return i < n ? report[i] : 0; }

struct MapRow {
  // 0: the row tests byte a, 1: byte b.
  int which;
  std::uint8_t mask;
  HidButtonInfo info;
};

// The first matching row wins, so the table order is the priority when several bits are set: a =
// 0x06 in the PowerMic 3 table gives Record (0x04), not PreviousField (0x02).
template <std::size_t N>
HidButtonInfo firstRow(const MapRow (&rows)[N], std::uint8_t a, std::uint8_t b) {
  for (const MapRow& row : rows) {
    if (((row.which == 0 ? a : b) & row.mask) != 0) return row.info;
  }
  return kUnknown;
}

// Byte a is report byte 2 and byte b is report byte 3.
constexpr MapRow kPowerMic3Rows[] = {
    {0, 0x04, {"pressHold", "Record"}},          {0, 0x40, {"pressHold", "StartStop"}},
    {1, 0x01, {"acceptDefaults", "Checkmark"}},  {0, 0x02, {"previousField", "PreviousField"}},
    {0, 0x08, {"nextField", "NextField"}},       {0, 0x01, {"noAction", "TransferText"}},
    {0, 0x10, {"noAction", "Rewind"}},           {0, 0x20, {"noAction", "FastForward"}},
    {0, 0x80, {"undoEdit", "CustomLeft"}},       {1, 0x02, {"contextualEdit", "BottomRightCustom"}},
};

// Byte a is report byte 9 and byte b is report byte 8. The bits without a row (0xC1 of byte 8,
// 0x02 of byte 9) are the ones ClassifyPowerMic4Frame refuses, so a new row for one of them needs
// a change there too.
constexpr MapRow kPowerMic4Rows[] = {
    {0, 0x01, {"pressHold", "Record"}},        {0, 0x08, {"nextField", "NextField"}},
    {0, 0x10, {"previousField", "PreviousField"}}, {0, 0x04, {"start", "StartStop"}},
    {0, 0x80, {"noAction", "Checkmark"}},      {0, 0x20, {"noAction", "Rewind"}},
    {0, 0x40, {"noAction", "FastForward"}},    {1, 0x08, {"contextualEdit", "ButtonC"}},
    {1, 0x02, {"undoEdit", "ButtonA"}},        {1, 0x04, {"noAction", "Button_b8_04"}},
    {1, 0x10, {"noAction", "Button_b8_10"}},   {1, 0x20, {"noAction", "Button_b8_20"}},
};

// Byte a is report byte 9 and byte b is report byte 8. Bits 0xC1 of byte 8 have no row; set alone,
// they still count as pressed and map to the unknown button.
constexpr MapRow kSpeechMikeRows[] = {
    {0, 0x01, {"pressHold", "Record"}},        {0, 0x04, {"pressHold", "RecordAlt"}},
    {0, 0x10, {"previousField", "PreviousField"}}, {0, 0x08, {"nextField", "NextField"}},
    {1, 0x08, {"contextualEdit", "F3"}},       {1, 0x02, {"undoEdit", "F1"}},
    {1, 0x04, {"noAction", "F2"}},             {1, 0x10, {"noAction", "F4"}},
    {1, 0x20, {"noAction", "PromptEdit"}},     {0, 0x02, {"noAction", "Button_B9_02"}},
    {0, 0x20, {"noAction", "Button_B9_20"}},   {0, 0x40, {"noAction", "Button_B9_40"}},
    {0, 0x80, {"noAction", "CommandBack"}},
};

std::string hexText(const std::uint8_t* report, std::size_t n) { return ReportHexText(report, n, kHexBytes); }

std::string changeText(const std::uint8_t* report, std::size_t n, const Report& last) {
  std::string text;
  char entry[40];
  // The limit is tested before an entry is added, so the last entry can run past it and is cut
  // after the loop.
  for (std::size_t i = 0; i < std::min(n, kHidReportSize) && text.size() < kChangesLimit; ++i) {
    if (report[i] == last[i]) continue;
    std::snprintf(entry, sizeof entry, "[byte%lu: 0x%02X->0x%02X] ", static_cast<unsigned long>(i), last[i],
                  report[i]);
    text += entry;
  }
  if (text.size() > kChangesLimit) text.resize(kChangesLimit);
  return text;
}

std::atomic<std::uint64_t> g_hid_event_counter{0};

}  // namespace

const char* HidFrameClassName(HidFrameClass frame_class) {
  switch (frame_class) {
    case HidFrameClass::button_frame: return "button_frame";
    case HidFrameClass::too_short: return "too_short";
    case HidFrameClass::telephony_latched: return "telephony_latched";
    case HidFrameClass::vendor_status_frame: return "vendor_status_frame";
    case HidFrameClass::implausible_button_bits: return "implausible_button_bits";
  }
  return "unknown";
}

bool IsSuppressedFrame(HidFrameClass frame_class) { return frame_class != HidFrameClass::button_frame; }

// The length test comes first because the later ones read up to byte 9.
HidFrameClass ClassifyPowerMic4Frame(const std::uint8_t* report, std::size_t n, std::uint8_t previous_byte1) {
  if (report == nullptr || n < 10) return HidFrameClass::too_short;
  // The first frame after byte 1 leaves 0x9E is held back as well: of frames with byte 1 at 0x9E,
  // 0x80, 0x80, only the third can pass. This relies on process storing byte 1 of suppressed
  // frames.
  if (report[1] == 0x9E || previous_byte1 == 0x9E) return HidFrameClass::telephony_latched;
  if (report[1] != 0x80) return HidFrameClass::vendor_status_frame;
  if ((report[8] & 0xC1) != 0 || (report[9] & 0x02) != 0) return HidFrameClass::implausible_button_bits;
  // At most two buttons may be down across both bytes: byte 8 = 0x02 with byte 9 = 0x09 makes
  // three bits and is refused.
  if (std::popcount(report[8]) + std::popcount(report[9]) > 2) return HidFrameClass::implausible_button_bits;
  return HidFrameClass::button_frame;
}

HidButtonInfo MapPowerMic3Buttons(const std::uint8_t* report, std::size_t n) {
  return firstRow(kPowerMic3Rows, byteAt(report, n, 2), byteAt(report, n, 3));
}

HidButtonInfo MapPowerMic4Buttons(const std::uint8_t* report, std::size_t n) {
  if (n < 10) return kUnknown;
  return firstRow(kPowerMic4Rows, report[9], report[8]);
}

HidButtonInfo MapSpeechMikeButtons(const std::uint8_t* report, std::size_t n) {
  if (n < 10) return kUnknown;
  return firstRow(kSpeechMikeRows, report[9], report[8]);
}

// Byte 3 may be absent; a report of three bytes is judged by byte 2 alone.
bool PowerMic3IsPressed(const std::uint8_t* report, std::size_t n) {
  return n > 2 && (report[2] != 0 || (n > 3 && report[3] != 0));
}

bool PowerMic4IsPressed(const std::uint8_t* report, std::size_t n) {
  return n >= 10 && (report[9] != 0 || report[8] != 0);
}

bool SpeechMikeIsPressed(const std::uint8_t* report, std::size_t n) {
  return n >= 10 && (report[8] != 0 || report[9] != 0);
}

// Compares the report with the last one, so it must run before the new report is stored. The tests
// go from the most specific to the least, and 0x9E in byte 1 overrides them all.
std::string NativeHint(HidFamily family, const std::uint8_t* report, std::size_t n, const Report& last) {
  const auto differs = [&](std::size_t i) { return i < n && i < kHidReportSize && report[i] != last[i]; };
  const bool pm3 = family == HidFamily::PowerMic3;
  const bool button = pm3 ? (differs(2) || differs(3)) : (differs(8) || differs(9));
  const bool telephony = differs(1);
  // For families other than the PowerMic 4 this equals the telephony test, which is made first, so
  // the aux hints come from bytes 2 and 4 of a PowerMic 4.
  const bool aux = family == HidFamily::PowerMic4 ? (differs(1) || differs(2) || differs(4)) : differs(1);
  if (n > 1 && report[1] == 0x9E) return button ? "button_while_telephony_active" : "telephony_state_active";
  if (button && telephony) return "button_plus_telephony_byte_change";
  if (button && aux) return "button_plus_aux_state_change";
  if (button) return "button_only";
  if (telephony) return "telephony_byte_change_only";
  if (aux) return "aux_state_change_only";
  return "unclassified";
}

std::string ReportHexText(const std::uint8_t* report, std::size_t n, std::size_t max_bytes) {
  std::string text;
  // Two digits, a space and the terminator fill this exactly.
  char byte[4];
  for (std::size_t i = 0; i < std::min(n, max_bytes); ++i) {
    std::snprintf(byte, sizeof byte, "%02X ", report[i]);
    text += byte;
  }
  return text;
}

std::string NextHidEventId() {
  // fetch_add returns the value before the addition, so the first id is hid_1, and threads calling
  // at once get different ids.
  const std::uint64_t id = g_hid_event_counter.fetch_add(1) + 1;
  return "hid_" + std::to_string(id);
}

void ReportDecoder::setFound(std::uint16_t vendor_id, std::uint16_t product_id, std::string path_hash) {
  found_vendor_ = vendor_id;
  found_product_ = product_id;
  path_hash_ = std::move(path_hash);
}

HidButtonInfo ReportDecoder::map(const std::uint8_t* report, std::size_t n) const {
  switch (identity_.family) {
    case HidFamily::PowerMic3: return MapPowerMic3Buttons(report, n);
    case HidFamily::PowerMic4: return MapPowerMic4Buttons(report, n);
    case HidFamily::SpeechMike: return MapSpeechMikeButtons(report, n);
  }
  return kUnknown;
}

bool ReportDecoder::isPressed(const std::uint8_t* report, std::size_t n) const {
  switch (identity_.family) {
    case HidFamily::PowerMic3: return PowerMic3IsPressed(report, n);
    case HidFamily::PowerMic4: return PowerMic4IsPressed(report, n);
    case HidFamily::SpeechMike: return SpeechMikeIsPressed(report, n);
  }
  return false;
}

// Draws a new event id at each call, so a change of button gives two events with two ids.
HidButtonEvent ReportDecoder::event(const HidButtonInfo& info, bool pressed, std::string signature,
                                    std::string hint) const {
  HidButtonEvent event;
  event.action = info.action;
  event.pressed = pressed;
  event.deviceName = identity_.displayName;
  event.buttonName = info.buttonName;
  event.reportSignature = std::move(signature);
  event.nativeHint = std::move(hint);
  event.devicePathHash = path_hash_;
  // An id of 0 counts as not found, as before setFound, and the identity's own id is used.
  event.vendorId = found_vendor_ != 0 ? found_vendor_ : identity_.vendorId;
  event.productId = found_product_ != 0 ? found_product_ : identity_.productId;
  event.hidEventId = NextHidEventId();
  return event;
}

std::vector<HidButtonEvent> ReportDecoder::process(const std::uint8_t* report, std::size_t n, NativeLog& log) {
  // The cap keeps every copy into last_ within its bounds.
  n = std::min(n, kHidReportSize);
  // Only the first n bytes are compared. The state starts zeroed, so a first report of zeros makes
  // no event.
  if (n == 0 || std::memcmp(report, last_.data(), n) == 0) return {};
  const char* tag = identity_.tag.c_str();
  const std::string hex = hexText(report, n);
  const std::string changes = changeText(report, n, last_);
  log.NativeLogPrintf("[%s] Report[%lu]: %s", tag, static_cast<unsigned long>(n), hex.c_str());
  log.NativeLogPrintf("[%s] Changes: %s", tag, changes.c_str());

  if (identity_.family == HidFamily::PowerMic4) {
    // last_[1] must still be the previous frame's byte here.
    const HidFrameClass frame_class = ClassifyPowerMic4Frame(report, n, last_[1]);
    if (IsSuppressedFrame(frame_class)) {
      log.NativeLogPrintf("[%s] Frame suppressed (%s): byte1=0x%02X->0x%02X byte8=0x%02X->0x%02X byte9=0x%02X->0x%02X",
                          tag, HidFrameClassName(frame_class), last_[1], byteAt(report, n, 1), last_[8],
                          byteAt(report, n, 8), last_[9], byteAt(report, n, 9));
      // The button bytes keep their last accepted values, so a held button stays held through
      // suppressed frames. With Record down (byte 9 = 0x01), a telephony frame with byte 9 = 0
      // makes no release; the next accepted frame with 0 there does.
      const std::uint8_t old8 = last_[8];
      const std::uint8_t old9 = last_[9];
      std::memcpy(last_.data(), report, n);
      if (n > 8) last_[8] = old8;
      if (n > 9) last_[9] = old9;
      last_n_ = n;
      return {};
    }
  }

  const bool pressed = isPressed(report, n);
  // The old state is judged at the new report's length, so a SpeechMike report under 10 bytes
  // reads as not pressed on both sides and makes no event.
  const bool was_pressed = isPressed(last_.data(), n);
  const HidButtonInfo previous = map(last_.data(), n);
  // A release report has no button bits left, so the button's name comes from the last report.
  const HidButtonInfo info = pressed ? map(report, n) : previous;
  std::string hint = NativeHint(identity_.family, report, n, last_);
  // Compares the winning rows, not the bits. On a PowerMic 3, byte 2 going from 0x04 to 0x06 is
  // still Record and is ignored; from 0x04 to 0x02 it releases Record and presses PreviousField.
  const bool changed_button = pressed && was_pressed && std::strcmp(info.buttonName, previous.buttonName) != 0;
  // Stored after the old button and the hint were taken from last_, and before the early return,
  // so that an ignored change is not reported again.
  std::memcpy(last_.data(), report, n);
  last_n_ = n;
  if (pressed == was_pressed && !changed_button) {
    log.NativeLogPrintf("[%s] Non-button report change ignored (hint=%s pressed=%d button=%s)", tag, hint.c_str(),
                        pressed ? 1 : 0, info.buttonName);
    return {};
  }

  std::string signature = "raw=" + hex;
  if (!changes.empty()) signature += " | " + changes;
  // The hex part takes at most 100 characters ("raw=" and 32 bytes of three each), which leaves at
  // least 140 for the changes.
  if (signature.size() > kSignatureLimit) signature.resize(kSignatureLimit);
  std::vector<HidButtonEvent> events;
  // The button held before is let go first: without its release the app
  // would hold it down for good.
  if (changed_button) events.push_back(event(previous, false, signature, hint));
  events.push_back(event(info, pressed, signature, hint));
  for (const HidButtonEvent& e : events) {
    log.NativeLogPrintf("[%s] Button: action=%s pressed=%d button=%s", tag, e.action.c_str(), e.pressed ? 1 : 0,
                        e.buttonName.c_str());
    log.NativeLogPrintf("[%s] Event hint=%s", tag, e.nativeHint.c_str());
  }
  return events;
}

std::vector<HidButtonEvent> ReportDecoder::end() {
  std::vector<HidButtonEvent> events;
  // Uses the length stored with the last report. After the clearing below, a second call finds
  // nothing held and returns no event.
  if (isPressed(last_.data(), last_n_)) {
    events.push_back(event(map(last_.data(), last_n_), false, "raw=" + hexText(last_.data(), last_n_), "reader_ended"));
  }
  last_.fill(0);
  last_n_ = 0;
  return events;
}

}  // namespace runner::input::hid
