// The repository and the view model over a scripted server and a real
// account-scoped store: statuses resolved both ways, the cache written and
// read back, signed-out refusals, and loads that finish out of order.
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/logging/logging_service.h"
#include "app/core/time/detached_tasks.h"
#include "app/macros/macro_facts.h"
#include "app/macros/macro_view_model.h"
#include "app/store/records/clock.h"
#include "base/failure.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/macros/fakes/macro_stack.h"
#include "app/tests/macros/fakes/scripted_macro_remote.h"
#include "app/tests/store/db/support/signed_in_store.h"

namespace app::test {
namespace {

// Runs the macro repository and its view model as one stack over a scripted remote, so a test
// decides what the server says and when. Most tests fill remote.sections, run a load to its end
// and compare a summary such as "1:on 2:on", the stored rows, the sent bodies or the log. A load
// also writes the cache, so tests that read the cache load first. Held fetches wait at gates,
// which a test opens in the order it needs.
class MacroRepositoryTest : public ::testing::Test {
 protected:
  // Lets held loads finish before the members go, since a task resumed later would run on
  // destroyed objects. Holding is switched off first, so that a fetch started meanwhile does not
  // park at a new gate.
  ~MacroRepositoryTest() override {
    remote.holdFetches = false;
    while (!remote.gates.empty()) {
      // The gate leaves the queue before it opens, because opening may resume a load that touches
      // the queue.
      auto gate = std::move(remote.gates.front());
      remote.gates.pop_front();
      gate->open();
    }
    waitUntil([&] { return tasks.running() == 0; });
  }

  // Throws on a failed load, so the test ends with the failure's message instead of comparing an
  // empty list.
  std::vector<Macro> fetched() {
    const Outcome<std::vector<Macro>> out = runTask(repository.getMacros());
    if (!out.ok()) throw std::runtime_error(toUtf8(out.failure().message()));
    return out.value();
  }
  std::vector<Macro> cached() {
    const Outcome<std::vector<Macro>> out = runTask(repository.getCachedMacros());
    if (!out.ok()) throw std::runtime_error(toUtf8(out.failure().message()));
    return out.value();
  }

  // The order matters: the stack is built on the remote, and the references below bind to the
  // stack's members. Destruction runs in reverse, so the remote outlives the stack.
  ScriptedMacroRemote remote;
  MacroStack stack{remote};
  SignedInStore& store = stack.store;
  UserScopedBox<MacroEntity>& rows = stack.rows;
  RecordedLogging& logging = stack.logging;
  MacroLocalDS& local = stack.local;
  MacroRepository& repository = stack.repository;
  DetachedTasks& tasks = stack.tasks;
  MacroViewModel& viewModel = stack.viewModel;
};

// Macro 1 comes under both sections and macro 2 under the second alone: three entries, two ids,
// and the text met first is kept.
TEST_F(MacroRepositoryTest, AMacroFiledInTwoSectionsComesOnceFromTheFirst) {
  remote.sections = {{"Subjective", {macroJson(1, "knee", "first", "DAREDUZIV", "on")}},
                     {"Plan", {macroJson(1, "knee", "second", "DAREDUZIV", "on"), macroJson(2, "hip", "h", "GPT", "on")}}};
  const std::vector<Macro> list = fetched();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]->text, U"first");
  EXPECT_EQ(logging.messages("MacroRepository", LogLevel::info).back(),
            "Fetched 2 unique macros from API (3 total across 2 sections)");
}

TEST_F(MacroRepositoryTest, ServerStatusesSettleEachTrigger) {
  struct Case {
    const char* what;
    base::Json list;
    std::string expected;
  };
  // Triggers match whatever their letter case or runs of spaces, so "Knee exam" and "knee  exam"
  // form one group. Macro 3 is dropped because its " B " equals macro 2's "b" once trimmed and
  // lower-cased. In the third case "y" differs from "x", so the off macro stays.
  const std::vector<Case> cases = {
      {"both \"on\" stay; the winner's copy marked off is dropped",
       {macroJson(1, "Knee exam", "a", "DAREDUZIV", "on"), macroJson(2, "knee  exam", "b", "DAREDUZIV", "on"),
        macroJson(3, "knee exam", " B ", "DAREDUZIV", "off_duplicate")},
       "1:on 2:on"},
      {"the Orbisk original goes when the copy wins",
       {macroJson(5, "hip", "orbisk text", "GPT", "off_duplicate"), macroJson(6, "hip", "edited", "DAREDUZIV", "on")},
       "6:on"},
      {"an off duplicate of other content stays", {macroJson(7, "arm", "x", "GPT", "on"), macroJson(8, "arm", "y", "GPT", "off_duplicate")},
       "7:on 8:off_duplicate"},
      {"no \"on\" macro: the group as it came", {macroJson(9, "leg", "x", "GPT", "off_by_user")}, "9:off_by_user"},
      {"a macro without trigger or name comes first, ungrouped",
       {macroJson(10, "neck", "x", "GPT", "on"), macroJson(11, "", "y", "GPT", "off_duplicate")},
       "11:off_duplicate 10:on"},
  };
  for (const Case& c : cases) {
    remote.sections = {{"S", c.list}};
    EXPECT_EQ(macroSummary(fetched()), c.expected) << c.what;
  }
}

