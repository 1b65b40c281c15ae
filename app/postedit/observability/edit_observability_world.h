#pragma once
// Edit observation of the signed-in account as the program runs it: the
// controller with its inputs, heard from the building of this world until
// it goes: the engine's commits, the ledger's published windows, the pad
// buffer's changes, the scratchpad's flushing phase and, when passive
// learning runs, its field reads (else the controller logs that it reads
// the fields itself). The world's end stops every input and disposes of
// the controller; its last batch runs on as a task of the owner's, which
// keeps the controller alive until it ends.
#include <functional>
#include <memory>
#include <optional>

#include "app/engine_link/event_stream.h"
#include "app/postedit/observability/edit_observability.h"

namespace app {

class BufferTextDatasource;
class DetachedTasks;
class PassiveLearning;

struct EditObservabilityWorldDeps {
  // `passiveReadsAvailable` is set here from `passiveReads`.
  EditObservabilityDeps controller;
  EventStream<InjectCommitEvent>& commits;
  EventStream<RecentEditWindow>& windows;
  BufferTextDatasource& pad;
  // Whether the scratchpad's phase is flushing: the listener is called at
  // once with the current value and then at every change; the call given
  // back ends the listening. None: never flushing.
  std::function<std::function<void()>(std::function<void(bool)>)> listenFlushing = {};
  // None: no passive reads.
  std::shared_ptr<PassiveLearning> passiveReads;
  // Where the disposal runs once the world is gone.
  DetachedTasks& tasks;
  // What the controller's references live in, when the owner shares it:
  // kept until the disposal ends.
  std::shared_ptr<void> keepAlive = nullptr;
};

class EditObservabilityWorld {
 public:
  explicit EditObservabilityWorld(EditObservabilityWorldDeps deps);
  ~EditObservabilityWorld();
  EditObservabilityWorld(const EditObservabilityWorld&) = delete;
  EditObservabilityWorld& operator=(const EditObservabilityWorld&) = delete;

  EditObservability& controller() { return *controller_; }

 private:
  EditObservabilityWorldDeps deps_;
  std::shared_ptr<EditObservability> controller_;
  std::optional<uiruntime::ListenerId> commitListener_;
  std::optional<uiruntime::ListenerId> windowListener_;
  std::optional<uiruntime::ListenerId> padListener_;
  std::function<void()> stopFlushing_;
  bool startFlushing_ = false;
  std::optional<uiruntime::ListenerId> readListener_;
};

}  // namespace app
