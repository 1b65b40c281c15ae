#pragma once
// A broadcast stream: listeners added later hear only later events, each
// subscription ends with its handle, and once closed the stream drops what
// is published.
#include <functional>
#include <memory>

#include "uiruntime/plugins/listeners.h"

namespace app::meditech {

using Subscription = std::shared_ptr<void>;

template <typename... Args>
class Broadcast {
 public:
  Subscription subscribe(std::function<void(Args...)> listener) {
    return std::make_shared<Handle>(listeners_, listeners_->add(std::move(listener)));
  }
  void publish(const Args&... args) const {
    if (!closed_) listeners_->notify(args...);
  }
  void close() { closed_ = true; }
  bool closed() const { return closed_; }
  std::size_t listenerCount() const { return listeners_->size(); }

 private:
  // Non-null, so that a held subscription tests true.
  struct Handle {
    Handle(const std::shared_ptr<uiruntime::Listeners<Args...>>& listeners, uiruntime::ListenerId id)
        : listeners(listeners), id(id) {}
    ~Handle() {
      if (auto held = listeners.lock()) held->remove(id);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    std::weak_ptr<uiruntime::Listeners<Args...>> listeners;
    uiruntime::ListenerId id;
  };

  std::shared_ptr<uiruntime::Listeners<Args...>> listeners_ = std::make_shared<uiruntime::Listeners<Args...>>();
  bool closed_ = false;
};

}  // namespace app::meditech
