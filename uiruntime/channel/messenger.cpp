#include "uiruntime/channel/messenger.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>

#include "uiruntime/channel/pending_reply.h"

namespace uiruntime {

MessengerSide opposite(MessengerSide side) {
  return side == MessengerSide::Host ? MessengerSide::Engine : MessengerSide::Host;
}

namespace detail {

void PendingReply::complete(std::optional<MethodResult> result) {
  if (answered_) return;
  answered_ = true;
  result_ = std::move(result);
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) {
    // Without an application there is no event loop to resume on.
    resume();
    return;
  }
  QMetaObject::invokeMethod(app, [self = shared_from_this()] { self->resume(); }, Qt::QueuedConnection);
}

void PendingReply::settleNow() {
  if (!answered_) {
    answered_ = true;
    result_.reset();
  }
  resume();
}

void PendingReply::resume() {
  // An answer settled at the close is not resumed again from the loop.
  if (done_) return;
  done_ = true;
  if (waiter_) std::exchange(waiter_, {}).resume();
}

}  // namespace detail

MethodReply::MethodReply(std::shared_ptr<detail::PendingReply> pending) : pending_(std::move(pending)) {}

MethodReply::MethodReply(MethodReply&& other) noexcept : pending_(std::move(other.pending_)) {}

MethodReply& MethodReply::operator=(MethodReply&& other) noexcept {
  if (this != &other) {
    if (pending_) pending_->complete(std::nullopt);
    pending_ = std::move(other.pending_);
  }
  return *this;
}

MethodReply::~MethodReply() {
  if (pending_) pending_->complete(std::nullopt);
}

void MethodReply::send(MethodResult result) {
  if (!pending_) return;
  pending_->complete(std::move(result));
  pending_.reset();
}

Messenger::Messenger(QObject* parent) : QObject(parent) {}

Messenger::~Messenger() { close(); }

void Messenger::close() {
  if (!open_) return;
  open_ = false;
  // The callers first, while the handlers (which may keep replies) are
  // still there: each resumes now, with its answer if one came already,
  // else with "no answer". Resumed later, from the loop, a caller would
  // find its engine's world gone; never resumed, its frame would be lost.
  auto in_flight = std::move(in_flight_);
  for (auto& weak : in_flight) {
    if (auto pending = weak.lock()) pending->settleNow();
  }
  handlers_.clear();
}

std::uint64_t Messenger::setHandler(MessengerSide side, const std::string& name, MethodHandler handler) {
  const std::uint64_t id = next_id_++;
  if (!open_) return id;
  auto key = std::make_pair(side, name);
  if (handler) {
    handlers_[key] = Registration{id, std::move(handler)};
  } else {
    handlers_.erase(key);
  }
  return id;
}

std::vector<std::string> Messenger::handlerNames(MessengerSide side) const {
  std::vector<std::pair<std::uint64_t, std::string>> installed;
  for (const auto& [key, registration] : handlers_) {
    if (key.first == side) installed.emplace_back(registration.id, key.second);
  }
  std::sort(installed.begin(), installed.end());
  std::vector<std::string> names;
  names.reserve(installed.size());
  for (auto& entry : installed) names.push_back(std::move(entry.second));
  return names;
}

void Messenger::removeHandler(MessengerSide side, const std::string& name, std::uint64_t id) {
  auto found = handlers_.find(std::make_pair(side, name));
  if (found != handlers_.end() && found->second.id == id) handlers_.erase(found);
}

bool Messenger::post(MessengerSide to, std::string name, MethodCall call,
                     std::shared_ptr<detail::PendingReply> pending) {
  if (!open_) return false;
  if (pending) {
    std::erase_if(in_flight_, [](const auto& weak) { return weak.expired(); });
    in_flight_.push_back(pending);
  }
  // The messenger is the context: when it is destroyed first, Qt drops the
  // posted delivery, and close() has answered the caller already.
  QMetaObject::invokeMethod(
      this,
      [this, to, name = std::move(name), call = std::move(call), pending = std::move(pending)]() mutable {
        deliver(to, name, std::move(call), std::move(pending));
      },
      Qt::QueuedConnection);
  return true;
}

void Messenger::deliver(MessengerSide to, const std::string& name, MethodCall call,
                        std::shared_ptr<detail::PendingReply> pending) {
  MethodReply reply(std::move(pending));
  if (!open_) return;
  auto found = handlers_.find(std::make_pair(to, name));
  if (found == handlers_.end()) {
    reply.send(MethodResult::notImplemented());
    return;
  }
  // A copy, so that a handler may replace or remove itself while it runs.
  MethodHandler handler = found->second.handler;
  handler(std::move(call), std::move(reply));
}

}  // namespace uiruntime
