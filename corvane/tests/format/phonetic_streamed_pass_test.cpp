// The build-time phonetic pass over a buffer that grows token by token
// (writing into the text the pass before it wrote) against the same pass
// over each whole text: the corrected text, the lowest confidence, the
// tracked corrections at every step, the outcomes each commit flushes, the
// statistics and the words handed to the encoder must all be the same. The reference corrector is made to start from the
// first word on every call by a pass over that word alone just before (the
// memo sees that word first either way).
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "base/unicode.h"
#include "base/utf.h"
#include "corvane/format/phonetic.h"
#include "corvane/format/phonetic_corrector.h"
#include "corvane/tests/support/dictated_corpus.h"

namespace corvane {
namespace {

namespace uc = base::unicode;

std::u32string first_word(std::u32string_view text) {
  const std::u32string_view rest = uc::lstrip(text);
  std::size_t end = 0;
  while (end < rest.size() && !uc::is_whitespace(rest[end])) ++end;
  return std::u32string(rest.substr(0, end));
}

// A corrector whose encoder counts the words it is given.
struct Counted {
  explicit Counted(std::vector<std::string> terms) {
    corrector.replace_terms(terms);
  }
  PhoneticIndex index;
  std::int64_t encoded = 0;
  PhoneticCorrector corrector{index,
                              [this, encode = double_metaphone_encoder()](std::string_view word) {
                                ++encoded;
                                return encode(word);
                              },
                              0.6, true};
};

struct Pair {
  explicit Pair(const std::vector<std::string>& terms) : streamed(terms), whole(terms) {}

  void pass(std::u32string_view text, const std::string& what) {
    const double confidence = streamed.corrector.correct_text_personal_only(text, out);
    const std::u32string head = first_word(text);
    if (!head.empty()) whole.corrector.correct_text_personal_only(head);
    const auto expected = whole.corrector.correct_text_personal_only(text);
    ASSERT_EQ(base::u32_to_utf8(out), base::u32_to_utf8(expected.first)) << what;
    ASSERT_EQ(confidence, expected.second) << what;
    ASSERT_EQ(*streamed.corrector.last_corrections(), *whole.corrector.last_corrections()) << what;
    ASSERT_EQ(streamed.encoded, whole.encoded) << what;
  }

  void commit(const std::string& what) {
    ASSERT_EQ(streamed.corrector.flush_commit_outcomes(), whole.corrector.flush_commit_outcomes()) << what;
  }

  void same_statistics() const {
    const PhoneticStats a = streamed.corrector.stats();
    const PhoneticStats b = whole.corrector.stats();
    EXPECT_EQ(a.commits, b.commits);
    EXPECT_EQ(a.corrections_applied, b.corrections_applied);
    EXPECT_EQ(a.corrections_rejected, b.corrections_rejected);
    EXPECT_EQ(a.term_hit_counts, b.term_hit_counts);
    EXPECT_EQ(a.correction_log, b.correction_log);
    EXPECT_EQ(a.rejected_log, b.rejected_log);
    EXPECT_EQ(streamed.encoded, whole.encoded);
  }

