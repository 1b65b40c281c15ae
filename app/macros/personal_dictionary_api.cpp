/*
 * Sends the delete request for one dictionary entry, directly or through the runner, which gets a
 * callable that starts a new request on each call.
 */
#include "app/macros/personal_dictionary_api.h"

#include <string>

namespace app {

QCoro::Task<Unit> PersonalDictionaryApi::deleteEntry(std::int64_t id) {
  HttpRequest request{.method = "DELETE", .path = "/v1/tarvik/personal_dictionary/" + std::to_string(id),
                      .headers = {}, .body = {}, .networkTimingStart = {}};
  co_await client_.send(std::move(request));
  co_return Unit{};
}

DeferredTask<Unit> PersonalDictionaryApi::deleteDictionaryEntry(std::int64_t id) {
  // The callable holds this object by pointer, so the object must be alive whenever the runner
  // calls it.
  return runner_.run<Unit>([this, id] { return deleteEntry(id); }, std::string("deleteDictionaryEntry"));
}

}  // namespace app
