#include "app/shell/home/backend_load_retry.h"

#include <algorithm>
#include <utility>

#include "app/core/logging/logging_service.h"
#include "app/core/time/detached_tasks.h"
#include "app/core/time/scheduler.h"

namespace app {

namespace {

constexpr std::string_view kTag = "BackendLoadRetry";

}  // namespace

// Shared with the timer's action and the loads under way, which may end
// after the retry: they touch nothing once `alive` is cleared.
struct BackendLoadRetry::State {
  DetachedTasks& tasks;
  LoggingService& logging;
  std::vector<RetriedLoad> loads;
  std::vector<bool> running;
  std::chrono::milliseconds delay = kFirstRetry;
  bool alive = true;
};

BackendLoadRetry::BackendLoadRetry(Scheduler& scheduler, DetachedTasks& tasks, LoggingService& logging,
                                   std::vector<RetriedLoad> loads)
    : scheduler_(scheduler), state_(std::make_shared<State>(State{.tasks = tasks, .logging = logging,
                                                                  .loads = std::move(loads), .running = {}})) {
  state_->running.assign(state_->loads.size(), false);
  schedule();
}

BackendLoadRetry::~BackendLoadRetry() { state_->alive = false; }

void BackendLoadRetry::retryNow() { retryFailed(state_); }

void BackendLoadRetry::schedule() {
  // The state lives exactly as long as this object: an action that finds it
  // gone finds no owner either.
  std::weak_ptr<State> weak = state_;
  scheduler_.after(state_->delay, [this, weak] {
    const std::shared_ptr<State> state = weak.lock();
    if (!state || !state->alive) return;
    // Each failure again waits longer; a round with nothing failed starts
    // the waits over.
    const bool retried = retryFailed(state);
    state->delay = retried ? std::min<std::chrono::milliseconds>(state->delay * 2, kLongestRetry)
                           : std::chrono::milliseconds(kFirstRetry);
    schedule();
  });
}

bool BackendLoadRetry::retryFailed(const std::shared_ptr<State>& state) {
  std::string names;
  for (std::size_t i = 0; i < state->loads.size(); ++i) {
    const RetriedLoad& load = state->loads[i];
    if (state->running[i] || !load.failed()) continue;
    if (!names.empty()) names += ", ";
    names += load.name;
    state->running[i] = true;
    std::weak_ptr<State> weak = state;
    std::function<QCoro::Task<>()> reload = load.reload;
    state->tasks.spawn([weak, i, reload]() -> QCoro::Task<> {
      // Marked done however the load ends: a failure reaches the tasks'
      // handler, and the load is asked again next time.
      struct Done {
        std::weak_ptr<State> state;
        std::size_t index;
        ~Done() {
          if (const auto s = state.lock(); s && s->alive) s->running[index] = false;
        }
      } done{weak, i};
      co_await reload();
    });
  }
  if (names.empty()) return false;
  state->logging.info("Loading again what failed to load: " + names, kTag);
  return true;
}

}  // namespace app
