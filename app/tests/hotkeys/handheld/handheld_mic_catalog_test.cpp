// The handheld microphones' recognition and tables: the family of a name
// and of a pressed device's ids, the model label a device name stands
// for, the default lists, the labels' actions, the PowerMic 4 frame check
// and the configured label of a pressed button.
#include "app/hotkeys/handheld/handheld_mic_catalog.h"

#include <gtest/gtest.h>

#include "app/core/time/detached_tasks.h"
#include "app/hotkeys/handheld/handheld_mic_button_config.h"
#include "app/hotkeys/handheld/hid_button_rules.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/hotkeys/handheld/handheld_fakes.h"
#include "app/tests/store/db/support/run_task.h"

namespace app {
namespace {

using C = HandheldMicDeviceCategory;

TEST(HandheldMicCatalogTest, FamilyOfAName) {
  // Case does not matter, and a space, hyphen or underscore may stand before the number. The
  // number has to be whole: "PowerMic 22" is not a II and, like the bare "PowerMic", falls to
  // powerMic3.
  const std::vector<std::pair<const char*, std::optional<C>>> cases{
      {"Philips SpeechMike Premium", C::speechMike},
      {"SPEECHMIKE III", C::speechMike},
      {"Logitech Headset", std::nullopt},
      {"PowerMic III", C::powerMic3},
      {"PowerMic II", C::powerMic2},
      {"PowerMic-2", C::powerMic2},
      {"powermic_ii", C::powerMic2},
      {"PowerMic 4", C::powerMic4},
      {"Nuance PowerMic IV", C::powerMic4},
      {"PowerMic", C::powerMic3},
      {"PowerMic 22", C::powerMic3},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(classifyHandheldMic(name), expected) << name;
}

TEST(HandheldMicCatalogTest, FamilyOfAPressedDevice) {
  // The product stands before the vendor, in the order of resolveHandheldCategory. Both have the
  // same type, so a swapped pair would compile and merely give wrong families.
  struct Case {
    const char* name;
    std::optional<std::int64_t> product;
    std::optional<std::int64_t> vendor;
    std::optional<C> preferred;
    std::optional<C> expected;
  };
  // Ids weigh more than names: vendor 0x0911 gives speechMike whatever the name, and product
  // 0x0064 of 0x0554 gives powerMic4 although the name says II. For product 0x1001 a number in the
  // name beats the preference, the preference settles a bare "PowerMic", and powerMic3 is left
  // when there is none or it is speechMike.
  const std::vector<Case> cases{
      {"Anything", 0x1234, 0x0911, std::nullopt, C::speechMike},
      {"Nuance PowerMic II", 0x0064, 0x0554, std::nullopt, C::powerMic4},
      {"Nuance PowerMic II", 0x1001, 0x0554, C::powerMic3, C::powerMic2},
      {"PowerMic", 0x1001, 0x0554, C::powerMic2, C::powerMic2},
      {"PowerMic", 0x1001, 0x0554, C::powerMic3, C::powerMic3},
      {"PowerMic", 0x1001, 0x0554, std::nullopt, C::powerMic3},
      {"PowerMic", 0x1001, 0x0554, C::speechMike, C::powerMic3},
      {"Nuance PowerMic II", std::nullopt, std::nullopt, std::nullopt, C::powerMic2},
      {"", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"Mobile Remote", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"Foot Pedal", 0x0001, 0x1234, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolveHandheldCategory(c.name, c.product, c.vendor, c.preferred), c.expected) << c.name;
  }
}

TEST(HandheldMicCatalogTest, ModelLabelOfADeviceName) {
  // The name need not equal the label: "PowerMic III" lacks the maker, "Premium USB" has a word
  // too many, and numerals match across spellings, as with "4" for IV and "III" for 3.
  const std::vector<std::pair<const char*, std::optional<std::string>>> cases{
      {"PowerMic III", "Nuance PowerMic III"},
      {"Nuance PowerMic 4", "Nuance PowerMic IV"},
      {"Nuance PowerMic II", "Nuance PowerMic II"},
      {"Philips SpeechMike Premium USB", "Philips SpeechMike Premium"},
      {"SpeechMike III", "Philips SpeechMike 3"},
      {"Headset", std::nullopt},
  };
  for (const auto& [name, expected] : cases) {
    EXPECT_EQ(detectModelLabel(name, handheldMicModelLabels()), expected) << name;
  }
  // The normal form is lower case with the hyphen turned into a space and Roman numerals into
  // digits, in the middle of the name (III to 3) as well as at its end (ii to 2).
  EXPECT_EQ(normaliseMicName("Nuance PowerMic-III pro ii"), "nuance powermic 3 pro 2");
  EXPECT_TRUE(isHandheldMicName("my POWERMIC"));
  EXPECT_FALSE(isHandheldMicName("Mobile Remote"));
}

TEST(HandheldMicCatalogTest, EachFamilysDefaultsFitItsLayout) {
  // Runs over the whole enumeration, so a newly added family is checked for a fitting default list
  // without a change here.
  for (const C category : allMembers<C>()) {
    SCOPED_TRACE(memberName(category));
    const HandheldActionList defaults = defaultActionsOf(category);
    // Slots are matched to buttons by position, so the two sizes must agree. It is an ASSERT
    // because the loop below indexes the list with positions of the layout.
    ASSERT_EQ(defaults.size(), buttonLayout(category).size());
    for (const std::size_t mouse : mouseButtonIndexes(category)) {
      EXPECT_TRUE(defaults[mouse] == "Left Click" || defaults[mouse] == "Right Click");
    }
  }
  EXPECT_EQ(defaultActionsOf(C::powerMic2)[1], "Not Assigned");
  EXPECT_EQ(defaultActionsOf(C::powerMic3)[1], "Pause");
  // A label of no known model gets the PowerMic III list, not an empty one.
  EXPECT_EQ(defaultActionsFor("Some other pedal"), defaultActionsOf(C::powerMic3));
  EXPECT_EQ(storageIndexOf(C::speechMike, "F3"), 10U);
  // A button the family lacks has no index at all; a 0 would name the first slot of the list.
  EXPECT_EQ(storageIndexOf(C::powerMic4, "F3"), std::nullopt);
}

TEST(HandheldMicCatalogTest, ActionsOfLabels) {
  struct Case {
    const char* label;
    HIDButtonAction hid;
    std::optional<VoiceCommandAction> voice;
    bool mapped;
  };
  // In each case a label counts as mapped when it has either a HID action or a voice command:
  // "Undo" has only the second and is mapped, while the clicks have neither and are not.
  const std::vector<Case> cases{
      {"Record", HIDButtonAction::pressHold, std::nullopt, true},
      {"Pause", HIDButtonAction::stop, std::nullopt, true},
      {"Undo", HIDButtonAction::noAction, VoiceCommandAction::undo, true},
      {"Left Click", HIDButtonAction::noAction, std::nullopt, false},
      {"Right Click", HIDButtonAction::noAction, std::nullopt, false},
      {"Delete word to left", HIDButtonAction::deleteWordLeft, std::nullopt, true},
      {"Insert bullet list", HIDButtonAction::noAction, std::nullopt, false},
      {"Not Assigned", HIDButtonAction::noAction, std::nullopt, false},
      {"Something new", HIDButtonAction::noAction, std::nullopt, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hidActionForLabel(c.label), c.hid) << c.label;
    EXPECT_EQ(voiceCommandActionForLabel(c.label), c.voice) << c.label;
    EXPECT_EQ(hasExecutionMapping(c.label), c.mapped) << c.label;
  }
  EXPECT_EQ(handheldMicActionOptions().size(), 45U);
  EXPECT_EQ(handheldMicActionOptions().back().label, "Not Assigned");
}

// Builds a press in which only the product id and the report text vary, so a different verdict can
// come from nothing else.
HIDButtonEvent frame(std::optional<std::int64_t> product, const char* signature) {
  return HIDButtonEvent({.action = HIDButtonAction::pressHold,
                         .pressed = true,
                         .device = U"Nuance PowerMic 4",
                         .button = U"Record",
                         .vendorId = 0x0554,
                         .productId = product,
                         .reportSignature = toText(signature)});
}

TEST(HandheldMicCatalogTest, ImplausiblePowerMic4Frames) {
  // Two things make a frame implausible here: 81 in place of 80 in the second byte, or a last pair
  // such as 41 00, 00 02 or 06 04, while 02 00 and 02 04 pass. What cannot be read as ten bytes is
  // not judged: the nine-byte text and the one with "zz" both hold 81 and still give false. Letter
  // case, a missing final space and text after the bar do not matter.
  const std::vector<std::pair<const char*, bool>> cases{
      {"raw=00 80 00 00 00 00 00 00 02 00 ", false},
      {"raw=00 81 00 00 00 00 00 00 02 00 ", true},
      {"raw=00 80 00 00 00 00 00 00 41 00 ", true},
      {"raw=00 80 00 00 00 00 00 00 00 02 ", true},
      {"raw=00 80 00 00 00 00 00 00 06 04 ", true},
      {"raw=00 80 00 00 00 00 00 00 02 04 | 9", false},
      {"raw=00 81 00 00 00 00 00 00 02 ", false},
      {"RAW=00 81 00 00 00 00 00 00 02 0a", true},
      {"no bytes", false},
      {"raw=00 81 zz 00 00 00 00 00 02 00", false},
  };
  for (const auto& [signature, implausible] : cases) {
    EXPECT_EQ(isImplausiblePowerMic4Frame(frame(0x0064, signature)), implausible) << signature;
  }
  // The same bytes as the second case, which is implausible for product 0x0064. With another
  // product the check does not apply.
  EXPECT_FALSE(isImplausiblePowerMic4Frame(frame(0x1001, "raw=00 81 00 00 00 00 00 00 02 00 ")));
}

TEST(HandheldMicCatalogTest, ConfiguredLabelOfAPressedButton) {
  test::RecordedLogging logging;
  test::MemoryPreferenceTexts local;
  test::CachedServerPreferences cached;
  DetachedTasks tasks;
  HandheldMicButtonConfig config(HandheldMicButtonConfigDeps{
      .local = local, .cachedServer = cached, .repo = nullptr, .detached = tasks, .logging = logging.service});
  // Here the vendor comes before the product, the other way round from the table of the family
  // test; mind the order when copying ids between them.
  const auto label = [&](const char* device, std::optional<std::int64_t> vendor, std::optional<std::int64_t> product,
                         const char* button, std::optional<C> preferred = std::nullopt) {
    return configuredLabel(HIDButtonEvent({.device = toText(device),
                                           .button = toText(button),
                                           .vendorId = vendor,
                                           .productId = product}),
                           config, preferred);
  };
  // The path in numbers: vendor 0x0911 gives speechMike, F3 is slot 10 of its layout, and slot 10
  // of the defaults is "Contextual Edit".
  EXPECT_EQ(label("Philips SpeechMike", 0x0911, 0x0001, "F3"), "Contextual Edit");
  EXPECT_EQ(label("PowerMic", 0x0554, 0x1001, "TransferText"), "Pause");
  // Same ids and button as the line above; only the preference moves the press to the PowerMic II
  // list. "Not Assigned" is a label of its own, unlike nullopt, which means that no label was
  // found.
  EXPECT_EQ(label("PowerMic", 0x0554, 0x1001, "TransferText", C::powerMic2), "Not Assigned");
  EXPECT_EQ(label("Philips SpeechMike", 0x0911, 0x0001, "NoSuchButton"), std::nullopt);
  EXPECT_EQ(label("Mobile Remote", std::nullopt, std::nullopt, "pressHold"), std::nullopt);

  // A stored list of the wrong length stays stored but labels no button:
  // the press keeps the device's own action.
  const HandheldActionList shortList(12, "Record");
  test::runTask(config.save(C::speechMike, shortList, {}));
  EXPECT_EQ(config.actionsFor(C::speechMike), shortList);
  // F3 is slot 10 and would lie inside the 12 entries, so a mere range check would answer
  // "Record". The empty result shows that the whole list is turned down when its length is wrong.
  EXPECT_EQ(label("Philips SpeechMike", 0x0911, 0x0001, "F3"), std::nullopt);
}

}  // namespace
}  // namespace app
