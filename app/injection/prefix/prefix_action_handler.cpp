#include "app/injection/prefix/prefix_action_handler.h"

#include <algorithm>
#include <utility>

#include "app/core/logging/logging_service.h"
#include "app/injection/ledger/recent_edit_ledger.h"
#include "app/injection/transcript/transcript_processor.h"
#include "app/injection/voice/text_deletion.h"

namespace app {

QCoro::Task<PrefixActionResult> NullPrefixActions::joinPrevious(Text text) {
  co_return PrefixActionResult{std::move(text)};
}

QCoro::Task<PrefixActionResult> NullPrefixActions::deleteSpace(Text text, std::int64_t, Text) {
  co_return PrefixActionResult{std::move(text)};
}

QCoro::Task<PrefixActionResult> PrefixActionHandler::joinPrevious(Text text) {
  transcript_.skipLeadingSpaceOnNextChunk();
  co_return PrefixActionResult{std::move(text)};
}

QCoro::Task<PrefixActionResult> PrefixActionHandler::deleteSpace(Text text, std::int64_t count, Text character) {
  const Outcome<CaretDeletion> deleted =
      co_await deletion_.deleteBeforeCaret(std::max<std::int64_t>(count, 1), std::move(character));
  Text gone;
  if (!deleted.ok()) {
    logging_.warning("Delete-space failed: " + toUtf8(deleted.failure().message()), "PrefixActionHandler",
                     LogDetails{});
  } else if (const DeletedSpan& span = deleted.value().span; span->length > 0) {
    // Only a deletion made moves the tracking and the ledger.
    transcript_.trackExternalDeletion(span->length);
    ledger_.rebaseThroughExternalDeletion(span->length, span->start);
    gone = deleted.value().text;
  }
  transcript_.skipLeadingSpaceOnNextChunk();
  co_return PrefixActionResult{.text = std::move(text), .deleted = std::move(gone)};
}

}  // namespace app
