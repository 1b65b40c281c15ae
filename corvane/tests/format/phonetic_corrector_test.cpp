/*
 * Checks the phonetic corrector through an index that the test owns and can read directly. Pushed
 * terms become lower-cased keys, one stored spelling per key, and buckets keyed by sound code; the
 * dictionary tests compare those maps, using a fake encoder whose codes can be worked out by hand.
 * The pass tests use the real encoder: the build-time pass holds its corrections as pending until
 * flush_commit_outcomes moves them into the statistics, while the post-spellcheck pass counts its
 * own at once. The remaining tests cover the edit-distance gate, the memo of evaluated words, the
 * statistics record by itself, and three threads sharing one corrector.
 */
#include "corvane/format/phonetic_corrector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <memory>
#include <thread>

#include "base/json.h"
#include "base/log.h"
#include "base/utf.h"
#include "corvane/format/phonetic.h"

namespace corvane {
namespace {

using Buckets = std::map<std::string, std::vector<std::string>>;

// A stand-in for Double Metaphone: the word's letters upper-cased with vowels
// dropped as the primary code, and its first letter as the alternate code
// for words longer than three letters. Case-blind, like the real encoder.
std::pair<std::string, std::string> fake_codes(std::string_view word) {
  std::string primary;
  for (char c : word) {
    // The cast to unsigned char matters for terms with UTF-8 bytes: where char is signed such a
    // byte is negative, and passing that to toupper or isalpha is undefined.
    const char up = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (std::isalpha(static_cast<unsigned char>(up)) && std::string_view("AEIOU").find(up) == std::string_view::npos) {
      primary.push_back(up);
    }
  }
  std::string alternate;
  // "Samar" gives SMR and S, so it lands in two buckets. "Ace" has only three letters and gives C
  // with an empty alternate, and an empty code opens no bucket, as the multi-word test below
  // shows.
  if (word.size() > 3) alternate = std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(word[0]))));
  return {primary, alternate};
}

class PhoneticCorrectorTest : public ::testing::Test {
 protected:
  std::vector<std::string> lines() const { return logs.messages("corvane.phonetic"); }

  // The corrector works on this very object, which is how the tests can inspect its maps after a
  // push. It has to stay declared before the corrector: members are built in order and destroyed
  // in reverse, so the index outlives its user.
  PhoneticIndex index;
  PhoneticCorrector corrector{index, fake_codes};
  base::log::Capture logs;
};

TEST_F(PhoneticCorrectorTest, OneTermIsStoredTrimmedAndFiledUnderItsCodes) {
  corrector.replace_terms({"  Samar "});
  EXPECT_EQ(index.valid_terms, std::set<std::string>{"samar"});
  EXPECT_EQ(index.personal_terms, std::set<std::string>{"samar"});
  EXPECT_EQ(index.canonical_forms, (std::map<std::string, std::string>{{"samar", "Samar"}}));
  // Keys are lower-cased, but buckets hold the stored spelling, so a change of casing has to reach
  // the buckets as well as canonical_forms. The two buckets here are the codes=2 of the log line.
  EXPECT_EQ(index.metaphone_to_terms, (Buckets{{"SMR", {"Samar"}}, {"S", {"Samar"}}}));
  EXPECT_EQ(index.term_count, 1);
  EXPECT_EQ(corrector.stats().terms_received, 1);
  EXPECT_EQ(corrector.stats().terms_unique, 1);
  EXPECT_EQ(lines(), std::vector<std::string>{
                         "Added 1 personal dictionary terms to phonetic index (total=1, received=1, codes=2)"});
}

TEST_F(PhoneticCorrectorTest, ANewCasingRecasesTheTermInPlace) {
  corrector.replace_terms({"Samar", "Sumo"});
  logs.clear();
  // Both spellings fold to the key samar, so this is a recasing and not a removal plus an
  // addition. The S bucket shows the difference: SAMAR keeps its place ahead of Sumo.
  // terms_received adds up over pushes, 2 + 2 = 4, while term_count stays at 2.
  corrector.replace_terms({"SAMAR", "Sumo"});
  EXPECT_EQ(index.canonical_forms["samar"], "SAMAR");
  EXPECT_EQ(index.metaphone_to_terms, (Buckets{{"SMR", {"SAMAR"}}, {"S", {"SAMAR", "Sumo"}}, {"SM", {"Sumo"}}}));
  EXPECT_EQ(index.term_count, 2);
  EXPECT_EQ(corrector.stats().terms_received, 4);
  EXPECT_EQ(lines(), std::vector<std::string>{"Refreshed casing for 1 personal terms in phonetic index"});
}

