#pragma once
// Stand-ins for the dispatch scheduler's surroundings: a manual monotonic
// clock whose sleeps wake only when a test advances it, a pending buffer
// whose stamps come from that clock, and boundary queries whose predicates
// a test scripts; and a scheduler over them that records its commits.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>

#include "base/task_group.h"
#include "base/unicode.h"
#include "corvane/intake/dispatch_scheduler.h"
#include "corvane/intake/record_pending_view.h"
#include "corvane/tests/fakes/manual_clock.h"

namespace corvane::test {

// Virtual time: the manual clock with sleeps. A sleep registers its
// deadline; advance() wakes the sleepers in deadline order, letting the loop
// run to idle after each wake, so every task sees the time it would see on
// a real clock.
class ManualDispatchClock : public ManualClock {
 public:
  explicit ManualDispatchClock(boost::asio::io_context& io, std::int64_t start_ms = 1'000'000)
      : ManualClock{start_ms}, io_(io) {}

  std::int64_t now() const { return now_ms; }

  DispatchClock clock() {
    DispatchClock c;
    c.monotonic_ms = fn();
    c.sleep_ms = [this](std::int64_t ms, base::CancelToken token) { return sleep(ms, std::move(token)); };
    return c;
  }

  // Runs what is ready now, without moving time.
  void settle() {
    io_.restart();
    io_.poll();
  }

  void advance(std::int64_t ms) { advance_to(now_ms + ms); }

  void advance_to(std::int64_t target) {
    settle();
    for (;;) {
      const auto first = sleepers_.begin();
      if (first == sleepers_.end() || first->first > target) break;
      now_ms = std::max(now_ms, first->first);
      std::vector<base::AsyncEvent> due;
      while (!sleepers_.empty() && sleepers_.begin()->first <= now_ms) {
        due.push_back(sleepers_.begin()->second);
        sleepers_.erase(sleepers_.begin());
      }
      for (base::AsyncEvent& event : due) event.set();
      settle();
    }
    now_ms = std::max(now_ms, target);
    settle();
  }

  std::size_t sleepers() const { return sleepers_.size(); }
  // The earliest deadline a sleeper waits for.
  std::optional<std::int64_t> next_wake() const {
    if (sleepers_.empty()) return std::nullopt;
    return sleepers_.begin()->first;
  }

 private:
  boost::asio::awaitable<void> sleep(std::int64_t ms, base::CancelToken token) {
    token.throw_if_cancelled();
    base::AsyncEvent wake;
    sleepers_.emplace(now_ms + std::max<std::int64_t>(ms, 0), wake);
    co_await wake.wait(std::nullopt, token);
  }

  boost::asio::io_context& io_;
  std::multimap<std::int64_t, base::AsyncEvent> sleepers_;
};

// A pending buffer as the scheduler reads it, stamped by the manual clock.
struct FakePending final : PendingView {
  explicit FakePending(const ManualDispatchClock& clock) : clock(clock) {}

  const ManualDispatchClock& clock;
  std::u32string raw;
  std::optional<std::u32string> regex;
  std::int64_t words = 0;
  std::int64_t opened = 0;
  std::int64_t last_append = 0;
  bool continuation = false;
  bool eligible = false;
  std::optional<BoundaryKind> last_kind;
  std::function<std::u32string(std::u32string_view)> formatter = [](std::u32string_view t) {
    return std::u32string(t);
  };

  // Words joined as the recogniser delivers them; opens the buffer when it
  // was empty. The formatted text follows the raw text.
  void append(std::u32string_view text, std::int64_t word_count_delta, bool glued = false) {
    if (raw.empty()) opened = clock.now();
    raw += text;
    regex = raw;
    words += word_count_delta;
    last_append = clock.now();
    continuation = glued;
  }
  void fill(std::u32string_view text, std::int64_t word_count) {
    reset();
    append(text, word_count);
  }
  void record_boundary(BoundaryKind kind) {
    eligible = true;
    last_kind = kind;
  }
  void reset() {
    raw.clear();
    regex.reset();
    words = 0;
    continuation = false;
    eligible = false;
    last_kind.reset();
    opened = clock.now();
    last_append = clock.now();
  }

  std::u32string raw_text() const override { return raw; }
  std::optional<std::u32string> regex_text() const override { return regex; }
  std::int64_t approx_word_count() const override { return words; }
  std::int64_t opened_mono_ms() const override { return opened; }
  std::int64_t last_append_mono_ms() const override { return last_append; }
  bool last_append_was_continuation() const override { return continuation; }
  bool eligible_boundary() const override { return eligible; }
  std::optional<BoundaryKind> last_boundary_kind() const override { return last_kind; }
  std::u32string format_plain(std::u32string_view text, std::string_view source) const override {
    format_sources.emplace_back(source);
    return formatter(text);
  }
  mutable std::vector<std::string> format_sources;
};

// Boundary queries whose answers a test scripts; every predicate says no
// until told otherwise.
struct ScriptedBoundaries final : BoundaryQueries {
  using Predicate = std::function<bool(std::u32string_view)>;
  static bool never(std::u32string_view) { return false; }

