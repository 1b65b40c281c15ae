// The handheld button configuration over in-memory stores: the server copy
// wins and is written through, the local cache with its migrations
// (written back once), undecodable and odd stored values, the save with
// its push of the changed entries only (null when none), the failures'
// texts, and the preferred PowerMic II/III.
#include "app/hotkeys/handheld/handheld_mic_button_config.h"

#include <gtest/gtest.h>

#include "app/core/time/detached_tasks.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/hotkeys/handheld/handheld_fakes.h"
#include "app/tests/store/db/support/run_task.h"
#include "base/json.h"

namespace app {
namespace {

using C = HandheldMicDeviceCategory;

// The configuration under test is built by make() and works on the fixture's own stores. A test
// therefore fills local and cached first, builds the configuration, then reads the outcome from
// the stores or the log; a second make() in one test sees what the first one wrote.
class HandheldMicButtonConfigTest : public ::testing::Test {
 protected:
  HandheldMicButtonConfig make(bool withRepo = true) {
    return HandheldMicButtonConfig(HandheldMicButtonConfigDeps{.local = local,
                                                               .cachedServer = cached,
                                                               .repo = withRepo ? &repo : nullptr,
                                                               .detached = tasks,
                                                               .logging = logging.service});
  }
  // Puts the text straight into the values and not through a counted write, so writes still stands
  // at zero when the configuration starts and each later count is the configuration's own doing.
  void store(const std::string& text) { local.values[std::string(kHandheldConfigKey)] = text; }
  // at() throws when the key is absent, so a test that expects a write fails here instead of
  // comparing against an empty document.
  base::Json stored() const { return base::parse_json(local.values.at(std::string(kHandheldConfigKey))); }
  std::vector<std::string> lines(LogLevel level) const { return logging.messages("HandheldMicButtonConfig", level); }

