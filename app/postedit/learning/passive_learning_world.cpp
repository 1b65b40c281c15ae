#include "app/postedit/learning/passive_learning_world.h"

#include <utility>

#include "app/postedit/learning/passive_learning_hooks.h"
#include "app/postedit/undo_learn_hook.h"

namespace app {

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
  deps_.hooks.attach(learning_);
}

PassiveLearningWorld::~PassiveLearningWorld() {
  if (deps_.undoSlot != nullptr) deps_.undoSlot->undoLastLearnBatch = {};
  // Disposes of the component; its running tasks end doing nothing.
  if (deps_.hooks.attached() == learning_) {
    deps_.hooks.detach();
  } else {
    learning_->dispose();
  }
}

}  // namespace app
