#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "base/log.h"
#include "base/unicode.h"
#include "corvane/format/phonetic.h"
#include "corvane/records/models.h"
#include "corvane/tests/support/dictated_corpus.h"
#include "corvane/text/text_tokens.h"

namespace corvane {
namespace {

using Positions = std::set<std::int64_t>;

bool is_short_hex(std::string_view id) {
  if (id.size() != 8) return false;
  for (char c : id) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Enumerations

// Round-trips every member of E through its wire value and checks that the
// expected list is exactly the declaration order.
template <class E>
void expect_wire_table(const std::vector<std::pair<E, std::string_view>>& table,
                       std::optional<E> (*parse)(std::string_view)) {
  for (const auto& [member, wire] : table) {
    EXPECT_EQ(wire_value(member), wire);
    ASSERT_TRUE(parse(wire).has_value()) << wire;
    EXPECT_EQ(*parse(wire), member) << wire;
  }
  // The enumerators are consecutive from 0 in declaration order.
  for (std::size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(static_cast<std::size_t>(table[i].first), i);
  }
  for (std::string_view bad : {"", "SPEAKING", "Comma", " comma", "comma ", "unknown",
                               "soft-pause", "pending\n"}) {
    EXPECT_FALSE(parse(bad).has_value()) << "'" << bad << "'";
  }
}

TEST(WireValues, EveryEnumerationRoundTripsAndRejectsUnknownTexts) {
  expect_wire_table<PauseState>({{PauseState::SPEAKING, "speaking"},
                                 {PauseState::TRAILING, "trailing"},
                                 {PauseState::SHORT_PAUSE, "short_pause"},
                                 {PauseState::SOFT_PAUSE, "soft_pause"},
                                 {PauseState::HARD_PAUSE, "hard_pause"}},
                                parse_pause_state);
  expect_wire_table<PendingStatus>({{PendingStatus::ACCUMULATING, "accumulating"},
                                    {PendingStatus::ELIGIBLE, "eligible"},
                                    {PendingStatus::DISPATCHING, "dispatching"}},
                                   parse_pending_status);
  expect_wire_table<CommitStatus>({{CommitStatus::PENDING, "pending"},
                                   {CommitStatus::SENT, "sent"},
                                   {CommitStatus::ACKED, "acked"}},
                                  parse_commit_status);
  expect_wire_table<BoundaryKind>({{BoundaryKind::COMMA, "comma"},
                                   {BoundaryKind::SENTENCE_END, "sentence_end"},
                                   {BoundaryKind::SOFT_PAUSE, "soft_pause"},
                                   {BoundaryKind::HARD_PAUSE, "hard_pause"},
                                   {BoundaryKind::MAX_AGE, "max_age"},
                                   {BoundaryKind::WORD_COUNT, "word_count"},
                                   {BoundaryKind::MANUAL, "manual"}},
                                  parse_boundary_kind);
  expect_wire_table<PrefixAction>({{PrefixAction::KEEP_SPACE, "keep_space"},
                                   {PrefixAction::DELETE_SPACE, "delete_space"},
                                   {PrefixAction::JOIN_PREVIOUS, "join_previous"}},
                                  parse_prefix_action);
}

TEST(WireValues, SharedWireValueNamesTheMemberOfTheTypeAsked) {
  EXPECT_EQ(parse_boundary_kind("soft_pause"), BoundaryKind::SOFT_PAUSE);
  EXPECT_EQ(parse_pause_state("soft_pause"), PauseState::SOFT_PAUSE);
  EXPECT_EQ(parse_boundary_kind("hard_pause"), BoundaryKind::HARD_PAUSE);
  EXPECT_EQ(parse_pause_state("hard_pause"), PauseState::HARD_PAUSE);
  // Values of one type are not members of another.
  EXPECT_FALSE(parse_pause_state("comma").has_value());
  EXPECT_FALSE(parse_boundary_kind("speaking").has_value());
}

// ---------------------------------------------------------------------------
// Character sets

TEST(CharacterSets, PunctuationAndJoinersAreExactlyTheListedCharacters) {
  const std::u32string punct = U"!\"'(),-./:;?[\\]{}";
  EXPECT_EQ(PUNCT_CHARS.size(), 17u);
  for (char32_t c : punct) EXPECT_TRUE(is_punct_char(c)) << static_cast<int>(c);
  for (char32_t c : std::u32string(U"\u2013\u2014*%&|_\u00B0a0 \n")) {
    EXPECT_FALSE(is_punct_char(c)) << static_cast<int>(c);
  }
  EXPECT_EQ(COMMAND_JOINER_CHARS.size(), 7u);
  for (char32_t c : std::u32string(U"/\\-\u2013\u2014|_")) {
    EXPECT_TRUE(is_command_joiner_char(c)) << static_cast<int>(c);
  }
  for (char32_t c : std::u32string(U",.:;\"'a ")) {
    EXPECT_FALSE(is_command_joiner_char(c)) << static_cast<int>(c);
  }
}

// ---------------------------------------------------------------------------
// FormattedText

TEST(FormattedText, FromPlainWrapsTextWithoutProvenance) {
  const FormattedText value = FormattedText::from_plain(U"abc");
  EXPECT_EQ(value, (FormattedText{U"abc", {}, {}}));
  EXPECT_EQ(value.plain(), U"abc");
  EXPECT_FALSE(value.is_command_produced(0));
}

struct PredicateCase {
  const char* name;
  std::u32string text;
  Positions positions;
  bool leading_punct;
  bool leading_char;
  bool trailing_punct;
  bool any_punct;
};

const std::array<PredicateCase, 16> kPredicateCases{{
    {"empty_text", U"", {0, 1}, false, false, false, false},
    {"whitespace_only", U" \n\t\u3000", {0, 1, 2, 3}, false, false, false, false},
    {"spaces_then_command_comma", U"  , and", {2}, true, true, false, true},
    {"position_on_leading_space_not_first_visible", U"  , and", {0}, false, false, false, false},
    {"command_line_breaks_before_word", U"\n\nwrite", {0, 1}, false, false, false, false},
    {"command_letter_leads", U"Write", {0}, false, true, false, false},
    {"trailing_period_then_space_and_break", U"done. \n", {4}, false, false, true, true},
    {"trailing_position_on_space", U"done. \n", {5}, false, false, false, false},
    {"degree_sign_is_not_punctuation", U"37\u00B0", {2}, false, false, false, false},
    {"em_dash_is_not_punctuation", U"a\u2014b", {1}, false, false, false, false},
    {"hyphen_is_punctuation", U"a-b", {1}, false, false, false, true},
    {"out_of_range_positions_skipped", U"a,", {5, -1}, false, false, false, false},
    {"in_range_comma", U"a,", {1}, false, false, true, true},
    {"recognizer_punct_on_both_ends", U"\"quote\"", {}, false, false, false, false},
    {"command_quotes_on_both_ends", U"\"quote\"", {0, 6}, true, true, true, true},
    {"no_break_space_is_stripped", U"\u00A0:x", {1}, true, true, false, true},
}};

class FormattedTextPredicates : public ::testing::TestWithParam<PredicateCase> {};

TEST_P(FormattedTextPredicates, AnswerFromFirstAndLastVisibleCharacters) {
  const auto& c = GetParam();
  const FormattedText value{c.text, c.positions, {}};
  EXPECT_EQ(value.leading_punct_is_command(), c.leading_punct);
  EXPECT_EQ(value.leading_char_is_command(), c.leading_char);
  EXPECT_EQ(value.trailing_punct_is_command(), c.trailing_punct);
  EXPECT_EQ(value.has_any_command_punct(), c.any_punct);
}

INSTANTIATE_TEST_SUITE_P(EdgeTexts, FormattedTextPredicates, ::testing::ValuesIn(kPredicateCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FormattedText, IsCommandProducedIsMembershipWithoutRangeCheck) {
  const FormattedText value{U"37\u00B0", {2, 10, -3}, {}};
  EXPECT_TRUE(value.is_command_produced(2));
  EXPECT_TRUE(value.is_command_produced(10));
  EXPECT_TRUE(value.is_command_produced(-3));
  EXPECT_FALSE(value.is_command_produced(0));
}

TEST(FormattedText, EqualValuesAreOneKeyOfAHashSet) {
  std::unordered_set<FormattedText> set;
  set.insert(FormattedText{U"a, b", {1}, {}});
  set.insert(FormattedText{U"a, b", {1}, {}});
  EXPECT_EQ(set.size(), 1u);
  // Each field takes part in equality.
  set.insert(FormattedText{U"a, b", {}, {}});
  set.insert(FormattedText{U"a; b", {1}, {}});
  set.insert(FormattedText{U"a, b", {1}, {1}});
  EXPECT_EQ(set.size(), 4u);
  EXPECT_TRUE(set.contains(FormattedText{U"a, b", {1}, {1}}));
}

// ---------------------------------------------------------------------------
// Time, ids, token counter

TEST(ShortId, FormatsThirtyTwoBitsAsEightLowerHexDigits) {
  EXPECT_EQ(short_id_from_bits(0), "00000000");
  EXPECT_EQ(short_id_from_bits(0xDEADBEEFu), "deadbeef");
  EXPECT_EQ(short_id_from_bits(0x0000000Au), "0000000a");
  EXPECT_EQ(short_id_from_bits(0xFFFFFFFFu), "ffffffff");
  EXPECT_TRUE(is_short_hex(short_id()));
}

TEST(NowMs, ReadsTheWallClockInMilliseconds) {
  const std::int64_t a = now_ms();
  const std::int64_t b = now_ms();
  EXPECT_LE(a, b);
  // After 2020-01-01 and before 2100-01-01: milliseconds, not seconds or
  // microseconds.
  EXPECT_GT(a, 1'577'836'800'000);
  EXPECT_LT(a, 4'102'444'800'000);
}

TEST(SttToken, TokenIdsAdvanceByOneAndAnExplicitIdDoesNotAdvance) {
  const SttToken first;
  const SttToken second;
  EXPECT_EQ(second.token_id, first.token_id + 1);
  const SttToken explicit_id{.token_id = 424242};
  EXPECT_EQ(explicit_id.token_id, 424242);
  const SttToken third;
  EXPECT_EQ(third.token_id, second.token_id + 1);
  EXPECT_GE(first.token_id, 1);
}

TEST(SttToken, ConcurrentTokenIdsAreNeitherLostNorRepeated) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 2000;
  std::vector<std::vector<std::int64_t>> ids(kThreads);
  const std::int64_t before = next_token_id();
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&ids, t] {
        for (int i = 0; i < kPerThread; ++i) ids[t].push_back(SttToken{}.token_id);
      });
    }
  }
  std::set<std::int64_t> all;
  for (const auto& list : ids) all.insert(list.begin(), list.end());
  EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kPerThread));
  EXPECT_EQ(*all.begin(), before + 1);
  EXPECT_EQ(*all.rbegin(), before + kThreads * kPerThread);
}

