#pragma once
// The real buffer manager, formatter and boundary detector on one manual
// clock, joined to the dispatch scheduler and the direct commit through the
// engine's adapters. A test derives from it and receives the commits as the
// commit sink.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "base/task_group.h"
#include "corvane/commands/processor.h"
#include "corvane/commands/registry.h"
#include "corvane/format/regex_formatter.h"
#include "corvane/intake/boundary_vocabulary.h"
#include "corvane/intake/direct_commit.h"
#include "corvane/intake/engine_dispatch_views.h"
#include "corvane/tests/fakes/dispatch_fakes.h"

namespace corvane::test {

struct BufferTimersRig : CommitSink {
  struct Options {
    // The command matcher's phrases; none: what the registry seeds.
    std::vector<std::string> matcher_phrases = {};
    // The detector gets the shipped registry's vocabulary.
    bool seed_from_registry = false;
    std::int64_t speaking_max_age_ms = 2200;
  };

  explicit BufferTimersRig(Options options)
      : registry(std::make_shared<const commands::CommandRegistry>()),
        processor(std::make_shared<const commands::CommandProcessor>(registry, [] { return false; })),
        formatter(processor),
        manager(formatter, nullptr, {}, [this] { return clock.now(); }),
        config(std::make_shared<BoundaryConfig>()),
        detector(config, std::make_shared<commands::CommandPrefixMatcher>(options.matcher_phrases),
                 std::make_shared<const commands::UnitPhraseMatcher>(unit_table_phrases()),
                 [this] { return clock.now(); }),
        queries(detector),
        view(manager),
        source(manager, detector),
        committer(
            source, *this, [this] { scheduler->cancel_pause_dispatch(); },
            [this] { return max_age_hold_says_wait && max_age_hold_says_wait(); }) {
    if (options.seed_from_registry) seed_from_registry(detector, *registry, [] { return false; });
    session.llm_max_pending_age_ms = 1800;
    manager.set_session_id("s-1");
    DispatchScheduler::Setup setup;
    setup.pending = &view;
    setup.session = &session;
    setup.boundary_detector = &queries;
    setup.tasks = &tasks;
    setup.dispatch_fn = [this](std::optional<BoundaryKind> kind) { committer.dispatch_or_commit_direct(kind); };
    setup.word_split_dispatch_fn = [this] { committer.max_age_dispatch_with_word_split(); };
    setup.max_pending_age_while_speaking_ms = options.speaking_max_age_ms;
    setup.hold_active_fn = [this] { return hold_active && hold_active(); };
    setup.clock = clock.clock();
    scheduler = std::make_unique<DispatchScheduler>(std::move(setup));
  }
  ~BufferTimersRig() override {
    tasks.cancel_all();
    clock.settle();
  }

  // An engine-owned hold as the maximum-age commit and the backstop loop
  // ask it; none: no such hold.
  std::function<bool()> max_age_hold_says_wait;
  std::function<bool()> hold_active;

  boost::asio::io_context io;
  ManualDispatchClock clock{io};
  base::TaskGroup tasks{io.get_executor(), "buffer timers test", "corvane.test"};
  Session session;
  std::shared_ptr<const commands::CommandRegistry> registry;
  std::shared_ptr<const commands::CommandProcessor> processor;
  RegexFormatter formatter;
  PendingBufferManager manager;
  std::shared_ptr<BoundaryConfig> config;
  CommitBoundaryDetector detector;
  DetectorBoundaryQueries queries;
  ManagerPendingView view;
  ManagerCommitSource source;
  DirectCommitter committer;
  std::unique_ptr<DispatchScheduler> scheduler;
  const std::int64_t start = clock.now();
};

}  // namespace corvane::test
