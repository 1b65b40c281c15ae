#include "app/macros/dareduziv_rating_lookup.h"

namespace app {

const DareduzivRatingValue& DareduzivRatingLookup::read(const std::string& sessionId) {
  const auto found = entries_.find(sessionId);
  if (found != entries_.end()) return found->second.value;
  Entry& entry = entries_[sessionId];
  entry.call = ++calls_;
  const std::uint64_t call = entry.call;
  detached_.spawn([this, alive = alive_, sessionId, call]() -> QCoro::Task<> {
    if (*alive) co_await load(sessionId, call);
  });
  return entries_.at(sessionId).value;
}

void DareduzivRatingLookup::invalidate(const std::string& sessionId) { entries_.erase(sessionId); }

QCoro::Task<> DareduzivRatingLookup::load(std::string sessionId, std::uint64_t call) {
  auto alive = alive_;
  auto fetching = fetch_(sessionId);
  const Outcome<std::optional<DareduzivRating>> outcome = co_await std::move(fetching);
  if (!*alive) co_return;
  const auto found = entries_.find(sessionId);
  if (found == entries_.end() || found->second.call != call) co_return;
  DareduzivRatingValue& value = found->second.value;
  if (outcome.ok()) {
    value = {.kind = DareduzivRatingValue::Kind::data, .rating = outcome.value(), .failure = nullptr};
  } else {
    value = {.kind = DareduzivRatingValue::Kind::error, .rating = std::nullopt, .failure = outcome.failurePtr()};
  }
  listeners_.notify(sessionId, value);
}

}  // namespace app
