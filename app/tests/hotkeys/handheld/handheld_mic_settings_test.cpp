// The customisation screen's button rows without a window: the working
// list of each model, the row order and locked rows, the actions each row
// offers (a row's own action always among them), the highlight of a
// pressed button on a fake clock, the drops, the layout snapshot, and
// reset, cancel and a configuration change.
#include "app/hotkeys/handheld/handheld_mic_settings.h"

#include <gtest/gtest.h>

#include "app/core/time/detached_tasks.h"
#include "app/hotkeys/handheld/handheld_mic_button_config.h"
#include "app/hotkeys/handheld/handheld_mic_customization_vm.h"
#include "app/hotkeys/handheld/hid_service.h"
#include "app/tests/core/fakes/fake_scheduler.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/hotkeys/handheld/handheld_fakes.h"
#include "app/tests/store/db/support/run_task.h"

namespace app {
namespace {

using C = HandheldMicDeviceCategory;
using uiruntime::ChannelMap;
using uiruntime::ChannelValue;

bool offers(const HandheldMicRow& row, std::string_view label) {
  return std::find(row.offers.begin(), row.offers.end(), label) != row.offers.end();
}

// Presses enter through the HID service as channel calls and time moves only by the fake
// scheduler, so the rows, highlights and log lines can be checked without a device or waiting. The
// panel hands each changed working list to pending, whose last entry is the current one.
class HandheldMicSettingsTest : public ::testing::Test {
 protected:
  // Opening already loads the list of the label and logs a snapshot, so whatever a test wants
  // stored has to be saved before this call.
  std::unique_ptr<HandheldMicSettings> open(const std::string& label) {
    return std::make_unique<HandheldMicSettings>(
        HandheldMicSettings::Deps{.config = config,
                                  .hid = hid,
                                  .scheduler = scheduler,
                                  .logging = logging.service,
                                  .onPending = [this](const HandheldActionList& list) { pending.push_back(list); },
                                  .onChanged = [this] { ++changes; }},
        label);
  }
  // Goes through handleMethodCall with a channel map, so decoding the event is part of what is
  // tested. No product id is ever sent, which is why the log lines below read pid=0x?.
  void press(const char* device, std::optional<std::int32_t> vendor, const char* button, bool pressed = true) {
    ChannelMap map{{"pressed", ChannelValue(pressed)},
                   {"deviceName", ChannelValue(device)},
                   {"buttonName", ChannelValue(button)}};
    // The key is left out instead of sent as null or zero; the log then shows vid=0x?.
    if (vendor) map.set(ChannelValue("vendorId"), ChannelValue(*vendor));
    [[maybe_unused]] const uiruntime::MethodResult answer =
        hid.handleMethodCall({"onHIDButtonEvent", ChannelValue(std::move(map))});
  }
  std::vector<std::string> lines(LogLevel level) const { return logging.messages("HandheldMicSettings", level); }

