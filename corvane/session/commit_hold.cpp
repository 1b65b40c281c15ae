#include "corvane/session/commit_hold.h"

#include <utility>

#include "base/failure.h"
#include "base/log.h"
#include "corvane/config/engine_log.h"

namespace corvane {
namespace {

using engine_log::logger;

}  // namespace

CommitHold::CommitHold(Hooks hooks, std::size_t capacity) : hooks_(std::move(hooks)), capacity_(capacity) {}

void CommitHold::emit_commit(const InjectCommit& commit) { emit(commit); }

void CommitHold::emit_turn_reconcile(const TurnReconcileEvent& reconcile) { emit(reconcile); }

void CommitHold::emit(Event event) {
  if (holding_ || delivery_pending_ || !queue_.empty()) {
    if (queue_.size() < capacity_) {
      queue_.push_back(std::move(event));
    } else {
      count_dropped(event);
    }
    return;
  }
  if (hooks_.client_count() > 0) {
    send(event);
  } else {
    count_dropped(event);
  }
}

void CommitHold::send(const Event& event) {
  if (const auto* commit = std::get_if<InjectCommit>(&event)) {
    hooks_.emit_commit(*commit);
  } else {
    hooks_.emit_turn_reconcile(std::get<TurnReconcileEvent>(event));
  }
}

void CommitHold::count_dropped(const Event& event) {
  ++dropped_;
  std::visit([this](const auto& text_event) { log_dropped_text_event(text_event, dropped_); }, event);
}

void CommitHold::begin_hold() { holding_ = true; }

void CommitHold::on_client_connected() {
  holding_ = false;
  if (queue_.empty() || delivery_pending_) return;
  delivery_pending_ = true;
  hooks_.defer([this] { deliver(); });
}

void CommitHold::deliver() {
  delivery_pending_ = false;
  if (queue_.empty()) return;
  if (hooks_.client_count() == 0) {
    // Gone again before the delivery: a new grace keeps them, else they are
    // lost.
    if (!holding_) end_hold();
    return;
  }
  const std::size_t count = queue_.size();
  while (!queue_.empty()) {
    Event event = std::move(queue_.front());
    queue_.pop_front();
    try {
      send(event);
    } catch (...) {
      logger().error("Held text event could not be sent\n{}", base::describe_failure(std::current_exception()));
    }
  }
  logger().info("Delivered {} held text event(s) to the reconnected client", count);
}

void CommitHold::end_hold() {
  holding_ = false;
  while (!queue_.empty()) {
    Event event = std::move(queue_.front());
    queue_.pop_front();
    count_dropped(event);
  }
}

}  // namespace corvane
