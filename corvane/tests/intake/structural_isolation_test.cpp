/*
 * Checks how pending dictated text is cut around a spoken structural phrase, from the matching of
 * words up to the commits that follow. Table cases fix where the text is split and how a word is
 * normalised. A recording host then stands in for the buffer and the commit path, so the
 * isolator's calls, their order and the text it puts back can be compared exactly. The last test
 * holds the phrase test against a plain search over seeded dictations.
 */
#include "corvane/intake/structural_isolation.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/log.h"
#include "base/unicode.h"
#include "base/utf.h"
#include "corvane/commands/registry.h"
#include "corvane/tests/support/dictated_corpus.h"

namespace corvane {
namespace {

// Order matters, because the first listed phrase that is found wins. Were "next line" listed ahead
// of "next line item", "see next line item now" would be cut after "line" and leave " item now" as
// speech.
const std::vector<std::u32string> kPhrases = {U"next line item", U"next section", U"next line"};

TEST(SplitRawAtStructuralCommand, CutsAroundTheFirstListedPhrase) {
  struct Case {
    std::u32string raw;
    std::optional<StructuralSplit> expected;
  };
  using S = StructuralSplit;
  // A text that is nothing but the phrase gives no split, marks and outer blanks aside. The
  // command keeps its spelling and glued marks, as in "next line.", and the blank beside it goes
  // to the neighbouring part. In "see next - line" the dash is a word that normalises to nothing,
  // so "next" and "line" are not neighbours.
  const Case cases[] = {
      {U"Next line.", std::nullopt},
      {U"next line", std::nullopt},
      {U"  next line  ", std::nullopt},
      {U"Colon, next line.", S{U"Colon, ", U"next line.", U""}},
      {U"ezetimibe 10 mg daily. Next line", S{U"ezetimibe 10 mg daily. ", U"Next line", U""}},
      {U"next line the patient", S{U"", U"next line", U" the patient"}},
      {U"foo  next\tline   bar", S{U"foo ", U"next line", U" bar"}},
      {U"see N\u00c9XT Line", S{U"see ", U"N\u00c9XT Line", U""}},
      {U"see next - line", std::nullopt},
      {U"see next line item now", S{U"see ", U"next line item", U" now"}},
      // The first phrase in list order wins even when another occurs earlier.
      {U"next line then next section", S{U"next line then ", U"next section", U""}},
      {U"next line and next line again", S{U"", U"next line", U" and next line again"}},
      {U"", std::nullopt},
      {U" \t ", std::nullopt},
      {U"next", std::nullopt},
      {U"the patient is stable", std::nullopt},
      // A whitespace run that holds a line feed survives the cut.
      {U"daily.\nnext line", S{U"daily.\n", U"next line", U""}},
      {U"one\n\ntwo next line three", S{U"one\n\ntwo ", U"next line", U" three"}},
      {U"stable. \n next line\nthe patient", S{U"stable. \n ", U"next line", U"\nthe patient"}},
  };
  for (const Case& c : cases) {
    const auto got = split_raw_at_structural_command(c.raw, kPhrases);
    EXPECT_EQ(got, c.expected) << base::u32_to_utf8(c.raw);
  }
}

TEST(SplitRawAtStructuralCommand, PartsRebuildTheWordsJoinedBySingleBlanks) {
  const std::u32string raw = U"foo   bar\tnext  line baz   qux";
  const auto split = split_raw_at_structural_command(raw, kPhrases);
  ASSERT_TRUE(split.has_value());
  EXPECT_EQ(split->before + split->command + split->after, U"foo bar next line baz qux");
}

TEST(NormalizeCmdWord, FoldsLowersAndKeepsOnlyLettersAndDigits) {
  struct Case {
    std::u32string word;
    std::u32string expected;
  };
  const Case cases[] = {
      {U"N\u00c9XT", U"next"}, {U"line.", U"line"}, {U"-", U""}, {U"10mg,", U"10mg"}, {U"\u00e9l\u00e8ve", U"eleve"},
  };
  for (const Case& c : cases) EXPECT_EQ(normalize_cmd_word(c.word), c.expected);
}

// The buffer and the commit path as the isolation drives them.
struct RecordingHost final : StructuralCutHost {
  struct Commit {
    std::u32string text;
    BoundaryKind kind;
    bool command_produced;
    bool at_turn_end;
    bool operator==(const Commit&) const = default;
  };
  std::u32string raw;
  bool at_turn_end = false;
  bool command_produced = false;
  std::vector<Commit> commits;
  std::vector<std::string> calls;

