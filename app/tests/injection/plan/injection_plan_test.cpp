/*
 * Checks the values that planning hands on: predicates that sort a plan by its segments and macro
 * flag, the plan made for a refusal, the printed form of a plan, and a context that follows text
 * as it is appended or cut. Short builders make one segment of each kind, and the predicate table
 * feeds them into plans. No planner or scripted port takes part, so a failure here points at the
 * plan types or the context themselves. The tests share no state and can run in any order.
 */
#include "app/injection/plan/injection_plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/injection/plan/virtual_context.h"

namespace app::test {
namespace {

using A = VoiceCommandAction;

InjectionSegment text(const char32_t* t) { return TextSegment({.text = t}); }
InjectionSegment deferred(const char32_t* t) { return DeferredTextSegment({.text = t}); }
InjectionSegment comma() { return PunctuationSegment({.trigger = U"comma", .replacement = U","}); }
InjectionSegment action(A a) { return ActionSegment({.action = a}); }

// Filled by position, so the order of the four bools matters: isMacro goes into the plan, and the
// other three are the results expected from the predicates.
struct PredicateCase {
  const char* name;
  std::vector<InjectionSegment> segments;
  bool isMacro;
  bool textOnly;
  bool actionOnly;
  bool handOffCheck;
};

// Without segments each predicate is false, so an empty plan is neither text-only nor action-only.
// The macro flag leaves text-only alone but turns the hand-off check off: one text segment gives
// true and true in a plain plan, true and false after a macro. Deferred text is not text-only yet
// still needs the check, while a single action beside text or a mark removes it.
TEST(InjectionPlanTest, PlanPredicates) {
  const std::vector<PredicateCase> cases{
      {"empty", {}, false, false, false, false},
      {"empty macro plan", {}, true, false, false, false},
      {"text", {text(U"a"), text(U"b")}, false, true, false, true},
      {"text after a macro", {text(U"a")}, true, true, false, false},
      {"deferred text", {deferred(U"a")}, false, false, false, true},
      {"text and a mark", {text(U"a"), comma()}, false, false, false, true},
      {"actions", {action(A::moveCaretEnd), action(A::undo)}, false, false, true, false},
      {"text and an action", {text(U"a"), action(A::moveCaretEnd)}, false, false, false, false},
      {"a mark and an action", {comma(), action(A::capsOn)}, false, false, false, false},
  };
  for (const PredicateCase& c : cases) {
    SCOPED_TRACE(c.name);
    const InjectionPlan plan({.segments = List<InjectionSegment>(std::vector<InjectionSegment>(c.segments)), .isMacro = c.isMacro});
    EXPECT_EQ(isTextOnly(plan), c.textOnly);
    EXPECT_EQ(isActionOnly(plan), c.actionOnly);
    EXPECT_EQ(needsHandOffCheck(plan), c.handOffCheck);
  }
}

TEST(InjectionPlanTest, ModeSwitchesAndCopiesNeedNoDestination) {
  // Both lists are written by hand, so an action that stands in neither is not checked here.
  const std::vector<A> without{A::capsOn,        A::capsOff,  A::copyText,          A::copyRange,
                               A::copySelection, A::flowMode, A::contextualEditMode};
  for (const A a : without) EXPECT_FALSE(actionNeedsDestination(a)) << memberName(a);
  for (const A a : {A::moveCaretEnd, A::moveCaretNextLine, A::deleteLastWord, A::insertTab, A::insertNewline,
                    A::undo, A::pasteClipboard, A::scratchpadOpen, A::endFlow, A::selectText}) {
    EXPECT_TRUE(actionNeedsDestination(a)) << memberName(a);
  }
}

TEST(InjectionPlanTest, ARefusedPlanIsEmptyWithItsError) {
  const InjectionPlan refused = refusedPlan(VoiceCommandError::macroNeedsTextField);
  EXPECT_EQ(refused->error, VoiceCommandError::macroNeedsTextField);
  EXPECT_TRUE(refused->segments.empty());
  EXPECT_FALSE(isTextOnly(refused));
  EXPECT_FALSE(needsHandOffCheck(refused));
}

TEST(InjectionPlanTest, SegmentsOfDifferentKindsDifferAndPrintNoDictatedText) {
  // The same word in both builders leaves the segment kind as the one difference, so equality has
  // to compare the kind as well as the text.
  EXPECT_NE(text(U"fever"), deferred(U"fever"));
  EXPECT_EQ(text(U"fever"), text(U"fever"));
  // Each field that can hold dictated or replaced text gets a word of its own, so a failure shows
  // which field leaked into the printed form.
  const InjectionPlan plan(
      {.segments = List<InjectionSegment>{text(U"fever 38"), deferred(U"cough"),
                                          PunctuationSegment({.trigger = U"comma",
                                                              .replacement = U",",
                                                              .lookbackDeleteCount = 4,
                                                              .lookbackText = Text(U"dyspnea")}),
                                          ActionSegment({.action = A::moveCaretEnd,
                                                         .parameters = VoiceCommandArgs({.text = Text(U"rash")}),
                                                         .lookbackText = Text(U"edema")})},
       .replacements = List<TextReplacement>{TextReplacement({.original = U"wheeze", .replacement = U"stridor"})}});
  const std::string printed = plan.toString();
  for (const char* word : {"fever", "cough", "dyspnea", "rash", "edema", "wheeze", "stridor"}) {
    EXPECT_EQ(printed.find(word), std::string::npos) << word << " in " << printed;
  }
  // Length and trigger may be printed: "fever 38" appears as 8 chars.
  EXPECT_NE(printed.find("InjectionSegment.text(8 chars)"), std::string::npos) << printed;
  EXPECT_NE(printed.find("trigger: comma"), std::string::npos) << printed;
}

TEST(VirtualContextTest, AppendsFollowThePlan) {
  // Declared before the context, so it outlives the callback that writes into it by reference.
  std::vector<std::string> lines;
  VirtualContext context(TextContext({.textBeforeCursor = U"Pulse",
                                      .textAfterCursor = U" rest",
                                      .caretPosition = 105,
                                      .hasSelection = true,
                                      .selectionStartsWithSeparator = true,
                                      .readSucceeded = true}),
                         [&](std::string_view line) { lines.emplace_back(line); });
  const TextContext before = context.textContext();
  EXPECT_TRUE(before->hasSelection);
  EXPECT_TRUE(before->selectionStartsWithSeparator);

  // The caret counts from the start of the field, not of the text held here: 105 with five
  // characters before it, then 108 after three more. Appending also clears both selection flags,
  // while the text after the cursor stays.
  context.append(U" 72");
  const TextContext after = context.textContext();
  EXPECT_EQ(after->textBeforeCursor, U"Pulse 72");
  EXPECT_EQ(after->caretPosition, 108);
  EXPECT_FALSE(after->hasSelection);
  EXPECT_FALSE(after->selectionStartsWithSeparator);
  EXPECT_EQ(after->textAfterCursor, U" rest");
  EXPECT_TRUE(after->readSucceeded);
  EXPECT_EQ(lines, (std::vector<std::string>{"Virtual context updated (tail=8 chars)"}));

  // A cut longer than the tail is refused whole: 9 of 8 characters changes nothing, while 3 of 8
  // leaves "Pulse" and moves the caret from 108 back to 105. A negative count is refused too.
  EXPECT_FALSE(context.cutTail(9));
  EXPECT_EQ(context.tail(), U"Pulse 72");
  EXPECT_TRUE(context.cutTail(3));
  EXPECT_EQ(context.tail(), U"Pulse");
  EXPECT_EQ(context.caret(), 105);
  EXPECT_FALSE(context.cutTail(-1));
}

}  // namespace
}  // namespace app::test
