#include "app/macros/dictionary/dictionary_texts.h"

#include "base/unicode.h"

namespace app {

std::string dictionaryEntryCount(std::int64_t rows) {
  return std::to_string(rows) + (rows == 1 ? " entry" : " entries");
}

std::string vocabularyImportSummary(const VocabularyImportPreview& preview) {
  std::string out = std::to_string(preview->newWordCount) + " new of " + std::to_string(preview->wordCount) +
                    " total terms";
  if (!preview->existingWords.empty()) {
    out += '\n';
    out += std::to_string(preview->existingWords.size());
    out += " already in your dictionary and will be skipped.";
  }
  return out;
}

std::string vocabularyImportedMessage(std::int64_t wordsImported) {
  return std::to_string(wordsImported) + (wordsImported == 1 ? " term" : " terms") + " added";
}

bool isNewVocabularyWord(const VocabularyImportPreview& preview, TextView word) {
  const Text folded = base::unicode::to_lower(word);
  for (const Text& existing : preview->existingWords) {
    if (base::unicode::to_lower(existing) == folded) return false;
  }
  return true;
}

std::string deleteGroupText(const DictionaryRowView& row) {
  const std::size_t n = row->generatedMisspellings.size();
  const std::string noun = n == 1 ? "spelling" : "spellings";
  return "Delete " + toUtf8(row->correctDisplay) + " and its " + std::to_string(n) +
         (row->isImportedFromFile ? " generated " : " ") + noun + "?";
}

std::string sharedSpellingHint(std::int64_t otherSpellings) {
  if (otherSpellings <= 0) return {};
  if (otherSpellings == 1) return "Shared with this term's other spelling";
  return "Shared with this term's other " + std::to_string(otherSpellings) + " spellings";
}

std::string dictionaryLoadErrorText(const Failure* failure) {
  if (failure == nullptr) return "Failed to load dictionary";
  const std::string_view code = failure->code();
  if (code == "validation") return toUtf8(failure->message());
  if (code == "server") return "The server had a problem loading the dictionary.";
  if (code == "unauthorized") return "Your session expired. Sign in again to load the dictionary.";
  if (code == "not_found") return "Dictionary data was not found.";
  if (code == "network") return "Could not reach the server. Check your connection and try again.";
  return "Failed to load dictionary";
}

}  // namespace app
