// The main client's log and timing interceptors on their own: what the log
// lines say (and keep out), the shape a body is logged by, and the timing
// window a network-quality judgement reads.
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/http/interceptors.h"
#include "app/tests/core/fakes/recording_sink.h"

namespace app {
namespace {

using namespace std::chrono_literals;

// Sends one request through the request, response and error steps, then compares the complete list
// of messages at each level. An extra line, such as one that logged the response body, would fail
// as well.
TEST(RequestLogInterceptorTest, LinesNameTheFullUriAndKeepTokensAndBodyValuesOut) {
  test::RecordedLogging logging;
  // The second argument is put in front of the request's path to give the full URI in the lines.
  RequestLogInterceptor log(logging.service, "https://api.example.test");
  HttpRequest request{.method = "POST",
                      .path = "/v1/openai/get_impersonation_token?email=dr%40clinic.org",
                      .headers = {{"Authorization", "Bearer secret-token"}, {"Accept", "application/json"}},
                      .body = R"({"dictated_text":"Continue lisinopril","password":"hunter2","rating":4})",
                      .networkTimingStart = {}};
  log.onRequest(request);
  log.onResponse(request, HttpResponse{.status = 201, .body = "{}"});
  // Two kinds of failure: the first has an HTTP status, which the line shows as 503, and the
  // second timed out without one, so ERR stands in its place.
  log.onError(request, HttpError(HttpErrorInfo{.method = "POST",
                                               .path = request.path,
                                               .status = 503,
                                               .body = "down",
                                               .type = TransportErrorType::other,
                                               .message = "Service Unavailable"}));
  log.onError(request, HttpError(HttpErrorInfo{.method = "POST",
                                               .path = request.path,
                                               .status = std::nullopt,
                                               .body = std::nullopt,
                                               .type = TransportErrorType::receiveTimeout,
                                               .message = "timed out"}));

  // The full URI, query and all.
  const std::string uri = "https://api.example.test/v1/openai/get_impersonation_token?email=dr%40clinic.org";
  EXPECT_EQ(logging.messages("HTTP", LogLevel::info), (std::vector<std::string>{"→ POST " + uri, "← 201 " + uri}));
  // The header line keeps the Bearer scheme and masks the token. The body line gives lengths
  // instead of text: "Continue lisinopril" has 19 characters and "hunter2" has 7, while a number
  // is named by type only.
  EXPECT_EQ(logging.messages("HTTP", LogLevel::fine),
            (std::vector<std::string>{
                "Headers: Authorization: Bearer ***, Accept: application/json",
                R"(Body: {"dictated_text": string(19), "password": string(7), "rating": number})"}));
  EXPECT_EQ(logging.messages("HTTP", LogLevel::warning),
            (std::vector<std::string>{"← 503 POST " + uri, "← ERR POST " + uri}));
  // Goes through the records of every level, so a secret that moved into another line would still
  // be found. The query, with its e-mail address, is not on this list because the URI is logged in
  // full.
  for (const LogRecord& record : logging.records()) {
    for (const char* secret : {"secret-token", "lisinopril", "hunter2"}) {
      EXPECT_EQ(record.message.find(secret), std::string::npos) << record.message;
    }
  }
}

TEST(RequestLogInterceptorTest, ABodyIsLoggedByItsShape) {
  struct Case {
    const char* body;
    std::string shape;
  };
  // Objects are opened up key by key, but an array shows only its element count. The é in café
  // takes two bytes in UTF-8, so 4 proves a count of characters. What is not a JSON object or
  // array, including a valid lone string, gets its size in bytes instead: username=dr&password=x
  // has 22.
  const std::vector<Case> cases{
      {R"({"a":{"b":[1,2,3],"c":null,"d":true}})", R"({"a": {"b": array(3), "c": null, "d": bool}})"},
      {R"(["one","two"])", "array(2)"},
      // Characters, not bytes.
      {R"({"note":"café"})", R"({"note": string(4)})"},
      {"username=dr&password=x", "text(22 bytes)"},
      {R"({"unfinished": )", "text(15 bytes)"},
      {R"("a lone string")", "text(15 bytes)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(bodyShape(c.body), c.shape);
  }
  // Builds 400 keys, k0 to k399, each with a one-letter value. At more than 15 characters a key
  // with its separator, the full shape would run to several thousand, far beyond the limit.
  std::string wide = "{";
  for (int i = 0; i < 400; ++i) wide += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":\"v\"";
  wide += "}";
  const std::string shape = bodyShape(wide);
  // The ellipsis takes three bytes in UTF-8, so at most 1,043 bytes are accepted. The last 40 are
  // slack, so the exact place of the cut is not fixed here.
  EXPECT_LE(shape.size(), 1000u + std::string("…").size() + 40);
  EXPECT_TRUE(shape.ends_with("…")) << shape;
}

// Drives the timing interceptor with a clock that moves only when a test moves it. The
// interceptor's clock callback points back into this object, so a rig must not be copied or moved.
// It keeps samples for five minutes and at most 100 of them.
struct TimingRig {
  std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
  NetworkTimingInterceptor timing{std::chrono::minutes(5), 100, [this] { return now; }};

  // A request that took `took` and ended at the current time.
  void request(const std::string& path, std::chrono::microseconds took) {
    HttpRequest sent{.method = "GET", .path = path, .headers = {}, .body = {}, .networkTimingStart = {}};
    // The clock steps back for the start and forward again for the end, so now is unchanged
    // afterwards. Requests made one after another therefore all end at the same moment and do not
    // age one another.
    now -= took;
    timing.onRequest(sent);
    now += took;
    timing.onResponse(sent, HttpResponse{.status = 200, .body = {}});
  }
};

TEST(NetworkTimingInterceptorTest, TheWindowKeepsAHundredSamplesOfTheLastFiveMinutes) {
  TimingRig rig;
  // Truncated, not rounded; a failed request leaves a sample too.
  rig.request("/a", 1599900us);
  // This failure is timed by hand, as the rig's helper always ends in a response. The clock moves
  // forward 250 ms and stays there, which makes this sample 250 ms younger than the first.
  HttpRequest failed{.method = "GET", .path = "/b", .headers = {}, .body = {}, .networkTimingStart = {}};
  rig.timing.onRequest(failed);
  rig.now += 250ms;
  rig.timing.onError(failed, HttpError(HttpErrorInfo{.method = "GET",
                                                     .path = "/b",
                                                     .status = std::nullopt,
                                                     .body = std::nullopt,
                                                     .type = TransportErrorType::receiveTimeout,
                                                     .message = "timed out"}));
  // A request that never passed the timing step leaves none.
  rig.timing.onResponse(HttpRequest{.method = "GET", .path = "/c", .headers = {}, .body = {}, .networkTimingStart = {}},
                        HttpResponse{.status = 200, .body = {}});
  std::vector<NetworkTimingSample> samples = rig.timing.samples();
  ASSERT_EQ(samples.size(), 2u);
  EXPECT_EQ(samples[0].latencyMs, 1599);
  EXPECT_EQ(samples[1].path, "/b");
  EXPECT_EQ(samples[1].latencyMs, 250);

  // Exactly five minutes old stays; older goes.
  const auto second = samples[1].recordedAt;
  // The failed request is now exactly five minutes old and stays. The first sample is five minutes
  // and 250 ms old and has to go. One microsecond more, below, removes the other.
  rig.now = second + std::chrono::minutes(5);
  samples = rig.timing.samples();
  ASSERT_EQ(samples.size(), 1u);
  EXPECT_EQ(samples[0].path, "/b");
  rig.now += 1us;
  EXPECT_TRUE(rig.timing.samples().empty());

  // Makes 101 requests taking 0 to 100 ms. They all end at the same time, so only the limit of 100
  // can drop one: the oldest, /n/0, goes, and the samples run from 1 to 100 ms.
  for (int i = 0; i < 101; ++i) rig.request("/n/" + std::to_string(i), std::chrono::milliseconds(i));
  samples = rig.timing.samples();
  ASSERT_EQ(samples.size(), 100u);
  EXPECT_EQ(samples.front().latencyMs, 1);
  EXPECT_EQ(samples.back().latencyMs, 100);
  // Each sample keeps the path as the request was made, query and all.
  EXPECT_EQ(samples.front().path, "/n/1");
}

TEST(NetworkTimingInterceptorTest, ASampleKeepsThePathItsCallerPassed) {
  TimingRig rig;
  // A number, a UUID and a query string in the path must all come back as passed, neither cut off
  // nor replaced by a placeholder.
  const std::vector<std::string> paths{"/v1/tarvik/history/1234/feedback",
                                       "/v1/tarvik/history/0c6e2bb0-7d4f-4c55-9a39-3f5e8f0f5d11/feedback?x=1",
                                       "/v1/tarvik/outage/tarvik_outage"};
  for (const std::string& path : paths) rig.request(path, 10ms);
  std::vector<std::string> recorded;
  for (const NetworkTimingSample& sample : rig.timing.samples()) recorded.push_back(sample.path);
  // Comparing whole lists checks the order too: samples come back oldest first.
  EXPECT_EQ(recorded, paths);
}

}  // namespace
}  // namespace app
