#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json.h"
#include "base/utf.h"
#include "corvane/tools/app/typed_text.h"

namespace corvane::tools {
namespace {

using base::Json;

Json commit(const std::string& text, const std::string& prefix_action = "keep_space", Json extra = Json::object()) {
  Json out = Json::object();
  out["text"] = text;
  out["prefix_action"] = prefix_action;
  for (const auto& [key, value] : extra.items()) out[key] = value;
  return out;
}

TypedText field() { return TypedText({U"next line", U"next section"}); }

TEST(TypedTextTest, NormalSpacingJoinsACommitToTheTextBeforeIt) {
  struct Case {
    const char* before;
    const char* text;
    const char* joined;
  };
  const Case cases[] = {
      {"", " The patient", "The patient"},
      {"", "\tThe patient", "The patient"},
      {"The patient", " is", "The patient is"},
      {"The patient", "is", "The patient is"},
      {"stable", ", and", "stable, and"},
      {"stable", ".", "stable."},
      {"stable", ")", "stable)"},
      {"Plan:\n", " 1. Repeat", "Plan:\n1. Repeat"},
      {"ends ", " here", "ends here"},
      {"Pressure", "\n\nPlan", "Pressure\n\nPlan"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.before +
                  base::u32_to_utf8(joined_with_normal_spacing(base::utf8_to_u32(c.before), base::utf8_to_u32(c.text))),
              c.joined)
        << c.before << "|" << c.text;
  }
}

TEST(TypedTextTest, PrefixActionsDecideHowACommitMeetsTheTextBeforeIt) {
  struct Case {
    const char* name;
    std::vector<Json> commits;
    const char* text;
  };
  const std::vector<Case> cases = {
      {"keep space", {commit(" The patient"), commit(" is stable.")}, "The patient is stable."},
      {"no prefix action reads as keep space", {commit("One"), Json{{"text", "two"}}}, "One two"},
      {"join previous glues whatever comes", {commit("pT2"), commit(" N0", "join_previous")}, "pT2N0"},
      {"a back-delete by count",
       {commit("110 mg per"), commit("/dL", "delete_space", {{"delete_preceding_count", 4}})},
       "110 mg/dL"},
      {"a back-delete larger than the field empties it",
       {commit("ab"), commit("c", "delete_space", {{"delete_preceding_count", 9}})},
       "c"},
      {"a named character is deleted only when it is there",
       {commit("one "), commit("two", "delete_space", {{"delete_preceding_char", " "}}),
        commit("!", "delete_space", {{"delete_preceding_char", "?"}})},
       "onetwo!"},
  };
  for (const Case& c : cases) {
    TypedText typed = field();
    for (const Json& one : c.commits) EXPECT_EQ(typed.apply_commit(one), "typed") << c.name;
    EXPECT_EQ(typed.text(), c.text) << c.name;
  }
}

TEST(TypedTextTest, ACaretActionOfItsOwnIsCarriedOutNotTyped) {
  TypedText typed = field();
  typed.apply_commit(commit("Heart rate 72. "));
  EXPECT_EQ(typed.apply_commit(commit("Next line.")), "app action: next line");
  typed.apply_commit(commit(" Follow up."));
  EXPECT_EQ(typed.apply_commit(commit(" next   SECTION")), "app action: next section");
  EXPECT_EQ(typed.text(), "Heart rate 72.\nFollow up.");
  // Inside other words the phrase is text.
  EXPECT_EQ(typed.apply_commit(commit(" the next line item")), "typed");
  EXPECT_EQ(typed.text(), "Heart rate 72.\nFollow up. the next line item");
}

TEST(TypedTextTest, AReconcileReplacesTheTextItsTurnTypedLast) {
  TypedText typed = field();
  typed.apply_commit(commit("First.", "keep_space", {{"turn_order", 0}}));
  typed.apply_commit(commit(" the patient", "keep_space", {{"turn_order", 1}}));
  typed.apply_commit(commit(" is stabel.", "keep_space", {{"turn_order", 1}}));
  EXPECT_EQ(typed.apply_reconcile(Json{{"turn_order", 1}, {"no_change", true}, {"text", "x"}}), "no change");
  EXPECT_EQ(typed.apply_reconcile(Json{{"turn_order", 0}, {"text", "Other."}}),
            "not applied: the turn's text is not the last typed");
  EXPECT_EQ(typed.text(), "First. the patient is stabel.");
  EXPECT_EQ(typed.apply_reconcile(Json{{"turn_order", 1}, {"text", " The patient is stable."}}),
            "replaced the turn's text");
  EXPECT_EQ(typed.text(), "First. The patient is stable.");
  // The replacement is the turn's text from then on.
  EXPECT_EQ(typed.apply_reconcile(Json{{"turn_order", 1}, {"text", " Stable."}}), "replaced the turn's text");
  EXPECT_EQ(typed.text(), "First. Stable.");
}

}  // namespace
}  // namespace corvane::tools
