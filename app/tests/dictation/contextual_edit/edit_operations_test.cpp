#include "app/dictation/contextual_edit/edit_operations.h"

#include <array>

#include <gtest/gtest.h>

#include "base/json.h"

namespace app {
namespace {

ContextualEditOperation operation(Text op, base::Json args = base::Json::object(),
                                  std::optional<Text> replacement = std::nullopt) {
  return ContextualEditOperation({.op = std::move(op), .args = JsonMap(args), .replacementText = replacement});
}

TEST(EditOperationsTest, Operations) {
  struct Case {
    const char* name;
    Text scope;
    ContextualEditOperation op;
    Text result;
  };
  const std::array cases{
      Case{"bullets from sentences", U"Chest pain. Worse at night.", operation(U"format_bullets"),
           U"\u2022 Chest pain\n\u2022 Worse at night"},
      Case{"bullets keep headers and one blank line",
           U"Plan: rest. fluids\n\n\n- follow up.", operation(U"format_bullets"),
           U"Plan:\n\u2022 rest\n\u2022 fluids\n\n\u2022 follow up"},
      Case{"bullets back to prose", U"\u2022 one\n2) two\n\n- three", operation(U"format_bullets",
                                                                              {{"direction", "To_Prose"}}),
           U"one two three"},
      Case{"numbered with headers",
           U"Assessment: stable. improving\nPlan: rest\n- fluids", operation(U"format_numbered"),
           U"Assessment:\n1. stable\n\n2. improving\n\nPlan:\n1. rest\n\n2. fluids"},
      Case{"numbered CR LF lines", U"one\r\ntwo", operation(U"format_numbered"), U"1. one\n\n2. two"},
      Case{"model's replacement wins for bullets", U" a b ", operation(U"format_bullets", base::Json::object(), U"x"),
           U" x "},
      Case{"rewrite keeps edge spaces", U" teh cat ", operation(U"fix_grammar", base::Json::object(), U"  the cat"),
           U" the cat "},
      Case{"rewrite without text changes nothing", U"same", operation(U"make_concise"), U"same"},
      Case{"rewrite to empty text empties", U"words", operation(U"transform", base::Json::object(), U"   "), U""},
      Case{"replace every occurrence, case kept", U"pain, Pain, pain",
           operation(U"replace_all", {{"from", "pain"}, {"to", "ache"}}), U"ache, Pain, ache"},
      Case{"replace without to deletes", U"a-b-c", operation(U"replace_all", {{"from", "-"}}), U"abc"},
      Case{"replace with empty from changes nothing", U"abc", operation(U"replace_all", {{"from", ""}, {"to", "x"}}),
           U"abc"},
      Case{"replace ignores the replacement text", U"abc",
           operation(U"replace_all", {{"from", "b"}, {"to", "B"}}, U"zzz"), U"aBc"},
      Case{"unknown op", U"abc", operation(U"unknown"), U"abc"},
  };
  for (const auto& c : cases) {
    const auto outcome = applyContextualEditOperation(c.scope, c.op);
    ASSERT_TRUE(outcome.text) << c.name << ": " << outcome.error;
    EXPECT_EQ(*outcome.text, c.result) << c.name;
  }
}

TEST(EditOperationsTest, NonTextReplaceArgumentsFailWithoutThrowing) {
  const std::array args{base::Json{{"from", 3}, {"to", "x"}}, base::Json{{"from", "a"}, {"to", base::Json::array()}},
                        base::Json{{"from", nullptr}}};
  for (const auto& arg : args) {
    const auto outcome = applyContextualEditOperation(U"abc", operation(U"replace_all", arg));
    EXPECT_FALSE(outcome.text) << arg.dump();
    EXPECT_FALSE(outcome.error.empty()) << arg.dump();
  }
}

TEST(EditOperationsTest, ListLines) {
  using K = EntryKind;
  EXPECT_EQ(parseListLines(U"\n\nHPI: Cough. Fever!  Chills?\n1. item..\n\n\nlast"),
            (std::vector<ListLine>{{K::header, U"HPI:"},
                                   {K::item, U"Cough"},
                                   {K::item, U"Fever!"},
                                   {K::item, U"Chills?"},
                                   {K::item, U"item"},
                                   {K::blank, U""},
                                   {K::item, U"last"}}));
}

}  // namespace
}  // namespace app
