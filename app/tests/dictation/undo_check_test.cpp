#include "app/dictation/undo_check.h"

#include <array>

#include <gtest/gtest.h>

namespace app {
namespace {

TEST(UndoCheckTest, Checks) {
  struct Case {
    const char* name;
    FocusedTextInfo info;
    std::int64_t start;
    TextView written;
    UndoCheck check;
  };
  const std::array cases{
      Case{"still there", FocusedTextInfo({.text = U"- a\n- b"}), 0, U"- a\n- b", UndoCheck::ok},
      Case{"typed inside", FocusedTextInfo({.text = U"- a x\n- b"}), 0, U"- a\n- b", UndoCheck::changed},
      Case{"field shorter than the edit", FocusedTextInfo({.text = U"- a"}), 0, U"- a\n- b", UndoCheck::notCovered},
      Case{"window holds it", FocusedTextInfo({.text = U"xx- a", .windowed = true, .textSliceStartOffset = 100}), 102,
           U"- a", UndoCheck::ok},
      Case{"window starts after it", FocusedTextInfo({.text = U"- a", .windowed = true, .textSliceStartOffset = 101}),
           100, U"x- a", UndoCheck::notCovered},
      Case{"window ends before its end", FocusedTextInfo({.text = U"- a", .windowed = true, .textSliceStartOffset = 100}),
           100, U"- a\n- b", UndoCheck::notCovered},
  };
  for (const auto& c : cases) EXPECT_EQ(checkUndo(c.info, c.start, c.written), c.check) << c.name;
  EXPECT_EQ(sliceLabel(FocusedTextInfo({.text = U"abc", .windowed = true, .textSliceStartOffset = 10})), "slice=10-13");
}

}  // namespace
}  // namespace app
