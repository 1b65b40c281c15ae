#pragma once
// Waits on the engine link that end with their owner. The link's requests
// outlive the dictation controller (they end when the engine link does, a
// timeout or a reply later), so a task waiting on one would resume in a
// controller that is gone. A wait passed through here ends with its owner
// instead: ending fails every wait still open at once, while the owner is
// all there, and any later one fails straight away; the link's own request
// runs on to its end by itself and its reply goes nowhere.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>

#include <qcoro/qcorotask.h>

#include "app/core/failures/failures.h"
#include "app/engine_link/one_shot.h"
#include "base/failure.h"

namespace app {

class EndingWaits {
 public:
  // `failure` makes the failure of an ended wait (with `endedMessage`) and
  // of a request that threw (with the exception's message).
  EndingWaits(std::function<FailurePtr(std::string)> failure, std::string endedMessage)
      : failure_(std::move(failure)), endedMessage_(std::move(endedMessage)) {}
  ~EndingWaits() { end(); }
  EndingWaits(const EndingWaits&) = delete;
  EndingWaits& operator=(const EndingWaits&) = delete;

  // Resumes every open wait with the failure; idempotent.
  void end() {
    ended_ = true;
    auto waiting = std::exchange(waiting_, {});
    for (auto& [id, fail] : waiting) fail();
  }
  bool ended() const { return ended_; }
  std::size_t waiting() const { return waiting_.size(); }

  template <class T>
  QCoro::Task<Outcome<T>> pass(QCoro::Task<Outcome<T>> request) {
    if (ended_) co_return Outcome<T>(failure_(endedMessage_));
    OneShot<Outcome<T>> reply;
    {
      QCoro::Task<> relay = relayReply(std::move(request), reply, failure_);
    }
    if (reply.isSet()) co_return reply.value();
    const std::uint64_t id = nextWait_++;
    waiting_.emplace(id, [this, reply] { reply.set(Outcome<T>(failure_(endedMessage_))); });
    auto waiter = reply.wait();
    Outcome<T> result = co_await waiter;
    // Resumed by the reply or by end(); this object is here either way.
    waiting_.erase(id);
    co_return result;
  }

 private:
  // Hands the link's reply on; runs on by itself (its task is dropped) and
  // refers to nothing but the reply's shared state.
  template <class T>
  static QCoro::Task<> relayReply(QCoro::Task<Outcome<T>> request, OneShot<Outcome<T>> reply,
                                  std::function<FailurePtr(std::string)> failure) {
    try {
      reply.set(co_await request);
    } catch (...) {
      reply.set(Outcome<T>(failure(base::failure_message(std::current_exception()))));
    }
  }

  std::function<FailurePtr(std::string)> failure_;
  std::string endedMessage_;
  bool ended_ = false;
  std::uint64_t nextWait_ = 0;
  std::map<std::uint64_t, std::function<void()>> waiting_;
};

}  // namespace app
