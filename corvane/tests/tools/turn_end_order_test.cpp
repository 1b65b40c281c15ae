/*
 * Feeds short event sequences to a TurnEndOrder and compares the problems it gathers with the
 * expected sentences. Each case gets a new checker, passes its events in order as commits or turn
 * ends, then calls finish before it reads the problems.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corvane/tools/app/turn_end_order.h"

namespace corvane::tools {
namespace {

// 'c' a commit, 'e' a turn end, of the turn given ('-' none).
struct Event {
  char kind;
  std::optional<std::int64_t> turn;
};

struct OrderCase {
  const char* name;
  std::vector<Event> events;
  std::vector<std::string> problems;
};

TEST(TurnEndOrderTest, EachTurnEndsAfterItsCommitsAndBeforeTheNextTurns) {
  const OrderCase cases[] = {
      {"in order", {{'c', 0}, {'c', 0}, {'e', 0}, {'c', 1}, {'e', 1}}, {}},
      {"a turn ended with nothing typed", {{'e', 0}, {'c', 1}, {'e', 1}}, {}},
      {"commits without a turn are not checked", {{'c', 0}, {'c', std::nullopt}, {'e', 0}}, {}},
      {"the next turn's commit before the end",
       {{'c', 0}, {'c', 1}, {'e', 0}, {'e', 1}},
       {"a commit of turn 1 before the end of turn 0"}},
      {"a commit after its turn's end", {{'c', 0}, {'e', 0}, {'c', 0}}, {"a commit of turn 0 after its end"}},
      {"a turn that never ends", {{'c', 0}, {'e', 0}, {'c', 1}}, {"turn 1 never ended"}},
      {"two ends", {{'c', 0}, {'e', 0}, {'e', 0}}, {"a second end of turn 0"}},
      {"an end without a turn", {{'e', std::nullopt}}, {"a turn end without a turn"}},
  };
  for (const OrderCase& c : cases) {
    TurnEndOrder order;
    for (const Event& event : c.events) {
      if (event.kind == 'c') {
        order.commit(event.turn);
      } else {
        order.turn_end(event.turn);
      }
    }
    // Until the input is over, a turn without an end may still get one. "turn 1 never ended" can
    // therefore be judged only from here on.
    order.finish();
    // The whole list is compared, so a well-ordered case also proves that nothing extra was
    // reported.
    EXPECT_EQ(order.problems(), c.problems) << c.name;
  }
}

}  // namespace
}  // namespace corvane::tools
