#pragma once
// A commit path over scripted neighbours: a loop driven by the test, worker
// threads for the blocking calls, a fake clock for every time limit, the
// audit collector and the stage stamps.
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>

#include "corvane/commands/registry.h"
#include "corvane/commit/commit_intake.h"
#include "corvane/commit/commit_spellcheck.h"
#include "corvane/format/spellcheck_audit.h"
#include "corvane/tests/fakes/commit_path_fakes.h"
#include "corvane/tests/fakes/fake_loop_clock.h"

namespace corvane::test {

struct CommitPathFixture {
  boost::asio::io_context loop;
  boost::asio::thread_pool workers{4};
  std::shared_ptr<FakeLoopClock> clock = std::make_shared<FakeLoopClock>();
  std::shared_ptr<FakeHop> hop = std::make_shared<FakeHop>();
  std::shared_ptr<FakeSocketSpellcheck> socket = std::make_shared<FakeSocketSpellcheck>();
  std::shared_ptr<FakeHttpsSpellcheck> https = std::make_shared<FakeHttpsSpellcheck>();
  std::shared_ptr<RecordingEmitter> emitter = std::make_shared<RecordingEmitter>();
  std::shared_ptr<const commands::CommandRegistry> registry = std::make_shared<commands::CommandRegistry>();
  SpellcheckAuditCollector audit;
  MisspellingMemory memory;
  std::vector<std::string> personal_words;
  std::vector<std::u32string> macros;
  bool with_socket = true;
  bool with_https = true;
  mutable std::mutex stamps_mutex;
  std::vector<std::pair<std::string, CommitStageReport>> stamps;
  std::unique_ptr<CommitSpellcheck> spellcheck;
  CommitPath::Setup path_setup;
  std::unique_ptr<CommitPath> path;

  CommitPathFixture() {
    socket->script = [](std::u32string_view) -> base::Json { throw SocketUnavailable("not announced"); };
    https->script = [](std::u32string_view text) { return https_answer(std::u32string(text), {}); };
    CommitSpellcheck::Setup setup;
    setup.socket = [this]() -> std::shared_ptr<SocketSpellcheck> { return with_socket ? socket : nullptr; };
    setup.https = [this]() -> std::shared_ptr<HttpsSpellcheck> { return with_https ? https : nullptr; };
    setup.personal_term_words = [this] { return personal_words; };
    setup.registry = [this] { return registry; };
    setup.macro_keyterms = [this] { return macros; };
    setup.stamp_stage = [this](std::string_view id, const CommitStageReport& report) {
      const std::lock_guard lock(stamps_mutex);
      stamps.emplace_back(std::string(id), report);
    };
    setup.audit = &audit;
    setup.clock = clock;
    setup.now_wall_ms = [] { return std::int64_t{1'700'000'000'000}; };
    setup.worker = workers.get_executor();
    setup.loop = loop.get_executor();
    spellcheck = std::make_unique<CommitSpellcheck>(std::move(setup));

    path_setup.spellcheck = spellcheck.get();
    path_setup.hop = hop;
    path_setup.emitter = emitter;
    path_setup.results.memory = &memory;
    path_setup.stamp_stage = spellcheck->setup().stamp_stage;
    path_setup.clock = clock;
    path_setup.loop = &loop;
    path_setup.worker = workers.get_executor();
    rebuild();
  }
  // A fresh path over `path_setup` (edit it first), with a started session.
  void rebuild() {
    path.reset();
    path = std::make_unique<CommitPath>(path_setup);
    path->start_session();
  }
  ~CommitPathFixture() {
    path.reset();
    workers.join();
  }

  // Runs the loop until `done` holds, within a bound of real time.
  bool run_until(const std::function<bool()>& done, std::chrono::milliseconds bound = std::chrono::seconds(10)) {
    const auto until = std::chrono::steady_clock::now() + bound;
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      loop.restart();
      loop.run_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  // Runs until no commit task is in flight.
  bool settle() {
    return run_until([&] { return path->inflight_commit_tasks().empty(); });
  }

  // A commit numbered on the current session, text as given.
  InjectCommit numbered(std::u32string text, std::int64_t seq = 0) {
    InjectCommit commit;
    commit.session_id = "s_1";
    commit.final_text = text;
    commit.formatted = FormattedText::from_plain(std::move(text));
    commit.word_count = 2;
    if (seq == 0) {
      EmitSeqLedger& ledger = *path->current_session()->ledger;
      seq = ledger.next_seq();
      ledger.record_dispatch(seq, commit.final_text, "comma", clock->monotonic_s());
    }
    commit.emit_seq = seq;
    commit.commit_id = "k_" + std::to_string(seq);
    return commit;
  }

  // Hands a commit over from the loop and waits for its task.
  void commit_on_loop(InjectCommit commit) {
    bool handed = false;
    boost::asio::post(loop, [this, &handed, commit = std::move(commit)]() mutable {
      path->on_commit(std::move(commit));
      handed = true;
    });
    run_until([&] { return handed; });
    settle();
  }

  std::vector<SpellcheckEntry> rows() const { return audit.entries(); }
  std::vector<std::string> statuses() const {
    std::vector<std::string> out;
    for (const SpellcheckEntry& row : audit.entries()) out.push_back(row.status);
    return out;
  }
};

}  // namespace corvane::test