TEST_F(PhoneticCorrectorTest, AnEmptyPushRemovesEveryTerm) {
  corrector.replace_terms({"Samar"});
  logs.clear();
  // A push is the complete new dictionary, so an empty one is a valid request to forget
  // everything. Buckets left without terms are erased too, otherwise metaphone_to_terms would
  // still hold empty entries here.
  corrector.replace_terms({});
  EXPECT_TRUE(index.valid_terms.empty());
  EXPECT_TRUE(index.personal_terms.empty());
  EXPECT_TRUE(index.canonical_forms.empty());
  EXPECT_TRUE(index.metaphone_to_terms.empty());
  EXPECT_EQ(index.term_count, 0);
  EXPECT_EQ(corrector.stats().terms_unique, 0);
  EXPECT_EQ(lines(), std::vector<std::string>{"Removed 1 stale personal terms from phonetic index (total=0)"});
}

TEST_F(PhoneticCorrectorTest, TermsThatCannotBePronouncedAreMatchedOnlyExactly) {
  corrector.replace_terms({" Lp(a) ", "T&A", "A/P", "O'Brien-Smith", "it\u2019s fine"});
  EXPECT_EQ(index.canonical_forms["lp(a)"], "Lp(a)");
  EXPECT_EQ(index.term_count, 5);
  // All five terms are stored, but those with &, / or parentheses must not appear in any bucket.
  // The apostrophes, straight or curly, and the hyphen do not bar a term from being filed by
  // sound.
  for (const auto& [code, bucket] : index.metaphone_to_terms) {
    for (const auto& term : bucket) {
      EXPECT_TRUE(term == "O'Brien-Smith" || term == "it\u2019s fine") << code << " " << term;
    }
  }
  // The snapshot splits terms at blanks and returns the lower-cased words in sorted order, so five
  // terms yield six words. Terms kept out of the buckets are still part of it.
  EXPECT_EQ(corrector.snapshot_personal_term_words(),
            (std::vector<std::string>{"a/p", "fine", "it\u2019s", "lp(a)", "o'brien-smith", "t&a"}));
}

TEST_F(PhoneticCorrectorTest, PhoneticTargets) {
  const std::set<std::string> excluded = {"copd"};
  struct Case {
    const char* term;
    bool target;
  };
  // The excluded set holds lower-cased keys, so "COPD" is refused through "copd". A plain space
  // between words is accepted, but a tab or a no-break space is not; digits, hyphens, apostrophes
  // and the non-ASCII letter in "Ünal" pass, a full stop does not.
  const Case cases[] = {
      {"Samar", true},       {"COPD", false},     {"T&A", false},   {"Lp(a)", false},
      {"ACE inhibitor", true}, {"a\tb", false},   {"a\u00a0b", false}, {"O'Neil", true},
      {"x-ray 2", true},     {"Ünal", true},      {"e.g", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PhoneticCorrector::is_phonetic_target(c.term, excluded), c.target) << c.term;
  }
}

TEST_F(PhoneticCorrectorTest, ATermNewlyExcludedLeavesTheBucketsOnly) {
  corrector.replace_terms({"Copd"});
  ASSERT_FALSE(index.metaphone_to_terms.empty());
  logs.clear();
  // The second argument lists keys to keep out of sound matching. The term itself remains in the
  // dictionary with its spelling, so exact matching is unaffected; only its bucket entries go, and
  // the emptied buckets with them.
  corrector.replace_terms({"Copd"}, {"copd"});
  EXPECT_TRUE(index.metaphone_to_terms.empty());
  EXPECT_EQ(index.canonical_forms["copd"], "Copd");
  EXPECT_EQ(lines(), std::vector<std::string>{"Excluded 1 acronym-like personal terms from phonetic matching"});

  // Demotion only removes: without the mark it does not come back ...
  corrector.replace_terms({"Copd"});
  EXPECT_TRUE(index.metaphone_to_terms.empty());
  // ... until a push without it and one with it.
  corrector.replace_terms({});
  corrector.replace_terms({"Copd"});
  EXPECT_FALSE(index.metaphone_to_terms.empty());
}

TEST_F(PhoneticCorrectorTest, ANonTargetInNoBucketIsNotCountedAsDemoted) {
  corrector.replace_terms({"T&A"});
  logs.clear();
  // T&A was never filed under a code, so marking it as excluded takes nothing out of the buckets.
  // The log line counts actual removals, hence no line at all.
  corrector.replace_terms({"T&A"}, {"t&a"});
  EXPECT_TRUE(lines().empty());
}

