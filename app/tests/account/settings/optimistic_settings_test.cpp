// The shared optimistic change path, and the mic start triggers over the
// real cache, a device store in memory and a remote the test answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/account/settings/mic_start_triggers_setting.h"
#include "app/account/settings/optimistic_setting.h"
#include "app/account/settings/preferences_local_data_source.h"
#include "app/core/failures/error_mapper.h"
#include "app/core/preferences/local_preferences.h"
#include "app/tests/account/settings/fakes/cached_preferences_rig.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/store/db/support/signed_in_store.h"

namespace app::test {
namespace {

enum class SaveEnd { accepted, refused, threw };

struct OptimisticCase {
  const char* name;
  bool newValue;
  SaveEnd end;
  bool unmountFirst;
  bool stateAfter;
  std::vector<std::string> errors;
  int unexpected;
};

TEST(ApplyOptimisticSettingTest, TheStateMovesAtOnceAndBackOnlyWhileTheHolderIsThere) {
  const std::vector<OptimisticCase> cases{
      {"same value", false, SaveEnd::accepted, false, false, {}, 0},
      {"accepted", true, SaveEnd::accepted, false, true, {}, 0},
      {"refused", true, SaveEnd::refused, false, false, {"Not allowed"}, 0},
      {"threw", true, SaveEnd::threw, false, false, {"Couldn't save this setting."}, 1},
      {"refused after the holder went", true, SaveEnd::refused, true, true, {}, 0},
  };
  for (const OptimisticCase& c : cases) {
    DetachedTasks tasks;
    ManualGate answered;
    bool state = false;
    bool mounted = true;
    int saves = 0;
    int unexpected = 0;
    std::vector<bool> states;
    std::vector<std::string> errors;
    applyOptimisticSetting(
        OptimisticChange<bool>{
            .setState = [&](const bool& next) { state = next; states.push_back(next); },
            .isMounted = [&] { return mounted; },
            .newValue = c.newValue,
            .currentValue = false,
            .onError = [&](const std::string& message) { errors.push_back(message); },
            .save = [&, end = c.end]() -> QCoro::Task<Outcome<Unit>> {
              ++saves;
              ManualGate::Awaiter waiting = answered.wait();
              co_await waiting;
              if (end == SaveEnd::threw) throw std::runtime_error("disk gone");
              if (end == SaveEnd::refused) co_return makeFailure<UnknownFailure>("Not allowed");
              co_return Unit{};
            },
            .onUnexpectedError = [&](std::exception_ptr) { ++unexpected; },
        },
        tasks);
    EXPECT_EQ(state, c.newValue) << c.name;
    if (c.unmountFirst) mounted = false;
    answered.open();
    EXPECT_EQ(tasks.running(), 0u) << c.name;
    EXPECT_EQ(saves, c.newValue ? 1 : 0) << c.name;
    EXPECT_EQ(state, c.stateAfter) << c.name;
    EXPECT_EQ(errors, c.errors) << c.name;
    EXPECT_EQ(unexpected, c.unexpected) << c.name;
  }
}

class MicStartTriggersTest : public ::testing::Test, protected CachedPreferencesRig {
 protected:
  MicStartTriggersTest() : CachedPreferencesRig(3) {}

  void cache(base::Json value) {
    local.upsert(Preference({.name = U"mic_start_triggers", .value = JsonValue(std::move(value)), .editable = true,
                             .reasonIfNotEditable = std::nullopt, .locked = false, .hidden = false}));
  }
  std::vector<std::string> warnings() { return logging.messages("MicStartTriggers", LogLevel::warning); }

