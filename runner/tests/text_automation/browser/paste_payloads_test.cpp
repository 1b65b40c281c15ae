// The payloads of a structured paste: what each editor family is handed
// for text with line breaks, byte for byte.
#include "runner/text_automation/browser/paste_payloads.h"

#include <gtest/gtest.h>

#include "runner/text_automation/write/insert_decisions.h"
#include "runner/text_automation/write/line_breaks.h"

namespace runner::text_automation {
namespace {

constexpr const char* kP = "<p style=\"white-space:pre-wrap\">";
constexpr const char* kNl = "<br class=\"Apple-interchange-newline\">";

TEST(PastePayloadsTest, SlateFragmentOfABlankLineIsExact) {
  const std::u32string text = U"a\n\nb";
  EXPECT_EQ(BuildSlateJson(text),
            R"({"object":"document","data":{},"nodes":[)"
            R"({"object":"block","type":"div","data":{},"nodes":[{"object":"text","text":"a","marks":[]}]},)"
            R"({"object":"block","type":"div","data":{},"nodes":[{"object":"text","text":"","marks":[]}]},)"
            R"({"object":"block","type":"div","data":{},"nodes":[{"object":"text","text":"b","marks":[]}]}]})");
  const PastePayload payload = BuildPastePayload(text, StructuralPasteShape::SlateFragment);
  EXPECT_EQ(payload.html, std::string("<div data-slate-fragment=\"JTdCJTIyb2JqZWN0JTIyJTNBJTIyZG9jdW1lbnQlMjIlMkMlMjJkYXRhJTIyJTNBJTdCJTdEJTJDJTIybm9kZXMlMjIlM0ElNUIlN0IlMjJvYmplY3QlMjIlM0ElMjJibG9jayUyMiUyQyUyMnR5cGUlMjIlM0ElMjJkaXYlMjIlMkMlMjJkYXRhJTIyJTNBJTdCJTdEJTJDJTIybm9kZXMlMjIlM0ElNUIlN0IlMjJvYmplY3QlMjIlM0ElMjJ0ZXh0JTIyJTJDJTIydGV4dCUyMiUzQSUyMmElMjIlMkMlMjJtYXJrcyUyMiUzQSU1QiU1RCU3RCU1RCU3RCUyQyU3QiUyMm9iamVjdCUyMiUzQSUyMmJsb2NrJTIyJTJDJTIydHlwZSUyMiUzQSUyMmRpdiUyMiUyQyUyMmRhdGElMjIlM0ElN0IlN0QlMkMlMjJub2RlcyUyMiUzQSU1QiU3QiUyMm9iamVjdCUyMiUzQSUyMnRleHQlMjIlMkMlMjJ0ZXh0JTIyJTNBJTIyJTIyJTJDJTIybWFya3MlMjIlM0ElNUIlNUQlN0QlNUQlN0QlMkMlN0IlMjJvYmplY3QlMjIlM0ElMjJibG9jayUyMiUyQyUyMnR5cGUlMjIlM0ElMjJkaXYlMjIlMkMlMjJkYXRhJTIyJTNBJTdCJTdEJTJDJTIybm9kZXMlMjIlM0ElNUIlN0IlMjJvYmplY3QlMjIlM0ElMjJ0ZXh0JTIyJTJDJTIydGV4dCUyMiUzQSUyMmIlMjIlMkMlMjJtYXJrcyUyMiUzQSU1QiU1RCU3RCU1RCU3RCU1RCU3RA==\">") + kP + "a</p>" + kP + " </p>" + kP +
                              "b</p></div>");
  EXPECT_EQ(payload.plain, "a\n \nb");
}

// From what insertText reads of the field to what the clipboard is given.
TEST(PastePayloadsTest, EachEditorFamilyGetsItsShape) {
  struct Case {
    std::u32string text;
    std::string class_name;
    bool slate;
    const char* decision;
    std::string html;
    std::string plain;
  };
  const Case cases[] = {
      {U"a\nb", "slate-editor", true, "slate_plain_text", "", "a\nb"},
      {U"a\n\nb", "slate-editor", true, "slate_blank_lines_fragment", "", "a\n \nb"},
      {U"a\nb", "x-COMPOSENoteEditor-y", false, "br_mode_br_html", "a<br>b", "a\nb"},
      {U"a\r\nb", "ComposeNoteEditorBody", false, "br_mode_br_html", "a<br>b", "a\nb"},
      {U"x < y\nz", "ql-editor", false, "cf_html", std::string(kP) + "x &lt; y</p>" + kP + "z</p>", "x < y\nz"},
      {U"a&b>c\n", "ql-editor", false, "cf_html", std::string(kP) + "a&amp;b&gt;c</p>" + kNl, "a&b>c\n"},
      {U"abc", "slate-editor", true, "no_line_break", "", "abc"},
  };
  for (const Case& c : cases) {
    StructuralPasteInputs in;
    in.browser = true;
    in.has_line_break = HasLineBreak(c.text);
    in.has_blank_line_run = HasBlankLineRun(SplitLineBreakRuns(c.text));
    in.slate = c.slate;
    in.br_mode = IsComposeNoteEditorClass(c.class_name);
    const StructuralPasteDecision decision = DecideStructuralPaste(in);
    EXPECT_STREQ(decision.text, c.decision) << c.class_name;
    StructuralPasteShape shape = StructuralPasteShape::PlainText;
    if (decision.kind == StructuralPasteKind::br_html) shape = StructuralPasteShape::LineBreaks;
    if (decision.kind == StructuralPasteKind::cf_html) shape = StructuralPasteShape::Paragraphs;
    if (decision.kind == StructuralPasteKind::slate_fragment) shape = StructuralPasteShape::SlateFragment;
    const PastePayload payload = BuildPastePayload(c.text, shape);
    if (shape != StructuralPasteShape::SlateFragment) {
      EXPECT_EQ(payload.html, c.html) << c.decision;
    }
    EXPECT_EQ(payload.plain, c.plain) << c.decision;
  }
}

// A break at an end of the text is the browser's interchange newline, not a
// paragraph holding <br>: the editor kept that one as an empty line of its
// own beside the text around the caret.
TEST(PastePayloadsTest, ABreakAtAnEndOfTheParagraphsIsTheInterchangeNewline) {
  const std::string p = kP;
  const std::pair<std::u32string, std::string> rows[] = {
      {U"a\nb", p + "a</p>" + p + "b</p>"},
      {U" two\nthree\n", p + " two</p>" + p + "three</p>" + kNl},
      {U"\nnew", kNl + p + "new</p>"},
      {U"\nnew\n", kNl + p + "new</p>" + kNl},
      {U"\r\nnew\r\n", kNl + p + "new</p>" + kNl},
      {U"a\r", p + "a</p>" + kNl},
      // Only the one break at each end: a blank line stays a paragraph.
      {U"a\n\n", p + "a</p>" + p + "<br></p>" + kNl},
      {U"\n\na", kNl + p + "<br></p>" + p + "a</p>"},
      // Breaks alone, as BuildParagraphHtml gives them.
      {U"\n", p + "<br></p>" + p + "<br></p>"},
      {U"", p + "<br></p>"},
  };
  for (const auto& [text, html] : rows) {
    EXPECT_EQ(BuildParagraphPasteHtml(text), html);
    EXPECT_EQ(BuildPastePayload(text, StructuralPasteShape::Paragraphs).html, html);
  }
  // The builder itself keeps the last paragraph's <br>.
  EXPECT_EQ(BuildParagraphHtml(U"a\n"), p + "a</p>" + p + "<br></p>");
}

TEST(PastePayloadsTest, EncodersAndBlankLineFilling) {
  EXPECT_EQ(EscapeJson("a\t\n\r\"\\\x01\x1F\x7F\xC3\xA9"), "a\\t\\n\\r\\\"\\\\\\u0001\\u001F\x7F\xC3\xA9");
  EXPECT_EQ(PercentEncode("aZ09-_.!~*'() /%\xC3\xA9"), "aZ09-_.!~*'()%20%2F%25%C3%A9");
  const std::pair<std::string, std::string> base64[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"\xFF\xFE", "//4="}};
  for (const auto& [bytes, encoded] : base64) EXPECT_EQ(Base64Encode(bytes), encoded);
  const std::pair<std::u32string, std::u32string> filled[] = {
      {U"", U""}, {U"a\n\nb", U"a\n \nb"}, {U"\na", U" \na"}, {U"a\n", U"a\n "}, {U"a\r\n\r\nb", U"a\r\n \r\nb"},
      {U"a\r\rb", U"a\r \rb"}, {U"ab", U"ab"}};
  for (const auto& [text, out] : filled) EXPECT_EQ(FillBlankLines(text, U' '), out);
  EXPECT_EQ(SplitLines(U"a\nb\n"), (std::vector<std::u32string>{U"a", U"b", U""}));
  EXPECT_EQ(SplitLines(U""), (std::vector<std::u32string>{U""}));
  EXPECT_EQ(SplitLines(U"a\r\n\rb"), (std::vector<std::u32string>{U"a", U"", U"b"}));
}

}  // namespace
}  // namespace runner::text_automation
