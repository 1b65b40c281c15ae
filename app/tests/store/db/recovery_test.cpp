// Recovery of writes that fail with the database's id-sequence error: a
// scripted put that fails chosen attempts, run with the plan a scoped put
// uses (one step, no hook, the same put again, reported before the retry).
#include <deque>
#include <variant>

#include <gtest/gtest.h>

#include "app/store/db/local_storage_recovery.h"
#include "app/store/db/store_errors.h"
#include "app/tests/store/db/fakes/capturing_logger.h"

namespace app::test {
namespace {

using Level = LogEntry::Level;

// An error of the caller's own kind, to see that it arrives as thrown.
struct UnrelatedError : std::runtime_error {
  // The text holds none of the markers of an id-sequence error, so recovery must not retry on it.
  // The token tells which attempt threw.
  explicit UnrelatedError(int token) : std::runtime_error("disk full"), token(token) {}
  int token;
};

// What one attempt of the put does.
struct FailsWithText { std::string text; };
// Recognised by its kind alone: the text "id sequence" matches none of the known error texts.
struct FailsTyped {};
struct FailsUnrelated {};
struct Succeeds { std::int64_t id; };
using Attempt = std::variant<FailsWithText, FailsTyped, FailsUnrelated, Succeeds>;

// Each call takes the next attempt off the front, so a script must list at least as many attempts
// as the recovery makes.
class ScriptedPut {
 public:
  explicit ScriptedPut(std::vector<Attempt> attempts) : attempts_(attempts.begin(), attempts.end()) {}
  std::int64_t operator()() {
    // Counted before anything is thrown, so an UnrelatedError carries the number of its own
    // attempt: 2 when the retry throws it.
    ++calls;
    Attempt next = attempts_.front();
    attempts_.pop_front();
    if (auto* s = std::get_if<Succeeds>(&next)) return s->id;
    if (auto* t = std::get_if<FailsWithText>(&next)) throw std::runtime_error(t->text);
    if (std::holds_alternative<FailsTyped>(next)) throw StoreError(StoreErrorKind::idSequence, "id sequence");
    throw UnrelatedError(calls);
  }
  int calls = 0;

