/*
 * Runs Flow fills and contextual edits for a test, with the model's answer scripted by the request
 * body instead of asked of an engine. Arming a mode goes through the session controller, the edit
 * modes and the overlay and stops there; the two edit routes read the focused field, load the
 * canned double, run the filler or the edit service, wait, read the field again and reply with
 * both reads beside what the double saw. The doubles belong to the shared services and keep their
 * script between requests, so a route must load its double before the work that consults it.
 * Checks that refuse a request come before the session is reset or the field is edited.
 */
#include "app/shell/test_mode/routes_modes.h"

#include <stdexcept>
#include <string>

#include "app/core/time/bounded_wait.h"
#include "app/dictation/contextual_edit/canned_classifier.h"
#include "app/dictation/contextual_edit/contextual_edit_service.h"
#include "app/dictation/dareduziv_session_controller.h"
#include "app/dictation/dareduziv_state_core.h"
#include "app/dictation/flow/canned_flow_mapper.h"
#include "app/dictation/session_edit_modes.h"
#include "app/dictation/text_field_seams.h"
#include "app/shell/test_mode/flow_template_body.h"
#include "app/shell/test_mode/test_mode_replies.h"
#include "app/shell/test_mode/test_mode_server.h"
#include "app/shell/test_mode/test_mode_services.h"
#include "app/store/records/json_out.h"
#include "base/unicode.h"

