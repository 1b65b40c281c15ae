#pragma once
// What the app tells the engine about the focused field, so that the engine
// formats the next words against it: the caret report after a read
// ("context.caret") and the tail of the text before the caret
// ("context.sync_tail"). Both go through EngineContextLink, which the
// injection side fills with the engine client.
#include <chrono>
#include <cstddef>
#include <optional>

#include <qcoro/qcorotask.h>

#include "app/core/failures/failures.h"
#include "app/store/records/focused_text_records.h"

namespace app {

inline constexpr std::size_t kCaretContextCharsBefore = 600;
inline constexpr std::size_t kCaretContextCharsAfter = 400;
inline constexpr std::chrono::milliseconds kCaretContextTimeout{2000};
inline constexpr std::chrono::milliseconds kTailSyncTimeout{4000};

// The body of "context.caret": "text_before", "text_after", "field_key",
// "after_commit_id".
struct CaretContextReport {
  Text textBefore{};
  Text textAfter{};
  Text fieldKey{};
  Text afterCommitId{};
  bool operator==(const CaretContextReport&) const = default;
};

class EngineContextLink {
 public:
  virtual ~EngineContextLink() = default;
  // "context.caret", its reply awaited at most `timeout`.
  virtual QCoro::Task<Outcome<Unit>> sendCaretContext(CaretContextReport report,
                                                      std::chrono::milliseconds timeout) = 0;
  // "context.sync_tail" {"tail_text"}, its reply awaited at most `timeout`.
  virtual QCoro::Task<Outcome<Unit>> syncTail(Text tailText, std::chrono::milliseconds timeout) = 0;
};

// The report of a read: the last 600 characters before the caret (or the
// selection start) and the first 400 from there on.
CaretContextReport caretContextReport(const FocusedTextInfo& read, Text afterCommitId);

// Sends the report of a text field's read; a missing read or one of
// something else sends nothing. The caller does not wait for the reply
// (every commit reports, and the engine's round trip must not hold up the
// next write or its acknowledgement); a failed or missing reply is
// ignored. The link must outlive the reply's time-out.
void sendCaretContextToEngine(EngineContextLink& link, std::optional<FocusedTextInfo> read, Text afterCommitId = {});

class EngineTailSync {
 public:
  explicit EngineTailSync(EngineContextLink& link) : link_(link) {}
  // The failure side carries the link's message.
  QCoro::Task<Outcome<Unit>> syncTail(Text tailText);

 private:
  EngineContextLink& link_;
};

}  // namespace app
