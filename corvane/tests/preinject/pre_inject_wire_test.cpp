// The wire forms of the preferred casings and the caret reading.
#include "corvane/preinject/pre_inject_wire.h"

#include <gtest/gtest.h>

#include "base/utf.h"

namespace corvane {
namespace {

// Two letters or digits are enough and fewer are not, whatever else the term holds. "12" passes
// without a letter, "é2" shows that a letter outside ASCII counts, and "A." fails because its
// second character is a mark.
TEST(PreInjectWire, RecasableTerms) {
  for (const std::u32string_view term : {U"T&A", U"CT scan", U"12", U"\u00e92"}) {
    EXPECT_TRUE(is_recasable_dictionary_term(term)) << base::u32_to_utf8(term);
  }
  for (const std::u32string_view term : {U"a", U"A.", U"", U" - "}) {
    EXPECT_FALSE(is_recasable_dictionary_term(term)) << base::u32_to_utf8(term);
  }
}

// The key is folded from the preferred casing where there is one, so the row for "x" lands under
// "hepatitis a". A blank casing drops its row, and so does a term of one letter. An acronym row
// replaces an earlier plain one (COPD over Copd), while a later plain row does not displace an
// acronym (HbA1c stays).
TEST(PreInjectWire, OneCasingPerFoldedTerm) {
  const PreferredCasingMap map = build_preferred_word_casing({
      {U"hba1c", U"HbA1c", std::nullopt, true},
      {U"metoprolol", std::nullopt, std::nullopt, false},
      {U"ignored", U"   ", std::nullopt, false},
      {U"a", std::nullopt, std::nullopt, false},
      {U"x", U"Hepatitis A", U"  ", false},
      {U"copd", U"Copd", std::nullopt, false},
      {U"COPD", U"COPD", U"COPD", true},
      {U"HBA1C", U"HBA1C", std::nullopt, false},
  });
  // Without a casing of its own, "metoprolol" stays as typed inside a sentence and gains a capital
  // at the start of one.
  const PreferredCasingMap expected = {
      {U"hba1c", {U"HbA1c", U"HbA1c", true}},
      {U"metoprolol", {U"metoprolol", U"Metoprolol", false}},
      {U"hepatitis a", {U"Hepatitis A", U"Hepatitis A", false}},
      {U"copd", {U"COPD", U"COPD", true}},
  };
  EXPECT_EQ(map, expected);
  const std::optional<base::Json> wire = serialize_preferred_casing(map);
  ASSERT_TRUE(wire);
  EXPECT_EQ(wire->dump(),
            R"({"hba1c":{"mid_sentence":"HbA1c","sentence_start":"HbA1c","is_acronym":true},)"
            R"("metoprolol":{"mid_sentence":"metoprolol","sentence_start":"Metoprolol","is_acronym":false},)"
            R"("hepatitis a":{"mid_sentence":"Hepatitis A","sentence_start":"Hepatitis A","is_acronym":false},)"
            R"("copd":{"mid_sentence":"COPD","sentence_start":"COPD","is_acronym":true}})");
  // No casings give no value at all, not an empty object.
  EXPECT_FALSE(serialize_preferred_casing(PreferredCasingMap{}));
  EXPECT_FALSE(serialize_preferred_casing(std::nullopt));
}

TEST(PreInjectWire, TheCaretReadingIsSentWheneverItWasRead) {
  EXPECT_FALSE(serialize_document_context(std::nullopt));
  // The source decides, not the text: "none" is dropped although a space precedes the caret, while
  // "caret" is sent with both texts empty.
  EXPECT_FALSE(serialize_document_context(InjectionContext(U" ", U"", "none", "unknown")));
  const std::optional<base::Json> blank = serialize_document_context(InjectionContext(U"", U"", "caret", "unknown"));
  ASSERT_TRUE(blank);
  EXPECT_EQ(blank->dump(), R"({"text_before":"","text_after":"","source":"caret","boundary":"unknown"})");
  const std::optional<base::Json> lines =
      serialize_document_context(InjectionContext(U"Plan:\n", U"\n- next", "mixed", "ambiguous"));
  ASSERT_TRUE(lines);
  EXPECT_EQ(lines->dump(), R"({"text_before":"Plan:\n","text_after":"\n- next","source":"mixed","boundary":"ambiguous"})");
}

}  // namespace
}  // namespace corvane
