/*
 * Runs contextual edits on the rig's field with a classifier whose answer is set beforehand. An
 * edit passes the command and a scope of the field's text to the classifier, applies the returned
 * operation and yields an undo token; the tests compare the field, the recorded question and the
 * result. The table tests reuse one fixture for all their rows, so their loops reset the state a
 * previous row may have left behind.
 */
#include "app/dictation/contextual_edit/contextual_edit_service.h"

#include <array>
#include <functional>

#include <gtest/gtest.h>

#include "app/tests/dictation/fakes/field_edit_rig.h"
#include "app/tests/store/db/support/run_task.h"
#include "base/json.h"

namespace app {
namespace {

// Takes the arguments as JSON text, so a row can also hold values of the wrong type. The
// replacement is separate from them and is given for operations such as "transform" that carry the
// new text themselves.
ContextualEditOperation operation(const char* op, const char* args = "{}",
                                  std::optional<Text> replacement = std::nullopt) {
  return ContextualEditOperation(
      {.op = toText(op), .args = JsonMap(base::Json::parse(args)), .replacementText = std::move(replacement)});
}

// Answers every command with the operation set, or throws.
class ScriptedClassifier final : public ContextualEditClassifier {
 public:
  // Stays in force until a test replaces it; left alone, it leads to the "Unknown command"
  // failure.
  ContextualEditOperation answer = operation("unknown");
  std::optional<std::string> failWith;
  std::vector<std::pair<Text, Text>> asked;

  QCoro::Task<ContextualEditOperation> classify(Text command, Text scopeText) override {
    // Recorded ahead of the failure check, so a call that throws still counts as asked.
    asked.emplace_back(command, scopeText);
    // The `co_return` below makes this a coroutine, so the exception is stored in the task and
    // surfaces where the task is awaited, not at the call.
    if (failWith) throw ContextualEditClientError(*failWith);
    // A copy: the task's return takes its value over.
    ContextualEditOperation reply = answer;
    co_return reply;
  }
};

// The rig is a base class so that its field, automation and applier exist before `service` is
// initialised from them, and are destroyed after it.
class ContextualEditServiceTest : public ::testing::Test, protected test::FieldEditRig {
 protected:
  // Runs the task to its end. Failures the service handles come back in the result's `error`;
  // other exceptions pass through to the test.
  ContextualEditResult edit(const char* command) {
    return test::runTask(service.execute(classifier, toText(command)));
  }

