#pragma once
// The desktop program's side of "com.ovelin/ui_automation" over a shared
// FakeField: it answers the channel's methods with the argument checks,
// reply maps and refusals of the real host, for one of four surfaces (a
// text-pattern field, a browser editor with imprecise offsets read in
// windows, a value-pattern field, nothing focused). A test scripts faults
// per method, one per call in order: a false or raw reply, a platform
// error, no handler, a codec error, a hold at a gate (a delay the test
// ends, or a hang it ends only at teardown), a change to the field after
// the call (the user moving the caret between calls) and a stale read (the
// field as the previous read saw it). Host quirks stay on until cleared:
// selections that snap to a block boundary (refused with the host's
// "block-boundary snap: …"), that report success without selecting or, on
// a browser surface, land some characters late; a caret parked after a
// replacement at its end or at the next block; a replacement that reports
// success and changes nothing; reads that show the field as it stood
// before the last write. Ctrl chords act on a clipboard of the host's
// own. Every call is recorded.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/targets/bridge_call.h"
#include "app/tests/core/fakes/manual_gate.h"
#include "app/tests/dictation/fakes/field_fakes.h"
#include "uiruntime/channel/channel_value.h"
#include "uiruntime/channel/method_result.h"

namespace app::test {

class FakeUiAutomationHost {
 public:
  enum class Surface { textPattern, browser, valuePattern, none };

  struct PlatformError {
    std::string code;
    std::string message;
    uiruntime::ChannelValue details{};
  };

  // What one call does instead of, or besides, its normal answer.
  struct Fault {
    // Answers this value as it is (a false reply: false).
    std::optional<uiruntime::ChannelValue> reply{};
    std::optional<PlatformError> error{};
    bool noHandler = false;
    // The channel could not carry the value: the call throws.
    bool codecError = false;
    // Held here before it answers.
    ManualGate* gate = nullptr;
    // A read answers the field as the previous read saw it.
    bool stale = false;
    // Runs on the field once the call has answered.
    std::function<void(FakeField&)> after{};
  };

  struct Call {
    std::string method;
    uiruntime::ChannelValue arguments;
  };

  explicit FakeUiAutomationHost(FakeField& field) : field_(field) {}

  ChannelInvoke invoke();

  void fail(const std::string& method, Fault fault) { faults_[method].push_back(std::move(fault)); }
  void falseReply(const std::string& method) { fail(method, Fault{.reply = uiruntime::ChannelValue(false)}); }
  void platformError(const std::string& method, std::string code, std::string message = "refused",
                     uiruntime::ChannelValue details = {}) {
    fail(method, Fault{.error = PlatformError{std::move(code), std::move(message), std::move(details)}});
  }

  // The calls of one method, in order.
  std::vector<Call> callsOf(const std::string& method) const;

  Surface surface = Surface::textPattern;
  // The focus key every read and probe reports.
  std::string focusKey = "atspi:fake|type:1|class:edit|name:field";
  // A browser surface reads at most this many characters round the caret
  // or target, whatever window is asked for.
  std::int64_t browserSliceChars = 64;
  // Answers "simulateKeyPressBatch" as a method it does not have while set.
  bool batchUnsupported = false;
  // The "simulateKeyPressBatch" calls that pressed keys, the most presses
  // of one call, and (set) the presses left before one fails.
  int batchCalls = 0;
  int batchLimit = 256;
  std::optional<int> batchFailsAfter;

  // "setSelection" of a non-empty range is refused with the host's snap
  // message, the selection left as it was.
  bool selectionSnaps = false;
  // "setSelection" answers true and selects nothing.
  bool selectionClaimedOnly = false;
  // On a browser surface "setSelection" selects the asked range moved this
  // many characters later (clamped to the text).
  std::int64_t browserSelectionLate = 0;
  enum class CaretPark { replacementEnd, nextBlock };
  // Where a "replaceSelection" leaves the caret: at the replacement's end
  // (as typing does), or at the start of the next block (after the next
  // "\n\n" from the replacement on, else the text's end).
  CaretPark caretAfterReplace = CaretPark::replacementEnd;
  // "replaceSelection" answers true and leaves the field unchanged.
  bool replaceSilentlyIgnored = false;
  // Reads show the field as it stood before the last write.
  bool readsOneWriteBehind = false;
  // A read asked for a window is marked as the desktop's text reader marks
  // it: always windowed, its end flagged clipped when the field's end cut
  // the window short of what was asked.
  bool windowsAsDesktopReader = false;
  // "selectNearestPlaceholder" selects the nearest marker within its
  // windows after the selection (forward) or before it, and answers a read
  // of the field; with this set, or without a marker there, it answers
  // nothing.
  bool nearestPlaceholderNone = false;
  // The clipboard's plain text the chords use: Ctrl+A selects the whole
  // field, Ctrl+C copies the selection here, Ctrl+V types it at the caret;
  // other keys are only recorded.
  std::optional<Text> clipboard;
  std::vector<Call> calls;

 private:
  struct Snapshot {
    Text text;
    std::int64_t caret = 0;
    std::int64_t selectionStart = 0;
    std::int64_t selectionEnd = 0;
  };

  static QCoro::Task<std::optional<uiruntime::MethodResult>> answer(FakeUiAutomationHost* self, std::string method,
                                                                    uiruntime::ChannelValue arguments);
  uiruntime::MethodResult handle(const std::string& method, const uiruntime::ChannelValue& arguments, bool stale);
  Snapshot snapshot() const;
  uiruntime::ChannelValue textInfo(const uiruntime::ChannelMap* arguments, bool stale);
  uiruntime::ChannelValue selectionInfo() const;
  uiruntime::MethodResult write(const uiruntime::ChannelValue& arguments, bool punctuation);
  uiruntime::MethodResult selectByText(const uiruntime::ChannelMap& arguments);
  uiruntime::MethodResult selectNearest(const uiruntime::ChannelMap* arguments);
  void pressKey(int vkCode, bool ctrl);
  // Moves the caret as caretAfterReplace says after a replacement that
  // began at `replacedStart`.
  void parkCaret(std::int64_t replacedStart);

  FakeField& field_;
  std::map<std::string, std::deque<Fault>> faults_;
  std::optional<Snapshot> lastRead_;
  // The field before the last write, for reads one write behind.
  std::optional<Snapshot> beforeLastWrite_;
};

}  // namespace app::test
