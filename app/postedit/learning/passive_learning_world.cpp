/*
 * Connects one learning component to the pad, the post-edit pairs, the overlay's undo and the
 * hooks, and disconnects it on destruction. The constructor builds the client and writer first
 * because assemble() takes references to them, then creates the component, subscribes, and
 * attaches the hooks last. The listeners hold weak pointers and so do not keep the component
 * alive. A separate lookup builds the provider's name from the cached profile.
 */
#include "app/postedit/learning/passive_learning_world.h"

#include <utility>

#include "app/account/auth/user_profile_local_ds.h"
#include "app/core/logging/logging_service.h"
#include "app/postedit/learning/passive_learning_hooks.h"
#include "app/scratchpad/pad/buffer_text_datasource.h"
#include "app/postedit/undo_learn_hook.h"
#include "base/failure.h"

namespace app {

namespace {

std::vector<std::pair<Text, Text>> textPairs(const PostEditCorrections& pairs) {
  std::vector<std::pair<Text, Text>> out;
  out.reserve(pairs.size());
  for (const auto& [expected, replacement] : pairs) out.emplace_back(toText(expected), toText(replacement));
  return out;
}

}  // namespace

// With null `profiles` the logger is not touched; otherwise `logging` must be valid, since a
// failed read writes to it. "Ann" and "Lee" give "Ann Lee"; "Ann" with an empty last name gives
// "Ann", without a trailing space.
QCoro::Task<std::optional<std::string>> cachedProviderName(UserProfileLocalDS* profiles, LoggingService* logging) {
  if (profiles == nullptr) co_return std::nullopt;
  QCoro::Task<Outcome<std::optional<UserProfile>>> reading = profiles->getCachedProfile();
  const Outcome<std::optional<UserProfile>> cached = co_await std::move(reading);
  if (!cached.ok()) {
    logging->warning("Provider name lookup failed: " + toUtf8(cached.failure().message()), kLearningTag,
                     LogDetails{});
    co_return std::nullopt;
  }
  std::string name;
  if (const std::optional<UserProfile>& profile = cached.value()) {
    for (const std::optional<Text>& part : {(*profile)->providerFirstName, (*profile)->providerLastName}) {
      if (!part || part->empty()) continue;
      if (!name.empty()) name += ' ';
      name += toUtf8(*part);
    }
  }
  if (name.empty()) co_return std::nullopt;
  co_return name;
}

PassiveLearningWorld::PassiveLearningWorld(PassiveLearningWorldDeps deps)
    : deps_(std::move(deps)),
      parts_(std::make_shared<Parts>(Parts{
          .remote = deps_.remote,
          .client = ClassifyEditClient(*deps_.remote, deps_.scheduler),
          .writer = LearnedEntryWriter(deps_.dictionary, deps_.logging, deps_.localNow),
      })) {
  PassiveLearningDeps learningDeps = deps_.assemble(parts_->client, parts_->writer);
  learningDeps.owned = parts_;
  learning_ = PassiveLearning::create(std::move(learningDeps));
  if (deps_.undoSlot != nullptr) {
    installUndoLearnHook(*deps_.undoSlot, std::weak_ptr<LearnBatchUndo>(learning_), deps_.logging);
  }
  if (deps_.listenPadChanges) {
    // The pad's own clear (or a text loaded from a field) is no typing: it
    // ends the pad's observation when the pad is left empty.
    std::weak_ptr<PassiveLearning> weak = learning_;
    LoggingService* logging = &deps_.logging;
    stopPad_ = deps_.listenPadChanges([weak, logging](const PadTextChange& change) {
      const std::shared_ptr<PassiveLearning> learning = weak.lock();
      if (!learning) return;
      // An exception stops here as a warning, so it does not travel back into the code that
      // reports the pad change.
      try {
        learning->onPadChanged(change.fromUser, change.reset && change.text.empty(), change.text);
      } catch (...) {
        logging->warning("Scratchpad learning observation failed: " + base::failure_message(std::current_exception()),
                         kLearningTag, LogDetails{});
      }
    });
  }
  if (deps_.listenAppliedPairs) {
    std::weak_ptr<PassiveLearning> weak = learning_;
    stopPairs_ = deps_.listenAppliedPairs([weak](const PostEditCorrections& pairs) {
      if (const std::shared_ptr<PassiveLearning> learning = weak.lock()) learning->onPostEditApplied(textPairs(pairs));
    });
  }
  deps_.hooks.attach(learning_);
}

PassiveLearningWorld::~PassiveLearningWorld() {
  // The listeners go first, so that no pad change or applied pair is delivered while the component
  // is being disposed of. Either function is empty when its stream was not supplied.
  if (stopPad_) stopPad_();
  if (stopPairs_) stopPairs_();
  if (deps_.undoSlot != nullptr) deps_.undoSlot->undoLastLearnBatch = {};
  // Disposes of the component; its running tasks end doing nothing.
  if (deps_.hooks.attached() == learning_) {
    deps_.hooks.detach();
  } else {
    learning_->dispose();
  }
}

}  // namespace app