  DetachedTasks tasks;
  FileLocalPreferences device{std::filesystem::path()};
};

TEST_F(MicStartTriggersTest, TheAccountValueWinsWhenKnownThenTheDeviceCopyThenBoth) {
  struct Source {
    const char* name;
    std::optional<base::Json> account;
    std::optional<base::Json> device;
    MicStartTriggers expected;
    std::vector<std::string> warnings;
  };
  const std::vector<Source> cases{
      {"nothing anywhere", std::nullopt, std::nullopt, MicStartTriggers::both, {}},
      {"account tap", base::Json("tap"), base::Json("press_hold"), MicStartTriggers::tap, {}},
      {"account in capitals", base::Json("Tap"), base::Json("press_hold"), MicStartTriggers::pressHold,
       {"Unrecognized mic_start_triggers wire value: Tap"}},
      {"device not text", std::nullopt, base::Json(5), MicStartTriggers::both,
       {"Unrecognized mic_start_triggers cache value: 5"}},
  };
  for (const Source& c : cases) {
    local.remove("mic_start_triggers");
    device.remove(kMicStartTriggersDeviceKey);
    if (c.account) cache(*c.account);
    if (c.device) device.write(kMicStartTriggersDeviceKey, *c.device);
    logging.records().clear();
    MicStartTriggersSetting setting({.device = &device, .cache = &local, .repository = &repository,
                                     .logging = logging.service, .tasks = tasks});
    EXPECT_EQ(setting.value(), c.expected) << c.name;
    EXPECT_EQ(warnings(), c.warnings) << c.name;
    if (!c.warnings.empty()) {
      // The code and the data map, with the value as it was read.
      const auto& records = logging.records();
      const auto found = std::find_if(records.rbegin(), records.rend(),
                                      [](const LogRecord& r) { return r.level == LogLevel::warning; });
      ASSERT_NE(found, records.rend()) << c.name;
      const LogRecord& warning = *found;
      ASSERT_TRUE(warning.object.has_value()) << c.name;
      EXPECT_EQ(warning.object->code, std::optional<std::string>("prefs_load_failed")) << c.name;
      const std::string source = c.account ? "server_snapshot" : "local";
      const std::string raw = c.account ? "Tap" : "5";
      EXPECT_EQ(warning.object->data, (LogValues{{"source", LogValue(source)},
                                                 {"entity", LogValue(std::string("mic_start_triggers"))},
                                                 {"raw", LogValue(raw)}}))
          << c.name;
      EXPECT_TRUE(warning.object->context.empty()) << c.name;
    }
    // A value read from the account refreshes the device copy.
    if (c.account == base::Json("tap")) {
      EXPECT_EQ(device.read(kMicStartTriggersDeviceKey), base::Json("tap"));
    }
  }
  // The setting follows the cache.
  MicStartTriggersSetting setting({.device = &device, .cache = &local, .repository = &repository,
                                   .logging = logging.service, .tasks = tasks});
  cache("press_hold");
  EXPECT_EQ(setting.value(), MicStartTriggers::pressHold);

  // Without a cache: one warning, the device value, no listener.
  logging.records().clear();
  device.write(kMicStartTriggersDeviceKey, base::Json("tap"));
  MicStartTriggersSetting offline({.device = &device, .cache = nullptr, .repository = &repository,
                                   .logging = logging.service, .tasks = tasks});
  EXPECT_EQ(offline.value(), MicStartTriggers::tap);
  EXPECT_EQ(warnings(), std::vector<std::string>{"PreferencesLocalDataSource not registered; using offline/client fallback"});
}

TEST_F(MicStartTriggersTest, ARefusedChangeReturnsTheSelectionAndTheDeviceCopy) {
  cache("both");
  MicStartTriggersSetting setting({.device = &device, .cache = &local, .repository = &repository,
                                   .logging = logging.service, .tasks = tasks});
  std::vector<std::string> errors;
  const auto onError = [&](const std::string& message) { errors.push_back(message); };

  setting.set(MicStartTriggers::both, onError);
  EXPECT_TRUE(remote.calls.empty());

  setting.set(MicStartTriggers::tap, onError);
  EXPECT_EQ(setting.value(), MicStartTriggers::tap);
  EXPECT_EQ(device.read(kMicStartTriggersDeviceKey), base::Json("tap"));
  ASSERT_EQ(remote.calls.size(), 1u);
  EXPECT_EQ(remote.calls[0]->request.toJson(),
            (base::Json{{"updates", {{{"preference_name", "mic_start_triggers"}, {"value", "tap"}}}}}));
  remote.refuse(0);
  EXPECT_EQ(tasks.running(), 0u);
  EXPECT_EQ(setting.value(), MicStartTriggers::both);
  EXPECT_EQ(device.read(kMicStartTriggersDeviceKey), base::Json("both"));
  EXPECT_EQ(errors, std::vector<std::string>{"refused"});

  MicStartTriggersSetting unsynced({.device = &device, .cache = &local, .repository = nullptr,
                                    .logging = logging.service, .tasks = tasks});
  unsynced.set(MicStartTriggers::tap, onError);
  EXPECT_EQ(unsynced.value(), MicStartTriggers::both);
  EXPECT_EQ(errors.back(), "Couldn't sync the mic start setting to your account.");
}

}  // namespace
}  // namespace app::test
