#pragma once
// Passive learning of one signed-in account as the program runs it: the
// classify call, the learned-entry writer and the component itself, the
// overlay's undo action pointed at it and the dictation's hooks attached to
// it. Built at a sign-in while the account's flag is on and dropped at
// sign-out or session expiry: dropping it clears the overlay's undo and
// disposes of the component, so nothing of this account is classified or
// learned into the next one's dictionary.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/dictation/dictation_seams.h"
#include "app/postedit/learning/classify_edit_client.h"
#include "app/postedit/learning/learned_entry_writer.h"
#include "app/postedit/learning/passive_learning.h"

namespace app {

class PassiveLearningHooks;
class PersonalDictionaryRepository;
class UserProfileLocalDS;
struct OverlayLearnUndoSlot;
struct PadTextChange;

// The provider name the classify request carries: the cached profile's
// first and last name, the absent and empty parts left out; none without
// a profile. A failed read is the warning "Provider name lookup failed:
// <its message>".
QCoro::Task<std::optional<std::string>> cachedProviderName(UserProfileLocalDS* profiles, LoggingService* logging);

template <class T>
using ListenFor = std::function<Unsubscribe(std::function<void(const T&)>)>;

struct PassiveLearningWorldDeps {
  LoggingService& logging;
  Scheduler& scheduler;
  PassiveLearningHooks& hooks;
  // Where the classify request goes (the app's authenticated client in
  // the program).
  std::shared_ptr<ClassifyEditRemote> remote;
  PersonalDictionaryRepository& dictionary;
  std::function<TimePoint()> localNow;
  // The overlay's undo action; none: the toast's Undo only.
  OverlayLearnUndoSlot* undoSlot = nullptr;
  // The pad buffer's change stream and the background post-edit's applied
  // (expected, replacement) pairs; each none: not heard.
  ListenFor<PadTextChange> listenPadChanges = {};
  ListenFor<PostEditCorrections> listenAppliedPairs = {};
  // The component's collaborators over the client and writer built here.
  std::function<PassiveLearningDeps(ClassifyEditClient&, LearnedEntryWriter&)> assemble;
};

class PassiveLearningWorld {
 public:
  explicit PassiveLearningWorld(PassiveLearningWorldDeps deps);
  ~PassiveLearningWorld();
  PassiveLearningWorld(const PassiveLearningWorld&) = delete;
  PassiveLearningWorld& operator=(const PassiveLearningWorld&) = delete;

  PassiveLearning& learning() { return *learning_; }
  const std::shared_ptr<PassiveLearning>& shared() const { return learning_; }

 private:
  // Held by the component too: a classify call or write still running
  // when the world goes ends over live parts.
  struct Parts {
    std::shared_ptr<ClassifyEditRemote> remote;
    ClassifyEditClient client;
    LearnedEntryWriter writer;
  };

  PassiveLearningWorldDeps deps_;
  std::shared_ptr<Parts> parts_;
  std::shared_ptr<PassiveLearning> learning_;
  Unsubscribe stopPad_;
  Unsubscribe stopPairs_;
};

}  // namespace app
