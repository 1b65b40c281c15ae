#pragma once
// The text datasource of fields in other applications on this desktop: each
// operation is one call (a snapshot read a few) of the desktop program's
// "com.ovelin/ui_automation" channel. Offsets on the channel are code
// points and travel as 32-bit integers, clamped to their range. A platform
// error of a read is none and of a switch or key press false; the four text
// writes and select-by-text pass up an error that says the write may have
// landed, and setSelection passes up every platform error. A call without a
// usable answer (no handler, no answer, a value the channel cannot carry)
// throws, so the repository reports it as a failure.
//
// The same channel carries the module's window, focus and foreground calls
// (local_text_datasource_services.cpp): reads that give none, empty or
// false for a missing answer, the focus-watch count, the stored
// field-navigation keys, and the handler of the desktop program's calls
// into the module (navigation keys, dictation key-up, focus changes,
// handheld-microphone buttons, audio-device changes), which answers every
// call with null.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/failures/failures.h"
#include "app/core/time/detached_tasks.h"
#include "app/injection/automation/text_datasource.h"
#include "app/store/enums/scratchpad_enums.h"
#include "app/store/records/bridge_records.h"
#include "app/store/records/microphone_records.h"
#include "app/targets/bridge_call.h"
#include "uiruntime/channel/messenger.h"
#include "uiruntime/plugins/listeners.h"

namespace app {

class LoggingService;

// "previous" is previous; anything else, none included, is next.
FieldNavigationDirection parseFieldNavigationDirection(const std::optional<std::string>& direction);

// What the desktop program says of the foreground application.
struct ForegroundAppRecord {
  std::optional<std::string> exe{};
  std::optional<std::string> documentKey{};
  std::optional<std::string> titleShape{};
  std::optional<std::string> windowId{};
  bool operator==(const ForegroundAppRecord&) const = default;
};

// Whether an executable name is this program's own ("ovelin_dareduziv",
// with or without a folder or ".exe", in any case).
bool isOwnExecutable(std::string_view exe);

class LocalTextDatasource final : public TextDatasource {
 public:
  static constexpr std::string_view kChannel = "com.ovelin/ui_automation";
  // The most presses the desktop program makes of one batch call.
  static constexpr int kHostKeyBatchLimit = 256;

  // The incoming-call slots; each empty until its service sets it.
  // The direction text as the desktop program sent it, "next" when it sent
  // none.
  using NavigationHandler = std::function<void(const std::string& direction)>;
  using KeyUpHandler = std::function<void()>;
  // The answer goes back to the desktop program.
  using HidCallHandler = std::function<uiruntime::MethodResult(const uiruntime::MethodCall&)>;
  using AudioDevicesHandler = std::function<void(std::optional<std::int64_t> deviceChangeSeq)>;

  // `registerIncoming` puts the incoming-call handler on the channel now.
  explicit LocalTextDatasource(ChannelInvoke uiAutomation, LoggingService* logging = nullptr,
                               const std::function<void(uiruntime::MethodHandler)>& registerIncoming = {});
  // The incoming-call handler holds this datasource.
  LocalTextDatasource(const LocalTextDatasource&) = delete;
  LocalTextDatasource& operator=(const LocalTextDatasource&) = delete;

  std::string_view typeName() const override { return "LocalTextDatasource"; }