TEST_F(PhoneticCorrectorTest, SharedBucketsKeepPushOrderAndEmptyOnesGo) {
  // Both terms reduce to SMR. The order inside a bucket has consequences: when two candidates are
  // equally close, the sound-alike pass takes the earlier entry.
  corrector.replace_terms({"Samar", "Somar"});
  EXPECT_EQ(index.metaphone_to_terms["SMR"], (std::vector<std::string>{"Samar", "Somar"}));
  corrector.replace_terms({"Somar"});
  EXPECT_EQ(index.metaphone_to_terms["SMR"], std::vector<std::string>{"Somar"});
  corrector.replace_terms({});
  EXPECT_FALSE(index.metaphone_to_terms.contains("SMR"));
}

TEST_F(PhoneticCorrectorTest, TwoSpellingsOfANewKeyStoreTheFirstThenWalkInOrder) {
  corrector.replace_terms({"Samar", "SAMAR"});
  EXPECT_EQ(index.canonical_forms["samar"], "Samar");
  EXPECT_EQ(index.term_count, 1);
  logs.clear();
  // The same push gives another result the second time. At first the key is new and the first
  // spelling, Samar, is stored; now the key is known, so the spellings are walked in order: Samar
  // changes nothing, then SAMAR recases it. The last spelling wins, with one refresh counted.
  corrector.replace_terms({"Samar", "SAMAR"});
  EXPECT_EQ(index.canonical_forms["samar"], "SAMAR");
  EXPECT_EQ(lines(), std::vector<std::string>{"Refreshed casing for 1 personal terms in phonetic index"});
}

TEST_F(PhoneticCorrectorTest, MultiWordTermsAreOneKeyFiledUnderEveryWord) {
  corrector.replace_terms({"Ace Inhibitor", "", "   "});
  EXPECT_EQ(index.term_count, 1);
  EXPECT_EQ(corrector.stats().terms_received, 1);
  EXPECT_EQ(index.metaphone_to_terms,
            (Buckets{{"C", {"Ace Inhibitor"}}, {"NHBTR", {"Ace Inhibitor"}}, {"I", {"Ace Inhibitor"}}}));
  EXPECT_EQ(corrector.snapshot_personal_term_words(), (std::vector<std::string>{"ace", "inhibitor"}));
}

TEST_F(PhoneticCorrectorTest, WithoutAnEncoderTermsAreStillMatchedExactly) {
  PhoneticIndex plain_index;
  PhoneticCorrector plain(plain_index);
  plain.replace_terms({"Samar"});
  EXPECT_EQ(plain_index.term_count, 1);
  EXPECT_TRUE(plain_index.metaphone_to_terms.empty());
  EXPECT_EQ(plain.snapshot_personal_term_words(), std::vector<std::string>{"samar"});
}

TEST_F(PhoneticCorrectorTest, AddTermsKeepsAKnownKeyAsItIs) {
  corrector.add_terms({"Samar"});
  // Unlike replace_terms, add_terms leaves a known key untouched: neither the new casing nor the
  // exclusion mark takes effect, so the bucket entries survive. The term still counts as received,
  // which makes 2 for one stored key.
  corrector.add_terms({"SAMAR"}, {"samar"});
  EXPECT_EQ(index.canonical_forms["samar"], "Samar");
  EXPECT_EQ(index.term_count, 1);
  EXPECT_EQ(corrector.stats().terms_received, 2);
  EXPECT_FALSE(index.metaphone_to_terms.empty());
}

// The passes, with the real encoder: sound-alike candidates come only through
// shared Double Metaphone codes.
class PhoneticPassTest : public ::testing::Test {
 protected:
  // The default argument gives the fixture the default constructor that TEST_F needs, with
  // sound-alike matching off. FuzzyPassTest passes true to run the same setup with it on.
  explicit PhoneticPassTest(bool fuzzy = false) : corrector(index, double_metaphone_encoder(), 0.6, fuzzy) {}

  std::u32string build(std::u32string_view text) { return corrector.correct_text_personal_only(text).first; }

  PhoneticIndex index;
  PhoneticCorrector corrector;
  base::log::Capture logs;
};

class FuzzyPassTest : public PhoneticPassTest {
 protected:
  FuzzyPassTest() : PhoneticPassTest(true) {}
};

using Entry = PhoneticCorrectionEntry;
using Entries = std::vector<PhoneticCorrectionEntry>;

