/*
 * Tests the pending buffer from the first token to the commit: staging of list commands, raw text
 * edits, ages, state reused between tokens, and phonetic correction. An append formats the text,
 * takes the list sentinels out of the result and records them as staged actions, and build_commit
 * turns the buffer into a commit without emptying it. Tests change the buffer through the
 * manager's methods or write straight into its record, and both ways must leave the next append
 * correct. The kept-state tests compare a long-lived buffer with a fresh one given the same words.
 */
#include "corvane/intake/pending_buffer_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/log.h"
#include "base/utf.h"
#include "corvane/commands/list_sentinels.h"
#include "corvane/commands/processor.h"
#include "corvane/commands/registry.h"
#include "corvane/format/phonetic.h"
#include "corvane/format/phonetic_corrector.h"
#include "corvane/tests/fakes/manual_clock.h"
#include "corvane/tests/support/dictated_corpus.h"

namespace corvane {
namespace {

using base::u32_to_utf8;
using base::utf8_to_u32;
using Stats = std::vector<std::pair<std::string, std::int64_t>>;

// Captured log lines are filtered by this name, so lines of other loggers do not disturb the
// counts.
constexpr const char* kLogger = "corvane.pending_buffer_manager";

// Built on the first call and then shared by the rigs of all tests. It is const, so no test can
// change it for another.
std::shared_ptr<const commands::CommandRegistry> builtin_registry() {
  static const auto registry = std::make_shared<const commands::CommandRegistry>();
  return registry;
}

// Names and order are part of the comparison, because the statistics are a vector of pairs and not
// a map.
Stats stats(std::int64_t staged, std::int64_t multi, std::int64_t leaked) {
  return {{"actions_staged", staged}, {"multi_sentinel_buffers", multi}, {"leaked", leaked}};
}

// These are the bytes around a sentinel: 0x02 opens it, 0x03 closes it, and 0x1f stands before an
// argument, as in the LITEM example further down. Finding any of them means that a sentinel, or a
// part of one, is left.
bool holds_sentinel_control(std::u32string_view text) {
  return text.find_first_of(U"\x02\x03\x1f") != std::u32string_view::npos;
}

// The real formatter over the built-in commands. The list gate answers
// `list_live`, or fails while `gate_fails` is set (a failure inside the
// formatting pass).
struct BufferRig {
  // The list gate captures this, so a rig must stay where it was built: a moved or copied one
  // would still ask the old object. Without a corrector no phonetic pass runs, and without a probe
  // no overlap is counted.
  explicit BufferRig(PhoneticCorrector* corrector = nullptr, PendingBufferManager::DictionaryProbe probe = {})
      : processor(std::make_shared<const commands::CommandProcessor>(builtin_registry(),
                                                                     [this] {
                                                                       if (gate_fails) {
                                                                         throw std::runtime_error("caret unknown");
                                                                       }
                                                                       return list_live;
                                                                     })),
        formatter(processor),
        manager(formatter, corrector, std::move(probe), clock.fn()) {}

  // The value() call throws if the buffer was never formatted, so such a test fails instead of
  // comparing an empty text.
  std::string formatted() const { return u32_to_utf8(manager.pending().formatted.value().text); }

