/*
 * Asks the backend which update applies to this installation and turns the answer into an
 * UpdateDecision. resolve() builds the request, has post() send it through the runner, and gives
 * the decoded reply to mapResolveDecision(). Decoding throws on a malformed reply, whereas mapping
 * returns a failure for a well-formed reply that lacks what an update needs. Values the
 * enumerations do not know pass through both steps as unknown and end as no update instead of an
 * error.
 */
#include "app/updates/update_resolve_repository.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "app/core/logging/logging_service.h"
#include "app/store/records/text.h"
#include "base/json.h"

namespace app {
namespace {

constexpr std::string_view kResolvePath = "/v1/tarvik/app_updates/resolve";

// Missing and null both give an empty optional, but a value of another type throws, so one
// mistyped field discards the whole reply rather than just that field.
std::optional<Text> optionalText(const base::Json& reply, const char* key) {
  const auto found = reply.find(key);
  if (found == reply.end() || found->is_null()) return std::nullopt;
  if (!found->is_string()) throw std::runtime_error(std::string("resolve reply: ") + key + " is not a text");
  return toText(found->get<std::string>());
}

// A wire value of one of the reply's enumerations, which the reply must
// carry as a text; a text the enumeration does not name is unknown.
template <class Enum>
Enum wireMember(const base::Json& reply, const char* key) {
  const auto found = reply.find(key);
  if (found == reply.end() || found->is_null()) throw std::runtime_error(std::string("resolve reply: no ") + key);
  if (!found->is_string()) throw std::runtime_error(std::string("resolve reply: ") + key + " is not a text");
  // A missing field is an error, an unfamiliar text is not. A backend that adds a new action
  // therefore still gets its reply decoded, and mapResolveDecision() decides what unknown leads
  // to.
  return decodeWire<Enum>(found->get<std::string>()).value_or(Enum::unknown);
}

// The largest magnitude an integer of the decision holds: a number beyond
// it (1e300) is held there rather than converted, which would be undefined.
constexpr double kRetryMagnitudeLimit = 9.0e18;

// An absent text and one of nothing but blanks both come back empty, so callers need a single
// empty() test. For "  1.2 " the first kept position is 2 and the last is 4, which gives a length
// of 3.
std::string trimmed(const std::optional<Text>& text) {
  const std::string utf8 = text ? toUtf8(*text) : std::string();
  const auto first = utf8.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return utf8.substr(first, utf8.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

std::string_view actionName(DesktopUpdateActionDto action) {
  switch (action) {
    case DesktopUpdateActionDto::none: return "none";
    case DesktopUpdateActionDto::optionalUpdate: return "optionalUpdate";
    case DesktopUpdateActionDto::requiredUpdate: return "requiredUpdate";
    case DesktopUpdateActionDto::managedUpdateRequired: return "managedUpdateRequired";
    case DesktopUpdateActionDto::unknown: return "unknown";
  }
  // Reached for a value outside the named enumerators, which a cast can produce; each named one
  // returns inside the switch.
  return "unknown";
}

DesktopUpdateResolveRequestDto resolveRequest(const UpdateResolveInputs& inputs) {
  std::optional<Text> mode;
  // The optional inputs stay empty in the request when they are not known, so the backend can tell
  // not known from a real value.
  if (inputs.updaterMode) mode = toText(*inputs.updaterMode);
  std::optional<Text> serviceVersion;
  if (inputs.updaterServiceVersion) serviceVersion = toText(*inputs.updaterServiceVersion);
  return DesktopUpdateResolveRequestDto({.channel = toText(inputs.channel),
                                         .installType = inputs.isEnterpriseInstall ? U"ENTERPRISE" : U"CONSUMER",
                                         .currentVersion = toText(inputs.currentVersion),
                                         .installationUuid = toText(inputs.installationUuid),
                                         .autoUpdateEnabled = inputs.autoUpdateEnabled,
                                         .updaterMode = mode,
                                         .updaterServiceVersion = serviceVersion});
}

DesktopUpdateResolveDecisionDto decodeResolveDecision(const base::Json& reply) {
  if (!reply.is_object()) throw std::runtime_error("resolve reply is not a JSON object");
  std::optional<TimePoint> grace;
  if (const auto text = optionalText(reply, "grace_deadline_at")) {
    // An unparsable date is refused rather than dropped, because an empty deadline would read as
    // an update without one.
    grace = TimePoint::parseIso8601(toUtf8(*text));
    if (!grace) throw std::runtime_error("resolve reply: grace_deadline_at is not a date");
  }
  // The waiting time in seconds that stands when the reply gives none.
  std::int64_t retry = 900;
  if (const auto found = reply.find("retry_after_seconds"); found != reply.end() && !found->is_null()) {
    if (!found->is_number()) throw std::runtime_error("resolve reply: retry_after_seconds is not a number");
    const double seconds = found->get<double>();
    // The clamp has to come before the cast, since converting a double outside the integer's range
    // is undefined. 12.9 becomes 12, -0.5 becomes 0 and 1e300 becomes 9.0e18; negative numbers are
    // passed on as they are.
    retry = static_cast<std::int64_t>(std::trunc(std::clamp(seconds, -kRetryMagnitudeLimit, kRetryMagnitudeLimit)));
  }
  // Members in a braced initializer are evaluated in order, so a reply that lacks both
  // enumerations is reported for its action.
  return DesktopUpdateResolveDecisionDto(
      {.action = wireMember<DesktopUpdateActionDto>(reply, "action"),
       .reasonCode = wireMember<DesktopUpdateReasonCodeDto>(reply, "reason_code"),
       .policyId = optionalText(reply, "policy_id"),
       .targetVersion = optionalText(reply, "target_version"),
       .minimumVersion = optionalText(reply, "minimum_version"),
       .graceDeadlineAt = grace,
       .userMessage = optionalText(reply, "user_message"),
       .releaseNotes = optionalText(reply, "release_notes"),
       .downloadUrl = optionalText(reply, "download_url"),
       .sha256 = optionalText(reply, "sha256"),
       .retryAfterSeconds = retry});
}

Outcome<UpdateDecision> mapResolveDecision(const DesktopUpdateResolveDecisionDto& reply, LoggingService& logging) {
  const auto& d = reply.fields();
  // The wire enumeration and the app's own are matched by member name, so renaming a member in one
  // of them turns that reason into unknown here. The warning below covers this case as well as a
  // text the decoder did not recognize.
  const auto reason = memberByName<UpdateReasonCode>(memberName(d.reasonCode)).value_or(UpdateReasonCode::unknown);
  if (reason == UpdateReasonCode::unknown) {
    logging.warning("Unrecognized resolve reason code; recording as unknown.", "UpdateDecisionMapper", {});
  }
  const std::int64_t retry = d.retryAfterSeconds;
  // The decision types take plain texts here, so an absent id or message becomes an empty text.
  const Text policyId = d.policyId.value_or(Text());
  const Text userMessage = d.userMessage.value_or(Text());
  switch (d.action) {
    case DesktopUpdateActionDto::optionalUpdate:
    case DesktopUpdateActionDto::requiredUpdate: {
      const std::string url = trimmed(d.downloadUrl);
      const std::string sha = trimmed(d.sha256);
      const std::string version = trimmed(d.targetVersion);
      const std::string name(actionName(d.action));
      // Names the first gap in the order address, digest, version: a reply lacking both digest and
      // version reports "sha256". The tests use the trimmed texts, so a version of blanks counts
      // as missing.
      const char* missing = url.empty() ? "download_url" : sha.empty() ? "sha256" : version.empty() ? "target_version" : nullptr;
      if (missing != nullptr) {
        return makeFailure<ValidationFailure>("Resolve returned " + name + " without " + missing);
      }
      // The trimmed texts go into the artifact, so " 2.1.0 " from the wire is carried on as
      // "2.1.0". The release notes keep their spacing.
      const UpdateArtifact artifact({.version = toText(version),
                                     .downloadUrl = toText(url),
                                     .sha256 = toText(sha),
                                     .releaseNotes = d.releaseNotes.value_or(Text())});
      // The optional variant carries neither a minimum version nor a grace deadline; if the reply
      // holds them, they are dropped here.
      if (d.action == DesktopUpdateActionDto::optionalUpdate) {
        return UpdateDecision(UpdateDecisionOptionalUpdate({.reasonCode = reason,
                                                            .artifact = artifact,
                                                            .userMessage = userMessage,
                                                            .policyId = policyId,
                                                            .retryAfterSeconds = retry}));
      }
      return UpdateDecision(UpdateDecisionRequiredUpdate({.reasonCode = reason,
                                                          .artifact = artifact,
                                                          .userMessage = userMessage,
                                                          .policyId = policyId,
                                                          .minimumVersion = d.minimumVersion,
                                                          .graceDeadlineAt = d.graceDeadlineAt,
                                                          .retryAfterSeconds = retry}));
    }
    // A managed installation gets no artifact, so address and digest are not required and a
    // missing target version becomes an empty text instead of a failure.
    case DesktopUpdateActionDto::managedUpdateRequired:
      return UpdateDecision(UpdateDecisionManaged({.reasonCode = reason,
                                                   .userMessage = userMessage,
                                                   .policyId = policyId,
                                                   .targetVersion = d.targetVersion.value_or(Text()),
                                                   .minimumVersion = d.minimumVersion,
                                                   .retryAfterSeconds = retry}));
    case DesktopUpdateActionDto::unknown:
      // Leaves the switch like none does and yields the up-to-date decision, which still carries
      // the reply's policy id and retry time.
      logging.warning("Unrecognized resolve action; treating as no-op update decision.", "UpdateDecisionMapper", {});
      break;
    case DesktopUpdateActionDto::none: break;
  }
  return UpdateDecision(
      UpdateDecisionUpToDate({.reasonCode = reason, .policyId = policyId, .retryAfterSeconds = retry}));
}

// Takes the request by value because a coroutine's parameters live in its own frame, so the
// request stays valid across the await whatever the caller does with its copy.
QCoro::Task<DesktopUpdateResolveDecisionDto> UpdateResolveRepository::post(DesktopUpdateResolveRequestDto request) {
  HttpRequest http{.method = "POST", .path = std::string(kResolvePath), .headers = {},
                   .body = toJson(request).dump(), .networkTimingStart = {}};
  http.setHeader("Content-Type", "application/json");
  const HttpResponse response = co_await client_.send(std::move(http));
  base::JsonParseError error;
  const base::Json reply = base::parse_outside_json(response.body, error);
  // This catches text that does not parse; JSON of another kind, such as an array, is refused by
  // decodeResolveDecision().
  if (reply.is_discarded()) throw std::runtime_error("resolve reply is not JSON");
  co_return decodeResolveDecision(reply);
}

QCoro::Task<Outcome<UpdateDecision>> UpdateResolveRepository::resolve(UpdateResolveInputs inputs) {
  const DesktopUpdateResolveRequestDto request = resolveRequest(inputs);
  // The closure owns its request and copies it into post() at each call, so calling it again sends
  // the same request again.
  DeferredTask<DesktopUpdateResolveDecisionDto> task = runner_.run<DesktopUpdateResolveDecisionDto>(
      [this, request] { return post(request); }, std::string("update_resolve"));
  // Task and awaitable are named locals so that both stay alive in this frame until the await is
  // over.
  auto awaited = task.run();
  const Outcome<DesktopUpdateResolveDecisionDto> reply = co_await awaited;
  // Mapping can fail even after a good reply, so the check below looks at the decision, which
  // covers transport, decoding and mapping failures in one place.
  Outcome<UpdateDecision> decision =
      reply.ok() ? mapResolveDecision(reply.value(), logging_) : Outcome<UpdateDecision>(reply.failurePtr());
  if (!decision.ok()) {
    const std::string category(decision.failure().code());
    LogDetails details;
    details.code = "update_resolve_failed";
    details.context = {{"operation", "app_update"}, {"stage", "resolve"}, {"reason", category}};
    logging_.warning("Resolve request failed. category=" + category, "UpdateResolveRepository", std::move(details));
    co_return decision;
  }
  // A good decision comes from a good reply and from nowhere else, so value() has something to
  // return here.
  const DesktopUpdateResolveDecisionDto& dto = reply.value();
  // Logs what was decided rather than what was sent: an unknown action shows as "none", and a
  // reason without a counterpart in the app shows as unknown, matching mapResolveDecision().
  logging_.info("Resolve decision: " + std::string(actionName(dto->action == DesktopUpdateActionDto::unknown
                                                                   ? DesktopUpdateActionDto::none
                                                                   : dto->action)) +
                    " (" + std::string(memberName(memberByName<UpdateReasonCode>(memberName(dto->reasonCode))
                                                      .value_or(UpdateReasonCode::unknown))) +
                    ") retry_after=" + std::to_string(dto->retryAfterSeconds) + "s",
                "UpdateResolveRepository");
  co_return decision;
}

}  // namespace app
