/*
 * Checks how untyped JSON becomes validated post-edit structures, for the document form, the macro
 * form, the model's macro answer and the macro reply. The request validators are strict about text
 * and flags, which raise ValidationError, but lenient about numbers and lists, which are
 * converted, clamped to the target's length or dropped. The model answer is stricter: one bad
 * value rejects all of it. Most tests feed literal JSON and compare whole structures, so field
 * order in the aggregate initialisers matters. Lengths and offsets are counted in code points.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/json.h"
#include "corvane/postedit/document_post_edit.h"
#include "corvane/postedit/macro_post_edit.h"

namespace corvane::schemas {
namespace {

using base::Json;

Json J(const char* text) { return Json::parse(text); }

// A payload with a 10-character target and `field` set to `value`.
Json ten_chars_with(const char* field, const char* value) {
  // `value` is itself JSON text, so a string needs its own quotes: `7.9` is a number while `"7"`
  // is a string. The ten-character target makes 10 the upper bound for offsets in the callers.
  Json payload = J(R"({"target_text": "0123456789"})");
  payload[field] = Json::parse(value);
  return payload;
}

TEST(DocumentPostEditRequest, AMinimalPayloadTakesEveryDefault) {
  // Unknown keys such as `request_id` and `type` are ignored. Equality with a default-constructed
  // request proves that the validator and the struct agree on every default.
  DocumentPostEditRequest request =
      validate_document_post_edit_request(J(R"({"target_text": "abc", "request_id": "r", "type": "x"})"));
  DocumentPostEditRequest expected;
  expected.target_text = U"abc";
  EXPECT_EQ(request, expected);
  EXPECT_EQ(request.profile, "sealed_local");
  EXPECT_EQ(request.max_span_chars, 2000);
}

TEST(DocumentPostEditRequest, RejectsOnlyTheEssentialFaults) {
  // Text fields must be real strings when present: null is refused, not read as absent. Flags must
  // be real booleans, so the string "true" fails. The camelCase `targetText` is no alias, which
  // leaves the required field missing.
  const char* rejected[] = {
      "{}",
      R"({"target_text": null})",
      R"({"target_text": 5})",
      R"({"target_text": ""})",
      R"({"targetText": "abc"})",
      R"({"target_text": "a", "profile": null})",
      R"({"target_text": "a", "context_before": 3})",
      R"({"target_text": "a", "dispatch_id": null})",
      R"({"target_text": "a", "target_hash": ["h"]})",
      R"({"target_text": "a", "preserve_numbers": null})",
      R"({"target_text": "a", "preserve_protected_spans": "true"})",
      "[]",
  };
  for (const char* payload : rejected) {
    EXPECT_THROW(validate_document_post_edit_request(J(payload)), ValidationError) << payload;
  }
  // A single blank counts as content. It is accepted and kept untrimmed, because trimming would
  // shift offsets into the target.
  EXPECT_EQ(validate_document_post_edit_request(J(R"({"target_text": " "})")).target_text, U" ");
}

TEST(DocumentPostEditRequest, TheFailureNamesFieldsButNoValues) {
  try {
    // Two fields are wrong at once and both names must appear, so validation gathers its failures
    // before throwing. The rejected content must stay out of the message, as it may be a user's
    // own words.
    validate_document_post_edit_request(J(R"({"target_text": 5, "profile": ["private words"]})"));
    FAIL() << "expected a validation failure";
  } catch (const ValidationError& e) {
    const std::string text = e.what();
    EXPECT_NE(text.find("target_text"), std::string::npos) << text;
    EXPECT_NE(text.find("profile"), std::string::npos) << text;
    EXPECT_EQ(text.find("private"), std::string::npos) << text;
  }
}

TEST(DocumentPostEditRequest, IntegersAreReadLenientlyAndClamped) {
  struct Case {
    const char* field;
    const char* value;
    std::int64_t expected;
  };
  // Numbers are truncated, so 7.9 gives 7, and a string must hold a whole number, so "7.5" is
  // unreadable and gives 0. The anchor is then held within 0 to 10 and the limit within 1 to
  // 10000. A null limit therefore ends at 1, not at the default 2000, which applies when the key
  // is absent.
  const Case cases[] = {
      {"anchor_offset", "-5", 0},      {"anchor_offset", "25", 10},
      {"anchor_offset", "\"7\"", 7},   {"anchor_offset", "\" 7 \"", 7},
      {"anchor_offset", "\"7.5\"", 0}, {"anchor_offset", "7.9", 7},
      {"anchor_offset", "true", 1},    {"anchor_offset", "null", 0},
      {"anchor_offset", "[1]", 0},     {"max_span_chars", "0", 1},
      {"max_span_chars", "-3", 1},     {"max_span_chars", "50000", 10000},
      {"max_span_chars", "null", 1},   {"max_span_chars", "\"word\"", 1},
      {"max_span_chars", "\"300\"", 300},
  };
  for (const Case& c : cases) {
    DocumentPostEditRequest request = validate_document_post_edit_request(ten_chars_with(c.field, c.value));
    const std::int64_t actual =
        std::string(c.field) == "anchor_offset" ? request.anchor_offset : request.max_span_chars;
    EXPECT_EQ(actual, c.expected) << c.field << "=" << c.value;
  }
}

TEST(DocumentPostEditRequest, ProfilesAndTrimming) {
  struct Case {
    const char* value;
    const char* expected;
  };
  // Names are trimmed and then matched with case. This validator keeps `macro`, although
  // `normalize_prompt_profile` turns the same name into `sealed_local`; the two sets of accepted
  // profiles are not the same.
  const Case cases[] = {
      {"\" macro \"", "macro"},        {"\"owned_cleanup\"", "owned_cleanup"},
      {"\"document_background\"", "sealed_local"}, {"\"\"", "sealed_local"},
      {"\"   \"", "sealed_local"},    {"\"Owned_cleanup\"", "sealed_local"},
      {"\"creative\"", "sealed_local"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(validate_document_post_edit_request(ten_chars_with("profile", c.value)).profile, c.expected)
        << c.value;
  }
  // Identifiers and instructions are trimmed, but context is kept to the character, since its
  // blanks are part of the document around the target.
  DocumentPostEditRequest request = validate_document_post_edit_request(
      J(R"({"target_text": "x", "dispatch_id": " d-1\n", "context_before": "  kept  ",
            "custom_instructions": " be brief ", "preserve_numbers": false})"));
  EXPECT_EQ(request.dispatch_id, "d-1");
  EXPECT_EQ(request.context_before, U"  kept  ");
  EXPECT_EQ(request.custom_instructions, "be brief");
  EXPECT_FALSE(request.preserve_numbers);
  EXPECT_TRUE(request.preserve_protected_spans);
}

TEST(DocumentPostEditRequest, ProtectedSpansDropBadEntriesAndClampTheRest) {
  // An absent bound reads as 0, so {"end": 5} becomes 0 to 5, but a null bound drops the entry, as
  // do a negative start and a reversed range. What remains is clamped: 8 to 30 becomes 8 to 10,
  // and 12 to 15 collapses to an empty 10 to 10. A kind of 0 turns into an empty string while 7
  // turns into "7".
  DocumentPostEditRequest request = validate_document_post_edit_request(J(R"({"target_text": "0123456789",
      "protected_spans": [1, "x", {"start": "4", "end": 9.8, "kind": " placeholder "},
        {"start": 3, "end": 3}, {"start": null, "end": 4}, {"end": 5}, {"start": 5, "end": 2},
        {"start": -1, "end": 3}, {"start": 8, "end": 30, "kind": 0}, {"start": 12, "end": 15, "kind": 7}]})"));
  EXPECT_EQ(request.protected_spans, (std::vector<ProtectedSpan>{
                                         {4, 9, "placeholder"}, {3, 3, ""}, {0, 5, ""}, {8, 10, ""}, {10, 10, "7"}}));
  // A value that is not a list counts as no spans instead of failing the request.
  for (const char* raw : {"null", "3", R"({"start": 1})"}) {
    EXPECT_TRUE(validate_document_post_edit_request(ten_chars_with("protected_spans", raw)).protected_spans.empty())
        << raw;
  }
}

TEST(DocumentPostEditRequest, SpanMetadataAndCommandSpans) {
  // The offset is clamped first and the length then fits what is left: offset 4 with length 100
  // gives 6. An unreadable `age_ms` or a negative length drops the entry, leaving five of seven.
  // For the flag, "YES" is true in any case and with blanks around it, "2" is false, and the
  // non-empty list [0] is true.
  DocumentPostEditRequest request = validate_document_post_edit_request(J(R"({"target_text": "0123456789",
      "span_metadata": [
        {"offset": 12, "length": 3, "source": " dareduzivCommit ", "already_post_edited": " YES "},
        {"offset": 4, "length": 100, "already_post_edited": "2"},
        {"offset": 10, "length": 0, "already_post_edited": 1},
        {"offset": 1, "age_ms": "1.5"},
        {"offset": 1, "length": -1},
        {"offset": 2, "already_post_edited": [0]},
        {"offset": 3, "already_post_edited": "false"}],
      "command_spans": [
        {"offset": 2, "length": 20, "command": " newLine ", "surface": "abcdefghijklm"},
        {"offset": 1, "length": 0, "surface": "x"},
        {"offset": 0, "length": 1, "surface": "\n"}]})"));
  EXPECT_EQ(request.span_metadata, (std::vector<SpanMetadata>{{10, 0, 0, "dareduzivCommit", true},
                                                              {4, 6, 0, "", false},
                                                              {10, 0, 0, "", true},
                                                              {2, 0, 0, "", true},
                                                              {3, 0, 0, "", false}}));
  // The surface is cut to the clamped length, so 13 letters become 8 and a zero-length span loses
  // its surface. It is not trimmed, or the newline in the last entry would vanish.
  EXPECT_EQ(request.command_spans, (std::vector<CommandSpan>{{2, 8, 0, "newLine", U"abcdefgh"},
                                                             {1, 0, 0, "", U""},
                                                             {0, 1, 0, "", U"\n"}}));
}

TEST(DocumentPostEditRequest, StructureHints) {
  // Boolean words are tried before integers, so "1" and "0" become true and false while "01"
  // becomes the integer 1. Keys are trimmed, and a later duplicate wins: " a " replaces the
  // earlier "a". Blank keys and null, list or object values are dropped, but a blank string value
  // stays as an empty string.
  DocumentPostEditRequest request = validate_document_post_edit_request(J(R"({"target_text": "x",
      "structure_hints": {"a": " Yes ", "b": "3", "c": 2.7, "d": " word ", "e": "1", "f": "0",
        "g": "  ", "h": null, "i": [1], "j": {}, "": true, "  ": true, " a ": false, "k": 5,
        "l": "01", "m": false}})"));
  EXPECT_EQ(request.structure_hints, (StructureHints{{"a", false}, {"b", std::int64_t{3}}, {"c", std::int64_t{2}},
                                                     {"d", std::string("word")}, {"e", true}, {"f", false},
                                                     {"g", std::string("")}, {"k", std::int64_t{5}},
                                                     {"l", std::int64_t{1}}, {"m", false}}));
  EXPECT_TRUE(validate_document_post_edit_request(J(R"({"target_text": "x", "structure_hints": [1]})"))
                  .structure_hints.empty());
}

TEST(DocumentPostEditRequest, ValidatingAValidatedRequestAgainChangesNothing) {
  DocumentPostEditRequest once = validate_document_post_edit_request(J(R"({"target_text": "0123456789",
      "anchor_offset": 40, "dispatch_id": " d ", "profile": "document_background",
      "protected_spans": [{"start": 8, "end": 30, "kind": " k "}],
      "structure_hints": {" n ": " v "}, "command_spans": [{"offset": 2, "length": 20, "surface": "abcdefghijkl"}]})"));
  DocumentPostEditRequest twice = once;
  // Clamping and trimming must settle in one pass: anchor 40 is already 10, the span already ends
  // at 10 and the surface is already cut to 8. A second `normalize` that moved anything would make
  // the result depend on how often it ran.
  normalize(twice);
  EXPECT_EQ(twice, once);
}

TEST(MacroPostEditRequest, DefaultsAndRejection) {
  MacroPostEditRequest request = validate_macro_post_edit_request(J(R"({"macro_text": "abc", "type": "macro.post_edit", "request_id": "r"})"));
  // The aggregate reads text, cursor, placeholder spans, span limit and dispatch id, in that
  // order.
  EXPECT_EQ(request, (MacroPostEditRequest{U"abc", 0, {}, 2000, ""}));
  EXPECT_EQ(validate_macro_post_edit_request(J(R"({"macro_text": " "})")).macro_text, U" ");
  for (const char* payload : {"{}", R"({"macro_text": ""})", R"({"macro_text": 3})",
                              R"({"macro_text": "a", "dispatch_id": null})", R"({"macro_text": "a", "dispatch_id": 42})"}) {
    EXPECT_THROW(validate_macro_post_edit_request(J(payload)), ValidationError) << payload;
  }
}

TEST(MacroPostEditRequest, CursorAndLimitAreClamped) {
  struct Case {
    const char* field;
    const char* value;
    std::int64_t expected;
  };
  // Same conversion rules as the document form, with the cursor bounded by the five characters of
  // the text. A cursor of 5 is allowed and means the position after the last character.
  const Case cases[] = {
      {"cursor_offset", "7", 5},      {"cursor_offset", "-3", 0},  {"cursor_offset", "\"7\"", 5},
      {"cursor_offset", "\"abc\"", 0}, {"cursor_offset", "2.9", 2}, {"cursor_offset", "true", 1},
      {"cursor_offset", "null", 0},   {"max_span_chars", "0", 1},  {"max_span_chars", "50000", 10000},
      {"max_span_chars", "\"12.5\"", 1},
  };
  for (const Case& c : cases) {
    Json payload = J(R"({"macro_text": "abcde"})");
    payload[c.field] = Json::parse(c.value);
    MacroPostEditRequest request = validate_macro_post_edit_request(payload);
    const std::int64_t actual =
        std::string(c.field) == "cursor_offset" ? request.cursor_offset : request.max_span_chars;
    EXPECT_EQ(actual, c.expected) << c.field << "=" << c.value;
  }
}

TEST(MacroPostEditRequest, PlaceholderSpans) {
  // The text has four characters, so 2 to 5 becomes 2 to 4 and 10 to 12 collapses to 4 to 4. An
  // empty object reads as 0 to 0 and is kept. {"start": 3} has an end of 0, which makes it
  // reversed, and it is dropped. The unreadable start "abc" drops its entry, whereas the same text
  // as a cursor gives 0.
  MacroPostEditRequest request = validate_macro_post_edit_request(J(R"({"macro_text": "abcd",
      "placeholder_spans": [{"start": 2, "end": 5}, "x", {"start": -1, "end": 3}, {"start": 4, "end": 2},
        {"start": "abc", "end": 3}, {}, {"start": 1, "end": 2, "kind": "k"}, {"start": 3},
        {"start": 10, "end": 12}, {"start": "3", "end": 5}, {"start": 2.7, "end": 5}]})"));
  EXPECT_EQ(request.placeholder_spans, (std::vector<PlaceholderSpan>{{2, 4}, {0, 0}, {1, 2}, {4, 4}, {3, 4}, {2, 4}}));
  for (const char* raw : {"null", R"({"start": 1})", "\"x\""}) {
    Json payload = J(R"({"macro_text": "abcd"})");
    payload["placeholder_spans"] = Json::parse(raw);
    EXPECT_TRUE(validate_macro_post_edit_request(payload).placeholder_spans.empty()) << raw;
  }
}

TEST(MacroPostEditRequest, CharactersOutsideTheBmpCountOnce) {
  MacroPostEditRequest request = validate_macro_post_edit_request(
      J(R"({"macro_text": "a\ud83d\ude00b", "cursor_offset": 9, "placeholder_spans": [{"start": 1, "end": 9}]})"));
  EXPECT_EQ(request.cursor_offset, 3);
  EXPECT_EQ(request.placeholder_spans, (std::vector<PlaceholderSpan>{{1, 3}}));
}

TEST(MacroPostEditModelOutput, TheSingleEditFormBecomesOneEdit) {
  struct Case {
    const char* answer;
    std::vector<MacroPostEditLLMSpan> edits;
  };
  // When the answer has no `edits`, its top-level fields are turned into one edit, provided
  // `changed` is true. A `find_text` takes precedence over the range, which is why start 3 is not
  // carried into the first result. An existing `edits` list wins over the top-level fields.
  const Case cases[] = {
      {R"({"changed": true, "find_text": "teh", "replacement_text": "the", "start": 3})", {{U"teh", U"the", 0, 0}}},
      {R"({"changed": true, "start": 3, "end": 7, "replacement_text": "x"})", {{U"", U"x", 3, 7}}},
      {R"({"changed": false, "start": 3, "end": 7, "replacement_text": "x"})", {}},
      {R"({"changed": true})", {}},
      {"{}", {}},
      {R"({"changed": true, "edits": [{"find_text": "a", "replacement_text": "b"}], "find_text": "c"})",
       {{U"a", U"b", 0, 0}}},
      // The document form's alias keys and reason are not the macro form's.
      {R"({"changed": 1, "edits": [{"find": "a", "replace": "b", "reason": "r", "start": "4"}]})", {{U"", U"", 4, 0}}},
  };
  for (const Case& c : cases) {
    const MacroPostEditModelOutput output = validate_macro_model_output(J(c.answer));
    EXPECT_EQ(output.edits, c.edits) << c.answer;
  }
  // The single-edit fields stay as read.
  const MacroPostEditModelOutput migrated = validate_macro_model_output(J(R"({"changed": true, "find_text": "teh"})"));
  EXPECT_EQ(migrated.find_text, U"teh");
  // The fields that were turned into an edit are still written out at the top level beside the
  // list, and the key order is part of the check.
  EXPECT_EQ(Json(migrated).dump(),
            R"({"changed":true,"edits":[{"find_text":"teh","replacement_text":"","start":0,"end":0}],)"
            R"("start":0,"end":0,"replacement_text":"","find_text":"teh"})");
}

TEST(MacroPostEditModelOutput, AnyBadValueFailsTheWholeAnswer) {
  // Nothing is salvaged: a good first edit is lost with its bad neighbour. Numeric strings are
  // accepted, as "4" is above, but 7.5 is not truncated and "7a" is refused, unlike in the request
  // validators.
  for (const char* answer : {"[]", R"({"edits": null})", R"({"edits": {"find_text": "a"}})", R"({"edits": ["a"]})",
                             R"({"edits": [{"find_text": "a"}, {"replacement_text": 3}]})",
                             R"({"edits": [{"start": 7.5}]})", R"({"changed": null})", R"({"find_text": true})",
                             R"({"end": "7a"})"}) {
    EXPECT_THROW(validate_macro_model_output(J(answer)), ValidationError) << answer;
  }
}

TEST(MacroPostEditResponse, SpansReadTheirRangeLenientlyAndTheReplyNeedsSuccess) {
  // No text is at hand to clamp against, so the reversed range 9 to 2 is kept as read. Unreadable
  // bounds become 0, but a replacement that is not a string still throws.
  EXPECT_EQ(validate_macro_post_edit_span(J(R"({"start": "abc", "end": 12.9, "replacement_text": "x"})")),
            (MacroPostEditSpan{0, 12, U"x"}));
  EXPECT_EQ(validate_macro_post_edit_span(J(R"({"start": 9, "end": 2})")), (MacroPostEditSpan{9, 2, U""}));
  EXPECT_THROW(validate_macro_post_edit_span(J(R"({"replacement_text": 5})")), ValidationError);
  const MacroPostEditResponse reply = validate_macro_post_edit_response(
      J(R"({"success": true, "changed": true, "edits": [{"start": 1, "end": 3, "replacement_text": "ab"}],)"
        R"( "model": "m", "dispatch_id": "d", "provider": "ignored"})"));
  EXPECT_EQ(reply, (MacroPostEditResponse{true, true, {{1, 3, U"ab"}}, "m", "d", ""}));
  EXPECT_EQ(Json(reply).dump(),
            R"({"success":true,"changed":true,"edits":[{"start":1,"end":3,"replacement_text":"ab"}],)"
            R"("model":"m","dispatch_id":"d","error":""})");
  // `success` has no default and must be a boolean. The other fields may be absent, but when
  // present they need the right type even if `success` is false.
  for (const char* bad : {R"({"changed": true})", R"({"success": "yes"})", R"({"success": false, "edits": {}})",
                          R"({"success": false, "error": null})"}) {
    EXPECT_THROW(validate_macro_post_edit_response(J(bad)), ValidationError) << bad;
  }
}

}  // namespace
}  // namespace corvane::schemas