  Counted streamed;
  Counted whole;
  // The streamed passes' text, kept from one pass to the next.
  std::u32string out;
};

// What happens to the buffer between two tokens of a dictation.
enum class Interlude { none, strip_marks, push_terms, final_pass, fill_memo, write_over };

struct StreamCase {
  const char* name;
  std::uint32_t seed;
  std::size_t dictations;
  // Every this many tokens (0: never) the interlude runs.
  std::size_t every;
  Interlude interlude;
  // The next token continues the word in progress without a blank.
  bool glue_pieces;
};

std::u32string stripped_marks(std::u32string text) {
  while (!text.empty() && std::u32string_view(U".,;:!?").find(text.back()) != std::u32string_view::npos) {
    text.pop_back();
  }
  return text;
}

// Each case runs as a test of its own: the reference passes over the whole
// text at every step.
constexpr StreamCase kCases[] = {
    {"plain streams", 41, 120, 0, Interlude::none, false},
    {"the recogniser's marks taken off again", 42, 80, 3, Interlude::strip_marks, false},
    {"words streamed in pieces", 43, 80, 0, Interlude::none, true},
    {"the dictionary pushed again, with a new term, mid-dictation", 44, 60, 7, Interlude::push_terms, false},
    {"a final pass between tokens", 45, 60, 5, Interlude::final_pass, true},
    {"the memo filled to its bound mid-dictation", 46, 12, 9, Interlude::fill_memo, false},
    {"the pass's text written over between tokens", 47, 60, 5, Interlude::write_over, false},
};

class PhoneticStreamedPass : public ::testing::TestWithParam<std::size_t> {};

TEST_P(PhoneticStreamedPass, EveryStepMatchesThePassOverTheWholeText) {
  const StreamCase& c = kCases[GetParam()];
  SCOPED_TRACE(c.name);
  std::vector<std::string> terms = test::phonetic_terms();
  Pair pair(terms);
  std::size_t step = 0;
  std::size_t filled = 0;
  for (const test::SeededDictation& d : test::seeded_dictations(c.seed, c.dictations)) {
    std::u32string text;
    for (const std::u32string& token : d.tokens) {
      const std::string what = std::string(c.name) + " at step " + std::to_string(step);
      ++step;
      // A piece glued to the word before: the token's leading blank goes.
      text += c.glue_pieces && step % 4 == 0 ? std::u32string(uc::lstrip(token)) : token;
      ASSERT_NO_FATAL_FAILURE(pair.pass(text, what));
      if (c.every == 0 || step % c.every != 0) continue;
      switch (c.interlude) {
        case Interlude::none:
          break;
        case Interlude::strip_marks:
          text = stripped_marks(text);
          ASSERT_NO_FATAL_FAILURE(pair.pass(text, what + " (marks off)"));
          break;
        case Interlude::push_terms:
          terms.push_back("Term" + std::to_string(step));
          pair.streamed.corrector.replace_terms(terms);
          pair.whole.corrector.replace_terms(terms);
          break;
        case Interlude::final_pass:
          ASSERT_EQ(pair.streamed.corrector.correct_text_post_spellcheck(text),
                    pair.whole.corrector.correct_text_post_spellcheck(text));
          break;
        case Interlude::write_over:
          // Early in the text, shortened, or emptied: the next pass writes
          // it whole again.
          if (step % 3 == 0 && !pair.out.empty()) pair.out[0] = U'#';
          if (step % 3 == 1) pair.out.resize(pair.out.size() / 2);
          if (step % 3 == 2) pair.out.clear();
          break;
        case Interlude::fill_memo: {
          // A push empties the memo; the final pass leaves it a few words
          // short of its bound, so that it is emptied again inside one of
          // the next build-time passes.
          terms.push_back("Term" + std::to_string(step));
          pair.streamed.corrector.replace_terms(terms);
          pair.whole.corrector.replace_terms(terms);
          std::u32string many;
          const std::size_t count = PHONETIC_WORD_MEMO_CAP - 2 - step % 5;
          for (std::size_t i = 0; i < count; ++i) {
            many += U" w" + base::utf8_to_u32(std::to_string(filled++));
          }
          ASSERT_EQ(pair.streamed.corrector.correct_text_post_spellcheck(many),
                    pair.whole.corrector.correct_text_post_spellcheck(many));
          break;
        }
      }
    }
    ASSERT_NO_FATAL_FAILURE(pair.commit(c.name));
  }
  pair.same_statistics();
}

INSTANTIATE_TEST_SUITE_P(Cases, PhoneticStreamedPass, ::testing::Range<std::size_t>(0, std::size(kCases)));

}  // namespace
}  // namespace corvane
