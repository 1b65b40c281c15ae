// The network's quality from the timing window: five different endpoints
// must each have been slow lately to call it poor.
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include <QNetworkAccessManager>

#include <gtest/gtest.h>

#include "app/connectivity/connectivity_status.h"
#include "app/connectivity/network_quality.h"
#include "app/tests/core/fakes/fake_scheduler.h"
#include "uiruntime/plugins/connectivity/fake_connectivity.h"
#include "app/core/http/http_client.h"
#include "app/tests/core/fakes/recording_sink.h"

namespace app {
namespace {

using namespace std::chrono_literals;

// The clock is a plain member that the interceptor reads through its lambda, so latencies are
// exact and no test waits in real time.
struct QualityRig {
  std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
  NetworkTimingInterceptor timing{std::chrono::minutes(5), 100, [this] { return now; }};
  NetworkTimingSource source{timing};
  test::RecordedLogging logging;
  NetworkQualityService service{source, logging.service};

  void request(const std::string& path, std::chrono::milliseconds took) {
    // The same request object goes to both calls, with the clock moved on between them, so the
    // measured latency equals took. Requests follow one another, so a later call is also a newer
    // sample.
    HttpRequest sent{.method = "GET", .path = path, .headers = {}, .body = {}, .networkTimingStart = {}};
    timing.onRequest(sent);
    now += took;
    timing.onResponse(sent, HttpResponse{.status = 200, .body = {}});
  }
};

// The judgement takes the newest sample of each of the five most recent paths, and all five have
// to be slow. 1600 ms counts as slow and 1599 ms doesn't. When /a comes back at 90 ms, its new
// sample replaces the one of 1600 ms and the result is good; /f, at 20 ms but sixth by age, is
// left out and the result stays poor.
TEST(NetworkQualityTest, PoorOnlyWhenFiveEndpointsWereEachSlowLately) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, int>> requests;  // path, latency in ms, oldest first
    NetworkQuality quality;
  };
  const std::vector<Case> cases{
      {"nothing measured", {}, NetworkQuality::good},
      {"five slow endpoints",
       {{"/a", 1600}, {"/b", 1700}, {"/c", 2000}, {"/d", 1600}, {"/e", 5000}},
       NetworkQuality::poor},
      {"four slow endpoints", {{"/a", 1600}, {"/b", 1700}, {"/c", 2000}, {"/d", 1600}}, NetworkQuality::good},
      {"one of five just under", {{"/a", 1600}, {"/b", 1599}, {"/c", 2000}, {"/d", 1600}, {"/e", 5000}},
       NetworkQuality::good},
      // Paths as their callers passed them: five records are five paths.
      {"five records of one endpoint",
       {{"/h/1/feedback", 3000}, {"/h/2/feedback", 3000}, {"/h/3/feedback", 3000}, {"/h/4/feedback", 3000},
        {"/h/5/feedback", 3000}},
       NetworkQuality::poor},
      {"an endpoint fast again counts by its newest sample",
       {{"/a", 1600}, {"/b", 1700}, {"/c", 2000}, {"/d", 1600}, {"/e", 5000}, {"/a", 90}},
       NetworkQuality::good},
      {"a sixth fast endpoint older than five slow ones",
       {{"/f", 20}, {"/a", 1600}, {"/b", 1700}, {"/c", 2000}, {"/d", 1600}, {"/e", 5000}},
       NetworkQuality::poor},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QualityRig rig;
    for (const auto& [path, ms] : c.requests) rig.request(path, std::chrono::milliseconds(ms));
    EXPECT_EQ(rig.service.assess(), c.quality);
    // Exactly one line per judgement, also when nothing has been measured.
    EXPECT_EQ(rig.logging.messages("NetworkQualityService", LogLevel::info),
              (std::vector<std::string>{"Network quality assessment: " + std::string(memberName(c.quality))}));
  }
}

// Eight requests over seven paths. The second /a replaces the first, and the list stops at five,
// so /a and /b, sixth and seventh by age, drop out.
TEST(NetworkQualityTest, TheNewestSampleOfEachPathNewestFirst) {
  QualityRig rig;
  for (const char* path : {"/a", "/b", "/a", "/c", "/d", "/e", "/f", "/g"}) rig.request(path, 10ms);
  std::vector<std::string> paths;
  for (const NetworkTimingSample& sample : rig.source.latestSamplesPerPath()) paths.push_back(sample.path);
  EXPECT_EQ(paths, (std::vector<std::string>{"/g", "/f", "/e", "/d", "/c"}));
}

TEST(NetworkQualityTest, AClientWithoutTheTimingInterceptorIsAWiringFault) {
  QNetworkAccessManager network;
  HttpClient client(HttpClientSettings{}, network);
  // Caught by hand and not with EXPECT_THROW, because the message is checked too.
  try {
    NetworkTimingSource source(client);
    FAIL() << "a source without a timing window";
  } catch (const std::logic_error& error) {
    EXPECT_STREQ(error.what(),
                 "NetworkTimingInterceptor not found in DioClient. Ensure it is registered in DioClient interceptors.");
  }
  auto timing = std::make_shared<NetworkTimingInterceptor>(std::chrono::minutes(5), 100,
                                                           [] { return std::chrono::steady_clock::now(); });
  // Once the interceptor is registered, the same client gives a working source. It is empty
  // because no request has been sent.
  client.addInterceptor(timing);
  NetworkTimingSource found(client);
  EXPECT_TRUE(found.latestSamplesPerPath().empty());
}

