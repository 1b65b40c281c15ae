#pragma once
// An engine's messenger: the one path between the host and that engine.
// Channels are opened on it by name, from either side; a call made on one
// side reaches the handler of the same channel name on the other side.
//
// Everything is delivered through the event loop of the GUI thread, in the
// order it was sent, and only there may channels be used. Values are copied
// into the call when it is sent. When the engine goes away it closes its
// messenger: calls made afterwards are refused at the caller and never
// delivered, and calls still in flight are answered "no answer" at once:
// their callers resume inside the close, before the engine's world goes.
#include <QObject>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "uiruntime/channel/method_result.h"

namespace uiruntime {

namespace detail {
class PendingReply;
}

enum class MessengerSide { Host, Engine };

// The other side of a channel.
MessengerSide opposite(MessengerSide side);

// The answer to one delivered call. A handler answers once, at once or
// later (it may keep the reply while it awaits something); a reply that is
// destroyed unanswered answers "no answer", so no caller waits for ever.
class MethodReply {
 public:
  MethodReply() = default;
  explicit MethodReply(std::shared_ptr<detail::PendingReply> pending);
  MethodReply(MethodReply&& other) noexcept;
  MethodReply& operator=(MethodReply&& other) noexcept;
  MethodReply(const MethodReply&) = delete;
  MethodReply& operator=(const MethodReply&) = delete;
  ~MethodReply();

  // Answers the call; later answers are ignored. A call sent without
  // waiting for a reply takes the answer and drops it.
  void send(MethodResult result);

 private:
  std::shared_ptr<detail::PendingReply> pending_;
};

using MethodHandler = std::function<void(MethodCall call, MethodReply reply)>;

class Messenger : public QObject {
 public:
  explicit Messenger(QObject* parent = nullptr);
  ~Messenger() override;
  Messenger(const Messenger&) = delete;
  Messenger& operator=(const Messenger&) = delete;

  bool isOpen() const { return open_; }
  // Refuses every later call and settles the calls in flight: each caller
  // resumes before close() returns, with the answer it got already or with
  // "no answer". Called by the engine before it tears its world down.
  void close();

  // Handler of the channel `name` on `side`; a later registration replaces
  // an earlier one. Returns the registration's id.
  std::uint64_t setHandler(MessengerSide side, const std::string& name, MethodHandler handler);
  // Removes the handler only while `id` is still its registration.
  void removeHandler(MessengerSide side, const std::string& name, std::uint64_t id);
  // The channel names with a handler on `side`, in the order their handlers
  // were installed (a replaced one counts from its replacement).
  std::vector<std::string> handlerNames(MessengerSide side) const;

  // Posts `call` to the handler of `name` on `to`. `pending` (may be null)
  // receives the answer. False, and nothing posted, when the messenger is
  // closed.
  bool post(MessengerSide to, std::string name, MethodCall call, std::shared_ptr<detail::PendingReply> pending);

 private:
  struct Registration {
    std::uint64_t id = 0;
    MethodHandler handler;
  };

  void deliver(MessengerSide to, const std::string& name, MethodCall call,
               std::shared_ptr<detail::PendingReply> pending);

  bool open_ = true;
  std::uint64_t next_id_ = 1;
  std::map<std::pair<MessengerSide, std::string>, Registration> handlers_;
  // Calls sent whose callers have not resumed yet, settled by close().
  std::vector<std::weak_ptr<detail::PendingReply>> in_flight_;
};

}  // namespace uiruntime