  QCoro::Task<bool> simulateKeyPress(int vkCode, bool alt, bool ctrl, bool shift) override;
  QCoro::Task<bool> simulateKeyPressBatch(int vkCode, int count, bool alt, bool ctrl, bool shift) override;
  QCoro::Task<bool> setTabInterceptActive(bool active) override;
  QCoro::Task<bool> setMacroMode(bool active) override;
  // Field navigation is the desktop program's own: no call, false.
  QCoro::Task<bool> tabNavigate(bool forward) override;
  QCoro::Task<std::optional<FocusedTextInfo>> getFocusedTextInfo(std::optional<std::int64_t> windowBeforeChars,
                                                                 std::optional<std::int64_t> windowAfterChars,
                                                                 bool preferLocalWindow) override;
  QCoro::Task<bool> setSelection(std::int64_t start, std::int64_t end, std::optional<Text> expectedText) override;
  QCoro::Task<SelectionByTextResult> setSelectionByText(SelectionByTextQuery query) override;
  QCoro::Task<std::optional<FocusedTextInfo>> selectNearestPlaceholder(bool forward, int maxPasses,
                                                                       int windowAfterChars,
                                                                       int windowBeforeChars) override;
  QCoro::Task<std::optional<FocusedSelectionInfo>> getFocusedSelectionInfo() override;
  QCoro::Task<bool> replaceSelection(Text text) override;
  QCoro::Task<std::optional<FocusedTextRead>> readFocusedSnapshot(FocusedTextReadRequest request) override;
  QCoro::Task<bool> moveCaretTo(std::int64_t position) override;
  QCoro::Task<bool> collapseSelectionToEnd() override;
  QCoro::Task<bool> applyShortPunctuationKeys(Text text) override;
  QCoro::Task<bool> saveFocusedWindow() override;
  QCoro::Task<bool> restoreFocusedWindow() override;
  QCoro::Task<bool> insertText(Text text) override;
  QCoro::Task<bool> setDareduzivMode(bool active, bool alt, bool ctrl, bool shift, std::optional<int> vkCode) override;
  QCoro::Task<std::optional<FormatAttributes>> getSelectionFormatAttributes() override;
  QCoro::Task<bool> sendKeys(Text text) override;

  // A read round [targetStart, targetEnd) whose window doubles, up to the
  // request's maximum, until the read slice covers the range.
  QCoro::Task<std::optional<FocusedTextRead>> readTargetWindow(FocusedTextReadRequest request);

  // Window and foreground calls. None of them fails its caller for a
  // missing answer.
  QCoro::Task<> startForegroundAppPolling() override;
  QCoro::Task<std::map<std::string, std::int64_t>> collectForegroundAppSamples() override;
  QCoro::Task<ForegroundAppRecord> readForegroundApp();
  // The anchored foreground executable, else the current one, when either
  // is a real name other than this program's own; none otherwise, and
  // none for any error of either call.
  QCoro::Task<std::optional<std::string>> resolveAnchoredForegroundAppExe();
  QCoro::Task<std::set<std::string>> findRunningApps(std::vector<std::string> exes);
  QCoro::Task<std::set<std::string>> findAppsWithOpenWindows(std::vector<std::string> exes);
  // The executable brought forward; a platform error or a desktop program
  // without the call gives none and a warning, other errors pass up.
  QCoro::Task<std::optional<std::string>> bringAppWindowForward(std::vector<std::string> exes,
                                                                bool preferLastExternal);
  QCoro::Task<bool> openDefaultBrowserWindow();
  // The device whose id is the desktop program's initial microphone
  // ("getMacInitialMicrophoneID"), the first of `devices` with it; none when
  // none has it. Every failure of the call throws, a desktop program without
  // the call included, so that the chooser ends with it instead of waiting.
  QCoro::Task<std::optional<LocalInputDevice>> chooseInitialMicrophone(std::vector<LocalInputDevice> devices);
  // Stores the keys first: the navigation fallback uses them even when the
  // call fails.
  QCoro::Task<bool> setFieldNavigationKeys(FieldNavigationKeys keys);
  const FieldNavigationKeys& fieldNavigationKeys() const { return navigationKeys_; }
  // Counts the users that want focus changes. The desktop program hears
  // {"enabled": count > 0} only when the count crosses zero; a platform
  // error is swallowed, other errors pass up.
  QCoro::Task<> setFocusWatchEnabled(bool enabled);
  int focusWatchCount() const { return focusWatchCount_; }
  // The desktop program took the last switch of the watch.
  bool focusWatchConfirmed() const { return focusWatchConfirmed_; }

