/*
 * Drives a TypedText, the model of the field the app types into, with JSON commits and reconciles,
 * and checks both its text and the sentence it returns for each. Commits are spaced against the
 * text before them, may delete backwards, or may be a phrase that acts on the caret. A reconcile
 * replaces the range its turn typed and can close that turn to later commits. One test also runs
 * the same commits through join_injected_commits, since both sides must arrive at the same text.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/utf.h"
#include "corvane/tools/app/typed_text.h"
#include "corvane/turns/injected_commits.h"

namespace corvane::tools {
namespace {

using base::Json;

// The extra members are copied last, so they can add fields such as a delete count and would also
// override the text or prefix action given before them.
Json commit(const std::string& text, const std::string& prefix_action = "keep_space", Json extra = Json::object()) {
  Json out = Json::object();
  out["text"] = text;
  out["prefix_action"] = prefix_action;
  for (const auto& [key, value] : extra.items()) out[key] = value;
  return out;
}

// The two phrases are the app actions this field knows. They are given in lower case with single
// spaces, while commits may write them otherwise.
TypedText field() { return TypedText({U"next line", U"next section"}); }

TEST(TypedTextTest, NormalSpacingJoinsACommitToTheTextBeforeIt) {
  struct Case {
    const char* before;
    const char* text;
    const char* joined;
  };
  // Leading whitespace is dropped at the start of the field, after a line feed and after a space,
  // so "ends " and " here" do not get two spaces. A space is added between two words that have
  // none, but not before a closing mark, and leading line feeds are kept as they are.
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
    EXPECT_EQ(base::u32_to_utf8(joined_with_normal_spacing(base::utf8_to_u32(c.before), base::utf8_to_u32(c.text))),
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
  // In the count case, four characters, " per", leave "110 mg per" before "/dL" is added without a
  // space. In the named case the space after "one" is there and goes, but the "?" is not, so the
  // "!" deletes nothing and the result is "onetwo!".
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
       {commit("one "), commit("two", "delete_space", {{"delete_preceding_count", 1}, {"delete_preceding_char", " "}}),
        commit("!", "delete_space", {{"delete_preceding_count", 1}, {"delete_preceding_char", "?"}})},
       "onetwo!"},
      {"a back-delete without a count deletes nothing",
       {commit("one "), commit("two", "delete_space", {{"delete_preceding_char", " "}})},
       "one two"},
  };
  for (const Case& c : cases) {
    TypedText typed = field();
    // A back-delete that finds nothing to delete still types its text, so the answer is "typed" in
    // each of these cases.
    for (const Json& one : c.commits) EXPECT_EQ(typed.apply_commit(one), "typed") << c.name;
    EXPECT_EQ(typed.text(), c.text) << c.name;
  }
}

TEST(TypedTextTest, ACaretActionOfItsOwnIsCarriedOutNotTyped) {
  TypedText typed = field();
  typed.apply_commit(commit("Heart rate 72. "));
  // The phrase matches despite its capital and full stop. The line break also takes the space
  // typed after "72.", and the next commit loses its leading space, which gives "Heart rate
  // 72.\nFollow up.".
  EXPECT_EQ(typed.apply_commit(commit("Next line.")), "app action: next line");
  typed.apply_commit(commit(" Follow up."));
  // Extra spaces and capitals do not hide the phrase. Unlike the line action, this one leaves the
  // field's text unchanged.
  EXPECT_EQ(typed.apply_commit(commit(" next   SECTION")), "app action: next section");
  EXPECT_EQ(typed.text(), "Heart rate 72.\nFollow up.");
  // Inside other words the phrase is text.
  EXPECT_EQ(typed.apply_commit(commit(" the next line item")), "typed");
  EXPECT_EQ(typed.text(), "Heart rate 72.\nFollow up. the next line item");
}

// One commit as the engine's ledger records it and as the app receives it.
struct SeamCommit {
  const char* text;
  const char* prefix_action = "keep_space";
  // Read only when the prefix action is "delete_space"; other commits are recorded with a count of
  // 0.
  std::int64_t count = 0;
  const char* named = "";
};

// The engine lays a turn's reconcile over its ledger's join of the turn's
// commits: that join and the field the app typed must hold the same text.
TEST(TypedTextTest, TheFieldAgreesWithTheEnginesJoinOfTheSameCommits) {
  struct Case {
    std::vector<SeamCommit> commits;
    const char* text;
  };
  // The two sides must agree even where a delete misses. With "abc" and a delete of five named
  // ",", the last character is no comma, so nothing goes, yet the join stays flush and gives
  // "abcx". Without the name the same delete is blind and takes all three characters, leaving "x".
  const std::vector<Case> cases = {
      {{{"cough,"}, {". Next"}}, "cough. Next"},
      {{{"cough."}, {". Next"}}, "cough. Next"},
      {{{"cough."}, {"."}}, "cough."},
      {{{"hematuria ("}, {"5\u201310"}}, "hematuria (5\u201310"},
      {{{"(5"}, {"\u201310", "join_previous"}}, "(5\u201310"},
      {{{"(5"}, {"\u201310"}}, "(5 \u201310"},
      {{{"lake,"}, {"(it's"}}, "lake (it's"},
      {{{"right,"}, {").", "delete_space", 1, ","}}, "right)."},
      {{{"abc"}, {"x", "delete_space", 5}}, "x"},
      {{{"abc"}, {"x", "delete_space", 5, ","}}, "abcx"},
      {{{"110 mg per"}, {"/dL", "delete_space", 4}}, "110 mg/dL"},
      {{{"a"}, {" b"}, {"dose 5"}, {"%"}}, "a b dose 5%"},
      {{{"the word \""}, {"cough\""}}, "the word \"cough\""},
      {{{"He said,"}, {"\"fine\""}}, "He said\"fine\""},
  };
  for (const Case& c : cases) {
    std::vector<InjectedCommitText> recorded;
    TypedText typed = field();
    for (const SeamCommit& one : c.commits) {
      const std::string action = one.prefix_action;
      // The last member makes the join flush. Both "delete_space" and "join_previous" set it, so
      // only "keep_space" lets the join add a space of its own.
      recorded.push_back(InjectedCommitText{base::utf8_to_u32(one.text), action == "delete_space" ? one.count : 0,
                                            base::utf8_to_u32(one.named), action != "keep_space"});
      Json payload = commit(one.text, action);
      if (action == "delete_space") {
        payload["delete_preceding_count"] = one.count;
        // The key is left out when no character is named, because its presence makes the delete
        // depend on what stands before the caret.
        if (*one.named) payload["delete_preceding_char"] = one.named;
      }
      typed.apply_commit(payload);
    }
    // Each side is held to the same written text rather than to the other, so a failure shows
    // which of them changed.
    EXPECT_EQ(base::u32_to_utf8(join_injected_commits(recorded)), c.text) << c.text;
    EXPECT_EQ(typed.text(), c.text) << c.text;
  }
}

// Ties the commit to a turn, which lets a later reconcile find the range that turn typed.
Json turn_commit(const std::string& text, std::int64_t turn, const std::string& prefix_action = "keep_space") {
  return commit(text, prefix_action, {{"turn_order", turn}});
}

TEST(TypedTextTest, AReconcileReplacesItsTurnsRangeAndClosesTheTurn) {
  TypedText typed = field();
  typed.apply_commit(turn_commit("First.", 0));
  typed.apply_commit(turn_commit(" the patient", 1));
  typed.apply_commit(turn_commit(" is stabel.", 1));
  // The replaced range spans both commits of turn 1 and includes the leading space, so "First."
  // before it is untouched.
  EXPECT_EQ(typed.apply_reconcile(Json{{"turn_order", 1}, {"text", " The patient is stable."}}).said,
            R"(applied: " the patient is stabel." -> " The patient is stable.")");
  EXPECT_EQ(typed.text(), "First. The patient is stable.");
  // A closed turn types nothing more, and is not reconciled again.
  EXPECT_EQ(typed.apply_commit(turn_commit(" late", 1)), "dropped: its turn's reconcile closed it");
  EXPECT_EQ(typed.apply_reconcile(Json{{"turn_order", 1}, {"text", "Other."}}).said,
            "skipped: no commits typed for the turn");
  // An earlier turn's range is replaced in place, the later text kept.
  EXPECT_EQ(typed.apply_reconcile(Json{{"turn_order", 0}, {"text", "Firstly."}}).said, R"(applied: "First." -> "Firstly.")");
  EXPECT_EQ(typed.text(), "Firstly. The patient is stable.");
  // "Firstly." is two characters longer than "First.", which moves the text after it. A commit of
  // a new turn must still land at the end of the field and not at an old offset.
  EXPECT_EQ(typed.apply_commit(turn_commit(" Next.", 2)), "typed");
  EXPECT_EQ(typed.text(), "Firstly. The patient is stable. Next.");
}

TEST(TypedTextTest, ReconcilesThatDoNotReplaceLeaveTheTextAndSayWhy) {
  struct Case {
    const char* name;
    std::vector<Json> commits;
    Json reconcile;
    std::string said;
    const char* text;
    // Whether a later commit of turn 3 is turned away. Here a seal, an equal text and an applied
    // replacement close the turn, while skipped, refused and malformed reconciles leave it open.
    bool closes = false;
    // Set for the words-only request alone, which tells it apart from payloads that are not
    // applied because a member is absent or has the wrong type.
    bool unsupported = false;
  };
  // The two actions differ in their effect on a reconcile. "next section" makes the turn keep its
  // text, whereas "next line" only adds a line feed to its range, and the merge carries that break
  // over, so "Seen today. Plan." becomes "Seen today.\nPlan.".
  const std::vector<Case> cases = {
      {"no change seals the turn", {turn_commit("Seen today.", 3)}, Json{{"turn_order", 3}, {"no_change", true},
       {"text", ""}}, "sealed: no change", "Seen today.", true},
      {"a plan equal to the live text", {turn_commit("Seen today.", 3)}, Json{{"turn_order", 3},
       {"text", "Seen today."}}, "no change to make", "Seen today.", true},
      {"a turn that ran an app action keeps its text",
       {turn_commit("Seen today.", 3), turn_commit("next section", 3)}, Json{{"turn_order", 3}, {"text", "Seen."}},
       "skipped: the turn ran an app action; its text stays", "Seen today."},
      {"a line break is no disqualifying action",
       {turn_commit("Seen today.", 3), turn_commit("next line", 3), turn_commit("Plan", 3)},
       Json{{"turn_order", 3}, {"text", "Seen today. Plan."}}, R"(applied: "Seen today.\nPlan" -> "Seen today.\nPlan.")",
       "Seen today.\nPlan.", true},
      {"no turn order", {turn_commit("Seen today.", 3)}, Json{{"text", "Seen."}}, "not applied: no turn order",
       "Seen today."},
      {"a turn order of another type", {turn_commit("Seen today.", 3)}, Json{{"turn_order", "3"}, {"text", "Seen."}},
       "not applied: no turn order", "Seen today."},
      {"a text that is not a string", {turn_commit("Seen today.", 3)}, Json{{"turn_order", 3}, {"text", 5}},
       "not applied: the text is not a string", "Seen today."},
      {"an unknown turn", {turn_commit("Seen today.", 3)}, Json{{"turn_order", 4}, {"text", "Seen."}},
       "skipped: no commits typed for the turn", "Seen today."},
      {"words only is not supported", {turn_commit("Seen today.", 3)},
       Json{{"turn_order", 3}, {"text", "Seen."}, {"words_only", true}},
       "not applied: a words-only reconcile is not supported here", "Seen today.", false, true},
      {"too few live words anchored",
       {turn_commit("one two three four five six seven eight nine ten", 3)},
       Json{{"turn_order", 3}, {"text", "one two a b c d e f g h i j"}},
       "refused (reconcile_skipped_unanchored): anchored=2 existing=10 final=12",
       "one two three four five six seven eight nine ten"},
  };
  for (const Case& c : cases) {
    TypedText typed = field();
    for (const Json& one : c.commits) typed.apply_commit(one);
    const ReconcileOutcome outcome = typed.apply_reconcile(c.reconcile);
    EXPECT_EQ(outcome.said, c.said) << c.name;
    EXPECT_EQ(outcome.unsupported, c.unsupported) << c.name;
    EXPECT_EQ(typed.text(), c.text) << c.name;
    // This commit must come after the text check, because in a turn still open it types " more"
    // into the field.
    EXPECT_EQ(typed.apply_commit(turn_commit(" more", 3)) != "typed", c.closes) << c.name;
  }
}

}  // namespace
}  // namespace corvane::tools
