/*
 * Runs the HTTP repository with a real client, error mapper and runner against a scripted server.
 * A test scripts the reply for a path, runs one call to its end, then checks both the outcome and
 * the request the server recorded. The fixture's server serves a whole test, so a path is scripted
 * again before each call that needs another reply.
 */
#include "app/macros/dictionary/personal_dictionary_repository.h"

#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include <fstream>

#include <gtest/gtest.h>

#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/core/fakes/scripted_http_server.h"
#include "app/tests/store/db/support/run_task.h"
#include "base/json.h"

namespace app {
namespace {

test::ScriptedReply reply(int status, std::string body) {
  test::ScriptedReply out;
  out.status = status;
  out.body = std::move(body);
  return out;
}


using test::runTask;

// Ends in a slash, so an entry's id or an upload's path is appended as it stands: kBase + "4" is
// entry 4.
constexpr const char* kBase = "/v1/tarvik/personal_dictionary/";
constexpr const char* kEntry = R"({"id": 4, "misspelled_text": "see tee", "correct_text": "CT"})";

class PersonalDictionaryRepositoryTest : public ::testing::Test {
 protected:
  const test::SeenRequest& last() const { return server.requests().back(); }

  // The order of these members matters: each is built from ones above it, and destruction runs the
  // other way, so the repository goes before the client and runner it was given.
  test::RecordedLogging logging;
  test::ScriptedHttpServer server;
  QNetworkAccessManager network;
  HttpClient client{{.baseUrl = server.baseUrl(), .headers = {{"Authorization", "Bearer t"}}}, network};
  ErrorMapper mapper{logging.service};
  ApiRunner runner{mapper, logging.service};
  HttpPersonalDictionaryRepository repository{client, runner};
};

TEST_F(PersonalDictionaryRepositoryTest, EachCallSendsItsRequestAndReadsItsReply) {
  // The list arrives inside an "entries" object, while create and update below answer with the
  // bare entry.
  server.script(kBase, reply(200, std::string(R"({"entries": [)") + kEntry + "]}"));
  const auto listed = runTask(repository.list());
  ASSERT_TRUE(listed.ok());
  ASSERT_EQ(listed.value().size(), 1u);
  EXPECT_EQ(last().method, "GET");
  EXPECT_EQ(*last().header("Authorization"), "Bearer t");

  server.script(kBase, reply(201, kEntry));
  ASSERT_TRUE(runTask(repository.create(U"CT", U"see tee", std::nullopt)).ok());
  EXPECT_EQ(last().method, "POST");
  EXPECT_TRUE(base::parse_json(last().body).at("correct_text_metadata").is_null());

  server.script(std::string(kBase) + "4", reply(200, kEntry));
  ASSERT_TRUE(runTask(repository.update(U"CT", 4, U"see tee")).ok());
  EXPECT_EQ(last().method, "PUT");
  EXPECT_EQ(last().path, std::string(kBase) + "4");
  EXPECT_TRUE(base::parse_json(last().body).at("correct_text_metadata").is_null());

  // An empty body is a success for a delete answered with 204; the same empty body under a 200
  // fails list().
  server.script(std::string(kBase) + "4", reply(204, ""));
  EXPECT_TRUE(runTask(repository.remove(4)).ok());
  EXPECT_EQ(last().method, "DELETE");

  QTemporaryDir dir;
  const std::string file = dir.filePath("terms.txt").toStdString();
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // upload reads it. Binary mode keeps each line end one byte on every platform, which the length
  // checked below relies on.
  std::ofstream(file, std::ios::binary) << "CT\nMRI\n";
  server.script(std::string(kBase) + "vocabulary_import/preview",
                reply(200, R"({"words": ["CT", "MRI"], "word_count": 2, "existing_words": [], "new_word_count": 2})"));
  const auto preview = runTask(repository.previewVocabulary(file));
  ASSERT_TRUE(preview.ok());
  EXPECT_EQ(preview.value()->newWordCount, 2);
  const std::string* type = last().header("Content-Type");
  ASSERT_TRUE(type);
  EXPECT_EQ(type->rfind("multipart/form-data; boundary=", 0), 0u);
  // Content-Length counts the file alone: "CT\n" is 3 bytes and "MRI\n" is 4, making 7. The last
  // \r\n belongs to the multipart framing.
  EXPECT_NE(last().body.find("filename=\"terms.txt\"\r\nContent-Type: text/plain\r\nContent-Length: 7\r\n\r\nCT\nMRI\n\r\n"),
            std::string::npos);
}

// A file that cannot be read fails the call itself, before anything is sent.
TEST_F(PersonalDictionaryRepositoryTest, AnUnreadableVocabularyFileFailsTheUpload) {
  QTemporaryDir dir;
  const std::size_t sentBefore = server.requests().size();
  const auto imported = runTask(repository.importVocabulary(dir.filePath("gone.txt").toStdString()));
  ASSERT_FALSE(imported.ok());
  // The message names the file without its directory.
  EXPECT_EQ(toUtf8(imported.failure().message()), "Couldn't read gone.txt: No such file or directory");
  EXPECT_EQ(server.requests().size(), sentBefore);
}

TEST_F(PersonalDictionaryRepositoryTest, FailuresArriveAsTheirKindsAndAWrongTypeFailsTheCall) {
  // The code is the failure's kind. Both 200 replies end as "unknown": one has the id as a string
  // where a number is needed, the other has nothing to parse.
  const struct {
    const char* name;
    test::ScriptedReply reply;
    std::string_view code;
  } cases[] = {
      {"unauthorized", reply(401, R"({"detail": "expired"})"), "unauthorized"},
      {"server", reply(500, "{}"), "server"},
      {"wrong type", reply(200, R"({"entries": [{"id": "4", "misspelled_text": "a", "correct_text": "b"}]})"), "unknown"},
      {"no body", reply(200, ""), "unknown"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.script(kBase, c.reply);
    const auto listed = runTask(repository.list());
    ASSERT_FALSE(listed.ok());
    EXPECT_EQ(listed.failure().code(), c.code);
  }
  // A missing entry is still a failure at this level; the view model is what turns it into a
  // successful delete.
  server.script(std::string(kBase) + "9", reply(404, R"({"detail": "Not found"})"));
  const auto removed = runTask(repository.remove(9));
  ASSERT_FALSE(removed.ok());
  EXPECT_EQ(removed.failure().code(), "not_found");
}

}  // namespace
}  // namespace app
