// The development proxy's dictionary routes over its real socket: the test
// account's entries of every kind, create and update, the vocabulary
// preview and import from a multipart file, the enrichment stand-in with
// its batches, and the faults of wrong member types and empty content.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "corvane/http/http_client.h"
#include "devproxy/replay_proxy.h"

namespace corvane::tools {
namespace {

using base::Json;

// Drives the dictionary routes through a proxy of each test's own, so every test starts from the
// same five seeded entries. Requests go out through send(), which picks the account by its bearer
// token; entries() reads the list back and upload() wraps text as a multipart file. Changes are
// mostly checked by listing again, so a test sees stored state and not just a reply. The path ends
// in a slash, so an id or a route name is appended directly, and faults are keyed by the path in
// this same form.
constexpr const char* kBase = "/v1/tarvik/personal_dictionary/";

struct DictionaryProxy {
  DictionaryProxy() : proxy(options()) {}
  static ReplayProxyOptions options() {
    ReplayProxyOptions options;
    options.script = std::make_shared<const ReplayScript>(parse_replay_script("stretch\n100 the\n"));
    return options;
  }
  // As the test account unless another's token is given.
  HttpResponse send(std::string method, std::string path, std::string body = {}, bool signedIn = true,
                    std::string contentType = "application/json", std::string token = {}) {
    HttpRequest request;
    request.method = std::move(method);
    request.url = proxy.http_url() + path;
    request.headers = {{"Content-Type", std::move(contentType)}};
    if (token.empty()) token = proxy.app().account().token;
    if (signedIn) request.headers.emplace_back("Authorization", "Bearer " + token);
    request.body = std::move(body);
    request.timeout_s = 10.0;
    return client.send(request);
  }
  // Throws when the reply is not JSON or has no entries member, so a refused listing ends the test
  // instead of passing as an empty list.
  Json entries() { return Json::parse(send("GET", kBase).body).at("entries"); }
  // The blank line ends the part's headers. The line break before the closing boundary belongs to
  // the delimiter and not to the file, so the text arrives as it was passed in.
  HttpResponse upload(const std::string& path, const std::string& file) {
    const std::string body = "--b0undary\r\nContent-Disposition: form-data; name=\"file\"; filename=\"t.txt\"\r\n"
                             "Content-Type: text/plain\r\n\r\n" + file + "\r\n--b0undary--\r\n";
    return send("POST", path, body, true, "multipart/form-data; boundary=b0undary");
  }