  std::u32string pending_raw_text() const override { return raw; }
  bool pending_at_turn_end() const override { return at_turn_end; }
  // The part replaces the whole buffer and drops the turn end, so a piece committed after this is
  // recorded with at_turn_end false. Among these methods only seed_held_back can set it again.
  void prepare_split_commit(std::u32string_view part) override {
    calls.push_back("prepare");
    raw = part;
    at_turn_end = false;
  }
  void drain_pending_dispatch() override { calls.push_back("drain"); }
  // The call is logged before the blank check, so a blank commit shows in calls but not in commits
  // and leaves a mark standing. A commit with words uses the mark up.
  void dispatch_or_commit_direct(BoundaryKind kind) override {
    calls.push_back("commit");
    if (base::unicode::strip(raw).empty()) return;
    commits.push_back({raw, kind, command_produced, at_turn_end});
    raw.clear();
    at_turn_end = false;
    command_produced = false;
  }
  void seed_held_back(std::u32string_view text, bool ends_turn) override {
    calls.push_back("seed");
    if (base::unicode::strip(text).empty()) return;
    raw = text;
    at_turn_end = ends_turn;
  }
  void mark_command_produced() override {
    calls.push_back("mark");
    command_produced = true;
  }
};

TEST(StructuralCommandIsolator, CommitsTheSpeechBeforeThenTheCommandAndKeepsTheRest) {
  struct Case {
    std::u32string raw;
    bool at_turn_end;
    std::vector<RecordingHost::Commit> commits;
    std::u32string left;
    bool left_ends_turn;
  };
  constexpr auto H = BoundaryKind::HARD_PAUSE;
  // In the second case nothing precedes the phrase, so one commit is made instead of two. The turn
  // end goes with the speech left over: " the patient" holds it afterwards, while the committed
  // pieces carry false.
  const Case cases[] = {
      {U"Colon, next line.", false, {{U"Colon, ", H, false, false}, {U"next line.", H, true, false}}, U"", false},
      {U"next line the patient", true, {{U"next line", H, true, false}}, U" the patient", true},
      {U"daily. next line the patient", true,
       {{U"daily. ", H, false, false}, {U"next line", H, true, false}}, U" the patient", true},
      {U"daily.\nnext line", false, {{U"daily.\n", H, false, false}, {U"next line", H, true, false}}, U"", false},
  };
  for (const Case& c : cases) {
    RecordingHost host;
    host.raw = c.raw;
    host.at_turn_end = c.at_turn_end;
    StructuralCommandIsolator isolator;
    isolator.set_phrases({U"next line item", U"next line"});
    EXPECT_TRUE(isolator.isolate(host));
    EXPECT_EQ(host.commits, c.commits);
    EXPECT_EQ(host.raw, c.left);
    EXPECT_EQ(host.at_turn_end, c.left_ends_turn);
    EXPECT_FALSE(host.command_produced);
    EXPECT_EQ(isolator.structural_commands_isolated(), 1);
  }
}

TEST(StructuralCommandIsolator, DrainsBeforeEachCommitAndMarksOnlyTheCommand) {
  RecordingHost host;
  host.raw = U"Colon, next line. more";
  StructuralCommandIsolator isolator;
  isolator.set_phrases({U"next line"});
  base::log::Capture capture;
  ASSERT_TRUE(isolator.isolate(host));
  // The first three calls commit "Colon, ". The mark must come after that commit, or the host
  // would spend it on the speech, and before the command's own commit. The last seed puts " more"
  // back.
  const std::vector<std::string> calls = {"prepare", "drain", "commit", "seed", "prepare",
                                          "mark",    "drain", "commit", "seed"};
  EXPECT_EQ(host.calls, calls);
  // The speech is logged by length only, the command by its words. The lengths leave out the outer
  // blanks: "Colon, " has seven characters and is given as 6, " more" as 4.
  EXPECT_EQ(capture.messages("corvane.engine"),
            std::vector<std::string>{"Isolated structural command 'next line.' (before=\u20396 chars\u203a, after=\u20394 chars\u203a)"});
}

TEST(StructuralCommandIsolator, NothingToIsolateChangesNothingAndTheCountRunsOn) {
  StructuralCommandIsolator isolator;
  isolator.set_phrases({U"next line"});
  for (const std::u32string raw : {U"next line", U"", U"   ", U"line", U"the patient is stable"}) {
    RecordingHost host;
    host.raw = raw;
    EXPECT_FALSE(isolator.isolate(host));
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(host.raw, raw);
  }
  for (int i = 0; i < 3; ++i) {
    RecordingHost host;
    host.raw = U"stable. next line";
    EXPECT_TRUE(isolator.isolate(host));
  }
  // The same isolator refused the five texts above, so 3 also shows that a refusal adds nothing to
  // the count.
  EXPECT_EQ(isolator.structural_commands_isolated(), 3);
}

// The phrase test against every word normalised on its own and compared in
// turn, over seeded dictations with the registry's phrases dropped in:
// written in capitals, with accents, with marks glued on, split by line
// breaks, cut short, or given as the whole text.
bool phrase_in_normalised_words(std::u32string_view raw, const std::vector<std::u32string>& phrases) {
  auto words_of = [](std::u32string_view text) {
    std::vector<std::u32string> words;
    std::u32string word;
    for (const char32_t c : text) {
      if (!base::unicode::is_whitespace(c)) {
        word += c;
        continue;
      }
      // A run of blanks yields no word, but a word of marks alone is kept as an empty string,
      // which stops "next - line" from matching "next line".
      if (!word.empty()) words.push_back(normalize_cmd_word(word));
      word.clear();
    }
    if (!word.empty()) words.push_back(normalize_cmd_word(word));
    return words;
  };
  const std::vector<std::u32string> words = words_of(raw);
  for (const std::u32string& phrase : phrases) {
    const std::vector<std::u32string> target = words_of(phrase);
    // Adding on the left avoids subtracting the sizes, which would wrap around when the text has
    // fewer words than the phrase. An empty phrase matches nothing.
    for (std::size_t start = 0; !target.empty() && start + target.size() <= words.size(); ++start) {
      if (std::equal(target.begin(), target.end(), words.begin() + static_cast<std::ptrdiff_t>(start))) return true;
    }
  }
  return false;
}

TEST(HoldsStructuralPhrase, AgreesWithTheWordByWordSearch) {
  const std::vector<std::u32string> phrases = commands::CommandRegistry().get_pass_through_structural_phrases();
  ASSERT_FALSE(phrases.empty());
  // The comma, stop, dash and curly apostrophe vanish in normalising, so the phrase still matches.
  // The accented letters and "'s" add a letter: "next" becomes "nexte" or "nexts", which breaks
  // the phrase.
  const std::u32string_view dressings[] = {U"", U",", U".", U"-", U"\u00c9", U"\u00e9", U"'s", U"\u2019"};
  std::mt19937 rng(8);
  std::size_t held = 0;
  std::size_t checked = 0;
  for (const test::SeededDictation& d : test::seeded_dictations(31, 400)) {
    std::u32string raw = d.text;
    if (rng() % 3 != 0) {
      // One phrase dropped in at a word boundary, its words dressed.
      const std::u32string& phrase = phrases[rng() % phrases.size()];
      std::u32string dressed;
      for (const char32_t c : phrase) {
        if (c == U' ') {
          dressed += dressings[rng() % std::size(dressings)];
          dressed += rng() % 5 == 0 ? U"\n" : U" ";
        } else {
          const char32_t letter = c == U'e' && rng() % 5 == 0 ? U'\u00e9' : c;
          dressed += rng() % 4 == 0 ? base::unicode::to_upper(std::u32string(1, letter))[0] : letter;
        }
      }
      if (rng() % 6 == 0) dressed.pop_back();
      // The position may be the very end of the text; otherwise it moves on to the next blank, so
      // no word is torn apart. About one time in eight the phrase goes in without blanks of its
      // own and sticks to the word before, as in "stablenext line".
      std::size_t at = rng() % (raw.size() + 1);
      while (at < raw.size() && raw[at] != U' ') ++at;
      raw.insert(at, rng() % 8 == 0 ? dressed : U" " + dressed + U" ");
      if (rng() % 10 == 0) raw = dressed;
    }
    // A text that is the phrase alone counts as holding it here, though the split above refuses
    // such a text.
    const bool expected = phrase_in_normalised_words(raw, phrases);
    EXPECT_EQ(holds_structural_phrase(raw, phrases), expected) << base::u32_to_utf8(raw);
    held += expected ? 1 : 0;
    ++checked;
  }
  // Both answers are exercised.
  EXPECT_GT(held, checked / 4);
  EXPECT_LT(held, checked);
}

}  // namespace
}  // namespace corvane
