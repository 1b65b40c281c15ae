// The template rewrite: the source map of visible characters, pad edits
// placed into the field's own RTF, the checks that refuse a rewrite, the
// body cut after leading template fields, and the diagnostic texts.
#include "app/scratchpad/richtext/rtf_template.h"

#include <gtest/gtest.h>

#include <string>

#include "app/scratchpad/richtext/scratchpad_rich_text.h"

namespace app {
namespace {

const std::string kNote = R"rtf({\rtf1\ansi{\fonttbl{\f0 Arial;}}\f0 Chest \b clear\b0  today.\par Next line})rtf";
const Text kNoteText = U"Chest clear today.\r\nNext line";

std::string replaced(std::string text, std::string_view from, std::string_view to) {
  text.replace(text.find(from), from.size(), to);
  return text;
}

TEST(RtfVisibleMap, EachCharacterKnowsItsSourceSpan) {
  const std::string rtf = R"rtf({\uc2 a\u233??\par\'41{\txfielddef b}})rtf";
  const RtfVisibleMap map = buildRtfVisibleMap(rtf);
  ASSERT_EQ(map.visibleText(), U"a\u00E9\nAb");
  const auto source = [&](std::size_t k) { return rtf.substr(map.chars[k].start, map.chars[k].end - map.chars[k].start); };
  EXPECT_EQ(source(0), "a");
  EXPECT_EQ(source(1), R"rtf(\u233??)rtf");  // the fallback belongs to its character
  EXPECT_EQ(source(2), R"rtf(\par)rtf");
  EXPECT_EQ(source(3), R"rtf(\'41)rtf");
  EXPECT_TRUE(map.chars[2].structural);
  EXPECT_FALSE(map.chars[1].structural);
  EXPECT_EQ(map.chars[1].fallbackCount, 2);
  EXPECT_FALSE(map.chars[3].inFieldDefinition);
  EXPECT_TRUE(map.chars[4].inFieldDefinition);
  ASSERT_EQ(map.fieldGroups.size(), 1u);
  EXPECT_EQ(rtf.substr(map.fieldGroups[0].start, map.fieldGroups[0].end - map.fieldGroups[0].start), R"rtf({\txfielddef b})rtf");

  const RtfVisibleMap pair = buildRtfVisibleMap(R"rtf(\u-10179?\u-8704?)rtf");
  ASSERT_EQ(pair.chars.size(), 1u);
  EXPECT_EQ(pair.chars[0].text, U'\U0001F600');
  EXPECT_EQ(pair.chars[0].end, 17u);
}

TEST(RtfTemplateRewrite, PadEditsBecomeEditsOfTheFieldsRtf) {
  struct Row {
    const char* name;
    std::string rtf;
    Text sourceText;
    Text pad;
    std::string_view outcome;
    std::string rewritten;  // empty: none
  };
  const std::string wrapped = "{\\rtf1 Chest cl\r\near today}";
  const Row rows[] = {
      {"unchanged returns the source itself", kNote, kNoteText, U"Chest clear today.\nNext line", rewrite_outcome::kUnchanged,
       kNote},
      {"one word", kNote, kNoteText, U"Chest clear yesterday.\nNext line", rewrite_outcome::kRewritten,
       replaced(kNote, "today", "yesterday")},
      {"insertion after a bold word is bold", kNote, kNoteText, U"Chest clearly today.\nNext line",
       rewrite_outcome::kRewritten, replaced(kNote, R"rtf(\b clear\b0)rtf", R"rtf(\b clearly\b0)rtf")},
      {"insertion at the very start", kNote, kNoteText, U"The Chest clear today.\nNext line", rewrite_outcome::kRewritten,
       replaced(kNote, R"rtf(\f0 Chest)rtf", R"rtf(\f0 The Chest)rtf")},
      {"a paragraph mark removed", kNote, kNoteText, U"Chest clear today. Next line", rewrite_outcome::kStructural, ""},
      {"across a formatting change", kNote, kNoteText, U"Chest cleaZoday.\nNext line", rewrite_outcome::kStructural, ""},
      {"across a source line wrap", wrapped, U"Chest clear today", U"Chest cZar today", rewrite_outcome::kRewritten,
       "{\\rtf1 Chest cZar today}"},
      {"the group's fallback count", R"rtf({\rtf1{\uc2 word}})rtf", U"word", U"w\u00F6rd", rewrite_outcome::kRewritten,
       R"rtf({\rtf1{\uc2 w\u246??rd}})rtf"},
      {"a u character goes with its fallback", R"rtf({\rtf1 caf\u233?})rtf", U"caf\u00E9", U"cafe",
       rewrite_outcome::kRewritten, R"rtf({\rtf1 cafe})rtf"},
      {"the clipboard held something else", kNote, U"Other text", U"Other text!", rewrite_outcome::kTextMismatch, ""},
      {"a field word typed in the pad", R"rtf({\rtf1 note})rtf", U"note", U"note \\txfield", rewrite_outcome::kRoundTrip, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const RtfTemplateRewrite rewrite = rewriteRtfTemplate(row.pad, row.rtf, row.sourceText);
    EXPECT_EQ(rewrite.outcome, row.outcome);
    if (row.rewritten.empty()) {
      EXPECT_FALSE(rewrite.rtf);
      continue;
    }
    ASSERT_TRUE(rewrite.rtf);
    EXPECT_EQ(*rewrite.rtf, row.rewritten);
    EXPECT_EQ(ScratchpadRichText::fromRtf(*rewrite.rtf).text(), normalizeLineEndings(row.pad));
  }
  const RtfTemplateRewrite bold = rewriteRtfTemplate(U"Chest clearly today.\nNext line", kNote, kNoteText);
  const ScratchpadRichText decoded = ScratchpadRichText::fromRtf(*bold.rtf);
  EXPECT_EQ(decoded.styles()[11], 1);
  EXPECT_EQ(decoded.styles()[12], 1);
}

TEST(RtfTemplateRewrite, EditsThatCannotBePlacedAreRefused) {
  const RtfVisibleMap map = buildRtfVisibleMap("{abc}");
  EXPECT_FALSE(mapTextEditsToRtf("{abc}", map.chars, {{1, 2, U"x"}, {0, 1, U"y"}}));  // out of order
  EXPECT_FALSE(mapTextEditsToRtf("{abc}", map.chars, {{2, 4, U"x"}}));                // beyond the text
  EXPECT_FALSE(mapTextEditsToRtf("{}", {}, {{0, 0, U"x"}}));                          // nothing to insert at
  const auto placed = mapTextEditsToRtf("{abc}", map.chars, {{0, 0, U"{"}, {3, 3, U"\u00E9"}});
  ASSERT_TRUE(placed);
  EXPECT_EQ(*placed, (std::vector<RtfSourceEdit>{{1, 1, R"rtf(\{)rtf"}, {4, 4, R"rtf(\u233?)rtf"}}));
}

// A note whose first `fieldLength` characters are one template field,
// followed by a paragraph mark and a body line.
std::string fieldNote(std::size_t fieldLength, std::string body) {
  std::string rtf = R"rtf({\rtf1 {\txfielddef\txfieldflags3 )rtf";
  rtf += std::string(fieldLength, 'F');
  rtf += R"rtf(}\par )rtf";
  rtf += body;
  rtf += "}";
  return rtf;
}
Text fieldText(std::size_t fieldLength, const Text& body) {
  Text text(fieldLength, U'F');
  text += U"\n";
  text += body;
  return text;
}

TEST(FormattedPastePlan, LeadingTemplateFieldsAreCutOffTheBody) {
  const Text body = U"Patient is well and resting today.";
  const Text edited = U"Patient is welk and resting today.";
  const std::string note = fieldNote(40, toUtf8(body));
  const RtfTemplateRewrite rewrite = rewriteRtfTemplate(fieldText(40, edited), note, fieldText(40, body));
  ASSERT_EQ(rewrite.outcome, rewrite_outcome::kRewritten);
  EXPECT_EQ(rewrite.fields, 1);
  EXPECT_EQ(rewrite.fieldEnd, 40);
  EXPECT_EQ(rewrite.fieldEdits, 0);
  EXPECT_EQ(rewrite.firstEdit, 55);
  const auto plan = planFormattedPaste(rewrite, note, fieldText(40, body), fieldText(40, edited));
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->from, 40);
  EXPECT_EQ(plan->sourceRtf.find("\\txfield"), std::string::npos);
  EXPECT_EQ(plan->rtf.find("\\txfield"), std::string::npos);
  EXPECT_EQ(plan->sourceText, U"\n" + body);
  EXPECT_EQ(plan->text, U"\n" + edited);
  EXPECT_EQ(ScratchpadRichText::fromRtf(plan->rtf).text(), plan->text);
  EXPECT_EQ(ScratchpadRichText::fromRtf(plan->sourceRtf).text(), plan->sourceText);

  // Fields ending past 96 characters, an edit of the field, an edit before
  // its end: no plan.
  const std::string longNote = fieldNote(97, toUtf8(body));
  const RtfTemplateRewrite longRewrite = rewriteRtfTemplate(fieldText(97, edited), longNote, fieldText(97, body));
  ASSERT_EQ(longRewrite.outcome, rewrite_outcome::kRewritten);
  EXPECT_EQ(longRewrite.fieldEnd, 97);
  EXPECT_FALSE(planFormattedPaste(longRewrite, longNote, fieldText(97, body), fieldText(97, edited)));

  Text fieldEdited = fieldText(40, body);
  fieldEdited[3] = U'G';
  const RtfTemplateRewrite inField = rewriteRtfTemplate(fieldEdited, note, fieldText(40, body));
  ASSERT_EQ(inField.outcome, rewrite_outcome::kRewritten);
  EXPECT_EQ(inField.fieldEdits, 1);
  EXPECT_FALSE(planFormattedPaste(inField, note, fieldText(40, body), fieldEdited));

  // Without fields the whole note is pasted.
  const RtfTemplateRewrite plain = rewriteRtfTemplate(U"Chest clear yesterday.\nNext line", kNote, kNoteText);
  const auto whole = planFormattedPaste(plain, kNote, kNoteText, U"Chest clear yesterday.\nNext line");
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->from, 0);
  EXPECT_EQ(whole->rtf, *plain.rtf);
}

TEST(FormattedPastePlan, ABodyIsNotCutThroughTableCells) {
  const std::string rtf = R"rtf({\rtf1 {\txfielddef F}\cell rest})rtf";
  EXPECT_FALSE(rtfBodyAfter(2, rtf, U"F\trest"));
  EXPECT_FALSE(rtfBodyAfter(0, rtf, U"F\trest"));
  EXPECT_FALSE(rtfBodyAfter(9, rtf, U"F\trest"));
  // A field group that ends after the cut.
  EXPECT_FALSE(rtfBodyAfter(1, R"rtf({\rtf1 {\txfielddef FG}rest})rtf", U"FGrest"));
  // A control word before a removed range keeps its delimiter.
  EXPECT_EQ(rtfBodyAfter(2, R"rtf({\rtf1\b{\txfielddef F}x rest})rtf", U"Fx rest"), R"rtf({\rtf1\b  rest})rtf");
}

TEST(RtfFieldCounts, TxInfoAndTxfieldCountsAreCompared) {
  EXPECT_TRUE(rtfFieldCountsMatch(R"rtf(\txInfo\txfield1\txfieldstart)rtf", R"rtf(\txfieldend x\txInfo\txfield)rtf"));
  EXPECT_FALSE(rtfFieldCountsMatch(R"rtf(\txfield)rtf", R"rtf(\txfield\txfield)rtf"));
  EXPECT_FALSE(rtfFieldCountsMatch(R"rtf(\txInfo)rtf", ""));
}

TEST(RtfDiagnostics, MarkupSummaryAndMismatchTexts) {
  EXPECT_EQ(summarizeRtfMarkup(R"rtf(\txfield \txfield1 x\protect \txfieldflags3 \txfieldflags3\txfieldflags5 \fieldx)rtf"),
            "txfield=2 protect=1 txfieldflags=3 flags=3/5");
  EXPECT_EQ(summarizeRtfMarkup("plain"), "");

  EXPECT_EQ(explainPasteMismatch(std::nullopt, U"draft", U"source", std::nullopt), "copied=null draft=5");
  EXPECT_EQ(explainPasteMismatch(Text(U"abcXef"), U"abcYef", U"abcXef", Text(U"abcXef")),
            "copied=6 draft=6 source=6 unchanged=true staleClipboard=true firstDifference=3 sharedEnd=2");
  EXPECT_EQ(explainPasteMismatch(Text(U"aaa"), U"aa", U"b", std::nullopt),
            "copied=3 draft=2 source=1 unchanged=false staleClipboard=false firstDifference=2 sharedEnd=0");
  EXPECT_EQ(explainPasteMismatch(Text(U"a\nb"), U"x", U"y", Text(U"a\r\nb")),
            "copied=3 draft=1 source=1 unchanged=false staleClipboard=true firstDifference=0 sharedEnd=0");
}

}  // namespace
}  // namespace app