  test::RecordedLogging logging;
  test::MemoryPreferenceTexts local;
  test::CachedServerPreferences cached;
  test::RecordingPreferencesRepository repo;
  DetachedTasks tasks;
};

TEST_F(HandheldMicButtonConfigTest, TheServerCopyWinsAndIsWrittenThrough) {
  // The local list would show up as speechMike if the two sources were merged. The expectation
  // below is the defaults, so an undecodable server entry does not fall back to the local one.
  store(R"({"speechMike": ["Local"]})");
  // Three odd shapes at once. In powerMic4 the 7 and the null are not strings and become "Not
  // Assigned" in place, so "A" keeps slot 0 and the length stays three; speechMike is no list and
  // gives the defaults; x names no category.
  cached.cached.push_back({"dareduziv_mic_configs",
                           base::parse_json(R"({"powerMic4": ["A", 7, null], "speechMike": "not a list", "x": []})")});
  const HandheldMicButtonConfig config = make();
  EXPECT_EQ(config.actionsFor(C::powerMic4), (HandheldActionList{"A", "Not Assigned", "Not Assigned"}));
  EXPECT_EQ(config.actionsFor(C::speechMike), defaultActionsOf(C::speechMike));
  EXPECT_EQ(config.value().count("x"), 0U) << "other server entries are ignored";
  // What is written through is the cleaned list, not the server's raw one: the 7 and the null are
  // already replaced.
  EXPECT_EQ(stored()["powerMic4"], base::parse_json(R"(["A", "Not Assigned", "Not Assigned"])"));
}

TEST_F(HandheldMicButtonConfigTest, AServerPreferenceOfNullFallsThroughToTheLocalCache) {
  store(R"({"powerMic2": ["Mine"], "future": ["kept"]})");
  // The entry is present but its value is null, which counts as no server copy. A save with
  // nothing to push sends just this null, so it must not wipe out the local lists.
  cached.cached.push_back({"dareduziv_mic_configs", nullptr});
  const HandheldMicButtonConfig config = make();
  EXPECT_EQ(config.actionsFor(C::powerMic2), (HandheldActionList{"Mine"}));
  // An unknown key in the local cache is kept, while the same kind of key in the server copy is
  // dropped.
  EXPECT_EQ(config.value().at("future"), (HandheldActionList{"kept"}));
  EXPECT_EQ(config.actionsFor(C::powerMic3), defaultActionsOf(C::powerMic3));
  // operator[] gives 0 for a key without an entry, so this also holds when no write was ever
  // counted.
  EXPECT_EQ(local.writes[std::string(kHandheldConfigKey)], 0) << "nothing to migrate, nothing written";
}

TEST_F(HandheldMicButtonConfigTest, TheOldDefaultsAreMigratedAndWrittenBackOnce) {
  // Each list starts from today's defaults and gets the former values in a few slots, so its
  // length fits and the migration should bring back exactly the defaults.
  HandheldActionList pm4 = defaultActionsOf(C::powerMic4);
  pm4[1] = "Pause";
  pm4[9] = "Not Assigned";
  pm4[10] = "Not Assigned";
  HandheldActionList pm3 = defaultActionsOf(C::powerMic3);
  pm3[8] = "Not Assigned";
  pm3[9] = "Not Assigned";
  HandheldActionList sm = defaultActionsOf(C::speechMike);
  sm[10] = "New line";
  sm[12] = "Contextual Edit";
  HandheldActionList pm2 = defaultActionsOf(C::powerMic2);
  // The same kind of former value as in the PowerMic III list, but here it has to survive, as the
  // user's own choice would.
  pm2[9] = "Not Assigned";
  base::Json old = base::Json::object();
  old["powerMic4"] = pm4;
  old["powerMic3"] = pm3;
  old["speechMike"] = sm;
  old["powerMic2"] = pm2;
  store(old.dump());

  const HandheldMicButtonConfig config = make();
  EXPECT_EQ(config.actionsFor(C::powerMic4), defaultActionsOf(C::powerMic4));
  EXPECT_EQ(config.actionsFor(C::powerMic3), defaultActionsOf(C::powerMic3));
  EXPECT_EQ(config.actionsFor(C::speechMike), defaultActionsOf(C::speechMike));
  EXPECT_EQ(config.actionsFor(C::powerMic2), pm2) << "the PowerMic II has no migration";
  // Three lists change, yet there is one write and one log line: the migration is collected over
  // the whole map before it is stored.
  EXPECT_EQ(local.writes[std::string(kHandheldConfigKey)], 1);
  EXPECT_EQ(lines(LogLevel::info),
            std::vector<std::string>{"Migrated persisted handheld config (contextual edit defaults)"});

  // Reads the text the first configuration wrote back. The count stays at 1 because migrated lists
  // no longer match what the migration looks for.
  const HandheldMicButtonConfig again = make();
  EXPECT_EQ(local.writes[std::string(kHandheldConfigKey)], 1) << "the migrated cache is not written again";
}

TEST_F(HandheldMicButtonConfigTest, AListOfTheWrongLengthIsNotMigratedButKept) {
  // "Pause" in slot 1 is the value the test above sees replaced for powerMic4, so it is the length
  // of two alone that holds the migration back here.
  store(R"({"powerMic4": ["Record", "Pause"]})");
  const HandheldMicButtonConfig config = make();
  EXPECT_EQ(config.actionsFor(C::powerMic4), (HandheldActionList{"Record", "Pause"}));
  EXPECT_EQ(local.writes[std::string(kHandheldConfigKey)], 0);
}

TEST_F(HandheldMicButtonConfigTest, UnreadableCachesGiveTheDefaults) {
  // The number is the count of warnings. Text that does not parse warns once; valid JSON of the
  // wrong shape, be it the document or one entry, gives the defaults silently.
  const std::vector<std::pair<const char*, std::size_t>> cases{
      {"{not json", 1},
      {"[1, 2]", 0},
      {R"({"speechMike": "x"})", 0},
  };
  for (const auto& [text, warnings] : cases) {
    SCOPED_TRACE(text);
    // Without this the warning of the first case would still be counted in the second, which
    // expects none.
    logging.sink->records.clear();
    store(text);
    const HandheldMicButtonConfig config = make();
    EXPECT_EQ(config.value(), HandheldMicButtonConfig::defaults());
    const std::vector<std::string> warned = lines(LogLevel::warning);
    ASSERT_EQ(warned.size(), warnings);
    if (warnings > 0) {
      // rfind with position 0 checks the beginning only, so the parser's own words after the
      // prefix may change freely.
      EXPECT_EQ(warned.front().rfind("Sync load failed: ", 0), 0U);
      const LogRecord& record = logging.records().back();
      ASSERT_TRUE(record.object.has_value());
      EXPECT_EQ(record.object->code, "prefs_load_failed");
      EXPECT_EQ(record.object->data, (LogValues{{"source", LogValue(std::string("local"))},
                                                {"entity", LogValue(std::string("handheld_mic_config"))}}));
      EXPECT_TRUE(record.object->context.empty());
    }
  }
  // A store that throws on reading must not let the exception out of the constructor; the defaults
  // stand in as they do for unreadable text.
  local.readThrows = true;
  EXPECT_EQ(make().value(), HandheldMicButtonConfig::defaults());
}

TEST_F(HandheldMicButtonConfigTest, ASaveChangesTheStateWritesAndPushesOnlyWhatDiffers) {
  HandheldMicButtonConfig config = make();
  int heard = 0;
  config.listen([&](const HandheldConfigMap&) { ++heard; });
  HandheldActionList changed = defaultActionsOf(C::speechMike);
  changed[4] = "Tab";
  test::runTask(config.save(C::speechMike, changed, {}));
  EXPECT_EQ(heard, 1);
  EXPECT_EQ(config.actionsFor(C::speechMike), changed);
  EXPECT_EQ(stored()["speechMike"][4], "Tab");
  // The local cache gets all four categories, whereas the push below carries the single one that
  // was changed.
  EXPECT_EQ(stored().size(), 4U) << "written with every category";
  ASSERT_EQ(repo.pushes.size(), 1U);
  EXPECT_EQ(repo.pushes[0].name, "dareduziv_mic_configs");
  EXPECT_FALSE(repo.pushes[0].updateLocalCache);
  EXPECT_EQ(repo.pushes[0].value.size(), 1U);
  EXPECT_EQ(repo.pushes[0].value["speechMike"][4], "Tab");

  // The comparison is with the defaults and not with the last save: going back to the defaults
  // changes speechMike against the save before, and still there is nothing left to push but null.
  test::runTask(config.save(C::speechMike, defaultActionsOf(C::speechMike), {}));
  ASSERT_EQ(repo.pushes.size(), 2U);
  EXPECT_TRUE(repo.pushes[1].value.is_null()) << "nothing differs: null";
}

TEST_F(HandheldMicButtonConfigTest, FailuresReachTheCallbackWithTheirTextsAndTheStateStays) {
  HandheldMicButtonConfig config = make();
  // Both targets fail in the same save, which shows that a failed local write does not keep the
  // push from being tried: two texts arrive, the local one first.
  local.writeFailure = "disk full";
  repo.failure = "offline";
  std::vector<std::string> shown;
  // The PowerMic II list is saved under powerMic3 because the two differ, for one in slot 1, so
  // the check of the state below can tell the new list from the defaults.
  test::runTask(config.save(C::powerMic3, defaultActionsOf(C::powerMic2),
                            [&](const std::string& text) { shown.push_back(text); }));
  EXPECT_EQ(shown, (std::vector<std::string>{"Couldn't save mic button settings on this device.",
                                             "Couldn't sync mic button settings to your account."}));
  EXPECT_EQ(config.actionsFor(C::powerMic3), defaultActionsOf(C::powerMic2));
  EXPECT_EQ(lines(LogLevel::warning),
            (std::vector<std::string>{"Save failed: Failed to save mic button config: disk full",
                                      "Server push for dareduziv_mic_configs failed: offline"}));
}

TEST_F(HandheldMicButtonConfigTest, ThePreferredLegacyPowerMic) {
  const std::vector<std::pair<const char*, std::optional<C>>> stored{
      {"powerMic2", C::powerMic2}, {"powerMic3", C::powerMic3}, {"powerMic4", std::nullopt}, {"", std::nullopt}};
  for (const auto& [text, expected] : stored) {
    local.values[std::string(kPreferredLegacyKey)] = text;
    EXPECT_EQ(PreferredLegacyPowerMic(&local, logging.service).value(), expected) << text;
  }
  // Without a store there is simply no preference; the null pointer is accepted.
  EXPECT_EQ(PreferredLegacyPowerMic(nullptr, logging.service).value(), std::nullopt);

  PreferredLegacyPowerMic preferred(&local, logging.service);
  std::vector<std::string> shown;
  const auto set = [&](C category) {
    return test::runTask(preferred.setPreferred(category, [&](const std::string& text) { shown.push_back(text); }));
  };
  // A category other than the two legacy ones is refused without a text: the list at the end of
  // the test holds only the message of the failed write.
  EXPECT_EQ(set(C::speechMike), false);
  EXPECT_EQ(set(C::powerMic2), true);
  EXPECT_EQ(local.values[std::string(kPreferredLegacyKey)], "powerMic2");
  local.writeFailure = "locked";
  // The result tells whether the choice was stored, not whether it is in force: false comes back
  // although value() already gives powerMic3.
  EXPECT_EQ(set(C::powerMic3), false);
  EXPECT_EQ(preferred.value(), C::powerMic3) << "the state keeps the choice";
  EXPECT_EQ(shown, std::vector<std::string>{"Couldn't save PowerMic II/III preference on this device."});
}

}  // namespace
}  // namespace app
