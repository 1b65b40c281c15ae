// The hop applied to one commit over a scripted formatter: what each kind
// of answer (a slice's own hop, a skip, a pass-through, a blank or a real
// merge) does to the commit, its turn timing and the once-per-session
// notice that verbatim formatting is unavailable; and the same hop over the
// disabled formatter.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/json.h"
#include "base/log.h"
#include "base/utf.h"
#include "corvane/session/engine_commands.h"
#include "corvane/session/engine_pre_inject_hop.h"
#include "corvane/session/engine_turn_heads.h"
#include "corvane/tests/fakes/scripted_pre_inject_formatter.h"

namespace corvane {
namespace {

std::string u8(std::u32string_view text) { return base::u32_to_utf8(text); }

using base::Json;
using test::FixedContext;
using test::ScriptedFormatter;

// The two callbacks capture this, so a fixture has to stay where it was built. The hop is declared
// last and is therefore destroyed first, while the context, stamps and notices it works with still
// exist.
struct ApplyFixture {
  explicit ApplyFixture(bool verbatim) {
    auto snapshot = std::make_shared<PreInjectSnapshot>();
    snapshot->commands = std::make_shared<const PreInjectCommandSnapshot>(
        true, session_command_registry(ColonCommandMode::STANDARD, false), std::vector<std::string>{},
        ColonCommandMode::STANDARD);
    snapshot->verbatim = verbatim;
    // Shares the snapshot's counter object, so a test reads the same counts that the hop updates.
    stats = snapshot->stats;
    PreInjectHopPorts ports;
    // The formatter's member initialiser has already run when the constructor body starts, so the
    // port and the test hold the same scripted object.
    ports.formatter = formatter;
    ports.stamp_stage = [this](std::string_view id, const CommitStageReport& report) {
      stamps.emplace_back(std::string(id), report);
    };
    ports.emit_unavailable = [this](std::string message) { notices.push_back(std::move(message)); };
    hop = std::make_unique<EnginePreInjectHop>(context, snapshot, std::move(ports));
  }

  static InjectCommit commit(std::u32string text) {
    InjectCommit c;
    c.commit_id = "k_1";
    c.final_text = std::move(text);
    // Reads c.final_text, not text, which was moved from one line above. It keeps the plain and
    // the formatted form of the commit equal at the start.
    c.formatted = FormattedText::from_plain(c.final_text);
    return c;
  }

  void answer(std::string status, std::u32string text = {}) { formatter->answer(std::move(status), std::move(text)); }

  FixedContext context;
  std::shared_ptr<ScriptedFormatter> formatter = std::make_shared<ScriptedFormatter>();
  std::shared_ptr<PreInjectFormatStats> stats;
  std::vector<std::pair<std::string, CommitStageReport>> stamps;
  std::vector<std::string> notices;
  std::unique_ptr<EnginePreInjectHop> hop;
};

// Gives turn start a fixed preceding text and an empty list state, so the ruling on a turn head
// depends on the text a test passes in.
class BeforeTurn final : public TurnStartSources {
 public:
  explicit BeforeTurn(std::u32string text) : text_(std::move(text)) {}
  ListSnapshot list_snapshot_for_turn_start() const override { return {}; }
  std::u32string text_before_turn() const override { return text_; }

