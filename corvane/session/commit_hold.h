#pragma once
// The two events that carry text for typing (`inject.commit` and
// `inject.turn_reconcile`) are not thrown away while the app reconnects.
//
// The event bus drops every event emitted while no client is registered.
// For text events that would lose dictated words when the app's link drops
// for a moment, so the commit path emits them through this hold instead:
//   - while a client is registered, an event goes straight to the bus;
//   - during the reconnect grace of a running session (begin_hold .. a
//     reconnect or end_hold), events are kept in emission order, up to a
//     bound;
//   - when a client comes back within the grace, the kept events are
//     delivered to it in order on a later loop turn, after the bus has
//     replayed `session.created`; events emitted meanwhile queue behind them;
//   - an event that cannot be kept (no grace, the bound reached, the grace
//     ran out) is counted and logged at warning, never dropped silently.
// Runs on the event loop.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <variant>

#include "corvane/link/event_bus.h"
#include "corvane/records/models.h"

namespace corvane {

class CommitHold {
 public:
  static constexpr std::size_t kDefaultCapacity = 512;

  struct Hooks {
    std::function<int()> client_count;
    std::function<void(const InjectCommit&)> emit_commit;
    std::function<void(const TurnReconcileEvent&)> emit_turn_reconcile;
    // Runs `fn` on a later turn of the event loop.
    std::function<void(std::function<void()> fn)> defer;
  };

  explicit CommitHold(Hooks hooks, std::size_t capacity = kDefaultCapacity);

  void emit_commit(const InjectCommit& commit);
  void emit_turn_reconcile(const TurnReconcileEvent& reconcile);

  // The reconnect grace of a running session began.
  void begin_hold();
  // A client registered: kept events go to it on a later loop turn.
  void on_client_connected();
  // The grace ran out: the kept events are dropped (counted and logged).
  void end_hold();

  std::size_t held_count() const { return queue_.size(); }
  std::int64_t dropped_count() const { return dropped_; }
  bool holding() const { return holding_; }

 private:
  using Event = std::variant<InjectCommit, TurnReconcileEvent>;
  void emit(Event event);
  void send(const Event& event);
  void deliver();
  void count_dropped(const Event& event);

  Hooks hooks_;
  std::size_t capacity_;
  bool holding_ = false;
  bool delivery_pending_ = false;
  std::deque<Event> queue_;
  std::int64_t dropped_ = 0;
};

}  // namespace corvane
