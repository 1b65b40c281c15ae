#include "app/dictation/contextual_edit/instruction_capture.h"

#include <array>

#include <gtest/gtest.h>

namespace app {
namespace {

TEST(InstructionCaptureTest, Commits) {
  struct Case {
    TextView text;
    Text kept;
    bool onlyActivation;
    bool stripped;
    bool apply;
  };
  const std::array cases{
      Case{U"make these bullets", U"make these bullets", false, false, false},
      Case{U"Start assistant.", U"", true, false, false},
      Case{U"smart update", U"", true, false, false},
      Case{U"start assistant, make these bullets", U"make these bullets", false, true, false},
      Case{U"replace pain  start assistant with ache", U"replace pain with ache", false, true, false},
      Case{U"number the list, apply edit", U"number the list", false, false, true},
      Case{U"bold it \u2014 done editing", U"bold it", false, false, true},
      Case{U"apply edits", U"", false, false, true},
      Case{U"start assistant fix grammar apply-edit now", U"fix grammar", false, true, true},
      Case{U"applying edits later", U"applying edits later", false, false, false},
  };
  for (const auto& c : cases) {
    const auto captured = captureInstruction(c.text);
    EXPECT_EQ(captured.text, c.kept) << toUtf8(c.text);
    EXPECT_EQ(captured.onlyActivation, c.onlyActivation) << toUtf8(c.text);
    EXPECT_EQ(captured.strippedActivation, c.stripped) << toUtf8(c.text);
    EXPECT_EQ(captured.applyEdit, c.apply) << toUtf8(c.text);
  }
}

}  // namespace
}  // namespace app