TEST(TimestampedRecords, TakeTheirTimeWhenBuilt) {
  const std::int64_t before = now_ms();
  const SttToken token;
  const VadState state;
  const Session session;
  const std::int64_t after = now_ms();
  for (const std::int64_t ts : {token.ts_ms, state.ts_ms, session.started_ts_ms}) {
    EXPECT_GE(ts, before);
    EXPECT_LE(ts, after);
  }
}

// ---------------------------------------------------------------------------
// Session and connection records

TEST(Session, FreshRecordsGetDistinctIds) {
  const Session a;
  const Session b;
  for (const Session* s : {&a, &b}) {
    ASSERT_EQ(s->session_id.size(), 10u);
    EXPECT_EQ(s->session_id.substr(0, 2), "s_");
    EXPECT_TRUE(is_short_hex(s->session_id.substr(2))) << s->session_id;
  }
  EXPECT_NE(a.session_id, b.session_id);
}

TEST(TurnAudioClock, ForcedAndCutMsFollowTheForcedCut) {
  struct Case {
    std::optional<std::int64_t> end;
    std::optional<std::int64_t> force;
    bool forced;
    std::optional<std::int64_t> cut;
  };
  const std::array<Case, 5> cases{{
      {std::nullopt, std::nullopt, false, std::nullopt},
      {5000, std::nullopt, false, 5000},
      {5000, 4200, true, 4200},
      {5000, 0, true, 0},
      {std::nullopt, 0, true, 0},
  }};
  for (const auto& c : cases) {
    const TurnAudioClock clock{.generation = 3, .turn_audio_end_ms = c.end, .force_cut_ms = c.force};
    EXPECT_EQ(clock.forced(), c.forced);
    EXPECT_EQ(clock.cut_ms(), c.cut);
  }
}

