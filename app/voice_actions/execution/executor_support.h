#pragma once
// Small helpers the voice-command actions share: their log tag, the
// failures they make, the empty read and log formatting.
#include <cstdint>
#include <string>
#include <string_view>

#include <qcoro/qcorotask.h>

#include "app/core/failures/failures.h"
#include "app/store/records/focused_text_records.h"
#include "app/voice_actions/text/text_units.h"

namespace app::voice_action_support {

inline constexpr std::string_view kActionTag = "VoiceCommandAction";

inline QCoro::Task<Outcome<Unit>> succeeded() { co_return Unit{}; }

inline FailurePtr noFocusedInput() { return makeFailure<TextAutomationFailure>("No focused text input"); }

// A write the field could not confirm: it may have landed, so no fallback
// types it a second time.
inline bool isWriteUnverified(const Failure& failure) {
  return dynamic_cast<const TextWriteUnverifiedFailure*>(&failure) != nullptr;
}

// "\r\n" and a lone "\r" as "\n".
inline Text unixLineBreaks(TextView text) {
  Text out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == U'\r') {
      out.push_back(U'\n');
      if (i + 1 < text.size() && text[i + 1] == U'\n') ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

inline FailurePtr couldNotFind(TextView phrase) {
  return makeFailure<NotFoundFailure>("Could not find " + inQuotes(phrase));
}

inline std::string range(std::int64_t start, std::int64_t end) {
  return std::to_string(start) + "-" + std::to_string(end);
}

inline std::string flag(bool on) { return on ? "true" : "false"; }

// The caret phrase searches measure from: the selection's end when there is
// one, else the caret, as an index into the read text.
inline std::int64_t caretReference(const FocusedTextInfo& read) { return text_units::caretAfterSelection(read); }

// What an action works on when the field gives no read: no text, nothing
// selected, no capability.
inline FocusedTextInfo emptyRead() { return FocusedTextInfo(FocusedTextInfoFields{}); }

}  // namespace app::voice_action_support
