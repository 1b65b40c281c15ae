/*
 * Decides whether an update decision blocks a dictation start, and sorts start error messages into
 * short reasons. The update path picks the blocking decision, collects its texts and versions,
 * then builds the event payload and the message to show. The functions keep no state, and the
 * current time is passed in, so equal input gives equal output.
 */
#include "app/dictation/start_guards.h"

#include <algorithm>
#include <cctype>
#include <variant>

#include "app/store/enums/enum_table.h"
#include "app/store/records/text.h"

namespace app {
namespace {

// Plain substring search, case-sensitive, so the caller lowers the text first. "mic" is therefore
// found in "microphone" too.
bool containsAny(const std::string& text, std::initializer_list<const char*> needles) {
  return std::any_of(needles.begin(), needles.end(),
                     [&](const char* needle) { return text.find(needle) != std::string::npos; });
}

std::string trimmed(const std::string& text) {
  const auto begin = text.find_first_not_of(" \t\r\n\f\v");
  if (begin == std::string::npos) return {};
  const auto end = text.find_last_not_of(" \t\r\n\f\v");
  return text.substr(begin, end - begin + 1);
}

// The visitor matches exact types after decay strips the const reference. An alternative not named
// here yields "none".
std::string actionName(const UpdateDecision& decision) {
  return std::visit(
      [](const auto& d) -> std::string {
        using D = std::decay_t<decltype(d)>;
        if constexpr (std::is_same_v<D, UpdateDecisionManaged>) return "managedUpdateRequired";
        if constexpr (std::is_same_v<D, UpdateDecisionRequiredUpdate>) return "requiredUpdate";
        if constexpr (std::is_same_v<D, UpdateDecisionOptionalUpdate>) return "optionalUpdate";
        return "none";
      },
      decision);
}

}  // namespace

// The first matching group wins, so the order is part of the result: "Audio device timeout" is
// "mic", and "WebSocket timed out" is "connect", not "timeout".
std::string classifyStartFailure(const std::string& message) {
  std::string lower = message;
  // The unsigned char parameter matters: std::tolower is undefined for negative values, which
  // bytes of non-ASCII text can be where char is signed.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  if (containsAny(lower, {"mic", "audio", "device"})) return "mic";
  if (containsAny(lower, {"connect", "websocket", "ws "})) return "connect";
  if (containsAny(lower, {"engine"})) return "engine";
  if (containsAny(lower, {"timeout", "timed out"})) return "timeout";
  return "other";
}

std::optional<UpdatePolicyBlock> updatePolicyBlock(const std::optional<UpdateDecisionState>& state, bool staging,
                                                   const std::string& trigger, TimePoint now) {
  if (!state) return std::nullopt;
  const UpdateDecision& decision = (*state)->lastSuccessful;
  UpdatePolicyBlock out;
  std::string ownMessage;
  std::string builtIn;
  std::optional<std::string> policyId;
  std::optional<std::string> targetVersion;
  std::optional<std::string> minimumVersion;
  UpdateReasonCode reason = UpdateReasonCode::unknown;
  if (const auto* required = std::get_if<UpdateDecisionRequiredUpdate>(&decision)) {
    out.block = RequiredUpdateStartBlock{};
    reason = (*required)->reasonCode;
    ownMessage = toUtf8((*required)->userMessage);
    builtIn = "A required update must be installed before you can start dictation. Please update to continue.";
    if (!(*required)->policyId.empty()) policyId = toUtf8((*required)->policyId);
    if (!(*required)->artifact->version.empty()) targetVersion = toUtf8((*required)->artifact->version);
    if ((*required)->minimumVersion) minimumVersion = toUtf8(*(*required)->minimumVersion);
  } else if (const auto* managed = std::get_if<UpdateDecisionManaged>(&decision);
             managed && (*managed)->reasonCode == UpdateReasonCode::managedBelowMinimum) {
    // A managed decision blocks only with the reason managedBelowMinimum; with another reason it
    // falls to the last branch and dictation may start.
    out.block = ManagedUpdateStartBlock{};
    reason = (*managed)->reasonCode;
    ownMessage = toUtf8((*managed)->userMessage);
    builtIn = "Updates are managed by your organization.";
    if (!(*managed)->policyId.empty()) policyId = toUtf8((*managed)->policyId);
    if (!(*managed)->targetVersion.empty()) targetVersion = toUtf8((*managed)->targetVersion);
    if ((*managed)->minimumVersion) minimumVersion = toUtf8(*(*managed)->minimumVersion);
  } else {
    return std::nullopt;
  }
  out.reasonName = std::string(memberName(reason));
  base::Json payload = base::Json::object();
  payload["trigger"] = trigger;
  payload["update_action"] = actionName(decision);
  payload["reason_code"] = out.reasonName;
  // Optional details are left out of the payload when absent or empty, so a reader sees a missing
  // key and not an empty string.
  if (policyId) payload["policy_id"] = *policyId;
  if (targetVersion) payload["target_version"] = *targetVersion;
  if (minimumVersion) payload["minimum_version"] = *minimumVersion;
  if (const auto& fetched = (*state)->fetchedAt) {
    // Integer division drops the fraction: a decision fetched 90,500,000 microseconds ago is
    // reported as 90.
    payload["decision_age_seconds"] = (now.microsecondsSinceEpoch() - fetched->microsecondsSinceEpoch()) / 1000000;
  }
  out.eventPayload = std::move(payload);
  // Staging takes precedence over the decision's own message, for required and managed updates
  // alike. Otherwise a message of nothing but whitespace counts as empty after trimming, and the
  // built-in text is shown.
  if (staging) {
    out.message = "Installing required update… Ovelin Dareduziv will restart automatically when it is ready.";
  } else if (const std::string own = trimmed(ownMessage); !own.empty()) {
    out.message = own;
  } else {
    out.message = builtIn;
  }
  return out;
}

}  // namespace app
