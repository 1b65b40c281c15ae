// Many commits through the whole path at once: from the loop and from a
// producer thread, finishing in a random order, with one that never comes
// back and faults at every stage.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "corvane/commit/commit_intake.h"
#include "corvane/tests/commit/commit_path_fixture.h"

namespace corvane {
namespace {

using test::CommitPathFixture;
using test::Latch;

std::u32string text_of(std::int64_t seq) { return U"note " + base::utf8_to_u32(std::to_string(seq)) + U" pian"; }

std::int64_t seq_of(std::u32string_view text) {
  return std::stoll(base::u32_to_utf8(text.substr(5, text.find(U' ', 5) - 5)));
}

TEST(CommitOrdering, FiftyCommitsLeaveOnceEachInNumberOrderAndAStuckOneIsSkippedThenDropped) {
  constexpr std::int64_t kCommits = 50;
  constexpr std::int64_t kStuck = 13;
  CommitPathFixture f;
  std::map<std::int64_t, std::unique_ptr<Latch>> answers;
  for (std::int64_t seq = 1; seq <= kCommits; ++seq) answers[seq] = std::make_unique<Latch>();
  // The stuck commit's socket request never comes back until the end; the
  // others find no socket and wait for their HTTPS answer.
  f.socket->script = [&](std::u32string_view text) -> base::Json {
    if (seq_of(text) != kStuck) throw SocketUnavailable("not announced");
    answers[kStuck]->wait();
    return test::ok_block({{"pian", "pain"}});
  };
  f.https->script = [&](std::u32string_view text) {
    answers[seq_of(text)]->wait();
    std::u32string fixed(text);
    fixed.replace(fixed.size() - 4, 4, U"pain");
    return test::https_answer(fixed, {{"pian", "pain"}});
  };
  test::CommitProducer producer([&f](InjectCommit commit) { f.path->on_commit(std::move(commit)); });
  for (std::int64_t seq = 1; seq <= kCommits; ++seq) {
    InjectCommit commit = f.numbered(text_of(seq));
    if (seq % 4 == 0 && seq != kStuck) {
      producer.hand_over(std::move(commit));
    } else {
      boost::asio::post(f.loop, [&f, commit = std::move(commit)]() mutable { f.path->on_commit(std::move(commit)); });
    }
  }
  std::vector<std::int64_t> order;
  for (std::int64_t seq = 1; seq <= kCommits; ++seq) {
    if (seq != kStuck) order.push_back(seq);
  }
  std::mt19937 random(29);
  std::shuffle(order.begin(), order.end(), random);
  for (const std::int64_t seq : order) {
    answers[seq]->open();
    f.run_until([] { return false; }, std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 3)(random)));
  }
  // Every spellcheck that can finish before the skip has: the loop's
  // commits and the producer's up to the first one behind the stuck number.
  const auto ok_rows = [&] {
    const auto statuses = f.statuses();
    return std::count(statuses.begin(), statuses.end(), "ok");
  };
  std::int64_t answered_before_skip = 0;
  for (std::int64_t seq = 1; seq <= kCommits; ++seq) {
    const bool threaded = seq % 4 == 0 && seq != kStuck;
    if (seq != kStuck && (!threaded || seq < kStuck + 4)) ++answered_before_skip;
  }
  ASSERT_TRUE(f.run_until([&] { return ok_rows() == answered_before_skip; }));
  ASSERT_TRUE(f.run_until([&] { return f.emitter->emitted.size() == kStuck - 1; }));
  std::vector<std::int64_t> before(kStuck - 1);
  std::iota(before.begin(), before.end(), 1);
  EXPECT_EQ(f.emitter->seqs(), before);

  // Held back behind the stuck number until the watchdog's first poll, which
  // finds far more than five numbers queued behind it.
  EXPECT_EQ(f.emitter->emitted.size(), static_cast<std::size_t>(kStuck - 1));
  f.clock->advance(f.loop, 1.0);
  ASSERT_TRUE(f.run_until([&] { return f.emitter->emitted.size() == kCommits - 1; }));

  answers[kStuck]->open();
  ASSERT_TRUE(f.run_until([&] {
    const auto statuses = f.statuses();
    return std::count(statuses.begin(), statuses.end(), "dropped_post_force_skip") == 1;
  }));
  std::vector<std::int64_t> expected;
  for (std::int64_t seq = 1; seq <= kCommits; ++seq) {
    if (seq != kStuck) expected.push_back(seq);
  }
  EXPECT_EQ(f.emitter->seqs(), expected);
  for (const InjectCommit& commit : f.emitter->emitted) EXPECT_EQ(commit.final_text.substr(commit.final_text.size() - 4), U"pain");

