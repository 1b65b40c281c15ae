#include "app/dictation/contextual_edit/edit_scope.h"

#include <array>
#include <optional>

#include <gtest/gtest.h>

namespace app {
namespace {

using K = ContextualEditScopeKind;

struct Read {
  Text text;
  std::int64_t caret = 0;
  std::int64_t selectionStart = 0;
  std::int64_t selectionEnd = 0;
  std::optional<Text> native{};
  bool windowed = false;
  std::int64_t sliceStart = 0;
  bool clippedStart = false;
  bool clippedEnd = false;
};

FocusedTextInfo info(const Read& r) {
  return FocusedTextInfo({.text = r.text,
                          .caret = r.caret,
                          .selectionStart = r.selectionStart,
                          .selectionEnd = r.selectionEnd,
                          .nativeSelectedText = r.native,
                          .windowed = r.windowed,
                          .textSliceStartOffset = r.sliceStart,
                          .textWindowClippedStart = r.clippedStart,
                          .textWindowClippedEnd = r.clippedEnd});
}

struct Expected {
  std::int64_t start;
  std::int64_t end;
  Text text;
  K kind;
};

TEST(EditScopeTest, Resolves) {
  struct Case {
    const char* name;
    Read read;
    std::optional<Expected> scope;
  };
  const Text threeLines = U"first line\nsecond line\nthird line";
  const std::array cases{
      Case{"empty field", {.text = U""}, std::nullopt},
      Case{"selection by offsets", {.text = U"alpha beta gamma", .selectionStart = 6, .selectionEnd = 10},
           Expected{6, 10, U"beta", K::selection}},
      Case{"drifted selection found by its text",
           {.text = U"beta alpha beta gamma", .selectionStart = 13, .selectionEnd = 17, .native = U"beta"},
           Expected{11, 15, U"beta", K::selection}},
      Case{"native text with CR LF matches the LF read",
           {.text = U"a\nb\nc", .selectionStart = 0, .selectionEnd = 5, .native = U"a\r\nb"},
           Expected{0, 3, U"a\nb", K::selection}},
      Case{"native text not in the read falls back to offsets",
           {.text = U"alpha beta", .selectionStart = 0, .selectionEnd = 5, .native = U"zeta"},
           Expected{0, 5, U"alpha", K::selection}},
      Case{"reversed selection reads the caret's line",
           {.text = threeLines, .caret = 14, .selectionStart = 20, .selectionEnd = 12},
           Expected{11, 22, U"second line", K::paragraph}},
      Case{"second of three lines", {.text = threeLines, .caret = 14}, Expected{11, 22, U"second line", K::paragraph}},
      Case{"one-line field", {.text = U"  only line  ", .caret = 5}, Expected{2, 11, U"only line", K::field}},
      Case{"caret at the end reads the field", {.text = threeLines, .caret = 33},
           Expected{0, 33, threeLines, K::field}},
      Case{"line with invisible edges", {.text = U"a\n\u200bmid\u200b\nz", .caret = 4},
           Expected{3, 6, U"mid", K::paragraph}},
      Case{"windowed read, caret line, slice base added",
           {.text = threeLines, .caret = 114, .windowed = true, .sliceStart = 100},
           Expected{111, 122, U"second line", K::paragraph}},
      Case{"windowed and clipped at one end gives no field", {.text = U"one line", .caret = 0, .windowed = true,
                                                              .clippedStart = true},
           std::nullopt},
      Case{"windowed and clipped at both ends is the field",
           {.text = U"one line", .caret = 0, .windowed = true, .clippedStart = true, .clippedEnd = true},
           Expected{0, 8, U"one line", K::field}},
      Case{"all blank", {.text = U" \n\t ", .caret = 1}, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto scope = resolveEditScope(info(c.read));
    ASSERT_EQ(scope.has_value(), c.scope.has_value()) << c.name;
    if (!scope) continue;
    EXPECT_EQ((*scope)->start, c.scope->start) << c.name;
    EXPECT_EQ((*scope)->end, c.scope->end) << c.name;
    EXPECT_EQ((*scope)->text, c.scope->text) << c.name;
    EXPECT_EQ((*scope)->kind, c.scope->kind) << c.name;
  }
}

}  // namespace
}  // namespace app
