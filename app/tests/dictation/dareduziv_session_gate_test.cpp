#include "app/dictation/dareduziv_session_gate.h"

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/tests/store/db/fakes/capturing_logger.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app {
namespace {

enum class CancelOutcome { ok, failure, throws };

struct DareduzivSessionGateTest : ::testing::Test {
  DareduzivState state;
  bool readThrows = false;
  CancelOutcome outcome = CancelOutcome::ok;
  std::vector<std::string> cancels;
  test::CapturingLogger logger;
  std::vector<std::string> debugLines;
  DareduzivSessionGate gate{DareduzivSessionGateDeps{
      .readState = [this]() -> const DareduzivState& {
        if (readThrows) throw std::runtime_error("container disposed");
        return state;
      },
      .cancelDareduziv = [this](std::string trigger, std::string reason) -> QCoro::Task<Outcome<Unit>> {
        cancels.push_back(trigger + "/" + reason);
        if (outcome == CancelOutcome::throws) throw std::runtime_error("engine link gone");
        if (outcome == CancelOutcome::failure) co_return Outcome<Unit>(makeFailure<NetworkFailure>("Engine request timed out"));
        co_return Outcome<Unit>(Unit{});
      },
      .log = TaggedLogger(logger, "DareduzivSessionGate"),
      .debug = [this](std::string_view line) { debugLines.emplace_back(line); },
  }};
  bool expire() { return *uiruntime::testing::awaitTask(gate.cancelForSessionExpiry()); }
};

TEST_F(DareduzivSessionGateTest, OnlyARunningSessionIsCancelled) {
  const std::array<std::pair<DareduzivStatus, bool>, 5> rows{{
      {DareduzivStatus::idle, false},
      {DareduzivStatus::error, false},
      {DareduzivStatus::connecting, true},
      {DareduzivStatus::active, true},
      {DareduzivStatus::stopping, true},
  }};
  for (const auto& [status, running] : rows) {
    state.status = status;
    cancels.clear();
    EXPECT_EQ(gate.isDareduzivInProgress(), running) << memberName(status);
    EXPECT_TRUE(expire()) << memberName(status);
    EXPECT_EQ(cancels.size(), running ? 1u : 0u) << memberName(status);
  }
  EXPECT_EQ(cancels.front(), "session_expired/session_expired");

  readThrows = true;
  EXPECT_FALSE(gate.isDareduzivInProgress());
  EXPECT_EQ(debugLines.back(), "Could not read dictation state: container disposed");
}

TEST_F(DareduzivSessionGateTest, AFailedOrThrowingCancelIsReported) {
  state.status = DareduzivStatus::active;
  outcome = CancelOutcome::failure;
  EXPECT_FALSE(expire());
  EXPECT_EQ(logger.messages().back(), "Failed to cancel dictation during session expiry: Engine request timed out");
  outcome = CancelOutcome::throws;
  EXPECT_FALSE(expire());
  EXPECT_EQ(logger.messages().back(), "Failed to cancel dictation during session expiry: engine link gone");
}

}  // namespace
}  // namespace app
