#include "app/injection/plan/virtual_context.h"

#include <algorithm>
#include <string>
#include <utility>

#include "app/injection/transcript/ecma_text.h"

namespace app {

VirtualContext::VirtualContext(TextContext planning, DebugLog debug)
    : planning_(std::move(planning)),
      tail_(planning_->textBeforeCursor),
      caret_(planning_->caretPosition),
      selectionPending_(planning_->hasSelection),
      debug_(std::move(debug)) {}

TextContext VirtualContext::textContext() const { return textContext(tail_.size()); }

TextContext VirtualContext::textContext(std::size_t window) const {
  std::size_t start = tail_.size() - std::min(window, tail_.size());
  while (start > 0 && start < tail_.size() && isEcmaSpace(tail_[start])) --start;
  return TextContext({.textBeforeCursor = tail_.substr(start),
                      .textAfterCursor = planning_->textAfterCursor,
                      .caretPosition = caret_,
                      .hasSelection = selectionPending_,
                      .selectionStartsWithSeparator = selectionPending_ && planning_->selectionStartsWithSeparator,
                      .readSucceeded = planning_->readSucceeded});
}

void VirtualContext::append(TextView text) {
  tail_ += text;
  caret_ += static_cast<std::int64_t>(text.size());
  selectionPending_ = false;
  if (!debug_) return;
  // The tail is dictated text: the line carries its length only.
  std::string line = "Virtual context updated (tail=";
  line += std::to_string(tail_.size());
  line += " chars)";
  debug_(line);
}

bool VirtualContext::cutTail(std::int64_t count) {
  if (count < 0 || static_cast<std::size_t>(count) > tail_.size()) return false;
  tail_.resize(tail_.size() - static_cast<std::size_t>(count));
  caret_ -= count;
  return true;
}

}  // namespace app