// Judgements as the test lists them, in order; good once they run out.
class ScriptedQuality final : public NetworkQualityService {
 public:
  // The base class needs a timing source and a log, but the override below reads neither, so the
  // script alone decides the judgement.
  ScriptedQuality(NetworkTimingSource& timing, LoggingService& logging) : NetworkQualityService(timing, logging) {}
  NetworkQuality assess() override {
    // Counted before the script is looked at, so judgements made after it has run out are counted
    // too. The offline test, which sets no script, relies on that.
    ++assessed;
    if (next.empty()) return NetworkQuality::good;
    const NetworkQuality sample = next.front();
    next.erase(next.begin());
    return sample;
  }
  std::vector<NetworkQuality> next;
  int assessed = 0;
};

// Each member uses ones declared above it. The notifier comes after the connectivity notifier and
// the scheduler, so it is destroyed before them. The timing window may use the real clock, since
// the scripted judgement doesn't read it.
struct NotifierRig {
  test::FakeScheduler scheduler;
  test::RecordedLogging logging;
  NetworkTimingInterceptor timing{std::chrono::minutes(5), 100, [] { return std::chrono::steady_clock::now(); }};
  NetworkTimingSource source{timing};
  ScriptedQuality quality{source, logging.service};
  uiruntime::FakeConnectivity facility;
  ConnectivityService service{facility, logging.service};
  ConnectivityStatusNotifier connectivity{service, scheduler, logging.service};
  std::optional<NetworkQualityNotifier> notifier;
  std::vector<NetworkQuality> published;

  void build() {
    // Built on demand so that a test can fill the script first. The first judgement waits for the
    // scheduler, so the listener is added in time for it.
    notifier.emplace(quality, connectivity, scheduler, logging.service);
    notifier->listen([this](NetworkQuality q) { published.push_back(q); });
  }
};

// Good as the first judgement is published at once; other changes between good and poor need two
// equal judgements in a row. In the flapping case, good, poor, good, poor, good has no two equal
// neighbours, so nothing follows the first good. An unknown judgement is neither published nor
// counted as agreeing.
TEST(NetworkQualityNotifierTest, AChangeIsPublishedOnlyWhenTwoJudgementsAgree) {
  using Q = NetworkQuality;
  struct Case {
    const char* name;
    std::vector<Q> samples;  // the first at 100 ms, then every 30 s
    std::vector<Q> published;
  };
  const std::vector<Case> cases{
      {"a good first judgement at once", {Q::good}, {Q::good}},
      {"a poor first one kept back until the next agrees", {Q::poor, Q::poor}, {Q::poor}},
      {"a poor first one alone, then good twice", {Q::poor, Q::good, Q::good}, {Q::good}},
      {"flapping after good", {Q::good, Q::poor, Q::good, Q::poor, Q::good}, {Q::good}},
      {"a failed judgement changes nothing", {Q::good, Q::unknown, Q::poor, Q::poor}, {Q::good, Q::poor}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NotifierRig rig;
    rig.quality.next = c.samples;
    rig.build();
    // The two steps fix the first judgement at 100 ms: none at 99 ms, one a millisecond later.
    rig.scheduler.advance(99ms);
    EXPECT_EQ(rig.quality.assessed, 0);
    rig.scheduler.advance(1ms);
    EXPECT_EQ(rig.quality.assessed, 1);
    // Stops exactly at the last scripted judgement: five samples mean four periods, or 120 s. A
    // case needs at least one sample, because the size is unsigned and would wrap when one is
    // taken from zero.
    rig.scheduler.advance(std::chrono::seconds(30) * (c.samples.size() - 1));
    EXPECT_EQ(rig.quality.assessed, static_cast<int>(c.samples.size()));
    EXPECT_EQ(rig.published, c.published);
  }
}

TEST(NetworkQualityNotifierTest, OfflineIsUnknownAndStopsTheJudgementsUntilTheLinkReturns) {
  NotifierRig rig;
  rig.build();
  // Late enough for the first judgement to be in and for the connectivity notifier to pass on a
  // disconnect at once, without its start-up hold.
  rig.scheduler.advance(2s);
  EXPECT_EQ(rig.notifier->state(), NetworkQuality::good);
  // The start-up report (unknown to connected) does not start it again.
  EXPECT_EQ(rig.logging.messages("NetworkQualityNotifier", LogLevel::info).front(), "Starting initial probes");
  const int before = rig.quality.assessed;

  rig.facility.change_to({uiruntime::ConnectivityKind::none});
  // Losing the link is published immediately, with no second judgement to agree.
  EXPECT_EQ(rig.notifier->state(), NetworkQuality::unknown);
  // Ten periods of 30 s would fit in here, so a timer left running would raise the count.
  rig.scheduler.advance(5min);
  EXPECT_EQ(rig.quality.assessed, before);

  rig.facility.change_to({uiruntime::ConnectivityKind::wifi});
  // The returning link starts again with the 100 ms delay of a fresh start. The published value is
  // unknown by then, so a single good judgement is enough.
  rig.scheduler.advance(100ms);
  EXPECT_EQ(rig.quality.assessed, before + 1);
  EXPECT_EQ(rig.notifier->state(), NetworkQuality::good);
  EXPECT_EQ(rig.published,
            (std::vector<NetworkQuality>{NetworkQuality::good, NetworkQuality::unknown, NetworkQuality::good}));
}

}  // namespace
}  // namespace app
