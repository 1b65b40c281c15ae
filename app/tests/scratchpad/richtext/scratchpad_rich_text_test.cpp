// The pad's rich text: RTF decoding (the reading rules shared by every RTF
// reader, the style words, malformed documents of other programs), the
// formatting of a matching plain text, styles over a changed text, and the
// escaping of text into RTF.
#include "app/scratchpad/richtext/scratchpad_rich_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/scratchpad/richtext/text_edits.h"

namespace app {
namespace {

using Styles = std::vector<std::int32_t>;

TEST(ScratchpadRichTextFromRtf, TheReadingRulesGiveTheVisibleText) {
  struct Row {
    const char* name;
    std::string rtf;
    Text text;
  };
  const Row rows[] = {
      {"font table and paragraph", R"rtf({\rtf1{\fonttbl{\f0 Arial;}}\b Hi\b0  there\par})rtf", U"Hi there\n"},
      {"u with the default fallback", R"rtf(\u8212?x)rtf", U"\u2014x"},
      {"u after uc 0 keeps the next character", R"rtf(\uc0\u8212?)rtf", U"\u2014?"},
      {"negative u is a high code unit", R"rtf(\u-4064?)rtf", U"\uF020"},
      {"hexadecimal escapes", R"rtf(\'93\'e9\'zz.)rtf", U"\u201C\u00E9."},
      {"Windows-1252 holes stand for themselves", R"rtf(\'81\'80)rtf", U"\u0081\u20AC"},
      {"an ignored group", R"rtf({\*\foo hidden}shown)rtf", U"shown"},
      {"destinations", R"rtf({\info{\title T}}{\colortbl;\red0;}{\stylesheet S}{\fldinst HYPER}x)rtf", U"x"},
      {"control symbols", R"rtf(\~\_\-\\\{\})rtf", U"\u00A0\u2011\u00AD\\{}"},
      {"text words", R"rtf(\tab \cell \row \line \emdash \endash \bullet \lquote \rquote \ldblquote \rdblquote )rtf",
       U"\t\t\n\n\u2014\u2013\u2022\u2018\u2019\u201C\u201D"},
      {"plain line breaks are ignored, escaped ones are breaks", "a\r\nb\\\r\nc\\\nd", U"ab\nc\nd"},
      {"a fallback is dropped whatever emits it", R"rtf(\u8212\'41B\u8212\par x)rtf", U"\u2014B\u2014x"},
      {"skipped text does not take the fallback", R"rtf(\u8212{\*\x hidden}?x)rtf", U"\u2014x"},
      {"uc ends with its group", R"rtf({\uc2\u8212??}\u8212?a)rtf", U"\u2014\u2014a"},
      {"bin skips its bytes, also in a skipped group", R"rtf({\pict\bin1 }a}b)rtf", U"b"},
      {"a symbol without a name", R"rtf(\|x)rtf", U"x"},
      {"surrogate pair", R"rtf(a\u-10179?\u-8704?b)rtf", U"a\U0001F600b"},
      {"lone high unit", R"rtf(\u-10179?x)rtf", U"\uFFFDx"},
      {"lone low unit", R"rtf(\u-8704?x)rtf", U"\uFFFDx"},
      {"high unit at the end", R"rtf(\u55357?)rtf", U"\uFFFD"},
      {"two high units", R"rtf(\u-10179?\u-10179?\u-8704?)rtf", U"\uFFFD\U0001F600"},
      // Other programs' clipboard RTF.
      {"unbalanced braces", "}}a{{b", U"ab"},
      {"bin negative is 0", R"rtf(\bin-5 abc)rtf", U"abc"},
      {"bin beyond the end stops there", R"rtf(x\bin999999999999999999999 abc)rtf", U"x"},
      {"uc negative is 0", R"rtf(\uc-3\u8212?x)rtf", U"\u2014?x"},
      {"uc huge drops the rest", R"rtf(\uc99999999999999999999\u8212?x)rtf", U"\u2014"},
      {"u out of range takes its low 16 bits", R"rtf(\u99999999?\u-99999999999?)rtf", U"\uE0FF\u1801"},
      {"escape cut off at the end", "ab\\'4", U"ab"},
      {"quote at the end", "ab\\'", U"ab"},
      {"backslash at the end", "ab\\", U"ab"},
      {"bytes above 127 are Latin-1", "caf\xe9", U"caf\u00E9"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const ScratchpadRichText decoded = ScratchpadRichText::fromRtf(row.rtf);
    EXPECT_EQ(decoded.text(), row.text);
    EXPECT_EQ(decoded.styles().size(), decoded.text().size());
  }
}

TEST(ScratchpadRichTextFromRtf, StyleWordsSetOneCodePerCharacter) {
  struct Row {
    const char* name;
    std::string rtf;
    Text text;
    Styles styles;
  };
  const Row rows[] = {
      {"b and b0", R"rtf({\rtf1{\fonttbl{\f0 Arial;}}\b Hi\b0  there\par})rtf", U"Hi there\n",
       {1, 1, 0, 0, 0, 0, 0, 0, 0}},
      {"bits, ulnone, plain, parameters", R"rtf(\i\ul x\ulnone y\plain z\strike w\b1 v\b2 u)rtf", U"xyzwvu",
       {6, 2, 0, 8, 9, 9}},
      {"a group restores the style", R"rtf({\b a}b)rtf", U"ab", {1, 0}},
      {"a pair is one character with one style", R"rtf(\b\u-10179?\u-8704?\b0 x)rtf", U"\U0001F600x", {1, 0}},
      {"style words in a skipped group change nothing", R"rtf({\*\x\b}y)rtf", U"y", {0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const ScratchpadRichText decoded = ScratchpadRichText::fromRtf(row.rtf);
    EXPECT_EQ(decoded.text(), row.text);
    EXPECT_EQ(decoded.styles(), row.styles);
  }
}

TEST(ScratchpadRichTextFromRtf, FormattingIsTakenOnlyFromARenderingOfThePlainText) {
  const auto matching = ScratchpadRichText::fromRtfMatching(R"rtf({\b Hi}\par there)rtf", U"Hi\r\nthere");
  ASSERT_TRUE(matching);
  EXPECT_EQ(matching->text(), U"Hi\nthere");
  EXPECT_EQ(matching->styles(), (Styles{1, 1, 0, 0, 0, 0, 0, 0}));

  // White space aside, the document renders the text: its formatting over
  // the plain text.
  const auto spaced = ScratchpadRichText::fromRtfMatching(R"rtf({\b Hi}  there\par )rtf", U"Hi there");
  ASSERT_TRUE(spaced);
  EXPECT_EQ(spaced->text(), U"Hi there");
  EXPECT_EQ(spaced->styles(), (Styles{1, 1, 0, 0, 0, 0, 0, 0}));

  EXPECT_FALSE(ScratchpadRichText::fromRtfMatching(R"rtf({\b Hi} there)rtf", U"Hi where"));
  EXPECT_FALSE(ScratchpadRichText::fromRtfMatching(R"rtf(old clipboard)rtf", U"new text"));
}

TEST(ScratchpadRichTextRebase, StylesFollowTheTextOverItsEdits) {
  struct Row {
    const char* name;
    ScratchpadRichText from;
    Text to;
    Styles styles;
  };
  const Row rows[] = {
      {"insertion inside takes the style before", {U"ab", {1, 2}}, U"aXb", {1, 1, 2}},
      {"insertion at the start takes the style after", {U"ab", {1, 2}}, U"Xab", {1, 1, 2}},
      {"insertion after a line break takes the style after", {U"a\nb", {0, 0, 3}}, U"a\nZb", {0, 0, 3, 3}},
      {"insertion at the end", {U"ab", {1, 2}}, U"abc", {1, 2, 2}},
      {"replacement takes the first replaced style", {U"abcd", {0, 4, 8, 0}}, U"aXYZd", {0, 4, 4, 4, 0}},
      {"deletion", {U"abcd", {1, 2, 4, 8}}, U"ad", {1, 8}},
      {"into nothing", {U"", {}}, U"new", {0, 0, 0}},
      {"line endings of the new text become LF", {U"ab", {1, 1}}, U"a\r\nb", {1, 1, 1}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const ScratchpadRichText rebased = row.from.rebaseOnto(row.to);
    EXPECT_EQ(rebased.text(), normalizeLineEndings(row.to));
    EXPECT_EQ(rebased.styles(), row.styles);
  }
  const ScratchpadRichText same(U"ab", {1, 2});
  EXPECT_EQ(same.rebaseOnto(U"ab"), same);
}

TEST(ScratchpadRichTextEscape, TextIsWrittenAsRtfBody) {
  struct Row {
    const char* name;
    Text text;
    std::int64_t fallback;
    std::string rtf;
  };
  const Row rows[] = {
      {"markup characters and a break", U"a{b}\n", 1, R"rtf(a\{b\}\par )rtf"},
      {"tab, CR, backslash", U"a\tb\r\\", 1, R"rtf(a\tab b\\)rtf"},
      {"one unit", U"\u00E9", 1, R"rtf(\u233?)rtf"},
      {"high units are negative", U"\uF020", 1, R"rtf(\u-4064?)rtf"},
      {"above U+FFFF: both units", U"\U0001F600", 1, R"rtf(\u-10179?\u-8704?)rtf"},
      {"fallback held at 8", U"\u00E9", 20, R"rtf(\u233????????)rtf"},
      // Without a fallback a space ends the number, or a digit or space
      // after it would be read as part of the word.
      {"fallback 0", U"\u00E95", 0, R"rtf(\u233 5)rtf"},
      {"negative fallback is 0", U"\u00E9", -3, R"rtf(\u233 )rtf"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(escapeRtfText(row.text, row.fallback), row.rtf);
  }
}

TEST(ScratchpadRichTextEscape, EscapedTextDecodesToItself) {
  const Text text = U"Pt {x} \\ caf\u00E9 \u2014 \U0001F600\tend\nnext \u0416";
  for (const std::int64_t fallback : {0, 1, 3}) {
    SCOPED_TRACE(fallback);
    std::string rtf = "{\\rtf1\\uc";
    rtf += std::to_string(fallback);
    rtf += ' ';
    rtf += escapeRtfText(text, fallback);
    rtf += '}';
    EXPECT_EQ(ScratchpadRichText::fromRtf(rtf).text(), text);
  }
}

}  // namespace
}  // namespace app
