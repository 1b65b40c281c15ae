/*
 * Lets a test set public fields, run the code under test, then read the counters and vectors that
 * show what reached each seam. None of the coroutines awaits anything, and a QCoro task starts
 * eagerly, so a call is already in the record when it returns its task. The two failures that can
 * be produced come from the switches startFails and clearFails. One progress store forgets
 * statuses and logs them, while the other keeps rows and tells its listeners. No fake clears its
 * own record, so a test reusing one sees earlier calls too.
 */
#pragma once
// Scripted stand-ins for what the tour controller drives: each records the
// calls it is handed as text, in order, and answers at once.
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/onboarding/tour_progress_store.h"
#include "app/onboarding/tour_seams.h"

namespace app::test {

// One list of listeners the sources hand out and cancel; `tell` calls
// each listening now.
struct Listened {
  // Both the returned function and each cancel function hold this object's address, so it must
  // stay where it is and outlive them. Two listeners on a fresh list get ids 1 and 2; cancelling
  // the first leaves 2 in place, and cancelling it again removes nothing, because ids are not
  // reused.
  std::function<std::function<void()>(std::function<void()>)> listen() {
    return [this](std::function<void()> listener) {
      const int id = next++;
      listeners.emplace_back(id, std::move(listener));
      return std::function<void()>([this, id] { std::erase_if(listeners, [id](auto& l) { return l.first == id; }); });
    };
  }
  void tell() {
    // Walks a copy, since a listener may cancel itself or add another while it runs, which would
    // invalidate iterators into the live list. A listener cancelled during the round is therefore
    // still called, and one added waits for the next round.
    const auto now = listeners;
    for (const auto& listener : now) listener.second();
  }
  std::vector<std::pair<int, std::function<void()>>> listeners;
  int next = 1;
};

// The start, stop and cancel calls are logged without touching status_, so a test that needs the
// session to change state sets that itself.
class ScriptedTourDictation final : public TourDictation {
 public:
  DareduzivStatus status() const override { return status_; }
  bool dictatesIntoPractice() const override { return intoPractice; }
  void takeAsPractice() override { intoPractice = true; }
  std::optional<std::string> sessionTrigger() const override { return trigger; }
  QCoro::Task<Outcome<Unit>> start(std::string t) override {
    calls.push_back("start " + t);
    // The call is logged before this check, so a failed start still appears in calls.
    if (startFails) co_return makeFailure<AudioFailure>("no microphone");
    co_return Unit{};
  }
  QCoro::Task<Outcome<Unit>> stop(std::string t) override {
    calls.push_back("stop " + t);
    co_return Unit{};
  }
  QCoro::Task<Outcome<Unit>> cancel(std::string t, std::string reason) override {
    calls.push_back("cancel " + t + " " + reason);
    co_return Unit{};
  }

  // A running session, and how it was started.
  void running(std::string startedBy, bool practice) {
    // Sets the three answers together so that they agree; they stay until the test changes them.
    status_ = DareduzivStatus::active;
    trigger = std::move(startedBy);
    intoPractice = practice;
  }

  DareduzivStatus status_ = DareduzivStatus::idle;
  bool intoPractice = false;
  std::optional<std::string> trigger;
  bool startFails = false;
  std::vector<std::string> calls;
};

// Keeps the last value for the target, plain counts for the two resets, and the whole history for
// the demo macro, where showing then hiding reads as true, false.
class RecordingPracticeSurface final : public TourPracticeSurface {
 public:
  void setInAppTargetEnabled(bool enabled) override { targetEnabled = enabled; }
  void clearInAppTargetCallbacks() override { ++callbackClears; }
  void resetPracticeText() override { ++textResets; }
  void publishDemoMacro(bool shown) override { demoMacro.push_back(shown); }

  // Begins enabled, so a test can tell that the target was switched off.
  bool targetEnabled = true;
  int callbackClears = 0;
  int textResets = 0;
  std::vector<bool> demoMacro;
};

// Lookups come back empty even after recordStatus, so to its caller no tour has ever been taken. A
// plain save leaves no trace here; recordStatus is what fills the list.
class RecordingProgressStore final : public TourProgressStore {
 public:
  std::optional<TourProgressEntity> findProgress(TextView, std::int64_t) override { return std::nullopt; }
  std::optional<TourStatus> statusOf(TextView, std::int64_t) override { return std::nullopt; }
  void save(TextView, std::int64_t, TourStatus) override {}
  QCoro::Task<> recordStatus(Text id, std::int64_t version, TourStatus status) override {
    // Version 2 of the tour welcome is logged as "welcome.v2", a space, then the status text.
    recorded.push_back(toUtf8(id) + ".v" + std::to_string(version) + " " + textForm(status));
    co_return;
  }
  QCoro::Task<> pushStatus(Text, std::int64_t, TourStatus) override { co_return; }

  std::vector<std::string> recorded;
};

// Outcomes kept in memory, by tour and version.
class MemoryProgressStore final : public TourProgressStore {
 public:
  std::optional<TourProgressEntity> findProgress(TextView id, std::int64_t version) override {
    // The key is the tour together with its version, so a row for version 1 gives no answer for
    // version 2.
    const auto found = rows.find({Text(id), version});
    if (found == rows.end()) return std::nullopt;
    return TourProgressEntity{.tourId = Text(id), .tourVersion = version, .status = toText(textForm(found->second))};
  }
  std::optional<TourStatus> statusOf(TextView id, std::int64_t version) override {
    const auto found = rows.find({Text(id), version});
    return found == rows.end() ? std::nullopt : std::optional(found->second);
  }
  // Tells the listeners, as the store does.
  void save(TextView id, std::int64_t version, TourStatus status) override {
    // Replaces an earlier status for the same key, and does so before notifying, so a listener
    // that reads back sees the new one.
    rows[{Text(id), version}] = status;
    notifyListeners();
  }
  QCoro::Task<> recordStatus(Text id, std::int64_t version, TourStatus status) override {
    // Goes through save so that listeners hear of a recorded status as well.
    save(id, version, status);
    co_return;
  }
  QCoro::Task<> pushStatus(Text, std::int64_t, TourStatus) override { co_return; }

  std::map<std::pair<Text, std::int64_t>, TourStatus> rows;
};

class ScriptedHealthCheck final : public TourHealthCheck {
 public:
  bool lastGood() const override { return good; }
  void run() override { ++runs; }
  bool good = true;
  int runs = 0;
};

class RecordingSideTasks final : public TourSideTasks {
 public:
  QCoro::Task<Outcome<Unit>> hideOverlayPill() override {
    calls.push_back("hide pill");
    co_return Unit{};
  }
  QCoro::Task<Outcome<Unit>> clearMicPreference() override {
    calls.push_back("clear mic");
    // As with a failing start, the attempt is already in calls when the failure is returned.
    if (clearFails) co_return makeFailure<StorageFailure>("read-only");
    co_return Unit{};
  }
  bool clearFails = false;
  std::vector<std::string> calls;
};

}  // namespace app::test
