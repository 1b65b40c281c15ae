#pragma once
// A blocking call run on a worker executor and awaited on the event loop,
// with an optional limit on the loop's clock. A call whose wait ran out is
// not cancelled: it finishes on the worker on its own time limit and its
// late answer is dropped. Include only from the commit path's .cpp files.
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>

#include "base/task_group.h"
#include "corvane/commit/commit_emit_gate.h"

namespace corvane::commit_detail {

template <class T>
struct WorkerCall {
  std::optional<T> value;
  std::exception_ptr error;
  base::AsyncEvent done;
};

// Starts `fn` on `worker`; the returned state's event is set on the loop
// once it ended.
template <class T>
boost::asio::awaitable<std::shared_ptr<WorkerCall<T>>> start_on_worker(boost::asio::any_io_executor worker,
                                                                        std::function<T()> fn) {
  const boost::asio::any_io_executor loop = co_await boost::asio::this_coro::executor;
  auto call = std::make_shared<WorkerCall<T>>();
  boost::asio::post(worker, [call, fn = std::move(fn), loop]() mutable {
    try {
      call->value.emplace(fn());
    } catch (...) {
      call->error = std::current_exception();
    }
    // The event belongs to the loop.
    boost::asio::post(loop, [call] { call->done.set(); });
  });
  co_return call;
}

// True when the call ended within `limit_s` of `clock` (no limit: waits
// for it).
template <class T>
boost::asio::awaitable<bool> wait_call(const std::shared_ptr<WorkerCall<T>>& call, LoopClock& clock,
                                       std::optional<double> limit_s) {
  if (!limit_s) {
    co_await call->done.wait();
    co_return true;
  }
  using namespace boost::asio::experimental::awaitable_operators;
  const base::AsyncEvent done = call->done;
  const auto outcome = co_await (done.wait() || clock.sleep(*limit_s, base::CancelToken()));
  co_return outcome.index() == 0;
}

}  // namespace corvane::commit_detail
