/*
 * Keeps running counters and the last known state of the link, and turns changes in them into log
 * lines. Reports come in from the bridge calls, the link and the foreground; some write a line at
 * once, others only update what the next heartbeat prints. Writing a heartbeat line also starts a
 * new counting period, while link state, identity and failure rows carry over.
 */
#include "app/targets/meditech/meditech_diag.h"

#include <utility>

#include "app/core/logging/logging_service.h"

namespace app::meditech {

MeditechDiag::MeditechDiag(LoggingService& logging, Scheduler& scheduler, SteadyNow now,
                           std::function<void(std::optional<std::string>)> setIdentityLabel)
    : logging_(logging),
      now_(std::move(now)),
      setIdentityLabel_(std::move(setIdentityLabel)),
      heartbeat_(scheduler) {}

void MeditechDiag::info(std::string_view line) const { logging_.info(line, kTag); }

void MeditechDiag::startHeartbeat(std::function<std::string()> targetSummary) {
  targetSummary_ = std::move(targetSummary);
  armHeartbeat();
}

void MeditechDiag::stopHeartbeat() { heartbeat_.cancel(); }

void MeditechDiag::armHeartbeat() {
  // The next beat is armed before this one runs, so a stop made during the beat cancels it and
  // holds.
  heartbeat_.start(kHeartbeatPeriod, [this] {
    armHeartbeat();
    beat();
  });
}

// Beats before the first link-up are not even counted. After a written line the count is back at
// 0, so on a quiet, unchanged link beats 1 to 4 return and beat 5 writes.
void MeditechDiag::beat() {
  if (!linkEverUp_) return;
  ++beats_;
  const bool noteworthy = !linkUp_ || rpcFailed_ > 0 || selectionFailureStreak_ > 0;
  // The link state at the last line is empty until a line has been written, so the first beat
  // after link-up counts as a change and writes.
  const bool changed = linkAtLastLine_ != std::optional<bool>(linkUp_) || key_ != keyAtLastLine_;
  if (!noteworthy && !changed && beats_ < kQuietBeats) return;
  std::string line = "MEDITECH heartbeat: ";
  line += targetSummary_ ? targetSummary_() : std::string();
  line += "; ";
  line += statistics();
  info(line);
  linkAtLastLine_ = linkUp_;
  keyAtLastLine_ = key_;
}

std::optional<long long> MeditechDiag::secondsSince(
    const std::optional<std::chrono::steady_clock::time_point>& at) const {
  if (!at) return std::nullopt;
  return std::chrono::duration_cast<std::chrono::seconds>(now_() - *at).count();
}

// Not a plain read: building the text resets the beat, frame and call counters, so a second call
// right after would report zeros. The time of the last frame stays, so a period without frames
// still shows how old that one is.
std::string MeditechDiag::statistics() {
  std::string out = "covering ";
  out += std::to_string(beats_);
  out += " beat(s): link ";
  out += linkUp_ ? "up" : "down";
  out += " for ";
  const std::optional<long long> linkSecs = secondsSince(linkChangedAt_);
  out += linkSecs ? std::to_string(*linkSecs) : std::string("?");
  out += "s, extension ";
  out += identity_ ? identity_->label() : std::string("?");
  out += ", focus frames ";
  out += std::to_string(focusFrames_);
  out += " (last ";
  if (const std::optional<long long> frameSecs = secondsSince(lastFrameAt_)) {
    out += std::to_string(*frameSecs);
    out += "s ago (";
    out += lastFrameFocused_ ? "focus " : "blur ";
    out += lastFrameControlId_ && !lastFrameControlId_->empty() ? *lastFrameControlId_ : std::string("none");
    out += ")";
  } else {
    out += "never";
  }
  out += "), rpc ok ";
  out += std::to_string(rpcOk_);
  out += " / failed ";
  out += std::to_string(rpcFailed_);
  out += ", selection failure streak ";
  out += std::to_string(selectionFailureStreak_);
  out += ", front ";
  out += front_.value_or("?");
  out += " key=";
  out += key_.value_or("none");
  out += " shape '";
  out += shape_.value_or("");
  out += "' window ";
  out += window_.value_or("?");
  focusFrames_ = 0;
  rpcOk_ = 0;
  rpcFailed_ = 0;
  beats_ = 0;
  return out;
}

void MeditechDiag::noteFocusFrame(std::optional<std::string> controlId, bool focused) {
  ++focusFrames_;
  lastFrameAt_ = now_();
  lastFrameFocused_ = focused;
  lastFrameControlId_ = std::move(controlId);
}

void MeditechDiag::storeIdentity(std::optional<MeditechExtensionIdentity> identity) {
  // The label callback runs only for a real change; reporting the same identity again is silent.
  if (identity == identity_) return;
  identity_ = std::move(identity);
  if (setIdentityLabel_) setIdentityLabel_(identity_ ? std::optional<std::string>(identity_->label()) : std::nullopt);
}

void MeditechDiag::warnWithoutClickOutRelease() const {
  // Without an identity nothing is known about the capability, so there is no warning.
  if (!identity_ || identity_->hasCapability(kUserInputBlurCapability)) return;
  std::string line = "MEDITECH extension ";
  line += identity_->reported ? identity_->build.value_or("unknown") : std::string("unreported");
  line += " does not release the field on click-out (";
  line += kUserInputBlurCapability;
  line += " missing): the field is held while the page stays visible, so dictation after clicking away still goes "
          "to MEDITECH";
  info(line);
}

void MeditechDiag::setLinkState(bool up, std::optional<MeditechExtensionIdentity> identity) {
  // The unset time lets the very first report through even when it says down, which equals the
  // initial state. That first line has no duration.
  if (up != linkUp_ || !linkChangedAt_) {
    // Taken before the change time is overwritten, since it measures the state that is ending: up,
    // then down 90 s later, gives "link down after 90s up".
    const std::optional<long long> secs = secondsSince(linkChangedAt_);
    linkUp_ = up;
    linkChangedAt_ = now_();
    // A link that goes down drops its identity, whatever was passed along.
    storeIdentity(up ? std::move(identity) : std::nullopt);
    std::string line = up ? "MEDITECH bridge link up" : "MEDITECH bridge link down";
    if (secs) {
      line += " after ";
      line += std::to_string(*secs);
      line += up ? "s down" : "s up";
    }
    if (up) {
      linkEverUp_ = true;
      if (identity_) {
        line += ", extension ";
        line += identity_->description();
      }
      info(line);
      warnWithoutClickOutRelease();
    } else {
      info(line);
    }
    return;
  }
  // The link was already up, and the identity came later or changed. A repeated up without an
  // identity leaves the stored one alone.
  if (up && identity && identity != identity_) {
    storeIdentity(std::move(identity));
    std::string line = "MEDITECH extension identified: ";
    line += identity_->description();
    info(line);
    warnWithoutClickOutRelease();
  }
}

void MeditechDiag::noteForeground(std::optional<std::string> documentKey, std::optional<std::string> exe,
                                  std::optional<std::string> titleShape, std::optional<std::string> windowId,
                                  bool attached) {
  const bool keyPresent = documentKey && !documentKey->empty();
  const bool sameApp = exe && exe == front_;
  // Compared with the previous observation, so this must run before the fields below are
  // overwritten. Only a different key within the same app counts; a missing key on either side is
  // no change.
  if (!attached && sameApp && keyPresent && key_ && key_ != documentKey) {
    std::string line = "MEDITECH foreground document changed while attached in ";
    line += *exe;
    line += ": key ";
    line += *key_;
    line += " \u2192 ";
    line += *documentKey;
    line += ", shape '";
    line += shape_.value_or("");
    line += "' \u2192 '";
    line += titleShape.value_or("");
    line += "', ";
    if (windowId && windowId == window_) {
      line += "same window";
    } else {
      line += "window ";
      line += window_.value_or("?");
      line += " \u2192 ";
      line += windowId.value_or("?");
    }
    info(line);
  }
  if (attached) {
    std::string line = "MEDITECH attached in ";
    line += exe.value_or("?");
    line += ", key=";
    line += documentKey.value_or("none");
    line += ", shape '";
    line += titleShape.value_or("");
    line += "', window ";
    line += windowId.value_or("?");
    info(line);
  }
  if (exe && !exe->empty()) front_ = exe;
  // An observation without a key keeps the last document's key, shape and window together,
  // although the front app above may already have moved on.
  if (keyPresent) {
    key_ = std::move(documentKey);
    shape_ = std::move(titleShape);
    window_ = std::move(windowId);
  }
}

void MeditechDiag::logExtensionDiag(std::string_view text) {
  if (text.empty()) return;
  std::string line = "MEDITECH extension: ";
  line += text;
  info(line);
}

int MeditechDiag::failuresInRow(const std::string& name) const {
  const auto found = failuresInRow_.find(name);
  return found == failuresInRow_.end() ? 0 : found->second;
}

void MeditechDiag::recordRpcFailure(const std::string& name, std::string_view errorText,
                                    std::chrono::milliseconds duration) {
  ++rpcFailed_;
  const int n = ++failuresInRow_[name];
  // Logs failures 1, 10, 20 and so on. The row is counted per call name, so another call's success
  // does not end it.
  if (n != 1 && n % 10 != 0) return;
  std::string line = "MEDITECH RPC ";
  line += name;
  line += " failed (#";
  line += std::to_string(n);
  line += " in a row) after ";
  line += std::to_string(duration.count());
  line += "ms: ";
  line += errorText;
  line += ", link ";
  line += linkUp_ ? "up" : "down";
  info(line);
}

void MeditechDiag::recordRpcRecovery(const std::string& name, std::chrono::milliseconds duration) {
  ++rpcOk_;
  // Runs for each success, but writes a recovery line only if this call had a row of failures,
  // which is then forgotten so that the next failure is number 1 again.
  if (const auto found = failuresInRow_.find(name); found != failuresInRow_.end()) {
    const int n = found->second;
    failuresInRow_.erase(found);
    std::string line = "MEDITECH RPC ";
    line += name;
    line += " recovered after ";
    line += std::to_string(n);
    line += " failure(s)";
    info(line);
  }
  // Independent of recovery, so one call can write both lines; exactly 1500 ms is not yet slow.
  if (duration > kSlowCall) {
    std::string line = "MEDITECH RPC ";
    line += name;
    line += " slow: ";
    line += std::to_string(duration.count());
    line += "ms";
    info(line);
  }
}

}  // namespace app::meditech
