// The windowed reads and their helpers, on plain documents.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/text_automation/reads/focused_reads.h"
#include "runner/text_automation/reads/text_window.h"

namespace runner::text_automation {
namespace {

std::u32string letters(int count) {
  std::u32string text;
  for (int i = 0; i < count; ++i) text.push_back(static_cast<char32_t>(U'a' + i % 26));
  return text;
}

struct WindowCase {
  const char* name;
  int document_length;
  DocumentSelection selection;
  int before;
  int after;
  int slice_start;
  int slice_length;
  bool clipped_start;
  bool clipped_end;
};

TEST(TextWindow, AroundTheSelection) {
  const WindowCase cases[] = {
      {"small document, caret near the start", 900, {100, 100}, 512, 512, 0, 900, true, false},
      {"caret deep in a long document", 40000, {20000, 20000}, 4096, 4096, 15904, 8192, false, false},
      {"selection near the end", 40000, {39990, 39995}, 4096, 4096, 35894, 4106, false, true},
      {"whole small document, selection", 100, {40, 45}, 512, 512, 0, 100, true, true},
  };
  for (const WindowCase& row : cases) {
    SCOPED_TRACE(row.name);
    const std::u32string document = letters(row.document_length);
    const auto window = ReadTextWindowAroundSelection(document, row.selection, row.before, row.after, {});
    ASSERT_TRUE(window);
    EXPECT_EQ(window->slice_start, row.slice_start);
    EXPECT_EQ(static_cast<int>(window->text.size()), row.slice_length);
    EXPECT_EQ(window->clipped_start, row.clipped_start);
    EXPECT_EQ(window->clipped_end, row.clipped_end);
    EXPECT_EQ(window->selection_start, row.selection.start);
    EXPECT_EQ(window->caret, row.selection.end);
    EXPECT_EQ(window->text, document.substr(static_cast<std::size_t>(row.slice_start), window->text.size()));
    EXPECT_EQ(window->selected_text, document.substr(static_cast<std::size_t>(row.selection.start),
                                                     static_cast<std::size_t>(row.selection.end - row.selection.start)));
  }
  EXPECT_FALSE(ReadTextWindowAroundSelection(letters(10), std::nullopt, 5, 5, {}));
  EXPECT_FALSE(ReadTextWindowAroundSelection(letters(10), DocumentSelection{4, 11}, 5, 5, {}));
}

TEST(TextWindow, LocalWindowOffsetsAreInsideTheSlice) {
  const WindowCase cases[] = {
      {"whole document", 100, {40, 45}, 512, 512, 0, 100, true, true},
      {"moved window", 20000, {10000, 10000}, 512, 512, 0, 1024, false, false},
      {"caret near the start", 20000, {100, 100}, 512, 512, 0, 612, true, false},
  };
  for (const WindowCase& row : cases) {
    SCOPED_TRACE(row.name);
    const auto window = ReadLocalTextWindow(letters(row.document_length), row.selection, row.before, row.after, {});
    ASSERT_TRUE(window);
    EXPECT_EQ(static_cast<int>(window->text.size()), row.slice_length);
    EXPECT_EQ(window->clipped_start, row.clipped_start);
    EXPECT_EQ(window->clipped_end, row.clipped_end);
  }
  const auto moved = ReadLocalTextWindow(letters(20000), DocumentSelection{10000, 10000}, 512, 512, {});
  EXPECT_EQ(moved->selection_start, 512);
  EXPECT_EQ(moved->caret, 512);
  const auto near_start = ReadLocalTextWindow(letters(20000), DocumentSelection{100, 100}, 512, 512, {});
  EXPECT_EQ(near_start->selection_start, 100);

  std::vector<std::string> lines;
  // The document's length in the line is its UTF-8 bytes.
  const auto whole = ReadLocalTextWindow(U"ab\u00e9", std::nullopt, 1, 1, [&](const char* line) { lines.push_back(line); });
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->text, U"ab\u00e9");
  EXPECT_EQ(whole->selection_start, 0);
  EXPECT_FALSE(whole->clipped_start);
  EXPECT_TRUE(whole->clipped_end);
  EXPECT_EQ(lines, std::vector<std::string>{"ReadWindowedFromTextPattern: no-selection fallback docLen=4"});
  EXPECT_FALSE(ReadLocalTextWindow(U"", std::nullopt, 1, 1, {}));
}

TEST(TextWindow, AroundATarget) {
  const std::u32string document = letters(1000);
  // Near the start: the slice starts at 0 and is not clipped there.
  const auto near_start = ReadTextWindowAroundTarget(document, DocumentSelection{5, 5}, 10, 12, 100, 100, {}, -1, {});
  ASSERT_TRUE(near_start);
  EXPECT_EQ(near_start->slice_start, 0);
  EXPECT_FALSE(near_start->clipped_start);
  EXPECT_EQ(near_start->text.size(), 112u);
  EXPECT_EQ(near_start->target_offset_in_slice, 10);
  // Ends before starts, and an anchor of two characters, fail at once.
  EXPECT_FALSE(ReadTextWindowAroundTarget(document, DocumentSelection{5, 5}, 12, 10, 100, 100, {}, -1, {}));
  EXPECT_FALSE(ReadTextWindowAroundTarget(document, DocumentSelection{5, 5}, 10, 12, 100, 100, U"ab", 10, {}));
  // Past the end: clipped there.
  const auto at_end = ReadTextWindowAroundTarget(document, DocumentSelection{5, 5}, 990, 995, 10, 10, {}, -1, {});
  ASSERT_TRUE(at_end);
  EXPECT_TRUE(at_end->clipped_end);
  EXPECT_EQ(at_end->slice_start, 980);
}

TEST(TextWindow, AnchorDriftMovesTheTarget) {
  // The module thinks "marker" is at 100; the field has it at 110 (and
  // farther away at 300).
  std::u32string document(400, U'.');
  document.replace(110, 6, U"marker");
  document.replace(300, 6, U"marker");
  std::vector<std::string> lines;
  const auto window = ReadTextWindowAroundTarget(document, DocumentSelection{0, 0}, 100, 106, 5, 5, U"marker", 100,
                                                 [&](const char* line) { lines.push_back(line); });
  ASSERT_TRUE(window);
  EXPECT_EQ(window->slice_start, 105);
  EXPECT_EQ(window->text.substr(5, 6), U"marker");
  EXPECT_EQ(lines.front(), "[UIAutomation] bpe_anchor_drift: bestDelta=10 drift=10 (hint=100)");
  EXPECT_FALSE(ReadTextWindowAroundTarget(document, DocumentSelection{0, 0}, 100, 106, 5, 5, U"absent", 100, {}));
}

TEST(TextWindow, Helpers) {
  EXPECT_EQ(ComputeWindowBounds(10, 4, 6, 2, 10), (WindowBounds{2, 10, true}));
  EXPECT_FALSE(ComputeWindowBounds(10, 4, 11, 2, 10).ok);
  EXPECT_FALSE(ComputeWindowBounds(0, 0, 0, 2, 10).ok);
  EXPECT_EQ(ComputeWindowBounds(10, 4, 6, -3, -3), (WindowBounds{4, 6, true}));

  EXPECT_EQ(ReplaceLeadingBom("\xEF\xBB\xBFhi"), "\xE2\x81\xA0hi");
  EXPECT_EQ(ReplaceLeadingBom("h\xEF\xBB\xBFi"), "h\xEF\xBB\xBFi");
}

TEST(TextWindow, SelectionAndSliceStartsAreRealignedToTheNearestOccurrence) {
  struct SelectionCase {
    const char* name;
    std::u32string window;
    std::u32string selected;
    int window_start;
    int expected;
    int realigned;
  };
  std::u32string two(60, U'.');
  two.replace(3, 3, U"abc");
  two.replace(50, 3, U"abc");
  const std::vector<SelectionCase> selections{
      {"nearest of two", two, U"abc", 1000, 1047, 1050},
      {"a tie takes the first", U"ab..ab", U"ab", 0, 2, 0},
      {"found where expected", two, U"abc", 1000, 1003, 1003},
      {"overlapping occurrences count", U"aaaa", U"aa", 10, 13, 12},
      {"not found", two, U"xyz", 1000, 1047, 1047},
      {"empty selection", two, U"", 1000, 1047, 1047},
      {"longer than the window", U"ab", U"abc", 0, 1, 1},
  };
  for (const SelectionCase& c : selections) {
    EXPECT_EQ(RealignSelectionStart(c.window, c.selected, c.window_start, c.expected), c.realigned) << c.name;
  }

  struct SliceCase {
    const char* name;
    std::u32string window;
    int measured;
    int realigned;
  };
  const std::u32string document = U"one two one two one";
  const std::vector<SliceCase> slices{
      {"where measured", U"two one", 4, 4},
      {"nearest occurrence", U"two one", 10, 12},
      {"absent", U"three", 4, -1},
      {"empty inside", U"", 19, 19},
      {"empty outside", U"", 20, -1},
      {"empty negative", U"", -1, -1},
  };
  for (const SliceCase& c : slices) EXPECT_EQ(RealignSliceStart(document, c.window, c.measured), c.realigned) << c.name;

  // The handler's own windowed read keeps offsets that its slice confirms.
  const auto read = ReadTextWindowAroundSelection(document, DocumentSelection{8, 11}, 2, 2, {});
  ASSERT_TRUE(read);
  EXPECT_EQ(read->slice_start, 6);
  EXPECT_EQ(read->text, U"o one t");
  EXPECT_EQ(read->selection_start, 8);
  EXPECT_EQ(read->selection_end, 11);
}

TEST(TextWindow, RequestedSizesAreClamped) {
  const std::pair<int, int> sizes[] = {{0, 0}, {-5, 0}, {1, 4096}, {100, 4096}, {4095, 4096},
                                       {4096, 4096}, {300000, 256000}};
  for (const auto& [requested, clamped] : sizes) EXPECT_EQ(ClampWindowSize(requested), clamped) << requested;
}

}  // namespace
}  // namespace runner::text_automation
