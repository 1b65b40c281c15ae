/*
 * Turns one classify call into a single proxy request and either an operation or an exception. A
 * missing body is not checked here but passed on to readClassifierReply, whose failure text
 * becomes the ContextualEditClientError that ContextualEditService::execute catches.
 */
#include "app/dictation/contextual_edit/classifier_client.h"

#include <utility>
#include <variant>

#include "app/dictation/contextual_edit/classifier_wire.h"
#include "app/dictation/model_request.h"

namespace app {

QCoro::Task<ContextualEditOperation> ContextualEditClassifierClient::classify(Text command, Text scopeText) {
  const std::optional<std::string> body =
      co_await postModelRequest(client_, kContextualEditPath, classifierRequestBody(command, scopeText));
  auto read = readClassifierReply(body);
  if (auto* failure = std::get_if<std::string>(&read)) throw ContextualEditClientError(*failure);
  co_return std::get<ContextualEditOperation>(std::move(read));
}

}  // namespace app