 private:
  std::u32string text_;
};

// With the hop switched off the formatter is the disabled one, and the hop
// still runs: its pass-through rules on bare marks, its outcome is counted
// and stamped, and a function-word turn head is settled as with the proxy.
TEST(EnginePreInjectApply, TheDisabledFormatterStillHops) {
  struct Case {
    const char* name;
    bool verbatim;
    std::u32string text;
    std::u32string want_text;
    bool casing_owned;
    std::optional<std::string> head_source;
    const char* mode;
    const char* verdicts;
  };
  // In the first row the spoken word and the space before it give way to the mark: "plan colon
  // rest" becomes "plan: rest". It settles no turn head, so head_source is empty. In the second
  // row "By" follows "the wound was dressed", which has no closing mark, so it is lowered to "by",
  // the ledger records a function-word decision and the casing counts as owned. That row has no
  // bare mark, hence no verdict line to look for.
  const Case cases[] = {
      {"a bare mark in a verbatim session", true, U"plan colon rest", U"plan: rest", false, std::nullopt, "verbatim",
       "[AMBIGUOUS_PUNCT] path=hop_disabled verdicts=colon:unresolved:punctuation"},
      {"a function-word head on an open seam", false, U"By the nurse", U"by the nurse", true,
       std::string(HEAD_SOURCE_FUNCTION_WORD), "punctuated", nullptr},
  };
  for (const Case& c : cases) {
    auto snapshot = std::make_shared<PreInjectSnapshot>();
    snapshot->commands = std::make_shared<const PreInjectCommandSnapshot>(
        true, session_command_registry(ColonCommandMode::STANDARD, false), std::vector<std::string>{},
        ColonCommandMode::STANDARD);
    snapshot->verbatim = c.verbatim;
    CommitTurns turns;
    TurnHeadLedger ledger;
    TurnStart start{turns, ledger};
    // Opens turn 7 before the hop runs. The commit below carries the same order, which is how
    // decision_for(7) later finds the ruling made for it.
    ASSERT_TRUE(start.on_token_turn(7, BeforeTurn(U"the wound was dressed")));
    std::vector<CommitStageReport> stamps;
    std::vector<std::string> notices;
    // The formatter port stays unset here, and the hop then reports the status "disabled" instead
    // of failing.
    PreInjectHopPorts ports;
    ports.stamp_stage = [&](std::string_view, const CommitStageReport& report) { stamps.push_back(report); };
    ports.emit_unavailable = [&](std::string message) { notices.push_back(std::move(message)); };
    ports.turn_heads = std::make_shared<EngineTurnHeads>(ledger, start, [&c] { return c.verbatim; });
    FixedContext context;
    context.context = InjectionContext(U"the wound was dressed ", U"", "caret", "ambiguous");
    EnginePreInjectHop hop(context, snapshot, std::move(ports));
    EXPECT_EQ(hop.local_resolution_reason(), "no_dareduziv_prose") << c.name;

    InjectCommit commit = ApplyFixture::commit(c.text);
    commit.turn_order = 7;
    commit.carries_turn_head = true;
    // Has to exist before apply, because the warning and the verdict line are read back from it.
    base::log::Capture capture;
    // False does not mean that the text stayed as it was: both rows change the text and still
    // expect false.
    EXPECT_FALSE(hop.apply(commit)) << c.name;
    EXPECT_EQ(u8(commit.final_text), u8(c.want_text)) << c.name;
    EXPECT_EQ(commit.casing_owned_by_model, c.casing_owned) << c.name;
    const std::optional<TurnHeadDecision> decision = ledger.decision_for(7);
    EXPECT_EQ(decision ? std::optional<std::string>(decision->source) : std::nullopt, c.head_source) << c.name;
    ASSERT_EQ(stamps.size(), 1u) << c.name;
    EXPECT_EQ(stamps[0].pre_inject_status, "disabled") << c.name;
    // The stamp holds no formatter text even though the local rules changed the commit, so a local
    // ruling cannot be mistaken for a formatter's answer.
    EXPECT_EQ(stamps[0].pre_inject_text, std::nullopt) << c.name;
    const Json stats = snapshot->stats->to_dict();
    EXPECT_EQ(stats["commits"], 1) << c.name;
    EXPECT_EQ(stats["by_status"], (Json{{"disabled", 1}})) << c.name;
    EXPECT_EQ(stats["by_mode"], (Json{{c.mode, 1}})) << c.name;
    EXPECT_TRUE(notices.empty()) << c.name << ": the hop being off is no unavailability";
    const std::vector<std::string> lines = capture.messages("corvane.engine");
    // The whole message is compared, so the commit id "k_1" set by ApplyFixture::commit and the
    // row's mode must both appear in it exactly.
    const std::string warning = std::string("pre-inject disabled could not format commit=k_1 (mode=") + c.mode +
                                " status=disabled -) \u2014 injecting UNCHANGED";
    EXPECT_NE(std::find(lines.begin(), lines.end(), warning), lines.end()) << c.name;
    if (c.verdicts) {
      EXPECT_NE(std::find(lines.begin(), lines.end(), c.verdicts), lines.end()) << c.name;
    }
  }
}

TEST(EnginePreInjectApply, EffectsByCase) {
  struct Case {
    const char* name;
    bool verbatim;
    std::string status;
    std::u32string reply;
    bool blank = false;
    std::u32string want_text;
    bool casing_owned;
    std::size_t notices;
    bool stamped;
    // The text expected in the stamp, which may differ from the committed text; without a value
    // the stamp must carry none.
    std::optional<std::u32string> stamp_text;
  };
  // An "ok" with real text replaces the commit and hands casing to the model. A "noop" keeps the
  // text but still counts as the model's ruling, so casing is owned too. A blank "ok" is stamped
  // as it came, two spaces, yet the dictated text stays and casing is not claimed. Of the three
  // failures, "unavailable" in a verbatim session raises the notice; the punctuated timeout and
  // the verbatim "unsafe" stay silent.
  const Case cases[] = {
      {"ok", true, "ok", U"The plan is rest.", false, U"The plan is rest.", true, 0, true, U"The plan is rest."},
      {"noop", true, "noop", U"", false, U"the plan is rest", true, 0, true, std::nullopt},
      {"ok with a blank text", true, "ok", U"  ", true, U"the plan is rest", false, 0, true, U"  "},
      {"unavailable in verbatim", true, "unavailable", U"the plan is rest", false, U"the plan is rest", false, 1, true,
       std::nullopt},
      {"timeout when punctuated", false, "timeout", U"the plan is rest", false, U"the plan is rest", false, 0, true,
       std::nullopt},
      {"unsafe in verbatim", true, "unsafe", U"the plan is rest", false, U"the plan is rest", false, 0, true,
       std::nullopt},
  };
  for (const Case& c : cases) {
    ApplyFixture f(c.verbatim);
    // A bare "period" always hops, also when punctuated.
    f.context.context = InjectionContext(U"Plan", U"", "caret", "ambiguous");
    f.answer(c.status, c.reply);
    f.formatter->blank = c.blank;
    InjectCommit commit = ApplyFixture::commit(U"the plan is rest");
    EXPECT_FALSE(f.hop->apply(commit)) << c.name;
    ASSERT_EQ(f.formatter->requests.size(), 1u) << c.name;
    EXPECT_EQ(u8(commit.final_text), u8(c.want_text)) << c.name;
    EXPECT_EQ(commit.casing_owned_by_model, c.casing_owned) << c.name;
    EXPECT_TRUE(commit.at_ambiguous_boundary) << c.name;
    EXPECT_EQ(f.notices.size(), c.notices) << c.name;
    // Stops the test on a wrong count, since the next line indexes the first stamp. All rows
    // expect one, so that index exists.
    ASSERT_EQ(f.stamps.size(), c.stamped ? 1u : 0u) << c.name;
    const CommitStageReport& report = f.stamps[0].second;
    EXPECT_EQ(report.pre_inject_ms, 42.0) << c.name;
    EXPECT_EQ(report.pre_inject_status, c.status) << c.name;
    EXPECT_EQ(report.pre_inject_transport, "socket") << c.name;
    EXPECT_EQ(report.pre_inject_text, c.stamp_text) << c.name;
    EXPECT_EQ(f.stats->to_dict()["commits"], 1) << c.name;
  }
}

TEST(EnginePreInjectApply, APassThroughTakesTheLocalRulingsOfTheFormatter) {
  ApplyFixture f(true);
  // The status is a failure, yet the reply's text is still taken: a pass-through may carry marks
  // that were already ruled on.
  f.answer("unavailable", U"plan: rest");
  f.formatter->outcome.ambiguous_command_positions = {4};
  InjectCommit commit = ApplyFixture::commit(U"plan colon rest");
  f.hop->apply(commit);
  EXPECT_EQ(u8(commit.final_text), "plan: rest");
  // Offset 4 is the colon in "plan: rest", not the start of the spoken word, which stood at 5.
  EXPECT_EQ(commit.ambiguous_command_positions, (std::set<std::int64_t>{4}));
}

TEST(EnginePreInjectApply, ASkippedHopResolvesLocally) {
  ApplyFixture f(false);
  // Own tail, closed, no candidate: no mode, so nothing is sent.
  InjectCommit commit = ApplyFixture::commit(U"we continue");
  EXPECT_FALSE(f.hop->apply(commit));
  EXPECT_TRUE(f.formatter->requests.empty());
  EXPECT_TRUE(f.stamps.empty());
  // A hop that is not sent leaves no stamp, but it is still counted under the boundary that ruled
  // it out.
  EXPECT_EQ(f.stats->to_dict()["skipped_by_boundary"]["own_tail"], 1);
  // Punctuation alone is never sent either.
  InjectCommit dot = ApplyFixture::commit(U".");
  EXPECT_FALSE(f.hop->apply(dot));
  // The request list covers both commits, so this also confirms that the first one sent nothing
  // late.
  EXPECT_TRUE(f.formatter->requests.empty());
}

TEST(EnginePreInjectApply, ASliceThatCarriedItsOwnHopSendsNothing) {
  struct Case {
    std::string status;
    bool casing_owned;
    std::size_t notices;
  };
  // The status carried by the slice is treated like a formatter's answer: "ok" gives the model the
  // casing, "timeout" raises the notice and "unsafe" does neither. The session is verbatim, and
  // the commit's own mode "punctuated" does not hold the notice back.
  for (const Case& c : {Case{"ok", true, 0}, Case{"timeout", false, 1}, Case{"unsafe", false, 0}}) {
    ApplyFixture f(true);
    InjectCommit commit = ApplyFixture::commit(U"Plan: rest.");
    commit.from_sync_slice = true;
    commit.pre_inject_status = c.status;
    commit.pre_inject_mode = "punctuated";
    commit.pre_inject_user_message = "Slice says no.";
    commit.ambiguous_command_positions = {4};
    EXPECT_FALSE(f.hop->apply(commit)) << c.status;
    EXPECT_TRUE(f.formatter->requests.empty()) << c.status;
    EXPECT_EQ(u8(commit.final_text), "Plan: rest.") << c.status;
    EXPECT_EQ(commit.casing_owned_by_model, c.casing_owned) << c.status;
    EXPECT_TRUE(commit.at_ambiguous_boundary) << c.status;
    EXPECT_EQ(commit.ambiguous_command_positions, (std::set<std::int64_t>{4})) << c.status;
    ASSERT_EQ(f.notices.size(), c.notices) << c.status;
    if (c.notices > 0) {
      // The notice uses the message that the slice brought along, not a text of the hop's own.
      EXPECT_EQ(f.notices[0], "Slice says no.");
    }
    EXPECT_TRUE(f.stamps.empty()) << c.status;
    // The slice's hop adds neither a stamp nor a count here, so a commit that was formatted
    // earlier is not counted as a new hop.
    EXPECT_EQ(f.stats->to_dict()["commits"], 0) << c.status;
  }
}

TEST(EnginePreInjectApply, TheNoticeGoesOutOncePerSessionAcrossThreads) {
  ApplyFixture f(true);
  FormatOutcome outcome;
  outcome.status = "unavailable";
  outcome.user_message = "Down.";
  std::vector<std::thread> threads;
  // Four threads with 50 calls each make 200 reports of the same outage, of which one may reach
  // the callback.
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] {
      for (int j = 0; j < 50; ++j) f.hop->notify_unavailable(outcome);
    });
  }
  // The notices are read after the join, so no thread can still be appending to the vector.
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(f.notices, (std::vector<std::string>{"Down."}));
  // A session reset arms the notice again, so the same outcome is reported a second time and the
  // total becomes 2.
  f.hop->reset_session();
  f.hop->notify_unavailable(outcome);
  EXPECT_EQ(f.notices.size(), 2u);
}

}  // namespace
}  // namespace corvane
