// The reconcile built at a turn's end over a scripted engine: which turns
// are queued, sealed or left alone, the text the ordered task gets (em
// dashes, a carried prefix, the list repair inside a numbered list), one
// number per reconcile or seal, and a failing build step that seals the
// turn instead of stranding its number or its range.
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/log.h"
#include "base/utf.h"
#include "corvane/commands/processor.h"
#include "corvane/commands/registry.h"
#include "corvane/format/regex_formatter.h"
#include "corvane/session/turn_reconcile_builder.h"
#include "corvane/turns/turn_seam_words.h"

namespace corvane {
namespace {

// Turns UTF-32 into UTF-8 so that texts can be compared with ordinary string literals and a failed
// check prints readable words.
std::string u8(std::u32string_view text) { return base::u32_to_utf8(text); }

// Gives a turn's start two fixed answers: the text in front of the turn and the list state. Seam
// and list behaviour in these tests follow from this pair alone.
class TurnSources final : public TurnStartSources {
 public:
  TurnSources(std::u32string before, ListSnapshot list) : before_(std::move(before)), list_(list) {}
  ListSnapshot list_snapshot_for_turn_start() const override { return list_; }
  std::u32string text_before_turn() const override { return before_; }

 private:
  std::u32string before_;
  ListSnapshot list_;
};

// The shadow's mark of a turn whose words had all been committed before its
// final, placed on the reconcile text when the test says one is owed.
class ScriptedMarks final : public TurnCutMarks {
 public:
  std::optional<char32_t> turn_trailing_mark(std::optional<std::int64_t>) override { return confirmed; }
  bool owes_trailing_mark(std::optional<std::int64_t>) override { return owes; }
  // Pays the debt once: owes is cleared, so a second call returns the text unchanged. The recorded
  // position is the length before the period is added, which is the period's own index; an
  // 18-character text gets its mark at position 18.
  std::pair<std::u32string, std::set<std::int64_t>> reconcile_trailing_mark(
      std::optional<std::int64_t>, std::u32string text, std::set<std::int64_t> positions) override {
    if (!owes) return {std::move(text), std::move(positions)};
    owes = false;
    positions.insert(static_cast<std::int64_t>(text.size()));
    return {text + U".", std::move(positions)};
  }
  bool owes = false;
  std::optional<char32_t> confirmed;
};

// An engine whose answers are public fields, set by a test before it calls the builder. What the
// builder sends out collects in stamps and jobs, while seq shows how many numbers it took,
// including those that never reached a job.
class ScriptedBuildHost final : public TurnReconcileBuildHost {
 public:
  bool turn_replace_enabled() const override { return replace; }
  bool verbatim() const override { return words_only; }
  // The throw comes first, so format_raises wins even when a real formatter is set. With neither,
  // the text passes through untouched and any change seen in a job is the builder's own doing.
  FormattedText format_tagged(std::u32string_view text) const override {
    if (format_raises) throw std::runtime_error("formatter exploded");
    if (formatter) return formatter->format_tagged(text);
    return FormattedText::from_plain(std::u32string(text));
  }
  // Independent of the formatter pointer: a test can report that there is no formatter although
  // one is set, or the reverse, which is the default.
  bool has_formatter() const override { return formatter_present; }
  RunCanonicalizer canonicalizer() const override { return {}; }
  FormattedText resolve_reconcile_ambiguity(const FormattedText& formatted, std::string_view) const override {
    return formatted;
  }
  TurnStart& turn_start() override { return start; }
  bool turn_seam_may_apply(std::u32string_view turn_text) const override {
    return !classify_turn_seam(start.prev_text(), turn_text).empty();
  }
  // Uses the same classification as turn_seam_may_apply, so the two answers cannot disagree for
  // one text. The reason is copied into the request as a string that owns its characters.
  std::optional<TurnSeamRequest> turn_seam_request(std::optional<std::int64_t> turn_order, std::u32string_view text,
                                                   const std::set<std::int64_t>& positions) override {
    const std::string_view reason = classify_turn_seam(start.prev_text(), text);
    if (reason.empty()) return std::nullopt;
    return TurnSeamRequest{turn_order, std::u32string(text), positions, {}, std::string(reason)};
  }
  TurnCutMarks& cut_marks() override { return marks; }
  // Increments before returning, so with seq starting at 10 the first number handed out is 11. A
  // seq still at 10 means that none was taken.
  std::int64_t next_emit_seq() override { return ++seq; }
  // Throws before recording, so a failed stamp leaves no trace in stamps.
  void on_reconcile(const ReconcileStamp& stamp) override {
    if (stamp_raises) throw std::runtime_error("turn timing exploded");
    stamps.push_back(stamp);
  }
  void submit(TurnReconcileJob job) override { jobs.push_back(std::move(job)); }

