#pragma once
// Running a task from a test: the task is awaited by a watcher coroutine
// that stores its result. With fakes that answer at once the result is
// there on return; with a fake held at a gate it arrives when the gate
// opens, so the test checks `done()` after opening it instead of waiting.
#include <memory>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

namespace app::test {

template <class T>
class Running {
 public:
  explicit Running(QCoro::Task<T> task) : result_(std::make_shared<std::optional<T>>()) {
    watcher_.emplace(watch(std::move(task), result_));
  }
  bool done() const { return result_->has_value(); }
  const T& result() const { return **result_; }

 private:
  static QCoro::Task<> watch(QCoro::Task<T> task, std::shared_ptr<std::optional<T>> out) {
    out->emplace(co_await std::move(task));
  }
  std::shared_ptr<std::optional<T>> result_;
  std::optional<QCoro::Task<>> watcher_;
};

// The result of a task whose fakes answer at once.
template <class T>
T runNow(QCoro::Task<T> task) {
  Running<T> running(std::move(task));
  if (!running.done()) throw std::logic_error("the task did not finish at once");
  return running.result();
}

}  // namespace app::test
