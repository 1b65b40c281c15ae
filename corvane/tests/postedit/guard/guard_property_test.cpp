// Seeded replies of every shape over dictated text: the guard never throws
// and what it returns can always be applied to the target.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "base/log.h"
#include "corvane/postedit/guard/validate.h"
#include "corvane/tests/support/dictated_corpus.h"

namespace corvane::guard {
namespace {

// Builds random guard inputs from one generator. Each draw advances the same sequence, so adding,
// removing or reordering a draw changes every input made after it.
class ReplyMaker {
 public:
  explicit ReplyMaker(std::uint32_t seed) : rng_(seed) {}

  // Returns 0 to n - 1. Zero is handled first because the remainder by zero is undefined, and it
  // takes no draw.
  std::size_t below(std::size_t n) { return n == 0 ? 0 : rng_() % n; }
  bool chance(int percent) { return static_cast<int>(below(100)) < percent; }

  std::int64_t offset(std::int64_t text_len) {
    // Extreme values come up 15 times in 100 to provoke overflow in offset arithmetic. The usual
    // draw reaches two past the end: a length of 10 gives 0 to 12.
    static constexpr std::array<std::int64_t, 6> kWild = {
        std::numeric_limits<std::int64_t>::min(), -1, std::numeric_limits<std::int64_t>::max(),
        std::numeric_limits<std::int64_t>::max() - 1, 1LL << 40, -(1LL << 40)};
    if (chance(15)) return kWild[below(kWild.size())];
    return static_cast<std::int64_t>(below(static_cast<std::size_t>(text_len) + 3));
  }

  // A piece of the target, sometimes with its white space changed.
  std::u32string piece(const std::u32string& target) {
    // An empty target gives start 0, which substr accepts. The length of 1 to 24 is clipped at the
    // end of the target.
    const std::size_t start = below(target.size());
    std::u32string out = target.substr(start, 1 + below(24));
    if (chance(30)) {
      for (char32_t& c : out) {
        if (c == U' ') c = kSpaceChars[below(kSpaceChars.size())];
      }
    }
    if (chance(20)) out = U" " + out + U"  ";
    return out;
  }

  // Any text a model might send: pieces of the target, marks, breaks,
  // repeats and values that are no Unicode scalar.
  std::u32string text(const std::u32string& target) {
    std::u32string out;
    // Zero to four parts, so an empty text is among the results.
    const std::size_t parts = below(5);
    for (std::size_t i = 0; i < parts; ++i) {
      switch (below(6)) {
        case 0: out += piece(target); break;
        case 1: out += kMarks[below(kMarks.size())]; break;
        case 2: out += kSpaces[below(kSpaces.size())]; break;
        case 3: out += kOdd[below(kOdd.size())]; break;
        case 4: out += U"and / or"; break;
        default: out += std::u32string(below(300), U'x'); break;
      }
    }
    return out;
  }

  PostEditGuardInput input(const std::u32string& target, const std::u32string& before, const std::u32string& after) {
    const auto len = static_cast<std::int64_t>(target.size());
    PostEditGuardInput in{
        .target_text = target,
        .max_span_chars = chance(10) ? 0 : static_cast<std::int64_t>(1 + below(400)),
        .dispatch_id = chance(50) ? "p" : "",
        .anchor_offset = offset(len),
        .preserve_protected_spans = chance(80),
        .profile = chance(50) ? "owned_cleanup" : "macro",
        .context_before = chance(50) ? before : U"",
        .context_after = chance(50) ? after : U"",
    };
    if (chance(50)) in.structure_hints = schemas::StructureHints{{"preserve_structure", chance(60)}};
    // The count is drawn once, before the loop. The two numbers of a span are drawn independently,
    // so they may be out of order or far outside the text.
    for (std::size_t i = below(3); i > 0; --i) in.protected_spans.push_back({offset(len), offset(len), "p"});
    in.output.changed = true;
    for (std::size_t i = below(14); i > 0; --i) {
      schemas::DocumentPostEditLLMSpan edit;
      // An edit names its place either by text to find or by offsets, never both.
      if (chance(65)) {
        edit.find_text = chance(85) ? piece(target) : text(target);
      } else {
        edit.start = offset(len);
        const auto step = static_cast<std::int64_t>(below(12));
        // The comparison comes before the addition because signed overflow is undefined. With
        // start at the maximum less 1 and a step of 5 the sum would overflow, so the end is drawn
        // separately.
        const bool near = chance(70) && edit.start <= std::numeric_limits<std::int64_t>::max() - step;
        edit.end = near ? edit.start + step : offset(len);
      }
      // Repeating the found text and appending to it makes a pure insertion; offset edits have no
      // found text and always take the other branch.
      edit.replacement_text = chance(60) && !edit.find_text.empty() ? edit.find_text + text(target) : text(target);
      in.output.edits.push_back(std::move(edit));
    }
    return in;
  }

 private:
  static constexpr std::u32string_view kSpaceChars = U" \t\n\r\u00a0\u2028\u3000";
  static constexpr std::array<std::u32string_view, 7> kSpaces = {U" ", U"\t", U"\n", U"\r\n", U"\u00a0", U"\u2028",
                                                                 U"  "};
  static constexpr std::array<std::u32string_view, 8> kMarks = {U".", U",", U";", U":", U"!", U"?", U". .", U"/"};
  // Hex escapes are needed for the first two, since a universal character name may not denote a
  // surrogate or a value above 10FFFF.
  static constexpr std::array<std::u32string_view, 5> kOdd = {U"\xd800", U"\x110000", U"\u0130", U"\ufffd",
                                                              U"\x1b[2J"};
  std::mt19937 rng_;
};

TEST(GuardProperty, AnyReplyGivesOrderedDisjointSpansInsideTheTarget) {
  const std::vector<test::SeededDictation> dictations = test::seeded_dictations(51, 240);
  ReplyMaker make(2027);
  base::log::Capture quiet;
  for (std::size_t i = 0; i < dictations.size(); ++i) {
    // The blank line puts a paragraph break in every target; the remainder pairs the last
    // dictation with the first.
    const std::u32string target = dictations[i].text + U"\n\n" + dictations[(i + 1) % dictations.size()].text;
    // The literal 240 must stay in step with the count requested above, or the index can pass the
    // end.
    const PostEditGuardInput input = make.input(target, dictations[i].preceding_text, dictations[(i + 7) % 240].text);
    std::vector<PostEditResultSpan> spans;
    // A throw ends the test, as there would be no spans to check. Reproducing input i means
    // running the earlier rounds too, because they share one generator.
    ASSERT_NO_THROW(spans = validate_post_edit_output(input)) << i;
    std::int64_t previous_end = 0;
    for (const PostEditResultSpan& span : spans) {
      // Starting from 0, this also rules out negative starts. Equality is allowed, so spans may
      // touch but not overlap.
      EXPECT_LE(previous_end, span.start) << i;
      EXPECT_LE(span.start, span.end) << i;
      EXPECT_LE(span.end, static_cast<std::int64_t>(target.size())) << i;
      previous_end = span.end;
    }
    quiet.clear();
  }
}

}  // namespace
}  // namespace corvane::guard
