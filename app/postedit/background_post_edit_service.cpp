#include "app/postedit/background_post_edit_service.h"

#include <algorithm>
#include <array>
#include <string>

#include "base/unicode.h"

namespace app {

namespace {

// Boundaries after which the text before them counts as settled.
bool settlingBoundary(const Text& kind) {
  static constexpr std::array<std::u32string_view, 5> kSettling = {U"sentence_end", U"hard_pause", U"soft_pause",
                                                                   U"manual", U"max_age"};
  return std::find(kSettling.begin(), kSettling.end(), TextView(kind)) != kSettling.end();
}

}  // namespace

bool hasSentenceStart(TextView text) {
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    const char32_t c = text[i];
    if ((c == U'.' || c == U'!' || c == U'?') && base::unicode::is_whitespace(text[i + 1])) return true;
  }
  return false;
}

BackgroundPostEditService::BackgroundPostEditService(BackgroundPostEditDeps deps) : deps_(std::move(deps)) {}

BackgroundPostEditService::~BackgroundPostEditService() {
  *alive_ = false;
  idlePoll_.cancel();
}

std::optional<RecentEditWindow> BackgroundPostEditService::ledgerWindowForCommit(const Text& commitId) const {
  // Windows written by no commit carry an empty id: an empty id would
  // take one of them for this commit's.
  if (commitId.empty()) return std::nullopt;
  for (const RecentEditWindow& window : deps_.scheduling.windowsAfterNewestTracked()) {
    if (window->commitId == commitId) return window;
  }
  return std::nullopt;
}

void BackgroundPostEditService::onCommitInjected(const InjectCommitEvent& event, const InjectionResult& result) {
  PostEditScheduling& scheduling = deps_.scheduling;
  if (!scheduling.isEnabled()) return;
  lastCommitAt_ = deps_.clock.monotonicNow();
  const bool tracked = !result->trackedWindows.empty();
  const std::optional<RecentEditWindow> ledger = ledgerWindowForCommit(event->commitId);
  if (!result->success || (!tracked && !ledger)) return;

  const RecentEditWindow& window = tracked ? result->trackedWindows[result->trackedWindows.size() - 1] : *ledger;
  if (!window->focusKey.empty()) scheduling.trackFocusKey(window->focusKey, window->rootWindowHandle);
  const std::string commitId = toUtf8(event->commitId);
  if (!tracked) {
    std::string line = "Commit " + commitId;
    line += " missing tracked windows in result; using ledger window ";
    line += toUtf8(window->id);
    line += " fallback";
    debug(line);
  }
  ++injectedCommits_;
  scheduling.clearRetryState();
  ensureIdlePoll();
  std::string reason = "commit " + commitId;
  if (!settlingBoundary(event->boundaryKind) && !hasSentenceStart(event->text)) reason += " tail";
  scheduling.scheduleDispatch(reason);
}

void BackgroundPostEditService::ensureIdlePoll() {
  if (idlePoll_.pending()) return;
  idlePoll_ = deps_.clock.after(kIdlePollInterval, [this, alive = alive_] {
    if (!*alive) return;
    // A fired timer's handle still reads as pending.
    idlePoll_ = TimerHandle();
    idlePollTick();
  });
}

void BackgroundPostEditService::idlePollTick() {
  PostEditScheduling& scheduling = deps_.scheduling;
  if (!scheduling.isEnabled()) {
    scheduling.resetScheduling();
    return;
  }
  if (injectedCommits_ == dispatchedCommits_) return;
  if (!scheduling.dispatchInFlight() && !scheduling.dispatchTimerActive()) scheduling.scheduleDispatch("idle_poll");
  ensureIdlePoll();
}

}  // namespace app
