#pragma once
// The personal dictionary's backend calls.
#include <cstdint>

#include <qcoro/qcorotask.h>

#include "app/core/failures/api_runner.h"
#include "app/core/http/http_client.h"

namespace app {

class PersonalDictionaryApi {
 public:
  PersonalDictionaryApi(HttpClient& client, ApiRunner& runner) : client_(client), runner_(runner) {}

  // DELETE /v1/tarvik/personal_dictionary/<id>; throws the client's error.
  QCoro::Task<Unit> deleteEntry(std::int64_t id);

  // deleteEntry through the runner ("deleteDictionaryEntry").
  DeferredTask<Unit> deleteDictionaryEntry(std::int64_t id);

 private:
  HttpClient& client_;
  ApiRunner& runner_;
};

}  // namespace app
