/*
 * Checks how offsets move between a whole document and the slice of it that was read. A windowed
 * read starts at its slice offset, which becomes the base; a whole-field read has base 0 whatever
 * slice offset it carries. Going to local subtracts the base, going to the document adds it, and
 * both clamp to the text that was read. The text between two offsets and the selected text build
 * on the same clamping.
 */
#include "app/dictation/focused_text_offsets.h"

#include <array>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace app {
namespace {

// The extremes stand for offsets where plain arithmetic would overflow: `kMin` minus a base of 100
// does not fit in 64 bits.
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

FocusedTextInfo read(Text text, std::int64_t selectionStart, std::int64_t selectionEnd, bool windowed = false,
                     std::int64_t sliceStart = 0) {
  return FocusedTextInfo({.text = std::move(text),
                          .caret = selectionEnd,
                          .selectionStart = selectionStart,
                          .selectionEnd = selectionEnd,
                          .windowed = windowed,
                          .textSliceStartOffset = sliceStart});
}

TEST(FocusedTextOffsetsTest, Conversions) {
  struct Case {
    const char* name;
    bool windowed;
    std::int64_t sliceStart;
    std::int64_t offset;
    // Both results come from the same `offset`, read once as a document offset and once as a local
    // one. With base 100, 103 is local 3; taken as local, 103 is clamped to 6 and gives 106.
    std::int64_t local;
    std::int64_t document;
  };
  // The read text is "abcdef" (6 characters).
  const std::array cases{
      Case{"whole field", false, 0, 3, 3, 3},
      Case{"whole field ignores a slice start", false, 100, 3, 3, 3},
      Case{"window", true, 100, 103, 3, 106},
      Case{"window, local offset", true, 100, 4, 0, 104},
      Case{"before the window", true, 100, 40, 0, 106},
      Case{"past the window", true, 100, 500, 6, 106},
      Case{"negative", false, 0, -5, 0, 0},
      Case{"far below the base", true, 100, kMin, 0, 100},
      Case{"far past", true, 100, kMax, 6, 106},
      Case{"negative slice start reads as 0", true, -7, 2, 2, 2},
  };
  for (const auto& c : cases) {
    const auto info = read(U"abcdef", 0, 0, c.windowed, c.sliceStart);
    EXPECT_EQ(toLocalOffset(info, c.offset), c.local) << c.name;
    EXPECT_EQ(toDocumentOffset(info, c.offset), c.document) << c.name;
  }
  // The sum would be `kMax` + 2, so the result stops at `kMax` instead of wrapping.
  EXPECT_EQ(toDocumentOffset(read(U"abc", 0, 0, true, kMax - 1), 3), kMax);
}

TEST(FocusedTextOffsetsTest, TextBetweenAndSelection) {
  struct Case {
    const char* name;
    bool windowed;
    std::int64_t sliceStart;
    std::int64_t start;
    std::int64_t end;
    // For the window at 10, the range 2 to 12 becomes -8 to 2, is clamped to 0 to 2 and yields
    // "ab". A reversed range yields empty text and is not swapped.
    Text between;
  };
  const std::array cases{
      Case{"inside", false, 0, 1, 4, U"bcd"},
      Case{"collapsed", false, 0, 2, 2, U""},
      Case{"reversed", false, 0, 4, 1, U""},
      Case{"clamped at both ends", false, 0, -3, 99, U"abcdef"},
      Case{"window", true, 10, 12, 14, U"cd"},
      Case{"before the window", true, 10, 2, 5, U""},
      Case{"partly before the window", true, 10, 2, 12, U"ab"},
      Case{"after the window", true, 10, 30, 40, U""},
  };
  for (const auto& c : cases) {
    // The range is also the selection, so both functions must return the same text.
    const auto info = read(U"abcdef", c.start, c.end, c.windowed, c.sliceStart);
    EXPECT_EQ(textBetween(info, c.start, c.end), c.between) << c.name;
    EXPECT_EQ(selectedText(info), c.between) << c.name;
  }
  EXPECT_EQ(sliceBase(read(U"abc", 0, 0, true, 40)), 40);
  EXPECT_EQ(sliceBase(read(U"abc", 0, 0, false, 40)), 0);
}

}  // namespace
}  // namespace app
