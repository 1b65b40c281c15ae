#include "uiruntime/channel/method_channel.h"

#include <memory>
#include <utility>

#include "uiruntime/channel/pending_reply.h"

namespace uiruntime {

MethodChannel::MethodChannel(Messenger& messenger, MessengerSide side, std::string name)
    : messenger_(&messenger), side_(side), name_(std::move(name)) {}

MethodChannel::~MethodChannel() {
  if (messenger_ && registration_ != 0) messenger_->removeHandler(side_, name_, registration_);
}

bool MethodChannel::isConnected() const { return messenger_ && messenger_->isOpen(); }

void MethodChannel::setMethodCallHandler(MethodHandler handler) {
  if (!messenger_) return;
  registration_ = messenger_->setHandler(side_, name_, std::move(handler));
}

QCoro::Task<std::optional<MethodResult>> MethodChannel::invoke(std::string method, ChannelValue arguments) const {
  // Everything this channel knows is read before the first suspension: the
  // channel object may be gone when the answer arrives.
  auto pending = std::make_shared<detail::PendingReply>();
  if (!isConnected() ||
      !messenger_->post(opposite(side_), name_, MethodCall{std::move(method), std::move(arguments)}, pending)) {
    co_return std::nullopt;
  }
  // A named awaiter: g++ 12 destroys a temporary awaiter of a co_await
  // twice when the promise hands it back by reference.
  detail::ReplyAwaiter awaiter{std::move(pending)};
  co_return co_await awaiter;
}

bool MethodChannel::send(std::string method, ChannelValue arguments) const {
  return isConnected() &&
         messenger_->post(opposite(side_), name_, MethodCall{std::move(method), std::move(arguments)}, nullptr);
}

}  // namespace uiruntime
