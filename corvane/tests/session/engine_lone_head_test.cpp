// A lone head word on a turn seam, judged by the hop together with the
// words held back behind it: only the head's letter case comes back, the
// verdict is recorded only from a model-formatted answer about the same
// word, and a later respelling of the head carries the verdict along.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/log.h"
#include "base/utf.h"
#include "corvane/session/engine_commands.h"
#include "corvane/session/engine_pre_inject_hop.h"
#include "corvane/session/engine_turn_heads.h"
#include "corvane/tests/fakes/scripted_pre_inject_formatter.h"

namespace corvane {
namespace {

// Runs the hop on one commit that opens turn 7 and checks three results: the text sent to the
// formatter, the text left on the commit, and the verdict in the turn-head ledger. The fixture
// joins hop, ledger and a scripted formatter, and starts turn 7 from the fixed text that
// `BeforeTurn` supplies. Each test then scripts an answer, builds a commit with `head_commit` and
// applies the hop. The ledger and the request list live as long as the fixture, so tests that loop
// over rows clear what an earlier row could leave behind.
class BeforeTurn final : public TurnStartSources {
 public:
  explicit BeforeTurn(std::u32string text) : text_(std::move(text)) {}
  ListSnapshot list_snapshot_for_turn_start() const override { return {}; }
  std::u32string text_before_turn() const override { return text_; }

 private:
  std::u32string text_;
};

// Looks for a part of a line rather than a whole one, so a row can name just the piece of the log
// text that matters to it.
bool any_contains(const std::vector<std::string>& lines, std::string_view part) {
  for (const std::string& line : lines) {
    if (line.find(part) != std::string::npos) return true;
  }
  return false;
}

class LoneHeadTest : public ::testing::Test {
 protected:
  LoneHeadTest() {
    snapshot = std::make_shared<PreInjectSnapshot>();
    snapshot->commands = std::make_shared<const PreInjectCommandSnapshot>(
        true, session_command_registry(ColonCommandMode::STANDARD, false), std::vector<std::string>{},
        ColonCommandMode::STANDARD);
    PreInjectHopPorts ports;
    ports.formatter = formatter;
    // Each stage report is kept, so a test can check both how many were made and what they held.
    ports.stamp_stage = [this](std::string_view, const CommitStageReport& report) { stamps.push_back(report); };
    ports.turn_heads = heads;
    context.context = InjectionContext(U"the patient", U"", "caret", "ambiguous");
    hop = std::make_unique<EnginePreInjectHop>(context, snapshot, std::move(ports));
    // Turn 7 has to be open before a commit refers to it. This is an EXPECT because a constructor
    // cannot use gtest's ASSERT macros, which return from the function.
    EXPECT_TRUE(start.on_token_turn(7, BeforeTurn(U"after the procedure the")));
  }

  // Every commit built here claims the head of turn 7, the turn the fixture opened, so its verdict
  // is looked up with `decision_for(7)`. The lookahead is passed on as given, outer blanks
  // included.
  static InjectCommit head_commit(std::u32string text, std::u32string lookahead) {
    InjectCommit commit;
    commit.commit_id = "k_7";
    commit.final_text = std::move(text);
    commit.formatted = FormattedText::from_plain(commit.final_text);
    commit.turn_order = 7;
    commit.carries_turn_head = true;
    commit.head_lookahead = std::move(lookahead);
    return commit;
  }

