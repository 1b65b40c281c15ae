// The settled-tail formatter against the chunk formatter over the whole
// text, at every step of long seeded dictations fed token by token: the
// result (text, command and closing-quote positions) must be the same at
// each step, also when the text is given in one piece, when the recogniser's
// trailing marks are taken off again, and when the formatter's dictionary
// or the list state changes on the way.
#include "corvane/intake/settled_tail_formatter.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/utf.h"
#include "corvane/commands/processor.h"
#include "corvane/commands/registry.h"
#include "corvane/format/regex_formatter.h"
#include "corvane/tests/support/dictated_corpus.h"

namespace corvane {
namespace {

constexpr std::uint32_t kSeed = 977;
constexpr std::size_t kStreams = 24;
constexpr std::size_t kDictationsPerStream = 10;
// Each variant runs its own third of the streams, one stream per slice,
// each slice a test of its own (the reference formats the whole text at
// every step).
constexpr std::size_t kSlices = 8;

// One pending buffer's worth of dictation: the tokens of consecutive seeded
// dictations.
std::vector<std::vector<std::u32string>> streams() {
  const auto dictations = test::seeded_dictations(kSeed, kStreams * kDictationsPerStream);
  std::vector<std::vector<std::u32string>> out(kStreams);
  for (std::size_t i = 0; i < dictations.size(); ++i) {
    auto& tokens = out[i / kDictationsPerStream];
    tokens.insert(tokens.end(), dictations[i].tokens.begin(), dictations[i].tokens.end());
  }
  return out;
}

const std::vector<std::vector<std::u32string>>& corpus_streams() {
  static const auto all = streams();
  return all;
}

struct Engine {
  explicit Engine(bool with_dictionary, bool no_auto_punctuation) {
    if (with_dictionary) formatter.update_personal_dictionary(test::dictionary_entries(500));
    formatter.no_auto_punctuation = no_auto_punctuation;
  }
  std::shared_ptr<bool> list_active = std::make_shared<bool>(false);
  std::shared_ptr<const commands::CommandProcessor> processor = std::make_shared<const commands::CommandProcessor>(
      std::make_shared<const commands::CommandRegistry>(), [flag = list_active] { return *flag; });
  RegexFormatter formatter{processor};
};

std::string describe(const FormattedText& f) {
  std::string out = base::u32_to_utf8(f.text) + "\n  commands:";
  for (auto p : f.command_positions) out += " " + std::to_string(p);
  out += "\n  closing quotes:";
  for (auto p : f.closing_quote_positions) out += " " + std::to_string(p);
  return out;
}

// The first `size` characters of `f` with the positions among them.
FormattedText opening(const FormattedText& f, std::size_t size) {
  FormattedText out{f.text.substr(0, size), {}, {}};
  for (auto p : f.command_positions) {
    if (p < static_cast<std::int64_t>(size)) out.command_positions.insert(p);
  }
  for (auto p : f.closing_quote_positions) {
    if (p < static_cast<std::int64_t>(size)) out.closing_quote_positions.insert(p);
  }
  return out;
}

// Whether the two agree, and whether the opening the formatter says it kept
// from its previous result (`previous`, then replaced by this one) is that
// result's; a mismatch is reported with where it happened (the description
// is built only then: it copies the whole text).
bool same_as_whole(SettledTailFormatter& tail, const RegexFormatter& formatter, const std::u32string& text,
                   FormattedText& previous, const std::string& where) {
  const FormattedText expected = formatter.format_tagged(text);
  const FormattedText got = tail.format_tagged(text);
  bool same = got == expected;
  if (!same) {
    ADD_FAILURE() << where << "\nsettled tail: " << describe(got) << "\nwhole text:   " << describe(expected);
  }
  const std::size_t kept = tail.kept_prefix();
  if (kept > got.text.size() || kept > previous.text.size() || opening(got, kept) != opening(previous, kept)) {
    ADD_FAILURE() << where << ": the " << kept << " characters said to be kept are not the previous result's"
                  << "\nnow:    " << describe(got) << "\nbefore: " << describe(previous);
    same = false;
  }
  previous = got;
  return same;
}

struct Variant {
  const char* name;
  bool with_dictionary;
  bool no_auto_punctuation;
  bool list_active;
};

constexpr std::array<Variant, 3> kVariants = {{
    {"dictionary", true, false, false},
    {"list_active", true, false, true},
    {"no_auto_punctuation", false, true, false},
}};

class SettledTailDifferential : public ::testing::TestWithParam<std::tuple<std::size_t, std::size_t>> {};

TEST_P(SettledTailDifferential, EveryStepMatchesTheWholeText) {
  const Variant& variant = kVariants[std::get<0>(GetParam())];
  const std::size_t slice = std::get<1>(GetParam());
  Engine engine(variant.with_dictionary, variant.no_auto_punctuation);
  *engine.list_active = variant.list_active;
  std::size_t most_segments = 0;
  const std::size_t variant_index = std::get<0>(GetParam());
  const std::size_t per_variant = kStreams / kVariants.size();
  const std::size_t begin = variant_index * per_variant;
  for (std::size_t s = begin + per_variant * slice / kSlices; s < begin + per_variant * (slice + 1) / kSlices; ++s) {
    const auto& tokens = corpus_streams()[s];
    SettledTailFormatter tail(engine.formatter);
    FormattedText previous;
    std::u32string text;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      text += tokens[i];
      const std::string where = std::string(variant.name) + " stream " + std::to_string(s) + " token " +
                                std::to_string(i);
      if (!same_as_whole(tail, engine.formatter, text, previous, where)) return;
      most_segments = std::max(most_segments, tail.settled_segments());
      // Now and then the recogniser's own trailing mark is taken off again.
      if (i % 17 == 5 && !text.empty() && std::u32string_view(U".,;:!?").find(text.back()) != std::u32string::npos) {
        text.pop_back();
        if (!same_as_whole(tail, engine.formatter, text, previous, where + " (mark stripped)")) return;
      }
    }
    // The same text in one piece, then one more token.
    SettledTailFormatter whole(engine.formatter);
    FormattedText before_whole;
    if (!same_as_whole(whole, engine.formatter, text, before_whole,
                       std::string(variant.name) + " stream " + std::to_string(s) + " in one piece")) {
      return;
    }
    text += U" and the patient reports chest pain period";
    if (!same_as_whole(whole, engine.formatter, text, before_whole, "after one piece")) return;
  }
  // The streams are long enough that sentences settle: the cut path ran.
  EXPECT_GE(most_segments, 2U);
}

INSTANTIATE_TEST_SUITE_P(Streams, SettledTailDifferential,
                         ::testing::Combine(::testing::Range<std::size_t>(0, kVariants.size()),
                                            ::testing::Range<std::size_t>(0, kSlices)));

// Whatever changes how the formatter reads a text, mid-stream: the settled
// segments were formatted under the old settings and must not be reused.
TEST(SettledTailFormatter, SettingChangesMidStreamFormatTheWholeTextAgain) {
  Engine engine(false, false);
  SettledTailFormatter tail(engine.formatter);
  const auto& tokens = corpus_streams()[0];
  FormattedText previous;
  std::u32string text;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    text += tokens[i];
    if (i == tokens.size() / 4) engine.formatter.update_personal_dictionary(test::dictionary_entries(500));
    if (i == tokens.size() / 2) *engine.list_active = true;
    if (i == tokens.size() * 3 / 4) engine.formatter.no_auto_punctuation = true;
    if (!same_as_whole(tail, engine.formatter, text, previous, "token " + std::to_string(i))) return;
  }
}

// Settled sentences whose words are then replaced (the recogniser's final
// words of the turn differ from its streamed ones).
TEST(SettledTailFormatter, ChangedEarlierWordsAreFormattedAgain) {
  Engine engine(true, false);
  SettledTailFormatter tail(engine.formatter);
  std::u32string text;
  for (const auto& token : corpus_streams()[1]) {
    text += token;
    tail.format_tagged(text);
  }
  FormattedText previous = tail.format_tagged(text);
  ASSERT_TRUE(same_as_whole(tail, engine.formatter, text, previous, "streamed"));
  ASSERT_GE(tail.settled_segments(), 2U);
  std::u32string adopted = text;
  adopted.replace(adopted.find(U' ', 10), 1, U" new paragraph ");
  EXPECT_TRUE(same_as_whole(tail, engine.formatter, adopted, previous, "adopted"));
  EXPECT_TRUE(same_as_whole(tail, engine.formatter, text.substr(0, text.size() / 3), previous, "shortened"));
}

}  // namespace
}  // namespace corvane
