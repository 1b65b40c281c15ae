#pragma once
// PersonalDictionaryRepository: the one way to the dictionary's backend
// calls. Each call runs as a named operation of the ApiRunner, so that it
// logs its start and outcome and every error arrives as a Failure; a reply
// value of the wrong kind fails the whole call.
#include <cstdint>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/core/failures/api_runner.h"
#include "app/core/http/http_client.h"
#include "app/macros/dictionary/vocabulary_file.h"
#include "app/macros/personal_dictionary_api.h"
#include "app/store/records/dictionary_records.h"

namespace app {

class PersonalDictionaryRepository {
 public:
  virtual ~PersonalDictionaryRepository() = default;

  // "getPersonalDictionary": the reply's entries in reply order.
  virtual QCoro::Task<Outcome<std::vector<PersonalDictionaryEntry>>> list() = 0;
  // "createDictionaryEntry"; both texts trimmed by the caller.
  virtual QCoro::Task<Outcome<PersonalDictionaryEntry>> create(Text correctText, Text misspelledText,
                                                              std::optional<JsonMap> metadata = std::nullopt) = 0;
  // "updateDictionaryEntry"; always with null metadata.
  virtual QCoro::Task<Outcome<PersonalDictionaryEntry>> update(Text correctText, std::int64_t id,
                                                              Text misspelledText) = 0;
  // "deleteDictionaryEntry"; the reply's body is ignored.
  virtual QCoro::Task<Outcome<Unit>> remove(std::int64_t id) = 0;
  // "previewVocabulary" and "importVocabulary": the file read from its
  // path inside the call, so that a file that cannot be read fails it.
  virtual QCoro::Task<Outcome<VocabularyImportPreview>> previewVocabulary(std::filesystem::path file) = 0;
  virtual QCoro::Task<Outcome<VocabularyImportResult>> importVocabulary(std::filesystem::path file) = 0;
};

class HttpPersonalDictionaryRepository final : public PersonalDictionaryRepository {
 public:
  HttpPersonalDictionaryRepository(HttpClient& client, ApiRunner& runner)
      : client_(client), runner_(runner), deletes_(client, runner) {}

  QCoro::Task<Outcome<std::vector<PersonalDictionaryEntry>>> list() override;
  QCoro::Task<Outcome<PersonalDictionaryEntry>> create(Text correctText, Text misspelledText,
                                                      std::optional<JsonMap> metadata) override;
  QCoro::Task<Outcome<PersonalDictionaryEntry>> update(Text correctText, std::int64_t id,
                                                      Text misspelledText) override;
  QCoro::Task<Outcome<Unit>> remove(std::int64_t id) override;
  QCoro::Task<Outcome<VocabularyImportPreview>> previewVocabulary(std::filesystem::path file) override;
  QCoro::Task<Outcome<VocabularyImportResult>> importVocabulary(std::filesystem::path file) override;

 private:
  HttpClient& client_;
  ApiRunner& runner_;
  PersonalDictionaryApi deletes_;
};

}  // namespace app
