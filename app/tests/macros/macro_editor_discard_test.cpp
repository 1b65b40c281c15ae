// The unsaved-edits guard: what each state and answer does to the editor.
#include "app/macros/macro_editor_discard.h"

#include <gtest/gtest.h>

#include "app/tests/macros/fakes/scripted_confirm_dialog.h"

namespace app::test {
namespace {

TEST(MacroEditorDiscard, EachStateAndAnswer) {
  const struct {
    const char* name;
    bool busy;
    bool unsaved;
    std::optional<std::string> answer;
    bool goneMeanwhile;
    bool asks;
    bool closes;
  } rows[] = {
      {"a save runs", true, true, "Discard", false, false, false},
      {"no changes close at once", false, false, std::nullopt, false, false, true},
      {"discard", false, true, "Discard", false, true, true},
      {"keep editing", false, true, "Keep editing", false, true, false},
      {"dismissed", false, true, std::nullopt, false, true, false},
      {"discard after the editor went", false, true, "Discard", true, true, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ScriptedConfirmDialog dialog;
    dialog.answer = row.answer;
    bool shown = true;
    int closes = 0;
    // The task starts at once and, in the rows that ask, stays suspended at the dialog until the
    // gate opens. It is kept in a variable so that it and the references its callbacks hold live
    // that long.
    QCoro::Task<> guarding = confirmDiscard({.busy = [&] { return row.busy; },
                                             .hasUnsavedChanges = [&] { return row.unsaved; },
                                             .shown = [&] { return shown; },
                                             .close = [&] { ++closes; }},
                                            dialog);
    // The editor goes while the question is up, so shown has to be read again after the answer: a
    // "Discard" given then must not close anything.
    if (row.goneMeanwhile) shown = false;
    dialog.gate.open();
    // A running save comes before the check for changes: nothing is asked and nothing is closed,
    // even with "Discard" ready as the answer.
    EXPECT_EQ(dialog.asked.size(), row.asks ? 1u : 0u);
    EXPECT_EQ(closes, row.closes ? 1 : 0);
    if (row.asks) {
      EXPECT_EQ(dialog.asked[0], "Discard changes? | Your edits to this macro are not saved.");
      EXPECT_EQ(dialog.actions, (std::vector<std::string>{"Keep editing", "Discard"}));
    }
  }
}

}  // namespace
}  // namespace app::test
