#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "corvane/stt/stt_client.h"

namespace corvane {
namespace {

TEST(SttOwnerReports, DebouncedStatusesAndSwallowedCallbackFailures) {
  std::vector<SttStatus> seen;
  bool fail_next = false;
  SttOwnerReports reports(
      [&](const SttStatus& status) {
        seen.push_back(status);
        if (fail_next) throw std::runtime_error("owner broke");
      },
      nullptr);
  reports.status({"connecting", "", 0, ""});
  reports.status({"connecting", "assembly", 0, ""});  // the proxy's own report of the same state
  fail_next = true;
  reports.status({"connected", "", 0, ""});
  fail_next = false;
  reports.status({"connected", "", 0, ""});  // dropped though the first callback failed
  reports.status({"reconnecting", "", 1, "e"});
  reports.status({"reconnecting", "", 2, "e"});
  reports.clear_debounce();
  reports.status({"reconnecting", "", 2, "e"});
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[0].provider, "");
  EXPECT_EQ(seen[1].state, "connected");
  EXPECT_EQ(seen[3].attempt, 2);
  reports.terminal_failure({});  // no listener: nothing happens
}

TEST(SttOwnerReports, TerminalFailureReachesTheOwnerAndAThrowStaysThere) {
  std::vector<SttFailure> seen;
  SttOwnerReports reports(nullptr, [&](const SttFailure& failure) {
    seen.push_back(failure);
    throw std::runtime_error("owner broke");
  });
  reports.status({"connecting", "", 0, ""});
  reports.terminal_failure({"stt_not_configured", "not_configured", "", false, 0});
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].code, "stt_not_configured");
}

// An owner may throw what is not a std::exception; it still stops at the
// reports, and the debounce memory written before the call stands.
TEST(SttOwnerReports, AThrowOfAnyKindStaysWithTheOwner) {
  int statuses = 0;
  int failures = 0;
  SttOwnerReports reports(
      [&](const SttStatus&) {
        ++statuses;
        throw 7;
      },
      [&](const SttFailure&) {
        ++failures;
        throw "owner broke";
      });
  EXPECT_NO_THROW(reports.status({"connected", "", 0, ""}));
  EXPECT_NO_THROW(reports.status({"connected", "", 0, ""}));
  EXPECT_NO_THROW(reports.terminal_failure({"stt_unreachable", "reconnect", "", false, 3}));
  EXPECT_EQ(statuses, 1);
  EXPECT_EQ(failures, 1);
}

}  // namespace
}  // namespace corvane