  const auto rows = f.rows();
  const auto timeout = std::find_if(rows.begin(), rows.end(), [](const SpellcheckEntry& r) { return r.status == "emit_timeout"; });
  ASSERT_NE(timeout, rows.end());
  EXPECT_EQ(timeout->commit_id, "stuck_seq_13");
  EXPECT_EQ(timeout->error_kind, "stuck_by_gap");
  EXPECT_EQ(timeout->error_detail, "stuck_seconds=1.000");
  EXPECT_EQ(timeout->input_text, text_of(kStuck));
  const auto dropped =
      std::find_if(rows.begin(), rows.end(), [](const SpellcheckEntry& r) { return r.status == "dropped_post_force_skip"; });
  ASSERT_NE(dropped, rows.end());
  EXPECT_EQ(dropped->commit_id, "k_13");
  EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const SpellcheckEntry& r) { return r.status == "ok"; }),
            kCommits);
}

TEST(CommitOrdering, ARaisingStageEndsItsOwnCommitAndTheWatchdogSkipsItsNumber) {
  CommitPathFixture f;
  f.with_socket = false;
  // 2: the hop raises; 3: the spellcheck source fails (a result: the commit
  // goes on); 4: the merge raises; 5: the emit fails.
  f.hop->script = [](InjectCommit& commit) {
    if (seq_of(commit.final_text) == 2) throw std::runtime_error("hop down");
    return false;
  };
  f.https->script = [](std::u32string_view text) {
    if (seq_of(text) == 3) throw std::runtime_error("spellcheck down");
    std::u32string fixed(text);
    fixed.replace(fixed.size() - 4, 4, U"pain");
    return test::https_answer(fixed, {{"pian", "pain"}});
  };
  f.path_setup.results.normalize_numerals = [](std::u32string_view text) -> std::u32string {
    if (seq_of(text) == 4) throw std::runtime_error("numerals down");
    return std::u32string(text);
  };
  f.emitter->fail_seqs = {5};
  f.rebuild();
  std::vector<InjectCommit> commits;
  for (int i = 0; i < 7; ++i) commits.push_back(f.numbered(text_of(i + 1)));
  for (int i = 6; i >= 0; --i) {
    boost::asio::post(f.loop, [&f, commit = commits[static_cast<std::size_t>(i)]]() mutable {
      f.path->on_commit(std::move(commit));
    });
  }
  // 2 and 4 end without an emit: each holds the gate until the watchdog
  // skips it (2 at the first poll for the gap behind it, 4 once ten seconds
  // have passed since its dispatch).
  ASSERT_TRUE(f.run_until([&] { return f.path->inflight_commit_tasks().size() == 4; }));
  EXPECT_EQ(f.emitter->seqs(), (std::vector<std::int64_t>{1}));
  f.clock->advance(f.loop, 1.0);
  ASSERT_TRUE(f.run_until([&] { return f.emitter->emitted.size() == 2; }));
  EXPECT_EQ(f.emitter->seqs(), (std::vector<std::int64_t>{1, 3}));
  f.clock->advance(f.loop, 8.0);
  test::FakeLoopClock::settle(f.loop);
  EXPECT_EQ(f.emitter->emitted.size(), 2u);
  f.clock->advance(f.loop, 1.0);
  ASSERT_TRUE(f.run_until([&] { return f.path->inflight_commit_tasks().empty(); }));
  EXPECT_EQ(f.emitter->seqs(), (std::vector<std::int64_t>{1, 3, 6, 7}));
  const std::map<std::int64_t, std::u32string> texts{
      {1, U"note 1 pain"}, {3, U"note 3 pian"}, {6, U"note 6 pain"}, {7, U"note 7 pain"}};
  for (const InjectCommit& commit : f.emitter->emitted) EXPECT_EQ(commit.final_text, texts.at(commit.emit_seq));
  std::map<std::string, std::vector<std::string>> statuses;
  for (const SpellcheckEntry& row : f.rows()) statuses[row.commit_id].push_back(row.status);
  const std::map<std::string, std::vector<std::string>> expected{
      {"k_1", {"ok"}}, {"k_3", {"error"}}, {"k_5", {"ok"}}, {"k_6", {"ok"}}, {"k_7", {"ok"}},
      {"stuck_seq_2", {"emit_timeout"}}, {"stuck_seq_4", {"emit_timeout"}}};
  EXPECT_EQ(statuses, expected);
  EXPECT_EQ(f.path->current_session()->gate->last_emitted_seq(), 7);
}

}  // namespace
}  // namespace corvane
