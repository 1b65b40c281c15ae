/*
 * Checks how a model's JSON answer becomes typed edits. Field aliases are first renamed to
 * canonical names, then values are converted and validated, and a lone edit written at the top
 * level is moved into the edit list. An answer is taken whole or refused with ValidationError, so
 * callers never see some of its edits without the others.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "base/json.h"
#include "corvane/postedit/model_output.h"

namespace corvane::schemas {
namespace {

using base::Json;

struct SpanCase {
  const char* name;
  const char* edit;
  // The fields in order are the quote, the replacement, the reason, the start and the end. A key
  // absent from the JSON leaves empty text or 0.
  DocumentPostEditLLMSpan expected;
};

TEST(DocumentPostEditLLMSpan, AliasesMapToTheCanonicalFields) {
  const std::array<SpanCase, 8> cases{{
      {"find/replace", R"({"find": "teh", "replace": "the"})", {U"teh", U"the", "", 0, 0}},
      {"canonical first wins", R"({"find_text": "a", "find": "b"})", {U"a", U"", "", 0, 0}},
      {"canonical last wins", R"({"find": "b", "find_text": "a"})", {U"a", U"", "", 0, 0}},
      {"first alias wins", R"({"search": "s", "from": "f", "to": "t", "replacement": "r"})",
       {U"s", U"t", "", 0, 0}},
      {"range aliases", R"({"span_start": 5, "end_offset": 9})", {U"", U"", "", 5, 9}},
      {"integer text", R"({"start": "7", "end": 9.0})", {U"", U"", "", 7, 9}},
      {"unknown keys travel and are ignored", R"({"confidence": 0.9, "reason": "typo"})", {U"", U"", "typo", 0, 0}},
      {"non-ASCII text", R"({"find": "caf\u00e9s", "replace": "caf\u00e9"})", {U"caf\u00e9s", U"caf\u00e9", "", 0, 0}},
  }};
  for (const SpanCase& c : cases) {
    EXPECT_EQ(validate_llm_span(Json::parse(c.edit)), c.expected) << c.name;
  }
}

TEST(DocumentPostEditLLMSpan, AliasStepKeepsKeyOrderAndPassesNonObjectsOn) {
  // Comparing the dumped text makes key order part of the check: each renamed key stays in its
  // place after "z".
  EXPECT_EQ(accept_field_aliases(Json::parse(R"({"z": 1, "find": "a", "start_offset": 2})")).dump(),
            R"({"z":1,"find_text":"a","start":2})");
  // The alias step passes a non-object through untouched; refusing it is left to validation, as
  // the next check shows.
  EXPECT_EQ(accept_field_aliases(Json::parse("[1]")), Json::parse("[1]"));
  EXPECT_THROW(validate_llm_span(Json::parse("[1]")), ValidationError);
}

TEST(DocumentPostEditModelOutput, AnyBadValueFailsTheWholeAnswer) {
  // A key may be absent but not null. The sixth answer has a good first edit and is still refused
  // for the null reason in its second. Integers must be whole and fit 64 bits: 7.5, "7a", 1e300
  // and ten times the largest int64 all fail. A boolean is neither text nor an integer here.
  const std::array<const char*, 17> answers{{
      R"([])",
      R"("text")",
      R"({"edits": null})",
      R"({"edits": {"find": "a"}})",
      R"({"edits": ["a"]})",
      R"({"changed": true, "edits": [{"find": "a", "replace": "b"}, {"find": "c", "reason": null}]})",
      R"({"edits": [{"replacement_text": 3}]})",
      R"({"edits": [{"find_text": true}]})",
      R"({"edits": [{"start": 7.5}]})",
      R"({"edits": [{"start": null}]})",
      R"({"edits": [{"start": "7a"}]})",
      R"({"edits": [{"end": [1]}]})",
      R"({"edits": [{"end": true}]})",
      R"({"edits": [{"start": 92233720368547758070}]})",
      R"({"edits": [{"start": 1e300}]})",
      R"({"changed": null})",
      R"({"changed": "yes"})",
  }};
  for (const char* answer : answers) {
    EXPECT_THROW(validate_model_output(Json::parse(answer)), ValidationError) << answer;
  }
}

struct OutputCase {
  const char* name;
  const char* answer;
  bool changed;
  std::vector<DocumentPostEditLLMSpan> edits;
};

TEST(DocumentPostEditModelOutput, SingleEditFormAndFlags) {
  // A top-level edit is moved only when changed is true and no edits are given. If it has a quote,
  // its range is left behind, so 2 and 5 become 0 and 0; without a quote the range is all that
  // places it, and 4 and 9 are carried. Aliases are not renamed at this level, so "find" and
  // "replace" there yield no edit.
  const std::array<OutputCase, 10> cases{{
      {"text edit, range not carried",
       R"({"changed": true, "find_text": "teh", "replacement_text": "the", "reason": "r", "start": 2, "end": 5})",
       true,
       {{U"teh", U"the", "r", 0, 0}}},
      {"positional edit", R"({"changed": true, "start": 4, "end": 9, "replacement_text": "x"})", true,
       {{U"", U"x", "", 4, 9}}},
      {"changed alone", R"({"changed": true})", true, {}},
      {"not changed", R"({"changed": false, "find_text": "teh"})", false, {}},
      {"edits win over the top level",
       R"({"changed": true, "edits": [{"find": "a", "replace": "b"}], "find_text": "c"})", true,
       {{U"a", U"b", "", 0, 0}}},
      {"no aliases at the top level", R"({"changed": true, "find": "a", "replace": "b", "extra": 1})", true, {}},
      {"no edits and not changed", R"({"changed": false})", false, {}},
      {"changed as 1", R"({"changed": 1, "find_text": "a"})", true, {{U"a", U"", "", 0, 0}}},
      {"changed as text", R"({"changed": "false", "edits": []})", false, {}},
      {"empty object", R"({})", false, {}},
  }};
  for (const OutputCase& c : cases) {
    const DocumentPostEditModelOutput output = validate_model_output(Json::parse(c.answer));
    EXPECT_EQ(output.changed, c.changed) << c.name;
    EXPECT_EQ(output.edits, c.edits) << c.name;
  }
}

TEST(DocumentPostEditModelOutput, TopLevelFieldsKeepTheirValuesAfterMigration) {
  // Moving the edit into the list copies the values: the top-level fields must still read as they
  // were sent.
  const DocumentPostEditModelOutput output =
      validate_model_output(Json::parse(R"({"changed": true, "start": 4, "end": 9, "replacement_text": "x"})"));
  EXPECT_EQ(output.start, 4);
  EXPECT_EQ(output.end, 9);
  EXPECT_EQ(output.replacement_text, U"x");
}

}  // namespace
}  // namespace corvane::schemas
