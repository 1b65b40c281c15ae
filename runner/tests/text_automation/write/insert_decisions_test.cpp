#include "runner/text_automation/write/insert_decisions.h"

#include <gtest/gtest.h>

namespace runner::text_automation {
namespace {

TEST(InsertDecisionsTest, StructuralPasteFirstMatchWins) {
  struct Case {
    StructuralPasteInputs in;
    StructuralPasteKind kind;
    std::string text;
  };
  using K = StructuralPasteKind;
  const StructuralPasteInputs browser_break{.browser = true, .has_line_break = true};
  auto with = [&](auto change) {
    StructuralPasteInputs in = browser_break;
    change(in);
    return in;
  };
  const Case cases[] = {
      {with([](auto& in) { in.already_injected = true; }), K::none, "already_injected"},
      {with([](auto& in) { in.browser = false; }), K::none, "not_browser_surface"},
      {with([](auto& in) { in.edit_like = true; }), K::none, "win32_edit"},
      {with([](auto& in) { in.in_app_target = true; in.slate = true; }), K::none, "in_app_target"},
      {with([](auto& in) { in.has_line_break = false; }), K::none, "no_line_break"},
      {with([](auto& in) { in.slate = true; in.has_blank_line_run = true; }), K::slate_fragment,
       "slate_blank_lines_fragment"},
      {with([](auto& in) { in.slate = true; }), K::slate_plain_text, "slate_plain_text"},
      {with([](auto& in) { in.br_mode = true; in.has_blank_line_run = true; }), K::br_html, "br_mode_br_html"},
      {browser_break, K::cf_html, "cf_html"},
  };
  for (const auto& c : cases) {
    const auto decision = DecideStructuralPaste(c.in);
    EXPECT_EQ(decision.kind, c.kind) << c.text;
    EXPECT_EQ(decision.text, c.text);
  }
}

TEST(InsertDecisionsTest, ComposeNoteEditorClassIsFoundIgnoringCase) {
  EXPECT_TRUE(IsComposeNoteEditorClass("x ComposeNoteEditor"));
  EXPECT_FALSE(IsComposeNoteEditorClass("compose-note-editor"));
}

TEST(InsertDecisionsTest, SurfaceLineMasksTheClassAndListsEveryFlag) {
  InsertSurface surface{.class_name = std::string("a\"b\x01") + '\x7f' + "c", .browser = true, .word = true};
  EXPECT_EQ(FormatInsertSurface(surface),
            "class=\"a_b__c\" browser=1 edit_like=0 text_pattern=0 word=1 slate=0 wysihtml5=0 own_process=0");
  surface.class_name = std::string(130, 'x');
  EXPECT_EQ(FormatInsertSurface(surface).substr(0, 7 + 120 + 4), "class=\"" + std::string(120, 'x') + "...\"");
}

TEST(InsertDecisionsTest, SuggestionMenuIsDismissedAfterATriggerOnBrowserFieldsOnly) {
  EXPECT_TRUE(CaretFollowsMenuTrigger(U"mail@", 5));
  EXPECT_FALSE(CaretFollowsMenuTrigger(U"mail@", 4));
  EXPECT_FALSE(CaretFollowsMenuTrigger(U"mail@", 0));
  EXPECT_FALSE(CaretFollowsMenuTrigger(U"mail@", 6));

  struct Case {
    bool browser, edit_like, live;
    char32_t tail;
    bool same;
    std::uint64_t age;
    bool dismiss;
  };
  const Case cases[] = {
      {true, false, true, 0, false, UINT64_MAX, true},
      {true, false, false, U'/', true, 2000, true},
      {true, false, false, U'/', true, 2001, false},
      {true, false, false, U'/', false, 10, false},
      {true, false, false, U'a', true, 10, false},
      {false, false, true, U'.', true, 10, false},
      {true, true, true, U'.', true, 10, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ShouldDismissSuggestionMenu(c.browser, c.edit_like, c.live, c.tail, c.same, c.age), c.dismiss)
        << c.browser << c.edit_like << c.live << c.same << c.age;
  }
}

TEST(InsertDecisionsTest, EnterRunLandsWhenCaretOrLengthMovedOn) {
  EXPECT_TRUE(EnterRunLanded(10, 50, 11, 52, 2));  // the caret lags, the text grew
  EXPECT_TRUE(EnterRunLanded(10, 50, 12, 50, 2));
  EXPECT_FALSE(EnterRunLanded(10, 50, 11, 51, 2));
  EXPECT_TRUE(EnterRunLanded(10, 50, 0, 0, 0));
}

TEST(InsertDecisionsTest, ShortPunctuationTokens) {
  for (const std::u32string ok : {U".", U"?!", U",;", U"::"}) EXPECT_TRUE(IsShortPunctuationToken(ok));
  for (const std::u32string bad : {U"", U"...", U"a", U". ", U"\u3002"}) EXPECT_FALSE(IsShortPunctuationToken(bad));
}

}  // namespace
}  // namespace runner::text_automation
