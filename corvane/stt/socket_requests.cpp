/*
 * Pairs each outgoing request with a one-shot slot held in a map under a random id. Answers, send
 * failures and a lost connection all end by removing the entry first and settling the slot
 * afterwards, while the caller blocks on its own shared reference to the slot. The map and each
 * slot have separate mutexes, which the code here never holds together.
 */
#include "corvane/stt/socket_requests.h"

#include <cstdint>
#include <random>

#include "base/json.h"
#include "base/text_forms.h"
#include "corvane/records/command_values.h"

namespace corvane {
namespace {

std::string new_request_id() {
  // One engine per thread, seeded on that thread's first call, so drawing an id needs no lock.
  thread_local std::mt19937_64 engine{std::random_device{}()};
  std::uint64_t high = engine();
  std::uint64_t low = engine();
  // Bits 12 to 15 of the high half become the 13th hexadecimal digit, which is therefore 4 in
  // every id.
  high = (high & ~0xf000ULL) | 0x4000ULL;                     // version 4
  low = (low & ~(0x3ULL << 62)) | (0x2ULL << 62);              // RFC 4122 variant
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out(32, '0');
  for (int i = 0; i < 16; ++i) {
    // Nibble 0 is the lowest, so it goes to the last place of its half: i = 0 fills positions 15
    // and 31, i = 15 fills 0 and 16.
    out[15 - i] = kHex[(high >> (4 * i)) & 0xf];
    out[31 - i] = kHex[(low >> (4 * i)) & 0xf];
  }
  return out;
}

// An id that is not a string is compared in its JSON text, so the number 7 looks up "7"; a missing
// or null id gives the empty string, which the caller drops.
std::string id_text(const base::Json& frame) {
  const auto found = frame.find("id");
  if (found == frame.end() || found->is_null()) return {};
  return found->is_string() ? found->get<std::string>() : found->dump();
}

}  // namespace

bool SocketRequestSlot::settle_value(base::Json value) {
  {
    const std::lock_guard lock(mutex_);
    if (settled_) return false;
    settled_ = true;
    value_ = std::move(value);
  }
  // Notifying after the lock is released spares the woken waiter from blocking on a mutex still
  // held here.
  settled_cv_.notify_all();
  return true;
}

bool SocketRequestSlot::settle_error(std::exception_ptr error) {
  {
    const std::lock_guard lock(mutex_);
    if (settled_) return false;
    settled_ = true;
    error_ = std::move(error);
  }
  settled_cv_.notify_all();
  return true;
}

bool SocketRequestSlot::settled() const {
  const std::lock_guard lock(mutex_);
  return settled_;
}

std::optional<base::Json> SocketRequestSlot::wait_for(std::chrono::nanoseconds timeout) {
  std::unique_lock lock(mutex_);
  // The predicate is tested before sleeping and after each wake-up, so a slot settled before the
  // wait returns at once and a spurious wake-up does not end it.
  if (!settled_cv_.wait_for(lock, timeout, [this] { return settled_; })) return std::nullopt;
  if (error_) std::rethrow_exception(error_);
  // Returns a copy and leaves the slot settled, so a further wait yields the same result.
  return value_;
}

std::pair<std::string, std::shared_ptr<SocketRequestSlot>> PendingSocketRequests::open() {
  auto slot = std::make_shared<SocketRequestSlot>();
  std::string id = new_request_id();
  const std::lock_guard lock(mutex_);
  // The entry is in the map before the caller learns the id, so an answer cannot arrive ahead of
  // its slot.
  futures_.emplace(id, slot);
  return {std::move(id), std::move(slot)};
}

std::shared_ptr<SocketRequestSlot> PendingSocketRequests::take(const std::string& request_id) {
  const std::lock_guard lock(mutex_);
  const auto found = futures_.find(request_id);
  if (found == futures_.end()) return nullptr;
  // The pointer is moved out before the erase, which destroys the map node that held it.
  std::shared_ptr<SocketRequestSlot> slot = std::move(found->second);
  futures_.erase(found);
  return slot;
}

void PendingSocketRequests::discard(const std::string& request_id) { take(request_id); }

void PendingSocketRequests::resolve(const base::Json& frame) {
  if (!frame.is_object()) return;
  const std::string id = id_text(frame);
  if (id.empty()) return;
  const std::shared_ptr<SocketRequestSlot> slot = take(id);
  if (!slot || slot->settled()) return;
  // A shared null stands in for a missing "error", so the tests below can use one reference in
  // both cases.
  static const base::Json absent;
  const auto error_at = frame.find("error");
  const base::Json& error = error_at == frame.end() ? absent : *error_at;
  const auto result_at = frame.find("result");
  // Busy is tested ahead of the general error branch, which would otherwise turn it into an error
  // that rules out the HTTP route.
  if (error.is_string() && error.get<std::string>() == SOCKET_REQUEST_BUSY) {
    slot->settle_error(std::make_exception_ptr(SocketUnavailable(std::string(SOCKET_REQUEST_BUSY))));
  } else if (command_values::truthy(error)) {
    slot->settle_error(
        // The proxy's own words, clipped: the error text ends in log lines.
        std::make_exception_ptr(SocketRequestError(
            base::log_clip(error.is_string() ? error.get<std::string>() : error.dump()))));
  } else if (result_at == frame.end() || !result_at->is_object()) {
    slot->settle_error(std::make_exception_ptr(SocketRequestError("malformed")));
  } else {
    slot->settle_value(*result_at);
  }
}

void PendingSocketRequests::fail(const std::string& request_id, const std::string& reason) {
  const std::shared_ptr<SocketRequestSlot> slot = take(request_id);
  if (slot) slot->settle_error(std::make_exception_ptr(SocketUnavailable(reason)));
}

void PendingSocketRequests::fail_all(const std::string& reason) {
  std::map<std::string, std::shared_ptr<SocketRequestSlot>, std::less<>> taken;
  {
    const std::lock_guard lock(mutex_);
    // The swap empties the map in one step under the lock; a request opened afterwards lands in
    // the fresh map and is not failed by this call.
    taken.swap(futures_);
  }
  for (const auto& [id, slot] : taken) slot->settle_error(std::make_exception_ptr(SocketUnavailable(reason)));
}

std::size_t PendingSocketRequests::size() const {
  const std::lock_guard lock(mutex_);
  return futures_.size();
}

}  // namespace corvane
