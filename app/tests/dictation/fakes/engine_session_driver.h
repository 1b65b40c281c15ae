/*
 * Finds requests by parsing the frames recorded on the rig's sockets, and remembers by request id
 * which ones it has replied to, so each reply goes to a request still open. Replies and events go
 * in on the rig's last socket, which connect() opens. Each step drains the event queue, so what it
 * set off has run before the test goes on.
 */
#pragma once
// The test's side of the engine link under a dictation controller: it
// answers the requests the controller sent and sends the engine's events,
// over the rig's scripted sockets.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/tests/dictation/fakes/scripted_controller_rig.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app::test {

struct EngineSessionDriver {
  explicit EngineSessionDriver(ScriptedControllerRig& rig) : rig(rig) {}

  void connect() {
    auto connecting = rig.client.connect();
    openSocket(rig.sockets.last());
    ASSERT_TRUE(uiruntime::testing::awaitTask(std::move(connecting))->ok());
    uiruntime::testing::drainEvents();
  }
  // Looks through all the sockets, not only the last, so a request sent before a reconnect is
  // still found.
  std::vector<base::Json> sent(const std::string& type) const {
    std::vector<base::Json> out;
    for (const auto& socket : rig.sockets.sockets) {
      for (const std::string& text : socket->sent) {
        base::Json frame = base::Json::parse(text);
        if (frame.value("type", "") == type) out.push_back(std::move(frame));
      }
    }
    return out;
  }
  std::vector<base::Json> unanswered(const std::string& type) const {
    std::vector<base::Json> out;
    for (base::Json& frame : sent(type)) {
      if (frame.contains("request_id") && !answered.contains(frame["request_id"].get<std::string>())) {
        out.push_back(std::move(frame));
      }
    }
    return out;
  }
  // Answers the oldest open request of `type`, once one was sent.
  base::Json answer(const std::string& type, base::Json reply = {{"success", true}}) {
    EXPECT_TRUE(uiruntime::testing::waitUntil([&] { return !unanswered(type).empty(); })) << type;
    const auto open = unanswered(type);
    // The wait above only marks the test failed on a timeout and goes on, so front() must not be
    // reached with an empty list.
    if (open.empty()) return {};
    const base::Json request = open.front();
    const std::string id = request["request_id"].get<std::string>();
    // Noted by id, so with r1 and r2 open the first call answers r1 and the second r2.
    answered.insert(id);
    reply["type"] = type + ".response";
    reply["request_id"] = id;
    receive(rig.sockets.last(), reply.dump());
    uiruntime::testing::drainEvents();
    return request;
  }
  void event(const std::string& type, base::Json payload) {
    receive(rig.sockets.last(), base::Json{{"type", type}, {"payload", std::move(payload)}}.dump());
    uiruntime::testing::drainEvents();
  }

  ScriptedControllerRig& rig;
  std::set<std::string> answered;
};

}  // namespace app::test