TEST_F(MacroRepositoryTest, WithoutServerStatusesAndFromTheCache) {
  struct Case {
    const char* what;
    base::Json list;
    std::string fromServer;
    std::string fromCache;
  };
  // Without server statuses a load leaves active macros "on" and puts the preferred one first: a
  // Dareduziv macro, otherwise the higher id. Read from the cache, one active macro per trigger
  // stays "on": in the first case 2 beats 1, which turns off_duplicate. In the second and third
  // cases the losing macro is left out.
  const std::vector<Case> cases = {
      {"two active macros of one trigger", {macroJson(1, "knee", "a", "GPT", {}), macroJson(2, "knee", "b", "GPT", {})},
       "2:on 1:on", "2:on 1:off_duplicate"},
      {"the Dareduziv one wins over a higher id", {macroJson(3, "knee", "a", "DAREDUZIV", {}), macroJson(4, "knee", "b", "GPT", {})},
       "3:on 4:on", "3:on"},
      {"same content is dropped", {macroJson(5, "knee", "Same  text", "GPT", {}), macroJson(6, "knee", "same text", "GPT", {})},
       "6:on 5:on", "6:on"},
      {"an inactive one is turned off by the user", {macroJson(7, "knee", "a", "GPT", {}), macroJson(8, "knee", "b", "GPT", {}, false)},
       "7:on 8:off_by_user", "7:on 8:off_by_user"},
  };
  for (const Case& c : cases) {
    remote.sections = {{"S", c.list}};
    // The load must come first, as it writes the rows that cached() reads.
    EXPECT_EQ(macroSummary(fetched()), c.fromServer) << c.what;
    EXPECT_EQ(macroSummary(cached()), c.fromCache) << c.what;
  }
}

TEST_F(MacroRepositoryTest, TheCacheHoldsTheUsableMacrosWithoutStatuses) {
  base::Json withPlaceholders = macroJson(1, "knee", "Side {{s}}", "DAREDUZIV", "on");
  withPlaceholders["placeholders"] = {{"s", {{"type", "string"}}}};
  remote.sections = {{"S", {withPlaceholders, macroJson(2, "knee", "other", "GPT", "off_duplicate")}}};
  fetched();
  const std::vector<MacroEntity> stored = rows.query().find();
  ASSERT_EQ(stored.size(), 1u) << "the conflicting macro is not cached";
  EXPECT_EQ(stored[0].tarvikAccountId, MacroStack::kAccount);
  EXPECT_EQ(stored[0].placeholdersJson, R"({"s":{"type":"string"}})");
  // The row keeps no status, so the macro built from it has none until a cache read settles the
  // whole list. Placeholders travel as JSON text and must come back equal.
  const Macro back = macroFromCachedRow(stored[0]);
  EXPECT_FALSE(back->dareduzivStatus.has_value());
  EXPECT_EQ(back->placeholders->get(), withPlaceholders["placeholders"]);

  MacroEntity broken = stored[0];
  // An array, a bare string and unparsable text each cost the macro its placeholders, but the row
  // still converts.
  for (const char* json : {"[1]", "\"text\"", "{not json"}) {
    broken.placeholdersJson = json;
    EXPECT_FALSE(macroFromCachedRow(broken)->placeholders.has_value()) << json;
  }
  local.clearAll();
  EXPECT_EQ(rows.query().count(), 0);
}

TEST_F(MacroRepositoryTest, AFailedCacheWriteFailsTheLoad) {
  remote.sections = {{"S", {macroJson(1, "knee", "a", "GPT", "on")}}};
  fetched();
  // The account's id is gone from the credential store (the cache can no
  // longer be scoped), though the server answered.
  store.secure.delete_("tarvik_account_id");
  const Outcome<std::vector<Macro>> out = runTask(repository.getMacros());
  ASSERT_FALSE(out.ok());
  // Just the start is compared, since the rest of the message comes from the underlying cause.
  EXPECT_TRUE(toUtf8(out.failure().message()).starts_with("Failed to cache macros: ")) << toUtf8(out.failure().message());
  const std::vector<LogRecord>& records = logging.records();
  const auto failed = std::find_if(records.begin(), records.end(), [](const LogRecord& r) {
    return r.message == "Failed to cache macros";
  });
  ASSERT_NE(failed, records.end());
  ASSERT_TRUE(failed->object.has_value());
  EXPECT_EQ(failed->object->code, "macro_save_failed");
}