TEST(ProxyCutMark, IsMatchNeedsMatchOutcomeAndAMark) {
  EXPECT_FALSE((ProxyCutMark{.outcome = "match"}).is_match());
  EXPECT_TRUE((ProxyCutMark{.outcome = "match", .mark = U"."}).is_match());
  EXPECT_FALSE((ProxyCutMark{.outcome = "no_mark", .mark = U"."}).is_match());
}

TEST(PipelineStartupError, LogMessageFallsBackToUserMessage) {
  struct Case {
    std::string log_message;
    std::string expected;
  };
  for (const auto& c : {Case{"", "Try again."}, Case{"socket closed", "socket closed"}}) {
    const PipelineStartupError error("c", "Try again.", c.log_message);
    EXPECT_EQ(error.code(), "c");
    EXPECT_EQ(error.user_message(), "Try again.");
    EXPECT_EQ(error.log_message(), c.expected);
    EXPECT_EQ(std::string(error.what()), c.expected);
  }
  const PipelineStartupError two_args("c", "Try again.");
  EXPECT_EQ(two_args.log_message(), "Try again.");
  try {
    throw PipelineStartupError("mic_failed", "No microphone.", "open failed");
  } catch (const std::exception& caught) {
    EXPECT_EQ(std::string(caught.what()), "open failed");
  }
}

