// The dictation setting toggles over the real preference cache and push,
// a device store in memory (that can be told to fail) and a remote the test
// answers call by call.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/account/settings/dareduziv_setting_toggles.h"
#include "app/account/settings/preferences_local_data_source.h"
#include "app/account/settings/toggle_dictation_settings.h"
#include "app/core/preferences/local_preferences.h"
#include "app/dictation/account_dictation_settings.h"
#include "app/engine_link/stt_mode.h"
#include "app/tests/account/settings/fakes/cached_preferences_rig.h"
#include "app/tests/core/fakes/memory_preferences.h"

namespace app::test {
namespace {

using DeviceStore = MemoryPreferences;

struct Flags {
  bool editable = true;
  bool locked = false;
  bool hidden = false;
};

Preference preference(std::string_view name, base::Json value, Flags flags = {}) {
  return Preference({.name = toText(name), .value = JsonValue(std::move(value)), .editable = flags.editable,
                     .reasonIfNotEditable = std::nullopt, .locked = flags.locked, .hidden = flags.hidden});
}

FeatureFlag flagsWith(bool FeatureFlagFields::*flag) {
  FeatureFlagFields fields;
  fields.*flag = true;
  return FeatureFlag(fields);
}

class SettingTogglesTest : public ::testing::Test, protected CachedPreferencesRig {
 protected:
  SettingTogglesTest() : CachedPreferencesRig(3) {}

  // The user-info refresh: the cache now belongs to the signed-in account.
  void refill(std::vector<Preference> entries) {
    local.replaceAll(Preferences({.entries = List<Preference>(std::move(entries))}));
  }
  SettingStores stores(bool withRepository = true) {
    return SettingStores{.device = &device,
                         .cache = &local,
                         .repository = withRepository ? &repository : nullptr,
                         .logging = logging.service};
  }
  SettingErrorCallback collectErrors() {
    return [this](const std::string& message) { errors.push_back(message); };
  }
  std::optional<bool> cachedBoolean(std::string_view name) {
    const std::optional<Preference> cached = findPreference(local.readPreferences(), name);
    if (!cached || !(*cached)->value.get().is_boolean()) return std::nullopt;
    return (*cached)->value.get().get<bool>();
  }
  std::vector<std::string> pushedNames() {
    std::vector<std::string> names;
    for (const auto& call : remote.calls) {
      for (const PreferenceUpdate& update : call->request.updates) names.push_back(update.preferenceName);
    }
    return names;
  }

