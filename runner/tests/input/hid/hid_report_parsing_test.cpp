#include "runner/input/hid/hid_report_parsing.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runner/input/hid/hid_backend.h"
#include "runner/tests/fakes/captured_log.h"

namespace {

using namespace runner::input::hid;
using runner::testing::CapturedLog;

// A PowerMic 4 button frame: byte 1 0x80, buttons in bytes 8 and 9.
std::vector<std::uint8_t> pm4(int b8, int b9, int b1 = 0x80) { return {0x00, static_cast<std::uint8_t>(b1), 0, 0, 0, 0, 0, 0, static_cast<std::uint8_t>(b8), static_cast<std::uint8_t>(b9)}; }
// A SpeechMike frame of ten bytes.
std::vector<std::uint8_t> sm(int b8, int b9) { return {0x00, 0, 0, 0, 0, 0, 0, 0, static_cast<std::uint8_t>(b8), static_cast<std::uint8_t>(b9)}; }
// A PowerMic III frame: buttons in bytes 2 and 3.
std::vector<std::uint8_t> pm3(int b2, int b3) { return {0x00, 0, static_cast<std::uint8_t>(b2), static_cast<std::uint8_t>(b3)}; }

struct MapCase {
  HidFamily family;
  std::vector<std::uint8_t> report;
  const char* action;
  const char* button;
};

HidButtonInfo mapOf(HidFamily family, const std::vector<std::uint8_t>& r) {
  switch (family) {
    case HidFamily::PowerMic3: return MapPowerMic3Buttons(r.data(), r.size());
    case HidFamily::PowerMic4: return MapPowerMic4Buttons(r.data(), r.size());
    case HidFamily::SpeechMike: return MapSpeechMikeButtons(r.data(), r.size());
  }
  return {"", ""};
}

bool pressedOf(HidFamily family, const std::vector<std::uint8_t>& r) {
  switch (family) {
    case HidFamily::PowerMic3: return PowerMic3IsPressed(r.data(), r.size());
    case HidFamily::PowerMic4: return PowerMic4IsPressed(r.data(), r.size());
    case HidFamily::SpeechMike: return SpeechMikeIsPressed(r.data(), r.size());
  }
  return false;
}

// One row per bit of each family's map, the rows' precedence, and short
// reports.
TEST(HidButtonMaps, EachBitNamesItsButtonAndCountsAsPressed) {
  using F = HidFamily;
  const std::vector<MapCase> cases = {
      {F::PowerMic3, pm3(0x04, 0), "pressHold", "Record"},
      {F::PowerMic3, pm3(0x40, 0), "pressHold", "StartStop"},
      {F::PowerMic3, pm3(0, 0x01), "acceptDefaults", "Checkmark"},
      {F::PowerMic3, pm3(0x02, 0), "previousField", "PreviousField"},
      {F::PowerMic3, pm3(0x08, 0), "nextField", "NextField"},
      {F::PowerMic3, pm3(0x01, 0), "noAction", "TransferText"},
      {F::PowerMic3, pm3(0x10, 0), "noAction", "Rewind"},
      {F::PowerMic3, pm3(0x20, 0), "noAction", "FastForward"},
      {F::PowerMic3, pm3(0x80, 0), "undoEdit", "CustomLeft"},
      {F::PowerMic3, pm3(0, 0x02), "contextualEdit", "BottomRightCustom"},
      {F::PowerMic3, pm3(0, 0x04), "unknown", "Unknown"},
      {F::PowerMic3, {0x00, 0x00, 0x04}, "pressHold", "Record"},
      {F::PowerMic3, pm3(0x44, 0), "pressHold", "Record"},
      {F::PowerMic4, pm4(0, 0x01), "pressHold", "Record"},
      {F::PowerMic4, pm4(0, 0x08), "nextField", "NextField"},
      {F::PowerMic4, pm4(0, 0x10), "previousField", "PreviousField"},
      {F::PowerMic4, pm4(0, 0x04), "start", "StartStop"},
      {F::PowerMic4, pm4(0, 0x80), "noAction", "Checkmark"},
      {F::PowerMic4, pm4(0, 0x20), "noAction", "Rewind"},
      {F::PowerMic4, pm4(0, 0x40), "noAction", "FastForward"},
      {F::PowerMic4, pm4(0x08, 0), "contextualEdit", "ButtonC"},
      {F::PowerMic4, pm4(0x02, 0), "undoEdit", "ButtonA"},
      {F::PowerMic4, pm4(0x04, 0), "noAction", "Button_b8_04"},
      {F::PowerMic4, pm4(0x10, 0), "noAction", "Button_b8_10"},
      {F::PowerMic4, pm4(0x20, 0), "noAction", "Button_b8_20"},
      {F::PowerMic4, pm4(0x01, 0), "unknown", "Unknown"},
      {F::PowerMic4, pm4(0x08, 0x01), "pressHold", "Record"},
      {F::SpeechMike, sm(0, 0x01), "pressHold", "Record"},
      {F::SpeechMike, sm(0, 0x04), "pressHold", "RecordAlt"},
      {F::SpeechMike, sm(0, 0x10), "previousField", "PreviousField"},
      {F::SpeechMike, sm(0, 0x08), "nextField", "NextField"},
      {F::SpeechMike, sm(0x08, 0), "contextualEdit", "F3"},
      {F::SpeechMike, sm(0x02, 0), "undoEdit", "F1"},
      {F::SpeechMike, sm(0x04, 0), "noAction", "F2"},
      {F::SpeechMike, sm(0x10, 0), "noAction", "F4"},
      {F::SpeechMike, sm(0x20, 0), "noAction", "PromptEdit"},
      {F::SpeechMike, sm(0, 0x02), "noAction", "Button_B9_02"},
      {F::SpeechMike, sm(0, 0x20), "noAction", "Button_B9_20"},
      {F::SpeechMike, sm(0, 0x40), "noAction", "Button_B9_40"},
      {F::SpeechMike, sm(0, 0x80), "noAction", "CommandBack"},
      {F::SpeechMike, sm(0x01, 0), "unknown", "Unknown"},
      {F::SpeechMike, sm(0x02, 0x01), "pressHold", "Record"},
  };
  for (const MapCase& c : cases) {
    SCOPED_TRACE(std::string(c.button) + " " + std::to_string(static_cast<int>(c.family)));
    const HidButtonInfo info = mapOf(c.family, c.report);
    EXPECT_STREQ(info.action, c.action);
    EXPECT_STREQ(info.buttonName, c.button);
    EXPECT_TRUE(pressedOf(c.family, c.report));
  }
  // Nine bytes hold no buttons of the ten-byte families.
  const std::vector<std::uint8_t> nine = {0, 0, 0, 0, 0, 0, 0, 0, 0x02};
  EXPECT_STREQ(MapSpeechMikeButtons(nine.data(), nine.size()).buttonName, "Unknown");
  EXPECT_FALSE(SpeechMikeIsPressed(nine.data(), nine.size()));
  EXPECT_FALSE(PowerMic4IsPressed(nine.data(), nine.size()));
  EXPECT_FALSE(PowerMic3IsPressed(nine.data(), 2));
}

TEST(HidFrameClassifier, DropsWhatCannotBeAButtonFrame) {
  struct Case {
    std::vector<std::uint8_t> report;
    std::uint8_t previous_byte1;
    HidFrameClass expected;
  };
  const std::vector<Case> cases = {
      {pm4(0, 0x01), 0x80, HidFrameClass::button_frame},
      {{0, 0x80, 0, 0, 0, 0, 0, 0, 0}, 0x80, HidFrameClass::too_short},
      {pm4(0, 0x01, 0x9E), 0x80, HidFrameClass::telephony_latched},
      {pm4(0, 0x01), 0x9E, HidFrameClass::telephony_latched},
      {pm4(0, 0x01, 0x81), 0x80, HidFrameClass::vendor_status_frame},
      {pm4(0x01, 0), 0x80, HidFrameClass::implausible_button_bits},
      {pm4(0x40, 0), 0x80, HidFrameClass::implausible_button_bits},
      {pm4(0, 0x02), 0x80, HidFrameClass::implausible_button_bits},
      {pm4(0x08, 0x09), 0x80, HidFrameClass::implausible_button_bits},
      {pm4(0x08, 0x01), 0x80, HidFrameClass::button_frame},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(HidFrameClassName(c.expected));
    EXPECT_EQ(ClassifyPowerMic4Frame(c.report.data(), c.report.size(), c.previous_byte1), c.expected);
  }
  EXPECT_EQ(ClassifyPowerMic4Frame(nullptr, 10, 0x80), HidFrameClass::too_short);
  EXPECT_STREQ(HidFrameClassName(static_cast<HidFrameClass>(7)), "unknown");
  EXPECT_FALSE(IsSuppressedFrame(HidFrameClass::button_frame));
  EXPECT_TRUE(IsSuppressedFrame(HidFrameClass::vendor_status_frame));
}

struct Seen {
  std::string action;
  bool pressed;
  std::string button;
  std::string hint;
  bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Seen& s) {
  return os << s.action << "/" << s.button << " pressed=" << s.pressed << " hint=" << s.hint;
}

ReaderIdentity identityOf(HidFamily family) {
  switch (family) {
    case HidFamily::PowerMic3: return {"Nuance PowerMic III", "PowerMic3", family, 0x0554, 0x1001};
    case HidFamily::PowerMic4: return {"Nuance PowerMic 4", "PowerMic4", family, 0x0554, 0x0064};
    case HidFamily::SpeechMike: return {"Philips SpeechMike", "SpeechMike", family, 0x0911, 0};
  }
  return {};
}

// Report sequences through one reader's decoder: the events each family
// sends, and what it holds back.
TEST(HidReportDecoder, ReportSequencesMakeTheirButtonEvents) {
  struct Case {
    const char* name;
    HidFamily family;
    std::vector<std::vector<std::uint8_t>> reports;
    std::vector<Seen> events;
    const char* logged;
  };
  using F = HidFamily;
  const std::vector<Case> cases = {
      {"PowerMic 4 first report counts the byte 1 change",
       F::PowerMic4,
       {pm4(0, 0x01), pm4(0, 0)},
       {{"pressHold", true, "Record", "button_plus_telephony_byte_change"},
        {"pressHold", false, "Record", "button_only"}},
       nullptr},
      {"PowerMic 4 after a status frame: button only",
       F::PowerMic4,
       {pm4(0, 0), pm4(0, 0x01), pm4(0, 0)},
       {{"pressHold", true, "Record", "button_only"}, {"pressHold", false, "Record", "button_only"}},
       nullptr},
      {"telephony is latched for two frames",
       F::PowerMic4,
       {pm4(0, 0), pm4(0, 0x01, 0x9E), pm4(0, 0x08), pm4(0, 0x10)},
       {{"previousField", true, "PreviousField", "button_only"}},
       "Frame suppressed (telephony_latched): byte1=0x9E->0x80 byte8=0x00->0x00 byte9=0x00->0x08"},
      {"implausible bits keep the button bytes",
       F::PowerMic4,
       {pm4(0, 0), pm4(0, 0x01), pm4(0x01, 0x01), pm4(0x08, 0x09), pm4(0, 0)},
       {{"pressHold", true, "Record", "button_only"}, {"pressHold", false, "Record", "button_only"}},
       "Frame suppressed (implausible_button_bits): byte1=0x80->0x80 byte8=0x00->0x01 byte9=0x01->0x01"},
      {"a nine-byte SpeechMike report holds no button",
       F::SpeechMike,
       {{0, 0, 0, 0, 0, 0, 0, 0, 0x02}},
       {},
       "Non-button report change ignored (hint=button_only pressed=0 button=Unknown)"},
      {"Record then F1: Record's release comes before F1's press",
       F::SpeechMike,
       {sm(0, 0x01), sm(0x02, 0x01), sm(0x02, 0), sm(0, 0)},
       {{"pressHold", true, "Record", "button_only"},
        {"pressHold", false, "Record", "button_only"},
        {"undoEdit", true, "F1", "button_only"},
        {"undoEdit", false, "F1", "button_only"}},
       "Non-button report change ignored (hint=button_only pressed=1 button=Record)"},
      {"an identical report makes nothing",
       F::PowerMic3,
       {pm3(0x04, 0), pm3(0x04, 0), pm3(0, 0)},
       {{"pressHold", true, "Record", "button_only"}, {"pressHold", false, "Record", "button_only"}},
       nullptr},
      {"the telephony state of a PowerMic III",
       F::PowerMic3,
       {{0, 0x9E, 0x08, 0}},
       {{"nextField", true, "NextField", "button_while_telephony_active"}},
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CapturedLog log;
    ReportDecoder decoder(identityOf(c.family));
    std::vector<Seen> seen;
    for (const auto& report : c.reports) {
      for (const HidButtonEvent& e : decoder.process(report.data(), report.size(), log.log())) {
        seen.push_back({e.action, e.pressed, e.buttonName, e.nativeHint});
      }
    }
    EXPECT_EQ(seen, c.events);
    if (c.logged != nullptr) {
      EXPECT_TRUE(log.contains(c.logged)) << c.logged;
    }
  }
}

TEST(HidReportDecoder, ASuppressedFrameKeepsTheOldButtonBytes) {
  CapturedLog log;
  ReportDecoder decoder(identityOf(HidFamily::PowerMic4));
  const auto held = pm4(0, 0x01);
  decoder.process(held.data(), held.size(), log.log());
  const auto implausible = pm4(0x01, 0x03);
  EXPECT_TRUE(decoder.process(implausible.data(), implausible.size(), log.log()).empty());
  EXPECT_EQ(decoder.lastReport()[8], 0x00);
  EXPECT_EQ(decoder.lastReport()[9], 0x01);
}

TEST(HidReportDecoder, AReaderThatEndsWithAButtonDownReleasesIt) {
  CapturedLog log;
  ReportDecoder decoder(identityOf(HidFamily::PowerMic4));
  decoder.setFound(0x0554, 0x0064, "abc");
  const auto held = pm4(0, 0x01);
  ASSERT_EQ(decoder.process(held.data(), held.size(), log.log()).size(), 1u);
  const std::vector<HidButtonEvent> ended = decoder.end();
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0].buttonName, "Record");
  EXPECT_FALSE(ended[0].pressed);
  EXPECT_EQ(ended[0].devicePathHash, "abc");
  EXPECT_EQ(decoder.lastReport(), Report{});
  // Nothing is held any more.
  EXPECT_TRUE(decoder.end().empty());
  // The next start compares with zero bytes again: the first press is sent.
  EXPECT_EQ(decoder.process(held.data(), held.size(), log.log()).size(), 1u);
}

