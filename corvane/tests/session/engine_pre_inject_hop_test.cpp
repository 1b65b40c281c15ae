// The commit path's local handling of bare spoken marks: the prose and
// bypass predicates, local resolution, the backstop after a hop, the merge
// of verdict positions and the reconcile variant.
#include "corvane/session/engine_pre_inject_hop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/log.h"
#include "base/utf.h"
#include "corvane/records/text_provenance.h"
#include "corvane/session/engine_commands.h"

namespace corvane {
namespace {

// Checks how bare spoken marks are ruled on without a working formatter, first through the
// predicates of the command snapshot and then through the hop's local resolution, its backstop,
// its merge and its reconcile step. HopFixture holds a hop whose context stays editable through a
// public field and whose command set publish can swap, so one hop can be tried with voice commands
// on and off. A position is a character offset into the resulting text, and it is recorded for a
// word that was kept as well as for a mark that was typed. Publishing and setting the context come
// before the call under test.
class FixedContext final : public InjectionContextProvider {
 public:
  InjectionContext context_for_commit() const override { return context; }
  InjectionContext context;
};

// Two of the trigger phrases contain a mark word, "period" and "colon", so the tests can tell a
// macro trigger from a bare mark. The mode goes to the registry and to the snapshot itself, and
// both must receive the same one.
std::shared_ptr<const PreInjectCommandSnapshot> snapshot(bool enabled, ColonCommandMode mode = ColonCommandMode::STANDARD) {
  return std::make_shared<const PreInjectCommandSnapshot>(
      enabled, session_command_registry(mode, false),
      std::vector<std::string>{"grace period note", "colon prep instructions", "insert physical exam"}, mode);
}

// Members are built in declaration order and the hop's initialiser takes the context, so context
// must stay above hop.
struct HopFixture {
  FixedContext context;
  EnginePreInjectHop hop{context, snapshot(true)};