// ---------------------------------------------------------------------------
// PendingBuffer

TEST(PendingBuffer, SubWordPiecesJoinIntoOneWordAndANewWordEndsTheContinuation) {
  PendingBuffer buffer{.session_id = "s_1", .opened_ts_ms = 0};
  buffer.append_at(1000, U" mill");
  EXPECT_FALSE(buffer.is_mid_word());
  EXPECT_EQ(buffer.opened_ts_ms, 1000);
  buffer.append_at(1100, U"igr");
  EXPECT_TRUE(buffer.is_mid_word());
  buffer.append_at(1200, U"ams");
  EXPECT_TRUE(buffer.is_mid_word());
  EXPECT_EQ(buffer.raw_text, U" milligrams");
  EXPECT_EQ(buffer.approx_word_count, 1);
  EXPECT_EQ(buffer.approx_char_count, 11);
  buffer.append_at(1300, U" per");
  EXPECT_FALSE(buffer.is_mid_word());
  EXPECT_EQ(buffer.raw_text, U" milligrams per");
  EXPECT_EQ(buffer.approx_word_count, 2);
  EXPECT_EQ(buffer.opened_ts_ms, 1000);
  EXPECT_EQ(buffer.last_append_ts_ms, 1300);
  EXPECT_EQ(buffer.last_append_text, U" per");
}

TEST(PendingBuffer, JoinRulesBetweenPreviousAndFirstCharacter) {
  struct Case {
    const char* name;
    std::u32string before;
    std::u32string piece;
    std::u32string raw;
    bool continuation;
  };
  const std::array<Case, 7> cases{{
      {"capital_after_lower_starts_word", U"word", U"Next", U"word Next", false},
      {"digit_after_letter_continues", U"mg", U"5", U"mg5", true},
      {"lower_after_upper_continues", U"ABC", U"def", U"ABCdef", true},
      {"leading_space_is_new_word", U"word", U" Next", U"word Next", false},
      {"punctuation_is_no_continuation", U"word", U",", U"word,", false},
      {"non_ascii_capital_after_lower", U"\u00E9t\u00E9", U"\u00C9t\u00E9", U"\u00E9t\u00E9 \u00C9t\u00E9", false},
      {"empty_piece_changes_nothing_in_text", U"word", U"", U"word", false},
  }};
  for (const auto& c : cases) {
    PendingBuffer buffer;
    buffer.append_at(10, c.before);
    buffer.append_at(20, c.piece);
    EXPECT_EQ(buffer.raw_text, c.raw) << c.name;
    EXPECT_EQ(buffer.is_mid_word(), c.continuation) << c.name;
    EXPECT_EQ(buffer.last_append_text, c.piece) << c.name;
    EXPECT_EQ(buffer.opened_ts_ms, 10) << c.name;
    EXPECT_EQ(buffer.last_append_ts_ms, 20) << c.name;
  }
}

TEST(PendingBuffer, FirstAppendStampsOpeningEvenWhenEmpty) {
  PendingBuffer buffer{.opened_ts_ms = 5, .last_append_ts_ms = 5};
  buffer.append_at(700, U"");
  EXPECT_EQ(buffer.opened_ts_ms, 700);
  EXPECT_EQ(buffer.last_append_ts_ms, 700);
  EXPECT_FALSE(buffer.is_mid_word());
  buffer.append_at(800, U"Word");
  // Still empty before this append: it opens the buffer again.
  EXPECT_EQ(buffer.opened_ts_ms, 800);
  EXPECT_FALSE(buffer.is_mid_word());
}

