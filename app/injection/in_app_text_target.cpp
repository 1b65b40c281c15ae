#include "app/injection/in_app_text_target.h"

#include <utility>

namespace app {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool isMark(char c) { return c == '.' || c == ',' || c == ';' || c == ':'; }

}  // namespace

std::string withoutTrailingPunctuation(const std::string& text) {
  std::size_t end = text.size();
  while (end > 0 && isSpace(text[end - 1])) --end;
  const std::size_t marksEnd = end;
  while (end > 0 && isMark(text[end - 1])) --end;
  if (end == marksEnd) return text;
  while (end > 0 && isSpace(text[end - 1])) --end;
  return text.substr(0, end);
}

InAppTextTargetRegistry::HandlerId InAppTextTargetRegistry::registerHandler(CommitHandler handler, Needs needs) {
  handler_ = std::move(handler);
  needs_ = needs;
  handlerId_ = ++lastId_;
  listeners_.notify();
  return handlerId_;
}

bool InAppTextTargetRegistry::active() const {
  if (handler_ && needs_ == Needs::focusedWindow && windowFocused_ && windowFocused_()) return true;
  return isActive_ && isActive_();
}

void InAppTextTargetRegistry::clearHandler(HandlerId id) {
  if (!handler_ || id != handlerId_) return;
  handler_ = {};
  needs_ = Needs::focusedField;
  handlerId_ = 0;
  listeners_.notify();
}

bool InAppTextTargetRegistry::deliverCommit(const std::string& text, std::int64_t lastSpeechFrameTsMs) {
  if (!handler_) return false;
  lastCommitStamp_ = lastSpeechFrameTsMs;
  // The handler may register another field or clear this one.
  CommitHandler handler = handler_;
  handler(withoutTrailingPunctuation(text));
  return true;
}

}  // namespace app
