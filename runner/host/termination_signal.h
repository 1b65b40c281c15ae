#pragma once
// SIGTERM and SIGINT end the program as its own quit does: the signal is
// turned into a call on the GUI thread's event loop.
#include <functional>
#include <memory>

class QSocketNotifier;

namespace runner {

class TerminationSignal {
 public:
  // `on_signal` runs on the GUI thread after a signal arrived (signals that
  // arrive together run it once).
  explicit TerminationSignal(std::function<void()> on_signal);
  // Puts the default actions back.
  ~TerminationSignal();
  TerminationSignal(const TerminationSignal&) = delete;
  TerminationSignal& operator=(const TerminationSignal&) = delete;

 private:
  std::function<void()> on_signal_;
  int fds_[2] = {-1, -1};
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace runner
