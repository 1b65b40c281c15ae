// What the failover client shows of its children: whether it moved to the
// fallback, both children for configuration, and the live child's figures.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "corvane/stt/stt_failover.h"
#include "corvane/tests/fakes/bias_recording_stt_client.h"

namespace corvane {
namespace {

using test::BiasRecordingSttClient;

TEST(FailoverSttClientChildren, ReportsTheLiveChildAndExposesBoth) {
  struct Case {
    std::string name;
    std::optional<SttFailure> skip_primary;
    bool failed_over;
    double audio_ms;
  };
  const Case cases[] = {
      {"primary live", std::nullopt, false, 100.0},
      {"lease skipped the primary", SttFailure{.code = "stt_provider_shed", .routing_lease_s = 600}, true, 200.0},
  };
  for (const Case& c : cases) {
    auto primary = std::make_shared<BiasRecordingSttClient>("assembly");
    auto fallback = std::make_shared<BiasRecordingSttClient>("mistral");
    // The two children carry different figures, so the value read back tells which child it came
    // from: 100 for the primary, 200 for the fallback.
    primary->figures = SttLatencyFigures{.audio_ms_sent_total = 100.0, .total_chunks_sent = 5};
    fallback->figures = SttLatencyFigures{.audio_ms_sent_total = 200.0, .total_chunks_sent = 9};
    FailoverSttClientOptions options;
    options.skip_primary = c.skip_primary;
    // The client is never run here. A skip_primary verdict in the options is enough to make the
    // fallback the live child from construction on.
    const FailoverSttClient client(primary, fallback, options);
    // Read through the base interface, as a caller would that does not know it holds a failover
    // client.
    const SttClient& plain = client;
    EXPECT_EQ(plain.failed_over(), c.failed_over) << c.name;
    ASSERT_TRUE(plain.latency_telemetry().has_value()) << c.name;
    EXPECT_EQ(plain.latency_telemetry()->audio_ms_sent_total, c.audio_ms) << c.name;
    // Primary first, whichever is live: the fallback is configured before
    // it is ever needed.
    const auto children = plain.children();
    // The size has to be asserted before the indexing below, which would otherwise read past the
    // end of a short list.
    ASSERT_EQ(children.size(), 2U) << c.name;
    EXPECT_EQ(children[0].get(), primary.get()) << c.name;
    EXPECT_EQ(children[1].get(), fallback.get()) << c.name;
  }
}

TEST(FailoverSttClientChildren, ItPassesNoBiasingListOnByItself) {
  auto primary = std::make_shared<BiasRecordingSttClient>("assembly");
  auto fallback = std::make_shared<BiasRecordingSttClient>("mistral");
  // Neither setter reaches a child when called on the failover client, so whoever has biasing
  // terms must give them to each entry of children() directly.
  FailoverSttClient client(primary, fallback, {});
  const std::string terms[] = {"insert normal exam"};
  client.set_voice_commands(terms);
  client.set_keyterms(terms);
  EXPECT_EQ(primary->bias_pushes, 0);
  EXPECT_EQ(fallback->bias_pushes, 0);
  EXPECT_TRUE(primary->keyterms.empty());
  EXPECT_TRUE(fallback->keyterms.empty());
}

// A client without a fallback answers the same two questions with false and an empty list, so
// callers can ask them of whichever client they hold.
TEST(PlainSttClient, HasNoChildrenAndNeverFailsOver) {
  const NullSttClient client(SttClientConfig{});
  EXPECT_FALSE(client.failed_over());
  EXPECT_TRUE(client.children().empty());
}

}  // namespace
}  // namespace corvane
