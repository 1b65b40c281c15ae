// The registry that matches the proxy's answers to waiting callers.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/json.h"
#include "corvane/stt/socket_requests.h"

namespace corvane {
namespace {

using base::Json;
using namespace std::chrono_literals;

// What a waiter saw: "result:<dump>", "unavailable:<reason>", "error:<text>"
// or "pending".
std::string outcome(SocketRequestSlot& slot) {
  try {
    // A zero timeout turns the wait into a poll: a settled slot returns its value or throws at
    // once, and an unsettled one gives nullopt, so the tests never block here.
    const std::optional<Json> value = slot.wait_for(0ns);
    return value ? "result:" + value->dump() : "pending";
  } catch (const SocketUnavailable& error) {
    return "unavailable:" + error.reason();
  } catch (const SocketRequestError& error) {
    return std::string("error:") + error.what();
  }
}

// Each row gets a fresh registry with one open request. An answer counts only if its id matches.
// Then a non-empty error wins over any result beside it: "busy" in exactly that case means
// unavailable, other text or a number becomes the error's text, and false is malformed. An empty
// error string is ignored, and a result has to be an object, though an empty one will do.
TEST(PendingSocketRequests, AnswerOutcomeTable) {
  struct Case {
    const char* answer;  // "$ID" stands for the request's id
    const char* expected;
  };
  const Case cases[] = {
      {R"({"id":"$ID","result":{"text":"ok"}})", R"(result:{"text":"ok"})"},
      {R"({"id":"$ID","result":{}})", "result:{}"},
      {R"({"id":"$ID","error":"busy","result":{"text":"ok"}})", "unavailable:busy"},
      {R"({"id":"$ID","error":"Busy"})", "error:Busy"},
      {R"({"id":"$ID","error":"quota","result":{"text":"ok"}})", "error:quota"},
      {R"({"id":"$ID","error":17})", "error:17"},
      {R"({"id":"$ID","error":"","result":{"a":1}})", R"(result:{"a":1})"},
      {R"({"id":"$ID","error":false})", "error:malformed"},
      {R"({"id":"$ID"})", "error:malformed"},
      {R"({"id":"$ID","result":[1]})", "error:malformed"},
      {R"({"id":"$ID","result":"ok"})", "error:malformed"},
      {R"({"id":"$ID","result":null})", "error:malformed"},
      {R"({"id":"other","result":{}})", "pending"},
      {R"({"result":{}})", "pending"},
      {R"({"id":null,"result":{}})", "pending"},
      {R"({"id":"","result":{}})", "pending"},
      {R"(["not an object"])", "pending"},
  };
  for (const Case& c : cases) {
    PendingSocketRequests pending;
    // The caller's hold on the slot does not depend on the registry entry, so the outcome can
    // still be read after resolve() has removed the request.
    auto [id, slot] = pending.open();
    std::string answer = c.answer;
    const auto at = answer.find("$ID");
    // Rows without the placeholder are parsed as written, so they cannot name the request that was
    // just opened.
    if (at != std::string::npos) answer.replace(at, 3, id);
    pending.resolve(Json::parse(answer));
    EXPECT_EQ(outcome(*slot), c.expected) << c.answer;
    // A settled request has left the registry; an unmatched one is still in.
    EXPECT_EQ(pending.size(), std::string(c.expected) == "pending" ? 1u : 0u) << c.answer;
  }
}

TEST(PendingSocketRequests, EachSlotSettlesOnceWhoeverComesFirst) {
  PendingSocketRequests pending;
  auto [id, slot] = pending.open();
  // This first answer takes the request out of the registry, so the second answer, fail() and
  // fail_all() below have no effect on the slot, which keeps n=1.
  pending.resolve(Json{{"id", id}, {"result", {{"n", 1}}}});
  pending.resolve(Json{{"id", id}, {"result", {{"n", 2}}}});
  pending.fail(id, "SocketUnavailable");
  pending.fail_all("socket_closed");
  EXPECT_EQ(outcome(*slot), R"(result:{"n":1})");

  // A waiter that gave up is discarded: its late answer finds nobody.
  auto [late_id, late] = pending.open();
  // A timeout comes back as nullopt, not as an exception, and leaves the slot unsettled.
  EXPECT_EQ(late->wait_for(1ms), std::nullopt);
  pending.discard(late_id);
  pending.resolve(Json{{"id", late_id}, {"result", Json::object()}});
  EXPECT_EQ(outcome(*late), "pending");
  EXPECT_EQ(pending.size(), 0u);

  auto [failed_id, failed] = pending.open();
  pending.fail(failed_id, "broken_pipe");
  EXPECT_EQ(outcome(*failed), "unavailable:broken_pipe");

  // fail_all on an empty registry does nothing, and the registry stays usable.
  pending.fail_all("session_reset");
  auto [next_id, next] = pending.open();
  EXPECT_NE(next_id, id);
  EXPECT_EQ(pending.size(), 1u);
}

TEST(PendingSocketRequests, IdsAreVersionFourUuidsInHexAndDistinct) {
  PendingSocketRequests pending;
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    const std::string id = pending.open().first;
    ASSERT_EQ(id.size(), 32u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
    // With the dashes left out, the version digit of a UUID stands at index 12 and the variant
    // digit at index 16. The variant's top two bits are 10, which leaves 8, 9, a or b.
    EXPECT_EQ(id[12], '4') << id;
    EXPECT_NE(std::string("89ab").find(id[16]), std::string::npos) << id;
    EXPECT_TRUE(seen.insert(id).second) << id;
  }
}

TEST(PendingSocketRequests, WaitersOnOtherThreadsGetTheirOwnAnswersOrTheRelease) {
  PendingSocketRequests pending;
  constexpr int kWaiters = 6;
  std::vector<std::pair<std::string, std::shared_ptr<SocketRequestSlot>>> opened;
  for (int i = 0; i < kWaiters; ++i) opened.push_back(pending.open());
  // Sized before the threads start, so each one writes its own element and nothing is reallocated.
  // The elements are read only after the joins.
  std::vector<std::string> seen(kWaiters);
  std::vector<std::thread> waiters;
  for (int i = 0; i < kWaiters; ++i) {
    // The index is captured by value because the loop goes on changing it; the rest is captured by
    // reference and outlives the joined threads.
    waiters.emplace_back([&, i] {
      try {
        // A lost answer ends as a "timed out" string after ten seconds and fails the comparison,
        // where an unbounded wait would hang the test.
        seen[i] = opened[i].second->wait_for(10s).value_or(Json("timed out")).dump();
      } catch (const SocketUnavailable& error) {
        seen[i] = error.reason();
      }
    });
  }
  // Answers in reverse order, the last half released by the connection's end.
  for (int i = kWaiters / 2 - 1; i >= 0; --i) {
    pending.resolve(Json({{"id", opened[i].first}, {"result", {{"n", i}}}}));
  }
  pending.fail_all("socket_closed");
  for (std::thread& waiter : waiters) waiter.join();
  for (int i = 0; i < kWaiters; ++i) {
    const std::string expected = i < kWaiters / 2 ? Json({{"n", i}}).dump() : std::string("socket_closed");
    EXPECT_EQ(seen[i], expected) << i;
  }
  EXPECT_EQ(pending.size(), 0u);
}

}  // namespace
}  // namespace corvane
