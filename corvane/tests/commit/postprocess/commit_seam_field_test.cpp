// Dictation cut into two commits must reach the field as it reads when the
// same words arrive in one commit. Each pair goes through `process` in
// turn; a simulated field applies every commit's back-delete and prefix
// action the way the app types it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/unicode.h"
#include "base/utf.h"
#include "corvane/commit/postprocess/commit_postprocessor.h"
#include "corvane/format/regex_formatter.h"

namespace corvane {
namespace {

// The app's side of a commit: the back-delete runs first; a delete-space or
// join commit is typed flush, any other one after a separating space where
// neither side has one (the leading space that the later seam stage
// writes into the text).
void type_into(std::u32string& field, const InjectCommit& commit) {
  if (commit.delete_preceding_count > 0) {
    ASSERT_LE(commit.delete_preceding_count, static_cast<std::int64_t>(field.size()));
    field.resize(field.size() - static_cast<std::size_t>(commit.delete_preceding_count));
  }
  const std::u32string& text = commit.final_text;
  const bool flush = commit.prefix_action != PrefixAction::KEEP_SPACE;
  if (!flush && !field.empty() && !text.empty() && !base::unicode::is_whitespace(field.back()) &&
      !base::unicode::is_whitespace(text.front())) {
    field += U' ';
  }
  field += text;
}

struct SplitCase {
  const char32_t* first;
  const char32_t* second;
};

class CommitSeamField : public ::testing::TestWithParam<SplitCase> {};

TEST_P(CommitSeamField, TwoCommitsTypeWhatOneCommitFormats) {
  const RegexFormatter formatter;
  CommitPostProcessor pp{formatter};
  const SplitCase c = GetParam();
  const std::u32string whole = std::u32string(c.first) + U" " + c.second;

  std::u32string field;
  for (const std::u32string_view words : {std::u32string_view(c.first), std::u32string_view(c.second)}) {
    // The commit path formats each commit on its own, with the typed text
    // as context.
    InjectCommit commit;
    commit.final_text = formatter.format_tagged(words, false, false, pp.injected_tail()).text;
    const std::optional<PostProcessResult> result = pp.process(commit);
    ASSERT_TRUE(result);
    type_into(field, commit);
    pp.record_emitted(*result);
  }
  EXPECT_EQ(base::u32_to_utf8(field), base::u32_to_utf8(formatter.format(whole)));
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
                      SplitCase{U"murmur grade", U"3 over 6"}));

}  // namespace
}  // namespace corvane
