#pragma once
// The scratchpad's calls on the desktop program's "com.ovelin/ui_automation"
// channel: remembering and restoring the editor the pad opened over,
// beginning, checking and ending a transfer, tracking where it goes, the
// clipboard's sequence number, rich text and formats, the field's text and
// the foreground application. One object, shared by the pad's operations,
// with a limit of 9 s on every call but the clipboard sequence.
//
// A call that the desktop program does not serve (no handler, or no
// answer because the engine is gone) is false or none and logs nothing; a
// platform error is logged and gives false, or reaches the caller where it
// decides (the clipboard retry); a time-out is logged and raised as
// ScratchpadCallTimeout, except for the three calls a transfer can go on
// without (remembering the editor and the destination tracking's begin
// and end), which give false.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/scratchpad/transfer_helpers.h"
#include "app/store/enums/scratchpad_enums.h"
#include "app/store/db/app_logger.h"
#include "app/store/records/text.h"
#include "app/targets/bridge_call.h"

namespace app {

class Scheduler;

// ScratchpadDestination's wire values are its members in order, from 0.

class ScratchpadCallTimeout : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A platform error reply, for the calls that hand it to their caller.
class ScratchpadPlatformError : public std::runtime_error {
 public:
  ScratchpadPlatformError(std::string code, const std::string& message)
      : std::runtime_error(message), code_(std::move(code)) {}
  const std::string& code() const { return code_; }
  // The clipboard was busy: worth another try.
  bool isClipboardError() const;

 private:
  std::string code_;
};

namespace scratchpad_method {
inline constexpr std::string_view kRememberEditor = "rememberScratchpadEditor";
inline constexpr std::string_view kBeginTransfer = "beginScratchpadTransfer";
inline constexpr std::string_view kBeginChosenTransfer = "beginChosenScratchpadTransfer";
inline constexpr std::string_view kCheckTransfer = "checkScratchpadTransfer";
inline constexpr std::string_view kTransferTimedOut = "scratchpadTransferTimedOut";
inline constexpr std::string_view kEndTransfer = "endScratchpadTransfer";
inline constexpr std::string_view kRestoreEditor = "restoreScratchpadEditor";
inline constexpr std::string_view kBeginDestinationTracking = "beginScratchpadDestinationTracking";
inline constexpr std::string_view kEndDestinationTracking = "endScratchpadDestinationTracking";
inline constexpr std::string_view kTransferDestination = "scratchpadTransferDestination";
inline constexpr std::string_view kClipboardSequence = "getScratchpadClipboardSequence";
inline constexpr std::string_view kWriteRtf = "writeScratchpadRtf";
inline constexpr std::string_view kReadRtf = "readScratchpadRtf";
inline constexpr std::string_view kDescribeClipboard = "describeScratchpadClipboard";
inline constexpr std::string_view kReadText = "readScratchpadText";
inline constexpr std::string_view kReadTextFast = "readScratchpadTextFast";
inline constexpr std::string_view kForegroundApp = "getForegroundAppExe";
inline constexpr std::string_view kAnchoredForegroundApp = "getAnchoredForegroundAppExe";
}  // namespace scratchpad_method

class ScratchpadNativeBridge {
 public:
  static constexpr std::chrono::seconds kCallLimit{9};
  static constexpr std::string_view kChannel = "com.ovelin/ui_automation";
  // The clipboard retry: a busy clipboard is tried again, 50 ms apart, up
  // to 20 times after the first attempt.
  static constexpr int kClipboardAttempts = 21;
  static constexpr std::chrono::milliseconds kClipboardRetryDelay{50};

  ScratchpadNativeBridge(ChannelInvoke invoke, Scheduler& scheduler, AppLogger& logger);
  ScratchpadNativeBridge(const ScratchpadNativeBridge&) = delete;
  ScratchpadNativeBridge& operator=(const ScratchpadNativeBridge&) = delete;

  // A call answered by a boolean, as the file comment says.
  QCoro::Task<bool> invoke(std::string_view method, uiruntime::ChannelValue arguments = {});
  // A call without arguments whose answer nothing waits for; it holds
  // nothing of the bridge, so it may end after the bridge is gone.
  void sendWithoutAnswer(std::string_view method);
  // `source` is the imported field's template, "" without one.
  QCoro::Task<bool> restoreEditor(std::string source);
  // Unavailable for a reply outside the wire values, a missing handler, a
  // platform error or a time-out (those two logged).
  QCoro::Task<ScratchpadDestination> queryTransferDestination();
  // No limit; none without a handler or an integer reply; a platform error
  // is raised.
  QCoro::Task<std::optional<std::int64_t>> clipboardSequence();
  // `rtf` is the document's bytes. False without a handler; a platform
  // error or a time-out is raised.
  QCoro::Task<bool> writeRtf(std::string rtf, Text text);
  // The clipboard's RTF bytes; none when it holds none or no handler
  // serves it; a platform error or a time-out (logged) is raised.
  QCoro::Task<std::optional<std::string>> readRtf();
  // Empty without a handler or on a platform error; a time-out is raised.
  QCoro::Task<std::vector<ClipboardFormat>> describeClipboard();
  // The clipboard's plain text as the desktop program reads it; a platform
  // error (a busy clipboard is tried again around it) or a time-out is
  // raised. `served` (when given) tells whether the desktop program
  // answered the call at all.
  QCoro::Task<std::optional<Text>> readFieldText(bool fast, bool* served = nullptr);
  // The foreground application, or the one the pad is anchored to when
  // that answer says nothing; none when neither does or a call failed.
  QCoro::Task<std::optional<std::string>> readForegroundAppExe();

  // Runs `step` again while it raises a clipboard error, up to
  // kClipboardAttempts times; the last error is raised.
  QCoro::Task<> withClipboardRetry(std::function<QCoro::Task<>()> step);

 private:
  struct Reply {
    enum class Kind { value, missing, platformError, timedOut } kind = Kind::missing;
    uiruntime::ChannelValue value;
    std::string code;
    std::string message;
  };
  // The reply, within the limit when one is given.
  QCoro::Task<Reply> call(std::string_view method, uiruntime::ChannelValue arguments,
                          std::optional<std::chrono::milliseconds> limit);
  // Logs a platform error or a time-out of `method`.
  void logFailure(std::string_view method, const Reply& reply);
  // Raises a time-out of `method` as ScratchpadCallTimeout.
  static void raiseTimeOut(std::string_view method, const Reply& reply);
  QCoro::Task<std::optional<std::string>> readAppExe(std::string_view method);

  ChannelInvoke invoke_;
  Scheduler& scheduler_;
  TaggedLogger log_;
};

// A channel with no desktop program behind it: every call is answered
// as a method nobody serves; the first call of each method is logged.
ChannelInvoke unservedScratchpadChannel(AppLogger& logger);

}  // namespace app