  DispatchSettings config;
  Predicate complete_command = never;
  Predicate any_hold = never;
  Predicate command_hold = never;
  Predicate unit_hold = never;
  Predicate command_prefix = never;
  Predicate fragment = never;
  Predicate unclosed_brackets = never;
  std::function<bool(std::int64_t, std::u32string_view)> word_count_gate = [](std::int64_t, std::u32string_view) {
    return false;
  };
  std::function<bool(std::u32string_view, std::int64_t, bool, std::u32string_view)> soft_punct_eligible =
      [](std::u32string_view, std::int64_t, bool, std::u32string_view) { return false; };

  DispatchSettings settings() const override { return config; }
  bool matches_complete_command(std::u32string_view t) const override { return complete_command(t); }
  bool is_any_hold_active_for(std::u32string_view t) const override { return any_hold(t); }
  bool is_command_hold_active_for(std::u32string_view t) const override { return command_hold(t); }
  bool is_unit_hold_active_for(std::u32string_view t) const override { return unit_hold(t); }
  bool matches_command_prefix(std::u32string_view t) const override { return command_prefix(t); }
  bool should_defer_dispatch_for_fragment(std::u32string_view t) const override { return fragment(t); }
  bool has_unclosed_brackets(std::u32string_view t) const override { return unclosed_brackets(t); }
  bool can_stream_commit_on_word_count(std::int64_t n, std::u32string_view t) const override {
    return word_count_gate(n, t);
  }
  bool is_soft_punct_eligible(std::u32string_view f, std::int64_t n, bool speaking,
                              std::u32string_view r) const override {
    return soft_punct_eligible(f, n, speaking, r);
  }
};

// A scheduler over a scripted buffer and detector on virtual time. Commits
// behave like the engine's direct commit: the pause slot is cancelled, a
// blank buffer commits nothing, and the buffer is reset.
struct SchedulerRig {
  struct Commit {
    std::int64_t at = 0;  // since the rig's start
    std::optional<BoundaryKind> kind;
    std::u32string text;
    bool word_split = false;
    bool operator==(const Commit&) const = default;
  };

  boost::asio::io_context io;
  ManualDispatchClock clock{io};
  base::TaskGroup tasks{io.get_executor(), "dispatch test", "corvane.test"};
  Session session;
  FakePending pending{clock};
  ScriptedBoundaries bd;
  // Over a buffer record instead of the fake: the record keeps wall-clock
  // stamps from `wall_ms`, the view notes monotonic ones.
  PendingBuffer record;
  std::int64_t wall_ms = 1'700'000'000'000;
  std::unique_ptr<RecordPendingView> record_view;
  std::vector<Commit> commits;
  bool engine_hold = false;
  const std::int64_t start = clock.now();
  std::unique_ptr<DispatchScheduler> scheduler;

  explicit SchedulerRig(std::int64_t speaking_max_age_ms = 2200, bool over_record = false) {
    session.llm_max_pending_age_ms = 1800;
    if (over_record) {
      record_view = std::make_unique<RecordPendingView>(record, [this] { return clock.now(); }, nullptr);
    }
    DispatchScheduler::Setup setup;
    setup.pending = &view();
    setup.session = &session;
    setup.boundary_detector = &bd;
    setup.tasks = &tasks;
    setup.dispatch_fn = [this](std::optional<BoundaryKind> kind) { commit(kind, false); };
    setup.word_split_dispatch_fn = [this] { commit(std::nullopt, true); };
    setup.max_pending_age_while_speaking_ms = speaking_max_age_ms;
    setup.hold_active_fn = [this] { return engine_hold; };
    setup.clock = clock.clock();
    scheduler = std::make_unique<DispatchScheduler>(std::move(setup));
  }
  ~SchedulerRig() {
    tasks.cancel_all();
    clock.settle();
  }

  const PendingView& view() const {
    if (record_view) return *record_view;
    return pending;
  }
  std::int64_t elapsed() const { return clock.now() - start; }

  void commit(std::optional<BoundaryKind> kind, bool word_split) {
    scheduler->cancel_pause_dispatch();
    const std::u32string text = view().raw_text();
    if (base::unicode::strip(text).empty()) return;
    commits.push_back({elapsed(), kind, text, word_split});
    if (record_view) {
      record.reset_at(wall_ms);
      record_view->note_reset();
    } else {
      pending.reset();
    }
  }

  // A buffer that received its words `opened_ago` ms ago and its last token
  // `last_append_ago` ms ago.
  void fill(std::u32string text, std::int64_t words, std::int64_t opened_ago, std::int64_t last_append_ago) {
    pending.fill(text, words);
    pending.opened = clock.now() - opened_ago;
    pending.last_append = clock.now() - last_append_ago;
  }

  base::TaskHandle run_max_age_loop() {
    base::TaskHandle task =
        tasks.spawn("max_age_timer", [this](base::CancelToken token) { return scheduler->max_age_timer_loop(token); });
    clock.settle();
    return task;
  }
};

}  // namespace corvane::test