  // The incoming-call slots.
  //
  // The Tab-navigation handler with the native side told: it grabs the
  // navigation chords only while one is registered ("setTabNavigationReady",
  // not awaited). None removes it.
  void setTabNavigationHandler(NavigationHandler handler);
  void setDareduzivKeyUpHandler(KeyUpHandler handler) { keyUpHandler_ = std::move(handler); }
  void setHidCallHandler(HidCallHandler handler) { hidHandler_ = std::move(handler); }
  void setAudioDevicesHandler(AudioDevicesHandler handler) { audioDevicesHandler_ = std::move(handler); }
  // Each focus change the desktop program reports, while listened to.
  uiruntime::ListenerId listenFocusChanges(std::function<void()> listener) {
    return focusChanges_.add(std::move(listener));
  }
  void cancelFocusChanges(uiruntime::ListenerId id) { focusChanges_.remove(id); }
  // The desktop program's call into the module; answers null, or the HID
  // handler's answer.
  QCoro::Task<uiruntime::MethodResult> handleIncomingCall(uiruntime::MethodCall call);

  // What a getFocusedTextInfo call sends besides the caret window.
  struct TextInfoQuery {
    std::optional<std::int64_t> windowBeforeChars{};
    std::optional<std::int64_t> windowAfterChars{};
    bool preferLocalWindow = false;
    std::optional<std::int64_t> targetStart{};
    std::optional<std::int64_t> targetEnd{};
    std::optional<Text> anchorText{};
    std::optional<std::int64_t> anchorLedgerStart{};
  };

 private:
  // passUpUnreachable: only the error of an accessibility bus that cannot
  // be reached goes up (a read that found nothing for that reason).
  enum class OnPlatformError { answerFalse, passUp, passUpUnconfirmed, passUpUnreachable };

  // The answer of a call that got one; throws otherwise.
  QCoro::Task<uiruntime::MethodResult> call(std::string method, uiruntime::ChannelValue arguments);
  QCoro::Task<bool> callForBool(std::string method, uiruntime::ChannelValue arguments, OnPlatformError onError);
  // Throws the platform error of `result` when `onError` passes it up.
  static void passUpIfAsked(const uiruntime::MethodResult& result, OnPlatformError onError);
  // The reply map; none for null, another kind or a platform error that
  // `onError` does not pass up.
  QCoro::Task<std::optional<uiruntime::ChannelMap>> callForMap(
      std::string method, uiruntime::ChannelValue arguments, OnPlatformError onError = OnPlatformError::answerFalse);
  QCoro::Task<std::optional<FocusedTextInfo>> readTextInfo(TextInfoQuery query);
  // The names of a scan's reply list; errors give none and `warning` + the
  // error's type name.
  QCoro::Task<std::set<std::string>> scanApps(std::string method, std::vector<std::string> exes,
                                              std::string warning);
  QCoro::Task<std::optional<std::string>> foregroundExe(std::string method);
  QCoro::Task<> navigateWithoutHandler(std::optional<std::string> direction);
  QCoro::Task<> dispatchIncoming(const uiruntime::MethodCall& call);
  void warn(const std::string& message) const;

  ChannelInvoke ui_automation_;
  LoggingService* logging_;
  FieldNavigationKeys navigationKeys_;
  int focusWatchCount_ = 0;
  // What the desktop program last confirmed (it starts without watching).
  bool focusWatchConfirmed_ = false;
  NavigationHandler navigationHandler_;
  KeyUpHandler keyUpHandler_;
  HidCallHandler hidHandler_;
  AudioDevicesHandler audioDevicesHandler_;
  uiruntime::Listeners<> focusChanges_;
  // The incoming calls still being handled; they end with the datasource.
  DetachedTasks incoming_;
};

// The datasource over the desktop program's automation channel on
// `messenger`: calls go out on it and the program's calls (focus changes,
// the hold's end, navigation keys) come in on it, for as long as the
// datasource lives.
std::shared_ptr<LocalTextDatasource> hostTextDatasource(uiruntime::Messenger& messenger, LoggingService* logging);

}  // namespace app
