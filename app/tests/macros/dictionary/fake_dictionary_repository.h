#pragma once
// A repository whose calls answer what the test scripted, each call able
// to hang at a gate until the test opens it, so that replies can finish in
// any order.
#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "app/macros/dictionary/personal_dictionary_repository.h"
#include "app/tests/core/fakes/manual_gate.h"

namespace app::test {

class FakeDictionaryRepository final : public PersonalDictionaryRepository {
 public:
  template <class T>
  struct Scripted {
    Outcome<T> outcome;
    std::shared_ptr<ManualGate> gate{};
  };

  std::deque<Scripted<std::vector<PersonalDictionaryEntry>>> lists;
  std::deque<Scripted<PersonalDictionaryEntry>> creates;
  std::deque<Scripted<PersonalDictionaryEntry>> updates;
  std::deque<Scripted<Unit>> removes;
  std::deque<Scripted<VocabularyImportPreview>> previews;
  std::deque<Scripted<VocabularyImportResult>> imports;
  std::vector<std::string> uploads;
  // The (correct, misspelled) texts of every create and update sent.
  std::vector<std::pair<Text, Text>> sent;
  int listCalls = 0;
  int updateCalls = 0;

  QCoro::Task<Outcome<std::vector<PersonalDictionaryEntry>>> list() override {
    ++listCalls;
    co_return co_await answer(lists);
  }
  QCoro::Task<Outcome<PersonalDictionaryEntry>> create(Text correct, Text misspelled,
                                                       std::optional<JsonMap>) override {
    sent.emplace_back(std::move(correct), std::move(misspelled));
    co_return co_await answer(creates);
  }
  QCoro::Task<Outcome<PersonalDictionaryEntry>> update(Text correct, std::int64_t, Text misspelled) override {
    sent.emplace_back(std::move(correct), std::move(misspelled));
    ++updateCalls;
    co_return co_await answer(updates);
  }
  QCoro::Task<Outcome<Unit>> remove(std::int64_t) override { co_return co_await answer(removes); }
  // Each upload reads the file as the real call does: the bytes sent are
  // kept, and a file that cannot be read fails the call.
  QCoro::Task<Outcome<VocabularyImportPreview>> previewVocabulary(std::filesystem::path file) override {
    if (FailurePtr unreadable = upload(file)) co_return Outcome<VocabularyImportPreview>(unreadable);
    co_return co_await answer(previews);
  }
  QCoro::Task<Outcome<VocabularyImportResult>> importVocabulary(std::filesystem::path file) override {
    if (FailurePtr unreadable = upload(file)) co_return Outcome<VocabularyImportResult>(unreadable);
    co_return co_await answer(imports);
  }

 private:
  FailurePtr upload(const std::filesystem::path& file) {
    try {
      uploads.push_back(readVocabularyFile(file).bytes);
    } catch (const std::exception& error) {
      return makeFailure<UnknownFailure>(error.what());
    }
    return nullptr;
  }
  template <class T>
  static QCoro::Task<Outcome<T>> answer(std::deque<Scripted<T>>& queue) {
    if (queue.empty()) co_return Outcome<T>(makeFailure<UnknownFailure>("nothing scripted"));
    Scripted<T> next = std::move(queue.front());
    queue.pop_front();
    if (next.gate) co_await next.gate->wait();
    co_return next.outcome;
  }
};

}  // namespace app::test
