// The development proxy's history and feedback routes over its real
// socket: save and replace by uuid, pages newest first, the rating from the
// stored feedback, the switch without statistics, the seeded weeks, the
// feedback record and its resolution, encoded ids, refusals and a scripted
// fault.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/json.h"
#include "corvane/http/http_client.h"
#include "devproxy/replay_proxy.h"

namespace corvane::tools {
namespace {

using base::Json;

// Exercises the history routes through HTTP while reaching into the proxy's history object for
// what a client can't do: seeding, switching statistics off, setting a resolution and counting
// saves. dictation() builds a body, send() posts it under an account's token, and page() reads a
// slice back. Each test builds its own proxy, so counts start from nothing. Order within a page
// comes from start_timestamp and not from the order of saving, so the dates passed to dictation()
// decide the positions that the tests expect.
struct HistoryProxy {
  HistoryProxy() : proxy(options()) {}
  static ReplayProxyOptions options() {
    ReplayProxyOptions options;
    options.script = std::make_shared<const ReplayScript>(parse_replay_script("stretch\n100 the\n"));
    return options;
  }
  // As the test account unless another's token is given.
  HttpResponse send(std::string method, std::string path, std::string body = {}, bool signedIn = true,
                    std::string token = {}) {
    HttpRequest request;
    request.method = std::move(method);
    request.url = proxy.http_url() + path;
    if (token.empty()) token = proxy.app().account().token;
    if (signedIn) request.headers.emplace_back("Authorization", "Bearer " + token);
    request.headers.emplace_back("Content-Type", "application/json");
    request.body = std::move(body);
    request.timeout_s = 10.0;
    return client.send(request);
  }
  // A status other than 200 is noted without stopping, so a body that is not JSON then throws from
  // the parse and ends the test.
  Json page(int limit, int offset) {
    const HttpResponse r =
        send("GET", "/v1/tarvik/dareduziv/history?limit=" + std::to_string(limit) + "&offset=" + std::to_string(offset));
    EXPECT_EQ(r.status, 200) << r.body;
    return Json::parse(r.body);
  }
  // The duration and word count are fixed whatever the text, so they say nothing about it. With
  // stats false the member is left out, not sent as null.
  static std::string dictation(const std::string& uuid, const std::string& start, const std::string& text,
                               bool stats = true) {
    Json body{{"dareduziv_uuid", uuid}, {"dareduziv_text", text}, {"start_timestamp", start},
              {"duration_ms", 61000}, {"word_count", 4}};
    if (stats) body["stats"] = Json{{"llm_request_count", 2}};
    return body.dump();
  }

