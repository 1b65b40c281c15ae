/*
 * Checks `decideCommitRoute` row by row: inputs go in, one route comes out, with no state carried
 * between rows. Together the rows pin the order of precedence, such as an edit winning over Flow
 * and a running session still injecting while an older fill stop drains.
 */
#include "app/dictation/commit_route.h"

#include <array>

#include <gtest/gtest.h>

namespace app {
namespace {

using Owner = std::optional<PostSessionFill>;
// An owner of none is an entry in its own right: a list holding `kNone` is a plain stop still
// draining, while an empty list means no stop at all.
constexpr Owner kNone = std::nullopt;
constexpr Owner kFlow = PostSessionFill::flow;
constexpr Owner kEdit = PostSessionFill::contextualEdit;

TEST(CommitRouteTest, Decisions) {
  struct Case {
    const char* name;
    CommitRouteInputs in;
    CommitRoute route;
  };
  // Inputs a row leaves out keep their defaults. Designated initialisers must follow the
  // declaration order of `CommitRouteInputs`, or the row does not compile.
  const std::array cases{
      Case{"idle", {}, CommitRoute::dropNotAccepting},
      Case{"idle with an edit flag left", {.contextualEditActive = true}, CommitRoute::dropNotAccepting},
      Case{"running", {.sessionRunning = true}, CommitRoute::inject},
      Case{"plain stop draining", {.stopFillOwners = {kNone}}, CommitRoute::inject},
      Case{"fill already took the text", {.stopFillOwners = {kNone, kFlow}}, CommitRoute::dropFillTookText},
      Case{"stop finishing a Flow fill", {.stopFillOwners = {kFlow}, .stopOwner = kFlow}, CommitRoute::flow},
      Case{"stop finishing an edit", {.stopFillOwners = {kEdit}, .stopOwner = kEdit}, CommitRoute::contextualEdit},
      Case{"running with a fill stop behind", {.sessionRunning = true, .stopFillOwners = {kFlow}},
           CommitRoute::inject},
      Case{"contextual edit", {.sessionRunning = true, .contextualEditActive = true}, CommitRoute::contextualEdit},
      Case{"edit wins over Flow", {.sessionRunning = true, .contextualEditActive = true, .flowActive = true},
           CommitRoute::contextualEdit},
      Case{"Flow", {.sessionRunning = true, .flowActive = true}, CommitRoute::flow},
      Case{"stop owner edit while Flow is on", {.sessionRunning = true, .stopOwner = kEdit, .flowActive = true},
           CommitRoute::contextualEdit},
  };
  // EXPECT rather than ASSERT, so one wrong row does not hide the rows after it; the name tells
  // which failed.
  for (const auto& c : cases) EXPECT_EQ(decideCommitRoute(c.in), c.route) << c.name;
}

}  // namespace
}  // namespace app