  ReplayProxy proxy;
  BlockingHttpClient client;
};

TEST(DictionaryEndpointsTest, TheListHoldsEveryKindAndFollowsCreateUpdateAndDelete) {
  DictionaryProxy p;
  const Json first = p.entries();
  // The checks below go by position, so they depend on the order of the seeded entries as well as
  // on their number.
  ASSERT_EQ(first.size(), 5u);
  EXPECT_EQ(first[1]["is_site_specific"], true);
  EXPECT_EQ(first[2]["correct_text_metadata"]["source"], "passive_learning");
  EXPECT_EQ(first[3]["correct_text_metadata"]["source"], "vocabulary_file_import");
  EXPECT_EQ(first[4]["correct_text_case_sensitive"], "CT");

  const HttpResponse created = p.send(
      "POST", kBase, R"({"misspelled_text": "em are eye", "correct_text": "MRI", "correct_text_metadata": null})");
  ASSERT_EQ(created.status, 200);
  const std::int64_t id = Json::parse(created.body).at("id").get<std::int64_t>();
  const HttpResponse updated = p.send("PUT", kBase + std::to_string(id),
                                      R"({"misspelled_text": "em ar eye", "correct_text": "MRI", "correct_text_metadata": null})");
  ASSERT_EQ(updated.status, 200);
  EXPECT_EQ(Json::parse(updated.body).at("misspelled_text"), "em ar eye");
  // Five seeded entries and one created make 6; the PUT changed that entry in place and added
  // none.
  EXPECT_EQ(p.entries().size(), 6u);
  EXPECT_EQ(p.send("DELETE", kBase + std::to_string(id)).status, 204);
  EXPECT_EQ(p.entries().size(), 5u);

  // Must come after the DELETE above, because the last row reuses the deleted id and expects 404.
  // Blank text and a number where text belongs are both answered 422.
  const struct {
    const char* name;
    std::string method;
    std::string path;
    std::string body;
    bool signedIn;
    int status;
  } refused[] = {
      {"no token", "GET", kBase, "", false, 401},
      {"blank text", "POST", kBase, R"({"misspelled_text": " ", "correct_text": "x", "correct_text_metadata": null})",
       true, 422},
      {"wrong type", "POST", kBase, R"({"misspelled_text": 1, "correct_text": "x"})", true, 422},
      {"update of a deleted entry", "PUT", kBase + std::to_string(id), R"({"misspelled_text": "a", "correct_text": "b"})",
       true, 404},
  };
  for (const auto& c : refused) {
    EXPECT_EQ(p.send(c.method, c.path, c.body, c.signedIn).status, c.status) << c.name;
  }
}

TEST(DictionaryEndpointsTest, AnotherAccountHasADictionaryOfItsOwn) {
  DictionaryProxy p;
  // Relies on the last account in the proxy's list being a different one from the test account.
  const std::string other = p.proxy.app().accounts().back().token;
  // Fetches the list anew at each call, so the same check works before and after the POST.
  const auto theirs = [&] {
    return Json::parse(p.send("GET", kBase, {}, true, "application/json", other).body).at("entries");
  };
  EXPECT_TRUE(theirs().empty()) << "another account is answered the test account's entries";
  const HttpResponse created =
      p.send("POST", kBase, R"({"misspelled_text": "kneee", "correct_text": "knee", "correct_text_metadata": null})",
             true, "application/json", other);
  ASSERT_EQ(created.status, 200) << created.body;
  ASSERT_EQ(theirs().size(), 1u);
  EXPECT_EQ(theirs()[0]["correct_text"], "knee");
  EXPECT_EQ(p.entries().size(), 5u) << "the test account's list holds another's entry";
  // Nor may one account change another's entry.
  const std::string first = std::to_string(p.entries()[0]["id"].get<std::int64_t>());
  // The answer is 404, the same as for a deleted entry, so the reply does not tell the caller that
  // the id exists in another account.
  EXPECT_EQ(p.send("PUT", kBase + first, R"({"misspelled_text": "x", "correct_text": "y"})", true, "application/json",
                   other).status,
            404);
}

TEST(DictionaryEndpointsTest, VocabularyPreviewAndImportReadTheFilePart) {
  DictionaryProxy p;
  // Seven lines come down to four words: the blank line is dropped, spaces and the carriage return
  // are trimmed, and the padded MRI and the lower-case mri count as repeats of MRI. The first
  // spelling and the order of first appearance are kept.
  const std::string file = "ct\nMRI\n\n  MRI  \nEKG\r\nmri\nTylenol\n";
  const HttpResponse preview = p.upload(std::string(kBase) + "vocabulary_import/preview", file);
  ASSERT_EQ(preview.status, 200) << preview.body;
  const Json previewed = Json::parse(preview.body);
  EXPECT_EQ(previewed["words"], Json::parse(R"(["ct", "MRI", "EKG", "Tylenol"])"));
  EXPECT_EQ(previewed["existing_words"], Json::parse(R"(["ct", "Tylenol"])"));
  // Four words less the two existing ones, ct and Tylenol, leave 2. The list still has 5 entries
  // afterwards, as a preview stores nothing.
  EXPECT_EQ(previewed["new_word_count"], 2);
  EXPECT_EQ(p.entries().size(), 5u);

  const HttpResponse imported = p.upload(std::string(kBase) + "vocabulary_import", file);
  ASSERT_EQ(imported.status, 200);
  // Import makes a mapping for all four words, including the two that the preview called existing,
  // so the list grows from 5 to 9 and index 8 is an imported entry.
  EXPECT_EQ(Json::parse(imported.body)["mappings_created"], 4);
  const Json entries = p.entries();
  ASSERT_EQ(entries.size(), 9u);
  EXPECT_EQ(entries[8]["correct_text_metadata"]["source"], "vocabulary_file_import");
  // Sent with send()'s default JSON content type, so there is no file part to read.
  EXPECT_EQ(p.send("POST", std::string(kBase) + "vocabulary_import", "x").status, 422);
}

TEST(DictionaryEndpointsTest, TheEnrichmentStandInKeepsTheWordAndRecordsItsBatches) {
  DictionaryProxy p;
  const std::string path = "/v1/tarvik/dareduziv/llm/enrich_dictionary";
  const HttpResponse reply = p.send(
      "POST", path,
      R"({"entries": [{"id": 4, "misspelled_text": "see tee", "correct_text": "CT", "casing_as_typed": true},
                      {"id": 1, "misspelled_text": "doctor smith", "correct_text": "Dr. Smith", "casing_as_typed": true},
                      {"id": 7, "misspelled_text": "x", "correct_text": "LONGWORD", "casing_as_typed": false}]})");
  ASSERT_EQ(reply.status, 200);
  // Parsed twice because content is a string that itself holds JSON, in the way a language model's
  // answer arrives.
  const Json items = Json::parse(Json::parse(reply.body).at("content").get<std::string>()).at("entries");
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0]["preferred_display"], "CT");
  EXPECT_EQ(items[0]["is_acronym"], true);
  EXPECT_EQ(items[1]["is_acronym"], false);
  // Capitals alone do not make an acronym: LONGWORD is refused while CT is accepted. The two rows
  // differ in both length and casing_as_typed, so this case does not show which one decides.
  EXPECT_EQ(items[2]["is_acronym"], false);
  // One request of three entries is one batch of 3. Checked before the next POST, so nothing else
  // can be in the record.
  EXPECT_EQ(p.proxy.dictionary().enrichment_batches(), (std::vector<std::size_t>{3}));

  ScriptedFault empty;
  empty.empty_content = true;
  p.proxy.faults().set(path, empty);
  // The reply is still a JSON object; the fault empties just its content member.
  EXPECT_EQ(Json::parse(p.send("POST", path, R"({"entries": []})").body).at("content"), "");
  ScriptedFault wrong;
  wrong.wrong_member_types = true;
  p.proxy.faults().set(kBase, wrong);
  // The ids are normally integers, as the create test reads them; under this fault the same
  // listing gives them as strings.
  EXPECT_TRUE(p.entries()[0]["id"].is_string());
}

}  // namespace
}  // namespace corvane::tools
