/*
 * Runs one channel call under a time bound and turns its outcome into a value or none. The call
 * writes its reply into shared storage, the wait says how it ended, and that ending becomes a
 * failure text or nothing. Either way the recorder is told before the caller resumes.
 */
#include "app/targets/meditech/meditech_call.h"

#include <memory>

#include "app/core/time/bounded_wait.h"
#include "base/failure.h"

namespace app::meditech {

std::optional<std::string> rpcErrorText(const std::optional<uiruntime::MethodResult>& reply) {
  if (!reply) return std::string(kRpcNoAnswer);
  if (reply->isSuccess()) return std::nullopt;
  if (reply->isNotImplemented()) return std::string("not implemented");
  std::string text = reply->errorCode();
  text += ": ";
  text += reply->errorMessage();
  return text;
}

QCoro::Task<std::optional<uiruntime::ChannelValue>> callMeditech(MeditechCallLinks links, std::string name,
                                                                 uiruntime::ChannelValue arguments) {
  const auto started = links.now();
  // Outlives this frame when the bound ends the wait first.
  auto reply = std::make_shared<std::optional<uiruntime::MethodResult>>();
  // The name is copied because the outcome is recorded under it after the wait; the arguments are
  // not needed again and are moved.
  std::function<QCoro::Task<>()> work = [invoke = links.invoke, name, arguments = std::move(arguments),
                                         reply]() -> QCoro::Task<> {
    *reply = co_await invoke(name, arguments);
  };
  const BoundedResult outcome = co_await awaitWithin(std::move(work), links.scheduler, links.bound);
  const auto duration = std::chrono::duration_cast<std::chrono::milliseconds>(links.now() - started);
  std::optional<std::string> failure;
  if (outcome.timedOut) {
    failure = kRpcTimedOut;
  } else if (outcome.error) {
    failure = base::failure_type(outcome.error);
  } else {
    // Read only when the work ended in time without an exception; a success gives none, so the
    // value can then be taken.
    failure = rpcErrorText(*reply);
  }
  if (failure) {
    links.diag.recordRpcFailure(name, *failure, duration);
    co_return std::nullopt;
  }
  links.diag.recordRpcRecovery(name, duration);
  co_return (*reply)->value();
}

}  // namespace app::meditech
