/*
 * Checks how text read from a focused field is addressed, either by offsets into the whole
 * document or by offsets into the piece that was read. The link between the two is sliceBase:
 * local conversion subtracts it, document conversion adds it, and both clamp to the text that was
 * read. Selection and caret texts are then cut with those converted offsets. Long clipped Win32
 * windows are the exception, as their offsets may already be local, which makes the base 0. Each
 * test builds its own records from a table of cases, so no state passes between tests.
 */
#include <array>
#include <cstdint>
#include <limits>
#include <string_view>

#include <gtest/gtest.h>

#include "app/store/records/focused_text_records.h"

namespace app {
namespace {

// The extreme offsets check that conversion clamps or saturates; plain signed arithmetic on them
// would overflow, which is undefined in C++.
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// The caret is placed at the selection's end. With the defaults the record describes a whole-field
// read; sliceStart takes effect only when windowed is true.
FocusedTextInfo read(Text text, std::int64_t selectionStart, std::int64_t selectionEnd, bool windowed = false,
                     std::int64_t sliceStart = 0) {
  return FocusedTextInfo({.text = std::move(text),
                          .caret = selectionEnd,
                          .selectionStart = selectionStart,
                          .selectionEnd = selectionEnd,
                          .windowed = windowed,
                          .textSliceStartOffset = sliceStart});
}

// A windowed Win32-edit read of `length` characters clipped at its end.
FocusedTextInfo win32Window(std::int64_t length, std::int64_t sliceStart, std::int64_t caret,
                            bool clippedEnd = true) {
  // Caret and selection coincide, so the cases vary only the length, slice start, caret and
  // clipping.
  return FocusedTextInfo({.text = Text(static_cast<std::size_t>(length), U'x'),
                          .caret = caret,
                          .selectionStart = caret,
                          .selectionEnd = caret,
                          .win32Edit = true,
                          .windowed = true,
                          .textSliceStartOffset = sliceStart,
                          .textWindowClippedEnd = clippedEnd});
}

TEST(FocusedTextInfoTest, Conversions) {
  struct Case {
    const char* name;
    bool windowed;
    std::int64_t sliceStart;
    // One number goes to both conversions, as a document offset for the local result and as a
    // local offset for the document result. In the "window" case 103 becomes 103 - 100 = 3
    // locally, but as a local offset it is first clamped to 6, giving 100 + 6 = 106.
    std::int64_t offset;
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
      Case{"beyond the text", false, 0, 9, 6, 6},
      Case{"far below the base", true, 100, kMin, 0, 100},
      Case{"far past", true, 100, kMax, 6, 106},
      Case{"negative slice start reads as 0", true, -7, 2, 2, 2},
  };
  for (const auto& c : cases) {
    const auto info = read(U"abcdef", 0, 0, c.windowed, c.sliceStart);
    EXPECT_EQ(info->toLocalOffset(c.offset), c.local) << c.name;
    EXPECT_EQ(info->toDocumentOffset(c.offset), c.document) << c.name;
  }
  // The base is kMax - 1 and the local offset 3, so the sum would pass the largest value; the
  // result must stop at kMax instead of wrapping.
  EXPECT_EQ(read(U"abc", 0, 0, true, kMax - 1)->toDocumentOffset(3), kMax);

  // The selection is stored as document offset 1200 and the slice starts at 1000, so its local
  // form is 200.
  const auto slice = read(Text(400, U'a'), 1200, 1200, true, 1000);
  EXPECT_EQ(slice->toLocalOffset(1200), 200);
  EXPECT_EQ(slice->toDocumentOffset(200), 1200);
  EXPECT_EQ(slice->localSelectionStart(), 200);
  EXPECT_EQ(slice->localSelectionEnd(), 200);
}

// Both ends are converted to local offsets before the cut. For "partly before the window" 2 clamps
// to 0 and 12 becomes 2, giving "ab". A range wholly outside the window has both ends clamped to
// the same edge and comes out empty, as does a reversed one.
TEST(FocusedTextInfoTest, TextBetweenAndSelection) {
  struct Case {
    const char* name;
    bool windowed;
    std::int64_t sliceStart;
    std::int64_t start;
    std::int64_t end;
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
    // The range under test is also stored as the selection, so selectedText must agree with
    // textBetween in every case.
    const auto info = read(U"abcdef", c.start, c.end, c.windowed, c.sliceStart);
    EXPECT_EQ(info->textBetween(c.start, c.end), c.between) << c.name;
    EXPECT_EQ(info->selectedText(), c.between) << c.name;
  }
  EXPECT_EQ(read(U"abc", 0, 0, true, 40)->sliceBase(), 40);
  EXPECT_EQ(read(U"abc", 0, 0, false, 40)->sliceBase(), 0);

  // The native text is filled in on purpose: it must not win over offsets that say nothing is
  // selected.
  const FocusedTextInfo collapsedWithNative({.text = Text(20, U'x'),
                                             .caret = 10,
                                             .selectionStart = 10,
                                             .selectionEnd = 10,
                                             .nativeSelectedText = Text(U"xyz")});
  EXPECT_EQ(collapsedWithNative->selectedText(), U"") << "a collapsed selection selects nothing";
}

// With a selection from 1 to 5 and the caret at 5, the result is "a": selected characters don't
// count as text before the caret.
TEST(FocusedTextInfoTest, TextBeforeCaretUsesTheSelectionStart) {
  struct Case {
    const char* name;
    std::int64_t caret;
    std::int64_t selectionStart;
    std::int64_t selectionEnd;
    Text before;
  };
  const std::array cases{
      Case{"caret", 3, 3, 3, U"abc"},
      Case{"selection", 5, 1, 5, U"a"},
      Case{"caret past the text", 40, 40, 40, U"abcdef"},
      Case{"negative caret", -2, -2, -2, U""},
  };
  for (const auto& c : cases) {
    const FocusedTextInfo info(
        {.text = U"abcdef", .caret = c.caret, .selectionStart = c.selectionStart, .selectionEnd = c.selectionEnd});
    EXPECT_EQ(info->textBeforeCaret(), c.before) << c.name;
  }
}

// The caret is first tried as a document offset, and the offsets count as local when more than
// 4096 characters would then follow it. Caret 1000 gives 5000 - (1000 - 100) = 4100, so local;
// caret 1004 gives exactly 4096, so not. The window must also be clipped at its end, start past 0
// and not be a browser surface.
TEST(FocusedTextInfoTest, LongWin32WindowsCarryLocalOffsets) {
  struct Case {
    const char* name;
    FocusedTextInfo info;
    bool local;
  };
  // Length, caret, slice and clipping equal those of the first case below, which is local; the
  // browser flag must turn the answer to false.
  const FocusedTextInfo browser({.text = Text(5000, U'x'),
                                 .caret = 300,
                                 .win32Edit = true,
                                 .windowed = true,
                                 .textSliceStartOffset = 100,
                                 .textWindowClippedEnd = true,
                                 .browserTextPattern = true});
  const std::array cases{
      Case{"caret 300: 4800 after it", win32Window(5000, 100, 300), true},
      Case{"caret 1000: 4100 after it", win32Window(5000, 100, 1000), true},
      Case{"4096 after the caret is not enough", win32Window(5000, 100, 1004), false},
      Case{"a text of exactly 4096", win32Window(4096, 100, 100), false},
      Case{"a text of 4097", win32Window(4097, 100, 100), true},
      Case{"not clipped at its end", win32Window(5000, 100, 300, false), false},
      Case{"slice at the start", win32Window(5000, 0, 300), false},
      Case{"caret past the text", win32Window(5000, 100, 5001), false},
      Case{"a browser surface", browser, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.info->offsetsAreLocal(), c.local) << c.name;
    const std::int64_t slice = c.info->textSliceStartOffset;
    // The recorded slice start stays as it was; only the base used for conversion drops to 0 when
    // the offsets are local.
    EXPECT_EQ(c.info->sliceBase(), c.local ? 0 : slice) << c.name;
    EXPECT_EQ(c.info->toLocalOffset(300), c.local ? 300 : 300 - slice) << c.name;
    EXPECT_EQ(c.info->toDocumentOffset(200), c.local ? 200 : 200 + slice) << c.name;
  }
}

// The order of precedence is win32, then text pattern, then value pattern. The browser flag only
// refines a text pattern: in the fourth row it is set without one, and the kind is valuePattern.
TEST(FocusedTextInfoTest, SurfaceKind) {
  struct Case {
    bool win32;
    bool textPattern;
    bool browser;
    bool valuePattern;
    std::string_view kind;
  };
  const std::array cases{
      Case{true, true, true, true, "win32"},
      Case{false, true, true, false, "browser_textPattern"},
      Case{false, true, false, true, "textPattern"},
      Case{false, false, true, true, "valuePattern"},
      Case{false, false, false, false, "unknown"},
  };
  for (const auto& c : cases) {
    const FocusedTextInfo info({.textPattern = c.textPattern,
                                .valuePattern = c.valuePattern,
                                .win32Edit = c.win32,
                                .browserTextPattern = c.browser});
    EXPECT_EQ(info->surfaceKind(), c.kind);
  }
}

}  // namespace
}  // namespace app
