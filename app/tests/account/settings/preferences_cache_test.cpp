// The preference cache on the real store, the pushes against a remote the
// test answers call by call, and the user-info writer's stale-reply guard.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/account/settings/preferences_local_data_source.h"
#include "app/account/settings/preferences_repository.h"
#include "app/account/settings/preferences_writer.h"
#include "app/core/failures/error_mapper.h"
#include "app/tests/account/settings/fakes/cached_preferences_rig.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/store/db/support/signed_in_store.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app::test {
namespace {

using uiruntime::testing::awaitTask;

Preference preference(const char* name, base::Json value, bool editable = true, bool locked = false) {
  return Preference({.name = toText(name), .value = JsonValue(std::move(value)), .editable = editable,
                     .reasonIfNotEditable = std::nullopt, .locked = locked, .hidden = false});
}

class PreferencesCacheTest : public ::testing::Test, protected CachedPreferencesRig {
 protected:
  PreferencesCacheTest() : CachedPreferencesRig(7) {}

  std::optional<Preference> cached(const char* name) { return findPreference(local.readPreferences(), name); }
  base::Json valueOf(const char* name) { return (*cached(name))->value.get(); }

};

TEST_F(PreferencesCacheTest, TheCacheHoldsOneRowPerNameForTheSignedInAccountOnly) {
  std::vector<std::uint64_t> announced;
  local.listen([&](std::uint64_t revision) { announced.push_back(revision); });
  EXPECT_FALSE(local.isForSignedInAccount());

  local.replaceAll(Preferences({.entries = List<Preference>(std::vector{
                                    preference("a", 1), preference("b", "x", false, true), preference("a", 2)})}));
  EXPECT_TRUE(local.isForSignedInAccount());
  EXPECT_EQ(logging.messages("PreferencesLocalDS", LogLevel::fine),
            std::vector<std::string>{"Cached 3 user preference(s): a, b, a"});
  // Of two entries of one name the first counts.
  EXPECT_EQ(valueOf("a"), base::Json(1));
  EXPECT_FALSE(findPreference(Preferences(PreferencesFields{}), "a"));

  const std::int64_t rowOfB = local.findEntityByName("b")->id;
  local.upsert(preference("b", "y", false, true));
  EXPECT_EQ(local.findEntityByName("b")->id, rowOfB);
  EXPECT_EQ(*cached("b"), preference("b", "y", false, true));
  // The hotkeys' view of the same rows: every cached name with its value.
  std::vector<std::string> names;
  for (const CachedPreference& each : local.readAll()) names.push_back(each.name + "=" + each.value.dump());
  EXPECT_EQ(names, (std::vector<std::string>{"a=1", "b=\"y\"", "a=2"}));
  local.remove("a");
  EXPECT_FALSE(cached("a"));
  EXPECT_EQ(announced, (std::vector<std::uint64_t>{1, 2, 3}));

  // Another account sees nothing of these, and the cache is not its own.
  s.signIn(8);
  EXPECT_TRUE(local.readPreferences()->entries.empty());
  EXPECT_FALSE(local.isForSignedInAccount());
  // Signed out: an empty answer, no error.
  s.secure.delete_("tarvik_account_id");
  EXPECT_TRUE(local.readPreferences()->entries.empty());
  EXPECT_FALSE(local.isForSignedInAccount());

  local.close();
  local.beginPush();
  EXPECT_EQ(announced.size(), 3u);
  EXPECT_EQ(local.revision(), 4u);
}

struct PushCase {
  const char* name;
  std::optional<Preference> before;
  base::Json value;
  bool refused;
  std::optional<Preference> optimistic;
  std::optional<Preference> after;
};

TEST_F(PreferencesCacheTest, APushShowsItsValueAtOnceAndARefusalPutsTheOldRecordBack) {
  const Preference locked = preference("p", false, false, true);
  const std::vector<PushCase> cases{
      {"cached, accepted", locked, true, false, preference("p", true, false, true), preference("p", true, false, true)},
      {"cached, refused", locked, true, true, preference("p", true, false, true), locked},
      {"new, accepted", std::nullopt, "tap", false, preference("p", "tap"), preference("p", "tap")},
      {"new, refused", std::nullopt, "tap", true, preference("p", "tap"), std::nullopt},
      {"null, accepted", locked, nullptr, false, std::nullopt, std::nullopt},
      {"null, refused", locked, nullptr, true, std::nullopt, locked},
  };
  for (const PushCase& c : cases) {
    local.remove("p");
    if (c.before) local.upsert(*c.before);
    remote.calls.clear();
    const std::uint64_t revision = local.revision();

    QCoro::Task<Outcome<Unit>> push = repository.updatePreference("p", c.value, true);
    EXPECT_EQ(cached("p"), c.optimistic) << c.name;
    EXPECT_EQ(local.writeToken(), std::nullopt) << c.name;
    ASSERT_EQ(remote.calls.size(), 1u) << c.name;
    const base::Json body = remote.calls[0]->request.toJson();
    EXPECT_EQ(body, (base::Json{{"updates", {{{"preference_name", "p"}, {"value", c.value}}}}})) << c.name;
    c.refused ? remote.refuse(0) : remote.accept(0);

    const auto outcome = awaitTask(std::move(push));
    ASSERT_TRUE(outcome) << c.name;
    EXPECT_EQ(outcome->ok(), !c.refused) << c.name;
    if (c.refused) {
      EXPECT_EQ(toUtf8(outcome->failure().message()), "refused") << c.name;
    }
    EXPECT_EQ(cached("p"), c.after) << c.name;
    EXPECT_EQ(local.pushesInFlight(), 0) << c.name;
    // Begin, the write, the restore when refused, the end.
    EXPECT_EQ(local.revision(), revision + (c.refused ? 4 : 3)) << c.name;
    EXPECT_EQ(local.writeToken(), local.revision()) << c.name;
  }
  EXPECT_EQ(logging.messages("PreferencesRepo", LogLevel::fine).front(), "Pushed preference \"p\" to server");
}

TEST_F(PreferencesCacheTest, OverlappingPushesOfOneNameGoOutInTurnAndAnEarlierFailureKeepsTheLaterValue) {
  struct Overlap {
    const char* name;
    bool firstRefused;
    bool secondRefused;
    std::optional<base::Json> after;
  };
  const std::vector<Overlap> cases{
      // The earlier push failing must not bring back the value both replaced.
      {"first refused, second accepted", true, false, base::Json("both")},
      {"first accepted, second refused", false, true, base::Json("tap")},
      {"both refused", true, true, base::Json("press_hold")},
      {"both accepted", false, false, base::Json("both")},
  };
  for (const Overlap& c : cases) {
    local.upsert(preference("mic_start_triggers", "press_hold"));
    remote.calls.clear();
    QCoro::Task<Outcome<Unit>> first = repository.updatePreference("mic_start_triggers", "tap", true);
    QCoro::Task<Outcome<Unit>> second = repository.updatePreference("mic_start_triggers", "both", true);
    EXPECT_EQ(valueOf("mic_start_triggers"), base::Json("both")) << c.name;
    // The second waits for the first's answer, so the server ends with the newest.
    ASSERT_EQ(remote.calls.size(), 1u) << c.name;
    c.firstRefused ? remote.refuse(0) : remote.accept(0);
    ASSERT_EQ(remote.calls.size(), 2u) << c.name;
    EXPECT_EQ(remote.calls[1]->request.updates.at(0).value, base::Json("both")) << c.name;
    EXPECT_EQ(valueOf("mic_start_triggers"), base::Json("both")) << c.name;
    c.secondRefused ? remote.refuse(1) : remote.accept(1);
    ASSERT_TRUE(awaitTask(std::move(first))) << c.name;
    ASSERT_TRUE(awaitTask(std::move(second))) << c.name;
    EXPECT_EQ(valueOf("mic_start_triggers"), *c.after) << c.name;
    EXPECT_EQ(local.pushesInFlight(), 0) << c.name;
  }
  // Other names do not wait for each other.
  remote.calls.clear();
  QCoro::Task<Outcome<Unit>> one = repository.updatePreference("a", true, true);
  QCoro::Task<Outcome<Unit>> two = repository.updatePreference("b", true, true);
  EXPECT_EQ(remote.calls.size(), 2u);
  remote.accept(1);
  remote.accept(0);
  EXPECT_TRUE(awaitTask(std::move(one)));
  EXPECT_TRUE(awaitTask(std::move(two)));
}

TEST_F(PreferencesCacheTest, TheUserInfoWriterKeepsOutARefreshOlderThanALocalChange) {
  CachedPreferencesWriter writer(local, logging.service);
  const base::Json reply = base::Json::array(
      {{{"name", "scratchpad_enabled"}, {"value", false}, {"editable", false}, {"reason_if_not_editable", "Admin"},
        {"locked", true}},
       {{"name", "dareduziv_hotkeys"}, {"value", {{"start", "F9"}}}}});

  // A local change after the token was taken: the reply is dropped.
  const auto token = writer.changeCounter();
  local.upsert(preference("scratchpad_enabled", true));
  EXPECT_TRUE(awaitTask(writer.writePreferences(reply, token))->ok());
  EXPECT_EQ(valueOf("scratchpad_enabled"), base::Json(true));
  // A push under way: no token to take.
  QCoro::Task<Outcome<Unit>> push = repository.updatePreference("x", 1, true);
  EXPECT_EQ(writer.changeCounter(), std::nullopt);
  EXPECT_TRUE(awaitTask(writer.writePreferences(reply, writer.changeCounter()))->ok());
  remote.accept(0);
  ASSERT_TRUE(awaitTask(std::move(push)));
  EXPECT_EQ(logging.messages("PreferencesWriter", LogLevel::fine),
            (std::vector<std::string>{"Skipped stale preference refresh", "Skipped stale preference refresh"}));

  ASSERT_TRUE(awaitTask(writer.writePreferences(reply, writer.changeCounter()))->ok());
  EXPECT_EQ(logging.messages("PreferencesWriter", LogLevel::fine).back(),
            "Persisted 2 user preference(s) from /user_info: scratchpad_enabled, dareduziv_hotkeys");
  EXPECT_EQ(*cached("scratchpad_enabled"), Preference({.name = U"scratchpad_enabled", .value = JsonValue(false),
                                                        .editable = false, .reasonIfNotEditable = U"Admin",
                                                        .locked = true, .hidden = false}));
  EXPECT_EQ(*cached("dareduziv_hotkeys"), preference("dareduziv_hotkeys", {{"start", "F9"}}));
  EXPECT_FALSE(cached("x"));

  // A member of the wrong type fails the write and keeps the cache.
  for (const char* bad : {R"([{"name": 3}])", R"([{"name": "a", "locked": "yes"}])", R"({"name": "a"})", R"([7])"}) {
    const auto outcome = awaitTask(writer.writePreferences(base::Json::parse(bad), writer.changeCounter()));
    ASSERT_FALSE(outcome->ok()) << bad;
    EXPECT_TRUE(toUtf8(outcome->failure().message()).starts_with("Failed to cache user preferences: ")) << bad;
    EXPECT_TRUE(cached("dareduziv_hotkeys")) << bad;
  }
}

}  // namespace
}  // namespace app::test
