#pragma once
// A call from the automation thread to the GUI thread that returns a value:
// the work runs there with what it owns, and the caller waits at most
// `bound`. nullopt when it did not run in time (it may still run later; the
// result it then writes is shared with the task, so nothing dangles).
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "runner/text_automation/gui_thread.h"

namespace runner::text_automation {

template <class T, class F>
std::optional<T> CallOnGui(GuiThread& gui, std::chrono::milliseconds bound, F work) {
  struct Result {
    std::mutex mutex;
    std::optional<T> value;
  };
  auto result = std::make_shared<Result>();
  const bool ran = gui.call(
      [result, work = std::move(work)]() mutable {
        T value = work();
        const std::lock_guard lock(result->mutex);
        result->value = std::move(value);
      },
      bound);
  if (!ran) return std::nullopt;
  const std::lock_guard lock(result->mutex);
  return std::move(result->value);
}

}  // namespace runner::text_automation
