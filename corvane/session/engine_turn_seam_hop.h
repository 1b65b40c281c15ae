#pragma once
// The turn reconcile's one question to the hop about a turn's head at its
// seam with the text before it: the request frozen on the loop when the
// reconcile is built, the blocking hop on a hop worker, and the loop's wait
// for it. The wait has no limit of its own: the formatter's time budget
// inside the hop bounds it. Nothing here raises but cancellation.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string_view>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "corvane/commit/commit_emit_gate.h"
#include "corvane/preinject/pre_inject_driver.h"
#include "corvane/records/injection_context.h"
#include "corvane/turns/turn_seam_resolution.h"

namespace corvane {

struct TurnSeamHopSetup {
  // The pre-inject hop on a text, blocking; none when it skipped the text.
  std::function<std::optional<HopResult>(std::u32string_view text, const HopOptions& options)> run_hop = {};
  // The live caret reading; null: none.
  const InjectionContextProvider* caret = nullptr;
  // The text the turn's first word followed, frozen at the turn's start.
  std::function<std::u32string()> text_before_turn = {};
  boost::asio::any_io_executor worker = {};
  std::shared_ptr<LoopClock> clock = {};
};

class EngineTurnSeamHop final : public std::enable_shared_from_this<EngineTurnSeamHop> {
 public:
  explicit EngineTurnSeamHop(TurnSeamHopSetup setup);

  // The seam the hop must judge for the turn's reconcile text, or none
  // when the head needs no model call. Loop.
  std::optional<TurnSeamRequest> request(std::optional<std::int64_t> turn_order, std::u32string_view text,
                                         const std::set<std::int64_t>& command_positions) const;
  // The hop and its answer reduced to the head's casing. Blocking; a hop
  // worker.
  TurnSeamResolution run(const TurnSeamRequest& request) const;
  // `run` on the worker, awaited. Loop.
  boost::asio::awaitable<TurnSeamResolution> resolve(TurnSeamRequest request);

 private:
  TurnSeamHopSetup setup_;
};

}  // namespace corvane