  DetachedTasks tasks;
  DeviceStore device;
  std::vector<std::string> errors;
};

TEST_F(SettingTogglesTest, OwnPunctuationReadsTheAccountThenTheDeviceThenOff) {
  struct Case {
    const char* name;
    std::optional<base::Json> account;
    std::optional<bool> deviceValue;
    bool expected;
    // The device copy after the start: the account's value is copied over.
    std::optional<bool> deviceAfter;
    std::vector<std::string> warnings;
  };
  const std::vector<Case> cases{
      {"fresh installation", std::nullopt, std::nullopt, false, std::nullopt, {}},
      {"device only, off", std::nullopt, false, false, false, {}},
      {"account on wins", base::Json(true), false, true, true, {}},
      {"account off wins", base::Json(false), true, false, false, {}},
      // A value of another kind counts as none, without a word.
      {"account not a boolean", base::Json("yes"), false, false, false, {}},
  };
  for (const Case& c : cases) {
    local.remove(kNoAutoPunctuationPreference);
    device.remove(kNoAutoPunctuationDeviceKey);
    // Promoted already, so that no start moves the device value along.
    device.write(kNoAutoPunctuationPromotedKey, base::Json(true));
    if (c.account) local.upsert(preference(kNoAutoPunctuationPreference, *c.account));
    if (c.deviceValue) device.write(kNoAutoPunctuationDeviceKey, base::Json(*c.deviceValue));
    logging.records().clear();
    NoAutoPunctuationSetting setting(stores());
    NoAutoPunctuation holder(setting, tasks, logging.service);
    EXPECT_EQ(holder.value(), c.expected) << c.name;
    EXPECT_EQ(setting.readDeviceCache(), c.deviceAfter) << c.name;
    // Each read of a wrong value warns (the start reads twice: before and
    // after the promotion check).
    std::vector<std::string> warned = logging.messages("NoAutoPunctuationSetting", LogLevel::warning);
    warned.erase(std::unique(warned.begin(), warned.end()), warned.end());
    EXPECT_EQ(warned, c.warnings) << c.name;
    EXPECT_TRUE(remote.calls.empty()) << c.name;
  }
  // The holder follows the cache.
  NoAutoPunctuationSetting setting(stores());
  NoAutoPunctuation holder(setting, tasks, logging.service);
  local.upsert(preference(kNoAutoPunctuationPreference, base::Json(true)));
  EXPECT_TRUE(holder.value());
}

TEST_F(SettingTogglesTest, AnOnOnlyTheDeviceKnowsMovesToAnEditableAccountOnce) {
  struct Case {
    const char* name;
    std::optional<Preference> account;
    bool device;
    bool promotedBefore;
    bool pushed;
    bool promotedAfter;
  };
  const base::Json off(false);
  const std::vector<Case> cases{
      {"account off and editable", preference(kNoAutoPunctuationPreference, off), true, false, true, true},
      {"not cached: counts as editable", std::nullopt, true, false, true, true},
      {"locked", preference(kNoAutoPunctuationPreference, off, {.editable = true, .locked = true, .hidden = false}), true, false, false, false},
      {"hidden", preference(kNoAutoPunctuationPreference, off, {.editable = true, .locked = false, .hidden = true}), true, false, false, false},
      {"not editable", preference(kNoAutoPunctuationPreference, off, {.editable = false, .locked = false, .hidden = false}), true, false, false,
       false},
      {"device off", preference(kNoAutoPunctuationPreference, off), false, false, false, false},
      {"account on already", preference(kNoAutoPunctuationPreference, base::Json(true)), true, false, false, true},
      {"promoted before", preference(kNoAutoPunctuationPreference, off), true, true, false, true},
  };
  for (const Case& c : cases) {
    local.remove(kNoAutoPunctuationPreference);
    device.remove(kNoAutoPunctuationPromotedKey);
    if (c.promotedBefore) device.write(kNoAutoPunctuationPromotedKey, base::Json(true));
    if (c.account) local.upsert(*c.account);
    // The start copies an account value to the device: set the device last.
    NoAutoPunctuationSetting setting(stores());
    device.write(kNoAutoPunctuationDeviceKey, base::Json(c.device));
    remote.calls.clear();
    // Named, so that its captures outlive the suspended body.
    auto promotingBody = [&]() -> QCoro::Task<> {
      QCoro::Task<Outcome<Unit>> promotion = setting.promoteDeviceValue();
      const Outcome<Unit> promoted = co_await std::move(promotion);
      EXPECT_TRUE(promoted.ok()) << c.name;
    };
    QCoro::Task<> promoting = promotingBody();
    ASSERT_EQ(remote.calls.size(), c.pushed ? 1u : 0u) << c.name;
    if (c.pushed) {
      EXPECT_EQ(remote.calls[0]->request.toJson(),
                (base::Json{{"updates", {{{"preference_name", "dareduziv_no_auto_punctuation"}, {"value", true}}}}}))
          << c.name;
      remote.accept(0);
    }
    EXPECT_TRUE(promoting.isReady()) << c.name;
    EXPECT_EQ(setting.isPromoted(), c.promotedAfter) << c.name;
  }

  // A refused promotion leaves the flag unset, and the holder settles on
  // what the account holds.
  local.remove(kNoAutoPunctuationPreference);
  device.remove(kNoAutoPunctuationPromotedKey);
  local.upsert(preference(kNoAutoPunctuationPreference, off));
  remote.calls.clear();
  NoAutoPunctuationSetting setting(stores());
  device.write(kNoAutoPunctuationDeviceKey, base::Json(true));
  NoAutoPunctuation holder(setting, tasks, logging.service);
  ASSERT_EQ(remote.calls.size(), 1u);
  remote.refuse(0);
  EXPECT_EQ(tasks.running(), 0u);
  EXPECT_FALSE(setting.isPromoted());
  EXPECT_EQ(cachedBoolean(kNoAutoPunctuationPreference), false);
  EXPECT_FALSE(holder.value());
}

TEST_F(SettingTogglesTest, APunctuationChangeMovesBackWithTheSettingsOwnTextWhenItIsNotKept) {
  device.write(kNoAutoPunctuationPromotedKey, base::Json(true));
  refill({preference(kNoAutoPunctuationPreference, base::Json(false))});
  NoAutoPunctuationSetting setting(stores());
  NoAutoPunctuation holder(setting, tasks, logging.service);

  holder.setEnabled(true, collectErrors());
  EXPECT_TRUE(holder.value());
  EXPECT_EQ(setting.readDeviceCache(), true);
  ASSERT_EQ(remote.calls.size(), 1u);
  remote.refuse(0);
  EXPECT_EQ(tasks.running(), 0u);
  EXPECT_FALSE(holder.value());
  EXPECT_EQ(errors, std::vector<std::string>{"Couldn't sync the punctuation setting to your account."});
  EXPECT_EQ(logging.messages("NoAutoPunctuationSetting", LogLevel::warning),
            std::vector<std::string>{"Account write for dareduziv_no_auto_punctuation failed: refused"});

  // Without the account push only the device counts.
  struct Offline {
    const char* name;
    bool deviceFails;
    std::optional<std::string> failure;
  };
  for (const Offline& c : std::vector<Offline>{
           {"device kept", false, std::nullopt},
           {"device failed", true, "Couldn't save the punctuation setting on this device."},
       }) {
    device.failWrites = c.deviceFails;
    NoAutoPunctuationSetting offline(stores(false));
    std::optional<std::string> failure;
    // Named, so that its captures outlive the suspended body.
    auto savingBody = [&]() -> QCoro::Task<> {
      QCoro::Task<Outcome<Unit>> save = offline.save(true);
      const Outcome<Unit> saved = co_await std::move(save);
      if (!saved.ok()) failure = toUtf8(saved.failure().message());
    };
    QCoro::Task<> saving = savingBody();
    EXPECT_TRUE(saving.isReady()) << c.name;
    EXPECT_EQ(failure, c.failure) << c.name;
  }
  device.failWrites = false;
}

TEST_F(SettingTogglesTest, AutomaticCleanUpTrustsTheCacheOnlyOnceItWasFilledForThisAccount) {
  // Left from before this run (no refill yet): off, even though it says on.
  local.upsert(preference(kBackgroundEditPreference, base::Json(true)));
  BackgroundEditPreference setting(stores());
  BackgroundEditEnabled holder(setting, tasks, logging.service);
  EXPECT_FALSE(holder.value());
  EXPECT_EQ(setting.readAccountSnapshot(), std::optional<bool>(false));

  refill({preference(kBackgroundEditPreference, base::Json(true))});
  EXPECT_TRUE(holder.value());
  // Another account signs in in the same run: until its refill the switch
  // reads off, as the clean-up itself does; kept at the last account's on it
  // would show clean-up running where none runs.
  s.signIn(4);
  local.upsert(preference("dareduziv_no_auto_punctuation", base::Json(false)));
  EXPECT_FALSE(holder.value());
  s.signIn(3);
  refill({preference(kBackgroundEditPreference, base::Json(true))});
  EXPECT_TRUE(holder.value());
  // A value of another type reads as off.
  refill({preference(kBackgroundEditPreference, base::Json(1))});
  EXPECT_FALSE(holder.value());

  holder.setEnabled(true, collectErrors());
  ASSERT_EQ(remote.calls.size(), 1u);
  remote.refuse(0);
  EXPECT_EQ(tasks.running(), 0u);
  EXPECT_FALSE(holder.value());

  BackgroundEditPreference signedOut(stores(false));
  BackgroundEditEnabled unsynced(signedOut, tasks, logging.service);
  unsynced.setEnabled(true, collectErrors());
  EXPECT_EQ(tasks.running(), 0u);
  EXPECT_FALSE(unsynced.value());
  EXPECT_EQ(errors, (std::vector<std::string>{"Couldn't sync the auto-editing setting to your account.",
                                              "Sign in to change automatic clean-up."}));
}

TEST_F(SettingTogglesTest, TheTwoSwitchesThatExcludeEachOtherTurnTheOtherOffFirst) {
  struct Case {
    const char* name;
    bool punctuationBefore;
    bool cleanUpBefore;
    bool switchCleanUp;  // else the punctuation switch
    bool to;
    bool punctuationAfter;
    bool cleanUpAfter;
    std::vector<std::string> notices;
  };
  const std::vector<Case> cases{
      {"clean-up on over punctuation", true, false, true, true, false, true,
       {"Speak your own punctuation turned off"}},
      {"punctuation on over clean-up", false, true, false, true, true, false, {"Automatic clean-up turned off"}},
      {"clean-up off", true, true, true, false, true, false, {}},
      {"punctuation off", true, true, false, false, false, true, {}},
      {"clean-up on alone", false, false, true, true, false, true, {}},
  };
  device.write(kNoAutoPunctuationPromotedKey, base::Json(true));
  for (const Case& c : cases) {
    refill({preference(kNoAutoPunctuationPreference, base::Json(c.punctuationBefore)),
            preference(kBackgroundEditPreference, base::Json(c.cleanUpBefore))});
    NoAutoPunctuationSetting punctuationSetting(stores());
    BackgroundEditPreference cleanUpSetting(stores());
    NoAutoPunctuation punctuation(punctuationSetting, tasks, logging.service);
    BackgroundEditEnabled cleanUp(cleanUpSetting, tasks, logging.service);
    std::vector<std::string> notices;
    const SettingNotices shown{.info = [&](const std::string& title,
                                           const std::string& message) {
                                 notices.push_back(title);
                                 EXPECT_EQ(message, kSettingsExclusionMessage);
                               },
                               .error = collectErrors()};
    remote.calls.clear();
    if (c.switchCleanUp) {
      switchAutomaticCleanUp(c.to, punctuation, cleanUp, shown);
    } else {
      switchOwnPunctuation(c.to, punctuation, cleanUp, shown);
    }
    EXPECT_EQ(punctuation.value(), c.punctuationAfter) << c.name;
    EXPECT_EQ(cleanUp.value(), c.cleanUpAfter) << c.name;
    EXPECT_EQ(notices, c.notices) << c.name;
    // Both saves go out at once; the second does not wait for the first.
    EXPECT_EQ(remote.calls.size(), c.notices.empty() ? 1u : 2u) << c.name;
    for (std::size_t i = 0; i < remote.calls.size(); ++i) remote.accept(i);
    EXPECT_EQ(tasks.running(), 0u) << c.name;
    EXPECT_EQ(cachedBoolean(kNoAutoPunctuationPreference), c.punctuationAfter) << c.name;
    EXPECT_EQ(cachedBoolean(kBackgroundEditPreference), c.cleanUpAfter) << c.name;
  }
  EXPECT_TRUE(errors.empty());
}

TEST_F(SettingTogglesTest, TheScratchpadIsOnUnlessTheAccountSaysOffAndNeedsTheAccountToChange) {
  ScratchpadEnabled holder(stores(), tasks);
  EXPECT_TRUE(holder.value());
  refill({preference(kScratchpadEnabledPreference, base::Json(false))});
  EXPECT_FALSE(holder.value());

  holder.setEnabled(true, collectErrors());
  EXPECT_TRUE(holder.value());
  ASSERT_EQ(remote.calls.size(), 1u);
  remote.refuse(0);
  EXPECT_EQ(tasks.running(), 0u);
  EXPECT_FALSE(holder.value());

  ScratchpadEnabled unsynced(stores(false), tasks);
  unsynced.setEnabled(true, collectErrors());
  EXPECT_FALSE(unsynced.value());
  EXPECT_EQ(errors, (std::vector<std::string>{"refused", "Couldn't sync the scratchpad setting to your account."}));
  EXPECT_EQ(logging.messages("ScratchpadEnabled", LogLevel::warning),
            std::vector<std::string>{"PreferencesRepository not registered; cannot sync scratchpad_enabled"});
  // The code and the data map go out as the warning's structured fields.
  const LogRecord& unsyncedWarning = *std::find_if(logging.records().rbegin(), logging.records().rend(),
                                                   [](const LogRecord& r) { return r.level == LogLevel::warning; });
  ASSERT_TRUE(unsyncedWarning.object.has_value());
  EXPECT_EQ(unsyncedWarning.object->code, std::optional<std::string>("prefs_save_failed"));
  EXPECT_EQ(unsyncedWarning.object->data, (LogValues{{"source", LogValue(std::string("server"))},
                                                     {"entity", LogValue(std::string("scratchpad_enabled"))}}));
  EXPECT_TRUE(unsyncedWarning.object->context.empty());

  SettingStores noCache = stores();
  noCache.cache = nullptr;
  EXPECT_TRUE(ScratchpadEnabled(noCache, tasks).value());
}

TEST_F(SettingTogglesTest, AlwaysOnChangesOnlyAnEditableRecordOneSaveAtATime) {
  ScratchpadAlwaysOn holder(stores(), tasks);
  holder.setValue(true, collectErrors());
  EXPECT_EQ(holder.value(), std::nullopt);
  EXPECT_TRUE(remote.calls.empty());

  for (const Flags flags : {Flags{.editable = true, .locked = true, .hidden = false}, Flags{.editable = true, .locked = false, .hidden = true},
                            Flags{.editable = false, .locked = false, .hidden = false}}) {
    refill({preference(kScratchpadAlwaysOnPreference, base::Json(false), flags)});
    holder.setValue(true, collectErrors());
    EXPECT_FALSE(holder.alwaysOn());
  }
  EXPECT_TRUE(remote.calls.empty());

  refill({preference(kScratchpadAlwaysOnPreference, base::Json(false))});
  holder.setValue(false, collectErrors());
  EXPECT_TRUE(remote.calls.empty());
  holder.setValue(true, collectErrors());
  EXPECT_TRUE(holder.alwaysOn());
  EXPECT_TRUE(holder.saving());
  // A second change while the first saves is refused.
  holder.setValue(false, collectErrors());
  ASSERT_EQ(remote.calls.size(), 1u);
  remote.refuse(0);
  EXPECT_EQ(tasks.running(), 0u);
  EXPECT_FALSE(holder.alwaysOn());
  EXPECT_FALSE(holder.saving());
  EXPECT_EQ(errors, std::vector<std::string>{"refused"});

  // A save started before a rebuild changes nothing when it ends.
  holder.setValue(true, collectErrors());
  holder.build();
  EXPECT_FALSE(holder.saving());
  remote.refuse(1);
  EXPECT_EQ(tasks.running(), 0u);
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_FALSE(holder.saving());
}

TEST_F(SettingTogglesTest, TheCernerDemoTakesANewValueOnlyOnceTheDeviceKeptIt) {
  CernerScratchpadDemoSetting demo(&device, logging.service);
  EXPECT_FALSE(demo.value());
  EXPECT_TRUE(demo.setEnabled(true));
  EXPECT_TRUE(CernerScratchpadDemoSetting(&device, logging.service).value());

  device.failWrites = true;
  std::optional<std::string> failure;
  // Named, so that its captures outlive the suspended body.
  auto switchingBody = [&]() -> QCoro::Task<> {
    QCoro::Task<Outcome<Unit>> set = demo.setCernerDemoEnabled(false);
    const Outcome<Unit> stored = co_await std::move(set);
    if (!stored.ok()) failure = toUtf8(stored.failure().message());
  };
  QCoro::Task<> switching = switchingBody();
  EXPECT_TRUE(switching.isReady());
  EXPECT_EQ(failure, "Could not save the Cerner demo setting");
  EXPECT_TRUE(demo.cernerDemoEnabled());
  device.failWrites = false;

  CernerScratchpadDemoSetting noStore(nullptr, logging.service);
  EXPECT_FALSE(noStore.value());
  EXPECT_FALSE(noStore.setEnabled(true));
}

TEST_F(SettingTogglesTest, ADictationReadsEachToggleOnlyWithItsFeatureFlag) {
  device.write(kNoAutoPunctuationPromotedKey, base::Json(true));
  refill({preference(kNoAutoPunctuationPreference, base::Json(true))});
  NoAutoPunctuationSetting punctuationSetting(stores());
  NoAutoPunctuation punctuation(punctuationSetting, tasks, logging.service);
  CernerScratchpadDemoSetting demo(&device, logging.service);
  ASSERT_TRUE(demo.setEnabled(true));

  struct Case {
    const char* name;
    std::optional<FeatureFlag> flags;
    bool punctuation;
    bool demo;
  };
  const std::vector<Case> cases{
      {"flags not known", std::nullopt, false, false},
      {"no flags on", FeatureFlag(), false, false},
      {"punctuation feature", flagsWith(&FeatureFlagFields::qwenNoAutoPunctEnabled), true, false},
      {"developer", flagsWith(&FeatureFlagFields::developerEnabled), false, true},
  };
  CurrentSttMode mode;
  for (const Case& c : cases) {
    AccountDictationSettings rest(
        {.hasStoredLogin = [] { return true; }, .currentMode = mode, .featureFlags = [&c] { return c.flags; }});
    ToggleDictationSettings settings(rest, {.punctuation = &punctuation, .cernerDemo = &demo});
    EXPECT_EQ(settings.noAutoPunctuation(), c.punctuation) << c.name;
    EXPECT_EQ(settings.cernerSectionDemo(), c.demo) << c.name;
  }

  // The engine's turn-off goes through the account; its refusal comes back
  // as the setting's text and the switch is on again.
  AccountDictationSettings rest({.hasStoredLogin = [] { return true; }, .currentMode = mode});
  ToggleDictationSettings settings(rest, {.punctuation = &punctuation, .cernerDemo = &demo});
  std::optional<std::string> failure;
  // Named, so that its captures outlive the suspended body.
  auto disablingBody = [&]() -> QCoro::Task<> {
    QCoro::Task<Outcome<Unit>> disable = settings.disableNoAutoPunctuation();
    const Outcome<Unit> disabled = co_await std::move(disable);
    if (!disabled.ok()) failure = toUtf8(disabled.failure().message());
  };
  QCoro::Task<> disabling = disablingBody();
  EXPECT_FALSE(punctuation.value());
  ASSERT_EQ(remote.calls.size(), 1u);
  remote.refuse(0);
  EXPECT_TRUE(disabling.isReady());
  EXPECT_EQ(failure, "Couldn't sync the punctuation setting to your account.");
  EXPECT_TRUE(punctuation.value());
  EXPECT_TRUE(ToggleDictationSettings(rest, {}).disableNoAutoPunctuation().isReady());
}

}  // namespace
}  // namespace app::test
