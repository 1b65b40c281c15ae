#pragma once
// Passive learning over scripted collaborators: a fake clock and timers,
// the classify endpoint, an in-memory dictionary whose view reloads only
// when learning asks (at once, or once it is waited for), the overlay notice, a toast presenter, the focused
// field and the recorded telemetry.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/time/detached_tasks.h"
#include "app/postedit/background/voice_owned_ranges.h"
#include "app/postedit/learning/classify_edit_client.h"
#include "app/postedit/learning/edit_regions.h"
#include "app/postedit/learning/learned_entry_writer.h"
#include "app/postedit/learning/passive_learning.h"
#include "app/tests/core/fakes/fake_scheduler.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/postedit/learning/learning_fakes.h"
#include "base/json.h"

namespace app::test {

struct LearningRig {
  LearningRig() {
    remote.respond = learnEverything;
  }
  ~LearningRig() {
    for (auto& gate : gates) gate->open();
    if (learning) learning->dispose();
    scheduler.advance(std::chrono::minutes(1));
  }

  void build() { learning = PassiveLearning::create(deps(client, writer)); }

  // The rig's collaborators over a classify client and writer.
  PassiveLearningDeps deps(ClassifyEditClient& classifier, LearnedEntryWriter& entries) {
    return PassiveLearningDeps{
        .logging = logging.service,
        .scheduler = scheduler,
        .tasks = tasks,
        .classifier = classifier,
        .writer = entries,
        .ownedRanges = owned,
        .now = [this] { return scheduler.now(); },
        .localNow = [this] { return localNow; },
        .enabled =
            [this] {
              if (flagFails) throw std::runtime_error("flag store closed");
              return enabled;
            },
        .diagnosticsShowing = [this] { return diagnostics; },
        .accountId = [this] { return account; },
        .track =
            [this](std::string_view action, const base::Json& payload) {
              if (telemetryFails) throw std::runtime_error("tracking offline");
              events.emplace_back(std::string(action), payload);
            },
        .sessionUuid = [this] { return sessionUuid; },
        .providerName = [this]() -> QCoro::Task<std::optional<std::string>> {
          std::optional<std::string> name = providerName;
          co_return name;
        },
        .dictionaryEntries = [this] { return view; },
        .refreshDictionary =
            [this] {
              ++refreshes;
              if (reloadsLater) {
                view.reset();
              } else {
                view = dictionary.entries;
              }
            },
        .settleDictionary = [this]() -> QCoro::Task<> {
          ++loads;
          if (!loadFails) view = dictionary.entries;
          co_return;
        },
        .readFocused = [this]() -> QCoro::Task<std::optional<FocusedTextInfo>> {
          ++reads;
          // A copy: co_return moves from what it is given.
          std::optional<FocusedTextInfo> read = focused;
          co_return read;
        },
        .showLearnNotice = [this](std::string message, std::int64_t durationMs) -> QCoro::Task<> {
          if (noticeFails) throw std::runtime_error("Overlay dismissed this session");
          notices.emplace_back(std::move(message), durationMs);
          co_return;
        },
        .snackbar = &snackbar,
    };
  }

  // A field observation of dictated `before` (all of it voice-owned),
  // changed by the user to `after`.
  bool edit(const std::string& before, const std::string& after, const std::string& key = "gedit:note") {
    LearningObservation observation;
    observation.focusKey = toText(key);
    observation.snapshotText = toText(before);
    observation.ownedRanges = {{0, static_cast<std::int64_t>(toText(before).size())}};
    return learning->evaluateSnapshot(observation, toText(after), "stability");
  }

  void flush(bool force = true, std::string reason = "session_end") {
    auto run = learning->flushCandidates(force, std::move(reason));
    EXPECT_TRUE(run.isReady());
  }

  // The events of one action, as compact JSON.
  std::vector<std::string> eventsOf(std::string_view action) const {
    std::vector<std::string> out;
    for (const auto& [name, payload] : events) {
      if (name == action) out.push_back(payload.dump());
    }
    return out;
  }

  // An entry learned at `at` (local time).
  static PersonalDictionaryEntry learnedEntry(std::int64_t id, TimePoint at) {
    return PersonalDictionaryEntry({.id = id,
                                    .misspelledText = toText("word" + std::to_string(id)),
                                    .correctText = toText("Word" + std::to_string(id)),
                                    .correctTextMetadata = learnedEntryMetadata(at)});
  }

  RecordedLogging logging;
  FakeScheduler scheduler;
  DetachedTasks tasks;
  ScriptedClassifyRemote remote;
  ClassifyEditClient client{remote, scheduler};
  MemoryDictionary dictionary;
  TimePoint localNow = *TimePoint::fromLocalFields(2026, 12, 30, 10, 0, 0);
  LearnedEntryWriter writer{dictionary, logging.service, [this] { return localNow; }};
  VoiceOwnedRanges owned;
  KeptBanners banners;
  AppSnackbar snackbar{banners, logging.service};
  bool enabled = true;
  bool diagnostics = false;
  bool noticeFails = false;
  bool telemetryFails = false;
  bool flagFails = false;
  std::optional<std::int64_t> account = 7;
  std::optional<std::string> sessionUuid;
  std::optional<std::string> providerName;
  // The dictionary view's list; none while it loads or after a failed load.
  std::optional<std::vector<PersonalDictionaryEntry>> view = std::vector<PersonalDictionaryEntry>{};
  // A refresh leaves the view loading until someone waits for it to settle.
  bool reloadsLater = false;
  // Waiting for the view to settle leaves it without a list.
  bool loadFails = false;
  int refreshes = 0;
  int loads = 0;
  int reads = 0;
  std::optional<FocusedTextInfo> focused;
  std::vector<std::pair<std::string, base::Json>> events;
  std::vector<std::pair<std::string, std::int64_t>> notices;
  std::vector<std::shared_ptr<ManualGate>> gates;
  std::shared_ptr<PassiveLearning> learning;
};

}  // namespace app::test
