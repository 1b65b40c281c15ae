/*
 * Runs small coroutines through the runner and checks the outcome together with the log. The
 * fixture's mapper and runner write into the same recorded logging, so lines() shows the records
 * of both in one sequence. The calls counter, passed by pointer into the coroutines, shows whether
 * a body ran at all.
 */
#include "app/core/failures/api_runner.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/tests/core/fakes/recording_sink.h"
#include "uiruntime/tests/support/event_wait.h"

namespace {

using uiruntime::testing::awaitTask;

QCoro::Task<int> answer(int* calls) {
  ++*calls;
  co_return 42;
}

// The co_return is never reached but has to stay: it makes this function a coroutine, so the
// exception is kept in the task and comes out when that is awaited, not at the call itself.
QCoro::Task<int> fail(int* calls) {
  ++*calls;
  throw std::runtime_error("boom");
  co_return 0;
}

std::vector<std::string> lines(app::test::RecordedLogging& logging) {
  std::vector<std::string> out;
  for (const auto& record : logging.records()) {
    out.push_back(std::string(app::levelName(record.level)) + " " + record.loggerName + ": " + record.message);
  }
  return out;
}

class ApiRunnerTest : public ::testing::Test {
 protected:
  app::test::RecordedLogging logging;
  app::ErrorMapper mapper{logging.service};
  app::ApiRunner runner{mapper, logging.service};
  int calls = 0;
};

TEST_F(ApiRunnerTest, NothingRunsUntilTheTaskIsRunThenTheValueComesBackWithItsLines) {
  auto deferred = runner.run<int>([this] { return answer(&calls); }, "fetchAnswer");
  // Making the deferred task must neither call the operation nor log anything.
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(logging.records().empty());
  auto outcome = awaitTask(deferred.run());
  ASSERT_TRUE(outcome);
  ASSERT_TRUE(outcome->ok());
  EXPECT_EQ(outcome->value(), 42);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(lines(logging),
            (std::vector<std::string>{"FINE ApiRunner: Starting: fetchAnswer", "INFO ApiRunner: Success: fetchAnswer"}));
}

TEST_F(ApiRunnerTest, AThrownErrorBecomesAFailureAndTheLinesFollowTheOperation) {
  struct Case {
    std::optional<std::string> operation;
    std::vector<std::string> expected;
  };
  // Without an operation name there is no starting line, and the failure line has nothing between
  // its blanks.
  const std::array cases{
      Case{"load", {"FINE ApiRunner: Starting: load", "FINE ApiRunner: Failed : load — boom",
                    "SEVERE ErrorMapper: Unknown error: boom"}},
      Case{std::nullopt, {"FINE ApiRunner: Failed  — boom", "SEVERE ErrorMapper: Unknown error: boom"}},
  };
  for (const Case& c : cases) {
    // Each case compares the whole log, so the lines of the case before must go.
    logging.records().clear();
    auto outcome = awaitTask(runner.run<int>([this] { return fail(&calls); }, c.operation).run());
    ASSERT_TRUE(outcome);
    ASSERT_FALSE(outcome->ok());
    EXPECT_EQ(outcome->failure().kindName(), "UnknownFailure");
    EXPECT_EQ(lines(logging), c.expected);
  }
}

}  // namespace
