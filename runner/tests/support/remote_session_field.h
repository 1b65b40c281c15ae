#pragma once
// The bridge stand-in's session mode: the requests a bridge inside a remote
// session carries out on the field focused there are carried out on the
// field focused on this desktop (a GTK field of the test, say), through the
// accessibility bus and XTest keys:
//   COMMIT_TEXT     the text replaces the selection, or goes in at the
//                   caret; the caret ends after it
//   SET_SELECTION   "start".."end" selected (characters; equal: the caret)
//   SIMULATE_KEY    "vk" pressed "count" times with its modifiers
//   GET_FOCUS_INFO  the field's text, caret and selection; with both window
//                   counts, the slice around the caret, caret and selection
//                   still counted in the whole text; the connection probe
//                   ("id" "conn") also names the active window
// Each answer is the bridge's RESULT or FOCUS_INFO; a RESULT without a
// focused text field has "ok" false. Other requests are not the session's
// (nullopt): the stand-in gives them its plain reply.
//
// The accessibility calls run on an automation thread of this object's own;
// answer() waits for them, bounded, from any thread.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace runner::testing {

class RemoteSessionField {
 public:
  explicit RemoteSessionField(std::chrono::milliseconds bound = std::chrono::seconds(10));
  ~RemoteSessionField();
  RemoteSessionField(const RemoteSessionField&) = delete;
  RemoteSessionField& operator=(const RemoteSessionField&) = delete;

  // The reply body to a request of `type` with `body`.
  std::optional<std::string> answer(std::string_view type, std::string_view body);

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace runner::testing
