#pragma once
// A broadcast stream of one kind of engine event: each value reaches the
// listeners of the moment it was published on a later turn of the event
// loop, in publication order (also across streams that share the context
// object). Nothing is kept for late listeners; a closed stream drops what
// is published to it and what is still on its way.
#include <functional>
#include <memory>
#include <utility>

#include <QMetaObject>
#include <QObject>

#include "uiruntime/plugins/listeners.h"

namespace app {

template <class T>
class EventStream {
 public:
  explicit EventStream(QObject& context) : context_(&context), state_(std::make_shared<State>()) {}
  EventStream(const EventStream&) = delete;
  EventStream& operator=(const EventStream&) = delete;

  uiruntime::ListenerId listen(std::function<void(const T&)> listener) {
    return state_->listeners.add(std::move(listener));
  }
  void cancel(uiruntime::ListenerId id) { state_->listeners.remove(id); }

  void publish(T value) {
    if (state_->closed) return;
    QMetaObject::invokeMethod(
        context_,
        [state = state_, value = std::move(value)] {
          if (!state->closed) state->listeners.notify(value);
        },
        Qt::QueuedConnection);
  }
  void close() {
    state_->closed = true;
    state_->listeners.clear();
  }
  bool isClosed() const { return state_->closed; }
  // False also once closed: a value published now would reach no one, so a
  // caller may skip building it.
  bool hasListeners() const { return !state_->listeners.empty(); }

 private:
  struct State {
    uiruntime::Listeners<T> listeners;
    bool closed = false;
  };
  QObject* context_;
  std::shared_ptr<State> state_;
};

}  // namespace app
