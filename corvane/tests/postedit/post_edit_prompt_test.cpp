/*
 * Pins the exact text a post-edit request turns into before it goes to the model. The builder
 * tests fill a request and compare the serialized prompt or the payload's key list, while the
 * marker tests call the annotation step alone on the fixed target "abcdef". That step weaves three
 * span lists into tags, and the same tags appear inside the `<target>` part of
 * `annotated_document`. Offsets and counts are in Unicode characters, not UTF-8 bytes.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/utf.h"
#include "corvane/postedit/post_edit_prompt.h"

namespace corvane {
namespace {

using schemas::CommandSpan;
using schemas::DocumentPostEditRequest;
using schemas::ProtectedSpan;
using schemas::SpanMetadata;

TEST(PostEditPrompt, OneSmallRequestByteForByte) {
  DocumentPostEditRequest request;
  request.target_text = U"Pt has\nmild pian.";
  request.context_before = U"Caf\u00e9: ";
  request.context_after = U" End";
  request.anchor_offset = 4;
  // The two span kinds are measured differently. Metadata holds offset and length, so {0, 6}
  // covers "Pt has"; a protected span holds start and exclusive end, so {7, 11} covers "mild",
  // just after the newline at 6.
  request.span_metadata = {{0, 6, 1200, "dareduzivCommit", true}};
  request.protected_spans = {{7, 11, "number"}};
  request.dispatch_id = "d-1";
  // The é takes two bytes in UTF-8 and stays unescaped, yet `chars_before` is 6 because it counts
  // characters. Quotes inside the tags are escaped once more since the whole annotated text is a
  // JSON string.
  const std::string expected =
      "{\"target_text\": \"Pt has\\nmild pian.\", "
      "\"annotated_document\": \"Caf\u00e9: <target><span source=\\\"dareduziv\\\" age_ms=\\\"1200\\\" "
      "corrected=\\\"true\\\">Pt has</span>\\n<protected kind=\\\"number\\\">mild</protected> pian.</target> End\", "
      "\"target_span_context\": {\"chars_before\": 6, \"chars_after\": 4, \"target_chars\": 17}, "
      "\"anchor_offset\": 4, \"context_before\": \"Caf\u00e9: \", \"context_after\": \" End\", "
      "\"max_span_chars\": 2000, \"instructions\": \"" +
      std::string(kPostEditPromptInstructions) +
      "\", \"protected_spans\": [{\"start\": 7, \"end\": 11, \"kind\": \"number\"}], \"dispatch_id\": \"d-1\"}";
  EXPECT_EQ(build_document_post_edit_user_prompt(request), expected);
}

TEST(PostEditPrompt, OptionalMembersOnlyWhenNotEmpty) {
  DocumentPostEditRequest request;
  request.target_text = U"x";
  // Metadata is filled in, but no payload key bears its name: it shows up as markers in
  // `annotated_document`. That is why the first list below is still the bare minimum.
  request.span_metadata = {{0, 1, 5, "macro", false}};
  std::vector<std::string> keys;
  base::Json payload = build_document_post_edit_prompt_payload(request);
  for (const auto& item : payload.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"target_text", "annotated_document", "target_span_context",
                                            "anchor_offset", "context_before", "context_after", "max_span_chars",
                                            "instructions"}));

  request.custom_instructions = "brief";
  request.protected_spans = {{0, 1, "k"}};
  request.command_spans = {{0, 1, 3, "newline", U"new line"}};
  request.dispatch_id = "d";
  request.target_revision = "r";
  request.target_hash = "h";
  keys.clear();
  payload = build_document_post_edit_prompt_payload(request);
  for (const auto& item : payload.items()) keys.push_back(item.key());
  // Comparing vectors checks the order of the keys as well as their presence, so a new optional
  // member has to be placed deliberately and added here.
  EXPECT_EQ(keys, (std::vector<std::string>{"target_text", "annotated_document", "target_span_context",
                                            "anchor_offset", "context_before", "context_after", "max_span_chars",
                                            "instructions", "custom_instructions", "protected_spans",
                                            "command_spans", "dispatch_id", "target_revision", "target_hash"}));
}

struct MarkerCase {
  const char* name;
  std::vector<SpanMetadata> metadata;
  std::vector<ProtectedSpan> protect;
  std::vector<CommandSpan> commands;
  const char32_t* expected;
};

TEST(PostEditPrompt, MarkerOrder) {
  // Provenance opens outermost, then protected, then voice command, when all three cover one
  // stretch. In the adjacent case "a" covers 0 to 2 and "b" starts at 2; the opening of "b" is
  // written before the closing of "a", giving `ab<span ...></span>cd</span>`. A negative start
  // moves to 0 while the end stays, so {-3, 2} covers "ab". Empty and reversed spans leave no
  // marker, nor does provenance whose source is a voice command.
  const std::array<MarkerCase, 10> cases{{
      {"no spans", {}, {}, {}, U"abcdef"},
      {"three nested on one stretch",
       {{1, 3, 7, "macroInsert", false}},
       {{1, 4, "name"}},
       {{1, 3, 2, "cmd", U"s"}},
       U"a<span source=\"macro\" age_ms=\"7\"><protected kind=\"name\"><voice-command name=\"cmd\" surface=\"s\" "
       U"age_ms=\"2\">bcd</voice-command></protected></span>ef"},
      {"adjacent provenance",
       {{0, 2, 1, "a", false}, {2, 2, 1, "b", false}},
       {},
       {},
       U"<span source=\"a\" age_ms=\"1\">ab<span source=\"b\" age_ms=\"1\"></span>cd</span>ef"},
      {"same position keeps list order",
       {{0, 1, 1, "b", false}, {0, 1, 1, "a", false}},
       {},
       {},
       U"<span source=\"b\" age_ms=\"1\"><span source=\"a\" age_ms=\"1\">a</span></span>bcdef"},
      {"past the end closes at the end", {{4, 10, 1, "", false}}, {}, {},
       U"abcd<span source=\"unknown\" age_ms=\"1\">ef</span>"},
      {"starting at the end", {{6, 2, 1, "x", false}}, {}, {}, U"abcdef<span source=\"x\" age_ms=\"1\"></span>"},
      {"starting beyond the end", {{9, 2, 1, "x", false}}, {}, {}, U"abcdef</span><span source=\"x\" age_ms=\"1\">"},
      {"negative start", {}, {{-3, 2, "k"}}, {}, U"<protected kind=\"k\">ab</protected>cdef"},
      {"empty and reversed spans and voice-command provenance",
       {{0, 0, 1, "x", false}, {0, 2, 1, "voiceCommand", false}, {0, 2, 1, "voice_command", false}},
       {{3, 3, "k"}, {4, 2, "k"}},
       {{1, 0, 1, "c", U""}},
       U"abcdef"},
      {"attributes escaped, protected kind included",
       {{0, 1, 1, "a\"<b>&\r\n", false}},
       {{1, 2, "x\"><y"}},
       {{2, 1, 1, "c&d", U"s\"t"}},
       // At a shared position an opening comes before a closing.
       U"<span source=\"a&quot;&lt;b&gt;&amp;\\r\\n\" age_ms=\"1\">a<protected kind=\"x&quot;&gt;&lt;y\"></span>b"
       U"<voice-command name=\"c&amp;d\" surface=\"s&quot;t\" age_ms=\"1\"></protected>c</voice-command>def"},
  }};
  for (const MarkerCase& c : cases) {
    EXPECT_EQ(base::u32_to_utf8(annotate_target_with_spans(U"abcdef", c.metadata, c.protect, c.commands)),
              base::u32_to_utf8(c.expected))
        << c.name;
  }
  // An empty target yields no markers at all, unlike a span placed at the end of a non-empty one,
  // which still produces an empty tag pair.
  EXPECT_EQ(annotate_target_with_spans(U"", {{0, 3, 1, "x", false}}, {}, {}), U"");
}

TEST(PostEditPrompt, SourceLabels) {
  // Matching is case-sensitive and unrecognised names pass through unchanged, so "MacroInsert"
  // keeps its spelling. A label fed back in maps to itself, and an empty source becomes "unknown".
  const std::array<std::pair<const char*, const char*>, 10> cases{{
      {"dareduzivCommit", "dareduziv"},
      {"dareduziv", "dareduziv"},
      {"voiceCommand", "voice_command"},
      {"macroInsert", "macro"},
      {"macro", "macro"},
      {"backgroundPostEdit", "post_edit"},
      {"post_edit", "post_edit"},
      {"MacroInsert", "MacroInsert"},
      {"typed", "typed"},
      {"", "unknown"},
  }};
  for (const auto& [source, label] : cases) EXPECT_EQ(post_edit_source_label(source), label) << source;
}

TEST(PostEditPrompt, StringsKeepNonAsciiAndEscapeControls) {
  DocumentPostEditRequest request;
  // Fourteen characters, counting the emoji as one. The tab and U+0001 must come out as JSON
  // escapes, whereas U+007F, the micro sign and the emoji stay as raw UTF-8.
  request.target_text = U"5 \u00b5g\t\x01\x7f\U0001F600 \"q\" \\";
  const base::Json payload = build_document_post_edit_prompt_payload(request);
  const std::string prompt = build_document_post_edit_user_prompt(request);
  EXPECT_EQ(prompt.substr(0, prompt.find(", \"annotated_document\"")),
            "{\"target_text\": \"5 \u00b5g\\t\\u0001\x7f\U0001F600 \\\"q\\\" \\\\\"");
  // Parsing the prompt must give back the same payload, which shows that the custom spacing and
  // escaping lose nothing.
  EXPECT_EQ(base::parse_json(prompt), payload);
  EXPECT_EQ(payload["target_span_context"]["target_chars"], 14);
}

}  // namespace
}  // namespace corvane
