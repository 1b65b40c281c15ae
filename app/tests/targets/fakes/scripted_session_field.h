/*
 * Keeps a text and a selection that the calls read and change, so a test can drive a bridge client
 * and then check the field as well as the messages. invoke() records a call, takes a scripted
 * reply if one is queued, and otherwise lets fieldAnswer() pick the answer by method name. The
 * coroutines here never suspend, so an awaited call ends at once. A selection set by one call is
 * what the next read reports and the next commit replaces.
 */
#pragma once
// The remote-session bridge over one text field inside the session: focus
// reads (a window round the selection when asked for one), selection by
// offsets, commits over the selection and key presses answer from the
// field's state, unless a test scripted the reply of a method, which then
// comes first, one per call. Every call is recorded as on a scripted
// channel.
#include <algorithm>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/store/records/text.h"
#include "app/targets/macro_mode_routing.h"
#include "app/tests/targets/scripted_channel.h"

namespace app::test {

class ScriptedSessionField : public RemoteSessionBridge {
 public:
  Text text;
  // Offsets into text, counted in its elements and not in UTF-8 bytes. A test that sets these or
  // text directly must keep 0 <= start <= end <= size, since selected() and the commit do not
  // clamp.
  std::int64_t selectionStart = 0;
  std::int64_t selectionEnd = 0;
  // Only waitUntilReady() looks at this; invoke() answers even when it is false.
  bool ready = true;
  // Answers setSelection false when set.
  bool refuseSelection = false;
  // A queued empty optional is a reply too, meaning no result; an empty queue falls through to the
  // field.
  std::map<std::string, std::deque<std::optional<uiruntime::MethodResult>>> scripted;
  std::vector<ScriptedChannel::Call> calls;

  QCoro::Task<bool> waitUntilReady() override { co_return ready; }

  QCoro::Task<std::optional<uiruntime::MethodResult>> invoke(std::string method,
                                                             uiruntime::ChannelValue arguments) override {
    calls.push_back(ScriptedChannel::Call{method, arguments});
    auto found = scripted.find(method);
    if (found != scripted.end() && !found->second.empty()) {
      // A scripted reply leaves the field alone: a scripted success for commitText does not change
      // text.
      std::optional<uiruntime::MethodResult> reply = found->second.front();
      found->second.pop_front();
      co_return reply;
    }
    co_return fieldAnswer(method, arguments);
  }

  std::vector<ScriptedChannel::Call> callsOf(const std::string& method) const {
    std::vector<ScriptedChannel::Call> out;
    for (const ScriptedChannel::Call& call : calls) {
      if (call.method == method) out.push_back(call);
    }
    return out;
  }

  Text selected() const {
    return text.substr(static_cast<std::size_t>(selectionStart), static_cast<std::size_t>(selectionEnd - selectionStart));
  }

 private:
  // Takes either integer width; a missing map, a missing key or a value of another type counts as
  // 0.
  static std::int64_t integer(const uiruntime::ChannelMap* map, const char* key) {
    const uiruntime::ChannelValue* value = map != nullptr ? map->find(key) : nullptr;
    if (value == nullptr) return 0;
    if (const auto* large = value->get<std::int64_t>()) return *large;
    if (const auto* small = value->get<std::int32_t>()) return *small;
    return 0;
  }

  uiruntime::MethodResult focusInfo(const uiruntime::ChannelMap* map) const {
    using uiruntime::ChannelMap;
    using uiruntime::ChannelValue;
    const auto length = static_cast<std::int64_t>(text.size());
    std::int64_t from = 0;
    std::int64_t to = length;
    // The key windowBeforeChars alone turns the window on. With 100 characters, selection 40 to
    // 45, 10 before and 20 after, the slice is 30 to 65. Near an edge it is cut short: 50 before
    // would start at 0.
    if (map != nullptr && map->find("windowBeforeChars") != nullptr) {
      from = std::clamp<std::int64_t>(selectionStart - integer(map, "windowBeforeChars"), 0, length);
      to = std::clamp<std::int64_t>(selectionEnd + integer(map, "windowAfterChars"), from, length);
    }
    // False when the window happens to cover the whole text, even if one was asked for. The
    // selection offsets below stay relative to the whole field; textSliceStartOffset maps them
    // into the slice, so 40 with a slice from 30 is index 10.
    const bool windowed = from > 0 || to < length;
    return uiruntime::MethodResult::success(ChannelValue(ChannelMap{
        {"text", ChannelValue(toUtf8(text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from))))},
        {"caretPosition", ChannelValue(selectionEnd)},
        {"selectionStart", ChannelValue(selectionStart)},
        {"selectionEnd", ChannelValue(selectionEnd)},
        {"focusKey", ChannelValue("uia:session-field")},
        {"supportsTextPattern", ChannelValue(true)},
        {"isTextField", ChannelValue(true)},
        {"isTextWindowed", ChannelValue(windowed)},
        {"textSliceStartOffset", ChannelValue(from)},
    }));
  }

  std::optional<uiruntime::MethodResult> fieldAnswer(const std::string& method, const uiruntime::ChannelValue& arguments) {
    using uiruntime::ChannelValue;
    using uiruntime::MethodResult;
    const uiruntime::ChannelMap* map = arguments.map();
    if (method == "getFocusInfo") return focusInfo(map);
    if (method == "setSelection") {
      if (refuseSelection) return MethodResult::success(ChannelValue(false));
      const auto length = static_cast<std::int64_t>(text.size());
      selectionStart = std::clamp<std::int64_t>(integer(map, "start"), 0, length);
      // Clamped against the new start, so the end is never before it: start 5 and end 2 give an
      // empty selection at 5.
      selectionEnd = std::clamp<std::int64_t>(integer(map, "end"), selectionStart, length);
      return MethodResult::success(ChannelValue(true));
    }
    if (method == "commitText" || method == "insertMacro") {
      const Text written = toText(*map->find("text")->string());
      // With "abcdef", selection 1 to 3 and "WXYZ" written, the text becomes "aWXYZdef" and the
      // caret goes to 5. An empty selection inserts.
      text.replace(static_cast<std::size_t>(selectionStart), static_cast<std::size_t>(selectionEnd - selectionStart),
                   written);
      selectionStart = selectionEnd = selectionStart + static_cast<std::int64_t>(written.size());
      return MethodResult::success(ChannelValue(true));
    }
    // Accepted without touching the field; a test checks these through calls.
    if (method == "simulateKeyPress" || method == "tabNavigate" || method == "setMacroMode") {
      return MethodResult::success(ChannelValue(true));
    }
    return MethodResult::notImplemented();
  }
};

}  // namespace app::test
