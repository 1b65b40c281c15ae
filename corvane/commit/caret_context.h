#pragma once
// The caret context tracker: the latest caret reading the app pushed over
// the UI link, bridged by the engine's own injections until the next
// reading arrives, and the `InjectionContext` each commit is formatted
// against. The reading is authoritative; each one carries the id of the
// last commit the app had applied (the watermark), which retires the bridge
// entries the reading already shows. A reading older than
// STALE_CARET_AFTER_S gives the empty record. Writes no log.
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "corvane/records/injection_context.h"

namespace corvane {

// How an injected commit met the text before it, as the app applies it.
struct InjectedJoin {
  // Characters the app deletes before typing; with `back_delete_char` set
  // the delete is targeted and happens only when the text ends with it.
  std::int64_t back_delete_count = 0;
  std::u32string back_delete_char = {};
  // Typed flush against the text before it, without a space.
  bool flush = false;
};

// Replays a back-delete on `typed`.
void replay_back_delete(std::u32string& typed, std::int64_t count, std::u32string_view targeted_char);

// What the commit side asks of the tracker; tests use fakes.
class CaretContextTrackerPort : public InjectionContextProvider {
 public:
  virtual void update_caret(std::u32string_view text_before, std::u32string_view text_after,
                            std::string_view field_key, std::string_view observed_after_commit_id) = 0;
  // Called for every commit handed on for typing.
  virtual void record_injected(std::u32string_view text, std::string_view commit_id,
                               const InjectedJoin& join) = 0;
  // A commit the app carries out instead of typing its words: `typed` is
  // what it leaves before the caret ("\n" for a move to a new line, empty
  // when nothing is known to be typed).
  virtual void record_carried_out(std::u32string_view typed, std::string_view commit_id) = 0;
  // `text` followed by what was sent for typing since the last reading, as
  // the app types it: what a text read with that reading does not hold yet.
  virtual std::u32string with_bridge(std::u32string_view text) const = 0;
};

// Where a commit lands, from the live reading alone: "unknown" with no text
// around the caret, "ambiguous" with text after it or no injection of ours
// ending the text before, else "own_tail".
std::string classify_boundary(std::u32string_view text_before, std::u32string_view text_after,
                              std::u32string_view last_injected);
// Equal, or equal once every CRLF is a LF.
bool same_caret_text(std::u32string_view previous, std::u32string_view current);

class CaretContextTracker final : public CaretContextTrackerPort {
 public:
  using Clock = std::function<double()>;

  // Unset limits come from ENV_MAX_WORDS_* (clamped); explicit ones are used
  // as given. `now` defaults to the monotonic clock, in seconds.
  explicit CaretContextTracker(std::optional<int> max_words_before = std::nullopt,
                               std::optional<int> max_words_after = std::nullopt, Clock now = {});

  void update_caret(std::u32string_view text_before, std::u32string_view text_after, std::string_view field_key,
                    std::string_view observed_after_commit_id) override;
  // A blank text is ignored. Bridged only once a reading exists.
  void record_injected(std::u32string_view text, std::string_view commit_id = {},
                       const InjectedJoin& join = {}) override;
  // Bridged as typed flush, also when `typed` is empty: a reading that
  // names the commit retires through it and keeps what came after it. No
  // words of ours end the text before the caret afterwards.
  void record_carried_out(std::u32string_view typed, std::string_view commit_id = {}) override;
  // Back to the state after construction, for a new document.
  void clear();
  // Drops the injection history for a new hold; the reading stays.
  void clear_session_injections();
  InjectionContext context_for_commit() const override;
  std::u32string with_bridge(std::u32string_view text) const override;

  int max_words_before() const { return max_before_; }
  int max_words_after() const { return max_after_; }

 private:
  struct PendingInjection {
    std::string commit_id;
    std::u32string text;
    InjectedJoin join;
    double recorded_at = 0;
  };

  // The caller holds the lock.
  void retire_through(std::string_view commit_id);
  // Appends the entries fresh at `now`; true when there was one. The caller
  // holds the lock.
  bool append_bridge(std::u32string& text, double now) const;

  Clock now_;
  int max_before_;
  int max_after_;
  mutable std::mutex mutex_;
  std::u32string caret_before_;
  std::u32string caret_after_;
  std::optional<double> caret_at_;
  std::string field_key_;
  std::deque<PendingInjection> bridge_;
  std::string last_acknowledged_id_;
  std::u32string last_injected_;
};

}  // namespace corvane