  test::RecordedLogging logging;
  test::MemoryPreferenceTexts local;
  test::CachedServerPreferences cached;
  DetachedTasks tasks;
  // Built from the four members above it. Members are initialised in the order of their
  // declaration, so it has to stay below them.
  HandheldMicButtonConfig config{HandheldMicButtonConfigDeps{
      .local = local, .cachedServer = cached, .repo = nullptr, .detached = tasks, .logging = logging.service}};
  HIDService hid{logging.service};
  test::FakeScheduler scheduler;
  std::vector<HandheldActionList> pending;
  int changes = 0;
};

TEST_F(HandheldMicSettingsTest, RowsOfEachModel) {
  struct Case {
    const char* label;
    std::vector<int> numbers;
    std::vector<int> lockedNumbers;
  };
  // The numbers are those printed on the diagram, listed in the order of the rows. Only the
  // SpeechMike differs from plain counting: its first row is number 6, and number 11 comes
  // twelfth, after 12.
  const std::vector<Case> cases{
      {"Philips SpeechMike Premium", {6, 5, 7, 1, 2, 3, 4, 8, 9, 10, 12, 11, 13}, {8, 9}},
      {"Philips SpeechMike 3", {6, 5, 7, 1, 2, 3, 4, 8, 9, 10, 12, 11, 13}, {8, 9}},
      {"Nuance PowerMic III", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {11, 12}},
      {"Nuance PowerMic II", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {11, 12}},
      {"Nuance PowerMic IV", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, {8, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const auto panel = open(c.label);
    std::vector<int> numbers;
    std::vector<int> locked;
    for (const HandheldMicRow& row : panel->rows()) {
      numbers.push_back(row.number);
      if (row.locked) {
        locked.push_back(row.number);
        EXPECT_TRUE(row.offers.empty()) << "no picker on a locked row";
      }
    }
    EXPECT_EQ(numbers, c.numbers);
    // The check is about which rows are locked, not about where they stand in the panel.
    std::sort(locked.begin(), locked.end());
    EXPECT_EQ(locked, c.lockedNumbers);
  }
  // The PowerMic II shares the picture of the III. An unknown label gets the SpeechMike's picture,
  // although its default actions would be those of the PowerMic III.
  EXPECT_EQ(diagramFor("Nuance PowerMic II"), "assets/powermic3_diagram.png");
  EXPECT_EQ(diagramFor("Nuance PowerMic IV"), "assets/powermic4_diagram.png");
  EXPECT_EQ(diagramFor("Something"), "assets/speechmike_diagram.png");
}

// PowerMic III's defaults hold "Undo" on rows 5 and 9: each picker shows
// its own "Undo", where the rule without a row's own label showed "Not
// Assigned" on both although both buttons undo.
TEST_F(HandheldMicSettingsTest, ARowsOwnActionIsAlwaysOfferedAndShown) {
  const auto panel = open("Nuance PowerMic III");
  const std::vector<HandheldMicRow> rows = panel->rows();
  for (const int number : {5, 9}) {
    // Number minus one is the position only because the PowerMic III rows run in plain order; on a
    // SpeechMike this would pick other rows.
    const HandheldMicRow& row = rows[static_cast<std::size_t>(number - 1)];
    EXPECT_EQ(row.pickerValue, "Undo") << number;
    EXPECT_TRUE(offers(row, "Undo")) << number;
  }
  // Rows 5 and 9 keep "Undo" because it is their own action; row 1 does not hold it and so is not
  // offered it.
  EXPECT_FALSE(offers(rows[0], "Undo")) << "held elsewhere";
  EXPECT_TRUE(offers(rows[0], "Record"));
  EXPECT_EQ(rows[9].description, "Hold to enter contextual editing mode.");
  EXPECT_TRUE(rows[9].hasHelpLink);
  EXPECT_FALSE(rows[7].assigned);

  // Takes the storage index and not the row number: 7 is row 8, the one that was unassigned just
  // before.
  panel->setAction(7, "Tab");
  const std::vector<HandheldMicRow> after = panel->rows();
  for (const HandheldMicRow& row : after) {
    // Locked rows offer nothing, and the row that now holds "Tab" must offer it, so neither fits
    // the rule checked below.
    if (row.locked || row.storageIndex == 7) continue;
    EXPECT_FALSE(offers(row, "Tab")) << row.number;
    // "Record" and "Not Assigned" stay on offer on every unlocked row, while "Tab" disappears as
    // soon as one row has it.
    EXPECT_TRUE(offers(row, "Record")) << row.number;
    EXPECT_TRUE(offers(row, "Not Assigned")) << row.number;
  }
  EXPECT_EQ(pending.back()[7], "Tab");
}

TEST_F(HandheldMicSettingsTest, APressHighlightsItsRowForThreeSeconds) {
  const auto panel = open("Philips SpeechMike Premium");
  press("Philips SpeechMike Premium", 0x0911, "F3");
  // The highlight is given as a storage index, so F3 is 10 here while its number on the diagram is
  // 11.
  ASSERT_EQ(panel->highlighted(), 10U);
  const std::vector<std::string> info = lines(LogLevel::info);
  // The three positions of one button side by side: slot 10, diagram number 11, and twelfth row,
  // because the SpeechMike order puts 12 before 11. Fields the event did not carry stay empty
  // after their equals sign.
  EXPECT_EQ(info.back(),
            "HID press \u2192 highlight: button=F3 device=Philips SpeechMike Premium vid=0x911 pid=0x? storageIndex=10 "
            "diagramLabel=11 visualRow=12 action=\"Contextual Edit\" locked=false hidEventId= source= "
            "reportSignature=");
  press("Philips SpeechMike Premium", 0x0911, "F3", false);
  scheduler.advance(std::chrono::milliseconds(2000));
  // On the fake clock F3 came at 0 ms and F1 comes at 2000. The check at 4000 lies past the 3000
  // at which the first highlight would have ended, so an old timer left running would have cleared
  // F1's.
  press("Philips SpeechMike Premium", 0x0911, "F1");
  scheduler.advance(std::chrono::milliseconds(2000));
  EXPECT_EQ(panel->highlighted(), 9U) << "a new press moves the highlight and restarts the time";
  // Now at 5000 ms, exactly three seconds after F1.
  scheduler.advance(std::chrono::milliseconds(1000));
  EXPECT_EQ(panel->highlighted(), std::nullopt);
}

TEST_F(HandheldMicSettingsTest, PressesThatCannotBePlacedAreLoggedAndDropped) {
  const auto panel = open("Nuance PowerMic IV");
  // The three presses get one step further each: no family for the name, then a known family
  // without such a button, then a button that is found but whose action cannot be executed.
  press("Mobile Remote", std::nullopt, "pressHold");
  press("Nuance PowerMic 4", 0x0554, "NoSuch");
  press("Nuance PowerMic 4", 0x0554, "Button_b8_20");
  EXPECT_EQ(lines(LogLevel::warning),
            (std::vector<std::string>{
                "HID press dropped (no button map) button=pressHold device=Mobile Remote vid=0x? pid=0x?",
                "HID press dropped (buttonName not in map) button=NoSuch device=Nuance PowerMic 4 vid=0x554 pid=0x?",
                "Assigned action has no execution mapping: action=\"Left Click\" button=Button_b8_20 "
                "device=Nuance PowerMic 4"}));
  // Slot 7 belongs to the third press. A missing execution mapping is only warned about and the
  // row still lights up, even though it is a locked one.
  EXPECT_EQ(panel->highlighted(), 7U);
}

TEST_F(HandheldMicSettingsTest, TheSnapshotListsEveryRowInRowOrder) {
  const auto panel = open("Nuance PowerMic III");
  const std::vector<std::string> info = lines(LogLevel::info);
  // Opening logs the whole panel as one record with a line per row, not one record per row.
  ASSERT_EQ(info.size(), 1U);
  // Only the heading is compared in full; the rows follow after the first line break.
  EXPECT_EQ(info[0].substr(0, info[0].find('\n')),
            "Settings layout snapshot (initState) model=\"Nuance PowerMic III\" rowCount=12");
  EXPECT_NE(info[0].find("\n  row11: diagramLabel=11 storageIndex=10 button=Spare_PM3_10 action=\"Left Click\" "
                         "locked=true"),
            std::string::npos);
  panel->showLabel("Philips SpeechMike 3");
  // The number after "row" is the position in the panel: on the SpeechMike row 1 carries diagram
  // number 6 and slot 5.
  EXPECT_NE(lines(LogLevel::info).back().find(
                "(modelChanged) model=\"Philips SpeechMike 3\" rowCount=13\n  row1: diagramLabel=6 storageIndex=5 "
                "button=Button_B9_20"),
            std::string::npos);
  panel->configChanged();
  // The two are the one from opening and the one from showLabel.
  EXPECT_EQ(lines(LogLevel::info).size(), 2U) << "a configuration change logs no snapshot";
}

TEST_F(HandheldMicSettingsTest, ResetCancelAndTheStoredList) {
  HandheldActionList stored = defaultActionsOf(C::powerMic4);
  stored[11] = "Tab";
  // Saved before the panel opens, so that the stored list differs from the defaults and the steps
  // below can tell the two apart.
  test::runTask(config.save(C::powerMic4, stored, {}));
  const auto panel = open("Nuance PowerMic IV");
  EXPECT_EQ(panel->working(), stored);
  panel->resetToDefaults();
  EXPECT_EQ(panel->working(), defaultActionsOf(C::powerMic4));
  panel->setAction(12, "Paste");
  // Cancel goes back to what the configuration holds and not to the list before the last edit,
  // which was the defaults with "Paste" in slot 12.
  panel->cancel();
  EXPECT_EQ(panel->working(), stored);
  // The restored list is reported through onPending like an edit, so the owner of the panel does
  // not go on holding the dropped one.
  EXPECT_EQ(pending.back(), stored);

  // A stored SpeechMike list of 12 entries does not fit: the defaults show.
  test::runTask(config.save(C::speechMike, HandheldActionList(12, "Undo"), {}));
  panel->showLabel("Philips SpeechMike Premium");
  // The SpeechMike has 13 rows, so a list of 12 could not fill them. The panel shows the defaults
  // instead of a partly filled layout.
  EXPECT_EQ(panel->working(), defaultActionsOf(C::speechMike));
}

TEST(HandheldMicModelLabelTest, TheShownLabelUntilTheUserPicksOne) {
  struct Case {
    std::optional<CurrentMicrophone> current;
    std::optional<C> preferred;
    std::string expected;
  };
  // The current microphone decides if its name fits a model, then the preference, then the
  // PowerMic III. A "Desk Microphone" fits none and leaves the choice to the preference, and
  // speechMike is not taken as one.
  const std::vector<Case> cases{
      {CurrentMicrophone{"Nuance PowerMic 4", true}, C::powerMic2, "Nuance PowerMic IV"},
      {CurrentMicrophone{"Desk Microphone", true}, C::powerMic2, "Nuance PowerMic II"},
      {std::nullopt, C::powerMic3, "Nuance PowerMic III"},
      {std::nullopt, std::nullopt, "Nuance PowerMic III"},
      {std::nullopt, C::speechMike, "Nuance PowerMic III"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(derivedModelLabel(c.current, c.preferred), c.expected) << (c.current ? c.current->name : "none");
  }
}

// Puts the whole screen on top of the same configuration, HID service and clock. The base's
// members are constructed first and destroyed last, so preferred may point to local for its whole
// life.
class HandheldMicScreenTest : public HandheldMicSettingsTest {
 protected:
  // The microphone is captured by value because the screen may ask for it long after this function
  // has returned.
  std::unique_ptr<HandheldMicCustomizationVM> screen(std::optional<CurrentMicrophone> current = std::nullopt) {
    return std::make_unique<HandheldMicCustomizationVM>(HandheldMicScreenDeps{
        .config = config,
        .preferred = preferred,
        .customizing = customizing,
        .hid = hid,
        .scheduler = scheduler,
        .detached = tasks,
        .logging = logging.service,
        .currentMicrophone = [current] { return current; },
        .warn = [this](const std::string& text) { warned.push_back(text); }});
  }
  std::vector<std::string> warned;
  PreferredLegacyPowerMic preferred{&local, logging.service};
  MicCustomizationActive customizing;
};

TEST_F(HandheldMicScreenTest, OpeningHoldsTheButtonsAndRecordsTheLegacyModel) {
  auto page = screen();
  // Building the page does not hold the buttons yet; only opened() does.
  EXPECT_FALSE(customizing.value());
  page->opened();
  EXPECT_TRUE(customizing.value());
  // With no microphone and no preference the derived model is the PowerMic III, and opening stores
  // that as the preference.
  EXPECT_EQ(preferred.value(), C::powerMic3);
  EXPECT_EQ(local.values[std::string(kPreferredLegacyKey)], "powerMic3");
  page->chooseModel("Nuance PowerMic II");
  EXPECT_EQ(preferred.value(), C::powerMic2);
  EXPECT_EQ(page->rows().size(), 12);
  // The page is destroyed without a call of closed(), so the destructor too has to release the
  // buttons; otherwise the mark would outlive the screen.
  page.reset();
  EXPECT_FALSE(customizing.value()) << "leaving gives the buttons back";
}

TEST_F(HandheldMicScreenTest, SaveStoresThePendingListAndShowsSavingFor400Ms) {
  auto page = screen(CurrentMicrophone{"Philips SpeechMike Premium", true});
  page->opened();
  page->setAction(4, "Tab");
  // The task has run to its end here, yet saving() remains true: the mark hangs on the scheduler's
  // clock and not on how long the store took.
  test::runTask(page->runSave());
  EXPECT_EQ(config.actionsFor(C::speechMike)->at(4), "Tab");
  EXPECT_TRUE(page->saving());
  // One millisecond short of the time and then exactly on it, which pins the limit from both
  // sides.
  scheduler.advance(std::chrono::milliseconds(399));
  EXPECT_TRUE(page->saving());
  scheduler.advance(std::chrono::milliseconds(1));
  EXPECT_FALSE(page->saving());

  // Cancel after edits restores the stored list; Save right after stores it.
  page->setAction(4, "Paste");
  page->cancel();
  // After a cancel nothing is pending, so the save that follows cannot bring "Paste" back.
  EXPECT_FALSE(page->pendingList().has_value());
  test::runTask(page->runSave());
  EXPECT_EQ(config.actionsFor(C::speechMike)->at(4), "Tab");
}

TEST_F(HandheldMicScreenTest, SaveFailuresAndAnUnknownModelAreShownAsNotices) {
  auto page = screen();
  page->opened();
  page->chooseModel("Some Headset");
  test::runTask(page->runSave());
  EXPECT_EQ(page->notice(), "Select a supported microphone model before saving.");
  // The save is turned away before the saving mark is set, so there is no time to wait out before
  // the next attempt.
  EXPECT_FALSE(page->saving());
  page->chooseModel("Nuance PowerMic IV");
  local.writeFailure = "disk full";
  test::runTask(page->runSave());
  EXPECT_EQ(page->notice(), "Couldn't save mic button settings on this device.");
  // Each notice also goes to warn, so both are listed here while notice() gives only the latest.
  EXPECT_EQ(warned, (std::vector<std::string>{"Select a supported microphone model before saving.",
                                              "Couldn't save mic button settings on this device."}));
}

TEST_F(HandheldMicScreenTest, TwoQuickPressesSaveOnceAndOnlyTheLegacyPowerMicsStoreTheirModel) {
  struct Case {
    const char* model;
    int legacyWrites;
  };
  const std::string configKey(kHandheldConfigKey);
  const std::string legacyKey(kPreferredLegacyKey);
  for (const Case& c : {Case{"Nuance PowerMic II", 1}, Case{"Nuance PowerMic III", 1}, Case{"Nuance PowerMic IV", 0},
                        Case{"Philips SpeechMike Premium", 0}}) {
    SCOPED_TRACE(c.model);
    // Each case has a new page but shares the stores with the ones before, so the counts are
    // compared with a value taken beforehand and not with fixed numbers.
    auto page = screen();
    page->opened();
    page->chooseModel(c.model);
    page->setAction(1, "Tab");
    // Has to be read after chooseModel, which already stores a legacy model by itself; read
    // earlier, that write would be taken for one of the save's.
    const int configBefore = local.writes[configKey];
    const int legacyBefore = local.writes[legacyKey];
    // save() does not wait for its work. The second call comes while the first is still marked as
    // saving and has to do nothing.
    page->save();
    page->save();
    ASSERT_TRUE(test::waitUntil([&] { return local.writes[configKey] > configBefore; }));
    // The wait above ends with the first write. Running the waiting events gives a second save the
    // chance to write as well, so that the exact count below would notice it.
    QCoreApplication::processEvents();
    EXPECT_EQ(local.writes[configKey], configBefore + 1);
    EXPECT_EQ(local.writes[legacyKey], legacyBefore + c.legacyWrites);
    // Lets the mark run out in full before the case ends, since the clock is shared by all of
    // them.
    scheduler.advance(HandheldMicCustomizationVM::kSavingShownFor);
    EXPECT_FALSE(page->saving());
  }
  // Closed within the 400 ms, the page keeps no saving mark for its next
  // visit.
  auto again = screen();
  again->opened();
  again->chooseModel("Nuance PowerMic IV");
  test::runTask(again->runSave());
  // Closed while the mark still shows; the time then passes with the page shut, and the mark must
  // be gone when it opens again.
  again->closed();
  scheduler.advance(HandheldMicCustomizationVM::kSavingShownFor);
  again->opened();
  EXPECT_FALSE(again->saving());
  const int configBefore = local.writes[configKey];
  // A mark left behind would make this save do nothing, as with the second quick press, so the
  // extra write proves more than saving() alone.
  test::runTask(again->runSave());
  EXPECT_EQ(local.writes[configKey], configBefore + 1);

  // A model that is neither: nothing is written.
  auto page = screen();
  page->opened();
  page->chooseModel("Some Headset");
  // A copy of all the counts, so the comparison below covers the configuration and the preferred
  // model alike.
  const auto writesBefore = local.writes;
  page->save();
  // Lets any work that save() may have started run first; without it the counts could be equal
  // merely because nothing had run yet.
  QCoreApplication::processEvents();
  EXPECT_EQ(local.writes, writesBefore);
  EXPECT_EQ(page->notice(), "Select a supported microphone model before saving.");
}

}  // namespace
}  // namespace app
