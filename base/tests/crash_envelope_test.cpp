// The crash-report wire: DSNs, the envelope and its size bound, and the
// pause a reply asks for.
#include "base/crash_envelope.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

#include "base/json.h"

namespace base {
namespace {

TEST(CrashDsn, NamesTheEnvelopeEndpointAndKeepsTheKeyForTheHeader) {
  struct Case {
    const char* dsn;
    bool valid;
    bool tls;
    const char* host;
    unsigned port;
    const char* target;
  };
  const std::array<Case, 10> cases = {{
      {"https://abc123@o1.ingest.example/42", true, true, "o1.ingest.example", 443, "/api/42/envelope/"},
      {"https://abc123:secret@ingest.example:8443/sub/path/7/", true, true, "ingest.example", 8443,
       "/sub/path/api/7/envelope/"},
      {"http://abc123@127.0.0.1:9000/3", true, false, "127.0.0.1", 9000, "/api/3/envelope/"},
      {"http://abc123@ingest.example/3", false, false, "", 0, ""},  // no clear text across a network
      {"https://ingest.example/42", false, false, "", 0, ""},        // no key
      {"https://@ingest.example/42", false, false, "", 0, ""},
      {"https://abc123@ingest.example/project", false, false, "", 0, ""},
      {"https://abc123@ingest.example:0/42", false, false, "", 0, ""},
      {"ftp://abc123@ingest.example/42", false, false, "", 0, ""},
      {"not a dsn", false, false, "", 0, ""},
  }};
  for (const Case& c : cases) {
    const std::optional<CrashDsn> dsn = parse_dsn(c.dsn);
    ASSERT_EQ(dsn.has_value(), c.valid) << c.dsn;
    if (!dsn) continue;
    EXPECT_EQ(dsn->tls, c.tls) << c.dsn;
    EXPECT_EQ(dsn->host, c.host) << c.dsn;
    EXPECT_EQ(dsn->port, c.port) << c.dsn;
    EXPECT_EQ(dsn->envelope_target(), c.target) << c.dsn;
    EXPECT_EQ(dsn->auth_header("corvane/1"), "Sentry sentry_version=7, sentry_client=corvane/1, sentry_key=abc123") << c.dsn;
  }
}

TEST(CrashEnvelope, HoldsOneEventAndCutsTheOldestBreadcrumbsToFit) {
  Json event = {{"event_id", "ab12"}, {"message", "boom"}};
  const std::optional<std::string> small = build_envelope(event);
  ASSERT_TRUE(small);
  const std::string payload = event.dump();
  EXPECT_EQ(*small, R"({"event_id":"ab12"})" "\n" R"({"type":"event","length":)" + std::to_string(payload.size()) +
                        "}\n" + payload + "\n");

  Json crumbs = Json::array();
  for (int i = 0; i < 50; ++i) crumbs.push_back({{"message", std::to_string(i) + std::string(4000, 'x')}});
  event["breadcrumbs"] = {{"values", crumbs}};
  const std::optional<std::string> cut = build_envelope(event, 100 * 1024);
  ASSERT_TRUE(cut);
  EXPECT_LE(cut->size(), 100u * 1024u);
  const Json sent = Json::parse(cut->substr(cut->find('\n', cut->find('\n') + 1) + 1));
  const Json& kept = sent["breadcrumbs"]["values"];
  ASSERT_FALSE(kept.empty());
  EXPECT_LT(kept.size(), 50u);
  EXPECT_EQ(kept.back()["message"].get<std::string>().substr(0, 2), "49");  // the newest stay

  const Json huge = {{"event_id", "ab12"}, {"extra", {{"blob", std::string(300 * 1024, 'y')}}}};
  EXPECT_EQ(build_envelope(huge), std::nullopt);
}

TEST(CrashRateLimits, TheReplyDecidesHowLongToSendNothing) {
  struct Case {
    unsigned status;
    const char* retry_after;
    const char* rate_limits;
    std::optional<double> pause;
  };
  const std::array<Case, 12> cases = {{
      {200, "", "", std::nullopt},
      {429, "", "", DEFAULT_RATE_LIMIT_S},
      {429, "12", "", 12.0},
      {429, "Wed, 21 Oct 2026 07:28:00 GMT", "", DEFAULT_RATE_LIMIT_S},
      {429, "12", "30::organization", 30.0},             // the header wins, all categories
      {200, "", "30:transaction:key, 90:error;default:organization", 90.0},
      {200, "", "30:transaction:key", std::nullopt},      // not about error events
      {429, "5", "nonsense, 20:error", 20.0},
      // Pauses too long for the clock are held to a day.
      {429, "1e30", "", MAX_RATE_LIMIT_S},
      {200, "", "1e30:error:organization", MAX_RATE_LIMIT_S},
      {429, "86401", "", MAX_RATE_LIMIT_S},
      {429, "1e300", "1e30::key", MAX_RATE_LIMIT_S},
  }};
  for (const Case& c : cases) {
    EXPECT_EQ(rate_limit_pause_s(c.status, c.retry_after, c.rate_limits), c.pause)
        << c.status << " " << c.retry_after << " " << c.rate_limits;
  }
}

}  // namespace
}  // namespace base
