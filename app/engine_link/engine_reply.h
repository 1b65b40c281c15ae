#pragma once
// A command's reply read for its outcome: done when it succeeded; else the
// engine's error (as a `Failure`) as `errorUse` takes it, or `fallback`; a
// reply that cannot be read (a `success` or `error` of another kind) fails
// as the request itself does, saying why.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/failures/failures.h"
#include "app/store/records/engine_link_records.h"

namespace app {

enum class ReplyErrorUse {
  // The error whenever the engine sent one, an empty one included.
  given,
  // The error unless it is empty.
  nonEmpty,
  // Never: the command's failure is always `fallback`.
  none,
};

template <class Failure>
Outcome<Unit> replyOutcome(const base::Json& reply, std::string_view type, std::string_view fallback,
                           ReplyErrorUse errorUse = ReplyErrorUse::given) {
  Decoded<ReplyStatus> status = readReplyStatus(reply, type);
  if (!status) return makeFailure<NetworkFailure>("Engine request failed: " + status.failure().message());
  if (status.value().success) return Unit{};
  const std::optional<Text>& error = status.value().error;
  const bool shown = error && (errorUse == ReplyErrorUse::given ||
                               (errorUse == ReplyErrorUse::nonEmpty && !error->empty()));
  return FailurePtr(std::make_shared<const Failure>(shown ? *error : toText(fallback)));
}

}  // namespace app
