#pragma once
// A monotonic clock whose time moves only when the test advances it; its
// sleeps end when the advance reaches their deadline. The time may be read
// from any thread; sleeps and advances belong to the loop's thread.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "corvane/commit/commit_emit_gate.h"

namespace corvane::test {

class FakeLoopClock final : public LoopClock {
 public:
  double monotonic_s() const override { return now_.load(); }

  boost::asio::awaitable<void> sleep(double seconds, base::CancelToken token) override {
    const base::AsyncEvent done;
    sleepers_.push_back({now_.load() + seconds, done});
    co_await done.wait(std::nullopt, std::move(token));
  }

  // Moves the time on from deadline to deadline up to `seconds` later,
  // letting the loop run everything that became ready at each of them.
  void advance(boost::asio::io_context& loop, double seconds) {
    const double target = now_.load() + seconds;
    const auto step = [&] {
      if (!busy_loop) return settle(loop);
      loop.restart();
      loop.run_for(std::chrono::milliseconds(5));
    };
    step();
    for (;;) {
      double next = target;
      // A sleeper already due is woken now; time still moves on to the next
      // deadline ahead, so one that keeps sleeping for nothing cannot hold
      // the clock still.
      for (const Sleeper& sleeper : sleepers_) {
        if (sleeper.deadline_s > now_.load()) next = std::min(next, sleeper.deadline_s);
      }
      if (next > now_.load()) now_.store(next);
      wake_due();
      step();
      if (now_.load() >= target) break;
    }
  }

  // Runs the loop until nothing is ready.
  static void settle(boost::asio::io_context& loop) {
    loop.restart();
    loop.poll();
  }

  // For a loop that always has something ready (the whole engine's), each
  // step of `advance` runs it for a few milliseconds instead of until idle.
  bool busy_loop = false;

  std::size_t sleepers() const { return sleepers_.size(); }

  // Lets go of the sleeps still waiting: their waits hold timers of the
  // loop, which must go before the loop does.
  void drop_sleepers() { sleepers_.clear(); }

 private:
  struct Sleeper {
    double deadline_s;
    base::AsyncEvent done;
  };

  void wake_due() {
    std::vector<Sleeper> due;
    std::erase_if(sleepers_, [&](const Sleeper& sleeper) {
      if (sleeper.deadline_s > now_.load()) return false;
      due.push_back(sleeper);
      return true;
    });
    for (Sleeper& sleeper : due) sleeper.done.set();
  }

  std::atomic<double> now_{1000.0};
  std::vector<Sleeper> sleepers_;
};

// The steady clock and loop timers with the time stepped ahead on demand,
// for a whole engine whose hops and sockets run in real time: a step moves
// what the clock reads (a cool-down ends at once), not the timers already
// sleeping. Read and stepped from any thread.
class SteppedSteadyClock final : public LoopClock {
 public:
  double monotonic_s() const override { return steady_->monotonic_s() + ahead_s_.load(); }
  boost::asio::awaitable<void> sleep(double seconds, base::CancelToken token) override {
    return steady_->sleep(seconds, std::move(token));
  }
  void step(double seconds) { ahead_s_.store(ahead_s_.load() + seconds); }

 private:
  std::shared_ptr<LoopClock> steady_ = steady_loop_clock();
  std::atomic<double> ahead_s_{0.0};
};

}  // namespace corvane::test
