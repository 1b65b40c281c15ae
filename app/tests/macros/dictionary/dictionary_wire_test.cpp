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
  // Written back, the same keys with nulls for what is absent, and read
  // again it is the same entry.
  const base::Json written = writeDictionaryEntry(read);
  EXPECT_TRUE(written.at("is_site_specific").is_null());
  EXPECT_EQ(written.at("correction_count"), 0);
  EXPECT_EQ(readDictionaryEntry(written), read);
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

TEST(VocabularyFileTest, AFileIsReadOnceAndRefusedOverOneMebibyte) {
  QTemporaryDir dir;
  const std::string atLimit(kVocabularyFileMaxBytes, 'a');
  const auto taken = readVocabularyFile(writeFile(dir, "terms.txt", atLimit));
  ASSERT_TRUE(std::holds_alternative<VocabularyFile>(taken));
  EXPECT_EQ(std::get<VocabularyFile>(taken).bytes.size(), kVocabularyFileMaxBytes);
  EXPECT_EQ(std::get<VocabularyFile>(taken).fileName, "terms.txt");
  const auto refused = readVocabularyFile(writeFile(dir, "big.txt", atLimit + "b"));
  ASSERT_TRUE(std::holds_alternative<std::string>(refused));
  EXPECT_EQ(std::get<std::string>(refused), kVocabularyFileTooLarge);
  EXPECT_TRUE(std::holds_alternative<std::string>(readVocabularyFile(dir.filePath("missing.txt").toStdString())));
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
