/*
 * Drives a session tracker through starts and releases and checks the state it shares with the
 * health notifier and telemetry. A start files the health of the session before it under that
 * session's id, resets the live health and becomes the current session. A release acts on the
 * session it names, so an older one that ends late leaves the newer one in place.
 */
#include "app/dictation/session_tracker.h"

#include <gtest/gtest.h>

#include "app/tests/dictation/fakes/scripted_dictation_services.h"

namespace app {
namespace {

struct SessionTrackerTest : ::testing::Test {
  SessionHealthNotifier health;
  test::RecordingTelemetry telemetry;
  // In microseconds, and read at each call, so a test can move time on between two starts.
  std::int64_t nowMicros = 5'000'000;
  SessionTracker tracker{health, telemetry, [this] { return TimePoint::utc(nowMicros); }};
};

TEST_F(SessionTrackerTest, ANewSessionFilesTheEarlierHealthAndStartsFromZero) {
  tracker.onSessionStarted("d-1", "hotkey");
  health.recordFailure("websocket_dropped_during_session");
  // Taken before the second start, because that start resets the live state.
  const SessionHealthState first = health.state();
  nowMicros += 1'000'000;
  tracker.onSessionStarted("d-2", "onboarding_tour");
  EXPECT_EQ(tracker.healthBySession().at("d-1"), first);
  EXPECT_EQ(health.state(), SessionHealthState());
  EXPECT_EQ(tracker.current(), (TrackedSession{.startedAt = TimePoint::utc(6'000'000),
                                               .trigger = "onboarding_tour",
                                               .dareduzivId = std::string("d-2"),
                                               .onboarding = true}));
  EXPECT_EQ(telemetry.current, std::optional<std::string>("d-2"));
  EXPECT_EQ(telemetry.events.back(), R"(START {"trigger":"onboarding_tour","machine_id":"m-1"})");
}

TEST_F(SessionTrackerTest, ReleasingResetsOnlyTheCurrentSession) {
  tracker.onSessionStarted("d-1", "hotkey");
  tracker.onSessionStarted("d-2", "hotkey");
  tracker.releaseSession(std::string("d-1"));
  EXPECT_FALSE(tracker.isOpen("d-1"));
  EXPECT_EQ(tracker.current().dareduzivId, std::optional<std::string>("d-2"));
  // Without an id there is nothing to release, so the current session stays open.
  tracker.releaseSession(std::nullopt);
  EXPECT_TRUE(tracker.isOpen("d-2"));
  tracker.releaseSession(std::string("d-2"));
  EXPECT_EQ(tracker.current(), TrackedSession());
}

TEST_F(SessionTrackerTest, TheCloudLogIsLabelledWithTheTrackedSessionUntilItIsReleased) {
  using Label = std::optional<std::string>;
  tracker.onSessionStarted("d-1", "hotkey");
  tracker.onSessionStarted("d-2", "hotkey");
  // An older session's release leaves the newer one's label.
  tracker.releaseSession(std::string("d-1"));
  // Two starts gave two labels; releasing d-1 added no entry.
  EXPECT_EQ(telemetry.cloudSessions, (std::vector<Label>{"d-1", "d-2"}));
  tracker.releaseSession(std::string("d-2"));
  EXPECT_EQ(telemetry.cloudSessions, (std::vector<Label>{"d-1", "d-2", std::nullopt}));
}

}  // namespace
}  // namespace app