TEST_F(PhoneticPassTest, ExactMatchesRestoreTheStoredCasingAndKeepEverythingAround) {
  corrector.replace_terms({"T&A", "Samar", "Lp(a)", "Ace Inhibitor"});
  struct Case {
    std::u32string_view text;
    std::u32string_view expected;
  };
  // Edge punctuation is taken off a word, the remaining core is looked up by its lower-cased key,
  // and the edges are put back. That explains "lp(a)": losing its closing parenthesis leaves
  // "lp(a", which is no key, whereas "(t&a)," still reduces to t&a.
  const Case cases[] = {
      {U"alpha  t&a\nbeta ", U"alpha  T&A\nbeta "},  // whitespace byte for byte
      {U"(t&a),", U"(T&A),"},                         // edge punctuation kept
      {U"...", U"..."},                               // a word of punctuation only
      {U"samar's", U"Samar's"},                       // possessive endings keep their characters
      {U"SAMAR\u2019S", U"Samar\u2019S"},
      {U"lp(a)", U"lp(a)"},        // the term's own parenthesis is stripped off the word
      {U"ace inhibitor", U"ace inhibitor"},  // a multi-word term is never matched as a whole
      {U"\"samar\"", U"\"samar\""},  // quotation marks stay in the core
      {U"Samar", U"Samar"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(base::u32_to_utf8(build(c.text)), base::u32_to_utf8(c.expected)) << base::u32_to_utf8(c.text);
  }
}

TEST_F(PhoneticPassTest, TrackingCountsOnlyRealChangesAtFlush) {
  corrector.replace_terms({"T&A", "Samar"});
  // Four words, three changes: the leading Samar already has its stored casing and is not tracked.
  // Nothing reaches corrections_applied until the flush, since a build-time pass may be repeated
  // over the same text before it is committed.
  const auto [text, confidence] = corrector.correct_text_personal_only(U"Samar t&a samar's t&a");
  EXPECT_EQ(text, U"Samar T&A Samar's T&A");
  EXPECT_EQ(confidence, 1.0);
  // Every occurrence is tracked, memo hits included; the word already in its
  // stored casing is not.
  const Entries tracked = {{"t&a", "T&A", 1.0}, {"samar's", "Samar's", 1.0}, {"t&a", "T&A", 1.0}};
  EXPECT_EQ(*corrector.last_corrections(), tracked);
  EXPECT_EQ(corrector.stats().corrections_applied, 0);
  EXPECT_EQ(corrector.stats().calls, 1);

  EXPECT_EQ(corrector.flush_commit_outcomes(), tracked);
  const PhoneticStats stats = corrector.stats();
  EXPECT_EQ(stats.commits, 1);
  EXPECT_EQ(stats.corrections_applied, 3);
  EXPECT_EQ(stats.correction_log, tracked);
  // One evaluation per core: one hit per distinct core.
  EXPECT_EQ(stats.term_hit_counts, (std::vector<std::pair<std::string, std::int64_t>>{{"t&a", 1}, {"samar", 1}}));
  EXPECT_TRUE(corrector.last_corrections()->empty());

  // A second flush has nothing, yet counts the commit.
  EXPECT_TRUE(corrector.flush_commit_outcomes().empty());
  EXPECT_EQ(corrector.stats().commits, 2);
  EXPECT_EQ(corrector.stats().corrections_applied, 3);
}

TEST_F(PhoneticPassTest, BlankTextAndAnEmptyDictionaryRecordNothing) {
  // With no terms loaded the text comes back as it was with confidence 1.0, and the call is not
  // counted. Blank text further down takes the same early way out, so neither case may disturb the
  // corrections tracked by the last real pass.
  EXPECT_EQ(corrector.correct_text_personal_only(U"t&a"), (std::pair<std::u32string, double>{U"t&a", 1.0}));
  EXPECT_EQ(corrector.correct_text_post_spellcheck(U"t&a").second, Entries{});
  EXPECT_EQ(corrector.stats().calls, 0);

  corrector.replace_terms({"T&A"});
  build(U"t&a");
  const auto kept = corrector.last_corrections();
  for (std::u32string_view blank : {U"", U"  \n "}) {
    EXPECT_EQ(corrector.correct_text_personal_only(blank).first, blank);
    EXPECT_TRUE(corrector.correct_text_post_spellcheck(blank).second.empty());
  }
  EXPECT_EQ(corrector.stats().calls, 1);
  EXPECT_EQ(corrector.last_corrections(), kept);

  // An emptied dictionary leaves the previous pass's corrections in place.
  corrector.replace_terms({});
  EXPECT_EQ(build(U"t&a"), U"t&a");
  EXPECT_EQ(corrector.last_corrections(), kept);
  EXPECT_EQ(corrector.stats().calls, 1);
}

TEST_F(PhoneticPassTest, AHandedOutSnapshotNeverChanges) {
  corrector.replace_terms({"T&A", "Samar"});
  build(U"t&a");
  const auto first = corrector.last_corrections();
  build(U"samar t&a");
  // The second pass tracks two corrections, yet the list obtained earlier still has its single
  // entry. Passes and clears must therefore put a new list in place and not edit the one already
  // handed out, or a holder would see it change while reading.
  EXPECT_EQ(*first, (Entries{{"t&a", "T&A", 1.0}}));
  EXPECT_EQ(corrector.last_corrections()->size(), 2u);
  corrector.clear_pending_corrections();
  EXPECT_EQ(*first, (Entries{{"t&a", "T&A", 1.0}}));
}

TEST_F(PhoneticPassTest, TheFinalPassCountsAtOnceAndLeavesTheBuildTimeTrackingAlone) {
  corrector.replace_terms({"T&A"});
  build(U"t&a");
  const auto tracked = corrector.last_corrections();
  // The per-correction lines appear only at debug level, so the threshold is lowered for this one
  // call and put back at once. It is set through a free function and not on the fixture, so
  // leaving it low could affect what later tests log.
  base::log::set_threshold(base::log::Level::debug);
  const auto [text, corrections] = corrector.correct_text_post_spellcheck(U"t&a, then t&a.");
  base::log::set_threshold(base::log::Level::info);
  EXPECT_EQ(text, U"T&A, then T&A.");
  EXPECT_EQ(corrections, (Entries{{"t&a", "T&A", 1.0}, {"t&a", "T&A", 1.0}}));
  const PhoneticStats stats = corrector.stats();
  // Only the two corrections of the final pass are counted. The one from the build-time pass is
  // still pending, and commits stays 0 because no flush has run, though both passes count as
  // calls.
  EXPECT_EQ(stats.corrections_applied, 2);
  EXPECT_EQ(stats.commits, 0);
  EXPECT_EQ(stats.calls, 2);
  EXPECT_EQ(corrector.last_corrections(), tracked);
  // The expected lines give lengths, not the words themselves, so dictated text stays out of the
  // log. codes=0 follows from T&A being no target for sound matching.
  EXPECT_EQ(logs.messages("corvane.phonetic"),
            (std::vector<std::string>{
                "Added 1 personal dictionary terms to phonetic index (total=1, received=1, codes=0)",
                "Personal phonetic correction (post-spellcheck): \u20393 chars\u203a \u2192 \u20393 chars\u203a "
                "(confidence=1.00)",
                "Personal phonetic correction (post-spellcheck): \u20393 chars\u203a \u2192 \u20393 chars\u203a "
                "(confidence=1.00)"}));
}

TEST_F(PhoneticPassTest, ClearDropsTrackedCorrectionsButKeepsRejections) {
  PhoneticIndex fuzzy_index;
  PhoneticCorrector fuzzy(fuzzy_index, double_metaphone_encoder(), 0.6, true);
  fuzzy.replace_terms({"T&A", "Samar Nair"});
  // "Samar Nair" is stored as one key, so SAMAR has no exact match and is reached only as a word
  // of that term. Differing just in case, it is rejected with distance 0 under the gate 3 for five
  // letters. The clear drops the pending T&A, but this rejection survives to the flush.
  fuzzy.correct_text_personal_only(U"t&a SAMAR");  // SAMAR differs from a term word only in case
  fuzzy.clear_pending_corrections();
  EXPECT_TRUE(fuzzy.flush_commit_outcomes().empty());
  const PhoneticStats stats = fuzzy.stats();
  EXPECT_EQ(stats.corrections_applied, 0);
  EXPECT_EQ(stats.corrections_rejected, 1);
  EXPECT_EQ(stats.rejected_log, (std::vector<PhoneticRejectionEntry>{{"SAMAR", "Samar", 0, 3}}));
}

TEST_F(PhoneticPassTest, SoundAlikeMatchingIsOffUnlessAsked) {
  corrector.replace_terms({"Samar"});
  EXPECT_EQ(build(U"summer"), U"summer");
  corrector.replace_terms({"Samar", "summer"});
  // Here summer is itself a term, so the change is an exact match restoring a lower-case spelling.
  // Exact matching works with the sound-alike search off.
  EXPECT_EQ(build(U"Summer"), U"summer");
}

TEST_F(FuzzyPassTest, ATermIsReachedThroughASharedCode) {
  corrector.replace_terms({"Samar"});
  ASSERT_EQ(index.metaphone_to_terms.at("SMR"), std::vector<std::string>{"Samar"});
  const auto [text, confidence] = corrector.correct_text_personal_only(U"summer, summer's and me");
  EXPECT_EQ(text, U"Samar, Samar's and me");
  // The gate is inclusive, since a distance equal to it is accepted. The confidence fits 1 -
  // distance / length: 1 - 3 / 6 = 0.5.
  EXPECT_EQ(confidence, 0.5);  // distance 3 within the gate 3 of six letters
  EXPECT_EQ(*corrector.last_corrections(),
            (Entries{{"summer", "Samar", 0.5}, {"summer's", "Samar's", 0.5}}));
  // A two-letter word is never matched by sound.
  corrector.replace_terms({"Samar", "Mo"});
  EXPECT_EQ(build(U"me"), U"me");
}

TEST_F(FuzzyPassTest, WordsOfMultiWordTermsReplaceSingleWordsAndTheFirstMetWins) {
  corrector.replace_terms({"Samar Nair", "Somar"});
  // Both Samar and Somar are 3 edits from summer, so bucket order decides. Only the matching word
  // of "Samar Nair" is written, not the whole term. In the next line nare is 2 edits from Nair,
  // exactly the gate for four letters.
  EXPECT_EQ(build(U"summer"), U"Samar");  // equal distances: the earlier bucket entry
  EXPECT_EQ(build(U"nare"), U"Nair");
  // Re-casing is not a sound-alike correction: a rejection with distance 0.
  EXPECT_EQ(build(U"NAIR"), U"NAIR");
  corrector.flush_commit_outcomes();
  const PhoneticStats stats = corrector.stats();
  const auto& rejected = stats.rejected_log;
  ASSERT_EQ(rejected.size(), 1u);
  EXPECT_EQ(rejected[0], (PhoneticRejectionEntry{"NAIR", "Nair", 0, 2}));
}

TEST(PhoneticGate, MaxDistanceByWordLength) {
  // Every word shares one code with a far-off term, so each word is rejected
  // and the rejection reports the gate.
  PhoneticIndex index;
  // The constant code puts every word in the bucket of the long term, so the edit distance alone
  // decides. Replacing or inserting all 24 letters gives distance 24, far above any gate tested.
  PhoneticCorrector corrector(index, [](std::string_view) { return std::pair<std::string, std::string>{"X", ""}; },
                              0.6, true);
  corrector.replace_terms({"qqqqqqqqqqqqqqqqqqqqqqqq"});
  // These values are 0.6, the number given to the constructor, times the length, rounded down:
  // length 5 gives 3, 9 gives 5.4 and so 5, 12 gives 7.2 and so 7.
  const std::int64_t expected[] = {1, 2, 3, 3, 4, 4, 5, 6, 6, 7};  // lengths 3 to 12
  for (std::size_t length = 3; length <= 12; ++length) {
    corrector.correct_text_personal_only(std::u32string(length, U'a'));
  }
  corrector.flush_commit_outcomes();
  const auto rejected = corrector.stats().rejected_log;
  ASSERT_EQ(rejected.size(), 10u);
  for (std::size_t i = 0; i < 10; ++i) {
    EXPECT_EQ(rejected[i].max_distance, expected[i]) << "length " << i + 3;
    EXPECT_EQ(rejected[i].distance, 24);
  }
}

TEST(PhoneticMemo, EachCoreIsEvaluatedOnceUntilTheIndexChangesOrTheMemoFills) {
  int encoded = 0;
  PhoneticIndex index;
  PhoneticCorrector corrector(
      index,
      [&](std::string_view word) {
        // The counter reveals evaluations, because a core found in the memo is not encoded again.
        // In the first two passes five words need only two encodings, one for aaaa and one for
        // bbbb.
        ++encoded;
        return std::pair<std::string, std::string>{word.starts_with("z") ? "Z" : "X", ""};
      },
      0.6, true);
  corrector.replace_terms({"qqqqqqqqqq"});
  const int after_push = encoded;
  corrector.correct_text_personal_only(U"aaaa aaaa bbbb");
  corrector.correct_text_personal_only(U"aaaa bbbb");
  EXPECT_EQ(encoded - after_push, 2);
  corrector.flush_commit_outcomes();
  // Rejections are noted when a core is evaluated, not when the memo answers, so five rejected
  // words leave two records. The third one, after the next push, proves that aaaa was evaluated
  // afresh.
  EXPECT_EQ(corrector.stats().corrections_rejected, 2);

  // A change of the index empties the memo.
  corrector.replace_terms({"qqqqqqqqqq", "zed"});
  corrector.correct_text_personal_only(U"aaaa");
  corrector.flush_commit_outcomes();
  EXPECT_EQ(corrector.stats().corrections_rejected, 3);

  // So does reaching its bound: distinct words do not pile up for the
  // engine's lifetime.
  std::u32string many;
  // Each word is distinct and none is aaaa, so they fill the memo without renewing that entry. If
  // aaaa is then encoded once more, the memo must have been emptied on reaching its cap.
  for (std::size_t i = 0; i < PHONETIC_WORD_MEMO_CAP; ++i) many += U"z" + base::utf8_to_u32(std::to_string(i)) + U" ";
  corrector.correct_text_personal_only(many);
  const int before = encoded;
  corrector.correct_text_personal_only(U"aaaa");
  EXPECT_EQ(encoded - before, 1);
}

TEST(PhoneticStatsRecord, SamplesStopAtTheCapWhileCountersGoOn) {
  PhoneticStats stats;
  // One entry above the cap shows both sides of the limit: 5001 counted, 5000 kept as samples. The
  // single record_correction afterwards checks that the other way in obeys the same cap.
  const std::vector<PhoneticCorrectionEntry> corrections(PHONETIC_CORRECTION_SAMPLES_CAP + 1, {"a", "b", 0.5});
  const std::vector<PhoneticRejectionEntry> rejections(PHONETIC_CORRECTION_SAMPLES_CAP + 1, {"a", "b", 3, 2});
  stats.record_commit_outcomes(corrections, rejections);
  EXPECT_EQ(stats.corrections_applied, 5001);
  EXPECT_EQ(stats.corrections_rejected, 5001);
  EXPECT_EQ(stats.correction_log.size(), 5000u);
  EXPECT_EQ(stats.rejected_log.size(), 5000u);
  stats.record_correction({"c", "d", 1.0});
  EXPECT_EQ(stats.corrections_applied, 5002);
  EXPECT_EQ(stats.correction_log.size(), 5000u);
}

TEST(PhoneticStatsRecord, ToDictOfAnEmptyRecord) {
  PhoneticStats stats;
  stats.terms_unique = 4;
  // With no calls and no commits both averages must come out as zero and not divide by zero.
  // personal_terms_loaded repeats terms_unique, and terms_without_hits is 4 - 0. The separate type
  // check below makes sure the rate stays a floating-point number even when it is zero.
  EXPECT_EQ(base::canonical_json(stats.to_dict()),
            base::canonical_json(base::parse_json(R"({
      "calls": 0, "commits": 0, "corrections_applied": 0, "corrections_rejected": 0,
      "total_latency_us": 0, "avg_latency_us": 0, "terms_received": 0, "terms_unique": 4,
      "personal_terms_loaded": 4, "apply_rate_pct": 0.0, "phonetic_regex_overlap_count": 0,
      "term_hit_counts": {}, "terms_with_hits": 0, "terms_without_hits": 4,
      "correction_log": [], "rejected_log": []})")));
  EXPECT_TRUE(stats.to_dict()["apply_rate_pct"].is_number_float());
}

TEST(PhoneticStatsRecord, ToDictRoundsRanksAndKeepsKeyOrder) {
  PhoneticStats stats;
  stats.record_call(3);
  stats.record_call(4);
  stats.record_call(6);  // 13 / 3
  stats.record_commit_outcomes({{"a", "b", 0.12345}}, {{"x", "y", 4, 2}});
  stats.commits = 3;     // 1 of 3 commits: 33.33 %
  stats.terms_unique = 60;
  // This makes 55 distinct terms with one hit each; the extra calls raise t54 to 3 and t7 to 2.
  // The dictionary lists just the top 50, but terms_with_hits still reports all 55, leaving 60 -
  // 55 = 5 without hits.
  for (int i = 0; i < 55; ++i) stats.add_term_hit("t" + std::to_string(i));
  stats.add_term_hit("t54");
  stats.add_term_hit("t54");
  stats.add_term_hit("t7");
  const base::Json dict = stats.to_dict();
  std::vector<std::string> keys;
  for (const auto& item : dict.items()) keys.push_back(item.key());
  // The order is compared as well as the names, so the JSON type must keep insertion order. The
  // same property lets term_hit_counts present its ranking through plain iteration.
  EXPECT_EQ(keys, (std::vector<std::string>{"calls", "commits", "corrections_applied", "corrections_rejected",
                                            "total_latency_us", "avg_latency_us", "terms_received", "terms_unique",
                                            "personal_terms_loaded", "apply_rate_pct",
                                            "phonetic_regex_overlap_count", "term_hit_counts", "terms_with_hits",
                                            "terms_without_hits", "correction_log", "rejected_log"}));
  EXPECT_EQ(dict["avg_latency_us"], 4);
  EXPECT_EQ(dict["apply_rate_pct"], 33.33);
  EXPECT_EQ(dict["correction_log"][0]["confidence"], 0.123);
  EXPECT_EQ(dict["rejected_log"][0]["max_distance"], 2);
  const base::Json& hits = dict["term_hit_counts"];
  ASSERT_EQ(hits.size(), 50u);
  EXPECT_EQ(hits.begin().key(), "t54");
  EXPECT_EQ(std::next(hits.begin()).key(), "t7");
  EXPECT_EQ(std::next(hits.begin(), 2).key(), "t0");  // equal counts keep first-counted order
  EXPECT_EQ(dict["terms_with_hits"], 55);
  EXPECT_EQ(dict["terms_without_hits"], 5);
}

TEST(PhoneticStatsRecord, LevenshteinDistance) {
  struct Case {
    std::u32string_view a;
    std::u32string_view b;
    std::size_t distance;
  };
  // Distances count code points, not UTF-8 bytes: the two accented letters cost 2. Case counts as
  // well, so NAIR and Nair would be 3 apart here; the distance 0 reported in their rejection
  // ignores case.
  const Case cases[] = {{U"", U"", 0},          {U"abc", U"", 3},        {U"", U"ab", 2},
                        {U"summer", U"samar", 3}, {U"kitten", U"sitting", 3}, {U"\u00e9t\u00e9", U"ete", 2},
                        {U"Samar", U"samar", 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(PhoneticCorrector::levenshtein_distance(c.a, c.b), c.distance);
    EXPECT_EQ(PhoneticCorrector::levenshtein_distance(c.b, c.a), c.distance);
  }
}

// Run under the sanitizers: pushes, both passes, flushes and the statistics
// read meet on three threads.
TEST(PhoneticConcurrency, PushesPassesFlushesAndStatisticsOnThreeThreads) {
  PhoneticIndex index;
  PhoneticCorrector corrector(index, double_metaphone_encoder(), 0.6, true);
  corrector.replace_terms({"Samar", "T&A"});
  constexpr int kRounds = 300;
  std::thread pushes([&] {
    for (int i = 0; i < kRounds; ++i) {
      // The rounds alternate between recasing both terms and adding a new one, so the index keeps
      // changing under the passes. The dictionary is never pushed empty, which the exact call
      // count at the end relies on.
      corrector.replace_terms(i % 2 ? std::vector<std::string>{"Samar", "T&A", "Nair " + std::to_string(i)}
                                    : std::vector<std::string>{"SAMAR", "t&a"});
      corrector.record_regex_overlap();
    }
  });
  std::thread build_time([&] {
    for (int i = 0; i < kRounds; ++i) {
      corrector.correct_text_personal_only(U"summer t&a nare word" + base::utf8_to_u32(std::to_string(i)));
      // Only this thread runs the pass that fills the tracked list, and its text has at most three
      // words that a term can correct. The final pass on the other thread must not add to it.
      EXPECT_LE(corrector.last_corrections()->size(), 3u);
      if (i % 3 == 0) corrector.flush_commit_outcomes();
      if (i % 7 == 0) corrector.clear_pending_corrections();
    }
  });
  std::thread final_and_stats([&] {
    for (int i = 0; i < kRounds; ++i) {
      corrector.correct_text_post_spellcheck(U"samar's t&a summer");
      const base::Json dict = corrector.stats_dict();
      EXPECT_TRUE(dict["correction_log"].is_array());
      corrector.snapshot_personal_term_words();
    }
  });
  pushes.join();
  build_time.join();
  final_and_stats.join();
  const PhoneticStats stats = corrector.stats();
  // Both passes run once per round on non-blank text, giving exactly 2 * 300 calls. Corrections
  // have only a lower bound: samar's changes in each final pass, as the stored form is Samar or
  // SAMAR, but build-time corrections may be cleared or replaced before a flush.
  EXPECT_EQ(stats.calls, 2 * kRounds);
  EXPECT_EQ(stats.phonetic_regex_overlap_count, kRounds);
  EXPECT_GE(stats.corrections_applied, kRounds);
}

}  // namespace
}  // namespace corvane
