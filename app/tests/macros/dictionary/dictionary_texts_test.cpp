#include "app/macros/dictionary/dictionary_texts.h"

#include <gtest/gtest.h>

#include <memory>

#include "app/core/failures/failures.h"

namespace app {
namespace {

TEST(DictionaryTextsTest, CountsAndImportTexts) {
  const struct {
    std::int64_t n;
    const char* count;
    const char* imported;
    const char* hint;
  } cases[] = {{0, "0 entries", "0 terms added", ""},
               {1, "1 entry", "1 term added", "Shared with this term's other spelling"},
               {7, "7 entries", "7 terms added", "Shared with this term's other 7 spellings"}};
  for (const auto& c : cases) {
    EXPECT_EQ(dictionaryEntryCount(c.n), c.count);
    EXPECT_EQ(vocabularyImportedMessage(c.n), c.imported);
    EXPECT_EQ(sharedSpellingHint(c.n), c.hint);
  }
  const VocabularyImportPreview preview({.words = {U"CT", U"mri", U"EKG"}, .wordCount = 10,
                                         .existingWords = {U"ct", U"x", U"y"}, .newWordCount = 7});
  EXPECT_EQ(vocabularyImportSummary(preview),
            "7 new of 10 total terms\n3 already in your dictionary and will be skipped.");
  EXPECT_EQ(vocabularyImportSummary(VocabularyImportPreview({.words = {}, .wordCount = 2, .existingWords = {},
                                                             .newWordCount = 2})),
            "2 new of 2 total terms");
  EXPECT_FALSE(isNewVocabularyWord(preview, U"CT"));
  EXPECT_TRUE(isNewVocabularyWord(preview, U"mri"));
}

TEST(DictionaryTextsTest, TheGroupConfirmationNamesItsSpellings) {
  const struct {
    bool imported;
    std::vector<Text> spellings;
    const char* expected;
  } cases[] = {{true, {U"see tee"}, "Delete CT and its 1 generated spelling?"},
               {false, {U"see tee", U"sea tea"}, "Delete CT and its 2 spellings?"}};
  for (const auto& c : cases) {
    std::vector<Text> spellings = c.spellings;
    const DictionaryRowView row({.entry = {}, .misspelledDisplay = {}, .correctDisplay = U"CT", .isLearned = false,
                                 .isSiteManaged = false, .isImportedFromFile = c.imported,
                                 .generatedMisspellings = List<Text>(std::move(spellings)), .entryIds = {}});
    EXPECT_EQ(deleteGroupText(row), c.expected);
  }
}

TEST(DictionaryTextsTest, TheLoadErrorViewSaysWhatFailed) {
  const struct {
    std::shared_ptr<Failure> failure;
    const char* expected;
  } cases[] = {
      {std::make_shared<ValidationFailure>(U"Query too long"), "Query too long"},
      {std::make_shared<ServerFailure>(U"Server error"), "The server had a problem loading the dictionary."},
      {std::make_shared<UnauthorizedFailure>(U"Unauthorized"), "Your session expired. Sign in again to load the dictionary."},
      {std::make_shared<NotFoundFailure>(U"Not found"), "Dictionary data was not found."},
      {std::make_shared<NetworkFailure>(U"Network error"), "Could not reach the server. Check your connection and try again."},
      {std::make_shared<ConflictFailure>(U"Conflict"), "Failed to load dictionary"},
      {nullptr, "Failed to load dictionary"},
  };
  for (const auto& c : cases) EXPECT_EQ(dictionaryLoadErrorText(c.failure.get()), c.expected);
}

}  // namespace
}  // namespace app
