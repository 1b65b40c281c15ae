/*
 * Runs a table of spoken commits through the Flow commit classifier and checks four parts of each
 * decision: the action, the text kept, the reason for ignoring and whether a stop was heard. The
 * cases cover command spellings and how an earlier stop or a drain changes the outcome.
 */
#include "app/dictation/flow/flow_commit_classifier.h"

#include <array>

#include <gtest/gtest.h>

namespace app {
namespace {

using A = FlowCommitAction;

TEST(FlowCommitClassifierTest, Decisions) {
  struct Case {
    TextView text;
    bool stopHeard;
    bool draining;
    A action;
    // What is left once the command is cut off: "pulse 72 stop flow." keeps "pulse 72", and a bare
    // command keeps nothing.
    Text kept;
    // Filled in for the ignored commits and empty for the other actions.
    std::string_view reason;
    // Concerns this commit, not the earlier stop given as input: "stop flow" after a stop expects
    // false, while "temp 98 stop flow" during a drain appends "temp 98" and expects true.
    bool heard;
  };
  const std::array cases{
      Case{U"blood pressure 120 over 80", false, false, A::append, U"blood pressure 120 over 80", "", false},
      Case{U"pulse 72 stop flow.", false, false, A::stop, U"pulse 72", "", true},
      Case{U"Stop flow.", false, false, A::stop, U"", "", true},
      Case{U"end flow", false, false, A::stop, U"", "", true},
      Case{U"stop autofill", false, false, A::stop, U"", "", true},
      Case{U"stop auto fill", false, false, A::stop, U"", "", true},
      Case{U"stop auto-fill", false, false, A::stop, U"", "", true},
      Case{U"stop \u2013 flow", false, false, A::stop, U"", "", true},
      Case{U"stop\u2014flow", false, false, A::stop, U"", "", true},
      Case{U"stopflow", false, false, A::append, U"stopflow", "", false},
      Case{U"stop flow", true, false, A::ignore, U"", "spoken after stop flow", false},
      Case{U"more words", true, false, A::ignore, U"", "spoken after stop flow", false},
      Case{U"stop flow", false, true, A::ignore, U"", "stop flow while draining", true},
      Case{U"temp 98 stop flow", false, true, A::append, U"temp 98", "", true},
      Case{U"Cancel flow!", false, false, A::cancel, U"", "", false},
      Case{U"oh, cancel-flow", false, true, A::cancelWhileDraining, U"", "", false},
      Case{U"Start flow.", false, false, A::ignore, U"", "repeated start flow", false},
      Case{U"start auto-fill", false, false, A::ignore, U"", "repeated start flow", false},
      Case{U"STARFLOW", false, false, A::ignore, U"", "repeated start flow", false},
      Case{U"flow mode?", false, false, A::ignore, U"", "repeated start flow", false},
      Case{U"start flow with the vitals", false, false, A::append, U"start flow with the vitals", "", false},
  };
  for (const auto& c : cases) {
    const auto decision = classifyFlowCommit(c.text, c.stopHeard, c.draining);
    EXPECT_EQ(decision.action, c.action) << toUtf8(c.text);
    EXPECT_EQ(decision.text, c.kept) << toUtf8(c.text);
    EXPECT_EQ(decision.ignoreReason, c.reason) << toUtf8(c.text);
    EXPECT_EQ(decision.stopHeard, c.heard) << toUtf8(c.text);
  }
}

}  // namespace
}  // namespace app