TEST_F(MacroRepositoryTest, AMalformedReplyFailsTheLoadAndKeepsTheCache) {
  remote.sections = {{"S", {macroJson(1, "knee", "a", "GPT", "on")}}};
  fetched();
  // The shape is wrong at three depths: a section that is no list, an entry that is no object, and
  // a text that is a number.
  for (const char* json : {R"({"S": {"macro_id": 2}})", R"({"S": [5]})", R"({"S": [{"macro_id": 2, "macro_text": 3}]})"}) {
    remote.sections = base::Json::parse(json);
    EXPECT_FALSE(runTask(repository.getMacros()).ok()) << json;
  }
  // The row of the good load is still there, so a rejected reply neither empties the cache nor
  // adds to it.
  EXPECT_EQ(rows.query().count(), 1);
}

TEST_F(MacroRepositoryTest, SignedOutChangesSendNothingButConvertingStillWorks) {
  store.secure.delete_("tarvik_account_id");
  EXPECT_EQ(toUtf8(runTask(repository.createMacro(U"k", U"k", {}, U"t", U"STATIC_TEXT")).failure().message()),
            "User not authenticated");
  EXPECT_FALSE(runTask(repository.updateMacro(U"k", 1, U"k", {}, U"t", U"STATIC_TEXT")).ok());
  EXPECT_FALSE(runTask(repository.deleteMacro(3)).ok());
  EXPECT_FALSE(runTask(repository.createDareduzivCopy(U"k", 1, {}, U"t", U"STATIC_TEXT")).ok());
  // Checked after all four refused changes, so a request from any one of them would show.
  EXPECT_TRUE(remote.sent.empty());
  EXPECT_EQ(logging.messages("MacroRepository", LogLevel::warning).front(),
            "Cannot create MacroConfig: user not authenticated");

  // Converting needs no account. An empty placeholder object is accepted, but the key itself has
  // to be in the reply.
  remote.convertReply = {{"text", "x"}, {"placeholder_details", base::Json::object()}};
  EXPECT_TRUE(runTask(repository.convertTextToMacro(U"x")).ok());
  remote.convertReply = {{"text", "x"}};
  EXPECT_FALSE(runTask(repository.convertTextToMacro(U"x")).ok()) << "a reply without placeholder details";
}

// Each failed change is one error of the view model, its failure's
// message the record's error.
TEST_F(MacroRepositoryTest, AFailedChangeIsLoggedWithItsFailureAsTheError) {
  // The missing account id fails the first four changes. Converting works without it, so that one
  // fails through a reply lacking placeholder details.
  store.secure.delete_("tarvik_account_id");
  remote.convertReply = {{"text", "x"}};
  std::vector<std::string> reported;
  const MacroViewModel::OnError onError = [&](const Failure& failure) { reported.push_back(toUtf8(failure.message())); };
  EXPECT_FALSE(runTask(viewModel.createMacro(U"k", {}, U"t", U"STATIC_TEXT", onError)));
  EXPECT_FALSE(runTask(viewModel.updateMacro(U"k", 1, U"k", onError, {}, U"t", U"STATIC_TEXT")));
  EXPECT_FALSE(runTask(viewModel.createDareduzivCopy(U"k", 1, onError, {}, U"t", U"STATIC_TEXT")));
  EXPECT_FALSE(runTask(viewModel.deleteMacro(3, onError)));
  EXPECT_FALSE(runTask(viewModel.convertTextToMacro(U"x", onError)));
  ASSERT_EQ(reported.size(), 5u);
  std::vector<std::string> logged;
  std::vector<std::string> errors;
  for (const LogRecord& record : logging.records()) {
    if (record.loggerName != "MacroViewModel" || record.level != LogLevel::severe) continue;
    logged.push_back(record.message);
    // A record without an error becomes "(none)", which then differs from the reported message.
    errors.push_back(record.error ? base::failure_message(record.error) : std::string("(none)"));
  }
  EXPECT_EQ(logged, (std::vector<std::string>{"Failed to create macro", "Failed to update macro",
                                              "Failed to create Dareduziv copy", "Failed to delete macro",
                                              "Failed to convert text to macro"}));
  EXPECT_EQ(errors, reported);
}

