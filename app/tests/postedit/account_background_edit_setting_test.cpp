#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/account/settings/dareduziv_setting_toggles.h"
#include "app/account/settings/preferences_local_data_source.h"
#include "app/core/time/detached_tasks.h"
#include "app/postedit/account_background_edit_setting.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/postedit/fakes/scripted_account_store.h"
#include "app/tests/store/db/support/signed_in_store.h"

namespace app::test {
namespace {

CachedAccountRecord recordOf(std::int64_t account, base::Json preferences) {
  return CachedAccountRecord{.accountId = account, .preferences = std::move(preferences)};
}

base::Json backgroundEdit(base::Json value) { return base::Json{{"dareduziv_background_edit", std::move(value)}}; }

TEST(AccountBackgroundEditSetting, ReadingsOfTheCachedRecord) {
  struct Case {
    const char* label;
    std::optional<CachedAccountRecord> record;
    std::optional<bool> reading;
  };
  const std::vector<Case> cases = {
      {"this account, on", recordOf(7, backgroundEdit(true)), true},
      {"this account, off", recordOf(7, backgroundEdit(false)), false},
      {"another account's record, on", recordOf(8, backgroundEdit(true)), false},
      {"without the preference", recordOf(7, base::Json{{"other", true}}), false},
      {"the preference not a boolean", recordOf(7, backgroundEdit("true")), false},
      {"no preferences at all", CachedAccountRecord{.accountId = 7, .preferences = std::nullopt}, false},
      {"nothing cached", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    RecordedLogging logging;
    ScriptedAccountStore store;
    store.record = c.record;
    AccountBackgroundEditSetting setting([&] { return &store; }, logging.service);
    EXPECT_EQ(setting.readAccountSnapshot(), c.reading);
    EXPECT_EQ(setting.backgroundEditOn(), c.reading.value_or(false));
  }
  RecordedLogging logging;
  AccountBackgroundEditSetting storeless([] { return static_cast<AccountRecordStore*>(nullptr); }, logging.service);
  EXPECT_EQ(storeless.readAccountSnapshot(), std::nullopt);
  EXPECT_FALSE(storeless.backgroundEditOn());
}

TEST(AccountBackgroundEditSetting, ANextAccountsCachedRecordTurnsThePreviousValueOff) {
  RecordedLogging logging;
  ScriptedAccountStore store;
  store.record = recordOf(7, backgroundEdit(true));
  AccountBackgroundEditSetting setting([&] { return &store; }, logging.service);
  std::vector<bool> published;
  setting.listen([&](bool on) { published.push_back(on); });
  ASSERT_TRUE(setting.backgroundEditOn());

  // Another user signs in; the record still cached is the first user's.
  store.accountId = 9;
  store.cache(recordOf(7, backgroundEdit(true)));
  EXPECT_FALSE(setting.backgroundEditOn()) << "the next user's text is not post-edited on the first user's choice";
  store.cache(recordOf(9, backgroundEdit(true)));
  EXPECT_TRUE(setting.backgroundEditOn());
  EXPECT_EQ(published, (std::vector<bool>{false, true}));
}

TEST(AccountBackgroundEditSetting, AFailedReadOrAnEmptyCacheKeepsTheValueAndWarnsOnce) {
  RecordedLogging logging;
  ScriptedAccountStore store;
  store.record = recordOf(7, backgroundEdit(true));
  AccountBackgroundEditSetting setting([&] { return &store; }, logging.service);
  store.failure = "disk I/O error";
  store.cache(recordOf(7, backgroundEdit(false)));
  EXPECT_TRUE(setting.backgroundEditOn());
  ASSERT_EQ(logging.messages("BackgroundEditSetting", LogLevel::warning),
            std::vector<std::string>{"Account snapshot read failed: disk I/O error"});
  const LogRecord& warning = logging.records().back();
  ASSERT_TRUE(warning.object.has_value());
  EXPECT_EQ(warning.object->code, std::optional<std::string>("prefs_load_failed"));
  EXPECT_EQ(warning.object->data,
            (LogValues{{"source", LogValue(std::string("account"))},
                       {"entity", LogValue(std::string("dareduziv_background_edit"))}}));
  store.failure.reset();
  store.cache(std::nullopt);
  EXPECT_TRUE(setting.backgroundEditOn()) << "nothing cached says nothing";
  store.cache(recordOf(7, backgroundEdit(false)));
  EXPECT_FALSE(setting.backgroundEditOn());
}

TEST(AccountBackgroundEditSetting, ItStopsListeningWhenItGoes) {
  RecordedLogging logging;
  ScriptedAccountStore store;
  {
    AccountBackgroundEditSetting setting([&] { return &store; }, logging.service);
    EXPECT_EQ(store.listeners.size(), 1u);
  }
  EXPECT_EQ(store.listeners.size(), 0u);
  store.cache(recordOf(7, backgroundEdit(true)));
}

Preference cachedPreference(const char* name, const std::string& valueJson) {
  return Preference({.name = toText(name), .value = JsonValue(base::Json::parse(valueJson)), .editable = true,
                     .reasonIfNotEditable = std::nullopt, .locked = false, .hidden = false});
}

Preferences cachedPreferences(std::vector<Preference> entries) {
  return Preferences({.entries = List<Preference>(std::move(entries))});
}

// The program's form: the signed-in account's rows of the local preference
// cache on the real store.
TEST(AccountBackgroundEditSetting, FollowsTheSignedInAccountsRowsOfThePreferenceCache) {
  SignedInStore s;
  s.init();
  s.signIn(7);
  RecordedLogging logging;
  UserScopedBox<UserPreferenceEntity> box{s.store, s.secure};
  PreferencesLocalDataSource cache{box, s.secure, logging.service};
  CachedPreferencesAccountRecords records{cache, s.secure, logging.service};
  EXPECT_EQ(records.readRecord(), std::nullopt) << "nothing cached yet";

  AccountBackgroundEditSetting setting([&] { return &records; }, logging.service);
  std::vector<bool> published;
  setting.listen([&](bool on) { published.push_back(on); });
  EXPECT_FALSE(setting.backgroundEditOn());

  // Of two rows of one name the first counts, as everywhere the cache is read.
  cache.replaceAll(cachedPreferences({cachedPreference("no_auto_punctuation", "false"),
                                      cachedPreference("dareduziv_background_edit", "true"),
                                      cachedPreference("dareduziv_background_edit", "false")}));
  EXPECT_TRUE(setting.backgroundEditOn());
  const std::optional<CachedAccountRecord> record = records.readRecord();
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->accountId, 7);
  EXPECT_EQ(record->preferences,
            std::optional(base::Json{{"no_auto_punctuation", false}, {"dareduziv_background_edit", true}}));

  cache.upsert(cachedPreference("dareduziv_background_edit", "\"yes\""));
  EXPECT_FALSE(setting.backgroundEditOn()) << "a value that is not a boolean reads as off";
  cache.upsert(cachedPreference("dareduziv_background_edit", "true"));
  EXPECT_TRUE(setting.backgroundEditOn());

  // Another user signs in: the first user's rows are not theirs; the next
  // announcement of the cache finds nothing of the new account.
  s.signIn(8);
  EXPECT_EQ(records.readRecord(), std::nullopt);
  cache.replaceAll(cachedPreferences({cachedPreference("dareduziv_background_edit", "false")}));
  EXPECT_FALSE(setting.backgroundEditOn());
  EXPECT_EQ(published, (std::vector<bool>{true, false, true, false}));
}

// The account page's switch and the post-edit service over one cache: what
// the page shows is what the service does, before the first fill of a run,
// after it, and after another user signs in while the last one's choice is
// still the state.
TEST(AccountBackgroundEditSetting, ThePageSwitchAndTheServiceReadTheCacheAlike) {
  SignedInStore s;
  s.init();
  RecordedLogging logging;
  UserScopedBox<UserPreferenceEntity> box{s.store, s.secure};
  PreferencesLocalDataSource cache{box, s.secure, logging.service};
  CachedPreferencesAccountRecords records{cache, s.secure, logging.service};
  // Rows both users left in an earlier run: the second user had it off,
  // the first on.
  s.signIn(8);
  cache.upsert(cachedPreference("dareduziv_background_edit", "false"));
  s.signIn(7);
  cache.upsert(cachedPreference("dareduziv_background_edit", "true"));

  DetachedTasks tasks;
  BackgroundEditPreference preference(SettingStores{.device = nullptr, .cache = &cache, .repository = nullptr,
                                                    .logging = logging.service});
  BackgroundEditEnabled page(preference, tasks, logging.service);
  AccountBackgroundEditSetting service([&] { return &records; }, logging.service);
  const auto both = [&](bool on, const char* when) {
    EXPECT_EQ(page.value(), on) << when;
    EXPECT_EQ(service.backgroundEditOn(), on) << when;
  };
  both(false, "before this run's fill: the rows may be stale");
  cache.replaceAll(cachedPreferences({cachedPreference("dareduziv_background_edit", "true")}));
  both(true, "filled for the first user");
  // The second user signs in; the cache announces a change before their
  // own fill, its rows the second user's old ones.
  s.signIn(8);
  cache.upsert(cachedPreference("no_auto_punctuation", "false"));
  both(false, "the second user before their fill");
  cache.replaceAll(cachedPreferences({cachedPreference("dareduziv_background_edit", "true")}));
  both(true, "filled for the second user");
}

}  // namespace
}  // namespace app::test