TEST(HidReportDecoder, EventsCarryTheReadersIdsAndCutTexts) {
  CapturedLog log;
  ReportDecoder decoder(identityOf(HidFamily::SpeechMike));
  // Every one of 64 bytes changes: the change list is cut at 510 characters,
  // the signature at 240.
  std::vector<std::uint8_t> report(64, 0xAA);
  report[8] = 0;
  report[9] = 0x01;
  const auto events = decoder.process(report.data(), report.size(), log.log());
  ASSERT_EQ(events.size(), 1u);
  const HidButtonEvent& e = events[0];
  EXPECT_EQ(e.reportSignature.size(), 240u);
  EXPECT_EQ(e.reportSignature.rfind("raw=AA AA AA AA AA AA AA AA 00 01 ", 0), 0u);
  EXPECT_EQ(e.vendorId, 0x0911);
  EXPECT_EQ(e.productId, 0);
  EXPECT_EQ(e.deviceName, "Philips SpeechMike");
  EXPECT_EQ(e.hidEventId.rfind("hid_", 0), 0u);
  std::string changes;
  for (const std::string& line : log.lines()) {
    if (line.rfind("[SpeechMike] Changes: ", 0) == 0) changes = line.substr(22);
  }
  EXPECT_EQ(changes.size(), 510u);
  std::string hex;
  for (const std::string& line : log.lines()) {
    if (line.rfind("[SpeechMike] Report[64]: ", 0) == 0) hex = line.substr(25);
  }
  EXPECT_EQ(hex.size(), 96u);
}