 private:
  std::deque<Attempt> attempts_;
};

// The typed error counts by its kind, not its type: a StoreError for a unique violation is
// refused. An empty exception pointer is no id-sequence error either.
TEST(LocalStorageRecovery, IdSequenceErrorsAreTheTypedErrorOrTheFourTexts) {
  const struct {
    std::exception_ptr error;
    bool expected;
  } cases[] = {
      {std::make_exception_ptr(StoreError(StoreErrorKind::idSequence, "id sequence")), true},
      {std::make_exception_ptr(std::runtime_error("Could not put (10002)")), true},
      {std::make_exception_ptr(std::runtime_error("error 10502")), true},
      {std::make_exception_ptr(std::runtime_error("ID is higher or equal to internal ID sequence: 7")), true},
      {std::make_exception_ptr(std::runtime_error("Entity unavailable for indexed ID 3")), true},
      {std::make_exception_ptr(StoreError(StoreErrorKind::uniqueViolation, "database error: UNIQUE constraint failed")), false},
      {std::make_exception_ptr(std::runtime_error("disk full")), false},
      {std::exception_ptr(), false},
  };
  for (const auto& c : cases) EXPECT_EQ(LocalStorageRecovery::isIdSequenceError(c.error), c.expected) << errorText(c.error);
}

TEST(LocalStorageRecovery, AScopedPutRetriesOnceAndReportsInOrder) {
  const struct {
    const char* name;
    std::vector<Attempt> attempts;
    // Either this is set and thrown is null, or the run is expected to throw and this is empty.
    std::optional<std::int64_t> result;
    const char* thrown;
    std::vector<std::pair<Level, std::string>> logs;
  } cases[] = {
      {"the retry succeeds", {FailsWithText{"10502"}, Succeeds{8}}, 8, nullptr,
       {{Level::warning, "storage_corruption_recovered"}}},
      {"the retry fails the same way", {FailsWithText{"10502"}, FailsTyped{}}, std::nullopt, "id sequence",
       {{Level::warning, "storage_corruption_recovered"}, {Level::error, "storage_write_failed"}}},
      {"the retry fails otherwise", {FailsTyped{}, FailsUnrelated{}}, std::nullopt, "disk full",
       {{Level::warning, "storage_corruption_recovered"}}},
      {"the first attempt fails otherwise", {FailsUnrelated{}}, std::nullopt, "disk full", {}},
      {"the first attempt succeeds", {Succeeds{3}}, 3, nullptr, {}},
  };
  // With beforeRetry the warning is logged before the outcome of the retry is known, so it stays
  // even where the retry then fails with "disk full". The error entry is added only when the retry
  // fails with an id-sequence error again.
  for (const auto& c : cases) {
    CapturingLogger logger;
    LocalStorageRecovery recovery(logger);
    ScriptedPut put(c.attempts);
    // Captured by reference because std::function copies what it holds: a copied put would count
    // its calls and use up its script apart from the one checked below.
    const std::function<std::int64_t()> action = [&] { return put(); };
    try {
      const std::int64_t id = recovery.run(action, std::vector<RecoveryStep<std::int64_t>>{
                                                       {{}, {}, RecoveryLogTiming::beforeRetry}});
      // This also catches a run that returns where it should throw, since an empty expected result
      // equals no id.
      EXPECT_EQ(std::optional<std::int64_t>(id), c.result) << c.name;
    } catch (const std::exception& e) {
      EXPECT_FALSE(c.result) << c.name;
      EXPECT_STREQ(e.what(), c.thrown) << c.name;
      // An unrelated error is the very object the put threw.
      if (const auto* unrelated = dynamic_cast<const UnrelatedError*>(&e)) {
        // The last attempt made is the one whose error arrives: token 1 if the first put threw it,
        // 2 if the retry did.
        EXPECT_EQ(unrelated->token, put.calls);
      }
    }
    std::vector<std::pair<Level, std::string>> logs;
    for (const LogEntry& entry : logger.entries()) {
      logs.emplace_back(entry.level, entry.code);
      EXPECT_EQ(entry.tag, "LocalStorageRecovery");
    }
    EXPECT_EQ(logs, c.logs) << c.name;
    if (!logger.entries().empty()) {
      // Searching backwards from position 0 can match only at the start, so this tests the prefix.
      // The rest of the message differs by case.
      EXPECT_EQ(logger.entries()[0].message.rfind("ObjectBox ID-sequence error recovered: ", 0), 0u) << c.name;
    }
  }
}

// The first retry fails with an id-sequence error of its own, so the run moves to the second step,
// whose hook receives that newer error and not the first one. Step one never succeeded and
// therefore reports nothing, which leaves a single entry naming "second 10502".
TEST(LocalStorageRecovery, StepsRunTheirHooksAndAfterSuccessReportsTheTriggeringError) {
  CapturingLogger logger;
  LocalStorageRecovery recovery(logger);
  std::vector<std::string> calls;
  const std::function<int()> action = [&]() -> int {
    calls.push_back("write");
    throw std::runtime_error("first 10002");
  };
  // Both steps bring their own retry, so the action runs once: "write" appears a single time in
  // the calls.
  const std::vector<RecoveryStep<int>> plan{
      {[&](const std::exception_ptr& e) { calls.push_back("hook1 " + errorText(e)); },
       [&]() -> int {
         calls.push_back("retry1");
         throw std::runtime_error("second 10502");
       },
       RecoveryLogTiming::afterSuccess},
      {[&](const std::exception_ptr& e) { calls.push_back("hook2 " + errorText(e)); },
       [&] {
         calls.push_back("retry2");
         return 5;
       },
       RecoveryLogTiming::afterSuccess}};
  EXPECT_EQ(recovery.run(action, plan), 5);
  EXPECT_EQ(calls, (std::vector<std::string>{"write", "hook1 first 10002", "retry1", "hook2 second 10502", "retry2"}));
  // Fatal on a mismatch, because the next line reads the first entry.
  ASSERT_EQ(logger.entries().size(), 1u);
  EXPECT_EQ(logger.entries()[0].message, "ObjectBox ID-sequence error recovered: second 10502");
}

}  // namespace
}  // namespace app::test