  ReplayProxy proxy;
  BlockingHttpClient client;
};

TEST(HistoryEndpoints, SavesByUuidAndPagesNewestFirstWithTheStoredRating) {
  HistoryProxy p;
  ASSERT_EQ(p.send("POST", "/v1/tarvik/dareduziv/history", HistoryProxy::dictation("a", "2025-03-01T10:00:00.000Z", "one")).status, 200);
  ASSERT_EQ(p.send("POST", "/v1/tarvik/dareduziv/history", HistoryProxy::dictation("b", "2025-03-02T10:00:00.000Z", "two")).status, 200);
  // A repeat of "a" replaces it, keeping its record id.
  const HttpResponse again =
      p.send("POST", "/v1/tarvik/dareduziv/history", HistoryProxy::dictation("a", "2025-03-03T10:00:00.000Z", "one again"));
  ASSERT_EQ(again.status, 200);
  const Json saved = Json::parse(again.body);
  EXPECT_EQ(saved["tarvik_account_id"], p.proxy.app().account().account_id);
  EXPECT_TRUE(saved["rating"].is_null());

  // Two uuids were saved in three posts, so the total is 2, and it counts the whole history
  // although the limit of 1 returns a single dictation. The repeat moved "a" from 1 to 3 March,
  // ahead of "b" on 2 March.
  Json first = p.page(1, 0);
  EXPECT_EQ(first["total"], 2);
  ASSERT_EQ(first["dictations"].size(), 1u);
  EXPECT_EQ(first["dictations"][0]["dareduziv_uuid"], "a");
  EXPECT_EQ(first["dictations"][0]["dareduziv_text"], "one again");
  EXPECT_EQ(first["dictations"][0]["stats"]["llm_request_count"], 2);
  EXPECT_EQ(p.page(5, 1)["dictations"][0]["dareduziv_uuid"], "b");
  // An offset equal to the total gives an empty page with status 200, not an error.
  EXPECT_TRUE(p.page(5, 2)["dictations"].empty());

  // Rates "b", which stands at offset 1. The page takes its rating from this feedback, since the
  // saved dictation carried none.
  const Json rating{{"rating", 1.0}, {"feedback", nullptr}, {"category_list", Json::array({"Other"})},
                    {"app_version", "0.6.82"}};
  ASSERT_EQ(p.send("POST", "/v1/tarvik/dareduziv/history/b/feedback", rating.dump()).status, 200);
  EXPECT_EQ(p.page(5, 1)["dictations"][0]["rating"], 1.0);

  // The switch acts on reading: "a" was saved with statistics and showed them above, yet its stats
  // are now null.
  p.proxy.app().history().set_send_stats(false);
  EXPECT_TRUE(p.page(1, 0)["dictations"][0]["stats"].is_null());
}

TEST(HistoryEndpoints, EachAccountPagesItsOwnHistory) {
  HistoryProxy p;
  // Seeds go to the test account. The newest is dated 10 March 2025, so "mine" on 11 March comes
  // first and the total is 3 + 1 = 4.
  p.proxy.app().history().seed_history(3);
  const std::string other = p.proxy.app().accounts().back().token;
  ASSERT_EQ(p.send("POST", "/v1/tarvik/dareduziv/history",
                   HistoryProxy::dictation("mine", "2025-03-11T10:00:00.000Z", "one"))
                .status,
            200);
  const Json page = p.page(50, 0);
  EXPECT_EQ(page["total"], 4);
  EXPECT_EQ(page["dictations"][0]["dareduziv_uuid"], "mine");

  const HttpResponse theirs = p.send("GET", "/v1/tarvik/dareduziv/history?limit=50&offset=0", {}, true, other);
  ASSERT_EQ(theirs.status, 200);
  // Compares the whole reply, so an account without history must get exactly an empty list and a
  // total of 0, with no further members.
  EXPECT_EQ(Json::parse(theirs.body), (Json{{"dictations", Json::array()}, {"total", 0}}))
      << "another account is answered the test account's history";
  const HttpResponse saved = p.send("POST", "/v1/tarvik/dareduziv/history",
                                    HistoryProxy::dictation("theirs", "2025-03-12T10:00:00.000Z", "two"), true, other);
  ASSERT_EQ(saved.status, 200);
  // The posted body names no account; the proxy takes it from the bearer token.
  EXPECT_EQ(Json::parse(saved.body)["tarvik_account_id"], p.proxy.app().accounts().back().account_id);
  const Json again = Json::parse(p.send("GET", "/v1/tarvik/dareduziv/history?limit=50&offset=0", {}, true, other).body);
  ASSERT_EQ(again["dictations"].size(), 1u);
  EXPECT_EQ(again["dictations"][0]["dareduziv_uuid"], "theirs");
  EXPECT_EQ(p.page(50, 0)["total"], 4) << "the test account's page holds another's dictation";
  // The records of both accounts sit in one store: 3 seeded, "mine" and "theirs" make 5, although
  // the pages show 4 and 1.
  EXPECT_EQ(p.proxy.app().history().records().size(), 5u);
}

TEST(HistoryEndpoints, FeedbackIsNullUntilSetAndCarriesItsResolution) {
  HistoryProxy p;
  // An id with a slash and a query mark travels as one encoded segment.
  const std::string path = "/v1/tarvik/dareduziv/history/a%2Fb%3Fc/feedback";
  HttpResponse none = p.send("GET", path);
  // No feedback is answered with 200 and a JSON null, not 404, even though no dictation was ever
  // saved under this id.
  EXPECT_EQ(none.status, 200);
  EXPECT_EQ(none.body, "null");
  const Json rating{{"rating", 5.0}, {"feedback", "fine"}, {"category_list", nullptr}, {"app_version", "0.6.82"}};
  ASSERT_EQ(p.send("POST", path, rating.dump()).status, 200);
  // Takes the decoded id, as the feedback is stored under a/b?c and not under the encoded form. It
  // comes after the POST because an id with no record returns false, as the last check shows.
  ASSERT_TRUE(p.proxy.app().history().set_resolution("a/b?c", "Fixed in the model"));
  const Json read = Json::parse(p.send("GET", path).body);
  EXPECT_EQ(read["dareduziv_id"], "a/b?c");
  EXPECT_EQ(read["rating"], 5.0);
  EXPECT_EQ(read["feedback"], "fine");
  EXPECT_EQ(read["resolution"], "Fixed in the model");
  EXPECT_TRUE(read["id"].is_number_integer());
  EXPECT_FALSE(p.proxy.app().history().set_resolution("unknown", "x"));
}

TEST(HistoryEndpoints, SeededHistorySpansWeeksNewestFirst) {
  HistoryProxy p;
  // Seeds are dated back from a fixed moment and not from the clock, which is why whole timestamps
  // can be compared.
  p.proxy.app().history().seed_history(120);
  // A limit above 120 puts the whole history on one page, so the index is also the seed's
  // position.
  const Json page = p.page(200, 0);
  EXPECT_EQ(page["total"], 120);
  ASSERT_EQ(page["dictations"].size(), 120u);
  EXPECT_EQ(page["dictations"][0]["dareduziv_uuid"], "seed-0000");
  EXPECT_EQ(page["dictations"][0]["start_timestamp"], "2025-03-10T09:00:00.000Z");
  // 119 steps of 19 hours: more than thirteen weeks back.
  EXPECT_EQ(page["dictations"][119]["start_timestamp"], "2024-12-06T04:00:00.000Z");
}

TEST(HistoryEndpoints, Refusals) {
  HistoryProxy p;
  EXPECT_EQ(p.send("GET", "/v1/tarvik/dareduziv/history?limit=1&offset=0", {}, false).status, 401);
  EXPECT_EQ(p.send("GET", "/v1/tarvik/dareduziv/history/a/feedback", {}, false).status, 401);
  EXPECT_EQ(p.send("POST", "/v1/tarvik/dareduziv/history", R"({"dareduziv_uuid": 3})").status, 422);
  // The list itself is well formed, but its element is a number where text belongs, so member
  // types are checked inside the list too.
  EXPECT_EQ(p.send("POST", "/v1/tarvik/dareduziv/history/a/feedback",
                   R"({"rating": 1, "feedback": null, "category_list": [1], "app_version": "x"})")
                .status,
            422);
  // %zz is no valid percent escape, so the id can't be decoded and the request is answered 400.
  EXPECT_EQ(p.send("GET", "/v1/tarvik/dareduziv/history/a%zz/feedback").status, 400);
  // A bare slash splits the id into two segments, so no route matches; the encoded form in the
  // feedback test does reach one.
  EXPECT_EQ(p.send("GET", "/v1/tarvik/dareduziv/history/a/b/feedback").status, 404);

  // A fault scripted on the path answers until it is cleared.
  p.proxy.faults().set("/v1/tarvik/dareduziv/history", {503, std::string("Unavailable"), {}, false});
  EXPECT_EQ(p.send("POST", "/v1/tarvik/dareduziv/history", HistoryProxy::dictation("a", "2025-03-01T10:00:00.000Z", "x")).status, 503);
  p.proxy.faults().clear("/v1/tarvik/dareduziv/history");
  EXPECT_EQ(p.send("POST", "/v1/tarvik/dareduziv/history", HistoryProxy::dictation("a", "2025-03-01T10:00:00.000Z", "x")).status, 200);
  // Three posts went to the save route, answered 422, 503 and 200; only the last one counts as a
  // save.
  EXPECT_EQ(p.proxy.app().history().saves(), 1);
}

}  // namespace
}  // namespace corvane::tools
