#include "app/scratchpad/scratchpad_native_bridge.h"

#include <algorithm>
#include <memory>
#include <set>
#include <utility>

#include "app/core/time/bounded_wait.h"
#include "base/ascii.h"

namespace app {

namespace {

bool lenientOnTimeout(std::string_view method) {
  return method == scratchpad_method::kRememberEditor || method == scratchpad_method::kBeginDestinationTracking ||
         method == scratchpad_method::kEndDestinationTracking;
}

std::optional<std::int64_t> integerOf(const uiruntime::ChannelValue& value) {
  if (const auto* small = value.get<std::int32_t>()) return *small;
  if (const auto* large = value.get<std::int64_t>()) return *large;
  return std::nullopt;
}

}  // namespace

bool ScratchpadPlatformError::isClipboardError() const {
  return base::ascii_lower(code_).find("clipboard") != std::string::npos;
}

ScratchpadNativeBridge::ScratchpadNativeBridge(ChannelInvoke invoke, Scheduler& scheduler, AppLogger& logger)
    : invoke_(std::move(invoke)), scheduler_(scheduler), log_(logger, "ScratchpadFocus") {}

QCoro::Task<ScratchpadNativeBridge::Reply> ScratchpadNativeBridge::call(std::string_view method,
                                                                        uiruntime::ChannelValue arguments,
                                                                        std::optional<std::chrono::milliseconds> limit) {
  // Outlives this frame: an answer after the limit still writes into it.
  auto reply = std::make_shared<Reply>();
  std::function<QCoro::Task<>()> work = [invoke = invoke_, method = std::string(method), arguments = std::move(arguments),
                                         reply]() -> QCoro::Task<> {
    const std::optional<uiruntime::MethodResult> result = co_await invoke(method, arguments);
    if (!result || result->isNotImplemented()) {
      reply->kind = Reply::Kind::missing;
    } else if (result->isError()) {
      reply->kind = Reply::Kind::platformError;
      reply->code = result->errorCode();
      reply->message = result->errorMessage();
    } else {
      reply->kind = Reply::Kind::value;
      reply->value = result->value();
    }
  };
  if (!limit) {
    co_await work();
    co_return *reply;
  }
  const BoundedResult bounded = co_await awaitWithin(std::move(work), scheduler_, *limit);
  if (bounded.timedOut) co_return Reply{.kind = Reply::Kind::timedOut, .value = {}, .code = {}, .message = {}};
  if (bounded.error) std::rethrow_exception(bounded.error);
  co_return *reply;
}

void ScratchpadNativeBridge::raiseTimeOut(std::string_view method, const Reply& reply) {
  if (reply.kind == Reply::Kind::timedOut) throw ScratchpadCallTimeout(std::string(method) + " timed out");
}

void ScratchpadNativeBridge::logFailure(std::string_view method, const Reply& reply) {
  std::string line(method);
  if (reply.kind == Reply::Kind::platformError) {
    line += " failed";
  } else if (reply.kind == Reply::Kind::timedOut) {
    line += " timed out";
  } else {
    return;
  }
  log_.warning(line);
}

QCoro::Task<bool> ScratchpadNativeBridge::invoke(std::string_view method, uiruntime::ChannelValue arguments) {
  const std::string name(method);
  const Reply reply = co_await call(name, std::move(arguments), kCallLimit);
  logFailure(name, reply);
  if (!lenientOnTimeout(name)) raiseTimeOut(name, reply);
  if (reply.kind != Reply::Kind::value) co_return false;
  const bool* value = reply.value.get<bool>();
  co_return value != nullptr && *value;
}

void ScratchpadNativeBridge::sendWithoutAnswer(std::string_view method) {
  const auto send = [](ChannelInvoke invoke, std::string name) -> QCoro::Task<> {
    uiruntime::ChannelValue none;
    [[maybe_unused]] const std::optional<uiruntime::MethodResult> answer = co_await invoke(name, std::move(none));
  };
  // Dropped here, the task runs on alone and frees itself at its end.
  [[maybe_unused]] QCoro::Task<> sending = send(invoke_, std::string(method));
}

QCoro::Task<bool> ScratchpadNativeBridge::restoreEditor(std::string source) {
  uiruntime::ChannelValue arguments(uiruntime::ChannelMap{{"source", std::move(source)}});
  co_return co_await invoke(scratchpad_method::kRestoreEditor, std::move(arguments));
}

QCoro::Task<ScratchpadDestination> ScratchpadNativeBridge::queryTransferDestination() {
  const Reply reply = co_await call(scratchpad_method::kTransferDestination, {}, kCallLimit);
  logFailure(scratchpad_method::kTransferDestination, reply);
  if (reply.kind != Reply::Kind::value) co_return ScratchpadDestination::unavailable;
  const std::optional<std::int64_t> wire = integerOf(reply.value);
  if (!wire || *wire < 0 || *wire > 3) co_return ScratchpadDestination::unavailable;
  co_return static_cast<ScratchpadDestination>(*wire);
}

QCoro::Task<std::optional<std::int64_t>> ScratchpadNativeBridge::clipboardSequence() {
  const Reply reply = co_await call(scratchpad_method::kClipboardSequence, {}, std::nullopt);
  if (reply.kind == Reply::Kind::platformError) throw ScratchpadPlatformError(reply.code, reply.message);
  if (reply.kind != Reply::Kind::value) co_return std::nullopt;
  co_return integerOf(reply.value);
}

QCoro::Task<bool> ScratchpadNativeBridge::writeRtf(std::string rtf, Text text) {
  std::vector<std::uint8_t> bytes(rtf.begin(), rtf.end());
  uiruntime::ChannelValue arguments(uiruntime::ChannelMap{{"rtf", std::move(bytes)}, {"text", toUtf8(text)}});
  const Reply reply = co_await call(scratchpad_method::kWriteRtf, std::move(arguments), kCallLimit);
  logFailure(scratchpad_method::kWriteRtf, reply);
  raiseTimeOut(scratchpad_method::kWriteRtf, reply);
  if (reply.kind == Reply::Kind::platformError) throw ScratchpadPlatformError(reply.code, reply.message);
  co_return reply.kind == Reply::Kind::value;
}

QCoro::Task<std::optional<std::string>> ScratchpadNativeBridge::readRtf() {
  const Reply reply = co_await call(scratchpad_method::kReadRtf, {}, kCallLimit);
  logFailure(scratchpad_method::kReadRtf, reply);
  raiseTimeOut(scratchpad_method::kReadRtf, reply);
  // Raised so that the clipboard retry around the read sees a busy clipboard.
  if (reply.kind == Reply::Kind::platformError) throw ScratchpadPlatformError(reply.code, reply.message);
  if (reply.kind != Reply::Kind::value) co_return std::nullopt;
  const auto* bytes = reply.value.get<std::vector<std::uint8_t>>();
  if (bytes == nullptr || bytes->empty()) co_return std::nullopt;
  co_return std::string(bytes->begin(), bytes->end());
}

QCoro::Task<std::vector<ClipboardFormat>> ScratchpadNativeBridge::describeClipboard() {
  const Reply reply = co_await call(scratchpad_method::kDescribeClipboard, {}, kCallLimit);
  logFailure(scratchpad_method::kDescribeClipboard, reply);
  raiseTimeOut(scratchpad_method::kDescribeClipboard, reply);
  if (reply.kind != Reply::Kind::value) co_return std::vector<ClipboardFormat>{};
  co_return parseClipboardFormats(reply.value);
}

QCoro::Task<std::optional<Text>> ScratchpadNativeBridge::readFieldText(bool fast, bool* served) {
  const std::string_view method = fast ? scratchpad_method::kReadTextFast : scratchpad_method::kReadText;
  const Reply reply = co_await call(method, {}, kCallLimit);
  if (served != nullptr) *served = reply.kind != Reply::Kind::missing;
  logFailure(method, reply);
  raiseTimeOut(method, reply);
  // Raised so that the clipboard retry around the read sees a busy clipboard.
  if (reply.kind == Reply::Kind::platformError) throw ScratchpadPlatformError(reply.code, reply.message);
  if (reply.kind != Reply::Kind::value || reply.value.string() == nullptr) co_return std::nullopt;
  co_return toText(*reply.value.string());
}

QCoro::Task<std::optional<std::string>> ScratchpadNativeBridge::readAppExe(std::string_view method) {
  const Reply reply = co_await call(method, {}, kCallLimit);
  logFailure(method, reply);
  if (reply.kind != Reply::Kind::value || reply.value.string() == nullptr) co_return std::nullopt;
  co_return *reply.value.string();
}

QCoro::Task<std::optional<std::string>> ScratchpadNativeBridge::readForegroundAppExe() {
  try {
    std::optional<std::string> foreground = co_await readAppExe(scratchpad_method::kForegroundApp);
    if (isUsableAppExe(foreground)) co_return foreground;
    std::optional<std::string> anchored = co_await readAppExe(scratchpad_method::kAnchoredForegroundApp);
    if (isUsableAppExe(anchored)) co_return anchored;
  } catch (...) {
  }
  co_return std::nullopt;
}

QCoro::Task<> ScratchpadNativeBridge::withClipboardRetry(std::function<QCoro::Task<>()> step) {
  for (int attempt = 1;; ++attempt) {
    bool retry = false;
    try {
      co_await step();
      co_return;
    } catch (const ScratchpadPlatformError& error) {
      if (!error.isClipboardError() || attempt >= kClipboardAttempts) throw;
      retry = true;
    }
    if (retry) co_await sleepFor(scheduler_, kClipboardRetryDelay);
  }
}

ChannelInvoke unservedScratchpadChannel(AppLogger& logger) {
  auto logged = std::make_shared<std::set<std::string>>();
  auto log = std::make_shared<TaggedLogger>(logger, "ScratchpadFocus");
  return [logged, log](std::string method, uiruntime::ChannelValue) -> QCoro::Task<std::optional<uiruntime::MethodResult>> {
    if (logged->insert(method).second) log->info(method + ": no desktop program serves the scratchpad's calls");
    co_return uiruntime::MethodResult::notImplemented();
  };
}

}  // namespace app
