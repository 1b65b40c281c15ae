/*
 * Builds the classifier's JSON request and decodes its reply, keeping all knowledge of the wire
 * format out of the client. Failures travel as the string alternative of the variant, so nothing
 * is thrown here on purpose and the caller decides what to raise.
 */
#include "app/dictation/contextual_edit/classifier_wire.h"

#include "app/dictation/model_reply.h"
#include "base/json.h"

namespace app {

std::string classifierRequestBody(TextView command, TextView scopeText) {
  base::Json body = base::Json::object();
  body["command"] = toUtf8(command);
  if (!scopeText.empty()) body["scope_text"] = toUtf8(scopeText);
  return body.dump();
}

std::variant<ContextualEditOperation, std::string> readClassifierReply(std::optional<std::string_view> body) {
  static const ModelReplyTexts kTexts{.emptyResponse = "Empty response from contextual edit proxy",
                                      .noContent = "No content in contextual edit proxy response"};
  base::Json answer;
  std::string answerText;
  // A returned value here is the failure text; without one, answer holds the parsed reply and
  // answerText its raw form, kept for the parse failure below.
  if (auto failure = readModelReply(body, kTexts, answer, &answerText)) return *std::move(failure);
  auto operation = contextualEditOperationFromJson(answer);
  // An "op" that is no text makes the answer as unreadable as bad JSON.
  if (!operation) return modelParseFailure(operation.failure().message(), answerText);
  return std::move(operation).value();
}

}  // namespace app
