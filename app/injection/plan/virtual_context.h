#pragma once
// The field as a plan will leave it, followed while the plan is built: the
// text before the caret with everything planned so far appended, the caret
// where it will be, and whether the field's selection is still to be
// typed over. Planning reads it as the text context of the next piece.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "app/store/records/injection_records.h"

namespace app {

class VirtualContext {
 public:
  using DebugLog = std::function<void(std::string_view)>;

  // Starts from the planning context: its text before the caret, its caret
  // and its selection.
  explicit VirtualContext(TextContext planning, DebugLog debug = {});

  const Text& tail() const { return tail_; }
  std::int64_t caret() const { return caret_; }
  bool selectionPending() const { return selectionPending_; }

  // The planning context with the text before the caret, the caret and the
  // selection as the plan leaves them; a selection that starts with a
  // separator counts only while it is still pending.
  TextContext textContext() const;
  // The same with the text before the caret cut to its last `window`
  // characters, widened back to the last one that is not white space, for
  // rules that read only the end of it; the caret stays.
  TextContext textContext(std::size_t window) const;

  // Planned text: after the tail, the caret past it, the selection typed
  // over. Logs the tail's length.
  void append(TextView text);
  // Forgets the last `count` characters of the tail (text a command takes
  // back), the caret moving back with them; false, and nothing changed,
  // when the tail is shorter.
  bool cutTail(std::int64_t count);

 private:
  TextContext planning_;
  Text tail_;
  std::int64_t caret_ = 0;
  bool selectionPending_ = false;
  DebugLog debug_;
};

}  // namespace app
