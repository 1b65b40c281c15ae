/*
 * Drives the commit boundary detector through scripted times and tables of texts to pin when
 * dictated text must wait and when it may go out. A mark can stamp the time at which a command,
 * unit or digit separator began, and a later query weighs that stamp, the shape of the text and
 * the configured hold length. The rig's manual clock lets both sides of a limit be checked to the
 * millisecond. The static normalisers, splitters and text checks need no detector, while the
 * predicates on word count and age follow the configuration that the rig shares with it.
 */
#include "corvane/intake/commit_boundary.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/json.h"
#include "base/utf.h"
#include "corvane/intake/boundary_vocabulary.h"
#include "corvane/tests/fakes/manual_clock.h"

namespace corvane {
namespace {

using base::Json;
using Words = std::set<std::string>;

TEST(CommitBoundaryNormalize, FirstWordsAreTrimmedLowerCasedTexts) {
  struct Case {
    const char* json;
    Words expected;
  };
  // Entries that are not strings, or are blank after trimming, are dropped one by one without
  // rejecting the list, and " Insert " merges with "insert". A value that is no array yields an
  // empty set. Lower-casing reaches beyond ASCII, as the accented capital shows.
  const Case cases[] = {
      {R"([" Insert ", "", "insert", null, "GO", 3, "  "])", {"go", "insert"}},
      {R"([" Select ", "", "  ", 7, "go to"])", {"go to", "select"}},
      {R"(["\u00c9cris"])", {"\u00e9cris"}},
      {R"("insert")", {}},
      {R"({"a": "insert"})", {}},
      {"null", {}},
      {"[]", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CommitBoundaryDetector::normalize_command_first_words(Json::parse(c.json)), c.expected)
        << c.json;
  }
}

TEST(CommitBoundaryNormalize, StarterPhrasesKeepOnlyMultiWordPhrases) {
  struct Case {
    const char* json;
    Words expected;
  };
  // Runs of white space, tab and no-break space included, shrink to one space before words are
  // counted, so "word " is still a single word and is dropped, while "  Go   To " and "go to"
  // become one entry.
  const Case cases[] = {
      {R"(["Insert  Normal", "single", 5, " new\tparagraph ", "a\u00a0b"])",
       {"a b", "insert normal", "new paragraph"}},
      {R"(["  ", "word "])", {}},
      {R"(["Insert Normal", "insert normal"])", {"insert normal"}},
      {R"("insert normal")", {}},
      {R"(["  Go   To ", "select", 7, "go to"])", {"go to"}},
      {R"({"go to": 1})", {}},
      {"null", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CommitBoundaryDetector::normalize_command_starter_phrases(Json::parse(c.json)), c.expected)
        << c.json;
  }
}


// ---- Holds on the manual clock ----------------------------------------------

enum class Hold { any, command, unit, digit_slash };

// One step of a timeline: at `t` ms after the start, either the three
// markers run over `text`, or a hold is asked for `text`, or every hold is
// reset.
struct Step {
  // The fields hold and holds matter just to a query. A mark or reset leaves them at their
  // defaults, and a reset ignores the text too.
  enum Kind { mark, query, reset } kind;
  std::int64_t t;
  const char* text;
  Hold hold = Hold::any;
  bool holds = false;
};

Step mark_at(std::int64_t t, const char* text) { return {Step::mark, t, text}; }
// With the default Hold::any one active hold is enough here, whereas free_at then claims that no
// kind of hold is active.
Step holds_at(std::int64_t t, const char* text, Hold hold = Hold::any) { return {Step::query, t, text, hold, true}; }
Step free_at(std::int64_t t, const char* text, Hold hold = Hold::any) { return {Step::query, t, text, hold, false}; }
Step reset_at(std::int64_t t) { return {Step::reset, t, ""}; }

struct Timeline {
  const char* name;
  std::vector<std::string> command_phrases;
  std::set<std::string> first_words;
  std::set<std::string> starter_phrases;
  std::vector<Step> steps;
};

struct DetectorRig {
  explicit DetectorRig(std::vector<std::string> phrases = {})
      : config(std::make_shared<BoundaryConfig>()),
        detector(config, std::make_shared<commands::CommandPrefixMatcher>(std::move(phrases)),
                 std::make_shared<const commands::UnitPhraseMatcher>(unit_table_phrases()), clock.fn()) {}