  ScriptedClassifier classifier;
  ContextualEditService service{ContextualEditDeps{
      .automation = automation, .edits = edits(), .logger = logger, .debug = {}}};
};

TEST_F(ContextualEditServiceTest, EditRows) {
  struct Case {
    const char* name;
    Text before;
    std::int64_t caret;
    std::optional<std::pair<std::int64_t, std::int64_t>> selection;
    const char* command;
    ContextualEditOperation answer;
    // Null marks a row that must succeed. Such a row also needs a `scope`, because the loop
    // compares it with the undo's previous text.
    const char* error;
    const char* after;
    // The text the classifier saw as the scope.
    const char* scope;
  };
  // In the first row the second line starts at offset 6, so caret 8 selects "cough, fever" and the
  // neighbouring lines stay as they were. In the second the scope is trimmed, yet the outer spaces
  // survive the edit. In the third the selection 4 to 7 picks "two" although the caret was set to
  // 0.
  const std::array cases{
      Case{"bullets on the line at the caret", U"Plan:\ncough, fever\nend", 8, std::nullopt, "make it bullets",
           operation("format_bullets"), nullptr, "Plan:\n\u2022 cough, fever\nend", "cough, fever"},
      Case{"a one-line field is the whole field", U"  rest and fluids  ", 5, std::nullopt, "replace rest with sleep",
           operation("replace_all", R"({"from": "rest", "to": "sleep"})"), nullptr, "  sleep and fluids  ",
           "rest and fluids"},
      Case{"the selection is the scope", U"one two three", 0, std::pair<std::int64_t, std::int64_t>{4, 7}, "capitalise",
           operation("transform", "{}", U"TWO"), nullptr, "one TWO three", "two"},
      Case{"unknown op", U"text", 2, std::nullopt, "sing", operation("unknown"), "Unknown command", "text", "text"},
      Case{"nothing to change", U"text", 2, std::nullopt, "replace x with y",
           operation("replace_all", R"({"to": "y"})"), "No text change", "text", "text"},
      Case{"empty command", U"text", 2, std::nullopt, "  ", operation("fix_grammar"), "Empty command", "text",
           nullptr},
      Case{"empty field", U"", 0, std::nullopt, "bullets", operation("format_bullets"), "No focused text", "",
           nullptr},
  };
  for (const auto& c : cases) {
    field.reset(c.before, c.caret);
    if (c.selection) field.select(c.selection->first, c.selection->second);
    classifier.answer = c.answer;
    // Without this the count of one below would include questions from earlier rows.
    classifier.asked.clear();
    const ContextualEditResult result = edit(c.command);
    EXPECT_EQ(field.utf8(), c.after) << c.name;
    if (c.scope) {
      ASSERT_EQ(classifier.asked.size(), 1u) << c.name;
      EXPECT_EQ(toUtf8(classifier.asked[0].second), c.scope) << c.name;
    } else {
      // An empty command or an empty field must be refused before the classifier is asked.
      EXPECT_TRUE(classifier.asked.empty()) << c.name;
    }
    if (c.error) {
      EXPECT_FALSE(result.success) << c.name;
      EXPECT_EQ(result.error, toText(c.error)) << c.name;
      EXPECT_FALSE(result.undo) << c.name;
    } else {
      EXPECT_TRUE(result.success) << c.name << " " << toUtf8(result.error.value_or(U""));
      ASSERT_TRUE(result.undo) << c.name;
      // The undo holds the text of the scope alone, not of the whole field.
      EXPECT_EQ(toUtf8((*result.undo)->previousText), c.scope) << c.name;
    }
  }
}

TEST_F(ContextualEditServiceTest, FailuresOfTheClassifierAndTheApplier) {
  // Caret 2 sits at "b", the middle line, so a wrongly applied edit would show between two
  // untouched lines.
  field.reset(U"a\nb\nc", 2);
  classifier.failWith = "No content in contextual edit proxy response";
  EXPECT_EQ(edit("bullets").error, Text(U"Classification failed: No content in contextual edit proxy response"));

  // The failure text persists across calls and would otherwise mask the applier's failure tested
  // next.
  classifier.failWith.reset();
  classifier.answer = operation("format_bullets");
  applier.failNextWith = VerifiedRangeApplyFailureReason::staleExpectedText;
  EXPECT_EQ(edit("bullets").error, Text(U"Edit not applied (staleExpectedText)"));

  // A "from" that is no text is not one of the edit's own failures.
  classifier.answer = operation("replace_all", R"({"from": 3, "to": "x"})");
  EXPECT_THROW(edit("replace three with x"), ContextualEditOperationError);
  // One check covers all three failed edits, since the field was set only once at the top.
  EXPECT_EQ(field.utf8(), "a\nb\nc");
}

TEST_F(ContextualEditServiceTest, WindowedReadWithoutScopeIsReadAgainWider) {
  // The field holds 65 characters on one line, and a default window of 10 cannot show all of it,
  // so the service has to read again to find the scope.
  field.reset(Text(60, U'x') + U" tail");
  automation.defaultWindow = 10;
  classifier.answer = operation("transform", "{}", U"short");
  const ContextualEditResult result = edit("shorten it");
  ASSERT_TRUE(result.success) << toUtf8(result.error.value_or(U""));
  // All 65 characters are replaced, which shows that the scope came from the second read and not
  // from the narrow window.
  EXPECT_EQ(field.utf8(), "short");
  EXPECT_EQ(field.calls[0], "read");
  EXPECT_EQ(field.calls[1], "read 16384/16384");
}

TEST_F(ContextualEditServiceTest, UndoRestoresOrReportsStaleAndTransient) {
  struct Case {
    const char* name;
    std::function<void()> meanwhile;
    UndoOutcome outcome;
    const char* after;
  };
  const std::array cases{
      Case{"untouched", [] {}, UndoOutcome::success, "a\nb\nc"},
      Case{"typed inside the edit", [this] { field.replace(3, 3, U"x"); }, UndoOutcome::stale, "a\n\u2022x b\nc"},
      Case{"field shortened below the edit", [this] { field.reset(U"a"); }, UndoOutcome::stale, "a"},
      Case{"no read", [this] { automation.readFails = true; }, UndoOutcome::transientError, "a\n\u2022 b\nc"},
      Case{"applier refuses",
           [this] { applier.failNextWith = VerifiedRangeApplyFailureReason::writeUnverified; },
           UndoOutcome::transientError, "a\n\u2022 b\nc"},
  };
  classifier.answer = operation("format_bullets");
  for (const auto& c : cases) {
    field.reset(U"a\nb\nc", 2);
    // The "no read" row leaves this set, and the following row's edit would then fail before its
    // undo is reached.
    automation.readFails = false;
    const ContextualEditResult result = edit("bullets");
    ASSERT_TRUE(result.success && result.undo) << c.name << " " << toUtf8(result.error.value_or(U""));
    // Runs after the edit succeeded and before the undo, the only point where the field or the rig
    // may change under the token.
    c.meanwhile();
    EXPECT_EQ(test::runTask(service.undo(*result.undo)), c.outcome) << c.name;
    EXPECT_EQ(field.utf8(), c.after) << c.name;
  }
}

}  // namespace
}  // namespace app
