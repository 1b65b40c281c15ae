#pragma once
// Keeps the engine's idea of the text around the caret in step with what the
// app reports, so that the next commit is formatted against the text on
// screen:
//   - `context.caret` (a fresh reading of the focused field) feeds the
//     caret-context tracker of the pre-inject hop, counts the reading, and
//     re-bases the commit post-processor's cross-commit tail;
//   - `context.sync_tail` (the tail the app applied, read with its last
//     caret reading) replaces that tail, followed by what was sent for
//     typing since the reading, and the rolling word context.
// Both run on the engine's event loop. Log lines carry lengths, never the
// dictated text.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "corvane/commit/caret_context.h"

namespace corvane {

struct ContextRing;

// The caret snapshot of "context.caret".
struct CaretContextUpdate {
  std::u32string text_before;
  std::u32string text_after;
  std::string field_key;
  std::string observed_after_commit_id;

  bool operator==(const CaretContextUpdate&) const = default;
};

// The longest tail the post-processor keeps, in characters.
inline constexpr std::size_t kInjectedTailChars = 600;

// The commit post-processor's cross-commit tail.
class InjectedTailPort {
 public:
  virtual ~InjectedTailPort() = default;
  // True once a commit was processed since the last reset.
  virtual bool has_processed_commit() const = 0;
  // Copies a terminator the user typed at the caret onto the tail.
  virtual void absorb_caret_terminator(std::u32string_view text_before) = 0;
  // Keeps the clause on screen as the tail (its last 600 characters).
  virtual void restore_prior_hold_tail(std::u32string_view text_before) = 0;
  virtual void set_injected_tail(std::u32string tail) = 0;
};

// The last `kInjectedTailChars` characters of `text`.
std::u32string injected_tail_of(std::u32string_view text);

class CaretContextSync {
 public:
  // `record_caret_reading` counts one reading in the current session's
  // pre-inject statistics (which each session replaces). All outlive this.
  CaretContextSync(CaretContextTrackerPort& tracker, InjectedTailPort& tail, ContextRing& context_ring,
                   std::function<void()> record_caret_reading);

  // Never raises: a failure is logged at debug "update_caret_context failed".
  void update_caret_context(const CaretContextUpdate& update);
  // Raises whatever its collaborators raise (the router reports it).
  void sync_context_tail(std::u32string_view tail_text);

 private:
  CaretContextTrackerPort& tracker_;
  InjectedTailPort& tail_;
  ContextRing& context_ring_;
  std::function<void()> record_caret_reading_;
};

}  // namespace corvane