TEST(HidEventIds, GrowByOneAndNeverRepeat) {
  const std::string first = NextHidEventId();
  const std::string second = NextHidEventId();
  EXPECT_EQ(std::stoull(second.substr(4)), std::stoull(first.substr(4)) + 1);
}

TEST(HidReportNormalisation, ByteZeroIsTheReportIdForBothDescriptorKinds) {
  // Usage page (vendor), usage, collection, report size 8, count 9, input,
  // end collection; the numbered one declares Report ID 2 as well.
  const std::vector<std::uint8_t> unnumbered = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x75,
                                                0x08, 0x95, 0x09, 0x81, 0x02, 0xC0};
  const std::vector<std::uint8_t> numbered = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x02,
                                              0x75, 0x08, 0x95, 0x09, 0x81, 0x02, 0xC0};
  EXPECT_FALSE(DescriptorDeclaresReportIds(unnumbered));
  EXPECT_TRUE(DescriptorDeclaresReportIds(numbered));
  // A truncated Report ID item is not one; a long item is stepped over.
  EXPECT_FALSE(DescriptorDeclaresReportIds(std::vector<std::uint8_t>{0x06, 0x00, 0xFF, 0x85}));
  EXPECT_TRUE(DescriptorDeclaresReportIds(std::vector<std::uint8_t>{0xFE, 0x01, 0x00, 0x85, 0x85, 0x01}));

  struct Case {
    bool ids;
    std::vector<std::uint8_t> raw;
    std::vector<std::uint8_t> normalised;
  };
  std::vector<std::uint8_t> full(64, 0x11);
  std::vector<std::uint8_t> full_with_zero(64, 0x11);
  full_with_zero[0] = 0;
  const std::vector<Case> cases = {
      {true, {0x02, 0x80, 0x01}, {0x02, 0x80, 0x01}},
      {false, {0x80, 0x01}, {0x00, 0x80, 0x01}},
      {false, {}, {}},
      {true, full, full},
      {false, full, full_with_zero},
  };
  for (const Case& c : cases) {
    std::uint8_t out[kHidReportSize] = {};
    const std::size_t n = NormaliseReport(c.ids, c.raw.data(), c.raw.size(), out);
    EXPECT_EQ(std::vector<std::uint8_t>(out, out + n), c.normalised);
  }
}

}  // namespace
