/*
 * Checks the cache that remembers which microphone the engine was last given, and the step that
 * uses it to avoid selecting that microphone again. An entry ties a preference to the engine's
 * device generation, and a hit needs a connected engine, the same generation and the same
 * identifiers. The preselect step loads the saved preference first, returns it on a hit, and
 * otherwise runs the full resolution. A failed load ends the step before either.
 */
#include "app/dictation/mic_preference_cache.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/dictation/engine_mic_preselect.h"
#include "app/tests/dictation/fakes/microphone_values.h"
#include "app/tests/store/db/fakes/capturing_logger.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app {
namespace {

// The label comes last with a default, as most rows vary the identifiers and the label plays no
// part in matching.
SelectedMicrophonePreference pref(Text localId, Text ref, std::optional<Text> endpoint, Text label = U"USB Headset") {
  return test::micPreference(std::move(localId), std::move(label), std::move(ref), std::move(endpoint));
}

// Storing needs a local id that is not blank and at least one of engine reference and endpoint.
// Blanks count as absent, so an endpoint of two spaces does not help.
TEST(MicPreferenceCacheTest, StoreRule) {
  struct Row {
    const char* name;
    SelectedMicrophonePreference preference;
    bool stored;
  };
  const std::array rows{
      Row{"reference and endpoint", pref(U"{a}", U"7", U"{a}"), true},
      Row{"reference only", pref(U"{a}", U"7", std::nullopt), true},
      Row{"endpoint only", pref(U"{a}", U"", U"{a}"), true},
      Row{"blank local id", pref(U"  ", U"7", U"{a}"), false},
      Row{"no engine selection", pref(U"{a}", U"", std::nullopt), false},
      Row{"a blank endpoint is no selection", pref(U"{a}", U"", U"  "), false},
  };
  for (const auto& row : rows) {
    MicPreferenceCache cache;
    EXPECT_EQ(cache.store(row.preference, 3), row.stored) << row.name;
    EXPECT_EQ(cache.entry().has_value(), row.stored) << row.name;
    // A refused preference leaves no entry, and reading its generation would dereference an empty
    // optional.
    if (row.stored) {
      EXPECT_EQ(cache.entry()->generation, 3) << row.name;
    }
  }
}

TEST(MicPreferenceCacheTest, HitTest) {
  struct Row {
    const char* name;
    SelectedMicrophonePreference saved;
    std::int64_t generation;
    bool connected;
    bool hit;
  };
  // Each miss changes one condition of the stored entry, except the last row, which drops both the
  // reference and the endpoint. The first row changes the label and still hits.
  const std::array rows{
      Row{"same choice, same engine", pref(U"{a}", U"7", U"{ea}", U"other label"), 2, true, true},
      Row{"engine disconnected", pref(U"{a}", U"7", U"{ea}"), 2, false, false},
      Row{"new generation", pref(U"{a}", U"7", U"{ea}"), 3, true, false},
      Row{"another local microphone", pref(U"{b}", U"7", U"{ea}"), 2, true, false},
      Row{"another engine reference", pref(U"{a}", U"8", U"{ea}"), 2, true, false},
      Row{"reference cleared", pref(U"{a}", U"", U"{ea}"), 2, true, false},
      Row{"another engine endpoint", pref(U"{a}", U"7", U"{eb}"), 2, true, false},
      Row{"saved without an engine selection", pref(U"{a}", U"", std::nullopt), 2, true, false},
  };
  // One cache serves all rows, so a lookup that misses must leave the entry in place.
  MicPreferenceCache cache;
  ASSERT_TRUE(cache.store(pref(U"{a}", U"7", U"{ea}"), 2));
  for (const auto& row : rows) EXPECT_EQ(cache.isHit(row.saved, row.generation, row.connected), row.hit) << row.name;
  // Repeats a lookup that would have hit before, so the miss comes from the invalidation.
  cache.invalidate();
  EXPECT_FALSE(cache.entry());
  EXPECT_FALSE(cache.isHit(pref(U"{a}", U"7", U"{ea}"), 2, true));
}

TEST(MicPreferenceCacheTest, PreferredEndpointIdAndEngineSelection) {
  // The first argument wins unless it is blank; the second is the fallback. Both are trimmed
  // before they are returned.
  EXPECT_EQ(preferredEndpointId(U" {e} ", U"{l}"), U"{e}");
  EXPECT_EQ(preferredEndpointId(U"  ", U" {l} "), U"{l}");
  EXPECT_TRUE(hasEngineSelection(pref(U"{a}", U"7", std::nullopt)));
  EXPECT_FALSE(hasEngineSelection(pref(U"{a}", U"", U" ")));
}

struct EngineMicPreselectTest : ::testing::Test {
  MicPreferenceCache cache;
  test::CapturingLogger logger;
  // Read by the loading and the resolving callback alike, so changing it alters what later runs
  // see.
  std::optional<SelectedMicrophonePreference> saved = pref(U"{a}", U"7", U"{ea}");
  bool loadFails = false;
  bool connected = true;
  std::int64_t generation = 1;
  // Counts the full resolutions; on a warm hit it must not move.
  int resolutions = 0;

