#include "app/shell/test_mode/routes_modes.h"

#include <stdexcept>
#include <string>

#include "app/core/time/bounded_wait.h"
#include "app/dictation/contextual_edit/canned_classifier.h"
#include "app/dictation/contextual_edit/contextual_edit_service.h"
#include "app/dictation/text_field_seams.h"
#include "app/scratchpad/scratchpad_controller.h"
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
  const auto found = body.find("cannedIntent");
  if (found == body.end() || !found->is_object()) return ContextualEditOperation{};
  const base::Json& intent = *found;
  ContextualEditOperationFields fields;
  if (const std::optional<std::string> op = bodyString(intent, "op")) {
    const Text folded = base::unicode::to_lower(base::unicode::strip(toText(*op)));
    if (!folded.empty()) fields.op = folded;
  }
  const auto args = intent.find("args");
  if (args != intent.end() && args->is_object()) fields.args = JsonMap(*args);
  if (const std::optional<std::string> replacement = bodyString(intent, "replacementText")) {
    fields.replacementText = toText(*replacement);
  }
  return ContextualEditOperation(std::move(fields));
}

base::Json intentJson(const ContextualEditOperation& intent) {
  base::Json out = base::Json::object();
  out["op"] = toUtf8(intent->op);
  out["args"] = intent->args.get();
  out["hasReplacementText"] = intent->replacementText.has_value();
  out["replacementTextLength"] =
      intent->replacementText ? base::Json(intent->replacementText->size()) : base::Json(nullptr);
  return out;
}

base::Json undoJson(const std::optional<ContextualEditUndo>& undo) {
  if (!undo) return nullptr;
  base::Json out = base::Json::object();
  out["start"] = (*undo)->start;
  out["previousText"] = toUtf8((*undo)->previousText);
  out["afterText"] = toUtf8((*undo)->appliedText);
  out["undoSelectionEnd"] = (*undo)->start + static_cast<std::int64_t>((*undo)->appliedText.size());
  return out;
}

QCoro::Task<TestModeReply> contextualEdit(TestModeRouteDeps deps, const TestModeRequest& request) {
  const base::Json body = readJsonBody(request);
  const Text command = toText(bodyString(body, "command").value_or(""));
  CannedContextualEditClassifier* classifier = deps.services.cannedClassifier();
  ContextualEditService* service = deps.services.contextualEdit();
  if (classifier == nullptr || service == nullptr) {
    base::Json reply = base::Json::object();
    reply["error"] = "contextual_edit_canned_classifier_unavailable";
    reply["detail"] =
        "contextualEditClassifierClientProvider is not the canned test classifier; launch with --test-mode so the "
        "override is installed.";
    co_return TestModeReply::json(std::move(reply), 400);
  }
  TextAutomationSeam* automation = deps.services.automation();
  if (automation == nullptr) throw std::runtime_error("text automation is not available yet (no signed-in dictation)");
  const std::optional<FocusedTextInfo> pre = co_await automation->getFocusedTextInfo();
  if (!pre || (*pre)->text.empty()) {
    base::Json reply = base::Json::object();
    reply["error"] = "no_focused_text";
    reply["detail"] = "No focused field or the field is empty; seed the field text first.";
    reply["pre"] = focusedFieldJson(pre);
    co_return TestModeReply::json(std::move(reply), 400);
  }
  const ContextualEditOperation intent = cannedIntent(body);
  classifier->reset();
  classifier->cannedOperation = intent;
  const ContextualEditResult result = co_await service->execute(*classifier, command);
  co_await sleepFor(deps.scheduler, kTestModeEditSettle);
  const std::optional<FocusedTextInfo> post = co_await automation->getFocusedTextInfo();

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
  reply["undoInfo"] = undoJson(result.undo);
  reply["pre"] = focusedFieldJson(pre);
  reply["post"] = focusedFieldJson(post);
  co_return TestModeReply::json(std::move(reply));
}

// An edit of the open pad, as the overlay's pad sends it: the text with the
// caret at its end.
QCoro::Task<TestModeReply> scratchpadEdit(TestModeRouteDeps deps, const TestModeRequest& request) {
  const base::Json body = readJsonBody(request);
  ScratchpadController* pad = deps.services.scratchpad();
  const auto text = body.find("text");
  if (pad == nullptr || text == body.end() || !text->is_string() || !pad->isOpenOrFlushing()) {
    co_return TestModeReply::error(400, "An open scratchpad and text are required");
  }
  const Text edit = toText(text->get<std::string>());
  const auto end = static_cast<std::int64_t>(edit.size());
  pad->applyPadEdit(edit, end, end);
  const PadBuffer* buffer = deps.services.padBuffer();
  base::Json reply = base::Json::object();
  reply["scratchpad"] =
      scratchpadJson(pad->state(), buffer != nullptr ? buffer->text() : Text{}, deps.services.overlayVisible());
  co_return TestModeReply::json(std::move(reply));
}

}  // namespace

void addModeRoutes(TestModeServer& server, TestModeRouteDeps deps) {
  server.addRoute("POST /testcmd/contextual_edit",
                  [deps](const TestModeRequest& request) { return contextualEdit(deps, request); });
  server.addRoute("POST /testcmd/scratchpad_edit",
                  [deps](const TestModeRequest& request) { return scratchpadEdit(deps, request); });
}

}  // namespace app
