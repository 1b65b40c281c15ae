/*
 * Sends preference changes to the server while keeping the local cache in step. updatePreference()
 * writes the cache, waits for its turn in the queue of that name, sends, and then either records
 * the value as settled or puts the settled one back. Pushes of different names have separate
 * queues and can overlap. The whole span lies between beginPush() and endPush(), so no snapshot
 * token is handed out meanwhile.
 */
#include "app/account/settings/preferences_repository.h"

#include <exception>

#include "app/account/settings/preferences_local_data_source.h"
#include "app/core/http/http_client.h"
#include "app/core/logging/logging_service.h"

namespace app {

namespace {

constexpr std::string_view kTag = "PreferencesRepo";

}  // namespace

base::Json PreferencesUpdateRequest::toJson() const {
  base::Json list = base::Json::array();
  for (const PreferenceUpdate& update : updates) {
    // Each braced element is a pair that starts with a string, which makes the JSON library build
    // an object and not an array.
    list.push_back(base::Json{{"preference_name", update.preferenceName}, {"value", update.value}});
  }
  return base::Json{{"updates", std::move(list)}};
}

// The reply's content is not used: a failure shows only as an exception out of the send.
QCoro::Task<> HttpPreferencesRemoteDataSource::updatePreferences(PreferencesUpdateRequest request) {
  HttpRequest http{.method = "POST", .path = std::string(kUpdatePreferencesPath), .headers = {},
                   .body = request.toJson().dump(), .networkTimingStart = {}};
  const HttpResponse reply = co_await http_.send(std::move(http));
  static_cast<void>(reply);
}

CachedPreferencesRepository::CachedPreferencesRepository(PreferencesRemoteDataSource& remote, ApiRunner& runner,
                                                         PreferencesLocalDataSource& local, LoggingService& logging)
    : remote_(remote), runner_(runner), local_(local), logging_(logging) {}

QCoro::Task<Outcome<Unit>> CachedPreferencesRepository::send(const std::string& name, const base::Json& value) {
  PreferencesRemoteDataSource* remote = &remote_;
  PreferencesUpdateRequest request{.updates = {PreferenceUpdate{.preferenceName = name, .value = value}}};
  // The captures of a coroutine lambda live in the closure, not in the coroutine's frame, so
  // `call` stays a named local until the awaited run has ended.
  const DeferredTask<Unit> call = runner_.run<Unit>(
      [remote, request]() -> QCoro::Task<Unit> {
        QCoro::Task<> sent = remote->updatePreferences(request);
        co_await std::move(sent);
        co_return Unit{};
      },
      "updatePreferences(" + name + ")");
  co_return co_await call.run();
}

// Example with A cached, then pushes of B and C: A is settled and the cache shows C. If B fails,
// the cache no longer shows B and is left alone; if C fails too, A comes back. Had B been
// accepted, C's failure would bring back B.
QCoro::Task<Outcome<Unit>> CachedPreferencesRepository::updatePreference(std::string name, base::Json value,
                                                                         bool updateLocalCache) {
  local_.beginPush();
  // References into a std::map survive inserts of other names, so this one holds across the awaits
  // until the entry is erased.
  NameQueue& queue = queues_[name];
  ++queue.pushes;
  bool haveTurn = false;
  std::optional<Outcome<Unit>> result;
  std::exception_ptr error;
  try {
    std::optional<Preference> wrote;
    if (updateLocalCache) {
      // Read before the local write, and only by the push that opens the queue: a later one would
      // find an earlier push's unconfirmed value.
      if (queue.pushes == 1) queue.settled = findPreference(local_.readPreferences(), name);
      wrote = writeLocalValue(name, value);
    }
    Turn turn{&queue};
    co_await turn;
    haveTurn = true;
    QCoro::Task<Outcome<Unit>> sending = send(name, value);
    result = co_await std::move(sending);
    if (result->ok()) {
      logging_.debug("Pushed preference \"" + name + "\" to server", kTag);
      if (updateLocalCache) queue.settled = wrote;
    } else if (updateLocalCache && findPreference(local_.readPreferences(), name) == wrote) {
      restoreLocalValue(name, queue.settled);
    }
  } catch (...) {
    error = std::current_exception();
  }
  // A push that threw before its turn must not release a turn another one holds. The turn is
  // passed before the count drops because the next push may run to its end inside passTurn(); this
  // push's own count then keeps the queue from being erased.
  if (haveTurn) passTurn(queue);
  --queue.pushes;
  if (queue.pushes == 0) queues_.erase(name);
  local_.endPush();
  if (error) std::rethrow_exception(error);
  co_return std::move(*result);
}

// Resumes the next push inside this call. Its handle leaves the deque first, since that push may
// itself call passTurn() before resume() returns and would otherwise find its own handle at the
// front.
void CachedPreferencesRepository::passTurn(NameQueue& queue) {
  queue.sending = false;
  if (queue.waiting.empty()) return;
  const std::coroutine_handle<> next = queue.waiting.front();
  queue.waiting.pop_front();
  next.resume();
}

// Null means removal. Otherwise only the value is exchanged and the cached row's other fields,
// such as `editable` and `locked`, are kept; a name not cached yet starts from the defaults.
std::optional<Preference> CachedPreferencesRepository::writeLocalValue(const std::string& name,
                                                                       const base::Json& value) {
  if (value.is_null()) {
    local_.remove(name);
    return std::nullopt;
  }
  const std::optional<Preference> cached = findPreference(local_.readPreferences(), name);
  PreferenceFields fields = cached ? cached->fields() : PreferenceFields{.name = toText(name)};
  fields.value = JsonValue(value);
  const Preference written(std::move(fields));
  local_.upsert(written);
  return written;
}

void CachedPreferencesRepository::restoreLocalValue(const std::string& name,
                                                    const std::optional<Preference>& previous) {
  if (previous) {
    local_.upsert(*previous);
  } else {
    local_.remove(name);
  }
}

}  // namespace app
