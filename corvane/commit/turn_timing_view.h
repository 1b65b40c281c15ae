#pragma once
// What the session stop uses of a session's turn-timing tracker
// (TurnTimingTracker implements it).

namespace corvane {

class TurnTimingView {
 public:
  virtual ~TurnTimingView() = default;
  // The stop flush: finishes every held turn, sealed or still open, and
  // hands the rows to the row sink. The stopped session's tracker is
  // forgotten afterwards, so a turn left held would never yield its row.
  virtual void flush_at_stop() = 0;
};

}  // namespace corvane