TEST(PendingBuffer, WordCountSkipsTokensWithoutLettersOrDigits) {
  PendingBuffer buffer;
  buffer.append_at(1, U"two words , .");
  EXPECT_EQ(buffer.approx_word_count, 2);
  buffer.append_at(2, U" 5mg \u00B0 --\t\u00BD");
  // "5mg" and the vulgar fraction (a numeric character) count.
  EXPECT_EQ(buffer.approx_word_count, 4);
  EXPECT_EQ(buffer.approx_char_count, static_cast<std::int64_t>(buffer.raw_text.size()));
}

TEST(PendingBuffer, EachAppendOverwritesTheTurnEndFlag) {
  PendingBuffer buffer;
  buffer.append_at(1, U"end", /*ends_turn=*/true);
  EXPECT_TRUE(buffer.at_turn_end);
  buffer.append_at(2, U" more");
  EXPECT_FALSE(buffer.at_turn_end);
}

TEST(PendingBuffer, AppendTouchesOnlyItsOwnFields) {
  PendingBuffer buffer{.phonetic_text = U"p", .regex_text = U"r", .phonetic_confidence = 0.5,
                       .status = PendingStatus::ELIGIBLE};
  buffer.append_at(1, U"x");
  EXPECT_EQ(buffer.phonetic_text, U"p");
  EXPECT_EQ(buffer.regex_text, U"r");
  EXPECT_EQ(buffer.phonetic_confidence, 0.5);
  EXPECT_EQ(buffer.status, PendingStatus::ELIGIBLE);
}

TEST(PendingBuffer, ResetKeepsSessionIdAndRestartsTheAge) {
  PendingBuffer buffer{.session_id = "s_keep"};
  buffer.append_at(100, U"hello", true);
  buffer.phonetic_text = U"hallo";
  buffer.regex_text = U"Hello";
  buffer.phonetic_confidence = 0.4;
  buffer.eligible_boundary = true;
  buffer.last_boundary_kind = BoundaryKind::SENTENCE_END;
  buffer.status = PendingStatus::ELIGIBLE;
  buffer.formatted = FormattedText::from_plain(U"Hello");
  buffer.is_command_produced = true;
  buffer.pending_list_actions = {"bullet"};
  buffer.spoken_period = true;
  buffer.pre_inject_status = "ok";
  buffer.pre_inject_reason = "r";
  buffer.pre_inject_mode = "m";
  buffer.pre_inject_disable_verbatim = true;
  buffer.pre_inject_user_message = "u";
  buffer.ambiguous_command_positions = {1, 2};
  buffer.applied_leading_join = "comma";
  buffer.upstream_spellcheck = ProxySpellcheck{.status = "ok"};
  EXPECT_EQ(buffer.age_ms_at(900), 800);

  buffer.reset_at(2000);
  const PendingBuffer expected{.session_id = "s_keep", .opened_ts_ms = 2000,
                               .last_append_ts_ms = 2000};
  EXPECT_EQ(buffer, expected);
  EXPECT_EQ(buffer.age_ms_at(2000), 0);
  EXPECT_EQ(buffer.age_ms_at(2250), 250);
  // Not clamped: a clock behind the opening gives a negative age.
  EXPECT_EQ(buffer.age_ms_at(1990), -10);
}

TEST(PendingBuffer, WallClockFormsStampTheCurrentTime) {
  const std::int64_t before = now_ms();
  PendingBuffer buffer;
  EXPECT_GE(buffer.opened_ts_ms, before);
  EXPECT_EQ(buffer.last_append_ts_ms, buffer.opened_ts_ms);
  buffer.append(U"word");
  EXPECT_GE(buffer.opened_ts_ms, before);
  EXPECT_GE(buffer.age_ms(), 0);
  buffer.reset();
  EXPECT_GE(buffer.opened_ts_ms, before);
  EXPECT_TRUE(buffer.raw_text.empty());
}

// ---------------------------------------------------------------------------
// ContextRing

TEST(ContextRing, PushKeepsTheLastMaxWords) {
  ContextRing ring{.session_id = "s_1", .max_words = 3};
  ring.push(U"one two");
  EXPECT_EQ(ring.words, (std::vector<std::u32string>{U"one", U"two"}));
  ring.push(U"  three\tfour\n five ");
  EXPECT_EQ(ring.words, (std::vector<std::u32string>{U"three", U"four", U"five"}));
  EXPECT_EQ(ring.as_text(), U"three four five");
}

