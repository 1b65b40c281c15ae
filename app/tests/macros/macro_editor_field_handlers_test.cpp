/*
 * Checks how a rewrite of the content field is kept from setting off its own processing, and how a
 * placeholder chosen in the dialog finds its place in the text. addPlaceholder runs against a fake
 * port: it hides the palette, clears its open state, waits for the dialog, and then either inserts
 * over the range remembered beforehand or gives the focus back. The range is fitted to the text
 * length read after the wait, because the text can shrink while the dialog is open.
 */
#include "app/macros/macro_editor_field_handlers.h"

#include <array>
#include <optional>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "app/tests/core/fakes/manual_gate.h"

namespace {

using app::PlaceholderInsertRange;

TEST(MacroTextChangeGuardTest, ARewriteInsideTheProcessingDoesNotRunItAgain) {
  app::MacroTextChangeGuard guard;
  int runs = 0;
  const std::function<void()> processing = [&] {
    ++runs;
    guard.run(processing);  // the processing rewrites the text
  };
  guard.run(processing);
  guard.run(processing);
  // One run for each outer call; the inner calls are swallowed. Without the guard the processing
  // would call itself without end.
  EXPECT_EQ(runs, 2);

  // The exception must pass through and still reset the flag, or later changes to the field would
  // be ignored.
  EXPECT_THROW(guard.run([] { throw std::runtime_error("bad placeholder"); }), std::runtime_error);
  EXPECT_FALSE(guard.handling());
  guard.run(processing);
  EXPECT_EQ(runs, 3);
}

TEST(PlaceholderInsertRangeTest, TheRememberedRangeIsClampedToTheCurrentText) {
  struct Case {
    int start, end, caret, length;
    PlaceholderInsertRange expected;
  };
  // A negative end is replaced by the caret, a negative caret by the length; then the ends are put
  // in order and cut to the length. So 3 and -1 with the caret at 1 give 1-3.
  const std::array cases = {
      Case{2, 5, 0, 10, {2, 5}},
      Case{5, 2, 0, 10, {2, 5}},
      Case{-1, -1, 4, 10, {4, 4}},    // no selection: the caret
      Case{-1, -1, -1, 10, {10, 10}},  // no caret either: the end
      Case{8, 30, 0, 6, {6, 6}},       // the text shrank while the dialog was open
      Case{3, -1, 1, 6, {1, 3}},
      Case{0, 0, 0, 0, {0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(app::placeholderInsertRange(c.start, c.end, c.caret, c.length), c.expected)
        << c.start << " " << c.end << " " << c.caret << " " << c.length;
  }
}

class FakeField : public app::MacroEditorFieldPort {
 public:
  int rememberedSelectionStart() const override { return 7; }
  int rememberedSelectionEnd() const override { return 12; }
  std::optional<QString> editedPlaceholder() const override { return QStringLiteral("[blank1]"); }
  void hidePalette() override { calls.push_back("hide"); }
  bool clearPaletteOpen() override {
    calls.push_back("clear");
    return true;
  }
  QCoro::Task<std::optional<QString>> openPlaceholderDialog(QString kind, std::optional<QString> prefill) override {
    calls.push_back("dialog " + kind.toStdString() + " " + prefill.value_or("").toStdString());
    co_await gate.wait();
    co_return result;
  }
  int caret() const override { return 2; }
  int textLength() const override { return length; }
  void insertPlaceholder(const QString& placeholder, PlaceholderInsertRange range) override {
    calls.push_back("insert " + placeholder.toStdString());
    inserted = range;
  }
  void focusField() override { calls.push_back("focus"); }

  app::test::ManualGate gate;
  std::optional<QString> result;
  int length = 20;
  std::optional<PlaceholderInsertRange> inserted;
  std::vector<std::string> calls;
};

TEST(AddPlaceholderTest, InsertsOverTheRememberedRangeClampedWhenTheDialogReturns) {
  FakeField field;
  field.result = QStringLiteral("[blank2]");
  auto task = app::addPlaceholder(field, QStringLiteral("blank"));
  EXPECT_EQ(field.calls, (std::vector<std::string>{"hide", "clear", "dialog blank [blank1]"}));
  field.length = 9;  // text removed while the dialog was open
  field.gate.open();
  EXPECT_EQ(field.calls.back(), "insert [blank2]");
  EXPECT_EQ(field.inserted, (PlaceholderInsertRange{7, 9}));
}

TEST(AddPlaceholderTest, ACancelledDialogOnlyGivesTheFocusBack) {
  FakeField field;
  // The result was never set, and an empty one stands for a cancelled dialog.
  auto task = app::addPlaceholder(field, QStringLiteral("dropdown"));
  field.gate.open();
  EXPECT_EQ(field.calls.back(), "focus");
  EXPECT_FALSE(field.inserted.has_value());
}

}  // namespace
