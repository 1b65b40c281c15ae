// The test-mode post-edit port: its find-and-replace rules and what it
// remembers of the request.
#include "app/dictation/document_post_edit_port.h"

#include <gtest/gtest.h>

#include "uiruntime/tests/support/event_wait.h"

namespace app {
namespace {

using Rule = CannedDocumentPostEditPort::Rule;

std::string applied(TextView target, const std::vector<DocumentPostEditSpan>& edits) {
  Text out(target);
  for (auto edit = edits.rbegin(); edit != edits.rend(); ++edit) {
    out.replace(static_cast<std::size_t>((*edit)->start), static_cast<std::size_t>((*edit)->end - (*edit)->start),
                (*edit)->replacementText);
  }
  return toUtf8(out);
}

TEST(CannedPostEditPortTest, EachRuleEditsItsFirstFreeOccurrence) {
  struct Case {
    const char* name;
    std::vector<Rule> rules;
    std::u32string target;
    std::string edited;
    std::size_t edits;
  };
  // In the first row "aa" takes 0..2 of "aaa", so the rule for "a" has to settle for index 2 and
  // the text becomes "bc". In the third row the rules run against the text order, which is what
  // the ordering check below needs.
  const std::vector<Case> cases{
      {"a later rule skips the range an earlier one took", {{"aa", "b"}, {"a", "c"}}, U"aaa", "bc", 2},
      {"one edit per rule", {{"pt", "patient"}}, U"pt and pt", "patient and pt", 1},
      {"edits come back in text order", {{"two", "2"}, {"one", "1"}}, U"one two", "1 2", 2},
      {"an empty find text does nothing", {{"", "x"}}, U"abc", "abc", 0},
      {"no occurrence", {{"zz", "y"}}, U"abc", "abc", 0},
      {"offsets in characters, not bytes", {{"é", "e"}, {"b", "B"}}, U"éab", "eaB", 2},
  };
  for (const Case& c : cases) {
    const auto edits = CannedDocumentPostEditPort::cannedEdits(c.rules, c.target);
    EXPECT_EQ(edits.size(), c.edits) << c.name;
    EXPECT_EQ(applied(c.target, edits), c.edited) << c.name;
    // Strictly smaller starts also rule out two edits at one offset. Starting at 1 lets an empty
    // or one-element result pass without a comparison.
    for (std::size_t i = 1; i < edits.size(); ++i) EXPECT_LT(edits[i - 1]->start, edits[i]->start) << c.name;
  }
}

TEST(CannedPostEditPortTest, ThePortCountsCallsAndRemembersTheLastRequest) {
  CannedDocumentPostEditPort port;
  port.rules = {{"aa", "b"}, {"a", "c"}};
  DocumentPostEditRequest request;
  request.contextAfter = "after";
  request.contextBefore = "before";
  request.targetText = "aaa";
  const Outcome<DocumentPostEditResponse> first = *uiruntime::testing::awaitTask(port.postEdit(request));
  ASSERT_TRUE(first.ok());
  EXPECT_TRUE(first.value()->success);
  EXPECT_TRUE(first.value()->changed);
  EXPECT_EQ(first.value()->edits.size(), 2u);
  EXPECT_EQ(port.engineEditCount(), 2);
  EXPECT_EQ(port.engineSawText(), "aaa");
  EXPECT_EQ(port.engineContextBefore(), "before");
  EXPECT_EQ(port.engineContextAfter(), "after");

  // Neither "aa" nor "a" occurs in "xyz", so the call succeeds with nothing changed. The call
  // count adds up over the port's life, while the edit count and the changed flag describe the
  // latest request and fall back to 0 and false.
  request.targetText = "xyz";
  const Outcome<DocumentPostEditResponse> second = *uiruntime::testing::awaitTask(port.postEdit(request));
  ASSERT_TRUE(second.ok());
  EXPECT_FALSE(second.value()->changed);
  EXPECT_EQ(port.engineCallCount(), 2);
  EXPECT_EQ(port.engineEditCount(), 0);
  EXPECT_FALSE(port.engineChanged());
  EXPECT_TRUE(uiruntime::testing::awaitTask(port.syncContextTail("tail"))->ok());
}

}  // namespace
}  // namespace app
