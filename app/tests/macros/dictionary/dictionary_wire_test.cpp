#include "app/macros/dictionary/dictionary_wire.h"

#include <QTemporaryDir>

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "app/macros/dictionary/vocabulary_file.h"

namespace app {
namespace {

base::Json parsed(const std::string& text) { return base::parse_json(text); }

TEST(DictionaryWireTest, EntryRepliesReadWithTheirDefaults) {
  const PersonalDictionaryEntry read = readDictionaryEntry(parsed(
      R"({"id": 12.0, "misspelled_text": "doctor smith", "correct_text": "Dr. Smith",
          "correct_text_case_sensitive": null, "occurrence_count": 3.7, "updated_at": "2025-03-01T10:00:00Z",
          "correct_text_metadata": {"source": "vocabulary_file_import"}})"));
  EXPECT_EQ(read->id, 12);
  EXPECT_EQ(read->correctionCount, 0);
  EXPECT_EQ(read->occurrenceCount, 3);
  EXPECT_FALSE(read->isSiteSpecific.has_value());
  EXPECT_FALSE(read->correctTextCaseSensitive.has_value());
  EXPECT_EQ(read->updatedAt, TimePoint::fromUtcFields(2025, 3, 1, 10));
}

TEST(DictionaryWireTest, AnEntryWritesItselfBackInTheBackendsKeyOrder) {
  const PersonalDictionaryEntry full = readDictionaryEntry(parsed(
      R"({"id": 7, "misspelled_text": "zirtec", "correct_text": "zyrtec", "misspelled_text_case_sensitive": "Zirtec",
          "correct_text_case_sensitive": "Zyrtec", "occurrence_count": 2, "correction_count": 5,
          "created_at": "2025-03-01T10:00:00Z", "updated_at": "2025-03-02T08:30:00.250Z",
          "is_site_specific": false, "is_user_specific": true,
          "correct_text_metadata": {"source": "passive_learning", "learned_at": "2025-03-01T10:00:00"}})"));
  const base::Json written = dictionaryEntryJson(full);
  EXPECT_EQ(written.dump(),
            R"({"id":7,"misspelled_text":"zirtec","correct_text":"zyrtec","occurrence_count":2,"correction_count":5,)"
            R"("created_at":"2025-03-01T10:00:00.000Z","updated_at":"2025-03-02T08:30:00.250Z",)"
            R"("is_site_specific":false,"is_user_specific":true,"misspelled_text_case_sensitive":"Zirtec",)"
            R"("correct_text_case_sensitive":"Zyrtec",)"
            R"("correct_text_metadata":{"source":"passive_learning","learned_at":"2025-03-01T10:00:00"}})");
  // What is written reads back as the same entry.
  EXPECT_EQ(readDictionaryEntry(written), full);

  const PersonalDictionaryEntry bare =
      readDictionaryEntry(parsed(R"({"id": 8, "misspelled_text": "a", "correct_text": "b"})"));
  EXPECT_EQ(dictionaryEntryJson(bare).dump(),
            R"({"id":8,"misspelled_text":"a","correct_text":"b","occurrence_count":null,"correction_count":0,)"
            R"("created_at":null,"updated_at":null,"is_site_specific":null,"is_user_specific":null,)"
            R"("misspelled_text_case_sensitive":null,"correct_text_case_sensitive":null,)"
            R"("correct_text_metadata":null})");
  EXPECT_EQ(readDictionaryEntry(dictionaryEntryJson(bare)), bare);
}

TEST(DictionaryWireTest, AValueOfTheWrongKindFailsTheWholeReply) {
  const char* const replies[] = {
      R"({"entries": [{"id": "12", "misspelled_text": "a", "correct_text": "b"}]})",
      R"({"entries": [{"id": 1, "misspelled_text": 5, "correct_text": "b"}]})",
      R"({"entries": [{"id": 1, "correct_text": "b"}]})",
      R"({"entries": [{"id": 1, "misspelled_text": "a", "correct_text": "b", "is_site_specific": "yes"}]})",
      R"({"entries": [{"id": 1, "misspelled_text": "a", "correct_text": "b", "correct_text_metadata": []}]})",
      R"({"entries": [{"id": 1, "misspelled_text": "a", "correct_text": "b", "created_at": "yesterday"}]})",
      R"({"entries": [{"id": 1, "misspelled_text": "a", "correct_text": "b"}, 7]})",
      R"({"entries": {}})",
      R"({})",
  };
  for (const char* reply : replies) {
    EXPECT_THROW(readDictionaryList(parsed(reply)), DictionaryReplyError) << reply;
  }
  EXPECT_TRUE(readDictionaryList(parsed(R"({"entries": []})")).empty());
  EXPECT_THROW(parseDictionaryReply("", "list"), DictionaryReplyError);
  EXPECT_THROW(parseDictionaryReply("{not json", "list"), DictionaryReplyError);
}

TEST(DictionaryWireTest, RequestBodiesHaveExactlyTheirThreeKeys) {
  const struct {
    std::optional<JsonMap> metadata;
    const char* expected;
  } cases[] = {
      {std::nullopt, R"({"correct_text":"Dr. Smith","correct_text_metadata":null,"misspelled_text":"doctor smith"})"},
      {JsonMap(base::Json{{"source", "passive_learning"}}),
       R"({"correct_text":"Dr. Smith","correct_text_metadata":{"source":"passive_learning"},"misspelled_text":"doctor smith"})"},
  };
  for (const auto& c : cases) {
    const base::Json body = parsed(dictionaryEntryRequestBody(U"Dr. Smith", U"doctor smith", c.metadata));
    EXPECT_EQ(base::canonical_json(body, base::JsonSpacing::compact), c.expected);
  }
}

TEST(DictionaryWireTest, VocabularyRepliesNeedEveryKey) {
  const VocabularyImportPreview preview = readVocabularyImportPreview(
      parsed(R"({"words": ["CT", "MRI"], "word_count": 2.0, "existing_words": ["ct"], "new_word_count": 1})"));
  EXPECT_EQ(preview->wordCount, 2);
  EXPECT_EQ(preview->existingWords.size(), 1u);
  EXPECT_THROW(readVocabularyImportPreview(parsed(R"({"words": ["CT"], "word_count": 1, "existing_words": []})")),
               DictionaryReplyError);
  EXPECT_THROW(readVocabularyImportPreview(
                   parsed(R"({"words": [1], "word_count": 1, "existing_words": [], "new_word_count": 1})")),
               DictionaryReplyError);
  EXPECT_THROW(readVocabularyImportResult(parsed(R"({"words_requested": 1})")), DictionaryReplyError);
}

std::string writeFile(const QTemporaryDir& dir, const std::string& name, const std::string& bytes) {
  const std::string path = dir.filePath(QString::fromStdString(name)).toStdString();
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

TEST(VocabularyFileTest, AFileOfAnySizeIsReadWholeAndAnUnreadableOneNamesItsError) {
  QTemporaryDir dir;
  const std::string large(3 * 1024 * 1024 + 7, 'a');
  const VocabularyFile taken = readVocabularyFile(writeFile(dir, "terms.txt", large));
  EXPECT_EQ(taken.bytes, large);
  EXPECT_EQ(taken.fileName, "terms.txt");
  try {
    readVocabularyFile(dir.filePath("missing.txt").toStdString());
    ADD_FAILURE() << "a missing file was read";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Couldn't read missing.txt: No such file or directory");
  }
}

TEST(VocabularyFileTest, TheMultipartBodyCarriesTheBytesUnchangedUnderAFreshBoundary) {
  const VocabularyFile file{.fileName = "my \"terms\".txt", .bytes = std::string("CT\r\nMRI\n\0x", 10)};
  const MultipartBody body = multipartFileBody(file);
  EXPECT_EQ(body.contentType(), "multipart/form-data; boundary=" + body.boundary);
  EXPECT_EQ(file.bytes.find(body.boundary), std::string::npos);
  const std::string head = "--" + body.boundary + "\r\n";
  ASSERT_EQ(body.bytes.rfind(head, 0), 0u);
  EXPECT_NE(body.bytes.find("name=\"file\"; filename=\"my _terms_.txt\""), std::string::npos);
  const std::size_t start = body.bytes.find("\r\n\r\n") + 4;
  const std::string tail = "\r\n--" + body.boundary + "--\r\n";
  EXPECT_EQ(body.bytes.substr(start, body.bytes.size() - start - tail.size()), file.bytes);
  EXPECT_EQ(body.bytes.substr(body.bytes.size() - tail.size()), tail);
}

}  // namespace
}  // namespace app
