// Dictation cut into two commits must reach the field as it reads when the
// same words arrive in one commit. Each pair goes through `process` in
// turn, and so does the whole dictation as one commit; a simulated field
// applies every commit's back-delete and prefix action the way the app
// types it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/utf.h"
#include "corvane/commit/postprocess/commit_postprocessor.h"
#include "corvane/format/regex_formatter.h"

namespace corvane {
namespace {

// The app's side of a commit: the back-delete runs first (a targeted one
// only when its character is what precedes the caret), then the text is
// typed as it is: the commit carries its own separating space.
void type_into(std::u32string& field, const InjectCommit& commit) {
  if (commit.delete_preceding_count > 0) {
    ASSERT_LE(commit.delete_preceding_count, static_cast<std::int64_t>(field.size()));
    if (!commit.delete_preceding_char.empty()) {
      ASSERT_EQ(commit.delete_preceding_count, 1);
      ASSERT_EQ(field.back(), commit.delete_preceding_char.front());
    }
    field.resize(field.size() - static_cast<std::size_t>(commit.delete_preceding_count));
  }
  field += commit.final_text;
}

// Each piece formatted by the commit path on its own, with the typed text
// as context, then processed and typed.
std::u32string typed_field(const RegexFormatter& formatter, const std::vector<std::u32string_view>& pieces) {
  CommitPostProcessor pp{formatter};
  std::u32string field;
  for (const std::u32string_view words : pieces) {
    InjectCommit commit;
    commit.final_text = formatter.format_tagged(words, false, false, pp.injected_tail()).text;
    const std::optional<PostProcessResult> result = pp.process(commit);
    EXPECT_TRUE(result);
    if (!result) continue;
    type_into(field, commit);
    pp.record_emitted(*result);
  }
  return field;
}

struct SplitCase {
  const char32_t* first;
  const char32_t* second;
};

class CommitSeamField : public ::testing::TestWithParam<SplitCase> {};

TEST_P(CommitSeamField, TwoCommitsTypeWhatOneCommitFormats) {
  const RegexFormatter formatter;
  const SplitCase c = GetParam();
  const std::u32string whole = std::u32string(c.first) + U" " + c.second;
  const std::u32string split = typed_field(formatter, {c.first, c.second});
  EXPECT_EQ(base::u32_to_utf8(split), base::u32_to_utf8(typed_field(formatter, {whole})));
}

INSTANTIATE_TEST_SUITE_P(
    SplitPhrases, CommitSeamField,
    ::testing::Values(SplitCase{U"temperature 36.8", U"degrees celsius"},
                      SplitCase{U"saturation 93", U"percent on room air"},
                      SplitCase{U"pressure 22", U"millimeters of mercury"},
                      SplitCase{U"pressure 55 mm of", U"mercury"},
                      SplitCase{U"pressure 55 mm", U"of mercury"},
                      SplitCase{U"heart rate 72 beats per", U"minute"},
                      SplitCase{U"glucose 110 mg per", U"deciliter daily"},
                      SplitCase{U"norepinephrine 5 mcg", U"per kilogram per minute"},
                      SplitCase{U"infuse 125 mL", U"per hour"},
                      SplitCase{U"dose 5 to", U"10 mg"},
                      SplitCase{U"lisinopril times", U"2 weeks"},
                      SplitCase{U"take one", U"milligram daily"},
                      SplitCase{U"tumour stage", U"4a"},
                      SplitCase{U"CKD stage", U"3b"},
                      SplitCase{U"murmur grade", U"3 over 6"},
                      // Back-delete seams.
                      SplitCase{U"take 2 tablets daily,", U"PRN pain"},
                      SplitCase{U"take 2 tablets every 6 hours.", U"QID"},
                      SplitCase{U"patient denies pain.", U"and no fever"},
                      SplitCase{U"left leg edema,", U"(worse on the right)"},
                      SplitCase{U"take as needed,", U") daily"},
                      // Casing seams.
                      SplitCase{U"diagnosis:", U"pneumonia"},
                      SplitCase{U"no acute distress.", U"lungs are clear"},
                      SplitCase{U"seen by Dr.", U"smith today"},
                      SplitCase{U"weight 70", U"Kg today"}));

}  // namespace
}  // namespace corvane