TEST(ContextRing, ReplaceDropsPreviousWordsAndKeepsTheTail) {
  ContextRing ring{.max_words = 3};
  ring.push(U"old words");
  ring.replace(U"a  \t b\t\tc   d");
  EXPECT_EQ(ring.words, (std::vector<std::u32string>{U"b", U"c", U"d"}));
  ring.replace(U" \n ");
  EXPECT_TRUE(ring.words.empty());
  EXPECT_EQ(ring.as_text(), U"");
}

TEST(ContextRing, DefaultsToThirtyWords) {
  ContextRing ring;
  EXPECT_EQ(ring.max_words, 30);
  std::u32string text;
  for (int i = 0; i < 40; ++i) text += U"w" + std::u32string(1, static_cast<char32_t>(U'a' + i % 26)) + U" ";
  ring.push(text);
  EXPECT_EQ(ring.words.size(), 30u);
}

TEST(ContextRing, NonPositiveLimitKeepsNoWords) {
  for (std::int64_t limit : {0, -5}) {
    ContextRing ring{.max_words = limit};
    ring.push(U"a b c");
    EXPECT_TRUE(ring.words.empty()) << limit;
    ring.replace(U"d e");
    EXPECT_TRUE(ring.words.empty()) << limit;
  }
}

// The ring reads a long text from its end; it must keep what splitting the
// whole text and keeping the last words keeps, for every limit, across
// texts with blanks of every kind at their edges and words shorter than
// the limit.
TEST(ContextRing, LongTextsKeepTheWholeSplitsLastWords) {
  const auto whole_split = [](std::vector<std::u32string> words, std::u32string_view text, std::int64_t limit) {
    for (const WordPair& pair : split_words_keeping_separators(text)) {
      if (!pair.word.empty()) words.push_back(pair.word);
    }
    const std::size_t keep = limit > 0 ? static_cast<std::size_t>(limit) : 0;
    if (words.size() > keep) words.erase(words.begin(), words.end() - static_cast<std::ptrdiff_t>(keep));
    return words;
  };
  std::vector<std::u32string> texts = {U"", U" ", U"one", U" one ", U"\u00A0a\u3000b\n", U"a\u2028\u2029b  c\t"};
  for (const test::SeededDictation& dictation : test::seeded_dictations(47, 120)) {
    texts.push_back(dictation.text);
    texts.push_back(dictation.preceding_text + U"\n\n" + dictation.text + U" ");
  }
  for (const std::int64_t limit : {-1, 0, 1, 2, 5, 30, 200}) {
    ContextRing pushed{.max_words = limit};
    ContextRing replaced{.max_words = limit};
    std::vector<std::u32string> expected;
    for (const std::u32string& text : texts) {
      expected = whole_split(expected, text, limit);
      pushed.push(text);
      ASSERT_EQ(pushed.words, expected) << limit;
      replaced.replace(text);
      ASSERT_EQ(replaced.words, whole_split({}, text, limit)) << limit;
    }
  }
}

// ---------------------------------------------------------------------------
// PhoneticIndex

TEST(PhoneticIndex, BuildGivesAnEmptyIndexAndLogsIt) {
  base::log::Capture capture;
  const PhoneticIndex index = build_phonetic_index("s_abc");
  EXPECT_EQ(index, PhoneticIndex{.session_id = "s_abc"});
  EXPECT_EQ(index.term_count, 0);
  EXPECT_TRUE(index.metaphone_to_terms.empty());
  const auto records = capture.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, base::log::Level::info);
  EXPECT_EQ(records[0].message, "Empty phonetic index created for session s_abc");
}

// A piece counts as a word when any of its characters is a letter or a
// number: every ASCII character on its own, and each beside characters of
// other scripts, against the Unicode classes.
TEST(CountPieces, AWordHoldsALetterOrANumberOfAnyScript) {
  for (char32_t c = 0; c < 0x180; ++c) {
    if (base::unicode::is_whitespace(c)) continue;
    const bool alnum = base::unicode::is_alnum(c);
    for (const std::u32string& text : {std::u32string(1, c), U"- " + std::u32string(1, c) + U"\u00b7 ,"}) {
      const PieceCounts counts = count_pieces(text);
      EXPECT_EQ(counts.alphanumeric, alnum ? 1 : 0) << static_cast<std::uint32_t>(c);
      EXPECT_EQ(counts.pieces, text.size() == 1 ? 1 : 3) << static_cast<std::uint32_t>(c);
    }
  }
}

}  // namespace
}  // namespace corvane
