#pragma once
// Slice replies come back in any order; their tokens leave strictly by
// slice number. Each slice job arrives exactly once with what its turn must
// do (emit its token, or hand its audio back); the turn runs once every
// earlier slice has had its own. A reset starts the numbering again and
// turns away the jobs of the earlier run.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string_view>
#include <utility>

#include "base/json_fwd.h"

namespace corvane {

struct SttToken;

class EmissionOrder {
 public:
  using Turn = std::function<void()>;

  // Runs `turn` now if it is slice `seq`'s turn, else when it comes. A turn
  // that throws is logged and still passes the turn on. Arrivals of an
  // older generation, or a number already passed, do nothing.
  void arrive(std::uint64_t generation, std::int64_t seq, Turn turn);
  void reset(std::uint64_t generation);

  std::int64_t next() const { return next_; }
  std::size_t waiting() const { return waiting_.size(); }

 private:
  std::uint64_t generation_ = 0;
  std::int64_t next_ = 1;
  std::map<std::int64_t, Turn> waiting_;
};

// One slice job's place in the order. Whatever way the job ends (error,
// cancellation, the client going away first), a ticket that was not used
// gives up its turn when destroyed, so later slices and the stop never wait
// for it.
class EmissionTicket {
 public:
  EmissionTicket(EmissionOrder& order, std::uint64_t generation, std::int64_t seq)
      : order_(&order), generation_(generation), seq_(seq) {}
  ~EmissionTicket() { arrive({}); }
  EmissionTicket(const EmissionTicket&) = delete;
  EmissionTicket& operator=(const EmissionTicket&) = delete;

  void arrive(EmissionOrder::Turn turn) {
    if (order_ == nullptr) return;
    EmissionOrder* order = std::exchange(order_, nullptr);
    order->arrive(generation_, seq_, std::move(turn));
  }

 private:
  EmissionOrder* order_;
  std::uint64_t generation_;
  std::int64_t seq_;
};

// The final token of one slice: the trimmed reply text (never empty), the
// spoken period, and the proxy's pre-inject result read leniently
// (positions are integers, not booleans, inside the text).
SttToken sync_slice_token(std::string_view session_id, std::string_view text, bool spoken_period,
                          const std::optional<base::Json>& pre_inject);

}  // namespace corvane
