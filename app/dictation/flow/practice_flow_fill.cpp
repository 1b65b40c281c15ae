/*
 * Runs the practice fill from the dictated text to the completed card. practiceFlowFill reads the
 * form, has FlowPracticeMapper map the transcript and hands the values to the panel, moving its
 * phase from mapping to filled or failed. The mapper asks the service first and falls back to the
 * local vitals reader. The panel may leave the screen during the wait, so it is checked again
 * before it is touched.
 */
#include "app/dictation/flow/practice_flow_fill.h"

#include <exception>
#include <utility>

#include "app/dictation/voice_trigger_patterns.h"
#include "base/failure.h"
#include "base/unicode.h"

namespace app {

// Writes the same token form that parseTemplateFields reads: "BP " followed by the field bp gives
// "BP {{bp}}".
std::string practiceTemplate(const std::vector<PracticeFormPart>& form) {
  std::string text;
  for (const PracticeFormPart& part : form) text += part.field ? "{{" + part.text + "}}" : part.text;
  return text;
}

std::vector<std::string> practiceFieldNames(const std::vector<PracticeFormPart>& form) {
  std::vector<std::string> names;
  for (const PracticeFormPart& part : form) {
    if (part.field) names.push_back(part.text);
  }
  return names;
}

QCoro::Task<PracticeValues> FlowPracticeMapper::mapPracticeFields(std::string transcript,
                                                                  std::vector<std::string> fields,
                                                                  std::string templateText) {
  // Without a client the local reader is used at once, and no warning is logged.
  if (client_ != nullptr) {
    std::vector<FlowFieldRequest> requests;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      requests.push_back(FlowFieldRequest{.label = toText(fields[i]), .order = static_cast<int>(i)});
    }
    std::exception_ptr failure;
    PracticeValues kept;
    try {
      // Named before the wait: g++ 12 destroys a temporary argument of an
      // awaited call twice.
      Text dictation = toText(transcript);
      Text shape = toText(templateText);
      QCoro::Task<FlowMappingReply> mapping =
          client_->mapFields(std::move(dictation), std::move(requests), std::move(shape));
      const FlowMappingReply reply = co_await std::move(mapping);
      for (const FlowFieldMapping& mapping : reply.mappings) {
        // Missing and blank contents are dropped, so a reply holding nothing else leaves kept
        // empty and leads to the fallback. If a fieldId comes twice, the later usable value
        // stands.
        if (!mapping->content) continue;
        const Text value(base::unicode::strip(*mapping->content));
        if (!value.empty()) kept[toUtf8(mapping->fieldId)] = toUtf8(value);
      }
    } catch (...) {
      failure = std::current_exception();
    }
    // A failure discards whatever was kept. The log names the failure's type and carries none of
    // the dictated text.
    if (failure) {
      logger_.warning("Practice mapping failed, using the local fallback: " + base::failure_type(failure),
                      "FlowPracticeMapper");
    } else if (!kept.empty()) {
      co_return kept;
    }
  }
  // Calling an empty std::function would throw, so a missing reader gives no values instead.
  co_return vitals_ ? vitals_(fields, transcript) : PracticeValues();
}

// The coroutine shares ownership of the panel, which keeps it alive across the wait. The mapper
// and the logger are plain references and must outlive the task.
QCoro::Task<> practiceFlowFill(std::shared_ptr<FlowPracticePanel> panel, FlowPracticeMapper& mapper,
                               AppLogger& logger) {
  panel->cancelPendingTimer();
  const std::string transcript = toUtf8(withoutStartFlowPhrases(toText(panel->dictatedText())));
  panel->setPhase(FlowPracticePhase::mapping);
  const std::vector<PracticeFormPart> form = panel->form();
  const std::vector<std::string> fields = practiceFieldNames(form);
  std::exception_ptr failure;
  try {
    PracticeValues values;
    // A dictation that held nothing but the start phrase sends no request; the card still reaches
    // filled, with no values.
    if (!transcript.empty()) {
      std::string shape = practiceTemplate(form);
      QCoro::Task<PracticeValues> mapping = mapper.mapPracticeFields(transcript, fields, std::move(shape));
      values = co_await std::move(mapping);
    }
    // The card went during the wait: it gets no values, no phase and no completion call.
    if (!panel->mounted()) co_return;
    panel->fillFields(values);
    panel->setPhase(FlowPracticePhase::filled);
    logger.info("Practice Flow filled " + std::to_string(values.size()) + " of " + std::to_string(fields.size()) +
                    " fields",
                "FlowPracticePanel");
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    logger.warning("Practice Flow mapping failed: " + base::failure_type(failure), "FlowPracticePanel");
    if (!panel->mounted()) co_return;
    panel->setPhase(FlowPracticePhase::failed);
  }
  // Reached after a failed mapping as well, so the completion callback doesn't depend on success.
  panel->complete();
}

}  // namespace app