  // Read again at each gate call, so a test can flip both flags between two tokens. Members are
  // built in the order declared: the clock, the processor and the formatter have to come before
  // the manager, which is built from the clock and the formatter.
  bool list_live = false;
  bool gate_fails = false;
  test::ManualClock clock;
  std::shared_ptr<const commands::CommandProcessor> processor;
  RegexFormatter formatter;
  PendingBufferManager manager;
};

// ---- Staging list commands --------------------------------------------------

TEST(PendingBufferStaging, ListCommandsAreStagedAndCounted) {
  base::log::Capture logs;
  BufferRig rig;
  PendingBufferManager& m = rig.manager;
  const FormattedText out = m.append_token(U"start numbered list aspirin next item statin");
  // "next item" counts although the gate says that no list is open, because the start command
  // earlier in the same text opens one.
  EXPECT_EQ(m.pending().pending_list_actions, (std::vector<std::string>{"start_numbered", "next"}));
  EXPECT_FALSE(holds_sentinel_control(out.text)) << u32_to_utf8(out.text);
  EXPECT_EQ(out, m.pending().formatted.value());
  EXPECT_EQ(m.pending().regex_text, out.text);
  EXPECT_EQ(m.list_sentinel_stats(), stats(2, 1, 0));
  EXPECT_EQ(logs.messages(kLogger),
            (std::vector<std::string>{"Buffer carried 2 list sentinels in one chunk: ['start_numbered', 'next']"}));

  // A third command later in the same buffer: one more staged, no new
  // multi-command buffer.
  m.append_token(U" next item heparin");
  // The actions are rebuilt from the whole text and list all three, while the counter adds only
  // the new one: 2 + 1 = 3, not 2 + 3.
  EXPECT_EQ(m.pending().pending_list_actions, (std::vector<std::string>{"start_numbered", "next", "next"}));
  EXPECT_EQ(m.list_sentinel_stats(), stats(3, 1, 0));
  EXPECT_EQ(logs.messages(kLogger).size(), 1u);

  // The counters outlive the buffer and the session.
  m.reset();
  m.set_session_id("s_next");
  EXPECT_TRUE(m.pending().pending_list_actions.empty());
  EXPECT_EQ(m.pending().session_id, "s_next");
  m.append_token(U"end list");
  // Ending a list is not held back by the gate, which still answers that no list is open. The
  // total moves from 3 to 4 because the reset left it alone.
  EXPECT_EQ(m.pending().pending_list_actions, (std::vector<std::string>{"end"}));
  EXPECT_EQ(m.list_sentinel_stats(), stats(4, 1, 0));
}

TEST(PendingBufferStaging, ABufferWithoutListCommandsStagesNothing) {
  BufferRig rig;
  // A leftover action written by hand: the append must replace the list, not add to it.
  rig.manager.pending().pending_list_actions = {"next"};
  rig.manager.append_token(U"the next item on the plan");
  EXPECT_TRUE(rig.manager.pending().pending_list_actions.empty());
  EXPECT_NE(rig.formatted().find("next item"), std::string::npos);  // the gate kept it literal
  EXPECT_EQ(rig.manager.list_sentinel_stats(), stats(0, 0, 0));
}

// Only the control characters are dropped from incoming words, so the letters of a faked sentinel
// stay as ordinary text and stage nothing. Appended tokens and an adopted final go through the
// same filter.
TEST(PendingBufferStaging, RecognisedTextCannotForgeASentinel) {
  BufferRig rig;
  PendingBufferManager& m = rig.manager;
  m.append_token(U"dose \x02LNEXT\x03 ten");
  // The literal is split because a hex escape takes every hex digit after it: written in one
  // piece, the 7 would become part of the escape.
  m.append_token(U" \x02LITEM\x1f" U"7\x03");
  EXPECT_FALSE(holds_sentinel_control(m.pending().raw_text));
  EXPECT_EQ(m.pending().raw_text, U"dose LNEXT ten LITEM7");
  EXPECT_TRUE(m.pending().pending_list_actions.empty());
  m.replace_raw_text(U"final \x02LEND\x03 words");
  EXPECT_EQ(m.pending().raw_text, U"final LEND words");
  EXPECT_TRUE(m.pending().pending_list_actions.empty());
  EXPECT_EQ(m.list_sentinel_stats(), stats(0, 0, 0));
}

TEST(PendingBufferStaging, CommandPositionsFollowTheStrippedText) {
  BufferRig rig;
  const std::u32string spoken = U"hello start numbered list aspirin comma daily";
  // The same words with the sentinels still in place, as the reference for how many positions
  // disappear with them.
  const FormattedText tagged = rig.formatter.format_tagged(spoken);
  ASSERT_TRUE(holds_sentinel_control(tagged.text));
  const FormattedText out = rig.manager.append_token(spoken);
  EXPECT_EQ(u32_to_utf8(out.text), "hello\n aspirin, daily");
  // The line break and the comma the commands wrote, moved past the removed
  // sentinel.
  EXPECT_EQ(out.command_positions, (std::set<std::int64_t>{5, 14}));
  EXPECT_GT(tagged.command_positions.size(), out.command_positions.size());
}

TEST(PendingBufferStaging, LeadingPunctuationOfALineGoesOnlyWithListCommands) {
  // The formatter fails here (its list gate throws), so the text reaches the
  // sentinel step exactly as it stands.
  struct Case {
    std::u32string held_back;
    std::string formatted;
    std::vector<std::string> staged;
  };
  // Once a sentinel is present, marks and blanks at the start of the lines after a break go,
  // including the line without a sentinel of its own. The very first line keeps its comma. Without
  // a sentinel nothing is touched, although the words "next item" are there.
  const Case cases[] = {
      {U", next item\n\x02LNEXT\x03 \t,; daily\n, more", ", next item\ndaily\nmore", {"next"}},
      {U", next item\n, daily", ", next item\n, daily", {}},
  };
  for (const Case& c : cases) {
    base::log::Capture logs;
    BufferRig rig;
    rig.gate_fails = true;
    // Held-back text is seeded with its control characters intact, which is how a sentinel gets
    // into the raw words here, unlike through an append.
    rig.manager.seed_held_back(c.held_back);
    EXPECT_EQ(rig.formatted(), c.formatted) << u32_to_utf8(c.held_back);
    EXPECT_EQ(rig.manager.pending().pending_list_actions, c.staged) << u32_to_utf8(c.held_back);
  }
}

TEST(PendingBufferStaging, AFormattingFailureStagesNothingUntilTheNextSuccess) {
  base::log::Capture logs;
  BufferRig rig;
  PendingBufferManager& m = rig.manager;
  rig.list_live = true;
  m.append_token(U"next item aspirin");
  ASSERT_EQ(m.pending().pending_list_actions, (std::vector<std::string>{"next"}));

  rig.gate_fails = true;
  // The fallback is the whole raw buffer, not just the new token, and the earlier action goes with
  // the lost formatting. The words are still counted, 4 of them.
  const FormattedText fallback = m.append_token(U" daily");
  EXPECT_EQ(fallback, FormattedText::from_plain(U"next item aspirin daily"));
  EXPECT_EQ(m.pending().formatted.value(), fallback);
  EXPECT_EQ(m.pending().regex_text, U"next item aspirin daily");
  EXPECT_TRUE(m.pending().pending_list_actions.empty());
  EXPECT_EQ(m.pending().approx_word_count, 4);
  const auto lines = logs.messages(kLogger);
  ASSERT_FALSE(lines.empty());
  // The first line is compared exactly and the rest only searched for the exception's text, since
  // the message may go on over more lines.
  EXPECT_EQ(lines.back().substr(0, lines.back().find('\n')),
            "Tagged formatter failed during stt_token; using unformatted text");
  EXPECT_NE(lines.back().find("caret unknown"), std::string::npos);

  rig.gate_fails = false;
  m.append_token(U" again");
  // Nothing has to be restored by hand: the raw words still hold the command, so the next
  // successful pass stages it again.
  EXPECT_EQ(m.pending().pending_list_actions, (std::vector<std::string>{"next"}));
}

TEST(PendingBufferStaging, PlainFormattingFailureGivesTheTextBack) {
  base::log::Capture logs;
  BufferRig rig;
  rig.gate_fails = true;
  // The second argument only names the occasion in the log line. The caller gets its text back
  // instead of an exception.
  EXPECT_EQ(rig.manager.format_plain(U"next item", "soft_pause"), U"next item");
  const auto lines = logs.messages(kLogger);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(0, lines[0].find('\n')), "Formatter failed during soft_pause; using unformatted text");
  rig.gate_fails = false;
  EXPECT_EQ(rig.manager.format_plain(U"hello comma world", "soft_pause"), U"hello, world");
}

// ---- Buffer operations ------------------------------------------------------

TEST(PendingBufferOperations, StripTrailingSttPunct) {
  struct Case {
    std::u32string raw;
    std::u32string removed;
    std::u32string left;
  };
  // The run of marks at the very end is removed in one go and returned in its original order. A
  // space after the mark protects it, and a buffer of marks alone becomes empty.
  const Case cases[] = {
      {U"stable?.", U"?.", U"stable"},
      {U"stable. ", U"", U"stable. "},
      {U"?!", U"?!", U""},
      {U"", U"", U""},
      {U"no marks", U"", U"no marks"},
  };
  for (const Case& c : cases) {
    BufferRig rig;
    // The empty row leaves the buffer without any token, to show that stripping also works on one
    // that was never filled.
    if (!c.raw.empty()) rig.manager.append_token(c.raw);
    const std::int64_t words = rig.manager.pending().approx_word_count;
    EXPECT_EQ(rig.manager.strip_trailing_stt_punct(), c.removed) << u32_to_utf8(c.raw);
    EXPECT_EQ(rig.manager.pending().raw_text, c.left) << u32_to_utf8(c.raw);
    EXPECT_EQ(rig.manager.pending().phonetic_text, c.left) << u32_to_utf8(c.raw);
    // Marks are no words, so the count needs no update after stripping.
    EXPECT_EQ(rig.manager.pending().approx_word_count, words) << u32_to_utf8(c.raw);
  }
}

TEST(PendingBufferOperations, TurnEndFlag) {
  BufferRig rig;
  PendingBufferManager& m = rig.manager;
  m.append_token(U"first", true);
  EXPECT_TRUE(m.pending().at_turn_end);
  // An append sets the flag from its own argument, which is false by default, so a turn end holds
  // only until more words come.
  m.append_token(U" second");
  EXPECT_FALSE(m.pending().at_turn_end);
  m.note_turn_end();
  EXPECT_TRUE(m.pending().at_turn_end);
  m.replace_raw_text(U"first second");
  EXPECT_TRUE(m.pending().at_turn_end);  // final adoption keeps it
  // The part before a split is not the end of the turn. The held-back tail can carry the flag on,
  // through the argument of seed_held_back.
  m.prepare_split_commit(U"first ");
  EXPECT_FALSE(m.pending().at_turn_end);
  m.reset();
  m.seed_held_back(U"second", true);
  EXPECT_TRUE(m.pending().at_turn_end);
}

TEST(PendingBufferOperations, SplitAndHeldBack) {
  BufferRig rig;
  PendingBufferManager& m = rig.manager;
  m.append_token(U"the patient has hyperten");
  // Only the raw text and the word count shrink to the first part. Code that reads the phonetic
  // text between split and reset still sees the whole buffer.
  m.prepare_split_commit(U"the patient has ");
  EXPECT_EQ(m.pending().raw_text, U"the patient has ");
  EXPECT_EQ(m.pending().approx_word_count, 3);
  EXPECT_EQ(m.pending().phonetic_text, U"the patient has hyperten");  // kept as it was
  m.reset();
  const PendingBuffer emptied = m.pending();
  // Blank text is ignored altogether: the buffer compares equal to the emptied one, stamps
  // included, and no formatting is stored.
  m.seed_held_back(U"   ");
  EXPECT_EQ(m.pending(), emptied);
  EXPECT_TRUE(m.pending().raw_text.empty());
  EXPECT_FALSE(m.pending().formatted.has_value());
  m.seed_held_back(U" hyperten");
  EXPECT_EQ(m.pending().raw_text, U" hyperten");
  EXPECT_EQ(m.pending().phonetic_text, U" hyperten");
  EXPECT_EQ(m.pending().approx_word_count, 1);
  // The leading space counts: 1 + 8 letters = 9.
  EXPECT_EQ(m.pending().approx_char_count, 9);
  EXPECT_TRUE(m.pending().formatted.has_value());
}

TEST(PendingBufferOperations, FinalAdoptionReplacesTheWords) {
  BufferRig rig;
  PendingBufferManager& m = rig.manager;
  m.append_token(U"hyper");
  m.append_token(U"ten");
  EXPECT_TRUE(m.pending().last_append_was_continuation);
  // Offsets into the old text mean nothing in the new one, so adopting the final has to drop them.
  // The spoken period is a fact about the dictation and survives.
  m.pending().ambiguous_command_positions = {3};
  m.note_spoken_period();
  const FormattedText out = m.replace_raw_text(U"blood pressure comma stable");
  EXPECT_EQ(out.text, U"blood pressure, stable");
  EXPECT_EQ(m.pending().last_append_text, U"blood pressure comma stable");
  EXPECT_FALSE(m.pending().last_append_was_continuation);
  // Counted on the raw words, so the spoken "comma" is the fourth, although the formatted text
  // holds three.
  EXPECT_EQ(m.pending().approx_word_count, 4);
  EXPECT_EQ(m.pending().approx_char_count, 27);
  EXPECT_TRUE(m.pending().ambiguous_command_positions.empty());
  EXPECT_TRUE(m.pending().spoken_period);
}

TEST(PendingBufferOperations, UpdateFormattedTextKeepsThePositions) {
  BufferRig rig;
  PendingBufferManager& m = rig.manager;
  m.append_token(U"hello comma world");
  const std::set<std::int64_t> positions = m.pending().formatted->command_positions;
  ASSERT_FALSE(positions.empty());
  // Positions are kept as they are and not recomputed, which fits here because the new text has
  // the same length: the comma stays at index 5. A caller that moves text has to mind this.
  m.update_formatted_text(U"Hello, World");
  EXPECT_EQ(m.pending().regex_text, U"Hello, World");
  EXPECT_EQ(m.pending().formatted.value(), (FormattedText{U"Hello, World", positions, {}}));
}

TEST(PendingBufferOperations, AgesRunOnTheMonotonicClock) {
  BufferRig rig;
  PendingBufferManager& m = rig.manager;
  rig.clock.advance(5000);
  m.append_token(U"first");
  rig.clock.advance(300);
  m.append_token(U" second");
  rig.clock.advance(200);
  EXPECT_EQ(m.age_ms(), 500);
  EXPECT_EQ(m.ms_since_last_append(), 200);
  // A wall-clock step does not reach the ages.
  m.pending().opened_ts_ms -= 3'600'000;
  EXPECT_EQ(m.age_ms(), 500);
  m.reset();
  EXPECT_EQ(m.age_ms(), 0);
  rig.clock.advance(100);
  m.seed_held_back(U"tail");
  rig.clock.advance(40);
  // The 100 ms that passed while the buffer was empty are not counted: age starts with the seeded
  // words and not with the reset.
  EXPECT_EQ(m.age_ms(), 40);
  // Emptied through the record: the next token opens a new buffer.
  m.pending().reset();
  rig.clock.advance(60);
  m.append_token(U"again");
  EXPECT_EQ(m.age_ms(), 0);
}

// ---- State kept from token to token -----------------------------------------

// A buffer keeps its word count, its staged text (the staging of the list
// sentinels over the formatted text) and the stored formatted and plain
// texts from one token to the next. Over long seeded dictation streamed
// token by token, with marks stripped, finals adopted, splits with their
// held-back tails, words written straight into the buffer and its stored
// texts written over on the way, all must stay those of a fresh buffer
// given the same text (without a corrector, the raw words are the ones
// formatted).
TEST(PendingBufferKeptState, StaysThatOfAFreshBufferOverAnEditedStream) {
  for (const bool list_live : {false, true}) {
    SCOPED_TRACE(list_live ? "list open" : "no list");
    BufferRig rig;
    rig.list_live = list_live;
    PendingBufferManager& m = rig.manager;
    // Compares the kept buffer with a fresh one seeded with the same raw words. It returns the
    // result so that the caller can stop at the first difference, since one stale state would make
    // each later token fail too.
    const auto check = [&](const std::string& where) {
      const PendingBuffer& buffer = m.pending();
      BufferRig fresh;
      fresh.list_live = list_live;
      fresh.manager.seed_held_back(buffer.raw_text);
      const PendingBuffer& expected = fresh.manager.pending();
      const bool same = buffer.formatted == expected.formatted && buffer.regex_text == expected.regex_text &&
                        buffer.pending_list_actions == expected.pending_list_actions &&
                        buffer.pending_list_breaks == expected.pending_list_breaks;
      EXPECT_TRUE(same) << where << "\nkept:  " << u32_to_utf8(buffer.regex_text)
                        << "\nfresh: " << u32_to_utf8(expected.regex_text);
      // Pieces without a letter or digit do not count, so a mark standing alone adds no word.
      EXPECT_EQ(buffer.approx_word_count, count_pieces(buffer.raw_text).alphanumeric) << where;
      return same;
    };
    std::size_t i = 0;
    std::size_t staged_most = 0;
    // The buffer runs on from one dictation into the next, and only the split further down empties
    // it. The edits come at steps of 23, 29, 97, 151 and 367 tokens, all primes, so they meet in
    // changing combinations.
    for (const test::SeededDictation& d : test::seeded_dictations(83, 36)) {
      for (const std::u32string& token : d.tokens) {
        ++i;
        const std::string where = "token " + std::to_string(i);
        m.append_token(token);
        staged_most = std::max(staged_most, m.pending().pending_list_actions.size());
        if (!check(where)) return;
        PendingBuffer& buffer = m.pending();
        if (i % 23 == 7 && !m.strip_trailing_stt_punct().empty() && !check(where + " (mark stripped)")) return;
        // Written over from outside, early in the text: the next token's
        // store must not keep it.
        if (i % 29 == 13 && buffer.formatted && buffer.regex_text.size() > 4) {
          FormattedText& formatted = *buffer.formatted;
          // As 29 and 4 share no factor, the four ways take turns: token 13 takes case 1, token 42
          // case 2, token 71 the default and token 100 case 0. Nothing is checked right here,
          // because the damage has to be gone after the next token.
          switch (i % 4) {
            case 0:  // as the token path marks an ambiguous command word
              // Searches upwards for the first position not yet in the set, so that the set really
              // changes.
              for (std::int64_t p = 0; !formatted.command_positions.insert(p).second; ++p) {
              }
              break;
            case 1:
              formatted.text[1] = U'#';
              break;
            case 2:
              buffer.regex_text[1] = U'#';
              break;
            default:
              m.update_formatted_text(U"#" + buffer.regex_text.substr(1));
              break;
          }
        }
        if (i % 97 == 40) {
          // The text formatted last time is no longer the start of the buffer, so the append
          // cannot build on it and has to format anew.
          buffer.raw_text.insert(0, U"written ahead ");
          m.append_token(U" then");
          if (!check(where + " (written ahead)")) return;
        }
        if (i % 151 == 90) {
          m.replace_raw_text(buffer.raw_text + U" next item adopted final");
          if (!check(where + " (final adopted)")) return;
        }
        if (i % 367 == 200) {
          // A copy, because the split and the reset overwrite the buffer while both halves are
          // still read from here.
          const std::u32string raw = buffer.raw_text;
          // Cuts at the first space from the middle on. The space goes to the held-back half,
          // which therefore opens with a new word.
          const std::size_t half = raw.find(U' ', raw.size() / 2);
          if (half == std::u32string::npos) continue;
          m.prepare_split_commit(std::u32string_view(raw).substr(0, half));
          if (!check(where + " (split)")) return;
          m.reset();
          m.seed_held_back(std::u32string_view(raw).substr(half));
          if (!check(where + " (held back)")) return;
        }
      }
    }
    // The stream held list commands, so the stripped staging ran.
    EXPECT_GE(staged_most, 2U);
  }
}

// With a corrector the corrected text is kept from one token to the next as
// well. Over seeded dictation streamed token by token, with the words or the
// corrected text written over from outside and passes over other text on
// the same corrector in between, the corrected and formatted texts and the
// corrections stay those of a fresh buffer given the same words.
TEST(PendingBufferKeptState, TheCorrectedTextStaysThatOfAFreshBuffer) {
  PhoneticIndex index;
  PhoneticCorrector corrector(index, double_metaphone_encoder(), 0.6, true);
  corrector.replace_terms(test::phonetic_terms());
  // An index and a corrector of its own for the fresh buffers, with the same terms. Sharing the
  // first corrector would let the two sides influence each other's kept passes and corrections.
  PhoneticIndex reference_index;
  PhoneticCorrector reference(reference_index, double_metaphone_encoder(), 0.6, true);
  reference.replace_terms(test::phonetic_terms());
  BufferRig rig(&corrector);
  PendingBufferManager& m = rig.manager;
  std::size_t i = 0;
  std::size_t corrected = 0;
  for (const test::SeededDictation& d : test::seeded_dictations(59, 24)) {
    for (const std::u32string& token : d.tokens) {
      ++i;
      m.append_token(token);
      PendingBuffer& buffer = m.pending();
      BufferRig fresh(&reference);
      // The fresh buffer gets in a single token what the streamed one received piece by piece,
      // together with the words inserted from outside.
      fresh.manager.append_token(buffer.raw_text);
      const PendingBuffer& expected = fresh.manager.pending();
      ASSERT_EQ(u32_to_utf8(buffer.phonetic_text), u32_to_utf8(expected.phonetic_text)) << "token " << i;
      ASSERT_EQ(u32_to_utf8(buffer.regex_text), u32_to_utf8(expected.regex_text)) << "token " << i;
      ASSERT_TRUE(buffer.formatted == expected.formatted) << "token " << i;
      ASSERT_EQ(*corrector.last_corrections(), *reference.last_corrections()) << "token " << i;
      if (buffer.phonetic_text != buffer.raw_text) ++corrected;
      // The edits come after the comparison, so each is judged with the next token, when nothing
      // of it may be left except the words really added to the raw text.
      switch (i % 31) {
        case 5:
          buffer.raw_text.insert(0, U"written ahead ");
          break;
        case 12:
          // The raw words are unchanged here, so only a check of the corrected text itself can
          // reveal that it was written over.
          if (buffer.phonetic_text.size() > 1) buffer.phonetic_text[1] = U'#';
          break;
        case 19: {
          // Longer than the buffer, so that no part of its pass fits it.
          std::u32string other;
          while (other.size() < buffer.raw_text.size() + 64) other += U"a pass over other words ";
          // Leaves the corrector with the state of a foreign text. The next append must not take
          // that pass, or its corrections, for its own.
          corrector.correct_text_personal_only(other);
          break;
        }
        default:
          break;
      }
    }
  }
  // The dictation held dictionary words the corrector changed.
  EXPECT_GT(corrected, 0U);
}

// ---- Commit -----------------------------------------------------------------

TEST(PendingBufferCommit, FinalTextAndFallback) {
  struct Case {
    const char* name;
    std::function<void(PendingBufferManager&)> fill;
    std::u32string final_text;
    std::int64_t leaked;
  };
  // In the scrubbed rows just the sentinel goes: "item", the break and " two" keep their blanks.
  // Each removal counts as leaked, apart from the staged commands.
  const Case cases[] = {
      {"formatted text", [](PendingBufferManager& m) { m.append_token(U"hello comma world"); }, U"hello, world", 0},
      {"fillers only: the formatter emptied it on purpose",
       [](PendingBufferManager& m) { m.append_token(U"um uh"); }, U"", 0},
      {"never formatted: the raw words",
       [](PendingBufferManager& m) { m.pending().raw_text = U"raw words"; }, U"raw words", 0},
      {"a sentinel in raw words never formatted is scrubbed",
       [](PendingBufferManager& m) { m.pending().raw_text = U"item\n\x02LNEXT\x03 two"; }, U"item\n two", 1},
      {"a sentinel written into the formatted text is scrubbed",
       [](PendingBufferManager& m) {
         m.append_token(U"item two");
         m.update_formatted_text(U"Item\n\x02LNEXT\x03 two");
       },
       U"Item\n two", 1},
  };
  for (const Case& c : cases) {
    base::log::Capture logs;
    BufferRig rig;
    c.fill(rig.manager);
    // A full copy, since pending() returns a reference and would otherwise be compared with
    // itself.
    const PendingBuffer before = rig.manager.pending();
    const InjectCommit commit = rig.manager.build_commit("s_1", BoundaryKind::SENTENCE_END, 7);
    EXPECT_EQ(u32_to_utf8(commit.final_text), u32_to_utf8(c.final_text)) << c.name;
    // Counts code points after the scrub, so "item\n two" gives 9.
    EXPECT_EQ(commit.char_count, static_cast<std::int64_t>(c.final_text.size())) << c.name;
    EXPECT_EQ(rig.manager.list_sentinel_stats(), stats(0, 0, c.leaked)) << c.name;
    EXPECT_EQ(rig.manager.pending(), before) << c.name;  // the buffer itself is not scrubbed
    const auto warnings = logs.messages(kLogger);
    EXPECT_EQ(warnings.size(), static_cast<std::size_t>(c.leaked)) << c.name;
    for (const std::string& line : warnings) {
      EXPECT_EQ(line.find("two"), std::string::npos) << "a leak line never shows the words";
    }
  }
}

TEST(PendingBufferCommit, FieldsOfTheCommit) {
  BufferRig rig;
  PendingBufferManager& m = rig.manager;
  m.append_token(U"stable .");
  PendingBuffer& b = m.pending();
  b.is_command_produced = true;
  b.pre_inject_status = "applied";
  b.pre_inject_reason = "r";
  b.pre_inject_mode = "m";
  b.pre_inject_disable_verbatim = true;
  b.pre_inject_user_message = "msg";
  b.applied_leading_join = "period";
  m.note_spoken_period();

  // Only the session is given: the kind then defaults to MAX_AGE and the sequence number to 0.
  const InjectCommit commit = m.build_commit("s_7");
  EXPECT_EQ(commit.session_id, "s_7");
  EXPECT_EQ(commit.boundary_kind, BoundaryKind::MAX_AGE);
  EXPECT_EQ(commit.emit_seq, 0);
  EXPECT_EQ(commit.prefix_action, PrefixAction::KEEP_SPACE);
  EXPECT_EQ(commit.status, CommitStatus::PENDING);
  EXPECT_TRUE(commit.is_command_produced);
  EXPECT_TRUE(commit.spoken_period);
  EXPECT_EQ(commit.pre_inject_status, "applied");
  EXPECT_EQ(commit.pre_inject_reason, "r");
  EXPECT_EQ(commit.pre_inject_mode, "m");
  EXPECT_TRUE(commit.pre_inject_disable_verbatim);
  EXPECT_EQ(commit.pre_inject_user_message, "msg");
  EXPECT_TRUE(commit.phonetic_corrections.empty());
  EXPECT_TRUE(commit.corrections.empty());
  EXPECT_TRUE(commit.list_prefix.empty());
  // The final text starts with a word, not with the period the join names.
  EXPECT_EQ(commit.applied_leading_join, "");
  EXPECT_EQ(commit.formatted, b.formatted);
  EXPECT_EQ(commit.final_text, b.regex_text);
}

TEST(PendingBufferCommit, WordCountCountsEveryPiece) {
  BufferRig rig;
  PendingBufferManager& m = rig.manager;
  m.pending().raw_text = U"word .";
  m.pending().approx_word_count = 1;
  // The commit counts the lone period as a piece, 2 in all, while the buffer's approximate count
  // takes only pieces with a letter or digit and stays at 1.
  EXPECT_EQ(m.build_commit("s").word_count, 2);
  m.append_token(U"");
  m.replace_raw_text(U"word .");
  EXPECT_EQ(m.pending().approx_word_count, 1);
}

TEST(PendingBufferCommit, AmbiguousPositionsInsideTheFinalText) {
  struct Case {
    std::set<std::int64_t> ambiguous;
    std::set<std::int64_t> kept;
  };
  // Measures the formatted length first, so the rows can name the last valid index and the first
  // invalid one without fixed numbers.
  BufferRig probe;
  probe.manager.append_token(U"stable period");
  const auto length = static_cast<std::int64_t>(probe.manager.pending().regex_text.size());
  // Valid indexes run from 0 to length - 1. The length itself, larger values and negative ones are
  // dropped silently, and the valid ones in the same set stay.
  const Case cases[] = {
      {{length - 1}, {length - 1}},
      {{length, length + 4, -1}, {}},
      {{0, length}, {0}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    BufferRig rig;
    rig.manager.append_token(U"stable period");
    rig.manager.pending().ambiguous_command_positions = c.ambiguous;
    // Copied before the commit, as the reference for what the formatter alone produced.
    const FormattedText own = rig.manager.pending().formatted.value();
    const InjectCommit commit = rig.manager.build_commit("s");
    EXPECT_EQ(commit.ambiguous_command_positions, c.kept);
    ASSERT_TRUE(commit.formatted.has_value());
    // With no position left the formatting goes through unchanged. Otherwise the kept positions
    // join the command positions, so later steps see them as written by a command.
    if (c.kept.empty()) {
      EXPECT_EQ(*commit.formatted, own);
    } else {
      std::set<std::int64_t> merged = own.command_positions;
      merged.insert(c.kept.begin(), c.kept.end());
      EXPECT_EQ(commit.formatted->command_positions, merged);
      EXPECT_TRUE(commit.formatted->closing_quote_positions.empty());
      EXPECT_EQ(commit.formatted->text, own.text);
    }
  }
}

// ---- Phonetic correction ----------------------------------------------------

class PhoneticBufferTest : public ::testing::Test {
 protected:
  // The corrector is built from the index, so the index has to be declared first. "Samar" is its
  // only term, which makes each correction in the short tests predictable.
  PhoneticBufferTest() : corrector(index, double_metaphone_encoder(), 0.6, false) {
    corrector.replace_terms({"Samar"});
  }

  PhoneticIndex index;
  PhoneticCorrector corrector;
  std::vector<std::u32string> probed;
};

TEST_F(PhoneticBufferTest, CommitsCarryTheBuildCorrectionsOnce) {
  BufferRig rig(&corrector);
  PendingBufferManager& m = rig.manager;
  m.append_token(U"seen by samar");
  EXPECT_EQ(m.pending().phonetic_text, U"seen by Samar");
  const InjectCommit first = m.build_commit("s");
  EXPECT_EQ(first.phonetic_corrections, (std::vector<CorrectionDetail>{{"samar", "Samar", "phonetic"}}));
  // The first commit took the corrections along. The buffer still holds the words, yet a second
  // commit must not report them again.
  EXPECT_TRUE(m.build_commit("s").phonetic_corrections.empty());

  // A split drops the corrections tracked for the whole buffer.
  m.append_token(U" and samar");
  m.prepare_split_commit(U"seen by samar ");
  EXPECT_TRUE(m.build_commit("s").phonetic_corrections.empty());
}

TEST_F(PhoneticBufferTest, OverlapsCountOncePerBuffer) {
  BufferRig rig(&corrector, [this](std::u32string_view word) {
    // Receives the word as it was heard, "samar", and not the corrected "Samar". Answering true
    // makes each probe count as an overlap.
    probed.emplace_back(word);
    return true;
  });
  PendingBufferManager& m = rig.manager;
  m.append_token(U"samar");
  m.append_token(U" said");
  // The whole text is corrected again with each token, so "samar" turns up in each pass and here
  // even twice. It is still probed once, because the buffer remembers it.
  m.append_token(U" samar");
  EXPECT_EQ(corrector.stats().phonetic_regex_overlap_count, 1);
  EXPECT_EQ(probed, (std::vector<std::u32string>{U"samar"}));

  // A new buffer counts again, whichever way it was emptied.
  m.reset();
  m.append_token(U"samar");
  EXPECT_EQ(corrector.stats().phonetic_regex_overlap_count, 2);
  // Empties the record without telling the manager, which has to forget the probed words all the
  // same, or the count would stay at 2.
  m.pending().reset();
  m.append_token(U"samar");
  EXPECT_EQ(corrector.stats().phonetic_regex_overlap_count, 3);
}

// Over seeded dictation streamed token by token, every word the corrector
// changed is probed once per buffer, in the order the corrections came: as
// if each token's corrections were all looked at again, whichever way they
// were flushed, dropped or published between two tokens, and however the
// buffer was emptied (a new buffer may open with the words of the last).
TEST_F(PhoneticBufferTest, AStreamedBufferProbesEachCorrectedWordOnce) {
  PhoneticIndex stream_index;
  PhoneticCorrector fuzzy(stream_index, double_metaphone_encoder(), 0.6, true);
  fuzzy.replace_terms(test::phonetic_terms());
  std::vector<std::u32string> expected;
  BufferRig rig(&fuzzy, [this](std::u32string_view word) {
    probed.emplace_back(word);
    return true;
  });
  PendingBufferManager& m = rig.manager;
  std::set<std::string> seen;
  std::size_t i = 0;
  for (const test::SeededDictation& d : test::seeded_dictations(51, 40)) {
    for (const std::u32string& token : d.tokens) {
      ++i;
      // Mirrors the rule under test: an empty buffer before the append means that a new one
      // begins, so its words count afresh. This also catches the reset at the end of the previous
      // round.
      if (m.pending().raw_text.empty()) seen.clear();
      m.append_token(token);
      for (const PhoneticCorrectionEntry& entry : *fuzzy.last_corrections()) {
        if (seen.insert(entry.original).second) expected.push_back(utf8_to_u32(entry.original));
      }
      // Flushes the corrections without emptying the buffer, so words already probed must not be
      // probed again.
      if (i % 31 == 9) m.build_commit("s");
      if (i % 47 == 20) m.strip_trailing_stt_punct();
      if (i % 89 == 50) {
        const std::u32string raw = m.pending().raw_text;
        m.reset();
        // Opens a new buffer with exactly the words of the old one. Comparing texts cannot tell
        // the two apart, but the words have to be probed again.
        m.append_token(raw);
        seen.clear();
        for (const PhoneticCorrectionEntry& entry : *fuzzy.last_corrections()) {
          if (seen.insert(entry.original).second) expected.push_back(utf8_to_u32(entry.original));
        }
      }
      if (i % 113 == 60) m.pending().reset();
    }
  }
  EXPECT_EQ(probed, expected);
  // Makes sure that the dictation held enough corrected words for the comparison to mean
  // something.
  EXPECT_GE(expected.size(), 5U);
  EXPECT_EQ(fuzzy.stats().phonetic_regex_overlap_count, static_cast<std::int64_t>(expected.size()));
}

TEST_F(PhoneticBufferTest, WithoutAProbeNothingCountsAsOverlap) {
  // The correction itself still happens. Only the question whether the dictionary knows the word
  // is left out.
  BufferRig rig(&corrector);
  rig.manager.append_token(U"samar");
  EXPECT_EQ(corrector.stats().phonetic_regex_overlap_count, 0);
}

}  // namespace
}  // namespace corvane