TEST_F(MacroRepositoryTest, RequestBodies) {
  ASSERT_TRUE(runTask(repository.createMacro(U"knee", U"knee", {}, U"Exam", U"STATIC_TEXT")).ok());
  EXPECT_EQ(remote.sent.back()["template_id"], 1) << "the local template";
  EXPECT_EQ(remote.sent.back()["placeholder_details"], base::Json::object());
  EXPECT_FALSE(remote.sent.back().contains("tarvik_account_id"));
  // The trigger is trimmed, and with no placeholders given the key is left out, where a create
  // sends an empty object. Comparing the whole dump also catches an extra key.
  ASSERT_TRUE(runTask(repository.createDareduzivCopy(U"  knee ", 4, {}, U"t", U"STATIC_TEXT")).ok());
  EXPECT_EQ(remote.sent.back().dump(), R"({"audio_trigger":"knee","text":"t","text_type":"STATIC_TEXT"})");
  // The first argument goes out as exam_name and the third as name; they differ here so that a
  // swap would show.
  ASSERT_TRUE(runTask(repository.updateMacro(U"knee", 4, U"old name", {}, U"t", U"STATIC_TEXT")).ok());
  EXPECT_TRUE(remote.sent.back()["body"]["placeholder_details"].is_null());
  EXPECT_EQ(remote.sent.back()["body"]["name"], "old name");
  EXPECT_EQ(remote.sent.back()["body"]["exam_name"], "knee");
  EXPECT_EQ(macroConfigFor(Environment::production).templateId, 202263);
  EXPECT_EQ(macroConfigFor(Environment::staging).templateId, 24838);
}

TEST_F(MacroRepositoryTest, AnOlderLoadFinishingLastDoesNotReplaceTheNewerList) {
  remote.sections = {{"S", {macroJson(1, "knee", "a", "GPT", "on")}}};
  fetched();  // fills the cache
  remote.holdFetches = true;
  ASSERT_TRUE(runTask(viewModel.loadCacheFirst()).ok());
  ASSERT_TRUE(waitUntil([&] { return remote.gates.size() == 1; })) << "the background refresh is asking";

  bool created = false;
  // Run as a coroutine of its own, because waiting for the create would block on the reload held
  // at its gate. The texts are its locals, so they live until the call ends, and the lambda is
  // named because the suspended coroutine still reads its captures through it.
  auto create = [&]() -> QCoro::Task<> {
    const Text trigger = U"hip";
    const Text body = U"Hip exam";
    const Text type = U"STATIC_TEXT";
    created = co_await viewModel.createMacro(trigger, {}, body, type, {});
  };
  QCoro::Task<> creating = create();
  ASSERT_TRUE(waitUntil([&] { return remote.gates.size() == 2; })) << "the reload after the create is asking";
  // The newer load finishes first, so the created macro, 900, is already listed when the older
  // answer arrives.
  remote.gates[1]->open();
  ASSERT_TRUE(waitUntil([&] { return created; }));
  EXPECT_EQ(macroSummary(*viewModel.state().macros), "1:on 900:on");

  remote.gates[0]->open();  // the refresh began before the create
  // Once no task runs, the late answer has been handled; an earlier check could pass before it
  // came.
  ASSERT_TRUE(waitUntil([&] { return tasks.running() == 0; }));
  EXPECT_EQ(macroSummary(*viewModel.state().macros), "1:on 900:on") << "the macro just created stays";
}

TEST_F(MacroRepositoryTest, CacheFirstFallsBackToTheServerAndAFailedReloadIsTheErrorState) {
  remote.sections = {{"S", {macroJson(1, "knee", "a", "GPT", "on")}}};
  // Nothing is stored yet, so this load waits for the server itself and leaves no background
  // refresh behind.
  ASSERT_TRUE(runTask(viewModel.loadCacheFirst()).ok());
  EXPECT_EQ(remote.fetches, 1) << "an empty cache is refused";
  EXPECT_EQ(macroSummary(*viewModel.state().macros), "1:on");
  EXPECT_EQ(tasks.running(), 0u);

  remote.failFetch = true;
  runTask(viewModel.refreshInBackground());
  EXPECT_FALSE(viewModel.state().error) << "a failed background refresh keeps the list";
  std::vector<std::string> errors;
  // The delete itself succeeds, so it returns true and onError stays silent; the failed reload
  // shows in the state instead.
  EXPECT_TRUE(runTask(viewModel.deleteMacro(1001, [&](const Failure& f) { errors.push_back(toUtf8(f.message())); })));
  EXPECT_TRUE(viewModel.state().error) << "the reload after the delete failed";
  EXPECT_TRUE(errors.empty());
}

}  // namespace
}  // namespace app::test
