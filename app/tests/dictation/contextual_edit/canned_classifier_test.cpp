// The test-mode classifier answers "unknown" until a canned operation is
// set, and counts and keeps every request, so that a test run can tell
// whether the contextual edit asked at all.
#include "app/dictation/contextual_edit/canned_classifier.h"

#include <gtest/gtest.h>

#include "uiruntime/tests/support/event_wait.h"

namespace app {
namespace {

using uiruntime::testing::awaitTask;

TEST(CannedContextualEditClassifier, AnswersTheCannedOperationAndCountsEveryCall) {
  CannedContextualEditClassifier classifier;
  EXPECT_FALSE(classifier.called());
  const auto first = awaitTask(classifier.classify(U"make it concise", U"Knee pain, mild."));
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ((*first)->op, U"unknown");
  EXPECT_TRUE((*first)->args.empty());
  classifier.cannedOperation = ContextualEditOperation({.op = U"fix_grammar"});
  const auto second = awaitTask(classifier.classify(U"fix the grammar", U"knee pain mild"));
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ((*second)->op, U"fix_grammar");
  EXPECT_EQ(classifier.callCount(), 2);
  ASSERT_TRUE(classifier.lastRequest().has_value());
  EXPECT_EQ(classifier.lastRequest()->command, U"fix the grammar");
  EXPECT_EQ(classifier.lastRequest()->scopeText, U"knee pain mild");
}

}  // namespace
}  // namespace app