  // The callbacks capture the fixture and read its fields when called, so a test can change the
  // generation or the connection between runs. The cache is the fixture's own, so its entry
  // outlives each preselect object.
  EngineMicPreselect preselect() {
    return EngineMicPreselect(EngineMicPreselectDeps{
        .cache = cache,
        .loadPreference = [this]() -> QCoro::Task<MicResolution> {
          if (loadFails) co_return MicResolution(makeFailure<AudioFailure>("Failed to load microphone preference: x"));
          co_return MicResolution(saved);
        },
        .resolveSelectedMicrophone = [this]() -> QCoro::Task<MicResolution> {
          ++resolutions;
          co_return MicResolution(saved);
        },
        .engineConnected = [this] { return connected; },
        .deviceGeneration = [this] { return generation; },
        .log = TaggedLogger(logger, "Dareduziv"),
    });
  }
  MicResolution run() {
    // Held in a named variable so that the object is still alive while its coroutine runs.
    auto front = preselect();
    return *uiruntime::testing::awaitTask(front.run());
  }
};

TEST_F(EngineMicPreselectTest, AWarmHitSkipsTheResolutionAndANewGenerationResolvesAgain) {
  cache.store(*saved, 1);
  const MicResolution hit = run();
  ASSERT_TRUE(hit.ok());
  EXPECT_EQ(hit.value(), saved);
  EXPECT_EQ(resolutions, 0);
  EXPECT_EQ(logger.messages(), (std::vector<std::string>{
                                   "Skipping mic pre-select — warm cache hit (local=\"USB Headset\", engineRef=\"7\", "
                                   "endpoint=\"{ea}\")"}));

  // The entry was stored under generation 1, so it no longer matches although the preference is
  // unchanged.
  generation = 2;
  EXPECT_TRUE(run().ok());
  EXPECT_EQ(resolutions, 1);
  EXPECT_EQ(logger.messages().back(), "Warm mic cache stale vs saved preference — re-selecting engine mic");
  // The resolving callback here stores nothing, so an empty cache shows that the stale entry was
  // dropped.
  EXPECT_FALSE(cache.entry());
}

TEST_F(EngineMicPreselectTest, AColdCacheResolvesWithoutTheStaleLineAndALoadFailurePassesThrough) {
  EXPECT_TRUE(run().ok());
  EXPECT_EQ(resolutions, 1);
  EXPECT_TRUE(logger.messages().empty());

  // With no saved preference the cached entry cannot match, so the resolution runs again. Its
  // empty value is still a success, distinct from the failure below.
  saved.reset();
  cache.store(pref(U"{a}", U"7", U"{ea}"), 1);
  const MicResolution none = run();
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none.value());
  EXPECT_EQ(resolutions, 2);

  loadFails = true;
  const MicResolution failed = run();
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(toUtf8(failed.failure().message()), "Failed to load microphone preference: x");
  // Still 2: the load failure was returned without trying a resolution.
  EXPECT_EQ(resolutions, 2);
}

}  // namespace
}  // namespace app