namespace app {
namespace {

// body.cannedIntent: op trimmed and lower-cased ("unknown" when absent or
// empty), args when an object, replacementText when a string; anything but
// an object is the unknown operation.
ContextualEditOperation cannedIntent(const base::Json& body) {
  // A body without a usable intent is no error: the default operation goes back to the caller, so
  // a test can script the unknown case by leaving the key out.
  const auto found = body.find("cannedIntent");
  if (found == body.end() || !found->is_object()) return ContextualEditOperation{};
  const base::Json& intent = *found;
  ContextualEditOperationFields fields;
  if (const std::optional<std::string> op = bodyString(intent, "op")) {
    const Text folded = base::unicode::to_lower(base::unicode::strip(toText(*op)));
    // An op of blanks, such as "   ", strips to nothing and leaves the fields' default in place
    // instead of overwriting it with empty text; "  Delete " becomes "delete".
    if (!folded.empty()) fields.op = folded;
  }
  const auto args = intent.find("args");
  if (args != intent.end() && args->is_object()) fields.args = JsonMap(*args);
  if (const std::optional<std::string> replacement = bodyString(intent, "replacementText")) {
    fields.replacementText = toText(*replacement);
  }
  return ContextualEditOperation(std::move(fields));
}

// Echoes an operation for the reply, giving the replacement by presence and length instead of its
// text. The length is that of the Text before its conversion to UTF-8. An empty replacement gives
// true and 0, a missing one false and null, so the two stay distinguishable.
base::Json intentJson(const ContextualEditOperation& intent) {
  base::Json out = base::Json::object();
  out["op"] = toUtf8(intent->op);
  out["args"] = intent->args.get();
  out["hasReplacementText"] = intent->replacementText.has_value();
  out["replacementTextLength"] =
      intent->replacementText ? base::Json(intent->replacementText->size()) : base::Json(nullptr);
  return out;
}

// Builds the refusals that carry a code for the test to match on and a sentence for the person
// reading the log. Both the detail and the finished object are moved, not copied.
TestModeReply refusal(int status, const char* error, std::string detail) {
  base::Json reply = base::Json::object();
  reply["error"] = error;
  reply["detail"] = std::move(detail);
  return TestModeReply::json(std::move(reply), status);
}

// The answer when the services hand out no canned classifier; contextualEdit gives it for a
// missing edit service too.
TestModeReply classifierUnavailable() {
  return refusal(400, "contextual_edit_canned_classifier_unavailable",
                 "contextualEditClassifierClientProvider is not the canned test classifier; launch with --test-mode so "
                 "the override is installed.");
}

TestModeReply mapperUnavailable() {
  return refusal(400, "flow_canned_mapper_unavailable",
                 "flowMapperClientProvider is not the canned test mapper; launch with --test-mode so the override is "
                 "installed.");
}

// The field the edit routes work on, read before they act: none or empty
// text refuses the route with the read.
std::optional<TestModeReply> refuseWithoutText(const std::optional<FocusedTextInfo>& pre, const char* seed) {
  // The result reads the other way round from most checks: nullopt means go on, a value is the
  // finished reply that the caller returns as it is. The test for a missing read must come first,
  // as the text is reached through it.
  if (pre && !(*pre)->text.empty()) return std::nullopt;
  base::Json reply = base::Json::object();
  reply["error"] = "no_focused_text";
  reply["detail"] = std::string("No focused field or the field is empty; seed the ") + seed + " text first.";
  reply["pre"] = focusedFieldJson(pre);
  return TestModeReply::json(std::move(reply), 400);
}

// Lists the mappings as the request scripted them, null standing for an absent content or
// confidence. Beside appliedMappingsJson it shows where the filler departed from the script.
base::Json requestedMappingsJson(const std::vector<FlowFieldMapping>& mappings) {
  base::Json out = base::Json::array();
  for (const FlowFieldMapping& mapping : mappings) {
    base::Json entry = base::Json::object();
    entry["fieldId"] = toUtf8(mapping->fieldId);
    entry["content"] = jsonOrNull(mapping->content);
    entry["confidence"] = mapping->confidence ? base::Json(*mapping->confidence) : base::Json(nullptr);
    out.push_back(std::move(entry));
  }
  return out;
}

// Lists the mappings the fill ended with. "filled" comes from the content being present, so a
// field given empty text still counts as filled.
base::Json appliedMappingsJson(const List<FlowFieldMapping>& mappings) {
  base::Json out = base::Json::array();
  for (const FlowFieldMapping& mapping : mappings) {
    base::Json entry = base::Json::object();
    entry["fieldId"] = toUtf8(mapping->fieldId);
    entry["content"] = jsonOrNull(mapping->content);
    entry["filled"] = mapping->content.has_value();
    out.push_back(std::move(entry));
  }
  return out;
}

// Arms one edit mode as its hotkey would, against the canned doubles.
QCoro::Task<TestModeReply> startEditMode(TestModeRouteDeps deps, const TestModeRequest& request) {
  // The request is held by reference, so its body is copied into a local before the first
  // co_await; nothing after a suspension goes back to the request. The other handlers keep to the
  // same order.
  const base::Json body = readJsonBody(request);
  const std::optional<std::string> given = bodyString(body, "mode");
  // " Flow " folds to "flow". An absent mode becomes empty text and fails the check below, whose
  // detail shows the value as sent, or null when there was none.
  const std::string mode = toUtf8(base::unicode::to_lower(base::unicode::strip(toText(given.value_or("")))));
  if (mode != "flow" && mode != "contextual_edit") {
    co_return refusal(400, "bad_mode",
                      "Body.mode must be \"flow\" or \"contextual_edit\"; got " + given.value_or("null"));
  }
  TestModeServices& services = deps.services;
  // Doubles as the record of the chosen mode: it is set in the flow branch alone, and the steps
  // after the reset test it instead of comparing the mode again.
  std::optional<PlaceholderSession> macro;
  if (mode == "flow") {
    CannedFlowMapper* mapper = services.cannedFlowMapper();
    if (mapper == nullptr) co_return mapperUnavailable();
    if (!hasPlaceholderList(body)) {
      co_return refusal(400, "no_placeholders", "flow mode requires a non-empty `placeholders` list.");
    }
    // The template and the mapper's script come from the same body, so the scripted field ids can
    // match the macro's placeholders.
    macro = buildFlowTemplate(body);
    armCannedMapper(*mapper, body);
  } else {
    CannedContextualEditClassifier* classifier = services.cannedClassifier();
    if (classifier == nullptr) co_return classifierUnavailable();
    // The reset comes before the assignment, so that nothing it clears can take the new script
    // with it.
    classifier->reset();
    classifier->cannedOperation = cannedIntent(body);
  }
  DareduzivSessionController& controller = required(services.dictation(), "the dictation controller");
  DareduzivEditModes& modes = required(services.editModes(), "the edit modes");
  DictationOverlay& overlay = required(services.overlay(), "the overlay");
  // Must come before the arming below: it drops the session flags and the Flow macros, and run
  // later it would wipe out what this request sets up.
  resetEditModes(controller, modes);
  // The contextual edit is flagged before the overlay is shown; Flow's flag waits until its macro
  // is in place.
  if (!macro) controller.setContextualEditSession(true);
  // The outcome is dropped, so the reply's "ok" speaks for the arming and not for the overlay
  // being visible.
  const bool shown = co_await overlay.showOverlay(false);
  static_cast<void>(shown);
  if (macro) {
    // The macro is this session's, as one inserted in it would be; the
    // activation takes it as a pressed Flow hotkey does.
    modes.setPendingSnapshot(*std::move(macro));
    // The snapshot and the pending flag both have to stand before activateFlow, which works from
    // them.
    controller.setFlowPending(true);
    controller.activateFlow();
  } else {
    // No activation call follows for this mode, so the overlay's state and label are set here
    // directly.
    overlay.setFlowState("recording", "Contextual Edit");
  }
  base::Json reply = base::Json::object();
  reply["ok"] = true;
  reply["mode"] = mode;
  // Taken last, so the reply shows the state after the arming and not the one the reset left.
  reply["dareduzivState"] = dareduzivStateJson(services);
  co_return TestModeReply::json(std::move(reply));
}

// One Flow fill of the focused field against the canned mapper.
QCoro::Task<TestModeReply> flowFill(TestModeRouteDeps deps, const TestModeRequest& request) {
  const base::Json body = readJsonBody(request);
  // A missing text is treated as an empty dictation and does not refuse the request.
  const Text dictated = toText(bodyString(body, "dictatedText").value_or(""));
  CannedFlowMapper* mapper = deps.services.cannedFlowMapper();
  if (mapper == nullptr) co_return mapperUnavailable();
  TextAutomationSeam& automation = required(deps.services.automation(), "text automation");
  // Read ahead of the placeholder check, so with an empty field and no placeholders the reply is
  // "no_focused_text". This read also becomes the "pre" of the reply and has to be taken before
  // the fill changes the field.
  const std::optional<FocusedTextInfo> pre = co_await automation.getFocusedTextInfo();
  if (std::optional<TestModeReply> refused = refuseWithoutText(pre, "macro")) co_return std::move(*refused);
  if (!hasPlaceholderList(body)) {
    co_return refusal(400, "no_placeholders", "Body must include a non-empty `placeholders` list.");
  }
  PlaceholderSession macro = buildFlowTemplate(body);
  // The mapper is scripted from the body and not from the macro, which is moved into the filler
  // two steps on and must not be used after that.
  armCannedMapper(*mapper, body);
  DareduzivEditModes& modes = required(deps.services.editModes(), "the edit modes");
  QCoro::Task<FlowResult> filling = modes.filler().execute(dictated, std::move(macro), *mapper, std::nullopt);
  const FlowResult result = co_await std::move(filling);
  // Gives the target field time to take the fill; read at once, "post" could still hold the text
  // of "pre".
  co_await sleepFor(deps.scheduler, kTestModeEditSettle);
  const std::optional<FocusedTextInfo> post = co_await automation.getFocusedTextInfo();

  base::Json reply = base::Json::object();
  reply["success"] = result->success;
  reply["errorMessage"] = jsonOrNull(result->error);
  reply["fieldsTotal"] = result->totalFields;
  reply["fieldsFilled"] = result->filledFields;
  reply["fieldsDefaulted"] = result->defaultedFields;
  reply["llmLatencyMs"] = result->mappingLatencyMs ? base::Json(*result->mappingLatencyMs) : base::Json(nullptr);
  // Counted after the fill: false here with a result at hand means the fill ended without asking
  // the mapper, which tells a failure before the mapping from one after it.
  reply["mapperCalled"] = mapper->mapperCallCount() > 0;
  reply["mapperCallCount"] = mapper->mapperCallCount();
  // Empty when the mapper holds no request, in which case the three "mapperSaw" entries are null.
  const auto& seen = mapper->lastRequest();
  reply["mapperSawDareduziv"] = seen ? base::Json(toUtf8(seen->dictation)) : base::Json(nullptr);
  reply["mapperSawFieldCount"] = seen ? base::Json(seen->fields.size()) : base::Json(nullptr);
  reply["mapperSawTemplate"] = seen ? base::Json(toUtf8(seen->templateText)) : base::Json(nullptr);
  // The script as loaded into the mapper, set against the mappings in the fill's own result on the
  // next line.
  reply["requestedMappings"] = requestedMappingsJson(mapper->cannedMappings);
  reply["appliedMappings"] = appliedMappingsJson(result->mappings);
  reply["undoInfo"] = flowUndoJson(result->fillPlan);
  reply["pre"] = focusedFieldJson(pre);
  reply["post"] = focusedFieldJson(post);
  co_return TestModeReply::json(std::move(reply));
}

// Carries out one contextual edit. The service gets the command and the canned classifier, which
// answers with the body's intent whatever the command says, so the reply tests the carrying out
// and not the understanding of the command.
QCoro::Task<TestModeReply> contextualEdit(TestModeRouteDeps deps, const TestModeRequest& request) {
  const base::Json body = readJsonBody(request);
  const Text command = toText(bodyString(body, "command").value_or(""));
  CannedContextualEditClassifier* classifier = deps.services.cannedClassifier();
  ContextualEditService* service = deps.services.contextualEdit();
  if (classifier == nullptr || service == nullptr) co_return classifierUnavailable();
  TextAutomationSeam& automation = required(deps.services.automation(), "text automation");
  const std::optional<FocusedTextInfo> pre = co_await automation.getFocusedTextInfo();
  if (std::optional<TestModeReply> refused = refuseWithoutText(pre, "field")) co_return std::move(*refused);
  // Kept as a local besides being handed to the classifier, so the reply can set the requested
  // intent against the operation the service reports in "op".
  const ContextualEditOperation intent = cannedIntent(body);
  classifier->reset();
  classifier->cannedOperation = intent;
  const ContextualEditResult result = co_await service->execute(*classifier, command);
  // The same settling as after a Flow fill: 200 ms, then the closing read.
  co_await sleepFor(deps.scheduler, kTestModeEditSettle);
  const std::optional<FocusedTextInfo> post = co_await automation.getFocusedTextInfo();

  base::Json reply = base::Json::object();
  reply["success"] = result.success;
  reply["op"] = jsonOrNull(result.op);
  reply["errorMessage"] = jsonOrNull(result.error);
  reply["classifierCalled"] = classifier->called();
  reply["classifierCallCount"] = classifier->callCount();
  const auto& seen = classifier->lastRequest();
  reply["classifierSawCommand"] = seen ? base::Json(toUtf8(seen->command)) : base::Json(nullptr);
  reply["classifierSawScopeText"] = seen ? base::Json(toUtf8(seen->scopeText)) : base::Json(nullptr);
  reply["requestedIntent"] = intentJson(intent);
  reply["undoInfo"] = contextualEditUndoJson(result.undo);
  reply["pre"] = focusedFieldJson(pre);
  reply["post"] = focusedFieldJson(post);
  co_return TestModeReply::json(std::move(reply));
}

}  // namespace

// The flags and macros go first, then the session is entered, and the state is written last so
// that its values stand over whatever entering the session set. It leaves the session running; a
// caller that wants it stopped has to do so itself.
void resetEditModes(DareduzivSessionController& controller, DareduzivEditModes& modes) {
  controller.setFlowSession(false);
  controller.setFlowPending(false);
  controller.setContextualEditSession(false);
  controller.clearCarriedAssistantInstruction();
  modes.clearFlowMacros();
  controller.enterFakeSession();
  controller.updateState([](const DareduzivState& state) {
    // Works on a copy and returns it as the new state; fields not named here keep their present
    // values.
    DareduzivState next = state.copyWith();
    next.status = DareduzivStatus::active;
    clearSessionText(next);
    next.commitCount = 0;
    next.skippedOutOfOrderCommits = 0;
    next.flowActive = false;
    return next;
  });
}

// The handlers hold deps by value and pass a further copy into each coroutine, so they do not
// depend on the caller's object. The services and the scheduler inside it are references and must
// outlive the server's use of the routes.
void addModeRoutes(TestModeServer& server, TestModeRouteDeps deps) {
  server.addRoute("POST /testcmd/start_dareduziv_mode",
                  [deps](const TestModeRequest& request) { return startEditMode(deps, request); });
  server.addRoute("POST /testcmd/flow", [deps](const TestModeRequest& request) { return flowFill(deps, request); });
  server.addRoute("POST /testcmd/contextual_edit",
                  [deps](const TestModeRequest& request) { return contextualEdit(deps, request); });
}

}  // namespace app
