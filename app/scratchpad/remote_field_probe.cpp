#include "app/scratchpad/remote_field_probe.h"

#include <exception>
#include <utility>

namespace app {

RemoteFieldProbe::RemoteFieldProbe(RemoteFieldProbeOps ops, AppLogger& logger)
    : ops_(std::move(ops)), log_(logger, "Scratchpad") {}

QCoro::Task<bool> RemoteFieldProbe::probe(std::function<bool()> live, std::chrono::milliseconds limit) {
  bool found = false;
  std::exception_ptr error;
  try {
    found = co_await run(std::move(live), limit);
  } catch (...) {
    error = std::current_exception();
  }
  if (error) {
    log_.warning("EHR scratchpad could not look for a remote text field", std::nullopt, error);
    co_return false;
  }
  co_return found;
}

QCoro::Task<bool> RemoteFieldProbe::run(std::function<bool()> live, std::chrono::milliseconds limit) {
  const std::optional<Text> kept = co_await ops_.readClipboard();
  bool found = false;
  std::exception_ptr error;
  try {
    if (live()) {
      found = co_await detectTextAtEnd(live, limit);
      co_await ops_.sendKey(kEnd, true, false, 1);
    }
  } catch (...) {
    error = std::current_exception();
  }
  // The user's clipboard comes back whatever happened above.
  co_await ops_.writeClipboard(kept.value_or(Text()));
  if (error) std::rethrow_exception(error);
  co_return found;
}

QCoro::Task<bool> RemoteFieldProbe::detectTextAtEnd(std::function<bool()> live, std::chrono::milliseconds limit) {
  const bool atEnd = co_await ops_.sendKey(kEnd, true, false, 1);
  if (!atEnd) co_return false;
  const std::optional<Text> two = co_await copyTail(2, limit, std::nullopt, live);
  if (!two || two->size() >= kTailLimit) co_return false;
  const std::optional<Text> one = co_await copyTail(1, limit, two, live);
  co_return one.has_value();
}

QCoro::Task<std::optional<Text>> RemoteFieldProbe::copyTail(int count, std::chrono::milliseconds limit,
                                                           std::optional<Text> previous, std::function<bool()> live) {
  co_await ops_.writeClipboard(Text());
  const bool selected = co_await ops_.sendKey(kLeft, false, true, count);
  if (!selected) co_return std::nullopt;
  co_await ops_.delay(kSettle);
  const std::optional<Text> before = co_await ops_.readClipboard();
  if (before && !before->empty()) co_return std::nullopt;
  const bool copied = co_await ops_.sendKey(kC, true, false, 1);
  if (!copied) co_return std::nullopt;
  const auto polls = limit / kPoll;
  for (std::int64_t poll = 0; poll < polls; ++poll) {
    if (!live()) co_return std::nullopt;
    co_await ops_.delay(kPoll);
    const std::optional<Text> read = co_await ops_.readClipboard();
    if (read && !read->empty() && read != previous) co_return read;
  }
  co_return std::nullopt;
}

}  // namespace app
