// The warm-cache front of the microphone pre-selection: a hit sends
// nothing, every condition that makes it stale runs the full resolution
// (dropping the entry), and the loader's failure comes back unchanged.
#include "app/engine_link/mic_preselect.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/store/records/text.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app {
namespace {

// Builds a saved choice that differs from another only in these three arguments, since the labels
// are fixed. An empty `ref` leaves the engine reference unset instead of holding empty text, while
// `local` and `endpoint` go in as given, blanks included, so a test can make a choice that is
// present but unusable.
SelectedMicrophonePreference preference(const std::string& local, const std::string& ref,
                                        const std::string& endpoint) {
  std::optional<EngineMicRef> engineRef;
  if (!ref.empty()) engineRef = EngineMicRef({.value = toText(ref)});
  return SelectedMicrophonePreference({.localEndpointId = LocalMicEndpointId({.value = toText(local)}),
                                       .localLabel = toText("USB headset"),
                                       .engineMicRef = engineRef,
                                       .engineDeviceName = toText("USB headset (engine)"),
                                       .engineWindowsEndpointId = toText(endpoint),
                                       .engineHostApi = std::nullopt});
}

// The first row is the hit. The others each spoil one thing about it: the link, the generation,
// the cached choice or the loaded one. The device generation is fixed at 2 below, so an entry
// stored under 1 counts as made before a restart.
TEST(MicPreselect, AWarmHitSendsNothingAndEveryStaleCaseResolvesAgain) {
  const SelectedMicrophonePreference saved = preference("{mic-1}", "3", "{mic-1}");
  struct Case {
    const char* name;
    std::optional<SelectedMicrophonePreference> cached;
    int cachedGeneration;
    bool connected;
    std::optional<SelectedMicrophonePreference> loaded;
    bool hit;
  };
  const Case cases[] = {
      {"the same choice, same generation, connected", saved, 2, true, saved, true},
      {"the link is down", saved, 2, false, saved, false},
      {"the engine restarted since", saved, 1, true, saved, false},
      {"another endpoint", preference("{mic-1}", "3", "{mic-2}"), 2, true, saved, false},
      {"another engine reference", preference("{mic-1}", "4", "{mic-1}"), 2, true, saved, false},
      {"nothing cached", std::nullopt, 2, true, saved, false},
      {"no saved choice", saved, 2, true, std::nullopt, false},
      {"a saved choice without an engine device", saved, 2, true, preference("{mic-1}", "", "  "), false},
  };
  for (const Case& c : cases) {
    // A fresh cache for each row, because a stale run drops its entry and would otherwise leave
    // the next row nothing to hit.
    MicPreferenceCache cache;
    if (c.cached) cache.store(*c.cached, c.cachedGeneration);
    int resolutions = 0;
    std::vector<std::string> lines;
    // Reference "7" is in no cached or loaded choice of the table, so getting it back proves the
    // value came from `resolve` and not from the cache or the loader.
    const SelectedMicrophonePreference resolved = preference("{mic-1}", "7", "{mic-1}");
    MicPreselectRequest request{
        .cache = cache,
        .loadPreference = [&]() -> QCoro::Task<MicResolution> { co_return MicResolution(c.loaded); },
        .resolve = [&]() -> QCoro::Task<MicResolution> {
          ++resolutions;
          co_return MicResolution(std::optional(resolved));
        },
        .engineConnected = [&] { return c.connected; },
        .deviceGeneration = [] { return 2; },
        .logInfo = [&](const std::string& line) { lines.push_back(line); },
    };
    const auto result = uiruntime::testing::awaitTask(request.run());
    ASSERT_TRUE(result && result->ok()) << c.name;
    EXPECT_EQ(resolutions, c.hit ? 0 : 1) << c.name;
    if (c.hit) {
      // On a hit the caller gets the saved choice, and the one line logged names the local label,
      // the engine reference and the endpoint.
      EXPECT_EQ(result->value(), c.loaded) << c.name;
      EXPECT_EQ(lines, std::vector<std::string>{"Skipping mic pre-select \u2014 warm cache hit (local=\"USB headset\", "
                                                "engineRef=\"3\", endpoint=\"{mic-1}\")"})
          << c.name;
      continue;
    }
    EXPECT_EQ(result->value(), std::optional(resolved)) << c.name;
    // A stale entry is dropped and said so.
    EXPECT_FALSE(cache.entry()) << c.name;
    // Dropping an entry logs exactly one line, also when only the link was down. With nothing
    // cached there is nothing to drop, so the log stays empty. The entry is still gone after
    // `resolve` succeeded: the run itself does not store the new choice.
    EXPECT_EQ(lines.size(), c.cached ? 1u : 0u) << c.name;
  }
}

TEST(MicPreselect, TheCacheKeepsOnlyAResolvedChoiceAndTheLoadersFailurePassesThrough) {
  MicPreferenceCache cache;
  // Both stores are refused: the first has a blank local endpoint, the second neither an engine
  // reference nor a non-blank engine endpoint. Spaces count as blank.
  cache.store(preference("  ", "3", "{mic-1}"), 1);
  cache.store(preference("{mic-1}", "", " "), 1);
  EXPECT_FALSE(cache.entry());
  // The engine endpoint alone is enough, without a reference, and the generation passed in is kept
  // beside the entry.
  cache.store(preference("{mic-1}", "", "{mic-1}"), 3);
  ASSERT_TRUE(cache.entry());
  EXPECT_EQ(cache.generation(), 3);

  int resolutions = 0;
  // The link is up and the generation matches the entry's 3, so the loader's failure is the only
  // thing that can end this run. It must come back as a failure, not be taken for "no saved
  // choice", which would call `resolve` and drop the entry.
  MicPreselectRequest request{
      .cache = cache,
      .loadPreference = []() -> QCoro::Task<MicResolution> {
        co_return MicResolution(makeFailure<StorageFailure>("preferences unreadable"));
      },
      .resolve = [&]() -> QCoro::Task<MicResolution> {
        ++resolutions;
        co_return MicResolution(std::optional<SelectedMicrophonePreference>());
      },
      .engineConnected = [] { return true; },
      .deviceGeneration = [] { return 3; },
      .logInfo = [](const std::string&) {},
  };
  const auto result = uiruntime::testing::awaitTask(request.run());
  ASSERT_TRUE(result);
  ASSERT_FALSE(result->ok());
  EXPECT_EQ(toUtf8(result->failure().message()), "preferences unreadable");
  EXPECT_EQ(resolutions, 0);
  EXPECT_TRUE(cache.entry());
}

}  // namespace
}  // namespace app
