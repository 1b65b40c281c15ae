// The engine's commit side over the real UI link: commits handed to the
// engine's sink from the loop and from a producer thread are numbered by the
// session, post-processed and reach the app once each in number order; a
// commit whose spellcheck never returns is skipped at 10 s of the commit
// clock and dropped, and holds nobody else back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/post.hpp>

#include "base/utf.h"
#include "corvane/session/engine_commit.h"
#include "corvane/session/engine_impl.h"
#include "corvane/tests/fakes/commit_path_fakes.h"
#include "corvane/tests/fakes/fake_loop_clock.h"
#include "corvane/tests/support/engine_harness.h"

namespace corvane {
namespace {

using base::Json;
using test::command;
using test::EngineHarness;
using test::HarnessOptions;
using test::read_until;
using test::send_json;

// "patient note 107 pain" for number 7: the number identifies the commit in
// the spellcheck fakes and in the frames (a lone "1" may be written out).
std::u32string text_of(std::int64_t n) {
  return U" patient note " + base::utf8_to_u32(std::to_string(100 + n)) + U" pain";
}

std::int64_t number_in(std::u32string_view text) {
  std::string digits;
  for (const char32_t c : text) {
    if (c >= U'0' && c <= U'9') digits += static_cast<char>(c);
  }
  return digits.empty() ? -1 : std::stoll(digits) - 100;
}

InjectCommit built_commit(std::int64_t n) {
  InjectCommit commit;
  commit.boundary_kind = BoundaryKind::HARD_PAUSE;
  commit.final_text = text_of(n);
  commit.char_count = static_cast<std::int64_t>(commit.final_text.size());
  commit.word_count = 4;
  commit.buffer_age_ms_at_dispatch = 40;
  return commit;
}

struct CommitLinkTest : ::testing::Test {
  static constexpr std::int64_t kStuck = 7;

  CommitLinkTest()
      : h([this] {
          clock->busy_loop = true;
          HarnessOptions options;
          options.tweak = [this](EngineServices& services) {
            services.commit_clock = clock;
            services.commit_socket_spellcheck = [this]() -> std::shared_ptr<SocketSpellcheck> { return socket; };
            services.commit_https_spellcheck = https;
          };
          return options;
        }()) {
    // The stuck commit's socket request comes back only at the end; the
    // others find no socket and take the HTTPS answer, which fixes nothing.
    socket->script = [this](std::u32string_view text) -> Json {
      if (number_in(text) != kStuck) throw SocketUnavailable("not announced");
      release.wait();
      return test::ok_block({});
    };
    https->script = [](std::u32string_view text) { return test::https_answer(std::u32string(text), {}); };
  }
  ~CommitLinkTest() override { release.open(); }

  void SetUp() override {
    ASSERT_TRUE(h.start());
    client = &h.connect();
    ASSERT_TRUE(send_json(*client, command("session.start", "r1", Json{{"start_attempt_id", "a-r1"}})));
    ASSERT_TRUE(read_until(*client, "session.start.response", std::string("r1")).back().is_object());
  }

  Corvane::Impl& impl() { return h.engine->impl(); }

  // The inject.commit payloads read until `count` arrived or the bound passed.
  std::vector<Json> read_commits(std::size_t count) {
    std::vector<Json> commits;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (commits.size() < count && std::chrono::steady_clock::now() < deadline) {
      const std::optional<Json> frame = client->read_json(std::chrono::milliseconds(20));
      if (frame && frame->value("type", "") == "inject.commit") commits.push_back((*frame)["payload"]);
    }
    return commits;
  }

  std::int64_t audit_rows(std::string_view status) {
    const auto rows = impl().reporting.spellcheck_audit.entries();
    return std::count_if(rows.begin(), rows.end(), [&](const auto& row) { return row.status == status; });
  }

  // The audit rows, for a failure's message.
  std::string rows_text() {
    std::string rows;
    for (const auto& row : impl().reporting.spellcheck_audit.entries()) {
      rows += std::to_string(row.emit_seq) + ":" + row.status + ":" + row.error_kind + ":" + row.error_detail + " ";
    }
    return rows;
  }

