#include "app/core/time/bounded_wait.h"

#include <coroutine>
#include <memory>
#include <utility>

#include "app/core/time/scheduler.h"

namespace app {

namespace {

struct Race {
  BoundedResult result;
  bool decided = false;
  std::coroutine_handle<> waiter;

  void decide() {
    if (decided) return;
    decided = true;
    if (waiter) std::exchange(waiter, {}).resume();
  }
};

struct RaceAwaiter {
  std::shared_ptr<Race> race;
  bool await_ready() noexcept { return race->decided; }
  void await_suspend(std::coroutine_handle<> waiter) { race->waiter = waiter; }
  void await_resume() noexcept {}
};

QCoro::Task<> runWork(std::function<QCoro::Task<>()> work, std::shared_ptr<Race> race) {
  try {
    co_await work();
  } catch (...) {
    if (!race->decided) race->result.error = std::current_exception();
  }
  race->decide();
}

}  // namespace

QCoro::Task<BoundedResult> awaitWithin(std::function<QCoro::Task<>()> work, Scheduler& scheduler,
                                       std::chrono::milliseconds bound) {
  auto race = std::make_shared<Race>();
  scheduler.after(bound, [race] {
    if (race->decided) return;
    race->result.timedOut = true;
    race->decide();
  });
  QCoro::Task<> running = runWork(std::move(work), race);
  // A named awaiter: g++ 12 destroys a temporary one twice here.
  RaceAwaiter decided{race};
  co_await decided;
  co_return race->result;
}

}  // namespace app

namespace app {

QCoro::Task<> sleepFor(Scheduler& scheduler, std::chrono::milliseconds delay) {
  auto race = std::make_shared<Race>();
  scheduler.after(delay, [race] { race->decide(); });
  RaceAwaiter elapsed{race};
  co_await elapsed;
}

}  // namespace app
