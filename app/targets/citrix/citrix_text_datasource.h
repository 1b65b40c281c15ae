#pragma once
// The remote-session text target: each text operation goes, unchanged and
// with its answer passed back, to the MEDITECH datasource inside the
// session while the session's text routing goes to MEDITECH, else to the
// session bridge's own text automation. The routing is read at each call,
// so one operation never mixes the two. Window saving and restoring and the
// dictation-key mode are the session bridge's whatever the routing.
//
// The routing follows the in-session MEDITECH bridge's focus reports and is
// re-examined by a probe that reschedules itself after every run: 1.5 s
// after a success or any report, doubling after each failed probe up to
// 30 s. A blur report keeps the probe from routing back to MEDITECH on the
// strength of a control the extension still names (it does so after the
// user clicked out); only a focus report or the bridge saying a control is
// focused ends that.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/core/time/detached_tasks.h"
#include "app/injection/automation/text_datasource.h"
#include "app/targets/meditech/meditech_records.h"

namespace app {

class LoggingService;
class Scheduler;

// What the routing watches: the session link and the in-session MEDITECH
// bridge. Each subscription ends with its handle.
struct CitrixRoutingLinks {
  std::function<bool()> sessionConnected;
  std::function<bool()> bridgeConnected;
  std::function<bool()> bridgeReportsControlFocused;
  // "meditechGetCurrentControl" inside the session; none when none.
  std::function<QCoro::Task<std::optional<std::string>>()> currentControl;
  std::function<std::shared_ptr<void>(std::function<void(meditech::MeditechFocusEvent)>)> subscribeBridgeFocus;
  std::function<std::shared_ptr<void>(std::function<void(bool connected)>)> subscribeBridgeConnection;
  // The session link's connection reports and its loss.
  std::function<std::shared_ptr<void>(std::function<void(bool connected)>)> subscribeSessionInfo;
  std::function<std::shared_ptr<void>(std::function<void()>)> subscribeSessionLost;
};

class CitrixTextDatasource final : public TextDatasource {
 public:
  static constexpr std::string_view kTag = "CitrixTextDatasource";
  static constexpr std::chrono::milliseconds kFirstProbeInterval{1500};
  static constexpr std::chrono::milliseconds kLongestProbeInterval{30000};

  CitrixTextDatasource(std::shared_ptr<TextDatasource> meditech, std::shared_ptr<TextDatasource> remote,
                       CitrixRoutingLinks links, Scheduler& scheduler, DetachedTasks& tasks,
                       LoggingService* logging = nullptr);
  ~CitrixTextDatasource() override;
  CitrixTextDatasource(const CitrixTextDatasource&) = delete;
  CitrixTextDatasource& operator=(const CitrixTextDatasource&) = delete;

  // The first probe ("startup"); the registration calls it once built.
  void start();

  bool meditechFocused() const { return meditech_focused_; }
  bool blurSuppressesHeal() const { return blur_suppresses_heal_; }
  std::chrono::milliseconds probeInterval() const { return probe_interval_; }
  // Runs one probe now (unless one is running) and reschedules.
  QCoro::Task<> probeRouting(std::string trigger);

  std::string_view typeName() const override { return "CitrixTextDatasource"; }
  QCoro::Task<bool> simulateKeyPress(int vkCode, bool alt, bool ctrl, bool shift) override;
  QCoro::Task<bool> simulateKeyPressBatch(int vkCode, int count, bool alt, bool ctrl, bool shift) override;
  QCoro::Task<bool> setTabInterceptActive(bool active) override;
  QCoro::Task<bool> setMacroMode(bool active) override;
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
  QCoro::Task<> startForegroundAppPolling() override;
  QCoro::Task<std::map<std::string, std::int64_t>> collectForegroundAppSamples() override;
  QCoro::Task<bool> insertText(Text text) override;
  QCoro::Task<bool> setDareduzivMode(bool active, bool alt, bool ctrl, bool shift, std::optional<int> vkCode) override;
  QCoro::Task<std::optional<FormatAttributes>> getSelectionFormatAttributes() override;
  QCoro::Task<bool> sendKeys(Text text) override;

 private:
  TextDatasource& routed() const { return meditech_focused_ ? *meditech_ : *remote_; }
  void setRouting(bool meditechFocused, const std::string& trigger);
  void clearRouting(const std::string& trigger) { setRouting(false, trigger); }
  void scheduleProbe();
  void spawnProbe(std::string trigger);
  void noteProbeAnswer(bool success);

  std::shared_ptr<TextDatasource> meditech_;
  std::shared_ptr<TextDatasource> remote_;
  CitrixRoutingLinks links_;
  Scheduler& scheduler_;
  DetachedTasks& tasks_;
  LoggingService* logging_;
  bool meditech_focused_ = false;
  bool blur_suppresses_heal_ = false;
  bool probing_ = false;
  std::chrono::milliseconds probe_interval_ = kFirstProbeInterval;
  // A scheduled probe runs only while its number is the latest: scheduling
  // again cancels the one before.
  std::uint64_t probe_generation_ = 0;
  // Held by this datasource only; scheduled probes, and probes answered
  // after it is gone, check it is still there.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::vector<std::shared_ptr<void>> subscriptions_;
};

}  // namespace app
