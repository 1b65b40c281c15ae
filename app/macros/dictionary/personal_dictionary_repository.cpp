/*
 * Turns dictionary operations into HTTP requests under one base path and the replies into records.
 * Apart from remove, a method wraps a coroutine lambda in a task from runner_; that task sends the
 * request, awaits the response and parses its body, and the caller gets an Outcome. Two helpers
 * build the requests, one for optional JSON bodies and one for multipart uploads. Nothing is
 * cached between calls.
 */
#include "app/macros/dictionary/personal_dictionary_repository.h"

#include <string>
#include <utility>

#include "app/macros/dictionary/dictionary_wire.h"

namespace app {
namespace {

// Ends in a slash, so an id or a sub-path is appended directly: id 42 gives
// "/v1/tarvik/personal_dictionary/42".
constexpr std::string_view kBase = "/v1/tarvik/personal_dictionary/";

HttpRequest jsonRequest(std::string method, std::string path, std::optional<std::string> body) {
  HttpRequest request{.method = std::move(method), .path = std::move(path), .headers = {}, .body = std::move(body),
                      .networkTimingStart = {}};
  // Presence decides, not length: an empty string would still get the header, while the GET's
  // nullopt gets none.
  if (request.body) request.setHeader("Content-Type", "application/json");
  return request;
}

HttpRequest uploadRequest(std::string path, const VocabularyFile& file) {
  MultipartBody multipart = multipartFileBody(file);
  HttpRequest request{.method = "POST", .path = std::move(path), .headers = {}, .body = std::move(multipart.bytes),
                      .networkTimingStart = {}};
  // Only the bytes were moved out above. The header has to come from the same MultipartBody, since
  // a multipart body can be split only with the boundary its Content-Type names.
  request.setHeader("Content-Type", multipart.contentType());
  return request;
}

}  // namespace

QCoro::Task<Outcome<std::vector<PersonalDictionaryEntry>>> HttpPersonalDictionaryRepository::list() {
  // The task is a named local, so it stays in this coroutine's frame until the await below ends. A
  // coroutine lambda reads its captures from the closure object and not from its own frame.
  const DeferredTask<std::vector<PersonalDictionaryEntry>> task = runner_.run<std::vector<PersonalDictionaryEntry>>(
      [this]() -> QCoro::Task<std::vector<PersonalDictionaryEntry>> {
        auto sending = client_.send(jsonRequest("GET", std::string(kBase), std::nullopt));
        const HttpResponse response = co_await std::move(sending);
        co_return readDictionaryList(parseDictionaryReply(response.body, "dictionary list"));
      },
      std::string("getPersonalDictionary"));
  co_return co_await task.run();
}

QCoro::Task<Outcome<PersonalDictionaryEntry>> HttpPersonalDictionaryRepository::create(
    Text correctText, Text misspelledText, std::optional<JsonMap> metadata) {
  std::string body = dictionaryEntryRequestBody(correctText, misspelledText, metadata);
  const DeferredTask<PersonalDictionaryEntry> task = runner_.run<PersonalDictionaryEntry>(
      [this, body = std::move(body)]() -> QCoro::Task<PersonalDictionaryEntry> {
        // The lambda is not mutable, so the captured body is const and is copied into the request
        // rather than moved out.
        auto sending = client_.send(jsonRequest("POST", std::string(kBase), body));
        const HttpResponse response = co_await std::move(sending);
        co_return readDictionaryEntry(parseDictionaryReply(response.body, "created entry"));
      },
      std::string("createDictionaryEntry"));
  co_return co_await task.run();
}

QCoro::Task<Outcome<PersonalDictionaryEntry>> HttpPersonalDictionaryRepository::update(Text correctText,
                                                                                      std::int64_t id,
                                                                                      Text misspelledText) {
  std::string body = dictionaryEntryRequestBody(correctText, misspelledText, std::nullopt);
  const DeferredTask<PersonalDictionaryEntry> task = runner_.run<PersonalDictionaryEntry>(
      [this, id, body = std::move(body)]() -> QCoro::Task<PersonalDictionaryEntry> {
        // The id goes into the path only; the body was built without it.
        auto sending = client_.send(jsonRequest("PUT", std::string(kBase) + std::to_string(id), body));
        const HttpResponse response = co_await std::move(sending);
        co_return readDictionaryEntry(parseDictionaryReply(response.body, "updated entry"));
      },
      std::string("updateDictionaryEntry"));
  co_return co_await task.run();
}

QCoro::Task<Outcome<Unit>> HttpPersonalDictionaryRepository::remove(std::int64_t id) {
  // deletes_ was constructed with the same client and runner and hands back a task ready to run,
  // so no request is built here.
  const DeferredTask<Unit> task = deletes_.deleteDictionaryEntry(id);
  co_return co_await task.run();
}

QCoro::Task<Outcome<VocabularyImportPreview>> HttpPersonalDictionaryRepository::previewVocabulary(
    std::filesystem::path file) {
  const DeferredTask<VocabularyImportPreview> task = runner_.run<VocabularyImportPreview>(
      [this, file = std::move(file)]() -> QCoro::Task<VocabularyImportPreview> {
        auto sending = client_.send(uploadRequest(std::string(kBase) + "vocabulary_import/preview", readVocabularyFile(file)));
        const HttpResponse response = co_await std::move(sending);
        co_return readVocabularyImportPreview(parseDictionaryReply(response.body, "vocabulary preview"));
      },
      std::string("previewVocabulary"));
  co_return co_await task.run();
}

QCoro::Task<Outcome<VocabularyImportResult>> HttpPersonalDictionaryRepository::importVocabulary(
    std::filesystem::path file) {
  const DeferredTask<VocabularyImportResult> task = runner_.run<VocabularyImportResult>(
      [this, file = std::move(file)]() -> QCoro::Task<VocabularyImportResult> {
        // The path is read again here, independently of any preview, so a file edited in between
        // is imported as it is now.
        auto sending = client_.send(uploadRequest(std::string(kBase) + "vocabulary_import", readVocabularyFile(file)));
        const HttpResponse response = co_await std::move(sending);
        co_return readVocabularyImportResult(parseDictionaryReply(response.body, "vocabulary import"));
      },
      std::string("importVocabulary"));
  co_return co_await task.run();
}

}  // namespace app