  std::shared_ptr<test::FakeLoopClock> clock = std::make_shared<test::FakeLoopClock>();
  std::shared_ptr<test::FakeSocketSpellcheck> socket = std::make_shared<test::FakeSocketSpellcheck>();
  std::shared_ptr<test::FakeHttpsSpellcheck> https = std::make_shared<test::FakeHttpsSpellcheck>();
  test::Latch release;
  EngineHarness h;
  test::WsTestClient* client = nullptr;
};

TEST_F(CommitLinkTest, CommitsFromTheLoopAndAThreadReachTheAppOnceEachInNumberOrder) {
  constexpr std::int64_t kCommits = 20;
  CommitSink& sink = *impl().commit_sink;
  const auto hand_over = [&](test::CommitProducer& producer, std::int64_t n) {
    // The producer thread waits for each of its commits to be emitted, so it
    // takes the numbers before the stuck one and the last.
    if (n % 3 == 0 && (n < kStuck || n == kCommits)) {
      producer.hand_over(built_commit(n));
    } else {
      boost::asio::post(h.loop(), [&sink, n] { sink.accept(built_commit(n)); });
    }
    // The numbers are taken in hand-over order.
    return h.run_until([&] { return impl().commit_path->current_session()->ledger->highest_dispatched() >= n; });
  };
  {
    test::CommitProducer producer([&sink](InjectCommit commit) { sink.accept(std::move(commit)); });
    for (std::int64_t n = 1; n <= kStuck; ++n) ASSERT_TRUE(hand_over(producer, n));
    // The numbers before the stuck one have their answers before the commit
    // clock moves; a slow worker would otherwise see its half-second budget
    // pass in the jump.
    ASSERT_TRUE(h.run_until([&] { return audit_rows("noop") == kStuck - 1; }, std::chrono::seconds(30)))
        << rows_text();
    // Half the stuck time passes before the rest are cut: only the stuck
    // number reaches the time rule.
    clock->advance(h.loop(), 5.0);
    for (std::int64_t n = kStuck + 1; n <= kCommits; ++n) ASSERT_TRUE(hand_over(producer, n));
    // Everything before the stuck number is out; everything behind it has
    // its spellcheck answer and waits at the gate.
    std::vector<Json> before = read_commits(kStuck - 1);
    ASSERT_EQ(before.size(), static_cast<std::size_t>(kStuck - 1));
    ASSERT_TRUE(h.run_until([&] { return audit_rows("noop") == kCommits - 1; }, std::chrono::seconds(30)))
        << rows_text();
    EXPECT_EQ(impl().commit_path->current_session()->gate->last_emitted_seq(), kStuck - 1) << rows_text();

    // The watchdog skips the number at 10 s of the commit clock.
    clock->advance(h.loop(), 5.3);
    std::vector<Json> after = read_commits(kCommits - kStuck);
    before.insert(before.end(), after.begin(), after.end());
    std::string seen;
    for (const Json& payload : before) seen += payload["emit_seq"].dump() + " ";
    ASSERT_EQ(before.size(), static_cast<std::size_t>(kCommits - 1)) << seen << "\n" << rows_text();
    std::int64_t expected = 1;
    for (const Json& payload : before) {
      if (expected == kStuck) ++expected;
      EXPECT_EQ(payload["emit_seq"], expected);
      EXPECT_EQ(number_in(base::utf8_to_u32(payload["text"].get<std::string>())), expected);
      ++expected;
    }
    // The stuck commit, answered at last, is dropped rather than sent late.
    release.open();
    ASSERT_TRUE(h.run_until([&] { return audit_rows("dropped_post_force_skip") == 1; }));
    EXPECT_EQ(impl().commit_path->current_session()->gate->last_emitted_seq(), kCommits);
  }
  bool timed_out = false;
  for (const auto& row : impl().reporting.spellcheck_audit.entries()) {
    if (row.status == "emit_timeout") {
      timed_out = true;
      EXPECT_EQ(row.commit_id, "stuck_seq_7");
      EXPECT_EQ(row.emit_seq, kStuck);
    }
  }
  EXPECT_TRUE(timed_out);
  EXPECT_EQ(impl().commit_side->lost_commits(), 0);
}

// The app's reconcile acknowledgement carries a time that is no 64-bit
// integer: it counts as absent, so the turn's row takes the arrival time.
class AnAppliedTimeThatIsNoInteger : public testing::TestWithParam<const char*> {};

INSTANTIATE_TEST_SUITE_P(EngineAcknowledgements, AnAppliedTimeThatIsNoInteger,
                         testing::Values("1e300", "1500.5", "\"1500\"", "18446744073709551615"));

TEST_P(AnAppliedTimeThatIsNoInteger, StampsTheArrivalTime) {
  EngineHarness h;
  ASSERT_TRUE(h.start());
  test::WsTestClient& app = h.connect();
  ASSERT_TRUE(send_json(app, command("session.start", "r1", Json{{"audio_source", "websocket"}})));
  ASSERT_TRUE(read_until(app, "session.start.response", std::string("r1")).back().is_object());
  Corvane::Impl& impl = h.engine->impl();
  const std::int64_t before_ms = now_ms();
  boost::asio::post(h.loop(), [&impl] { impl.turn_timings.for_session()->on_token({.turn_order = 1, .has_text = true}); });

  ASSERT_TRUE(app.send_text(std::string(R"({"type":"inject.turn_reconcile.ack","turn_order":1,"timing":{"applied_ts_ms":)") +
                            GetParam() + "}}"));
  // Acknowledgements are handled as they are read, ahead of the next command.
  ASSERT_TRUE(send_json(app, command("devices.list", "d1")));
  ASSERT_TRUE(read_until(app, "devices.list.response", std::string("d1")).back().is_object());
  boost::asio::post(h.loop(), [&impl] {
    impl.turn_timings.for_session()->on_token({.turn_order = 1, .is_final = true});
    impl.turn_timings.for_session()->seal_turn(1);
  });
  const std::vector<Json> frames = read_until(app, "turn.timing");
  ASSERT_TRUE(frames.back().is_object());
  const Json& row = frames.back()["payload"];
  ASSERT_TRUE(row["reconcile_applied_ts_ms"].is_number_integer()) << row.dump();
  EXPECT_GE(row["reconcile_applied_ts_ms"].get<std::int64_t>(), before_ms);
  EXPECT_LE(row["reconcile_applied_ts_ms"].get<std::int64_t>(), now_ms());
  ASSERT_TRUE(row["eot_to_reconcile_applied_ms"].is_number_integer()) << row.dump();
  EXPECT_LE(std::abs(row["eot_to_reconcile_applied_ms"].get<std::int64_t>()), 60'000);
}

}  // namespace
}  // namespace corvane