  // The ambiguous argument seeds positions that count as already judged, as if a hop had ruled on
  // them before.
  InjectCommit commit(std::u32string text, std::set<std::int64_t> ambiguous = {}) const {
    InjectCommit c;
    c.final_text = std::move(text);
    // Counts the characters from c.final_text, since text has been moved from by now.
    c.char_count = static_cast<std::int64_t>(c.final_text.size());
    c.formatted = FormattedText::from_plain(c.final_text);
    c.ambiguous_command_positions = std::move(ambiguous);
    return c;
  }
};

std::string u8(std::u32string_view text) { return base::u32_to_utf8(text); }

TEST(PreInjectCommands, ProseAndBypass) {
  const auto on = snapshot(true);
  const auto off = snapshot(false);
  struct Case {
    std::u32string text;
    bool prose_on;
    bool prose_off;
  };
  // A trigger phrase matches regardless of case and a closing full stop, so "Grace period note."
  // holds no prose. A lone mark word counts as prose with commands on, because it still needs a
  // ruling; with commands off the expectation follows whatever commit_is_voice_command says. "next
  // field period" is prose since its last word is no settled command, while two commands joined by
  // a comma are not.
  const Case cases[] = {
      {U"the patient is stable", true, true},
      {U"colon prep instructions", false, false},
      {U"Grace period note.", false, false},
      {U"period", true, !off->commit_is_voice_command(U"period")},
      {U"Period.", true, !off->commit_is_voice_command(U"Period.")},
      {U"quote", true, !off->commit_is_voice_command(U"quote")},
      {U"next field period", true, true},
      {U"insert physical exam, next field", false, false},
      {U"1.", false, false},
      {U"", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(on->commit_has_prose(c.text), c.prose_on) << u8(c.text);
    EXPECT_EQ(off->commit_has_prose(c.text), c.prose_off) << u8(c.text) << " (literal transcript)";
  }
  EXPECT_TRUE(off->commit_bypasses_pre_inject(U"next field"));
  EXPECT_FALSE(on->is_command_run(U"next field period"));
  EXPECT_TRUE(on->is_command_run(U"insert physical exam, next field"));
  // The check is static and does not depend on a command set. It accepts upper case, a closing
  // full stop and the accented spelling, but not a mark word inside a longer phrase.
  for (const std::u32string_view lone : {U"Period.", U"period", U"c\u00f4lon", U"QUOTE"}) {
    EXPECT_TRUE(PreInjectCommandSnapshot::is_lone_ambiguous_spoken_mark(lone)) << u8(lone);
  }
  EXPECT_FALSE(PreInjectCommandSnapshot::is_lone_ambiguous_spoken_mark(U"grace period note"));
  EXPECT_EQ(on->colon_command_mode_value(), "standard");
  EXPECT_EQ(snapshot(true, ColonCommandMode::EXPLICIT)->colon_command_mode_value(), "explicit");
}

TEST(EnginePreInjectHop, LocalResolutionOnTheCommitPath) {
  struct Case {
    const char* name;
    bool enabled;
    std::u32string text;
    std::u32string context_before;
    std::u32string resolved;
    std::set<std::int64_t> ambiguous;
  };
  // In "Plan colon rest and fluids" the colon lands at offset 4 of the result. In "her period is
  // heavy" the word stays, yet its start, also 4, is recorded, so that a later pass does not judge
  // it again. Macro triggers, macro blanks and literal transcripts record nothing.
  const Case cases[] = {
      {"literal transcript keeps the word", false, U"she missed the period", U"", U"she missed the period", {}},
      {"a macro trigger is left alone", true, U"grace period note", U"", U"grace period note", {}},
      {"a lone period is resolved", true, U"period", U"The patient is stable", U".", {0}},
      {"a macro blank is left alone", true, U"Age colon {{age}}", U"", U"Age colon {{age}}", {}},
      {"a heading mark", true, U"Plan colon rest and fluids", U"", U"Plan: rest and fluids", {4}},
      {"a kept word", true, U"her period is heavy", U"", U"her period is heavy", {4}},
  };
  for (const Case& c : cases) {
    HopFixture f;
    // Replaces the command set that the fixture was built with, so it has to come before the
    // reason is asked for and the commit resolved.
    f.hop.publish(snapshot(c.enabled));
    f.context.context = InjectionContext(c.context_before, U"", "caret", "ambiguous");
    InjectCommit commit = f.commit(c.text);
    f.hop.resolve_locally(commit, f.hop.local_resolution_reason());
    EXPECT_EQ(commit.final_text, c.resolved) << c.name;
    EXPECT_EQ(commit.ambiguous_command_positions, c.ambiguous) << c.name;
    ASSERT_TRUE(commit.formatted) << c.name;
    // The formatted form must follow the plain text, and the loop below checks that the ruled
    // positions reached it too.
    EXPECT_EQ(commit.formatted->text, commit.final_text) << c.name;
    for (const std::int64_t p : c.ambiguous) EXPECT_TRUE(commit.formatted->command_positions.contains(p)) << c.name;
  }
}

TEST(EnginePreInjectHop, TheVerdictsAreLoggedWithoutTheText) {
  HopFixture f;
  base::log::Capture capture;
  InjectCommit commit = f.commit(U"Plan colon rest");
  f.hop.resolve_locally(commit, "no_dareduziv_prose");
  // A commit without a candidate adds no log line, which is why one line is expected after two
  // calls. That line names the mark word and its ruling but none of the dictated text.
  InjectCommit plain = f.commit(U"No marks here");
  f.hop.resolve_locally(plain, "no_dareduziv_prose");
  EXPECT_EQ(capture.messages("corvane.engine"),
            std::vector<std::string>{"[AMBIGUOUS_PUNCT] path=no_dareduziv_prose verdicts=colon:unresolved:punctuation"});
  // The hop is on in every mode, the disabled formatter's too.
  EXPECT_EQ(f.hop.local_resolution_reason(), "no_dareduziv_prose");
}

TEST(EnginePreInjectHop, TheBackstopRulesOnlyOnWhatTheHopLeft) {
  HopFixture f;
  base::log::Capture capture;
  // The hop kept "colon" as a word and never saw the quote.
  InjectCommit commit = f.commit(U"Plan colon rest, she said quote fine", {5});
  f.hop.finish_unjudged_candidates(commit, "hop_ok");
  EXPECT_EQ(commit.final_text, U"Plan colon rest, she said \"fine");
  // The kept "colon" starts at 5 and stays judged. The opening quote lands at 26, where the spoken
  // word began, and the space after that word is dropped so that the mark touches "fine".
  EXPECT_EQ(commit.ambiguous_command_positions, (std::set<std::int64_t>{5, 26}));
  // Everything judged: nothing to do, nothing logged.
  InjectCommit done = f.commit(U"Plan colon rest", {5});
  f.hop.finish_unjudged_candidates(done, "hop_ok");
  EXPECT_EQ(done.final_text, U"Plan colon rest");
  // The path is the caller's reason with "_backstop" added, so "hop_ok" becomes "hop_ok_backstop".
  // One line for two calls shows that the fully judged commit logged nothing.
  EXPECT_EQ(capture.messages("corvane.engine"),
            std::vector<std::string>{"[AMBIGUOUS_PUNCT] path=hop_ok_backstop verdicts=quote:quote_default:punctuation"});
  f.hop.publish(snapshot(false));
  InjectCommit literal = f.commit(U"she said quote fine");
  f.hop.finish_unjudged_candidates(literal, "hop_ok");
  EXPECT_EQ(literal.final_text, U"she said quote fine");
}

// A hop that comes back unformatted (no proxy, a time-out) carries the
// pass-through's rulings on bare marks: taken with voice commands on, left
// in a literal transcript, where the spoken words stay.
TEST(EnginePreInjectHop, APassThroughRulesOnMarksOnlyWithVoiceCommandsOn) {
  struct Case {
    const char* name;
    bool enabled;
    std::u32string typed;
  };
  const Case cases[] = {
      {"voice commands on", true, U"Plan: rest and fluids"},
      {"literal transcript", false, U"Plan colon rest and fluids"},
  };
  for (const Case& c : cases) {
    FixedContext context;
    context.context = InjectionContext(U"", U"", "caret", "ambiguous");
    // Built without ports, so there is no formatter to answer and apply takes the pass-through
    // route.
    EnginePreInjectHop hop(context, snapshot(c.enabled));
    // Supplies the commit builder; the hop under test is the local one above.
    HopFixture f;
    InjectCommit commit = f.commit(U"Plan colon rest and fluids");
    EXPECT_FALSE(hop.apply(commit)) << c.name;
    EXPECT_EQ(u8(commit.final_text), u8(c.typed)) << c.name;
  }
}

TEST(EnginePreInjectHop, TheMergeKeepsOnlyPositionsInsideTheNewText) {
  InjectCommit commit;
  commit.final_text = U"Plan colon rest";
  // The new text has 10 characters, so offsets 0 to 9 are valid: -1, 10 and 11 are dropped and {0,
  // 4} remain. The limit comes from the new text, not from the longer spoken one. The commit
  // starts without a formatted form, which the merge has to create.
  EnginePreInjectHop::merge_ambiguous_command_positions(commit, U"Plan: rest", {4, -1, 10, 11, 0});
  EXPECT_EQ(commit.final_text, U"Plan: rest");
  EXPECT_EQ(commit.ambiguous_command_positions, (std::set<std::int64_t>{0, 4}));
  ASSERT_TRUE(commit.formatted);
  EXPECT_EQ(commit.formatted->command_positions, (std::set<std::int64_t>{0, 4}));

  const base::Json reply = base::Json::parse(R"([4, true, 2.5, "3", -1, 18446744073709551615, null, 7])");
  // Keeps integers that fit a signed 64-bit value, in their order. The boolean, the fraction, the
  // string, the null and the largest unsigned 64-bit number are skipped instead of converted. The
  // -1 passes here, because the range check against a text happens in the merge.
  EXPECT_EQ(EnginePreInjectHop::positions_from_json(reply), (std::vector<std::int64_t>{4, -1, 7}));
  // A reply that is not an array gives an empty list, not an error.
  EXPECT_TRUE(EnginePreInjectHop::positions_from_json(base::Json::object()).empty());
}

TEST(EnginePreInjectHop, TheReconcileIsJudgedAgainstTheTextBeforeTheTurn) {
  HopFixture f;
  FormattedText plain = FormattedText::from_plain(U"no candidate here");
  // Without a candidate the turn comes back equal, whatever text stood before it.
  EXPECT_EQ(f.hop.resolve_reconcile_ambiguity(plain, U"anything"), plain);
  FormattedText turn;
  turn.text = U"pain in her colon, period";
  turn.command_positions = {0};
  turn.closing_quote_positions = {0};
  const FormattedText resolved = f.hop.resolve_reconcile_ambiguity(turn, U"She reports");
  EXPECT_EQ(resolved.text, U"pain in her colon.");
  // "colon" is kept as a word and recorded at its start, 12. The final ", period" becomes a full
  // stop at 17, right after the word, replacing the comma as well. The earlier command position 0
  // is carried over, while the closing-quote position seeded at 0, where the text has no quote, is
  // gone.
  EXPECT_EQ(resolved.command_positions, (std::set<std::int64_t>{0, 12, 17}));
  EXPECT_TRUE(resolved.closing_quote_positions.empty());
  f.hop.publish(snapshot(false));
  // With voice commands off the whole value is returned as it was, including its positions, so a
  // literal transcript keeps its spoken marks.
  EXPECT_EQ(f.hop.resolve_reconcile_ambiguity(turn, U""), turn);
}

}  // namespace
}  // namespace corvane