  // The clock and the configuration must precede the detector, whose initialiser uses both.
  test::ManualClock clock;
  // Kept so that a test can change a limit after the detector is built, as both point to the same
  // object.
  std::shared_ptr<BoundaryConfig> config;
  CommitBoundaryDetector detector;
};

// Naming one kind keeps the other holds out of the answer, and with an empty text it exposes a
// single stamp. Hold::any leaves the switch and asks for all kinds together.
bool asked(const CommitBoundaryDetector& d, Hold hold, std::u32string_view text) {
  switch (hold) {
    case Hold::command: return d.is_command_hold_active_for(text);
    case Hold::unit: return d.is_unit_hold_active_for(text);
    case Hold::digit_slash: return d.is_digit_slash_hold_active(text);
    case Hold::any: break;
  }
  return d.is_any_hold_active_for(text);
}

TEST(CommitBoundaryHolds, Timelines) {
  const std::vector<std::string> new_paragraph = {"new paragraph"};
  const std::vector<std::string> go_to = {"go to", "go to end", "go to end of line"};
  // A hold is over at exactly its length after the stamp: with the command hold of 900 ms, a mark
  // at 500 still holds at 1399 and is free at 1400. The other defaults seen here are 1800 for
  // starter phrases and 800 for units and digit separators. A command prefix, unit prefix or
  // trailing separator with no stamp holds however late it is asked, since the limit has nothing
  // to count from. An empty text has no shape, so it shows the stamp alone.
  const Timeline timelines[] = {
      {"a command prefix holds for the command hold after its last mark", new_paragraph, {}, {},
       {mark_at(0, "assessment complete new"), holds_at(899, "assessment complete new"),
        free_at(900, "assessment complete new")}},
      {"a further matching token restarts the window", new_paragraph, {}, {},
       {mark_at(0, "assessment complete new"), mark_at(500, "assessment complete new"),
        holds_at(1399, "assessment complete new"), free_at(1400, "assessment complete new")}},
      {"a prefix never marked holds on its shape", new_paragraph, {}, {},
       {holds_at(100000, "assessment complete new")}},
      {"a prefix marked and reset holds on its shape", new_paragraph, {}, {},
       {mark_at(0, "assessment complete new"), reset_at(10), holds_at(100000, "assessment complete new")}},
      {"a complete command does not hold", new_paragraph, {}, {},
       {mark_at(0, "new paragraph"), free_at(1, "new paragraph", Hold::command)}},
      {"a starter phrase holds for the starter hold", go_to, {}, {"go to"},
       {mark_at(0, "go to"), holds_at(1799, "go to"), free_at(1800, "go to")}},
      {"a starter phrase with recogniser punctuation", go_to, {}, {"go to"},
       {mark_at(0, "Go. To."), holds_at(1799, "Go. To."), free_at(1800, "Go. To.")}},
      {"next number holds for the command hold", {}, {}, {},
       {mark_at(0, "next number"), holds_at(899, "next number"), free_at(900, "next number")}},
      {"next number with punctuation holds unmarked", {}, {}, {}, {holds_at(5000, "Next, number.")}},
      {"next numbers is prose", {}, {}, {}, {mark_at(0, "next numbers"), free_at(1, "next numbers")}},
      {"a fresh detector holds nothing else", {}, {}, {},
       {free_at(0, "new paragraph"), free_at(0, "go to"), free_at(0, ""), free_at(0, "select")}},
      {"a first word starts the timer", new_paragraph, {"select"}, {},
       {mark_at(0, "please select"), holds_at(899, "please select"), free_at(900, "please select")}},
      {"the argument of a first word keeps the timer", new_paragraph, {"select"}, {},
       {mark_at(0, "please select"), mark_at(300, "please select hey"), holds_at(899, "please select hey"),
        free_at(900, "please select hey")}},
      {"no first words, no timer", new_paragraph, {}, {}, {mark_at(0, "please select"), free_at(1, "please select")}},
      {"an empty text follows each stamp", new_paragraph, {"select"}, {},
       {mark_at(0, "please select"), holds_at(899, "", Hold::command), free_at(900, "", Hold::command),
        mark_at(1000, "120 mm"), holds_at(1799, "", Hold::unit), free_at(1800, "", Hold::unit),
        mark_at(2000, "170 over"), holds_at(2799, "", Hold::digit_slash), free_at(2800, "", Hold::digit_slash)}},
      {"a unit prefix holds for the unit hold", {}, {}, {},
       {mark_at(0, "120 mm"), holds_at(799, "120 mm"), free_at(800, "120 mm")}},
      {"degrees begins degrees fahrenheit", {}, {}, {}, {holds_at(100000, "98 degrees", Hold::unit)}},
      {"a complete unit clears the unit stamp", {}, {}, {},
       {mark_at(0, "120 mm"), mark_at(100, "120 mm hg"), free_at(200, "120 mm hg"), free_at(200, "", Hold::unit)}},
      {"a separator after a digit holds without limit", {}, {}, {},
       {holds_at(100000, "170 over"), holds_at(100000, "24/"), holds_at(100000, "24 SLASH ")}},
      {"digits after the separator do not restamp", {}, {}, {},
       {mark_at(0, "170 over"), mark_at(500, "170 over 9"), holds_at(799, "170 over 9"),
        free_at(800, "170 over 9")}},
      {"a word after the ratio clears the stamp", {}, {}, {},
       {mark_at(0, "170 over"), mark_at(100, "170 over 90 mg"), free_at(101, "170 over 90 mg")}},
      {"prose trailing off on over is held one token", {}, {}, {},
       {mark_at(0, "in 2019 over"), holds_at(10, "in 2019 over"), mark_at(20, "in 2019 over the"),
        free_at(21, "in 2019 over the")}},
      {"a whole ratio in one token never stamps", {}, {}, {}, {mark_at(0, "1/2"), free_at(1, "1/2")}},
      {"whitespace runs inside a ratio", {}, {}, {},
       {holds_at(100000, "170 \t   Over  "), mark_at(0, "170   over"), mark_at(10, "170   over  \n 9 "),
        holds_at(799, "170   over  \n 9 "), free_at(800, "170   over  \n 9 ")}},
      {"next number at the end only", {}, {}, {},
       {holds_at(0, "the next  number!!"), free_at(0, "nextnumber"), free_at(0, "the next number two"),
        free_at(0, "annex number")}},
      {"first words with an apostrophe or a hyphen", {}, {"don't", "follow-up"}, {},
       {mark_at(0, "I don't"), holds_at(899, ""), reset_at(900), mark_at(900, "see follow-up,"),
        holds_at(1799, ""), reset_at(1800), mark_at(1800, "see follow-up2"), free_at(1801, "")}},
  };
  for (const Timeline& timeline : timelines) {
    // A new detector per timeline keeps stamps and vocabulary out of the next row.
    DetectorRig rig(timeline.command_phrases);
    rig.detector.set_command_first_words(timeline.first_words);
    rig.detector.seed_command_starter_phrases(timeline.starter_phrases);
    // Step times are offsets from this reading, so the timelines need not know where the manual
    // clock starts.
    const std::int64_t start = rig.clock.now_ms;
    for (const Step& step : timeline.steps) {
      // Set outright instead of advanced, so time may also run backwards between steps. The
      // timeline on white space in a ratio needs this: it asks at 100000 with no stamp, then
      // returns to 0 to mark.
      rig.clock.now_ms = start + step.t;
      const std::u32string text = base::utf8_to_u32(step.text);
      switch (step.kind) {
        case Step::mark:
          // Each mark step runs all the markers, because marking can also clear: "120 mm hg" after
          // "120 mm" removes the unit stamp, and "170 over 90 mg" the separator stamp.
          rig.detector.maybe_mark_command_starter(text);
          rig.detector.maybe_mark_unit_starter(text);
          rig.detector.maybe_mark_digit_slash(text);
          break;
        // A reset drops the stamps but keeps the vocabulary, so a command prefix can hold again on
        // its shape afterwards.
        case Step::reset: rig.detector.reset_all_holds(); break;
        case Step::query:
          EXPECT_EQ(asked(rig.detector, step.hold, text), step.holds)
              << timeline.name << ": '" << step.text << "' at +" << step.t;
          break;
      }
    }
  }
}

TEST(CommitBoundaryHolds, StarterPhrasesAndCompleteCommands) {
  DetectorRig rig({"go to", "go to end", "new paragraph"});
  CommitBoundaryDetector& d = rig.detector;
  d.seed_command_starter_phrases({"go to"});
  // Case, final punctuation and words in front do not hide the phrase, but it must start at a word
  // boundary and end the text, so "forgo to" and "go to end" fail below.
  for (const char* text : {"go to", "Go to.", "please go to"}) {
    EXPECT_TRUE(d.ends_with_command_starter_phrase(base::utf8_to_u32(text))) << text;
  }
  EXPECT_FALSE(d.ends_with_command_starter_phrase(U"go to end"));
  EXPECT_FALSE(d.ends_with_command_starter_phrase(U"forgo to"));
  EXPECT_FALSE(d.matches_complete_command(U"go to"));  // the matcher alone calls it complete
  EXPECT_TRUE(d.command_prefix_matcher().matches_full(U"go to"));
  EXPECT_TRUE(d.matches_complete_command(U"go to end"));
  EXPECT_TRUE(d.matches_complete_command(U"new paragraph"));

  // The app's push wins over seeding for good, also when it is empty.
  d.set_command_starter_phrases({});
  d.seed_command_starter_phrases({"go to"});
  EXPECT_TRUE(d.command_starter_phrases().empty());
  EXPECT_FALSE(d.ends_with_command_starter_phrase(U"go to"));
  // With no starter phrase left to veto it, the matcher's full match counts again.
  EXPECT_TRUE(d.matches_complete_command(U"go to"));
}

TEST(CommitBoundaryHolds, RefusedListContinuationIsNoCompleteCommand) {
  struct Case {
    const char* text;
    bool gate_installed;
    bool gate_answer;
    bool complete;
  };
  // A refusal turns a full match into no command, while the same text is complete when no gate is
  // installed. The row with "next-item" shows that the hyphenated form falls under the gated
  // phrase "next item" too.
  const Case cases[] = {
      {"the next item", true, false, false}, {"the next-item", true, false, false},
      {"the next item", true, true, true},   {"the next item", false, false, true},
      {"new paragraph", true, false, true},
  };
  for (const Case& c : cases) {
    DetectorRig rig({"next item", "new paragraph"});
    int calls = 0;
    if (c.gate_installed) {
      // The gate borrows calls and c by reference, so it must not be asked after this iteration.
      rig.detector.configure_list_continuation_gate({U"next item"}, [&] {
        ++calls;
        return c.gate_answer;
      });
    }
    EXPECT_EQ(rig.detector.matches_complete_command(base::utf8_to_u32(c.text)), c.complete) << c.text;
    // The gate is asked only about a gated continuation at the tail.
    const bool gated_tail = std::string_view(c.text).ends_with("item");
    EXPECT_EQ(calls, c.gate_installed && gated_tail ? 1 : 0) << c.text;
  }
  // With no gated phrases the gate is never asked.
  DetectorRig rig({"next item"});
  int calls = 0;
  // This gate would refuse, so the true result below also shows that its answer was not used.
  rig.detector.configure_list_continuation_gate({}, [&] {
    ++calls;
    return false;
  });
  EXPECT_TRUE(rig.detector.matches_complete_command(U"next item"));
  EXPECT_EQ(calls, 0);
}

TEST(CommitBoundaryDetector, SharesItsConfigurationAndDefaultsItsUnitMatcher) {
  auto config = std::make_shared<BoundaryConfig>();
  auto matcher = std::make_shared<commands::CommandPrefixMatcher>();
  // With no unit matcher passed in, a unit prefix such as "120 mm" is neither matched nor held.
  CommitBoundaryDetector detector(config, matcher);
  EXPECT_FALSE(detector.unit_phrase_matcher().matches_prefix(U"120 mm"));
  EXPECT_FALSE(detector.is_unit_hold_active_for(U"120 mm"));
  // The setter writes through to the shared configuration, and a change made there reaches the
  // getter, so the hold length is no private copy.
  detector.set_command_hold_ms(1300);
  EXPECT_EQ(config->command_hold_ms, 1300);
  EXPECT_EQ(detector.config().command_hold_ms, 1300);
  config->command_hold_ms = 700;
  EXPECT_EQ(detector.command_hold_ms(), 700);
  // Compares addresses: the detector must hand back the caller's own matcher, not a copy of it.
  EXPECT_EQ(&detector.command_prefix_matcher(), matcher.get());
}

TEST(CommitBoundaryHolds, StampsAreMonotonic) {
  // A hold lasts its duration on the monotonic clock, whatever the wall
  // clock does meanwhile: a stamp never stays fresh past the hold.
  DetectorRig rig({"new paragraph"});
  // "please select" is no prefix of "new paragraph", so the hold rests on the stamp alone and must
  // end with it.
  rig.detector.set_command_first_words({"select"});
  rig.detector.maybe_mark_command_starter(U"please select");
  rig.clock.advance(900);
  EXPECT_FALSE(rig.detector.is_command_hold_active_for(U"please select"));
}

// ---- Splits and predicates --------------------------------------------------

TEST(CommitBoundarySplits, BracketsAndFragments) {
  // The expected values follow totals and not pairing: "(see [note)" has two openers and one
  // closer and is open, while "(see note]" and ")(" balance one against one.
  const std::pair<const char*, bool> brackets[] = {
      {"(see note", true}, {"(see [note)", true}, {"(see note]", false}, {")(", false}, {"", false},
  };
  for (const auto& [text, open] : brackets) {
    EXPECT_EQ(CommitBoundaryDetector::has_unclosed_brackets(base::utf8_to_u32(text)), open) << text;
  }
  // Closing punctuation, a closing bracket or blank text does not defer. A lone digit at the end
  // does, as in "page 3", while the 12 in "dose 12" does not. White space at the end is ignored,
  // so "stable" before a line break is still a fragment.
  const std::pair<const char*, bool> fragments[] = {
      {"The patient is stable", true}, {"The patient is stable.", false}, {"stable,", false},
      {"note (see above)", false},     {"dose 12", false},                {" ", false},
      {"", false},                     {"page 3", true},                  {"3", true},
      {"values (2", true},             {"pre-op", true},                  {"list [a]", false},
      {"stable  \n", true},
  };
  for (const auto& [text, defer] : fragments) {
    EXPECT_EQ(CommitBoundaryDetector::should_defer_dispatch_for_fragment(base::utf8_to_u32(text)), defer) << text;
  }
}

TEST(CommitBoundarySplits, WordBoundaryAndPunctuationSplits) {
  struct Case {
    const char* text;
    const char* head;
    const char* rest;
  };
  // The last word moves to the rest, since it may still grow, as "press" can into "pressure".
  // Nothing moves when the text ends in white space or a full stop, or when the split would leave
  // a blank head, as in " word".
  const Case word_cases[] = {
      {"blood press", "blood ", "press"},
      {"the patient has hyperten", "the patient has ", "hyperten"},
      {"dose was 3.5", "dose was ", "3.5"},
      {"blood pressure ", "blood pressure ", ""},
      {"pressure.", "pressure.", ""},
      {"hypertension", "hypertension", ""},
      {" word", " word", ""},
      {"   ", "   ", ""},
  };
  for (const Case& c : word_cases) {
    const auto [head, rest] = CommitBoundaryDetector::split_at_word_boundary(base::utf8_to_u32(c.text));
    EXPECT_EQ(base::u32_to_utf8(head), c.head) << c.text;
    EXPECT_EQ(base::u32_to_utf8(rest), c.rest) << c.text;
  }
  // A text that ends in a mark stays whole, and white space after the final word is dropped, so
  // head and rest need not add up to the input. A decimal point never splits here, nor does a
  // comma before a number or a range: "range 4, to 4.5 mg" stays whole, yet "counts 4, until 5"
  // splits because "until" makes no range. The semicolon in "Stable; 12.5 today" does split.
  const Case punct_cases[] = {
      {"The patient is stable. Blood pressure", "The patient is stable.", " Blood pressure"},
      {"Hello, world ", "Hello,", " world"},
      {"Hello, world.", "Hello, world.", ""},
      {". Then more", ". Then more", ""},
      {"weight 4.7 kg", "weight 4.7 kg", ""},
      {"range 4, to 4.5 mg", "range 4, to 4.5 mg", ""},
      {"values 4, \u2013 6 today", "values 4, \u2013 6 today", ""},
      {"Stable; 12.5 today", "Stable;", " 12.5 today"},
      {"Stable, 12.5 today", "Stable, 12.5 today", ""},
      {"4. to 5 mg", "4.", " to 5 mg"},
      {"counts 4, until 5", "counts 4,", " until 5"},
      {"Dr. Smith said", "Dr.", " Smith said"},
      {"", "", ""},
  };
  for (const Case& c : punct_cases) {
    const auto [head, rest] = CommitBoundaryDetector::split_at_last_punctuation(base::utf8_to_u32(c.text));
    EXPECT_EQ(base::u32_to_utf8(head), c.head) << c.text;
    EXPECT_EQ(base::u32_to_utf8(rest), c.rest) << c.text;
  }
}

TEST(CommitBoundaryPredicates, SoftPunctuationSentenceEndAndWordCount) {
  DetectorRig rig;
  const CommitBoundaryDetector& d = rig.detector;
  struct Soft {
    const char* formatted;
    std::int64_t words;
    bool speaking;
    const char* raw;
    bool eligible;
  };
  // The caller counts the words, so the number need not fit the text, as the row with an empty
  // text and four words shows. Speech raises the bar: four words pass in silence but fail while
  // speaking, where seven pass. The last row carries an open ratio in both forms, "170/" and "170
  // over", and is refused.
  const Soft soft[] = {
      {"The patient is stable,", 4, false, "", true},
      {"The patient is stable,", 4, true, "", false},
      {"The patient is stable today and resting,", 7, true, "", true},
      {"BP 120,", 2, false, "", false},
      {"BP 120, today;", 3, false, "", true},
      {"(see note,", 3, false, "", false},
      {"The patient is stable.", 4, false, "", false},
      {"stable,", 1, false, "", false},
      {"", 4, false, "", false},
      {"The pressure was 170/,", 4, false, "the pressure was 170 over", false},
  };
  for (const Soft& c : soft) {
    EXPECT_EQ(d.is_soft_punct_eligible(base::utf8_to_u32(c.formatted), c.words, c.speaking, base::utf8_to_u32(c.raw)),
              c.eligible)
        << c.formatted << " speaking=" << c.speaking;
  }

  struct Stream {
    const char* text;
    std::int64_t words;
    bool commit;
  };
  // Plain text commits at five words, and three are enough once it holds a comma or line break. A
  // final "and" refuses six words but not seven, whatever its case and the space after it, while
  // "band" is an ordinary word. An open "170 over" or a blank text is refused although the count
  // is reached.
  const Stream stream[] = {
      {"the patient reports pain", 4, false},
      {"the patient reports chest pain", 5, true},
      {"patient has fever cough chills and", 6, false},
      {"patient has fever cough chills sweats and", 7, true},
      {"stable, no pain", 3, true},
      {"no pain", 2, false},
      {"no, pain", 2, false},
      {"new\nline here", 3, true},
      {"blood pressure is 170 over", 5, false},
      {"patient has fever cough band", 5, true},
      {"patient has fever cough chills AND ", 6, false},
      {"   ", 5, false},
  };
  for (const Stream& c : stream) {
    EXPECT_EQ(d.can_stream_commit_on_word_count(c.words, base::utf8_to_u32(c.text)), c.commit) << c.text;
  }

  // Both minima are inclusive: six words at 850 ms pass, but five words or 849 ms do not. The
  // fourth text meets both and is still refused, as it ends no sentence and stops on an open "170
  // over".
  EXPECT_TRUE(d.can_dispatch_sentence_end_during_speech(6, 850, U"The patient is stable today now."));
  EXPECT_FALSE(d.can_dispatch_sentence_end_during_speech(5, 850, U"The patient is stable now."));
  EXPECT_FALSE(d.can_dispatch_sentence_end_during_speech(6, 849, U"The patient is stable today now."));
  EXPECT_FALSE(d.can_dispatch_sentence_end_during_speech(6, 850, U"The blood pressure was 170 over"));
  // The limits are lowered after the detector was built and still take effect, so they are read
  // from the shared configuration at the call. With both at zero, even a count and age of zero
  // pass.
  rig.config->sentence_end_min_words = 0;
  rig.config->sentence_end_min_age_ms = 0;
  EXPECT_TRUE(d.can_dispatch_sentence_end_during_speech(0, 0, U"Yes."));
}

}  // namespace
}  // namespace corvane