  std::shared_ptr<PreInjectSnapshot> snapshot;
  CommitTurns turns;
  TurnHeadLedger ledger;
  // Built from the two members above it, and `heads` below from this one, so the declaration order
  // must stay.
  TurnStart start{turns, ledger};
  // What the loop's own flag says now, perhaps for a later session.
  bool live_verbatim = false;
  std::shared_ptr<EngineTurnHeads> heads =
      std::make_shared<EngineTurnHeads>(ledger, start, [this] { return live_verbatim; });
  test::FixedContext context;
  std::shared_ptr<test::ScriptedFormatter> formatter = std::make_shared<test::ScriptedFormatter>();
  std::vector<CommitStageReport> stamps;
  // Declared last, so it is destroyed first, while the members its ports and callbacks refer to
  // still exist.
  std::unique_ptr<EnginePreInjectHop> hop;
};

TEST_F(LoneHeadTest, OnlyTheHeadsCaseComesBackFromTheLookaheadHop) {
  struct Case {
    const char* name;
    std::string status;
    std::u32string reply;
    std::u32string want_text;
    // True only when the model's answer settled the head's case, which includes a "noop" that
    // leaves the head as it was.
    bool owned;
    std::optional<std::u32string> recorded;
    std::string logged;
  };
  // In the first row the reply recases the head and adds a full stop, yet the commit ends as just
  // "patient". In the third, "Patients" is 8 characters against 7 and so another word: the head
  // stays and nothing is recorded. In the last, the reply matches the text sent, but a timeout is
  // no verdict.
  const Case cases[] = {
      {"recased", "ok", U"patient tolerated the procedure well.", U"patient", true, U"patient",
       "Turn head decided: turn=7 head=\u20397 chars\u203a by commit_hop commit=k_7 lookahead=\u203928 chars\u203a"},
      {"already right", "noop", U"Patient tolerated the procedure well", U"Patient", true, U"Patient",
       "Turn head decided"},
      {"another word", "ok", U"Patients tolerated the procedure well.", U"Patient", false, std::nullopt,
       "rewrote head \u20397 chars\u203a -> \u20398 chars\u203a"},
      {"not model-formatted", "timeout", U"Patient tolerated the procedure well", U"Patient", false, std::nullopt,
       "could not judge lone head \u20397 chars\u203a with lookahead \u203928 chars\u203a"},
  };
  for (const Case& c : cases) {
    // All rows use turn 7, so a verdict left by an earlier row would show up in the rows that
    // expect none.
    ledger.clear();
    formatter->requests.clear();
    stamps.clear();
    formatter->answer(c.status, c.reply);
    // The blanks around the lookahead are deliberate: the request must join the words with single
    // spaces and no trailing one, and the log counts 28 characters, not 30.
    InjectCommit commit = head_commit(U"Patient", U" tolerated the procedure well ");
    base::log::Capture capture;
    EXPECT_FALSE(hop->apply(commit)) << c.name;
    ASSERT_EQ(formatter->requests.size(), 1U) << c.name;
    EXPECT_EQ(base::u32_to_utf8(formatter->requests[0].text), "Patient tolerated the procedure well") << c.name;
    EXPECT_EQ(formatter->requests[0].mode, MODE_PUNCTUATED) << c.name;
    EXPECT_EQ(formatter->requests[0].commit_id, "k_7") << c.name;
    EXPECT_EQ(base::u32_to_utf8(commit.final_text), base::u32_to_utf8(c.want_text)) << c.name;
    EXPECT_EQ(commit.casing_owned_by_model, c.owned) << c.name;
    // Holds for every row, whether or not the answer was usable.
    EXPECT_TRUE(commit.at_ambiguous_boundary) << c.name;
    const std::optional<TurnHeadDecision> decision = ledger.decision_for(7);
    EXPECT_EQ(decision.has_value(), c.recorded.has_value()) << c.name;
    if (decision && c.recorded) {
      EXPECT_EQ(base::u32_to_utf8(decision->head), base::u32_to_utf8(*c.recorded)) << c.name;
    }
    EXPECT_TRUE(any_contains(capture.messages(), c.logged)) << c.name;
    ASSERT_EQ(stamps.size(), 1U) << c.name;
    EXPECT_EQ(stamps[0].pre_inject_ms, 42.0) << c.name;
    EXPECT_EQ(stamps[0].pre_inject_status, c.status) << c.name;
    EXPECT_EQ(stamps[0].pre_inject_transport, "socket") << c.name;
    // The stage report carries time, status and transport for failed answers too, but no text in
    // this lookahead case.
    EXPECT_FALSE(stamps[0].pre_inject_text) << c.name;
  }
}

TEST_F(LoneHeadTest, WhichHeadsTakeTheOrdinaryHop) {
  struct Case {
    const char* name;
    std::u32string text;
    std::u32string lookahead;
    std::u32string want_sent;
  };
  // The request must hold the commit's own text alone. Two words are enough to be judged without
  // "the procedure", and a lookahead of blanks counts as none.
  const Case cases[] = {
      {"two words", U"Patient tolerated", U"the procedure", U"Patient tolerated"},
      {"nothing held back", U"Patient", U"  ", U"Patient"},
  };
  for (const Case& c : cases) {
    formatter->requests.clear();
    formatter->answer("ok");
    InjectCommit commit = head_commit(c.text, c.lookahead);
    hop->apply(commit);
    ASSERT_EQ(formatter->requests.size(), 1U) << c.name;
    EXPECT_EQ(base::u32_to_utf8(formatter->requests[0].text), base::u32_to_utf8(c.want_sent)) << c.name;
  }
  // A lone closed-class head is settled by the word list and never asked.
  formatter->requests.clear();
  InjectCommit lone_a = head_commit(U"A", U"mild fever");
  hop->apply(lone_a);
  EXPECT_EQ(base::u32_to_utf8(lone_a.final_text), "a");
  // Passes with no request at all, and with one that carries just the settled "a"; a joined "a
  // mild fever" would fail.
  for (const FormatRequest& request : formatter->requests) EXPECT_EQ(base::u32_to_utf8(request.text), "a");
}

// "She denies chest pain Period She reports…": a lone head that is a bare
// spoken mark is judged by the ordinary hop as a mark or a word, never
// typed as the word because the lookahead answer had no head to recase.
TEST_F(LoneHeadTest, ABareSpokenMarkHeadTakesTheOrdinaryHop) {
  context.context = InjectionContext(U"She denies chest pain", U"", "caret", "ambiguous");
  formatter->answer("ok");
  InjectCommit commit = head_commit(U"Period", U"She reports nausea");
  hop->apply(commit);
  ASSERT_EQ(formatter->requests.size(), 1U);
  EXPECT_EQ(base::u32_to_utf8(formatter->requests[0].text), "Period");
  EXPECT_EQ(formatter->requests[0].mode, MODE_PUNCTUATED);
  // The word became the mark itself, and position 0 below records that this one-word commit had an
  // ambiguous command there.
  EXPECT_EQ(base::u32_to_utf8(commit.final_text), ".");
  EXPECT_EQ(commit.ambiguous_command_positions, (std::set<std::int64_t>{0}));
}

// The hop reads whether the session is verbatim from the snapshot its
// commit was built under, never from the loop's flag, which the next
// session's start rewrites while a hop worker still runs.
TEST_F(LoneHeadTest, TheHopTakesVerbatimFromTheCommitsSnapshot) {
  struct Case {
    const char* name;
    bool snapshot_verbatim;
    bool live_verbatim;
    std::u32string want_text;
  };
  // The two flags are opposite in both rows, so a hop that read the live one would give the other
  // row's result. Verbatim keeps the capital of "By"; otherwise it is lowered to continue the
  // sentence.
  const Case cases[] = {
      {"a verbatim commit while the next session punctuates", true, false, U"By the nurse"},
      {"a punctuated commit while the next session is verbatim", false, true, U"by the nurse"},
  };
  for (const Case& c : cases) {
    // A copy is changed, so the fixture's own snapshot stays as built. It must be published before
    // the commit is applied.
    auto published = std::make_shared<PreInjectSnapshot>(*snapshot);
    published->verbatim = c.snapshot_verbatim;
    hop->publish(published);
    live_verbatim = c.live_verbatim;
    ledger.clear();
    formatter->answer("ok");
    InjectCommit commit = head_commit(U"By the nurse", U"");
    hop->apply(commit);
    EXPECT_EQ(base::u32_to_utf8(commit.final_text), base::u32_to_utf8(c.want_text)) << c.name;
    // A verbatim commit leaves no verdict for its turn, while the punctuated one records its own.
    EXPECT_EQ(ledger.decision_for(7).has_value(), !c.snapshot_verbatim) << c.name;
  }
}

TEST_F(LoneHeadTest, ARespelledHeadCarriesItsVerdictThroughTheHop) {
  InjectCommit commit = head_commit(U"Mylitis", U"of the spine");
  formatter->answer("noop", U"mylitis of the spine");
  hop->apply(commit);
  // The refresh below needs an existing verdict to carry over, so the test stops here if the hop
  // recorded none.
  ASSERT_TRUE(ledger.decision_for(7));
  // Stands for a later step that corrects the spelling after the hop: 7 characters become 8, the
  // counts the log line shows.
  commit.final_text = U"myelitis";
  base::log::Capture capture;
  hop->refresh_turn_head_decision(commit);
  // Compares the whole decision: the head is the new spelling, while turn and source stay those of
  // the hop's verdict.
  EXPECT_EQ(ledger.decision_for(7),
            (TurnHeadDecision{.turn_order = 7, .head = U"myelitis", .source = std::string(HEAD_SOURCE_COMMIT_HOP)}));
  EXPECT_TRUE(any_contains(capture.messages(), "Turn head respelled: turn=7 \u20397 chars\u203a -> \u20398 chars\u203a (verdict kept)"));
}

}  // namespace
}  // namespace corvane
