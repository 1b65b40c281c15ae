#pragma once
// A named method channel on one side of an engine's messenger. The host and
// the engine each open their end by the same name; a call on one end reaches
// the handler of the other. GUI thread only.
//
// A channel does not keep its engine alive: once the engine is gone (or
// shutting down) every call is refused at once, here, at the caller, and
// nothing is delivered.
#include <QPointer>

#include <cstdint>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "uiruntime/channel/messenger.h"

namespace uiruntime {

class MethodChannel {
 public:
  MethodChannel(Messenger& messenger, MessengerSide side, std::string name);
  // Removes the handler this channel installed (a later channel of the same
  // name and side keeps its own).
  ~MethodChannel();
  MethodChannel(const MethodChannel&) = delete;
  MethodChannel& operator=(const MethodChannel&) = delete;

  const std::string& name() const { return name_; }
  MessengerSide side() const { return side_; }
  // False once the engine is gone or closing: calls are refused then.
  bool isConnected() const;

  // The handler for calls from the other side; an empty one removes it.
  // Without a handler, calls are answered "not implemented".
  void setMethodCallHandler(MethodHandler handler);

  // Calls `method` on the other side. The task yields the answer, or
  // nullopt when there is none: the call was refused (engine gone), or the
  // engine went away before it answered. Code resumed with nullopt must
  // not touch the engine's objects any more.
  QCoro::Task<std::optional<MethodResult>> invoke(std::string method, ChannelValue arguments = {}) const;

  // Calls `method` without waiting for a reply. False when it was refused.
  bool send(std::string method, ChannelValue arguments = {}) const;

 private:
  QPointer<Messenger> messenger_;
  MessengerSide side_;
  std::string name_;
  std::uint64_t registration_ = 0;
};

}  // namespace uiruntime