  // Turn 5 starts after `before`.
  void start_turn(std::u32string before, ListSnapshot list = {}) {
    // The order 5 matches the one final_token puts on its tokens. A failed ASSERT in a helper
    // leaves the helper, not the test that called it.
    ASSERT_TRUE(start.on_token_turn(5, TurnSources(std::move(before), list)));
  }

  bool replace = true;
  bool words_only = false;
  bool format_raises = false;
  bool stamp_raises = false;
  bool formatter_present = true;
  // The engine's chunk formatter; without it, texts format as themselves.
  const RegexFormatter* formatter = nullptr;
  CommitTurns turns;
  TurnHeadLedger ledger;
  // Built from turns and ledger, so it must stay declared after them: members are initialised in
  // order of declaration.
  TurnStart start{turns, ledger};
  ScriptedMarks marks;
  std::int64_t seq = 10;
  std::vector<ReconcileStamp> stamps;
  std::vector<TurnReconcileJob> jobs;
};

// A final for turn 5. The revised flag is passed in rather than worked out from the two texts, so
// a test can pair any texts with either answer.
SttToken final_token(std::u32string final_text, std::u32string streamed, bool revised) {
  SttToken token;
  token.is_final = true;
  token.turn_order = 5;
  token.turn_text = std::move(final_text);
  token.streamed_turn_text = std::move(streamed);
  token.turn_revised = revised;
  return token;
}

// Finds the part anywhere in a captured message, so a test can name a fragment from the middle of
// a line, such as "words_only=True".
bool logged(const base::log::Capture& capture, std::string_view part) {
  for (const std::string& line : capture.messages()) {
    if (line.find(part) != std::string::npos) return true;
  }
  return false;
}

TEST(TurnReconcileBuilder, WhatEachTurnEndGets) {
  struct Case {
    const char* name;
    bool replace;
    bool verbatim;
    std::u32string before;
    std::u32string final_text;
    std::u32string streamed;
    bool revised;
    // As the token intake decides. -1: nothing submitted; 0: a seal; 1: a
    // reconcile.
    int want;
    bool seal_when_unchanged;
    std::string log;
  };
  // The open-seam row and the plain matching row both have a final equal to its partials. The text
  // before the turn makes the difference: "She was seen." is closed, so the turn is sealed, while
  // "a patient with" leaves a clause open, so a reconcile goes out that may still end as a seal.
  const Case cases[] = {
      {"the feature off", false, false, U"She was seen.", U"The wound was dressed", U"the wound was dressed", true, -1,
       false, ""},
      {"nothing to replace, no seam", false, false, U"", U"", U"", true, -1, false, ""},
      {"matches its partials, no seam", true, false, U"She was seen.", U"The wound was dressed",
       U"The wound was dressed", false, 0, false, "Turn sealed without reconcile: turn=5 seq=11"},
      {"matches its partials on an open seam", true, false, U"a patient with", U"Multi-system disease",
       U"Multi-system disease", false, 1, true, "seam=open_clause"},
      {"revised", true, false, U"She was seen.", U"The wound was dressed today", U"The wound was dressed", true, 1,
       false, "seam=- merge["},
      {"verbatim, punctuation only", true, true, U"She was seen.", U"The wound, was dressed.",
       U"the wound was dressed", true, 0, false, "verbatim final differs only in punctuation/casing"},
      {"verbatim, a word changed", true, true, U"a patient with", U"Multi-system disease today",
       U"Multi-system disease", true, 1, false, "words_only=True"},
  };
  for (const Case& c : cases) {
    ScriptedBuildHost host;
    host.replace = c.replace;
    host.words_only = c.verbatim;
    host.start_turn(c.before);
    TurnReconcileBuilder builder(host);
    base::log::Capture capture;
    const SttToken token = final_token(c.final_text, c.streamed, c.revised);
    // The choice a caller makes at a turn's end: emit when should_emit agrees, otherwise seal.
    // Rows that want nothing take this path as well, so neither branch may take a number or submit
    // a job for them.
    if (builder.should_emit(token)) {
      builder.emit(token);
    } else {
      builder.seal_unrevised(token.turn_order);
    }
    if (c.want < 0) {
      EXPECT_TRUE(host.jobs.empty()) << c.name;
      // An empty job list would not be enough: a number taken without a job would leave a gap in
      // the sequence.
      EXPECT_EQ(host.seq, 10) << c.name;
      continue;
    }
    ASSERT_EQ(host.jobs.size(), 1U) << c.name;
    const TurnReconcileJob& job = host.jobs[0];
    EXPECT_EQ(job.emit_seq, 11) << c.name;
    EXPECT_EQ(job.no_change, c.want == 0) << c.name;
    // The flag marks a reconcile in a verbatim session. A seal in such a session leaves it false,
    // as in the row that differs only in punctuation and casing.
    EXPECT_EQ(job.words_only, c.want == 1 && c.verbatim) << c.name;
    EXPECT_EQ(job.seal_when_unchanged, c.seal_when_unchanged) << c.name;
    if (c.verbatim) {
      // The last row starts after "a patient with", the same text that opens a seam in a normal
      // session, and must still carry no request.
      EXPECT_FALSE(job.seam_request) << c.name;
    }
    // Seals count as well as reconciles, so either one marks turn 5 as dealt with.
    EXPECT_EQ(host.start.last_reconciled_turn(), 5) << c.name;
    if (!c.log.empty()) {
      EXPECT_TRUE(logged(capture, c.log)) << c.name;
    }
  }
}

// A final that adds no words, after the turn's words had all been
// committed, revises nothing: the reconcile is still due when the shadow
// heard a mark at the turn's cut, since nothing else can place it. A
// verbatim reconcile rewrites words only and cannot carry one.
TEST(TurnReconcileBuilder, ATurnOwingItsCutMarkGetsAReconcile) {
  struct Case {
    const char* name;
    bool verbatim;
    bool owes;
    bool want_reconcile;
  };
  const Case cases[] = {
      {"owed", false, true, true},
      {"nothing owed", false, false, false},
      {"owed, verbatim", true, true, false},
  };
  for (const Case& c : cases) {
    ScriptedBuildHost host;
    host.words_only = c.verbatim;
    host.marks.owes = c.owes;
    host.start_turn(U"She was seen.");
    TurnReconcileBuilder builder(host);
    // Final and partials are equal and the turn is not revised, so neither changed words nor a
    // seam after "She was seen." calls for a reconcile. The owed mark is the single reason left.
    const SttToken token = final_token(U"Recheck in 2 weeks", U"Recheck in 2 weeks", false);
    if (builder.should_emit(token)) {
      builder.emit(token);
    } else {
      builder.seal_unrevised(token.turn_order);
    }
    ASSERT_EQ(host.jobs.size(), 1U) << c.name;
    const TurnReconcileJob& job = host.jobs[0];
    EXPECT_EQ(job.no_change, !c.want_reconcile) << c.name;
    if (c.want_reconcile) {
      // Sealing this job as unchanged would lose the mark: the words already match, and the period
      // is the whole point of sending it.
      EXPECT_FALSE(job.seal_when_unchanged) << c.name;
      EXPECT_EQ(u8(job.text), "Recheck in 2 weeks.") << c.name;
      EXPECT_EQ(job.command_positions, (std::set<std::int64_t>{18})) << c.name;
    }
  }
}

const RegexFormatter& engine_formatter() {
  // Built on first use and kept until the program ends, so the address that tests store in
  // host.formatter stays valid. It is shared between tests and handed out as const.
  static const RegexFormatter formatter(
      std::make_shared<const commands::CommandProcessor>(std::make_shared<const commands::CommandRegistry>()));
  return formatter;
}

// Whether a turn still ends on a stop nobody spoke, which its reconcile
// must strip: never in a verbatim session, never a mark the shadow
// confirmed at the cut, never after a voice command's output; the streamed
// text is asked when the final has none.
TEST(TurnReconcileBuilder, AnUnvoicedStopAtTheTurnsEndIsStripped) {
  struct Case {
    const char* name;
    std::u32string final_text;
    std::u32string streamed;
    bool verbatim;
    std::optional<char32_t> confirmed;
    bool strip;
  };
  // A confirmed mark protects the stop only if it is the same one: '.' keeps the period of
  // "Stable. " despite the trailing space, while ',' does not keep the period of "Stable." In "New
  // line." the period follows a command's output, so it is left alone. With no final text, the
  // comma streamed in "stable," decides.
  const Case cases[] = {
      {"an unvoiced period", U"Stable.", U"stable", false, std::nullopt, true},
      {"verbatim", U"Stable.", U"stable", true, std::nullopt, false},
      {"the shadow confirmed the period", U"Stable. ", U"stable", false, U'.', false},
      {"the shadow confirmed another mark", U"Stable.", U"stable", false, U',', true},
      {"a voice command's line break", U"New line.", U"new line", false, std::nullopt, false},
      {"no final, an unvoiced comma streamed", U"", U"stable,", false, std::nullopt, true},
      {"no stop at all", U"Stable", U"stable", false, std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedBuildHost host;
    host.formatter = &engine_formatter();
    host.words_only = c.verbatim;
    host.marks.confirmed = c.confirmed;
    TurnReconcileBuilder builder(host);
    EXPECT_EQ(builder.should_strip_pause_punct(final_token(c.final_text, c.streamed, false)), c.strip);
  }
}

TEST(TurnReconcileBuilder, CommandOutputAtTheTurnsEnd) {
  struct Case {
    const char* name;
    std::u32string text;
    bool formatter;
    bool raises;
    bool want;
  };
  // The paragraph row shows that the end of the text counts, not its start: "Stable." is ordinary
  // words, yet the command after it makes the answer true. The last two rows use a text that would
  // qualify and answer false because it cannot be formatted.
  const Case cases[] = {
      {"a line break and the recogniser's period", U"New line.", true, false, true},
      {"a paragraph after a sentence", U"Stable. New paragraph.", true, false, true},
      {"words", U"Stable.", true, false, false},
      {"no formatter", U"New line.", false, false, false},
      {"the formatter raises", U"New line.", true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedBuildHost host;
    host.formatter = &engine_formatter();
    host.formatter_present = c.formatter;
    host.format_raises = c.raises;
    TurnReconcileBuilder builder(host);
    // The level in force is saved and put back at the end of each pass, because this test has no
    // fixture to restore it. It is lowered since a formatter failure is reported at debug.
    const base::log::Level threshold = base::log::threshold();
    base::log::set_threshold(base::log::Level::debug);
    base::log::Capture capture;
    EXPECT_EQ(builder.turn_ends_on_command_output(c.text), c.want);
    // A throwing formatter must not escape from this check: the answer becomes false and the debug
    // line is the one sign of it. Rows without a throw must not log that line.
    EXPECT_EQ(logged(capture, "format_tagged failed in reconcile gate"), c.raises);
    base::log::set_threshold(threshold);
  }
}

TEST(TurnReconcileBuilder, TheTextHandedToTheOrderedTask) {
  struct Case {
    const char* name;
    bool verbatim;
    ListSnapshot list;
    std::u32string final_text;
    std::u32string want;
  };
  const ListSnapshot numbered{ListStyle::NUMBERED, true, 9};
  const ListSnapshot bullets{ListStyle::BULLET_DASH, true, 0};
  // The same "9, Kidney disease: stable" appears three times, and only the numbered list turns its
  // comma into a period. Elsewhere "9," may be a dictated value and stays. Removing the em dash
  // keeps the space after it, so the words neither run together nor end up two spaces apart, and
  // this holds in a verbatim session too.
  const Case cases[] = {
      {"a recogniser em dash goes", false, {}, U"patient with\u2014 fever", U"patient with fever"},
      {"also verbatim", true, {}, U"patient with\u2014 fever", U"patient with fever"},
      {"the list repair inside a numbered list", false, numbered, U"9, Kidney disease: stable",
       U"9. Kidney disease: stable"},
      {"a dictated value outside a list", false, {}, U"9, Kidney disease: stable", U"9, Kidney disease: stable"},
      {"a bullet list", false, bullets, U"9, Kidney disease: stable", U"9, Kidney disease: stable"},
      {"an invented stop at the end goes", false, {}, U"Patient with fever.", U"Patient with fever"},
  };
  for (const Case& c : cases) {
    ScriptedBuildHost host;
    host.words_only = c.verbatim;
    host.start_turn(U"the note says", c.list);
    TurnReconcileBuilder builder(host);
    // The token is marked as revised and differs from what was streamed in every row, so a
    // reconcile is what gets built. No formatter is set, so the texts reach the job without
    // formatting.
    builder.emit(final_token(c.final_text, U"patient with", true));
    ASSERT_EQ(host.jobs.size(), 1U) << c.name;
    EXPECT_EQ(u8(host.jobs[0].text), u8(c.want)) << c.name;
  }
}

TEST(TurnReconcileBuilder, ACarriedPrefixIsRestoredForItsOwnTurnOnly) {
  ScriptedBuildHost host;
  host.start_turn(U"She was seen.");
  host.start.set_carry_prefix({.turn_order = 5, .words = U"per the"});
  TurnReconcileBuilder builder(host);
  base::log::Capture capture;
  builder.emit(final_token(U"Nurse practitioner", U"nurse practitioner", true));
  ASSERT_EQ(host.jobs.size(), 1U);
  // The prefix gets its capital because it now opens the sentence after "She was seen."; the
  // final's own words keep the casing they came with. The prefix is then used up, so it cannot be
  // added twice.
  EXPECT_EQ(u8(host.jobs[0].text), "Per the Nurse practitioner");
  EXPECT_FALSE(host.start.carry_prefix());
  EXPECT_TRUE(logged(capture, "Turn reconcile turn=5 restores held prefix \u20397 chars\u203a carried from the previous turn"));

  ScriptedBuildHost other;
  other.start_turn(U"She was seen.");
  other.start.set_carry_prefix({.turn_order = 6, .words = U"per the"});
  TurnReconcileBuilder other_builder(other);
  const SttToken token = final_token(U"Nurse practitioner", U"nurse practitioner", true);
  // The prefix belongs to turn 6 and the token to turn 5, so the token comes back unchanged and
  // the prefix stays in place for its own turn.
  EXPECT_EQ(other_builder.with_carry_prefix(token), token);
  EXPECT_TRUE(other.start.carry_prefix());
}

TEST(TurnReconcileBuilder, OneNumberPerTurnEnd) {
  ScriptedBuildHost host;
  host.start_turn(U"She was seen.");
  TurnReconcileBuilder builder(host);
  builder.seal_unrevised(5);
  // The second seal finds turn 5 already dealt with, and the one after it names no turn. Neither
  // takes a number, so the sequence stops at 11 with one job and one stamp.
  builder.seal_unrevised(5);
  builder.seal_unrevised(std::nullopt);
  ASSERT_EQ(host.jobs.size(), 1U);
  EXPECT_EQ(host.seq, 11);
  EXPECT_TRUE(host.jobs[0].no_change);
  EXPECT_TRUE(host.jobs[0].text.empty());
  ASSERT_EQ(host.stamps.size(), 1U);
  EXPECT_TRUE(host.stamps[0].no_change);

  // A final without a turn order names no range: no reconcile, no number.
  ScriptedBuildHost unnumbered;
  unnumbered.start_turn(U"She was seen.");
  TurnReconcileBuilder unnumbered_builder(unnumbered);
  // A revised final with changed words, which would get a reconcile if it named its turn. The
  // missing order has to be noticed before a number is taken, or seq would move past 10.
  SttToken token = final_token(U"The wound was dressed today", U"the wound was dressed", true);
  token.turn_order.reset();
  base::log::Capture capture;
  unnumbered_builder.emit(token);
  EXPECT_TRUE(unnumbered.jobs.empty());
  EXPECT_EQ(unnumbered.seq, 10);
  EXPECT_TRUE(logged(capture, "final without a turn order"));
}

TEST(TurnReconcileBuilder, ASealWhoseTimingStampRaisesSendsNothing) {
  ScriptedBuildHost host;
  host.start_turn(U"She was seen.");
  host.stamp_raises = true;
  TurnReconcileBuilder builder(host);
  // The number is taken before the stamp and the job is submitted after it. A throwing stamp
  // therefore leaves seq at 11 and no job.
  EXPECT_THROW(builder.seal_unrevised(5), std::runtime_error);
  EXPECT_TRUE(host.jobs.empty());
  EXPECT_EQ(host.seq, 11);
  // The turn counts as sealed: a second end of it allocates nothing.
  builder.seal_unrevised(5);
  // stamp_raises is still set, so the call above would have thrown had it got as far as the stamp.
  // It returns earlier, because the turn was marked as sealed before the first stamp failed.
  EXPECT_TRUE(host.jobs.empty());
  EXPECT_EQ(host.seq, 11);
}

TEST(TurnReconcileBuilder, AFailingBuildStepReachesTheCallerAndSendsNothing) {
  struct Case {
    const char* name;
    bool format_raises;
    bool stamp_raises;
    std::int64_t want_seq;
  };
  // The expected numbers show the order of the build: formatting comes before the number is taken,
  // so its failure leaves seq at 10, while the timing stamp comes after it and leaves 11. In both
  // cases the job would be submitted last, so none is sent.
  const Case cases[] = {
      {"the formatter raises", true, false, 10},
      {"the turn timing raises", false, true, 11},
  };
  for (const Case& c : cases) {
    ScriptedBuildHost host;
    host.start_turn(U"She was seen.");
    host.format_raises = c.format_raises;
    host.stamp_raises = c.stamp_raises;
    TurnReconcileBuilder builder(host);
    EXPECT_THROW(builder.emit(final_token(U"The wound was dressed today", U"the wound was dressed", true)),
                 std::runtime_error)
        << c.name;
    EXPECT_TRUE(host.jobs.empty()) << c.name;
    EXPECT_EQ(host.seq, c.want_seq) << c.name;
  }
}

}  // namespace
}  // namespace corvane
