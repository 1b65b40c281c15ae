#pragma once
// The answer a caller of MethodChannel::invoke waits for. Internal to the
// channel code; callers only see the QCoro task.
#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

#include "uiruntime/channel/method_result.h"

namespace uiruntime::detail {

class PendingReply : public std::enable_shared_from_this<PendingReply> {
 public:
  // The first answer wins; later ones are ignored. The waiting caller is
  // resumed through the event loop, never inside the code that answered.
  // nullopt means "no answer": the call was not delivered, or the engine
  // went away before its handler answered.
  void complete(std::optional<MethodResult> result);
  bool answered() const { return answered_; }
  // The engine is going: a call not answered yet gets "no answer", and the
  // waiting caller resumes here and now, not through the event loop, so
  // that it ends while the engine's world is still there.
  void settleNow();

  // What co_await on the reply uses.
  bool ready() const { return done_; }
  void setWaiter(std::coroutine_handle<> waiter) { waiter_ = waiter; }
  std::optional<MethodResult> take() { return std::move(result_); }

 private:
  void resume();

  bool answered_ = false;
  bool done_ = false;
  std::optional<MethodResult> result_;
  std::coroutine_handle<> waiter_;
};

struct ReplyAwaiter {
  std::shared_ptr<PendingReply> reply;
  bool await_ready() const noexcept { return reply->ready(); }
  void await_suspend(std::coroutine_handle<> waiter) const noexcept { reply->setWaiter(waiter); }
  std::optional<MethodResult> await_resume() const { return reply->take(); }
};

}  // namespace uiruntime::detail
