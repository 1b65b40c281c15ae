#pragma once
// The microphone host's initialise, which runs on the audio thread while
// the engine starts instead of inside its construction: the UI link listens
// meanwhile, and the commands that touch the devices or open the microphone
// wait on the loop, bounded, until it has ended (well or not). Without a
// deferred initialise there is nothing to wait for.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "base/duration.h"
#include "base/task_group.h"

namespace corvane {

class AudioHostStartup {
 public:
  using LoopPost = std::function<void(std::function<void()>)>;

  // `post_to_loop` runs its argument on the engine's loop from any thread;
  // `bound` is how long a command waits at most.
  AudioHostStartup(LoopPost post_to_loop, std::chrono::milliseconds bound);

  std::chrono::milliseconds bound() const { return bound_; }

  // Before the loop runs: an initialise has been queued.
  void begin();
  // From any thread, once that initialise has ended.
  void finish();

  // On the loop: waits until the initialise has ended, at most the bound;
  // `command` names the waiter in the log lines. A command that still finds
  // it running goes ahead after the bound, and its device calls report it.
  boost::asio::awaitable<void> wait_for(std::string command) const;

 private:
  LoopPost post_;
  std::chrono::milliseconds bound_;
  // Loop-side; set by the posted finish.
  base::AsyncEvent done_{true};
};

}  // namespace corvane
