/*
 * Pins how commas are put into and taken out of long numbers in dictated text, and how character
 * positions are carried over that change. The tables give a text, the text that stands before it,
 * and the result. A label such as MRN, in either of the two, keeps a number free of commas. The
 * last test formats one sentence and then passes both versions to the remapping function, which
 * needs the pair to work out the shifts.
 */
#include "corvane/format/number_grouping.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/utf.h"

namespace corvane {
namespace {

struct Row {
  std::string text;
  std::string preceding;
  std::string expected;
};

// The preceding text only supplies context for the label test: it is not part of the result, so
// the expected column never repeats it.
void expect_rows(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    EXPECT_EQ(base::u32_to_utf8(format_thousands_separators(base::utf8_to_u32(row.text),
                                                            base::utf8_to_u32(row.preceding))),
              row.expected)
        << row.text << " after " << row.preceding;
  }
}

TEST(ThousandsGrouping, Table) {
  // Five to nine digits are grouped; four digits lose their comma ("1,090" becomes "1090"), and
  // ten digits stay bare. A label must stand directly before the number: after MRN, "12345678" is
  // left alone but "and 12345" is grouped. "no." with its period is a label, "no" without it is a
  // plain word.
  const std::vector<Row> rows = {
      {"100000", "", "100,000"},
      {"12345678", "", "12,345,678"},
      {"12345.67", "", "12,345.67"},
      {"BNP 1,090", "", "BNP 1090"},
      {"1,234.5", "", "1234.5"},
      {"1234567890", "", "1234567890"},
      {"123,456,789", "", "123,456,789"},
      {"S2612345", "", "S2612345"},
      {"#12345", "", "#12345"},
      {"1.12345", "", "1.12345"},
      {"MRN.12345", "", "MRN.12345"},
      {"012345", "", "012345"},
      {"012,345", "", "012345"},
      {"CPT 99213", "", "CPT 99213"},
      {"MRN: 12345678", "", "MRN: 12345678"},
      {"medical record number 12345678", "", "medical record number 12345678"},
      {"MRN 12,345,678", "", "MRN 12345678"},
      {"M.R.N. 12345", "", "M.R.N. 12345"},
      {"ICD-10 12345", "", "ICD-10 12345"},
      {"zip code 12345", "", "zip code 12345"},
      {"ext. 12345", "", "ext. 12345"},
      {"MRN # 12345", "", "MRN # 12345"},
      {"MRN pound sign 12345", "", "MRN pound sign 12345"},
      {"no. 12345", "", "no. 12345"},
      {"number 12345", "", "number 12345"},
      {"no 12345", "", "no 12,345"},
      {"said 12345", "", "said 12,345"},
      {"12345678", "MRN", "12345678"},
      {"12345678", "", "12,345,678"},
      {"and 12345", "MRN", "and 12,345"},
      {"12,34567", "", "12,34,567"},
      {"1,234,5678", "", "1234,5678"},
      {"12345mg", "", "12,345mg"},
      {"-12345", "", "-12,345"},
      {"", "MRN", ""},
  };
  expect_rows(rows);
}

// The label test reads a bounded window: a label far back no longer counts,
// a label at the end of a long text still does, and a window edge inside a
// word makes no label of the word's tail.
TEST(ThousandsGrouping, LabelWindow) {
  std::vector<Row> rows;
  const std::string xs(80, 'x');
  const std::string ys(200, 'y');
  rows.push_back({"MRN " + xs + " 12345", "", "MRN " + xs + " 12,345"});
  rows.push_back({ys + " MRN:   12345678", "", ys + " MRN:   12345678"});
  // Here "mrn" is glued to the 200 letters before it, so it is no word of its own; the next row
  // differs by a blank and does count.
  rows.push_back({"12345678", ys + "mrn", "12,345,678"});
  rows.push_back({"12345678", ys + " mrn  ", "12345678"});
  rows.push_back({"  12345678", ys + " mrn", "  12345678"});
  expect_rows(rows);
}

TEST(ThousandsGrouping, RemapFollowsInsertedAndRemovedCommas) {
  const std::u32string original = U"Plt 150000 and BNP 1,090.";
  const std::u32string grouped = format_thousands_separators(original);
  ASSERT_EQ(grouped, U"Plt 150,000 and BNP 1090.");
  // Index 7 is the first zero behind the new comma and moves to 8. Index 20 is the removed comma
  // itself and has no counterpart, so it is dropped. By index 24 the inserted and the removed
  // comma cancel out.
  EXPECT_EQ(remap_indices_after_thousands_grouping(original, grouped, {3, 7, 20, 24}),
            (std::vector<std::int64_t>{3, 8, 24}));
  std::vector<std::int64_t> all;
  for (std::int64_t i = 0; i < static_cast<std::int64_t>(original.size()); ++i) all.push_back(i);
  std::vector<std::int64_t> expected;
  for (std::int64_t i = 0; i <= 6; ++i) expected.push_back(i);
  for (std::int64_t i = 7; i <= 19; ++i) expected.push_back(i + 1);
  for (std::int64_t i = 21; i <= 24; ++i) expected.push_back(i);
  EXPECT_EQ(remap_indices_after_thousands_grouping(original, grouped, all), expected);
  // Equal texts return the list untouched, unsorted and with 400 beyond the end; once the texts
  // differ, such an index is dropped.
  EXPECT_EQ(remap_indices_after_thousands_grouping(original, original, {9, 400, 2}),
            (std::vector<std::int64_t>{9, 400, 2}));
  EXPECT_EQ(remap_indices_after_thousands_grouping(original, grouped, {400}), std::vector<std::int64_t>{});
}

}  // namespace
}  // namespace corvane
